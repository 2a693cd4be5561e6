// The debris piece: its life, flight, spin and bounces, its trail emitters and its drawing.
#include "fx/debris.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/effectDataRef.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "lighting/lightManager.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(Debris);

U32 Debris::smLiveCount = 0;

namespace
{
   constexpr F32 DebrisGravity = 9.81f;
   constexpr F32 DebrisDegToRad = 3.14159265f / 180.0f;

   U32 wholeMs(F32 seconds)
   {
      const F32 ms = seconds * 1000.0f;
      return ms > 0.0f && ms < 4.0e9f ? U32(ms) : 0;
   }
}

Debris::Debris()
{
   mTypeMask |= DebrisObjectType;
   // Made on each client and never sent.
   mNetFlags &= ~U32(Ghostable);
   // Debris lives on the client alone: its numbers come from the effects' generator, not the simulation's.
   mLifetime = 1.0f + 9.0f * gEffectRandGen.randF();
   mNumBounces = S32(gEffectRandGen.randI() & 1);
}

Debris::~Debris()
{
   delete mPart;
   delete mShape;
}

void Debris::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("lifetime", TypeF32, Offset(mLifetime, Debris));
   endGroup("Misc");
}

bool Debris::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<DebrisData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

void Debris::init(const Point3F& position, const Point3F& velocity)
{
   setPosition(position);
   setVelocity(velocity);
}

bool Debris::onAdd()
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   if (!connection || !Parent::onAdd() || !mDataBlock)
      return false;
   const DebrisData* data = mDataBlock;

   // Spread over [lifetime - 3 variance, lifetime + variance]: not centred on the lifetime.
   mLifetime = data->lifetime + (4.0f * gEffectRandGen.randF() - 3.0f) * data->lifetimeVariance;

   const F32 emitterSizes[DebrisData::DDC_NUM_EMITTERS][ParticleData::PDC_NUM_KEYS] = {
      { mSize * 0.5f, mSize, mSize * 1.5f, mSize * 2.0f },
      { 0.0f, mSize * 0.5f, mSize, mSize * 2.0f },
   };
   for (U32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++)
   {
      if (!data->emitterList[i])
         continue;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(data->emitterList[i]);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register emitter for particle of class: %s", EffectDataRef::nameOf(data));
         delete emitter;
         continue;
      }
      emitter->setSizes(emitterSizes[i]);
      mEmitterList[i] = emitter;
   }

   const U32 span = 2u * U32(data->bounceVariance) + 1u;
   mNumBounces = S32(U32(data->numBounces) + (gEffectRandGen.randI() % span) - U32(data->bounceVariance));

   const F32 s1 = gEffectRandGen.randF(data->minSpinSpeed, data->maxSpinSpeed);
   const F32 s2 = gEffectRandGen.randF(data->minSpinSpeed, data->maxSpinSpeed);
   const F32 u = gEffectRandGen.randF();
   mRotAngles.set(s1, 0.0f, (0.1f + 0.4f * u) * s2);

   mElasticity = data->elasticity;
   mFriction = data->friction;

   if (!data->shape.isNull())
   {
      TSShape* shape = data->shape;
      mObjBox = shape->bounds;
      mShape = new TSShapeInstance(data->shape, true);
   }
   else
      mObjBox = Box3F(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
   if (mPart)
   {
      mRadius = mPart->radius * 0.5f;
      mObjBox = mPart->bounds;
   }
   updateWorldBox();
   updateRenderWorldBox();
   mInitialTrans = getTransform();

   if (data->velocity != 0.0f)
   {
      const F32 speed = data->velocity + data->velocityVariance * (2.0f * gEffectRandGen.randF() - 1.0f);
      Point3F direction = mVelocity;
      if (direction.len() > 0.0001f)
         direction.normalize();
      // A speed that is no number or endless would fly the piece to no place: it keeps its creator's.
      if ((direction * speed).isFinite())
         mVelocity = direction * speed;
   }

   // A base radius past floats would cast each bounce's ray without end, and one that is no number
   // would make the piece's elasticity none.
   if (data->useRadiusMass && std::isfinite(data->baseRadius))
   {
      mRadius = std::max(mRadius, data->baseRadius);
      // A part of no size with a base radius of 0 would divide 0 by 0.
      const F32 k = mRadius > 0.0f ? data->baseRadius / mRadius : 1.0f;
      mElasticity *= k;
      mFriction *= k;
      mRotAngles *= k;
   }

   gClientContainer.addObject(this);
   gClientSceneGraph->addObjectToScene(this);
   // Client effects tick with the client, whatever list GameBase chose.
   leaveProcessList();
   gClientProcessList.addObject(this);
   connection->addObject(this);
   smLiveCount++;
   mCounted = true;
   return true;
}

void Debris::onRemove()
{
   for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
      if (emitter)
      {
         emitter->deleteWhenEmpty();
         emitter = nullptr;
      }
   if (mPart && mPart->sourceShape)
   {
      // The broken shape's instance lives as long as one of its parts does.
      TSShapeInstance* source = mPart->sourceShape;
      if (source->decDebrisRefCount() <= 0)
         delete source;
      mPart->sourceShape = nullptr;
   }
   if (mSceneManager)
      mSceneManager->removeObjectFromScene(this);
   if (getContainer())
      getContainer()->removeObject(this);
   if (mCounted)
   {
      smLiveCount--;
      mCounted = false;
   }
   Parent::onRemove();
}

