// Fuzz target of the weather datablocks' wire forms.
//
// Input: one byte of set-up (its value mod 3: a PrecipitationData, a LightningData or a
// WeatherLightningData), then one datablock as a server sends it. Whatever arrives, a datablock
// that registers and preloads on a client holds sound counts within its arrays, and texture counts
// within theirs.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/lightning.h"
#include "fx/precipitation.h"
#include "fx/weatherLightning.h"

namespace
{
   /// Each input's datablock takes the same id, free again once it is deleted: ids handed out one
   /// after another ran out after a thousand inputs, and every later input stopped at registering.
   const SimObjectId WeatherBlockId = 20;

   /// Registers, preloads as a client would and checks the block; false when it was refused.
   template <class T, class Check> void receive(T* block, BitStream& stream, Check check)
   {
      block->unpackData(&stream);
      if (!stream.isValid() || !block->registerObjectWithId(WeatherBlockId))
      {
         delete block;
         return;
      }
      Sim::getDataBlockGroup()->addObject(block);
      char error[256] = "";
      if (block->preload(false, error))
         check(*block);
      block->deleteObject();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      FuzzSupport::initTextures();
      installed = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   switch (data[0] % 3)
   {
      case 0:
         receive(new PrecipitationData, stream, [](PrecipitationData&) {});
         return 0;
      case 1:
         receive(new LightningData, stream,
                 [](LightningData& block)
                 {
                    if (block.numThunders > LightningData::MaxThunders)
                       FuzzSupport::fail("more thunder sounds than the datablock holds");
                    for (U32 i = 0; i < block.numThunders; i++)
                       if (!block.thunderSounds[i])
                          FuzzSupport::fail("a gap among the thunder sounds in use");
                 });
         return 0;
      default:
         receive(new WeatherLightningData, stream,
                 [](WeatherLightningData& block)
                 {
                    if (block.numThunders > WeatherLightningData::MaxThunders ||
                        block.numStrikeTextures > WeatherLightningData::MaxStrikeTextures ||
                        block.numFlashTextures > WeatherLightningData::MaxFlashTextures ||
                        block.numFuzzyTextures > WeatherLightningData::MaxFuzzyTextures)
                       FuzzSupport::fail("a count past its array");
                 });
         return 0;
   }
}
