// Catches the lines printed through the platform output sink while it lives, then puts the sink back.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "support/outputSink.h"

class PrintedLines
{
public:
   struct Line
   {
      Con::ConsoleLogLevel level;
      Con::ConsoleLogEntryType type;
      std::string text;
   };

   PrintedLines() : mPreviousSink(Platform::getConsoleHooks().output), mPreviousCatcher(smCurrent)
   {
      smCurrent = this;
      swapOutputSink(sink);
   }
   ~PrintedLines()
   {
      swapOutputSink(mPreviousSink);
      smCurrent = mPreviousCatcher;
   }
   PrintedLines(const PrintedLines&) = delete;
   PrintedLines& operator=(const PrintedLines&) = delete;

   const std::vector<Line>& lines() const { return mLines; }
   size_t count() const { return mLines.size(); }
   void clear() { mLines.clear(); }

   /// The texts alone, optionally only those printed at `level`.
   std::vector<std::string> texts() const { return collect(false, Con::Normal); }
   std::vector<std::string> texts(Con::ConsoleLogLevel level) const { return collect(true, level); }

   /// A line equal to `text`.
   bool contains(const std::string& text) const
   {
      for (const Line& line : mLines)
         if (line.text == text)
            return true;
      return false;
   }

   /// How many lines equal `text`.
   int occurrences(const std::string& text) const
   {
      int n = 0;
      for (const Line& line : mLines)
         n += line.text == text;
      return n;
   }

   /// A line with `part` somewhere in it, optionally only among those printed at `level`.
   bool containsText(const std::string& part) const { return find(part, false, Con::Normal); }
   bool containsText(const std::string& part, Con::ConsoleLogLevel level) const { return find(part, true, level); }

   /// How many lines have `part` somewhere in them.
   int occurrencesOfText(const std::string& part) const
   {
      int n = 0;
      for (const Line& line : mLines)
         n += line.text.find(part) != std::string::npos;
      return n;
   }

private:
   static void sink(Con::ConsoleLogLevel level, Con::ConsoleLogEntryType type, const char* format, va_list args)
   {
      char buffer[4096];
      std::vsnprintf(buffer, sizeof(buffer), format, args);
      if (smCurrent)
         smCurrent->mLines.push_back({ level, type, buffer });
   }

   std::vector<std::string> collect(bool byLevel, Con::ConsoleLogLevel level) const
   {
      std::vector<std::string> out;
      for (const Line& line : mLines)
         if (!byLevel || line.level == level)
            out.push_back(line.text);
      return out;
   }

   bool find(const std::string& part, bool byLevel, Con::ConsoleLogLevel level) const
   {
      for (const Line& line : mLines)
         if ((!byLevel || line.level == level) && line.text.find(part) != std::string::npos)
            return true;
      return false;
   }

   static inline PrintedLines* smCurrent = nullptr;
   Con::OutputSink mPreviousSink;
   PrintedLines* mPreviousCatcher;
   std::vector<Line> mLines;
};
