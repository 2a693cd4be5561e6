// Interior: construction, the validator of the tables read from a file, and the derived tables.
#include "interior/interior.h"
#include "interior/interiorSubObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/textureHandle.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interiorLMManager.h"
#include "ts/tsMaterialList.h"

bool Interior::lightingRayMode = false;
bool Interior::skipStaticMeshHulls = false;

Interior::Interior()
{
   boundingBox = Box3F(Point3F(0.0f), Point3F(0.0f));
   boundingSphere = SphereF(Point3F(0.0f), 0.0f);
   baseAmbient = ColorF(0, 0, 0, 0);
   alarmAmbient = ColorF(0, 0, 0, 0);
   // Zeroed bins have start 0 and count 0, which validate() accepts as empty ranges even when
   // coordBinIndices has no entries.
   std::memset(coordBins, 0, sizeof(coordBins));
}

Interior::~Interior()
{
   freeOwned();
}

// Releases what the interior owns through raw pointers. Pointers are nulled and lists cleared
// after the deletes, so nothing left in the object refers to freed memory.
void Interior::freeOwned()
{
   // The light-map manager is told first, while the bitmaps in lightMaps still exist.
   if (lmHandle != InteriorLMManager::NoHandle)
      InteriorLMManager::removeInterior(lmHandle);
   if (detailMapping && releaseDetailMapping)
      releaseDetailMapping(detailMapping);
   detailMapping = nullptr;
   releaseDetailMapping = nullptr;
   delete materialList;
   materialList = nullptr;
   for (TextureHandle* texture : { whiteAlphaTexture, whiteNoAlphaTexture, lightFalloffTexture })
      delete texture;
   whiteAlphaTexture = whiteNoAlphaTexture = lightFalloffTexture = nullptr;
   // Materials without an environment map hold a null entry here, and deleting null does nothing.
   for (TextureHandle* texture : envMapTextures)
      delete texture;
   envMapTextures.clear();
   for (GBitmap* map : lightMaps)
      delete map;
   for (GBitmap* map : lightDirMaps)
      delete map;
   lightMaps.clear();
   lightDirMaps.clear();
   // Each mesh deletes its own material list in its destructor, apart from the interior's list
   // released above.
   for (ConstructorSimpleMesh* mesh : staticMeshes)
      delete mesh;
   staticMeshes.clear();
   for (InteriorSubObject* object : subObjects)
      delete object;
   subObjects.clear();
}

namespace
{
   /// Records a fault of a table; every check below goes through it. Silent: the stream reader
   /// fails without a message, and an index out of range would be read past its table later.
   struct Checker
   {
      bool ok = true;
      bool operator()(bool condition, const char*, U32)
      {
         // ok stays false after the first fault, while the return value speaks for this one
         // condition only. A caller can thus skip a single bad entry and still go on checking the
         // others.
         ok = ok && condition;
         return condition;
      }
   };

   /// start + count within size, without overflow.
   bool rangeIn(U64 start, U64 count, U32 size)
   {
      // The 64-bit parameters keep the sum from wrapping. An empty range that starts exactly at
      // size passes, so a start alone does not prove that an element exists there.
      return start + count <= size;
   }

   /// A poly-list or feature string: bytes read one after the other, never past the table.
   struct ByteReader
   {
      const Vector<U8>& bytes;
      U32 at;
      bool ok = true;
      U32 u8()
      {
         // Past the end the reader clears ok and yields 0 without moving. Callers may therefore
         // read on and test ok later, as long as their loops are bounded.
         if (at >= bytes.size())
            return ok = false, 0;
         return bytes[at++];
      }
      /// Stored high byte first.
      U32 u16()
      {
         // The high byte is read in a statement of its own because C++ does not fix the order in
         // which the operands of | are evaluated. Bytes 0x01 and 0x2C give 300.
         const U32 hi = u8();
         return (hi << 8) | u8();
      }
   };
}

