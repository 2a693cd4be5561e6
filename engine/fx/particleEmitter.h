// Particle emitters: the emitter datablock, the global particle pool with the wind and the random
// generator, and the client-only emitter that throws, moves and draws particles.
#pragma once

#include "core/tVector.h"
#include "fx/particle.h"
#include "game/gameBase.h"
#include "math/mRandomGenerator.h"

/// How an emitter throws particles and which kinds it picks from.
class ParticleEmitterData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      /// The most particle kinds a list may name: what 255 characters of names can hold.
      MaxParticles = 128,
      MaxParticleString = 255,
   };

   ParticleEmitterData();
   DECLARE_CONOBJECT(ParticleEmitterData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// Clamps what it can with a console warning (unless `holdValues` is false) and resolves the
   /// `particles` names; false when the list is missing, too long or names nothing.
   bool validateFields(bool holdValues = true);
   /// The field checks of validateFields, each with its warning.
   void holdFields(const char* name);
   /// The pointer list from the id list (what a client received).
   void resolveParticleIds();

   bool received = false; ///< a client's copy, read from its server

   S32 ejectionPeriodMS = 100;
   S32 periodVarianceMS = 0;
   F32 ejectionVelocity = 2.0f;
   F32 velocityVariance = 1.0f;
   F32 ejectionOffset = 0.0f;
   F32 thetaMin = 0.0f;
   F32 thetaMax = 90.0f;
   F32 phiReferenceVel = 0.0f;
   F32 phiVariance = 360.0f;
   bool overrideAdvance = false;
   bool orientParticles = false;
   bool orientOnVelocity = true;
   StringTableEntry particleString = nullptr;
   S32 lifetimeMS = 0;
   S32 lifetimeVarianceMS = 0;
   bool useEmitterSizes = false;
   bool useEmitterColors = false;

   Vector<ParticleData*> particleDataBlocks; ///< what emitters pick from; owned by the datablock group
   Vector<U32> dataBlockIds;                 ///< what travels to clients
};

/// The pool every particle comes from, and the state all particles share.
class ParticleEngine
{
public:
   enum
   {
      BlockSize = 512,
   };

   static void init();
   static void destroy();
   static ParticleEngine* get() { return smInstance; }

   Particle* allocParticle(ParticleEmitter* emitter);
   void releaseParticle(Particle* particle);
   static void updateParticles(Particle* list, ParticleEmitter* emitter, U32 ms);
   static void updateSingleParticle(Particle* particle, ParticleEmitter* emitter, U32 ms);

   U32 getBlockCount() const { return mBlocks.size(); }

   /// The sky's wind; particles drift with it by their windCoefficient.
   static Point3F windVelocity;
   /// Every random choice of particles and emitters; seeded with 1 at start.
   static MRandomLCG random;

private:
   ParticleEngine() = default;
   ~ParticleEngine();

   Vector<Particle*> mBlocks;
   Particle* mFreeList = nullptr;

   static ParticleEngine* smInstance;
};

/// A client-only scene object that emits particles when its owner feeds it and draws them.
/// Owners hand it over with deleteWhenEmpty; it deletes itself once its last particle dies.
class ParticleEmitter : public GameBase
{
   typedef GameBase Parent;

public:
   ParticleEmitter();
   ~ParticleEmitter() override;

   bool onAdd() override;
   void onRemove() override;
   void setTransform(const MatrixF& mat) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 seconds) override;

   void setSizes(const F32 sizes[ParticleData::PDC_NUM_KEYS]);
   void setColors(const ColorF colors[ParticleData::PDC_NUM_KEYS]);
   void emitParticles(const Point3F& start, const Point3F& end, const Point3F& axis, const Point3F& velocity, U32 ms);
   void emitParticlesAtPoint(const Point3F& point, bool useLastPosition, const Point3F& axis, const Point3F& velocity,
                             U32 ms);
   void emitParticlesInRadius(const Point3F& centre, const Point3F& normal, F32 radius, const Point3F& velocity,
                              U32 count);
   /// The owner lets go: the emitter deletes itself once empty (at once when it never emitted).
   void deleteWhenEmpty();

   ParticleEmitterData* getEmitterData() const { return mEmitterData; }
   Particle* getParticles() const { return mParticleListHead; }
   U32 getParticleCount() const;
   bool isDeleteOnTick() const { return mDeleteOnTick; }
   S32 getLifetime() const { return mLifetimeMS; }
   U32 getInternalClock() const { return mInternalClock; }
   const F32* getSizes() const { return mSizes; }
   const ColorF* getColors() const { return mColors; }

private:
   bool addParticle(const Point3F& position, const Point3F& axis, const Point3F& velocity,
                    const Point3F& perpendicular);
   /// Moves a new particle on by `ms` without ageing it; false when that outlived it (it is gone).
   void advanceNewParticle(U32 ms);
   bool updateBounds();
   void enterScene();
   void releaseAllParticles();
   void setupLighting(bool any);
   void resetLighting();
   void setParticleColor(const Particle& particle);

   ParticleEmitterData* mEmitterData = nullptr;
   bool mLightingEnabled = false;
   bool mCurrentAllowLighting = false;
   TextureHandle mLightingTexture;
   bool mBoundsDirty = true;
   Particle* mParticleListHead = nullptr; ///< the newest first
   U32 mInternalClock = 0;
   U32 mNextParticleTime = 0; ///< ms still to wait for the pending particle, 0 for none
   Point3F mLastPosition = Point3F(0.0f, 0.0f, 0.0f);
   bool mHasLastPosition = false;
   bool mDeleteWhenEmpty = false;
   bool mDeleteOnTick = false;
   bool mEverEmitted = false;
   S32 mLifetimeMS = 0;
   S32 mElapsedTimeMS = 0;
   F32 mSizes[ParticleData::PDC_NUM_KEYS];
   ColorF mColors[ParticleData::PDC_NUM_KEYS];
};
