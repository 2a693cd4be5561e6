// Shape damage and energy: damage states with their callbacks, repair, explosion; flash, white-out, invincibility, cloak, fade, hide.
#include "game/shapeBase.h"

#include <cmath>

#include "console/core/console.h"
#include "platform/platformString.h"
#include "ts/tsShapeInstance.h"

//--- damage ------------------------------------------------------------------------------------------

void ShapeBase::setDamageLevel(F32 damage)
{
   // A level of no number would make the damage no number: the level stays.
   if (!mDataBlock || mDataBlock->isInvincible || std::isnan(damage))
      return;
   const F32 store = mDamage;
   // The level is clamped to 0..maxDamage before the change is measured, so script hears what was
   // really applied: with maxDamage 100 and a level of 90, applyDamage(25) stores 100 and onDamage
   // gets 10. A lowered level gives a negative number.
   mDamage = getMax(0.0f, getMin(mDataBlock->maxDamage, damage));
   if (mDamage == store)
      return;
   SimObjectHold hold(this);
   updateDamageLevel();
   if (!isGhost())
   {
      markDirty(DamageMask);
      scriptCallback("onDamage", Con::getFloatArg(mDamage - store));
   }
}

// Zero, negative and not-a-number amounts fail the test, so damage can't heal through this path.
void ShapeBase::applyDamage(F32 amount)
{
   if (amount > 0.0f)
      setDamageLevel(mDamage + amount);
}

// Nothing is healed here: the amount goes into a reserve capped at the present damage. With damage
// 30 and a reserve of 25, a repair of 10 leaves 30, not 35.
void ShapeBase::applyRepair(F32 amount)
{
   if (amount > 0.0f)
      mRepairReserve = getMin(mRepairReserve + amount, mDamage);
}

F32 ShapeBase::getDamageValue() const
{
   if (!mDataBlock || mDataBlock->maxDamage <= 0.0f)
      return 0.0f;
   return mDamage / mDataBlock->maxDamage;
}

void ShapeBase::setDamageDirection(const Point3F& direction)
{
   mDamageDir = direction;
   mDamageDir.normalize();
}

const char* ShapeBase::getDamageStateName() const
{
   return sDamageStateName[mDamageState];
}

// True means the name was known, even if setDamageState then did nothing because the shape was
// already in that state.
bool ShapeBase::setDamageStateByName(const char* name)
{
   for (S32 i = 0; i < NumDamageStates; i++)
      if (Str::compareNoCase(name, sDamageStateName[i]) == 0)
      {
         setDamageState(DamageState(i));
         return true;
      }
   return false;
}

// The new state is stored before the callback runs, so script sees the new state on the object and
// gets the old one's name as its argument. The animation threads are moved last.
void ShapeBase::setDamageState(DamageState state)
{
   if (state == mDamageState || state < Enabled || state >= NumDamageStates)
      return;
   // The callbacks may delete this shape.
   SimObjectHold hold(this);
   const char* lastState = nullptr;
   const char* callback = nullptr;
   if (!isGhost())
   {
      markDirty(DamageMask);
      switch (state)
      {
         case Enabled:
            callback = "onEnabled";
            break;
         case Disabled:
            // Only leaving Enabled counts as being disabled; going from Destroyed back to Disabled
            // runs no callback.
            if (mDamageState == Enabled)
               callback = "onDisabled";
            break;
         case Destroyed:
            // Destruction passes through the disabled state, with its callback.
            if (mDamageState == Enabled)
               setDamageState(Disabled);
            // The nested call ran onDisabled, whose script may have deleted the shape, and then no
            // further state may be set on it.
            if (isDeleted())
               return;
            callback = "onDestroyed";
            break;
         default:
            break;
      }
      // Read after the nested step but before mDamageState changes, so an Enabled shape that is
      // destroyed normally reports Disabled, not Enabled, to onDestroyed.
      lastState = getDamageStateName();
   }
   mDamageState = state;
   // Since setEnergyLevel refuses changes outside Enabled, it can't refill a shape's own energy
   // until the shape is enabled again.
   if (state != Enabled)
   {
      mRepairReserve = 0.0f;
      mEnergy = 0.0f;
   }
   if (callback)
      scriptCallback(callback, lastState);
   if (isDeleted())
      return;
   updateDamageState();
   updateDamageLevel();
}

