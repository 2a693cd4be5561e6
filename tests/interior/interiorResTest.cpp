// The ".dif" file and its records: the builder's file written and read back, refused versions,
// the markers, the preview, a damaged detail level, and the records' own edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "support/capturedOutput.h"

namespace
{
   template <class Writable> std::vector<U8> bytesOf(const Writable& w)
   {
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(w.write(out));
      bytes.resize(out.getPosition());
      return bytes;
   }

   std::unique_ptr<InteriorResource> readFile(const std::vector<U8>& bytes, U32* endPosition = nullptr)
   {
      MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      std::unique_ptr<InteriorResource> file(static_cast<InteriorResource*>(createInteriorResource(&in)));
      if (endPosition)
         *endPosition = in.getPosition();
      return file;
   }

   void putU32(std::vector<U8>& bytes, size_t at, U32 value)
   {
      std::memcpy(bytes.data() + at, &value, 4);
   }

   bool hasLine(const CapturedOutput& output, const std::string& text)
   {
      return output.all().find(text) != std::string::npos;
   }
}

TEST(InteriorResource, BuiltFileReadsBackWithEveryRecord)
{
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(2));
   const std::vector<U8> bytes = bytesOf(*built);
   U32 end = 0;
   std::unique_ptr<InteriorResource> back = readFile(bytes, &end);
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(end, bytes.size());
   ASSERT_EQ(back->getNumDetailLevels(), 2u);
   EXPECT_EQ(back->getDetailLevel(1)->detailLevel, 1u);
   EXPECT_EQ(back->getDetailLevel(1)->minPixels, 125u);
   ASSERT_EQ(back->getNumSubObjects(), 1u);
   EXPECT_EQ(back->getSubObject(0)->zones.size(), 2u);
   // The vehicle block travels with detail level 0 only.
   EXPECT_EQ(back->getDetailLevel(0)->vehicleHulls.size(), 1u);
   EXPECT_EQ(back->getDetailLevel(0)->vehiclePoints.size(), 8u);
   EXPECT_TRUE(back->getDetailLevel(1)->vehicleHulls.empty());

   ASSERT_EQ(back->getNumTriggers(), 1u);
   const InteriorTriggerRecord& trigger = *back->getTrigger(0);
   EXPECT_STREQ(trigger.name, "doorTrigger");
   EXPECT_STREQ(trigger.dataBlock, "DoorTriggerData");
   EXPECT_EQ(trigger.offset, Point3F(1, 2, 3));
   EXPECT_EQ(trigger.polyhedron.pointList.size(), 8u);
   EXPECT_EQ(trigger.polyhedron.planeList.size(), 6u);
   EXPECT_EQ(trigger.polyhedron.edgeList.size(), 12u);
   ASSERT_EQ(trigger.dictionary.entries.size(), 1u);
   EXPECT_STREQ(trigger.dictionary.entries[0].value, "creak");

   ASSERT_EQ(back->getNumPaths(), 1u);
   const InteriorPathRecord& path = *back->getPath(0);
   EXPECT_STREQ(path.name, "lift");
   EXPECT_EQ(path.waypoints.size(), 2u);
   EXPECT_EQ(path.waypoints[1].pos, Point3F(0, 0, 5));
   EXPECT_EQ(path.waypoints[1].smoothingType, 1u);
   EXPECT_EQ(path.totalMS, 4000u);
   EXPECT_EQ(path.triggerIndices.size(), 1u);

   ASSERT_EQ(back->getNumForceFields(), 1u);
   EXPECT_STREQ(back->getForceField(0)->fieldName, "gateField");
   EXPECT_EQ(back->getForceField(0)->faceList.size(), 6u);

   ASSERT_EQ(back->getNumSpecNodes(), 1u);
   EXPECT_STREQ(back->getSpecNode(0)->name, "spawnPoint");
   ASSERT_EQ(back->getNumGameEntities(), 1u);
   EXPECT_STREQ(back->getGameEntity(0)->gameClass, "StaticShape");
   EXPECT_STREQ(back->getGameEntity(0)->dictionary.entries[0].key, "skin");

   EXPECT_EQ(bytesOf(*back), bytes);
}

