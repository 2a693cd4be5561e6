// The explosion object: its delay and life, what it starts when it goes off, its light and drawing;
// and the script's explosion coverage test.
#include "fx/explosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "audio/audio.h"
#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/cameraFXMgr.h"
#include "fx/debris.h"
#include "fx/effectDataRef.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mathUtils.h"
#include "platform/platformThread.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(Explosion);

MRandomLCG Explosion::random(0xdeadbeef);

namespace
{
   GameConnection* serverConnection()
   {
      return GameConnection::getConnectionToServer();
   }

   /// value + (r mod (2v + 1)) - v with the operands unsigned, r the explosions' next draw; exact,
   /// so that a result below 0 shows instead of wrapping.
   S64 explosionDraw(S32 value, S32 variance)
   {
      const U32 span = 2u * U32(variance) + 1u;
      return S64(U32(value)) + S64(Explosion::random.randI() % span) - S64(U32(variance));
   }

   /// value + (r mod (2v + 1)) - v in unsigned 32-bit arithmetic.
   U32 explosionVaried(S32 value, S32 variance)
   {
      return U32(explosionDraw(value, variance));
   }

   /// The life as the delay is drawn. One below 0 would wrap to some 49 days and, unless its shape
   /// replaced it, the explosion would never end: it goes off at its delay and ends the tick after,
   /// or, when its delay wrapped as well (an explosion that never goes off), ends at once.
   U32 explosionLife(S32 value, S32 variance, S64 delay)
   {
      const S64 life = explosionDraw(value, variance);
      if (life >= 0)
         return U32(life);
      if (delay < 0)
         return 0u;
      return U32(std::min<U64>((U64(delay) / 32 + 2) * 32, 0xFFFFFFFFull));
   }

}

Explosion::Explosion()
{
   mTypeMask |= ExplosionObjectType;
   // Made on each client and never sent.
   mNetFlags &= ~U32(Ghostable);
   mRandAngle = random.randF() * 6.2831855f;
}

Explosion::~Explosion()
{
   delete mExplosionInstance;
}

bool Explosion::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<ExplosionData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

void Explosion::setInitialState(const Point3F& position, const Point3F& normal, F32 fade)
{
   setPosition(position);
   mInitialNormal = normal;
   mFade = fade;
   mFog = 0.0f;
}

bool Explosion::onAdd()
{
   GameConnection* connection = serverConnection();
   // Past the total of live explosions, this one is not made: a server's content cannot take all of
   // a client's memory and processor.
   if (!connection || !mBudget.take(ContentBudget::Explosions, true) || !Parent::onAdd() || !mDataBlock)
      return false;

   const S64 delay = explosionDraw(mDataBlock->delayMS, mDataBlock->delayVariance);
   mDelayMS = U32(delay);
   mEndingMS = explosionLife(mDataBlock->lifetimeMS, mDataBlock->lifetimeVariance, delay);

   if (std::fabs(mDataBlock->offset) > 0.001f)
   {
      const F32 u1 = random.randF();
      const F32 u2 = random.randF();
      const F32 u3 = random.randF();
      Point3F d(2.0f * u1 - 1.0f, u2, 2.0f * u3 - 1.0f);
      d.normalize();
      d *= mDataBlock->offset;
      MatrixF orient;
      MathUtils::createOrientFromDirection(orient, mInitialNormal);
      Point3F moved;
      orient.mulV(d, &moved);
      // An offset past the world's coordinates would place the explosion nowhere: it stays.
      const Point3F at = getPosition() + moved;
      if (std::fabs(at.x) <= SceneObject::MaxWorldCoordinate && std::fabs(at.y) <= SceneObject::MaxWorldCoordinate &&
          std::fabs(at.z) <= SceneObject::MaxWorldCoordinate)
      {
         MatrixF transform = getTransform();
         transform.setPosition(at);
         setTransform(transform);
      }
   }

   if (mDataBlock->shakeCamera)
      startCameraShake();

   if (mDelayMS == 0 && !explode())
      return false;

   gClientContainer.addObject(this);
   gClientSceneGraph->addObjectToScene(this);
   // Client effects tick with the client, whatever list GameBase chose.
   leaveProcessList();
   gClientProcessList.addObject(this);
   connection->addObject(this);

   if (mDataBlock->lightStartRadius != 0.0f || mDataBlock->lightEndRadius != 0.0f)
   {
      mLight.type = LightInfo::Point;
      mLight.radius = mDataBlock->lightStartRadius;
      mLight.color = mDataBlock->lightStartColor;
      Sim::getLightSet()->addObject(this);
   }
   return true;
}

