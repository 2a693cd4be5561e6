// The interior stream: the builder's rooms written and read back table for table, the derived
// tables, the older versions, the extension word, the light-map mapping code, and streams that
// are short or name something outside its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "platform/platformAssert.h"
#include "support/capturedOutput.h"

// Writes rooms made by the builder into a memory buffer, reads them back and compares the two
// interiors table by table. The shared path is writeInterior to bytes, readInterior to a new
// interior or null, then expectSameTables. The refusal tests take the same path but damage the
// tables before writing or the bytes after it, and mostly also check what was printed, since a
// refusal is meant to be silent except where a message is named. The comparison template here lets
// whole Vectors be compared with == in those checks.
template <class T> bool operator==(const Vector<T>& a, const Vector<T>& b)
{
   // The sizes must be compared first: std::equal takes its length from a alone and would run past
   // the end of a shorter b.
   return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace
{
   // Returns exactly the bytes one write produced. A failed write is reported through EXPECT_TRUE,
   // which does not stop the caller, so the bytes are still returned.
   std::vector<U8> writeInterior(const Interior& in, U32 version = Interior::FileVersion)
   {
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(in.write(out, version));
      // Cuts the 1 MiB buffer to what was written. Tests that look at the closing words count back
      // from the end, so no slack may remain.
      bytes.resize(out.getPosition());
      return bytes;
   }

   // Null means that read refused the stream, and the partly filled interior is destroyed with its
   // unique_ptr. The const_cast only satisfies the stream's constructor; the bytes are used as
   // input.
   std::unique_ptr<Interior> readInterior(const std::vector<U8>& bytes)
   {
      MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      auto interior = std::make_unique<Interior>();
      if (!interior->read(in))
         return nullptr;
      return interior;
   }

   // Compares normals and distances exactly, without a tolerance, so a plane must survive the
   // stream unchanged to the last bit.
   bool samePlanes(const Vector<PlaneF>& a, const Vector<PlaneF>& b)
   {
      if (a.size() != b.size())
         return false;
      for (U32 i = 0; i < a.size(); i++)
         if (a[i].getNormal() != b[i].getNormal() || a[i].d != b[i].d)
            return false;
      return true;
   }

   bool sameTexGens(const Vector<InteriorTexGen>& a, const Vector<InteriorTexGen>& b)
   {
      if (a.size() != b.size())
         return false;
      for (U32 i = 0; i < a.size(); i++)
         if (a[i].planeX.getNormal() != b[i].planeX.getNormal() || a[i].planeX.d != b[i].planeX.d ||
             a[i].planeY.getNormal() != b[i].planeY.getNormal() || a[i].planeY.d != b[i].planeY.d)
            return false;
      return true;
   }

   /// Every stored and derived table but the BSP children, whose encoding follows the version.
   void expectSameTables(const Interior& a, const Interior& b, bool withNewTables = true)
   {
      EXPECT_EQ(a.detailLevel, b.detailLevel);
      EXPECT_EQ(a.minPixels, b.minPixels);
      EXPECT_EQ(a.boundingBox, b.boundingBox);
      EXPECT_EQ(a.boundingSphere.center, b.boundingSphere.center);
      EXPECT_EQ(a.boundingSphere.radius, b.boundingSphere.radius);
      EXPECT_EQ(a.hasAlarmState, b.hasAlarmState);
      EXPECT_EQ(a.numLightStateEntries, b.numLightStateEntries);
      EXPECT_TRUE(samePlanes(a.planes, b.planes));
      EXPECT_TRUE(a.points == b.points);
      EXPECT_TRUE(a.pointFlags == b.pointFlags);
      EXPECT_TRUE(sameTexGens(a.texGens, b.texGens));
      EXPECT_TRUE(sameTexGens(a.lmTexGens, b.lmTexGens));
      EXPECT_EQ(a.bspNodes.size(), b.bspNodes.size());
      // Bounded by both sizes because the EXPECT_EQ above reports a difference but does not stop
      // the function.
      for (U32 i = 0; i < a.bspNodes.size() && i < b.bspNodes.size(); i++)
      {
         EXPECT_EQ(a.bspNodes[i].planeIndex, b.bspNodes[i].planeIndex);
         EXPECT_EQ(a.bspNodes[i].terminalZone, b.bspNodes[i].terminalZone) << "node " << i;
         // Children are compared by meaning, each decoded by its own interior, because the raw
         // values differ between versions: a leaf of zone 1 is 0x80001 in version 14 and 0x8001
         // before it.
         for (auto child : { &InteriorBSPNode::frontIndex, &InteriorBSPNode::backIndex })
         {
            const U32 ca = a.bspNodes[i].*child, cb = b.bspNodes[i].*child;
            EXPECT_EQ(a.isBSPLeafIndex(ca), b.isBSPLeafIndex(cb));
            // Solidity is only asked of leaves; for a node index the && stops first, so both sides
            // give false.
            EXPECT_EQ(a.isBSPLeafIndex(ca) && a.isBSPSolidLeaf(ca), b.isBSPLeafIndex(cb) && b.isBSPSolidLeaf(cb));
            // A leaf compares by its number without the flag bits, an inner child by its plain
            // node index.
            EXPECT_EQ(a.isBSPLeafIndex(ca) ? a.getBSPLeafNumber(ca) : ca,
                      b.isBSPLeafIndex(cb) ? b.getBSPLeafNumber(cb) : cb);
         }
      }
      EXPECT_TRUE(a.bspSolidLeaves == b.bspSolidLeaves);
      // The loop below indexes both lists by a's size, so a difference must stop here. ASSERT
      // leaves only this function; the calling test carries on after it.
      ASSERT_EQ(a.materialList->size(), b.materialList->size());
      for (U32 i = 0; i < a.materialList->size(); i++)
         EXPECT_STREQ(a.materialList->getMaterialName(i), b.materialList->getMaterialName(i));
      EXPECT_TRUE(a.windings == b.windings);
      EXPECT_TRUE(a.windingIndices == b.windingIndices);
      EXPECT_TRUE(a.zones == b.zones);
      EXPECT_TRUE(a.zonePlanes == b.zonePlanes);
      EXPECT_TRUE(a.zoneSurfaces == b.zoneSurfaces);
      EXPECT_TRUE(a.zonePortalList == b.zonePortalList);
      EXPECT_TRUE(a.portals == b.portals);
      EXPECT_TRUE(a.surfaces == b.surfaces);
      EXPECT_TRUE(a.surfaceZone == b.surfaceZone);
      EXPECT_TRUE(a.nullSurfaces == b.nullSurfaces);
      EXPECT_TRUE(a.solidLeafSurfaces == b.solidLeafSurfaces);
      EXPECT_TRUE(a.normalLMapIndices == b.normalLMapIndices);
      EXPECT_TRUE(a.alarmLMapIndices == b.alarmLMapIndices);
      ASSERT_EQ(a.lightMaps.size(), b.lightMaps.size());
      for (U32 i = 0; i < a.lightMaps.size(); i++)
      {
         ASSERT_NE(b.lightMaps[i], nullptr);
         // Asked of b alone, which is the interior read back in each call: it must have a slot for
         // every light map's direction map, and that slot must be null.
         EXPECT_EQ(b.lightDirMaps[i], nullptr);
         EXPECT_EQ(a.lightMapKeep[i], b.lightMapKeep[i]);
         ASSERT_EQ(a.lightMaps[i]->getWidth(), b.lightMaps[i]->getWidth());
         ASSERT_EQ(a.lightMaps[i]->getHeight(), b.lightMaps[i]->getHeight());
         // Three bytes a pixel. The width and height asserted above keep the comparison inside
         // both pictures.
         EXPECT_EQ(0, std::memcmp(a.lightMaps[i]->getBits(), b.lightMaps[i]->getBits(),
                                  a.lightMaps[i]->getWidth() * a.lightMaps[i]->getHeight() * 3));
      }
      EXPECT_EQ(a.numTriggerableLights, b.numTriggerableLights);
      EXPECT_TRUE(a.animatedLights == b.animatedLights);
      EXPECT_TRUE(a.lightStates == b.lightStates);
      EXPECT_TRUE(a.stateDatas == b.stateDatas);
      EXPECT_TRUE(a.stateDataBuffer == b.stateDataBuffer);
      EXPECT_TRUE(a.nameBuffer == b.nameBuffer);
      EXPECT_EQ(a.hulls.size(), b.hulls.size());
      for (U32 i = 0; i < a.hulls.size() && i < b.hulls.size(); i++)
      {
         // Works on a copy whose staticMesh is taken from the other side, so the comparison covers
         // the hull's remaining fields and ignores that one.
         InteriorHull h = a.hulls[i];
         h.staticMesh = b.hulls[i].staticMesh;
         EXPECT_TRUE(h == b.hulls[i]);
      }
      EXPECT_TRUE(a.hullFeatureStrings == b.hullFeatureStrings);
      EXPECT_TRUE(a.hullIndices == b.hullIndices);
      EXPECT_TRUE(a.hullFeatureStringIndices == b.hullFeatureStringIndices);
      EXPECT_TRUE(a.hullSurfaceIndices == b.hullSurfaceIndices);
      EXPECT_TRUE(a.hullPlaneIndices == b.hullPlaneIndices);
      EXPECT_TRUE(a.polyListPlanes == b.polyListPlanes);
      EXPECT_TRUE(a.polyListPoints == b.polyListPoints);
      EXPECT_TRUE(a.polyListStrings == b.polyListStrings);
      // coordBins is a fixed array inside the interior, so sizeof covers all the bins at once.
      EXPECT_EQ(0, std::memcmp(a.coordBins, b.coordBins, sizeof(a.coordBins)));
      EXPECT_TRUE(a.coordBinIndices == b.coordBinIndices);
      EXPECT_EQ(a.coordBinMode, b.coordBinMode);
      // Colours travel as bytes.
      for (auto color : { &Interior::baseAmbient, &Interior::alarmAmbient })
      {
         // One byte step is 1/255, about 0.004, so this tolerance forgives float rounding but not
         // a colour that moved by even one step.
         EXPECT_NEAR((a.*color).red, (b.*color).red, 1e-6f);
         EXPECT_NEAR((a.*color).green, (b.*color).green, 1e-6f);
         EXPECT_NEAR((a.*color).blue, (b.*color).blue, 1e-6f);
         EXPECT_NEAR((a.*color).alpha, (b.*color).alpha, 1e-6f);
      }
      EXPECT_EQ(a.extensionValue, b.extensionValue);
      // Streams below version 12 lack at least some of these tables, so their caller passes false.
      // Version 11 does carry normals, but then only their presence is checked, by the caller.
      if (withNewTables)
      {
         EXPECT_TRUE(a.edges == b.edges);
         EXPECT_TRUE(a.normals == b.normals);
         EXPECT_TRUE(a.texMatrices == b.texMatrices);
         EXPECT_TRUE(a.texMatIndices == b.texMatIndices);
      }
   }
}

TEST(InteriorStream, BuiltRoomsReadBackAsWritten)
{
   for (U32 rooms : { 1u, 2u, 3u })
   {
      SCOPED_TRACE(rooms);
      // buildRooms hands over a plain pointer; the unique_ptr takes ownership of it.
      std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(rooms));
      ASSERT_TRUE(built->validate());
      const std::vector<U8> bytes = writeInterior(*built);
      std::unique_ptr<Interior> back = readInterior(bytes);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->fileVersion, 14u);
      expectSameTables(*built, *back);
      // Writing the copy again must give the same bytes. This also covers what expectSameTables
      // leaves out, such as the raw encoding of the BSP children.
      EXPECT_EQ(writeInterior(*back), bytes);
   }
}

