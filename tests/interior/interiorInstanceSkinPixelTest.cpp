// The interior instance's skins with a real texture manager: a ".blnd" material shows the texture
// of the instance's skin, falls back to its own when the skin has none, and "base" restores it.
#include <gtest/gtest.h>

#include <vector>

#include "core/memStream.h"
#include "dgl/materialList.h"
#include "dgl/pixelTestSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"

namespace interiorInstanceSkinPixelTest
{
   // Opens the ghost flag and the file checksum to the test, so a client object can be made
   // without packing and unpacking a network update.
   class SkinInstance : public InteriorInstance
   {
   public:
      // Call before registerObject: adding a ghost compares this checksum with that of its local
      // file and refuses a mismatch.
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   GBitmap plain(const ColorI& colour)
   {
      GBitmap bitmap(8, 8, false, RGB);
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 8; x++)
            bitmap.setColor(x, y, colour);
      return bitmap;
   }

   class InteriorInstanceSkinPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installInteriorResource();
         InteriorResource file;
         Interior* level = InteriorBuilder::buildRooms(1);
         // The builder's own list is freed before the pointer is replaced. The order of the new
         // names matters: the test reads the blend material at index 0 and the plain one at index
         // 1.
         delete level->materialList;
         const char* names[] = { "panel.blnd", "floor" };
         level->materialList = new MaterialList(2, names);
         file.detailLevels.push_back(level);
         std::vector<U8> bytes(1 << 20);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         writeFile("interiors/skin.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
         // A skin name takes the place of "blnd", so skin "rusty" turns panel.blnd into
         // panel.rusty. No panel.night is written, which gives the fallback case. The test
         // compares texture names, not these colours.
         ASSERT_TRUE(writePNGFile(plain(ColorI(200, 200, 200)), "interiors/panel.blnd.png"));
         ASSERT_TRUE(writePNGFile(plain(ColorI(160, 60, 20)), "interiors/panel.rusty.png"));
         // A ghost whose level lacks a texture is not added.
         ASSERT_TRUE(writePNGFile(plain(ColorI(90, 90, 90)), "interiors/floor.png"));
      }
      void TearDown() override
      {
         for (SimObject* object : mObjects)
            object->deleteObject();
         mObjects.clear();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      std::vector<SimObject*> mObjects;
   };
}

using namespace interiorInstanceSkinPixelTest;

TEST_F(InteriorInstanceSkinPixelTest, SkinsSwapBlendTextures)
{
   // The server comes first because the ghost needs the checksum it gets from loading the file.
   SkinInstance* server = new SkinInstance;
   server->setInteriorFile("interiors/skin.dif");
   ASSERT_TRUE(server->registerObject());
   mObjects.push_back(server);
   SkinInstance* ghost = new SkinInstance;
   ghost->setInteriorFile("interiors/skin.dif");
   ghost->makeGhost(server->getCRC());
   ASSERT_TRUE(ghost->registerObject());
   mObjects.push_back(ghost);
   ASSERT_EQ(ghost->getMaterialMaps().size(), 1u);
   const MaterialList* list = ghost->getMaterialMaps()[0];

   struct Case
   {
      const char* skin;
      const char* texture;
   };
   // One ghost runs through the cases in order, so each starts from the skin before it. "night"
   // follows "rusty" to show that a missing texture brings back panel.blnd instead of leaving
   // panel.rusty, and the second "rusty" gives "base" something to undo.
   const Case cases[] = {
      { "rusty", "interiors/panel.rusty" },
      { "night", "interiors/panel.blnd" }, // no such texture: the material's own
      { "rusty", "interiors/panel.rusty" },
      { "base", "interiors/panel.blnd" },
   };
   for (const Case& c : cases)
   {
      ghost->setSkinBase(c.skin);
      // Fetched anew for each skin, from the list pointer taken before the loop: a skin change has
      // to show in that same list.
      const TextureHandle& texture = list->getMaterial(0);
      ASSERT_NE(texture.getGLName(), 0u) << c.skin;
      EXPECT_STREQ(texture.getName(), c.texture) << c.skin;
      // Other materials are left alone.
      EXPECT_STREQ(list->getMaterial(1).getName(), "interiors/floor") << c.skin;
   }
}
