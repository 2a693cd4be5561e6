// Splashes and the underwater overlay.
//
// Datablock (SplashData::packData, after GameBaseData's):
//   scale x, y, z                                             3 raw F32
//   delayMS, delayVariance, lifetimeMS, lifetimeVariance      4 raw S32
//   width                                                     raw F32
//   numSegments                                               raw S32
//   velocity, height, acceleration, texWrap, texFactor,
//   ejectionFreq, ejectionAngle,
//   ringLifetime, startRadius                                 9 raw F32
//   flag [explosion id - 3                                    10 bits]
//   3 x flag [emitter id - 3                                  10 bits]
//   colors 0..3                                               4 bytes each, channel x 255
//   times 0..3                                                4 raw F32
//   texture 0..1                                              strings, <= 255 characters
//
// Splash update (Splash::packUpdate, after GameBase's):
//   flag (initial update) [position x, y, z                   3 raw F32]
#include "fx/splash.h"

#include <algorithm>
#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/effectDataRef.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "math/mRandomGenerator.h"
#include "math/matrixF.h"
#include "math/quaternionF.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/dataBlockPtrType.h"
#include "sim/netConnection.h"
#include "water/waterBlock.h"

// Draws water splashes as rings of moving points joined into textured bands, and covers the screen
// with two rippling layers for the underwater view. A datablock arrives with ids in place of
// pointers, and its preload resolves them and loads the textures before splashes use it. A splash,
// once registered, takes a share of a budget, starts its emitters and explosion, and then runs on
// two clocks: fixed ticks decide when it stops and is deleted, while frame time moves, ages and
// emits rings. The ring list stays ordered from oldest to newest, which the drawing relies on to
// join neighbours. The overlay shares nothing with the splashes and works from the viewport and
// the simulation time.
IMPLEMENT_CO_DATABLOCK_V1(SplashData);
IMPLEMENT_CO_NETOBJECT_V1(Splash);

namespace
{
   // One generator serves all splashes, so every draw shifts the values later splashes get. Its
   // fixed seed makes the sequence the same on each run.
   MRandomLCG gSplashRandom(0xdeadbeef);

   constexpr F32 SplashGravity = -9.8f;

   /// numSegments + 1: the points of a ring; none when that is not above 0.
   U32 ringPoints(S32 numSegments)
   {
      // The sum is made unsigned, so the largest S32 gives 2147483648 instead of overflowing. A
      // value of 0 still gives one point.
      return numSegments >= 0 ? U32(numSegments) + 1u : 0u;
   }

   /// A texture a server names, opened only inside the game tree.
   TextureHandle loadSplashTexture(const char* name)
   {
      // An unset name gives a null handle, which the drawing code accepts.
      if (!name || !name[0])
         return TextureHandle();
      if (!ResourceManager::isValidWriteFileName(name))
         return TextureHandle();
      return TextureHandle(name, HeldMipTexture, false);
   }
}

//--- the datablock -------------------------------------------------------------------------------------

SplashData::SplashData() = default;

void SplashData::declareFields()
{
   Parent::declareFields();
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, SplashData));
   addField("scale", TypePoint3F, Offset(scale, SplashData));
   // The count makes this an array field; packData sends every slot, the empty ones included.
   addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, SplashData), NUM_EMITTERS);
   addField("delayMS", TypeS32, Offset(delayMS, SplashData));
   addField("delayVariance", TypeS32, Offset(delayVariance, SplashData));
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, SplashData));
   addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, SplashData));
   addField("width", TypeF32, Offset(width, SplashData));
   addField("numSegments", TypeS32, Offset(numSegments, SplashData));
   addField("velocity", TypeF32, Offset(velocity, SplashData));
   addField("height", TypeF32, Offset(height, SplashData));
   addField("acceleration", TypeF32, Offset(acceleration, SplashData));
   addField("times", TypeF32, Offset(times, SplashData), NUM_TIME_KEYS);
   addField("colors", TypeColorF, Offset(colors, SplashData), NUM_TIME_KEYS);
   addField("texture", TypeFilename, Offset(textureName, SplashData), NUM_TEX);
   addField("texWrap", TypeF32, Offset(texWrap, SplashData));
   addField("texFactor", TypeF32, Offset(texFactor, SplashData));
   addField("ejectionFreq", TypeF32, Offset(ejectionFreq, SplashData));
   addField("ejectionAngle", TypeF32, Offset(ejectionAngle, SplashData));
   addField("ringLifetime", TypeF32, Offset(ringLifetime, SplashData));
   addField("startRadius", TypeF32, Offset(startRadius, SplashData));
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, SplashData));
}

