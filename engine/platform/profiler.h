// Hierarchical code profiler: named blocks build per-thread call trees, dumped as a flat list and a tree.
#pragma once

#include <atomic>

#include "platform/types.h"
#include "platform/platformThread.h"

struct ProfilerInstance;

/// The part of a thread's instance that a block's bracket reads while its thread is not profiling.
struct ProfilerInstanceHead
{
   S32 depth;
   bool enabled;
   bool nextEnable;     // written by any thread (atomic_ref), read here
   bool dumpRequested;  // written by any thread (atomic_ref), read here
};

/// Every block of every allocation asks for its thread's instance: a thread_local, read without a
/// call or a lock, keeps that nearly free while the profiler is off.
struct ProfilerThreadState
{
   U32 generation;                  // of the profiler the instance belongs to; 0 = none yet
   ProfilerInstanceHead* instance;
   U32 guardGeneration;             // the profiler working for this thread right now, 0 = none
};
extern constinit thread_local ProfilerThreadState tProfilerThreadState;

/// One named block: a function-local static, built on first use. Names must be unique.
class ProfilerRoot
{
public:
   explicit ProfilerRoot(const char* name);

   const char* mName;
   U32 mNameHash;
   ProfilerRoot* mNextRoot;
   U32 mRootIndex;

   /// Every root, newest first.
   static ProfilerRoot* getRootList();
   static U32 getRootCount();
};

class Profiler
{
public:
   Profiler();
   ~Profiler();

   /// The bracket of a block on the calling thread's call tree. While the thread is not profiling,
   /// only its depth changes: that is done here, inline, and the rest out of line.
   void pushBlock(ProfilerRoot* root)
   {
      if (ProfilerInstanceHead* head = quietHead())
      {
         head->depth++;
         return;
      }
      pushBlockFull(root);
   }
   void popBlock()
   {
      // Leaving the outermost block with nothing requested of it does nothing more than this.
      if (ProfilerInstanceHead* head = quietHead();
          head && (head->depth > 1 ||
                   (head->depth == 1 &&
                    !std::atomic_ref<bool>(head->dumpRequested).load(std::memory_order_acquire) &&
                    !std::atomic_ref<bool>(head->nextEnable).load(std::memory_order_acquire))))
      {
         head->depth--;
         return;
      }
      popBlockFull();
   }

   /// Takes effect on each thread that has profiled before, when it next leaves its outermost
   /// block; a thread that starts later starts disabled.
   void enable(bool enabled);
   /// Each thread prints its data when next outside every block (at once for the calling
   /// thread when it is outside every block, which then profiles from its next outermost pop);
   /// the printed totals start again from zero.
   void dumpProfileData();

   /// Checks the calling thread's tree; a broken link is a fatal assertion.
   void validate();

   Profiler(const Profiler&) = delete;
   Profiler& operator=(const Profiler&) = delete;

private:
   /// The calling thread's instance when the full bracket would only count its depth: it exists
   /// for this profiler, is not profiling, and the profiler is neither working for the thread nor
   /// going away.
   ProfilerInstanceHead* quietHead() const
   {
      const ProfilerThreadState& state = tProfilerThreadState;
      if (state.generation != mGeneration || state.guardGeneration == mGeneration || mDestroying ||
          state.instance->enabled)
         return nullptr;
      return state.instance;
   }
   void pushBlockFull(ProfilerRoot* root);
   void popBlockFull();
   ProfilerInstance* getInstance();
   void atOutermost(ProfilerInstance* instance);
   void dump(ProfilerInstance* instance);

   /// The calling thread's instance when it has one already (no lock, no creation).
   ProfilerInstance* ownInstance() const;
   /// Set on a thread while the profiler works for it: its own pushes and pops are ignored.
   void setGuard(bool on);
   bool isGuarded() const;

   ProfilerInstance* mInstances;
   // Tells this profiler's per-thread state apart from that of an earlier one at the same address.
   U32 mGeneration;
   void* mListMutex; // the instance list; taken before an instance's mutex
   void* mDumpMutex; // one dump at a time; taken after an instance's mutex
   bool mDestroying;
};

/// The one profiler; null before it is built and after it is gone.
extern Profiler* gProfiler;

/// Closes a PROFILE_START block when its scope ends.
class ProfilerScope
{
public:
   explicit ProfilerScope(ProfilerRoot* root) : mPushed(gProfiler != nullptr)
   {
      if (mPushed)
         gProfiler->pushBlock(root);
   }
   ~ProfilerScope()
   {
      if (mPushed && gProfiler)
         gProfiler->popBlock();
   }

   ProfilerScope(const ProfilerScope&) = delete;
   ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
   bool mPushed;
};

#define KV_PROFILE_CAT2(a, b) a##b
#define KV_PROFILE_CAT(a, b) KV_PROFILE_CAT2(a, b)

// The name is a string literal: PROFILE_START("MemoryAlloc"). Every PROFILE_START is closed by
// one PROFILE_END() in the same function.
#define PROFILE_START(name)                                                    \
   static ProfilerRoot KV_PROFILE_CAT(kvProfileRoot, __LINE__)("" name);       \
   if (gProfiler)                                                              \
      gProfiler->pushBlock(&KV_PROFILE_CAT(kvProfileRoot, __LINE__))

#define PROFILE_END()   \
   if (gProfiler)       \
      gProfiler->popBlock()

// Profiles the rest of the enclosing scope.
#define PROFILE_SCOPE(name)                                                    \
   static ProfilerRoot KV_PROFILE_CAT(kvProfileRoot, __LINE__)("" name);       \
   ProfilerScope KV_PROFILE_CAT(kvProfileScope, __LINE__)(&KV_PROFILE_CAT(kvProfileRoot, __LINE__))
