// What the benchmark programs start of the engine, once per program.
#pragma once

#include <cstdio>
#include <ctime>

#include "benchCheck.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simDatablock.h"
#include "console/objects/simSet.h"
#include "console/script/codeBlock.h"
#include "core/stringTable.h"

namespace Bench
{
   enum Services : U32
   {
      ConsoleOnly = 0,
      Objects = 1 << 0, ///< the object system, running
      Scripts = 1 << 1, ///< the interpreter as the console's script engine
   };

   /// The string table and the console, and the services asked for; later calls do nothing.
   inline void startEngine(U32 services)
   {
      static bool started = false;
      if (started)
         return;
      started = true;
      StringTable::create();
      Con::init();
      if (services == ConsoleOnly)
         return;
      Con::installHooks();
      if (services & Scripts)
         CodeBlock::installScriptEngine();
      if (services & Objects)
      {
         Sim::installObjectSystem();
         Sim::init();
      }
   }

   /// The calling thread's processor time so far.
   inline U64 cpuNanoseconds()
   {
      timespec now;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return U64(now.tv_sec) * 1000000000ull + U64(now.tv_nsec);
   }

   /// `data` with its id, registered, in the datablock group and loaded as the server loads it; the
   /// program ends when any of that fails.
   template <class T> T* addDataBlock(T* data)
   {
      data->assignDataBlockId();
      Bench::require(data->registerObject(), "data registered");
      Sim::getDataBlockGroup()->addObject(data);
      char error[256] = "";
      if (!data->preload(true, error))
         fail(error[0] ? error : "a datablock did not load");
      return data;
   }
}