bool SplashData::onAdd()
{
   return Parent::onAdd();
}

// Turns what unpackData received into usable objects. Emitters and textures are wanted only on a
// client, while the explosion is looked up on either side if an id came in without a pointer.
bool SplashData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (!server)
   {
      for (U32 i = 0; i < NUM_EMITTERS; i++)
         EffectDataRef::resolve(&emitterList[i], emitterIDList[i],
                                "SplashData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x");
      // A texture missing while the client may still ask for it fails the preload, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      bool lacksTexture = false;
      for (U32 i = 0; i < NUM_TEX; i++)
         if (textureName[i] && textureName[i][0])
         {
            textureHandle[i] = loadSplashTexture(textureName[i]);
            // One missing texture does not stop the loop: the others are still tried, so a single
            // failed preload can ask for all of them.
            lacksTexture = lacksTexture || !textureHandle[i];
         }
      if (lacksTexture && NetConnection::lacksFilesSince(mark))
         return false;
   }
   // An id that names nothing, or an object of another kind, is logged but does not fail the
   // preload; the splash then runs without an explosion, since spawnExplosion tests the pointer.
   if (!explosion && explosionId != 0)
   {
      explosion = dynamic_cast<ExplosionData*>(Sim::findObjectById(SimObjectId(explosionId)));
      if (!explosion)
         Con::errorf("SplashData::preload: Invalid packet, bad datablockId(explosion): %d", explosionId);
   }
   return true;
}

// Nothing in the stream names the fields, so the order here and in unpackData must change
// together, along with the layout at the top of the file.
void SplashData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   stream->write(delayMS);
   stream->write(delayVariance);
   stream->write(lifetimeMS);
   stream->write(lifetimeVariance);
   stream->write(width);
   stream->write(numSegments);
   for (F32 v :
        { velocity, height, acceleration, texWrap, texFactor, ejectionFreq, ejectionAngle, ringLifetime, startRadius })
      stream->write(v);
   EffectDataRef::write(stream, explosion, explosionId);
   for (U32 i = 0; i < NUM_EMITTERS; i++)
      EffectDataRef::write(stream, emitterList[i], emitterIDList[i]);
   for (const ColorF& c : colors)
      stream->write(c);
   for (F32 t : times)
      stream->write(t);
   // A null name goes out as an empty string, which preload skips on the other side.
   for (StringTableEntry name : textureName)
      stream->writeString(name ? name : "");
}

// Only ids are stored for the explosion and the emitters. Their datablocks may not exist yet, so
// the pointers wait for preload.
void SplashData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   stream->read(&delayMS);
   stream->read(&delayVariance);
   stream->read(&lifetimeMS);
   stream->read(&lifetimeVariance);
   stream->read(&width);
   stream->read(&numSegments);
   for (F32* v : { &velocity, &height, &acceleration, &texWrap, &texFactor, &ejectionFreq, &ejectionAngle,
                   &ringLifetime, &startRadius })
      stream->read(v);
   explosionId = EffectDataRef::read(stream);
   for (U32 i = 0; i < NUM_EMITTERS; i++)
      emitterIDList[i] = EffectDataRef::read(stream);
   for (ColorF& c : colors)
      stream->read(&c);
   for (F32& t : times)
      stream->read(&t);
   // The names go into the string table, so the pointers stay good after the stream is gone.
   for (StringTableEntry& name : textureName)
      name = stream->readSTString();
}

