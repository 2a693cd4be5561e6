// Controls that hand raw input to scripts: the input control of key-binding dialogs and the mouse-event area.
#pragma once

#include "gui/core/guiControl.h"

/// Holds the mouse and the keyboard focus while awake and reports device presses as text
/// ("onInputEvent" with device name, action text, "1" or "0").
class GuiInputCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiInputCtrl);

   bool onWake() override;
   void onSleep() override;
   bool onInputEvent(const InputEvent& event) override;
};

/// A transparent area whose mouse events become script callbacks with the modifier bits, the
/// canvas point and the click count.
class GuiMouseEventCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMouseEventCtrl();

   DECLARE_CONOBJECT(GuiMouseEventCtrl);
   /// The "lockMouse" field, and the "$EventModifier::..." script constants.
   static void declareFields();

   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;

private:
   void sendMouseEvent(const char* name, const GuiEvent& event);

   bool mLockMouse;
};
