// ConsoleLogger: attaches to console output and appends the lines at or above its level to its file.
#include "console/objects/consoleLogger.h"

#include "console/core/scriptFiles.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Copies console output into files, one per attached logger. A single console consumer, registered
// on first use, walks a shared list of active loggers and hands each line to those whose level it
// reaches. Attaching opens the file and then joins the list; detaching closes it and leaves the
// list. Loggers created with script arguments attach at once, others wait for a call to attach.
IMPLEMENT_CONOBJECT(ConsoleLogger);

// Pointers to the attached loggers, not owned: each one is added by attach and removed by detach.
Vector<ConsoleLogger*> ConsoleLogger::smActiveLoggers;
bool ConsoleLogger::smInitialized = false;

namespace
{
   const EnumTable::Enums LogLevelEnums[] = {
      { Con::Normal, "normal" },
      { Con::Warning, "warning" },
      { Con::Error, "error" },
   };
   // The count must match the entries above.
   const EnumTable LogLevelTable(3, LogLevelEnums);
}

ConsoleLogger::ConsoleLogger()
   : mAttached(false), mAppend(false), mFileName(nullptr), mLevel(Con::Normal)
{
}

ConsoleLogger::ConsoleLogger(const char* fileName, bool append)
   : mAttached(false), mAppend(append), mFileName(gStringTable->insert(fileName)), mLevel(Con::Normal)
{
   init();
}

ConsoleLogger::~ConsoleLogger()
{
   // Takes this object off the shared list, so the callback is not left with a dangling pointer.
   detach();
   mStream.close();
}

void ConsoleLogger::declareFields()
{
   Parent::declareFields();
   addGroup("Logging");
   addField("level", TypeEnum, Offset(mLevel, ConsoleLogger), 1, &LogLevelTable);
   endGroup("Logging");
}

// The result of attach is not passed on: with a file name this returns true even if the file did
// not open.
bool ConsoleLogger::takeNewArguments(S32 argc, const char** argv)
{
   if (argc == 0)
      return false;
   mAppend = argc > 1 && Str::toBool(argv[1]);
   mFileName = gStringTable->insert(argv[0]);
   init();
   attach();
   return true;
}

bool ConsoleLogger::init()
{
   // The flag is shared by all loggers, and detach leaves the consumer registered, so later
   // attaches reuse it.
   if (!smInitialized)
   {
      Con::addConsumer(logCallback);
      smInitialized = true;
   }
   return true;
}

bool ConsoleLogger::attach()
{
   if (!mFileName)
   {
      Con::errorf("ConsoleLogger failed to attach: no filename supplied.");
      return false;
   }
   if (!init())
   {
      Con::errorf("ConsoleLogger failed to initalize.");
      return false;
   }
   // A second entry in the list would write each line twice and outlive detach, which erases just
   // one.
   if (mAttached)
      return false;

   // The name comes from a script: only files of the game directory are written. An empty name
   // simply does not open.
   char fileName[1024];
   if (!Con::getGamePathAsGiven(mFileName, fileName, sizeof(fileName)))
      return false;
   bool opened = mStream.open(fileName, mAppend ? FileStream::WriteAppend : FileStream::Write);
   if (opened && mAppend)
      opened = mStream.setPosition(mStream.getStreamSize());
   // A file that did not open is refused: attach would report success and log nothing.
   if (!opened)
   {
      mStream.close();
      return false;
   }

   smActiveLoggers.push_back(this);
   mAttached = true;
   return true;
}

bool ConsoleLogger::detach()
{
   if (!mAttached)
      return false;
   mStream.close();
   for (U32 i = 0; i < smActiveLoggers.size(); i++)
   {
      if (smActiveLoggers[i] == this)
      {
         smActiveLoggers.erase(i);
         break;
      }
   }
   mAttached = false;
   return true;
}

void ConsoleLogger::logCallback(U32 level, const char* text)
{
   for (U32 i = 0; i < smActiveLoggers.size(); i++)
   {
      ConsoleLogger* logger = smActiveLoggers[i];
      // With mLevel 1, a normal line (0) is skipped, while warnings (1) and errors (2) are
      // written.
      if (logger->mLevel <= S32(level))
         logger->log(text);
   }
}

void ConsoleLogger::log(const char* text)
{
   mStream.writeLine(text);
}

//------------------------------------------------------------------------------
// Script methods

ConsoleMethod(ConsoleLogger, attach, bool, 2, 2, "() Attaches this object to the console and begins logging")
{
   return object->attach();
}

ConsoleMethod(ConsoleLogger, detach, bool, 2, 2, "() Detaches this object from the console and stops logging")
{
   return object->detach();
}
