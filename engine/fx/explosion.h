// Explosions: the datablock of one kind (shape, sound, particles, debris, sub-explosions, camera
// shake, light, timing and size keys) and the client-only object that plays it at a place.
#pragma once

#include "core/resManager.h"
#include "fx/contentBudget.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "math/color.h"
#include "math/mRandomGenerator.h"
#include "sceneGraph/lightInfo.h"

class AudioProfile;
class DebrisData;
class ParticleEmitterData;
class TSShape;
class TSShapeInstance;
class TSThread;

/// One kind of explosion.
class ExplosionData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      EC_NUM_DEBRIS_TYPES = 1,
      EC_NUM_EMITTERS = 4,
      EC_MAX_SUB_EXPLOSIONS = 5,
      EC_NUM_TIME_KEYS = 4,
   };

   ExplosionData();
   ~ExplosionData() override;
   DECLARE_CONOBJECT(ExplosionData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// Clamps out-of-range values with a warning that names the datablock.
   void validateFields();
   /// Keys that travel: up to the first whose time reaches 1, at most all four.
   U32 sentKeyCount() const;

   StringTableEntry dtsFileName = nullptr;
   AudioProfile* soundProfile = nullptr;
   bool faceViewer = false;
   ParticleEmitterData* particleEmitter = nullptr;
   S32 particleDensity = 10;
   F32 particleRadius = 1.0f;
   Point3F explosionScale = Point3F(1.0f, 1.0f, 1.0f);
   F32 playSpeed = 1.0f;
   ParticleEmitterData* emitterList[EC_NUM_EMITTERS] = {};
   DebrisData* debrisList[EC_NUM_DEBRIS_TYPES] = {};
   F32 debrisThetaMin = 0.0f;
   F32 debrisThetaMax = 90.0f;
   F32 debrisPhiMin = 0.0f;
   F32 debrisPhiMax = 360.0f;
   S32 debrisNum = 1;
   S32 debrisNumVariance = 0;
   F32 debrisVelocity = 2.0f;
   F32 debrisVelocityVariance = 0.0f;
   ExplosionData* explosionList[EC_MAX_SUB_EXPLOSIONS] = {};
   S32 delayMS = 0;
   S32 delayVariance = 0;
   S32 lifetimeMS = 1000;
   S32 lifetimeVariance = 0;
   F32 offset = 0.0f;
   F32 times[EC_NUM_TIME_KEYS] = { 0.0f, 1.0f, 1.0f, 1.0f };
   Point3F sizes[EC_NUM_TIME_KEYS] = { { 1, 1, 1 }, { 1, 1, 1 }, { 1, 1, 1 }, { 1, 1, 1 } };
   bool shakeCamera = false;
   Point3F camShakeFreq = Point3F(10.0f, 10.0f, 10.0f);
   Point3F camShakeAmp = Point3F(1.0f, 1.0f, 1.0f);
   F32 camShakeDuration = 1.5f;
   F32 camShakeRadius = 10.0f;
   F32 camShakeFalloff = 10.0f;
   F32 lightStartRadius = 0.0f;
   F32 lightEndRadius = 0.0f;
   ColorF lightStartColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   ColorF lightEndColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);

   // Ids a client received, resolved in onAdd.
   S32 soundProfileId = 0;
   S32 particleEmitterId = 0;
   S32 emitterIDList[EC_NUM_EMITTERS] = {};
   S32 debrisIDList[EC_NUM_DEBRIS_TYPES] = {};
   S32 explosionIDList[EC_MAX_SUB_EXPLOSIONS] = {};

   Resource<TSShape> explosionShape;
   S32 explosionAnimation = -1; ///< the "ambient" sequence, -1 without one
};

/// A client-only explosion: after its delay it starts its shape, sound, particles, debris and
/// sub-explosions, shakes a nearby controlled camera, shines a fading light, and removes itself
/// when its time is over.
class Explosion : public GameBase
{
   typedef GameBase Parent;

public:
   Explosion();
   ~Explosion() override;
   DECLARE_CONOBJECT(Explosion);

   bool onAdd() override;
   void onRemove() override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 seconds) override;

   void setInitialState(const Point3F& position, const Point3F& normal, F32 fade = 1.0f);

   ExplosionData* getExplosionData() const { return mDataBlock; }
   bool hasExploded() const { return mExploded; }
   U32 getCurrentTime() const { return mCurrMS; }
   U32 getEndTime() const { return mEndingMS; }
   U32 getDelay() const { return mDelayMS; }
   TSShapeInstance* getShapeInstance() const { return mExplosionInstance; }
   ParticleEmitter* getEmitter(U32 slot) const { return mEmitterList[slot]; }
   const LightInfo& getLight() const { return mLight; }

   /// Every random draw of explosions; seeded with 0xdeadbeef at start.
   static MRandomLCG random;

private:
   bool explode();
   void launchDebris(const Point3F& axis);
   void spawnSubExplosions();
   void updateEmitters(F32 dt);
   void startCameraShake();
   /// The object scale at the current time from the datablock's size keys.
   void applySizeKeys();

   ExplosionData* mDataBlock = nullptr;
   TSShapeInstance* mExplosionInstance = nullptr;
   TSThread* mExplosionThread = nullptr;
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mEmitterList[ExplosionData::EC_NUM_EMITTERS];
   U32 mCurrMS = 0;
   U32 mEndingMS = 1000;
   F32 mRandAngle = 0.0f; ///< roll of a viewer-facing shape
   LightInfo mLight;
   Point3F mInitialNormal = Point3F(0.0f, 0.0f, 1.0f);
   F32 mFade = 1.0f;
   F32 mFog = 0.0f;
   bool mExploded = false;
   /// Its share of the client's total of explosions.
   ContentBudget::Held mBudget;
   U32 mDelayMS = 0;
};
