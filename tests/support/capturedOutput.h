// Console output captured by a test while an object of this class exists.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

/// Collects every printed text while it exists.
class CapturedOutput
{
public:
   struct Line
   {
      U32 level;
      std::string text;
   };

   CapturedOutput();
   ~CapturedOutput();

   const std::vector<Line>& lines() const { return mLines; }
   bool contains(const std::string& text) const;
   /// Every text joined with '\n'.
   std::string all() const;
   void clear() { mLines.clear(); }

private:
   static void consume(U32 level, const char* text);
   static CapturedOutput* smCurrent;
   std::vector<Line> mLines;
};
