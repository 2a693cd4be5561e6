// MemoryHeap: pages from the system, best-fit blocks from a size tree, coalescing, checks and dumps.
#include "platform/memoryHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/conOutput.h"
#include "platform/platformAssert.h"

// Layout of a block page and a node page:
//
//   page header   32 bytes   total size (header included), next and previous page, first block
//                            (none in a node page)
//   area                     block page: blocks back to back, each a header and its payload;
//                            node page: tree nodes
//
//   block header  16 bytes   word 0: bits 0-3 flags (1 allocated, 2 allocated as an array, 4 last
//                            block of its page), bits 4-47 payload size, bits 48-63 heap id;
//                            word 1: distance back to the previous block's header, 0 for the
//                            first block of a page
//   payload                  a multiple of 16 bytes; while free it starts with the size list's
//                            next and previous links

struct MemoryHeap::Block
{
   std::size_t sizeFlags;
   // Spans header and payload of the previous block: behind a payload of 32 bytes it is 48.
   // Whatever changes a block's size must therefore also update this field in the block that
   // follows it.
   std::size_t prevSpan;
};

struct MemoryHeap::Page
{
   // Kept here because the page source wants the size back when the page is released.
   std::size_t totalSize;
   Page* next;
   Page* prev;
   // Null is what tells a node page from a block page when the heap walks its pages.
   Block* firstBlock;
};

// Payload and block addresses are computed from these constants, not from sizeof. With 16 byte
// headers and payloads in multiples of 16, an aligned page gives aligned payloads throughout.
static_assert(sizeof(MemoryHeap::Block) == MemoryHeap::BlockHeaderSize);
static_assert(sizeof(MemoryHeap::Page) == MemoryHeap::PageHeaderSize);

namespace
{
   constexpr std::size_t AllocatedFlag = 1;
   constexpr std::size_t ArrayFlag = 2;
   constexpr std::size_t LastFlag = 4;
   constexpr std::size_t FlagMask = 15;
   constexpr U32 IdShift = 48;
   // Selects bits 4 to 47. Sizes are multiples of 16, so their low four bits are always zero and
   // the flags can share the word without any shifting.
   constexpr std::size_t SizeMask = ((std::size_t(1) << IdShift) - 1) & ~FlagMask;
   constexpr std::size_t IdMask = ~((std::size_t(1) << IdShift) - 1);
   // The largest request, even with a default page's worth added, stays below 2^48 and so cannot
   // run into the id bits.
   static_assert(MemoryHeap::MaxRequest + MemoryHeap::DefaultMinPageSize < (std::size_t(1) << IdShift));
   static_assert(MemoryHeap::MaxHeapId == IdMask >> IdShift);
   // A split leaves a block only when a header and a payload of one granule fit.
   constexpr std::size_t MinSplit = MemoryHeap::BlockHeaderSize + MemoryHeap::Granularity;
   constexpr U32 Red = 0;
   constexpr U32 Black = 1;

   // Rounds up to the granularity, which must be a power of two for the mask to work: 1 gives 16,
   // 16 stays 16, 17 gives 32.
   constexpr std::size_t roundUp(std::size_t size)
   {
      return (size + MemoryHeap::Granularity - 1) & ~(MemoryHeap::Granularity - 1);
   }

   // Standard error is unbuffered and the runtime's streams never use this heap, which is gone
   // when this runs.
   void reportToStandardError(const char* title, const char* message)
   {
      std::fputs(title, stderr);
      std::fputs(": ", stderr);
      std::fputs(message, stderr);
   }
}

//-----------------------------------------------------------------------------
// Block helpers

namespace
{
   using Block = MemoryHeap::Block;

   inline std::size_t sizeOf(const Block* block)
   {
      return block->sizeFlags & SizeMask;
   }
   inline bool isFree(const Block* block) { return (block->sizeFlags & AllocatedFlag) == 0; }
   inline bool isLast(const Block* block) { return (block->sizeFlags & LastFlag) != 0; }

   // Replaces the size and keeps flags and heap id. The new size goes in unmasked, so it must be a
   // multiple of 16 below 2^48.
   inline void setSize(Block* block, std::size_t size)
   {
      block->sizeFlags = size | (block->sizeFlags & ~SizeMask);
   }

   // The only block of its page.
   inline bool isWholePage(const Block* block)
   {
      return block->prevSpan == 0 && isLast(block);
   }

   inline void* payloadOf(Block* block)
   {
      return reinterpret_cast<U8*>(block) + MemoryHeap::BlockHeaderSize;
   }

   // The inverse of payloadOf. It works for pointers handed out by alloc and for the FreeLink of a
   // free block, since both lie at the start of a payload. Nothing here checks the pointer.
   inline Block* blockOf(const void* payload)
   {
      return reinterpret_cast<Block*>(const_cast<U8*>(static_cast<const U8*>(payload)) -
                                      MemoryHeap::BlockHeaderSize);
   }

   // The flag, not the address, ends the walk: behind the last block the size would lead to the
   // end of the page, where there is no header.
   inline Block* nextBlock(Block* block)
   {
      if (isLast(block))
         return nullptr;
      return reinterpret_cast<Block*>(reinterpret_cast<U8*>(block) + MemoryHeap::BlockHeaderSize +
                                      sizeOf(block));
   }

   inline Block* prevBlock(Block* block)
   {
      if (block->prevSpan == 0)
         return nullptr;
      return reinterpret_cast<Block*>(reinterpret_cast<U8*>(block) - block->prevSpan);
   }
}

