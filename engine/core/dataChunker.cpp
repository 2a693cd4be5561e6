// DataChunker: allocation from blocks that are freed only all together.
#include "core/dataChunker.h"

#include "platform/platform.h"

// Blocks are one allocation each: the header, then the data, 16-byte aligned because the memory
// manager's results and the header both are; slices within are 8-byte aligned. The first block is made on the first alloc, so a
// chunker constructed at static-initialisation time allocates nothing.

namespace
{
   U32 roundToAlignment(U32 size)
   {
      AssertFatal(size <= U32_MAX - (DataChunker::Alignment - 1), "DataChunker::alloc: size too large");
      return (size + DataChunker::Alignment - 1) & ~(DataChunker::Alignment - 1);
   }
}

DataChunker::DataChunker(U32 chunkSize)
   : mChunkSize(chunkSize)
{
   AssertFatal(chunkSize > 0, "DataChunker: chunk size must not be 0");
}

DataChunker::~DataChunker()
{
   freeBlocks();
}

DataChunker::Block* DataChunker::newBlock(U32 size)
{
   static_assert(sizeof(Block) % Alignment == 0, "block data must stay aligned");
   Block* block = static_cast<Block*>(Memory::alloc(sizeof(Block) + std::size_t(size)));
   block->next = nullptr;
   block->size = size;
   block->curIndex = 0;
   return block;
}

void* DataChunker::alloc(U32 size)
{
   U32 rounded = roundToAlignment(size);

   if (size > mChunkSize)
   {
      // A block of its own, linked behind the current one so the current block keeps filling.
      Block* own = newBlock(rounded);
      own->curIndex = rounded;
      if (mCurBlock)
      {
         own->next = mCurBlock->next;
         mCurBlock->next = own;
      }
      else
         mCurBlock = own;
      return own->data();
   }

   // The fit test takes the unrounded size: the index may end up to 7 bytes past the data, and the
   // next request then starts a new block.
   if (!mCurBlock || U64(mCurBlock->curIndex) + size > mCurBlock->size)
   {
      Block* block = newBlock(mChunkSize);
      block->next = mCurBlock;
      mCurBlock = block;
   }
   void* result = mCurBlock->data() + mCurBlock->curIndex;
   mCurBlock->curIndex += rounded;
   return result;
}

void DataChunker::freeBlocks()
{
   while (mCurBlock)
   {
      Block* next = mCurBlock->next;
      Memory::free(mCurBlock);
      mCurBlock = next;
   }
}
