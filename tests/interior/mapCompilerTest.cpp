// The map compiler of mapToDif: a one-room building, the demo's house and small room maps compiled,
// written as a ".dif", read back through the loader and checked: zones of points found by descending
// the BSP, surfaces facing their zones, portals between the right zones, hulls and light-map
// rectangles; the house's upper floor reached on foot and its painted textures; and maps it must
// refuse.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "mapCompiler.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace mapCompilerTest
{
   constexpr S32 Solid = -1;

   /// One room of 16 x 16 x 8 inside walls one unit thick, a 4 x 5 doorway in its south wall.
   std::string oneRoomMapPath()
   {
      return std::string(KAVREL_TEST_DATA) + "/oneRoomBuilding.map";
   }

   /// The demo's house, as mapToDif builds it for the game.
   std::string demoMapPath()
   {
      return std::string(KAVREL_TEST_DATA) + "/../../tools/mapToDif/maps/demoBuilding.map";
   }

   /// A box brush: faces with outward normals from three points each, Valve axes.
   std::string box(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1, const char* texture = "stone")
   {
      struct Face
      {
         F32 n[3], u[3], v[3];
      };
      const Face faces[6] = { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
                              { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } }, { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
                              { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 0, -1 }, { 0, 1, 0 }, { 1, 0, 0 } } };
      const F32 lo[3] = { x0, y0, z0 }, hi[3] = { x1, y1, z1 };
      std::string out = "{\n";
      for (const Face& f : faces)
      {
         F32 p2[3];
         for (U32 i = 0; i < 3; i++)
            p2[i] = f.n[i] > 0 ? hi[i] : f.n[i] < 0 ? lo[i] : (lo[i] + hi[i]) / 2;
         char line[512];
         std::snprintf(line, sizeof(line),
                       "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.125 0.125\n",
                       p2[0] + f.u[0], p2[1] + f.u[1], p2[2] + f.u[2], p2[0], p2[1], p2[2], p2[0] + f.v[0],
                       p2[1] + f.v[1], p2[2] + f.v[2], texture);
         out += line;
      }
      return out + "}\n";
   }

   /// A room of x0..x1 by 0..8 by 0..4 inside walls one unit thick, with floor and roof; a door
   /// 2 wide and 3 high in each named wall ('s' at y = 0, 'e' at x = x1), filled by a portal
   /// brush when `portals` is set; 'w' leaves out the west wall (a neighbour's east wall).
   std::string room(F32 x0, F32 x1, const std::string& doors, bool portals, std::string& portalBrushes)
   {
      std::string out = box(x0 - 1, -1, -1, x1 + 1, 9, 0, "floor") + box(x0 - 1, -1, 4, x1 + 1, 9, 5, "roof") +
                        box(x0, 8, 0, x1, 9, 4);
      if (doors.find('w') == std::string::npos)
         out += box(x0 - 1, -1, 0, x0, 9, 4);
      if (doors.find('s') != std::string::npos)
      {
         out += box(x0, -1, 0, x0 + 2, 0, 4) + box(x0 + 4, -1, 0, x1, 0, 4) + box(x0 + 2, -1, 3, x0 + 4, 0, 4);
         if (portals)
            portalBrushes += box(x0 + 2, -1, 0, x0 + 4, 0, 3, "NULL");
      }
      else
         out += box(x0, -1, 0, x1, 0, 4);
      if (doors.find('e') != std::string::npos)
      {
         out += box(x1, -1, 0, x1 + 1, 2, 4) + box(x1, 4, 0, x1 + 1, 9, 4) + box(x1, 2, 3, x1 + 1, 4, 4);
         if (portals)
            portalBrushes += box(x1, 2, 0, x1 + 1, 4, 3, "NULL");
      }
      else
         out += box(x1, -1, 0, x1 + 1, 9, 4);
      return out;
   }

   std::string mapText(const std::string& world, const std::string& portalBrushes)
   {
      std::string text = "{\n\"classname\" \"worldspawn\"\n" + world + "}\n";
      if (!portalBrushes.empty())
         text += "{\n\"classname\" \"portal\"\n" + portalBrushes + "}\n";
      return text;
   }

   std::unique_ptr<InteriorMapResource> readMap(const std::string& text)
   {
      auto map = std::make_unique<InteriorMapResource>();
      MemStream stream(U32(text.size()), const_cast<char*>(text.data()), true, false);
      EXPECT_TRUE(map->read(stream));
      return map;
   }

   /// The compiled level written in a ".dif" and read back by the loader.
   std::unique_ptr<InteriorResource> compileAndReload(const InteriorMapResource& map)
   {
      Interior* level = MapCompiler::compile(map);
      if (!level)
         return nullptr;
      InteriorResource file;
      file.detailLevels.push_back(level);
      std::vector<U8> bytes(1 << 22);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file.write(out));
      auto back = std::make_unique<InteriorResource>();
      MemStream in(out.getPosition(), bytes.data(), true, false);
      EXPECT_TRUE(back->read(in));
      return back;
   }

   /// The zone of a point by the BSP alone, front on the plane; Solid inside a solid leaf.
   S32 zoneAt(const Interior& in, const Point3F& p)
   {
      U32 child = 0;
      while (!in.isBSPLeafIndex(child))
      {
         const InteriorBSPNode& node = in.bspNodes[child];
         PlaneF plane = in.planes[Interior::planeIndexOf(node.planeIndex)];
         if (Interior::planeIsReversed(node.planeIndex))
            plane.invert();
         child = plane.distToPlane(p) >= 0 ? node.frontIndex : node.backIndex;
      }
      return in.isBSPSolidLeaf(child) ? Solid : S32(in.getBSPLeafNumber(child));
   }

   PlaneF surfacePlane(const Interior& in, U16 index)
   {
      PlaneF plane = in.planes[Interior::planeIndexOf(index)];
      if (Interior::planeIsReversed(index))
         plane.invert();
      return plane;
   }

   /// A point and its zone: 0 the outside, Solid, or a room's label (rooms are numbered in the
   /// BSP's order, so a label stands for one zone other than 0 and other labels' zones).
   struct PointZone
   {
      Point3F point;
      S32 zone;
   };

   struct Case
   {
      const char* name;
      std::string text; ///< a map, or the path of one (ending ".map")
      U32 zones;
      U32 portals;
      std::vector<PointZone> points;
   };

   std::vector<Case> cases()
   {
      std::string p1, p2, p3, p4, none;
      const std::string twoRooms = room(0, 8, "se", true, p1) + room(9, 17, "w", true, p1);
      return {
         { "demo house",
           demoMapPath(),
           2,
           13,
           { { { 8, 3, 2 }, 1 },
             { { 6, 12, 7 }, 1 },
             { { 8, -0.5f, 2 }, 1 },
             { { -0.5f, 4, 2.5f }, 1 },
             { { 8, -5, 4 }, 0 },
             { { -5, 4, 2.5f }, 0 },
             { { 30, 30, 30 }, 0 },
             { { 14.5f, 5.5f, 1 }, Solid },
             { { 6, 10, 5.25f }, Solid },
             { { 8, 8, 12 }, Solid },
             { { 17.75f, 8, 14 }, Solid },
             { { 3, -0.5f, 4 }, Solid } } },
         { "one-room building",
           oneRoomMapPath(),
           2,
           1,
           { { { 8, 8, 4 }, 1 },
             { { 1, 15, 7 }, 1 },
             { { 8, -0.5f, 2 }, 1 },
             { { 8, -5, 4 }, 0 },
             { { 30, 30, 30 }, 0 },
             { { 3, -0.5f, 4 }, Solid },
             { { 8, 8, -0.5f }, Solid },
             { { 8, 8, 8.5f }, Solid } } },
         { "two rooms", mapText(twoRooms, p1), 3, 2, { { { 4, 4, 2 }, 1 }, { { 13, 4, 2 }, 2 }, { { 4, -3, 2 }, 0 } } },
         { "open doorway", mapText(room(0, 8, "s", false, p2), p2), 1, 0, { { { 4, 4, 2 }, 0 } } },
         { "closed room", mapText(room(0, 8, "", true, p3), p3), 2, 0, { { { 4, 4, 2 }, 1 }, { { 4, -3, 2 }, 0 } } },
         { "door leading nowhere",
           mapText(box(0, 0, 0, 4, 4, 4), box(4, 0, 0, 5, 4, 4, "NULL")),
           1,
           0,
           { { { 2, 2, 2 }, Solid }, { { 4.5f, 2, 2 }, 0 } } },
      };
   }

   std::string textOf(const Case& c)
   {
      const bool isPath = c.text.size() > 4 && c.text.compare(c.text.size() - 4, 4, ".map") == 0;
      return isPath ? ScratchDirectory::readFile(c.text) : c.text;
   }
}