//-----------------------------------------------------------------------------

MemoryHeap::~MemoryHeap()
{
   releaseAllPages();
}

void MemoryHeap::setHeapId(U32 id)
{
   StaticMutexLock lock(mMutex);
   AssertFatal(id <= MaxHeapId, "MemoryHeap::setHeapId - the id is too large");
   // Blocks take the id bits when their page is created and pass them on when split, so a later
   // change would leave blocks with the old id, which checkPages reports.
   AssertFatal(!mPages, "MemoryHeap::setHeapId - the heap already holds blocks");
   mId = id;
   mIdBits = std::size_t(id) << IdShift;
}

U32 MemoryHeap::heapIdOf(const void* payload)
{
   return U32(blockOf(payload)->sizeFlags >> IdShift);
}

void* MemoryHeap::alloc(std::size_t size, bool array)
{
   // Zero bytes give null, which free and realloc both accept.
   if (size == 0)
      return nullptr;

   StaticMutexLock lock(mMutex);
   // Tested before rounding, so that the addition in roundUp cannot wrap and the result fits the
   // header's size field. outOfMemory does not return.
   if (size > MaxRequest)
      outOfMemory();
   size = roundUp(size);

   // A block found here has already left the size tree, and a block from a new page was never in
   // it. Either may be larger than asked for.
   Block* block = takeBestFit(size);
   if (!block)
      block = newBlockPage(size);
   // A request for 100 bytes is rounded to 112; taken from a free block of 256, it leaves 256 -
   // 112 - 16 = 128 bytes as a new free block.
   splitBlock(block, size);
   block->sizeFlags |= AllocatedFlag | (array ? ArrayFlag : 0);
   // Counts the block's real payload, which can be 16 bytes above the rounded request when the
   // remainder was too small to split off. free subtracts the same figure.
   mAllocatedBytes += sizeOf(block);
   return payloadOf(block);
}

// Merges the block with free neighbours on both sides, so that two free blocks are never adjacent,
// then either gives the page back or puts the merged block into the size tree once, under its
// final size.
void MemoryHeap::free(void* ptr)
{
   if (!ptr)
      return;

   StaticMutexLock lock(mMutex);
   Block* block = blockOf(ptr);
   if (isFree(block))
   {
      // A second release would put the block into the tree twice.
      AssertFatal(false, "MemoryHeap::free - the block is not allocated (released twice?)");
      return;
   }
   // Must come before the merging, which changes the size in the header.
   mAllocatedBytes -= sizeOf(block);
   block->sizeFlags &= ~(AllocatedFlag | ArrayFlag);

   Block* next = nextBlock(block);
   if (next && isFree(next))
   {
      // The neighbour leaves its size list before it is absorbed, as its links lie in the payload
      // that becomes part of the merged block.
      removeFree(next);
      absorbNext(block);
   }
   Block* prev = prevBlock(block);
   if (prev && isFree(prev))
   {
      // The merged block keeps this neighbour's payload address. Were it still listed, insertFree
      // would overwrite links that its old size list depends on. Payloads of 32, 48 and 64 merge
      // into 32 + 16 + 48 + 16 + 64 = 176.
      removeFree(prev);
      absorbNext(prev);
      block = prev;
   }
   // Here the block is in no size list, so its page can go without leaving links into released
   // memory. keepEmptyPage also counts the page when it answers true, so the block must then be
   // inserted.
   if (isWholePage(block) && !keepEmptyPage(block))
   {
      // A block that is its whole page is also the first one, so the page header lies directly in
      // front of it.
      releasePage(reinterpret_cast<Page*>(reinterpret_cast<U8*>(block) - PageHeaderSize));
      return;
   }
   insertFree(block);
}

// Resizes in place when the block shrinks or when a free block behind it gives enough room;
// otherwise it allocates, copies and frees. A null pointer acts as alloc, a size of zero as free.
void* MemoryHeap::realloc(void* ptr, std::size_t size)
{
   if (!ptr)
      return alloc(size);
   if (size == 0)
   {
      free(ptr);
      return nullptr;
   }

   Block* block = blockOf(ptr);
   std::size_t current;
   bool array;
   {
      StaticMutexLock lock(mMutex);
      if (isFree(block))
      {
         AssertFatal(false, "MemoryHeap::realloc - the block is not allocated");
         return nullptr;
      }
      if (size > MaxRequest)
         outOfMemory();
      // Works with the rounded size: growing from 100 to 110 bytes stays at 112 and returns the
      // same pointer when the block holds 112.
      size = roundUp(size);
      current = sizeOf(block);
      if (size == current)
         return ptr;

      Block* next = nextBlock(block);
      const bool nextFree = next && isFree(next);
      // A block of 64 with a free one of 128 behind it can grow in place up to 64 + 16 + 128 =
      // 208, as the second header becomes payload too.
      if ((nextFree && current + BlockHeaderSize + sizeOf(next) >= size) || size < current)
      {
         // Done for shrinking as well: the tail cut off below would otherwise become a free block
         // next to another free one. Taking the neighbour in first turns both into a single
         // remainder.
         if (nextFree)
         {
            removeFree(next);
            absorbNext(block);
         }
         splitBlock(block, size);
         // The split may have left the block larger than requested, so the count moves by the
         // actual change in size, not by the requested one.
         mAllocatedBytes += sizeOf(block);
         mAllocatedBytes -= current;
         return ptr;
      }
      // The moved block must carry the same array mark, so it is read while the header is still
      // under the lock.
      array = (block->sizeFlags & ArrayFlag) != 0;
   }

   // Both blocks belong to the caller meanwhile: the copy needs no lock.
   void* moved = alloc(size, array);
   // Reached only when the new size is larger than the old one, so the whole old payload fits.
   std::memcpy(moved, ptr, current);
   free(ptr);
   return moved;
}

