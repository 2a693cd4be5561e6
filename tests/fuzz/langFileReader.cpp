// Fuzz target of the language-file reader: any input reads without fault into at most one string per byte, each of at most 255 bytes, and what is read saves and reads back the same.
#include <cstring>
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "i18n/langFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 0x100000)
      return 0;
   LangFile lang;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   if (!lang.load(&stream))
      FuzzSupport::fail("the reader refused a stream");
   const U32 count = lang.getNumStrings();
   if (count > size)
      FuzzSupport::fail("more strings than the input has bytes");
   for (U32 i = 0; i < count; i++)
      if (!lang.getString(S32(i)) || std::strlen(lang.getString(S32(i))) > 255)
         FuzzSupport::fail("a string is missing or longer than an entry holds");
   if (!count)
      return 0;

   // Saved, an entry takes no more bytes than it was read from.
   std::vector<uint8_t> written(size);
   MemStream out(U32(written.size()), written.data());
   if (!lang.save(&out))
      FuzzSupport::fail("a read table does not save");
   LangFile again;
   MemStream in(out.getPosition(), written.data(), true, false);
   again.load(&in);
   if (again.getNumStrings() != count)
      FuzzSupport::fail("the saved table reads back with another count");
   for (U32 i = 0; i < count; i++)
      if (std::strcmp(again.getString(S32(i)), lang.getString(S32(i))) != 0)
         FuzzSupport::fail("the saved table reads back with other strings");
   return 0;
}
