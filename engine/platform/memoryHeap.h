// The best-fit heap behind Memory: system pages carved into blocks, free blocks kept in a size tree.
#pragma once

#include "platform/platformMutex.h"
#include "platform/platformPages.h"
#include "platform/types.h"

/// Blocks carry a 16-byte header in front of a 16-byte aligned payload. Free blocks sit in a
/// red-black tree keyed by payload size, one list per size, oldest first; allocation is best fit,
/// splits what is left over and release merges with free neighbours. A page that becomes wholly
/// free goes back to the system when it is larger than the minimum page size or when another
/// wholly free page is already kept, so that growing and shrinking large blocks does not pile up
/// pages. Every operation takes the heap's recursive lock, which needs no allocation, so a heap
/// can be a constant-initialised global. Each block records the id of its heap, so that several
/// heaps can serve one program and a release finds the block's own heap (heapIdOf).
class MemoryHeap
{
public:
   /// Where pages come from. A null result from `acquire` means the system is out of memory.
   struct PageSource
   {
      void* (*acquire)(std::size_t bytes);  // must return 16-byte aligned memory
      void (*release)(void* page, std::size_t bytes);
   };

   /// Straight from the system (Platform::reservePages), so that a released page leaves the
   /// process.
   static const PageSource SystemPages;

   static constexpr std::size_t Granularity = 16;
   static constexpr std::size_t BlockHeaderSize = 16;
   static constexpr std::size_t PageHeaderSize = 32;
   static constexpr std::size_t DefaultMinPageSize = 0x800000;
   static constexpr std::size_t NodePageSize = 65536;
   /// Larger requests cannot be met and end the program like any other exhaustion.
   static constexpr std::size_t MaxRequest = std::size_t(1) << 46;
   /// Heap ids are 0 to MaxHeapId.
   static constexpr U32 MaxHeapId = 0xffff;

   /// Shows the exhaustion message after every page is given back. The default writes to
   /// standard error. Whatever it allocates comes from the system again.
   typedef void (*OutOfMemoryReport)(const char* title, const char* message);

   constexpr MemoryHeap() : MemoryHeap(SystemPages) {}
   constexpr explicit MemoryHeap(const PageSource& source, OutOfMemoryReport report = nullptr)
      : mSource(source), mReport(report)
   {
   }
   /// Gives every page back; every payload of the heap dies with it.
   ~MemoryHeap();

   /// The id written into every block of this heap (0 at construction); set before the first
   /// allocation.
   void setHeapId(U32 id);
   /// The id of the heap that holds an allocated block. Needs no lock: the header word it reads
   /// changes only through the block's holder.
   static U32 heapIdOf(const void* payload);

   /// A payload of at least `size` bytes (a multiple of 16), null for size 0. Exhaustion does not
   /// return: every page is given back, the failure is reported and the process ends with -1.
   void* alloc(std::size_t size, bool array = false);
   /// Null is ignored.
   void free(void* ptr);
   /// Size 0 frees and returns null; null allocates. Grows in place when the next block is free.
   void* realloc(void* ptr, std::size_t size);

   /// The payload size of an allocated block.
   std::size_t getPayloadSize(const void* ptr);
   /// Sum of the payload sizes of all allocated blocks.
   std::size_t getAllocatedBytes();
   /// Bytes of every page taken from the system and not given back, headers included.
   std::size_t getReservedBytes();
   /// The area of pages taken from now on; rounded up to the granularity.
   void setMinPageSize(std::size_t bytes);
   /// Gives every wholly free page back to the system.
   void releaseEmptyPages();

   struct Stats
   {
      std::size_t blockPages;       // pages holding blocks
      std::size_t nodePages;        // pages holding tree nodes
      std::size_t blockAreaBytes;   // blocks and their headers of every block page
      std::size_t reservedBytes;    // as getReservedBytes
      std::size_t freeBlocks;
      std::size_t freeBytes;        // payloads only
      std::size_t allocatedBlocks;
      std::size_t allocatedBytes;
      std::size_t treeNodes;        // distinct free sizes
   };
   /// Walks the whole heap.
   Stats getStats();

   struct BlockInfo
   {
      const void* payload;
      std::size_t size;
      bool allocated;
      bool array;
      bool firstInPage;
      bool lastInPage;
   };
   /// Calls `visitor` for every block, page by page (newest page first) in address order. The
   /// heap is locked meanwhile: the visitor must not allocate from this heap.
   void visitBlocks(void (*visitor)(const BlockInfo& block, void* context), void* context);

   /// Checks tree order, the red-black properties, that every size list matches its node and
   /// that the blocks of every page follow each other without gaps. A failure is printed.
   bool checkHeap();