TEST(InteriorStream, DerivedTablesAreThoseOfTheRooms)
{
   std::unique_ptr<Interior> two(InteriorBuilder::buildRooms(2));
   std::unique_ptr<Interior> back = readInterior(writeInterior(*two));
   ASSERT_NE(back, nullptr);
   // Zone 0 is the outside; each room's zone holds its own surfaces, so their zone is room r.
   ASSERT_EQ(back->zones.size(), 3u);
   // The outside has an entry in the zone table but owns no surfaces or planes, which is why room
   // r is found at zones[r + 1].
   EXPECT_EQ(back->zones[0].surfaceCount, 0);
   EXPECT_EQ(back->zones[0].planeCount, 0);
   for (U32 s = 0; s < back->surfaces.size(); s++)
      EXPECT_EQ(back->surfaceZone[s], S32(s / 5)) << s;
   // Each room has five surfaces on five distinct planes, in ascending order.
   for (U32 z = 1; z < 3; z++)
   {
      const InteriorZone& zone = back->zones[z];
      ASSERT_EQ(zone.planeCount, 5);
      for (U32 k = 1; k < zone.planeCount; k++)
         EXPECT_LT(back->zonePlanes[zone.planeStart + k - 1], back->zonePlanes[zone.planeStart + k]);
   }
   // The root spans both zones; room 0 ends in a node with its zone on both sides, room 1 starts
   // with a node whose two sides are solid.
   EXPECT_EQ(back->bspNodes[0].terminalZone, 0);
   // A terminalZone of 0x8001 is zone 1 with the top bit set, for a node with that zone on both
   // sides; 0xFFFF stands for two solid sides, and 0, as at the root, for a node that spans
   // several zones.
   U32 zoneOne = 0, solid = 0;
   // Each comparison adds 1 when it holds; the comma joins both sums into the loop's single
   // statement.
   for (const InteriorBSPNode& node : back->bspNodes)
      zoneOne += node.terminalZone == 0x8001, solid += node.terminalZone == 0xFFFF;
   EXPECT_EQ(zoneOne, 1u);
   EXPECT_EQ(solid, 1u);
   // A point in each room descends the tree to its zone.
   for (U32 r = 0; r < 2; r++)
   {
      // Lies halfway along room r in x. The y and z values are off centre, so the point does not
      // sit in the middle of the room on those axes.
      const Point3F p(InteriorBuilder::RoomSize * (r + 0.5f), 3, 7);
      U32 child = 0;
      bool leaf = false;
      // The walk ends because a child that is a node comes after its parent in the table; a stream
      // that breaks this order is refused by read.
      while (!leaf)
      {
         const InteriorBSPNode& node = back->bspNodes[child];
         // planeIndex holds a reversal flag besides the table index, so it must go through
         // planeIndexOf before it can index planes.
         PlaneF plane = back->planes[Interior::planeIndexOf(node.planeIndex)];
         F32 d = plane.distToPlane(p);
         // A reversed node faces against its stored plane. Without the change of sign the walk
         // would take the wrong child.
         if (Interior::planeIsReversed(node.planeIndex))
            d = -d;
         // A point exactly on the plane goes to the front child.
         child = d >= 0 ? node.frontIndex : node.backIndex;
         leaf = back->isBSPLeafIndex(child);
      }
      EXPECT_FALSE(back->isBSPSolidLeaf(child));
      EXPECT_EQ(back->getBSPLeafNumber(child), r + 1);
   }
}

