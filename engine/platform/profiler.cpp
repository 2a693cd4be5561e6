// The profiler: per-thread call trees of named blocks timed in processor cycles.
#include "platform/profiler.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

// Times named blocks and keeps, for each thread, a call tree plus a table of totals per block
// name. A push finds or makes the child node under the thread's current node and starts its clock;
// the matching pop adds the elapsed time to the node, to its name's totals and to the parent's
// sub-time. Other threads never touch a tree: they set request flags, and the owning thread acts
// on them when its depth returns to zero. Roots live in one global list under their own lock, and
// each root's index is its slot in every thread's table.
Profiler* gProfiler = nullptr;
constinit thread_local ProfilerThreadState tProfilerThreadState = {0, nullptr, 0};

namespace
{
   constexpr U32 HashBucketCount = 32;

   // Made on first use and never destroyed: threads may still profile while the program ends.
   void* rootLock()
   {
      // The function-local static lets roots built during static initialisation lock the list,
      // whatever order the source files initialise in.
      static void* const lock = Mutex::createMutex();
      return lock;
   }

   // Incremented before use, so the first profiler is generation 1 and 0 can mean "no profiler" in
   // the thread state.
   std::atomic<U32> gGenerationCounter{0};
   ProfilerRoot* gRootList = nullptr;
   std::atomic<U32> gRootCount{0};

   U64 readTimeStamp()
   {
#if defined(__x86_64__) || defined(__i386__)
      // Cycles here, nanoseconds in the other branch: the dump prints times only as percentages,
      // so the unit cancels out.
      return __rdtsc();
#else
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      return U64(now.tv_sec) * 1000000000ULL + U64(now.tv_nsec);
#endif
   }

   // The profiler's memory comes from the system runtime: the memory manager is profiled.
   template <class T> T* allocZeroed(std::size_t count = 1)
   {
      // The zeroed bytes serve as the initial state: null links, false flags and 0.0 totals. No
      // constructor runs, so the types made here must stay plain data.
      void* memory = std::calloc(count, sizeof(T));
      AssertFatal(memory, "Profiler - out of memory");
      return static_cast<T*>(memory);
   }
}

struct ProfilerData;

// One thread's totals for one block name, summed over every place in the tree where the block
// occurs.
struct ProfilerRootData
{
   ProfilerRoot* root;
   // Heads the chain, through nextForRoot, of all nodes of this name; growRootTable needs it to
   // find the nodes that point at a moved entry.
   ProfilerData* firstData;
   bool enabled;
   F64 totalTime;
   // Time spent in directly nested blocks, so totalTime - subTime is the block's own time. That
   // holds under indirect recursion too: A (100) calls B (60), which calls A (20). A gets total
   // 120 and sub 60, leaving 60, which is 40 outside plus 20 inside.
   F64 subTime;
   U32 invokeCount;
};

// Plain data, created zeroed.
struct ProfilerData
{
   ProfilerRootData* rootData;   // null for the top of the tree
   ProfilerData* nextForRoot;
   ProfilerData* nextForInstance;
   ProfilerData* nextInBucket;
   ProfilerData* parent;
   ProfilerData* nextSibling;
   ProfilerData* firstChild;
   ProfilerData* buckets[HashBucketCount];
   // The child entered last; a loop that repeats one block finds it here without a hash lookup.
   ProfilerData* lastSeenChild;
   // Pushes that opened no node while this one was current; as many pops must be used up before
   // the node itself closes.
   U32 pendingNested;
   U32 invokeCount;
   U64 startTime;
   F64 totalTime;
   F64 subTime;
};

// Deriving from the head lets the inline brackets in the header read the depth and flags without
// knowing the rest. The profiler's instance list owns it, and it outlives its thread until the
// profiler is destroyed.
struct ProfilerInstance : ProfilerInstanceHead
{
   U32 threadId;
   void* mutex;
   // Indexed by mRootIndex. It is reallocated when it grows, so a pointer to an entry must not be
   // kept across growRootTable unless it is re-pointed there.
   ProfilerRootData* rootTable;
   U32 rootTableSize;
   ProfilerData* current;
   ProfilerData* allData;
   ProfilerData* top;
   ProfilerInstance* next;
};

namespace
{
   // Zeroed flags mean a new thread starts with profiling off. The top node has neither root data
   // nor parent, which is how other code recognises it.
   ProfilerInstance* createInstance()
   {
      ProfilerInstance* instance = allocZeroed<ProfilerInstance>();
      instance->threadId = Thread::getCurrentThreadId();
      instance->mutex = Mutex::createMutex();
      instance->top = allocZeroed<ProfilerData>();
      instance->current = instance->top;
      return instance;
   }