using namespace mapCompilerTest;

TEST(MapCompiler, BuildingsLoadAndPointsFindTheirZones)
{
   for (const Case& c : cases())
   {
      SCOPED_TRACE(c.name);
      const std::string text = textOf(c);
      ASSERT_FALSE(text.empty());
      std::unique_ptr<InteriorMapResource> map = readMap(text);
      std::unique_ptr<InteriorResource> file = compileAndReload(*map);
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(file->getNumDetailLevels(), 1u);
      const Interior& in = *file->getDetailLevel(0);
      EXPECT_TRUE(in.validate());
      EXPECT_EQ(in.zones.size(), c.zones);
      EXPECT_EQ(in.portals.size(), c.portals);
      std::map<S32, S32> zoneOfLabel;
      for (const PointZone& p : c.points)
      {
         const S32 zone = zoneAt(in, p.point);
         SCOPED_TRACE(testing::Message() << p.point.x << " " << p.point.y << " " << p.point.z);
         if (p.zone <= 0)
         {
            EXPECT_EQ(zone, p.zone);
            continue;
         }
         EXPECT_GT(zone, 0);
         if (!zoneOfLabel.count(p.zone))
         {
            for (const auto& [label, other] : zoneOfLabel)
               EXPECT_NE(other, zone) << "rooms " << label << " and " << p.zone << " share a zone";
         }
         const S32 known = zoneOfLabel.emplace(p.zone, zone).first->second;
         EXPECT_EQ(zone, known);
      }

      // Each portal joins two different zones, the lower one in front of its plane.
      for (const InteriorPortal& portal : in.portals)
      {
         EXPECT_LT(portal.zoneFront, portal.zoneBack);
         EXPECT_GE(portal.triFanCount, 1);
      }
      // Surfaces of a zone lie in its zone list once; outside surfaces carry the outside flag.
      for (U32 s = 0; s < in.surfaces.size(); s++)
         EXPECT_EQ((in.surfaces[s].surfaceFlags & 0x10) != 0,
                   in.surfaceZone[s] == -1 &&
                      [&]
                      {
                         for (U32 k = 0; k < in.zones[0].surfaceCount; k++)
                            if (in.zoneSurfaces[in.zones[0].surfaceStart + k] == s)
                               return true;
                         return false;
                      }());
   }
}