// Checks the loaded tables against each other so that later code can index them without tests.
// Most faults are only recorded and the pass goes on, but it returns early where the next checks
// would themselves index through a faulty table.
bool Interior::validate() const
{
   Checker check;
   const U32 planeCount = planes.size();
   auto planeOk = [&](U32 index) { return planeIndexOf(index) < planeCount; };
   // An entry with NullSurfaceBit set names a null surface by its remaining bits; without the bit
   // it names an ordinary surface. The bit must be removed before the entry is used as an index.
   auto surfaceEntryOk = [&](U32 entry)
   { return (entry & NullSurfaceBit) ? (entry & ~NullSurfaceBit) < nullSurfaces.size() : entry < surfaces.size(); };

   // Point flags are optional: either there is one for each point or there are none.
   check(pointFlags.size() == points.size() || pointFlags.empty(), "point flag count", pointFlags.size());
   for (U32 i = 0; i < bspNodes.size(); i++)
   {
      const InteriorBSPNode& node = bspNodes[i];
      check(planeOk(node.planeIndex), "BSP node plane of node", i);
      for (U32 child : { node.frontIndex, node.backIndex })
      {
         if (!isBSPLeafIndex(child))
            // Children after their parents: the tree has no cycles and its walks end.
            check(child > i && child < bspNodes.size(), "BSP child of node", i);
         else if (isBSPSolidLeaf(child))
            check(getBSPLeafNumber(child) < bspSolidLeaves.size(), "solid leaf of node", i);
         else
            check(getBSPLeafNumber(child) == NoZone || getBSPLeafNumber(child) < zones.size(), "leaf zone of node", i);
      }
   }
   for (U32 i = 0; i < bspSolidLeaves.size(); i++)
      check(rangeIn(bspSolidLeaves[i].surfaceStart, bspSolidLeaves[i].surfaceCount, solidLeafSurfaces.size()),
            "surface range of solid leaf", i);
   for (U32 i = 0; i < solidLeafSurfaces.size(); i++)
      check(surfaceEntryOk(solidLeafSurfaces[i]), "solid-leaf surface entry", i);

   // Only recorded here; the early return further down keeps the surface loop from using a null
   // list.
   if (materialList == nullptr)
      check(false, "material list", 0);
   for (U32 i = 0; i < windings.size(); i++)
      check(windings[i] < points.size(), "winding point", i);
   for (U32 i = 0; i < windingIndices.size(); i++)
      check(rangeIn(windingIndices[i].windingStart, windingIndices[i].windingCount, windings.size()), "winding range",
            i);

   // These three tables run parallel to surfaces and are indexed by surface number, so a different
   // length would shift or overrun them.
   check(lmTexGens.size() == surfaces.size(), "light-map mapping count", lmTexGens.size());
   check(normalLMapIndices.size() == surfaces.size(), "normal light-map index count", normalLMapIndices.size());
   check(alarmLMapIndices.size() == surfaces.size(), "alarm light-map index count", alarmLMapIndices.size());
   // The surface loop below indexes the parallel tables and calls the material list, so it may run
   // only if everything so far has held.
   if (!check.ok)
      return false;
   auto mapRectOk = [&](const InteriorSurface& s, U32 map)
   {
      if (map >= lightMaps.size() || lightMaps[map] == nullptr)
         return false;
      // The surface's rectangle must lie wholly inside its bitmap. In a map 256 wide, offset 192
      // with size 64 just fits, while offset 200 with size 64 reaches 264 and is refused.
      return rangeIn(s.mapOffsetX, s.mapSizeX, lightMaps[map]->getWidth()) &&
             rangeIn(s.mapOffsetY, s.mapSizeY, lightMaps[map]->getHeight());
   };
   for (U32 i = 0; i < surfaces.size(); i++)
   {
      const InteriorSurface& s = surfaces[i];
      check(rangeIn(s.windingStart, s.windingCount, windings.size()) && s.windingCount <= MaxWindingPoints,
            "winding range of surface", i);
      check(planeOk(s.planeIndex), "plane of surface", i);
      check(s.textureIndex < materialList->size(), "material of surface", i);
      check(s.texGenIndex < texGens.size(), "texture mapping of surface", i);
      // One rectangle serves both the normal and the alarm map, so it has to fit each of them even
      // if their bitmaps differ in size.
      check(mapRectOk(s, normalLMapIndices[i]), "normal light map of surface", i);
      check(mapRectOk(s, alarmLMapIndices[i]), "alarm light map of surface", i);
   }
   for (U32 i = 0; i < nullSurfaces.size(); i++)
   {
      const InteriorNullSurface& s = nullSurfaces[i];
      check(rangeIn(s.windingStart, s.windingCount, windings.size()) && s.windingCount <= MaxWindingPoints,
            "winding range of null surface", i);
      check(planeOk(s.planeIndex), "plane of null surface", i);
   }

   for (U32 i = 0; i < zones.size(); i++)
   {
      const InteriorZone& z = zones[i];
      check(rangeIn(z.portalStart, z.portalCount, zonePortalList.size()), "portal range of zone", i);
      check(rangeIn(z.surfaceStart, z.surfaceCount, zoneSurfaces.size()), "surface range of zone", i);
      check(rangeIn(z.staticMeshStart, z.staticMeshCount, zoneStaticMeshes.size()), "static-mesh range of zone", i);
   }
   for (U32 i = 0; i < zoneSurfaces.size(); i++)
      check(zoneSurfaces[i] < surfaces.size(), "zone surface", i);
   for (U32 i = 0; i < zonePortalList.size(); i++)
      check(zonePortalList[i] < portals.size(), "zone portal", i);
   for (U32 i = 0; i < zoneStaticMeshes.size(); i++)
      check(zoneStaticMeshes[i] < staticMeshes.size(), "zone static mesh", i);
   // The mesh's own validation cannot make this check, as the light maps belong to the interior.
   for (U32 i = 0; i < staticMeshes.size(); i++)
      for (const ConstructorSimpleMesh::Primitive& p : staticMeshes[i]->primitives)
         check(p.lightMapIndex < lightMaps.size(), "light map of static mesh", i);
   for (U32 i = 0; i < portals.size(); i++)
   {
      const InteriorPortal& p = portals[i];
      check(planeOk(p.planeIndex), "plane of portal", i);
      check(rangeIn(p.triFanStart, p.triFanCount, windingIndices.size()), "polygon range of portal", i);
      check(p.zoneFront < zones.size() && p.zoneBack < zones.size(), "zones of portal", i);
   }

   for (U32 i = 0; i < animatedLights.size(); i++)
   {
      const InteriorAnimLight& l = animatedLights[i];
      check(l.nameIndex < nameBuffer.size(), "name of light", i);
      check(rangeIn(l.stateIndex, l.stateCount, lightStates.size()), "state range of light", i);
   }
   // A zero in the last byte means that a name starting anywhere in the buffer ends inside it.
   // Together with the index check above, this lets names be read as C strings.
   if (!nameBuffer.empty())
      check(nameBuffer.last() == 0, "unterminated light name at byte", nameBuffer.size());
   for (U32 i = 0; i < lightStates.size(); i++)
      check(rangeIn(lightStates[i].dataIndex, lightStates[i].dataCount, stateDatas.size()), "data range of light state",
            i);
   for (U32 i = 0; i < stateDatas.size(); i++)
   {
      const InteriorStateData& d = stateDatas[i];
      // The surface is needed just below for its map size, so an entry with a bad surface is
      // skipped after the fault is recorded.
      if (!check(d.surfaceIndex < surfaces.size(), "surface of state data", i))
         continue;
      const InteriorSurface& s = surfaces[d.surfaceIndex];
      // An intensity map has one buffer entry per texel of the surface's light-map rectangle: a 16
      // x 8 surface needs 128 entries from mapIndex on. NoStateMap marks an entry without a map.
      check(d.mapIndex == NoStateMap || rangeIn(d.mapIndex, U64(s.mapSizeX) * s.mapSizeY, stateDataBuffer.size()),
            "intensity map of state data", i);
      check(d.lightStateIndex < numLightStateEntries, "light-state entry of state data", i);
   }

   for (U32 i = 0; i < hulls.size(); i++)
   {
      const InteriorHull& h = hulls[i];
      // hullStart and hullCount address two parallel tables, the vertices and their feature
      // strings, so the range must fit both.
      const bool verticesOk = rangeIn(h.hullStart, h.hullCount, hullIndices.size()) &&
                              rangeIn(h.hullStart, h.hullCount, hullFeatureStringIndices.size());
      check(verticesOk, "vertex range of hull", i);
      check(rangeIn(h.surfaceStart, h.surfaceCount, hullSurfaceIndices.size()), "surface range of hull", i);
      check(h.planeStart <= hullPlaneIndices.size(), "plane start of hull", i);
      // The string start must be strictly inside its table because at least the plane count is
      // read there. The plane and point starts may equal the table size, which suits a hull with
      // none.
      check(h.polyListPlaneStart <= polyListPlanes.size() && h.polyListPointStart <= polyListPoints.size() &&
               h.polyListStringStart < polyListStrings.size(),
            "poly-list start of hull", i);
      // The strings below are walked with this hull's ranges, so a fault found up to this point
      // ends validation.
      if (!check.ok)
         return false;
      // The poly-list string: planes, points and surfaces, each local index inside its table.
      ByteReader r{ polyListStrings, h.polyListStringStart };
      // The string holds a plane count with one byte per plane, a two-byte point count with one
      // byte per point, then a surface count and the surfaces. With 6 planes and 8 points the
      // surface count follows 1 + 6 + 2 + 8 = 17 bytes.
      const U32 planesHere = r.u8();
      // The per-plane bytes are skipped unread. A skip past the end is caught by the next u8(),
      // which compares the position with the table size.
      r.at += planesHere;
      check(rangeIn(h.polyListPlaneStart, planesHere, polyListPlanes.size()), "poly-list planes of hull", i);
      const U32 pointsHere = r.u16();
      check(rangeIn(h.polyListPointStart, pointsHere, polyListPoints.size()), "poly-list points of hull", i);
      r.at += pointsHere;
      const U32 surfacesHere = r.u8();
      // The loop stops at the first fault, so a damaged string is not walked any further.
      for (U32 s = 0; s < surfacesHere && r.ok && check.ok; s++)
      {
         // A surface is a corner count, one byte not checked here, a plane number local to the
         // hull, then two bytes per corner. Four corners take 3 + 8 = 11 bytes.
         const U32 corners = r.u8();
         r.u8();
         check(r.u8() < planesHere, "poly-list plane of hull", i);
         for (U32 c = 0; c < corners && r.ok; c++)
            check(r.u16() < pointsHere, "poly-list corner of hull", i);
      }
      check(r.ok, "poly-list string of hull", i);
      // Each vertex's feature string: positions inside its point part, points inside the hull.
      for (U32 j = 0; j < h.hullCount && check.ok; j++)
      {
         // The start offset is range-checked for the whole table only further down, but the reader
         // itself refuses an offset past the end.
         ByteReader f{ hullFeatureStrings, hullFeatureStringIndices[h.hullStart + j] };
         // A feature string lists n points, m edges of two bytes each, then faces. Three points,
         // three edges and one three-cornered face take 1 + 3 + 1 + 6 + 1 + 2 + 3 = 17 bytes.
         const U32 n = f.u8();
         // These bytes are vertex positions within the hull, so hullCount bounds them. Edges and
         // corners further on are positions in this short point list instead, and n bounds those.
         for (U32 k = 0; k < n; k++)
            check(f.u8() < h.hullCount, "feature point of hull", i);
         const U32 m = f.u8();
         for (U32 k = 0; k < 2 * m; k++)
            check(f.u8() < n, "feature edge of hull", i);
         const U32 faces = f.u8();
         for (U32 k = 0; k < faces && f.ok && check.ok; k++)
         {
            const U32 corners = f.u8();
            f.u8();
            check(corners >= 2, "feature face of hull", i);
            for (U32 c = 0; c < corners; c++)
               check(f.u8() < n, "feature corner of hull", i);
         }
         check(f.ok, "feature string of hull", i);
      }
   }
   // From here on the flat tables are checked entry by entry, so any range proved above also leads
   // only to valid entries.
   for (U32 i = 0; i < hullIndices.size(); i++)
      check(hullIndices[i] < points.size(), "hull vertex", i);
   for (U32 i = 0; i < hullFeatureStringIndices.size(); i++)
      check(hullFeatureStringIndices[i] < hullFeatureStrings.size(), "feature string of hull vertex", i);
   for (U32 i = 0; i < hullSurfaceIndices.size(); i++)
      check(surfaceEntryOk(hullSurfaceIndices[i]), "hull surface entry", i);
   for (U32 i = 0; i < hullPlaneIndices.size(); i++)
      check(planeOk(hullPlaneIndices[i]), "hull plane", i);
   for (U32 i = 0; i < polyListPlanes.size(); i++)
      check(planeOk(polyListPlanes[i]), "poly-list plane", i);
   for (U32 i = 0; i < polyListPoints.size(); i++)
      check(polyListPoints[i] < points.size(), "poly-list point", i);
   for (U32 i = 0; i < NumCoordBins * NumCoordBins; i++)
      check(rangeIn(coordBins[i].binStart, coordBins[i].binCount, coordBinIndices.size()), "coordinate bin", i);
   for (U32 i = 0; i < coordBinIndices.size(); i++)
      check(coordBinIndices[i] < hulls.size(), "coordinate-bin hull", i);
   // With no texture matrices at all, any index value is accepted.
   for (U32 i = 0; i < texMatIndices.size(); i++)
      check(texMatIndices[i] < texMatrices.size() || texMatrices.empty(), "tex matrix index", i);
   // The vehicle tables are checked only once the main ones have passed.
   return check.ok && validateVehicleCollision();
}

