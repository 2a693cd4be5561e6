// Console output for every layer (the print functions all code calls) and the hooks the console installs into the platform.
#pragma once

#include <cstdarg>

#include "platform/types.h"

namespace Con
{
   enum ConsoleLogLevel
   {
      Normal = 0,
      Warning = 1,
      Error = 2,
   };

   enum ConsoleLogEntryType
   {
      General = 0,
      Assert = 1,
      Script = 2,
   };

   /// Where printed lines go. Until the console installs its own, lines go to standard output
   /// (normal) or standard error (warnings and errors).
   typedef void (*OutputSink)(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args);

   void printAtLevel(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args);

   void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warnf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void warnf(ConsoleLogEntryType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
   void errorf(ConsoleLogEntryType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}

namespace Platform
{
   /// What the platform asks of the console above it. The console installs all of them in one call
   /// at start-up (Con::installHooks) and takes them back at shutdown. A null member gives the
   /// default: lines to standard output and error, console inactive, asserts enabled, no
   /// variables, no completion, colour codes kept, no echo consumer, no focus notice, no
   /// DirectInput wish.
   struct ConsoleHooks
   {
      Con::OutputSink output = nullptr;
      /// For the assertion reporter: whether the console can print, and "$FP::DisableAsserts".
      bool (*isActive)() = nullptr;
      bool (*assertsDisabled)() = nullptr;
      /// For the text console: a variable's text ("Con::Prompt", "Con::WindowTitle"), completion of
      /// the word before `cursor` (returns the new cursor), colour-code stripping, and adding (true)
      /// or removing the line consumer that echoes console output.
      const char* (*getVariable)(const char* name) = nullptr;
      U32 (*tabComplete)(char* buffer, U32 cursor, U32 maxLength, bool forward) = nullptr;
      void (*stripColorChars)(char* text) = nullptr;
      void (*registerConsumer)(void (*consumer)(U32 level, const char* text), bool add) = nullptr;
      /// For the window: the game window gained or lost the focus (while the game runs).
      void (*focusChanged)(bool active) = nullptr;
      /// For input: whether "$enableDirectInput" asks for DirectInput.
      bool (*directInputWanted)() = nullptr;
   };

   /// Set on the main thread while no other thread prints (start-up, shutdown, tests).
   void setConsoleHooks(const ConsoleHooks& hooks);
   const ConsoleHooks& getConsoleHooks();
}
