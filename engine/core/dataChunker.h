// DataChunker: block allocator whose allocations are released only all together.
#pragma once

#include "platform/types.h"

/// Hands out consecutive slices of large blocks. Every slice is 8-byte aligned (its size is rounded
/// up to 8), so records holding pointers or F64 may live in it. A request larger than the chunk
/// size gets a block of its own of exactly that size; the current block keeps filling.
class DataChunker
{
public:
   static constexpr U32 DefaultChunkSize = 16376;
   // 8, not 4: a slice rounded to 4 would leave the pointers and F64 of the next record misaligned on 64-bit.
   static constexpr U32 Alignment = 8;

   explicit DataChunker(U32 chunkSize = DefaultChunkSize);
   ~DataChunker();

   /// At least size bytes, 8-byte aligned, valid until freeBlocks or destruction.
   void* alloc(U32 size);
   /// Frees every block; the chunker stays usable and starts a new block on the next alloc.
   void freeBlocks();

   U32 getChunkSize() const { return mChunkSize; }

private:
   struct alignas(16) Block
   {
      Block* next;       // the block made before this one
      U32    size;       // data bytes following the header
      U32    curIndex;
      U8* data() { return reinterpret_cast<U8*>(this + 1); }
   };

   Block* newBlock(U32 size);

   Block* mCurBlock = nullptr;
   U32    mChunkSize;

   DataChunker(const DataChunker&) = delete;
   DataChunker& operator=(const DataChunker&) = delete;
};
