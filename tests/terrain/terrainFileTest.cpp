// The ".ter" reader and writer, "makeTestTerrain", and the grid built from the heights.
#include <cstring>
#include <filesystem>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "support/capturedOutput.h"
#include "terrainTestSupport.h"

namespace
{
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment(true));

   /// Writes a file of an older version the way those versions laid it out.
   struct OldFileWriter
   {
      U8 version = 2;
      std::vector<U16> heights = std::vector<U16>(65536, 0);
      std::vector<U8> materials = std::vector<U8>(65536, 0);
      std::vector<std::string> names = std::vector<std::string>(8);
      std::vector<std::vector<U8>> alphaMaps; ///< written in order, one per map given

      std::string bytes() const
      {
         std::string out(1, char(version));
         out.append(reinterpret_cast<const char*>(heights.data()), heights.size() * 2);
         out.append(reinterpret_cast<const char*>(materials.data()), materials.size());
         for (const std::string& name : names)
         {
            out += char(name.size());
            out += name;
         }
         for (const std::vector<U8>& map : alphaMaps)
            out.append(reinterpret_cast<const char*>(map.data()), map.size());
         return out;
      }
   };

   TerrainFile* readBytes(const std::string& bytes)
   {
      MemStream stream(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
      return TerrainFile::read(stream);
   }
}

TEST_F(TerrainTest, MakeTestTerrainLoadSaveIsByteIdentical)
{
   Con::executef("makeTestTerrain", "t/mound", "sand.png", "grass.jpg");
   const std::string made = fileBytes("t/mound.ter");
   // The heights and no materials: "sand" and "grass" have no alpha maps, so the save drops them.
   EXPECT_EQ(made.size(), 196625u);
   EXPECT_EQ(made.substr(196609, 8), std::string(8, '\0'));

   ResourceObject* entry = gResourceManager->load("t/mound.ter");
   ASSERT_NE(entry, nullptr);
   TerrainFile* file = dynamic_cast<TerrainFile*>(entry->mInstance);
   ASSERT_NE(file, nullptr);
   EXPECT_EQ(file->height(64, 64), 20000); // the mound's centre: 625 units
   EXPECT_EQ(file->height(192, 64), 20000);
   EXPECT_EQ(file->height(0, 0), 0);
   // No alpha maps are made: no material covers any square.
   for (U32 slot = 0; slot < TerrainFile::MaxMaterials; slot++)
   {
      EXPECT_EQ(file->alpha(slot, 17, 99), 0) << slot;
      EXPECT_EQ(file->materialNames[slot], nullptr) << slot;
   }
   EXPECT_TRUE(file->save("t/again.ter"));
   gResourceManager->unlock(entry);
   EXPECT_EQ(fileBytes("t/again.ter"), made);
}

TEST_F(TerrainTest, MakeTestTerrainNamesTheFile)
{
   struct Case
   {
      std::vector<const char*> args;
      const char* file;
   };
   const Case cases[] = {
      { { "t/plain" }, "t/plain.ter" },
      { { "t/one.TER", "rock.png" }, "t/one.TER" },
      { { "t/two.bin" }, "t/two.bin.ter" },
   };
   for (const Case& c : cases)
   {
      std::vector<const char*> argv = { "makeTestTerrain" };
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      Con::executeFunction(S32(argv.size()), argv.data());
      const std::string bytes = fileBytes(c.file);
      ASSERT_FALSE(bytes.empty()) << c.file;
      TerrainFile* file = readBytes(bytes);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->height(64, 64), 20000) << c.file;
      delete file;
   }
}

