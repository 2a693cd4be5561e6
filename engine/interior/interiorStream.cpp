// The interior stream: one detail level, read and written through one description of its layout.
//
// Layout (little-endian; "n x" is a U32 count, then that many elements; v is the version word):
//   #  item                      form
//   1  version                   U32 v, at most 14
//   2  detail level              U32
//   3  minimum pixels            U32
//   4  bounding box              3 F32 min, 3 F32 max
//   5  bounding sphere           3 F32 centre, F32 radius
//   6  has alarm state           U8
//   7  light-state entries       U32
//   8  normal table              n x 3 F32
//   9  planes                    n x {U16 normal index, F32 d}
//   10 points                    n x 3 F32
//   11 point flags               n x U8
//   12 texture mappings          n x {4 F32 planeX, 4 F32 planeY}
//   13 BSP nodes                 n x {U16 plane, front, back}; children U32 when v >= 14, else U16
//   14 solid leaves              n x {U32 start, U16 count}
//   15 material list             the material list's stream form
//   16 windings                  n x U32
//   17 winding ranges            n x {U32 start, U32 count}
//   18 edges                     v >= 12: n x 4 S32
//   19 zones                     n x {U16 portalStart, U16 portalCount, U32 surfaceStart,
//                                U16 surfaceCount, v >= 12: U32 meshStart, U32 meshCount; U16 flags}
//   20 zone surfaces             n x U16
//   21 zone static meshes        v >= 12: n x U32
//   22 zone portal list          n x U16
//   23 portals                   n x {U16 plane, U16 triFanCount, U32 triFanStart, U16 front, U16 back}
//   24 surfaces                  n x surface (below)
//   25 normal light-map indices  n x (U32 when v >= 13, else U8)
//   26 alarm light-map indices   n x (U32 when v >= 13, else U8)
//   27 null surfaces             n x {U32 start, U16 plane, U8 flags, count U32 when v >= 13, else U8}
//   28 light maps                n x {PNG; v = 1 or v >= 12: a second PNG, discarded; U8 keep}
//   29 solid-leaf surfaces       n x U32
//   30 animated lights           n x {U32 nameIndex, U32 stateIndex, U16 stateCount, U16 flags, U32 duration}
//   31 light states              n x {3 U8 colour, U32 activeTime, U32 dataIndex, U16 dataCount}
//   32 state data                n x {U32 surface, U32 mapIndex, U16 lightStateIndex}
//   33 state data buffer         U32 n, U32 reserved 0, n x U8
//   34 name buffer               n x U8
//   35 sub-objects               n x {U32 kind key, body} (interiorSubObject.cpp)
//   36 hulls                     n x hull (below)
//   37-44 hull tables            feature strings U8, indices U32, plane indices U16, feature-string
//                                indices U32, surface indices U32, poly-list planes U16, poly-list
//                                points U32, poly-list strings U8; each n x
//   45 coordinate bins           256 x {U32 start, U32 count}, no count word
//   46 coordinate-bin indices    n x U16
//   47 coordinate-bin mode       U32
//   48 base ambient              4 U8
//   49 alarm ambient             4 U8
//   50 static meshes             v >= 10: n x static mesh (constructorSimpleMesh.cpp)
//   51 lighting-pack data        v >= 11: n x 3 F32 normals, n x 3 S32 tex matrices, n x U32
//   52 old reserved words        v < 10: U32 0; v < 11: two U32 0
//   53 extension                 U32 marker; 1: U32 extensionValue, U32 0
//
// Surface: U32 windingStart, windingCount (U32 when v >= 13, else U8), U16 plane, U16 texture,
// U32 texGen, U8 flags, U32 fanMask, light-map mapping, U16 lightCount, U32 lightStateInfoStart,
// map offset x, y and size x, y (U32 each when v >= 13, else U8), v = 1 or v >= 12: U8 reserved.
// Light-map mapping: U16 code (bits 13-15 axis pair, 6-11 shiftS, 0-5 shiftT), F32 dX, F32 dY.
// Hull: U32 hullStart, U16 hullCount, 6 F32 bounds (min x, max x, min y, max y, min z, max z),
// U32 surfaceStart, U16 surfaceCount, U32 planeStart, U32 poly-list plane, point and string
// starts, v >= 12 (not in the vehicle block): U8 staticMesh.
//
// Vehicle-collision block: U32 version, then hulls, feature strings, hull indices, hull plane
// indices, feature-string indices, hull surface indices, poly-list planes, points and strings,
// null surfaces (U32 counts), points (3 F32), planes (4 F32), windings, winding ranges.
#include "interior/interior.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interiorSubObject.h"

