// The console's output path: consumers, the log buffer and the "console.log" file.
#pragma once

#include "console/core/console.h"

namespace Con
{
   /// "$Con::logBufferEnabled": printed lines are kept in the log buffer.
   extern bool gLogBufferEnabled;

   /// The log buffer keeps the newest lines only, so that a program printing for weeks does not
   /// grow (the log file keeps everything): past either bound the oldest lines go, down to half
   /// of both. Text bytes count as the buffer stores them (with the terminator, in 16-byte steps).
   constexpr U32 LogBufferMaxLines = 10000;
   constexpr std::size_t LogBufferMaxTextBytes = 2 * 1024 * 1024;

   /// Asks for a date line before the next logged line.
   void initLog();
   /// Closes the log file.
   void shutdownLog();
   /// The console's output sink (installed through Con::installHooks): consumers, the log buffer,
   /// the log file.
   void logOutput(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args);
}
