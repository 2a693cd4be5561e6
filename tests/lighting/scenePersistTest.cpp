// The light-map cache file: round trips of every chunk kind in both bitmap forms, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "lighting/scenePersist.h"

namespace scenePersistTest
{
   // The bytes follow i * 7 + seed cut to eight bits: with seed 9 they run 9, 16, 23 and so on, so
   // a shifted or swapped byte shows up in a later compare. The bitmap is on the heap and the
   // caller takes it over; fill() hands it to a chunk.
   GBitmap* makeMap(U32 w, U32 h, U8 seed)
   {
      GBitmap* bitmap = new GBitmap(w, h, false, RGB);
      U8* bits = bitmap->getWritableBits();
      for (U32 i = 0; i < w * h * 3; i++)
         bits[i] = U8(i * 7 + seed);
      return bitmap;
   }

   /// A file of a mission chunk, an interior with two detail levels (one stored map, alarm
   /// colours that differ on level 0 only) and a terrain.
   void fill(PersistInfo& info)
   {
      // Chunks go in as raw pointers and no test deletes them afterwards. The order matters: the
      // tests index mission, interior and terrain as 0, 1 and 2, and the damage tests rely on the
      // byte offsets it gives.
      auto* mission = new PersistInfo::MissionChunk;
      mission->validation = 17 ^ 0xCAFEF00D;
      info.chunks.push_back(mission);

      auto* interior = new PersistInfo::InteriorChunk;
      interior->validation = 0x1234;
      // One count per detail level: level 0 has one map and level 1 none, so the flat index list
      // below holds 1 + 0 = 1 entry.
      interior->lightMapCounts = { 1, 0 };
      interior->lightMapIndices = { 3 };
      interior->lightMaps.push_back(makeMap(8, 4, 9));
      interior->hasAlarmColors = true;
      // Level 0 owns the first two colours of each flat list and level 1 the third, so the counts
      // must add up to the length of both lists, here 3.
      interior->vertexColorCounts = { 2, 1 };
      interior->vertexColorsNormal = { ColorI(1, 2, 3, 4), ColorI(5, 6, 7, 8), ColorI(9, 10, 11, 12) };
      // Only the first entry differs from the normal colours; level 1's single colour is the same
      // in both lists.
      interior->vertexColorsAlarm = { ColorI(0, 0, 0, 255), ColorI(5, 6, 7, 8), ColorI(9, 10, 11, 12) };
      info.chunks.push_back(interior);

      auto* terrain = new PersistInfo::TerrainChunk;
      terrain->validation = 0x5678;
      U16* texels = terrain->allocateLightMap();
      // The 32-bit product wraps and its upper half becomes the texel, giving a scattered pattern:
      // k = 1 gives 0x9E37. Bit 0 is set in every texel, and the round trip compares all 16 bits.
      for (U32 k = 0; k < 512 * 512; k++)
         texels[k] = U16((k * 2654435761u) >> 16) | 1;
      texels[0] = 0xFFFF;
      info.chunks.push_back(terrain);
   }

   template <typename T> std::vector<T> list(const Vector<T>& v)
   {
      return std::vector<T>(v.begin(), v.end());
   }

   // Writes into a fixed 4 MB buffer, then trims it to the stream position so the vector's size is
   // the file's exact length. Content added to fill() has to stay within that buffer. The check is
   // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
   std::vector<U8> writeFile(PersistInfo& info)
   {
      std::vector<U8> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(info.write(out));
      buffer.resize(out.getPosition());
      return buffer;
   }

   // Returns the result instead of asserting it, so the same helper serves both round trips and
   // refusals. The stream ends where the vector ends, which is how a shortened vector stands for a
   // truncated file.
   bool readFile(std::vector<U8>& bytes, PersistInfo& info)
   {
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return info.read(in);
   }

