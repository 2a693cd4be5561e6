// Fuzz target of the vehicle and rigid shape datablocks' wire forms.
//
// Input: one byte of set-up (bit 0: 0 a VehicleData, 1 a RigidShapeData), then one datablock as a
// server sends it. Whatever arrives, a client runs at most 32 sub-steps a tick, the body's mass is a
// number other than 0 and the collision tolerance the physics takes is not endless after a client's
// preload accepts the datablock, ids read are 0 or in the datablock range, and a rigid shape's centre
// of mass is its origin.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "vehicles/rigidShape.h"
#include "vehicles/vehicle.h"

namespace
{
   bool isRigidBlockId(S32 id)
   {
      return id == 0 || (id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast));
   }

   /// A body mass the inverse mass can take (a number, not 0), and a collision tolerance that is not
   /// endless (the contact spring scales with it). The tolerances are otherwise taken as sent: one of no
   /// number finds or counts no contact.
   template <class Block> bool usableBody(const Block& block)
   {
      Rigid body;
      block.setUpBody(body, block.mass);
      const RigidObjectTuning tuning = block.getTuning();
      return std::isfinite(body.mass) && body.mass != 0.0f && std::isfinite(body.invMass) &&
             tuning.collisionTol != INFINITY;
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
   if ((data[0] & 1) == 0)
   {
      VehicleData block;
      block.unpackData(&stream);
      if (block.subSteps(true) > VehicleData::MaxIntegration)
         FuzzSupport::fail("a sub-step count out of range");
      for (S32 id : { block.dustID, block.softImpactSoundId, block.hardImpactSoundId })
         if (!isRigidBlockId(id))
            FuzzSupport::fail("a datablock id outside the datablock range");
      // A refused datablock is never used: only an accepted one must hold usable values.
      if (!block.preload(false, error))
         return 0;
      if (!usableBody(block))
         FuzzSupport::fail("a mass or tolerance the physics cannot use");
      return 0;
   }
   RigidShapeData block;
   block.unpackData(&stream);
   if (block.subSteps(true) > RigidShapeData::MaxIntegration)
      FuzzSupport::fail("a sub-step count out of range");
   for (S32 id : { block.dustID, block.dustTrailID, block.splashEmitterIDList[0], block.splashEmitterIDList[1] })
      if (!isRigidBlockId(id))
         FuzzSupport::fail("a datablock id outside the datablock range");
   if (!block.preload(false, error))
      return 0;
   if (!usableBody(block))
      FuzzSupport::fail("a mass or tolerance the physics cannot use");
   // A drag of a hundredth or more stands, endless too; a vertical factor of no number stands, held
   // where the drag is summed.
   if (!(block.dragForce >= 0.01f) || block.vertFactor < 0.0f || block.vertFactor > 1.0f)
      FuzzSupport::fail("a drag outside its limits");
   if (!(block.massCenter == Point3F(0.0f, 0.0f, 0.0f)))
      FuzzSupport::fail("a centre of mass off the origin");
   return 0;
}
