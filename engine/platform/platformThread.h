// Threads started on a function or an overridden run(), and per-thread storage slots.
#pragma once

#include "platform/types.h"

typedef void (*ThreadRunFunction)(void* argument);
typedef void (*ThreadExitFunction)(void* argument);

/// A thread is idle until start(), running while run() executes, and idle again after run()
/// returns; it can be started again then. A subclass that overrides run() must pass
/// startThread = false and call start() itself once it is fully built, and must join() in its
/// own destructor (the base one would join after the subclass's part is gone).
class Thread
{
public:
   Thread(ThreadRunFunction function = nullptr, void* argument = nullptr, bool startThread = true);
   /// Joins, then frees the thread's state.
   virtual ~Thread();

   /// Calls the run function with the argument, when one was given.
   virtual void run(void* argument);

   /// Nothing when the thread is alive; otherwise starts a system thread that calls run().
   void start();
   /// Waits until run() has returned; false when it had returned already (or never ran).
   bool join();
   bool isAlive();

   /// The system's id of the calling thread.
   static U32 getCurrentThreadId();

   /// Bytes of machine stack left below the caller's frame in the calling thread; the largest
   /// value when the system does not tell where the stack ends. Recursion that the program does
   /// not bound by its own depth (nested script executions) stops before the stack runs out.
   static size_t getStackRoom();

   /// Has `function` (argument) run in the calling thread when it ends, after its C++
   /// thread_local objects are gone; the last one registered runs first, and one registered
   /// meanwhile runs too. Nothing runs for threads still alive when the process exits (the main
   /// thread among them). Needs no memory, so the memory manager can use it. False, and nothing
   /// registered, when the thread holds MaxExitFunctions already or the system refuses.
   static bool atExit(ThreadExitFunction function, void* argument);
   static constexpr U32 MaxExitFunctions = 8;

   Thread(const Thread&) = delete;
   Thread& operator=(const Thread&) = delete;

   struct State;

private:
   State* mState;
};

/// One thread-local slot: every thread sees its own pointer, null until that thread sets one.
class ThreadStorage
{
public:
   ThreadStorage();
   ~ThreadStorage();

   void* get() const;
   void set(void* value);

   ThreadStorage(const ThreadStorage&) = delete;
   ThreadStorage& operator=(const ThreadStorage&) = delete;

private:
   U32 mSlot;
};
