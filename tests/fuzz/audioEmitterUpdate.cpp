// Fuzz target of the audio emitter's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the client's gaps are not negative,
// its type is below 32 (volumes, distances and a negative type are taken as sent: the sound's use
// reads a channel out of range as silent), its turn is never endless, and a file name stays inside the
// game tree.

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "game/audioEmitter.h"

namespace
{
   class GhostEmitter : public AudioEmitter
   {
   public:
      GhostEmitter() { mNetFlags |= IsGhost; }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   GhostEmitter emitter;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      emitter.unpackUpdate(nullptr, &stream);
      const AudioSourceDescription& d = emitter.getOwnDescription();
      if (d.minLoopGap < 0 || d.maxLoopGap < 0)
         FuzzSupport::fail("a negative gap");
      if (d.type > 31)
         FuzzSupport::fail("a channel above the last");
      if (FuzzSupport::endlessTurn(emitter.getTransform()))
         FuzzSupport::fail("an endless turn");
      const char* file = emitter.getFileName();
      if (file && file[0] && !ResourceManager::isValidWriteFileName(file))
         FuzzSupport::fail("a file name outside the game tree");
   }
   return 0;
}
