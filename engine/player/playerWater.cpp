// The player's water effects and landing sounds, all on the client: the splash of a fast plunge,
// froth along the water line, bubbles after a splash, the looping underwater sounds, and the hard
// landing's sound chosen by the ground's material.
#include <cmath>

#include "dgl/materialPropertyMap.h"
#include "fx/splash.h"
#include "math/mathScalar.h"
#include "player/player.h"
#include "player/playerSounds.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "water/waterBlock.h"

namespace
{
   // What a landing can sound on. impactSoundIndex tells terrain and vehicles apart and treats the
   // rest as hard, so a type added here sounds hard until it gets a branch there.
   constexpr U32 ImpactGroundMask = TerrainObjectType | InteriorObjectType | VehicleObjectType;
   const Point3F Up(0.0f, 0.0f, 1.0f);

   bool isWaterBlock(SceneObject* object)
   {
      // A water block can hold another liquid; those do not count as water for splashes and froth.
      const WaterBlock* water = dynamic_cast<WaterBlock*>(object);
      return water && WaterBlock::isWater(water->getLiquidType());
   }

   void stopSound(AudioHandle& handle)
   {
      // The handle is cleared after the stop, so a second call does nothing and holdLoop can start
      // the sound again.
      if (handle != NULL_AUDIOHANDLE)
         alxStop(handle);
      handle = NULL_AUDIOHANDLE;
   }

   /// Starts a looping sound once, then keeps it at `transform`.
   void holdLoop(AudioHandle& handle, AudioProfile* profile, const MatrixF& transform)
   {
      if (handle == NULL_AUDIOHANDLE && profile)
         handle = alxPlayProfile(profile, &transform);
      if (handle != NULL_AUDIOHANDLE)
         alxSourceTransform(handle, transform);
   }
}

bool Player::pointInWater(const Point3F& point)
{
   // Each side has its own scene graph, and a ghost must ask the client's. With no graph there is
   // no water.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph)
      return false;
   Vector<SceneObject*> waters;
   graph->getWaterObjectList(waters);
   for (SceneObject* object : waters)
      if (isWaterBlock(object) && static_cast<WaterBlock*>(object)->isPointSubmergedSimple(point, true))
         return true;
   return false;
}

bool Player::collidingWithWater(Point3F* waterHit)
{
   // The ray falls from the top of the box to the feet, looking for a water surface that crosses
   // the body. waterHit is written only on success.
   const Point3F position = getPosition();
   const F32 height = mObjBox.max.z - mObjBox.min.z;
   RayInfo hit;
   if (!gClientContainer.castRay(position + Point3F(0.0f, 0.0f, height), position, WaterObjectType, &hit) ||
       !isWaterBlock(hit.object))
      return false;
   *waterHit = hit.point;
   return true;
}

void Player::updateSplash()
{
   if (!mDataBlock)
      return;
   const F32 speed = mVelocity.len();
   if (speed < mDataBlock->splashVelocity || isMounted())
      return;
   const Point3F position = getPosition();
   // A player that has not moved since mLastPos cannot have crossed the surface, so the water
   // lists need not be searched.
   const Point3F moved = position - mLastPos;
   if (std::fabs(moved.x) < 0.0001f && std::fabs(moved.y) < 0.0001f && std::fabs(moved.z) < 0.0001f)
      return;
   // The last position dry and this one wet means the surface was crossed in this step; a player
   // already under water does not splash again.
   if (!pointInWater(position) || pointInWater(mLastPos))
      return;
   // Only a plunge steep enough splashes; a run into the shallows does not.
   const Point3F direction = mVelocity / speed;
   // -direction.z is the downward share of the unit velocity. A splashAngle of 45 gives a limit of
   // 0.125, so at least an eighth of the speed has to point down.
   if (-direction.z < mDataBlock->splashAngle / 360.0f)
      return;
   RayInfo hit;
   if (!gClientContainer.castRay(mLastPos, position, WaterObjectType, &hit))
      return;
   createSplash(hit.point, speed);
   // Restarts the clock that updateFroth reads, which lets bubbles flow for bubbleEmitTime after
   // the splash.
   mBubbleEmitterTime = 0.0f;
}

