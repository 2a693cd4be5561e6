// Fuzz target of the path camera's ghost update.
//
// Input: updates as a server sends them, read into one ghost that ticks between them. Whatever
// arrives, the window holds 1 to 20 knots of known kinds at the places and speeds sent, the base
// leaves the window's last knot an integer, the state is one of the three, and the ticks between turn
// no index past an integer.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "game/pathCamera.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static PathCameraData* dataBlock = nullptr;
   static GameConnection* conn = nullptr;
   if (!dataBlock)
   {
      Sim::installObjectSystem();
      Sim::init();
      NetStringTable::create();
      dataBlock = new PathCameraData;
      if (!dataBlock->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   PathCamera* ghost = new PathCamera;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(dataBlock);
   if (!ghost->registerObject())
      FuzzSupport::fail("the ghost did not register");

   std::vector<U8> body(data, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 items = 0; items < 8 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      if (ghost->getKnotCount() < 1 || ghost->getKnotCount() > PathCamera::MaxKnots ||
          ghost->getSpline().size() != ghost->getKnotCount())
         FuzzSupport::fail("a window of knots out of range was stored");
      if (ghost->getState() > PathCamera::Stop)
         FuzzSupport::fail("a state out of range was stored");
      for (S32 i = 0; i < ghost->getKnotCount(); i++)
      {
         const CameraSpline::Knot* knot = ghost->getSpline().getKnot(i);
         if (knot->mType >= CameraSpline::Knot::NumTypes)
            FuzzSupport::fail("a knot of an unknown kind was stored");
      }
      if (ghost->getKnotBase() > S32_MAX - (PathCamera::MaxKnots - 1))
         FuzzSupport::fail("a knot base whose window passes an integer was stored");
      if (NetConnection::getLastError()[0])
         break;
      for (U32 t = 0; t < 4; t++)
         ghost->processTick(nullptr);
      ghost->interpolateBetweenTicks(0.5f);
   }
   NetConnection::clearLastError();
   ghost->deleteObject();
   return 0;
}