TEST_F(TerrainTest, MakeTestTerrainNamesItsMaterials)
{
   struct Case
   {
      std::vector<const char*> names;
      std::vector<const char*> slots;
   };
   const Case cases[] = {
      { {}, { "Default" } },
      { { "rock.png" }, { "Default" } }, // a single name is not used
      { { "sand.png", "grass.jpg" }, { "sand", "grass" } },
      { { "a.b.c", "d", "e", "f", "g", "h", "i", "j" }, { "a.b", "d", "e", "f", "g", "h", "i", "j" } },
   };
   for (const Case& c : cases)
   {
      TerrainFile* file = TerrainFile::makeTestTerrain(S32(c.names.size()), c.names.data());
      for (U32 slot = 0; slot < TerrainFile::MaxMaterials; slot++)
      {
         // Case-insensitive entries: the spelling is the one the table saw first.
         if (slot < c.slots.size())
         {
            EXPECT_STRCASEEQ(file->materialNames[slot], c.slots[slot]) << c.slots[0] << " " << slot;
            EXPECT_EQ(file->materialNames[slot], gStringTable->insert(c.slots[slot])) << c.slots[0] << " " << slot;
         }
         else
            EXPECT_EQ(file->materialNames[slot], nullptr) << c.slots[0] << " " << slot;
         EXPECT_EQ(file->alphaMaps[slot], nullptr) << c.slots[0] << " " << slot;
      }
      delete file;
   }
}

TEST_F(TerrainTest, WritesOnlyInsideTheGameFolder)
{
   CapturedOutput output;
   TerrainFile* file = makeTerrain([](U32, U32) { return 1.0f; });
   EXPECT_FALSE(file->save("/tmp/kavrelOutside.ter"));
   EXPECT_FALSE(file->save("../escape.ter"));
   EXPECT_TRUE(file->save("sub/inside.ter"));
   // A save that cannot replace the file (a folder stands at its name) says so.
   std::filesystem::create_directories("sub/folder.ter");
   EXPECT_FALSE(file->save("sub/folder.ter"));
   delete file;
   EXPECT_FALSE(ScratchDirectory::exists("/tmp/kavrelOutside.ter"));
}

TEST_F(TerrainTest, OlderVersionsLoadWithTheResaveBanner)
{
   // Version 2: a name, a gap, a second name: packed to slots 0 and 1, two alpha maps in order.
   OldFileWriter v2;
   v2.names[0] = "first";
   v2.names[2] = "second";
   v2.alphaMaps = { std::vector<U8>(65536, 7), std::vector<U8>(65536, 9) };
   CapturedOutput output;
   TerrainFile* file = readBytes(v2.bytes());
   ASSERT_NE(file, nullptr);
   EXPECT_STREQ(file->materialNames[0], "first");
   EXPECT_STREQ(file->materialNames[1], "second");
   EXPECT_EQ(file->materialNames[2], nullptr);
   EXPECT_EQ(file->alpha(0, 5, 5), 7);
   EXPECT_EQ(file->alpha(1, 5, 5), 9);
   EXPECT_EQ(file->textureScript, nullptr);
   EXPECT_EQ(file->heightfieldScript, nullptr);
   delete file;
   U32 banner = 0;
   for (const CapturedOutput::Line& line : output.lines())
      if (line.text == " PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!" ||
          line.text == " ****************************************************")
         banner++;
   EXPECT_EQ(banner, 7u);

   // Version 1: alpha maps from the base materials (0 and 3 used), none for unused names.
   OldFileWriter v1;
   v1.version = 1;
   for (U32 i = 0; i < 4; i++)
      v1.names[i] = "m" + std::to_string(i);
   for (U32 i = 0; i < 65536; i++)
      v1.materials[i] = (i & 1) ? 3 : (0x80 | 0);
   file = readBytes(v1.bytes());
   ASSERT_NE(file, nullptr);
   EXPECT_EQ(file->alpha(0, 0, 0), 255);
   EXPECT_EQ(file->alpha(0, 1, 0), 0);
   EXPECT_EQ(file->alpha(3, 1, 0), 255);
   EXPECT_EQ(file->alphaMaps[1], nullptr);
   EXPECT_EQ(file->alphaMaps[2], nullptr);
   EXPECT_EQ(file->squareFlags[0], TerrainFile::FileFlag);
   EXPECT_EQ(file->baseMaterialMap[1], 3);
   delete file;
}