//--- the splash ----------------------------------------------------------------------------------------

Splash::Splash()
{
   // Made on each client and never sent.
   mNetFlags &= ~U32(Ghostable);
}

Splash::~Splash() = default;

bool Splash::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another kind casts to null and is refused. The member is set before the parent
   // runs and keeps the new value even when the parent refuses.
   mDataBlock = dynamic_cast<SplashData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

// Only stores the values and does not move the object: rings, emitters and the explosion start
// from the object's transform, which the caller must set before registering. The normal becomes
// the axis the emitters throw along.
void Splash::setInitialState(const Point3F& position, const Point3F& normal, F32 fade)
{
   mInitialPosition = position;
   mInitialNormal = normal;
   mFade = fade;
   mFog = 0.0f;
}

bool Splash::onAdd()
{
   // The tests below run from left to right, so without a server connection no share of the budget
   // is taken.
   GameConnection* connection = GameConnection::getConnectionToServer();
   // Past the total of live splashes, this one is not made: a server's splashes cannot take all of a
   // client's memory.
   if (!connection || !mBudget.take(ContentBudget::Splashes, true) || !Parent::onAdd() || !mDataBlock)
      return false;
   const SplashData* data = mDataBlock;
   // Exact, so that a draw below 0 shows instead of wrapping.
   auto varied = [](S32 value, S32 variance)
   {
      // The span covers both sides of the value: 1000 with variance 100 gives a span of 201 and
      // results from 900 to 1100. It is odd even if it wraps, so the modulo cannot divide by 0.
      const U32 span = 2u * U32(variance) + 1u;
      return S64(U32(value)) + S64(gSplashRandom.randI() % span) - S64(U32(variance));
   };
   (void)varied(data->delayMS, data->delayVariance);
   // A life below 0 would wrap to some 49 days and the splash never end: it is the shortest, 0.
   const S64 life = varied(data->lifetimeMS, data->lifetimeVariance);
   // Life is counted in whole ticks of 32 ms, so 1000 ends at the 32nd tick, at 1024. The ring
   // timer set next starts one full period along, so the first frame that advances already emits a
   // ring.
   mEndingMS = life < 0 ? 0u : U32(life);
   // No rings a second would divide by zero.
   mTimeSinceLastRing = data->ejectionFreq != 0.0f ? 1.0f / data->ejectionFreq : 0.0f;

   for (U32 i = 0; i < SplashData::NUM_EMITTERS; i++)
   {
      if (!data->emitterList[i])
         continue;
      ParticleEmitter* emitter = new ParticleEmitter;
      // The emitter gets its datablock before it is registered, so that its own onAdd finds it
      // there.
      emitter->onNewDataBlock(data->emitterList[i]);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register emitter for particle of class: %s", EffectDataRef::nameOf(data));
         // An emitter that failed to register belongs to nobody else, so it is deleted here. Its
         // slot stays null and updateEmitters passes over it.
         delete emitter;
         continue;
      }
      mEmitterList[i] = emitter;
   }
   spawnExplosion();

   // A fixed box of 2 units a side around the splash. It is set before updateWorldBox, which
   // derives the world box from it, and both come before the container and the scene take the
   // object.
   mObjBox = Box3F(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
   updateWorldBox();
   gClientContainer.addObject(this);
   gClientSceneGraph->addObjectToScene(this);
   // Client effects tick with the client, whatever list GameBase chose.
   leaveProcessList();
   gClientProcessList.addObject(this);
   connection->addObject(this);
   return true;
}

void Splash::spawnExplosion()
{
   if (!mDataBlock->explosion)
      return;
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(mDataBlock->explosion);
   // The explosion copies the splash's place but always faces straight up, whatever normal the
   // splash was given. The splash keeps no pointer to it, so it may outlive the splash.
   explosion->setTransform(getTransform());
   explosion->setInitialState(getPosition(), Point3F(0.0f, 0.0f, 1.0f), 1.0f);
   if (!explosion->registerObject())
      delete explosion;
}

