// Shapes drawn on Mesa: the demo crate through its material list, with fog, with the game's
// whole-object fade, and cross-fading between its two details.
#include <gtest/gtest.h>

#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeInstance.h"

using namespace ShapeTest;

namespace
{
   class ShapeRenderPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installShapeResources();
         ShapePtr crate(DemoShapes::make("crate"));
         writeFile(path("shapes/crate.dts"), bytesOf(*crate));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/crate.png"));
         mShape = Resource<TSShape>(gResourceManager->load("shapes/crate.dts"));
         ASSERT_FALSE(mShape.isNull());
         mInstance = std::make_unique<TSShapeInstance>(mShape, true);
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
      }

      void TearDown() override
      {
         mInstance.reset();
         mShape = Resource<TSShape>();
         TSShapeInstance::destroy();
         TSMesh::overrideAlpha = 1.0f;
         PixelTest::TearDown();
      }

      /// The crate seen from a front corner, drawn at a detail over a grey ground quad.
      void drawCrate(S32 detail, F32 intra)
      {
         beginView(lookAt(Point3F(1.5f, -1.8f, 1.7f), Point3F(0, 0, 0.5f)));
         // A light grey backdrop shows what blends with it.
         glDisable(GL_CULL_FACE);
         glColor3ub(150, 150, 160);
         glBegin(GL_QUADS);
         glVertex3f(-3, -3, 0);
         glVertex3f(3, -3, 0);
         glVertex3f(3, 3, 0);
         glVertex3f(-3, 3, 0);
         glEnd();
         glEnable(GL_DEPTH_TEST);
         glClear(GL_DEPTH_BUFFER_BIT);
         mInstance->setCurrentDetail(detail, intra);
         mInstance->animate();
         mInstance->render();
      }

      Resource<TSShape> mShape;
      std::unique_ptr<TSShapeInstance> mInstance;
   };
}

TEST_F(ShapeRenderPixelTest, CrateDrawsTexturedFoggedAndFaded)
{
   struct Case
   {
      const char* reference;
      F32 fogAmount;      ///< setupFog's amount, red fog
      F32 overrideAlpha;  ///< the game's whole-object fade
      bool multitexture;  ///< off: fog becomes a separate pass
      F32 environmentAlpha = 0.0f;
      bool skipFog = false; ///< the scene render's first-frame flag
   };
   const Case cases[] = {
      {"shapeCrate", 0.0f, 1.0f, true},
      {"shapeCrateFogged", 0.5f, 1.0f, true},
      {"shapeCrateFogged", 0.5f, 1.0f, false},
      {"shapeCrate", 0.01f, 1.0f, true},
      {"shapeCrateHalfAlpha", 0.0f, 0.5f, true},
      {"shapeCrateEnvironmentMapped", 0.0f, 1.0f, true, 0.5f},
      // Without multitexture the reflection has no unit of its own and no pass is allowed.
      {"shapeCrate", 0.0f, 1.0f, false, 0.5f},
      // While the shapes skip fog no fog is drawn, in the same pass or a separate one.
      {"shapeCrate", 0.5f, 1.0f, true, 0.0f, true},
      {"shapeCrate", 0.5f, 1.0f, false, 0.0f, true},
   };
   // A sky of blue above white: the sphere map shows it on the faces turned to the camera.
   GBitmap sky(32, 32, false, RGB);
   for (U32 y = 0; y < 32; y++)
      for (U32 x = 0; x < 32; x++)
      {
         U8* p = sky.getAddress(x, y);
         p[0] = p[1] = y < 16 ? 40 : 240;
         p[2] = 240;
      }
   ASSERT_TRUE(writePNGFile(sky, "shapes/sky.png"));
   const TextureHandle environment("shapes/sky", NoMipTexture);
   ASSERT_TRUE(bool(environment));
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.reference);
      SCOPED_TRACE(c.multitexture ? "multitexture" : "single texture");
      gRendererPrefs.disableARBMultitexture = !c.multitexture;
      TSShapeInstance::setupFog(c.fogAmount, Point3F(0.8f, 0.1f, 0.1f));
      TSMesh::overrideAlpha = c.overrideAlpha;
      mInstance->setEnvironmentMap(environment, c.environmentAlpha > 0.0f, c.environmentAlpha);
      TSShapeInstance::smRenderState.skipFog = c.skipFog;
      drawCrate(0, 1.0f);
      TSShapeInstance::smRenderState.skipFog = false;
      TSMesh::overrideAlpha = 1.0f;
      gRendererPrefs.disableARBMultitexture = false;
      EXPECT_TRUE(frameMatches(c.reference));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   }
   mInstance->setEnvironmentMap(TextureHandle(), false, 0.0f);
}