TEST_F(TerrainTest, RefusesNewerAndDamagedFiles)
{
   TerrainFile* good = makeTerrain([](U32 x, U32 y) { return F32(x + y); });
   good->materialNames[0] = gStringTable->insert("dirt");
   std::memset(good->ensureAlphaMap(0), 200, 65536);
   good->setTextureScript("texture");
   good->setHeightfieldScript("height");
   ASSERT_TRUE(good->save("t/good.ter"));
   delete good;
   const std::string bytes = fileBytes("t/good.ter");

   std::string newer = bytes;
   newer[0] = 4;
   {
      // Refused quietly: the block that asked reports the missing file.
      CapturedOutput quiet;
      EXPECT_EQ(readBytes(newer), nullptr);
      EXPECT_EQ(quiet.all(), "");
   }
   CapturedOutput output;
   // Cut anywhere: heights, materials, names, alpha maps, script lengths and texts.
   for (size_t cut : { size_t(0), size_t(100), size_t(131073 + 50), size_t(196609 + 2), bytes.size() - 70000,
                       bytes.size() - 16, bytes.size() - 12, bytes.size() - 1 })
      EXPECT_EQ(readBytes(bytes.substr(0, cut)), nullptr) << cut;
   // A script length beyond the bytes left.
   std::string lying = bytes;
   const size_t lengthAt = bytes.size() - 4 - 6 - 4 - 7;
   lying[lengthAt + 3] = char(0x7F);
   EXPECT_EQ(readBytes(lying), nullptr);

   TerrainFile* file = readBytes(bytes);
   ASSERT_NE(file, nullptr);
   EXPECT_STREQ(file->getTextureScript(), "texture");
   EXPECT_STREQ(file->getHeightfieldScript(), "height");

   // A script of any length the file holds is read, one past a mebibyte too.
   const std::string longScript((1u << 20) + 1, 'x');
   file->setHeightfieldScript(longScript.c_str());
   ASSERT_TRUE(file->save("t/long.ter"));
   delete file;
   file = readBytes(fileBytes("t/long.ter"));
   ASSERT_NE(file, nullptr);
   EXPECT_EQ(file->getHeightfieldScript(), longScript);
   delete file;
}

TEST_F(TerrainTest, SaveDropsMaterialsThatCoverNothing)
{
   TerrainFile* file = makeTerrain([](U32, U32) { return 0.0f; });
   const char* names[] = { "a", "b", "c", "d", "e" };
   for (U32 i = 0; i < 5; i++)
      file->materialNames[i] = gStringTable->insert(names[i], true);
   std::memset(file->ensureAlphaMap(0), 255, 65536);
   file->ensureAlphaMap(1)[TerrainFile::index(255, 255)] = 1; // one point is coverage enough
   file->ensureAlphaMap(2);                                   // all zero
   // "d" has no alpha map at all.
   std::memset(file->ensureAlphaMap(4), 7, 65536);
   ASSERT_TRUE(file->save("t/slots.ter"));
   // Dropped in memory too; the all-zero map stays allocated.
   EXPECT_STREQ(file->materialNames[0], "a");
   EXPECT_STREQ(file->materialNames[1], "b");
   EXPECT_EQ(file->materialNames[2], nullptr);
   EXPECT_EQ(file->materialNames[3], nullptr);
   EXPECT_STREQ(file->materialNames[4], "e");
   EXPECT_NE(file->alphaMaps[2], nullptr);
   delete file;

   // Slots in place (free ones as empty names), then one map for each name left, then both scripts.
   const std::string bytes = fileBytes("t/slots.ter");
   const std::string names8("\x01"
                            "a\x01"
                            "b\x00\x00\x01"
                            "e\x00\x00\x00",
                            11);
   ASSERT_EQ(bytes.size(), 196609u + names8.size() + 3 * 65536 + 8);
   EXPECT_EQ(bytes.substr(196609, names8.size()), names8);
   const size_t maps = 196609 + names8.size();
   EXPECT_EQ(bytes.substr(maps, 65536), std::string(65536, char(255)));
   EXPECT_EQ(U8(bytes[maps + 65536 + 65535]), 1);
   EXPECT_EQ(bytes.substr(maps + 2 * 65536, 65536), std::string(65536, char(7)));
   EXPECT_EQ(bytes.substr(maps + 3 * 65536), std::string(8, '\0'));

   // Read back packed to the front.
   file = readBytes(bytes);
   ASSERT_NE(file, nullptr);
   EXPECT_STREQ(file->materialNames[2], "e");
   EXPECT_EQ(file->materialNames[3], nullptr);
   EXPECT_EQ(file->alpha(2, 3, 3), 7);
   delete file;
}