void Splash::onRemove()
{
   for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
      if (emitter)
      {
         // The emitter is left to delete itself once it is empty, so particles already in the air
         // are not cut off with the splash.
         emitter->deleteWhenEmpty();
         emitter = nullptr;
      }
   mRingList.clear();
   // Both memberships are tested first, since onAdd can stop before it joins the scene and the
   // container.
   if (mSceneManager)
      mSceneManager->removeObjectFromScene(this);
   if (getContainer())
      getContainer()->removeObject(this);
   // Returns the share taken in onAdd, so that a later splash can be made.
   mBudget.give();
   Parent::onRemove();
}

// Runs the splash's life in two stages: at its end it stops emitting, and after a further ring
// lifetime it is deleted. With a life of 1000 ms and rings of 1 second it goes dead at 1024 and is
// deleted at 2016, the first tick at or past 2000.
void Splash::processTick(const Move* move)
{
   Parent::processTick(move);
   mCurrMS += 32;
   if (mCurrMS < mEndingMS)
      return;
   // From here on advanceTime emits no more rings, and updateRing applies the datablock's
   // acceleration to those left.
   mDead = true;
   F32 tail = mDataBlock ? mDataBlock->ringLifetime * 1000.0f : 0.0f;
   // A ring life that is no number would keep the splash, and its share of the budget, for good.
   if (std::isnan(tail))
      tail = 0.0f;
   // Deletion stays the last step, because the object must not be touched after it.
   if (F32(mCurrMS) >= F32(mEndingMS) + tail)
      deleteObject();
}

// The order matters: existing rings are moved before new ones are emitted, because a new ring gets
// its own head start and would otherwise be moved by the whole frame as well.
void Splash::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (dt == 0.0f || !mDataBlock)
      return;
   mElapsedTime += dt;
   updateColor();
   updateEmitters(dt);
   updateRings(dt);
   if (!mDead)
      emitRings(dt);
}

void Splash::updateEmitters(F32 dt)
{
   const Point3F position = getPosition();
   const F32 ms = dt * 1000.0f;
   // Emitters take whole milliseconds, so a frame of 0.0167 s counts as 16. The range test comes
   // first because converting a negative, huge or NaN float to U32 is undefined.
   const U32 whole = ms > 0.0f && ms < 4.0e9f ? U32(ms) : 0;
   // The same position is passed as start and end because the splash itself does not move.
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter)
         emitter->emitParticles(position, position, mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), whole);
}

void Splash::updateRings(F32 dt)
{
   for (auto ring = mRingList.begin(); ring != mRingList.end();)
   {
      ring->elapsedTime += dt;
      // Rings are removed before they are moved or drawn, so those that survive here have an age
      // below their lifetime.
      if (ring->elapsedTime >= ring->lifetime)
      {
         ring = mRingList.erase(ring);
         continue;
      }
      updateRing(*ring, dt);
      ++ring;
   }
}

void Splash::updateRing(SplashRing& ring, F32 dt)
{
   for (SplashRingPoint& point : ring.points)
   {
      // Acceleration acts only after the splash has stopped emitting. It works along each point's
      // own direction, so a negative value slows the point down.
      if (mDead)
      {
         Point3F direction = point.velocity;
         // A point at rest has no direction to speed up along: normalising it would give 0/0.
         if (direction.lenSquared() > 0.0f)
            direction.normalize();
         point.velocity += direction * (mDataBlock->acceleration * dt);
      }
      // Speed changes before position, so the step already uses the new speed: rising at 5 with a
      // dt of 0.1 becomes 4.02 and moves the point 0.402.
      point.velocity.z += SplashGravity * dt;
      point.position += point.velocity * dt;
   }
}

