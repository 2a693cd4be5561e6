// Field reads and writes without an index, kept per object and field name.
#include "console/objects/simFieldCache.h"

#include "console/core/scriptNumbers.h"

alignas(64) SimFieldCache::Way SimFieldCache::smWays[1 << SimFieldCache::WayBits];

SimFieldCache::Way* SimFieldCache::find(SimObject* object, StringTableEntry name)
{
   // Read before anything is looked up: a change meanwhile leaves a generation that no longer matches.
   const U32 generation = Sim::getTableGeneration();
   if (Way* way = wayOf(object, name, generation))
      return way;
   Way& way = slotOf(object, name);
   // An object outside the id table may be destroyed, and another made at its address, without
   // the generation moving.
   if (!object->mInIdTable || !generation)
      return nullptr;
   const U32 flags = object->mFlags & CachedFlags;
   SimFieldDictionary* dictionary = object->mFieldDictionary;
   const AbstractClassRep::Field* field = (flags & SimObject::StaticFieldsWritable) ? object->findField(name) : nullptr;
   // Group markers and deprecated fields answer nothing, through the object's own path.
   if (field && field->type < 0)
      return nullptr;
   way.object = object;
   way.name = name;
   way.generation = generation;
   way.flags = flags;
   way.dictionary = dictionary;
   way.version = dictionary ? dictionary->getVersion() : 0;
   way.field = field;
   way.entry =
      !field && (flags & SimObject::DynamicFieldsWritable) && dictionary ? dictionary->findEntry(name) : nullptr;
   return &way;
}

SimFieldCache::FieldValue SimFieldCache::readRegistered(SimObject* object, const AbstractClassRep::Field& field)
{
   return { object->readRegisteredField(field, nullptr), 0, FieldValue::Unread };
}

SimFieldCache::FieldValue SimFieldCache::readFieldMissed(SimObject* object, StringTableEntry name)
{
   Way* way = find(object, name);
   if (!way)
      return { object->getDataField(name, nullptr), 0, FieldValue::Unread };
   if (way->field)
      return readRegistered(object, *way->field);
   SimFieldDictionary::Entry* entry = way->entry;
   if (!entry)
      return { "", 0, FieldValue::NotId };
   if (entry->idKind == FieldValue::Unread)
      entry->readKind();
   return { entry->text(), entry->idNumber, FieldValue::Kind(entry->idKind) };
}

void SimFieldCache::writeFieldIntMissed(SimObject* object, StringTableEntry name, S32 value)
{
   Way* way = find(object, name);
   if (way && way->entry)
   {
      SimFieldDictionary::replaceValueInt(way->entry, value);
      return;
   }
   char text[12];
   ScriptNumbers::formatInt(text, value);
   object->setDataField(name, nullptr, text);
}

void SimFieldCache::writeFieldMissed(SimObject* object, StringTableEntry name, const FieldValue& value)
{
   if (value.text[0])
   {
      Way* way = find(object, name);
      if (way && way->entry)
      {
         replaceValue(way->entry, value);
         return;
      }
   }
   object->setDataField(name, nullptr, value.text);
}
