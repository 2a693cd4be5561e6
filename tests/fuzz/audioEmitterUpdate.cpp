// Fuzz target of the audio emitter's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the client's fields stay in their
// ranges (volume 0 to 1, gaps not negative, type below 32), its transform finite within the world, and a
// file name stays inside the game tree.
#include <cmath>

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
      if (!(d.volume >= 0.0f && d.volume <= 1.0f))
         FuzzSupport::fail("a volume out of range");
      if (d.minLoopGap < 0 || d.maxLoopGap < 0 || d.loopCount < -1)
         FuzzSupport::fail("a negative gap or loop count");
      if (d.type < 0 || d.type > 31)
         FuzzSupport::fail("a channel out of range");
      if (!std::isfinite(d.referenceDistance) || !std::isfinite(d.maxDistance) ||
          !std::isfinite(d.coneVector.x + d.coneVector.y + d.coneVector.z))
         FuzzSupport::fail("a distance or cone that is not finite");
      if (!SceneObject::isFiniteTransform(emitter.getTransform()) ||
          !SceneObject::isWithinWorld(emitter.getTransform().getPosition()))
         FuzzSupport::fail("a transform that is no number or beyond the world");
      const char* file = emitter.getFileName();
      if (file && file[0] && !ResourceManager::isValidWriteFileName(file))
         FuzzSupport::fail("a file name outside the game tree");
   }
   return 0;
}
