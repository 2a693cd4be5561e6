// The button family: click cycle, actions, radio groups, keys and accelerators, three-state check boxes, drawing.
#include "gui/controls/guiButtonBaseCtrl.h"

#include <cstdio>

#include "audio/audioDataBlocks.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/containers/guiDrawHelpers.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "platform/platformString.h"

// Runs one press-and-release cycle for push, toggle and radio buttons and draws their faces. A
// mouse press takes the lock and sets mDepressed, leaving and re-entering flip that flag, and the
// release calls onAction if it is still set; accelerators, click keys and performClick end in the
// same virtual onAction. There the button type decides what happens to mStateOn, and the script's
// onClick and the parent's action follow. A clicked radio button switches off the rest of its
// group by sending its siblings the group number. The drawing methods read these flags and change
// none of them.
IMPLEMENT_CONOBJECT(GuiButtonBaseCtrl);
IMPLEMENT_CONOBJECT(GuiButtonCtrl);
IMPLEMENT_CONOBJECT(GuiCheckBoxCtrl);
IMPLEMENT_CONOBJECT(GuiRadioCtrl);
IMPLEMENT_CONOBJECT(GuiBorderButtonCtrl);

namespace
{
   const EnumTable::Enums gButtonTypeEnums[] = {
      { GuiButtonBaseCtrl::ButtonTypePush, "PushButton" },
      { GuiButtonBaseCtrl::ButtonTypeCheck, "ToggleButton" },
      { GuiButtonBaseCtrl::ButtonTypeRadio, "RadioButton" },
   };
   // The 3 is the number of rows above and has to change with them.
   const EnumTable gButtonTypeTable(3, gButtonTypeEnums);

   constexpr U8 KeyReturn = 3, KeySpace = 10;

   // The modifier has to be exactly 0, so Return with Shift held is no click and goes on to the
   // parent's key handling.
   bool isClickKey(const GuiEvent& event)
   {
      return (event.keyCode == KeyReturn || event.keyCode == KeySpace) && event.modifier == 0;
   }

   // Looks the method up first, so a button whose script defines no such handler makes no call.
   void callIfDefined(SimObject* object, const char* method)
   {
      if (object->isMethod(method))
         Con::executeMethodf(object, 1, method);
   }
}

//------------------------------------------------------------------------------
// Base

GuiButtonBaseCtrl::GuiButtonBaseCtrl()
   : mButtonText(gStringTable->insert("Button")), mButtonTextID(gStringTable->insert("")), mDepressed(false),
     mHighlighted(false), mStateOn(false), mButtonType(ButtonTypePush), mRadioGroup(-1)
{
   mActive = true;
}

void GuiButtonBaseCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("text", TypeCaseString, Offset(mButtonText, GuiButtonBaseCtrl));
   addField("textID", TypeString, Offset(mButtonTextID, GuiButtonBaseCtrl));
   addField("groupNum", TypeS32, Offset(mRadioGroup, GuiButtonBaseCtrl));
   addField("buttonType", TypeEnum, Offset(mButtonType, GuiButtonBaseCtrl), 1, &gButtonTypeTable);
   endGroup("Misc");
}

bool GuiButtonBaseCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The bound variable overrides the state the button had before waking; setValue and a toggle's
   // onAction keep it current by writing "1" or "0".
   if (mConsoleVariable && *mConsoleVariable)
      mStateOn = Str::toBool(Con::getVariable(mConsoleVariable));
   // An ID that resolves replaces the caption given by the "text" field; one that does not leaves
   // that caption standing.
   if (mButtonTextID && *mButtonTextID)
      setTextID(mButtonTextID);
   return true;
}

void GuiButtonBaseCtrl::setText(const char* text)
{
   mButtonText = gStringTable->insert(text ? text : "", true);
}

// Takes the name of a script variable that holds the string's number, not the number itself. -1
// stands for not found, so an unset variable changes neither the stored name nor the caption.
void GuiButtonBaseCtrl::setTextID(const char* variableName)
{
   const S32 id = Con::getIntVariable(variableName, -1);
   if (id == -1)
      return;
   mButtonTextID = gStringTable->insert(variableName);
   setTextID(id);
}

void GuiButtonBaseCtrl::setTextID(S32 id)
{
   if (const char* text = getGuiString(id))
      setText(text);
}

const char* GuiButtonBaseCtrl::getValue()
{
   return mStateOn ? "1" : "0";
}

