// The hovercraft: two stabiliser springs under its front and back that push it off land and water,
// thrust in its own plane, turning moments that follow the ground, a dust trail and jets.
#pragma once

#include "vehicles/vehicle.h"
#include "vehicles/vehicleLimits.h"

class TSThread;

class HoverVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Sounds
   {
      JetSound,
      EngineSound,
      FloatSound,
      MaxSounds,
   };
   enum Jets
   {
      ForwardJetEmitter,
      BackwardJetEmitter,
      DownwardJetEmitter,
      MaxJetEmitters,
   };
   enum JetNodes
   {
      MaxJetNodes = 6,
      JetNodesPerDirection = 2,
   };
   enum JetSequences
   {
      BackActivate,
      BackMaintain,
      MaxJetSequences,
   };

   DECLARE_CONOBJECT(HoverVehicleData);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 dragForce = 0.0f;
   F32 vertFactor = 0.25f;
   F32 floatingThrustFactor = 0.15f;
   F32 mainThrustForce = 0.0f;
   F32 reverseThrustForce = 0.0f;
   F32 strafeThrustForce = 0.0f;
   F32 turboFactor = 1.0f;
   F32 stabLenMin = 0.5f;
   F32 stabLenMax = 2.0f;
   F32 stabSpringConstant = 30.0f;
   F32 stabDampingConstant = 10.0f;
   F32 gyroDrag = 10.0f;
   F32 normalForce = 30.0f;
   F32 restorativeForce = 10.0f;
   F32 steeringForce = 25.0f;
   F32 rollForce = 2.5f;
   F32 pitchForce = 2.5f;
   AudioProfile* sound[MaxSounds] = {};
   ParticleEmitterData* dustTrailEmitter = nullptr;
   Point3F dustTrailOffset = Point3F(0.0f);
   F32 triggerTrailHeight = 2.5f;
   F32 dustTrailFreqMod = 15.0f;
   F32 floatingGravMag = 1.0f;
   F32 brakingForce = 0.0f;
   F32 brakingActivationSpeed = 0.0f;
   ParticleEmitterData* jetEmitter[MaxJetEmitters] = {};

   S32 jetNode[MaxJetNodes] = { -1, -1, -1, -1, -1, -1 };
   F32 maxThrustSpeed = 0.0f;

   /// Ids received from the server, resolved by preload (0 = none).
   S32 soundIds[MaxSounds] = {};
   S32 jetEmitterIds[MaxJetEmitters] = {};
   S32 dustTrailId = 0;

private:
   void validate();
};

class HoverVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   static constexpr U32 CollisionMask = TerrainObjectType | InteriorObjectType | StaticShapeObjectType |
                                        PlayerObjectType | VehicleObjectType | VehicleBlockerObjectType |
                                        StaticTSObjectType;
   /// What the stabilisers push against.
   static constexpr U32 StabiliserMask = TerrainObjectType | InteriorObjectType | WaterObjectType;

   HoverVehicle();
   ~HoverVehicle() override;
   DECLARE_CONOBJECT(HoverVehicle);

   bool onNewDataBlock(GameBaseData* dataBlock) override;
   bool onAdd() override;
   void onRemove() override;
   void advanceTime(F32 dt) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;

   bool isFloating() const { return mFloating; }
   F32 getThrustLevel() const { return mThrustLevel; }
   S32 getThrustDirection() const { return mThrustDirection; }
   /// The stabiliser length at the current speed.
   F32 getStabiliserLength() const;
   /// The engine loop's gain of the last client frame (tests).
   F32 getEngineGain() const { return mEngineGain; }

protected:
   void updateJet(F32 dt);
   void updateDustTrail(F32 dt);

   HoverVehicleData* mHoverData = nullptr;
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mDustTrailEmitter;
   bool mFloating = false;
   F32 mThrustLevel = 0.0f;
   F32 mForwardThrust = 0.0f;
   F32 mReverseThrust = 0.0f;
   F32 mLeftThrust = 0.0f;
   F32 mRightThrust = 0.0f;
   AudioHandle mJetSoundHandle = NULL_AUDIOHANDLE;
   AudioHandle mEngineSoundHandle = NULL_AUDIOHANDLE;
   AudioHandle mFloatSoundHandle = NULL_AUDIOHANDLE;
   S32 mThrustDirection = 2;
   TSThread* mJetThread[HoverVehicleData::MaxJetSequences] = {};
   S32 mJetSequence[HoverVehicleData::MaxJetSequences] = { -1, -1 };
   bool mBackMaintainOn = false;
   SimObjectPtr<ParticleEmitter> mJetEmitter[HoverVehicleData::MaxJetNodes];
   F32 mEngineGain = 0.25f;
   Vector<SceneObject*> mWaters; ///< the scene's water blocks, fetched once a sub-step
};