namespace
{
   /// No table holds more entries than this, whatever the stream is long.
   constexpr U32 MaxTableCount = 1u << 24;

   /// Reads or writes the stream through one description. Reading fills the interior; writing
   /// reads from it. A refusal sets `failed`; the stream status covers short streams.
   struct StreamIO
   {
      Stream& stream;
      bool reading;
      U32 version;
      bool failed = false;

      /// A writer that fills its stream exactly may leave it at its end: a writer goes by its writes.
      bool good() const { return !failed && (!reading || stream.getStatus() == Stream::StreamOk); }

      /// Reading fails without a message; a writer says why it stopped.
      void fail(const char* message)
      {
         if (!failed && !reading)
            Con::errorf("Interior: %s", message);
         failed = true;
      }

      /// A value stored as Wire and kept as T; the writer refuses values the wire cannot hold.
      template <class Wire, class T> void as(T& value)
      {
         if (reading)
         {
            Wire wire{};
            stream.read(&wire);
            value = T(wire);
            return;
         }
         if constexpr (std::is_integral_v<Wire> && std::is_integral_v<T>)
            if (value > T(std::numeric_limits<Wire>::max()))
               fail("a value does not fit its field at this stream version");
         if (!stream.write(Wire(value)))
            failed = true;
      }
      template <class T> void field(T& value) { as<T>(value); }
      void flag(bool& value)
      {
         U8 byte = value ? 1 : 0;
         field(byte);
         value = byte != 0;
      }
      void point(Point3F& p) { field(p.x), field(p.y), field(p.z); }
      void plane(PlaneF& p) { field(p.x), field(p.y), field(p.z), field(p.d); }
      void color(ColorF& c)
      {
         if (reading)
            stream.read(&c);
         else if (!stream.write(c))
            failed = true;
      }

      /// A count word: bounded by the bytes left (each element takes at least minBytes).
      bool count(U32& n, U32 minBytes)
      {
         field(n);
         if (!reading || !good())
            return good();
         const U32 left = stream.getStreamSize() - stream.getPosition();
         // A count past the stream's end is a short stream: refused before anything is allocated.
         if (n > MaxTableCount || U64(n) * minBytes > left)
         {
            failed = true;
            return false;
         }
         return true;
      }

      template <class T, class Fn> void table(Vector<T>& v, U32 minBytes, Fn&& element)
      {
         if (!good())
            return;
         U32 n = v.size();
         if (!count(n, minBytes))
            return;
         if (reading)
            v.setSize(n);
         for (U32 i = 0; i < n && good(); i++)
            element(v[i]);
      }
      template <class Wire, class T> void scalarsAs(Vector<T>& v)
      {
         table(v, sizeof(Wire), [&](T& e) { as<Wire>(e); });
      }
      template <class T> void scalars(Vector<T>& v) { scalarsAs<T>(v); }
   };

   void lmTexGen(StreamIO& io, InteriorTexGen& g)
   {
      if (io.reading)
      {
         if (!Interior::readLMapTG(io.stream, g.planeX, g.planeY))
            io.failed = true;
      }
      else if (!Interior::writeLMapTG(io.stream, g.planeX, g.planeY))
         io.failed = true;
   }

   /// U32 from version 13 on, a byte before.
   template <class T> void wideField(StreamIO& io, T& value)
   {
      if (io.version >= 13)
         io.as<U32>(value);
      else
         io.as<U8>(value);
   }

