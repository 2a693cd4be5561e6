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

#include <string>
#include <vector>

bool Con::gLogBufferEnabled = true;

namespace
{
   constexpr U32 PrintBufferSize = 4096;
   const char* const LogFileName = "console.log";

   struct PendingLine
   {
      U32 level;
      U32 type;
      std::string text;
   };

   struct LogState
   {
      Vector<Con::ConsumerCallback> consumers;
      Vector<ConsoleLogEntry> entries;
      // The texts of the entries live in one chunker; trimming copies the kept ones to the other.
      DataChunker textChunkers[2] = { DataChunker(16376), DataChunker(16376) };
      U32 textChunker = 0;
      std::size_t textBytes = 0; // chunker bytes of the buffered texts
      bool locked = false;
      // Lines printed while a reader walks the buffer; they join it when the reader lets go, so a
      // warning printed during the console's own drawing is not lost.
      std::vector<PendingLine> pending;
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

   std::size_t chunkedSize(U32 length)
   {
      return (std::size_t(length) + 1 + DataChunker::Alignment - 1) & ~std::size_t(DataChunker::Alignment - 1);
   }

   char* keepText(LogState& log, const char* text, U32 length)
   {
      char* copy = static_cast<char*>(log.textChunkers[log.textChunker].alloc(length + 1));
      Memory::copy(copy, text, length);
      copy[length] = 0;
      log.textBytes += chunkedSize(length);
      return copy;
   }

   // Drops the oldest lines until the buffer is within half of both bounds.
   void trimLogBuffer(LogState& log)
   {
      const U32 count = log.entries.size();
      U32 keep = 0;
      std::size_t bytes = 0;
      while (keep < count && keep < Con::LogBufferMaxLines / 2)
      {
         const std::size_t size = chunkedSize(Str::length(log.entries[count - 1 - keep].text));
         if (bytes + size > Con::LogBufferMaxTextBytes / 2)
            break;
         bytes += size;
         keep++;
      }
      log.entries.erase(0, count - keep);

      DataChunker& old = log.textChunkers[log.textChunker];
      log.textChunker ^= 1;
      log.textBytes = 0;
      for (ConsoleLogEntry& entry : log.entries)
         entry.text = keepText(log, entry.text, Str::length(entry.text));
      old.freeBlocks();
   }

   void bufferLine(LogState& log, U32 level, U32 type, const char* line, U32 length)
   {
      if (log.entries.size() >= Con::LogBufferMaxLines ||
          log.textBytes + chunkedSize(length) > Con::LogBufferMaxTextBytes)
         trimLogBuffer(log);
      ConsoleLogEntry entry;
      entry.level = level;
      entry.type = type;
      entry.text = keepText(log, line, length);
      log.entries.push_back(entry);
   }
}

void Con::logOutput(ConsoleLogLevel level, ConsoleLogEntryType type, const char* format, va_list args)
{
   LogState& log = logState();
   char buffer[PrintBufferSize];
   U32 offset = 0;
   if (gEvalState.isTracing() && gEvalState.stack.size())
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
         bufferLine(log, U32(level), U32(type), line, length);
      else if (Con::gLogBufferEnabled && log.pending.size() < Con::LogBufferMaxLines)
         log.pending.push_back({ U32(level), U32(type), std::string(line, length) });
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
   LogState& log = logState();
   log.locked = false;
   for (const PendingLine& line : log.pending)
      bufferLine(log, line.level, line.type, line.text.c_str(), U32(line.text.size()));
   log.pending.clear();
}

void Con::clearLogBuffer()
{
   LogState& log = logState();
   if (log.locked)
      return;
   log.textChunkers[log.textChunker].freeBlocks();
   log.textBytes = 0;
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