// Writes the same rooms in each version from 9 to 14. The reader must report the version it found
// and leave empty the tables which that version does not carry.
TEST(InteriorStream, OlderVersionsReadBack)
{
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(2));
   for (U32 version = 9; version <= 14; version++)
   {
      SCOPED_TRACE(version);
      const std::vector<U8> bytes = writeInterior(*built, version);
      std::unique_ptr<Interior> back = readInterior(bytes);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->fileVersion, version);
      expectSameTables(*built, *back, version >= 12);
      EXPECT_EQ(back->edges.empty(), version < 12);
      EXPECT_EQ(back->normals.empty(), version < 11);
      // Before 14 a BSP child is 16 bits: the leaf bit is 0x8000, never bit 19.
      const U32 child = back->bspNodes[1].backIndex;
      // The reader keeps the child as the file encodes it and does not widen old values, so this
      // leaf shows which layout was read. Its number is small enough to leave bit 15 clear in
      // version 14.
      EXPECT_EQ(child & 0x80000, version < 14 ? 0u : 0x80000u);
      EXPECT_EQ(child & 0x8000, version < 14 ? 0x8000u : 0u);
      // Version 9 ends in three zero words (one below 10, two below 11) and the marker 0.
      U32 tail[4];
      std::memcpy(tail, bytes.data() + bytes.size() - 16, 16);
      if (version == 9)
      {
         EXPECT_TRUE(tail[0] == 0 && tail[1] == 0 && tail[2] == 0 && tail[3] == 0);
      }
      // Version 13 stores winding counts as U32, version 12 as a byte: four bytes per surface
      // and null surface for each of those fields.
      if (version == 12)
      {
         // The other tables are the same in both streams, so the narrower winding counts show up
         // as a smaller total size.
         EXPECT_LT(bytes.size(), writeInterior(*built, 13).size());
      }
   }
}

