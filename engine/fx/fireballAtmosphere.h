// The fireball atmosphere: a mission object whose client copies rain debris fireballs around the
// viewer at a steady rate, and its datablock naming the fireball's debris.
#pragma once

#include "game/gameBase.h"

class DebrisData;

/// Names the debris kind of every fireball.
class FireballAtmosphereData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   FireballAtmosphereData();
   DECLARE_CONOBJECT(FireballAtmosphereData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   DebrisData* fireball = nullptr;
   S32 fireballId = 0; ///< what a client received, resolved in onAdd
};

/// Drops one fireball whenever its timer passes the interval; draws nothing itself.
class FireballAtmosphere : public GameBase
{
   typedef GameBase Parent;

public:
   FireballAtmosphere();
   DECLARE_CONOBJECT(FireballAtmosphere);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 seconds) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState*, SceneRenderImage*) override {}

   /// Throws one fireball aimed at a spot around the camera; false when none flies.
   bool startDrop();

   F32 getDropTimer() const { return mDropTimer; }
   const Point3F& getDropDir() const { return mDropDir; }
   /// Fireballs thrown by this atmosphere so far.
   U32 getDropCount() const { return mDropCount; }

private:
   FireballAtmosphereData* mDataBlock = nullptr;
   F32 mDropRadius = 600.0f;
   F32 mDropsPerMinute = 3.0f;
   F32 mMinDropAngle = 0.0f;
   F32 mMaxDropAngle = 30.0f;
   F32 mStartVelocity = 20.0f;
   F32 mDropHeight = 500.0f;
   Point3F mDropDir = Point3F(0.5f, 0.5f, -0.5f);
   F32 mDropTimer = 0.0f;
   U32 mDropCount = 0;
};

/// The console type of a field that names a FireballAtmosphereData.
DefineConsoleType(TypeFireballAtmosphereDataPtr)
