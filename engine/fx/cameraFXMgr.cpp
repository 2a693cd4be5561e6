// Camera shakes and the manager that combines the running camera effects.
#include "fx/cameraFXMgr.h"

#include <algorithm>
#include <cmath>

#include "math/mRandomGenerator.h"

CameraFXManager gCamFXMgr;

namespace
{
   constexpr F32 TwoPi = 6.283185307179586f;
   /// Ten degrees of rotation per unit of offset.
   constexpr F32 OffsetToRadians = 0.17453292519943295f;
}

void CameraShake::init()
{
   mTimeOffset.x = 0.0f;
   // A shake moves only the drawn view: the effects' generator, so it cannot shift the simulation's numbers.
   mTimeOffset.y = gEffectRandGen.randF();
   mTimeOffset.z = gEffectRandGen.randF();
}

void CameraShake::update(F32 dt)
{
   CameraFX::update(dt);
   // A shake of no duration would divide 0 by 0 at its first update.
   const F32 t = mDuration > 0.0f ? std::min(mElapsedTime / mDuration, 1.0f) : 1.0f;
   const F32 k = mFalloff * t + 1.0f;
   mAmp = mStartAmp / (k * k);
   Point3F offset;
   for (U32 c = 0; c < 3; c++)
   {
      offset[c] = mAmp[c] * std::sin(TwoPi * (mTimeOffset[c] + mElapsedTime) * mFreq[c]);
      // An amplitude or rate past floats would move the view to no place at all: that axis is still.
      if (!std::isfinite(offset[c]))
         offset[c] = 0.0f;
   }
   mCamFXTrans.set(Euler3F(offset * OffsetToRadians));
   mCamFXTrans.setPosition(offset);
}

CameraFXManager::~CameraFXManager()
{
   clear();
}

void CameraFXManager::addFX(CameraFX* effect)
{
   effect->mPrev = mTail;
   effect->mNext = nullptr;
   if (mTail)
      mTail->mNext = effect;
   else
      mHead = effect;
   mTail = effect;
   mCount++;
}

void CameraFXManager::unlink(CameraFX* effect)
{
   (effect->mPrev ? effect->mPrev->mNext : mHead) = effect->mNext;
   (effect->mNext ? effect->mNext->mPrev : mTail) = effect->mPrev;
   mCount--;
}

void CameraFXManager::clear()
{
   while (mHead)
   {
      CameraFX* effect = mHead;
      unlink(effect);
      delete effect;
   }
}

void CameraFXManager::update(F32 dt)
{
   mCamFXTrans.identity();
   for (CameraFX* effect = mHead; effect;)
   {
      CameraFX* next = effect->mNext;
      effect->update(dt);
      mCamFXTrans.mul(effect->getTransform());
      if (effect->getElapsedTime() >= effect->getDuration())
      {
         unlink(effect);
         delete effect;
      }
      effect = next;
   }
}
