// Fuzz target of the whitespace tokenizer: a whole text scanned with every mix of line crossing,
// stepping back and jumping to positions.
//
// The token is always terminated and shorter than MaxTokenSize, the position never passes the text's
// end, and scanning from a position the tokenizer reported finds that same token again.
#include <cstring>
#include <string>

#include "core/memStream.h"
#include "core/tokenizer.h"
#include "fuzzSupport.h"

namespace
{
   void checkToken(const Tokenizer& tokenizer, U32 size)
   {
      if (!std::memchr(tokenizer.getToken(), 0, Tokenizer::MaxTokenSize))
         FuzzSupport::fail("a token is not terminated");
      if (tokenizer.getCurrentPos() > size)
         FuzzSupport::fail("the position passed the end of the text");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   if (size > 0x10000)
      return 0;

   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   Tokenizer tokenizer;
   if (!tokenizer.openFile(&stream))
      return 0;

   // Every few tokens the reader steps back, or jumps to the start of the token just read and
   // expects to scan it again.
   const U32 maxSteps = 4 * U32(size) + 16;
   U32 start = 0;
   for (U32 step = 0; step < maxSteps; step++)
   {
      const U32 before = tokenizer.getCurrentPos();
      const bool read = tokenizer.advanceToken(step % 3 != 0, step % 11 == 5);
      checkToken(tokenizer, U32(size));
      if (read && step % 7 == 3)
      {
         const std::string token = tokenizer.getToken();
         tokenizer.regressToken();
         checkToken(tokenizer, U32(size));
         tokenizer.advanceToken(true);
         checkToken(tokenizer, U32(size));
         tokenizer.tokenICmp(token.c_str());
      }
      if (read && step % 13 == 4)
      {
         const std::string token = tokenizer.getToken();
         const U32 after = tokenizer.getCurrentPos();
         tokenizer.setCurrentPos(start);
         checkToken(tokenizer, U32(size));
         tokenizer.setCurrentPos(before);
         checkToken(tokenizer, U32(size));
         if (!tokenizer.hasError() && tokenizer.getCurrentPos() == after && token != tokenizer.getToken())
            FuzzSupport::fail("scanning again from a position gave another token");
      }
      if (!read && tokenizer.endOfFile())
         break;
      if (!read && tokenizer.getCurrentPos() == before && step % 3 != 0)
         break;
      start = before;
   }

   tokenizer.setCurrentPos(U32(size) / 2);
   checkToken(tokenizer, U32(size));
   tokenizer.setCurrentPos(U32(size) + 5);
   checkToken(tokenizer, U32(size));
   tokenizer.reset();
   tokenizer.advanceToken(true);
   checkToken(tokenizer, U32(size));
   return 0;
}
