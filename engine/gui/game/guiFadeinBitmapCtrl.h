// The splash screen: a bitmap that comes up from black, stays, goes back to black, and tells the script of keys and clicks.
#pragma once

#include "gui/controls/guiBitmapCtrl.h"

class GuiFadeinBitmapCtrl : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   /// The millisecond tick clock the fade follows; tests inject their own, null restores the
   /// system's.
   typedef U32 (*Clock)();
   static void setClock(Clock clock);

   GuiFadeinBitmapCtrl();
   ~GuiFadeinBitmapCtrl() override;

   DECLARE_CONOBJECT(GuiFadeinBitmapCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onPreRender() override;
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   /// The black cover's alpha (0 clear to 255 black) after `elapsed` milliseconds; sets done
   /// once the fade-out has ended.
   U8 coverAlpha(U32 elapsed);
   bool isDone() const { return mDone; }

private:
   U32 mStartTime;
   bool mDone;
   S32 mFadeinTime;
   S32 mWaitTime;
   S32 mFadeoutTime;
};