// A value other than zero is stored as three closing words: the marker 1, the value and a 0. A
// value of zero must still read back as zero.
TEST(InteriorStream, ExtensionWord)
{
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(1));
   built->extensionValue = 7;
   std::vector<U8> bytes = writeInterior(*built);
   U32 tail[3];
   std::memcpy(tail, bytes.data() + bytes.size() - 12, 12);
   EXPECT_EQ(tail[0], 1u);
   EXPECT_EQ(tail[1], 7u);
   EXPECT_EQ(tail[2], 0u);
   std::unique_ptr<Interior> back = readInterior(bytes);
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->extensionValue, 7u);

   {
      // A word after the extension value that is not zero fails without a message.
      bytes[bytes.size() - 4] = 5;
      // Set up before the read so that it catches whatever the read prints; the block ends the
      // capture before the test goes on.
      CapturedOutput output;
      EXPECT_EQ(readInterior(bytes), nullptr);
      EXPECT_EQ(output.all(), "");
   }

   built->extensionValue = 0;
   bytes = writeInterior(*built);
   std::memcpy(tail, bytes.data() + bytes.size() - 4, 4);
   EXPECT_EQ(tail[0], 0u);
   back = readInterior(bytes);
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->extensionValue, 0u);
}

TEST(InteriorStream, LightMapMappingCode)
{
   struct Case
   {
      // The rows show the layout: the low six bits are the y scale, the next six the x scale, both
      // as negative powers of two, and the top three choose the axes. 0x4105 has 5 at the bottom,
      // giving 1/32, then 4, giving 1/16, and axis choice 2, which puts x along the Y axis and y
      // along the X axis. Axis choices 6 and 7 are refused.
      U16 code;
      bool ok;
      Point3F x, y;
   };
   const Case cases[] = {
      { 0x4105, true, Point3F(0, 1.0f / 16, 0), Point3F(1.0f / 32, 0, 0) },
      { 0x0000, true, Point3F(1, 0, 0), Point3F(0, 1, 0) },
      { 0xA000 | (3 << 6) | 1, true, Point3F(0, 0, 0.125f), Point3F(0, 0.5f, 0) },
      { 0xC000, false, Point3F(0), Point3F(0) },
      { 0xE000, false, Point3F(0), Point3F(0) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.code);
      // Two bytes of code and two four-byte plane distances, x before y.
      U8 bytes[10];
      MemStream out(sizeof(bytes), bytes);
      out.write(c.code);
      out.write(F32(0.25f));
      out.write(F32(-2.0f));
      MemStream in(sizeof(bytes), bytes, true, false);
      PlaneF px, py;
      CapturedOutput output;
      ASSERT_EQ(Interior::readLMapTG(in, px, py), c.ok);
      if (!c.ok)
      {
         // Unlike a short stream, a bad axis choice is reported with a message.
         EXPECT_TRUE(output.contains("Invalid st coord encoding in Interior::readLMapTG"));
         continue;
      }
      EXPECT_EQ(px.getNormal(), c.x);
      EXPECT_EQ(py.getNormal(), c.y);
      EXPECT_EQ(px.d, 0.25f);
      EXPECT_EQ(py.d, -2.0f);
      U8 again[10];
      MemStream rewrite(sizeof(again), again);
      // Each accepted code must come back bit for bit, so the writer has to recover the axes and
      // scales from the planes alone.
      ASSERT_TRUE(Interior::writeLMapTG(rewrite, px, py));
      EXPECT_EQ(0, std::memcmp(bytes, again, sizeof(bytes)));
   }
   // A scale that is not a power of two cannot be written: the writer's assertion.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The block runs in a child process, so the PlatformAssert created there does not reach the
   // other tests. The scale 0.3 triggers the assertion; the doubled backslash makes the question
   // mark literal in the pattern.
   EXPECT_DEATH(
      {
         PlatformAssert::create();
         U8 bytes[10];
         MemStream out(sizeof(bytes), bytes);
         Interior::writeLMapTG(out, PlaneF(0.3f, 0, 0, 0), PlaneF(0, 0.5f, 0, 0));
      },
      "Not a power of 2\\?  Something wrong");
}

