// The fireball atmosphere and its datablock.
//
// Datablock (FireballAtmosphereData::packData, after GameBaseData's):
//   flag [fireball debris id - 3   10 bits]
//
// Update (FireballAtmosphere::packUpdate, after GameBase's):
//   flag (initial update) [dropRadius, dropsPerMinute, maxDropAngle, minDropAngle, startVelocity,
//                          dropHeight, dropDir x, y, z      9 raw F32, stored as read]
#include "fx/fireballAtmosphere.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "core/bitStream.h"
#include "fx/debris.h"
#include "fx/effectDataRef.h"
#include "game/gameConnection.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"
#include "sim/dataBlockPtrType.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_DATABLOCK_V1(FireballAtmosphereData);
IMPLEMENT_CO_NETOBJECT_V1(FireballAtmosphere);

ConsoleType(FireballAtmosphereDataPtr, TypeFireballAtmosphereDataPtr, sizeof(FireballAtmosphereData*));

ConsoleGetType(TypeFireballAtmosphereDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<FireballAtmosphereData**>(dptr));
}

ConsoleSetType(TypeFireballAtmosphereDataPtr)
{
   DataBlockPtrType::set<FireballAtmosphereData>(dptr, argc, argv, "FireballAtmosphereData");
}

//--- the datablock -------------------------------------------------------------------------------------

FireballAtmosphereData::FireballAtmosphereData() = default;

void FireballAtmosphereData::declareFields()
{
   Parent::declareFields();
   addField("fireball", TypeDebrisDataPtr, Offset(fireball, FireballAtmosphereData));
}

bool FireballAtmosphereData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   EffectDataRef::resolve(&fireball, fireballId,
                          "FireballAtmosphereData::preload: Invalid packet, bad datablockId(fireball): 0x%x");
   return true;
}

void FireballAtmosphereData::packData(BitStream* stream)
{
   Parent::packData(stream);
   EffectDataRef::write(stream, fireball, fireballId);
}

void FireballAtmosphereData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   fireballId = EffectDataRef::read(stream);
}

//--- the atmosphere ------------------------------------------------------------------------------------

FireballAtmosphere::FireballAtmosphere()
{
   mNetFlags |= Ghostable;
   mTypeMask |= EnvironmentObjectType;
}

void FireballAtmosphere::declareFields()
{
   Parent::declareFields();
   addField("dropRadius", TypeF32, Offset(mDropRadius, FireballAtmosphere));
   addField("dropsPerMinute", TypeF32, Offset(mDropsPerMinute, FireballAtmosphere));
   addField("minDropAngle", TypeF32, Offset(mMinDropAngle, FireballAtmosphere));
   addField("maxDropAngle", TypeF32, Offset(mMaxDropAngle, FireballAtmosphere));
   addField("startVelocity", TypeF32, Offset(mStartVelocity, FireballAtmosphere));
   addField("dropHeight", TypeF32, Offset(mDropHeight, FireballAtmosphere));
   addField("dropDir", TypePoint3F, Offset(mDropDir, FireballAtmosphere));
}

bool FireballAtmosphere::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<FireballAtmosphereData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

bool FireballAtmosphere::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Shared: the atmosphere added last sets it for every user of the fireball datablock.
   if (mDataBlock && mDataBlock->fireball)
      mDataBlock->fireball->terminalVelocity = mStartVelocity;
   if (mDropDir.lenSquared() > 0.0f)
      mDropDir.normalize();
   mObjBox = Box3F(-1000000.0f, -1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f, 1000000.0f);
   updateWorldBox();
   addToScene();
   return true;
}

void FireballAtmosphere::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

void FireballAtmosphere::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   mDropTimer += dt;
   // No drops a minute gives no drops, not a division by zero.
   if (!(mDropsPerMinute > 0.0f))
      return;
   const F32 interval = 60.0f / mDropsPerMinute;
   if (mDropTimer > interval)
   {
      mDropTimer -= interval;
      startDrop();
   }
}

bool FireballAtmosphere::startDrop()
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   MatrixF camera(true);
   if (!connection || !connection->getControlCameraTransform(0.0f, &camera))
      return false;
   const Point3F centre = camera.getPosition();
   // Made before the aim is drawn: its own draws come first from the same generator.
   Debris* debris = new Debris;
   if (mDataBlock && mDataBlock->fireball)
      debris->onNewDataBlock(mDataBlock->fireball);

   Point3F direction;
   MathUtils::randomDirectionInCone(direction, mDropDir, mMinDropAngle, mMaxDropAngle, 0.0f, 360.0f);
   const Point3F velocity = direction * mStartVelocity;
   Point3F horizontal;
   MathUtils::randomDirectionInCone(horizontal, Point3F(0.0f, 0.0f, -1.0f), 90.0f, 90.0f, 0.0f, 360.0f);
   // Client drops are seen, not simulated: the effects' generator, not the simulation's.
   const F32 u = gEffectRandGen.randF();
   const F32 distance = (0.9f * u + 0.1f) * mDropRadius;
   // A flight with no downward part never comes down to the spot, and an almost flat one would start
   // at infinity, a piece that is nowhere: neither is thrown.
   const F32 m = velocity.z < 0.0f ? mDropHeight / velocity.z : 0.0f;
   const Point3F start(centre.x + distance * horizontal.x + m * velocity.x,
                       centre.y + distance * horizontal.y + m * velocity.y, mDropHeight);
   // Nor is one that starts or flies past the world's coordinates: its first step would overflow.
   const auto within = [](const Point3F& p)
   {
      const F32 m = SceneObject::MaxWorldCoordinate;
      return std::fabs(p.x) <= m && std::fabs(p.y) <= m && std::fabs(p.z) <= m;
   };
   if (!(velocity.z < 0.0f) || !within(start) || !within(velocity))
   {
      delete debris;
      return false;
   }
   if (!debris->registerObject())
   {
      delete debris;
      return false;
   }
   debris->init(start, velocity);
   mDropCount++;
   return true;
}

bool FireballAtmosphere::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   mLastState = state;
   mLastStateKey = stateKey;
   return false;
}

U32 FireballAtmosphere::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialUpdateMask))
      for (F32 v : { mDropRadius, mDropsPerMinute, mMaxDropAngle, mMinDropAngle, mStartVelocity, mDropHeight,
                     mDropDir.x, mDropDir.y, mDropDir.z })
         stream->write(v);
   return retMask;
}

void FireballAtmosphere::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   F32 values[9] = {};
   for (F32& v : values)
      stream->read(&v);
   if (!stream->isValid())
      return;
   mDropRadius = values[0];
   mDropsPerMinute = values[1];
   mMaxDropAngle = values[2];
   mMinDropAngle = values[3];
   mStartVelocity = values[4];
   mDropHeight = values[5];
   mDropDir.set(values[6], values[7], values[8]);
}
