// Fuzz target of the tire, spring, wheeled, flying and hover vehicle datablocks' wire forms.
//
// Input: one byte of set-up (bits 0-2: 0 tire, 1 spring, 2 wheeled vehicle, 3 flying vehicle, 4
// hover vehicle; else as 0), then one datablock as a server sends it. Every id read is 0 or in the
// datablock range; of a block the client's preload accepts (a refused one is never used), the tire's
// radius and the spring's length are taken as sent (the wheels hold them where they would divide by
// zero), the flyer's drag as sent unless it and the manoeuvring force are both 0 (the physics
// step holds terms that are not finite), the hovercraft's drag and factors as sent (its step holds
// them where it integrates).
#include <cmath>
#include <cstring>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/wheeledVehicle.h"

namespace
{
   bool isVehicleBlockId(S32 id)
   {
      return id == 0 || (id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast));
   }

   template <size_t N> void checkIds(const S32 (&ids)[N])
   {
      for (S32 id : ids)
         if (!isVehicleBlockId(id))
            FuzzSupport::fail("a datablock id outside the datablock range");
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
      installed = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   char error[256] = "";
   U32 kind = data[0] & 7;
   if (kind > 4)
      kind = 0;
   switch (kind)
   {
      case 0:
      {
         WheeledVehicleTire tire;
         tire.unpackData(&stream);
         // A named shape may not load; a bare tire must come out usable.
         tire.shapeFile = gStringTable->insert("");
         const F32 sent = tire.radius;
         if (tire.preload(false, error) && std::memcmp(&sent, &tire.radius, sizeof(F32)) != 0)
            FuzzSupport::fail("a tire radius not taken as sent");
         break;
      }
      case 1:
      {
         WheeledVehicleSpring spring;
         spring.unpackData(&stream);
         const F32 sent = spring.length;
         if (spring.preload(false, error) && std::memcmp(&sent, &spring.length, sizeof(F32)) != 0)
            FuzzSupport::fail("a spring length not taken as sent");
         break;
      }
      case 2:
      {
         WheeledVehicleData block;
         block.unpackData(&stream);
         checkIds(block.soundIds);
         if (!isVehicleBlockId(block.tireEmitterId))
            FuzzSupport::fail("a datablock id outside the datablock range");
         if (block.preload(false, error) && block.wheelCount != 0)
            FuzzSupport::fail("wheels without a shape");
         break;
      }
      case 3:
      {
         FlyingVehicleData block;
         block.unpackData(&stream);
         checkIds(block.soundIds);
         checkIds(block.jetEmitterIds);
         const F32 sent = block.minDrag;
         const bool undefined = block.minDrag == 0.0f && block.maneuveringForce == 0.0f;
         if (block.preload(false, error) && !undefined && std::memcmp(&sent, &block.minDrag, sizeof(F32)) != 0)
            FuzzSupport::fail("a flyer's drag not taken as sent");
         break;
      }
      default:
      {
         HoverVehicleData block;
         block.unpackData(&stream);
         checkIds(block.soundIds);
         checkIds(block.jetEmitterIds);
         if (!isVehicleBlockId(block.dustTrailId))
            FuzzSupport::fail("a datablock id outside the datablock range");
         const F32 sent[3] = { block.dragForce, block.vertFactor, block.floatingThrustFactor };
         if (block.preload(false, error))
         {
            const F32 kept[3] = { block.dragForce, block.vertFactor, block.floatingThrustFactor };
            if (std::memcmp(sent, kept, sizeof(sent)) != 0)
               FuzzSupport::fail("a drag or factor not taken as sent");
         }
         break;
      }
   }
   return 0;
}