   /// The free tree's statistics: 20 size classes of 16 << i bytes and one more, neither printed
   /// nor totalled, for larger blocks.
   struct FreeTreeStats
   {
      static constexpr U32 SizeClassCount = 20;
      S32 blocks[SizeClassCount + 1] = {};
      S32 depthSum[SizeClassCount + 1] = {};
      S32 maxDepth[SizeClassCount + 1] = {};
      S32 minDepth[SizeClassCount + 1];
      FreeTreeStats();
   };
   /// Adds this heap's free tree to `stats` (the root is depth 1).
   void gatherFreeTree(FreeTreeStats& stats);
   /// Prints the statistics through the console, one line per size class with blocks and a total.
   static void printFreeTree(const FreeTreeStats& stats);
   /// Prints this heap's free tree statistics.
   void dumpFreeTree();

   MemoryHeap(const MemoryHeap&) = delete;
   MemoryHeap& operator=(const MemoryHeap&) = delete;

   // Opaque outside the heap's source.
   struct Block;
   struct Page;

private:
   // A free block's payload begins with its links in the list of its size. The list is circular
   // through its tree node, so a free payload needs room for two pointers only.
   struct FreeLink
   {
      FreeLink* next;
      FreeLink* prev;
   };
   struct Node
   {
      std::size_t size;
      Node* parent;
      Node* left;
      Node* right;
      U32 colour;        // 1 black, 0 red
      FreeLink blocks;   // next: first (oldest) free block of this size, prev: last
   };

   // Sizes up to SmallIndexLimit also find their tree node through a table and a bit set, so that
   // the common small requests and releases skip the walk down the tree.
   static constexpr std::size_t SmallIndexLimit = 8192;
   static constexpr U32 SmallIndexCount = U32(SmallIndexLimit / Granularity);
   static constexpr U32 SmallIndexWords = SmallIndexCount / 64;
   static_assert(SmallIndexWords <= 64);
   static U32 smallIndexOf(std::size_t size) { return U32(size / Granularity) - 1; }
   void indexNode(Node* node);
   void unindexNode(Node* node);
   Node* smallestIndexedFrom(std::size_t size) const;

   // Free structures.
   Block* takeBestFit(std::size_t size);
   void insertFree(Block* block);
   void removeFree(Block* block);

   // Blocks.
   Block* newBlockPage(std::size_t size);
   void splitBlock(Block* block, std::size_t size);
   void absorbNext(Block* block);
   bool keepEmptyPage(Block* block);

   // Pages and the node pool.
   Page* acquirePage(std::size_t totalBytes);
   void releasePage(Page* page);
   Node* takeNode();
   void releaseNode(Node* node);
   void releaseAllPages();
   [[noreturn]] void outOfMemory();

   // The red-black tree.
   void rotateLeft(Node* x);
   void rotateRight(Node* x);
   void insertFixup(Node* z);
   void transplant(Node* u, Node* v);
   void eraseNode(Node* z);
   void eraseFixup(Node* x);

   const char* checkTree(std::size_t& listed);
   const char* checkSmallIndex();
   const char* checkSubtree(Node* node, std::size_t low, std::size_t high, S32& blackHeight,
                            std::size_t& listed);
   const char* checkPages(std::size_t& freeBlocks);
   void gatherDump(Node* node, U32 depth, FreeTreeStats& stats);

   // Recursive (the exhaustion report may allocate), constant-initialised: no memory needed.
   StaticMutex mMutex;
   PageSource mSource;
   Page* mPages = nullptr;
   // Stands for every missing child and for the root's parent; black.
   Node mNilNode = {0, nullptr, nullptr, nullptr, 1, {nullptr, nullptr}};
   Node* const mNil = &mNilNode;
   Node* mRoot = &mNilNode;
   Node* mFreeNodes = nullptr;
   Node* mSmallNodes[SmallIndexCount] = {}; // the node of each small size, or null
   U64 mSmallBits[SmallIndexWords] = {};    // bit i: mSmallNodes[i] is set
   U64 mSmallWords = 0;                      // bit w: mSmallBits[w] is not 0
   std::size_t mMinPageSize = DefaultMinPageSize;
   std::size_t mAllocatedBytes = 0;
   std::size_t mReservedBytes = 0;
   std::size_t mIdBits = 0; // the heap id where block headers keep it
   U32 mId = 0;
   U32 mEmptyPages = 0; // wholly free block pages of at most the minimum size
   OutOfMemoryReport mReport;
   bool mFailing = false;
};

inline constexpr MemoryHeap::PageSource MemoryHeap::SystemPages = { Platform::reservePages, Platform::releasePages };
