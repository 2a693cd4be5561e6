// The particle pool and the emitter: emission timing, ejection directions, integration and the
// emitter's life as a client scene object.
#include "fx/particleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "fx/contentBudget.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/matrixF.h"
#include "math/quaternionF.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"

namespace
{
   constexpr F32 Gravity = 9.81f;
   constexpr F32 DegToRad = 0.01745329f;

   /// The axis the ejection cone tilts about: a x (0, 0, 1), or a x (0, 1, 0) near the poles.
   Point3F perpendicularOf(const Point3F& a)
   {
      Point3F p = std::fabs(a.z) < 0.9f ? Point3F(a.y, -a.x, 0.0f) : Point3F(-a.z, 0.0f, a.x);
      p.normalize();
      return p;
   }

   Point3F rotated(const Point3F& v, const Point3F& axis, F32 degrees)
   {
      MatrixF rotation;
      AngAxisF(axis, degrees * DegToRad).setMatrix(&rotation);
      Point3F out;
      rotation.mulV(v, &out);
      return out;
   }

   /// ± `variance` drawn as (r mod (2v + 1)) - v in unsigned arithmetic.
   S32 varied(S32 value, S32 variance)
   {
      if (variance == 0)
         return value;
      const U32 span = 2u * U32(variance) + 1u;
      return S32(U32(value) + (ParticleEngine::random.randI() % span) - U32(variance));
   }

   /// The least period `varied` can give, at least 1 as the emission loop takes it; 1 where the sum
   /// could wrap.
   U64 shortestPeriod(S32 value, S32 variance)
   {
      if (variance == 0)
         return U64(std::max(value, 1));
      if (variance < 0 || S64(value) + variance > S64(S32_MAX))
         return 1;
      return U64(std::max<S64>(S64(value) - variance, 1));
   }

   /// The longest life a particle of `blocks` can draw; the most a U32 holds where it could wrap.
   U64 longestLife(const Vector<ParticleData*>& blocks)
   {
      U64 longest = 0;
      for (const ParticleData* block : blocks)
      {
         if (!block || block->lifetimeMS < 0 || block->lifetimeVarianceMS < 0)
            return U32_MAX;
         longest = std::max<U64>(longest, U64(block->lifetimeMS) + U64(block->lifetimeVarianceMS));
      }
      return std::min<U64>(longest, U32_MAX);
   }
}

//--- the pool ------------------------------------------------------------------------------------------

ParticleEngine* ParticleEngine::smInstance = nullptr;
Point3F ParticleEngine::windVelocity(0.0f, 0.0f, 0.0f);
MRandomLCG ParticleEngine::random(1);

void ParticleEngine::init()
{
   if (!smInstance)
      smInstance = new ParticleEngine;
}

void ParticleEngine::destroy()
{
   delete smInstance;
   smInstance = nullptr;
   // The particles went with the pool's blocks.
   ContentBudget::give(ContentBudget::Particles, true, ContentBudget::used(ContentBudget::Particles, true));
}

ParticleEngine::~ParticleEngine()
{
   for (Particle* block : mBlocks)
      delete[] block;
}

Particle* ParticleEngine::allocParticle(ParticleEmitter* emitter)
{
   if (!ContentBudget::take(ContentBudget::Particles, true))
      return nullptr;
   if (!mFreeList)
   {
      Particle* block = new Particle[BlockSize];
      mBlocks.push_back(block);
      for (U32 i = 0; i < BlockSize - 1; i++)
         block[i].nextInPool = &block[i + 1];
      block[BlockSize - 1].nextInPool = nullptr;
      mFreeList = block;
   }
   Particle* particle = mFreeList;
   mFreeList = particle->nextInPool;
   std::memset(static_cast<void*>(particle), 0, sizeof(Particle));
   particle->owner = emitter;
   return particle;
}

void ParticleEngine::releaseParticle(Particle* particle)
{
   ContentBudget::give(ContentBudget::Particles, true);
   particle->nextInPool = mFreeList;
   mFreeList = particle;
}

void ParticleEngine::updateParticles(Particle* list, ParticleEmitter* emitter, U32 ms)
{
   for (Particle* particle = list; particle; particle = particle->next)
      updateSingleParticle(particle, emitter, ms);
}

