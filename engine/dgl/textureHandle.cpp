// TextureHandle: counting references to texture objects, and reading them.
#include "dgl/textureHandle.h"

#include "dgl/textureManager.h"
#include "platform/platformAssert.h"

// Constructors and set() obtain an object from TextureManager and pass it to lock(), which counts
// it before unlock() gives up the previous one. The last unlock() frees the object through the
// manager unless it is held. Moves hand the pointer over without touching the count, and the
// getters answer zero, null or a default kind for an empty handle.
TextureHandle::TextureHandle(const char* name, TextureHandleType type, bool clamp)
{
   set(name, type, clamp);
}

TextureHandle::TextureHandle(const char* name, GBitmap* bitmap, bool clamp)
{
   // Registering a name and clamp already in the dictionary refills that object, so handles
   // already on it see the new bitmap.
   lock(TextureManager::registerTexture(name, bitmap, clamp));
}

TextureHandle::TextureHandle(const char* name, GBitmap* bitmap, TextureHandleType type, bool clamp)
{
   lock(TextureManager::createTexture(name, bitmap, type, clamp));
}

TextureHandle::TextureHandle(TextureObject* newObject)
{
   lock(newObject);
}

TextureHandle::TextureHandle(const TextureHandle& other)
{
   lock(other.object);
}

TextureHandle::TextureHandle(TextureHandle&& other) noexcept : object(other.object)
{
   other.object = nullptr;
}

TextureHandle::~TextureHandle()
{
   unlock();
}

TextureHandle& TextureHandle::operator=(const TextureHandle& other)
{
   // Handles sharing an object, including self-assignment, need no count change.
   if (other.object != object)
      lock(other.object);
   return *this;
}

TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept
{
   if (this != &other)
   {
      unlock();
      object = other.object;
      other.object = nullptr;
   }
   return *this;
}

bool TextureHandle::set(const char* name, TextureHandleType type, bool clamp)
{
   // A failed load returns null, so the handle loses its previous texture too.
   lock(TextureManager::loadTexture(name, type, clamp));
   return object != nullptr;
}

void TextureHandle::lock(TextureObject* newObject)
{
   // The new reference first: releasing the old one may free an object both share.
   if (newObject)
      newObject->refCount++;
   unlock();
   object = newObject;
}

void TextureHandle::unlock()
{
   if (!object)
      return;
   // TextureManager::destroy frees objects whatever their count, so a handle outliving it must
   // drop its pointer without following it.
   if (TextureManager::isCreated())
   {
      object->refCount--;
      // A held object may rest at zero references; clearTextureHolds ends the hold and frees it
      // then.
      if (object->holding)
         AssertISV(object->refCount >= 0, formatAssertText("Texture holding out of balance: %d (0x%x)",
                                                           object->refCount, U32(object->refCount)));
      else if (object->refCount == 0)
         TextureManager::freeTexture(object);
   }
   object = nullptr;
}

U32 TextureHandle::getGLName() const
{
   if (!object)
      return 0;
   if (TextureManager::useSmallTextures && object->smallGLName)
      return object->smallGLName;
   return object->glName;
}

StringTableEntry TextureHandle::getName() const
{
   return object ? object->name : nullptr;
}

U32 TextureHandle::getWidth() const
{
   return object ? object->bitmapWidth : 0;
}

U32 TextureHandle::getHeight() const
{
   return object ? object->bitmapHeight : 0;
}

U32 TextureHandle::getTextureWidth() const
{
   // The bitmap width rounded up to a power of two: 100 gives 128.
   return object ? object->textureWidth : 0;
}

U32 TextureHandle::getTextureHeight() const
{
   return object ? object->textureHeight : 0;
}

U32 TextureHandle::getUploadedWidth() const
{
   // Mip reduction shrinks this: a 256-wide mipmapped bitmap at reduction 2 uploads 64.
   return object ? object->uploadedWidth : 0;
}

U32 TextureHandle::getUploadedHeight() const
{
   return object ? object->uploadedHeight : 0;
}

GBitmap* TextureHandle::getBitmap() const
{
   // Also null for kinds whose bitmap is deleted after upload.
   return object ? object->bitmap : nullptr;
}

TextureHandleType TextureHandle::getType() const
{
   return object ? object->type : NoMipTexture;
}

bool TextureHandle::refresh()
{
   return object && TextureManager::refresh(object);
}

bool TextureHandle::refresh(GBitmap* bitmap)
{
   return object && TextureManager::refresh(object, bitmap);
}