void ShapeBase::updateDamageLevel()
{
   if (!mDamageThread || !mShapeInstance || !mDataBlock)
      return;
   // The thread position is the share of destroyedLevel reached: damage 25 of 100 gives 0.25. At
   // or past that level it is 1, or 0 once the state is Destroyed. advancePos takes a step, hence
   // the difference from the current position.
   const F32 destroyed = mDataBlock->destroyedLevel;
   F32 target;
   if (mDamage >= destroyed)
      target = mDamageState == Destroyed ? 0.0f : 1.0f;
   else
      target = destroyed > 0.0f ? mDamage / destroyed : 0.0f;
   mShapeInstance->advancePos(mDamageThread, target - mDamageThread->getPos());
}

void ShapeBase::updateDamageState()
{
   if (!mHulkThread || !mShapeInstance)
      return;
   const F32 target = mDamageState == Destroyed ? 1.0f : 0.0f;
   if (mHulkThread->getPos() == target)
      return;
   mShapeInstance->advancePos(mHulkThread, target - mHulkThread->getPos());
   if (isGhost())
      mShapeInstance->animate();
}

void ShapeBase::explode()
{
   if (!mDataBlock)
      return;
   const Point3F center = getPosition() + getObjBox().getCenter();
   const MatrixF& trans = getTransform();
   const ShapeBaseHooks& hooks = getHooks();

   // The underwater explosion needs both its datablock and a centre in water; without that
   // datablock the ordinary explosion plays in water too.
   GameBaseData* explosion = nullptr;
   if (mDataBlock->underwaterExplosion && pointInWater(center))
      explosion = mDataBlock->underwaterExplosion;
   else if (mDataBlock->explosion)
      explosion = mDataBlock->explosion;
   if (explosion && hooks.makeExplosion)
      hooks.makeExplosion(this, explosion, trans, center, mDamageDir);
   if (!mDataBlock->debrisShape.isNull() && hooks.makeDebris)
      hooks.makeDebris(this, center, mDamageDir);
   // Back to straight up, so a later explosion doesn't reuse the direction of an old hit.
   mDamageDir.set(0.0f, 0.0f, 1.0f);
}

//--- energy ------------------------------------------------------------------------------------------

void ShapeBase::setEnergyLevel(F32 energy)
{
   if (!mDataBlock)
      return;
   // An inheriting shape stores nothing itself: the mount clamps the level to its own maxEnergy,
   // and without a mount the call has no effect.
   if (mDataBlock->inheritEnergyFromMount)
   {
      if (mMountObject)
         mMountObject->setEnergyLevel(energy);
      return;
   }
   if (mDamageState != Enabled)
      return;
   mEnergy = getMax(0.0f, getMin(mDataBlock->maxEnergy, energy));
}

namespace
{
   /// The first object up the mount chain that keeps its own energy; null when the chain ends.
   const ShapeBase* energySource(const ShapeBase* object)
   {
      // A mount chain is short; the bound guards against a cycle.
      for (U32 i = 0; object && i < 64; i++)
      {
         const ShapeBaseData* data = object->getShapeDataBlock();
         if (!data || !data->inheritEnergyFromMount)
            return object;
         object = object->getObjectMount();
      }
      return nullptr;
   }
}

F32 ShapeBase::getEnergyLevel() const
{
   const ShapeBase* source = energySource(this);
   return source ? source->mEnergy : 0.0f;
}

