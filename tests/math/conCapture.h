// Collects the console lines printed while it lives.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/conOutput.h"

// Swaps its own sink into the console on construction and puts the previous one back on
// destruction. The sink is a static function, so it finds the list to fill through one shared
// static pointer; lifetimes of two captures must therefore not overlap.
class ConCapture
{
public:
   ConCapture() : mPrevious(Con::getOutputSink())
   {
      sLines = &mLines;
      Con::setOutputSink(sink);
   }
   ~ConCapture()
   {
      Con::setOutputSink(mPrevious);
      sLines = nullptr;
   }
   const std::vector<std::string>& lines() const { return mLines; }
   bool contains(const std::string& line) const
   {
      for (const std::string& l : mLines)
         if (l == line)
            return true;
      return false;
   }

private:
   static void sink(Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char* format, va_list args)
   {
      // Longer lines are cut to 1023 characters.
      char buffer[1024];
      std::vsnprintf(buffer, sizeof(buffer), format, args);
      if (sLines)
         sLines->push_back(buffer);
   }

   static inline std::vector<std::string>* sLines = nullptr;
   Con::OutputSink mPrevious;
   std::vector<std::string> mLines;
};
