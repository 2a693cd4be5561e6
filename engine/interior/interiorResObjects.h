// The small records of an interior file: trigger volumes, moving-part paths, special nodes and
// game entities, with the key/value dictionary three of them carry.
#pragma once

#include "collision/polyhedron.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/point.h"
#include "math/quaternionF.h"

class Stream;

/// Key/value pairs kept whole (a stream string holds up to 255 characters).
class InteriorDictionary
{
public:
   struct Entry
   {
      StringTableEntry key;
      StringTableEntry value;
   };
   Vector<Entry> entries;

   bool read(Stream& stream);
   bool write(Stream& stream) const;
};

class InteriorTriggerRecord
{
public:
   char name[256] = {};
   StringTableEntry dataBlock;
   InteriorDictionary dictionary;
   Point3F offset = Point3F(0.0f);
   Polyhedron polyhedron;

   InteriorTriggerRecord();
   bool read(Stream& stream);
   bool write(Stream& stream) const;
};

class InteriorPathRecord
{
public:
   struct Waypoint
   {
      Point3F pos;
      QuaternionF rot;
      U32 msToNext;
      U32 smoothingType;
   };

   StringTableEntry name;
   StringTableEntry dataBlock;
   U32 interiorIndex = 0;
   U32 reservedWord = 0;
   Point3F offset = Point3F(0.0f);
   Vector<U32> triggerIndices;
   Vector<Waypoint> waypoints;
   U32 totalMS = 0;
   InteriorDictionary dictionary;

   InteriorPathRecord();
   bool read(Stream& stream);
   bool write(Stream& stream) const;
};

class InteriorSpecNodeRecord
{
public:
   StringTableEntry name;
   Point3F position = Point3F(0.0f);

   InteriorSpecNodeRecord();
   bool read(Stream& stream);
   bool write(Stream& stream) const;
};

class InteriorGameEntRecord
{
public:
   StringTableEntry dataBlock;
   StringTableEntry gameClass;
   Point3F position = Point3F(0.0f);
   InteriorDictionary dictionary;

   InteriorGameEntRecord();
   bool read(Stream& stream);
   bool write(Stream& stream) const;
};

/// A U32 count that the stream can hold: each element takes at least minBytes of what is left.
/// False, without a message, for a count past that or past a fixed ceiling (`what` names the table).
bool interiorCountFits(Stream& stream, U32 count, U32 minBytes, const char* what);
