// Fuzz target of the ghost updates of items, projectiles and physical zones.
//
// Input: one byte of set-up (bits 0-1: 0 an item, 1 a projectile, 2 or 3 a physical zone), then
// updates until the input ends, all read into one ghost that ticks between them. An item's and a
// projectile's place and speed are taken as sent, an item's warp counts no further than
// Item::maxWarpTicks, and a zone's polyhedron stays within its bounds with edges that name its own
// faces and points; anything else is a packet error.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "game/item.h"
#include "game/physicalZone.h"
#include "game/projectile.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   /// The ids the seeds were written with (tests/fuzz/makeSeeds.cpp).
   const SimObjectId ItemDataId = 6;
   const SimObjectId ProjectileDataId = 7;

   void check(NetObject* ghost)
   {
      if (Item* item = dynamic_cast<Item*>(ghost))
      {
         // The count is capped at maxWarpTicks as it stands, which a script may set below 0.
         const S32 ticks = item->getWarpTicks();
         if (ticks > getMax(0, Item::smMaxWarpTicks) || ticks < getMin(0, Item::smMaxWarpTicks))
            FuzzSupport::fail("a warp beyond its limit");
      }
      else if (PhysicalZone* zone = dynamic_cast<PhysicalZone*>(ghost))
      {
         const Polyhedron& poly = zone->getPolyhedron();
         if (U32(poly.pointList.size()) > PhysicalZone::MaxPoints ||
             U32(poly.planeList.size()) > PhysicalZone::MaxPlanes || U32(poly.edgeList.size()) > PhysicalZone::MaxEdges)
            FuzzSupport::fail("a polyhedron beyond its bounds");
         for (const Polyhedron::Edge& e : poly.edgeList)
            if (e.face[0] >= U32(poly.planeList.size()) || e.face[1] >= U32(poly.planeList.size()) ||
                e.vertex[0] >= U32(poly.pointList.size()) || e.vertex[1] >= U32(poly.pointList.size()))
               FuzzSupport::fail("an edge naming what is not there");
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
      // A client has one: shape names and skins arrive through it.
      NetStringTable::create();
      ItemData* itemData = new ItemData;
      ProjectileData* shotData = new ProjectileData;
      if (!itemData->registerObjectWithId(ItemDataId) || !shotData->registerObjectWithId(ProjectileDataId))
         FuzzSupport::fail("the datablocks did not register");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   const U32 kind = data[0] & 3;
   // Ghosts take their datablock at once, as the first update gives it to them.
   NetObject* ghost = nullptr;
   if (kind == 0)
   {
      Item* item = new Item;
      item->setNetFlags(item->getNetFlags() | NetObject::IsGhost);
      item->setDataBlock(static_cast<GameBaseData*>(Sim::findObjectById(ItemDataId)));
      ghost = item;
   }
   else if (kind == 1)
   {
      Projectile* shot = new Projectile;
      shot->setNetFlags(shot->getNetFlags() | NetObject::IsGhost);
      shot->setDataBlock(static_cast<GameBaseData*>(Sim::findObjectById(ProjectileDataId)));
      ghost = shot;
   }
   else
   {
      ghost = new PhysicalZone;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   }
   if (!ghost->registerObject())
      FuzzSupport::fail("the ghost did not register");

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   GameBase* ticking = dynamic_cast<GameBase*>(ghost);
   for (U32 updates = 0; updates < 16 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; updates++)
   {
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      check(ghost);
      if (NetConnection::getLastError()[0])
         break;
      if (ticking)
      {
         ticking->processTick(nullptr);
         ticking->interpolateBetweenTicks(0.5f);
         ticking->advanceTime(0.032f);
         check(ghost);
      }
   }
   NetConnection::clearLastError();
   ghost->deleteObject();
   return 0;
}
