// The records of an interior file.
//
// Stream strings are a U8 length and that many characters; Point3F is 3 F32, PlaneF 4 F32.
//   dictionary      U32 n, n x {string key, string value}
//   trigger         string name, string dataBlock, dictionary, U32 n points x Point3F,
//                   U32 n planes x PlaneF, U32 n edges x 4 U32 (face, face, vertex, vertex),
//                   Point3F offset
//   path record     string name, string dataBlock, U32 interiorIndex, Point3F offset, dictionary,
//                   U32 n trigger indices x U32, U32 n waypoints x {Point3F, 4 F32 rotation
//                   x y z w, U32 msToNext, U32 smoothingType}, U32 totalMS
//   special node    string name, Point3F position
//   game entity     string dataBlock, string gameClass, Point3F position, dictionary
#include "interior/interiorResObjects.h"

#include "core/stream.h"

namespace
{
   constexpr U32 MaxRecordCount = 1u << 20;

   bool objectStreamOk(Stream& stream)
   {
      return stream.getStatus() == Stream::StreamOk;
   }

   void readPoint(Stream& s, Point3F& p)
   {
      s.read(&p.x), s.read(&p.y), s.read(&p.z);
   }
   bool writePoint(Stream& s, const Point3F& p)
   {
      return s.write(p.x) && s.write(p.y) && s.write(p.z);
   }

   StringTableEntry readName(Stream& s)
   {
      return s.readSTString(true);
   }
}

bool interiorCountFits(Stream& stream, U32 count, U32 minBytes, const char*)
{
   if (!objectStreamOk(stream))
      return false;
   // A count past the stream's end is a short stream, refused silently before anything is allocated.
   const U32 left = stream.getStreamSize() - stream.getPosition();
   return count <= MaxRecordCount && U64(count) * minBytes <= left;
}

bool InteriorDictionary::read(Stream& stream)
{
   entries.clear();
   U32 n = 0;
   stream.read(&n);
   if (!interiorCountFits(stream, n, 2, "dictionary entries"))
      return false;
   entries.setSize(n);
   for (Entry& e : entries)
   {
      e.key = readName(stream);
      e.value = readName(stream);
   }
   return objectStreamOk(stream);
}

bool InteriorDictionary::write(Stream& stream) const
{
   if (!stream.write(U32(entries.size())))
      return false;
   for (const Entry& e : entries)
   {
      stream.writeString(e.key, 255);
      stream.writeString(e.value, 255);
   }
   return stream.getStatus() != Stream::StreamIOError;
}

InteriorTriggerRecord::InteriorTriggerRecord() : dataBlock(gStringTable->insert(""))
{
}

bool InteriorTriggerRecord::read(Stream& stream)
{
   stream.readString(name);
   dataBlock = readName(stream);
   if (!dictionary.read(stream))
      return false;
   U32 n = 0;
   stream.read(&n);
   if (!interiorCountFits(stream, n, 12, "trigger points"))
      return false;
   polyhedron.pointList.setSize(n);
   for (Point3F& p : polyhedron.pointList)
      readPoint(stream, p);
   stream.read(&n);
   if (!interiorCountFits(stream, n, 16, "trigger planes"))
      return false;
   polyhedron.planeList.setSize(n);
   for (PlaneF& p : polyhedron.planeList)
      stream.read(&p.x), stream.read(&p.y), stream.read(&p.z), stream.read(&p.d);
   stream.read(&n);
   if (!interiorCountFits(stream, n, 16, "trigger edges"))
      return false;
   polyhedron.edgeList.setSize(n);
   for (Polyhedron::Edge& e : polyhedron.edgeList)
      stream.read(&e.face[0]), stream.read(&e.face[1]), stream.read(&e.vertex[0]), stream.read(&e.vertex[1]);
   readPoint(stream, offset);
   if (!objectStreamOk(stream))
      return false;
   // Refused silently: the volume is walked by its edges, and an edge outside its tables reads past them.
   for (const Polyhedron::Edge& e : polyhedron.edgeList)
      if (e.face[0] >= polyhedron.planeList.size() || e.face[1] >= polyhedron.planeList.size() ||
          e.vertex[0] >= polyhedron.pointList.size() || e.vertex[1] >= polyhedron.pointList.size())
         return false;
   return true;
}

