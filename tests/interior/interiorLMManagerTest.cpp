// The interior light-map manager: handles that move when an earlier entry goes, base maps versus
// an instance's own copies, dropped bitmaps, vertex colours through the manager, and (under GL)
// uploads of only the maps some instance draws, again after a purge.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/contentTree.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorRes.h"
#include "mapCompiler.h"

namespace interiorLMManagerTest
{
   using Handle = InteriorLMManager::Handle;

   GBitmap* filledMap(const ColorI& color, U32 side = 8)
   {
      GBitmap* map = new GBitmap(side, side);
      for (U32 y = 0; y < side; y++)
         for (U32 x = 0; x < side; x++)
            map->setColor(x, y, color);
      return map;
   }

   /// A detail level holding only light maps, as the manager sees it.
   std::unique_ptr<Interior> levelWithMaps(U32 count, bool keepFirst = false)
   {
      auto level = std::make_unique<Interior>();
      for (U32 i = 0; i < count; i++)
      {
         level->lightMaps.push_back(filledMap(ColorI(U8(40 * i), 100, 200)));
         level->lightDirMaps.push_back(nullptr);
         level->lightMapKeep.push_back(keepFirst && i == 0);
      }
      return level;
   }

   void registerLevel(Interior& level)
   {
      InteriorLMManager::addInterior(level.lmHandle, level.lightMaps.size(), &level);
   }

   class InteriorLMManagerTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         TextureManager::create();
      }
      void TearDown() override
      {
         InteriorLMManager::setInstanceFileQuery(nullptr);
         InteriorLMManager::destroy();
         TextureManager::preDestroy();
         TextureManager::destroy();
         ContentTreeTest::TearDown();
      }
   };

   /// The placed interior the reload test's query answers for.
   struct PlacedFile
   {
      const char* name;
      InteriorResource* resource;
   };
   PlacedFile gPlaced = { nullptr, nullptr };

   bool placedFileQuery(InteriorInstance*, const char** fileName, InteriorResource** resource)
   {
      *fileName = gPlaced.name;
      *resource = gPlaced.resource;
      return gPlaced.name != nullptr;
   }
}

using namespace interiorLMManagerTest;

TEST_F(InteriorLMManagerTest, RemovingAnEntryMovesTheLastIntoItsSlot)
{
   std::unique_ptr<Interior> levels[3] = { levelWithMaps(1), levelWithMaps(1), levelWithMaps(2) };
   for (auto& level : levels)
      registerLevel(*level);
   EXPECT_EQ(levels[2]->lmHandle, 2);
   EXPECT_TRUE(levels[2]->lightMaps.empty()); // the textures own the bitmaps now

   InteriorLMManager::removeInterior(levels[0]->lmHandle);
   EXPECT_EQ(levels[0]->lmHandle, -1);
   EXPECT_EQ(levels[2]->lmHandle, 0);
   EXPECT_EQ(levels[1]->lmHandle, 1);
   EXPECT_EQ(InteriorLMManager::getInteriorCount(), 2u);
   // The moved entry still answers with its own maps.
   ASSERT_NE(InteriorLMManager::getBitmap(0, 0, 1), nullptr);

   // Instances move the same way; the removed one's field is cleared.
   Handle a = -1, b = -1, c = -1;
   InteriorLMManager::addInstance(levels[2]->lmHandle, a, nullptr);
   InteriorLMManager::addInstance(levels[2]->lmHandle, b, nullptr);
   InteriorLMManager::addInstance(levels[2]->lmHandle, c, nullptr);
   EXPECT_EQ(c, 3);
   InteriorLMManager::removeInstance(levels[2]->lmHandle, a);
   EXPECT_EQ(a, -1);
   EXPECT_EQ(c, 1);
   EXPECT_EQ(b, 2);

   // A destroyed detail level leaves the manager, and its instances' fields are cleared.
   levels[2].reset();
   EXPECT_EQ(InteriorLMManager::getInteriorCount(), 1u);
   EXPECT_EQ(levels[1]->lmHandle, 0);
   EXPECT_EQ(b, -1);
   EXPECT_EQ(c, -1);
}

