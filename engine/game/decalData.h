// DecalData: the game datablock that describes one kind of decal and is sent to clients.
#pragma once

#include "console/core/consoleTypes.h"
#include "game/gameBase.h"
#include "sim/decalManager.h"

/// One kind of decal: a game datablock (category, class name) whose decal values the client's
/// decal manager draws.
class DecalData : public GameBaseData, public DecalKind
{
   typedef GameBaseData Parent;

public:
   DecalData();
   ~DecalData() override;
   DECLARE_CONOBJECT(DecalData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// The largest half size taken from a server: far beyond any sensible decal.
   static constexpr F32 MaxSize = 1.0e4f;

   StringTableEntry textureName;
};

DefineConsoleType(TypeDecalDataPtr) // DecalData*
