// Rigid shapes: crates and other props moved only by physics, simulated on the server and predicted
// and warped on clients.
#pragma once

#include "fx/particleEmitter.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "vehicles/rigidBodyData.h"
#include "vehicles/rigidObject.h"

class ParticleEmitterData;

class RigidShapeData : public ShapeBaseData, public RigidBodyData
{
   typedef ShapeBaseData Parent;

public:
   RigidShapeData();
   DECLARE_CONOBJECT(RigidShapeData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// Clamps what would make the physics unsafe, with a warning naming the datablock.
   /// Also puts the centre of mass at the origin, where a rigid shape always has it.
   void validate();

   F32 dragForce = 0.0f; ///< at least 0.01 after preload
   F32 vertFactor = 0.25f;
   F32 normalForce = 30.0f;
   F32 restorativeForce = 10.0f;
   F32 rollForce = 2.5f;
   F32 pitchForce = 2.5f;
   ParticleEmitterData* dustTrailEmitter = nullptr;
   Point3F dustTrailOffset = Point3F(0.0f);
   F32 triggerTrailHeight = 2.5f;
   F32 dustTrailFreqMod = 15.0f;

   S32 dustTrailID = 0; ///< received from the server, resolved by preload (0 = none)
};

class RigidShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum MaskBits
   {
      PositionMask = Parent::NextFreeMask,         // 0x2000000
      EnergyLevelMask = Parent::NextFreeMask << 1, // 0x4000000, carries nothing
      FreezeMask = Parent::NextFreeMask << 2,      // 0x8000000
      NextFreeMask = Parent::NextFreeMask << 3,
      RigidStateMask = PositionMask,
      FrozenMask = FreezeMask,
   };

   RigidShape();
   ~RigidShape() override;
   DECLARE_CONOBJECT(RigidShape);

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void disableCollision() override;
   void enableCollision() override;
   void onRestDisturbed(const SceneObject* cause) override;
   void setTransform(const MatrixF& mat) override;
   Point3F getVelocity() const override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 dt) override;
   void advanceTime(F32 dt) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;
   void setEnergyLevel(F32 energy) override;
   void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;
   void applyImpulse(const Point3F& point, const VectorF& impulse) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   /// Stops (true) or restarts collision and integration; forces are still computed.
   void freezeSim(bool frozen);
   bool isFrozen() const { return mFrozen; }
   /// Back to rest in place: no velocity, no momentum.
   void reset();

   RigidShapeData* getRigidShapeData() const { return mDataBlock; }
   Rigid& getRigid() { return mRigid; }
   const Rigid& getRigid() const { return mRigid; }
   const RigidTickState& getTickState() const { return mCore.delta; }
   bool isInLiquid() const { return mInLiquid; }
   S32 getPredictionCount() const { return mPredictionCount; }
   S32 getRestCount() const { return mCore.restCount; }
   const CollisionList& getCollisionList() const { return mCore.collisionList; }
   const CollisionWorkingList& getWorkingList() { return mCore.convex.getWorkingList(); }
   const Move& getLastMove() const { return mLastMove; }
   /// Sub-steps run since the object was made (tests and benchmarks).
   U32 getSubStepCount() const { return mSubSteps; }
   /// Of those, the ones of a settled body, which left out the contact search (tests).
   U32 getSettledSubStepCount() const { return mSettledSubSteps; }
   /// Ticks whose working set was kept unchanged rather than refreshed (tests).
   U32 getKeptWorkingListCount() const { return mCore.getKeptWorkingLists(); }
   /// Settled sub-steps whose pairs were kept unchanged rather than refreshed (tests).
   U32 getKeptStateCount() const { return mCore.getKeptStates(); }
   /// Settled sub-steps whose overlap query was left out as a repeat of one that met nothing (tests).
   U32 getRepeatedTouchCount() const { return mRepeatedTouches; }
   /// Whether a settled body leaves out the work whose result cannot change (tests compare both).
   static bool sSkipSettledWork;
   /// What the shape collides with.
   static constexpr U32 CollisionMask = TerrainObjectType | InteriorObjectType | StaticShapeObjectType |
                                        PlayerObjectType | VehicleObjectType | VehicleBlockerObjectType |
                                        StaticTSObjectType;

protected:
   void stepPhysics(F32 dt);
   /// A sub-step of a settled body: all but its contact search and integration. `quiet`: since the
   /// last sub-step (a settled one, whose overlap query met nothing) only this body's own settled
   /// work ran. Whether this sub-step's query met nothing and its reactions ran no script.
   bool stepSettled(F32 dt, bool quiet);
   /// Whether this tick may be made of settled sub-steps (server).
   bool canStaySettled();
   /// Settled and left alone since: no wake, move, push, force, freeze or mount.
   bool isStillSettled() const;
   void accumulateForces(F32 dt);
   void updateWaterWake(F32 dt);

   RigidShapeData* mDataBlock = nullptr;
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mDustTrailEmitter;
   SimObjectPtr<ParticleEmitter> mDustEmitter;
   SimObjectPtr<ParticleEmitter> mSplashEmitterList[RigidShapeData::VC_NUM_SPLASH_EMITTERS];
   Move mLastMove;
   S32 mPredictionCount = 0;
   bool mInLiquid = false;
   bool mFrozen = false;
   AudioHandle mWaterWakeHandle = NULL_AUDIOHANDLE;
   Point3F mCameraOffset = Point3F(0.0f);
   Rigid mRigid;
   RigidObject mCore;
   U32 mSubSteps = 0;
   U32 mSettledSubSteps = 0;
   U32 mRepeatedTouches = 0;
   /// Its last sub-step began and ended at rest with no impulse, and nothing has been done to it
   /// since: the next gives the same unless what is within its reach changed (server).
   bool mSettled = false;
   RigidObjectTuning mSettledTuning; ///< the datablock's tolerances when it settled
};
