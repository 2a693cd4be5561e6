// Self-illuminating shape materials drawn by Mesa with the light manager installed, as the
// program installs it: the adaptive self-illumination colour of the object replaces the grey.
#include <gtest/gtest.h>

#include "dgl/glBinding.h"
#include "dgl/gBitmap.h"
#include "dgl/pixelTestSupport.h"
#include "lighting/lightManager.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

namespace
{
   class ShapeSelfIlluminationPixelTest : public PixelTest
   {
   protected:
      void TearDown() override
      {
         LightManager::smAdaptiveSelfIlluminationOn = false;
         LightManager::smAdaptiveSelfIllumination = ColorF(0, 0, 0, 1);
         PixelTest::TearDown();
      }

      /// The frame's middle pixel after a lit quad drawn with the list's material `index`.
      ColorI drawMaterial(TSMaterialList& list, U32 index)
      {
         beginFrame();
         glEnable(GL_LIGHTING);
         TSShapeInstance::smRenderState = TSRenderState();
         TSMesh::initMaterials();
         TSMesh::setMaterial(index, &list);
         lightingAfterMaterial = glIsEnabled(GL_LIGHTING);
         // The meshes' clockwise front faces; the quad is seen from either side.
         glDisable(GL_CULL_FACE);
         glBegin(GL_QUADS);
         glNormal3f(0, 0, 1);
         glVertex2f(0, 0);
         glVertex2f(0, FrameSize);
         glVertex2f(FrameSize, FrameSize);
         glVertex2f(FrameSize, 0);
         glEnd();
         TSMesh::resetMaterials();
         glDisable(GL_LIGHTING);
         EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
         std::unique_ptr<GBitmap> frame = readFrame();
         const U8* p = frame->getAddress(FrameSize / 2, FrameSize / 2);
         return ColorI(p[0], p[1], p[2]);
      }

      bool lightingAfterMaterial = false;
   };
}

TEST_F(ShapeSelfIlluminationPixelTest, AdaptiveColourReplacesTheGrey)
{
   TSMaterialList list;
   list.push("glow", TSMaterialList::MatSelfIlluminating);
   list.push("plain", 0);

   // Adaptive self-illumination on: the material is drawn unlit in the object's colour.
   LightManager::smAdaptiveSelfIlluminationOn = true;
   LightManager::smAdaptiveSelfIllumination = ColorF(1.0f, 0.25f, 0.0f, 1.0f);
   const ColorI adaptive = drawMaterial(list, 0);
   EXPECT_FALSE(lightingAfterMaterial);
   EXPECT_NEAR(adaptive.red, 255, 2);
   EXPECT_NEAR(adaptive.green, 64, 2);
   EXPECT_NEAR(adaptive.blue, 0, 2);

   // Off: the plain grey of a self-illuminating material.
   LightManager::smAdaptiveSelfIlluminationOn = false;
   const ColorI grey = drawMaterial(list, 0);
   EXPECT_FALSE(lightingAfterMaterial);
   EXPECT_NEAR(grey.red, 128, 2);
   EXPECT_EQ(grey.red, grey.green);
   EXPECT_EQ(grey.red, grey.blue);

   // A material that is not self-illuminating stays lit, whatever the adaptive switch.
   LightManager::smAdaptiveSelfIlluminationOn = true;
   drawMaterial(list, 1);
   EXPECT_TRUE(lightingAfterMaterial);
}