   // Frees nodes through the allData chain, so the tree needs no recursive walk. The top node is
   // not in that chain and is freed by itself.
   void destroyInstance(ProfilerInstance* instance)
   {
      for (ProfilerData* data = instance->allData; data;)
      {
         ProfilerData* next = data->nextForInstance;
         std::free(data);
         data = next;
      }
      std::free(instance->top);
      std::free(instance->rootTable);
      Mutex::destroyMutex(instance->mutex);
      std::free(instance);
   }

   // Must not be given the top node, whose parent is null.
   bool inChildList(const ProfilerData* data)
   {
      for (const ProfilerData* child = data->parent->firstChild; child; child = child->nextSibling)
         if (child == data)
            return true;
      return false;
   }

   bool inParentBucket(const ProfilerData* data)
   {
      U32 bucket = data->rootData->root->mNameHash % HashBucketCount;
      for (const ProfilerData* child = data->parent->buckets[bucket]; child; child = child->nextInBucket)
         if (child == data)
            return true;
      return false;
   }

   // Reaches nodes through the root table, not the tree, so a node that has dropped out of its
   // parent's lists is still found and reported. The top node belongs to no root and is not
   // visited.
   void validateInstance(const ProfilerInstance* instance)
   {
      for (U32 i = 0; i < instance->rootTableSize; i++)
      {
         const ProfilerRootData* rootData = &instance->rootTable[i];
         for (const ProfilerData* data = rootData->firstData; data; data = data->nextForRoot)
         {
            AssertFatal(data->rootData == rootData,
                        "ProfilerInstance::validate - encountered a ProfilerData under the wrong root!");
            AssertFatal(inChildList(data),
                        "ProfilerInstance::validate - could not find a ProfilerData under its parent's child list!");
            AssertFatal(inParentBucket(data),
                        "ProfilerInstance::validate - could not find a ProfilerDataa in its parent's hash table!");
         }
      }
   }

   // Makes room for every root made so far; the data are re-pointed at the moved entries.
   void growRootTable(ProfilerInstance* instance)
   {
      // Held so that the count and the list agree: a root being registered by another thread is
      // either in both or in neither.
      MutexLock lock(rootLock());
      U32 newSize = gRootCount.load();
      if (newSize <= instance->rootTableSize)
         return;
      ProfilerRootData* table = allocZeroed<ProfilerRootData>(newSize);
      if (instance->rootTableSize)
         std::memcpy(table, instance->rootTable, instance->rootTableSize * sizeof(ProfilerRootData));
      for (ProfilerRoot* root = gRootList; root; root = root->mNextRoot)
      {
         // Older roots already have their slot, copied with its totals, and must not be reset.
         if (root->mRootIndex < instance->rootTableSize || root->mRootIndex >= newSize)
            continue;
         table[root->mRootIndex].root = root;
         table[root->mRootIndex].enabled = true;
      }
      // Lookups compare rootData by address, so a node left pointing into the old table would
      // never match again and would dangle once that table is freed.
      for (U32 i = 0; i < instance->rootTableSize; i++)
         for (ProfilerData* data = table[i].firstData; data; data = data->nextForRoot)
            data->rootData = &table[i];
      std::free(instance->rootTable);
      instance->rootTable = table;
      instance->rootTableSize = newSize;
      validateInstance(instance);
   }

   // Returns 0 when nothing was timed, which avoids a division by zero in an empty dump.
   F64 percentOf(F64 value, F64 total)
   {
      return total > 0.0 ? value * 100.0 / total : 0.0;
   }

   // Re-links the children by total time, largest first (stable, no allocation).
   void sortChildren(ProfilerData* parent)
   {
      ProfilerData* sorted = nullptr;
      for (ProfilerData* child = parent->firstChild; child;)
      {
         ProfilerData* next = child->nextSibling;
         ProfilerData** link = &sorted;
         // The >= passes equal entries, so ties keep their order: totals 5, 9, 5 become 9, 5, 5
         // with the first 5 still ahead of the second.
         while (*link && (*link)->totalTime >= child->totalTime)
            link = &(*link)->nextSibling;
         child->nextSibling = *link;
         *link = child;
         child = next;
      }
      parent->firstChild = sorted;
   }