void Explosion::startCameraShake()
{
   GameConnection* connection = serverConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control)
      return;
   // A first-person view through an eye point does not shake; a bounded walk guards a loop.
   U32 steps = 0;
   for (ShapeBase* link = control; link && steps < 16; link = link->getControlObject(), steps++)
      if (link->usesEyePoint())
         return;
   const F32 distance = (control->getPosition() - getPosition()).len();
   const ExplosionData* data = mDataBlock;
   if (!(distance < data->camShakeRadius))
      return;
   const F32 k = 1.0f + 10.0f * distance / data->camShakeRadius;
   CameraShake* shake = new CameraShake;
   shake->setDuration(data->camShakeDuration);
   shake->setFrequency(data->camShakeFreq);
   shake->setAmplitude(data->camShakeAmp * (1.0f / (k * k)));
   shake->setFalloff(data->camShakeFalloff);
   shake->init();
   gCamFXMgr.addFX(shake);
}

void Explosion::onRemove()
{
   for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
      if (emitter)
      {
         emitter->deleteWhenEmpty();
         emitter = nullptr;
      }
   if (mSceneManager)
      mSceneManager->removeObjectFromScene(this);
   if (getContainer())
      getContainer()->removeObject(this);
   mBudget.give();
   Parent::onRemove();
}

void Explosion::processTick(const Move* move)
{
   Parent::processTick(move);
   mCurrMS += 32;
   if (mCurrMS >= mEndingMS)
   {
      deleteObject();
      return;
   }
   if (mCurrMS > mDelayMS && !mExploded)
      explode();
}

void Explosion::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (dt == 0.0f || !serverConnection())
      return;
   updateEmitters(dt);
   if (mExplosionInstance)
      mExplosionInstance->advanceTime(dt);
}

void Explosion::updateEmitters(F32 dt)
{
   const Point3F position = getPosition();
   const F32 ms = dt * 1000.0f;
   // Held within range: a frame time out of it would make the conversion undefined.
   const U32 whole = ms > 0.0f && ms < 4.0e9f ? U32(ms) : 0;
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter)
         emitter->emitParticles(position, position, mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), whole);
}

bool Explosion::explode()
{
   mExploded = true;
   if (!serverConnection())
      return false;

   launchDebris(mInitialNormal);
   spawnSubExplosions();

   ExplosionData* data = mDataBlock;
   if (!data->explosionShape.isNull() && data->explosionAnimation >= 0)
   {
      TSShape* shape = data->explosionShape;
      if (data->explosionAnimation < S32(shape->sequences.size()))
      {
         mExplosionInstance = new TSShapeInstance(data->explosionShape, true);
         mExplosionThread = mExplosionInstance->addThread();
         mExplosionInstance->setSequence(mExplosionThread, data->explosionAnimation, 0.0f);
         mExplosionThread->setTimeScale(data->playSpeed);
         mCurrMS = 0;
         const F32 duration = shape->sequences[data->explosionAnimation].duration;
         const F32 ms = duration / std::fabs(data->playSpeed) * 1000.0f;
         mEndingMS = ms > 0.0f && ms < 4.0e9f ? U32(ms) : 0;
         const Point3F& current = getScale();
         const Point3F& by = data->explosionScale;
         // A component that is no number would make the explosion's scale none: that one stays.
         const Point3F scale(std::isnan(by.x) ? current.x : current.x * by.x,
                             std::isnan(by.y) ? current.y : current.y * by.y,
                             std::isnan(by.z) ? current.z : current.z * by.z);
         setScale(scale);
         mObjBox = shape->bounds;
         updateWorldBox();
      }
   }

   if (data->soundProfile)
      alxPlayProfile(data->soundProfile, &getTransform());

   if (data->particleEmitter)
   {
      ParticleEmitter* burst = new ParticleEmitter;
      burst->onNewDataBlock(data->particleEmitter);
      if (burst->registerObject())
      {
         const F32 density = F32(data->particleDensity) * mFade;
         const U32 count = density > 0.0f && density < 4.0e9f ? U32(density) : 0;
         // A radius past the world's coordinates (or no number) would place the particles nowhere.
         const F32 radius =
            std::isnan(data->particleRadius)
               ? 0.0f
               : std::clamp(data->particleRadius, -SceneObject::MaxWorldCoordinate, SceneObject::MaxWorldCoordinate);
         burst->emitParticlesInRadius(getPosition(), mInitialNormal, radius, Point3F(0.0f, 0.0f, 0.0f), count);
         burst->deleteWhenEmpty();
      }
      else
         delete burst;
   }

   for (U32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++)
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
      mEmitterList[i] = emitter;
   }
   return true;
}

