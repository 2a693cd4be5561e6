// Fuzz target of the ghost updates and control states of shapes, static shapes and cameras.
//
// Input: one byte of set-up (bits 0-1: 0 a shape, 1 a static shape, 2 a camera; bit 2: control
// states instead of ghost updates), then updates until the input ends, all read into one ghost. A
// damage state, thread or camera mode out of range is a packet error, never a stored value.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/staticShape.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   template <class T> ShapeBase* makeShapeGhost()
   {
      T* ghost = new T;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      return ghost;
   }

   void check(ShapeBase* ghost)
   {
      if (ghost->getDamageState() < ShapeBase::Enabled || ghost->getDamageState() >= ShapeBase::NumDamageStates)
         FuzzSupport::fail("a damage state out of range was stored");
      for (U32 i = 0; i < ShapeBase::MaxScriptThreads; i++)
      {
         const ShapeBase::Thread& thread = ghost->getScriptThread(i);
         if (thread.sequence > ShapeBase::MaxThreadSequence || thread.state > ShapeBase::Thread::Pause)
            FuzzSupport::fail("a thread out of range was stored");
      }
      if (Camera* camera = dynamic_cast<Camera*>(ghost))
         if (camera->getMode() < Camera::Fly || camera->getMode() > Camera::CameraLastMode)
            FuzzSupport::fail("a camera mode out of range was stored");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static StaticShapeData* dataBlock = nullptr;
   static GameConnection* conn = nullptr;
   if (!dataBlock)
   {
      Sim::installObjectSystem();
      Sim::init();
      // As the program has it from its start: an image's skin name arrives as a string.
      NetStringTable::create();
      dataBlock = new StaticShapeData;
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
   const bool control = (data[0] & 4) != 0;
   ShapeBase* ghost = kind == 0   ? makeShapeGhost<ShapeBase>()
                      : kind == 1 ? makeShapeGhost<StaticShape>()
                                  : makeShapeGhost<Camera>();
   ghost->setDataBlock(dataBlock);
   if (!ghost->registerObject())
      FuzzSupport::fail("the ghost did not register");

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 items = 0; items < 16 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      NetConnection::clearLastError();
      if (control)
         ghost->readControlState(conn, &stream);
      else
         ghost->unpackUpdate(conn, &stream);
      check(ghost);
      if (NetConnection::getLastError()[0])
         break;
      ghost->processTick(nullptr);
      ghost->advanceTime(0.032f);
   }
   NetConnection::clearLastError();
   ghost->deleteObject();
   return 0;
}
