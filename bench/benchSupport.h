// What the benchmark programs start of the engine, once per program.
#pragma once

#include "console/core/console.h"
#include "console/objects/simBase.h"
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
}