// Sets the state without going through onAction, so onClick does not run. Null is read as an empty
// string.
void GuiButtonBaseCtrl::setValue(const char* value)
{
   mStateOn = Str::toBool(value ? value : "");
   if (mConsoleVariable && *mConsoleVariable)
      setVariable(mStateOn ? "1" : "0");
   setUpdate();
}

void GuiButtonBaseCtrl::playDownSound()
{
   if (mProfile && mProfile->mSoundButtonDown)
      Gui::playSound(mProfile->mSoundButtonDown);
}

void GuiButtonBaseCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mActive)
      return;
   if (mProfile && mProfile->mCanKeyFocus)
      setFirstResponder();
   playDownSound();
   // The lock marks the press as this button's own: onMouseEnter and onMouseLeave test it to tell
   // a drag from a plain hover, and releaseClick lets it go.
   mouseLock();
   mDepressed = true;
   setUpdate();
}

void GuiButtonBaseCtrl::onMouseEnter(const GuiEvent& event)
{
   setUpdate();
   // Still locked means the press began here and the pointer has come back, so the button goes
   // down again and the hover sound is left out.
   if (isMouseLocked())
   {
      mDepressed = true;
      mHighlighted = true;
      return;
   }
   if (mActive && mProfile && mProfile->mSoundButtonOver)
      Gui::playSound(mProfile->mSoundButtonOver);
   mHighlighted = true;
}

void GuiButtonBaseCtrl::onMouseLeave(const GuiEvent& event)
{
   setUpdate();
   // Dragging off suspends the press: a release out here finds mDepressed false and runs no
   // action, while coming back sets it again.
   if (isMouseLocked())
      mDepressed = false;
   mHighlighted = false;
}

void GuiButtonBaseCtrl::onMouseUp(const GuiEvent& event)
{
   if (mActive)
      releaseClick();
}

// Lets the mouse go before onAction, so the action's script code does not run under the lock. It
// does not test mActive: onMouseUp does that, and three-state check boxes call this directly.
void GuiButtonBaseCtrl::releaseClick()
{
   mouseUnlock();
   setUpdate();
   if (mDepressed)
      onAction();
   mDepressed = false;
}

void GuiButtonBaseCtrl::onRightMouseUp(const GuiEvent& event)
{
   Con::executeMethodf(this, 1, "onRightClick");
   Parent::onRightMouseUp(event);
}

void GuiButtonBaseCtrl::acceleratorKeyPress(U32 index)
{
   if (!mActive)
      return;
   // acceleratorKeyRelease and onKeyUp look for this flag; a release with no press before it fires
   // nothing.
   mDepressed = true;
   if (mProfile && mProfile->mTabable)
      setFirstResponder();
}

void GuiButtonBaseCtrl::acceleratorKeyRelease(U32 index)
{
   if (!mActive)
      return;
   if (mDepressed)
   {
      mDepressed = false;
      onAction();
   }
   setUpdate();
}

bool GuiButtonBaseCtrl::onKeyDown(const GuiEvent& event)
{
   // An inactive button reports the key as handled, so the parent's handler does not get it.
   if (!mActive)
      return true;
   if (!isClickKey(event))
      return Parent::onKeyDown(event);
   // Only the sound: the button fires on the key's release while the mouse or its accelerator
   // holds it.
   playDownSound();
   return true;
}

bool GuiButtonBaseCtrl::onKeyUp(const GuiEvent& event)
{
   if (!mActive)
      return true;
   if (!isClickKey(event) || !mDepressed)
      return Parent::onKeyUp(event);
   onAction();
   return true;
}

void GuiButtonBaseCtrl::onAction()
{
   if (!mActive)
      return;
   if (mButtonType == ButtonTypeCheck)
   {
      mStateOn = !mStateOn;
      if (mConsoleVariable && *mConsoleVariable)
         setVariable(mStateOn ? "1" : "0");
   }
   else if (mButtonType == ButtonTypeRadio)
   {
      // Clicking a radio button that is already on leaves it on. With A and B in group 2 and B on,
      // clicking A sets A and sends 2; B's onMessage sees A as the sender and turns B off.
      mStateOn = true;
      messageSiblings(mRadioGroup);
   }
   setUpdate();
   // onClick may delete the button; the command then does not run.
   GuiHold hold(this);
   callIfDefined(this, "onClick");
   if (!isRemoved())
      Parent::onAction();
}

