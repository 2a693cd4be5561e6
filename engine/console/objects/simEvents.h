// Timed events of the sim queue: the base event, scheduled script calls and calls posted from other threads.
#pragma once

#include "console/objects/simBase.h"

/// An event aimed at one object, processed when sim time reaches its time. Made by the poster,
/// owned (and deleted) by the queue once posted.
class SimEvent
{
public:
   SimEvent* nextEvent = nullptr;
   /// Sim time at posting.
   SimTime startTime = 0;
   /// When it is due.
   SimTime time = 0;
   /// Its id, given by posting.
   U32 sequenceCount = 0;
   SimObject* destObject = nullptr;

   SimEvent() = default;
   virtual ~SimEvent() {}
   virtual void process(SimObject* object) = 0;
};

/// A scheduled script call: a global function, or a method of the destination.
class SimConsoleEvent : public SimEvent
{
public:
   /// Copies the strings. For a method call argv[1] is a slot for the object's id.
   SimConsoleEvent(S32 argc, const char** argv, bool onObject);
   ~SimConsoleEvent() override;

   void process(SimObject* object) override;

protected:
   /// Runs the call; its result text.
   const char* run(SimObject* object);

   S32 mArgc;
   /// One block: the pointer array followed by the strings.
   char** mArgv;
   bool mOnObject;
};

/// A global call posted by another thread, which waits on the holder for the result.
class SimConsoleThreadExecEvent : public SimConsoleEvent
{
public:
   /// Made by the waiting thread; the result stays valid until it destroys the holder.
   class ResultHolder
   {
   public:
      ResultHolder();
      ~ResultHolder();
      /// Blocks until the main thread has run the call (or dropped it).
      const char* waitForResult();
      void setResult(const char* text);

   private:
      void* mSemaphore;
      char* mResult;
   };

   SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject, ResultHolder* holder);
   /// An event dropped unprocessed (queue shut down, destination gone) still wakes the waiter.
   ~SimConsoleThreadExecEvent() override;

   void process(SimObject* object) override;

private:
   ResultHolder* mHolder;
};
