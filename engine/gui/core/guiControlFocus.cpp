// Keyboard focus of controls: first-responder pointers, tab order, key bubbling, accelerators, the action.
#include "console/core/console.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "gui/core/guiHooks.h"
#include "platform/platformString.h"

namespace
{
   // The tab searches keep these between their recursive calls; each top call resets its own.
   GuiControl* gLastSeen = nullptr; // findLastTabable, findPrevTabable
   GuiControl* gPassed = nullptr;   // findNextTabable: set once the current responder was passed

   // A control without a profile is skipped by the tab searches instead of being read through a
   // null pointer.
   bool tabs(const GuiControlProfile* profile)
   {
      return profile && profile->mTabable;
   }

   // Gives null for a member that is not a control, so each loop below tests the result before it
   // recurses.
   GuiControl* focusChildAt(GuiControl* control, U32 index)
   {
      return dynamic_cast<GuiControl*>(control->at(index));
   }
}

// Children are searched before the control itself, so a tabable panel with a tabable child answers
// with the child. Each level on the way back up records the answer as its first responder; a level
// that finds nothing keeps the pointer it had.
GuiControl* GuiControl::findFirstTabable()
{
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = focusChildAt(this, i);
      if (!child)
         continue;
      if (GuiControl* found = child->findFirstTabable())
      {
         mFirstResponder = found;
         return found;
      }
   }
   return tabs(mProfile) && mAwake && mVisible ? this : nullptr;
}

// Walks parents before children in member order and lets each tabable control overwrite gLastSeen,
// so the one visited last wins. Recursive calls must pass false, or the reset would lose what
// earlier siblings found.
GuiControl* GuiControl::findLastTabable(bool firstCall)
{
   if (firstCall)
      gLastSeen = nullptr;
   if (tabs(mProfile))
      gLastSeen = this;
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = focusChildAt(this, i))
         child->findLastTabable(false);
   mFirstResponder = gLastSeen;
   return gLastSeen;
}

// Walks parents before children. Meeting curResponder sets gPassed, and the next control that can
// take the tab is the answer. With siblings A, B and C and A current, A's own children are tried
// first, then B. Null means that nothing follows the current one.
GuiControl* GuiControl::findNextTabable(GuiControl* curResponder, bool firstCall)
{
   if (firstCall)
      gPassed = nullptr;
   if (curResponder == this)
      gPassed = this;
   else if (gPassed && tabs(mProfile) && mAwake && mVisible && mActive)
      return this;

   GuiControl* answer = nullptr;
   for (U32 i = 0; i < size() && !answer; i++)
      if (GuiControl* child = focusChildAt(this, i))
         answer = child->findNextTabable(curResponder, false);
   // Written at each level the search unwinds through, so a branch searched without success ends
   // with a null pointer.
   mFirstResponder = answer;
   return answer;
}

// The same walk as findNextTabable, but it remembers the latest candidate and returns it on
// reaching curResponder. With A, B and C and C current, gLastSeen is B by then. Null means that
// curResponder came first or is not in this tree.
GuiControl* GuiControl::findPrevTabable(GuiControl* curResponder, bool firstCall)
{
   if (firstCall)
      gLastSeen = nullptr;
   // Tested before gLastSeen is updated, otherwise the current control would be returned as its
   // own predecessor.
   if (curResponder == this)
      return gLastSeen;
   if (tabs(mProfile) && mAwake && mVisible && mActive)
      gLastSeen = this;

   GuiControl* answer = nullptr;
   for (U32 i = 0; i < size() && !answer; i++)
      if (GuiControl* child = focusChildAt(this, i))
         answer = child->findPrevTabable(curResponder, false);
   mFirstResponder = answer;
   return answer;
}

// Climbs from the candidate instead of searching down, so the cost is the depth of the tree. Null
// gives false.
bool GuiControl::controlIsChild(GuiControl* child)
{
   for (GuiControl* control = child; control; control = control->getParent())
      if (control == this)
         return true;
   return false;
}

void GuiControl::setFirstResponder()
{
   if (!mAwake || !mVisible || !mProfile || !mProfile->mCanKeyFocus)
      return;
   GuiControl* parent = getParent();
   if (!parent)
      return;
   // Starts at the parent: the pointers that name this control belong to its ancestors, and its
   // own pointer is left alone.
   parent->setFirstResponder(this);
   setUpdate();
}

bool GuiControl::setFirstResponder(GuiControl* firstResponder)
{
   // A control that cannot take key focus, or null, leaves this level's pointer unchanged, yet the
   // call still goes on to the parent.
   if (firstResponder && firstResponder->mProfile && firstResponder->mProfile->mCanKeyFocus)
      mFirstResponder = firstResponder;
   GuiControl* parent = getParent();
   return parent ? parent->setFirstResponder(firstResponder) : false;
}

void GuiControl::makeFirstResponder(bool value)
{
   if (value)
      setFirstResponder();
   else
      clearFirstResponder();
}

bool GuiControl::isFirstResponder()
{
   GuiCanvas* root = getRoot();
   // Only the canvas's pointer decides; an ancestor further down may still name a control that has
   // lost the focus.
   return root && root->getFirstResponder() == this;
}

void GuiControl::clearFirstResponder()
{
   // Stops at the first ancestor that names another control, so focus already given elsewhere
   // above that point is kept.
   for (GuiControl* parent = getParent(); parent && parent->mFirstResponder == this; parent = parent->getParent())
      parent->mFirstResponder = nullptr;
}

void GuiControl::onLoseFirstResponder()
{
   setUpdate();
}

void GuiControl::buildAcceleratorMap()
{
   addAcceleratorKey();
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = focusChildAt(this, i))
         child->buildAcceleratorMap();
}

void GuiControl::addAcceleratorKey()
{
   if (!mAcceleratorKey || !*mAcceleratorKey)
      return;
   const GuiHooks& hooks = Gui::getHooks();
   U32 keyCode = 0, modifiers = 0;
   // The key parser is a hook that may be unset. Without it, or when it rejects the text, no
   // accelerator is registered.
   if (!hooks.parseKeyDescription || !hooks.parseKeyDescription(mAcceleratorKey, keyCode, modifiers))
      return;
   if (GuiCanvas* root = getRoot())
      root->addAcceleratorKey(this, 0, keyCode, modifiers);
}

void GuiControl::acceleratorKeyPress(U32 index)
{
   onAction();
}

// The base handler consumes nothing: the key climbs the parents until an override handles it, and
// false at the top means nobody did.
bool GuiControl::onKeyDown(const GuiEvent& event)
{
   GuiControl* parent = getParent();
   return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyUp(const GuiEvent& event)
{
   GuiControl* parent = getParent();
   return parent ? parent->onKeyUp(event) : false;
}

bool GuiControl::onKeyRepeat(const GuiEvent& event)
{
   // A virtual call, so an override of onKeyDown receives repeats too unless onKeyRepeat is
   // overridden as well.
   return onKeyDown(event);
}

void GuiControl::evaluateWithThisControl(const char* script)
{
   char id[16];
   Str::format(id, sizeof(id), "%u", getId());
   // One global serves all controls, so a script that sets off another control's action finds that
   // control's id here afterwards.
   Con::setVariable("$ThisControl", id);
   Con::evaluate(script, false);
}

void GuiControl::onAction()
{
   if (!mActive)
      return;
   // The script may delete this control; the hold keeps its memory valid until this method
   // returns.
   GuiHold hold(this);
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
   else
      Con::executeMethodf(this, 1, "onAction");
}