void GuiButtonBaseCtrl::onMessage(GuiControl* sender, S32 message)
{
   Parent::onMessage(sender, message);
   // The message number is the group number itself. A push or toggle button with the same groupNum
   // does not react.
   if (message == mRadioGroup && mButtonType == ButtonTypeRadio)
   {
      setUpdate();
      mStateOn = sender == this;
   }
}

// Leaves mStateOn alone on an inactive or push button, and neither runs onClick nor writes the
// bound variable.
void GuiButtonBaseCtrl::setStateOn(bool on)
{
   if (!mActive)
      return;
   if (mButtonType == ButtonTypeCheck)
      mStateOn = on;
   else if (mButtonType == ButtonTypeRadio)
   {
      // The message goes out first and the own state is written last, so the argument decides
      // whatever onMessage did. Siblings in the group go off even when it is false.
      messageSiblings(mRadioGroup);
      mStateOn = on;
   }
   setUpdate();
}

ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "() - simulates a button click from script.")
{
   // The call is virtual, so a check box runs its own override; mouse lock and down sound are
   // skipped.
   object->onAction();
}

ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3, "(string text) - sets the text of the button to the string.")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, setTextID, void, 3, 3,
              "(string id) - sets the text of the button to the localized string.")
{
   object->setTextID(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, getText, const char*, 2, 2, "() - returns the text of the button.")
{
   return object->getText();
}

ConsoleMethod(GuiButtonBaseCtrl, setStateOn, void, 3, 3,
              "(bool isStateOn) - sets the state on member and updates siblings of the same group.")
{
   object->setStateOn(Str::toBool(argv[2]));
}

//------------------------------------------------------------------------------
// Push button

GuiButtonCtrl::GuiButtonCtrl() : mThemed(false)
{
   mBounds.extent.set(140, 30);
   mButtonText = gStringTable->insert("");
}

bool GuiButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Settled once per wake: with fewer than ThemePieceCount pieces onRender falls back to the
   // plain bordered face.
   mThemed = mProfile && mProfile->constructBitmapArray() >= ThemePieceCount;
   return true;
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      renderChildControls(offset, updateRect);
      return;
   }
   const ColorI& textColor = !mActive       ? mProfile->mFontColorNA
                             : mHighlighted ? mProfile->mFontColorHL
                                            : mProfile->mFontColor;
   const RectI bounds(offset, getExtent());
   const bool down = mDepressed || mStateOn;
   if (mThemed)
   {
      // The order of the tests ranks the states: hover over down, down over inactive. A toggle
      // that is on gets set 3 under the pointer and set 2 once the pointer leaves.
      const S32 set = mHighlighted ? 3 : down ? 2 : mActive ? 1 : 4;
      renderSizableBitmapBordersFilled(bounds, set, mProfile);
   }
   else if (mProfile->mBorder)
   {
      if (down)
         renderFilledBorderColors(bounds, mProfile->mBorderColorHL, mProfile->mFillColorHL);
      else
         renderFilledBorderColors(bounds, mProfile->mBorderColor, mProfile->mFillColor);
   }
   dgl::setBitmapModulation(GuiDraw::toColorF(textColor));
   // Only a held button shifts its caption by a pixel; a toggle that is merely on keeps it in
   // place.
   renderJustifiedText(mDepressed ? offset + Point2I(1, 1) : offset, getExtent(), mButtonText);
   dgl::clearBitmapModulation();
   renderChildControls(offset, updateRect);
}

//------------------------------------------------------------------------------
// Check box and radio

GuiCheckBoxCtrl::GuiCheckBoxCtrl() : mUseInactiveState(false)
{
   mBounds.extent.set(140, 30);
   mButtonType = ButtonTypeCheck;
   mStateOn = false;
}

void GuiCheckBoxCtrl::declareFields()
{
   Parent::declareFields();
   addField("useInactiveState", TypeBool, Offset(mUseInactiveState, GuiCheckBoxCtrl));
}

bool GuiCheckBoxCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mProfile)
      mProfile->constructBitmapArray();
   return true;
}

// The results "-1", "0" and "1" are the same numbers that setStateOn takes, so a value read here
// can be passed back.
const char* GuiCheckBoxCtrl::getValue()
{
   if (mUseInactiveState && !mActive)
      return "-1";
   return Parent::getValue();
}

void GuiCheckBoxCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mUseInactiveState)
   {
      Parent::onMouseDown(event);
      return;
   }
   // Three-state boxes take clicks while inactive: inactive is one of their states.
   const bool active = mActive;
   // The parent returns at once on an inactive control, so the flag is raised just for this call
   // and then put back. The real change of state waits for onAction on release.
   mActive = true;
   Parent::onMouseDown(event);
   mActive = active;
}

