// The base of the driven rigid-body vehicles: its datablock, the physics tick, the ghost and control
// updates with prediction and warps, the lagging camera and the dust, smoke and froth it makes.
#pragma once

#include "fx/particleEmitter.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "math/point.h"
#include "vehicles/rigidBodyData.h"
#include "vehicles/rigidObject.h"

class ParticleEmitterData;
class TSThread;

class VehicleData : public ShapeBaseData, public RigidBodyData
{
   typedef ShapeBaseData Parent;

public:
   enum Constants
   {
      VC_NUM_DUST_EMITTERS = 1,
      VC_NUM_DAMAGE_EMITTER_AREAS = 2,
      VC_NUM_DAMAGE_LEVELS = 2,
      VC_NUM_BUBBLE_EMITTERS = 1,
      VC_BUBBLE_EMITTER = VC_NUM_DAMAGE_EMITTER_AREAS,
      VC_NUM_DAMAGE_EMITTERS = VC_NUM_DAMAGE_EMITTER_AREAS + VC_NUM_BUBBLE_EMITTERS,
   };

   VehicleData();
   DECLARE_CONOBJECT(VehicleData);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 jetForce = 500.0f;
   F32 jetEnergyDrain = 0.8f;
   F32 minJetEnergy = 1.0f;
   F32 maxSteeringAngle = 0.785f;
   ParticleEmitterData* damageEmitterList[VC_NUM_DAMAGE_EMITTERS] = {};
   Point3F damageEmitterOffset[VC_NUM_DAMAGE_EMITTER_AREAS] = { Point3F(0.0f), Point3F(0.0f) };
   F32 damageLevelTolerance[VC_NUM_DAMAGE_LEVELS] = {};
   F32 numDmgEmitterAreas = 0.0f;
   F32 collDamageThresholdVel = 20.0f;
   F32 collDamageMultiplier = 0.05f;

   S32 damageEmitterIDList[VC_NUM_DAMAGE_EMITTERS] = {}; ///< received from the server, resolved by preload
};

class Vehicle : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum MaskBits
   {
      PositionMask = Parent::NextFreeMask,    // 0x2000000
      EnergyMask = Parent::NextFreeMask << 1, // 0x4000000
      NextFreeMask = Parent::NextFreeMask << 2,
   };

   /// The tick-to-tick state: the core's interpolation and warp plus the last move.
   struct StateDelta : RigidTickState
   {
      Move move;
   };

   Vehicle();
   ~Vehicle() override;
   DECLARE_CONOBJECT(Vehicle);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void disableCollision() override;
   void enableCollision() override;
   void setTransform(const MatrixF& mat) override;
   Point3F getVelocity() const override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 dt) override;
   void advanceTime(F32 dt) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;
   void setEnergyLevel(F32 energy) override;
   void mountObject(ShapeBase* object, U32 node) override;
   void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;
   void applyImpulse(const Point3F& point, const VectorF& impulse) override;
   void renderMountedImage(SceneState* state, SceneRenderImage* image) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   //--- the vehicle's own virtual operations, in this order ------------------------------------------
   virtual void updateMove(const Move* move);
   /// The kind's force model; the base adds nothing, so a plain vehicle hangs where it is put.
   virtual void updateForces(F32 dt) {}
   /// What the vehicle collides with; nothing in the base.
   virtual U32 getCollisionMask() { return 0; }
   /// An AI's move for this tick (server); true replaces the client's.
   virtual bool getAIMove(Move* move) { return false; }
   void onRestDisturbed(const SceneObject* cause) override;
   /// Pushes a displaceable shape out of the way (offered; the tick does not call it).
   bool resolveDisplacement(Rigid& ns, CollisionState* state, F32 dt);

   VehicleData* getVehicleData() const { return mDataBlock; }
   Rigid& getRigid() { return mRigid; }
   const Rigid& getRigid() const { return mRigid; }
   const StateDelta& getDelta() const { return mDelta; }
   const Point2F& getSteering() const { return mSteering; }
   F32 getThrottle() const { return mThrottle; }
   bool isJetting() const { return mJetting; }
   bool isInLiquid() const { return mInLiquid; }
   S32 getPredictionCount() const { return mPredictionCount; }
   S32 getRestCount() const { return mCore.restCount; }
   const Point3F& getCameraLagOffset() const { return mCameraLagOffset; }
   const CollisionList& getCollisionList() const { return mCore.collisionList; }
   ParticleEmitter* getDustEmitter() const { return mDustEmitterList[0]; }
   ParticleEmitter* getDamageEmitter(U32 i) const { return mDamageEmitterList[i]; }
   ParticleEmitter* getSplashEmitter(U32 i) const { return mSplashEmitterList[i]; }
   AudioHandle getWakeHandle() const { return mWaterWakeHandle; }
   /// Sub-steps run since the object was made (tests and benchmarks).
   U32 getSubStepCount() const { return mSubSteps; }
   /// Whether a contact search that an earlier one found empty, at the same hull transform among
   /// hulls that have not changed since, is left out (tests compare both).
   static bool sSkipRepeatedSearches;
   /// Contact searches left out as they would have found nothing again (tests).
   U32 getSkippedSearches() const { return mSkippedSearches; }