void Explosion::launchDebris(const Point3F& axis)
{
   ExplosionData* data = mDataBlock;
   if (!serverConnection() || !data->debrisList[0])
      return;
   const Point3F start = getPosition() + Point3F(0.0f, 0.0f, 0.5f);
   const S32 count = S32(explosionVaried(data->debrisNum, data->debrisNumVariance));
   // A varied count of zero or less throws nothing. A negative variance (a script's, after the
   // checks) draws up to 2^31 pieces, two billion registrations: no more are thrown than the two
   // 10-bit counts of a sent datablock can ask for.
   constexpr S32 MostSentPieces = 2 * 1023;
   for (S32 i = 0; i < count && i < MostSentPieces; i++)
   {
      Point3F direction;
      MathUtils::randomDirectionInCone(direction, axis, data->debrisThetaMin, data->debrisThetaMax, data->debrisPhiMin,
                                       data->debrisPhiMax);
      const F32 speed = data->debrisVelocity + data->debrisVelocityVariance * (2.0f * random.randF() - 1.0f);
      const Point3F velocity = direction * speed;
      // A cone or a speed that is no number (or an endless speed) would throw the piece to no place.
      if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z))
         continue;
      Debris* debris = new Debris;
      debris->setDataBlock(data->debrisList[0]);
      debris->setTransform(getTransform());
      debris->init(start, velocity);
      if (!debris->registerObject())
      {
         Con::warnf("Could not register debris for class: %s", EffectDataRef::nameOf(data));
         delete debris;
      }
   }
}

namespace
{
   /// A sub-explosion whose start waits for the outermost spawn.
   struct WaitingSubExplosion
   {
      SimObjectId data; ///< looked up again: a datablock may go while its start waits
      MatrixF transform;
      Point3F position, normal;
   };

   // A kind naming itself, with no delay, explodes inside its own onAdd, one nested call per
   // explosion until the client's total of live explosions ends the chain: a total of tens of
   // thousands would overflow the stack. Once the stack runs low the sub-explosions wait here, and
   // the outermost spawn starts them in their order.
   std::deque<WaitingSubExplosion> gWaitingSubExplosions;
   /// Room kept for what one explosion's start may still nest below it, instrumented frames included.
   constexpr size_t SubExplosionStackReserve = 1024 * 1024;
   U32 gSpawnDepth = 0;

   void startSubExplosion(ExplosionData* data, const MatrixF& transform, const Point3F& position,
                          const Point3F& normal)
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(data);
      explosion->setTransform(transform);
      explosion->setInitialState(position, normal, 1.0f);
      if (!explosion->registerObject())
         delete explosion;
   }
}

void Explosion::spawnSubExplosions()
{
   if (!serverConnection())
      return;
   gSpawnDepth++;
   ExplosionData* data = mDataBlock;
   for (ExplosionData* sub : data->explosionList)
   {
      if (!sub)
         continue;
      if (gSpawnDepth > 1 && Thread::getStackRoom() < SubExplosionStackReserve)
         gWaitingSubExplosions.push_back({ sub->getId(), getTransform(), getPosition(), mInitialNormal });
      else
         startSubExplosion(sub, getTransform(), getPosition(), mInitialNormal);
   }
   if (gSpawnDepth == 1)
      while (!gWaitingSubExplosions.empty())
      {
         const WaitingSubExplosion waiting = gWaitingSubExplosions.front();
         gWaitingSubExplosions.pop_front();
         if (ExplosionData* kind = dynamic_cast<ExplosionData*>(Sim::findObjectById(waiting.data)))
            startSubExplosion(kind, waiting.transform, waiting.position, waiting.normal);
      }
   gSpawnDepth--;
}

void Explosion::registerLights(LightManager* manager, bool lightingScene)
{
   if (lightingScene || !mDataBlock)
      return;
   const ExplosionData* data = mDataBlock;
   // An end time of 0 (a sequence of no duration) would divide by zero.
   const F32 t = mEndingMS ? F32(mCurrMS) / F32(mEndingMS) : 1.0f;
   mLight.pos = getRenderPosition();
   mLight.radius = data->lightStartRadius + t * (data->lightEndRadius - data->lightStartRadius);
   mLight.color.red = data->lightStartColor.red + t * (data->lightEndColor.red - data->lightStartColor.red);
   mLight.color.green = data->lightStartColor.green + t * (data->lightEndColor.green - data->lightStartColor.green);
   mLight.color.blue = data->lightStartColor.blue + t * (data->lightEndColor.blue - data->lightStartColor.blue);
   mLight.color.alpha = data->lightStartColor.alpha + t * (data->lightEndColor.alpha - data->lightStartColor.alpha);
   const LightManagerHooks& hooks = getLightManagerHooks();
   if (hooks.addLight)
      hooks.addLight(manager, &mLight);
}

