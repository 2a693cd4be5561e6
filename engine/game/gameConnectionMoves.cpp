// The game connection's moves and game block: the move queue and its credit, the moves on the wire,
// the control object's state and the screen effects.
//
// Client to server game block:
//   flag        first person shown (cameraPos 0)
//   32 bits     checksum of the predicted control state (0 forces a full state back)
//   32 bits     id of the first move sent
//   5 bits      move count (at most 30), then each Move::pack
//   flag        first person changed: then a flag with it
//   flag        FOV changed: then the FOV in degrees, 8 bits (1..179)
//
// Server to client game block:
//   32 bits     id of the first move not yet consumed (the acknowledgement)
//   flag        screen effects: then flag + damage flash (7 bits), flag + white-out * 2/3 (7 bits)
//   flag        control object ghosted: then a flag "state follows";
//                 set:   ghost index (12 bits), the object's writeControlState
//                 clear: the object's position, three raw F32 (the packet's compression point)
//   flag        camera object: ghost index (12 bits), its writeControlState
//   flag        first person changed: then a flag with it
//   flag        FOV changed: then the FOV in degrees, 8 bits (1..179)
#include "game/gameConnection.h"
#include "game/gameFunctions.h"

#include <cmath>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/shapeBase.h"
#include "platform/platformTimer.h"

// The address sanitizer must see a settled record read again, so its build leaves them to the heap.
#if defined(__SANITIZE_ADDRESS__)
#define KAVREL_RECYCLE_NOTIFIES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVREL_RECYCLE_NOTIFIES 0
#endif
#endif
#ifndef KAVREL_RECYCLE_NOTIFIES
#define KAVREL_RECYCLE_NOTIFIES 1
#endif

namespace
{
   /// The per-packet record: the FOV a packet carried, sent again when it is lost.
   struct GamePacketNotify : PacketNotify
   {
      S32 cameraFovSent = -1;

      // A record per packet sent and one settled per packet acknowledged: the blocks of settled
      // ones are used again instead of going through the heap every packet (the main thread only).
      struct Spare
      {
         Spare* next;
      };
      static inline Spare* smSpare = nullptr;
      static void* operator new(std::size_t size)
      {
         if (KAVREL_RECYCLE_NOTIFIES && size == sizeof(GamePacketNotify) && smSpare)
         {
            Spare* block = smSpare;
            smSpare = block->next;
            return block;
         }
         return ::operator new(size);
      }
      static void operator delete(void* block, std::size_t size)
      {
         if (!block)
            return;
         if (!KAVREL_RECYCLE_NOTIFIES || size != sizeof(GamePacketNotify))
         {
            ::operator delete(block);
            return;
         }
         Spare* spare = static_cast<Spare*>(block);
         spare->next = smSpare;
         smSpare = spare;
      }
   };

   const char* const InvalidPacket = "Invalid packet GameConnection::readPacket()";

   U32 clampFov(F32 fov)
   {
      return U32(getMax(1.0f, getMin(179.0f, fov)));
   }
}

//--- the move queue ----------------------------------------------------------------------------------

bool GameConnection::getNextMove(Move* move)
{
   if (mMoveList.size() > MaxQueuedMoves)
      return false;
   MoveManager::fillMove(move);
   move->clamp();
   return true;
}

void GameConnection::pushMove(const Move& move)
{
   Move queued = move;
   queued.id = mFirstMoveIndex + U32(mMoveList.size());
   queued.sendCount = 0;
   mMoveList.push_back(queued);
}

void GameConnection::collectMove(U32)
{
   if (isPlayingBack())
      return;
   Move move;
   if (!getNextMove(&move))
      return;
   pushMove(move);
   if (isRecording())
   {
      U8 record[Move::RecordSize];
      move.writeRecord(record);
      recordBlock(BlockTypeMove, sizeof(record), record);
   }
}

