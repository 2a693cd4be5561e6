// The sim events: script calls run when their time comes, and calls posted from other threads with their results.
#include "console/objects/simEvents.h"

#include "platform/platformSemaphore.h"
#include "platform/platformString.h"

// Carries script calls through the sim queue and hands results back to waiting threads. The event
// copies its arguments when made, so the caller's strings may go away before it runs. A call from
// another thread also carries a holder: processing the event stores the result there and releases
// the semaphore the caller waits on.
SimConsoleEvent::SimConsoleEvent(S32 argc, const char** argv, bool onObject)
{
   AssertFatal(argc >= 1, "SimConsoleEvent - no function name");
   mArgc = argc;
   mOnObject = onObject;

   // Two arguments "foo" and "bar" take 16 bytes of pointers and 4 + 4 of text: 24 with 8-byte
   // pointers.
   U32 size = sizeof(char*) * U32(argc);
   for (S32 i = 0; i < argc; i++)
      size += Str::length(argv[i]) + 1;
   mArgv = static_cast<char**>(Memory::alloc(size));

   char* text = reinterpret_cast<char*>(mArgv + argc);
   for (S32 i = 0; i < argc; i++)
   {
      U32 length = Str::length(argv[i]);
      Memory::copy(text, argv[i], length + 1);
      mArgv[i] = text;
      text += length + 1;
   }
}

SimConsoleEvent::~SimConsoleEvent()
{
   Memory::free(mArgv);
}

const char* SimConsoleEvent::run(SimObject* object)
{
   // The call may overwrite entries of the vector (the id slot); the strings stay in the block.
   const char* argv[Con::MaxVariadicArgs];
   // Arguments beyond the local array's size are dropped.
   S32 argc = mArgc < S32(Con::MaxVariadicArgs) ? mArgc : S32(Con::MaxVariadicArgs);
   for (S32 i = 0; i < argc; i++)
      argv[i] = mArgv[i];
   if (mOnObject)
      return Con::execute(object, argc, argv);
   return Con::executeFunction(argc, argv);
}

void SimConsoleEvent::process(SimObject* object)
{
   run(object);
}

//------------------------------------------------------------------------------

SimConsoleThreadExecEvent::ResultHolder::ResultHolder()
{
   // Starts at zero, so a wait blocks until setResult releases it, and does not block if the
   // result came first.
   mSemaphore = Semaphore::createSemaphore(0);
   mResult = nullptr;
}

SimConsoleThreadExecEvent::ResultHolder::~ResultHolder()
{
   Semaphore::destroySemaphore(mSemaphore);
   Memory::free(mResult);
}

const char* SimConsoleThreadExecEvent::ResultHolder::waitForResult()
{
   Semaphore::acquireSemaphore(mSemaphore, true);
   return mResult ? mResult : "";
}

void SimConsoleThreadExecEvent::ResultHolder::setResult(const char* text)
{
   // The text is copied before the release, since the waiter reads it as soon as it wakes.
   U32 length = Str::length(text);
   mResult = static_cast<char*>(Memory::realloc(mResult, length + 1));
   Memory::copy(mResult, text, length + 1);
   Semaphore::releaseSemaphore(mSemaphore);
}

SimConsoleThreadExecEvent::SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject,
                                                     ResultHolder* holder)
   : SimConsoleEvent(argc, argv, onObject), mHolder(holder)
{
}

SimConsoleThreadExecEvent::~SimConsoleThreadExecEvent()
{
   if (mHolder)
      mHolder->setResult("");
}

void SimConsoleThreadExecEvent::process(SimObject* object)
{
   const char* result = run(object);
   if (mHolder)
   {
      mHolder->setResult(result);
      // The waiter may now destroy the holder, so the destructor must not touch it again.
      mHolder = nullptr;
   }
}
