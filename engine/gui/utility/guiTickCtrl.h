// The base of GUI controls that take the fixed 32 ms ticks besides their per-frame work.
#pragma once

#include "core/iTickable.h"
#include "gui/core/guiControl.h"

/// In the tick list for its whole life; whether it ticks is its process-ticks flag (off at first).
class GuiTickCtrl : public GuiControl, public virtual ITickable
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiTickCtrl);

   void interpolateTick(F32 delta) override {}
   void processTick() override {}
   void advanceTime(F32 timeDelta) override {}
};
