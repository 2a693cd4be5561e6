// Game objects for the game framework's tests: a ticker that logs its ticks, and a control object
// that moves by its moves and reports its state for prediction.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "game/gameBase.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"

/// Logs "<name>" at every tick; may make a new ticker during its tick.
class TestTicker : public GameBase
{
   typedef GameBase Parent;

public:
   DECLARE_CONOBJECT(TestTicker);
   static std::vector<std::string> log;

   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      log.push_back(label);
      if (deleteDuringTick)
      {
         deleteObject();
         // Still this object's memory: the tick that deleted it holds it until the tick returns.
         label += "(deleted)";
      }
      if (spawnDuringTick)
      {
         spawnDuringTick = false;
         TestTicker* child = new TestTicker;
         child->label = label + "+";
         child->setDataBlock(getDataBlock());
         child->registerObject();
         spawned = child;
      }
   }
   void interpolateBetweenTicks(F32 delta) override
   {
      Parent::interpolateBetweenTicks(delta);
      interpolations.push_back(delta);
   }
   void advanceTime(F32 seconds) override { advanced.push_back(seconds); }

   std::string label;
   bool spawnDuringTick = false;
   bool deleteDuringTick = false;
   TestTicker* spawned = nullptr;
   std::vector<F32> interpolations;
   std::vector<F32> advanced;
};

/// Moves by its move's axes, one unit per tick at full input; its control state is its position.
class TestControlObject : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum
   {
      PositionMask = Parent::NextFreeMask,
   };
   DECLARE_CONOBJECT(TestControlObject);

   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      ticks++;
      if (!move)
         return;
      moves++;
      Point3F p = getPosition();
      p.x += move->x;
      p.y += move->y;
      p.z += move->z;
      if (move->trigger[0])
         triggers++;
      MatrixF m = getTransform();
      m.setPosition(p);
      setTransform(m);
      if (!isGhost())
         markDirty(PositionMask);
   }
   void writeControlState(GameConnection*, BitStream* stream) override
   {
      const Point3F p = getPosition();
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
   }
   void readControlState(GameConnection*, BitStream* stream) override
   {
      Point3F p;
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      MatrixF m = getTransform();
      m.setPosition(p);
      setTransform(m);
      fullStates++;
   }
   U32 getPacketDataChecksum(GameConnection*) override
   {
      const Point3F p = getPosition();
      U32 bits[3];
      memcpy(bits, &p, sizeof(bits));
      return (bits[0] * 31u + bits[1]) * 31u + bits[2] + 1u;
   }
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override
   {
      const U32 left = Parent::packUpdate(conn, mask, stream);
      if (stream->writeFlag(mask & PositionMask))
      {
         const Point3F p = getPosition();
         stream->write(p.x);
         stream->write(p.y);
         stream->write(p.z);
      }
      return left;
   }
   void unpackUpdate(NetConnection* conn, BitStream* stream) override
   {
      Parent::unpackUpdate(conn, stream);
      if (stream->readFlag())
      {
         Point3F p;
         stream->read(&p.x);
         stream->read(&p.y);
         stream->read(&p.z);
         MatrixF m = getTransform();
         m.setPosition(p);
         setTransform(m);
      }
   }

   U32 ticks = 0;
   U32 moves = 0;
   U32 triggers = 0;
   U32 fullStates = 0;
};