TEST(InteriorStream, RefusedVersionsAndShortStreams)
{
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(2));
   std::vector<U8> bytes = writeInterior(*built);
   {
      CapturedOutput output;
      std::vector<U8> v15 = bytes;
      // The stream opens with the version, and this is its low byte, so 14 becomes 15.
      v15[0] = 15;
      EXPECT_EQ(readInterior(v15), nullptr);
      EXPECT_TRUE(output.contains("Interior::read: incompatible file version found."));
   }
   CapturedOutput output;
   // The steps grow with the length, giving 0 to 8 one by one, then 10, 12, 14, 16, 19 and so on.
   // Cuts are dense among the first fields and still reach the later tables without trying every
   // length.
   for (size_t length = 0; length < bytes.size(); length += 1 + length / 8)
      EXPECT_EQ(readInterior(std::vector<U8>(bytes.begin(), bytes.begin() + length)), nullptr) << length;
   // A short stream, or a count past its end, fails without a message of its own (a cut inside a
   // light map's picture is the picture reader's to report).
   output.clear();
   for (size_t length : { size_t(0), size_t(30), size_t(200), size_t(600) })
      EXPECT_EQ(readInterior(std::vector<U8>(bytes.begin(), bytes.begin() + length)), nullptr) << length;
   // The normal table's count follows the 57 bytes of items 1 to 7.
   std::vector<U8> huge = bytes;
   // Filling the three low bytes makes the count at least 16,777,215, far more entries than the
   // stream has bytes. The reader must refuse it rather than trust it.
   huge[57] = huge[58] = huge[59] = 0xFF;
   EXPECT_EQ(readInterior(huge), nullptr);
   EXPECT_EQ(output.all(), "");
}

