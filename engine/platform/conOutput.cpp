// Printing through the console's output hook, and the one set of hooks the console installs.
#include "platform/conOutput.h"

#include <cstdio>

namespace Con
{

   namespace
   {
      // Adds the newline itself, so formats come without one. The entry type is not shown.
      void defaultSink(ConsoleLogLevel level, ConsoleLogEntryType, const char* format, va_list args)
      {
         FILE* out = level == Normal ? stdout : stderr;
         std::vfprintf(out, format, args);
         std::fputc('\n', out);
      }

      Platform::ConsoleHooks gHooks;
      // Initialised with a constant, so printing already works while other files' globals are
      // being constructed.
      OutputSink gSink = defaultSink;
   }

   void printAtLevel(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args)
   {
      gSink(level, type, format, args);
   }

// Declares `args` and reads the enclosing function's `format`, so it fits once per function body,
// and that parameter must keep its name and be the last before the dots.
#define KAVREL_CON_PRINT(level, type)       \
   va_list args;                            \
   va_start(args, format);                  \
   printAtLevel(level, type, format, args); \
   va_end(args)

   void printf(const char* format, ...)
   {
      KAVREL_CON_PRINT(Normal, General);
   }
   void warnf(const char* format, ...)
   {
      KAVREL_CON_PRINT(Warning, General);
   }
   void errorf(const char* format, ...)
   {
      KAVREL_CON_PRINT(Error, General);
   }
   void warnf(ConsoleLogEntryType type, const char* format, ...)
   {
      KAVREL_CON_PRINT(Warning, type);
   }
   void errorf(ConsoleLogEntryType type, const char* format, ...)
   {
      KAVREL_CON_PRINT(Error, type);
   }

#undef KAVREL_CON_PRINT

}

void Platform::setConsoleHooks(const ConsoleHooks& hooks)
{
   // The hooks are copied, so the caller's struct need not outlive the call.
   Con::gHooks = hooks;
   // gSink is never null, which lets printAtLevel call it without a test.
   Con::gSink = hooks.output ? hooks.output : Con::defaultSink;
}

const Platform::ConsoleHooks& Platform::getConsoleHooks()
{
   return Con::gHooks;
}
