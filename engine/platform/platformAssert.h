// Assertions: every internal check ends in the assertion reporter, which prints and stops the program.
#pragma once

#include "platform/types.h"

class PlatformAssert
{
public:
   enum Type
   {
      Unknown  = 0,
      FatalISV = 1,
      Fatal    = 2,
      Warning  = 3,
   };

   PlatformAssert();
   virtual ~PlatformAssert();

   /// Shows the box for an assertion; with retry, true when the user chose to retry.
   virtual bool displayMessageBox(const char* title, const char* message, bool retry);
   /// Prints the assertion; any kind but a warning then ends the process with exit code 1,
   /// unless a "Fatal" one is retried. Returns true.
   virtual bool process(Type type, const char* filename, U32 lineNumber, const char* message);

   /// Installs `reporter` (owned from then on), or a default one; nothing when one is installed
   /// already.
   static void create(PlatformAssert* reporter = nullptr);
   static void destroy();
   static bool processingAssert();
   /// The reporter's process(); without a reporter prints "\n%s: (%s @ %ld) %s\n" to the
   /// standard output and returns true.
   static bool processAssert(Type type, const char* filename, U32 lineNumber, const char* message);

   static const char* typeName(Type type);

private:
   bool mProcessing = false;
};

/// Formats into one shared static buffer of 4096 bytes; not re-entrant.
const char* formatAssertText(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Platform
{
   /// Stops in an attached debugger; does nothing when none is attached.
   void debugBreak();
}

// Checks are always compiled in: every one of them is of the kind "Fatal-ISV".
#define AssertFatal(condition, message)                                                         \
   do {                                                                                          \
      if (!(condition) &&                                                                        \
          PlatformAssert::processAssert(PlatformAssert::FatalISV, __FILE__, __LINE__, message)) \
         Platform::debugBreak();                                                                 \
   } while (0)

#define AssertISV(condition, message) AssertFatal(condition, message)

#define AssertWarn(condition, message)                                                          \
   do {                                                                                          \
      if (!(condition))                                                                          \
         PlatformAssert::processAssert(PlatformAssert::Warning, __FILE__, __LINE__, message);   \
   } while (0)
