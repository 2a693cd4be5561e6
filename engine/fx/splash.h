// Splashes: the datablock and the client-only rings, emitters and explosion raised where something
// crosses a water surface; and the full-screen overlay drawn while the camera is under water.
#pragma once

#include <list>
#include <vector>

#include "dgl/textureHandle.h"
#include "fx/contentBudget.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "math/color.h"

class AudioProfile;
class ExplosionData;
class ParticleEmitterData;

/// One kind of splash.
class SplashData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      NUM_EMITTERS = 3,
      NUM_TIME_KEYS = 4,
      NUM_TEX = 2,
      /// Ring points one splash keeps at once (its rings times numSegments + 1): a splash that
      /// ejects faster than its rings die makes no more until some go.
      MaxRingPoints = 4096,
   };

   SplashData();
   DECLARE_CONOBJECT(SplashData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   AudioProfile* soundProfile = nullptr;
   Point3F scale = Point3F(1.0f, 1.0f, 1.0f);
   ParticleEmitterData* emitterList[NUM_EMITTERS] = {};
   S32 delayMS = 0;
   S32 delayVariance = 0;
   S32 lifetimeMS = 1000;
   S32 lifetimeVariance = 0;
   F32 width = 4.0f;
   S32 numSegments = 10;
   F32 velocity = 5.0f;
   F32 height = 0.0f;
   F32 acceleration = 0.0f;
   F32 times[NUM_TIME_KEYS] = { 0.0f, 1.0f, 1.0f, 1.0f };
   ColorF colors[NUM_TIME_KEYS] = { { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
   StringTableEntry textureName[NUM_TEX] = {};
   F32 texWrap = 1.0f;
   F32 texFactor = 3.0f;
   F32 ejectionFreq = 5.0f;
   F32 ejectionAngle = 45.0f;
   F32 ringLifetime = 1.0f;
   F32 startRadius = 0.5f;
   ExplosionData* explosion = nullptr;

   // Ids a client received, resolved in preload.
   S32 emitterIDList[NUM_EMITTERS] = {};
   S32 explosionId = 0;
   TextureHandle textureHandle[NUM_TEX];
};

struct SplashRingPoint
{
   Point3F position;
   Point3F velocity;
};

struct SplashRing
{
   std::vector<SplashRingPoint> points;
   ColorF color;
   F32 lifetime = 1.0f;
   F32 elapsedTime = 0.0f;
   F32 v = 0.0f; ///< the texture row
};

/// A client-only splash.
class Splash : public GameBase
{
   typedef GameBase Parent;

public:
   Splash();
   ~Splash() override;
   DECLARE_CONOBJECT(Splash);

   bool onAdd() override;
   void onRemove() override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 seconds) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   void setInitialState(const Point3F& position, const Point3F& normal, F32 fade = 1.0f);

   const std::list<SplashRing>& getRings() const { return mRingList; }
   U32 getCurrentTime() const { return mCurrMS; }
   U32 getEndTime() const { return mEndingMS; }
   bool hasEnded() const { return mDead; }
   F32 getRingTimer() const { return mTimeSinceLastRing; }
   ParticleEmitter* getEmitter(U32 slot) const { return mEmitterList[slot]; }
   /// The alpha a ring of `t` (age over life) is drawn with.
   static F32 ringAlpha(F32 t);

private:
   void spawnExplosion();
   void updateColor();
   void updateEmitters(F32 dt);
   void updateRings(F32 dt);
   void updateRing(SplashRing& ring, F32 dt);
   void emitRings(F32 dt);
   SplashRing createRing();
   void renderRings();
   void renderSegment(const SplashRing& older, const SplashRing& newer);

   SplashData* mDataBlock = nullptr;
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mEmitterList[SplashData::NUM_EMITTERS];
   std::list<SplashRing> mRingList; ///< the oldest first
   U32 mCurrMS = 0;
   U32 mEndingMS = 1000;
   F32 mTimeSinceLastRing = 0.0f;
   bool mDead = false;
   F32 mElapsedTime = 0.0f;
   Point3F mInitialPosition = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mInitialNormal = Point3F(0.0f, 0.0f, 1.0f);
   F32 mFade = 1.0f;
   F32 mFog = 0.0f;
   /// Its share of the client's total of splashes.
   ContentBudget::Held mBudget;
};

/// The picture under water: one or two water textures laid over the screen through a grid whose
/// texture coordinates wave with time.
class UnderwaterOverlay
{
public:
   /// Draws the overlay with the water's submerge textures; GL state is as before afterwards.
   static void render();
   /// Draws with the given textures (either may be empty).
   static void render(const TextureHandle& first, const TextureHandle& second);

   /// The viewport's width over its height in whole numbers.
   static F32 horizontalScaleFor(S32 width, S32 height);
   /// The grid a viewport of `width` x `height` gets.
   static U32 columnsFor(S32 width, S32 height);
   static constexpr U32 Rows = 50;
};