   // Prints a node, clears it, then descends. Percentages use the total passed in, so clearing a
   // parent first does not disturb its children's lines.
   void dumpTree(ProfilerData* data, U32 level, F64 exclusiveTotal)
   {
      if (!data->rootData)
      {
         Con::printf("------------- ROOT ----------------");
      }
      else
      {
         char indent[129];
         // Two blanks per level, capped at 128 to leave room for the terminator; from level 64 on
         // the indentation no longer grows.
         U32 blanks = getMin<U32>(level * 2, sizeof(indent) - 1);
         std::memset(indent, ' ', blanks);
         indent[blanks] = 0;
         Con::printf("%7.3f %7.3f %8d  %s%s", percentOf(data->totalTime, exclusiveTotal),
                     percentOf(data->totalTime - data->subTime, exclusiveTotal), S32(data->invokeCount),
                     indent, data->rootData->root->mName);
      }
      data->totalTime = 0.0;
      data->subTime = 0.0;
      data->invokeCount = 0;

      // Sorting must come before the recursion, which clears the totals it compares. Children not
      // entered since the last dump are skipped; nothing below them can hold time either, since a
      // descendant is entered only through them.
      sortChildren(data);
      for (ProfilerData* child = data->firstChild; child; child = child->nextSibling)
         if (child->invokeCount)
            dumpTree(child, level + 1, exclusiveTotal);
   }
}

// Registers the root under the next free index: the first gets 0, the second 1. The name is kept
// by pointer and must outlive the root. Names are compared without case, so "Render" and "render"
// clash; the assertion fires only after the lock is released.
ProfilerRoot::ProfilerRoot(const char* name)
{
   bool duplicate = false;
   {
      MutexLock lock(rootLock());
      for (ProfilerRoot* root = gRootList; root; root = root->mNextRoot)
         duplicate = duplicate || strcasecmp(root->mName, name) == 0;
      mName = name;
      mNameHash = Str::hashNoCase(name);
      mNextRoot = gRootList;
      mRootIndex = gRootCount.load();
      gRootList = this;
      gRootCount.store(mRootIndex + 1);
   }
   AssertFatal(!duplicate, formatAssertText("ProfilerRoot::ProfilerRoot - encountered duplicate profiler "
                                            "block name '%s'. All block names must be unique!", name));
}

// The lock covers only reading the head. The caller can walk on without it because a root's
// mNextRoot is set before the root is published and is not changed here afterwards.
ProfilerRoot* ProfilerRoot::getRootList()
{
   MutexLock lock(rootLock());
   return gRootList;
}

U32 ProfilerRoot::getRootCount()
{
   return gRootCount.load();
}

// Publishes itself in gProfiler last, once the mutexes and the generation are ready, because every
// block tests that pointer before using the profiler.
Profiler::Profiler()
   : mInstances(nullptr), mGeneration(++gGenerationCounter), mListMutex(Mutex::createMutex()),
     mDumpMutex(Mutex::createMutex()), mDestroying(false)
{
   AssertFatal(!gProfiler, "Profiler - a Profiler is already present!");
   gProfiler = this;
}

Profiler::~Profiler()
{
   AssertFatal(gProfiler == this, "Profiler - a Profiler other than me is present!");
   mDestroying = true;
   // Cleared before the instances are freed, so blocks that open or close from here on skip the
   // profiler. Thread states keep their old pointers, which the generation check makes a later
   // profiler ignore.
   gProfiler = nullptr;
   for (ProfilerInstance* instance = mInstances; instance;)
   {
      ProfilerInstance* next = instance->next;
      destroyInstance(instance);
      instance = next;
   }
   mInstances = nullptr;
   Mutex::destroyMutex(mListMutex);
   Mutex::destroyMutex(mDumpMutex);
}

ProfilerInstance* Profiler::ownInstance() const
{
   const ProfilerThreadState& state = tProfilerThreadState;
   return state.generation == mGeneration ? static_cast<ProfilerInstance*>(state.instance) : nullptr;
}

// Stores the generation instead of a plain flag, so a guard counts only for the profiler that set
// it.
void Profiler::setGuard(bool on)
{
   tProfilerThreadState.guardGeneration = on ? mGeneration : 0;
}

bool Profiler::isGuarded() const
{
   return tProfilerThreadState.guardGeneration == mGeneration;
}