// Gives the usable size, which may be above the requested one because of rounding or an unsplit
// remainder. The pointer must not be null, since its header is read.
std::size_t MemoryHeap::getPayloadSize(const void* ptr)
{
   StaticMutexLock lock(mMutex);
   return sizeOf(blockOf(ptr));
}

std::size_t MemoryHeap::getAllocatedBytes()
{
   StaticMutexLock lock(mMutex);
   return mAllocatedBytes;
}

std::size_t MemoryHeap::getReservedBytes()
{
   StaticMutexLock lock(mMutex);
   return mReservedBytes;
}

void MemoryHeap::setMinPageSize(std::size_t bytes)
{
   StaticMutexLock lock(mMutex);
   // The value covers a page's block area, the first block's header included but the page header
   // not. At least 32 bytes make room for one header and one granule; pages that exist already
   // keep their size.
   mMinPageSize = roundUp(getMax(bytes, MinSplit));
}

// Returns the wholly free block pages, also the one that free keeps back. Node pages stay, whether
// or not their nodes are in use.
void MemoryHeap::releaseEmptyPages()
{
   StaticMutexLock lock(mMutex);
   for (Page* page = mPages; page;)
   {
      // Read ahead, because the page's header is gone once it is released.
      Page* next = page->next;
      Block* block = page->firstBlock;
      if (block && isFree(block) && isWholePage(block))
      {
         // The size list links through the block's payload, so the block must be unlinked while
         // its page still exists.
         removeFree(block);
         releasePage(page);
      }
      page = next;
   }
   mEmptyPages = 0;
}

//-----------------------------------------------------------------------------
// Free structures

void MemoryHeap::indexNode(Node* node)
{
   // Larger sizes are found through the tree alone.
   if (node->size > SmallIndexLimit)
      return;
   const U32 index = smallIndexOf(node->size);
   mSmallNodes[index] = node;
   // Two levels of bits: index 70 sets bit 6 of word 1, and bit 1 of mSmallWords then says that
   // word 1 is not empty.
   mSmallBits[index / 64] |= U64(1) << (index % 64);
   mSmallWords |= U64(1) << (index / 64);
}

void MemoryHeap::unindexNode(Node* node)
{
   if (node->size > SmallIndexLimit)
      return;
   const U32 index = smallIndexOf(node->size);
   // A size has one node at most, so the entry can be cleared without comparing it.
   mSmallNodes[index] = nullptr;
   mSmallBits[index / 64] &= ~(U64(1) << (index % 64));
   // The summary bit may drop only with the last bit of its word, or the other sizes in that word
   // would no longer be found from smaller requests.
   if (!mSmallBits[index / 64])
      mSmallWords &= ~(U64(1) << (index / 64));
}

// Every small size is below every other size: the first indexed size from `size` on is the best
// fit the tree would give.
MemoryHeap::Node* MemoryHeap::smallestIndexedFrom(std::size_t size) const
{
   const U32 index = smallIndexOf(size);
   U32 word = index / 64;
   // Masks off the smaller sizes in the first word: for index 70 it keeps bits 6 to 63 of word 1.
   U64 bits = mSmallBits[word] & (~U64(0) << (index % 64));
   if (!bits)
   {
      // Later words are found through the summary bits. The test on the word number avoids a shift
      // by 64, which the language leaves undefined; behind word 63 there is nothing to find.
      const U64 words = word + 1 < 64 ? mSmallWords & (~U64(0) << (word + 1)) : 0;
      if (!words)
         return nullptr;
      // The builtin is undefined for zero. The return above rules that out here, and a set summary
      // bit guarantees a set bit in the chosen word.
      word = U32(__builtin_ctzll(words));
      bits = mSmallBits[word];
   }
   return mSmallNodes[word * 64 + U32(__builtin_ctzll(bits))];
}

MemoryHeap::Block* MemoryHeap::takeBestFit(std::size_t size)
{
   // A hit in the index is already the best fit, so the loop then starts at the sentinel and does
   // not run. Without a hit the tree is searched from the root.
   Node* best = size <= SmallIndexLimit ? smallestIndexedFrom(size) : nullptr;
   for (Node* node = best ? mNil : mRoot; node != mNil;)
   {
      if (node->size == size)
      {
         best = node;
         break;
      }
      if (node->size > size)
      {
         // Remembers this node as the smallest fit so far and looks for a smaller one on the left.
         // With 8192 at the root over 4096 and 16384, a search for 6000 notes 8192, goes left to
         // 4096, then right to the sentinel, and 8192 remains.
         best = node;
         node = node->left;
      }
      else
         node = node->right;
   }
   if (!best)
      return nullptr;

   Block* block = blockOf(best->blocks.next);
   // When this was the list's last block, its node goes back to the pool, so `best` must not be
   // used from here on.
   removeFree(block);
   // The block leaves the free state, so its page no longer counts as the empty one being kept.
   // The second test keeps the count from going below zero.
   if (isWholePage(block) && mEmptyPages)
      mEmptyPages--;
   return block;
}

