// Fuzz target of the decal projector's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's turn is never endless (its
// place, drop point and normal are taken as sent), and it lays at most one decal.
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/vgDecalProjector.h"
#include "game/decalData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      DecalManager::consoleInit();
      DecalManager* manager = new DecalManager;
      manager->registerObject();
      gDecalManager = manager;
      DecalData* decal = new DecalData;
      decal->assignDataBlockId();
      decal->registerObject();
      Sim::getDataBlockGroup()->addObject(decal);
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   vgDecalProjector* ghost = new vgDecalProjector;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost->unpackUpdate(nullptr, &stream);
      // As a ghost arrives: registered after its first update, which must name its datablock.
      if (updates == 0 && !ghost->registerObject())
      {
         delete ghost;
         return 0;
      }
      if (FuzzSupport::endlessTurn(ghost->getTransform()))
         FuzzSupport::fail("an endless turn");
      if (gDecalManager->getDecals().size() > 1)
         FuzzSupport::fail("more than one decal for one projector");
   }
   ghost->deleteObject();
   if (!gDecalManager->getDecals().empty())
      FuzzSupport::fail("a removed projector left its decal");
   return 0;
}