   void surface(StreamIO& io, InteriorSurface& s, InteriorTexGen& lm)
   {
      io.field(s.windingStart);
      wideField(io, s.windingCount);
      io.field(s.planeIndex);
      io.field(s.textureIndex);
      io.field(s.texGenIndex);
      io.field(s.surfaceFlags);
      io.field(s.fanMask);
      lmTexGen(io, lm);
      io.field(s.lightCount);
      io.field(s.lightStateInfoStart);
      wideField(io, s.mapOffsetX);
      wideField(io, s.mapOffsetY);
      wideField(io, s.mapSizeX);
      wideField(io, s.mapSizeY);
      if (io.version == 1 || io.version >= 12)
         io.field(s.reservedFlag);
      else if (io.reading)
         s.reservedFlag = 0;
   }

   void nullSurface(StreamIO& io, InteriorNullSurface& s, bool wideCount)
   {
      io.field(s.windingStart);
      io.field(s.planeIndex);
      io.field(s.surfaceFlags);
      if (wideCount)
         io.as<U32>(s.windingCount);
      else
         io.as<U8>(s.windingCount);
   }

   void hull(StreamIO& io, InteriorHull& h, bool withStaticMesh)
   {
      io.field(h.hullStart);
      io.field(h.hullCount);
      io.field(h.minX), io.field(h.maxX), io.field(h.minY), io.field(h.maxY), io.field(h.minZ), io.field(h.maxZ);
      io.field(h.surfaceStart);
      io.field(h.surfaceCount);
      io.field(h.planeStart);
      io.field(h.polyListPlaneStart);
      io.field(h.polyListPointStart);
      io.field(h.polyListStringStart);
      if (withStaticMesh)
         io.flag(h.staticMesh);
      else if (io.reading)
         h.staticMesh = false;
      if (io.reading)
         h.searchTag = 0;
   }

   void windingRange(StreamIO& io, InteriorWindingRange& r)
   {
      io.field(r.windingStart), io.field(r.windingCount);
   }

   void interiorPoint(StreamIO& io, InteriorPoint& p)
   {
      io.field(p.x), io.field(p.y), io.field(p.z);
      if (io.reading)
         p.fogCoord = 0;
   }

   /// Items 8 and 9: the writer stores each plane's normal in the table once.
   void planeTables(StreamIO& io, Vector<PlaneF>& planes)
   {
      Vector<Point3F> normalTable;
      if (!io.reading)
      {
         if (planes.size() > 0x10000)
            return io.fail("more planes than a normal index can name");
         normalTable.reserve(planes.size());
         for (const PlaneF& p : planes)
            normalTable.push_back(p.getNormal());
      }
      io.table(normalTable, 12, [&](Point3F& n) { io.point(n); });
      U32 index = 0;
      io.table(planes, 6,
               [&](PlaneF& p)
               {
                  U16 normalIndex = U16(index++);
                  io.field(normalIndex);
                  io.field(p.d);
                  if (!io.reading)
                     return;
                  // Refused: a normal index past the table would be read past it.
                  if (normalIndex >= normalTable.size())
                     return io.fail("a plane names a normal outside the normal table");
                  p.x = normalTable[normalIndex].x, p.y = normalTable[normalIndex].y, p.z = normalTable[normalIndex].z;
               });
   }

   /// A BSP child in the encoding of the stream version being written.
   U32 encodeChild(const Interior& in, U32 child, U32 version, bool& fits)
   {
      const bool leaf = in.isBSPLeafIndex(child);
      const bool solid = leaf && in.isBSPSolidLeaf(child);
      const U32 number = leaf ? in.getBSPLeafNumber(child) : child;
      if (version >= 14)
         return leaf ? 0x80000 | (solid ? 0x40000 : 0) | number : number;
      fits = fits && number <= (leaf ? 0x3FFFu : 0x7FFFu);
      return leaf ? 0x8000 | (solid ? 0x4000 : 0) | (number & 0x3FFF) : number;
   }

   void bspNode(StreamIO& io, const Interior& in, InteriorBSPNode& n)
   {
      io.field(n.planeIndex);
      U32 front = n.frontIndex, back = n.backIndex;
      if (!io.reading)
      {
         bool fits = true;
         front = encodeChild(in, front, io.version, fits);
         back = encodeChild(in, back, io.version, fits);
         if (!fits)
            return io.fail("a BSP child does not fit the older stream version.");
      }
      if (io.version >= 14)
         io.field(front), io.field(back);
      else
         io.as<U16>(front), io.as<U16>(back);
      if (io.reading)
         n.frontIndex = front, n.backIndex = back, n.terminalZone = 0;
   }