void GameConnection::getMoveList(Move** moves, U32* count)
{
   if (isConnectionToServer())
   {
      const U32 ran = mLastClientMove - mFirstMoveIndex;
      *count = ran < mMoveList.size() ? U32(mMoveList.size()) - ran : 0;
      *moves = mMoveList.data() + (*count ? ran : 0);
      return;
   }
   *count = getMin(U32(mMoveList.size()), mMoveCredit);
   mMoveCredit -= *count;
   mMoveList.resize(*count);
   *moves = mMoveList.data();
}

void GameConnection::clearMoves(U32 count)
{
   if (isConnectionToServer())
   {
      mLastClientMove += count;
      return;
   }
   count = getMin(count, U32(mMoveList.size()));
   mMoveList.erase(mMoveList.begin(), mMoveList.begin() + count);
}

bool GameConnection::areMovesPending()
{
   if (isConnectionToServer())
      return mLastClientMove - mFirstMoveIndex < mMoveList.size();
   return !mMoveList.empty();
}

bool GameConnection::isBacklogged()
{
   // A demo's ticks each take their one recorded move: the recording skipped its backlogged ticks
   // already, and a playback that skipped more would never reach the blocks that clear the backlog.
   if (!isConnectionToServer() || isPlayingBack())
      return false;
   return mLastClientMove - mFirstMoveIndex == mMoveList.size() && mMoveList.size() >= MaxMoveCount;
}

void GameConnection::addMoveCredit(U32 ticks)
{
   mMoveCredit = getMin(U32(MaxMoveCount), mMoveCredit + getMin(ticks, U32(MaxMoveCount)));
   if (!mControlObject)
      mMoveList.clear();
}

void GameConnection::moveWritePacket(BitStream* stream)
{
   U32 skip = 0;
   while (skip < mMoveList.size() && mMoveList[skip].sendCount >= MaxMoveSends)
      skip++;
   // When every move went out four times, the newest goes again.
   if (skip == mMoveList.size() && skip != 0)
      skip--;
   const U32 count = getMin(U32(mMoveList.size()) - skip, U32(MaxMoveCount));
   stream->writeInt(mLastMoveAck + skip, 32);
   stream->writeInt(count, 5);
   for (U32 i = skip; i < skip + count; i++)
   {
      mMoveList[i].sendCount++;
      mMoveList[i].pack(stream);
   }
}

void GameConnection::moveReadPacket(BitStream* stream)
{
   U32 start = stream->readInt(32);
   U32 count = stream->readInt(5);
   if (S32(start - mLastMoveAck) > 0)
      mLastMoveAck = start;
   else
   {
      // Moves the server already has are read past.
      const U32 skip = getMin(mLastMoveAck - start, count);
      Move discard;
      for (U32 i = 0; i < skip; i++)
         discard.unpack(stream);
      start += skip;
      count -= skip;
   }
   for (U32 i = 0; i < count && stream->isValid(); i++)
   {
      Move move;
      move.unpack(stream);
      move.id = start + i;
      // The queue is bounded: a client cannot grow it faster than it is consumed.
      if (mMoveList.size() < MaxQueuedMoves + MaxMoveCount)
         mMoveList.push_back(move);
   }
   mLastMoveAck += count;
}

void GameConnection::acknowledgeMoves(U32 firstUnconsumed)
{
   // Never behind what was already dropped; never past what was made, which would erase beyond the queue.
   const U32 made = mFirstMoveIndex + U32(mMoveList.size());
   if (S32(firstUnconsumed - mFirstMoveIndex) < 0)
      firstUnconsumed = mFirstMoveIndex;
   if (S32(firstUnconsumed - made) > 0)
      firstUnconsumed = made;
   mLastMoveAck = firstUnconsumed;
   if (S32(mLastClientMove - mLastMoveAck) < 0)
      mLastClientMove = mLastMoveAck;
   const U32 drop = mLastMoveAck - mFirstMoveIndex;
   mMoveList.erase(mMoveList.begin(), mMoveList.begin() + drop);
   mFirstMoveIndex = mLastMoveAck;
}

//--- the game block ----------------------------------------------------------------------------------