// Emits the rings that fell due during this frame. At 5 rings a second and a timer of 0.2, a frame
// of 0.05 gives 0.25 x 5 = 1.25: one ring is made, 0.05 s stays on the timer, and the ring is
// moved on by that 0.05.
void Splash::emitRings(F32 dt)
{
   const F32 frequency = mDataBlock->ejectionFreq;
   mTimeSinceLastRing += dt;
   // No rings a second: the count would divide by zero.
   if (frequency == 0.0f)
      return;
   const F32 scaled = mTimeSinceLastRing * frequency;
   // A huge frame makes as many rings as it can hold in memory sensibly: the rest is dropped.
   const S32 count = scaled > 0.0f ? S32(std::min(scaled, 1000.0f)) : 0;
   mTimeSinceLastRing -= F32(count) / frequency;
   // Only a capped frame leaves more than a period here. Dropping the whole periods keeps the
   // backlog from emitting another full batch on the next frame.
   if (mTimeSinceLastRing > 1.0f / frequency)
      mTimeSinceLastRing = std::fmod(mTimeSinceLastRing, 1.0f / frequency);
   // Past the splash's total of ring points no ring is made, so that one cannot take a client's memory;
   // a ring of no points counts as one, so that such rings cannot pile up either.
   const U64 points = std::max<U64>(ringPoints(mDataBlock->numSegments), 1);
   // Counts down so that the ring due earliest is appended first, which keeps the list ordered
   // from oldest to newest. When the point limit stops the loop, it is the newest rings that are
   // missing.
   for (S32 k = count - 1; k >= 0 && (mRingList.size() + 1) * points <= U64(SplashData::MaxRingPoints); k--)
   {
      // Two rings in a frame of 0.4 s with an empty remainder get 0.2 and 0, so they are spaced as
      // if emitted on time. The head start moves a ring but does not age it: its elapsed time
      // stays 0.
      const F32 headStart = dt * (F32(k) / F32(count)) + mTimeSinceLastRing;
      SplashRing ring = createRing();
      updateRing(ring, headStart);
      mRingList.push_back(std::move(ring));
   }
}

// Builds a ring in world space around the splash. One upward direction is tilted by the ejection
// angle and then turned about the vertical for each point, so an angle of 0 throws every point
// straight up.
SplashRing Splash::createRing()
{
   const SplashData* data = mDataBlock;
   const U32 count = ringPoints(data->numSegments);
   const F32 theta = data->ejectionAngle * 0.017453292519943295f;
   MatrixF tilt;
   AngAxisF(Point3F(-1.0f, 0.0f, 0.0f), theta).setMatrix(&tilt);
   Point3F tilted;
   tilt.mulV(Point3F(0.0f, 0.0f, 1.0f), &tilted);

   SplashRing ring;
   ring.points.resize(count);
   const Point3F position = getPosition();
   for (U32 i = 0; i < count; i++)
   {
      // Dividing by the count leaves the last point one step short of the first: 4 points stand at
      // 0, 90, 180 and 270 degrees. renderSegment closes the gap.
      const F32 phi = F32(i) / F32(count) * 6.283185307179586f;
      MatrixF turn;
      AngAxisF(Point3F(0.0f, 0.0f, 1.0f), phi).setMatrix(&turn);
      Point3F direction;
      turn.mulV(tilted, &direction);
      Point3F offset;
      // The offset starts along x while the tilted direction has no x part, and both get the same
      // turn. A point's sideways speed is therefore at right angles to its offset from the centre.
      turn.mulV(Point3F(-1.0f, 0.0f, 0.0f), &offset);
      ring.points[i].position = position + offset * data->startRadius;
      ring.points[i].velocity = direction * data->velocity;
   }
   ring.color = data->colors[0];
   ring.lifetime = data->ringLifetime;
   ring.elapsedTime = 0.0f;
   // The texture row is fixed at birth: 1.25 s into the splash with a factor of 0.1 gives 0.025.
   // Neighbouring rings thus differ in v, which spreads the texture across the band between them.
   ring.v = std::fmod(mElapsedTime, 1.0f) * data->texFactor;
   return ring;
}