TEST(InteriorStream, DamagedLightMapPictureRefusesTheStream)
{
   // The first light map's header chunk fails its check: the picture's reader stops inside it.
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(1));
   std::vector<U8> bytes = writeInterior(*built);
   const U8 signature[] = { 0x89, 'P', 'N', 'G' };
   // The picture's place depends on the tables before it, so it is found by the opening bytes of
   // the PNG signature.
   const auto png = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
   ASSERT_NE(png, bytes.end());
   // Passes the 8-byte signature, the chunk's length and type at 4 bytes each and its 13 bytes of
   // header data, landing on the first checksum byte at offset 29. Flipping all its bits is
   // certain to change it.
   png[8 + 4 + 4 + 13] ^= 0xFF;
   CapturedOutput output;
   EXPECT_EQ(readInterior(bytes), nullptr);
   // The picture's reader may print its own message, but the interior must add none that carries
   // its name.
   EXPECT_EQ(output.all().find("Interior"), std::string::npos) << output.all();
}

TEST(InteriorStream, OldReservedWordsMustBeZero)
{
   // Version 9 ends in three reserved words and the extension marker.
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(1));
   const std::vector<U8> bytes = writeInterior(*built, 9);
   for (size_t word = 0; word < 3; word++)
   {
      SCOPED_TRACE(word);
      std::vector<U8> damaged = bytes;
      // The last 16 bytes are the three reserved words and the marker, so word 0 starts 16 from
      // the end and word 2 starts 8 from the end. The marker itself stays intact.
      damaged[damaged.size() - 16 + 4 * word] = 1;
      CapturedOutput output;
      EXPECT_EQ(readInterior(damaged), nullptr);
      EXPECT_EQ(output.all(), "");
   }
}

