// Fuzz target of the shape image datablock's wire form.
//
// Input: one image datablock as a server sends it. Whatever arrives, the state records hold enums in
// range, indices of -1 or more and state transitions within the 31 states; the ids read are 0 or in
// the datablock range; a client's preload fails cleanly when the shape is not there.
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/shapeImage.h"
#include "sim/netConnection.h"

namespace
{
   bool badId(SimObjectId id)
   {
      return id != 0 && (id < DataBlockObjectIdFirst || id > DataBlockObjectIdLast);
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
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   NetConnection::clearLastError();
   ShapeBaseImageData block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);
   if (badId(block.projectileId) || badId(block.casingId))
      FuzzSupport::fail("a datablock id outside the datablock range");
   for (U32 i = 0; i < ShapeBaseImageData::MaxStates; i++)
   {
      const ShapeBaseImageData::StateData& s = block.getState(i);
      if (U32(s.loaded) >= ShapeBaseImageData::NumLoadedStates || U32(s.spin) >= ShapeBaseImageData::NumSpinStates ||
          U32(s.recoil) >= ShapeBaseImageData::NumRecoilStates)
         FuzzSupport::fail("a state enum out of range was stored");
      if (s.sequence < -1 || s.sequenceVis < -1 || s.emitterNode < -1)
         FuzzSupport::fail("a negative index was stored");
      const S32 transitions[] = { s.transitionOnLoaded[0],  s.transitionOnLoaded[1], s.transitionOnAmmo[0],
                                  s.transitionOnAmmo[1],    s.transitionOnTarget[0], s.transitionOnTarget[1],
                                  s.transitionOnWet[0],     s.transitionOnWet[1],    s.transitionOnTrigger[0],
                                  s.transitionOnTrigger[1], s.transitionOnTimeout };
      for (S32 t : transitions)
         if (t < -1 || t >= S32(ShapeBaseImageData::MaxStates))
            FuzzSupport::fail("a transition outside the states was stored");
      if (badId(s.emitterId) || badId(s.soundId))
         FuzzSupport::fail("a datablock id outside the datablock range");
   }
   char error[256] = "";
   block.preload(false, error);
   NetConnection::clearLastError();
   return 0;
}