// Blends between the two keys around the ring's age, taken as a share of its life, so the times
// must ascend. With keys at 0 and 0.5, an age of 0.25 mixes their colours equally. Past the last
// key the ring keeps the colour it had.
void Splash::updateColor()
{
   const SplashData* data = mDataBlock;
   for (SplashRing& ring : mRingList)
   {
      const F32 t = ring.elapsedTime / ring.lifetime;
      for (U32 i = 1; i < SplashData::NUM_TIME_KEYS; i++)
      {
         // Written as a negation so that an age that is NaN matches no key and leaves the colour
         // alone.
         if (!(t <= data->times[i]))
            continue;
         const F32 span = data->times[i] - data->times[i - 1];
         // Equal keys would divide by zero.
         const F32 f = span != 0.0f ? (t - data->times[i - 1]) / span : 1.0f;
         ring.color = data->colors[i - 1] * (1.0f - f) + data->colors[i] * f;
         break;
      }
   }
}

F32 Splash::ringAlpha(F32 t)
{
   return t < 0.5f ? 2.0f * t : 1.0f - t;
}

bool Splash::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // The scene may reach an object more than once in a pass; this lets it queue a single image.
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
   image->textureSortKey = mDataBlock ? mDataBlock->getId() : 0;
   state->setImageRefPoint(this, image);
   // The result is false even when an image was queued: the image travels through the state and
   // not through the return value.
   return false;
}

void Splash::renderObject(SceneState* state, SceneRenderImage*)
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   // Held as a copy, because setupObjectProjection may change the viewport and the old one must be
   // put back at the end.
   const RectI viewport = dgl::getViewport();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   renderRings();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}

// Draws the band between each pair of neighbouring rings, so a single ring shows nothing. Points
// are already in world space, so no object transform is applied.
void Splash::renderRings()
{
   glDisable(GL_CULL_FACE);
   // The bands add light and overlap one another; writing depth would let one band hide those
   // behind it.
   glDepthMask(GL_FALSE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_TEXTURE_2D);
   if (mRingList.size() > 1)
   {
      auto older = mRingList.begin();
      for (auto newer = std::next(older); newer != mRingList.end(); older = newer, ++newer)
         renderSegment(*older, *newer);
   }
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void Splash::renderSegment(const SplashRing& older, const SplashRing& newer)
{
   const TextureHandle& texture = mDataBlock->textureHandle[0];
   // Without a texture, name 0 is bound, and the bands are drawn in their plain vertex colours.
   glBindTexture(GL_TEXTURE_2D, texture ? texture.getGLName() : 0);
   ColorF first = older.color;
   first.alpha = ringAlpha(older.elapsedTime / older.lifetime);
   ColorF second = newer.color;
   second.alpha = ringAlpha(newer.elapsedTime / newer.lifetime);
   // Indexing stops at the shorter ring, so two rings of different sizes cannot read past the end
   // of either.
   const U32 count = std::min(older.points.size(), newer.points.size());
   const F32 wrap = mDataBlock->texWrap;
   auto pair = [&](U32 i, F32 u)
   {
      glTexCoord2f(u, older.v);
      glColor4f(first.red, first.green, first.blue, first.alpha);
      const Point3F& a = older.points[i].position;
      glVertex3f(a.x, a.y, a.z);
      glTexCoord2f(u, newer.v);
      glColor4f(second.red, second.green, second.blue, second.alpha);
      const Point3F& b = newer.points[i].position;
      glVertex3f(b.x, b.y, b.z);
   };
   // Besides having nothing to draw, an empty ring has no point 0, which the closing pair below
   // reads.
   if (count == 0)
      return;
   glBegin(GL_QUAD_STRIP);
   for (U32 i = 0; i < count; i++)
      pair(i, wrap * F32(i) / F32(count));
   // Repeats point 0 to close the band, but with u at the full wrap instead of 0. With 4 points
   // and a wrap of 2, u runs 0, 0.5, 1, 1.5 and then 2, so the last segment does not run the
   // texture backwards.
   pair(0, wrap);
   glEnd();
}

U32 Splash::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->write(mInitialPosition.x);
      stream->write(mInitialPosition.y);
      stream->write(mInitialPosition.z);
   }
   return retMask;
}

