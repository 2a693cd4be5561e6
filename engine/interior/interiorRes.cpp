// The ".dif" file.
//
// Layout (little-endian; counts U32):
//   #  item                     form
//   1  file version             U32, 44
//   2  preview flag             U8; non-zero: a PNG follows
//   3  detail levels            count, interior streams
//   4  sub-object interiors     count, interior streams
//   5  triggers                 count, trigger records
//   6  path records             count, path records
//   7  force fields             count, force-field records
//   8  special nodes            count, special-node records
//   9  vehicle-collision marker U32; 1: the vehicle block of detail level 0 follows (when there
//                               is a detail level)
//   10 game-entity marker       U32; 2: items 11 and 12 follow, anything else ends the file
//   11 game entities            count, game-entity records
//   12 trailing word            U32 0
//
// Every failure is a refused file, reported only where the format names a message (an error, not
// an assertion): a file comes from a server, and no file may stop the program.
#include "interior/interiorRes.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interiorResObjects.h"

namespace
{
   bool ok(Stream& stream)
   {
      return stream.getStatus() == Stream::StreamOk;
   }

   /// Reads a counted list of records, each allocated before it is read; the message names the
   /// first record that does not read. The list grows a record at a time: a count past the file's
   /// end must not allocate the whole count up front.
   template <class T> bool readList(Stream& stream, Vector<T*>& list, const char* message)
   {
      U32 n = 0;
      stream.read(&n);
      list.clear();
      for (U32 i = 0; i < n; i++)
      {
         list.push_back(new T);
         if (!list[i]->read(stream) || !ok(stream))
         {
            Con::errorf(message, i);
            return false;
         }
      }
      return true;
   }

   template <class T> bool writeList(Stream& stream, const Vector<T*>& list)
   {
      bool all = stream.write(U32(list.size()));
      for (const T* entry : list)
         all = all && entry->write(stream);
      return all;
   }

   template <class T> void deleteAll(Vector<T*>& list)
   {
      for (T* entry : list)
         delete entry;
      list.clear();
   }
}

InteriorResource::~InteriorResource()
{
   deleteAll(detailLevels);
   deleteAll(subObjects);
   deleteAll(triggers);
   deleteAll(pathRecords);
   deleteAll(forceFields);
   deleteAll(specNodes);
   deleteAll(gameEnts);
   delete previewBitmap;
   previewBitmap = nullptr;
}

bool InteriorResource::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version) || version != FileVersion)
   {
      Con::errorf("InteriorResource::read: incompatible file version found.");
      return false;
   }
   U8 preview = 0;
   stream.read(&preview);
   if (preview != 0)
   {
      // The full read does not keep the preview; the rest of the file follows it.
      GBitmap discarded;
      // Refused silently: past a damaged picture the rest of the file cannot be found.
      if (!discarded.readPNG(stream))
         return false;
   }
   if (!readList(stream, detailLevels, "Unable to read detail level %d in interior resource") ||
       !readList(stream, subObjects, "Unable to read subobject %d in interior resource") ||
       !readList(stream, triggers, "Unable to read trigger %d in interior resource") ||
       !readList(stream, pathRecords, "Unable to read child %d in interior resource") ||
       !readList(stream, forceFields, "Unable to read field %d in interior resource") ||
       !readList(stream, specNodes, "Unable to read SpecNode %d in interior resource"))
      return false;

   U32 vehicleMarker = 0;
   stream.read(&vehicleMarker);
   // Refused silently: a damaged block's indices would be followed past their tables in collisions.
   if (vehicleMarker == 1 && !detailLevels.empty() && !detailLevels[0]->readVehicleCollision(stream))
      return false;

   // Records name sub-objects and triggers by index.
   for (U32 i = 0; i < pathRecords.size(); i++)
   {
      bool inRange = pathRecords[i]->interiorIndex < subObjects.size();
      for (U32 t : pathRecords[i]->triggerIndices)
         inRange = inRange && t < triggers.size();
      // Refused silently: a placed copy would index past the sub-objects or triggers.
      if (!inRange)
         return false;
   }

   U32 entityMarker = 0;
   stream.read(&entityMarker);
   if (entityMarker != 2)
      return ok(stream);
   if (!readList(stream, gameEnts, "Unable to read game entity %d in interior resource"))
      return false;
   U32 trailing = 0;
   stream.read(&trailing);
   return ok(stream);
}

bool InteriorResource::write(Stream& stream) const
{
   bool all = stream.write(FileVersion) && stream.write(U8(0)) && stream.write(U32(detailLevels.size()));
   for (const Interior* level : detailLevels)
      all = all && level->write(stream);
   all = all && stream.write(U32(subObjects.size()));
   for (const Interior* sub : subObjects)
      all = all && sub->write(stream);
   all = all && writeList(stream, triggers) && writeList(stream, pathRecords) && writeList(stream, forceFields) &&
         writeList(stream, specNodes) && stream.write(U32(1));
   if (!detailLevels.empty())
      all = all && detailLevels[0]->writeVehicleCollision(stream);
   if (gameEnts.empty())
      return all && stream.write(U32(0));
   return all && stream.write(U32(2)) && writeList(stream, gameEnts) && stream.write(U32(0));
}

ResourceInstance* createInteriorResource(Stream* stream)
{
   InteriorResource* resource = new InteriorResource;
   if (stream && resource->read(*stream))
      return resource;
   delete resource;
   return nullptr;
}

void installInteriorResource()
{
   AssertFatal(gResourceManager, "installInteriorResource: no resource manager");
   gResourceManager->registerExtension(".dif", createInteriorResource);
}