void ParticleEngine::updateSingleParticle(Particle* particle, ParticleEmitter* emitter, U32 ms)
{
   const ParticleData* data = particle->dataBlock;
   const F32 dt = F32(ms) * 0.001f;
   const Point3F acceleration = particle->constantAcceleration - particle->velocity * data->dragCoefficient -
                                windVelocity * data->windCoefficient +
                                Point3F(0.0f, 0.0f, -Gravity) * data->gravityCoefficient;
   const Point3F velocity = particle->velocity + acceleration * dt;
   const Point3F position = particle->position + velocity * dt;
   // A coefficient past floats (an endless wind times no wind) would move the particle to no place:
   // that step is not taken.
   if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
       std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z))
   {
      particle->velocity = velocity;
      particle->position = position;
   }

   const F32 f = F32(particle->age) / F32(particle->lifetime);
   U32 key = 1;
   while (key < ParticleData::PDC_NUM_KEYS && !(f <= data->times[key]))
      key++;
   if (key == ParticleData::PDC_NUM_KEYS)
   {
      particle->color = data->colors[ParticleData::PDC_NUM_KEYS - 1];
      particle->size = data->sizes[ParticleData::PDC_NUM_KEYS - 1];
      return;
   }
   const F32 span = data->times[key] - data->times[key - 1];
   // Equal keys (only at age 0 with times[1] = 0) take key i.
   const F32 w = span > 0.0f ? (f - data->times[key - 1]) / span : 1.0f;
   const ParticleEmitterData* emitterData = emitter->getEmitterData();
   const ColorF* colors = emitterData->useEmitterColors ? emitter->getColors() : data->colors;
   const F32* sizes = emitterData->useEmitterSizes ? emitter->getSizes() : data->sizes;
   particle->color.red = colors[key - 1].red * (1.0f - w) + colors[key].red * w;
   particle->color.green = colors[key - 1].green * (1.0f - w) + colors[key].green * w;
   particle->color.blue = colors[key - 1].blue * (1.0f - w) + colors[key].blue * w;
   particle->color.alpha = colors[key - 1].alpha * (1.0f - w) + colors[key].alpha * w;
   particle->size = sizes[key - 1] * (1.0f - w) + sizes[key] * w;
}

//--- the emitter ---------------------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter()
{
   // Made on each client and never sent, like the other client effects.
   mNetFlags &= ~U32(Ghostable);
   for (U32 i = 0; i < ParticleData::PDC_NUM_KEYS; i++)
   {
      mSizes[i] = 1.0f;
      mColors[i] = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   }
}

ParticleEmitter::~ParticleEmitter()
{
   releaseAllParticles();
}