TEST(TerrainGrid, FlatGridHasNoDeviationAndDefaultSplits)
{
   TerrainFile* file = new TerrainFile;
   for (U16& h : file->heightMap)
      h = 3200;
   file->buildGridMap();
   for (U32 level = 0; level < TerrainFile::GridLevels; level++)
      for (U32 y = 0; y < 256; y += 1u << level)
         for (U32 x = 0; x < 256; x += 1u << level)
         {
            const GridSquare* square = file->findSquare(level, x, y);
            ASSERT_EQ(square->deviation, 0) << level;
            ASSERT_EQ(square->minHeight, 3200);
            ASSERT_EQ(square->maxHeight, 3200);
            const bool split = (square->flags & GridSquare::DiagonalSplit) != 0;
            ASSERT_EQ(split, level == 0 && ((x + y) & 1) == 0) << level << " " << x << " " << y;
         }
   for (const ChunkRecord& chunk : file->chunkRecords)
      ASSERT_EQ(chunk.midpointError[2], 0);
   delete file;
}

TEST(TerrainGrid, BoundsWrapErrorsAndMaterialBits)
{
   TerrainFile* file = new TerrainFile;
   file->heightMap[TerrainFile::index(0, 0)] = 640;    // the far corner of square (255, 255)
   file->heightMap[TerrainFile::index(129, 65)] = 320; // a quad centre of chunk (32, 16)
   file->ensureAlphaMap(2)[TerrainFile::index(10, 10)] = 1;
   file->buildGridMap();
   const GridSquare* corner = file->findSquare(0, 255, 255);
   EXPECT_EQ(corner->maxHeight, 640);
   EXPECT_EQ(corner->minHeight, 0);
   // The spike is no midpoint of the rows and columns, but one of the quads' diagonals.
   const ChunkRecord& chunk = file->chunkRecords[16 * 64 + 32];
   EXPECT_EQ(chunk.midpointError[0], 0);
   EXPECT_EQ(chunk.midpointError[1], 320);
   EXPECT_EQ(chunk.midpointError[2], 320);
   EXPECT_EQ(file->chunkRecords[16 * 64 + 33].midpointError[0], 0);
   // The spike reaches every level's deviation above it.
   for (U32 level = 1; level < TerrainFile::GridLevels; level++)
      EXPECT_GT(file->findSquare(level, 129, 65)->deviation, 0) << level;
   EXPECT_EQ(file->findSquare(8, 0, 0)->maxHeight, 640);
   // Material 2's single point reaches the four squares around it and their level-1 records.
   for (U32 k = 0; k < 4; k++)
      EXPECT_TRUE(file->findSquare(0, 9 + (k & 1), 9 + (k >> 1))->flags & (0x8 << 2));
   EXPECT_FALSE(file->findSquare(0, 11, 10)->flags & (0x8 << 2));
   EXPECT_TRUE(file->findSquare(1, 8, 8)->flags & (0x8 << 2));
   EXPECT_TRUE(file->findSquare(1, 10, 10)->flags & (0x8 << 2));
   EXPECT_FALSE(file->findSquare(2, 8, 8)->flags & (0x8 << 2));
   delete file;
}
