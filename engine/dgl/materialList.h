// MaterialList: the ordered material names of a shape or building, with a texture per name loaded on demand.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "platform/types.h"

class GBitmap;
class Stream;

class MaterialList : public ResourceInstance
{
public:
   /// The most names an animated (IFL) material adds to a shape's list.
   static constexpr U32 MaxMaterials = 65536;
   /// The longest text line (one name) read from a text list.
   static constexpr U32 MaxLineLength = 1023;

   /// The longest texture name (path, '/', material name) the loader asks for.
   static constexpr U32 MaxTextureNameLength = 511;

   MaterialList();
   MaterialList(U32 count, const char** names);
   /// The same kind and clamp flag, copies of the names, new references to the same textures.
   MaterialList(const MaterialList& other);
   ~MaterialList() override;
   MaterialList& operator=(const MaterialList&) = delete;

   /// Frees the list, then copies every name (no textures).
   void set(U32 count, const char** names);
   /// Loads the texture of one material as "path/name" (the name alone without a path) with the
   /// list's kind and clamp flag. Nothing for an index out of range, an empty name, or a
   /// material whose texture still holds its bitmap.
   virtual void load(U32 index, const char* path);
   /// Every material's texture; true when every named material has one afterwards.
   bool load(const char* path);
   /// Deletes every name and releases every texture; both counts become 0.
   virtual void free();
   /// Releases every texture and keeps the names.
   void clearTextures();

   /// Appends a copy of the name (null for none) without a texture; the new index.
   U32 addMaterial(const char* name);
   /// Appends with a given texture, or with one made from a bitmap (the manager takes it).
   U32 addMaterial(const TextureHandle& texture, const char* name);
   U32 addMaterial(const char* name, GBitmap* bitmap, TextureHandleType type, bool clamp);

   void setTextureType(TextureHandleType type) { textureType = type; }
   void setClamp(bool on) { clamp = on; }
   TextureHandleType getTextureType() const { return textureType; }
   bool getClamp() const { return clamp; }

   U32 size() const { return materialNames.size(); }
   bool empty() const { return materialNames.empty(); }
   /// The name at an index; null for a missing name.
   const char* getMaterialName(U32 index) const { return materialNames[index]; }
   const TextureHandle& getMaterial(U32 index) const { return materialTextures[index]; }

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

   Vector<char*> materialNames;
   Vector<TextureHandle> materialTextures; ///< same order and count as the names
   bool clamp = false;
   TextureHandleType textureType = NoMipTexture;
};

/// Registers the ".dml" reader with the resource manager (library start-up, after it is made).
void installMaterialListResource();
