// The flyer: a lift jet holding it above the ground, manoeuvring and turbo jets, steering by turning
// moments, low-speed stabilisers and a flight ceiling that fades its thrust; jets and contrails.
#pragma once

#include "vehicles/vehicle.h"
#include "vehicles/vehicleLimits.h"

class TSThread;

class FlyingVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Sounds
   {
      JetSound,
      EngineSound,
      MaxSounds,
   };
   enum Jets
   {
      // Emitters and thrust directions.
      ForwardJetEmitter,
      BackwardJetEmitter,
      DownwardJetEmitter,
      TrailEmitter,
      MaxJetEmitters,
   };
   enum JetNodes
   {
      ForwardJetNode = 0,
      BackwardJetNode = 2,
      DownwardJetNode = 4,
      TrailNode = 6,
      MaxJetNodes = 10,
      JetNodesPerDirection = 2,
      TrailNodes = 4,
   };
   enum JetSequences
   {
      BackActivate,
      BackMaintain,
      BottomActivate,
      BottomMaintain,
      MaxJetSequences,
   };

   FlyingVehicleData();
   DECLARE_CONOBJECT(FlyingVehicleData);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* sound[MaxSounds] = {};
   ParticleEmitterData* jetEmitter[MaxJetEmitters] = {};
   F32 maneuveringForce = 0.0f;
   F32 horizontalSurfaceForce = 0.0f;
   F32 verticalSurfaceForce = 0.0f;
   F32 autoInputDamping = 1.0f;
   F32 steeringForce = 1.0f;
   F32 steeringRollForce = 1.0f;
   F32 rollForce = 1.0f;
   F32 autoAngularForce = 0.0f;
   F32 rotationalDrag = 0.0f;
   F32 autoLinearForce = 0.0f;
   F32 maxAutoSpeed = 0.0f;
   F32 hoverHeight = 2.0f;
   F32 createHoverHeight = 2.0f;
   F32 minTrailSpeed = 1.0f;
   F32 vertThrustMultiple = 1.0f;

   S32 jetNode[MaxJetNodes];
   F32 maxSpeed = 100.0f;

   /// Ids received from the server, resolved by preload (0 = none).
   S32 soundIds[MaxSounds] = {};
   S32 jetEmitterIds[MaxJetEmitters] = {};

private:
   /// Keeps the server's drag positive, and derives the top speed.
   void validate(bool server);
};

class FlyingVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   /// The hull and the height ray hit these.
   static constexpr U32 CollisionMask = TerrainObjectType | InteriorObjectType | WaterObjectType |
                                        StaticShapeObjectType | PlayerObjectType | VehicleObjectType |
                                        VehicleBlockerObjectType | StaticTSObjectType;

   FlyingVehicle();
   ~FlyingVehicle() override;
   DECLARE_CONOBJECT(FlyingVehicle);

   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void onRemove() override;
   void advanceTime(F32 dt) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;

   void useCreateHeight(bool on);
   F32 getCeilingFactor() const { return mCeilingFactor; }
   S32 getThrustDirection() const { return mThrustDirection; }
   /// 0 at the chosen height, 1 with nothing below within reach, negative when closer.
   F32 getHeight();

protected:
   void updateJet(F32 dt);
   /// Emitters of `count` nodes from `first`: active ones emit for `ms`, inactive ones are let go.
   void updateEmitter(bool active, F32 seconds, ParticleEmitterData* emitter, S32 first, S32 count);

   FlyingVehicleData* mFlyingData = nullptr;
   AudioHandle mJetSoundHandle = NULL_AUDIOHANDLE;
   AudioHandle mEngineSoundHandle = NULL_AUDIOHANDLE;
   bool mCreateHeightOn = false;
   F32 mCeilingFactor = 1.0f;
   Point2F mThrust = Point2F(0.0f, 0.0f);
   S32 mThrustDirection = 0;
   TSThread* mJetThread[FlyingVehicleData::MaxJetSequences] = {};
   S32 mJetSequence[FlyingVehicleData::MaxJetSequences] = { -1, -1, -1, -1 };
   bool mBackMaintainOn = false;
   bool mBottomMaintainOn = false;
   SimObjectPtr<ParticleEmitter> mJetEmitter[FlyingVehicleData::MaxJetNodes];
};