void Player::createSplash(const Point3F& point, F32 speed)
{
   const S32 sound =
      PlayerSounds::waterEntry(speed, mDataBlock->mediumSplashSoundVelocity, mDataBlock->hardSplashSoundVelocity);
   if (AudioProfile* profile = mDataBlock->sound[sound])
      alxPlayProfile(profile, &getTransform());
   const ShapeBaseHooks& hooks = getHooks();
   if (mDataBlock->splash && hooks.makeSplash)
   {
      // The splash keeps the player's rotation but sits where the path met the water, while the
      // sound above plays at the player.
      MatrixF at = getTransform();
      at.setPosition(point);
      hooks.makeSplash(mDataBlock->splash, at, point);
   }
}

void Player::updateFroth(F32 dt)
{
   if (!mDataBlock)
      return;
   mBubbleEmitterTime += dt;
   ParticleEmitter* bubbles = mSplashEmitter[PlayerData::BubbleEmitter].get();
   if (mBubbleEmitterTime < mDataBlock->bubbleEmitTime && bubbles)
      bubbles->emitParticles(mLastPos, getRenderPosition(), Up, mVelocity, U32(dt * 1000.0f));

   Point3F contact;
   if (!collidingWithWater(&contact))
   {
      // Out of the surface, the start of the froth follows the player, so the next contact does
      // not draw a streak from a place left long ago.
      mLastWaterPos = mLastPos;
      return;
   }
   F32 speed = mVelocity.len();
   // Slower than the threshold counts as standing still and gives a rate of 0.
   if (speed < mDataBlock->splashVelEpsilon)
      speed = 0.0f;
   // A rate no U32 holds (endless, no number) has no count: no froth.
   const U32 rate = Math::truncatedU32(speed * mDataBlock->splashFreqMod * dt);
   // The emitters before BubbleEmitter are the froth ones; the bubbles were handled above.
   for (U32 i = 0; i < PlayerData::BubbleEmitter; i++)
      if (ParticleEmitter* froth = mSplashEmitter[i].get())
         froth->emitParticles(mLastWaterPos, contact, Up, mVelocity, rate);
   mLastWaterPos = contact;
}

void Player::updateWaterSounds(F32)
{
   if (!mDataBlock)
      return;
   // The loops need a living player that is fully covered; surfacing and dying both silence them.
   if (getWaterCoverage() < 1.0f || getDamageState() != Enabled)
   {
      stopWaterSounds();
      return;
   }
   const MatrixF& at = getTransform();
   // The movement loop needs a speed above 1, the breathing loop plays at rest too.
   if (mVelocity.len() > 1.0f)
      holdLoop(mMoveBubbleHandle, mDataBlock->sound[PlayerData::MoveBubbles], at);
   else
      stopSound(mMoveBubbleHandle);
   holdLoop(mWaterBreathHandle, mDataBlock->sound[PlayerData::WaterBreath], at);
}

void Player::stopWaterSounds()
{
   stopSound(mMoveBubbleHandle);
   stopSound(mWaterBreathHandle);
}

S32 Player::impactSoundIndex()
{
   // -1 means no sound. Any contact with water mutes the landing.
   if (!mDataBlock || getWaterCoverage() != 0.0f)
      return -1;
   Point3F foot;
   getTransform().mulP(Point3F(mDataBlock->decalOffset, 0.0f, 0.0f), &foot);
   // A foot at no place (an offset that is not finite) has no ray to the ground.
   if (!std::isfinite(foot.x) || !std::isfinite(foot.y) || !std::isfinite(foot.z))
      return -1;
   // The ray starts 0.01 above the foot, so ground exactly level with it is not missed, and ends 2
   // below it.
   RayInfo hit;
   if (!gClientContainer.castRay(foot + Point3F(0.0f, 0.0f, 0.01f), foot - Point3F(0.0f, 0.0f, 2.0f), ImpactGroundMask,
                                 &hit))
      return -1;
   if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object))
   {
      const S32 index = terrain->getMaterialPropertyIndex(0);
      const MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
      // No index, no map or no entry falls back to 1, the hard sound.
      const MaterialPropertyMap::MapEntry* entry = index != -1 && map ? map->getEntry(index) : nullptr;
      return PlayerSounds::impact(entry ? entry->sound : 1);
   }
   if (hit.object && (hit.object->getTypeMask() & VehicleObjectType))
      return PlayerData::ImpactMetal;
   return PlayerData::ImpactHard;
}

void Player::playImpactSound()
{
   const S32 sound = impactSoundIndex();
   // An index of 0 or more also proves that mDataBlock is set, since impactSoundIndex returns -1
   // without one. Keep that if its early returns change.
   if (sound >= 0)
      if (AudioProfile* profile = mDataBlock->sound[sound])
         alxPlayProfile(profile, &getTransform());
   mImpactSound = 0;
}