   void zone(StreamIO& io, InteriorZone& z)
   {
      io.field(z.portalStart);
      io.field(z.portalCount);
      io.field(z.surfaceStart);
      io.field(z.surfaceCount);
      if (io.version >= 12)
         io.field(z.staticMeshStart), io.field(z.staticMeshCount);
      else if (io.reading)
         z.staticMeshStart = z.staticMeshCount = 0;
      io.field(z.flags);
      if (io.reading)
         z.zoneId = 0, z.planeStart = 0, z.planeCount = 0;
   }

   void lightMaps(StreamIO& io, Interior& in)
   {
      if (!io.good())
         return;
      // A PNG is at least its signature and three chunks.
      U32 n = in.lightMaps.size();
      if (!io.count(n, 8 + 3 * 12 + 1))
         return;
      const bool secondPicture = io.version == 1 || io.version >= 12;
      if (io.reading)
      {
         in.lightMaps.setSize(n);
         in.lightDirMaps.setSize(n);
         in.lightMapKeep.setSize(n);
         for (U32 i = 0; i < n; i++)
            in.lightMaps[i] = in.lightDirMaps[i] = nullptr, in.lightMapKeep[i] = false;
      }
      for (U32 i = 0; i < n && io.good(); i++)
      {
         if (io.reading)
         {
            in.lightMaps[i] = new GBitmap;
            GBitmap discarded;
            // Refused, not left empty: after a failed picture every later item would be read from the wrong bytes.
            if (!in.lightMaps[i]->readPNG(io.stream) || (secondPicture && !discarded.readPNG(io.stream)))
               return io.fail("a light map is not a readable PNG.");
         }
         else
         {
            if (!in.lightMaps[i] || !in.lightMaps[i]->writePNG(io.stream))
               return io.fail("a light map could not be written.");
            // The second picture is read and discarded: the smallest picture stands in for it.
            if (secondPicture && !GBitmap(1, 1).writePNG(io.stream))
               return io.fail("a light map could not be written.");
         }
         bool keep = in.lightMapKeep[i];
         io.flag(keep);
         in.lightMapKeep[i] = keep;
      }
   }

   /// Each sub-object is its kind key and body (interiorSubObject.cpp).
   void subObjects(StreamIO& io, Interior& in)
   {
      if (!io.good())
         return;
      U32 n = in.subObjects.size();
      // The smallest record: a key and a mirror's eight words.
      if (!io.count(n, 4 + 8 * 4))
         return;
      if (!io.reading)
      {
         for (const InteriorSubObject* object : in.subObjects)
            if (!object->writeSubObject(io.stream))
               return io.fail("a sub-object could not be written.");
         return;
      }
      for (InteriorSubObject* object : in.subObjects)
         delete object;
      in.subObjects.clear();
      for (U32 i = 0; i < n && io.good(); i++)
      {
         InteriorSubObject* object = InteriorSubObject::readSubObject(io.stream);
         if (!object)
            return io.fail("a sub-object could not be read.");
         in.subObjects.push_back(object);
      }
   }

   /// Each mesh is made reset before it is read.
   void staticMeshes(StreamIO& io, Interior& in)
   {
      if (!io.good())
         return;
      U32 n = in.staticMeshes.size();
      // The smallest record: six empty tables, two flags, a texture count, bounds, matrix, scale.
      if (!io.count(n, 6 * 4 + 1 + 4 + 2 + 24 + 64 + 12))
         return;
      if (io.reading)
      {
         in.staticMeshes.setSize(n);
         for (ConstructorSimpleMesh*& mesh : in.staticMeshes)
            mesh = nullptr;
      }
      for (U32 i = 0; i < n && io.good(); i++)
      {
         if (io.reading)
         {
            in.staticMeshes[i] = new ConstructorSimpleMesh;
            if (!in.staticMeshes[i]->read(io.stream))
               return io.fail("a static mesh is damaged.");
         }
         else if (!in.staticMeshes[i]->write(io.stream))
            return io.fail("a static mesh could not be written.");
      }
   }