// Applies the range rules of the main tables to the vehicle collision tables. Its Checker is its
// own, so the result covers the vehicle data alone.
bool Interior::validateVehicleCollision() const
{
   Checker check;
   for (U32 i = 0; i < vehicleHulls.size(); i++)
   {
      const InteriorHull& h = vehicleHulls[i];
      check(rangeIn(h.hullStart, h.hullCount, vehicleHullIndices.size()) &&
               rangeIn(h.hullStart, h.hullCount, vehicleHullFeatureStringIndices.size()),
            "vertex range of vehicle hull", i);
      check(rangeIn(h.surfaceStart, h.surfaceCount, vehicleHullSurfaceIndices.size()), "surface range of vehicle hull",
            i);
      check(h.planeStart <= vehicleHullPlaneIndices.size() && h.polyListPlaneStart <= vehiclePolyListPlanes.size() &&
               h.polyListPointStart <= vehiclePolyListPoints.size() &&
               h.polyListStringStart <= vehiclePolyListStrings.size(),
            "poly-list start of vehicle hull", i);
   }
   for (U32 i = 0; i < vehicleHullIndices.size(); i++)
      check(vehicleHullIndices[i] < vehiclePoints.size(), "vehicle hull vertex", i);
   for (U32 i = 0; i < vehicleHullFeatureStringIndices.size(); i++)
      check(vehicleHullFeatureStringIndices[i] < vehicleHullFeatureStrings.size(), "vehicle feature string", i);
   // Vehicle hull surfaces are looked up among the null surfaces whether or not NullSurfaceBit is
   // set, so the bit is masked off before the comparison.
   for (U32 i = 0; i < vehicleHullSurfaceIndices.size(); i++)
      check((vehicleHullSurfaceIndices[i] & ~NullSurfaceBit) < vehicleNullSurfaces.size(), "vehicle hull surface", i);
   for (U32 i = 0; i < vehiclePolyListPlanes.size(); i++)
      check(planeIndexOf(vehiclePolyListPlanes[i]) < planes.size(), "vehicle poly-list plane", i);
   for (U32 i = 0; i < vehiclePolyListPoints.size(); i++)
      check(vehiclePolyListPoints[i] < vehiclePoints.size(), "vehicle poly-list point", i);
   for (U32 i = 0; i < vehicleNullSurfaces.size(); i++)
   {
      const InteriorNullSurface& s = vehicleNullSurfaces[i];
      check(rangeIn(s.windingStart, s.windingCount, vehicleWindings.size()) && s.windingCount <= MaxWindingPoints,
            "winding range of vehicle null surface", i);
      check(planeIndexOf(s.planeIndex) < vehiclePlanes.size(), "plane of vehicle null surface", i);
   }
   for (U32 i = 0; i < vehicleWindings.size(); i++)
      check(vehicleWindings[i] < vehiclePoints.size(), "vehicle winding point", i);
   for (U32 i = 0; i < vehicleWindingIndices.size(); i++)
      check(
         rangeIn(vehicleWindingIndices[i].windingStart, vehicleWindingIndices[i].windingCount, vehicleWindings.size()),
         "vehicle winding range", i);
   return check.ok;
}

