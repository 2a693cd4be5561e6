// MaterialPropertyMap: the script-filled table of per-material properties (detail and environment maps, sound, colours).
#pragma once

#include "console/objects/simBase.h"
#include "core/tVector.h"
#include "math/color.h"

class MaterialPropertyMap : public SimObject
{
   typedef SimObject Parent;

public:
   struct MapEntry
   {
      StringTableEntry name;
      StringTableEntry detailMap;      ///< null for none
      StringTableEntry environmentMap; ///< null for none
      U32 reserved[2];                 ///< cleared by every mapping; read by no one here
      F32 environmentFactor;
      S32 sound; ///< -1 for none
      ColorF effectColors[2];
   };

   MaterialPropertyMap();
   DECLARE_CONOBJECT(MaterialPropertyMap);

   /// The entry whose name equals `name` ignoring case; null when there is none.
   const MapEntry* findEntry(const char* name) const;
   S32 findEntryIndex(const char* name) const;
   /// Null past the end.
   const MapEntry* getEntry(S32 index) const;
   U32 getEntryCount() const { return entries.size(); }

   /// argv[0] is the material; each further argument is "detail: name", "environment: name factor",
   /// "color: r g b a1 a2" or "sound: index". Always true.
   bool addMapping(S32 argc, const char** argv);

private:
   Vector<MapEntry> entries;
};
