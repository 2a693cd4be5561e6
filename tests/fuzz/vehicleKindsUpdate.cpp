// Fuzz target of the wheeled, flying and hover vehicles' ghost updates and control states.
//
// Input: one byte of set-up (bits 0-2: 0 wheeled, 1 flying, 2 hover ghost updates, 3 wheeled, 4
// flying, 5 hover control states; else as 0), then updates until the input ends, all read into one
// object (a car of four wheels) that ticks and advances between them. The rigid and wheel states are
// taken as sent; every wheel's tire and spring are both set or both not, its steering share within
// -1..1, the thrust direction 0..2, and ticks end without fault; anything else is a packet error.
#include <cmath>
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/wheeledVehicle.h"

namespace
{
   /// The ids the seeds were written with (tests/fuzz/makeSeeds.cpp).
   const SimObjectId WheeledDataId = 42;
   const SimObjectId FlyingDataId = 43;
   const SimObjectId HoverDataId = 44;
   const SimObjectId TireId = 45;
   const SimObjectId SpringId = 46;

   void check(Vehicle* vehicle)
   {
      // The rigid and wheel states are taken as sent, numbers or not: a ghost or wheel past what its
      // physics keeps finite is shown and not stepped.
      if (WheeledVehicle* car = dynamic_cast<WheeledVehicle*>(vehicle))
         for (S32 i = 0; i < car->getWheelCount(); i++)
         {
            const WheeledVehicle::Wheel& wheel = car->getWheel(i);
            if ((wheel.tire == nullptr) != (wheel.spring == nullptr))
               FuzzSupport::fail("a wheel with half its datablocks");
            if (!(wheel.steeringScale >= -1.0f && wheel.steeringScale <= 1.0f))
               FuzzSupport::fail("a steering share beyond its limit");
         }
      if (FlyingVehicle* flyer = dynamic_cast<FlyingVehicle*>(vehicle))
         if (flyer->getThrustDirection() < 0 || flyer->getThrustDirection() > 2)
            FuzzSupport::fail("a thrust direction out of range");
      if (HoverVehicle* craft = dynamic_cast<HoverVehicle*>(vehicle))
         if (craft->getThrustDirection() < 0 || craft->getThrustDirection() > 2)
            FuzzSupport::fail("a thrust direction out of range");
   }

   /// Four wheels at the corners of a 2 x 4 body, without a shape to find them on.
   void layFourWheels(WheeledVehicleData* data)
   {
      data->wheelCount = 4;
      for (S32 i = 0; i < 4; i++)
      {
         data->wheel[i] = WheeledVehicleData::Wheel();
         data->wheel[i].pos.set(i % 2 ? 1.0f : -1.0f, i < 2 ? 1.5f : -1.5f, -0.3f);
         data->wheel[i].opposite = i ^ 1;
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
      WheeledVehicleData* wheeled = new WheeledVehicleData;
      FlyingVehicleData* flying = new FlyingVehicleData;
      HoverVehicleData* hover = new HoverVehicleData;
      WheeledVehicleTire* tire = new WheeledVehicleTire;
      WheeledVehicleSpring* spring = new WheeledVehicleSpring;
      if (!wheeled->registerObjectWithId(WheeledDataId) || !flying->registerObjectWithId(FlyingDataId) ||
          !hover->registerObjectWithId(HoverDataId) || !tire->registerObjectWithId(TireId) ||
          !spring->registerObjectWithId(SpringId))
         FuzzSupport::fail("the datablocks did not register");
      char error[256] = "";
      for (SimDataBlock* block :
           { static_cast<SimDataBlock*>(wheeled), static_cast<SimDataBlock*>(flying), static_cast<SimDataBlock*>(hover),
             static_cast<SimDataBlock*>(tire), static_cast<SimDataBlock*>(spring) })
         block->preload(false, error);
      layFourWheels(wheeled);
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   U32 kind = data[0] & 7;
   if (kind > 5)
      kind = 0;
   Vehicle* vehicle = nullptr;
   SimObjectId dataId = WheeledDataId;
   switch (kind % 3)
   {
      case 0:
         vehicle = new WheeledVehicle;
         break;
      case 1:
         vehicle = new FlyingVehicle;
         dataId = FlyingDataId;
         break;
      default:
         vehicle = new HoverVehicle;
         dataId = HoverDataId;
         break;
   }
   vehicle->setNetFlags(vehicle->getNetFlags() | NetObject::IsGhost);
   vehicle->setDataBlock(static_cast<GameBaseData*>(Sim::findObjectById(dataId)));
   if (!vehicle->registerObject())
      FuzzSupport::fail("the vehicle did not register");

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 updates = 0; updates < 16 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; updates++)
   {
      NetConnection::clearLastError();
      if (kind >= 3)
         vehicle->readControlState(conn, &stream);
      else
         vehicle->unpackUpdate(conn, &stream);
      check(vehicle);
      if (NetConnection::getLastError()[0])
         break;
      vehicle->processTick(nullptr);
      vehicle->interpolateBetweenTicks(0.5f);
      vehicle->advanceTime(0.032f);
      check(vehicle);
   }
   NetConnection::clearLastError();
   vehicle->deleteObject();
   return 0;
}
