// The console's output path: consumers, the log buffer and the "console.log" file.
#pragma once

#include "console/core/console.h"

namespace Con
{
   /// "$Con::logBufferEnabled": printed lines are kept in the log buffer.
   extern bool gLogBufferEnabled;

   /// Installs the console's output sink and asks for a date line before the next logged line.
   void initLog();
   /// Closes the log file and gives output back to the platform's default sink.
   void shutdownLog();
}