void Splash::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   // Read into a local first, so that a refused packet leaves the splash where it was.
   Point3F position;
   stream->read(&position.x);
   stream->read(&position.y);
   stream->read(&position.z);
   // Splashes are never ghosted: a server that sends one sends what none of its own holds.
   if (!stream->isValid() || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
   {
      NetConnection::setLastError("Invalid packet Splash::unpackUpdate()");
      return;
   }
   mInitialPosition = position;
   setPosition(position);
}

//--- the underwater overlay ------------------------------------------------------------------------------

F32 UnderwaterOverlay::horizontalScaleFor(S32 width, S32 height)
{
   // A viewport taller than wide would get no columns, and the overlay would vanish.
   const S32 ratio = height > 0 ? width / height : 1;
   // The ratio comes from a whole division: 1920 x 1080 gives 1 and 2560 x 1080 gives 2.
   return F32(std::max(ratio, 1));
}

U32 UnderwaterOverlay::columnsFor(S32 width, S32 height)
{
   // 50 columns for each whole step of the ratio. It cannot fall below 50, so render can divide by
   // columns - 1.
   return U32(horizontalScaleFor(width, height) * 50.0f);
}

void UnderwaterOverlay::render()
{
   render(WaterBlock::submergeTextures[0], WaterBlock::submergeTextures[1]);
}

void UnderwaterOverlay::render(const TextureHandle& first, const TextureHandle& second)
{
   const RectI& viewport = dgl::getViewport();
   const F32 horizontalScale = horizontalScaleFor(viewport.extent.x, viewport.extent.y);
   const F32 verticalScale = 1.0f;
   const U32 columns = columnsFor(viewport.extent.x, viewport.extent.y);
   const U32 rows = Rows;
   const F32 frequency = 2.0f;
   const F32 amplitude = 0.02f;
   const F32 now = F32(Sim::getCurrentTime());
   // Time in milliseconds drives two motions: the ripple turns by 2 radians a second, about 3.1 s
   // a cycle, and the drift slides the texture by 0.025 a second, one full repeat in 40 s.
   F32 phase = now * 0.002f;
   const F32 drift = now * 0.000025f;

   auto drawGrid = [&]()
   {
      // The phase is captured by reference, so raising it between the two calls of drawGrid
      // changes the ripple of the second layer.
      auto wave = [&](F32 x) { return amplitude * std::sin(2.0f * 3.14159265f * frequency * x + phase) + drift; };
      for (U32 r = 0; r + 1 < rows; r++)
      {
         glBegin(GL_TRIANGLE_STRIP);
         for (U32 j = 0; j < columns; j++)
         {
            const F32 x = 2.0f * F32(j) / F32(columns - 1) - 1.0f;
            const F32 a = F32(j) / F32(columns - 1) * horizontalScale;
            for (U32 row : { r, r + 1 })
            {
               const F32 y = 2.0f * F32(row) / F32(rows - 1) - 1.0f;
               const F32 b = F32(row) / F32(rows - 1) * verticalScale;
               // Only the texture coordinates ripple. The vertices stay on a regular grid from -1
               // to 1, so the edges of the screen remain covered.
               glTexCoord2f(a + wave(a), b + wave(b));
               glVertex2f(x, y);
            }
         }
         glEnd();
      }
   };

   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // With both matrices set to identity, the grid's -1 to 1 spans the viewport whatever camera was
   // set.
   glLoadIdentity();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, first ? first.getGLName() : 0);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDepthMask(GL_FALSE);
   glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
   if (first)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      drawGrid();
   }
   // Shifts the second layer's ripple by 10 radians, which is no whole number of turns, so the two
   // layers do not move in step.
   phase += 10.0f;
   if (second)
   {
      glBindTexture(GL_TEXTURE_2D, second.getGLName());
      drawGrid();
   }
   glDepthMask(GL_TRUE);
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_BLEND);
   // Each matrix stack is popped in its own mode, and modelview comes last so that it is the
   // current mode on return.
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}