bool ParticleEmitter::onNewDataBlock(GameBaseData* dataBlock)
{
   mEmitterData = dynamic_cast<ParticleEmitterData*>(dataBlock);
   if (!mEmitterData || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

bool ParticleEmitter::onAdd()
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   if (!connection || !mEmitterData || !Parent::onAdd())
      return false;
   // It ticks only once it has particles.
   leaveProcessList();
   connection->addObject(this);
   mLifetimeMS = varied(mEmitterData->lifetimeMS, mEmitterData->lifetimeVarianceMS);
   mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   updateWorldBox();
   mAmbientLighting.dirty = true;
   return true;
}

void ParticleEmitter::onRemove()
{
   mLightingTexture = TextureHandle();
   releaseAllParticles();
   if (mSceneManager)
   {
      gClientContainer.removeObject(this);
      mSceneManager->removeObjectFromScene(this);
   }
   Parent::onRemove();
}

void ParticleEmitter::releaseAllParticles()
{
   ParticleEngine* engine = ParticleEngine::get();
   // Without the pool its blocks, and these records with them, are gone.
   if (!engine)
      mParticleListHead = nullptr;
   while (mParticleListHead)
   {
      Particle* particle = mParticleListHead;
      mParticleListHead = particle->next;
      engine->releaseParticle(particle);
   }
}

U32 ParticleEmitter::getParticleCount() const
{
   U32 count = 0;
   for (Particle* particle = mParticleListHead; particle; particle = particle->next)
      count++;
   return count;
}

void ParticleEmitter::setTransform(const MatrixF& mat)
{
   if (missionEditorActive)
      mAmbientLighting.dirty = true;
   mBoundsDirty = false;
   Parent::setTransform(mat);
}

void ParticleEmitter::processTick(const Move* move)
{
   Parent::processTick(move);
   if (mBoundsDirty)
      setTransform(getTransform());
   if (mDeleteOnTick)
      deleteObject();
}

void ParticleEmitter::setSizes(const F32 sizes[ParticleData::PDC_NUM_KEYS])
{
   for (U32 i = 0; i < ParticleData::PDC_NUM_KEYS; i++)
      mSizes[i] = sizes[i];
}

void ParticleEmitter::setColors(const ColorF colors[ParticleData::PDC_NUM_KEYS])
{
   for (U32 i = 0; i < ParticleData::PDC_NUM_KEYS; i++)
      mColors[i] = colors[i];
}

void ParticleEmitter::deleteWhenEmpty()
{
   mDeleteWhenEmpty = true;
   // One that never emitted is in no process list and would never be told it is empty.
   if (!mEverEmitted && !mParticleListHead && isProperlyAdded() && !isDeleted())
      deleteObject();
}

void ParticleEmitter::advanceNewParticle(U32 ms)
{
   Particle* particle = mParticleListHead;
   if (ms > particle->lifetime)
   {
      mParticleListHead = particle->next;
      ParticleEngine::get()->releaseParticle(particle);
      return;
   }
   if (ms != 0)
      ParticleEngine::updateSingleParticle(particle, this, ms);
}

void ParticleEmitter::emitParticles(const Point3F& start, const Point3F& end, const Point3F& axis,
                                    const Point3F& velocity, U32 ms)
{
   if (mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS)
      return;
   // A list that resolved to nothing emits nothing; nor does anything after the pool is gone.
   if (!mEmitterData || mEmitterData->particleDataBlocks.empty() || !ParticleEngine::get())
      return;
   const Point3F perpendicular = perpendicularOf(axis);
   auto at = [&](U32 t) -> Point3F
   {
      Point3F point;
      point.interpolate(start, end, ms ? F32(t) / F32(ms) : 0.0f);
      return point;
   };

   U32 t = 0;
   bool changed = false;
   if (mNextParticleTime != 0)
   {
      if (mNextParticleTime > ms)
      {
         mNextParticleTime -= ms;
         mInternalClock += ms;
         mLastPosition = end;
         mHasLastPosition = true;
         return;
      }
      t = mNextParticleTime;
      mInternalClock += t;
      if (addParticle(at(t), axis, velocity, perpendicular))
      {
         changed = updateBounds();
         advanceNewParticle(ms - t);
      }
      mNextParticleTime = 0;
   }
   // A server's rate can ask for billions of periods in one frame, and the loop would hold the frame
   // for minutes. Once the client's particle total refuses one, nothing in this call frees a slot, so
   // a frame of more periods than that total stops at the first refusal; the rest pass unemitted.
   const U64 shortest = shortestPeriod(mEmitterData->ejectionPeriodMS, mEmitterData->periodVarianceMS);
   const U64 held = std::max<U64>(ContentBudget::limit(ContentBudget::Particles), 1);
   const U32 basePeriod = U32(std::max(mEmitterData->ejectionPeriodMS, 1));
   const bool bounded = U64(ms - t) > held * shortest;
   if (bounded && !mEmitterData->overrideAdvance)
   {
      // Periods longer before the frame's end than any particle lives die in the call that makes
      // them, and would never fill the total: they pass unemitted too.
      const U64 life = longestLife(mEmitterData->particleDataBlocks);
      if (U64(ms - t) > life)
      {
         const U32 skipped = U32((U64(ms - t) - life - 1) / basePeriod * basePeriod);
         t += skipped;
         mInternalClock += skipped;
      }
   }
   while (t < ms)
   {
      // A period of 0 or less (a server's copy holds what it sent) would never move the loop on.
      const U32 period = U32(std::max(varied(mEmitterData->ejectionPeriodMS, mEmitterData->periodVarianceMS), 1));
      if (t + period > ms)
      {
         mNextParticleTime = t + period - ms;
         mInternalClock += ms - t;
         break;
      }
      t += period;
      mInternalClock += period;
      if (!addParticle(at(t), axis, velocity, perpendicular))
      {
         if (!bounded)
            continue;
         const U32 rest = (ms - t) % basePeriod;
         mNextParticleTime = rest ? basePeriod - rest : 0;
         mInternalClock += ms - t;
         break;
      }
      changed |= updateBounds();
      if (!mEmitterData->overrideAdvance)
         advanceNewParticle(ms - t);
   }
   if (changed)
      mBoundsDirty = true;
   enterScene();
   mLastPosition = end;
   mHasLastPosition = true;
}

void ParticleEmitter::emitParticlesAtPoint(const Point3F& point, bool useLastPosition, const Point3F& axis,
                                           const Point3F& velocity, U32 ms)
{
   const Point3F start = useLastPosition && mHasLastPosition ? mLastPosition : point;
   emitParticles(start, point, axis, velocity, ms);
}

void ParticleEmitter::emitParticlesInRadius(const Point3F& centre, const Point3F& normal, F32 radius,
                                            const Point3F& velocity, U32 count)
{
   if (mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS)
      return;
   if (!mEmitterData || mEmitterData->particleDataBlocks.empty() || !ParticleEngine::get())
      return;
   Point3F n = normal.isZero() ? Point3F(0.0f, 0.0f, 1.0f) : normal;
   Point3F p1 = std::fabs(n.z) < 0.98f ? Point3F(n.y, -n.x, 0.0f) : Point3F(-n.z, 0.0f, n.x);
   p1.normalize();
   Point3F p2 = mCross(n, p1);
   p2.normalize();
   for (U32 i = 0; i < count; i++)
   {
      const F32 u0 = ParticleEngine::random.randF();
      const F32 u1 = ParticleEngine::random.randF();
      const F32 u2 = ParticleEngine::random.randF();
      const Point3F offset =
         p2 * ((1.0f - 2.0f * u0) * radius) + p1 * ((1.0f - 2.0f * u1) * radius) + n * (u2 * radius);
      Point3F direction = offset;
      direction.normalize();
      addParticle(centre + offset, direction, velocity, n);
   }
   mObjBox = Box3F(centre.x - radius, centre.y - radius, centre.z - radius, centre.x + radius, centre.y + radius,
                   centre.z + radius);
   updateWorldBox();
   enterScene();
   mHasLastPosition = false;
}

void ParticleEmitter::enterScene()
{
   if (!mParticleListHead || mSceneManager || !gClientSceneGraph)
      return;
   mEverEmitted = true;
   gClientSceneGraph->addObjectToScene(this);
   gClientContainer.addObject(this);
   gClientProcessList.addObject(this);
}

bool ParticleEmitter::addParticle(const Point3F& position, const Point3F& axis, const Point3F& velocity,
                                  const Point3F& perpendicular)
{
   // Past the client's total of live particles none is added, so that a server's emitters cannot
   // take all of a client's memory.
   Particle* particle = ParticleEngine::get()->allocParticle(this);
   if (!particle)
      return false;
   particle->next = mParticleListHead;
   mParticleListHead = particle;

   const ParticleEmitterData* data = mEmitterData;
   const F32 u1 = F32(ParticleEngine::random.randI()) * (1.0f / 2147483648.0f);
   const F32 theta = data->thetaMin + (data->thetaMax - data->thetaMin) * u1;
   const F32 u2 = F32(ParticleEngine::random.randI()) * (1.0f / 2147483648.0f);
   const F32 phi = F32(mInternalClock) * 0.001f * data->phiReferenceVel + u2 * data->phiVariance;
   const Point3F direction = rotated(rotated(axis, perpendicular, theta), axis, phi);
   const F32 u3 = F32(ParticleEngine::random.randI()) * (1.0f / 2147483648.0f);
   const F32 speed = data->ejectionVelocity + data->velocityVariance * (2.0f * u3 - 1.0f);

   particle->position = position + direction * data->ejectionOffset;
   particle->velocity = direction * speed;
   particle->orientationDirection = direction;
   const F32 u4 = F32(ParticleEngine::random.randI()) * (1.0f / 2147483648.0f);
   const U32 n = data->particleDataBlocks.size();
   S32 index = S32(std::ceil(F32(n) * u4)) - 1;
   // A draw of 0 (or one rounded up to 1) would index outside the list.
   index = index < 0 ? 0 : (index >= S32(n) ? S32(n) - 1 : index);
   data->particleDataBlocks[U32(index)]->setupParticle(particle, velocity);
   return true;
}

bool ParticleEmitter::updateBounds()
{
   if (!mParticleListHead)
      return false;
   const Point3F& newest = mParticleListHead->position;
   Box3F box(newest.x - 0.5f, newest.y - 0.5f, newest.z - 0.5f, newest.x + 0.5f, newest.y + 0.5f, newest.z + 0.5f);
   for (Particle* particle = mParticleListHead->next; particle; particle = particle->next)
   {
      box.min.setMin(particle->position);
      box.max.setMax(particle->position);
   }
   mObjBox = box;
   return true;
}

void ParticleEmitter::advanceTime(F32 seconds)
{
   Parent::advanceTime(seconds);
   const F32 scaled = seconds * 1000.0f;
   // Held within range: a negative or huge frame time would make the conversions undefined.
   const U32 ms = scaled > 0.0f ? (scaled < 2.0e9f ? U32(scaled) : 2000000000u) : 0;
   mElapsedTimeMS = S32(std::min<S64>(S64(mElapsedTimeMS) + ms, S64(S32_MAX)));
   if (ms == 0)
      return;
   ParticleEngine* engine = ParticleEngine::get();
   Particle** link = &mParticleListHead;
   while (*link)
   {
      Particle* particle = *link;
      particle->age += ms;
      if (particle->age >= particle->lifetime)
      {
         *link = particle->next;
         if (engine)
            engine->releaseParticle(particle);
      }
      else
         link = &particle->next;
   }
   if (!mParticleListHead)
   {
      if (mDeleteWhenEmpty)
         mDeleteOnTick = true;
      return;
   }
   ParticleEngine::updateParticles(mParticleListHead, this, ms);
}
