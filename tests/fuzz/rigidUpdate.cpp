// Fuzz target of the vehicle, rigid shape and vehicle blocker updates and of the vehicle's and rigid
// shape's control states.
//
// Input: one byte of set-up (bits 0-2: 0 vehicle ghost updates, 1 rigid shape ghost updates, 2
// blocker updates, 3 vehicle control states, 4 rigid shape control states; else as 0), then updates
// until the input ends, all read into one object that ticks between them. The rigid state is taken
// as sent (its rotation of four floats too: a client's warp from a rotation too short to normalise
// turns the body by one that is not a unit), steering within its limit, warps within four ticks, a
// blocker's box finite (its dimensions kept as sent); anything else is a packet error.
#include <cmath>
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "vehicles/rigidShape.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleBlocker.h"

namespace
{
   /// The ids the seeds were written with (tests/fuzz/makeSeeds.cpp).
   const SimObjectId VehicleDataId = 40;
   const SimObjectId RigidShapeDataId = 41;

   bool finitePoint(const Point3F& p)
   {
      return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
   }

   void check(SimObject* object)
   {
      if (Vehicle* vehicle = dynamic_cast<Vehicle*>(object))
      {
         // A ghost whose update named a datablock of another kind has none: that update is refused
         // and the connection drops, so only its state is looked at.
         if (const VehicleData* data = vehicle->getVehicleData())
            if (!(std::fabs(vehicle->getSteering().x) <= data->maxSteeringAngle + 1e-4f &&
                  std::fabs(vehicle->getSteering().y) <= data->maxSteeringAngle + 1e-4f))
               FuzzSupport::fail("steering beyond its limit");
         if (vehicle->getDelta().warpTicks < 0 || vehicle->getDelta().warpTicks > 4)
            FuzzSupport::fail("a warp beyond its limit");
      }
      else if (RigidShape* shape = dynamic_cast<RigidShape*>(object))
      {
         if (shape->getTickState().warpTicks < 0 || shape->getTickState().warpTicks > 4)
            FuzzSupport::fail("a warp beyond its limit");
      }
      else if (VehicleBlocker* blocker = dynamic_cast<VehicleBlocker*>(object))
      {
         // The dimensions are kept as sent; the box collision uses is held where they are no number.
         const Box3F& box = blocker->getObjBox();
         if (!finitePoint(box.min) || !finitePoint(box.max))
            FuzzSupport::fail("a blocker box that is not finite");
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static GameConnection* conn = nullptr;
   if (!conn)
   {
      Sim::installObjectSystem();
      Sim::init();
      NetStringTable::create();
      VehicleData* vehicleData = new VehicleData;
      RigidShapeData* shapeData = new RigidShapeData;
      if (!vehicleData->registerObjectWithId(VehicleDataId) || !shapeData->registerObjectWithId(RigidShapeDataId))
         FuzzSupport::fail("the datablocks did not register");
      char error[256] = "";
      vehicleData->preload(false, error);
      shapeData->preload(false, error);
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   U32 kind = data[0] & 7;
   if (kind > 4)
      kind = 0;
   SimObject* object = nullptr;
   GameBase* ticking = nullptr;
   if (kind == 0 || kind == 3)
   {
      Vehicle* vehicle = new Vehicle;
      vehicle->setNetFlags(vehicle->getNetFlags() | NetObject::IsGhost);
      vehicle->setDataBlock(static_cast<GameBaseData*>(Sim::findObjectById(VehicleDataId)));
      object = ticking = vehicle;
   }
   else if (kind == 1 || kind == 4)
   {
      RigidShape* shape = new RigidShape;
      shape->setNetFlags(shape->getNetFlags() | NetObject::IsGhost);
      shape->setDataBlock(static_cast<GameBaseData*>(Sim::findObjectById(RigidShapeDataId)));
      object = ticking = shape;
   }
   else
   {
      VehicleBlocker* blocker = new VehicleBlocker;
      blocker->setNetFlags(blocker->getNetFlags() | NetObject::IsGhost);
      object = blocker;
   }
   if (!object->registerObject())
      FuzzSupport::fail("the object did not register");

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 updates = 0; updates < 16 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; updates++)
   {
      NetConnection::clearLastError();
      if (kind >= 3)
         ticking->readControlState(conn, &stream);
      else
         static_cast<NetObject*>(object)->unpackUpdate(conn, &stream);
      check(object);
      if (NetConnection::getLastError()[0])
         break;
      if (ticking)
      {
         ticking->processTick(nullptr);
         ticking->interpolateBetweenTicks(0.5f);
         ticking->advanceTime(0.032f);
         check(object);
      }
   }
   NetConnection::clearLastError();
   object->deleteObject();
   return 0;
}
