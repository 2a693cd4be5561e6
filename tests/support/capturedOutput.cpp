// Console output captured by a test.
#include "support/capturedOutput.h"

#include "console/core/console.h"

// Routes each console text to the current object through a static pointer, because the plain
// consumer callback carries no object of its own.
CapturedOutput* CapturedOutput::smCurrent = nullptr;

CapturedOutput::CapturedOutput()
{
   smCurrent = this;
   Con::addConsumer(consume);
}

CapturedOutput::~CapturedOutput()
{
   Con::removeConsumer(consume);
   smCurrent = nullptr;
}

void CapturedOutput::consume(U32 level, const char* text)
{
   if (smCurrent)
      smCurrent->mLines.push_back({ level, text });
}

bool CapturedOutput::contains(const std::string& text) const
{
   // The whole text must match; a part of one does not count.
   for (const Line& line : mLines)
      if (line.text == text)
         return true;
   return false;
}

std::string CapturedOutput::all() const
{
   std::string joined;
   for (const Line& line : mLines)
   {
      // Texts "a" and "b" give "a\nb", with no newline at the end.
      if (!joined.empty())
         joined += '\n';
      joined += line.text;
   }
   return joined;
}
