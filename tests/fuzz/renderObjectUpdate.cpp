// Fuzz target of the render object's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's turn is never endless (its
// place, size and speed are taken as sent), its object box follows its size, and its spin stays a
// number.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/fxRenderObject.h"
#include "platform/platformTimer.h"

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
   // Added, as a ghost is once its first update is in: its box is set from then on, also when
   // no update of this input is accepted.
   fxRenderObject& ghost = *new fxRenderObject;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   if (!ghost.registerObject())
      FuzzSupport::fail("the ghost did not register");
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      if (FuzzSupport::endlessTurn(ghost.getTransform()))
         FuzzSupport::fail("an endless turn");
      // The size and speed are taken as sent, numbers or not.
      const F32 half = ghost.mQuadSize * 0.5f;
      if (ghost.getObjBox().max.x != half && !(std::isnan(half) && std::isnan(ghost.getObjBox().max.x)))
         FuzzSupport::fail("an object box that does not follow the size");
      Platform::advanceTime(40);
      ghost.advanceSpin();
      if (!std::isfinite(ghost.getSpinAngle()))
         FuzzSupport::fail("a spin that is not a number");
   }
   ghost.deleteObject();
   return 0;
}
