// Fuzz target of the material list readers (binary lists inside shapes, text ".dml" files): damaged
// lists fail cleanly, and an accepted list writes itself out and reads back the same in both forms.
#include <cstring>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/materialList.h"
#include "fuzzSupport.h"

namespace
{
   std::vector<std::string> namesOf(const MaterialList& list)
   {
      std::vector<std::string> names;
      for (U32 i = 0; i < list.size(); i++)
      {
         const char* name = list.getMaterialName(i);
         if (!name)
            FuzzSupport::fail("a read list holds a missing name");
         if (std::strlen(name) > MaterialList::MaxLineLength || std::strpbrk(name, "/\\"))
            FuzzSupport::fail("a read name is too long or keeps a directory");
         names.push_back(name);
      }
      if (names.size() > MaterialList::MaxMaterials)
         FuzzSupport::fail("a read list holds more than the most materials");
      return names;
   }

   /// Writes the list with a writer and reads it back with a reader; the names must survive when
   /// the form can hold them.
   void checkRoundTrip(const std::vector<std::string>& names, const MaterialList& list,
                       bool (MaterialList::*writer)(Stream&) const, bool (MaterialList::*reader)(Stream&),
                       const char* form)
   {
      std::vector<U8> buffer(8 + names.size() * (MaterialList::MaxLineLength + 3));
      MemStream out(U32(buffer.size()), buffer.data());
      if (!(list.*writer)(out))
         FuzzSupport::fail("an accepted list could not be written");
      MemStream in(out.getPosition(), buffer.data(), true, false);
      MaterialList back;
      if (!(back.*reader)(in) || namesOf(back) != names)
      {
         std::string why = std::string("an accepted list does not read back from its ") + form + " form";
         FuzzSupport::fail(why.c_str());
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 0x100000)
      return 0;

   for (bool (MaterialList::*reader)(Stream&) : { &MaterialList::read, &MaterialList::readText })
   {
      MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
      MaterialList list;
      if (!(list.*reader)(stream))
         continue;
      const std::vector<std::string> names = namesOf(list);

      // Each form holds what it can: the binary form non-empty names of at most 255 characters,
      // the text form non-empty names without line ends, NUL bytes ending them early on both.
      bool binaryHolds = true;
      bool textHolds = true;
      for (const std::string& name : names)
      {
         binaryHolds &= !name.empty() && name.size() <= 255;
         textHolds &= !name.empty() && name.find_first_of("\r\n") == std::string::npos;
      }
      if (binaryHolds)
         checkRoundTrip(names, list, &MaterialList::write, &MaterialList::read, "binary");
      if (textHolds)
         checkRoundTrip(names, list, &MaterialList::writeText, &MaterialList::readText, "text");
      MaterialList copy(list);
      if (namesOf(copy) != names)
         FuzzSupport::fail("a copy differs from its list");
   }
   return 0;
}
