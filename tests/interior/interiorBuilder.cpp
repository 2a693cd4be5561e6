// The rooms: room r has six planes facing in (x >= x0, x <= x1, y >= 0, y <= S, z >= 0,
// z <= S); a wall between two rooms is one plane, used reversed by the second room, and is an
// open portal. The BSP of a room is a chain through its planes, solid behind each; the first
// room ends in a split node with its zone on both sides, the second room's first solid side is a
// node with solid on both sides.
#include "interior/interiorBuilder.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "math/matrixF.h"
#include "ts/tsMaterialList.h"

namespace
{
   constexpr F32 S = InteriorBuilder::RoomSize;
   constexpr U32 Leaf = 0x80000, SolidLeaf = 0xC0000;
   constexpr U32 LightMapSide = 32, RectSide = 8;

   U32 corner(U32 room, U32 bits)
   {
      return room * 8 + bits;
   }

   /// The four corners of face f of a room (the corner bits: 1 = x, 2 = y, 4 = z), in strip order.
   void faceCorners(U32 f, U32 out[4])
   {
      const U32 axisBit = 1u << (f / 2), high = (f & 1) ? axisBit : 0;
      U32 others[2], n = 0;
      for (U32 b : { 1u, 2u, 4u })
         if (b != axisBit)
            others[n++] = b;
      // a, b, d, c of the cycle a b c d: a strip.
      out[0] = high;
      out[1] = high | others[0];
      out[2] = high | others[1];
      out[3] = high | others[0] | others[1];
   }

   Point3F cornerOffset(U32 bits)
   {
      return Point3F((bits & 1) ? 1.0f : 0.0f, (bits & 2) ? 1.0f : 0.0f, (bits & 4) ? 1.0f : 0.0f);
   }

   /// The corners of face f of a unit box in order round the face, clockwise seen from outside:
   /// the plane through the first three (PlaneF's rule) has its normal out of the box.
   void outwardCycle(U32 f, U32 out[4])
   {
      U32 strip[4];
      faceCorners(f, strip);
      const U32 cycle[4] = { strip[0], strip[1], strip[3], strip[2] };
      const Point3F p0 = cornerOffset(cycle[0]), p1 = cornerOffset(cycle[1]), p2 = cornerOffset(cycle[2]);
      const Point3F normal = mCross(p0 - p1, p2 - p1);
      Point3F outward(0, 0, 0);
      outward[f / 2] = (f & 1) ? 1.0f : -1.0f;
      const bool flip = mDot(normal, outward) < 0.0f;
      for (U32 k = 0; k < 4; k++)
         out[k] = flip ? cycle[3 - k] : cycle[k];
   }

   void appendBE16(Vector<U8>& bytes, U32 v)
   {
      bytes.push_back(U8(v >> 8));
      bytes.push_back(U8(v));
   }

   /// A hull over the eight corners `firstPoint`..+7 with faces on `planeIndices`.
   void addHull(InteriorHull& h, const Point3F& lo, const Point3F& hi, U32 firstPoint, const U16 planeIndices[6],
                Vector<U32>& hullIndices, Vector<U32>& featureIndices, Vector<U8>& featureStrings,
                Vector<U16>& polyPlanes, Vector<U32>& polyPoints, Vector<U8>& polyStrings)
   {
      h.minX = lo.x, h.maxX = hi.x, h.minY = lo.y, h.maxY = hi.y, h.minZ = lo.z, h.maxZ = hi.z;
      h.hullStart = hullIndices.size();
      h.hullCount = 8;
      h.polyListPlaneStart = polyPlanes.size();
      h.polyListPointStart = polyPoints.size();
      h.polyListStringStart = polyStrings.size();
      h.searchTag = 0;
      h.staticMesh = false;
      // Every vertex's feature is the whole box: its 8 corners, 12 edges and 6 faces wound out.
      const U32 featureStart = featureStrings.size();
      featureStrings.push_back(8);
      for (U32 v = 0; v < 8; v++)
         featureStrings.push_back(U8(v));
      featureStrings.push_back(12);
      for (U32 v = 0; v < 8; v++)
         for (U32 bit : { 1u, 2u, 4u })
            if (!(v & bit))
               featureStrings.push_back(U8(v)), featureStrings.push_back(U8(v | bit));
      featureStrings.push_back(6);
      for (U32 f = 0; f < 6; f++)
      {
         U32 c[4];
         outwardCycle(f, c);
         for (U8 b : { U8(4), U8(f), U8(c[0]), U8(c[1]), U8(c[2]), U8(c[3]) })
            featureStrings.push_back(b);
      }
      for (U32 v = 0; v < 8; v++)
      {
         hullIndices.push_back(firstPoint + v);
         featureIndices.push_back(featureStart);
         polyPoints.push_back(firstPoint + v);
      }
      polyStrings.push_back(6);
      for (U32 f = 0; f < 6; f++)
      {
         polyPlanes.push_back(planeIndices[f]);
         polyStrings.push_back(U8(1 << f));
      }
      appendBE16(polyStrings, 8);
      for (U32 v = 0; v < 8; v++)
         polyStrings.push_back(0x3F);
      polyStrings.push_back(6);
      for (U32 f = 0; f < 6; f++)
      {
         U32 c[4];
         outwardCycle(f, c);
         polyStrings.push_back(4);
         polyStrings.push_back(U8(1 << f));
         polyStrings.push_back(U8(f));
         for (U32 k : c)
            appendBE16(polyStrings, k);
      }
   }
}