protected:
   /// The base's part of taking a datablock, without the script callback: a subclass sets up its own
   /// parts first and calls the script last.
   bool setUpDataBlock(GameBaseData* dataBlock);

   /// One sub-step: forces, collision, the rest test, integration, callbacks and sounds.
   virtual void updatePos(F32 dt);
   bool updateCollision(F32 dt);
   /// The hull's world transform a contact search would use now (the rigid one with its node).
   MatrixF searchedHull();
   /// Whether a search at `hull` would find nothing, as one there did among hulls as they still are.
   bool isSearchRepeated(const MatrixF& hull, F32 collisionTol);
   /// Keeps `hull` as a place where the search just made found nothing.
   void noteEmptySearch(const MatrixF& hull, F32 collisionTol);
   void updateWorkingCollisionSet(U32 mask);
   void checkTriggers();
   /// Client effects of one frame.
   void updateLiftoffDust(F32 dt);
   void updateDamageSmoke(F32 dt);
   void updateFroth(F32 dt);
   void createEmitters();

   //--- the kinds' wire ------------------------------------------------------------------------------
   /// After the base read its part of an update or control state: false when it refused it, or,
   /// with the error "Invalid packet <where>", when it left a state the physics cannot take.
   bool baseStateAccepted(const char* where);
   /// A thrust direction of `bits` into `direction`; false, with the error "Invalid packet <where>",
   /// when it is `count` or more or the stream ran out.
   static bool readThrustDirection(BitStream* stream, U32 bits, S32 count, const char* where, S32& direction);

   //--- jets, for the kinds that have them -----------------------------------------------------------
   /// A jet's nozzle threads: the activation sequence plays forward while `on` and back while not;
   /// once fully open it hands over to a thread looping the maintain sequence (when there is one).
   void animateJetNozzle(TSThread*& act, TSThread*& keep, S32 actSequence, S32 keepSequence, bool& maintainOn, bool on,
                         F32 dt);
   /// The emitters of `count` nodes from `first`: while active with `data` each emits at its node
   /// for `seconds`; otherwise they are let go.
   void updateJetEmitters(bool active, F32 seconds, ParticleEmitterData* data, SimObjectPtr<ParticleEmitter>* emitters,
                          const S32* nodes, S32 first, S32 count);
   /// A thread on `sequence` held at its start, for a nozzle that opens later; null without the
   /// sequence or a shape instance.
   TSThread* holdJetThread(S32 sequence);
   /// Lets an emitter go: it finishes its particles and deletes itself.
   static void releaseEmitter(SimObjectPtr<ParticleEmitter>& emitter);
   /// A looping sound started (when there is a profile) and moved with the vehicle while `on`,
   /// stopped while not.
   static void loopSound(AudioHandle& handle, bool on, AudioProfile* profile, const MatrixF& at);
   /// Stops the sound if one plays and clears the handle.
   static void stopSound(AudioHandle& handle);

   StateDelta mDelta;
   S32 mPredictionCount = 0;
   VehicleData* mDataBlock = nullptr;
   bool mInLiquid = false;
   AudioHandle mWaterWakeHandle = NULL_AUDIOHANDLE;
   Point3F mCameraLagOffset = Point3F(0.0f);
   Point2F mSteering = Point2F(0.0f, 0.0f);
   F32 mThrottle = 0.0f;
   bool mJetting = false;
   bool mDisableMove = false;
   Rigid mRigid;
   RigidObject mCore;
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mDustEmitterList[VehicleData::VC_NUM_DUST_EMITTERS];
   SimObjectPtr<ParticleEmitter> mDamageEmitterList[VehicleData::VC_NUM_DAMAGE_EMITTERS];
   SimObjectPtr<ParticleEmitter> mSplashEmitterList[VehicleData::VC_NUM_SPLASH_EMITTERS];
   U32 mSubSteps = 0;

private:
   /// A hull transform whose search found nothing and, once it came again, the pairs it searched
   /// (a moving body's transforms never come again, and are not worth keeping pairs for).
   struct EmptySearch
   {
      MatrixF hull;
      bool repeated = false;
      Vector<RigidObject::HullSeen> pairs; ///< the other piece of each pair
   };
   /// Whether the hull's pairs are now as `pairs` holds them; with `keep`, keeps them there instead.
   bool seePairs(Vector<RigidObject::HullSeen>& pairs, bool keep);
   /// A body at rest in the air repeats one hull transform, a rocking one a few.
   static constexpr U32 MaxEmptySearches = 8;
   EmptySearch mEmptySearches[MaxEmptySearches];
   U32 mEmptySearchCount = 0;
   U32 mEmptySearchNext = 0;
   /// What every kept search shared: the hull's shape and scale, the tolerance, the pieces' releases.
   const TSShape* mEmptySearchShape = nullptr;
   Point3F mEmptySearchScale = Point3F(0.0f);
   F32 mEmptySearchTol = 0.0f;
   U32 mEmptySearchReleases = 0;
   U32 mSkippedSearches = 0;
};
