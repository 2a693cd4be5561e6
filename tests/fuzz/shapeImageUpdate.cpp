// Fuzz target of the image part of shape ghost updates.
//
// Input: ghost updates until the input ends, all read into one static-shape ghost. The image
// datablock at id 3 has a state machine whose wet flag leads into a cycle of immediate transitions,
// so any update that sets it must be cut, never hang. A slot's state always belongs to its image,
// and its shot count stays within 3 bits.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "game/shapeImage.h"
#include "game/staticShape.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   /// Idle (0) fires (1) on the trigger; wet leads to A (2) and B (3), which pass to each other
   /// while loaded.
   ShapeBaseImageData* makeImage()
   {
      ShapeBaseImageData* image = new ShapeBaseImageData;
      image->statesLoaded = true;
      ShapeBaseImageData::StateData* s = image->stateData;
      s[0].name = gStringTable->insert("Idle");
      s[0].transitionOnTrigger[1] = 1;
      s[0].transitionOnWet[1] = 2;
      s[1].name = gStringTable->insert("Fire");
      s[1].fire = true;
      s[1].timeoutValue = 0.064f;
      s[1].transitionOnTimeout = 0;
      s[1].recoil = ShapeBaseImageData::LightRecoil;
      s[2].name = gStringTable->insert("A");
      s[2].transitionOnLoaded[1] = 3;
      s[3].name = gStringTable->insert("B");
      s[3].transitionOnLoaded[1] = 2;
      return image;
   }

   void checkImageGhost(ShapeBase* ghost)
   {
      for (U32 i = 0; i < ShapeBase::MaxMountedImages; i++)
      {
         const ShapeBase::MountedImage* slot = ghost->getImageStruct(i);
         if (slot->fireCount > 7)
            FuzzSupport::fail("a shot count beyond 3 bits was stored");
         if (!slot->dataBlock)
            continue;
         const ShapeBaseImageData::StateData* first = &slot->dataBlock->stateData[0];
         if (slot->state < first || slot->state >= first + ShapeBaseImageData::MaxStates)
            FuzzSupport::fail("a slot's state is not one of its image's");
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static StaticShapeData* carrier = nullptr;
   static GameConnection* conn = nullptr;
   if (!carrier)
   {
      Sim::installObjectSystem();
      Sim::init();
      if (!gNetStringTable)
         NetStringTable::create();
      ShapeBaseImageData* image = makeImage();
      if (!image->registerObjectWithId(3))
         FuzzSupport::fail("the image datablock did not register");
      carrier = new StaticShapeData;
      if (!carrier->registerObjectWithId(4))
         FuzzSupport::fail("the carrier datablock did not register");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   StaticShape* ghost = new StaticShape;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(carrier);

   std::vector<U8> body(data, data + size);
   BitStream stream(body.data(), S32(body.size()));
   bool registered = false;
   for (U32 items = 0; items < 16 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      checkImageGhost(ghost);
      if (NetConnection::getLastError()[0])
         break;
      if (!registered)
      {
         if (!ghost->registerObject())
            FuzzSupport::fail("the ghost did not register");
         registered = true;
      }
      ghost->processTick(nullptr);
      ghost->advanceTime(0.032f);
      checkImageGhost(ghost);
   }
   NetConnection::clearLastError();
   if (registered)
      ghost->deleteObject();
   else
      delete ghost;
   return 0;
}
