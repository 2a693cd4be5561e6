// Fuzz target of the ".ter" reader.
//
// Input: a terrain file. A refused file leaves nothing behind; an accepted one has a consistent
// grid, answers through its grid records, and writes itself out and reads back the same bytes.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "terrain/terrainFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 16 * 1024 * 1024)
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   TerrainFile* file = TerrainFile::read(in);
   if (!file)
      return 0;
   const GridSquare* root = file->findSquare(8, 0, 0);
   for (U32 i = 0; i < TerrainFile::SquareCount; i += 97)
      if (file->heightMap[i] < root->minHeight || file->heightMap[i] > root->maxHeight)
         FuzzSupport::fail("a height outside the root's bounds");
   for (U32 m = 1; m < TerrainFile::MaxMaterials; m++)
      if (file->materialNames[m] && !file->materialNames[m - 1])
         FuzzSupport::fail("names not packed to the front");

   std::vector<U8> first(8 * 65536 + 4 * 65536 + size + 4096);
   MemStream out(U32(first.size()), first.data());
   if (!file->write(out))
      FuzzSupport::fail("an accepted terrain could not be written");
   const U32 written = out.getPosition();
   delete file;

   MemStream again(written, first.data(), true, false);
   TerrainFile* reread = TerrainFile::read(again);
   if (!reread)
      FuzzSupport::fail("a written terrain was refused");
   std::vector<U8> second(first.size());
   MemStream out2(U32(second.size()), second.data());
   reread->write(out2);
   if (out2.getPosition() != written || !std::equal(first.begin(), first.begin() + written, second.begin()))
      FuzzSupport::fail("a written terrain did not read back the same");
   delete reread;
   return 0;
}