TEST_F(InteriorLMManagerTest, BaseMapsAndAnInstancesOwnCopies)
{
   // The manager writes to its instances' handles when the level goes: they outlive it.
   Handle mine = -1, other = -1;
   std::unique_ptr<Interior> level = levelWithMaps(2, true);
   registerLevel(*level);
   InteriorLMManager::addInstance(level->lmHandle, mine, nullptr);
   InteriorLMManager::addInstance(level->lmHandle, other, nullptr);

   TextureHandle* base = InteriorLMManager::getHandle(level->lmHandle, 0, 1);
   EXPECT_EQ(InteriorLMManager::getHandle(level->lmHandle, mine, 1), base);
   TextureHandle* copy = InteriorLMManager::duplicateBaseLightmap(level->lmHandle, mine, 1);
   ASSERT_NE(copy, nullptr);
   EXPECT_NE(copy, base);
   EXPECT_EQ(InteriorLMManager::getHandle(level->lmHandle, mine, 1), copy);
   EXPECT_EQ(InteriorLMManager::getHandle(level->lmHandle, other, 1), base);
   EXPECT_EQ(InteriorLMManager::duplicateBaseLightmap(level->lmHandle, mine, 1), copy);

   // The copy is the instance's to change: the base keeps its colour.
   copy->getBitmap()->setColor(0, 0, ColorI(1, 2, 3));
   ColorI texel;
   ASSERT_TRUE(InteriorLMManager::getBitmap(level->lmHandle, 0, 1)->getColor(0, 0, texel));
   EXPECT_EQ(texel, ColorI(40, 100, 200));
   EXPECT_EQ(InteriorLMManager::getTextureMemory(), 3u * 8 * 8 * 3);

   // Dropped bitmaps: all but the kept map 0.
   InteriorLMManager::clearLightMapBitmaps();
   EXPECT_NE(InteriorLMManager::getBitmap(level->lmHandle, 0, 0), nullptr);
   EXPECT_EQ(InteriorLMManager::getBitmap(level->lmHandle, 0, 1), nullptr);
   EXPECT_EQ(InteriorLMManager::getBitmap(level->lmHandle, mine, 1), nullptr);
   // Map 0 is kept, map 1 is not: without an instance file to read them from, they cannot come
   // back.
   EXPECT_FALSE(InteriorLMManager::loadBaseLightmaps(level->lmHandle, mine));

   InteriorLMManager::clearLightmaps(level->lmHandle, mine);
   EXPECT_EQ(InteriorLMManager::getHandle(level->lmHandle, mine, 1), base);
   InteriorLMManager::useBaseTextures(level->lmHandle, other);
   ASSERT_NE(InteriorLMManager::getHandles(level->lmHandle, other)[0], nullptr);
   EXPECT_EQ(InteriorLMManager::getHandles(level->lmHandle, other)[0]->getObject(),
             InteriorLMManager::getHandle(level->lmHandle, 0, 0)->getObject());
}