   /// A word that must be zero.
   void zeroWord(StreamIO& io)
   {
      U32 word = 0;
      io.field(word);
      if (io.reading && io.good() && word != 0)
         io.fail("a reserved word is not zero.");
   }

   void transfer(StreamIO& io, Interior& in)
   {
      io.field(in.detailLevel);
      io.field(in.minPixels);
      io.point(in.boundingBox.min), io.point(in.boundingBox.max);
      io.point(in.boundingSphere.center), io.field(in.boundingSphere.radius);
      io.flag(in.hasAlarmState);
      io.field(in.numLightStateEntries);
      planeTables(io, in.planes);
      io.table(in.points, 12, [&](InteriorPoint& p) { interiorPoint(io, p); });
      io.scalars(in.pointFlags);
      io.table(in.texGens, 32, [&](InteriorTexGen& g) { io.plane(g.planeX), io.plane(g.planeY); });
      io.table(in.bspNodes, io.version >= 14 ? 10 : 6, [&](InteriorBSPNode& n) { bspNode(io, in, n); });
      io.table(in.bspSolidLeaves, 6, [&](InteriorSolidLeaf& l) { io.field(l.surfaceStart), io.field(l.surfaceCount); });

      if (io.good())
      {
         if (io.reading)
         {
            delete in.materialList;
            in.materialList = new MaterialList;
            if (!in.materialList->read(io.stream))
               io.fail("the material list is damaged.");
         }
         else if (!in.materialList || !in.materialList->write(io.stream))
            io.fail("the material list could not be written.");
      }

      io.scalars(in.windings);
      io.table(in.windingIndices, 8, [&](InteriorWindingRange& r) { windingRange(io, r); });
      if (io.version >= 12)
         io.table(in.edges, 16,
                  [&](InteriorEdge& e)
                  { io.field(e.vertexes[0]), io.field(e.vertexes[1]), io.field(e.faces[0]), io.field(e.faces[1]); });
      io.table(in.zones, io.version >= 12 ? 22 : 14, [&](InteriorZone& z) { zone(io, z); });
      io.scalars(in.zoneSurfaces);
      if (io.version >= 12)
         io.scalars(in.zoneStaticMeshes);
      io.scalars(in.zonePortalList);
      io.table(in.portals, 12,
               [&](InteriorPortal& p)
               {
                  io.field(p.planeIndex), io.field(p.triFanCount), io.field(p.triFanStart);
                  io.field(p.zoneFront), io.field(p.zoneBack);
               });

      if (io.reading)
         in.lmTexGens.clear();
      U32 surfaceIndex = 0;
      io.table(in.surfaces, io.version >= 13 ? 52 : 37,
               [&](InteriorSurface& s)
               {
                  if (io.reading)
                     in.lmTexGens.increment();
                  surface(io, s, in.lmTexGens[surfaceIndex++]);
               });
      if (io.version >= 13)
         io.scalarsAs<U32>(in.normalLMapIndices), io.scalarsAs<U32>(in.alarmLMapIndices);
      else
         io.scalarsAs<U8>(in.normalLMapIndices), io.scalarsAs<U8>(in.alarmLMapIndices);
      io.table(in.nullSurfaces, io.version >= 13 ? 11 : 8,
               [&](InteriorNullSurface& s) { nullSurface(io, s, io.version >= 13); });
      lightMaps(io, in);
      io.scalars(in.solidLeafSurfaces);

      if (io.reading)
         in.numTriggerableLights = 0;
      io.table(in.animatedLights, 16,
               [&](InteriorAnimLight& l)
               {
                  io.field(l.nameIndex), io.field(l.stateIndex), io.field(l.stateCount), io.field(l.flags),
                     io.field(l.duration);
                  if (io.reading && !(l.flags & 1))
                     in.numTriggerableLights++;
               });
      io.table(in.lightStates, 13,
               [&](InteriorLightState& s)
               {
                  io.field(s.red), io.field(s.green), io.field(s.blue);
                  io.field(s.activeTime), io.field(s.dataIndex), io.field(s.dataCount);
               });
      io.table(in.stateDatas, 10,
               [&](InteriorStateData& d)
               { io.field(d.surfaceIndex), io.field(d.mapIndex), io.field(d.lightStateIndex); });
      if (io.good())
      {
         // The state data buffer's count is followed by a reserved word before the bytes.
         U32 n = in.stateDataBuffer.size();
         U32 reserved = 0;
         if (io.count(n, 1))
         {
            io.field(reserved);
            if (io.reading)
               in.stateDataBuffer.setSize(n);
            if (io.good() && n != 0)
            {
               if (io.reading)
                  io.stream.read(n, in.stateDataBuffer.address());
               else if (!io.stream.write(n, in.stateDataBuffer.address()))
                  io.failed = true;
            }
         }
      }
      io.scalars(in.nameBuffer);
      subObjects(io, in);

      io.table(in.hulls, io.version >= 12 ? 55 : 54, [&](InteriorHull& h) { hull(io, h, io.version >= 12); });
      io.scalars(in.hullFeatureStrings);
      io.scalars(in.hullIndices);
      io.scalars(in.hullPlaneIndices);
      io.scalars(in.hullFeatureStringIndices);
      io.scalars(in.hullSurfaceIndices);
      io.scalars(in.polyListPlanes);
      io.scalars(in.polyListPoints);
      io.scalars(in.polyListStrings);
      for (InteriorCoordBin& bin : in.coordBins)
         io.field(bin.binStart), io.field(bin.binCount);
      io.scalars(in.coordBinIndices);
      io.field(in.coordBinMode);
      io.color(in.baseAmbient);
      io.color(in.alarmAmbient);

      if (io.version >= 10)
         staticMeshes(io, in);
      else if (!io.reading && !in.staticMeshes.empty())
         io.fail("static meshes need stream version 10 or later.");
      if (io.version >= 11)
      {
         io.table(in.normals, 12, [&](Point3F& n) { io.point(n); });
         io.table(in.texMatrices, 12, [&](InteriorTexMatrix& m) { io.field(m.T), io.field(m.N), io.field(m.B); });
         io.scalars(in.texMatIndices);
      }
      if (io.version < 10)
         zeroWord(io);
      if (io.version < 11)
         zeroWord(io), zeroWord(io);

      U32 marker = in.extensionValue != 0 ? 1 : 0;
      io.field(marker);
      if (io.reading)
         in.extensionValue = 0;
      if (marker == 1 && io.good())
      {
         io.field(in.extensionValue);
         zeroWord(io);
      }
   }

