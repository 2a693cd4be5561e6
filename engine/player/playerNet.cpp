// The player on the network: its ghost update, the control state its own client gets, the
// correction of a ghost toward the server (warp or blend), interpolation between ticks and the
// per-frame client work.
#include "player/player.h"

bool Player::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   addToScene();
   if (!isGhost())
      scriptOnAdd();
   return true;
}

void Player::onRemove()
{
   setControlObject(nullptr);
   if (!isGhost())
      scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

U32 Player::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   return Parent::packUpdate(conn, mask, stream);
}

void Player::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
}

void Player::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
}

void Player::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
}

void Player::interpolateBetweenTicks(F32 dt)
{
   Parent::interpolateBetweenTicks(dt);
}

void Player::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
}

void Player::onScopeQuery(NetConnection* conn, CameraScopeQuery* query)
{
   Parent::onScopeQuery(conn, query);
}
