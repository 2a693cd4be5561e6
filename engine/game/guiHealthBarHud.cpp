// The clock, the generic bar and the health bar.
#include "game/guiHealthBarHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiControlProfile.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

IMPLEMENT_CONOBJECT(GuiClockHud);
IMPLEMENT_CONOBJECT(GuiGenericBarHud);
IMPLEMENT_CONOBJECT(GuiHealthBarHud);

// The filled part of a bar, along the longer side of the rectangle; a square counts as vertical.
// Horizontal bars grow from the left and vertical ones from the bottom, and flipping swaps the
// end. The fraction is not clamped here, so callers pass 0 to 1.
RectI HudDraw::barRect(const RectI& rect, F32 fraction, bool flipped)
{
   RectI bar = rect;
   if (rect.extent.y < rect.extent.x)
   {
      bar.extent.x = S32(fraction * F32(rect.extent.x));
      // The right edge stays fixed: a quarter of a 100-pixel bar is 25 wide and starts 75 pixels
      // in.
      if (flipped)
         bar.point.x = rect.point.x + rect.extent.x - bar.extent.x;
   }
   else
   {
      // Screen y grows downwards, so a bar that rises from the bottom needs its top moved down by
      // the empty part, while a flipped one keeps the top.
      bar.extent.y = S32(F32(rect.extent.y) * fraction);
      if (!flipped)
         bar.point.y = rect.point.y + rect.extent.y - bar.extent.y;
   }
   return bar;
}

// A triangle wave over time, rising from 0 to the peak in the first half of each period of `rate`
// milliseconds and falling back in the second. A zero rate or a peak not above 0 gives 0, which
// also keeps the divisions below from dividing by zero.
F32 HudDraw::pulse(U32 now, S32 rate, F32 peak)
{
   if (rate == 0 || peak <= 0.0f)
      return 0.0f;
   // Runs from 0 to twice the peak over one period, and the upper half is then folded back. For a
   // rate of 1000 and a peak of 1, 250 ms gives 0.5, and 750 ms gives 1.5, folded to 0.5.
   F32 r = std::fmod(F32(now), F32(rate)) / (F32(rate) / (2.0f * peak));
   if (r > peak)
      r = 2.0f * peak - r;
   return r;
}

//------------------------------------------------------------------------------
// Clock

GuiClockHud::GuiClockHud() = default;

void GuiClockHud::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("showFill", TypeBool, Offset(mShowFill, GuiClockHud));
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiClockHud));
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiClockHud));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiClockHud));
   addField("textColor", TypeColorF, Offset(mTextColor, GuiClockHud));
   endGroup("Misc");
}

void GuiClockHud::setTime(F32 seconds)
{
   // Keeps the difference to the virtual clock, so the time runs on without updates. Setting 90
   // seconds at 20000 ms stores 70000, and at 25000 ms getTime returns 95. The offset is negative
   // when the clock is set behind the virtual time.
   mTimeOffset = S32(seconds * 1000.0f) - S32(Platform::getVirtualMilliseconds());
}

F32 GuiClockHud::getTime() const
{
   return F32(S32(Platform::getVirtualMilliseconds()) + mTimeOffset) * 0.001f;
}

void GuiClockHud::formatTime(F32 seconds, char* out, U32 size)
{
   const S32 whole = S32(seconds);
   // Hours are dropped and fractions cut off: 3725.9 seconds is 62 minutes and 5 seconds, shown as
   // 02:05.
   std::snprintf(out, size, "%02d:%02d", (whole % 3600) / 60, whole % 60);
}

void GuiClockHud::onRender(Point2I offset, const RectI& updateRect)
{
   if (mShowFill)
      dgl::drawRectFill(updateRect, mFillColor.toColorI());

   char text[64];
   formatTime(getTime(), text, sizeof(text));
   // Without a font the time is left out, but the fill and the frame are still drawn.
   if (mProfile && !mProfile->mFont.isNull())
   {
      GFont* font = mProfile->mFont;
      // Centred in the control's own bounds, measured from the render offset.
      const Point2I position(offset.x + (mBounds.extent.x - S32(font->getTextWidth(text))) / 2,
                             offset.y + (mBounds.extent.y - font->getHeight()) / 2);
      dgl::setBitmapModulation(mTextColor);
      dgl::drawText(font, position, text, nullptr, 9);
      dgl::clearBitmapModulation();
   }

   if (mShowFrame)
      dgl::drawRect(updateRect, mFrameColor.toColorI());
}