// Gives each winding entry the light-map color at its point. Colors are stored per winding entry
// rather than per point, because a point shared by two surfaces can be lit differently on each.
void Interior::fillVertexColors(Vector<ColorI>& normalColors, Vector<ColorI>& alarmColors, S32 instanceHandle) const
{
   auto lightMap = [&](U32 index) -> const GBitmap*
   {
      // Once the interior is registered, the bitmap comes from the manager and can depend on the
      // instance. Before that, the interior's own maps are used, and an index past them gives
      // null.
      if (lmHandle != InteriorLMManager::NoHandle)
         return InteriorLMManager::getBitmap(lmHandle, instanceHandle, index);
      return index < lightMaps.size() ? lightMaps[index] : nullptr;
   };
   normalColors.setSize(windings.size());
   // Without an alarm state the alarm table is emptied, so callers must not index it then.
   alarmColors.setSize(hasAlarmState ? windings.size() : 0);
   auto sample = [](const GBitmap* map, F32 s, F32 t)
   {
      ColorI color(255, 255, 255, 255);
      // A missing map yields opaque white.
      if (!map)
         return color;
      // A zero dimension counts as 1, which keeps the upper clamp limit from falling below the
      // lower one.
      const S32 w = S32(map->getWidth() ? map->getWidth() : 1), h = S32(map->getHeight() ? map->getHeight() : 1);
      // Coordinates are cut to the texel that contains them and held inside the map. At width 256,
      // 0.5 gives texel 128, while 1.0 gives 256 and is clamped to 255.
      const S32 x = std::clamp(S32(std::floor(s * F32(w))), 0, w - 1);
      const S32 y = std::clamp(S32(std::floor(t * F32(h))), 0, h - 1);
      map->getColor(U32(x), U32(y), color);
      color.alpha = 255;
      return color;
   };
   for (U32 i = 0; i < surfaces.size(); i++)
   {
      const InteriorSurface& surface = surfaces[i];
      const InteriorTexGen& lm = lmTexGens[i];
      const GBitmap* normalMap = lightMap(normalLMapIndices[i]);
      const GBitmap* alarmMap = hasAlarmState ? lightMap(alarmLMapIndices[i]) : nullptr;
      for (U32 k = surface.windingStart; k < surface.windingStart + surface.windingCount; k++)
      {
         const InteriorPoint& p = points[windings[k]];
         const Point3F point(p.x, p.y, p.z);
         // The two mapping planes turn a position into light-map coordinates: the distance to
         // planeX is s and the distance to planeY is t.
         const F32 s = lm.planeX.distToPlane(point), t = lm.planeY.distToPlane(point);
         normalColors[k] = sample(normalMap, s, t);
         if (hasAlarmState)
            alarmColors[k] = sample(alarmMap, s, t);
      }
   }
}