// Files a block under its size, in an existing node or a new one. The caller must already have
// cleared the allocated flag and merged the neighbours, as neither is done here.
void MemoryHeap::insertFree(Block* block)
{
   const std::size_t size = sizeOf(block);
   FreeLink* link = static_cast<FreeLink*>(payloadOf(block));
   auto append = [link](Node* node)
   {
      // At the tail: the head of a list is its oldest block.
      link->next = &node->blocks;
      link->prev = node->blocks.prev;
      node->blocks.prev->next = link;
      node->blocks.prev = link;
   };
   // With a node for this size in the index the tree need not be searched. If there is none, the
   // walk below still runs to find the new node's parent.
   if (size <= SmallIndexLimit)
      if (Node* node = mSmallNodes[smallIndexOf(size)])
         return append(node);

   Node* parent = mNil;
   for (Node* node = mRoot; node != mNil;)
   {
      if (node->size == size)
         return append(node);
      parent = node;
      node = size < node->size ? node->left : node->right;
   }

   // This may fetch a new node page, which leaves the tree alone, so the parent found above
   // remains valid. Nodes come back with stale contents, hence the full set of assignments.
   Node* node = takeNode();
   node->size = size;
   node->parent = parent;
   node->left = mNil;
   node->right = mNil;
   // A red node leaves the black heights as they were. What can be wrong now is a red parent above
   // it, which insertFixup repairs.
   node->colour = Red;
   node->blocks.next = link;
   node->blocks.prev = link;
   link->next = &node->blocks;
   link->prev = &node->blocks;
   if (parent == mNil)
      mRoot = node;
   else if (size < parent->size)
      parent->left = node;
   else
      parent->right = node;
   insertFixup(node);
   indexNode(node);
}

// Unlinks a free block without any search, and drops the size's node when its list runs empty. The
// header stays unchanged, so the caller must then absorb, allocate or release the block.
void MemoryHeap::removeFree(Block* block)
{
   FreeLink* link = static_cast<FreeLink*>(payloadOf(block));
   link->prev->next = link->next;
   link->next->prev = link->prev;
   // The list is circular through its node: once the node is its only member, next and prev
   // of the removed link are both the node's head.
   if (link->next == link->prev)
   {
      // The remaining link is the head embedded in the node itself, so stepping back by that
      // member's offset gives the node.
      Node* node = reinterpret_cast<Node*>(reinterpret_cast<U8*>(link->next) - offsetof(Node, blocks));
      unindexNode(node);
      eraseNode(node);
      releaseNode(node);
   }
}

//-----------------------------------------------------------------------------
// Blocks

MemoryHeap::Block* MemoryHeap::newBlockPage(std::size_t size)
{
   // With a minimum of 65536, a request of 112 gets an area of 65536 and one block of 65520; alloc
   // then splits off 65520 - 112 - 16 = 65392 bytes as free. A request above the minimum gets a
   // page of its own size.
   const std::size_t area = getMax(size + BlockHeaderSize, mMinPageSize);
   Page* page = acquirePage(PageHeaderSize + area);
   Block* block = reinterpret_cast<Block*>(reinterpret_cast<U8*>(page) + PageHeaderSize);
   // The block starts out free but in no size list; the caller has to allocate it at once.
   block->sizeFlags = (area - BlockHeaderSize) | LastFlag | mIdBits;
   block->prevSpan = 0;
   page->firstBlock = block;
   return block;
}

// Called with a block that has just become the whole of its page. An oversized page is never
// kept: a growing array would otherwise leave one behind at every step, none large enough for the
// next. One page of the minimum size is kept for the next allocations.
bool MemoryHeap::keepEmptyPage(Block* block)
{
   // The header counts, because the minimum is an area size: with a minimum of 65536 a whole block
   // of 65520 just passes.
   if (BlockHeaderSize + sizeOf(block) > mMinPageSize || mEmptyPages)
      return false;
   mEmptyPages++;
   return true;
}

// Cuts the block down to `size` and files the rest as free. The rest is not merged with what
// follows, so the block behind must not be free; both callers see to that, as free blocks have no
// free neighbours and realloc absorbs one first.
void MemoryHeap::splitBlock(Block* block, std::size_t size)
{
   const std::size_t current = sizeOf(block);
   // For a size of 128, a block of 160 is split and leaves a payload of 16. A block of 144 stays
   // whole, and its owner keeps the 16 extra bytes.
   if (current < size + MinSplit)
      return;

   Block* rest = reinterpret_cast<Block*>(static_cast<U8*>(payloadOf(block)) + size);
   // The rest now ends the page if the block did. It takes the last flag before the next
   // assignment removes it from the block, and it does not inherit the allocated flags.
   rest->sizeFlags = (current - size - BlockHeaderSize) | (block->sizeFlags & (LastFlag | IdMask));
   rest->prevSpan = BlockHeaderSize + size;
   block->sizeFlags = size | (block->sizeFlags & (AllocatedFlag | ArrayFlag | IdMask));
   if (Block* after = nextBlock(rest))
      after->prevSpan = BlockHeaderSize + sizeOf(rest);
   insertFree(rest);
}

