// Ending the process, asking it to quit, and the message boxes of start-up failures and assertions.
#pragma once

#include "platform/types.h"

namespace Platform
{
   /// Asks the program to quit with `exitCode`: a QuitEvent through the event sink, or, while no
   /// sink is installed, a request stored for isQuitRequested().
   void postQuitMessage(U32 exitCode);
   bool isQuitRequested();
   U32 getQuitExitCode();
   /// Forgets a stored quit request.
   void clearQuitRequest();

   /// The status the program ends with once its main loop is over: 0 unless a script's quit gave
   /// another (a failure the program reports and ends on, so that a caller can tell).
   void setExitStatus(S32 status);
   S32 getExitStatus();

   /// Ends the process at once with `exitCode`: standard output and error are flushed, nothing
   /// else of the shutdown runs.
   [[noreturn]] void forceShutdown(S32 exitCode);

   /// The OK box.
   void messageBoxOk(const char* title, const char* message);
   /// The Retry/Cancel box; true when Retry was chosen.
   bool messageBoxRetry(const char* title, const char* message);

   /// Shows a box in a window; the window layer installs one. Returns true for Retry.
   typedef bool (*MessageBoxHandler)(const char* title, const char* message, bool retry);
   /// Null restores the default. Boxes go to the handler only while there is a display and the
   /// environment variable CI is unset; otherwise title and message go to standard error and
   /// nothing waits (Retry counts as not chosen).
   void setMessageBoxHandler(MessageBoxHandler handler);

   /// Fills `buffer` from the system's source of unpredictable bytes (secrets, challenges); false
   /// when the system cannot supply them.
   bool getSecureRandom(void* buffer, U32 size);
}