// Copies the BSP into nodes that carry their plane directly, sparing a ray walk the plane lookup.
// It must run again whenever bspNodes or planes change.
void Interior::buildRayNodes()
{
   rayNodes.setSize(bspNodes.size());
   auto child = [&](U32 index)
   {
      // Ray nodes keep the numbering of bspNodes, so the index of an inner child carries over
      // unchanged. Only leaf references are rewritten, into the flag bits of InteriorRayNode.
      if (!isBSPLeafIndex(index))
         return index;
      return InteriorRayNode::Leaf | (isBSPSolidLeaf(index) ? InteriorRayNode::Solid : 0) | getBSPLeafNumber(index);
   };
   for (U32 i = 0; i < bspNodes.size(); i++)
   {
      const InteriorBSPNode& node = bspNodes[i];
      InteriorRayNode& out = rayNodes[i];
      // Negating a plane negates every distance exactly, so the walk classifies as with the stored
      // plane and its children swapped.
      out.plane = planeIndexOf(node.planeIndex) < planes.size() ? getPlane(node.planeIndex) : PlaneF(0, 0, 0, 0);
      // The back child goes in slot 0 and the front child in slot 1. Code that picks a slot by the
      // side of the plane depends on this order.
      out.children[0] = child(node.backIndex);
      out.children[1] = child(node.frontIndex);
      out.planeIndex = node.planeIndex;
      out.unused = 0;
   }
}

