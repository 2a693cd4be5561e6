// The video bitmap control: a plain control with a "done" flag.
#pragma once

#include "gui/core/guiControl.h"

/// Draws and behaves as a plain control; the "done" flag tells scripts that playback ended.
class GuiAviBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiAviBitmapCtrl();
   ~GuiAviBitmapCtrl() override;

   DECLARE_CONOBJECT(GuiAviBitmapCtrl);
   static void declareFields();

   bool isDone() const { return mDone; }
   void setDone(bool done) { mDone = done; }

private:
   bool mDone;
};