TEST(MapCompiler, OneRoomBuildingSurfacesHullsAndLightMaps)
{
   std::unique_ptr<InteriorMapResource> map = readMap(ScratchDirectory::readFile(oneRoomMapPath()));
   std::unique_ptr<InteriorResource> file = compileAndReload(*map);
   ASSERT_NE(file, nullptr);
   const Interior& in = *file->getDetailLevel(0);

   // The room's surfaces face its centre; floor, four walls and the ceiling at least.
   const Point3F centre(8, 8, 4);
   const InteriorZone& room = in.zones[1];
   EXPECT_GE(room.surfaceCount, 6);
   for (U32 k = 0; k < room.surfaceCount; k++)
   {
      const InteriorSurface& s = in.surfaces[in.zoneSurfaces[room.surfaceStart + k]];
      EXPECT_GT(surfacePlane(in, s.planeIndex).distToPlane(centre), 0.0f);
      EXPECT_LE(s.windingCount, Interior::MaxWindingPoints);
   }

   // The doorway's portal: the outside in front, the room behind, its fans covering the 4 x 5
   // opening in one of the wall's faces.
   ASSERT_EQ(in.portals.size(), 1u);
   const InteriorPortal& portal = in.portals[0];
   EXPECT_EQ(portal.zoneFront, 0);
   EXPECT_EQ(portal.zoneBack, 1);
   EXPECT_GT(surfacePlane(in, portal.planeIndex).distToPlane(Point3F(8, -5, 2)), 0.0f);
   F32 area = 0;
   for (U32 f = 0; f < portal.triFanCount; f++)
   {
      const InteriorWindingRange& fan = in.windingIndices[portal.triFanStart + f];
      auto at = [&](U32 k)
      {
         const InteriorPoint& p = in.points[in.windings[fan.windingStart + k]];
         return Point3F(p.x, p.y, p.z);
      };
      for (U32 k = 0; k < fan.windingCount; k++)
      {
         EXPECT_TRUE(at(k).x >= 6 && at(k).x <= 10 && at(k).z >= 0 && at(k).z <= 5);
         EXPECT_TRUE(at(k).y == 0 || at(k).y == -1);
      }
      for (U32 k = 1; k + 1 < fan.windingCount; k++)
         area += mCross(at(k) - at(0), at(k + 1) - at(0)).len() / 2;
   }
   EXPECT_NEAR(area, 20.0f, 1e-3f);

   // Eight solid brushes, eight hulls; a box around the room's middle finds no hull, one
   // around a wall finds it.
   EXPECT_EQ(in.hulls.size(), 8u);
   // The vehicle hulls repeat them, each box's six faces as vehicle null surfaces.
   ASSERT_EQ(in.vehicleHulls.size(), 8u);
   for (const InteriorHull& h : in.vehicleHulls)
   {
      EXPECT_EQ(h.hullCount, 8);
      EXPECT_EQ(h.surfaceCount, 6);
   }
   auto hullsIn = [&](const Box3F& b)
   {
      U32 found = 0;
      for (const InteriorHull& h : in.hulls)
         found += h.minX <= b.max.x && h.maxX >= b.min.x && h.minY <= b.max.y && h.maxY >= b.min.y &&
                  h.minZ <= b.max.z && h.maxZ >= b.min.z;
      return found;
   };
   EXPECT_EQ(hullsIn(Box3F(7, 7, 3, 9, 9, 5)), 0u);
   EXPECT_EQ(hullsIn(Box3F(-0.8f, 7, 3, -0.2f, 9, 5)), 1u);
   // Each hull's feature faces, as collision reads them (the normal of (p0 - p1) x (p2 - p1) over
   // their first three corners), face out of the hull: every corner of the hull lies behind them.
   auto featureFacesLookOut = [&](const Vector<InteriorHull>& hulls, const Vector<U8>& strings,
                                  const Vector<U32>& offsets, const auto& indices, const Vector<InteriorPoint>& points)
   {
      U32 faces = 0;
      for (const InteriorHull& h : hulls)
         for (U32 j = 0; j < h.hullCount; j++)
         {
            auto corner = [&](U32 local)
            {
               const InteriorPoint& p = points[indices[h.hullStart + local]];
               return Point3F(p.x, p.y, p.z);
            };
            U32 at = offsets[h.hullStart + j];
            const U32 n = strings[at++];
            std::vector<U32> local(strings.address() + at, strings.address() + at + n);
            at += n;
            at += 1 + 2 * strings[at];
            const U32 f = strings[at++];
            for (U32 i = 0; i < f; i++)
            {
               const U32 k = strings[at];
               const Point3F p0 = corner(local[strings[at + 2]]), p1 = corner(local[strings[at + 3]]),
                             p2 = corner(local[strings[at + 4]]);
               at += 2 + k;
               Point3F normal = mCross(p0 - p1, p2 - p1);
               normal.normalize();
               for (U32 v = 0; v < h.hullCount; v++)
                  EXPECT_LE(mDot(corner(v) - p1, normal), 1e-3f);
               faces++;
            }
         }
      return faces;
   };
   EXPECT_GT(featureFacesLookOut(in.hulls, in.hullFeatureStrings, in.hullFeatureStringIndices, in.hullIndices,
                                 in.points),
             0u);
   EXPECT_GT(featureFacesLookOut(in.vehicleHulls, in.vehicleHullFeatureStrings, in.vehicleHullFeatureStringIndices,
                                 in.vehicleHullIndices, in.vehiclePoints),
             0u);
   // Every bin that the west wall's x range covers lists it.
   U32 westWall = ~0u;
   for (U32 h = 0; h < in.hulls.size(); h++)
      if (in.hulls[h].minX == -1 && in.hulls[h].maxX == 0 && in.hulls[h].minZ == 0)
         westWall = h;
   ASSERT_NE(westWall, ~0u);
   for (U32 j = 0; j < Interior::NumCoordBins; j++)
   {
      const InteriorCoordBin& bin = in.coordBins[j];
      bool listed = false;
      for (U32 k = 0; k < bin.binCount; k++)
         listed = listed || in.coordBinIndices[bin.binStart + k] == westWall;
      EXPECT_TRUE(listed) << j;
   }

   // Every surface's corners map inside its own light-map rectangle, which holds its lit colour.
   for (U32 i = 0; i < in.surfaces.size(); i++)
   {
      const InteriorSurface& s = in.surfaces[i];
      const GBitmap* map = in.lightMaps[in.normalLMapIndices[i]];
      for (U32 k = 0; k < s.windingCount; k++)
      {
         const InteriorPoint& p = in.points[in.windings[s.windingStart + k]];
         const F32 x = in.lmTexGens[i].planeX.distToPlane(Point3F(p.x, p.y, p.z)) * map->getWidth();
         const F32 y = in.lmTexGens[i].planeY.distToPlane(Point3F(p.x, p.y, p.z)) * map->getHeight();
         EXPECT_GE(x, F32(s.mapOffsetX));
         EXPECT_LE(x, F32(s.mapOffsetX + s.mapSizeX));
         EXPECT_GE(y, F32(s.mapOffsetY));
         EXPECT_LE(y, F32(s.mapOffsetY + s.mapSizeY));
      }
      ColorI texel;
      ASSERT_TRUE(map->getColor(s.mapOffsetX, s.mapOffsetY, texel));
      EXPECT_GT(texel.red, 100);
   }

   // Indoors is dimmer than outdoors: the room's floor than the roof's top, which faces the same way.
   auto litRed = [&](const Point3F& onSurface, const Point3F& normal)
   {
      for (U32 i = 0; i < in.surfaces.size(); i++)
      {
         const PlaneF plane = surfacePlane(in, in.surfaces[i].planeIndex);
         if (std::fabs(plane.distToPlane(onSurface)) < 1e-3f && mDot(plane.getNormal(), normal) > 0.99f)
         {
            ColorI texel;
            in.lightMaps[in.normalLMapIndices[i]]->getColor(in.surfaces[i].mapOffsetX, in.surfaces[i].mapOffsetY,
                                                            texel);
            return S32(texel.red);
         }
      }
      ADD_FAILURE() << "no surface through " << onSurface.x << " " << onSurface.y << " " << onSurface.z;
      return -1;
   };
   EXPECT_LT(litRed(Point3F(8, 8, 0), Point3F(0, 0, 1)) + 40, litRed(Point3F(8, 8, 9), Point3F(0, 0, 1)));
}

