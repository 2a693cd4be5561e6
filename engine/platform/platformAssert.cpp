// The assertion reporter and the shared formatting buffer of assertion messages.
#include "platform/platformAssert.h"

#include <cstdarg>
#include <cstdio>

#include "platform/conOutput.h"
#include "platform/platformProcess.h"
#include "platform/platformString.h"

namespace
{
   // Null until create() runs and again after destroy(); processAssert() then prints by itself.
   // The installed reporter is owned through this pointer.
   PlatformAssert* gReporter = nullptr;


   // Indexed by the value of Type, so the order has to follow the enum.
   const char* const gTypeNames[] = { "Unknown", "Fatal-ISV", "Fatal", "Warning" };

   char gAssertText[4096];
}

PlatformAssert::PlatformAssert() = default;

PlatformAssert::~PlatformAssert() = default;

bool PlatformAssert::displayMessageBox(const char* title, const char* message, bool retry)
{
   if (retry)
      return Platform::messageBoxRetry(title, message);
   Platform::messageBoxOk(title, message);
   return false;
}

bool PlatformAssert::process(Type type, const char* filename, U32 lineNumber, const char* message)
{
   // An assertion raised while another is being reported stops in the debugger first; with none
   // attached it is reported as well.
   if (mProcessing)
      Platform::debugBreak();
   mProcessing = true;

   const char* name = typeName(type);
   const Platform::ConsoleHooks& hooks = Platform::getConsoleHooks();
   // Both hooks are optional, so each pointer is tested before its call.
   if (hooks.isActive && hooks.isActive())
   {
      if (type == Warning)
         Con::warnf(Con::Assert, "%s: (%s @ %ld) %s", name, filename, long(lineNumber), message);
      else
         Con::errorf(Con::Assert, "%s: (%s @ %ld) %s", name, filename, long(lineNumber), message);
   }

   // Only Fatal offers a retry. Unknown and FatalISV, the kind AssertFatal raises, pass false, for
   // which the default box returns false and the shutdown follows.
   if (type != Warning)
   {
      if (hooks.assertsDisabled && hooks.assertsDisabled())
         Platform::forceShutdown(1);

      // Not the shared buffer: the message usually lives there.
      char title[512];
      std::snprintf(title, sizeof(title), "%s: (%s @ %ld)", name, filename, long(lineNumber));
      if (displayMessageBox(title, message, type == Fatal))
         Platform::debugBreak();
      else
         Platform::forceShutdown(1);
   }

   mProcessing = false;
   // True makes the AssertFatal macro call debugBreak() at the failed check itself.
   return true;
}

void PlatformAssert::create(PlatformAssert* reporter)
{
   // A reporter passed while one is installed is neither stored nor deleted, so it stays with the
   // caller.
   if (gReporter)
      return;
   gReporter = reporter ? reporter : new PlatformAssert;
}

void PlatformAssert::destroy()
{
   delete gReporter;
   gReporter = nullptr;
}

bool PlatformAssert::processingAssert()
{
   return gReporter && gReporter->mProcessing;
}

bool PlatformAssert::processAssert(Type type, const char* filename, U32 lineNumber, const char* message)
{
   if (gReporter)
      return gReporter->process(type, filename, lineNumber, message);
   Str::printf("\n%s: (%s @ %ld) %s\n", typeName(type), filename, long(lineNumber), message);
   // Flushed at once, because the macro may break into the debugger right after the return.
   std::fflush(stdout);
   return true;
}

const char* PlatformAssert::typeName(Type type)
{
   // The unsigned cast turns a negative value into a large one, so a single bound check catches
   // both ends; 7 gives "Unknown".
   U32 index = U32(type);
   return index < KAVREL_ARRAY_COUNT(gTypeNames) ? gTypeNames[index] : gTypeNames[Unknown];
}

const char* formatAssertText(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   // Text past 4095 characters is cut off, and the next call overwrites the result.
   std::vsnprintf(gAssertText, sizeof(gAssertText), format, args);
   va_end(args);
   return gAssertText;
}
