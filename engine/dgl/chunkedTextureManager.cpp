// Chunked textures: the list of chunked images, their chunk grids and the rebuild after a device change.
#include "dgl/chunkedTextureManager.h"

#include <algorithm>
#include <cstring>

#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "platform/platformAssert.h"

namespace
{
   // Keeps large images as grids of separate textures, with the objects in one intrusive list
   // headed here. Loading or registering an image links an object in and cuts its chunks; handles
   // count references, and the last one to let go unlinks and deletes it. Around a device change
   // the chunks alone are dropped and later remade from the kept bitmap or by reading the named
   // image again, so objects and the handles to them stay valid.
   ChunkedTextureObject* gFirst = nullptr;

   void releaseChunks(ChunkedTextureObject* object)
   {
      delete[] object->chunks;
      object->chunks = nullptr;
   }

   // Without a bitmap it returns before touching the chunks. Otherwise the old array goes first,
   // so a repeated build does not leak it.
   void buildChunks(ChunkedTextureObject* object)
   {
      GBitmap* image = object->bitmap;
      if (!image)
         return;
      releaseChunks(object);
      object->chunks = new TextureHandle[object->columns * object->rows];
      const U32 bytesPerPixel = image->getBytesPerPixel();
      for (U32 r = 0; r < object->rows; r++)
      {
         for (U32 c = 0; c < object->columns; c++)
         {
            const U32 x = c * ChunkedTextureObject::ChunkSize, y = r * ChunkedTextureObject::ChunkSize;
            // The last column and row get only what is left: a 600-pixel width gives 3 columns,
            // 256, 256 and 88 wide.
            const U32 w = std::min(ChunkedTextureObject::ChunkSize, object->width - x);
            const U32 h = std::min(ChunkedTextureObject::ChunkSize, object->height - y);
            GBitmap* chunk = new GBitmap(w, h, false, image->getFormat());
            // Copied row by row because a chunk's rows are shorter than the image's and so not
            // contiguous in it.
            for (U32 row = 0; row < h; row++)
               std::memcpy(chunk->getAddress(0, row), image->getAddress(x, y + row), w * bytesPerPixel);
            // The pixels of a palettised chunk mean nothing without the image's colours.
            if (const GPalette* palette = image->getPalette())
               chunk->attachPalette(new GPalette(*palette));
            object->chunks[c + r * object->columns] =
               TextureHandle(TextureManager::createTexture(nullptr, chunk, NoMipTexture, true));
         }
      }
   }
}

ChunkedTextureObject* ChunkedTextureManager::getFirstObject()
{
   return gFirst;
}

ChunkedTextureObject* ChunkedTextureManager::loadTexture(const char* name)
{
   if (!name || !*name)
      return nullptr;
   // Interning gives equal names one pointer, so the search can compare addresses.
   StringTableEntry interned = gStringTable->insert(name);
   for (ChunkedTextureObject* walk = gFirst; walk; walk = walk->next)
      if (walk->name == interned)
         return walk;
   GBitmap* bitmap = TextureManager::loadBitmapInstance(interned, true);
   if (!bitmap)
      return nullptr;
   return registerChunkedTexture(interned, bitmap, false);
}

ChunkedTextureObject* ChunkedTextureManager::registerChunkedTexture(const char* name, GBitmap* bitmap, bool keep)
{
   AssertFatal(bitmap && bitmap->getBits(), "ChunkedTextureManager::registerChunkedTexture: no bitmap");
   ChunkedTextureObject* object = new ChunkedTextureObject;
   // An unnamed object holds null, which the search in loadTexture never matches.
   object->name = name && *name ? gStringTable->insert(name) : nullptr;
   object->width = std::max<U32>(bitmap->getWidth(), 1);
   object->height = std::max<U32>(bitmap->getHeight(), 1);
   object->columns = (object->width + ChunkedTextureObject::ChunkSize - 1) / ChunkedTextureObject::ChunkSize;
   object->rows = (object->height + ChunkedTextureObject::ChunkSize - 1) / ChunkedTextureObject::ChunkSize;
   object->bitmap = bitmap;
   // Added at the head, so of two objects with one name loadTexture finds the newer.
   object->next = gFirst;
   gFirst = object;
   buildChunks(object);
   if (!keep)
   {
      delete object->bitmap;
      object->bitmap = nullptr;
   }
   // The count is still 0 here; a handle's lock takes the first reference.
   return object;
}