void Debris::processTick(const Move* move)
{
   Parent::processTick(move);
   setTransform(getRenderTransform());
   if (!(mLifetime > 0.0f))
      deleteObject();
}

void Debris::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   mElapsedTime += dt;
   mLifetime -= dt;
   if (!(mLifetime > 0.0f))
   {
      mLifetime = 0.0f;
      return;
   }
   mLastPos = getRenderPosition();

   if (!mStatic)
   {
      // The spin and the step land in one render transform: setting it inverts the matrix. A piece
      // without spin keeps its turn and only moves, without copying and comparing the matrix.
      // A spin that is no number or endless would turn the piece to no orientation: it does not turn.
      const bool spins = !mRotAngles.isZero() && mRotAngles.isFinite();
      const Point3F current = getRenderPosition();
      MatrixF transform(true);
      if (spins)
      {
         transform = getRenderTransform();
         MatrixF spin;
         spin.set(Euler3F(mRotAngles * (dt * DebrisDegToRad)));
         transform.mul(spin);
         transform.setPosition(current);
      }
      Point3F next = current;
      const Point3F velocity = mVelocity;
      computeNewState(next, mVelocity, dt);
      Point3F landed;
      const bool bounced = next.isFinite() && bounce(current, next, dt, &landed);
      const Point3F& at = bounced ? landed : next;
      // A gravity, speed or bounce factor that is no number or endless would carry the piece to no
      // place: that step is not taken.
      const bool moves = at.isFinite() && mVelocity.isFinite();
      if (!moves)
         mVelocity = velocity;
      else if (spins)
      {
         transform.setPosition(at);
         setRenderTransform(transform);
      }
      else
         moveRenderTo(at);
      if (moves && bounced && --mNumBounces <= 0)
      {
         if (mDataBlock->explodeOnMaxBounce)
         {
            explode();
            mLifetime = 0.0f;
         }
         if (mDataBlock->snapOnMaxBounce)
         {
            Point3F forward = spins ? transform.getColumn(1) : mRenderObjToWorld.getColumn(1);
            forward.z = 0.0f;
            if (forward.lenSquared() > 0.0f)
               forward.normalize();
            else
               forward.set(0.0f, 1.0f, 0.0f);
            MatrixF flat;
            MathUtils::createOrientFromDirection(flat, forward);
            flat.setPosition(landed + Point3F(0.0f, 0.0f, 0.1f));
            setRenderTransform(flat);
         }
         if (mDataBlock->staticOnMaxBounce)
            mStatic = true;
      }
   }

   if (!mEmitterList[0] && !mEmitterList[1])
      return;
   Point3F axis = -mVelocity;
   if (axis.lenSquared() > 0.0f)
      axis.normalize();
   else
      axis.set(0.0f, 0.0f, 1.0f);
   const Point3F position = getRenderPosition();
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter)
         emitter->emitParticles(mLastPos, position, axis, mVelocity, wholeMs(dt));
}

void Debris::setRenderTransform(const MatrixF& mat)
{
   // A piece's transform is a rotation and a place (its scale is kept apart): the rigid inverse
   // serves, at a fraction of the general one's cost every frame; and a piece that only moved (no
   // spin) moves its boxes along instead of transforming their corners again.
   const MatrixF& previous = mRenderObjToWorld;
   const bool turned = mat(0, 0) != previous(0, 0) || mat(0, 1) != previous(0, 1) || mat(0, 2) != previous(0, 2) ||
                       mat(1, 0) != previous(1, 0) || mat(1, 1) != previous(1, 1) || mat(1, 2) != previous(1, 2) ||
                       mat(2, 0) != previous(2, 0) || mat(2, 1) != previous(2, 1) || mat(2, 2) != previous(2, 2);
   if (turned || !mBoxesFollow)
   {
      mRenderObjToWorld = mat;
      mRenderWorldToObj = mat;
      mRenderWorldToObj.affineInverse();
      updateRenderWorldBox();
      mBoxesFollow = true;
      return;
   }
   moveRenderTo(mat.getPosition());
}

void Debris::moveRenderTo(const Point3F& position)
{
   if (!mBoxesFollow)
   {
      MatrixF mat = mRenderObjToWorld;
      mat.setPosition(position);
      setRenderTransform(mat);
      return;
   }
   const Point3F moved = position - mRenderObjToWorld.getPosition();
   mRenderObjToWorld.setPosition(position);
   Point3F back;
   mRenderWorldToObj.mulV(position, &back);
   mRenderWorldToObj.setPosition(-back);
   mRenderWorldBox.min += moved;
   mRenderWorldBox.max += moved;
   mRenderWorldSphere.center += moved;
}

