// The demo's player piece: a shape-based object that its client's moves push around, with its
// position as the control state that the client predicts.
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"

namespace
{
   /// One unit per tick at full input on each axis.
   class DemoMover : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      enum
      {
         // Starts at the first bit the parent leaves free, so a position change never shares a
         // dirty bit with the parent's own state.
         PositionMask = Parent::NextFreeMask,
      };
      DECLARE_CONOBJECT(DemoMover);

      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         // A small box, so that the scene scopes it to its client.
         mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
         // The object box is set before this call, so that the world box is worked out from the
         // new extents before the object enters the scene.
         updateWorldBox();
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         Parent::onRemove();
      }

      void processTick(const Move* move) override
      {
         Parent::processTick(move);
         // A tick without a move still runs the parent's tick above but leaves the position alone.
         if (!move)
            return;
         const Point3F p = getPosition();
         setPosition(Point3F(p.x + move->x, p.y + move->y, p.z + move->z));
         // Ghosts move locally and mark nothing; only the non-ghost object flags its position for
         // packUpdate.
         if (!isGhost())
            markDirty(PositionMask);
      }
      void writeControlState(GameConnection*, BitStream* stream) override { writePosition(stream); }
      void readControlState(GameConnection*, BitStream* stream) override { readPosition(stream); }
      U32 getPacketDataChecksum(GameConnection*) override
      {
         // Hashes the raw bits of the three floats, so even the smallest change in position
         // counts. The final `| 1u` keeps the result from being zero: at (0, 0, 0) the sum is 0
         // and the checksum 1.
         const Point3F p = getPosition();
         U32 bits[3];
         memcpy(bits, &p, sizeof(bits));
         return ((bits[0] * 31u + bits[1]) * 31u + bits[2]) | 1u;
      }
      U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override
      {
         const U32 left = Parent::packUpdate(conn, mask, stream);
         // The flag is written whether or not a position follows, because unpackUpdate always
         // reads it.
         if (stream->writeFlag(mask & PositionMask))
            writePosition(stream);
         return left;
      }
      void unpackUpdate(NetConnection* conn, BitStream* stream) override
      {
         // The parent's data comes first, in the order packUpdate wrote it; any other order would
         // misread the rest of the stream.
         Parent::unpackUpdate(conn, stream);
         if (stream->readFlag())
            readPosition(stream);
      }

   private:
      void writePosition(BitStream* stream)
      {
         // Serves both the control state and the ghost update; readPosition must take x, y and z
         // in this same order.
         const Point3F p = getPosition();
         stream->write(p.x);
         stream->write(p.y);
         stream->write(p.z);
      }
      void readPosition(BitStream* stream)
      {
         Point3F p;
         stream->read(&p.x);
         stream->read(&p.y);
         stream->read(&p.z);
         setPosition(p);
      }
   };

   IMPLEMENT_CO_NETOBJECT_V1(DemoMover);
}
