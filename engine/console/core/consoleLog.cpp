// "console.log" is plain text: lines end with "\r\n", tabs are written as '^'. A date line
// "//-------------------------- M/D/YYYY -- hh:mm:ss -----" comes before the first line written after
// console start-up and after each switch of the log mode away from 0.
#include "console/core/consoleLog.h"

#include "console/core/variableDictionary.h"
#include "core/dataChunker.h"
#include "core/fileStream.h"
#include "core/tVector.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

bool Con::gLogBufferEnabled = true;

namespace
{
   constexpr U32 PrintBufferSize = 4096;
   const char* const LogFileName = "console.log";

   struct LogState
   {
      Vector<Con::ConsumerCallback> consumers;
      Vector<ConsoleLogEntry> entries;
      DataChunker textChunker{ 16376 };
      bool locked = false;
      S32 mode = 0;
      bool newLog = false;
      FileStream file;
   };

   LogState& logState()
   {
      static LogState state;
      return state;
   }

   bool isUsable(const Stream& stream)
   {
      return stream.getStatus() == Stream::StreamOk || stream.getStatus() == Stream::StreamEOS;
   }

   void writeLine(FileStream& file, const char* text, U32 length)
   {
      file.write(length, text);
      file.write(2, "\r\n");
   }

   void logToFile(const char* line, U32 length)
   {
      LogState& log = logState();
      S32 mode = log.mode & 3;
      if (!mode)
         return;
      if (mode == 1)
         log.file.open(LogFileName, FileStream::ReadWrite);

      if (isUsable(log.file))
      {
         log.file.setPosition(log.file.getStreamSize());
         if (log.newLog)
         {
            LocalTime lt;
            Platform::getLocalTime(lt);
            char date[128];
            Str::format(date, sizeof(date), "//-------------------------- %d/%d/%d -- %02d:%02d:%02d -----",
                        lt.month + 1, lt.monthday, lt.year + 1900, lt.hour, lt.min, lt.sec);
            writeLine(log.file, date, Str::length(date));
            log.newLog = false;

            if (log.mode & 4)
            {
               log.mode -= 4;
               ConsoleLogEntry* entries;
               U32 count;
               Con::getLockLog(entries, count);
               for (U32 i = 0; i < count; i++)
                  writeLine(log.file, entries[i].text, Str::length(entries[i].text));
               Con::unlockLog();
            }
         }
         writeLine(log.file, line, length);
      }

      // A kept-open log is flushed line by line, so that a crash loses nothing printed.
      if (mode == 1)
         log.file.close();
      else
         log.file.flush();
   }
}

void Con::logOutput(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args)
{
   LogState& log = logState();
   char buffer[PrintBufferSize];
   U32 offset = 0;
   if (gEvalState.traceOn && gEvalState.stack.size())
   {
      offset = getMin(gEvalState.stack.size() * 3, PrintBufferSize / 2);
      Memory::set(buffer, ' ', offset);
   }
   Str::formatV(buffer + offset, sizeof(buffer) - offset, format, args);

   // A consumer may remove itself while it is called.
   for (U32 i = 0; i < log.consumers.size(); i++)
      log.consumers[i](U32(level), buffer);

   if (!Con::gLogBufferEnabled && !log.mode)
      return;

   for (char* c = buffer; *c; c++)
      if (*c == '\t')
         *c = '^';

   char* line = buffer;
   while (line)
   {
      char* end = Str::findChar(line, '\n');
      if (end)
         *end = 0;
      U32 length = Str::length(line);
      logToFile(line, length);
      if (Con::gLogBufferEnabled && !log.locked)
      {
         char* text = static_cast<char*>(log.textChunker.alloc(length + 1));
         Memory::copy(text, line, length + 1);
         ConsoleLogEntry entry;
         entry.level = U32(level);
         entry.type = U32(type);
         entry.text = text;
         log.entries.push_back(entry);
      }
      line = end ? end + 1 : nullptr;
   }
}

void Con::initLog()
{
   logState().newLog = true;
}

void Con::shutdownLog()
{
   logState().file.close();
}

void Con::addConsumer(ConsumerCallback consumer)
{
   logState().consumers.push_back(consumer);
}

void Con::removeConsumer(ConsumerCallback consumer)
{
   logState().consumers.remove(consumer);
}

void Con::getLockLog(ConsoleLogEntry*& entries, U32& count)
{
   LogState& log = logState();
   log.locked = true;
   entries = log.entries.address();
   count = log.entries.size();
}

void Con::unlockLog()
{
   logState().locked = false;
}

void Con::clearLogBuffer()
{
   LogState& log = logState();
   if (log.locked)
      return;
   log.textChunker.freeBlocks();
   log.entries.clear();
}

void Con::setLogMode(S32 mode)
{
   LogState& log = logState();
   if ((mode & 3) == (log.mode & 3))
      return;
   if (!(log.mode & 3) && mode)
      log.newLog = true;

   if ((log.mode & 3) == 2)
      log.file.close();
   else if ((mode & 3) == 2)
      log.file.open(LogFileName, FileStream::Write);
   log.mode = mode;
}

S32 Con::getLogMode()
{
   return logState().mode;
}

void Con::stripColorChars(char* text)
{
   // Only the colour control codes go: bytes of 128 and above are UTF-8 and stay.
   char* out = text;
   for (const char* in = text; *in; in++)
   {
      U8 c = U8(*in);
      bool colorCode = (c >= 1 && c <= 7) || c == 11 || c == 12 || (c >= 14 && c <= 17);
      if (!colorCode)
         *out++ = *in;
   }
   *out = 0;
}

ConsoleFunctionGroupBegin(Clipboard, "Miscellaneous functions to control the clipboard and clear the console.");

ConsoleFunction(cls, void, 1, 1, "Clear the screen.")
{
   Con::clearLogBuffer();
}

ConsoleFunctionGroupEnd(Clipboard);