TEST(InteriorResource, RefusedVersions)
{
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(1));
   for (U32 version : { 43u, 45u })
   {
      std::vector<U8> bytes = bytesOf(*built);
      putU32(bytes, 0, version);
      CapturedOutput output;
      EXPECT_EQ(readFile(bytes), nullptr);
      EXPECT_TRUE(output.contains("InteriorResource::read: incompatible file version found."));
   }
}

TEST(InteriorResource, Markers)
{
   // No detail level: the vehicle marker 1 reads no block, and the file ends at the entity marker.
   InteriorResource empty;
   std::vector<U8> bytes = bytesOf(empty);
   ASSERT_EQ(bytes.size(), 4u + 1 + 4 * 8);
   U32 end = 0;
   EXPECT_NE(readFile(bytes, &end), nullptr);
   EXPECT_EQ(end, bytes.size());

   // An entity marker other than 2 ends the file without the trailing word.
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(1));
   delete built->gameEnts[0];
   built->gameEnts.clear();
   bytes = bytesOf(*built);
   putU32(bytes, bytes.size() - 4, 7);
   EXPECT_NE(readFile(bytes), nullptr);

   // A file without the trailing word after its entities is short.
   std::unique_ptr<InteriorResource> withEntity(InteriorBuilder::buildResource(1));
   bytes = bytesOf(*withEntity);
   bytes.resize(bytes.size() - 4);
   EXPECT_EQ(readFile(bytes), nullptr);
}

TEST(InteriorResource, PreviewIsSkipped)
{
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(1));
   const std::vector<U8> plain = bytesOf(*built);
   std::vector<U8> png(4096);
   MemStream out(U32(png.size()), png.data());
   GBitmap preview(4, 4);
   ASSERT_TRUE(preview.writePNG(out));
   png.resize(out.getPosition());

   std::vector<U8> bytes(plain.begin(), plain.begin() + 4);
   bytes.push_back(1);
   bytes.insert(bytes.end(), png.begin(), png.end());
   bytes.insert(bytes.end(), plain.begin() + 5, plain.end());
   std::unique_ptr<InteriorResource> back = readFile(bytes);
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->getPreviewBitmap(), nullptr);
   EXPECT_EQ(back->getNumDetailLevels(), 1u);

   // A damaged picture: the rest of the file cannot be found, and the file is refused without a
   // message of its own (the picture's reader reports the picture).
   bytes[4 + 1 + 8 + 4 + 4 + 13] ^= 0xFF;
   CapturedOutput output;
   EXPECT_EQ(readFile(bytes), nullptr);
   EXPECT_EQ(output.all().find("InteriorResource"), std::string::npos) << output.all();
}

TEST(InteriorResource, DamagedPartsAreReportedByIndex)
{
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(5));
   std::vector<U8> bytes = bytesOf(*built);
   // Detail level 3 starts after the header and three streams.
   size_t at = 4 + 1 + 4;
   for (U32 i = 0; i < 3; i++)
      at += bytesOf(*built->getDetailLevel(i)).size();
   putU32(bytes, at, 99);
   CapturedOutput output;
   EXPECT_EQ(readFile(bytes), nullptr);
   EXPECT_TRUE(hasLine(output, "Unable to read detail level 3 in interior resource"));

   // A detail count past the file's end: the first level that is not there is named.
   std::unique_ptr<InteriorResource> two(InteriorBuilder::buildResource(2));
   for (U32 count : { 3u, 1000u, 100000u })
   {
      SCOPED_TRACE(count);
      std::vector<U8> claimed = bytesOf(*two);
      putU32(claimed, 4 + 1, count);
      output.clear();
      EXPECT_EQ(readFile(claimed), nullptr);
      EXPECT_TRUE(hasLine(output, "Unable to read detail level 2 in interior resource")) << output.all();
   }

   // Refused without a message: a path naming a trigger that is not there, and a vehicle block
   // whose winding names a point that is not there.
   std::unique_ptr<InteriorResource> badPath(InteriorBuilder::buildResource(1));
   badPath->getPath(0)->triggerIndices[0] = 1;
   std::unique_ptr<InteriorResource> badVehicle(InteriorBuilder::buildResource(1));
   ASSERT_FALSE(badVehicle->getDetailLevel(0)->vehicleWindings.empty());
   badVehicle->getDetailLevel(0)->vehicleWindings[0] = 100000;
   for (const InteriorResource* damaged : { badPath.get(), badVehicle.get() })
   {
      const std::vector<U8> damagedBytes = bytesOf(*damaged);
      output.clear();
      EXPECT_EQ(readFile(damagedBytes), nullptr);
      EXPECT_EQ(output.all(), "");
   }

   // Every prefix of the file is refused without a crash.
   std::unique_ptr<InteriorResource> small(InteriorBuilder::buildResource(1));
   const std::vector<U8> whole = bytesOf(*small);
   for (size_t length = 0; length < whole.size(); length += 1 + length / 6)
      EXPECT_EQ(readFile(std::vector<U8>(whole.begin(), whole.begin() + length)), nullptr) << length;
}

