// Fuzz target of the splash's and the fireball atmosphere's updates.
//
// Input: one byte of set-up (bit 0: 0 a Splash, 1 a FireballAtmosphere), then update bodies as a
// server sends them. Whatever arrives, a splash keeps a finite position, and an atmosphere with the
// settings it read as sent drops no fireball without a client.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/fireballAtmosphere.h"
#include "fx/splash.h"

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
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   const bool atmosphere = (data[0] & 1) != 0;
   Splash splash;
   FireballAtmosphere sky;
   NetObject& ghost = atmosphere ? static_cast<NetObject&>(sky) : static_cast<NetObject&>(splash);
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size - 1) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // A splash is never ghosted, and one whose place is not finite is refused; an atmosphere's
      // settings are taken as sent.
      const Point3F position = splash.getPosition();
      for (U32 i = 0; i < 3 && !atmosphere; i++)
         if (!std::isfinite(position[i]))
            FuzzSupport::fail("a splash at a place that is not a number");
   }
   if (atmosphere)
   {
      for (U32 frame = 0; frame < 4; frame++)
         sky.advanceTime(0.5f);
      if (sky.getDropCount() != 0)
         FuzzSupport::fail("a fireball thrown without a client");
   }
   return 0;
}