ConsoleMethod(GuiClockHud, setTime, void, 3, 3, "(time in sec)Sets the current base time for the clock")
{
   object->setTime(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(GuiClockHud, getTime, F32, 2, 2, "()Returns current time in secs.")
{
   return object->getTime();
}

//------------------------------------------------------------------------------
// Generic bar

GuiGenericBarHud::GuiGenericBarHud() = default;

void GuiGenericBarHud::declareFields()
{
   Parent::declareFields();
   addGroup("Colors");
   addField("backgroundFillColor", TypeColorF, Offset(mBackgroundFillColor, GuiGenericBarHud));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiGenericBarHud));
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiGenericBarHud));
   endGroup("Colors");
   addGroup("Pulse");
   addField("pulseRate", TypeS32, Offset(mPulseRate, GuiGenericBarHud));
   addField("pulseThreshold", TypeF32, Offset(mPulseThreshold, GuiGenericBarHud));
   addField("pulseAlways", TypeBool, Offset(mPulseAlways, GuiGenericBarHud));
   endGroup("Pulse");
   addGroup("Values");
   addField("minValue", TypeF32, Offset(mMinValue, GuiGenericBarHud));
   addField("maxValue", TypeF32, Offset(mMaxValue, GuiGenericBarHud));
   // Sets the drawn value only; the target that the bar glides to is a separate member.
   addField("initialValue", TypeF32, Offset(mValue, GuiGenericBarHud));
   addField("fillSpeed", TypeF32, Offset(mFillSpeed, GuiGenericBarHud));
   addField("drainSpeed", TypeF32, Offset(mDrainSpeed, GuiGenericBarHud));
   endGroup("Values");
   addGroup("Misc");
   addField("flipped", TypeBool, Offset(mFlipped, GuiGenericBarHud));
   addField("showBackgroundFill", TypeBool, Offset(mShowBackgroundFill, GuiGenericBarHud));
   addField("showTargetFill", TypeBool, Offset(mShowTargetFill, GuiGenericBarHud));
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiGenericBarHud));
   endGroup("Misc");
}

F32 GuiGenericBarHud::clamp(F32 value) const
{
   // The minimum is applied last, so it wins if the script fields give a minimum above the
   // maximum.
   return std::max(mMinValue, std::min(value, mMaxValue));
}

F32 GuiGenericBarHud::fraction(F32 value) const
{
   // An empty range draws an empty bar rather than dividing by zero.
   const F32 range = mMaxValue - mMinValue;
   if (!(range > 0.0f))
      return 0.0f;
   // For a range of 50 to 150, a value of 75 gives 0.25.
   return std::max(0.0f, std::min((value - mMinValue) / range, 1.0f));
}

void GuiGenericBarHud::setMinValue(F32 value)
{
   // A minimum above the maximum takes the maximum along, so the range never turns negative here.
   // From 0 to 1, a minimum of 2 makes both ends 2, and the bar draws empty.
   if (value > mMaxValue)
      mMaxValue = value;
   mMinValue = value;
   // The target and the drawn value may both have fallen outside the new range.
   mTargetValue = clamp(mTargetValue);
   mValue = clamp(mValue);
}

void GuiGenericBarHud::setMaxValue(F32 value)
{
   // The mirror case of setMinValue: a maximum below the minimum pulls the minimum down with it.
   if (value < mMinValue)
      mMinValue = value;
   mMaxValue = value;
   mTargetValue = clamp(mTargetValue);
   mValue = clamp(mValue);
}

void GuiGenericBarHud::setTarget(F32 value)
{
   // Only the target moves; the drawn value follows in glide as the bar renders.
   mTargetValue = clamp(value);
}

const char* GuiGenericBarHud::getValue()
{
   char* buffer = Con::getReturnBuffer(64);
   // Reports the target, not the value drawn, so a script sees the final amount while the bar is
   // still moving.
   std::snprintf(buffer, 64, "%f", mTargetValue);
   return buffer;
}

void GuiGenericBarHud::setValue(const char* value)
{
   // Sets the drawn value and the target together, so the bar jumps without gliding.
   mValue = mTargetValue = clamp(F32(Str::toFloat(value)));
}

// Moves the drawn value towards the target by the time passed. The speeds are fractions of the
// whole range per second: with a range of 100 and a drain speed of 0.5, 32 ms moves it by 1.6. The
// min and max stop it exactly at the target, and a speed of 0 holds it still.
void GuiGenericBarHud::glide(U32 dt)
{
   const F32 range = mMaxValue - mMinValue;
   if (mValue > mTargetValue)
      mValue = std::max(mTargetValue, mValue - range * (F32(dt) * mDrainSpeed) * 0.001f);
   else if (mValue < mTargetValue)
      mValue = std::min(mTargetValue, mValue + range * (F32(dt) * mFillSpeed) * 0.001f);
}

