// Projectiles: shots that fly straight or under gravity, bounce while unarmed and explode on an armed
// hit, with the sim event that deletes them half a second after.
#pragma once

#include "audio/audio.h"
#include "console/objects/simEvents.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "sceneGraph/lightInfo.h"

// Declares a shot as a networked game object, together with the block of settings that shots share
// and a sim event that acts on the object it was posted for. A ProjectileData holds the tuning,
// and a Projectile reaches it through mDataBlock while keeping only its own flight, sound, light
// and explosion state. Time reaches a shot through the tick, interpolation and frame overrides,
// and changes reach clients through packUpdate and unpackUpdate, with separate mask bits for a
// bounce and an explosion.
class AudioProfile;
class DecalData;
class ShapeBase;
class TSShape;
class TSShapeInstance;
class TSThread;

/// Deletes its destination object when it comes due.
class ObjectDeleteEvent : public SimEvent
{
public:
   void process(SimObject* object) override;
};

class ProjectileData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      // Sizes both decals and decalId, so an index that is valid for one is valid for the other.
      NumDecals = 6,
      /// Ticks fields are clamped to, from milliseconds given by scripts.
      MaxTicks = 4095,
      // Twelve bits hold 0 through 4095, which is exactly MaxTicks. Change the two together, or a
      // clamped value may no longer fit the width.
      TickBits = 12,
   };

   ProjectileData();
   DECLARE_CONOBJECT(ProjectileData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // References from here on are kept twice, as a pointer and as an id. A pointer means something
   // in one process only, while an id can be sent to another.
   GameBaseData* particleEmitter = nullptr;
   S32 particleEmitterId = 0;
   GameBaseData* particleWaterEmitter = nullptr;
   S32 particleWaterEmitterId = 0;
   StringTableEntry projectileShapeName;
   bool faceViewer = false;
   Point3F scale = Point3F(1.0f, 1.0f, 1.0f);
   AudioProfile* sound = nullptr;
   S32 soundId = 0;
   GameBaseData* explosion = nullptr;
   S32 explosionId = 0;
   GameBaseData* waterExplosion = nullptr;
   S32 waterExplosionId = 0;
   GameBaseData* splash = nullptr;
   S32 splashId = 0;
   DecalData* decals[NumDecals] = {};
   S32 decalId[NumDecals] = {};
   U32 decalCount = 0; ///< resolved decals, counted on clients
   bool hasLight = false;
   F32 lightRadius = 1.0f;
   ColorF lightColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   bool hasWaterLight = false;
   ColorF waterLightColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   bool isBallistic = false;
   F32 velInheritFactor = 1.0f;
   F32 muzzleVelocity = 50.0f;
   // With the 0.032 second tick used by the shape code, 625 ticks come to 20 seconds.
   S32 lifetime = 625;  ///< ticks
   S32 armingDelay = 0; ///< ticks
   S32 fadeDelay = 625; ///< ticks
   F32 bounceElasticity = 0.999f;
   F32 bounceFriction = 0.3f;
   F32 gravityMod = 1.0f;
   Resource<TSShape> projectileShape;
   S32 activateSeq = -1;
   S32 maintainSeq = -1;
};

class Projectile : public GameBase
{
   typedef GameBase Parent;

public:
   enum ProjectileMasks
   {
      // The bits continue from the parent's first free one: were that 8, these would be 8 and 16,
      // and a derived class would start at 32. Reusing a parent bit would mix up unrelated
      // updates.
      BounceMask = Parent::NextFreeMask,
      ExplosionMask = Parent::NextFreeMask << 1,
      NextFreeMask = Parent::NextFreeMask << 2,
   };
   /// Ticks during which the shooter is ignored by collisions.
   static constexpr U32 SourceIgnoreTicks = 7;
   /// Milliseconds between the explosion and the server's delete.
   static constexpr U32 DeleteDelayMs = 500;
   // Water and physical zones are not in this mask, so a query made with it does not pick an
   // object for being one of those.
   static constexpr U32 CollisionMask = StaticObjectType | TerrainObjectType | InteriorObjectType | PlayerObjectType |
                                        VehicleObjectType | DamagableItemObjectType;

   Projectile();
   ~Projectile() override;
   DECLARE_CONOBJECT(Projectile);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   F32 computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   Point3F getVelocity() const override { return mCurrVelocity; }
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;
   void advanceTime(F32 dt) override;

   virtual void onCollision(const Point3F& position, const Point3F& normal, SceneObject* hit);
   virtual void explode(const Point3F& position, const Point3F& normal, U32 collideType);
   virtual bool calculateImpact(F32 time, Point3F& point, F32& impactTime);

   bool pointInWater(const Point3F& point) const;
   void emitParticles(const Point3F& from, const Point3F& to, const Point3F& velocity, U32 ms);
   void updateSound();

   // No separate exploded flag exists: whatever sets mHidden also makes the shot count as
   // exploded.
   bool isExploded() const { return mHidden; }
   U32 getCurrentTick() const { return mCurrTick; }
   const Point3F& getCurrentPosition() const { return mCurrPosition; }
   const Point3F& getExplosionPosition() const { return mExplosionPosition; }
   const Point3F& getExplosionNormal() const { return mExplosionNormal; }
   U32 getCollideType() const { return mCollideType; }
   F32 getFadeValue() const { return mFadeValue; }
   ShapeBase* getSourceObject() const { return mSourceObject; }
   S32 getSourceSlot() const { return mSourceSlot; }
   ProjectileData* getProjectileData() const { return mDataBlock; }

protected:
   void setSourceObject(ShapeBase* object);

   ProjectileData* mDataBlock = nullptr;
   // The emitters sit in the connection's group and may go before the shot does (a dropped connection).
   SimObjectPtr<SimObject> mParticleEmitter;
   SimObjectPtr<SimObject> mParticleWaterEmitter;
   AudioHandle mSound = NULL_AUDIOHANDLE;
   Point3F mCurrPosition = Point3F(0.0f, 0.0f, 0.0f);
   // Starts with a length of one instead of zero, so it has a direction even before a launch
   // velocity is set.
   Point3F mCurrVelocity = Point3F(0.0f, 0.0f, 1.0f);
   S32 mSourceObjectId = -1;
   S32 mSourceSlot = -1;
   U32 mCurrTick = 0;
   // A plain pointer, unlike the emitter references above, so it does not turn null by itself when
   // the shooter is deleted.
   ShapeBase* mSourceObject = nullptr;
   TSShapeInstance* mShapeInstance = nullptr;
   TSThread* mActivateThread = nullptr;
   TSThread* mMaintainThread = nullptr;
   Point3F mLastEmitPos = Point3F(0.0f, 0.0f, 0.0f);
   LightInfo mLight;
   bool mHidden = false;
   F32 mFadeValue = 1.0f;
   Point3F mDeltaBase = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mBackDelta = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mExplosionPosition = Point3F(0.0f, 0.0f, 0.0f);
   // A unit vector from the start, usable as a direction before any explosion has set it.
   Point3F mExplosionNormal = Point3F(0.0f, 0.0f, 1.0f);
   U32 mCollideType = 0;
};

/// The console type of a ProjectileData pointer field.
DefineConsoleType(TypeProjectileDataPtr)
