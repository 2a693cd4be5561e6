// TextureHandle: a counted reference to a texture the texture manager owns.
#pragma once

#include "dgl/textureObject.h"

class GBitmap;

class TextureHandle
{
public:
   TextureHandle() = default;
   /// The texture of a bitmap file by name (TextureManager::loadTexture); empty when none.
   TextureHandle(const char* name, TextureHandleType type = NoMipTexture, bool clamp = false);
   /// A kind-3 texture from a bitmap the manager takes over (TextureManager::registerTexture).
   TextureHandle(const char* name, GBitmap* bitmap, bool clamp = false);
   /// A texture of any kind from a bitmap (TextureManager::createTexture).
   TextureHandle(const char* name, GBitmap* bitmap, TextureHandleType type, bool clamp);
   /// One more reference to an object (or an empty handle).
   explicit TextureHandle(TextureObject* object);
   TextureHandle(const TextureHandle& other);
   TextureHandle(TextureHandle&& other) noexcept;
   ~TextureHandle();
   TextureHandle& operator=(const TextureHandle& other);
   TextureHandle& operator=(TextureHandle&& other) noexcept;

   /// Loads by name as the constructor does; true when the handle is not empty afterwards.
   bool set(const char* name, TextureHandleType type = NoMipTexture, bool clamp = false);
   /// Releases the reference; the handle becomes empty.
   void unlock();

   explicit operator bool() const { return object != nullptr; }
   TextureObject* getObject() const { return object; }
   /// The small GL name while small textures are in use and one exists, else the GL name.
   U32 getGLName() const;
   StringTableEntry getName() const;
   U32 getWidth() const;
   U32 getHeight() const;
   U32 getTextureWidth() const;
   U32 getTextureHeight() const;
   U32 getUploadedWidth() const;
   U32 getUploadedHeight() const;
   GBitmap* getBitmap() const;
   TextureHandleType getType() const;

   void setClamp(bool clamp);
   void setFilterNearest();
   /// Uploads the kept bitmap again (after the caller changed it), or another of the same size.
   bool refresh();
   bool refresh(GBitmap* bitmap);

private:
   void lock(TextureObject* newObject);

   TextureObject* object = nullptr;
};
