// Chunked textures: an image larger than one texture shown as a grid of textures of at most 256 x 256.
#pragma once

#include "dgl/textureHandle.h"

class GBitmap;

struct ChunkedTextureObject
{
   static constexpr U32 ChunkSize = 256;

   ChunkedTextureObject* next = nullptr;
   StringTableEntry name = nullptr;
   U32 columns = 1; ///< (width + 255) / 256
   U32 rows = 1;
   U32 width = 1;
   U32 height = 1;
   TextureHandle* chunks = nullptr; ///< columns x rows; chunk (c, r) at c + r * columns
   S32 refCount = 0;
   GBitmap* bitmap = nullptr; ///< the image, while kept
};

namespace ChunkedTextureManager
{
   /// The object of a name, loading the image when there is none; null when it cannot be read.
   ChunkedTextureObject* loadTexture(const char* name);
   /// A new object from a bitmap the manager takes over; without `keep` the bitmap is deleted
   /// once the chunks are made.
   ChunkedTextureObject* registerChunkedTexture(const char* name, GBitmap* bitmap, bool keep);
   void freeChunkedTexture(ChunkedTextureObject* object);
   void releaseAllChunks();
   void rebuildAllChunks();
   /// Frees every object (the texture manager's destruction).
   void destroyAll();
   ChunkedTextureObject* getFirstObject();
}

class ChunkedTextureHandle
{
public:
   ChunkedTextureHandle() = default;
   explicit ChunkedTextureHandle(const char* name);
   ChunkedTextureHandle(const char* name, GBitmap* bitmap, bool keep);
   ChunkedTextureHandle(const ChunkedTextureHandle& other);
   ~ChunkedTextureHandle();
   ChunkedTextureHandle& operator=(const ChunkedTextureHandle& other);

   void lock(ChunkedTextureObject* newObject);
   void unlock();

   explicit operator bool() const { return object != nullptr; }
   ChunkedTextureObject* getObject() const { return object; }
   U32 getColumnCount() const { return object ? object->columns : 0; }
   U32 getRowCount() const { return object ? object->rows : 0; }
   U32 getWidth() const { return object ? object->width : 0; }
   U32 getHeight() const { return object ? object->height : 0; }
   /// One more reference to a chunk's texture; empty while the chunks are released.
   TextureHandle getSubTexture(U32 column, U32 row) const;

private:
   ChunkedTextureObject* object = nullptr;
};
