// Bubble text: a click opens the bubble at the mouse with the label's text, the next click anywhere closes it.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiMLTextCtrl.h"
#include "gui/utility/guiBubbleTextCtrl.h"

// Clicks a label, follows the bubble from the dialog on the canvas through the popup to its text
// control, then closes it with a click elsewhere. While the bubble is open the label holds the
// mouse lock, so a click at (500, 400), far outside the label, still reaches it.
TEST_F(GuiTest, BubbleOpensAtTheMouseAndAnyNextClickClosesIt)
{
   eval(R"(
      new GuiControlProfile(LabelProfile) { modal = true; };
      new GuiControlProfile(GuiModelessDialogProfile) { modal = false; };
      new GuiControlProfile(GuiBubblePopupProfile);
      new GuiControlProfile(GuiBubbleTextProfile) { fontType = "DejaVu Sans"; fontSize = 12; };
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
      new GuiBubbleTextCtrl(Label) { profile = LabelProfile; position = "20 20"; extent = "80 20";
         text = "Some <color:ff0000>help"; };
      Screen.addGuiControl(Label);
   )");
   auto* label = find<GuiBubbleTextCtrl>("Label");
   click(30, 25);
   ASSERT_TRUE(label->isOpen());
   GuiControl* dialog = label->getBubbleDialog();
   ASSERT_NE(dialog, nullptr);
   EXPECT_EQ(dialog->getParent(), gCanvas);
   auto* popup = dynamic_cast<GuiControl*>(dialog->at(0));
   ASSERT_NE(popup, nullptr);
   // The popup's corner is the click point (30, 25), not the label's own position (20, 20).
   EXPECT_EQ(popup->getBounds(), RectI(30, 25, 300, 55));
   auto* text = dynamic_cast<GuiMLTextCtrl*>(popup->at(0));
   ASSERT_NE(text, nullptr);
   EXPECT_STREQ(text->getTextContent(), "Some <color:ff0000>help");
   EXPECT_EQ(gCanvas->getMouseLockedControl(), label);
   // Closing deletes these objects and leaves the pointers dangling, so ids are kept: looking one
   // up afterwards gives null.
   const SimObjectId dialogId = dialog->getId(), textId = text->getId();

   click(500, 400);
   EXPECT_FALSE(label->isOpen());
   EXPECT_EQ(Sim::findObjectById(dialogId), nullptr);
   EXPECT_EQ(Sim::findObjectById(textId), nullptr);
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);

   // Deleting the label with its bubble open takes the bubble along.
   click(30, 25);
   ASSERT_TRUE(label->isOpen());
   const SimObjectId again = label->getBubbleDialog()->getId();
   eval("Label.delete();");
   EXPECT_EQ(Sim::findObjectById(again), nullptr);
}