TEST_F(InteriorLMManagerTest, DroppedBaseMapsReloadFromTheInstancesFile)
{
   Handle instance = -1;
   std::unique_ptr<InteriorResource> file(InteriorBuilder::buildResource(2));
   {
      FileStream out;
      ASSERT_TRUE(out.open("building.dif", FileStream::Write));
      ASSERT_TRUE(file->write(out));
   }
   for (Interior* level : file->detailLevels)
      registerLevel(*level);
   InteriorLMManager::addInstance(file->getDetailLevel(1)->lmHandle, instance, nullptr);
   InteriorLMManager::clearLightMapBitmaps();
   const Handle second = file->getDetailLevel(1)->lmHandle;
   // The builder keeps its map: drop it by hand.
   TextureObject* kept = InteriorLMManager::getHandle(second, 0, 0)->getObject();
   delete kept->bitmap;
   kept->bitmap = nullptr;
   ASSERT_EQ(InteriorLMManager::getBitmap(second, 0, 0), nullptr);

   InteriorLMManager::setInstanceFileQuery(placedFileQuery);
   gPlaced = { "missing.dif", file.get() };
   EXPECT_FALSE(InteriorLMManager::loadBaseLightmaps(second, instance));
   EXPECT_TRUE(errorPrinted("Unable to load interior: missing.dif"));
   gPlaced = { "building.dif", file.get() };
   EXPECT_TRUE(InteriorLMManager::loadBaseLightmaps(second, instance));
   gPlaced = { nullptr, nullptr };
   for (const Interior* level : file->detailLevels)
   {
      const GBitmap* map = InteriorLMManager::getBitmap(level->lmHandle, 0, 0);
      ASSERT_NE(map, nullptr);
      ColorI texel;
      ASSERT_TRUE(map->getColor(1, 2, texel));
      EXPECT_EQ(texel, ColorI(8, 16, 200)); // the builder's map: x * 8, y * 8, 200
   }
}

TEST_F(InteriorLMManagerTest, RenderPreparationLoadsTexturesAndRegistersTheMaps)
{
   installBitmapResources();
   std::filesystem::create_directories("art");
   auto writeTexture = [](const char* file)
   {
      std::unique_ptr<GBitmap> picture(filledMap(ColorI(90, 90, 90), 16));
      FileStream out;
      ASSERT_TRUE(out.open(file, FileStream::Write));
      ASSERT_TRUE(picture->writePNG(out));
   };
   std::unique_ptr<Interior> level(InteriorBuilder::buildRooms(2));
   const char* names[] = { "wall", "floor", "ORIGIN", "origin" };
   delete level->materialList;
   level->materialList = new MaterialList(4, names);
   writeTexture("art/wall.png");

   // A missing texture: nothing is prepared, and a later call tries again.
   EXPECT_FALSE(level->prepareForRender("art"));
   EXPECT_EQ(level->lmHandle, -1);
   EXPECT_FALSE(level->preparedForRender);
   writeTexture("art/floor.png");
   EXPECT_FALSE(level->prepareForRender("art")); // "origin" is a texture like any other
   writeTexture("art/origin.png");
   ASSERT_TRUE(level->prepareForRender("art"));

   EXPECT_TRUE(level->preparedForRender);
   EXPECT_FALSE(level->materialList->getMaterial(2)); // "ORIGIN" is never drawn
   EXPECT_TRUE(level->materialList->getMaterial(3));
   EXPECT_EQ(level->lmHandle, 0);
   EXPECT_TRUE(level->lightMaps.empty());
   EXPECT_NE(InteriorLMManager::getBitmap(level->lmHandle, 0, 0), nullptr);
   // Every surface maps s at 1/8 per unit over a 16-texel texture.
   EXPECT_FLOAT_EQ(level->averageTexelDensity, 2.0f);
   EXPECT_EQ(level->envMapTextures.size(), 4u);
   EXPECT_EQ(level->envMapCount, 0u);
   ASSERT_NE(level->whiteAlphaTexture, nullptr);

   // Prepared once: a second call loads and registers nothing more.
   EXPECT_TRUE(level->prepareForRender("elsewhere"));
   EXPECT_EQ(InteriorLMManager::getInteriorCount(), 1u);
}