// A building a mission lights: the mission adds its sun and ambient to the outside faces' light
// maps, so those keep only a sky light of their own (0.4, whichever way they face); indoors,
// where the mission's sun never reaches, the maps are as baked.
TEST(MapCompiler, MissionLitBuildingLeavesTheSunToTheMission)
{
   std::unique_ptr<InteriorMapResource> map = readMap(ScratchDirectory::readFile(oneRoomMapPath()));
   MapCompiler::Options missionLit;
   missionLit.missionLit = true;
   std::unique_ptr<Interior> baked(MapCompiler::compile(*map)), lit(MapCompiler::compile(*map, missionLit));
   ASSERT_TRUE(baked && lit);
   ASSERT_EQ(baked->surfaces.size(), lit->surfaces.size());
   U32 outside = 0, indoors = 0;
   for (U32 i = 0; i < lit->surfaces.size(); i++)
   {
      const InteriorSurface& s = lit->surfaces[i];
      ColorI was, is;
      ASSERT_TRUE(baked->lightMaps[baked->normalLMapIndices[i]]->getColor(s.mapOffsetX, s.mapOffsetY, was));
      ASSERT_TRUE(lit->lightMaps[lit->normalLMapIndices[i]]->getColor(s.mapOffsetX, s.mapOffsetY, is));
      if (s.surfaceFlags & 0x10)
      {
         outside++;
         EXPECT_EQ(is.red, U8(0.4f * 255.0f)) << i;
         EXPECT_GE(was.red, U8(0.45f * 255.0f)) << i;
      }
      else
      {
         indoors++;
         EXPECT_EQ(is.red, was.red) << i;
      }
   }
   EXPECT_GT(outside, 5u);
   EXPECT_GT(indoors, 5u);
}

