// The console's output path: consumers, the log buffer and the "console.log" file.
#pragma once

#include "console/core/console.h"

namespace Con
{
   /// "$Con::logBufferEnabled": printed lines are kept in the log buffer.
   extern bool gLogBufferEnabled;

   /// Asks for a date line before the next logged line.
   void initLog();
   /// Closes the log file.
   void shutdownLog();
   /// The console's output sink (installed through Con::installHooks): consumers, the log buffer,
   /// the log file.
   void logOutput(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args);
}
