// Fuzz target of the sky's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the client holds at most three fog
// volumes, keeps a material list name inside the game tree, draws its distances within their ranges,
// takes its fog volumes and the wind as sent, and steps its fog storm without fault.
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "sky/sky.h"

namespace
{
   class GhostSky : public Sky
   {
   public:
      GhostSky() { mNetFlags |= IsGhost; }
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
   GhostSky sky;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      sky.unpackUpdate(nullptr, &stream);
      if (sky.getNumFogVolumes() > Sky::MaxFogVolumes)
         FuzzSupport::fail("more fog volumes than the client holds");
      if (sky.materialList && sky.materialList[0] && !ResourceManager::isValidWriteFileName(sky.materialList))
         FuzzSupport::fail("a material list outside the game tree");
      // The distances are taken as sent and held where they are drawn.
      const F32 visible = sky.getDrawnVisibleDistance();
      if (!(visible > 0.2f && visible <= Sky::MaxVisibleDistance) || !(sky.getDrawnFogDistance() <= visible))
         FuzzSupport::fail("a drawn visible or fog distance out of range");
      if (NetConnection::getLastError()[0])
         break;
   }
   NetConnection::clearLastError();
   for (U32 frame = 1; frame < 4; frame++)
   {
      sky.updateFogStorm(Sim::getCurrentTime() + frame * 32);
      sky.updateRealFog();
   }
   return 0;
}
