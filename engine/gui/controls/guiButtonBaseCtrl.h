// The button family: the click cycle with push, toggle and radio types, and the push button, check box, radio and border button.
#pragma once

#include "gui/core/guiControl.h"

/// Owns the click cycle: mouse lock on press, action on release over the button, radio groups,
/// accelerators and Return or Space on a focused button, sounds, the bound variable and the caption.
class GuiButtonBaseCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum ButtonType
   {
      ButtonTypePush = 0,
      ButtonTypeCheck = 1, ///< "ToggleButton"
      ButtonTypeRadio = 2,
   };

   GuiButtonBaseCtrl();
   DECLARE_CONOBJECT(GuiButtonBaseCtrl);
   static void declareFields();

   bool onWake() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void acceleratorKeyPress(U32 index) override;
   void acceleratorKeyRelease(U32 index) override;
   bool onKeyDown(const GuiEvent& event) override;
   bool onKeyUp(const GuiEvent& event) override;
   void onAction() override;
   void onMessage(GuiControl* sender, S32 message) override;

   void setText(const char* text);
   const char* getText() const { return mButtonText; }
   void setTextID(const char* variableName);
   void setTextID(S32 id);
   void setStateOn(bool on);
   bool isStateOn() const { return mStateOn; }
   bool isDepressed() const { return mDepressed; }
   bool isHighlighted() const { return mHighlighted; }
   S32 getButtonType() const { return mButtonType; }

protected:
   /// The sound of the profile's "soundButtonDown", when it has one.
   void playDownSound();
   /// The release of a press: the lock let go, the action when the button is still held.
   void releaseClick();

   StringTableEntry mButtonText;
   StringTableEntry mButtonTextID;
   bool mDepressed;
   bool mHighlighted;
   bool mStateOn;
   S32 mButtonType;
   S32 mRadioGroup;
};

/// The push button: a plain bordered face or, with 36 pieces in the profile's bitmap array, a
/// themed face in four states; the caption in the profile's font.
class GuiButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   static constexpr S32 ThemePieceCount = 36;

   GuiButtonCtrl();
   DECLARE_CONOBJECT(GuiButtonCtrl);

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool isThemed() const { return mThemed; }

protected:
   bool mThemed;
};

/// The check box, optionally with a third, inactive state.
class GuiCheckBoxCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiCheckBoxCtrl();
   DECLARE_CONOBJECT(GuiCheckBoxCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   const char* getValue() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onAction() override;
   /// Positive: on, 0: off, negative: inactive (three-state mode only).
   void setStateOn(S32 value);

protected:
   bool mUseInactiveState;
};

/// A check box in a radio group.
class GuiRadioCtrl : public GuiCheckBoxCtrl
{
   typedef GuiCheckBoxCtrl Parent;

public:
   GuiRadioCtrl();
   DECLARE_CONOBJECT(GuiRadioCtrl);
};

/// Draws only outlines: one inside while hovered, two around while pressed or on.
class GuiBorderButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiBorderButtonCtrl);
   void onRender(Point2I offset, const RectI& updateRect) override;
};