// Joins the following block to this one, turning its header into payload. There must be a
// following block, and if it is free, removeFree must have been called for it.
void MemoryHeap::absorbNext(Block* block)
{
   Block* next = nextBlock(block);
   setSize(block, sizeOf(block) + BlockHeaderSize + sizeOf(next));
   // Has to precede the call of nextBlock below: without the flag, a block that now reaches the
   // page's end would step beyond it.
   block->sizeFlags |= next->sizeFlags & LastFlag;
   if (Block* after = nextBlock(block))
      after->prevSpan = BlockHeaderSize + sizeOf(block);
}

//-----------------------------------------------------------------------------
// Pages and the node pool

MemoryHeap::Page* MemoryHeap::acquirePage(std::size_t totalBytes)
{
   Page* page = static_cast<Page*>(mSource.acquire(totalBytes));
   if (!page)
      outOfMemory();
   // The alignment of every payload rests on that of the page.
   AssertFatal((reinterpret_cast<std::uintptr_t>(page) & (Granularity - 1)) == 0,
               "MemoryHeap::acquirePage - the page source returned an unaligned page");
   page->totalSize = totalBytes;
   page->next = mPages;
   page->prev = nullptr;
   // The page counts as a node page until newBlockPage sets its first block.
   page->firstBlock = nullptr;
   if (mPages)
      mPages->prev = page;
   mPages = page;
   mReservedBytes += totalBytes;
   return page;
}

// Unlinks the page and returns it to the source. Free blocks in it must have left the size tree
// before. The size is read from the page header, so nothing may touch the page after the release.
void MemoryHeap::releasePage(Page* page)
{
   if (page->prev)
      page->prev->next = page->next;
   else
      mPages = page->next;
   if (page->next)
      page->next->prev = page->prev;
   mReservedBytes -= page->totalSize;
   mSource.release(page, page->totalSize);
}

// Tree nodes come from their own pages, not from alloc, so filing a free block never needs a block
// from the heap itself.
MemoryHeap::Node* MemoryHeap::takeNode()
{
   if (!mFreeNodes)
   {
      Page* page = acquirePage(NodePageSize);
      Node* nodes = reinterpret_cast<Node*>(reinterpret_cast<U8*>(page) + PageHeaderSize);
      const std::size_t count = (NodePageSize - PageHeaderSize) / sizeof(Node);
      for (std::size_t i = 0; i < count; i++)
         releaseNode(&nodes[i]);
   }
   // Unused nodes are chained through their parent field, which has no other meaning while they
   // are in the pool.
   Node* node = mFreeNodes;
   mFreeNodes = node->parent;
   return node;
}

void MemoryHeap::releaseNode(Node* node)
{
   node->parent = mFreeNodes;
   mFreeNodes = node;
}

// Returns block and node pages alike and resets what pointed into them. Payloads still in use
// become invalid.
void MemoryHeap::releaseAllPages()
{
   StaticMutexLock lock(mMutex);
   for (Page* page = mPages; page;)
   {
      Page* next = page->next;
      mSource.release(page, page->totalSize);
      page = next;
   }
   mPages = nullptr;
   // The sentinel, not null, stands for an empty tree, since the walks compare with mNil.
   mRoot = mNil;
   mFreeNodes = nullptr;
   for (Node*& node : mSmallNodes)
      node = nullptr;
   for (U64& bits : mSmallBits)
      bits = 0;
   mSmallWords = 0;
   mAllocatedBytes = 0;
   mReservedBytes = 0;
   mEmptyPages = 0;
}

void MemoryHeap::outOfMemory()
{
   // Whatever the report allocates must not come back here.
   if (!mFailing)
   {
      // Set before the report, so that a failure while reporting skips straight to the exit.
      mFailing = true;
      // Gives the heap's memory back before the report runs. No block survives this, so the
      // program cannot go on afterwards.
      releaseAllPages();
      (mReport ? mReport : reportToStandardError)("Kavrel Memory Error",
                                                  "Error allocating memory. Shutting down.\n");
   }
   // Ends the process without static destructors or exit handlers, which could otherwise touch
   // blocks that have just been released.
   std::_Exit(-1);
}

//-----------------------------------------------------------------------------
// The red-black tree, as in the textbook, with one sentinel for every leaf

void MemoryHeap::rotateLeft(Node* x)
{
   Node* y = x->right;
   x->right = y->left;
   // The sentinel's parent must stay as it is: during eraseFixup x may be the sentinel, and its
   // parent is read again after a rotation.
   if (y->left != mNil)
      y->left->parent = x;
   y->parent = x->parent;
   if (x->parent == mNil)
      mRoot = y;
   else if (x == x->parent->left)
      x->parent->left = y;
   else
      x->parent->right = y;
   y->left = x;
   x->parent = y;
}

// The mirror image of rotateLeft; here the left child must not be the sentinel.
void MemoryHeap::rotateRight(Node* x)
{
   Node* y = x->left;
   x->left = y->right;
   if (y->right != mNil)
      y->right->parent = x;
   y->parent = x->parent;
   if (x->parent == mNil)
      mRoot = y;
   else if (x == x->parent->right)
      x->parent->right = y;
   else
      x->parent->left = y;
   y->right = x;
   x->parent = y;
}