void GuiCheckBoxCtrl::onMouseUp(const GuiEvent& event)
{
   if (mUseInactiveState)
      releaseClick();
   else
      Parent::onMouseUp(event);
}

void GuiCheckBoxCtrl::onAction()
{
   if (!mUseInactiveState)
   {
      Parent::onAction();
      return;
   }
   if (mButtonType == ButtonTypeCheck)
   {
      // Clicks step from inactive to on, to off and back to inactive. Going inactive leaves
      // mStateOn false from the step before, so the variable receives "1", "0", "0" over those
      // three clicks, and only getValue tells off from inactive.
      if (!mActive)
      {
         setActive(true);
         mStateOn = true;
      }
      else if (mStateOn)
         mStateOn = false;
      else
         setActive(false);
      if (mConsoleVariable && *mConsoleVariable)
         setVariable(mStateOn ? "1" : "0");
      if (mConsoleCommand && *mConsoleCommand)
         evaluateWithThisControl(mConsoleCommand);
   }
   setUpdate();
   callIfDefined(this, "onClick");
}

void GuiCheckBoxCtrl::setStateOn(S32 value)
{
   // With two states any nonzero value means on, -1 included.
   if (!mUseInactiveState)
   {
      Parent::setStateOn(value != 0);
      return;
   }
   // The active flag goes first because the parent ignores an inactive control. So 1 gives active
   // and on, 0 active and off, and -1 goes inactive with mStateOn untouched.
   setActive(value >= 0);
   Parent::setStateOn(value > 0);
}

void GuiCheckBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      renderChildControls(offset, updateRect);
      return;
   }
   const ColorI& textColor = mHighlighted ? mProfile->mFontColorHL : mProfile->mFontColor;
   dgl::clearBitmapModulation();
   const Vector<RectI>& r = mProfile->mBitmapArrayRects;
   S32 captionX = offset.x;
   if (r.size() >= 4 && mProfile->mTextureHandle)
   {
      // Pieces 0 and 1 are off and on, 2 and 3 the same while pressed, and an inactive box shares
      // piece 2. The highest index is 3, hence the test for four pieces.
      const S32 index = !mActive ? 2 : S32(mStateOn ? 1 : 0) + (mDepressed ? 2 : 0);
      // Centres the box on the control's height: 30 high with a 14 high piece starts 8 down.
      const S32 y = offset.y + (getExtent().y - r[0].extent.y) / 2;
      dgl::drawBitmapRegion(mProfile->mTextureHandle, Point2I(offset.x, y), r[index]);
      captionX = offset.x + r[0].extent.x + 2;
   }
   if (mButtonText && *mButtonText)
   {
      dgl::setBitmapModulation(GuiDraw::toColorF(textColor));
      renderJustifiedText(Point2I(captionX, offset.y), Point2I(getExtent().x - getExtent().y, getExtent().y),
                          mButtonText);
      dgl::clearBitmapModulation();
   }
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiCheckBoxCtrl, setStateOn, void, 3, 3, "(state)")
{
   S32 value;
   // The two words are matched in any case; everything else is parsed as an integer, which lets
   // scripts pass -1.
   if (Str::compareNoCase(argv[2], "true") == 0)
      value = 1;
   else if (Str::compareNoCase(argv[2], "false") == 0)
      value = 0;
   else
      value = S32(Str::toInt(argv[2]));
   object->setStateOn(value);
}

GuiRadioCtrl::GuiRadioCtrl()
{
   // Runs after the check box constructor and replaces the toggle type set there.
   mButtonType = ButtonTypeRadio;
}

//------------------------------------------------------------------------------
// Border button

void GuiBorderButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile && mActive)
   {
      const ColorI& color = mProfile->mFontColorHL;
      const Point2I& extent = getExtent();
      // The three outlines nest without touching the same pixels: on a 100 by 40 control the
      // pressed pair measures 100 by 40 and 98 by 38, and the hover outline 96 by 36.
      if (mHighlighted)
         dgl::drawRect(RectI(offset + Point2I(2, 2), extent - Point2I(4, 4)), color);
      if (mStateOn || mDepressed)
      {
         dgl::drawRect(RectI(offset, extent), color);
         dgl::drawRect(RectI(offset + Point2I(1, 1), extent - Point2I(2, 2)), color);
      }
   }
   renderChildControls(offset, updateRect);
}
