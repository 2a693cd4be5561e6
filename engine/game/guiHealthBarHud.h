// The plain heads-up display controls: a running mm:ss clock, a script-driven bar that glides to its
// value, and the health (or energy) bar of the player this client controls.
#pragma once

#include "gui/core/guiControl.h"
#include "math/color.h"

namespace HudDraw
{
   /// The fraction's part of `rect`: wider than high grows from the left (right when flipped),
   /// otherwise from the bottom (top when flipped).
   RectI barRect(const RectI& rect, F32 fraction, bool flipped);
   /// A triangle wave on the virtual clock, 0 at the period's start, `peak` at its middle.
   F32 pulse(U32 now, S32 rate, F32 peak);
}

class GuiClockHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiClockHud();
   DECLARE_CONOBJECT(GuiClockHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   /// The clock reads `seconds` now and runs on with the virtual clock.
   void setTime(F32 seconds);
   F32 getTime() const;
   /// "mm:ss" of a time in seconds, hours dropped.
   static void formatTime(F32 seconds, char* out, U32 size);

private:
   bool mShowFrame = true;
   bool mShowFill = true;
   ColorF mFillColor = ColorF(0.0f, 0.0f, 0.0f, 0.5f);
   ColorF mFrameColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   ColorF mTextColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   S32 mTimeOffset = 0; ///< milliseconds added to the virtual clock
};

class GuiGenericBarHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiGenericBarHud();
   DECLARE_CONOBJECT(GuiGenericBarHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getValue() override;
   void setValue(const char* value) override;

   void setMinValue(F32 value);
   void setMaxValue(F32 value);
   /// The target, kept in the range; the displayed value glides to it frame by frame.
   void setTarget(F32 value);
   /// Moves the displayed value towards the target for `dt` milliseconds.
   void glide(U32 dt);

   F32 getDisplayed() const { return mValue; }
   F32 getTarget() const { return mTargetValue; }
   F32 getMinValue() const { return mMinValue; }
   F32 getMaxValue() const { return mMaxValue; }

   bool mShowFrame = true;
   bool mShowBackgroundFill = false;
   bool mShowTargetFill = true;
   bool mFlipped = false;
   bool mPulseAlways = false;
   ColorF mBackgroundFillColor = ColorF(0.0f, 1.0f, 0.0f, 0.25f);
   ColorF mFrameColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   ColorF mFillColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   S32 mPulseRate = 0;
   F32 mPulseThreshold = 0.3f;
   U32 mLastRenderTime = 0;
   F32 mFillSpeed = 1.0f;
   F32 mDrainSpeed = 1.0f;

private:
   F32 clamp(F32 value) const;
   /// Where a value lies in the range; 0 when the range is empty.
   F32 fraction(F32 value) const;

   F32 mValue = 0.2f;
   F32 mTargetValue = 0.2f;
   F32 mMinValue = 0.0f;
   F32 mMaxValue = 1.0f;
};

class GuiHealthBarHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiHealthBarHud();
   DECLARE_CONOBJECT(GuiHealthBarHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   F32 getBarValue() const { return mValue; }

private:
   bool mShowFrame = true;
   bool mShowFill = true;
   bool mDisplayEnergy = false;
   bool mFlipped = false;
   ColorF mFillColor = ColorF(0.0f, 0.0f, 0.0f, 0.5f);
   ColorF mFrameColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   ColorF mDamageFillColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   S32 mPulseRate = 0;
   F32 mPulseThreshold = 0.3f;
   F32 mValue = 0.2f;
};
