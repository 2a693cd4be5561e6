// Fuzz target of the shape constructor datablock's wire form.
//
// Input: a TSShapeConstructor body as a server sends it. A datablock read without error has every
// entry set (empty past the count); a refused one keeps nothing. Preloading what arrived opens no
// file outside the game tree and fails cleanly when the files are not there.
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "ts/tsShapeConstructor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      FuzzSupport::enterScratchDirectory();
      if (!gResourceManager)
         ResourceManager::create();
      installShapeResources();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;

   TSShapeConstructor block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);
   if (!block.baseShape)
      FuzzSupport::fail("no base shape name after unpacking");
   for (StringTableEntry entry : block.sequences)
      if (!entry)
         FuzzSupport::fail("an entry left unset after unpacking");
   if (!stream.isValid())
   {
      if (block.baseShape[0])
         FuzzSupport::fail("a refused datablock kept its base shape");
      for (StringTableEntry entry : block.sequences)
         if (entry[0])
            FuzzSupport::fail("a refused datablock kept an entry");
      return 0;
   }
   char error[256] = {};
   if (block.preload(false, error))
      FuzzSupport::fail("a preload succeeded without any shape on disk");
   return 0;
}