bool InteriorTriggerRecord::write(Stream& stream) const
{
   stream.writeString(name, 255);
   stream.writeString(dataBlock, 255);
   bool all = dictionary.write(stream) && stream.write(U32(polyhedron.pointList.size()));
   for (const Point3F& p : polyhedron.pointList)
      all = all && writePoint(stream, p);
   all = all && stream.write(U32(polyhedron.planeList.size()));
   for (const PlaneF& p : polyhedron.planeList)
      all = all && stream.write(p.x) && stream.write(p.y) && stream.write(p.z) && stream.write(p.d);
   all = all && stream.write(U32(polyhedron.edgeList.size()));
   for (const Polyhedron::Edge& e : polyhedron.edgeList)
      all = all && stream.write(e.face[0]) && stream.write(e.face[1]) && stream.write(e.vertex[0]) &&
            stream.write(e.vertex[1]);
   return all && writePoint(stream, offset);
}

InteriorPathRecord::InteriorPathRecord() : name(gStringTable->insert("")), dataBlock(gStringTable->insert(""))
{
}

bool InteriorPathRecord::read(Stream& stream)
{
   name = readName(stream);
   dataBlock = readName(stream);
   stream.read(&interiorIndex);
   reservedWord = 0;
   readPoint(stream, offset);
   if (!dictionary.read(stream))
      return false;
   U32 n = 0;
   stream.read(&n);
   if (!interiorCountFits(stream, n, 4, "path trigger indices"))
      return false;
   triggerIndices.setSize(n);
   for (U32& t : triggerIndices)
      stream.read(&t);
   stream.read(&n);
   if (!interiorCountFits(stream, n, 36, "waypoints"))
      return false;
   waypoints.setSize(n);
   for (Waypoint& w : waypoints)
   {
      readPoint(stream, w.pos);
      stream.read(&w.rot.x), stream.read(&w.rot.y), stream.read(&w.rot.z), stream.read(&w.rot.w);
      stream.read(&w.msToNext), stream.read(&w.smoothingType);
   }
   stream.read(&totalMS);
   return objectStreamOk(stream);
}

bool InteriorPathRecord::write(Stream& stream) const
{
   stream.writeString(name, 255);
   stream.writeString(dataBlock, 255);
   bool all = stream.write(interiorIndex) && writePoint(stream, offset) && dictionary.write(stream) &&
              stream.write(U32(triggerIndices.size()));
   for (U32 t : triggerIndices)
      all = all && stream.write(t);
   all = all && stream.write(U32(waypoints.size()));
   for (const Waypoint& w : waypoints)
      all = all && writePoint(stream, w.pos) && stream.write(w.rot.x) && stream.write(w.rot.y) &&
            stream.write(w.rot.z) && stream.write(w.rot.w) && stream.write(w.msToNext) && stream.write(w.smoothingType);
   return all && stream.write(totalMS);
}

InteriorSpecNodeRecord::InteriorSpecNodeRecord() : name(gStringTable->insert(""))
{
}

bool InteriorSpecNodeRecord::read(Stream& stream)
{
   name = readName(stream);
   readPoint(stream, position);
   return objectStreamOk(stream);
}

bool InteriorSpecNodeRecord::write(Stream& stream) const
{
   stream.writeString(name, 255);
   return writePoint(stream, position);
}

InteriorGameEntRecord::InteriorGameEntRecord()
   : dataBlock(gStringTable->insert("")), gameClass(gStringTable->insert(""))
{
}

bool InteriorGameEntRecord::read(Stream& stream)
{
   dataBlock = readName(stream);
   gameClass = readName(stream);
   readPoint(stream, position);
   return dictionary.read(stream);
}

bool InteriorGameEntRecord::write(Stream& stream) const
{
   stream.writeString(dataBlock, 255);
   stream.writeString(gameClass, 255);
   return writePoint(stream, position) && dictionary.write(stream);
}
