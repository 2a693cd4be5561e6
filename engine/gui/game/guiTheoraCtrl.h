// The video control: a Theora video stretched over the control's rectangle, with its sound.
#pragma once

#include "gui/core/guiControl.h"
#include "gui/game/theoraTexture.h"

class GuiTheoraCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTheoraCtrl();
   ~GuiTheoraCtrl() override;

   DECLARE_CONOBJECT(GuiTheoraCtrl);
   static void declareFields();

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   /// Clears "done" and plays the file at once; an empty name only clears "done". A file that
   /// cannot be played sets "done" again, so that scripts waiting on it go on.
   void setFile(const char* fileName);
   void stop();

   bool isDone() const { return mDone; }
   TheoraTexture& getPlayer() { return mPlayer; }

private:
   StringTableEntry mFileName;
   TheoraTexture mPlayer;
   bool mStopOnSleep = false;
   bool mDone = false;
   ColorI mBackgroundColor{ 0, 0, 0, 255 };
};
