// Fuzz target of mapToDif's compiler.
//
// Input: map text. Whatever the map holds, the compile ends; a compiled detail level passes the
// loader's validator, and its ".dif" with the map's triggers writes and reads back.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/interior.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "mapCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   // The compile grows with the square of the brushes: a short text keeps each run short.
   if (size > 64 * 1024)
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   InteriorMapResource map;
   if (!map.read(in))
      return 0;
   Interior* level = MapCompiler::compile(map);
   if (!level)
      return 0;
   if (!level->validate())
      FuzzSupport::fail("a compiled detail level fails the validator");
   InteriorResource file;
   file.detailLevels.push_back(level);
   MapCompiler::compileTriggers(map, file.triggers);
   std::vector<U8> bytes(1 << 24);
   MemStream out(U32(bytes.size()), bytes.data());
   if (!file.write(out))
      FuzzSupport::fail("a compiled interior could not be written");
   MemStream again(out.getPosition(), bytes.data(), true, false);
   InteriorResource reread;
   if (!reread.read(again))
      FuzzSupport::fail("a compiled interior was refused by the loader");
   return 0;
}