void ChunkedTextureManager::freeChunkedTexture(ChunkedTextureObject* object)
{
   // Walks the links rather than the objects, so removing the head needs no special case.
   for (ChunkedTextureObject** walk = &gFirst; *walk; walk = &(*walk)->next)
   {
      if (*walk == object)
      {
         *walk = object->next;
         break;
      }
   }
   releaseChunks(object);
   delete object->bitmap;
   delete object;
}

void ChunkedTextureManager::releaseAllChunks()
{
   for (ChunkedTextureObject* walk = gFirst; walk; walk = walk->next)
      releaseChunks(walk);
}

void ChunkedTextureManager::rebuildAllChunks()
{
   for (ChunkedTextureObject* walk = gFirst; walk; walk = walk->next)
   {
      if (walk->bitmap)
      {
         buildChunks(walk);
         continue;
      }
      // With neither bitmap nor name there is no source to rebuild from, so the object is passed
      // over.
      if (!walk->name)
         continue;
      // If the read fails, buildChunks returns at once and the object stays listed without new
      // chunks.
      walk->bitmap = TextureManager::loadBitmapInstance(walk->name, true);
      buildChunks(walk);
      delete walk->bitmap;
      walk->bitmap = nullptr;
   }
}

void ChunkedTextureManager::destroyAll()
{
   while (gFirst)
   {
      // Handles still out (static ones) must not free the object a second time.
      gFirst->refCount = 0;
      freeChunkedTexture(gFirst);
   }
}

//------------------------------------------------------------------------------

ChunkedTextureHandle::ChunkedTextureHandle(const char* name)
{
   lock(ChunkedTextureManager::loadTexture(name));
}

ChunkedTextureHandle::ChunkedTextureHandle(const char* name, GBitmap* bitmap, bool keep)
{
   lock(ChunkedTextureManager::registerChunkedTexture(name, bitmap, keep));
}

ChunkedTextureHandle::ChunkedTextureHandle(const ChunkedTextureHandle& other)
{
   lock(other.object);
}

ChunkedTextureHandle::~ChunkedTextureHandle()
{
   unlock();
}

ChunkedTextureHandle& ChunkedTextureHandle::operator=(const ChunkedTextureHandle& other)
{
   // Assigning the same object must do nothing: unlock could drop its last reference and delete it
   // just before lock takes it.
   if (other.object != object)
   {
      ChunkedTextureObject* newObject = other.object;
      unlock();
      lock(newObject);
   }
   return *this;
}

void ChunkedTextureHandle::lock(ChunkedTextureObject* newObject)
{
   unlock();
   object = newObject;
   if (object)
      object->refCount++;
}

void ChunkedTextureHandle::unlock()
{
   if (!object)
      return;
   // The manager is tested first so that, once it is gone, the object is not read: destroyAll may
   // have deleted it already.
   if (TextureManager::isCreated() && --object->refCount == 0)
      ChunkedTextureManager::freeChunkedTexture(object);
   object = nullptr;
}

TextureHandle ChunkedTextureHandle::getSubTexture(U32 column, U32 row) const
{
   if (!object || !object->chunks)
      return TextureHandle();
   // A column past the end would land in the next row: with 3 columns, (3, 0) gives index 3, which
   // is chunk (0, 1).
   AssertFatal(column < object->columns && row < object->rows, "ChunkedTextureHandle::getSubTexture: out of range");
   return object->chunks[column + row * object->columns];
}