TEST(MapCompiler, TriggerBrushesBecomeTriggerRecords)
{
   const std::string text = ScratchDirectory::readFile(oneRoomMapPath()) +
                            "{\n\"classname\" \"trigger\"\n\"name\" \"doorway\"\n\"datablock\" "
                            "\"EnterTrigger\"\n\"sound\" \"bell\"\n" +
                            box(6, -3, 0, 10, -1, 5, "TRIGGER") + "}\n";
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("mapCompiler"));
   ScratchDirectory::writeFile(scratch.path("triggered.map"), text);
   ASSERT_TRUE(MapCompiler::compileFile(scratch.path("triggered.map").c_str(), scratch.path("triggered.dif").c_str()));
   const std::string bytes = ScratchDirectory::readFile(scratch.path("triggered.dif"));
   MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
   InteriorResource file;
   ASSERT_TRUE(file.read(in));
   ASSERT_EQ(file.getNumTriggers(), 1u);
   const InteriorTriggerRecord& trigger = *file.getTrigger(0);
   EXPECT_STREQ(trigger.name, "doorway");
   EXPECT_STREQ(trigger.dataBlock, "EnterTrigger");
   ASSERT_EQ(trigger.dictionary.entries.size(), 1u);
   // The map's keys and values are interned without regard to case: the table's first spelling.
   EXPECT_STRCASEEQ(trigger.dictionary.entries[0].key, "sound");
   EXPECT_STRCASEEQ(trigger.dictionary.entries[0].value, "bell");
   EXPECT_EQ(trigger.polyhedron.pointList.size(), 8u);
   ASSERT_EQ(trigger.polyhedron.planeList.size(), 6u);
   EXPECT_EQ(trigger.polyhedron.edgeList.size(), 12u);
   // Inside behind every plane, outside in front of one.
   for (const PlaneF& plane : trigger.polyhedron.planeList)
      EXPECT_LT(plane.distToPlane(Point3F(8, -2, 2)), 0.0f);
   bool outside = false;
   for (const PlaneF& plane : trigger.polyhedron.planeList)
      outside = outside || plane.distToPlane(Point3F(8, 2, 2)) > 0.0f;
   EXPECT_TRUE(outside);
   // Each edge joins two faces whose planes both hold its ends.
   for (const Polyhedron::Edge& e : trigger.polyhedron.edgeList)
      for (U32 face : e.face)
         for (U32 vertex : e.vertex)
            EXPECT_NEAR(trigger.polyhedron.planeList[face].distToPlane(trigger.polyhedron.pointList[vertex]), 0.0f,
                        1e-4f);
}