   TEST(ScenePersist, RoundTripsEveryChunkInBothBitmapForms)
   {
      for (bool raw : { false, true })
      {
         PersistInfo written;
         written.options.rawBitmaps = raw;
         fill(written);
         std::vector<U8> bytes = writeFile(written);

         PersistInfo read;
         // The reader is given the same bitmap form as the writer had.
         read.options.rawBitmaps = raw;
         ASSERT_TRUE(readFile(bytes, read)) << raw;
         // Fatal, because the lines below index the chunks up to 2.
         ASSERT_EQ(read.chunks.size(), 3u);
         EXPECT_EQ(read.chunks[0]->chunkType, 0u);
         EXPECT_EQ(read.chunks[0]->validation, 17u ^ 0xCAFEF00D);

         auto* a = static_cast<PersistInfo::InteriorChunk*>(written.chunks[1]);
         // The checked cast also proves that the reader built the right chunk type; the written
         // side is known, so a static cast is enough there.
         auto* b = dynamic_cast<PersistInfo::InteriorChunk*>(read.chunks[1]);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->validation, 0x1234u);
         EXPECT_EQ(list(b->lightMapCounts), list(a->lightMapCounts));
         EXPECT_EQ(list(b->lightMapIndices), list(a->lightMapIndices));
         ASSERT_EQ(b->lightMaps.size(), 1u);
         EXPECT_EQ(b->lightMaps[0]->getWidth(), 8u);
         EXPECT_EQ(std::memcmp(b->lightMaps[0]->getBits(), a->lightMaps[0]->getBits(), 8 * 4 * 3), 0);
         EXPECT_TRUE(b->hasAlarmColors);
         EXPECT_EQ(list(b->vertexColorCounts), list(a->vertexColorCounts));
         EXPECT_EQ(list(b->vertexColorsNormal), list(a->vertexColorsNormal));
         EXPECT_EQ(list(b->vertexColorsAlarm), list(a->vertexColorsAlarm));

         auto* t = dynamic_cast<PersistInfo::TerrainChunk*>(read.chunks[2]);
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(std::memcmp(t->lightMap, static_cast<PersistInfo::TerrainChunk*>(written.chunks[2])->lightMap,
                               512 * 512 * 2),
                   0);
         EXPECT_EQ(t->lightMap[0], 0xFFFF);
      }
   }

   TEST(ScenePersist, VertexLightingModeSkipsTheLightMaps)
   {
      PersistInfo written;
      fill(written);
      std::vector<U8> bytes = writeFile(written);
      PersistInfo read;
      // Only the reader is switched; the file was written with the default options and does
      // contain a light map.
      read.options.vertexLighting = true;
      ASSERT_TRUE(readFile(bytes, read));
      auto* b = static_cast<PersistInfo::InteriorChunk*>(read.chunks[1]);
      EXPECT_TRUE(b->lightMaps.empty());
      EXPECT_TRUE(b->lightMapCounts.empty());
      // The colours come after the light maps in the chunk, so getting all three back shows that
      // the skip landed on the right byte.
      EXPECT_EQ(b->vertexColorsNormal.size(), 3u);
      EXPECT_EQ(b->vertexColorsAlarm[0], ColorI(0, 0, 0, 255));
   }

   TEST(ScenePersist, AlarmWordsOnlyWithAlarmColours)
   {
      // Without alarm colours, and with alarm colours equal to the normal ones, the alarm
      // vector is never written: both files are as short as each other plus one word a level.
      PersistInfo none, same;
      fill(none);
      fill(same);
      auto* n = static_cast<PersistInfo::InteriorChunk*>(none.chunks[1]);
      n->hasAlarmColors = false;
      n->vertexColorsAlarm.clear();
      auto* s = static_cast<PersistInfo::InteriorChunk*>(same.chunks[1]);
      // All levels now match their normal colours, yet the flag stays set, so the reader has to
      // fill the alarm list from the normal one.
      s->vertexColorsAlarm = s->vertexColorsNormal;
      std::vector<U8> bytes = writeFile(same);
      PersistInfo read;
      ASSERT_TRUE(readFile(bytes, read));
      EXPECT_EQ(list(static_cast<PersistInfo::InteriorChunk*>(read.chunks[1])->vertexColorsAlarm),
                list(s->vertexColorsNormal));
      std::vector<U8> noneBytes = writeFile(none);
      PersistInfo readNone;
      ASSERT_TRUE(readFile(noneBytes, readNone));
      EXPECT_FALSE(static_cast<PersistInfo::InteriorChunk*>(readNone.chunks[1])->hasAlarmColors);
      EXPECT_TRUE(static_cast<PersistInfo::InteriorChunk*>(readNone.chunks[1])->vertexColorsAlarm.empty());
   }

   // Overwrites four bytes in place, in the host's byte order, and never grows the vector, so at +
   // 4 must not exceed its size. Copying bytes avoids any need for alignment.
   void putWord(std::vector<U8>& bytes, U32 at, U32 value)
   {
      std::memcpy(bytes.data() + at, &value, 4);
   }

   TEST(ScenePersist, RefusesDamagedFiles)
   {
      PersistInfo written;
      fill(written);
      const std::vector<U8> good = writeFile(written);
      struct Damage
      {
         const char* name;
         void (*apply)(std::vector<U8>&);
      };
      // Word offsets in the file from fill(): 0 version, 4 chunk count, 8 mission type, 12 its
      // validation, 16 interior type, 20 its validation, 24 light-map block size, 28 detail count.
      // The last cut drops 20 bytes from the end, which belong to the terrain because it is the
      // final chunk.
      const Damage damages[] = {
         { "version 16", [](std::vector<U8>& b) { putWord(b, 0, 16); } },
         { "no chunks", [](std::vector<U8>& b) { putWord(b, 4, 0); } },
         { "more chunks than bytes", [](std::vector<U8>& b) { putWord(b, 4, 0x10000000); } },
         { "first chunk not a mission", [](std::vector<U8>& b) { putWord(b, 8, 2); } },
         { "a second mission chunk", [](std::vector<U8>& b) { putWord(b, 16, 0); } },
         { "an unknown chunk type", [](std::vector<U8>& b) { putWord(b, 16, 7); } },
         { "a huge detail count", [](std::vector<U8>& b) { putWord(b, 28, 0xFFFFFFFF); } },
         { "cut short", [](std::vector<U8>& b) { b.resize(b.size() / 2); } },
         { "cut in the terrain", [](std::vector<U8>& b) { b.resize(b.size() - 20); } },
      };
      for (const Damage& damage : damages)
      {
         // Each case starts from a fresh copy, so one damage never hides or helps another.
         std::vector<U8> bytes = good;
         damage.apply(bytes);
         PersistInfo read;
         EXPECT_FALSE(readFile(bytes, read)) << damage.name;
      }
   }

   TEST(ScenePersist, TheLightMapBlockSizeIsReadButOnlySkippingUsesIt)
   {
      PersistInfo written;
      fill(written);
      const std::vector<U8> good = writeFile(written);
      // Version, count, mission type and validation, interior type and validation: then block 1's size.
      const U32 sizeAt = 24;
      U32 size = 0;
      std::memcpy(&size, good.data() + sizeAt, 4);
      // Zero, one byte short, four bytes long and nearly 2 GB: a full read must give the same
      // chunks for each, since it finds the end of the block by parsing the maps.
      for (U32 wrong : { 0u, size - 1, size + 4, 0x7FFFFFF0u })
      {
         std::vector<U8> bytes = good;
         putWord(bytes, sizeAt, wrong);
         PersistInfo read;
         ASSERT_TRUE(readFile(bytes, read)) << wrong;
         auto* b = static_cast<PersistInfo::InteriorChunk*>(read.chunks[1]);
         ASSERT_EQ(b->lightMaps.size(), 1u) << wrong;
         EXPECT_EQ(b->lightMaps[0]->getWidth(), 8u) << wrong;
         EXPECT_EQ(b->vertexColorsNormal.size(), 3u) << wrong;
         EXPECT_EQ(read.chunks.size(), 3u) << wrong;
      }
      // Skipped in vertex-lighting mode, a block running past the end of the file fails the read.
      std::vector<U8> bytes = good;
      putWord(bytes, sizeAt, 0x7FFFFFF0);
      PersistInfo read;
      read.options.vertexLighting = true;
      EXPECT_FALSE(readFile(bytes, read));
   }

   TEST(ScenePersist, TerrainMapMustBe512SquareRgb)
   {
      // The first bitmap has the wrong width and the second the right size but four channels, so
      // each breaks one condition alone.
      for (GBitmap* bitmap : { new GBitmap(256, 512, false, RGB), new GBitmap(512, 512, false, RGBA) })
      {
         std::vector<U8> bytes(4 << 20);
         MemStream out(U32(bytes.size()), bytes.data());
         // The file is built by hand: version 17, two chunks, a mission of type 0 with validation
         // 0, then a terrain of type 2 with validation 0, followed directly by its PNG.
         out.write(U32(17));
         out.write(U32(2));
         out.write(U32(0));
         out.write(U32(0));
         out.write(U32(2));
         out.write(U32(0));
         ASSERT_TRUE(bitmap->writePNG(out));
         bytes.resize(out.getPosition());
         delete bitmap;
         PersistInfo read;
         EXPECT_FALSE(readFile(bytes, read));
      }
   }
}