Interior* InteriorBuilder::buildRooms(U32 rooms)
{
   Interior* in = new Interior;
   in->detailLevel = 0;
   in->minPixels = 250;
   in->boundingBox = Box3F(Point3F(0, 0, 0), Point3F(S * rooms, S, S));
   in->boundingSphere = SphereF(in->boundingBox.getCenter(), (in->boundingBox.max - in->boundingBox.getCenter()).len());
   // Byte-exact colours: the stream holds a byte per channel.
   in->baseAmbient = ColorF(51 / 255.0f, 51 / 255.0f, 51 / 255.0f, 1.0f);
   in->alarmAmbient = ColorF(102 / 255.0f, 0.0f, 0.0f, 1.0f);

   const char* names[] = { "wall", "floor" };
   in->materialList = new MaterialList(2, names);
   in->texGens.push_back({ PlaneF(0.125f, 0, 0, 0), PlaneF(0, 0.125f, 0, 0) });

   GBitmap* lightMap = new GBitmap(LightMapSide, LightMapSide);
   for (U32 y = 0; y < LightMapSide; y++)
      for (U32 x = 0; x < LightMapSide; x++)
         lightMap->setColor(x, y, ColorI(U8(x * 8), U8(y * 8), 200, 255));
   in->lightMaps.push_back(lightMap);
   in->lightDirMaps.push_back(nullptr);
   in->lightMapKeep.push_back(true);

   // Points and planes.
   std::vector<std::array<U16, 6>> roomPlanes(rooms);
   for (U32 r = 0; r < rooms; r++)
   {
      const F32 x0 = S * r, x1 = S * (r + 1);
      for (U32 bits = 0; bits < 8; bits++)
         in->points.push_back({ (bits & 1) ? x1 : x0, (bits & 2) ? S : 0, (bits & 4) ? S : 0, 0 });
      if (r == 0)
      {
         roomPlanes[r][0] = U16(in->planes.size());
         in->planes.push_back(PlaneF(1, 0, 0, -x0));
      }
      else
         roomPlanes[r][0] = roomPlanes[r - 1][1] | Interior::PlaneReversed;
      const PlaneF others[5] = { PlaneF(-1, 0, 0, x1), PlaneF(0, 1, 0, 0), PlaneF(0, -1, 0, S), PlaneF(0, 0, 1, 0),
                                 PlaneF(0, 0, -1, S) };
      for (U32 k = 0; k < 5; k++)
      {
         roomPlanes[r][k + 1] = U16(in->planes.size());
         in->planes.push_back(others[k]);
      }
   }
   const U16 splitPlane = U16(in->planes.size());
   in->planes.push_back(PlaneF(0, 0, -1, S / 2));
   in->pointFlags.setSize(in->points.size());
   for (U8& f : in->pointFlags)
      f = 0;

   // Surfaces: every face of every room but the walls between rooms.
   Vector<U32> wallSurface; // per room and face, the surface or ~0
   wallSurface.setSize(rooms * 6);
   for (U32 r = 0; r < rooms; r++)
   {
      InteriorZone zone = {};
      zone.surfaceStart = in->zoneSurfaces.size();
      for (U32 f = 0; f < 6; f++)
      {
         const bool portalSide = (f == 0 && r > 0) || (f == 1 && r + 1 < rooms);
         wallSurface[r * 6 + f] = ~0u;
         if (portalSide)
            continue;
         // Stored as a strip whose fan runs counter-clockwise seen from the room, the side its
         // plane faces (the outward cycle is clockwise seen from outside).
         U32 c[4];
         outwardCycle(f, c);
         InteriorSurface s = {};
         s.windingStart = in->windings.size();
         s.windingCount = 4;
         for (U32 k : { c[0], c[1], c[3], c[2] })
            in->windings.push_back(corner(r, k));
         s.planeIndex = roomPlanes[r][f];
         s.textureIndex = f == 4 ? 1 : 0;
         s.texGenIndex = 0;
         s.lightCount = 0;
         s.surfaceFlags = 0x10;
         s.fanMask = 0xF;
         const U32 slot = in->surfaces.size();
         s.mapOffsetX = (slot % 4) * RectSide;
         s.mapOffsetY = ((slot / 4) % 4) * RectSide; // rectangles repeat past the sixteenth
         s.mapSizeX = s.mapSizeY = RectSide;
         wallSurface[r * 6 + f] = slot;
         in->zoneSurfaces.push_back(U16(slot));
         in->surfaces.push_back(s);
         in->lmTexGens.push_back({ PlaneF(0.25f, 0, 0, 0), PlaneF(0, 0.125f, 0, 0.5f) });
         in->normalLMapIndices.push_back(0);
         in->alarmLMapIndices.push_back(0);
         in->texMatIndices.push_back(0);
      }
      zone.surfaceCount = U16(in->zoneSurfaces.size() - zone.surfaceStart);
      in->zones.push_back(zone);
   }
   // Zone 0, the outside, has nothing; the room zones follow it.
   in->zones.insert(0, InteriorZone{});

   // A null surface that lets lighting rays through, bounding room 0's floor leaf.
   InteriorNullSurface nullSurface = { in->surfaces[0].windingStart, in->surfaces[0].planeIndex, 0x20, 4 };
   in->nullSurfaces.push_back(nullSurface);

   // Portals between neighbours.
   for (U32 r = 0; r + 1 < rooms; r++)
   {
      U32 c[4];
      faceCorners(1, c);
      // A portal is a fan: its corners in order round the polygon.
      InteriorWindingRange range = { in->windings.size(), 4 };
      for (U32 k : { c[0], c[1], c[3], c[2] })
         in->windings.push_back(corner(r, k));
      InteriorPortal p = { roomPlanes[r][1], 1, in->windingIndices.size(), U16(r + 1), U16(r + 2) };
      in->windingIndices.push_back(range);
      in->portals.push_back(p);
   }
   for (U32 z = 0; z < in->zones.size(); z++)
   {
      in->zones[z].portalStart = U16(in->zonePortalList.size());
      for (U32 p = 0; p < in->portals.size(); p++)
         if (in->portals[p].zoneFront == z || in->portals[p].zoneBack == z)
            in->zonePortalList.push_back(U16(p));
      in->zones[z].portalCount = U16(in->zonePortalList.size() - in->zones[z].portalStart);
   }

   auto newLeaf = [&](U32 r, U32 f)
   {
      InteriorSolidLeaf leaf = { in->solidLeafSurfaces.size(), 0 };
      const U32 s = wallSurface[r * 6 + f];
      if (s != ~0u)
         in->solidLeafSurfaces.push_back(s), leaf.surfaceCount++;
      if (r == 0 && f == 0)
         in->solidLeafSurfaces.push_back(Interior::NullSurfaceBit | 0), leaf.surfaceCount++;
      in->bspSolidLeaves.push_back(leaf);
      return SolidLeaf | (in->bspSolidLeaves.size() - 1);
   };
   auto newNode = [&](U16 plane)
   {
      in->bspNodes.push_back({ plane, 0, 0, 0 });
      return in->bspNodes.size() - 1;
   };
   // Room r's chain: a node per face not decided above it, solid behind each; its zone at the end.
   auto chain = [&](U32 r)
   {
      const U32 first = in->bspNodes.size();
      bool firstFace = true;
      for (U32 f = 0; f < 6; f++)
      {
         if ((f == 0 && r > 0) || (f == 1 && r + 1 < rooms))
            continue;
         const U32 node = newNode(roomPlanes[r][f]);
         if (r == 1 && firstFace)
         {
            // Solid on both sides of a node: a terminal solid subtree.
            const U32 pair = newNode(splitPlane);
            const U32 front = newLeaf(r, f), back = newLeaf(r, f);
            in->bspNodes[pair].frontIndex = front;
            in->bspNodes[pair].backIndex = back;
            in->bspNodes[node].backIndex = pair;
         }
         else
            in->bspNodes[node].backIndex = newLeaf(r, f);
         in->bspNodes[node].frontIndex = in->bspNodes.size();
         firstFace = false;
      }
      const U32 lastNode = in->bspNodes.size() - 1;
      if (r == 0)
      {
         // The room's zone on both sides: a terminal zone.
         const U32 split = newNode(splitPlane);
         in->bspNodes[split].frontIndex = Leaf | 1;
         in->bspNodes[split].backIndex = Leaf | 1;
      }
      else
         in->bspNodes[lastNode].frontIndex = Leaf | (r + 1);
      return first;
   };
   // The spine: node k stands on the wall after room k, used reversed (room k + 1's x >= x0):
   // behind it room k, in front the rooms after. Past four rooms the spine is balanced: each node
   // stands on the middle wall of its rooms, so that a walk from the root is short.
   std::function<U32(U32, U32)> balanced = [&](U32 first, U32 end)
   {
      if (end - first == 1)
         return chain(first);
      const U32 middle = (first + end) / 2;
      const U32 node = newNode(roomPlanes[middle][0]);
      const U32 back = balanced(first, middle);
      in->bspNodes[node].backIndex = back;
      const U32 front = balanced(middle, end);
      in->bspNodes[node].frontIndex = front;
      return node;
   };
   if (rooms > 4)
      balanced(0, rooms);
   U32 parent = ~0u;
   for (U32 r = 0; r < rooms && rooms <= 4; r++)
   {
      U32 top;
      if (r + 1 < rooms)
      {
         top = newNode(roomPlanes[r + 1][0]);
         const U32 room = chain(r);
         in->bspNodes[top].backIndex = room;
      }
      else
         top = chain(r);
      if (parent != ~0u)
         in->bspNodes[parent].frontIndex = top;
      parent = top;
   }

   // Hulls: one per room over its corners, in the bins its x range covers.
   for (U32 r = 0; r < rooms; r++)
   {
      InteriorHull h = {};
      h.surfaceStart = in->hullSurfaceIndices.size();
      for (U32 f = 0; f < 6; f++)
         if (wallSurface[r * 6 + f] != ~0u)
            in->hullSurfaceIndices.push_back(wallSurface[r * 6 + f]), h.surfaceCount++;
      h.planeStart = in->hullPlaneIndices.size();
      for (U32 f = 0; f < 6; f++)
         in->hullPlaneIndices.push_back(roomPlanes[r][f]);
      addHull(h, Point3F(S * r, 0, 0), Point3F(S * (r + 1), S, S), r * 8, roomPlanes[r].data(), in->hullIndices,
              in->hullFeatureStringIndices, in->hullFeatureStrings, in->polyListPlanes, in->polyListPoints,
              in->polyListStrings);
      in->hulls.push_back(h);
   }
   for (U32 i = 0; i < Interior::NumCoordBins; i++)
      for (U32 j = 0; j < Interior::NumCoordBins; j++)
      {
         InteriorCoordBin& bin = in->coordBins[i * Interior::NumCoordBins + j];
         bin.binStart = in->coordBinIndices.size();
         const F32 binLo = in->boundingBox.min.x + in->boundingBox.len_x() * i / 16.0f;
         const F32 binHi = in->boundingBox.min.x + in->boundingBox.len_x() * (i + 1) / 16.0f;
         for (U32 h = 0; h < in->hulls.size(); h++)
            if (in->hulls[h].minX <= binHi && in->hulls[h].maxX >= binLo)
               in->coordBinIndices.push_back(U16(h));
         bin.binCount = in->coordBinIndices.size() - bin.binStart;
      }

   // One ambient light flickering between two states over the first surface.
   const char name[] = "light0";
   for (char c : name)
      in->nameBuffer.push_back(U8(c));
   in->animatedLights.push_back({ 0, 0, 2, 1, 1000 });
   in->lightStates.push_back({ 255, 255, 255, 0, 0, 1 });
   in->lightStates.push_back({ 64, 64, 64, 500, 0, 1 });
   in->stateDatas.push_back({ 0, 0, 0 });
   for (U32 k = 0; k < RectSide * RectSide; k++)
      in->stateDataBuffer.push_back(U8(k * 4));
   in->numLightStateEntries = 1;

   // The lighting pack's tables and the carried edges.
   for (const PlaneF& p : in->planes)
      in->normals.push_back(p.getNormal());
   in->texMatrices.push_back({ 0, 1, 2 });
   in->edges.push_back({ { 0, 1 }, { 0, -1 } });

   // A vehicle hull over room 0's box.
   for (U32 bits = 0; bits < 8; bits++)
      in->vehiclePoints.push_back(in->points[bits]);
   U16 vehiclePlaneIndices[6];
   for (U32 f = 0; f < 6; f++)
   {
      const U16 index = roomPlanes[0][f];
      PlaneF p = in->planes[Interior::planeIndexOf(index)];
      in->vehiclePlanes.push_back(p);
      vehiclePlaneIndices[f] = index;
      U32 c[4];
      faceCorners(f, c);
      in->vehicleNullSurfaces.push_back({ in->vehicleWindings.size(), U16(f), 0, 4 });
      in->vehicleWindingIndices.push_back({ in->vehicleWindings.size(), 4 });
      for (U32 k : c)
         in->vehicleWindings.push_back(k);
   }
   InteriorHull vh = {};
   vh.surfaceStart = 0;
   vh.surfaceCount = 6;
   for (U32 f = 0; f < 6; f++)
      in->vehicleHullSurfaceIndices.push_back(Interior::NullSurfaceBit | f),
         in->vehicleHullPlaneIndices.push_back(vehiclePlaneIndices[f]);
   addHull(vh, Point3F(0, 0, 0), Point3F(S, S, S), 0, vehiclePlaneIndices, in->vehicleHullIndices,
           in->vehicleHullFeatureStringIndices, in->vehicleHullFeatureStrings, in->vehiclePolyListPlanes,
           in->vehiclePolyListPoints, in->vehiclePolyListStrings);
   in->vehicleHulls.push_back(vh);

   in->buildDerivedTables();
   return in;
}