TEST(MapCompiler, RefusesMapsWithNothingToBuild)
{
   struct Refused
   {
      const char* name;
      std::string text;
      const char* message;
   };
   const Refused refused[] = {
      { "empty", "", "the map holds no solid brush" },
      { "only a portal",
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"portal\"\n" + box(0, 0, 0, 1, 1, 1) + "}\n",
        "the map holds no solid brush" },
      { "only a trigger",
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"trigger\"\n" + box(0, 0, 0, 1, 1, 1) + "}\n",
        "the map holds no solid brush" },
      { "only untextured faces", mapText(box(0, 0, 0, 4, 4, 4, "NULL"), ""), "the map has no surface to draw" },
      // The material list keeps every map texture, and its reader refuses an empty name.
      { "a face's texture name empty", mapText(box(0, 0, 0, 4, 4, 4), box(1, 1, 1, 2, 2, 2, "\"\"")),
        "a face has an empty texture name" },
   };
   for (const Refused& r : refused)
   {
      SCOPED_TRACE(r.name);
      std::unique_ptr<InteriorMapResource> map = readMap(r.text);
      CapturedOutput output;
      EXPECT_EQ(MapCompiler::compile(*map), nullptr);
      EXPECT_NE(output.all().find(r.message), std::string::npos) << output.all();
   }
}

