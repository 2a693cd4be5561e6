// The car: tires and springs as datablocks of their own, the wheel layout found on the shape, and
// the vehicle whose body rides on sprung, gripping and skidding wheels.
#pragma once

#include "core/resManager.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleLimits.h"

class TSShape;
class TSShapeInstance;
class TSThread;
class AbstractPolyList;
class Shadow;

class WheeledVehicleTire : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   WheeledVehicleTire();
   DECLARE_CONOBJECT(WheeledVehicleTire);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   StringTableEntry shapeFile;
   Resource<TSShape> shape; ///< null until preload loads `shapeFile`
   F32 mass = 1.0f;
   F32 radius = 0.6f;
   F32 staticFriction = 1.0f;
   F32 kineticFriction = 0.5f;
   F32 restitution = 1.0f;
   F32 lateralForce = 10.0f;
   F32 lateralDamping = 1.0f;
   F32 lateralRelaxation = 1.0f;
   F32 longitudinalForce = 10.0f;
   F32 longitudinalDamping = 1.0f;
   F32 longitudinalRelaxation = 1.0f;
};

class WheeledVehicleSpring : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   DECLARE_CONOBJECT(WheeledVehicleSpring);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 length = 1.0f;
   F32 force = 10.0f;
   F32 damping = 1.0f;
   F32 antiSwayForce = 1.0f;
};

class WheeledVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Constants
   {
      MaxWheels = 8,
   };
   enum Sounds
   {
      JetSound,
      EngineSound,
      SquealSound,
      WheelImpactSound,
      MaxSounds,
   };

   /// A wheel of the layout, found on the shape by its hub node.
   struct Wheel
   {
      S32 opposite = -1;           ///< the mirrored wheel, or -1
      Point3F pos = Point3F(0.0f); ///< hub in shape space with the spring at rest
      S32 springNode = -1;         ///< the "hub%d" node
      S32 springSequence = -1;     ///< "spring%d", or -1 when absent or when it does not move the hub
      F32 springLength = 0.0f;     ///< how far the hub drops over the spring sequence
   };

   WheeledVehicleData();
   DECLARE_CONOBJECT(WheeledVehicleData);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* sound[MaxSounds] = {};
   ParticleEmitterData* tireEmitter = nullptr;
   F32 maxWheelSpeed = 40.0f;
   F32 engineTorque = 1.0f;
   F32 engineBrake = 1.0f;
   F32 brakeTorque = 1.0f;

   Wheel wheel[MaxWheels];
   S32 wheelCount = 0;
   S32 steeringSequence = -1;
   S32 brakeLightSequence = -1;

   /// Ids received from the server, resolved by preload (0 = none).
   S32 soundIds[MaxSounds] = {};
   S32 tireEmitterId = 0;

private:
   void findWheels();
};

class WheeledVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   enum MaskBits
   {
      WheelMask = Parent::NextFreeMask, // 0x8000000
      NextFreeMask = Parent::NextFreeMask << 1,
   };
   /// Wheels and hull collide with these; the wheel rays leave out players.
   static constexpr U32 CollisionMask = TerrainObjectType | InteriorObjectType | StaticShapeObjectType |
                                        PlayerObjectType | VehicleObjectType | VehicleBlockerObjectType |
                                        StaticTSObjectType;

   struct Wheel
   {
      WheeledVehicleTire* tire = nullptr;
      WheeledVehicleSpring* spring = nullptr;
      const WheeledVehicleData::Wheel* data = nullptr;
      F32 extension = 1.0f;    ///< 0 fully compressed .. 1 fully extended
      F32 spinVelocity = 0.0f; ///< radians per second
      F32 spinPosition = 0.0f; ///< turns, 0..1 (drawing only)
      F32 deformLongitudinal = 0.0f;
      F32 deformLateral = 0.0f;
      bool contact = false;
      Point3F contactNormal = Point3F(0.0f, 0.0f, 1.0f);
      U32 contactMaterial = 0;
      Point3F contactPoint = Point3F(0.0f);
      SceneObject* contactObject = nullptr;
      TSShapeInstance* shapeInstance = nullptr;
      ShapeDetail detail; ///< the detail manager's view of shapeInstance
      TSThread* springThread = nullptr;
      F32 steeringScale = 0.0f; ///< share of the steering, -1..1
      bool powered = true;
      bool slipping = false;
      F32 driveScale = 0.0f; ///< share of the engine's turning moment, 0..1
      F32 slipAmount = 0.0f; ///< 0..1
      SimObjectPtr<ParticleEmitter> emitter;

      /// Both datablocks set: the wheel takes part in physics and drawing.
      bool isLive() const { return tire && spring; }
   };

   WheeledVehicle();
   ~WheeledVehicle() override;
   DECLARE_CONOBJECT(WheeledVehicle);

   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void onRemove() override;
   void advanceTime(F32 dt) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;

   S32 getWheelCount() const { return mWheelData ? mWheelData->wheelCount : 0; }
   TSThread* getSteeringThread() const { return mSteeringThread; }
   Wheel& getWheel(S32 i) { return mWheels[i]; }
   const Wheel& getWheel(S32 i) const { return mWheels[i]; }
   bool isBraking() const { return mBraking; }
   WheeledVehicleData* getWheeledData() const { return mWheelData; }

   /// Script operations; false for an index outside the wheels.
   bool setWheelSteering(S32 index, F32 value);
   bool setWheelPowered(S32 index, bool powered);
   bool setWheelTire(S32 index, WheeledVehicleTire* tire);
   bool setWheelSpring(S32 index, WheeledVehicleSpring* spring);

   /// The tire's placement in object space: hub steered, dropped by the spring, spun, turned outward.
   MatrixF getTireTransform(const Wheel& wheel) const;
   /// Draws every tire into a shadow's silhouette (the shadows' carried parts).
   void drawTiresIntoShadow(Shadow* shadow, F32 distance, const Point3F& centre);

   /// The engine and squeal levels of the last client frame (tests).
   F32 getEngineLevel() const { return mEngineLevel; }
   F32 getSquealLevel() const { return mSquealLevel; }

protected:
   /// The ground under each live wheel, from `mat` (the rigid or the render transform).
   void extendWheels(const MatrixF& mat);
   void clearWheels();
   void updateWheelThreads();
   void updateWheelParticles(F32 dt);
   void updateSounds();

   WheeledVehicleData* mWheelData = nullptr;
   bool mBraking = false;
   TSThread* mBrakeLightThread = nullptr;
   TSThread* mSteeringThread = nullptr;
   AudioHandle mJetSoundHandle = NULL_AUDIOHANDLE;
   AudioHandle mEngineSoundHandle = NULL_AUDIOHANDLE;
   AudioHandle mSquealSoundHandle = NULL_AUDIOHANDLE;
   Wheel mWheels[WheeledVehicleData::MaxWheels];
   F32 mEngineLevel = 0.2f;
   F32 mSquealLevel = 0.0f;
};

/// Wheeled vehicles in the object shadows: their tires join the carried parts the game draws, and
/// their shadow centre moves toward the light. Installed after the game's shadows, removed before.
void installVehicleShadows();
void removeVehicleShadows();