F32 ShapeBase::getEnergyValue() const
{
   if (!mDataBlock)
      return 0.0f;
   // An inheriting object reads its mount's level against its mount's own maxEnergy, whichever object
   // further up the chain keeps the energy.
   const ShapeBase* scale = mDataBlock->inheritEnergyFromMount ? mMountObject : this;
   if (!scale || !scale->mDataBlock || scale->mDataBlock->maxEnergy <= 0.0f)
      return 0.0f;
   // A mount holding 50 of its own maxEnergy of 200 gives its rider 0.25.
   return scale->getEnergyLevel() / scale->mDataBlock->maxEnergy;
}

//--- screen effects and invincibility ----------------------------------------------------------------

void ShapeBase::setDamageFlash(F32 amount)
{
   mDamageFlash = getMax(0.0f, getMin(1.0f, amount));
}

void ShapeBase::setWhiteOut(F32 amount)
{
   mWhiteOut = getMax(0.0f, getMin(1.5f, amount));
}

void ShapeBase::setInvincibleMode(F32 time, F32 speed)
{
   // The server only records the values and marks them for sending; the pulse itself is started on
   // the ghost.
   if (!isGhost())
   {
      mInvincibleTime = time;
      mInvincibleSpeed = speed;
      markDirty(InvincibleMask);
      return;
   }
   mInvincibleCount = mInvincibleTime = time;
   mInvincibleSpeed = mInvincibleDelta = speed;
   mInvincibleEffect = 0.0f;
   mInvincibleOn = true;
   mInvincibleFade = 1.0f;
}

void ShapeBase::updateInvincibleEffect(F32 dt)
{
   // The effect runs while the count is above 0: a count of no number, which would never count down,
   // ends it.
   if (!(mInvincibleCount > 0.0f))
   {
      mInvincibleEffect = 0.0f;
      mInvincibleOn = false;
      return;
   }
   // The effect swings between about 0.05 and a peak of 0.3 * fade + 0.05, which is 0.35 at first.
   // At each low point the fade becomes the share of time left, so with 2 of 4 seconds to go the
   // next peak is 0.2.
   if (mInvincibleEffect >= mInvincibleFade * 0.3f + 0.05f && mInvincibleDelta > 0.0f)
      mInvincibleDelta = -mInvincibleSpeed;
   else if (mInvincibleEffect <= 0.05f && mInvincibleDelta < 0.0f)
   {
      mInvincibleFade = mInvincibleCount / mInvincibleTime;
      mInvincibleDelta = mInvincibleSpeed;
   }
   // The speed is a change per frame.
   mInvincibleEffect += mInvincibleDelta;
   mInvincibleCount -= dt;
}

//--- cloak, fade, hide -------------------------------------------------------------------------------

void ShapeBase::setCloakedState(bool cloaked)
{
   if (cloaked == mCloaked)
      return;
   if (!isGhost())
      markDirty(CloakMask);
   mCloaked = cloaked;
   // Before the object is added the cloak level jumps straight to its end value; afterwards only
   // the flag changes here.
   if (!isProperlyAdded())
      mCloakLevel = cloaked ? 1.0f : 0.0f;
}

void ShapeBase::forceUncloak(const char* reason)
{
   // This only tells script; mCloaked is not changed here.
   if (mCloaked)
      scriptCallback("onForceUncloak", reason ? reason : "");
}

void ShapeBase::startFade(F32 time, F32 delay, bool fadeOut)
{
   markDirty(CloakMask);
   mFadeElapsedTime = 0.0f;
   mFading = true;
   mFadeTime = getMax(time, 0.0f);
   mFadeDelay = getMax(delay, 0.0f);
   mFadeOut = fadeOut;
   // A fade starts at the opposite end: 1 when fading out, 0 when fading in.
   mFadeVal = fadeOut ? 1.0f : 0.0f;
}

void ShapeBase::setHidden(bool hidden)
{
   if (hidden == mHidden)
      return;
   markDirty(CloakMask);
   if (hidden)
      removeFromScene();
   else
      addToScene();
   mHidden = hidden;
}
