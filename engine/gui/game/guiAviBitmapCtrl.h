// The video bitmap control: a plain control with a "done" flag; playback comes through the video seam.
#pragma once

#include "gui/core/guiControl.h"

class GuiAviBitmapCtrl;

/// What a video player (of the audio and video subsystem) offers the control. Every hook may be
/// null; without a player the control draws as a plain control and stays done.
struct GuiVideoHooks
{
   /// The control woke: a player may start and clear its done flag.
   void (*start)(GuiAviBitmapCtrl* control) = nullptr;
   /// The control sleeps or is destroyed: a player forgets it.
   void (*stop)(GuiAviBitmapCtrl* control) = nullptr;
   /// Draws the current frame over the control's rectangle, after the plain drawing.
   void (*render)(GuiAviBitmapCtrl* control, const RectI& screenRect) = nullptr;
};

/// Draws and behaves as a plain control; the "done" flag tells scripts that playback ended.
class GuiAviBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiAviBitmapCtrl();
   ~GuiAviBitmapCtrl() override;

   DECLARE_CONOBJECT(GuiAviBitmapCtrl);
   static void declareFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   bool isDone() const { return mDone; }
   void setDone(bool done) { mDone = done; }

   static void setVideoHooks(const GuiVideoHooks& hooks);

private:
   bool mDone;
};
