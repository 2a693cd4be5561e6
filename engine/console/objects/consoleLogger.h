// ConsoleLogger: a script object that copies console output at or above its level into a file of its own.
#pragma once

#include "console/objects/simBase.h"
#include "core/fileStream.h"

class ConsoleLogger : public SimObject
{
   typedef SimObject Parent;

public:
   ConsoleLogger();
   /// A logger for the file, not yet attached.
   ConsoleLogger(const char* fileName, bool append);
   ~ConsoleLogger() override;

   DECLARE_CONOBJECT(ConsoleLogger);
   static void declareFields();

   /// From a script "new": (file name [, append]); attaches at once. False without a file name.
   bool takeNewArguments(S32 argc, const char** argv) override;

   /// Registers the console consumer that feeds every attached logger (once).
   static bool init();

   /// Opens the file (emptied, or kept with append) and starts logging. False without a file
   /// name, when already attached, or when the file cannot be opened for writing.
   bool attach();
   /// Closes the file; false when not attached.
   bool detach();
   bool isAttached() const { return mAttached; }

   /// The console consumer: hands the text to every attached logger whose level it reaches.
   static void logCallback(U32 level, const char* text);
   /// The text, then "\r\n".
   void log(const char* text);

private:
   bool mAttached;
   FileStream mStream;
   bool mAppend;
   StringTableEntry mFileName;
   S32 mLevel; ///< 0 normal, 1 warning, 2 error: the lowest console level written

   static Vector<ConsoleLogger*> smActiveLoggers;
   static bool smInitialized;
};