namespace scenePersistTest
{
   /// A file of a mission chunk and `terrains` terrain chunks, each an all-dark light map (a PNG
   /// of about a kilobyte that expands to 1.25 MB).
   std::vector<U8> manyTerrains(U32 terrains)
   {
      PersistInfo one;
      auto* terrain = new PersistInfo::TerrainChunk;
      terrain->allocateLightMap();
      one.chunks.push_back(terrain);
      std::vector<U8> chunk(1 << 20);
      MemStream out(U32(chunk.size()), chunk.data());
      // The type word is written here, ahead of the chunk's own data, so the buffer holds one
      // complete terrain record that can be copied repeatedly.
      EXPECT_TRUE(out.write(U32(PersistInfo::PersistChunk::TerrainChunkType)) && terrain->write(out, one.options));
      chunk.resize(out.getPosition());

      // The header takes 16 bytes: version, count, mission type and mission validation. The last
      // of these is never set and stays zero from the vector's initialisation. The buffer starts 8
      // bytes too long and is trimmed to 16 + size * terrains at the end.
      std::vector<U8> file(12 + chunk.size() * terrains + 12);
      putWord(file, 0, PersistInfo::Version);
      putWord(file, 4, 1 + terrains);
      putWord(file, 8, PersistInfo::PersistChunk::MissionChunkType);
      for (U32 k = 0; k < terrains; k++)
         std::memcpy(file.data() + 16 + k * chunk.size(), chunk.data(), chunk.size());
      file.resize(16 + chunk.size() * terrains);
      return file;
   }