TEST(InteriorRecords, EdgeCases)
{
   // A dictionary of count 0 is its count word alone.
   InteriorDictionary none;
   EXPECT_EQ(bytesOf(none).size(), 4u);

   // A special node is one stream string and 12 bytes.
   InteriorSpecNodeRecord node;
   node.name = gStringTable->insert("abc", true);
   const std::vector<U8> nodeBytes = bytesOf(node);
   EXPECT_EQ(nodeBytes.size(), 1u + 3 + 12);

   // A path record without waypoints still reads its total time.
   InteriorPathRecord path;
   path.totalMS = 1234;
   InteriorPathRecord pathBack;
   std::vector<U8> bytes = bytesOf(path);
   MemStream in(U32(bytes.size()), bytes.data(), true, false);
   ASSERT_TRUE(pathBack.read(in));
   EXPECT_EQ(pathBack.totalMS, 1234u);
   EXPECT_EQ(in.getPosition(), bytes.size());

   // Keys and values longer than 31 characters are kept whole.
   InteriorGameEntRecord entity;
   const std::string longValue(200, 'v');
   entity.dictionary.entries.push_back(
      { gStringTable->insert(std::string(40, 'k').c_str(), true), gStringTable->insert(longValue.c_str(), true) });
   bytes = bytesOf(entity);
   InteriorGameEntRecord entityBack;
   MemStream entityIn(U32(bytes.size()), bytes.data(), true, false);
   ASSERT_TRUE(entityBack.read(entityIn));
   EXPECT_EQ(std::string(entityBack.dictionary.entries[0].value), longValue);
   EXPECT_EQ(std::strlen(entityBack.dictionary.entries[0].key), 40u);

   // A dictionary that claims more entries than its stream holds is refused.
   std::vector<U8> claim = { 0xFF, 0xFF, 0xFF, 0x0F };
   MemStream claimIn(U32(claim.size()), claim.data(), true, false);
   InteriorDictionary refused;
   CapturedOutput output;
   EXPECT_FALSE(refused.read(claimIn));
   EXPECT_TRUE(refused.entries.empty());

   // A trigger edge outside its volume is refused.
   InteriorTriggerRecord trigger;
   trigger.polyhedron.pointList.push_back(Point3F(0.0f));
   trigger.polyhedron.edgeList.push_back({ { 0, 0 }, { 0, 0 } });
   bytes = bytesOf(trigger);
   MemStream triggerIn(U32(bytes.size()), bytes.data(), true, false);
   InteriorTriggerRecord triggerBack;
   EXPECT_FALSE(triggerBack.read(triggerIn));

   // Every short record fails without a message.
   for (size_t length = 0; length < nodeBytes.size(); length++)
   {
      std::vector<U8> cut(nodeBytes.begin(), nodeBytes.begin() + length);
      MemStream cutIn(U32(cut.size()), cut.data(), true, false);
      InteriorSpecNodeRecord nodeBack;
      EXPECT_FALSE(nodeBack.read(cutIn)) << length;
   }
   EXPECT_EQ(output.all(), "");
}
