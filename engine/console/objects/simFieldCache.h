// Field reads and writes without an index (`%obj.field`), kept per object and field name.
#pragma once

#include "console/objects/simBase.h"
#include "console/objects/simDictionary.h"

/// What SimObject::getDataField found for an object and a field name, kept while nothing it depends
/// on can have changed: the object is still the one registered under its id (the object system's
/// table generation), its field flags are the same, and its dynamic fields were neither added nor
/// removed (the dictionary and its version). A registered field keeps its record, and is read through
/// its console type and get hook every time; a dynamic field keeps its entry, whose value is read or
/// replaced in place. Anything else, and any object not in the id table, takes the object's own path.
/// Main thread only, as every script.
class SimFieldCache
{
public:
   typedef ConsoleObjectSystem::FieldValue FieldValue;

   /// SimObject::getDataField(name, null), with whether the text is an id's (known for dynamic fields).
   static FieldValue readField(SimObject* object, StringTableEntry name);
   /// SimObject::setDataField(name, null, value.text); a dynamic field keeps the value's kind.
   static void writeField(SimObject* object, StringTableEntry name, const FieldValue& value);
   /// writeField of "%d" of the value, made straight into an existing dynamic field's own buffer.
   static void writeFieldInt(SimObject* object, StringTableEntry name, S32 value);
   /// The entry of an existing dynamic field that writeField would replace in place (null when it
   /// would take the object's own path), for ConsoleObjectSystem::findFieldCell: the entry stays the
   /// field's while nothing a way depends on changes, and each of those moves the cell generation.
   static SimFieldDictionary::Entry* findCell(SimObject* object, StringTableEntry name)
   {
      Way* way = find(object, name);
      return way ? way->entry : nullptr;
   }

private:
   struct Way
   {
      SimObject* object;
      StringTableEntry name;
      U32 generation; ///< the table generation it was found at (0: empty)
      U32 flags;      ///< the object's field flags then
      SimFieldDictionary* dictionary;
      U32 version;                          ///< the dictionary's version then
      const AbstractClassRep::Field* field; ///< a registered field, or null
      SimFieldDictionary::Entry* entry;     ///< else the dynamic field's entry, or null: no such field
      U64 padding;                          ///< a way is 64 bytes, one cache line
   };
   static constexpr U32 WayBits = 8;
   static constexpr U32 CachedFlags = SimObject::StaticFieldsWritable | SimObject::DynamicFieldsWritable;
   alignas(64) static Way smWays[1 << WayBits];

   /// The one way object and name may be held in.
   static Way& slotOf(SimObject* object, StringTableEntry name);
   /// The way that holds object and name at that table generation, or null.
   static Way* wayOf(SimObject* object, StringTableEntry name, U32 generation);
   /// The way of object and name, filled for them when they were not held; null when the object
   /// cannot be kept.
   static Way* find(SimObject* object, StringTableEntry name);
   /// readField when the way was not held or the text not read yet.
   static FieldValue readFieldMissed(SimObject* object, StringTableEntry name);
   static FieldValue readRegistered(SimObject* object, const AbstractClassRep::Field& field);
   /// writeField when the way was not held.
   static void writeFieldMissed(SimObject* object, StringTableEntry name, const FieldValue& value);
   static void writeFieldIntMissed(SimObject* object, StringTableEntry name, S32 value);
   /// A new, non-empty value of a dynamic field, with its kind when known.
   static void replaceValue(SimFieldDictionary::Entry* entry, const FieldValue& value)
   {
      SimFieldDictionary::replaceValue(entry, value.text);
      if (value.kind != FieldValue::Unread)
      {
         entry->idKind = value.kind;
         entry->idNumber = value.id;
      }
   }
};

inline SimFieldCache::Way& SimFieldCache::slotOf(SimObject* object, StringTableEntry name)
{
   // The top bits of a product: large objects may lie whole pages apart.
   const U64 key = U64(reinterpret_cast<uintptr_t>(object) ^ reinterpret_cast<uintptr_t>(name));
   return smWays[(key * 0x9E3779B97F4A7C15ull) >> (64 - WayBits)];
}

inline SimFieldCache::Way* SimFieldCache::wayOf(SimObject* object, StringTableEntry name, U32 generation)
{
   Way& way = slotOf(object, name);
   SimFieldDictionary* dictionary = object->mFieldDictionary;
   if (way.object == object && way.name == name && way.generation == generation &&
       way.flags == (object->mFlags & CachedFlags) && way.dictionary == dictionary &&
       (!dictionary || way.version == dictionary->getVersion()))
      return &way;
   return nullptr;
}

inline SimFieldCache::FieldValue SimFieldCache::readField(SimObject* object, StringTableEntry name)
{
   // Read before anything is looked up: a change meanwhile leaves a generation that no longer matches.
   // A hit calls nothing but the registered field's reader, so it saves no registers.
   if (Way* way = wayOf(object, name, Sim::getTableGeneration()))
   {
      if (way->field)
         return readRegistered(object, *way->field);
      SimFieldDictionary::Entry* entry = way->entry;
      if (!entry)
         return { "", 0, FieldValue::NotId };
      if (entry->idKind != FieldValue::Unread)
         return { entry->text(), entry->idNumber, FieldValue::Kind(entry->idKind) };
   }
   return readFieldMissed(object, name);
}

inline void SimFieldCache::writeField(SimObject* object, StringTableEntry name, const FieldValue& value)
{
   // Only a new value of an existing dynamic field is stored here: a registered field runs its
   // type, hooks and validator, and adding or removing a field changes the dictionary.
   if (value.text[0])
      if (Way* way = wayOf(object, name, Sim::getTableGeneration()))
         if (way->entry)
         {
            replaceValue(way->entry, value);
            return;
         }
   writeFieldMissed(object, name, value);
}

inline void SimFieldCache::writeFieldInt(SimObject* object, StringTableEntry name, S32 value)
{
   if (Way* way = wayOf(object, name, Sim::getTableGeneration()))
      if (way->entry)
      {
         SimFieldDictionary::replaceValueInt(way->entry, value);
         return;
      }
   writeFieldIntMissed(object, name, value);
}