   void transferVehicle(StreamIO& io, Interior& in)
   {
      io.table(in.vehicleHulls, 54, [&](InteriorHull& h) { hull(io, h, false); });
      io.scalars(in.vehicleHullFeatureStrings);
      io.scalars(in.vehicleHullIndices);
      io.scalars(in.vehicleHullPlaneIndices);
      io.scalars(in.vehicleHullFeatureStringIndices);
      io.scalars(in.vehicleHullSurfaceIndices);
      io.scalars(in.vehiclePolyListPlanes);
      io.scalars(in.vehiclePolyListPoints);
      io.scalars(in.vehiclePolyListStrings);
      io.table(in.vehicleNullSurfaces, 11, [&](InteriorNullSurface& s) { nullSurface(io, s, true); });
      io.table(in.vehiclePoints, 12, [&](InteriorPoint& p) { interiorPoint(io, p); });
      io.table(in.vehiclePlanes, 16, [&](PlaneF& p) { io.plane(p); });
      io.scalars(in.vehicleWindings);
      io.table(in.vehicleWindingIndices, 8, [&](InteriorWindingRange& r) { windingRange(io, r); });
   }

   bool readVersion(Stream& stream, U32& version)
   {
      if (!stream.read(&version))
         return false;
      if (version > Interior::FileVersion)
      {
         Con::errorf("Interior::read: incompatible file version found.");
         return false;
      }
      return true;
   }
}

