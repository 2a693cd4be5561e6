// Bubble text: a label that opens a small modeless bubble showing its text when clicked.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiMLTextCtrl;

/// While the bubble is open the label holds the mouse lock, so the next click anywhere reaches
/// the label and closes the bubble.
class GuiBubbleTextCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   static constexpr S32 BubbleWidth = 300;
   static constexpr S32 BubbleHeight = 55;

   GuiBubbleTextCtrl();
   ~GuiBubbleTextCtrl() override;

   DECLARE_CONOBJECT(GuiBubbleTextCtrl);

   void onMouseDown(const GuiEvent& event) override;
   /// An open bubble goes with the label.
   void onRemove() override;

   bool isOpen() const { return mInAction; }
   GuiControl* getBubbleDialog() const { return mDialog; }

private:
   void closeBubble();

   bool mInAction;
   SimObjectPtr<GuiControl> mDialog;
   SimObjectPtr<GuiControl> mPopup;
   SimObjectPtr<GuiMLTextCtrl> mMLText;
};