TEST(MapCompiler, FileToolWritesALoadableDif)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("mapCompiler"));
   const std::string dif = scratch.path("demo.dif");
   ASSERT_TRUE(MapCompiler::compileFile(oneRoomMapPath().c_str(), dif.c_str()));
   const std::string bytes = ScratchDirectory::readFile(dif);
   MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
   InteriorResource file;
   EXPECT_TRUE(file.read(in));

   // Stand-in textures for the drawn materials, none for the portal's "NULL"; a texture already
   // there stays.
   ScratchDirectory::writeFile(scratch.path("roof.png"), "mine");
   MapCompiler::Options options;
   const std::string textures = scratch.path("");
   options.textureDirectory = textures.c_str();
   ASSERT_TRUE(MapCompiler::compileFile(oneRoomMapPath().c_str(), dif.c_str(), options));
   for (const char* name : { "stone", "floor", "ceiling" })
   {
      const std::string png = ScratchDirectory::readFile(scratch.path(std::string(name) + ".png"));
      MemStream pngStream(U32(png.size()), const_cast<char*>(png.data()), true, false);
      GBitmap picture;
      ASSERT_TRUE(picture.readPNG(pngStream)) << name;
      EXPECT_EQ(picture.getWidth(), 64u);
   }
   EXPECT_FALSE(ScratchDirectory::exists(scratch.path("NULL.png")));
   EXPECT_EQ(ScratchDirectory::readFile(scratch.path("roof.png")), "mine");

   CapturedOutput output;
   EXPECT_FALSE(MapCompiler::compileFile(scratch.path("missing.map").c_str(), dif.c_str()));
   const std::string bad = scratch.path("bad.map");
   ScratchDirectory::writeFile(bad, "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 )");
   EXPECT_FALSE(MapCompiler::compileFile(bad.c_str(), dif.c_str()));
   EXPECT_NE(output.all().find("is not a readable map"), std::string::npos) << output.all();

   // A map the loader could not read back leaves no file, and no summary of a success.
   const std::string emptyName = scratch.path("emptyName.map");
   ScratchDirectory::writeFile(emptyName, mapText(box(0, 0, 0, 4, 4, 4), "") + "{\n\"classname\" \"detail\"\n" +
                                             box(1, 1, 5, 2, 2, 6, "\"\"") + "}\n");
   const std::string unwritten = scratch.path("emptyName.dif");
   CapturedOutput refused;
   EXPECT_FALSE(MapCompiler::compileFile(emptyName.c_str(), unwritten.c_str()));
   EXPECT_FALSE(ScratchDirectory::exists(unwritten));
   EXPECT_NE(refused.all().find("a face has an empty texture name"), std::string::npos) << refused.all();
   EXPECT_EQ(refused.all().find("surfaces,"), std::string::npos) << refused.all();
}

namespace mapCompilerTest
{
   /// The players' step (PlayerData's maxStepHeight by default) and the height of their box.
   constexpr F32 PlayerStep = 1.0f, PlayerHeight = 2.3f, PlayerHalfWidth = 0.5f;

   /// The top of the solid under (x, y) at most a step above `from`: searched downwards in
   /// centimetres, -1000 where nothing solid lies within 20 units below.
   F32 groundUnder(const Interior& in, F32 x, F32 y, F32 from)
   {
      for (F32 z = from + PlayerStep; z > from - 20.0f; z -= 0.01f)
         if (zoneAt(in, Point3F(x, y, z)) == Solid)
            return z;
      return -1000.0f;
   }
}