   TEST(ScenePersist, AnInteriorWithAlarmLightingAndNoVertexColoursRoundTrips)
   {
      PersistInfo written;
      auto* mission = new PersistInfo::MissionChunk;
      written.chunks.push_back(mission);
      auto* interior = new PersistInfo::InteriorChunk;
      interior->hasAlarmColors = true;
      // Two detail levels with no colours each: the counts must come back as two zeros, not as an
      // empty list.
      interior->vertexColorCounts = { 0, 0 };
      written.chunks.push_back(interior);
      std::vector<U8> bytes = writeFile(written);
      PersistInfo read;
      ASSERT_TRUE(readFile(bytes, read));
      ASSERT_EQ(read.chunks.size(), 2u);
      const auto* back = static_cast<const PersistInfo::InteriorChunk*>(read.chunks[1]);
      EXPECT_TRUE(back->hasAlarmColors);
      EXPECT_EQ(list(back->vertexColorCounts), (std::vector<U32>{ 0, 0 }));
      EXPECT_TRUE(back->vertexColorsAlarm.empty());
   }

   TEST(ScenePersist, ChunksAreCheckedAgainstTheBudgetBeforeTheyExpand)
   {
      // A small file of many tiny terrain chunks once expanded every one of them.
      const U32 tooMany = U32(PersistInfo::MaxExpandedBytes / (512 * 512 * 2)) + 1;
      std::vector<U8> bytes = manyTerrains(tooMany);
      // Keeps the input itself small, under 8 MB, so that the refusal is about the expanded size.
      ASSERT_LT(bytes.size(), 8u << 20);
      PersistInfo read;
      EXPECT_FALSE(readFile(bytes, read));
      // The file announces tooMany + 1 chunks; ending with fewer than tooMany shows that reading
      // stopped early.
      EXPECT_LT(read.chunks.size(), tooMany);

      // The budget holds a few terrains easily.
      bytes = manyTerrains(3);
      PersistInfo few;
      EXPECT_TRUE(readFile(bytes, few));
      // The mission chunk plus three terrains.
      EXPECT_EQ(few.chunks.size(), 4u);

      // A file of another chunk count than the mission's objects is refused before its chunks.
      PersistInfo other;
      // The same bytes were accepted just above; they hold 4 chunks, so expecting 2 is the only
      // reason for this refusal.
      other.options.expectedChunks = 2;
      EXPECT_FALSE(readFile(bytes, other));
      EXPECT_TRUE(other.chunks.empty());
   }
}
