// MaterialList: the ordered material names of a shape or building, with a texture per name loaded on demand.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/types.h"

class Stream;

class MaterialList : public ResourceInstance
{
public:
   /// The most names a stream may declare or hold; a longer list is refused.
   static constexpr U32 MaxMaterials = 65536;
   /// The longest text line (one name) read from a text list.
   static constexpr U32 MaxLineLength = 1023;

   MaterialList();
   MaterialList(U32 count, const char** names);
   MaterialList(const MaterialList& other);
   ~MaterialList() override;
   MaterialList& operator=(const MaterialList&) = delete;

   /// Frees the list, then copies every name (no textures).
   void set(U32 count, const char** names);
   /// Deletes every name (and releases every texture); both counts become 0.
   virtual void free();

   /// Appends a copy of the name (null for none) without a texture; the new index.
   U32 addMaterial(const char* name);

   U32 size() const { return materialNames.size(); }
   bool empty() const { return materialNames.empty(); }
   /// The name at an index; null for a missing name.
   const char* getMaterialName(U32 index) const { return materialNames[index]; }

   /// The binary form (the byte 1, a U32 count, the names as length-prefixed strings); a stream
   /// whose first byte is not 1 is read as the text form.
   bool read(Stream& stream);
   bool write(Stream& stream) const;
   /// The text form: one name per line, ended by an empty line (or the end of the stream).
   /// `firstByte` is the byte already taken from the stream; 0 means an empty list.
   bool readText(Stream& stream, U8 firstByte);
   bool readText(Stream& stream);
   bool writeText(Stream& stream) const;

protected:
   /// Appends the part of a name after its last '/' or '\'.
   void addMaterialBaseName(const char* name);
   bool tooManyMaterials(U32 count, const char* reader) const;

   Vector<char*> materialNames;
};

/// Registers the ".dml" reader with the resource manager (library start-up, after it is made).
void installMaterialListResource();