void MemoryHeap::insertFixup(Node* z)
{
   // Ends at the root at the latest, since the root's parent is the black sentinel. A red parent
   // is not the root, so the grandparent used below is a real node.
   while (z->parent->colour == Red)
   {
      Node* grand = z->parent->parent;
      if (z->parent == grand->left)
      {
         Node* uncle = grand->right;
         // Recolouring keeps the black heights but turns the grandparent red, which may clash with
         // its own parent, so the check goes on two levels higher.
         if (uncle->colour == Red)
         {
            z->parent->colour = Black;
            uncle->colour = Black;
            grand->colour = Red;
            z = grand;
            continue;
         }
         // Turns an inner grandchild into an outer one, which the single rotation below can
         // handle.
         if (z == z->parent->right)
         {
            z = z->parent;
            rotateLeft(z);
         }
         z->parent->colour = Black;
         z->parent->parent->colour = Red;
         rotateRight(z->parent->parent);
      }
      else
      {
         Node* uncle = grand->left;
         if (uncle->colour == Red)
         {
            z->parent->colour = Black;
            uncle->colour = Black;
            grand->colour = Red;
            z = grand;
            continue;
         }
         if (z == z->parent->left)
         {
            z = z->parent;
            rotateRight(z);
         }
         // Inserting 16, 32 and 48 in turn ends here: 32 becomes black, 16 red, and the rotation
         // makes 32 the root over two red nodes. The parent is then black and the loop stops.
         z->parent->colour = Black;
         z->parent->parent->colour = Red;
         rotateLeft(z->parent->parent);
      }
   }
   // The recolouring case can leave the root red, and a first node arrives red.
   mRoot->colour = Black;
}

void MemoryHeap::transplant(Node* u, Node* v)
{
   if (u->parent == mNil)
      mRoot = v;
   else if (u == u->parent->left)
      u->parent->left = v;
   else
      u->parent->right = v;
   // Done even when v is the sentinel: eraseFixup starts from that place and needs its parent.
   v->parent = u->parent;
}

// Nodes are relinked, never copied: the size lists point at their node.
void MemoryHeap::eraseNode(Node* z)
{
   // y is the node that leaves its position in the tree and x the one that moves into it. y's
   // colour decides whether the black heights suffer.
   Node* y = z;
   U32 removedColour = y->colour;
   Node* x;
   if (z->left == mNil)
   {
      x = z->right;
      transplant(z, z->right);
   }
   else if (z->right == mNil)
   {
      x = z->left;
      transplant(z, z->left);
   }
   else
   {
      // With two children, the next larger size, which has no left child, takes z's place.
      y = z->right;
      while (y->left != mNil)
         y = y->left;
      removedColour = y->colour;
      x = y->right;
      // x may be the sentinel, whose parent can be left over from an earlier erase, so it is set
      // explicitly.
      if (y->parent == z)
         x->parent = y;
      else
      {
         transplant(y, y->right);
         y->right = z->right;
         y->right->parent = y;
      }
      transplant(z, y);
      y->left = z->left;
      y->left->parent = y;
      // With z's colour the place looks as before from above; a missing black can then exist only
      // where y came from.
      y->colour = z->colour;
   }
   if (removedColour == Black)
      eraseFixup(x);
}

void MemoryHeap::eraseFixup(Node* x)
{
   // Paths through x are one black node short. The loop moves that deficit upwards or removes it
   // by rotation.
   while (x != mRoot && x->colour == Black)
   {
      if (x == x->parent->left)
      {
         Node* w = x->parent->right;
         // A red sibling is rotated up, which gives x a black sibling and leads to one of the
         // cases below.
         if (w->colour == Red)
         {
            w->colour = Black;
            x->parent->colour = Red;
            rotateLeft(x->parent);
            w = x->parent->right;
         }
         // Making the sibling red shortens its side as well, so the deficit passes to the parent.
         // If that is red, the loop ends and the last line blackens it.
         if (w->left->colour == Black && w->right->colour == Black)
         {
            w->colour = Red;
            x = x->parent;
         }
         else
         {
            // The red child is on the near side; this rotation brings it to the far side, where
            // the final rotation needs it.
            if (w->right->colour == Black)
            {
               w->left->colour = Black;
               w->colour = Red;
               rotateRight(w);
               w = x->parent->right;
            }
            w->colour = x->parent->colour;
            x->parent->colour = Black;
            w->right->colour = Black;
            rotateLeft(x->parent);
            // The deficit is settled, and moving x to the root ends the loop.
            x = mRoot;
         }
      }
      else
      {
         Node* w = x->parent->left;
         if (w->colour == Red)
         {
            w->colour = Black;
            x->parent->colour = Red;
            rotateRight(x->parent);
            w = x->parent->left;
         }
         if (w->right->colour == Black && w->left->colour == Black)
         {
            w->colour = Red;
            x = x->parent;
         }
         else
         {
            if (w->left->colour == Black)
            {
               w->right->colour = Black;
               w->colour = Red;
               rotateLeft(w);
               w = x->parent->left;
            }
            w->colour = x->parent->colour;
            x->parent->colour = Black;
            w->left->colour = Black;
            rotateRight(x->parent);
            x = mRoot;
         }
      }
   }
   // Makes good the missing black when x is red. At the root it does no harm to the heights, as
   // all paths pass through it.
   x->colour = Black;
}

//-----------------------------------------------------------------------------
// Inspection

