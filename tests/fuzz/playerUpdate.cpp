// Fuzz target of the player's ghost update and control state.
//
// Input: one byte of set-up (bit 0: control states instead of ghost updates), then updates until the
// input ends, all read into one ghost player that ticks between them. A state or action out of
// range or a driven object that is no ghost is a packet error, never a stored value; a place and
// speed are kept as sent, far or not, as the server holds them.
#include <vector>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"
#include "player/player.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   void check(Player* ghost)
   {
      const Player::ActionState state = ghost->getState();
      if (state != Player::NullState && state != Player::MoveState && state != Player::RecoverState)
         FuzzSupport::fail("a state out of range was stored");
      const U32 action = ghost->getActionAnimation().action;
      if (action != PlayerData::NullAnimation && S32(action) >= ghost->getPlayerData()->actionCount)
         FuzzSupport::fail("an action out of range was stored");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static PlayerData* dataBlock = nullptr;
   static GameConnection* conn = nullptr;
   if (!dataBlock)
   {
      Sim::installObjectSystem();
      Sim::init();
      // Shape names and skins in the update are net strings.
      if (!gNetStringTable)
         NetStringTable::create();
      dataBlock = new PlayerData;
      if (!dataBlock->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
      char error[256] = "";
      if (!dataBlock->preload(false, error))
         FuzzSupport::fail("the datablock did not preload");
      conn = new GameConnection;
      if (!conn->registerObject())
         FuzzSupport::fail("the connection did not register");
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   const bool control = (data[0] & 1) != 0;
   Player* ghost = new Player;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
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
      ghost->interpolateBetweenTicks(0.5f);
      ghost->advanceTime(0.032f);
      check(ghost);
   }
   NetConnection::clearLastError();
   ghost->deleteObject();
   return 0;
}
