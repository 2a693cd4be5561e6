// MaterialPropertyMap: parsing the arguments of "addMaterialMapping" into map entries.
#include "dgl/materialPropertyMap.h"

#include "console/core/console.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Turns the script call addMaterialMapping into entries of a material table and looks them up
// again. The console function finds the map object by name and hands its arguments to addMapping,
// which reuses or appends an entry and fills it through the prefix and token helpers. Lookups are
// linear and ignore case. Entries hold string-table pointers and own no text.
IMPLEMENT_CONOBJECT(MaterialPropertyMap);

namespace
{
   /// The text after `prefix` (matched without case) with leading spaces and tabs skipped; null
   /// when the argument does not start with it.
   const char* valueAfter(const char* argument, const char* prefix)
   {
      const U32 length = Str::length(prefix);
      // Only the prefix is compared, so "detail:" alone matches and gives a pointer to the
      // terminator, not null: the caller still takes that branch.
      if (Str::compareNNoCase(argument, prefix, length) != 0)
         return nullptr;
      const char* value = argument + length;
      while (*value == ' ' || *value == '\t')
         value++;
      return value;
   }

   /// Copies the next space-separated token (cut to 255 characters) and steps past it.
   const char* nextToken(const char* text, char token[256])
   {
      while (*text == ' ')
         text++;
      U32 n = 0;
      // Characters past 255 are skipped rather than left for the next call. At the end of the text
      // the pointer stays on the terminator, so further calls give empty tokens.
      while (*text && *text != ' ')
      {
         if (n < 255)
            token[n++] = *text;
         text++;
      }
      token[n] = 0;
      return text;
   }

   void setEnvironment(MaterialPropertyMap::MapEntry& entry, const char* value)
   {
      // A map name without a factor after it gets the factor 0.
      char name[256];
      // For "sky 0.5" the name becomes "sky" and rest stops on the space, so the number is read
      // from rest + 1.
      const char* rest = nextToken(value, name);
      entry.environmentMap = gStringTable->insert(name);
      entry.environmentFactor = *rest == ' ' ? F32(Str::toFloat(rest + 1)) : 0.0f;
   }

   void setColors(MaterialPropertyMap::MapEntry& entry, const char* value)
   {
      F32 t[5];
      char token[256];
      for (F32& v : t)
      {
         value = nextToken(value, token);
         v = F32(Str::toFloat(token));
      }
      // The colours differ only in alpha: "1 0 0 0.5 0.2" gives (1, 0, 0, 0.5) and (1, 0, 0, 0.2).
      entry.effectColors[0].set(t[0], t[1], t[2], t[3]);
      entry.effectColors[1].set(t[0], t[1], t[2], t[4]);
   }
}

MaterialPropertyMap::MaterialPropertyMap() = default;

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::findEntry(const char* name) const
{
   const S32 index = findEntryIndex(name);
   return index < 0 ? nullptr : &entries[U32(index)];
}

S32 MaterialPropertyMap::findEntryIndex(const char* name) const
{
   for (U32 i = 0; i < entries.size(); i++)
      if (Str::compareNoCase(entries[i].name, name) == 0)
         return S32(i);
   return -1;
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getEntry(S32 index) const
{
   // The sign is tested before the cast, so the -1 of a failed findEntryIndex gives null.
   return index >= 0 && U32(index) < entries.size() ? &entries[U32(index)] : nullptr;
}

bool MaterialPropertyMap::addMapping(S32 argc, const char** argv)
{
   AssertFatal(argc >= 1, "MaterialPropertyMap::addMapping - no material name");
   const StringTableEntry material = gStringTable->insert(argv[0]);
   S32 index = findEntryIndex(material);
   if (index >= 0)
      Con::warnf("Warning, overwriting material properties for: %s", material);
   else
   {
      // These defaults are set for new entries only; an overwritten entry keeps its sound, factor
      // and colours until an argument replaces them.
      MapEntry fresh = {};
      fresh.sound = -1;
      fresh.effectColors[0].set(0.0f, 0.0f, 0.0f, 1.0f);
      fresh.effectColors[1].set(0.0f, 0.0f, 0.0f, 1.0f);
      entries.push_back(fresh);
      index = S32(entries.size() - 1);
   }

   // Taken after the append, which may move the entries.
   MapEntry& entry = entries[U32(index)];
   entry.name = material;
   entry.detailMap = nullptr;
   entry.environmentMap = nullptr;
   entry.reserved[0] = entry.reserved[1] = 0;

   for (S32 i = 1; i < argc; i++)
   {
      const char* argument = argv[i];
      if (const char* value = valueAfter(argument, "detail:"))
         entry.detailMap = gStringTable->insert(value);
      else if (const char* value = valueAfter(argument, "environment:"))
         setEnvironment(entry, value);
      else if (const char* value = valueAfter(argument, "color:"))
         setColors(entry, value);
      else if (const char* value = valueAfter(argument, "sound:"))
         entry.sound = Str::toInt(value);
      else if (argument[0])
         Con::warnf("Warning, misunderstood material parameter: %s in materialEntry %s", argument, material);
   }
   return true;
}

ConsoleFunction(addMaterialMapping, bool, 2, 99,
                "(string matName, ...) Set up a material mapping. See MaterialPropertyMap for details.")
{
   MaterialPropertyMap* map;
   if (!Sim::findObject("MaterialPropertyMap", map))
   {
      Con::errorf("Error, cannot find the global material map object");
      return false;
   }
   // Dropping the function's own name puts the material first; the minimum of 2 arguments meets
   // addMapping's assertion.
   return map->addMapping(argc - 1, argv + 1);
}