void InteriorBuilder::addStaticMesh(Interior& in)
{
   ConstructorSimpleMesh* mesh = new ConstructorSimpleMesh;
   const Point3F corners[4] = { { 4, 4, 1 }, { 6, 4, 1 }, { 4, 6, 1 }, { 6, 6, 1 } };
   for (U32 k = 0; k < 4; k++)
   {
      mesh->verts.push_back(corners[k]);
      mesh->norms.push_back(Point3F(0, 0, 1));
      mesh->diffuseUVs.push_back(Point2F(F32(k & 1), F32(k >> 1)));
      mesh->lightmapUVs.push_back(Point2F((8 + 16 * (k & 1)) / 32.0f, (8 + 16 * (k >> 1)) / 32.0f));
      mesh->indices.push_back(U16(k));
   }
   ConstructorSimpleMesh::Primitive p = {};
   p.alpha = false;
   p.texS = p.texT = 0x2901; // GL_REPEAT
   p.diffuseIndex = 0;
   p.lightMapIndex = 0;
   p.start = 0;
   p.count = 4;
   p.lightMapEquationX = PlaneF(0.25f, 0, 0, 0);
   p.lightMapEquationY = PlaneF(0, 0.25f, 0, 0);
   p.lightMapOffset = Point2I(8, 8);
   p.lightMapSize = Point2I(16, 16);
   mesh->primitives.push_back(p);
   mesh->materialList = new TSMaterialList;
   mesh->materialList->push("crate", TSMaterialList::MatWrapS | TSMaterialList::MatWrapT);
   mesh->hasSolid = true;
   mesh->bounds = Box3F(-1, -1, -1, 1, 1, 1);
   mesh->scale = Point3F(1, 1, 1);

   InteriorZone& zone = in.zones[1];
   zone.staticMeshStart = in.zoneStaticMeshes.size();
   zone.staticMeshCount = 1;
   in.zoneStaticMeshes.push_back(in.staticMeshes.size());
   in.staticMeshes.push_back(mesh);
}