void Debris::computeNewState(Point3F& position, Point3F& velocity, F32 dt)
{
   const F32 terminal = mDataBlock->terminalVelocity;
   if (terminal > 0.0001f && velocity.len() > terminal)
   {
      velocity.normalize();
      velocity *= terminal;
   }
   else
      velocity.z -= DebrisGravity * mDataBlock->gravModifier * dt;
   position += velocity * dt;
}

bool Debris::bounce(const Point3F& current, const Point3F& position, F32 dt, Point3F* landed)
{
   const Point3F d = position - current;
   const F32 length = d.len();
   if (length == 0.0f)
      return false;
   const Point3F direction = d / length;
   const Point3F end = position + direction * mRadius;
   U32 mask = TerrainObjectType | InteriorObjectType;
   if (!mDataBlock->ignoreWater)
      mask |= WaterObjectType;
   RayInfo info;
   // The piece's own box is in the container; it does not collide, so it needs no exclusion.
   if (!gClientContainer.castRay(current, end, mask, &info))
      return false;

   const Point3F& n = info.normal;
   mVelocity -= n * (2.0f * mDot(mVelocity, n));
   const Point3F tangent = mVelocity - n * mDot(mVelocity, n);
   mVelocity -= tangent * mFriction;
   mVelocity *= mElasticity;

   // The ray runs on a radius past the step along the step's direction: | |d| + radius | long.
   const F32 full = std::fabs(length + mRadius);
   *landed = current + direction * (info.t * length / full) + mVelocity * dt;
   mRotAngles *= mElasticity;
   return true;
}

void Debris::explode()
{
   if (!mDataBlock->explosion)
      return;
   const Point3F position = getRenderPosition();
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(mDataBlock->explosion);
   MatrixF transform(true);
   transform.setPosition(position);
   explosion->setTransform(transform);
   explosion->setInitialState(position, Point3F(0.0f, 0.0f, 1.0f), 1.0f);
   if (!explosion->registerObject())
      delete explosion;
}

F32 Debris::renderAlpha() const
{
   if (!mDataBlock || !mDataBlock->fade)
      return 1.0f;
   return std::min(mLifetime, 1.0f);
}

bool Debris::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this) || (!mShape && !mPart))
      return false;
   const F32 distance = (getPosition() - state->getCameraPosition()).len();
   const Point3F& scale = getScale();
   const F32 largest = std::max(scale.x, std::max(scale.y, scale.z));
   const F32 invScale = largest > 0.0f ? 1.0f / largest : 1.0f;
   if (mPart)
      mPartDetail.selectPotential(mPart, distance, invScale);
   else
   {
      mShapeDetail.selectPotential(mShape, distance, invScale);
      if (mShape->getCurrentDetail() < 0)
         return false;
   }
   state->setImageRefPoint(this, state->insertObjectImage(this, true, SceneRenderImage::SortPoint));
   return false;
}

void Debris::renderObject(SceneState* state, SceneRenderImage*)
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_MODELVIEW);

   const F32 alpha = renderAlpha();
   TSShapeInstance* drawn = mPart ? mPart->sourceShape : mShape;
   const bool hasDetail = mPart ? mPartDetail.selectCurrent(mPart) : (mShape && mShapeDetail.selectCurrent(mShape));
   if (drawn && hasDetail)
   {
      glPushMatrix();
      // Drawn where the last tick left it; the object then takes this frame's place for the next.
      dgl::multMatrix(getTransform());
      const Point3F& scale = getScale();
      glScalef(scale.x, scale.y, scale.z);
      setTransform(getRenderTransform());
      // The ground under the flying piece changes: its ambient colour is sampled afresh.
      mAmbientLighting.dirty = true;
      LightManager* lights = LightManager::getClient();
      if (lights)
         lights->vgSetupLights(this);
      const Point3F position = getRenderPosition();
      const Point3F& camera = state->getCameraPosition();
      const F32 fog = state->getHazeAndFog((position - camera).len(), position.z - camera.z);
      const ColorF& colour = state->getFogColor();
      TSShapeInstance::setupFog(fog, Point3F(colour.red, colour.green, colour.blue));
      drawn->setAlphaAlways(alpha < 1.0f, alpha);
      if (mPart)
         mPart->render(mPart->currentObjectDetail);
      else
      {
         mShape->animate();
         mShape->render();
      }
      drawn->setAlphaAlways(false, 1.0f);
      if (lights)
         lights->resetGLLights();
      glPopMatrix();
   }

   if (mDataBlock && mDataBlock->render2D)
   {
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glDisable(GL_CULL_FACE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, mDataBlock->texture ? mDataBlock->texture.getGLName() : 0);
      dgl::drawBillboard(getPosition(), 0.1f, 0.0f);
   }

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   dgl::setDefaultGLState();
}

ConsoleMethod(Debris, init, bool, 4, 4,
              "(Point3F position, Point3F velocity)Set this piece of debris at the given position with the given "
              "velocity.")
{
   Point3F position(0.0f, 0.0f, 0.0f);
   Point3F velocity(0.0f, 0.0f, 0.0f);
   std::sscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
   std::sscanf(argv[3], "%g %g %g", &velocity.x, &velocity.y, &velocity.z);
   object->init(position, velocity);
   return true;
}