TEST(MapCompiler, DemoHouseUpperFloorIsReachedOnFoot)
{
   std::unique_ptr<InteriorMapResource> map = readMap(ScratchDirectory::readFile(demoMapPath()));
   std::unique_ptr<InteriorResource> file = compileAndReload(*map);
   ASSERT_NE(file, nullptr);
   const Interior& in = *file->getDetailLevel(0);

   // From the lowest of the steps before the door up them and through the doorway, across the hall
   // to the foot of the stairs, up them along the east wall to the landing and west onto the upper
   // floor.
   const Point2F route[] = { { 8, -6.3f }, { 8, 1.5f }, { 14.5f, 1.5f }, { 14.5f, 14.5f }, { 11, 14.5f }, { 6, 12 } };
   F32 ground = groundUnder(in, route[0].x, route[0].y, 0.0f);
   ASSERT_NEAR(ground, -3.5f, 0.02f) << "the lowest step";
   F32 highest = ground;
   for (U32 leg = 0; leg + 1 < sizeof(route) / sizeof(route[0]); leg++)
   {
      const Point2F from = route[leg], to = route[leg + 1];
      const U32 samples = U32((to - from).len() / 0.05f) + 1;
      for (U32 i = 1; i <= samples; i++)
      {
         const Point2F at = from + (to - from) * (F32(i) / F32(samples));
         SCOPED_TRACE(testing::Message() << "at " << at.x << " " << at.y);
         // Under every corner of the player's box: the highest ground is what it stands on.
         F32 standing = -1000.0f;
         for (F32 dx : { -PlayerHalfWidth, PlayerHalfWidth })
            for (F32 dy : { -PlayerHalfWidth, PlayerHalfWidth })
               standing = std::max(standing, groundUnder(in, at.x + dx, at.y + dy, ground));
         // A route of half-unit steps at most, and the box clear from a step's height up to its top.
         ASSERT_LE(standing - ground, 0.5f + 0.02f);
         ASSERT_GE(standing - ground, -0.02f) << "the route never drops";
         ground = standing;
         highest = std::max(highest, ground);
         for (F32 dx : { -PlayerHalfWidth + 0.01f, 0.0f, PlayerHalfWidth - 0.01f })
            for (F32 dy : { -PlayerHalfWidth + 0.01f, 0.0f, PlayerHalfWidth - 0.01f })
               for (F32 z = ground + PlayerStep; z <= ground + PlayerHeight; z += 0.1f)
                  ASSERT_NE(zoneAt(in, Point3F(at.x + dx, at.y + dy, z)), Solid) << "head room at " << z;
      }
   }
   EXPECT_NEAR(ground, 5.5f, 0.02f) << "the upper floor";
   EXPECT_NEAR(highest, 5.5f, 0.02f);
   // Upstairs is indoors: the interior's zone, with the roof over it.
   EXPECT_EQ(zoneAt(in, Point3F(6, 12, 7)), zoneAt(in, Point3F(8, 3, 2)));
   EXPECT_EQ(groundUnder(in, 6, 12, 12.0f - PlayerStep) > 9.9f, true) << "a ceiling over the upper floor";
}

TEST(MapCompiler, DemoHouseMaterialsArePainted)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("mapCompiler"));
   MapCompiler::Options options;
   options.textureSize = 128.0f;
   const std::string textures = scratch.path("");
   options.textureDirectory = textures.c_str();
   const std::string map = scratch.path("house.map");
   // The house and a material no painter knows, which keeps its two-tone check.
   ScratchDirectory::writeFile(map, ScratchDirectory::readFile(demoMapPath()) + "{\n\"classname\" \"detail\"\n" +
                                       box(40, 40, 0, 41, 41, 1, "marble") + "}\n");
   ASSERT_TRUE(MapCompiler::compileFile(map.c_str(), scratch.path("house.dif").c_str(), options));

   struct Painted
   {
      const char* name;
      bool painted;
   };
   const Painted expected[] = { { "brick", true },     { "plaster", true }, { "wood", true },
                                { "roofTiles", true }, { "stone", true },   { "marble", false } };
   for (const Painted& p : expected)
   {
      SCOPED_TRACE(p.name);
      const std::string png = ScratchDirectory::readFile(scratch.path(std::string(p.name) + ".png"));
      MemStream pngStream(U32(png.size()), const_cast<char*>(png.data()), true, false);
      GBitmap picture;
      ASSERT_TRUE(picture.readPNG(pngStream));
      ASSERT_EQ(picture.getWidth(), 128u);
      ASSERT_EQ(picture.getHeight(), 128u);
      std::map<U32, U32> colours;
      for (U32 y = 0; y < 128; y++)
         for (U32 x = 0; x < 128; x++)
         {
            ColorI c;
            ASSERT_TRUE(picture.getColor(x, y, c));
            colours[(U32(c.red) << 16) | (U32(c.green) << 8) | c.blue]++;
         }
      if (p.painted)
         EXPECT_GT(colours.size(), 200u);
      else
         EXPECT_EQ(colours.size(), 2u);
   }
}