PacketNotify* GameConnection::allocNotify()
{
   return new GamePacketNotify;
}

void GameConnection::packetDropped(PacketNotify* notify)
{
   Parent::packetDropped(notify);
   if (static_cast<GamePacketNotify*>(notify)->cameraFovSent != -1)
      mUpdateCameraFov = true;
}

void GameConnection::writeClientBlock(BitStream* stream, PacketNotify* notify)
{
   stream->writeFlag(mCameraPos == 0.0f);
   U32 checksum = 0;
   if (ShapeBase* control = mControlObject.get())
   {
      // The checksum is of the last tick's state, not of the interpolated one shown.
      control->interpolateBetweenTicks(0.0f);
      checksum = control->getPacketDataChecksum(this);
      control->interpolateBetweenTicks(F32(gClientProcessList.getTickRemainder()) / F32(ProcessList::TickMs));
   }
   const U32 now = Platform::getVirtualMilliseconds();
   if (isRecording() && now - mLastControlChecksumTime > ChecksumForceMs)
   {
      mLastControlChecksumTime = now;
      checksum = 0;
   }
   stream->writeInt(checksum, 32);
   moveWritePacket(stream);
   if (stream->writeFlag(mUpdateFirstPerson))
   {
      stream->writeFlag(mFirstPerson);
      mUpdateFirstPerson = false;
   }
   GamePacketNotify* record = static_cast<GamePacketNotify*>(notify);
   record->cameraFovSent = -1;
   if (stream->writeFlag(mUpdateCameraFov))
   {
      const U32 fov = clampFov(mCameraFov);
      stream->writeInt(fov, 8);
      record->cameraFovSent = S32(fov);
      mUpdateCameraFov = false;
   }
}

void GameConnection::readClientBlock(BitStream* stream)
{
   mCameraPos = stream->readFlag() ? 0.0f : 1.0f;
   mControlChecksum = stream->readInt(32);
   moveReadPacket(stream);
   // The client had run every move it sent: its checksum is of the state before mLastMoveAck.
   const U32 slots = U32(sizeof(mReportedChecksums) / sizeof(mReportedChecksums[0]));
   mReportedChecksums[mReportedChecksumCount % slots] = { mLastMoveAck, mControlChecksum };
   mReportedChecksumCount++;
   if (stream->readFlag())
   {
      setFirstPerson(stream->readFlag());
      mUpdateFirstPerson = false;
   }
   if (stream->readFlag())
   {
      const U32 fov = clampFov(F32(stream->readInt(8)));
      setControlCameraFov(F32(fov));
      F32 now;
      // Compared as floats: under a shape's far limits the FOV may be past any int.
      if (getControlCameraFov(&now) && std::trunc(now) == F32(fov))
         mUpdateCameraFov = false;
   }
}

U32 GameConnection::expectedControlChecksum() const
{
   // Moves that arrived since the last tick are not run yet: compared with the client's newest
   // checksum, a matching prediction would get a full state each time (the client is a move ahead).
   const U32 firstUnconsumed = mLastMoveAck - U32(mMoveList.size());
   const U32 slots = U32(sizeof(mReportedChecksums) / sizeof(mReportedChecksums[0]));
   for (U32 i = 0; i < getMin(mReportedChecksumCount, slots); i++)
   {
      const ReportedChecksum& reported = mReportedChecksums[(mReportedChecksumCount - 1 - i) % slots];
      if (reported.move == firstUnconsumed)
         return reported.checksum;
   }
   return mControlChecksum;
}

