// Bubble text: building, showing and closing the bubble.
#include "gui/utility/guiBubbleTextCtrl.h"

#include "core/stringTable.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"

// Opens a bubble on one click and closes it on the next, with the open flag choosing between the
// two. The bubble is three nested controls built from scratch each time: a dialog, a popup at the
// mouse position and the text inside it. The label keeps pointers to them and takes them apart
// itself in closeBubble.
IMPLEMENT_CONOBJECT(GuiBubbleTextCtrl);

namespace
{
   void setField(SimObject* object, const char* name, const char* value)
   {
      object->setDataField(gStringTable->insert(name), nullptr, value);
   }
}

GuiBubbleTextCtrl::GuiBubbleTextCtrl() : mInAction(false)
{
}

GuiBubbleTextCtrl::~GuiBubbleTextCtrl() = default;

void GuiBubbleTextCtrl::onMouseDown(const GuiEvent& event)
{
   if (mInAction)
   {
      closeBubble();
      return;
   }
   GuiCanvas* root = getRoot();
   if (!root)
      return;

   GuiControl* dialog = new GuiControl;
   setField(dialog, "profile", "GuiModelessDialogProfile");
   setField(dialog, "horizSizing", "width");
   setField(dialog, "vertSizing", "height");
   setField(dialog, "extent", "640 480");
   GuiControl* popup = new GuiControl;
   setField(popup, "profile", "GuiBubblePopupProfile");
   GuiMLTextCtrl* text = new GuiMLTextCtrl;
   setField(text, "profile", "GuiBubbleTextProfile");
   // An inset of 2 on each side: 2 + 296 + 2 is the bubble's width of 300, and 2 + 51 + 2 its
   // height of 55.
   setField(text, "position", "2 2");
   setField(text, "extent", "296 51");
   text->setText(mText);

   // Registration stops at the first failure. If the popup fails, the dialog goes through
   // deleteObject, while popup and text, never registered, are plainly deleted.
   if (!dialog->registerObject() || !popup->registerObject() || !text->registerObject())
   {
      // A failed registration deletes nothing by itself.
      for (SimObject* object :
           { static_cast<SimObject*>(text), static_cast<SimObject*>(popup), static_cast<SimObject*>(dialog) })
         if (object->isProperlyAdded())
            object->deleteObject();
         else
            delete object;
      return;
   }
   popup->addObject(text);
   dialog->addObject(popup);
   popup->resize(event.mousePoint, Point2I(BubbleWidth, BubbleHeight));
   root->pushDialogControl(dialog, 0);
   mouseLock();
   mDialog = dialog;
   mPopup = popup;
   mMLText = text;
   mInAction = true;
}

// A label removed with its bubble open closes it: else the bubble stays on screen for good.
void GuiBubbleTextCtrl::onRemove()
{
   if (mInAction)
      closeBubble();
   Parent::onRemove();
}

void GuiBubbleTextCtrl::closeBubble()
{
   // Cleared first, so that an onRemove arriving during the teardown does not start a second one.
   mInAction = false;
   mouseUnlock();
   if (GuiCanvas* root = getRoot())
      if (mDialog)
         root->popDialogControl(mDialog);
   // Each child is detached before the deletions, so every control is deleted by its own call
   // below.
   if (mDialog && mPopup)
      mDialog->removeObject(mPopup);
   if (mPopup && mMLText)
      mPopup->removeObject(mMLText);
   if (mMLText)
      mMLText->deleteObject();
   if (mPopup)
      mPopup->deleteObject();
   if (mDialog)
      mDialog->deleteObject();
   mDialog = nullptr;
   mPopup = nullptr;
   mMLText = nullptr;
}
