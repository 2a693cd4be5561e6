// Fuzz target of the audio profile's wire form: a file name read without error stays in the tree.
#include "audioDataBlockFuzz.h"
#include "core/resManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   using namespace AudioDataBlockFuzz;
   AudioProfile block;
   const bool valid = unpack(block, data, size);
   const char* name = block.mFilename;
   if (!name)
      FuzzSupport::fail("no file name");
   // The program's rule for names inside the game tree ("..x" is a name, not a step up).
   if (valid && name[0] && !ResourceManager::isValidWriteFileName(name))
      FuzzSupport::fail("a file name outside the tree");
   if (block.mDescriptionId && (block.mDescriptionId < 3 || block.mDescriptionId > 1026))
      FuzzSupport::fail("a description id outside the datablock range");
   return 0;
}