// Builds the tables that are computed rather than taken as given. The loaded tables must have
// passed validate() first, since they are indexed here without range tests and the passes over the
// tree rely on children following their parents.
void Interior::buildDerivedTables()
{
   buildRayNodes();
   // Zone planes: each zone's surface planes once, ascending.
   zonePlanes.clear();
   Vector<U8> seen;
   seen.setSize(planes.size());
   for (InteriorZone& zone : zones)
   {
      // The marks are cleared for each zone, so a plane used by several zones is listed under each
      // of them.
      std::memset(seen.address(), 0, seen.size());
      // Marking removes repeats, and the scan afterwards yields ascending order: surfaces on
      // planes 7, 3 and 7 give the list 3, 7 with a count of 2.
      for (U32 k = 0; k < zone.surfaceCount; k++)
         seen[planeIndexOf(surfaces[zoneSurfaces[zone.surfaceStart + k]].planeIndex)] = 1;
      zone.planeStart = zonePlanes.size();
      for (U32 p = 0; p < seen.size(); p++)
         if (seen[p])
            zonePlanes.push_back(U16(p));
      zone.planeCount = U16(zonePlanes.size() - zone.planeStart);
   }

   // Terminal zones. Children follow their parents (validated), so one pass from the back gives
   // every subtree's single zone (-1 solid, -2 several) before its parent needs it.
   constexpr S32 Solid = -1, Mixed = -2;
   Vector<S32> subtree;
   subtree.setSize(bspNodes.size());
   auto childValue = [&](U32 child) -> S32
   {
      if (!isBSPLeafIndex(child))
         return subtree[child];
      return isBSPSolidLeaf(child) ? Solid : S32(getBSPLeafNumber(child));
   };
   // Counts down from the last node to 0. The test comes before the decrement, so the unsigned
   // index does not wrap into the body and an empty tree is skipped.
   for (U32 i = bspNodes.size(); i-- > 0;)
   {
      const S32 front = childValue(bspNodes[i].frontIndex);
      const S32 back = childValue(bspNodes[i].backIndex);
      // Both sides must agree for a subtree to count as one zone. Zone 2 on both sides gives 2,
      // but zone 2 beside solid gives Mixed, as solid is a value of its own.
      subtree[i] = front == back ? front : Mixed;
      // Zero means not terminal. It has to be set on every node, because the marking pass below
      // does not reach the nodes under a terminal one.
      bspNodes[i].terminalZone = 0;
   }
   // Marking stops at the first node whose subtree is one zone; below it nothing is marked.
   Vector<U32> stack;
   if (!bspNodes.empty())
      stack.push_back(0);
   while (!stack.empty())
   {
      const U32 i = stack.last();
      stack.pop_back();
      InteriorBSPNode& node = bspNodes[i];
      if (subtree[i] != Mixed)
      {
         // Bit 15 marks the node as terminal and the rest is the zone, so zone 5 is stored as
         // 0x8005. An all-solid subtree is stored as 0xFFFF.
         node.terminalZone = subtree[i] == Solid ? 0xFFFF : U16(0x8000 | subtree[i]);
         continue;
      }
      // Leaves have no node to mark, so only inner children are pushed. The order of the two
      // pushes does not affect the result.
      if (!isBSPLeafIndex(node.backIndex))
         stack.push_back(node.backIndex);
      if (!isBSPLeafIndex(node.frontIndex))
         stack.push_back(node.frontIndex);
   }

   surfaceZone.setSize(surfaces.size());
   // Surfaces that no zone lists keep -1.
   for (S32& z : surfaceZone)
      z = -1;
   // The stored value is the zone number less one: zone 1 becomes 0, and zone 0 becomes -1, the
   // same as an unlisted surface. If two zones list a surface, the later zone wins.
   for (U32 i = 0; i < zones.size(); i++)
      for (U32 k = 0; k < zones[i].surfaceCount; k++)
         surfaceZone[zoneSurfaces[zones[i].surfaceStart + k]] = S32(i) - 1;
}