void GuiGenericBarHud::onRender(Point2I offset, const RectI& updateRect)
{
   const U32 now = Platform::getVirtualMilliseconds();
   // The bar moves only when it is rendered, so after a hidden spell the first step covers the
   // whole gap. The unsigned difference stays right when the millisecond counter wraps.
   glide(now - mLastRenderTime);
   mLastRenderTime = now;

   // The target bar shares the background colour and is drawn only when the full background is
   // off. While filling it shows ahead of the value; while draining it is the shorter one and lies
   // under the main bar.
   if (mShowBackgroundFill)
      dgl::drawRectFill(updateRect, mBackgroundFillColor.toColorI());
   else if (mShowTargetFill)
      dgl::drawRectFill(HudDraw::barRect(updateRect, fraction(mTargetValue), mFlipped),
                        mBackgroundFillColor.toColorI());

   // A copy, so that the pulse leaves the configured alpha alone and can use it as its peak.
   ColorF fill = mFillColor;
   // The threshold is compared with the value in the bar's own units, not with the filled
   // fraction.
   if (mPulseRate != 0 && (mValue < mPulseThreshold || mPulseAlways))
      fill.alpha = HudDraw::pulse(now, mPulseRate, mFillColor.alpha);
   dgl::drawRectFill(HudDraw::barRect(updateRect, fraction(mValue), mFlipped), fill.toColorI());

   if (mShowFrame)
      dgl::drawRect(updateRect, mFrameColor.toColorI());
}