bool Interior::read(Stream& stream)
{
   U32 version = 0;
   const bool versionOk = stream.read(&version);
   fileVersion = version;
   if (!versionOk)
      return false;
   if (version > FileVersion)
   {
      Con::errorf("Interior::read: incompatible file version found.");
      return false;
   }
   StreamIO io{ stream, true, version };
   transfer(io, *this);
   if (!io.good() || !validate())
      return false;
   buildDerivedTables();
   return true;
}

bool Interior::write(Stream& stream, U32 version) const
{
   AssertFatal(version <= FileVersion, "Interior::write: no such stream version");
   if (lmTexGens.size() != surfaces.size() || lightMapKeep.size() != lightMaps.size())
      return false;
   StreamIO io{ stream, false, version };
   io.field(version);
   transfer(io, const_cast<Interior&>(*this));
   return io.good();
}

bool Interior::readVehicleCollision(Stream& stream)
{
   U32 version = 0;
   if (!readVersion(stream, version))
      return false;
   StreamIO io{ stream, true, version };
   transferVehicle(io, *this);
   // A damaged block fails here rather than later at its first use.
   return io.good() && validateVehicleCollision();
}

bool Interior::writeVehicleCollision(Stream& stream) const
{
   StreamIO io{ stream, false, FileVersion };
   U32 version = FileVersion;
   io.field(version);
   transferVehicle(io, const_cast<Interior&>(*this));
   return io.good();
}

bool Interior::readLMapTG(Stream& stream, PlaneF& planeX, PlaneF& planeY)
{
   U16 code = 0;
   F32 dX = 0, dY = 0;
   stream.read(&code);
   stream.read(&dX);
   stream.read(&dY);
   if (stream.getStatus() != Stream::StreamOk)
      return false;
   static const U8 axisPairs[6][2] = { { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 2 }, { 2, 0 }, { 2, 1 } };
   const U32 pair = code >> 13;
   if (pair >= 6)
   {
      // An error, not the fatal assertion: a damaged file's byte would end the program.
      Con::errorf("Invalid st coord encoding in Interior::readLMapTG");
      return false;
   }
   const U32 shiftS = (code >> 6) & 0x3F;
   const U32 shiftT = code & 0x3F;
   F32 sx[3] = { 0, 0, 0 }, tx[3] = { 0, 0, 0 };
   sx[axisPairs[pair][0]] = std::ldexp(1.0f, -S32(shiftS));
   tx[axisPairs[pair][1]] = std::ldexp(1.0f, -S32(shiftT));
   planeX.x = sx[0], planeX.y = sx[1], planeX.z = sx[2], planeX.d = dX;
   planeY.x = tx[0], planeY.y = tx[1], planeY.z = tx[2], planeY.d = dY;
   return true;
}

bool Interior::writeLMapTG(Stream& stream, const PlaneF& planeX, const PlaneF& planeY)
{
   // Each plane has one non-zero component, a power of two no larger than 1.
   auto axisAndShift = [](const PlaneF& p, U32& axis, U32& shift)
   {
      const F32 c[3] = { p.x, p.y, p.z };
      U32 nonZero = 0;
      for (U32 i = 0; i < 3; i++)
         if (c[i] != 0.0f)
            axis = i, nonZero++;
      if (nonZero != 1)
         return false;
      int exponent = 0;
      const F32 mantissa = std::frexp(c[axis], &exponent);
      if (mantissa != 0.5f || exponent > 1 || 1 - exponent > 63)
         return false;
      shift = U32(1 - exponent);
      return true;
   };
   U32 sAxis = 0, tAxis = 0, shiftS = 0, shiftT = 0;
   if (!axisAndShift(planeX, sAxis, shiftS) || !axisAndShift(planeY, tAxis, shiftT) || sAxis == tAxis)
   {
      AssertFatal(false, "Not a power of 2?  Something wrong");
      return false;
   }
   static const U8 pairOf[3][3] = { { 9, 0, 1 }, { 2, 9, 3 }, { 4, 5, 9 } };
   const U16 code = U16((pairOf[sAxis][tAxis] << 13) | (shiftS << 6) | shiftT);
   return stream.write(code) && stream.write(planeX.d) && stream.write(planeY.d);
}