// Loads the textures, registers the light maps and makes the shared texture handles, once per
// interior. It returns false if a drawn material has no texture, and a later call then tries
// again.
bool Interior::prepareForRender(const char* path)
{
   if (preparedForRender)
      return true;
   AssertFatal(materialList, "Interior::prepareForRender: no material list");
   // Materials with these exact names are not loaded, so their lack of a texture does not make the
   // interior fail. The comparison is case-sensitive, and a null or empty name is skipped as well.
   static const char* const Untextured[] = { "NULL", "ORIGIN", "TRIGGER", "FORCEFIELD" };
   auto drawn = [](const char* name)
   {
      for (const char* hidden : Untextured)
         if (name && std::strcmp(name, hidden) == 0)
            return false;
      return name && *name;
   };
   // Texture type and clamping are set before the loads below.
   materialList->setTextureType(InteriorMipTexture);
   materialList->setClamp(false);
   bool loaded = true;
   for (U32 i = 0; i < materialList->size(); i++)
      if (drawn(materialList->getMaterialName(i)))
      {
         materialList->load(i, path);
         // A failure is remembered but the loop goes on, so every drawn material is still tried.
         loaded = loaded && bool(materialList->getMaterial(i));
      }
   // Meshes with their own list load it here. A texture missing from one of these does not affect
   // the result.
   for (ConstructorSimpleMesh* mesh : staticMeshes)
      if (mesh->materialList)
      {
         mesh->materialList->setTextureType(HeldMipTexture);
         mesh->materialList->setClamp(false);
         mesh->materialList->load(path);
      }
   // Returning before any handle is created with new means that a repeated call after a failure
   // does not leak them.
   if (!loaded)
      return false;

   InteriorLMManager::addInterior(lmHandle, lightMaps.size(), this);

   MaterialPropertyMap* properties = nullptr;
   Sim::findObject("MaterialPropertyMap", properties);
   // Both tables run parallel to the material list. A material without an environment map keeps a
   // null texture and factor 1, and envMapCount counts only those that have one.
   envMapTextures.setSize(materialList->size());
   envMapFactors.setSize(materialList->size());
   envMapCount = 0;
   for (U32 i = 0; i < materialList->size(); i++)
   {
      envMapTextures[i] = nullptr;
      envMapFactors[i] = 1.0f;
      const char* name = materialList->getMaterialName(i);
      // The property map is optional: if no such object is found, every material is treated as
      // having no entry.
      const MaterialPropertyMap::MapEntry* entry = properties && name ? properties->findEntry(name) : nullptr;
      if (!entry || !entry->environmentMap)
         continue;
      envMapTextures[i] = new TextureHandle(entry->environmentMap, HeldMipTexture, false);
      envMapFactors[i] = entry->environmentFactor;
      envMapCount++;
   }
   whiteAlphaTexture = new TextureHandle("common/lighting/whiteAlpha255", HeldMipTexture, false);
   whiteNoAlphaTexture = new TextureHandle("common/lighting/whiteNoAlpha", HeldMipTexture, false);
   lightFalloffTexture = new TextureHandle("common/lighting/lightFalloffMono", NoMipTexture, true);

   preparedForRender = true;
   // The mean over surfaces of texels per unit along s; no surfaces, no density.
   F64 density = 0;
   for (const InteriorSurface& s : surfaces)
   {
      const TextureHandle& texture = materialList->getMaterial(s.textureIndex);
      // The length of the s mapping normal is the texture repeats per unit, so times the width it
      // gives texels per unit: 0.25 x 128 = 32. A surface without a texture adds 0 but still
      // counts in the mean.
      density += texGens[s.texGenIndex].planeX.getNormal().len() * (texture ? F64(texture.getWidth()) : 0.0);
   }
   averageTexelDensity = surfaces.empty() ? 0.0f : F32(density / surfaces.size());
   return true;
}