bool Explosion::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   if (mExplosionInstance)
   {
      const Point3F position = getPosition();
      const Point3F& camera = state->getCameraPosition();
      mFog = state->getHazeAndFog((position - camera).len(), position.z - camera.z);
   }
   else
      mFog = 0.0f;
   SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
   image->textureSortKey = mDataBlock ? mDataBlock->getId() : 0;
   state->setImageRefPoint(this, image);
   return false;
}

void Explosion::applySizeKeys()
{
   const ExplosionData* data = mDataBlock;
   // An end time of 0 (a sequence of no duration) would divide by zero.
   const F32 f = mEndingMS ? F32(mCurrMS) / F32(mEndingMS) : 1.0f;
   for (U32 i = 1; i < ExplosionData::EC_NUM_TIME_KEYS; i++)
   {
      if (!(f <= data->times[i]))
         continue;
      const F32 span = data->times[i] - data->times[i - 1];
      // Equal keys would weigh 0/0.
      const F32 w = span > 0.0f ? (f - data->times[i - 1]) / span : 1.0f;
      setScale(data->sizes[i - 1] * (1.0f - w) + data->sizes[i] * w);
      return;
   }
}

void Explosion::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mDataBlock)
      return;
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   const Point3F position = getPosition();
   MatrixF orient;
   if (mDataBlock->faceViewer)
   {
      Point3F toObject = position - state->getCameraPosition();
      // A camera at the explosion's centre has no direction to it: no orientation of not-a-number.
      if (toObject.lenSquared() > 0.0f)
         toObject.normalize();
      else
         toObject.set(0.0f, 1.0f, 0.0f);
      MathUtils::createOrientFromDirection(orient, toObject);
      MatrixF roll;
      roll.set(Euler3F(0.0f, mRandAngle, 0.0f));
      orient.mul(roll);
   }
   else
      MathUtils::createOrientFromDirection(orient, mInitialNormal);
   orient.setPosition(position);
   dgl::multMatrix(orient);

   applySizeKeys();
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);

   if (mExplosionInstance)
   {
      mExplosionInstance->animate();
      if (mFade == 1.0f)
      {
         const ColorF& colour = state->getFogColor();
         TSShapeInstance::setupFog(mFog, Point3F(colour.red, colour.green, colour.blue));
         mExplosionInstance->setAlphaAlways(false, 1.0f);
      }
      else
      {
         TSShapeInstance::setupFog(0.0f, Point3F(0.0f, 0.0f, 0.0f));
         const F32 alpha = (1.0f - mFog) * mFade;
         mExplosionInstance->setAlphaAlways(alpha < 0.99f, alpha);
      }
      mExplosionInstance->render();
      mExplosionInstance->setAlphaAlways(false, 1.0f);
   }

   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}

//--- explosion coverage ----------------------------------------------------------------------------------

ConsoleFunction(calcExplosionCoverage, F32, 4, 4, "(Point3F source, SceneObject originator, bitset coverageMask)")
{
   Point3F source(0.0f, 0.0f, 0.0f);
   std::sscanf(argv[1], "%g %g %g", &source.x, &source.y, &source.z);
   SceneObject* object =
      dynamic_cast<SceneObject*>(Sim::findObjectById(SimObjectId(std::strtoul(argv[2], nullptr, 10))));
   const U32 mask = U32(std::strtoul(argv[3], nullptr, 10));
   if (!object)
   {
      Con::warnf("calcExplosionCoverage: couldn't find object: %s", argv[2]);
      return 1.0f;
   }
   Container* container = object->getContainer();
   if (object->isGhost() || !container)
   {
      Con::warnf("calcExplosionCoverage: object is on the client, or not in the container system");
      return 1.0f;
   }
   Point3F target = object->getObjBox().getCenter();
   const Point3F& scale = object->getScale();
   target.set(target.x * scale.x, target.y * scale.y, target.z * scale.z);
   object->getTransform().mulP(target);

   object->disableCollision();
   F32 result = 1.0f;
   RayInfo info;
   if (container->castRay(source, target, mask, &info))
   {
      const Point3F above = source + Point3F(0.0f, 0.0f, 1.0f);
      if (container->castRay(source, above, mask, &info) || container->castRay(above, target, mask, &info))
         result = 0.0f;
   }
   object->enableCollision();
   return result;
}