ForceField* InteriorBuilder::buildForceField()
{
   // A unit box at (0, 0, 0): a chain of its six planes, empty in front of each, solid at the end.
   ForceField* field = new ForceField;
   field->fieldName = gStringTable->insert("gateField", false);
   field->controlTriggers.push_back(gStringTable->insert("gateTrigger", false));
   field->controlTriggers.push_back(gStringTable->insert("alarmTrigger", false));
   field->tint = ColorF(255 / 255.0f, 128 / 255.0f, 0.0f, 64 / 255.0f);
   field->bounds = Box3F(0, 0, 0, 1, 1, 1);
   field->sphere = SphereF(Point3F(0.5f, 0.5f, 0.5f), 0.8660254f);
   for (U32 bits = 0; bits < 8; bits++)
      field->pointList.push_back(Point3F(F32(bits & 1), F32((bits >> 1) & 1), F32((bits >> 2) & 1)));
   const PlaneF planes[6] = { PlaneF(-1, 0, 0, 0), PlaneF(1, 0, 0, -1), PlaneF(0, -1, 0, 0),
                              PlaneF(0, 1, 0, -1), PlaneF(0, 0, -1, 0), PlaneF(0, 0, 1, -1) };
   for (U32 f = 0; f < 6; f++)
   {
      field->planeList.push_back(planes[f]);
      const U16 next = f < 5 ? U16(f + 1) : U16(ForceField::LeafBit | ForceField::SolidBit);
      field->nodeList.push_back({ U16(f), ForceField::LeafBit, next });
      U32 c[4];
      faceCorners(f, c);
      field->faceList.push_back({ field->windingList.size(), 0xF, U16(f), 4, 0 });
      for (U32 k : c)
         field->windingList.push_back(k);
      field->leafSurfaceList.push_back(f);
   }
   field->solidLeafList.push_back({ 0, 6 });
   return field;
}