TEST_F(InteriorLMManagerTest, TheToolsBuildingPreparesWithItsStandInTextures)
{
   installBitmapResources();
   std::filesystem::create_directories("art");
   MapCompiler::Options options;
   options.textureDirectory = "art";
   const std::string map = std::string(KAVREL_TEST_DATA) + "/oneRoomBuilding.map";
   ASSERT_TRUE(MapCompiler::compileFile(map.c_str(), "building.dif", options));
   FileStream in;
   ASSERT_TRUE(in.open("building.dif", FileStream::Read));
   InteriorResource file;
   ASSERT_TRUE(file.read(in));
   Interior& level = *file.getDetailLevel(0);
   ASSERT_TRUE(level.prepareForRender("art"));
   EXPECT_EQ(level.lmHandle, 0);
   // 64-texel textures at 8 texels a unit: 8 per unit on every surface.
   EXPECT_FLOAT_EQ(level.averageTexelDensity, 8.0f);
}

TEST_F(InteriorLMManagerTest, VertexColoursComeFromTheInstancesMaps)
{
   Handle instance = -1;
   std::unique_ptr<Interior> level(InteriorBuilder::buildRooms(1));
   Vector<ColorI> before, alarm;
   level->fillVertexColors(before, alarm);
   registerLevel(*level);
   InteriorLMManager::addInstance(level->lmHandle, instance, nullptr);

   Vector<ColorI> base, own;
   level->fillVertexColors(base, alarm, instance);
   ASSERT_EQ(base.size(), before.size());
   for (U32 i = 0; i < base.size(); i++)
      EXPECT_EQ(base[i], before[i]) << i;

   TextureHandle* copy = InteriorLMManager::duplicateBaseLightmap(level->lmHandle, instance, 0);
   ASSERT_NE(copy, nullptr);
   GBitmap* bitmap = copy->getBitmap();
   for (U32 y = 0; y < bitmap->getHeight(); y++)
      for (U32 x = 0; x < bitmap->getWidth(); x++)
         bitmap->setColor(x, y, ColorI(7, 8, 9));
   level->fillVertexColors(own, alarm, instance);
   for (const ColorI& c : own)
      EXPECT_EQ(c, ColorI(7, 8, 9, 255));
}

namespace interiorLMManagerTest
{
   class InteriorLMManagerGLTest : public PixelTest
   {
   protected:
      void TearDown() override
      {
         InteriorLMManager::destroy();
         PixelTest::TearDown();
      }
      static U32 glNameOf(const TextureHandle* h) { return h && h->getObject() ? h->getObject()->glName : 0; }
   };
}

TEST_F(InteriorLMManagerGLTest, DownloadsOnlyTheMapsInstancesDraw)
{
   InteriorLMManager::init();
   Handle instance = -1;
   std::unique_ptr<Interior> used = levelWithMaps(2), unused = levelWithMaps(1);
   registerLevel(*used);
   registerLevel(*unused);
   InteriorLMManager::addInstance(used->lmHandle, instance, nullptr);
   TextureHandle* copy = InteriorLMManager::duplicateBaseLightmap(used->lmHandle, instance, 0);

   for (U32 pass = 0; pass < 2; pass++)
   {
      SCOPED_TRACE(pass == 0 ? "first download" : "after a purge");
      InteriorLMManager::downloadAllGLTextures();
      // The instance draws its own map 0 and the base map 1; the base map 0 and the interior
      // without instances stay out of GL.
      EXPECT_NE(glNameOf(copy), 0u);
      EXPECT_EQ(glNameOf(InteriorLMManager::getHandle(used->lmHandle, 0, 0)), 0u);
      EXPECT_NE(glNameOf(InteriorLMManager::getHandle(used->lmHandle, 0, 1)), 0u);
      EXPECT_EQ(glNameOf(InteriorLMManager::getHandle(unused->lmHandle, 0, 0)), 0u);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

      InteriorLMManager::purgeGLTextures();
      EXPECT_EQ(glNameOf(copy), 0u);
      EXPECT_EQ(glNameOf(InteriorLMManager::getHandle(used->lmHandle, 0, 1)), 0u);
   }

   // A device loss purges them too.
   InteriorLMManager::downloadAllGLTextures();
   TextureManager::killTextures();
   EXPECT_EQ(glNameOf(copy), 0u);
   TextureManager::resurrectTextures();
}
