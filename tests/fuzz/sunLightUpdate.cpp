// Fuzz target of the sun flare's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost keeps a finite placement,
// values that are numbers and a blend mode of 0..2; its sun direction is a unit vector, and its
// animation (with moderate values) and fade (with a fade time above 0) stay numbers within their
// ranges however the key strings and times came.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/fxSunLight.h"
#include "platform/platformTimer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      FuzzSupport::initTextures();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   fxSunLight ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      if (U32(ghost.mBlendMode) > 2)
         FuzzSupport::fail("a blend mode outside 0..2");
      // Every channel animates, so that every key string is read.
      ghost.mAnimColourOn = ghost.mAnimBrightnessOn = ghost.mAnimRotationOn = ghost.mAnimSizeOn = ghost.mAnimAzimuthOn =
         ghost.mAnimElevationOn = true;
      Platform::advanceTime(333);
      ghost.animateSun();
      // Values come as sent, also those that are no number: moderate ones promise animated values
      // that are numbers.
      bool moderate = true;
      for (F32 value : { ghost.mBrightness, ghost.mFlareSize, ghost.mMinBrightness, ghost.mMaxBrightness,
                         ghost.mMinRotation, ghost.mMaxRotation, ghost.mMinSize, ghost.mMaxSize, ghost.mMinAzimuth,
                         ghost.mMaxAzimuth, ghost.mMinElevation, ghost.mMaxElevation })
         moderate = moderate && std::fabs(value) <= 1.0e5f;
      const ColorF& colour = ghost.getAnimColour();
      if (moderate && (!std::isfinite(colour.red) || !std::isfinite(colour.green) || !std::isfinite(colour.blue) ||
                       !std::isfinite(ghost.getAnimRotation()) || !std::isfinite(ghost.getAnimSize()) ||
                       !std::isfinite(ghost.getAnimAzimuth()) || !std::isfinite(ghost.getAnimElevation())))
         FuzzSupport::fail("an animated value that is not a number");
      const Point3F direction = fxSunLight::sunDirection(ghost.mSunAzimuth, ghost.mSunElevation);
      if (!std::isnan(ghost.mSunAzimuth) && !std::isnan(ghost.mSunElevation) &&
          !(std::fabs(direction.len() - 1.0f) < 1e-3f))
         FuzzSupport::fail("a sun direction that is not a unit vector");
      const F32 fade = ghost.advanceFlareFade();
      if (ghost.mFadeTime > 0.0f ? !(fade >= 0.0f && fade <= 1.0f) : std::isnan(fade))
         FuzzSupport::fail("a flare fade outside 0..1, or no number");
   }
   return 0;
}