TEST(InteriorStream, IndicesOutsideTheirTablesAreRefused)
{
   struct Case
   {
      const char* what;
      // Changes one value in a freshly built interior, so each refusal can be put down to that
      // change alone.
      std::function<void(Interior&)> damage;
   };
   // Many rows use a table's own size, the first index outside it. Others follow from the rooms:
   // two rooms and the outside make zones 0 to 2, so portal zone 3 is the first bad one, and a
   // light-map offset of 30 leaves only two columns of a map 32 wide.
   const Case cases[] = {
      { "winding point", [](Interior& in) { in.windings[3] = in.points.size(); } },
      { "BSP child before its parent", [](Interior& in) { in.bspNodes[2].frontIndex = 1; } },
      { "BSP child past the nodes", [](Interior& in) { in.bspNodes[2].frontIndex = in.bspNodes.size(); } },
      { "solid leaf", [](Interior& in) { in.bspNodes[1].backIndex = 0xC0000 | in.bspSolidLeaves.size(); } },
      { "leaf zone", [](Interior& in) { in.bspNodes[1].backIndex = 0x80000 | 9; } },
      { "surface plane", [](Interior& in) { in.surfaces[1].planeIndex = U16(in.planes.size()); } },
      { "surface material", [](Interior& in) { in.surfaces[1].textureIndex = 2; } },
      { "winding over 32 points", [](Interior& in) { in.surfaces[0].windingCount = 33; } },
      { "light-map rectangle", [](Interior& in) { in.surfaces[2].mapOffsetX = 30; } },
      { "light map", [](Interior& in) { in.normalLMapIndices[2] = 1; } },
      { "zone surface", [](Interior& in) { in.zoneSurfaces[0] = U16(in.surfaces.size()); } },
      { "portal zone", [](Interior& in) { in.portals[0].zoneBack = 3; } },
      { "light name", [](Interior& in) { in.nameBuffer.last() = 'x'; } },
      { "state data map", [](Interior& in) { in.stateDatas[0].mapIndex = 1; } },
      { "light state entry", [](Interior& in) { in.stateDatas[0].lightStateIndex = 1; } },
      { "solid-leaf null surface", [](Interior& in) { in.solidLeafSurfaces[1] = Interior::NullSurfaceBit | 1; } },
      { "hull vertex", [](Interior& in) { in.hullIndices[5] = in.points.size(); } },
      { "hull poly-list corner", [](Interior& in) { in.polyListStrings[in.polyListStrings.size() - 1] = 8; } },
      { "hull poly-list string start",
        [](Interior& in) { in.hulls[1].polyListStringStart = in.polyListStrings.size(); } },
      { "hull feature point", [](Interior& in) { in.hullFeatureStrings[1] = 8; } },
      { "coordinate bin", [](Interior& in) { in.coordBins[255].binCount = in.coordBinIndices.size() + 1; } },
      { "coordinate-bin hull", [](Interior& in) { in.coordBinIndices[0] = 2; } },
      { "vehicle winding", [](Interior& in) { in.vehicleWindings[0] = 8; } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(2));
      c.damage(*built);
      CapturedOutput output;
      // The same damage must be caught twice: here in memory, and below when the written stream is
      // read.
      EXPECT_FALSE(built->validate());
      EXPECT_EQ(output.all(), "");
      if (std::strncmp(c.what, "vehicle", 7) != 0)
      {
         // The write itself has to succeed with the damaged table, since writeInterior expects it;
         // the refusal belongs to the reader.
         EXPECT_EQ(readInterior(writeInterior(*built)), nullptr);
         EXPECT_EQ(output.all(), "");
         continue;
      }
      // The vehicle block travels apart from the stream and is checked when it is read.
      std::vector<U8> bytes(1 << 16);
      MemStream out(U32(bytes.size()), bytes.data());
      ASSERT_TRUE(built->writeVehicleCollision(out));
      // The stream ends where the block ended, not at the buffer's size, so the reader cannot run
      // on into unused bytes.
      MemStream in(out.getPosition(), bytes.data(), true, false);
      Interior target;
      EXPECT_FALSE(target.readVehicleCollision(in));
   }
}