namespace
{
   S32 gWrapCalls = 0;
   S32 gDrawCalls = 0;

   void recordTexParameteri(GLenum target, GLenum name, GLint value)
   {
      gWrapCalls += name == GL_TEXTURE_WRAP_S;
      OpenGL::gTable.fn_glTexParameteri.library(target, name, value);
   }

   void recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      gDrawCalls++;
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }

   bool depthWrites()
   {
      GLboolean on = GL_FALSE;
      glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
      return on == GL_TRUE;
   }
}

TEST_F(ShapeRenderPixelTest, MaterialStateChangesOnlyWithTheMaterial)
{
   OpenGL::gTable.fn_glTexParameteri.active = recordTexParameteri;
   OpenGL::gTable.fn_glDrawElements.active = recordDrawElements;

   // The crate's mesh has one material over several primitives: it is applied once, and the
   // primitives are drawn in one call.
   gWrapCalls = gDrawCalls = 0;
   drawCrate(0, 1.0f);
   EXPECT_EQ(gDrawCalls, 1);
   EXPECT_EQ(gWrapCalls, 1);

   // Fog at 0.01 is off: no separate pass, even where fog would be one.
   gRendererPrefs.disableARBMultitexture = true;
   TSShapeInstance::setupFog(0.01f, Point3F(1, 0, 0));
   EXPECT_FALSE(TSShapeInstance::smRenderState.fogOn);
   gDrawCalls = 0;
   drawCrate(0, 1.0f);
   const S32 unfogged = gDrawCalls;
   TSShapeInstance::setupFog(0.5f, Point3F(1, 0, 0));
   gDrawCalls = 0;
   drawCrate(0, 1.0f);
   EXPECT_EQ(gDrawCalls, 2 * unfogged);
   gRendererPrefs.disableARBMultitexture = false;

   OpenGL::gTable.fn_glTexParameteri.active = OpenGL::gTable.fn_glTexParameteri.library;
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;

   // Translucent, opaque and no material in turn.
   TSMaterialList list;
   list.push("glass", TSMaterialList::MatTranslucent);
   list.push("wood", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
   TSShapeInstance::smRenderState = TSRenderState();
   TSMesh::initMaterials();
   TSMesh::setMaterial(0, &list);
   EXPECT_TRUE(glIsEnabled(GL_BLEND));
   EXPECT_FALSE(depthWrites());
   TSMesh::setMaterial(1, &list);
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   EXPECT_TRUE(depthWrites());
   EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
   TSMesh::setMaterial(TSMesh::Primitive::NoMaterial, &list);
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
   TSMesh::setMaterial(1, &list);
   EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
   TSMesh::resetMaterials();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A material's alpha is its reflection amount times the environment alpha, whether or not a
// reflection is drawn; a self-illuminating material under the fading detail modulates plainly on
// its last unit.
TEST_F(ShapeRenderPixelTest, MaterialAlphaAndSelfIlluminationUnderTheFadingDetail)
{
   TSMaterialList list;
   list.push("glass", TSMaterialList::MatTranslucent, -1, -1, -1, 1.0f, 0.5f);
   list.push("glow", TSMaterialList::MatSelfIlluminating);
   list.push("wood", 0);
   list.push("chrome", TSMaterialList::MatTranslucent | TSMaterialList::MatNeverEnvMap, -1, -1, -1, 1.0f, 0.5f);

   const struct
   {
      S32 mode;
      F32 environmentAlpha;
      U32 material;
      F32 alpha;
   } cases[] = {
      { TSRenderState::NoEnvironmentMap, 0.6f, 0, 0.5f * 0.6f },
      { TSRenderState::NoEnvironmentMap, 1.0f, 0, 0.5f },
      { TSRenderState::EnvironmentMapSameUnit, 0.6f, 0, 0.5f * 0.6f },
      { TSRenderState::NoEnvironmentMap, 0.6f, 3, 1.0f },
      { TSRenderState::EnvironmentMapSameUnit, 0.6f, 3, 1.0f },
   };
   for (const auto& c : cases)
   {
      TSShapeInstance::smRenderState = TSRenderState();
      TSShapeInstance::smRenderState.environmentMapMode = c.mode;
      TSShapeInstance::smRenderState.environmentMapAlpha = c.environmentAlpha;
      TSMesh::initMaterials();
      TSMesh::setMaterial(c.material, &list);
      GLfloat colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      EXPECT_NEAR(colour[3], c.alpha, 0.01f) << "mode " << c.mode << " material " << c.material;
      TSMesh::resetMaterials();
   }

   // The fading detail: the detail on unit 0, the material on unit 1, the primary colour on unit 2.
   TSRenderState& rs = TSShapeInstance::smRenderState;
   rs = TSRenderState();
   rs.detailMapMode = TSRenderState::DetailMapFading;
   rs.detailMapUnit = 0;
   rs.detailMapAlpha = 0.5f;
   rs.extraUnits = 1;
   rs.environmentMapUnit = 2;
   auto lastUnitMode = []()
   {
      glActiveTextureARB(GL_TEXTURE2_ARB);
      GLint mode = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
      glActiveTextureARB(GL_TEXTURE1_ARB);
      return mode;
   };
   TSMesh::initMaterials();
   EXPECT_EQ(lastUnitMode(), GL_COMBINE);
   TSMesh::setMaterial(1, &list);
   EXPECT_EQ(lastUnitMode(), GL_MODULATE);
   EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
   TSMesh::setMaterial(2, &list);
   EXPECT_EQ(lastUnitMode(), GL_COMBINE);
   TSMesh::resetMaterials();

   // The whole-object fade replaces only the alpha on the material's unit: its RGB stays the
   // previous (detail) unit times the texture, doubled.
   TSMesh::overrideAlpha = 0.5f;
   TSMesh::initMaterials();
   TSMesh::setMaterial(2, &list);
   GLint value = 0;
   glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &value);
   EXPECT_EQ(value, GL_REPLACE);
   glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, &value);
   EXPECT_EQ(value, GL_CONSTANT);
   glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &value);
   EXPECT_EQ(value, GL_MODULATE);
   GLint sources[2] = {0, 0};
   glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_RGB, &sources[0]);
   glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE1_RGB, &sources[1]);
   EXPECT_TRUE((sources[0] == GL_PREVIOUS && sources[1] == GL_TEXTURE) ||
               (sources[0] == GL_TEXTURE && sources[1] == GL_PREVIOUS));
   GLfloat scale = 0.0f;
   glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
   EXPECT_FLOAT_EQ(scale, 2.0f);
   TSMesh::resetMaterials();
   TSMesh::overrideAlpha = 1.0f;
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace
{
   std::vector<F32> gDrawAlphas;

   void recordDrawAlpha(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      GLfloat colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      gDrawAlphas.push_back(colour[3]);
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(ShapeRenderPixelTest, CrossFadeDrawsTheCoarserLevelOpaqueUnderTheFadingOne)
{
   // intra 0.1 of a fade-in over 0.2: the next level opaque, then this one at half alpha.
   ASSERT_GE(mShape->details.count, 2);
   const F32 savedIn = mShape->detailAlphaIn[0], savedOut = mShape->detailAlphaOut[0];
   mShape->detailAlphaIn[0] = 0.2f;
   mShape->detailAlphaOut[0] = 0.0f;
   OpenGL::gTable.fn_glDrawElements.active = recordDrawAlpha;
   gDrawAlphas.clear();
   drawCrate(0, 0.1f);
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   mShape->detailAlphaIn[0] = savedIn;
   mShape->detailAlphaOut[0] = savedOut;

   ASSERT_GE(gDrawAlphas.size(), 2u);
   EXPECT_FLOAT_EQ(gDrawAlphas.front(), 1.0f);
   EXPECT_NEAR(gDrawAlphas.back(), 0.5f, 0.001f);
   EXPECT_FALSE(mInstance->alphaAlways);
   EXPECT_FLOAT_EQ(mInstance->alphaAlwaysValue, 1.0f);
}