MemoryHeap::Stats MemoryHeap::getStats()
{
   StaticMutexLock lock(mMutex);
   Stats stats = {};
   stats.reservedBytes = mReservedBytes;
   for (Page* page = mPages; page; page = page->next)
   {
      if (!page->firstBlock)
      {
         stats.nodePages++;
         continue;
      }
      stats.blockPages++;
      // Includes the block headers, so this minus the free and allocated bytes is 16 for each
      // block.
      stats.blockAreaBytes += page->totalSize - PageHeaderSize;
      for (Block* block = page->firstBlock; block; block = nextBlock(block))
      {
         if (isFree(block))
         {
            stats.freeBlocks++;
            stats.freeBytes += sizeOf(block);
         }
         else
         {
            stats.allocatedBlocks++;
            stats.allocatedBytes += sizeOf(block);
         }
      }
   }
   struct Counter
   {
      static std::size_t count(Node* node, Node* nil)
      {
         return node == nil ? 0 : 1 + count(node->left, nil) + count(node->right, nil);
      }
   };
   // Equals the number of different free sizes, since blocks of equal size share a node.
   const std::size_t nodes = Counter::count(mRoot, mNil);
   stats.treeNodes = nodes;
   return stats;
}

// The visitor runs under the heap's lock and in the middle of the walk, so it must not allocate or
// free in this heap: the step to the next block reads the current header after the call.
void MemoryHeap::visitBlocks(void (*visitor)(const BlockInfo& block, void* context), void* context)
{
   StaticMutexLock lock(mMutex);
   for (Page* page = mPages; page; page = page->next)
      for (Block* block = page->firstBlock; block; block = nextBlock(block))
      {
         BlockInfo info;
         info.payload = payloadOf(block);
         info.size = sizeOf(block);
         info.allocated = !isFree(block);
         info.array = (block->sizeFlags & ArrayFlag) != 0;
         info.firstInPage = block == page->firstBlock;
         info.lastInPage = isLast(block);
         visitor(info, context);
      }
}

bool MemoryHeap::checkHeap()
{
   const char* failure;
   {
      StaticMutexLock lock(mMutex);
      std::size_t freeBlocks = 0;
      std::size_t listed = 0;
      // Pages come first: the tree check reads the headers of listed blocks, and its count is
      // compared with the free blocks found here.
      failure = checkPages(freeBlocks);
      if (!failure)
         failure = checkTree(listed);
      if (!failure)
         failure = checkSmallIndex();
      if (!failure && listed != freeBlocks)
         failure = "the size lists do not hold every free block of the pages";
   }
   return failure == nullptr;
}

const char* MemoryHeap::checkPages(std::size_t& freeBlocks)
{
   std::size_t allocatedBytes = 0;
   std::size_t reservedBytes = 0;
   U32 emptyPages = 0;
   for (Page* page = mPages; page; page = page->next)
   {
      reservedBytes += page->totalSize;
      if ((page->prev ? page->prev->next : mPages) != page || (page->next && page->next->prev != page))
         return "the page list's links are inconsistent";
      if (!page->firstBlock)
         continue;
      if (reinterpret_cast<U8*>(page->firstBlock) != reinterpret_cast<U8*>(page) + PageHeaderSize)
         return "a page's first block is not at the start of its area";
      if (isFree(page->firstBlock) && isWholePage(page->firstBlock))
         emptyPages++;

      U8* end = reinterpret_cast<U8*>(page) + page->totalSize;
      Block* prev = nullptr;
      // The loop has no end condition of its own; it stops at the last flag or at the first error.
      // The bounds test comes first, so a damaged size does not lead out of the page.
      for (Block* block = page->firstBlock;; block = nextBlock(block))
      {
         const std::size_t size = sizeOf(block);
         U8* payloadEnd = static_cast<U8*>(payloadOf(block)) + size;
         // The second comparison catches an end address that has wrapped around.
         if (payloadEnd > end || payloadEnd < static_cast<U8*>(payloadOf(block)))
            return "a block runs past the end of its page";
         if (size == 0 || (size & (Granularity - 1)) != 0)
            return "a block's size is not a positive multiple of 16";
         if ((block->sizeFlags & IdMask) != mIdBits)
            return "a block carries another heap's id";
         if (prevBlock(block) != prev)
            return "a block's link to its predecessor is wrong";
         if (isFree(block))
         {
            if ((block->sizeFlags & ArrayFlag) != 0)
               return "a free block carries the array flag";
            if (prev && isFree(prev))
               return "two free blocks are neighbours";
            freeBlocks++;
         }
         else
            allocatedBytes += size;
         if (isLast(block))
         {
            if (payloadEnd != end)
               return "the blocks of a page do not cover its whole area";
            break;
         }
         prev = block;
      }
   }
   if (allocatedBytes != mAllocatedBytes)
      return "the allocated byte count does not match the blocks";
   if (emptyPages != mEmptyPages)
      return "the count of wholly free pages does not match the pages";
   if (reservedBytes != mReservedBytes)
      return "the reserved byte count does not match the pages";
   return nullptr;
}

const char* MemoryHeap::checkTree(std::size_t& listed)
{
   if (mNil->colour != Black || mRoot->colour != Black)
      return "the root or the sentinel is not black";
   if (mRoot != mNil && mRoot->parent != mNil)
      return "the root has a parent";
   S32 blackHeight = 0;
   // Both bounds are exclusive. Sizes are positive multiples of 16, so neither 0 nor the largest
   // value excludes a real one.
   return checkSubtree(mRoot, 0, ~std::size_t(0), blackHeight, listed);
}

