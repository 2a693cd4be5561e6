// Hierarchical code profiler: named blocks build per-thread call trees, dumped as a flat list and a tree.
#pragma once

#include "platform/types.h"
#include "platform/platformThread.h"

struct ProfilerInstance;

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

   /// The bracket of a block on the calling thread's call tree.
   void pushBlock(ProfilerRoot* root);
   void popBlock();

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