InteriorResource* InteriorBuilder::buildResource(U32 levels)
{
   InteriorResource* file = new InteriorResource;
   for (U32 i = 0; i < levels; i++)
   {
      Interior* level = buildRooms(2);
      level->detailLevel = i;
      level->minPixels = 250 >> i;
      file->detailLevels.push_back(level);
   }
   file->subObjects.push_back(buildRooms(1));
   file->forceFields.push_back(buildForceField());

   auto dictionary = [](InteriorDictionary& d, const char* key, const char* value) {
      d.entries.push_back({ gStringTable->insert(key, true), gStringTable->insert(value, true) });
   };
   InteriorTriggerRecord* trigger = new InteriorTriggerRecord;
   std::strcpy(trigger->name, "doorTrigger");
   trigger->dataBlock = gStringTable->insert("DoorTriggerData", true);
   dictionary(trigger->dictionary, "sound", "creak");
   trigger->offset = Point3F(1, 2, 3);
   MatrixF identity(true);
   trigger->polyhedron.buildBox(identity, Box3F(Point3F(0, 0, 0), Point3F(S, S, S)));
   file->triggers.push_back(trigger);

   InteriorPathRecord* path = new InteriorPathRecord;
   path->name = gStringTable->insert("lift", true);
   path->dataBlock = gStringTable->insert("LiftData", true);
   path->interiorIndex = 0;
   path->offset = Point3F(0, 0, 1);
   dictionary(path->dictionary, "speed", "2");
   path->triggerIndices.push_back(0);
   path->waypoints.push_back({ Point3F(0, 0, 0), QuaternionF(0, 0, 0, 1), 2000, 0 });
   path->waypoints.push_back({ Point3F(0, 0, 5), QuaternionF(0, 0, 0, 1), 2000, 1 });
   path->totalMS = 4000;
   file->pathRecords.push_back(path);

   InteriorSpecNodeRecord* node = new InteriorSpecNodeRecord;
   node->name = gStringTable->insert("spawnPoint", true);
   node->position = Point3F(5, 5, 1);
   file->specNodes.push_back(node);

   InteriorGameEntRecord* entity = new InteriorGameEntRecord;
   entity->dataBlock = gStringTable->insert("LampData", true);
   entity->gameClass = gStringTable->insert("StaticShape", true);
   entity->position = Point3F(15, 5, 9);
   dictionary(entity->dictionary, "skin", "brass");
   file->gameEnts.push_back(entity);
   return file;
}

bool InteriorBuilder::writeRoomTextures(const char* folder)
{
   GBitmap picture(8, 8);
   for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 8; x++)
         picture.setColor(x, y, ColorI(128, 128, 128));
   for (const char* name : { "wall", "floor" })
   {
      const std::string file = std::string(folder) + "/" + name + ".png";
      FileStream out;
      if (!out.open(file.c_str(), FileStream::Write) || !picture.writePNG(out))
         return false;
   }
   return true;
}