ConsoleMethod(GuiGenericBarHud, setValue, void, 3, 3, "Set the value of the bar.")
{
   object->setValue(argv[2]);
}
ConsoleMethod(GuiGenericBarHud, getValue, F32, 2, 2, "Get the value of the bar.")
{
   return F32(Str::toFloat(object->getValue()));
}
ConsoleMethod(GuiGenericBarHud, setMinValue, void, 3, 3, "Set the minimum value of the bar.")
{
   object->setMinValue(F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, getMinValue, F32, 2, 2, "Get the minimum value of the bar.")
{
   return object->getMinValue();
}
ConsoleMethod(GuiGenericBarHud, setMaxValue, void, 3, 3, "")
{
   object->setMaxValue(F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, getMaxValue, F32, 2, 2, "")
{
   return object->getMaxValue();
}
ConsoleMethod(GuiGenericBarHud, setFillSpeed, void, 3, 3, "Set the speed used to fill the bar.")
{
   // Stored as given and used by the next glide; a bar already on its way changes pace at once.
   object->mFillSpeed = F32(Str::toFloat(argv[2]));
}
ConsoleMethod(GuiGenericBarHud, getFillSpeed, F32, 2, 2, "Get the speed used to fill the bar.")
{
   return object->mFillSpeed;
}
ConsoleMethod(GuiGenericBarHud, setDrainSpeed, void, 3, 3, "Set the speed used to drain the bar.")
{
   object->mDrainSpeed = F32(Str::toFloat(argv[2]));
}
ConsoleMethod(GuiGenericBarHud, getDrainSpeed, F32, 2, 2, "Get the speed used to drain the bar.")
{
   return object->mDrainSpeed;
}
ConsoleMethod(GuiGenericBarHud, fillTo, void, 3, 3, "Fills the bar to the specified value.")
{
   // Shares its path with drainTo: whether the bar rises or falls depends on where the drawn value
   // stands relative to the target.
   object->setTarget(F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, drainTo, void, 3, 3, "Drains the bar to the specified value.")
{
   object->setTarget(F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, fill, void, 3, 3, "Fills the bar by the delta value.")
{
   // Added to the target rather than to the drawn value, so calls made while the bar is gliding
   // add up in full. The sum is clamped to the range.
   object->setTarget(object->getTarget() + F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, drain, void, 3, 3, "Drains the bar by the delta value.")
{
   // Like fill, this counts from the target, and it stops at the minimum.
   object->setTarget(object->getTarget() - F32(Str::toFloat(argv[2])));
}
ConsoleMethod(GuiGenericBarHud, setPulseRate, void, 3, 3, "Set the pulse rate of the bar.")
{
   // The length of one pulse in milliseconds; 0 turns pulsing off, even with pulseAlways set.
   object->mPulseRate = Str::toInt(argv[2]);
}
ConsoleMethod(GuiGenericBarHud, getPulseRate, S32, 2, 2, "Get the pulse rate of the bar.")
{
   return object->mPulseRate;
}
ConsoleMethod(GuiGenericBarHud, setPulseThreshold, void, 3, 3, "Set the threshold to start/stop the bar pulse.")
{
   object->mPulseThreshold = F32(Str::toFloat(argv[2]));
}
ConsoleMethod(GuiGenericBarHud, getPulseThreshold, F32, 2, 2, "Get the threshold to start/stop the bar pulse.")
{
   return object->mPulseThreshold;
}
ConsoleMethod(GuiGenericBarHud, setPulseAlways, void, 3, 3, "Set the bar to always pulse.")
{
   object->mPulseAlways = Str::toBool(argv[2]);
}
ConsoleMethod(GuiGenericBarHud, getPulseAlways, bool, 2, 2, "Get whether the bar should always pulse.")
{
   return object->mPulseAlways;
}
ConsoleMethod(GuiGenericBarHud, setShowBackgroundFill, void, 3, 3, "Set the bar to display a background fill color.")
{
   object->mShowBackgroundFill = Str::toBool(argv[2]);
}
ConsoleMethod(GuiGenericBarHud, getShowBackgroundFill, bool, 2, 2,
              "Get whether the bar should display a background fill color.")
{
   return object->mShowBackgroundFill;
}
ConsoleMethod(GuiGenericBarHud, setShowTargetFill, void, 3, 3, "Set the bar to display a target fill color.")
{
   // Has no visible effect while the background fill is shown, since that takes precedence in
   // onRender.
   object->mShowTargetFill = Str::toBool(argv[2]);
}
ConsoleMethod(GuiGenericBarHud, getShowTargetFill, bool, 2, 2,
              "Get whether the bar should display a target fill color.")
{
   return object->mShowTargetFill;
}

//------------------------------------------------------------------------------
// Health bar

GuiHealthBarHud::GuiHealthBarHud() = default;

void GuiHealthBarHud::declareFields()
{
   Parent::declareFields();
   addGroup("Colors");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiHealthBarHud));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiHealthBarHud));
   addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiHealthBarHud));
   endGroup("Colors");
   addGroup("Pulse");
   addField("pulseRate", TypeS32, Offset(mPulseRate, GuiHealthBarHud));
   addField("pulseThreshold", TypeF32, Offset(mPulseThreshold, GuiHealthBarHud));
   endGroup("Pulse");
   addGroup("Misc");
   addField("flipped", TypeBool, Offset(mFlipped, GuiHealthBarHud));
   addField("showFill", TypeBool, Offset(mShowFill, GuiHealthBarHud));
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiHealthBarHud));
   addField("displayEnergy", TypeBool, Offset(mDisplayEnergy, GuiHealthBarHud));
   endGroup("Misc");
}

// Reads the controlled player's health or energy afresh on each render, so unlike the generic bar
// it follows at once without gliding. When the client controls no player, nothing is drawn, not
// even the background.
void GuiHealthBarHud::onRender(Point2I offset, const RectI& updateRect)
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control || !(control->getTypeMask() & PlayerObjectType))
      return;

   // Damage counts upwards from 0, so health is its complement: damage of 0.3 shows a bar of 0.7.
   // Energy is used as it comes.
   mValue = mDisplayEnergy ? control->getEnergyValue() : 1.0f - control->getDamageValue();
   mValue = std::max(0.0f, std::min(mValue, 1.0f));

   if (mShowFill)
      dgl::drawRectFill(updateRect, mFillColor.toColorI());

   // With a pulse rate set, the alpha of the colour member itself is overwritten. Full opacity
   // must be written back at or above the threshold, or the bar would keep the faded alpha of its
   // last pulse. With a rate of 0 the alpha from the script field stands.
   if (mPulseRate != 0)
   {
      if (mValue >= mPulseThreshold)
         mDamageFillColor.alpha = 1.0f;
      else
         mDamageFillColor.alpha = HudDraw::pulse(Platform::getVirtualMilliseconds(), mPulseRate, 1.0f);
   }
   dgl::drawRectFill(HudDraw::barRect(updateRect, mValue, mFlipped), mDamageFillColor.toColorI());

   if (mShowFrame)
      dgl::drawRect(updateRect, mFrameColor.toColorI());
}
