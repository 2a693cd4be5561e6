// Fuzz target of the foliage replicator's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost takes the settings as
// sent and builds (when the build is small enough to run here) without placing on no ground.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/fxFoliageReplicator.h"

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
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   fxFoliageReplicator ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 4 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      const fxFoliageReplicator::Settings& s = ghost.mSettings;
      // Nothing stands in the container: every attempt casts one ray, so keep the build small.
      if (s.foliageCount >= 0 && s.foliageRetries >= 0 && S64(s.foliageCount) * S64(s.foliageRetries) <= 20000)
      {
         ghost.createFoliage();
         if (!ghost.getItems().empty())
            FuzzSupport::fail("sprites placed with no ground");
         // Fade widths and view distances come as sent: only finite ones, the near pair as well as the
         // far (the fade below ViewClosest is measured too), promise a fade that is a number.
         if (std::fabs(s.viewDistance) < 1.0e30f && s.fadeInRegion > 1.0e-3f && s.fadeInRegion < 1.0e30f &&
             std::fabs(s.viewClosest) < 1.0e30f && s.fadeOutRegion > 1.0e-3f && s.fadeOutRegion < 1.0e30f)
         {
            const F32 fade = ghost.distanceFade(s.viewDistance + s.fadeInRegion * 0.5f);
            if (!std::isfinite(fade))
               FuzzSupport::fail("a fade that is not a number");
         }
      }
   }
   return 0;
}