// Reading must neither correct nor refuse odd timing: the flags, duration and state count come
// back as written, with nothing printed.
TEST(InteriorStream, LightsAreReadAsTheFileGivesThem)
{
   // Also lights whose animation cannot run: the steps keep those at their first state.
   struct Case
   {
      const char* what;
      U16 flags; ///< bit 0 ambient; bits 1-2: 0 ramp, 1 loop, 2 flicker
      U32 duration;
      U32 secondTime;
      U16 states;
   };
   // The builder's light has two states, at 0 and 500 ms.
   const Case cases[] = {
      { "loop", 1 | 2, 1000, 500, 2 },
      { "loop of no duration", 1 | 2, 0, 500, 2 },
      { "ramp with equal times", 1, 1000, 0, 2 },
      { "flicker", 1 | 4, 1000, 100, 2 },
      { "flicker of one state", 1 | 4, 1000, 100, 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(1));
      built->animatedLights[0].flags = c.flags;
      built->animatedLights[0].duration = c.duration;
      // A count of 1 leaves the second state in the table; the light just does not count it.
      built->animatedLights[0].stateCount = c.states;
      built->lightStates[1].activeTime = c.secondTime;
      CapturedOutput output;
      std::unique_ptr<Interior> back = readInterior(writeInterior(*built));
      ASSERT_NE(back, nullptr);
      const InteriorAnimLight& light = back->animatedLights[0];
      EXPECT_EQ(light.stateCount, c.states);
      EXPECT_EQ(light.flags, c.flags);
      EXPECT_EQ(light.duration, c.duration);
      EXPECT_EQ(output.all(), "");
   }
}

TEST(InteriorStream, VertexColorsComeFromTheLightMaps)
{
   std::unique_ptr<Interior> built(InteriorBuilder::buildRooms(1));
   Vector<ColorI> normal, alarm;
   built->fillVertexColors(normal, alarm);
   // There is one colour for each winding entry, not for each point, so a point shared by several
   // windings gets an entry for each use.
   ASSERT_EQ(normal.size(), built->windings.size());
   EXPECT_TRUE(alarm.empty());
   // The builder's light map is (8x, 8y, 200); its mapping is s = x / 4, t = y / 8 + 0.5, so a
   // point maps to texel (32 s, 32 t), clamped to the map.
   for (U32 k = 0; k < built->surfaces[0].windingCount; k++)
   {
      const InteriorPoint& p = built->points[built->windings[k]];
      // For p.x = 2 this is 2 / 4 * 32 = 16, so red is 128. At p.x = 4 it would be 32, one past
      // the map, and the clamp gives 31 and red 248.
      const S32 x = std::clamp(S32(std::floor(p.x / 4 * 32)), 0, 31);
      // The added 0.5 moves y = 0 to the middle of the map: texel 16, green 128.
      const S32 y = std::clamp(S32(std::floor((p.y / 8 + 0.5f) * 32)), 0, 31);
      EXPECT_EQ(normal[k], ColorI(U8(x * 8), U8(y * 8), 200, 255)) << k;
   }
   // Setting the flag alone is enough to have the alarm colours filled. The light maps are
   // unchanged, so the first alarm colour must equal the normal one.
   built->hasAlarmState = true;
   built->fillVertexColors(normal, alarm);
   EXPECT_EQ(alarm.size(), normal.size());
   EXPECT_EQ(alarm[0], normal[0]);
}