void GameConnection::writeServerBlock(BitStream* stream, PacketNotify* notify)
{
   stream->writeInt(mLastMoveAck - U32(mMoveList.size()), 32);

   ShapeBase* control = mControlObject.get();
   const S32 ghostIndex = control ? getGhostIndex(control) : -1;
   const F32 flash = control ? control->getDamageFlash() : 0.0f;
   const F32 whiteOut = control ? control->getWhiteOut() : 0.0f;
   if (stream->writeFlag(flash != 0.0f || whiteOut != 0.0f))
   {
      if (stream->writeFlag(flash != 0.0f))
         stream->writeFloat(getMax(0.0f, getMin(1.0f, flash)), 7);
      if (stream->writeFlag(whiteOut != 0.0f))
         stream->writeFloat(getMax(0.0f, getMin(1.0f, whiteOut / 1.5f)), 7);
   }

   if (stream->writeFlag(ghostIndex != -1))
   {
      if (stream->writeFlag(control->getPacketDataChecksum(this) != expectedControlChecksum()))
      {
         stream->writeInt(U32(ghostIndex), GhostIdBitSize);
         control->writeControlState(this, stream);
      }
      else
      {
         const Point3F position = control->getPosition();
         stream->write(position.x);
         stream->write(position.y);
         stream->write(position.z);
         stream->setCompressionPoint(position);
      }
   }

   ShapeBase* camera = mCameraObject.get();
   const S32 cameraIndex = camera && camera != control ? getGhostIndex(camera) : -1;
   if (stream->writeFlag(cameraIndex != -1))
   {
      stream->writeInt(U32(cameraIndex), GhostIdBitSize);
      camera->writeControlState(this, stream);
   }

   if (stream->writeFlag(mUpdateFirstPerson))
   {
      stream->writeFlag(mFirstPerson);
      mUpdateFirstPerson = false;
   }
   GamePacketNotify* record = static_cast<GamePacketNotify*>(notify);
   record->cameraFovSent = -1;
   if (stream->writeFlag(mUpdateCameraFov))
   {
      const U32 fov = clampFov(mCameraFov);
      stream->writeInt(fov, 8);
      record->cameraFovSent = S32(fov);
      mUpdateCameraFov = false;
   }
}

void GameConnection::readServerBlock(BitStream* stream)
{
   acknowledgeMoves(stream->readInt(32));

   mDamageFlash = mWhiteOut = 0.0f;
   if (stream->readFlag())
   {
      if (stream->readFlag())
         mDamageFlash = stream->readFloat(7);
      if (stream->readFlag())
         mWhiteOut = stream->readFloat(7) * 1.5f;
   }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         // Prediction starts again from the acknowledged move.
         mLastClientMove = mLastMoveAck;
         const S32 index = S32(stream->readInt(GhostIdBitSize));
         ShapeBase* object = stream->isValid() ? dynamic_cast<ShapeBase*>(resolveGhost(index)) : nullptr;
         if (!object)
         {
            setLastError("%s", InvalidPacket);
            return;
         }
         const bool first = !mControlObject;
         if (object != mControlObject.get())
            setControlObject(object);
         object->readControlState(this, stream);
         if (first)
            callback("initialControlSet");
      }
      else
      {
         Point3F position;
         stream->read(&position.x);
         stream->read(&position.y);
         stream->read(&position.z);
         stream->setCompressionPoint(position);
      }
   }

   if (stream->readFlag())
   {
      const S32 index = S32(stream->readInt(GhostIdBitSize));
      ShapeBase* object = stream->isValid() ? dynamic_cast<ShapeBase*>(resolveGhost(index)) : nullptr;
      if (!object)
      {
         setLastError("%s", InvalidPacket);
         return;
      }
      setCameraObject(object);
      object->readControlState(this, stream);
   }
   else
      setCameraObject(nullptr);

   if (stream->readFlag())
   {
      setFirstPerson(stream->readFlag());
      mUpdateFirstPerson = false;
   }
   if (stream->readFlag())
   {
      const U32 fov = clampFov(F32(stream->readInt(8)));
      setControlCameraFov(F32(fov));
      F32 now;
      // Compared as floats: under a shape's far limits the FOV may be past any int.
      if (getControlCameraFov(&now) && std::trunc(now) == F32(fov))
         mUpdateCameraFov = false;
      GameSetCameraFov(F32(fov));
   }
   if (!stream->isValid())
      setLastError("%s", InvalidPacket);
}
