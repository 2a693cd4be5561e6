// Fuzz target of the trigger's ghost update and of its datablock's wire form.
//
// Input: one byte of set-up (bit 0: 0 trigger updates, 1 one trigger datablock), then the body.
// Whatever arrives, a ghost's volume holds no more points, planes and edges than a convex volume
// of 32 faces has, its edges name points and planes that exist, and a test against it is safe.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "game/trigger.h"
#include "sim/netConnection.h"

namespace
{
   void check(const Polyhedron& polyhedron)
   {
      if (polyhedron.pointList.size() > Trigger::MaxPoints || polyhedron.planeList.size() > Trigger::MaxPlanes ||
          polyhedron.edgeList.size() > Trigger::MaxEdges)
         FuzzSupport::fail("a volume larger than a trigger may have was stored");
      for (const Polyhedron::Edge& edge : polyhedron.edgeList)
         if (edge.vertex[0] >= polyhedron.pointList.size() || edge.vertex[1] >= polyhedron.pointList.size() ||
             edge.face[0] >= polyhedron.planeList.size() || edge.face[1] >= polyhedron.planeList.size())
            FuzzSupport::fail("an edge naming a point or plane that is not there was stored");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static TriggerData* dataBlock = nullptr;
   static GameConnection* conn = nullptr;
   static GameBase* probe = nullptr;
   if (!dataBlock)
   {
      Sim::installObjectSystem();
      Sim::init();
      dataBlock = new TriggerData;
      if (!dataBlock->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
      probe = new GameBase;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   if (data[0] & 1)
   {
      TriggerData block;
      block.unpackData(&stream);
      return 0;
   }

   Trigger* ghost = new Trigger;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(dataBlock);
   if (!ghost->registerObject())
      FuzzSupport::fail("the ghost did not register");
   for (U32 items = 0; items < 8 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      check(ghost->getTriggerPolyhedron());
      if (NetConnection::getLastError()[0])
         break;
      ghost->testObject(probe);
      ghost->processTick(nullptr);
      RayInfo info;
      ghost->castRay(Point3F(-10.0f, -10.0f, -10.0f), Point3F(10.0f, 10.0f, 10.0f), &info);
   }
   NetConnection::clearLastError();
   ghost->deleteObject();
   return 0;
}
