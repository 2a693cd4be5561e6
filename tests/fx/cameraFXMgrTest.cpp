// Camera effects: the combined transform of the running shakes, their decay and removal.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/cameraFXMgr.h"

namespace cameraFXMgrTest
{
   // Sets the four values before init(), so init() sees them all. The caller owns the result:
   // tests that update a shake directly delete it, while those that pass it to addFX() leave it to
   // the manager.
   CameraShake* shake(F32 duration, F32 falloff, const Point3F& amplitude, const Point3F& frequency)
   {
      CameraShake* effect = new CameraShake;
      effect->setDuration(duration);
      effect->setFalloff(falloff);
      effect->setAmplitude(amplitude);
      effect->setFrequency(frequency);
      effect->init();
      return effect;
   }

   // Compares all 16 elements with a small tolerance; a failure prints the index of the element
   // that differs.
   void expectNear(const MatrixF& a, const MatrixF& b)
   {
      for (U32 i = 0; i < 16; i++)
         EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
   }

   TEST(CameraFXManagerTest, WithoutEffectsTheTransformIsTheIdentity)
   {
      CameraFXManager manager;
      manager.update(0.1f);
      expectNear(manager.getTrans(), MatrixF(true));
   }

   TEST(CameraFXManagerTest, AShakeEndsAtOneHundredAndTwentyFirstOfItsAmplitude)
   {
      // With falloff 10 the divisor at the end is (1 + 10) squared = 121, so the y amplitude of 2
      // falls to about 0.0165. Two durations show that the share of life elapsed counts, not the
      // seconds.
      for (F32 duration : { 0.5f, 2.0f })
      {
         CameraShake* effect = shake(duration, 10, Point3F(1, 2, 3), Point3F(5, 5, 5));
         effect->update(duration);
         EXPECT_NEAR(effect->getAmplitude().y, 2.0f / 121.0f, 1e-6f);
         delete effect;
      }
   }

   TEST(CameraFXManagerTest, TwoShakesCombineInTheOrderAdded)
   {
      CameraFXManager manager;
      CameraShake* first = shake(1, 10, Point3F(1, 0.5f, 0.2f), Point3F(3, 4, 5));
      CameraShake* second = shake(1, 10, Point3F(0.3f, 1, 0.6f), Point3F(2, 7, 1));
      // Copied after init() and before the manager advances the originals, so both sides start
      // from the same state.
      CameraShake firstCopy = *first, secondCopy = *second;
      manager.addFX(first);
      manager.addFX(second);
      manager.update(0.1f);
      firstCopy.update(0.1f);
      secondCopy.update(0.1f);
      expectNear(manager.getTrans(), firstCopy.getTransform() * secondCopy.getTransform());
      EXPECT_EQ(manager.getCount(), 2u);
   }

   TEST(CameraFXManagerTest, AnEffectOfNoDurationCountsOnceAndGoes)
   {
      CameraFXManager manager;
      CameraShake* effect = shake(0, 10, Point3F(1, 1, 1), Point3F(1, 1, 1));
      CameraShake copy = *effect;
      manager.addFX(effect);
      manager.update(0.05f);
      copy.update(0.05f);
      // The update that outlasts the shake still applies its transform, though the count is
      // already 0; only the next update gives the identity. The effect pointer must not be used
      // after the first update.
      expectNear(manager.getTrans(), copy.getTransform());
      EXPECT_EQ(manager.getCount(), 0u);
      manager.update(0.05f);
      expectNear(manager.getTrans(), MatrixF(true));
   }

   TEST(CameraFXManagerTest, AHundredShakesAllRun)
   {
      CameraFXManager manager;
      for (U32 i = 0; i < 100; i++)
         manager.addFX(shake(1, 10, Point3F(0, 0, 0), Point3F(1, 1, 1)));
      EXPECT_EQ(manager.getCount(), 100u);
      manager.update(0.1f);
      EXPECT_EQ(manager.getCount(), 100u);
   }

   TEST(CameraFXManagerTest, TheShakeIsComputedInSinglePrecision)
   {
      // No decay: the amplitude stays 1, and x has no phase offset. Far into a long shake the
      // single-precision phase 2pi x elapsed x frequency differs from the exact one by a tenth of a turn.
      CameraShake* effect = shake(1.0e6f, 0, Point3F(1, 1, 1), Point3F(1000, 1000, 1000));
      const F32 elapsed = 1000.3f;
      effect->update(elapsed);
      // Keep the float operands and their order: near 6.3 million, neighbouring floats lie 0.5
      // radians apart, so different rounding would move the sine far beyond the tolerance.
      const F32 phase = 6.283185307179586f * (0.0f + elapsed) * 1000.0f;
      EXPECT_NEAR(effect->getTransform().getPosition().x, 1.0f * std::sin(phase), 1e-5f);
      delete effect;
   }
}
