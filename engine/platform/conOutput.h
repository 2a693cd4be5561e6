// Console output for every layer: the print functions all code calls; the console installs where lines go.
#pragma once

#include <cstdarg>

#include "platform/types.h"

namespace Con
{
   enum ConsoleLogLevel
   {
      Normal  = 0,
      Warning = 1,
      Error   = 2,
   };

   enum ConsoleLogEntryType
   {
      General   = 0,
      Assert    = 1,
      Script    = 2,
   };

   /// Where printed lines go. Until the console installs its own, lines go to standard output
   /// (normal) or standard error (warnings and errors).
   typedef void (*OutputSink)(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format,
                              va_list args);
   void setOutputSink(OutputSink sink);
   OutputSink getOutputSink();

   void printAtLevel(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args);

   void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warnf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warnf(ConsoleLogEntryType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
   void errorf(ConsoleLogEntryType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}