// Returns null while the guard is on or the profiler is being destroyed; callers then do nothing.
// A thread's first call creates and links its instance, and later calls take no lock.
ProfilerInstance* Profiler::getInstance()
{
   ProfilerThreadState& state = tProfilerThreadState;
   if (state.guardGeneration == mGeneration || mDestroying)
      return nullptr;
   if (state.generation == mGeneration)
      return static_cast<ProfilerInstance*>(state.instance);

   // A block entered during creation would come back here before the generation is set and start a
   // second instance; the guard makes it return null instead.
   setGuard(true);
   ProfilerInstance* instance;
   {
      MutexLock lock(mListMutex);
      instance = createInstance();
      instance->next = mInstances;
      mInstances = instance;
   }
   state.instance = instance;
   state.generation = mGeneration;
   setGuard(false);
   return instance;
}

void Profiler::pushBlockFull(ProfilerRoot* root)
{
   ProfilerInstance* instance = getInstance();
   if (!instance)
      return;
   // Counted even while profiling is off, so that pops stay balanced and the outermost one can be
   // recognised.
   instance->depth++;
   if (!instance->enabled)
      return;

   if (root->mRootIndex >= instance->rootTableSize)
      growRootTable(instance);
   ProfilerRootData* rootData = &instance->rootTable[root->mRootIndex];
   ProfilerData* parent = instance->current;
   // Direct recursion opens no new node: A calling A calling A gives one node with invokeCount 1
   // and pendingNested 2, and the outer call's time already covers the inner ones.
   if (!rootData->enabled || parent->rootData == rootData)
   {
      parent->pendingNested++;
      return;
   }

   ProfilerData* child = parent->lastSeenChild;
   if (!child || child->rootData != rootData)
   {
      U32 bucket = root->mNameHash % HashBucketCount;
      // The hash only picks the bucket; the match is by root entry, since different names can
      // share a bucket.
      for (child = parent->buckets[bucket]; child && child->rootData != rootData; child = child->nextInBucket)
      {
      }
      if (!child)
      {
         // A new node joins four lists: its root's, the instance's, the parent's bucket and the
         // parent's children. Validation, table growth and destruction rely on these links
         // agreeing.
         child = allocZeroed<ProfilerData>();
         child->rootData = rootData;
         child->parent = parent;
         child->nextForRoot = rootData->firstData;
         rootData->firstData = child;
         child->nextForInstance = instance->allData;
         instance->allData = child;
         child->nextInBucket = parent->buckets[bucket];
         parent->buckets[bucket] = child;
         child->nextSibling = parent->firstChild;
         parent->firstChild = child;
      }
   }

   rootData->invokeCount++;
   child->invokeCount++;
   parent->lastSeenChild = child;
   instance->current = child;
   // Read last, so the cost of the lookup and of any allocation falls on the parent and not on
   // this block.
   child->startTime = readTimeStamp();
}

void Profiler::popBlockFull()
{
   ProfilerInstance* instance = getInstance();
   // A pop without its push (the profiler appeared between the two) is ignored.
   if (!instance || instance->depth <= 0)
      return;
   instance->depth--;

   if (instance->enabled)
   {
      ProfilerData* data = instance->current;
      // Skipped pushes are nested inside the current node, so their pops come before its own.
      if (data->pendingNested)
      {
         data->pendingNested--;
      }
      else if (data->parent)
      {
         // 64-bit cycles: a long block does not wrap.
         F64 elapsed = F64(readTimeStamp() - data->startTime);
         // If A runs 100 cycles and B takes 30 of them, B's pop adds 30 to B's totals and to A's
         // subTime, and A's pop adds 100 to A, leaving A 70 of its own.
         data->totalTime += elapsed;
         data->rootData->totalTime += elapsed;
         ProfilerData* parent = data->parent;
         parent->subTime += elapsed;
         if (parent->rootData)
            parent->rootData->subTime += elapsed;
         instance->current = parent;
      }
   }

   // Also reached while profiling is off, which is how a request to switch it on takes effect.
   if (instance->depth == 0)
      atOutermost(instance);
}

// Switching on and off and dumping happen only here, outside every block of the thread.
void Profiler::atOutermost(ProfilerInstance* instance)
{
   // The common case, nothing requested, must not take a lock: every allocation passes here.
   if (!std::atomic_ref<bool>(instance->dumpRequested).load(std::memory_order_acquire) &&
       instance->enabled == std::atomic_ref<bool>(instance->nextEnable).load(std::memory_order_acquire))
      return;

   // enable and dumpProfileData set the flags under this mutex, so no request can change between
   // being read and being served.
   MutexLock lock(instance->mutex);
   // Dumping prints and allocates, which may enter profiled blocks; the guard keeps them out of
   // the tree being dumped.
   setGuard(true);
   bool dumped = instance->dumpRequested;
   if (dumped)
      dump(instance);
   bool restart = !instance->enabled && instance->nextEnable;
   instance->enabled = instance->nextEnable;
   if (dumped || restart)
      instance->top->startTime = readTimeStamp();
   setGuard(false);
}

