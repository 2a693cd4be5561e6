// Fuzz target of the ".ter" reader.
//
// Input: a terrain file. A refused file leaves nothing behind; an accepted one has a consistent
// grid, answers through its grid records, and writes itself out; what it wrote reads back and,
// written again, gives the same bytes as once more (a first write may leave free slots between
// names, which a read packs to the front).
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

   // Written, read and written again twice: the last two writes are the same bytes.
   std::vector<U8> previous(first.begin(), first.begin() + written);
   std::vector<U8> next;
   for (U32 round = 0; round < 2; round++)
   {
      MemStream again(U32(previous.size()), previous.data(), true, false);
      TerrainFile* reread = TerrainFile::read(again);
      if (!reread)
         FuzzSupport::fail("a written terrain was refused");
      next.assign(first.size(), 0);
      MemStream out2(U32(next.size()), next.data());
      if (!reread->write(out2))
         FuzzSupport::fail("a read-back terrain could not be written");
      next.resize(out2.getPosition());
      delete reread;
      if (round == 1 && next != previous)
         FuzzSupport::fail("a written terrain did not read back the same");
      previous.swap(next);
   }
   return 0;
}
