// Debris: the datablock of one kind of flying piece and the client-only piece that falls, spins,
// bounces, trails particles and ends in an explosion, a snap to the ground or a rest.
#pragma once

#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "game/shapeDetail.h"

class ExplosionData;
class ParticleEmitterData;
class TSPartInstance;
class TSShape;
class TSShapeInstance;

/// One kind of debris.
class DebrisData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      DDC_NUM_EMITTERS = 2,
   };

   DebrisData();
   ~DebrisData() override;
   DECLARE_CONOBJECT(DebrisData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// Clamps out-of-range values with a warning that names the datablock.
   void validateFields();

   StringTableEntry textureName = nullptr;
   StringTableEntry shapeName = nullptr;
   bool render2D = false;
   ParticleEmitterData* emitterList[DDC_NUM_EMITTERS] = {};
   ExplosionData* explosion = nullptr;
   F32 elasticity = 0.3f;
   F32 friction = 0.2f;
   S32 numBounces = 0;
   S32 bounceVariance = 0;
   F32 minSpinSpeed = 0.0f;
   F32 maxSpinSpeed = 0.0f;
   F32 gravModifier = 1.0f;
   F32 terminalVelocity = 0.0f;
   F32 velocity = 0.0f;
   F32 velocityVariance = 0.0f;
   F32 lifetime = 3.0f;
   F32 lifetimeVariance = 0.0f;
   bool useRadiusMass = false;
   F32 baseRadius = 1.0f;
   bool explodeOnMaxBounce = false;
   bool staticOnMaxBounce = false;
   bool snapOnMaxBounce = false;
   bool fade = true;
   bool ignoreWater = true;

   // Ids a client received, resolved in onAdd.
   S32 emitterIDList[DDC_NUM_EMITTERS] = {};
   S32 explosionId = 0;

   Resource<TSShape> shape;
   TextureHandle texture;
};

/// A client-only piece of debris.
class Debris : public GameBase
{
   typedef GameBase Parent;

public:
   Debris();
   ~Debris() override;
   DECLARE_CONOBJECT(Debris);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 seconds) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   void setRenderTransform(const MatrixF& mat) override;
   /// The render transform moved to `position`, its turn kept.
   void moveRenderTo(const Point3F& position);
   void setScale(const Point3F& scale) override
   {
      Parent::setScale(scale);
      mBoxesFollow = false;
   }

   void init(const Point3F& position, const Point3F& velocity);
   void setVelocity(const Point3F& velocity) override { mVelocity = velocity; }
   /// A piece of a broken shape; the debris owns it and releases its source's hold when it goes.
   void setPartInstance(TSPartInstance* part) { mPart = part; }

   DebrisData* getDebrisData() const { return mDataBlock; }
   Point3F getVelocity() const override { return mVelocity; }
   F32 getLifetime() const { return mLifetime; }
   S32 getBouncesLeft() const { return mNumBounces; }
   bool isStatic() const { return mStatic; }
   /// How far past its step a piece's bounce test reaches.
   F32 getRadius() const { return mRadius; }
   ParticleEmitter* getEmitter(U32 slot) const { return mEmitterList[slot]; }
   /// The alpha of the current frame's drawing: 1, or with fade the life left capped at 1.
   F32 renderAlpha() const;

   /// Live pieces on this client.
   static U32 liveCount() { return smLiveCount; }

private:
   /// Whether the step from `current` to `position` hits the ground; then the velocity turns and
   /// `*landed` is where the piece goes instead.
   bool bounce(const Point3F& current, const Point3F& position, F32 dt, Point3F* landed);
   void explode();
   void computeNewState(Point3F& position, Point3F& velocity, F32 dt);

   S32 mNumBounces = 0;
   F32 mSize = 2.0f;
   Point3F mLastPos = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mVelocity = Point3F(0.0f, 0.0f, 4.0f);
   F32 mLifetime = 0.0f;
   DebrisData* mDataBlock = nullptr;
   F32 mElapsedTime = 0.0f;
   TSShapeInstance* mShape = nullptr;
   TSPartInstance* mPart = nullptr;
   ShapeDetail mShapeDetail; ///< the detail manager's view of mShape
   PartDetail mPartDetail;   ///< and of mPart
   MatrixF mInitialTrans = MatrixF(true);
   Point3F mRotAngles = Point3F(0.0f, 0.0f, 0.0f);
   F32 mRadius = 0.2f;
   bool mStatic = false;
   F32 mElasticity = 0.3f;
   F32 mFriction = 0.2f;
   bool mCounted = false;
   bool mBoxesFollow = false; ///< the render boxes match the render transform's turn and the scale
   // Emitters sit in the connection's group and may go first when it is deleted.
   SimObjectPtr<ParticleEmitter> mEmitterList[DebrisData::DDC_NUM_EMITTERS];

   static U32 smLiveCount;
};
