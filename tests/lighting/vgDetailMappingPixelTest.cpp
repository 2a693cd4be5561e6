// Detail maps on texture units 2 and 3 drawn by Mesa: the grey default leaves a surface as it
// is, a material's detail texture shows in both tilings, and the matrix mode comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "lighting/lightManager.h"
#include "lighting/vgDetailMapping.h"

namespace vgDetailMappingPixelTest
{
   // Gives each test a GL frame, a running Sim and a material map in which "stone" has a checked
   // detail texture written to disk. The pixel tests build a vgDetailMapping from a material list,
   // and drawDetailed takes it through enable, setup, draw and disable before the frame is read
   // back. The mip fade is tested on a bitmap alone, without this fixture.
   class DetailMappingPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         map = new MaterialPropertyMap;
         // Sim::init has to come before this registration, and TearDown undoes the two in reverse
         // order.
         ASSERT_TRUE(map->registerObjectWithName("MaterialPropertyMap"));
         const char* mapping[] = { "stone", "detail: detail/checks" };
         map->addMapping(2, mapping);
         GBitmap checks(16, 16, false, RGB);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               // Cells of 4 pixels: (0, 0) gives 60, (4, 0) gives 200 and (4, 4) gives 60 again.
               const U8 v = ((x / 4) + (y / 4)) % 2 ? 200 : 60;
               U8* p = checks.getAddress(x, y);
               p[0] = p[1] = p[2] = v;
            }
         ASSERT_TRUE(writePNGFile(checks, "detail/checks.png"));
      }
      void TearDown() override
      {
         map->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// A quad over the frame in flat mid grey, its detail coordinates 0..1.
      void drawDetailed(vgDetailMapping& detail, U32 material)
      {
         beginFrame();
         static const F32 texCoords[] = { 0, 0, 1, 0, 1, 1, 0, 1 };
         detail.enableDetailMappingState(texCoords, 2 * sizeof(F32));
         detail.setupDetailTexture(material);
         glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
         glBegin(GL_QUADS);
         const F32 corners[4][2] = { { 0, 0 }, { 64, 0 }, { 64, 64 }, { 0, 64 } };
         for (U32 i = 0; i < 4; i++)
         {
            // Both detail units get their coordinates before glVertex2f, which emits the vertex
            // with whatever coordinates are current.
            glMultiTexCoord2fARB(GL_TEXTURE2_ARB, texCoords[i * 2], texCoords[i * 2 + 1]);
            glMultiTexCoord2fARB(GL_TEXTURE3_ARB, texCoords[i * 2], texCoords[i * 2 + 1]);
            glVertex2f(corners[i][0], corners[i][1]);
         }
         glEnd();
         detail.disableDetailMappingState();
      }

      MaterialPropertyMap* map = nullptr;
   };
}

using namespace vgDetailMappingPixelTest;

TEST_F(DetailMappingPixelTest, GreyLeavesTheSurfaceAndChecksShow)
{
   ASSERT_TRUE(LightManager::vgAllowDetailMaps());
   const char* names[] = { "plain", "stone" };
   MaterialList materials(2, names);
   vgDetailMapping detail;
   detail.initializeDetailMapping(&materials);
   ASSERT_EQ(detail.getTextureCount(), 2u);
   // A material without a detail mapping keeps its slot with a null texture, so indices still
   // match the material list.
   EXPECT_EQ(detail.getTexture(0), nullptr);
   ASSERT_NE(detail.getTexture(1), nullptr);

   drawDetailed(detail, 0);
   GLint mode = 0;
   glGetIntegerv(GL_MATRIX_MODE, &mode);
   EXPECT_EQ(mode, GL_MODELVIEW);
   std::unique_ptr<GBitmap> plain = readFrame();
   ColorI c;
   plain->getColor(32, 32, c);
   // 0.5 x (2 x 127 / 255) x (2 x 127 / 255): within a step or two of 128.
   EXPECT_NEAR(c.red, 127, 2);

   drawDetailed(detail, 1);
   EXPECT_TRUE(frameMatches("lightingDetailChecks"));
}

TEST_F(DetailMappingPixelTest, SwitchedOffDrawsNothingAndLaterBuildsAtBind)
{
   // The switch is static and shared with the other tests, so its value is put back at the end.
   const bool saved = LightManager::smDetailMaps;
   LightManager::smDetailMaps = false;
   const char* names[] = { "stone" };
   MaterialList materials(1, names);
   vgDetailMapping detail;
   detail.initializeDetailMapping(&materials);
   EXPECT_EQ(detail.getTextureCount(), 0u);
   LightManager::smDetailMaps = true;
   // With the switch on again, the first setup call fills the list that initializeDetailMapping
   // left empty.
   detail.setupDetailTexture(0);
   EXPECT_EQ(detail.getTextureCount(), 1u);
   // Unit 0 is selected by hand because this test never calls disableDetailMappingState.
   glActiveTextureARB(GL_TEXTURE0_ARB);
   LightManager::smDetailMaps = saved;
}

TEST(DetailMapping, MipLevelsFadeToGrey)
{
   GBitmap bitmap(256, 256, false, RGB);
   // A uniform 227 is 100 above the grey 127. Averaging it down the mip chain changes nothing, so
   // any difference between levels comes from the fade.
   std::memset(bitmap.getWritableBits(), 227, 256 * 256 * 3);
   bitmap.extrudeMipLevels(false);
   // Halving 256 down to 1 gives 9 levels, one for each entry in expected.
   ASSERT_EQ(bitmap.getNumMipLevels(), 9u);
   vgDetailMapping::fadeMipLevels(&bitmap);
   // Factors 1, 7/9, 5/9, 3/9, 1/9, then 0: 127 + 100 x factor, truncated.
   const U8 expected[9] = { 227, 204, 182, 160, 138, 127, 127, 127, 127 };
   for (U32 level = 0; level < 9; level++)
      EXPECT_EQ(bitmap.getBits(level)[0], expected[level]) << level;
}