// Only records the wish. Changing enabled directly could leave a thread with pushes that were
// timed and pops that were not, so each thread copies the flag itself at depth 0.
void Profiler::enable(bool enabled)
{
   MutexLock lock(mListMutex);
   for (ProfilerInstance* instance = mInstances; instance; instance = instance->next)
   {
      MutexLock instanceLock(instance->mutex);
      std::atomic_ref<bool>(instance->nextEnable).store(enabled, std::memory_order_release);
   }
}

void Profiler::dumpProfileData()
{
   {
      MutexLock lock(mListMutex);
      for (ProfilerInstance* instance = mInstances; instance; instance = instance->next)
      {
         MutexLock instanceLock(instance->mutex);
         std::atomic_ref<bool>(instance->dumpRequested).store(true, std::memory_order_release);
      }
   }

   // Only the calling thread's own instance is dumped at once: another thread may be pushing on its own.
   ProfilerInstance* own = ownInstance();
   // Inside a block the request just stays set, and the pop that brings the depth to 0 serves it.
   if (own && own->depth == 0 && !isGuarded())
   {
      MutexLock lock(own->mutex);
      setGuard(true);
      // With enabled off and nextEnable on, the next outermost block goes untimed and its pop
      // switches profiling on, even if it was off before the dump.
      own->enabled = false;
      std::atomic_ref<bool>(own->nextEnable).store(true, std::memory_order_release);
      dump(own);
      setGuard(false);
   }
}

// Checks only the caller's tree, since other threads change theirs without a lock. A thread with
// no instance has nothing to check.
void Profiler::validate()
{
   ProfilerInstance* own = ownInstance();
   if (own)
      validateInstance(own);
}

// The caller holds the instance's mutex, has set the guard and is at depth 0.
void Profiler::dump(ProfilerInstance* instance)
{
   MutexLock lock(mDumpMutex);
   bool savedEnabled = instance->enabled;
   S32 savedDepth = instance->depth;
   instance->enabled = false;
   instance->depth++;

   // Nested time appears once in a block's total and once in its parent's subTime, so the sum is
   // the time of the outermost blocks: A 100 with B 30 inside gives 70 + 30 = 100.
   F64 exclusiveTotal = 0.0;
   for (U32 i = 0; i < instance->rootTableSize; i++)
      exclusiveTotal += instance->rootTable[i].totalTime - instance->rootTable[i].subTime;

   Con::printf("Profiler Data Dump:");
   Con::printf("Profiled blocks ordered by non-sub total time:");
   Con::printf("%s", "");
   Con::printf("%%NSTime  %% Time  Invoke #  Name");

   // The extra element keeps the request above zero for an empty table, where calloc may return
   // null and trip the assertion. Pointers are sorted, not the entries, because an entry's
   // position is its root's index and nodes point to it.
   ProfilerRootData** order = allocZeroed<ProfilerRootData*>(instance->rootTableSize + 1);
   for (U32 i = 0; i < instance->rootTableSize; i++)
      order[i] = &instance->rootTable[i];
   std::sort(order, order + instance->rootTableSize,
                    [](const ProfilerRootData* a, const ProfilerRootData* b) {
                       return a->totalTime - a->subTime > b->totalTime - b->subTime;
                    });
   for (U32 i = 0; i < instance->rootTableSize; i++)
   {
      ProfilerRootData* rootData = order[i];
      Con::printf("%7.3f %7.3f %8d  %s", percentOf(rootData->totalTime - rootData->subTime, exclusiveTotal),
                  percentOf(rootData->totalTime, exclusiveTotal), S32(rootData->invokeCount),
                  rootData->root->mName);
      rootData->totalTime = 0.0;
      rootData->subTime = 0.0;
      rootData->invokeCount = 0;
   }
   std::free(order);

   Con::printf("%s", "");
   Con::printf("Profiler Data Dump:");
   dumpTree(instance->top, 0, exclusiveTotal);

   instance->enabled = savedEnabled;
   instance->depth = savedDepth;
   // Cleared while the caller still holds the instance's mutex: a request made during the dump
   // waits for that mutex and is set afterwards, so it is not lost.
   std::atomic_ref<bool>(instance->dumpRequested).store(false, std::memory_order_release);
}

namespace
{
   // Built before the entry, gone at exit; every marked block tests gProfiler first.
   Profiler gTheProfiler;
}