// With every small node of the tree indexed (checkSubtree), the index holds nothing else when its
// entries and bits agree and each entry's node has the entry's size.
const char* MemoryHeap::checkSmallIndex()
{
   for (U32 i = 0; i < SmallIndexCount; i++)
   {
      const bool bit = (mSmallBits[i / 64] >> (i % 64)) & 1;
      if (bit != (mSmallNodes[i] != nullptr))
         return "the small size index's bits do not match its entries";
      if (mSmallNodes[i] && smallIndexOf(mSmallNodes[i]->size) != i)
         return "the small size index holds a node of another size";
   }
   for (U32 w = 0; w < SmallIndexWords; w++)
      if (((mSmallWords >> w) & 1) != (mSmallBits[w] != 0))
         return "the small size index's word bits do not match its words";
   return nullptr;
}

const char* MemoryHeap::checkSubtree(Node* node, std::size_t low, std::size_t high, S32& blackHeight,
                                     std::size_t& listed)
{
   if (node == mNil)
   {
      // The sentinel counts as one black node.
      blackHeight = 1;
      return nullptr;
   }
   // As the bounds are exclusive, a second node of the same size is also reported.
   if (node->size <= low || node->size >= high)
      return "the tree is out of order";
   if (node->size <= SmallIndexLimit && mSmallNodes[smallIndexOf(node->size)] != node)
      return "a small size's node is missing from the index";
   if (node->colour != Red && node->colour != Black)
      return "a node has no valid colour";
   if (node->colour == Red && (node->left->colour == Red || node->right->colour == Red))
      return "a red node has a red child";
   // The sentinel is left out, because its parent field holds whatever the last erase put there.
   if ((node->left != mNil && node->left->parent != node) ||
       (node->right != mNil && node->right->parent != node))
      return "a child's parent link is wrong";

   // The size list: non-empty, consistent links, free blocks of the node's size.
   if (node->blocks.next == &node->blocks)
      return "a node has an empty size list";
   for (FreeLink* link = node->blocks.next; link != &node->blocks; link = link->next)
   {
      if (link->next->prev != link || link->prev->next != link)
         return "a size list's links are inconsistent";
      Block* block = blockOf(link);
      if (!isFree(block))
         return "an allocated block is in a size list";
      if (sizeOf(block) != node->size)
         return "a block is in the list of another size";
      listed++;
   }

   S32 leftHeight = 0;
   S32 rightHeight = 0;
   if (const char* failure = checkSubtree(node->left, low, node->size, leftHeight, listed))
      return failure;
   if (const char* failure = checkSubtree(node->right, node->size, high, rightHeight, listed))
      return failure;
   if (leftHeight != rightHeight)
      return "the black heights of two subtrees differ";
   // A black node above two sentinels has height 2, a red one 1.
   blackHeight = leftHeight + (node->colour == Black ? 1 : 0);
   return nullptr;
}

//-----------------------------------------------------------------------------
// Free-tree statistics

MemoryHeap::FreeTreeStats::FreeTreeStats()
{
   // A high starting value lets the first real depth win in getMin.
   for (S32& depth : minDepth)
      depth = 1000;
}

void MemoryHeap::gatherDump(Node* node, U32 depth, FreeTreeStats& stats)
{
   if (node == mNil)
      return;

   // Finds the first class whose limit, 16 shifted by the class, holds the size: 16 falls into
   // class 0, while 48 passes 16 and 32 and falls into class 2 with 64.
   U32 sizeClass = 0;
   while (sizeClass < FreeTreeStats::SizeClassCount && (std::size_t(16) << sizeClass) < node->size)
      sizeClass++;
   S32 blocks = 0;
   for (FreeLink* link = node->blocks.next; link != &node->blocks; link = link->next)
      blocks++;
   stats.blocks[sizeClass] += blocks;
   // Depth is weighted by the number of blocks, so the average is per free block and not per node.
   stats.depthSum[sizeClass] += S32(depth) * blocks;
   stats.maxDepth[sizeClass] = getMax(stats.maxDepth[sizeClass], S32(depth));
   stats.minDepth[sizeClass] = getMin(stats.minDepth[sizeClass], S32(depth));

   gatherDump(node->left, depth + 1, stats);
   gatherDump(node->right, depth + 1, stats);
}

void MemoryHeap::gatherFreeTree(FreeTreeStats& stats)
{
   StaticMutexLock lock(mMutex);
   // The root counts as depth 1.
   gatherDump(mRoot, 1, stats);
}

// Printing may allocate: it happens outside every heap's lock.
void MemoryHeap::printFreeTree(const FreeTreeStats& stats)
{
   S32 totalBlocks = 0;
   S32 totalDepth = 0;
   S32 maxDepth = 0;
   S32 minDepth = 1000;
   for (U32 i = 0; i < FreeTreeStats::SizeClassCount; i++)
   {
      // An empty class has no average and still holds the starting minimum depth.
      if (stats.blocks[i] == 0)
         continue;
      Con::printf("Size: %d - Free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g",
                  S32(16) << i, stats.blocks[i], stats.maxDepth[i], stats.minDepth[i],
                  F64(stats.depthSum[i]) / F64(stats.blocks[i]));
      totalBlocks += stats.blocks[i];
      totalDepth += stats.depthSum[i];
      maxDepth = getMax(maxDepth, stats.maxDepth[i]);
      minDepth = getMin(minDepth, stats.minDepth[i]);
   }
   Con::printf("Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", totalBlocks, maxDepth,
               minDepth, F64(totalDepth) / F64(totalBlocks));
}

void MemoryHeap::dumpFreeTree()
{
   FreeTreeStats stats;
   // Takes the lock only while the figures are collected; the printing then works from the local
   // copy.
   gatherFreeTree(stats);
   printFreeTree(stats);
}
