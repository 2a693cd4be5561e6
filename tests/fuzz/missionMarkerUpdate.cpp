// Fuzz target of the ghost updates of the mission area and the mission markers.
//
// Input: one byte of set-up (bits 0-1: 0 a mission area, 1 a marker, 2 a waypoint, 3 a spawn
// sphere; bit 2 set: a path's marker instead), then updates until the input ends, all read into one
// ghost. Every number is taken as sent but a forged quaternion part that would make the turn endless.
#include <cmath>
#include <cstring>
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "game/missionArea.h"
#include "game/missionMarker.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "sim/simPath.h"

namespace
{
   template <class T> T* makeGhost()
   {
      T* ghost = new T;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      return ghost;
   }

   void checkMarker(NetObject* ghost)
   {
      if (MissionMarker* marker = dynamic_cast<MissionMarker*>(ghost))
      {
         if (FuzzSupport::endlessTurn(marker->getTransform()))
            FuzzSupport::fail("a marker's endless turn was stored");
      }
      if (WayPoint* point = dynamic_cast<WayPoint*>(ghost))
         if (std::strlen(point->getWayPointName()) > 255)
            FuzzSupport::fail("a waypoint name longer than the update allows");
      if (Marker* marker = dynamic_cast<Marker*>(ghost))
         if (FuzzSupport::endlessTurn(marker->getTransform()))
            FuzzSupport::fail("a path marker's endless turn was stored");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static MissionMarkerData* dataBlock = nullptr;
   static GameConnection* conn = nullptr;
   if (!dataBlock)
   {
      Sim::installObjectSystem();
      Sim::init();
      NetStringTable::create();
      dataBlock = new MissionMarkerData;
      if (!dataBlock->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   const U32 kind = data[0] & 3;
   NetObject* ghost = nullptr;
   if (data[0] & 4)
      ghost = makeGhost<Marker>();
   else if (kind == 0)
      ghost = makeGhost<MissionArea>();
   else
   {
      MissionMarker* marker = kind == 1   ? makeGhost<MissionMarker>()
                              : kind == 2 ? static_cast<MissionMarker*>(makeGhost<WayPoint>())
                                          : makeGhost<SpawnSphere>();
      marker->setDataBlock(dataBlock);
      ghost = marker;
   }

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   bool registered = false;
   for (U32 items = 0; items < 8 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      checkMarker(ghost);
      if (NetConnection::getLastError()[0])
         break;
      // Registered after the first update, as a ghost is.
      if (!registered)
      {
         if (!ghost->registerObject())
            break;
         registered = true;
      }
   }
   NetConnection::clearLastError();
   if (registered)
      ghost->deleteObject();
   else
      delete ghost;
   return 0;
}
