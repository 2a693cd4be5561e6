// Camera effects: short-lived camera offsets (shakes) in one global manager whose combined
// transform the controlled player applies to its first-person view.
#pragma once

#include "math/matrixF.h"
#include "math/point.h"

/// One effect; the manager owns it once added.
class CameraFX
{
public:
   virtual ~CameraFX() = default;
   virtual void update(F32 dt) { mElapsedTime += dt; }

   F32 getElapsedTime() const { return mElapsedTime; }
   F32 getDuration() const { return mDuration; }
   void setDuration(F32 duration) { mDuration = duration; }
   const MatrixF& getTransform() const { return mCamFXTrans; }

protected:
   F32 mElapsedTime = 0.0f;
   F32 mDuration = 1.0f;
   MatrixF mCamFXTrans = MatrixF(true);

   friend class CameraFXManager;
   CameraFX* mPrev = nullptr;
   CameraFX* mNext = nullptr;
};

/// An oscillation on each axis whose amplitude decays by the falloff.
class CameraShake : public CameraFX
{
public:
   void update(F32 dt) override;
   /// Random phases on y and z from the script random generator.
   void init();

   void setFrequency(const Point3F& frequency) { mFreq = frequency; }
   void setAmplitude(const Point3F& amplitude) { mStartAmp = amplitude; }
   void setFalloff(F32 falloff) { mFalloff = falloff; }
   const Point3F& getAmplitude() const { return mAmp; }

private:
   Point3F mFreq = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mStartAmp = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mAmp = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mTimeOffset = Point3F(0.0f, 0.0f, 0.0f);
   F32 mFalloff = 10.0f;
};

class CameraFXManager
{
public:
   CameraFXManager() = default;
   ~CameraFXManager();
   CameraFXManager(const CameraFXManager&) = delete;
   CameraFXManager& operator=(const CameraFXManager&) = delete;

   /// Appends the effect; the manager owns it from now on.
   void addFX(CameraFX* effect);
   void clear();
   /// Advances every effect, multiplies their transforms in order and drops the finished ones.
   void update(F32 dt);

   const MatrixF& getTrans() const { return mCamFXTrans; }
   U32 getCount() const { return mCount; }

private:
   void unlink(CameraFX* effect);

   CameraFX* mHead = nullptr;
   CameraFX* mTail = nullptr;
   U32 mCount = 0;
   MatrixF mCamFXTrans = MatrixF(true);
};

extern CameraFXManager gCamFXMgr;
