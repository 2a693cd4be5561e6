// The splash screen: the fade in, the wait, the fade out, and the "click" callback.
#include "gui/game/guiFadeinBitmapCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformTimer.h"

// Lays a black rectangle over the inherited bitmap and varies its opacity with time. onWake stamps
// the start and clears done, onPreRender asks for a redraw so the fade keeps moving, and onRender
// turns the time since the start into an alpha through coverAlpha, which also sets done.
IMPLEMENT_CONOBJECT(GuiFadeinBitmapCtrl);

namespace
{
   U32 systemClock()
   {
      return Platform::getRealMilliseconds();
   }

   GuiFadeinBitmapCtrl::Clock gClock = systemClock;
}

void GuiFadeinBitmapCtrl::setClock(Clock clock)
{
   gClock = clock ? clock : systemClock;
}

GuiFadeinBitmapCtrl::GuiFadeinBitmapCtrl()
   : mStartTime(0), mDone(false), mFadeinTime(1000), mWaitTime(2000), mFadeoutTime(1000)
{
}

GuiFadeinBitmapCtrl::~GuiFadeinBitmapCtrl()
{
   mTextureHandle = TextureHandle();
}

void GuiFadeinBitmapCtrl::declareFields()
{
   Parent::declareFields();
   addField("fadeinTime", TypeS32, Offset(mFadeinTime, GuiFadeinBitmapCtrl));
   addField("waitTime", TypeS32, Offset(mWaitTime, GuiFadeinBitmapCtrl));
   addField("fadeoutTime", TypeS32, Offset(mFadeoutTime, GuiFadeinBitmapCtrl));
   addField("done", TypeBool, Offset(mDone, GuiFadeinBitmapCtrl));
}

bool GuiFadeinBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mStartTime = gClock();
   mDone = false;
   return true;
}

void GuiFadeinBitmapCtrl::onPreRender()
{
   setUpdate();
}

// With the default times, 250 ms gives 191, 1000 to 2999 gives 0, 3500 gives 127, and from 4000 on
// it is 255 with done set. A zero fade-out ends at 0, so the picture stays visible.
U8 GuiFadeinBitmapCtrl::coverAlpha(U32 elapsed)
{
   // Times come from script: negative ones count as 0, and no phase divides by 0.
   const U32 fadein = U32(getMax(mFadeinTime, 0)), wait = U32(getMax(mWaitTime, 0));
   const U32 fadeout = U32(getMax(mFadeoutTime, 0));
   if (elapsed < fadein)
      return U8(255.0f - F32(elapsed) / F32(fadein) * 255.0f);
   if (elapsed < fadein + wait)
      return 0;
   // Multiplied in 64 bits, since elapsed times 255 could overflow 32 bits in a long fade.
   if (elapsed < fadein + wait + fadeout)
      return U8(U64(elapsed - wait - fadein) * 255 / fadeout);
   mDone = true;
   return fadeout == 0 ? 0 : 255;
}

void GuiFadeinBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   // Unsigned subtraction, so the elapsed time stays right when the tick clock wraps past zero.
   const U8 alpha = coverAlpha(gClock() - mStartTime);
   dgl::drawRectFill(offset, offset + getExtent(), ColorI(0, 0, 0, alpha));
}

void GuiFadeinBitmapCtrl::onMouseDown(const GuiEvent& event)
{
   Con::executeMethodf(this, 1, "click");
}

bool GuiFadeinBitmapCtrl::onKeyDown(const GuiEvent& event)
{
   Con::executeMethodf(this, 1, "click");
   return true;
}
