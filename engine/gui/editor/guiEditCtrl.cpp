// The GUI editor: selection, moving and sizing by mouse, alignment, order, deletion and the selection file.
//
// Selection file (object text, run with exec to load it):
//   | part                          | meaning                                                  |
//   |-------------------------------|----------------------------------------------------------|
//   | new SimSet(guiClipboard) {    | the one set the loader looks for by name                 |
//   |    <empty line>               |                                                          |
//   |    new <Class>(<name>) { ... };| each selected control with its fields and children      |
//   | };                            | end of the set                                           |
// Loading runs the file with exec; the set is deleted after its GuiControl members have been moved
// into the container being edited.
#include "gui/editor/guiEditCtrl.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiEditCtrl);

// Both globals are set in onWake and reset in onSleep; onRemove resets them only when this editor
// is the current one.
GuiEditCtrl* currentGuiEditor = nullptr;
bool guiEditorActive = false;

namespace
{
   /// A point is near a handle coordinate within this many pixels either way.
   constexpr S32 HandleReach = 3;
   /// A shift-drag stays on one axis while the pointer is within this many pixels of the press.
   constexpr S32 AxisLockReach = 9;
   constexpr U8 ShiftBits = ModShift;
   constexpr U8 ControlBits = ModCtrl;

   // Indexed by the same numbers as mCursors, so the order must match the cursor constants that
   // getCursor uses.
   const char* const CursorNames[] = { "DefaultCursor", "LeftRightCursor", "UpDownCursor",
                                       "NWSECursor",    "NESWCursor",      "MoveCursor" };

   // The reach is inclusive: a handle at 100 accepts 97 to 103.
   bool near(S32 a, S32 b)
   {
      return std::abs(a - b) <= HandleReach;
   }

   // Gives null both for an unknown name and for an object that is not a GuiControl, so callers
   // need one test.
   GuiControl* findControl(const char* name)
   {
      return dynamic_cast<GuiControl*>(Sim::findObject(name));
   }

   /// Safe pointers to a list of controls, for loops whose script callbacks may delete them.
   std::vector<SimObjectPtr<GuiControl>> guardList(const Vector<GuiControl*>& controls)
   {
      // The list is also a snapshot: a callback that adds to or erases from the source list does
      // not disturb the caller's loop.
      std::vector<SimObjectPtr<GuiControl>> list;
      list.reserve(controls.size());
      for (GuiControl* control : controls)
         list.emplace_back(control);
      return list;
   }

   // Direct children only; members that are not controls are skipped. The result holds plain
   // pointers, so callers that run callbacks wrap it in guardList.
   Vector<GuiControl*> childControls(GuiControl* set)
   {
      Vector<GuiControl*> children;
      for (SimObject* object : *set)
         if (GuiControl* child = dynamic_cast<GuiControl*>(object))
            children.push_back(child);
      return children;
   }
}

GuiEditCtrl::GuiEditCtrl()
   : mCurrentAddSet(nullptr), mRootControl(nullptr), mLastMousePoint(0, 0), mBandAnchor(0, 0), mDragStartPoint(-1, -1),
     mDragMode(DragNone), mSizingEdges(0)
{
   // Editing starts switched on. The cursors stay null until findCursors looks them up.
   mActive = true;
   for (GuiCursor*& cursor : mCursors)
      cursor = nullptr;
}

GuiEditCtrl::~GuiEditCtrl() = default;

// The globals are dropped here so that they do not go on pointing at a removed editor. If another
// editor has woken since, they are its own and stay.
void GuiEditCtrl::onRemove()
{
   if (currentGuiEditor == this)
   {
      currentGuiEditor = nullptr;
      guiEditorActive = false;
   }
   Parent::onRemove();
}

//------------------------------------------------------------------------------
// Held pointers

bool GuiEditCtrl::holds(GuiControl* control) const
{
   // The three roles in which the editor keeps a raw pointer to a control. watch and letGo ask
   // this so that a control with several roles has one delete notification between them.
   return control == mRootControl || control == mCurrentAddSet || isSelected(control);
}

// Call this before storing the new pointer: once it is stored, holds returns true and the
// notification would never be requested. The editor does not watch itself.
void GuiEditCtrl::watch(GuiControl* control)
{
   if (control && control != this && !holds(control))
      deleteNotify(control);
}

// The mirror of watch: call it after the pointer has been cleared or replaced. A control that is
// both root and add set then keeps its notification when just the add set moves elsewhere.
void GuiEditCtrl::letGo(GuiControl* control)
{
   if (control && control != this && !holds(control))
      clearNotify(control);
}

void GuiEditCtrl::onWatchedObjectDeleted(SimObject* object)
{
   Parent::onWatchedObjectDeleted(object);
   if (object == mRootControl)
      mRootControl = nullptr;
   if (object == mCurrentAddSet)
      mCurrentAddSet = nullptr;
   // Walking backwards keeps an erase from shifting entries not yet visited, and catches a control
   // listed twice. The start position at the same index goes too, so that mDragStartPositions
   // stays parallel to mSelection during a drag.
   for (U32 i = mSelection.size(); i > 0; i--)
      if (mSelection[i - 1] == object)
      {
         mSelection.erase(i - 1);
         if (i - 1 < mDragStartPositions.size())
            mDragStartPositions.erase(i - 1);
      }
}

// Changes the container without a callback and without touching the selection; callers that want
// the selection emptied do so themselves. The order is watch, store, let go, as holds requires.
void GuiEditCtrl::setAddSet(GuiControl* control)
{
   if (control == mCurrentAddSet)
      return;
   GuiControl* old = mCurrentAddSet;
   watch(control);
   mCurrentAddSet = control;
   letGo(old);
}

// Tests neither for a lock nor for an earlier entry, and sends no callback; that is left to the
// callers.
void GuiEditCtrl::appendSelected(GuiControl* control)
{
   watch(control);
   mSelection.push_back(control);
}

void GuiEditCtrl::emptySelection()
{
   // The list is emptied before letGo runs, because holds would otherwise still find each control
   // selected and keep its notification.
   Vector<GuiControl*> old = mSelection;
   mSelection.clear();
   for (GuiControl* control : old)
      letGo(control);
}

// The id is passed as decimal text; 16 bytes are enough for a 32-bit number, which has at most 10
// digits. The script may delete the control or remove the editor, so callers that go on afterwards
// need safe pointers and an isRemoved test.
void GuiEditCtrl::reportControl(const char* callback, GuiControl* control)
{
   char id[16];
   std::snprintf(id, sizeof(id), "%u", control->getId());
   Con::executef(this, callback, id);
}

// The callback runs first, while the old selection can still be read through getSelected, and it
// runs even when nothing is selected. Whatever the script selects meanwhile is dropped as well.
void GuiEditCtrl::clearWithCallback()
{
   Con::executef(this, "onClearSelected");
   emptySelection();
}

//------------------------------------------------------------------------------
// Script-driven operations

void GuiEditCtrl::setRoot(GuiControl* root)
{
   // The new root also becomes the add set, and both are in place before the clear callback runs,
   // so the script already sees the new state. With a null root the active mouse handlers return
   // early.
   GuiHold hold(this);
   GuiControl* old = mRootControl;
   watch(root);
   mRootControl = root;
   letGo(old);
   setAddSet(root);
   clearWithCallback();
}

// Both directions clear the selection. Switching on while awake also forgets the add set; the next
// mouse press, new control or loaded selection falls back to the root.
void GuiEditCtrl::setEditing(bool on)
{
   GuiHold hold(this);
   mActive = on;
   clearWithCallback();
   if (on && mAwake)
      setAddSet(nullptr);
}

void GuiEditCtrl::setCurrentAddSet(GuiControl* control)
{
   if (control == mCurrentAddSet)
      return;
   GuiHold hold(this);
   // The container changes after the callback, so the script still sees the old one. If the script
   // deletes the control, the safe pointer is null and the editor is left without an add set.
   SimObjectPtr<GuiControl> target(control);
   clearWithCallback();
   if (!isRemoved())
      setAddSet(target);
}

// Makes the control's parent the add set and the control the whole selection. The root instead
// becomes the add set with nothing selected. A locked control still moves the add set but is not
// selected. Unlike selectControl, this sends no onAddSelected.
void GuiEditCtrl::select(GuiControl* control)
{
   if (!control)
      return;
   GuiHold hold(this);
   SimObjectPtr<GuiControl> target(control);
   if (control == mRootControl)
   {
      setAddSet(control);
      clearWithCallback();
      return;
   }
   clearWithCallback();
   if (!target || isRemoved())
      return;
   setAddSet(target->getParent());
   if (!target->isLocked())
      appendSelected(target);
}

// Unlike select, this leaves the add set where it is unless the control is the root, and reports
// the selected control to the script.
void GuiEditCtrl::selectControl(GuiControl* control)
{
   if (!control)
      return;
   GuiHold hold(this);
   SimObjectPtr<GuiControl> target(control);
   clearWithCallback();
   if (!target || isRemoved())
      return;
   if (target == mRootControl)
      setAddSet(target);
   else if (!target->isLocked())
   {
      appendSelected(target);
      reportControl("onAddSelected", target);
   }
}

// Puts the control into the add set, or into the root when there is none, and then makes it the
// sole selection. A locked control is added but not selected.
void GuiEditCtrl::addNewCtrl(GuiControl* control)
{
   if (!mRootControl || !control)
      return;
   GuiHold hold(this);
   if (!mCurrentAddSet)
      setAddSet(mRootControl);
   // The control and the editor are tested after the insertion and again after the clear callback,
   // since either step may run script that deletes them.
   SimObjectPtr<GuiControl> target(control);
   mCurrentAddSet->addObject(control);
   if (!target || isRemoved())
      return;
   clearWithCallback();
   if (target && !isRemoved() && !target->isLocked())
   {
      appendSelected(target);
      reportControl("onAddSelected", target);
   }
}

void GuiEditCtrl::selectAll()
{
   if (!mCurrentAddSet)
      return;
   GuiHold hold(this);
   clearWithCallback();
   // The callback may have deleted the add set, in which case onWatchedObjectDeleted has set it to
   // null. The children are listed after this point, so changes made by the script are taken into
   // account.
   if (!mCurrentAddSet || isRemoved())
      return;
   for (const SimObjectPtr<GuiControl>& child : guardList(childControls(mCurrentAddSet)))
   {
      if (isRemoved())
         return;
      // A callback for an earlier child may have deleted this one.
      if (child && !child->isLocked())
      {
         appendSelected(child);
         reportControl("onAddSelected", child);
      }
   }
}

// Adds without a callback, a lock test or a change of add set, and the same control can be listed
// twice.
void GuiEditCtrl::addSelection(GuiControl* control)
{
   if (control)
      appendSelected(control);
}

void GuiEditCtrl::removeSelection(GuiControl* control)
{
   for (U32 i = 0; i < mSelection.size(); i++)
      if (mSelection[i] == control)
      {
         // Erased before letGo, so that holds no longer counts this entry. Only the first match
         // goes; if the control is listed again, it stays watched.
         mSelection.erase(i);
         letGo(control);
         return;
      }
}

void GuiEditCtrl::clearSelection()
{
   emptySelection();
}

bool GuiEditCtrl::isSelected(GuiControl* control) const
{
   for (GuiControl* selected : mSelection)
      if (selected == control)
         return true;
   return false;
}

void GuiEditCtrl::moveSelection(S32 dx, S32 dy)
{
   GuiHold hold(this);
   for (const SimObjectPtr<GuiControl>& control : guardList(mSelection))
      if (control)
      {
         // A script's delta may reach the S32 limits: the sum is taken in 64 bits.
         const Point2I at = control->getPosition();
         control->resize(Point2I(Gui::clampCoordinate(S64(at.x) + dx), Gui::clampCoordinate(S64(at.y) + dy)),
                         control->getExtent());
      }
   // The selection is read afresh, since resizing may have run script that changed it. With
   // several controls selected no callback is sent.
   if (!isRemoved() && mSelection.size() == 1)
      reportControl("onSelect", mSelection[0]);
}

// Modes 0 to 4 align to the group's bounds: left, centre across, right, top, bottom. Mode 5 spaces
// the controls evenly down and mode 6 across. Fewer than two controls or another mode does
// nothing.
void GuiEditCtrl::justify(S32 mode)
{
   const U32 count = mSelection.size();
   if (count < 2 || mode < 0 || mode > 6)
      return;
   GuiHold hold(this);
   // The starting values are extremes that the controls' own bounds replace. Edges and totals are
   // kept in 64 bits, so adding an extent to a position cannot overflow.
   S64 left = Gui::MaxCoordinate, top = Gui::MaxCoordinate, rightBound = -S64(Gui::MaxCoordinate) * 3;
   S64 bottomBound = rightBound, widths = 0, heights = 0;
   for (GuiControl* control : mSelection)
   {
      const RectI& bounds = control->getBounds();
      left = getMin(left, S64(bounds.point.x));
      top = getMin(top, S64(bounds.point.y));
      rightBound = getMax(rightBound, S64(bounds.point.x) + bounds.extent.x);
      bottomBound = getMax(bottomBound, S64(bounds.point.y) + bounds.extent.y);
      widths += bounds.extent.x;
      heights += bounds.extent.y;
   }

   // Bounds and totals are complete before the first resize, so moving one control does not shift
   // the target of the next.
   std::vector<SimObjectPtr<GuiControl>> controls = guardList(mSelection);
   if (mode <= 4)
   {
      for (const SimObjectPtr<GuiControl>& control : controls)
      {
         if (!control)
            continue;
         Point2I position = control->getPosition();
         const Point2I extent = control->getExtent();
         switch (mode)
         {
            case 0:
               position.x = S32(left);
               break;
            case 1:
               // Halves the space left over, rounding down: with bounds 10 to 110 and a width of
               // 31, 69 pixels are left, so the control goes to 10 + 34 = 44.
               position.x = S32(left + ((rightBound - left - extent.x) >> 1));
               break;
            // The right and bottom bounds are one past the group's last pixel, and the control's
            // last pixel goes one further, on the bound itself.
            case 2:
               // With a bound of 110 and a width of 30 the control starts at 81 and covers 81 to
               // 110.
               position.x = Gui::clampCoordinate(rightBound - extent.x + 1);
               break;
            case 3:
               position.y = S32(top);
               break;
            default:
               position.y = Gui::clampCoordinate(bottomBound - extent.y + 1);
               break;
         }
         control->resize(position, extent);
      }
      return;
   }

   // Even spacing: ordered by the position on the axis (stable), then laid out from the first.
   const bool vertical = mode == 5;
   std::vector<SimObjectPtr<GuiControl>> order;
   for (const SimObjectPtr<GuiControl>& control : controls)
   {
      const S32 at = vertical ? control->getPosition().y : control->getPosition().x;
      auto place = order.begin();
      // Steps past equal positions too, which is what keeps ties in selection order.
      while (place != order.end() && (vertical ? (*place)->getPosition().y : (*place)->getPosition().x) <= at)
         ++place;
      order.insert(place, control);
   }
   // The free space is shared among the count - 1 gaps. Three controls 20 wide between 0 and 100
   // leave 40, so the gap is 20 and they start at 0, 40 and 80. The division drops a remainder, so
   // the last control may end a few pixels short of the bound. When the controls need more room
   // than there is, the gap is negative and they overlap evenly.
   const S64 span = vertical ? bottomBound - top - heights : rightBound - left - widths;
   const S64 gap = span / S64(count - 1);
   S64 at = vertical ? top : left;
   for (const SimObjectPtr<GuiControl>& control : order)
   {
      // A control deleted meanwhile takes up no place: the running position does not advance for
      // it.
      if (!control)
         continue;
      const Point2I extent = control->getExtent();
      Point2I position = control->getPosition();
      if (vertical)
         position.y = Gui::clampCoordinate(at);
      else
         position.x = Gui::clampCoordinate(at);
      control->resize(position, extent);
      at += (vertical ? extent.y : extent.x) + gap;
   }
}

// Acts on exactly one selected control; with none, several or no add set the order stays as it is.
void GuiEditCtrl::bringToFront()
{
   if (mSelection.size() != 1 || !mCurrentAddSet)
      return;
   mCurrentAddSet->reOrder(mSelection[0], nullptr);
}

void GuiEditCtrl::pushToBack()
{
   // The size test keeps first() from being asked of an empty set.
   if (mSelection.size() != 1 || !mCurrentAddSet || mCurrentAddSet->size() == 0)
      return;
   mCurrentAddSet->reOrder(mSelection[0], mCurrentAddSet->first());
}

void GuiEditCtrl::deleteSelection()
{
   GuiHold hold(this);
   // A control whose ancestor is selected goes with that ancestor.
   Vector<GuiControl*> doomed;
   for (GuiControl* control : mSelection)
   {
      bool underSelected = false;
      // Climbs the whole parent chain, so a selected grandparent counts as well as a selected
      // parent.
      for (GuiControl* parent = control->getParent(); parent && !underSelected; parent = parent->getParent())
         underSelected = isSelected(parent);
      // addSelection can list a control twice, so it is entered here once.
      bool listed = false;
      for (GuiControl* other : doomed)
         listed = listed || other == control;
      if (!underSelected && !listed)
         doomed.push_back(control);
   }
   std::vector<SimObjectPtr<GuiControl>> targets = guardList(doomed);
   // The selection is emptied before the first deletion, so script that runs during the deletions
   // does not find doomed controls in it.
   emptySelection();
   // Deleting an earlier control may already have deleted this one or begun to, hence both tests.
   for (const SimObjectPtr<GuiControl>& control : targets)
      if (control && !control->isDeleted())
         control->deleteObject();
}

//------------------------------------------------------------------------------
// Selection file

bool GuiEditCtrl::saveSelection(const char* fileName)
{
   // Returns before the file is opened, so saving an empty selection leaves an existing file as it
   // was.
   if (mSelection.empty())
      return false;
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, fileName))
      return false;
   // A SimSet refers to its members without owning them: filling it leaves the controls in their
   // parents, and deleting it leaves them alive.
   SimSet* clipboard = new SimSet;
   if (!clipboard->registerObject())
   {
      // A set that failed to register is freed with plain delete; once registered it has to go
      // through deleteObject.
      delete clipboard;
      stream.close();
      return false;
   }
   Sim::getRootGroup()->addObject(clipboard);
   // The name is written out with the set and is what loadSelection looks up after running the
   // file.
   clipboard->assignName("guiClipboard");
   for (GuiControl* control : mSelection)
      clipboard->addObject(control);
   clipboard->write(stream, 0);
   clipboard->deleteObject();
   // Read after the write and before the close, so a write error reaches the caller as false.
   const bool written = stream.getStatus() == Stream::StreamOk;
   stream.close();
   return written;
}

// Returns true once the clipboard set has been found, even if it was empty or its members were
// left out.
bool GuiEditCtrl::loadSelection(const char* fileName)
{
   if (!mRootControl)
      return false;
   GuiHold hold(this);
   if (!mCurrentAddSet)
      setAddSet(mRootControl);

   // exec itself runs only files inside the game tree.
   Con::executef("exec", fileName);
   // The file is script and may have changed anything, so the editor, the root and the add set are
   // all checked again.
   if (isRemoved() || !mRootControl)
      return false;
   if (!mCurrentAddSet)
      setAddSet(mRootControl);

   // The cast also rejects an object of that name that is not a set.
   SimSet* clipboard = dynamic_cast<SimSet*>(Sim::findObject("guiClipboard"));
   if (!clipboard)
      return false;
   SimObjectPtr<SimSet> set(clipboard);
   if (clipboard->size() > 0)
   {
      // The members are copied out first, so the set is not being iterated while callbacks run and
      // controls move to their new parent.
      Vector<GuiControl*> members;
      for (SimObject* object : *clipboard)
         if (GuiControl* control = dynamic_cast<GuiControl*>(object))
            members.push_back(control);
      clearWithCallback();
      for (const SimObjectPtr<GuiControl>& control : guardList(members))
      {
         // Leaves the loop rather than the method, so that the set is still deleted below.
         if (isRemoved() || !mCurrentAddSet)
            break;
         if (!control)
            continue;
         // The container being edited, an ancestor of it or the editor's own chain would move into
         // itself and cut the tree into a loop: left out.
         if (control->controlIsChild(mCurrentAddSet) || control->controlIsChild(this))
            continue;
         mCurrentAddSet->addObject(control);
         // The control is in its new parent by now, but it is selected only if it and the editor
         // survived the move.
         if (!control || isRemoved())
            continue;
         appendSelected(control);
         reportControl("onAddSelected", control);
      }
   }
   // A set left behind would still carry the name that the next load looks up.
   if (set && !set->isDeleted())
      set->deleteObject();
   return true;
}

// Writes the ids in selection order, each followed by a space, the last one included: 12 and 345
// give 12, space, 345, space. The text is null-terminated whenever size is above zero.
void GuiEditCtrl::writeSelectedIds(char* buffer, U32 size) const
{
   if (size == 0)
      return;
   U32 used = 0;
   buffer[0] = 0;
   for (GuiControl* control : mSelection)
   {
      char id[16];
      const S32 length = std::snprintf(id, sizeof(id), "%u ", control->getId());
      // Stops at the first id that does not fit whole with its terminator. With 120 of 128 bytes
      // used, a piece of 7 characters fits and one of 8 does not.
      if (length <= 0 || used + U32(length) >= size)
         break;
      // The extra byte carries the terminator, which the next id then overwrites.
      Memory::copy(buffer + used, id, U32(length) + 1);
      used += U32(length);
   }
}

//------------------------------------------------------------------------------
// Geometry

RectI GuiEditCtrl::getBandRect() const
{
   // The drag may go in any direction, so the smaller coordinate is the origin. The 1 counts both
   // end pixels: an anchor at 10 and a pointer at 4 give x 4 and width 7.
   const S32 x = getMin(mBandAnchor.x, mLastMousePoint.x);
   const S32 y = getMin(mBandAnchor.y, mLastMousePoint.y);
   return RectI(x, y, getMax(mBandAnchor.x, mLastMousePoint.x) - x + 1,
                getMax(mBandAnchor.y, mLastMousePoint.y) - y + 1);
}

// Tests the eight handles, not the edge lines between them, and returns the edges to move, or 0.
// The first match wins, so on a tiny control the top-left corner takes precedence: with left 0,
// right 3 and top 0, the point (2, 0) gives left and top.
S32 GuiEditCtrl::hitHandle(const Point2I& point, const RectI& rect)
{
   // Right and bottom are the last pixels inside the rectangle, the same positions at which
   // drawHandles puts its squares.
   const S32 left = rect.point.x, right = rect.point.x + rect.extent.x - 1;
   const S32 top = rect.point.y, bottom = rect.point.y + rect.extent.y - 1;
   const S32 centreX = (left + right) >> 1, centreY = (top + bottom) >> 1;
   if (near(point.x, left) && near(point.y, top))
      return EdgeLeft | EdgeTop;
   if (near(point.x, centreX) && near(point.y, top))
      return EdgeTop;
   if (near(point.x, right) && near(point.y, top))
      return EdgeRight | EdgeTop;
   if (near(point.x, left) && near(point.y, bottom))
      return EdgeLeft | EdgeBottom;
   if (near(point.x, centreX) && near(point.y, bottom))
      return EdgeBottom;
   if (near(point.x, right) && near(point.y, bottom))
      return EdgeRight | EdgeBottom;
   if (near(point.x, left) && near(point.y, centreY))
      return EdgeLeft;
   if (near(point.x, right) && near(point.y, centreY))
      return EdgeRight;
   return 0;
}

// Goes through global coordinates, so the control may sit at any depth below the root.
RectI GuiEditCtrl::editorRect(GuiControl* control) const
{
   return RectI(toEditor(control->localToGlobalCoord(Point2I(0, 0))), control->getExtent());
}

// Uses the root without a test; callers make sure that it is set.
GuiControl* GuiEditCtrl::hitControl(const Point2I& canvasPoint, S32 layer)
{
   return mRootControl->findHitControl(mRootControl->globalToLocalCoord(canvasPoint), layer);
}

bool GuiEditCtrl::findCursors()
{
   // Cursors still missing are looked up again on the next call, so script may create them late.
   // The loop does not stop at a missing one, so those found are kept.
   bool all = true;
   for (S32 i = 0; i < CursorCount; i++)
   {
      if (!mCursors[i])
         mCursors[i] = dynamic_cast<GuiCursor*>(Sim::findObject(CursorNames[i]));
      all = all && mCursors[i];
   }
   return all;
}

//------------------------------------------------------------------------------
// Events

void GuiEditCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   showCursor = true;
   // Without exactly one selected control and the full set of cursors, the caller's cursor is left
   // untouched.
   if (mSelection.size() != 1 || !findCursors())
      return;
   // While sizing, the edges fixed at the press decide, so the shape does not change when the
   // pointer leaves the handle, as it does once the minimum extent is reached.
   const S32 edges =
      mDragMode == DragSize ? mSizingEdges : hitHandle(toEditor(lastEvent.mousePoint), editorRect(mSelection[0]));
   switch (edges)
   {
      case EdgeLeft:
      case EdgeRight:
         cursor = mCursors[LeftRightCursor];
         break;
      case EdgeTop:
      case EdgeBottom:
         cursor = mCursors[UpDownCursor];
         break;
      case EdgeLeft | EdgeTop:
      case EdgeRight | EdgeBottom:
         cursor = mCursors[NWSECursor];
         break;
      case EdgeRight | EdgeTop:
      case EdgeLeft | EdgeBottom:
         cursor = mCursors[NESWCursor];
         break;
      default:
         cursor = nullptr;
         break;
   }
   // A handle under the pointer takes precedence over the move cursor.
   if (mDragMode == DragMove && !cursor)
      cursor = mCursors[MoveCursor];
}

// A press is tried in this order: a handle of the single selected control, the hit control's own
// editor handler, a control already selected (move, or deselect with shift), the add set itself
// (start a band), and last another control to select.
void GuiEditCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mActive)
   {
      Parent::onMouseDown(event);
      return;
   }
   if (!mRootControl)
      return;
   GuiHold hold(this);
   // Taking the focus may run another control's script (a text field's Validate).
   setFirstResponder();
   if (isRemoved() || !mRootControl)
      return;
   // Locks the mouse so that the drag and the release reach the editor even when the pointer
   // leaves it; onMouseUp unlocks it.
   mouseLock();
   mLastMousePoint = toEditor(event.mousePoint);

   // Tested before the hit search because handles reach 3 pixels beyond the control, where the
   // search could find a different one.
   if (mSelection.size() == 1)
   {
      mSizingEdges = hitHandle(mLastMousePoint, editorRect(mSelection[0]));
      if (mSizingEdges)
      {
         mDragMode = DragSize;
         return;
      }
   }

   if (!mCurrentAddSet)
      setAddSet(mRootControl);
   SimObjectPtr<GuiControl> hit(hitControl(event.mousePoint, mCurrentAddSet->getLayer()));
   // A control that returns true has dealt with the press itself. Its handler may also have
   // deleted the control or the root, or removed the editor, so these are tested before going on.
   if (hit->onMouseDownEditor(event, localToGlobalCoord(Point2I(0, 0))) || isRemoved() || !hit || !mRootControl)
      return;
   if (!mCurrentAddSet)
      setAddSet(mRootControl);

   const bool shift = (event.modifier & ShiftBits) != 0;
   if (isSelected(hit))
   {
      if (!shift)
      {
         // The press point is kept in canvas coordinates, unlike mLastMousePoint, which is in the
         // editor's. The start positions follow the order of mSelection; the axis lock in
         // onMouseDragged pairs them by index.
         mDragStartPoint = event.mousePoint;
         mDragStartPositions.clear();
         for (GuiControl* control : mSelection)
            mDragStartPositions.push_back(control->getPosition());
         mDragMode = DragMove;
         return;
      }
      // The script is told while the control is still selected, and may delete it, hence the test
      // that follows.
      reportControl("onRemoveSelected", hit);
      if (hit)
         removeSelection(hit);
      mDragMode = DragNone;
      return;
   }

   if (hit == mCurrentAddSet)
   {
      // With shift the present selection stays and the band adds to it.
      if (!shift)
         clearWithCallback();
      // The anchor is the band's fixed corner; dragging moves mLastMousePoint, the opposite one.
      mBandAnchor = mLastMousePoint;
      mDragMode = DragBand;
      return;
   }

   mDragMode = DragNone;
   // Shift extends the selection only to children of the add set. Otherwise the control's parent
   // becomes the add set and the selection starts over, so controls picked by mouse share one
   // parent.
   if (!shift || hit->getParent() != mCurrentAddSet)
   {
      // The root is not selected by a press; the selection stays as it is.
      if (hit == mRootControl)
         return;
      setAddSet(hit->getParent());
      clearWithCallback();
      if (!hit || isRemoved())
         return;
   }
   if (!hit->isLocked())
   {
      appendSelected(hit);
      reportControl("onAddSelected", hit);
   }
}

void GuiEditCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mActive)
   {
      Parent::onMouseDragged(event);
      return;
   }
   if (!mRootControl)
      return;
   GuiHold hold(this);
   if (!mCurrentAddSet)
      setAddSet(mRootControl);
   const Point2I mousePoint = toEditor(event.mousePoint);
   GuiControl* hit = hitControl(event.mousePoint, mCurrentAddSet->getLayer());
   if (hit->onMouseDraggedEditor(event, localToGlobalCoord(Point2I(0, 0))) || isRemoved())
      return;

   if (mDragMode == DragSize && !mSelection.empty())
   {
      GuiControl* control = mSelection[0];
      SimObjectPtr<GuiControl> parent(control->getParent());
      // Taken into the parent's space, in which the control's position is also measured.
      const Point2I q = parent ? parent->globalToLocalCoord(event.mousePoint) : event.mousePoint;
      const Point2I p = control->getPosition(), e = control->getExtent(), m = control->getMinExtent();
      Point2I position = p, extent = e;
      if (mSizingEdges & EdgeLeft)
      {
         // The opposite edge must stay put. At x 10, width 50 and minimum 20, a pointer at 30
         // gives x 30 and width 30. A pointer at 50 would leave width 10, so x becomes 10 + 50 -
         // 20 = 40 with width 20; the right side is at 60 in both cases.
         extent.x = e.x + p.x - q.x;
         position.x = q.x;
         if (extent.x < m.x)
         {
            position.x = extent.x + q.x - m.x;
            extent.x = m.x;
         }
      }
      else if (mSizingEdges & EdgeRight)
         extent.x = getMax(q.x - p.x, m.x);
      if (mSizingEdges & EdgeTop)
      {
         extent.y = e.y + p.y - q.y;
         position.y = q.y;
         if (extent.y < m.y)
         {
            position.y = extent.y + q.y - m.y;
            extent.y = m.y;
         }
      }
      else if (mSizingEdges & EdgeBottom)
         extent.y = getMax(q.y - p.y, m.y);
      // Resizing may run script that deletes the control or its parent, so both are held by safe
      // pointers before the parent is told.
      SimObjectPtr<GuiControl> sized(control);
      control->resize(position, extent);
      if (sized && parent && !parent->isRemoved())
         parent->childResized(sized.get());
      if (!isRemoved() && !mSelection.empty())
         reportControl("onSelect", mSelection[0]);
   }
   else if (mDragMode == DragMove && !mSelection.empty())
   {
      Point2I step = mousePoint - mLastMousePoint;
      if (event.modifier & ShiftBits)
      {
         // With shift, an axis is locked while the pointer is within 9 pixels of the press on it:
         // 40 right and 5 down moves the controls across only. Within 9 pixels on both axes
         // nothing moves.
         if (std::abs(event.mousePoint.y - mDragStartPoint.y) <= AxisLockReach)
         {
            // Puts back controls that had already left the line, for example when shift was
            // pressed in mid-drag. Both lengths are tested on every pass because a resize may run
            // script that shortens the lists.
            for (U32 i = 0; i < mSelection.size() && i < mDragStartPositions.size(); i++)
            {
               GuiControl* control = mSelection[i];
               if (control->getPosition().y != mDragStartPositions[i].y)
                  control->resize(Point2I(control->getPosition().x, mDragStartPositions[i].y), control->getExtent());
            }
            step.y = 0;
         }
         if (std::abs(event.mousePoint.x - mDragStartPoint.x) <= AxisLockReach)
         {
            for (U32 i = 0; i < mSelection.size() && i < mDragStartPositions.size(); i++)
            {
               GuiControl* control = mSelection[i];
               if (control->getPosition().x != mDragStartPositions[i].x)
                  control->resize(Point2I(mDragStartPositions[i].x, control->getPosition().y), control->getExtent());
            }
            step.x = 0;
         }
      }
      moveSelection(step.x, step.y);
      // Advances by the step applied, not to the pointer, so movement on a locked axis stays
      // pending. With shift held from the press, 5 down moves nothing, and at 10 down the controls
      // move the full 10.
      mLastMousePoint += step;
   }
   else
      mLastMousePoint = mousePoint;
}

void GuiEditCtrl::onMouseUp(const GuiEvent& event)
{
   if (!mActive)
   {
      Parent::onMouseUp(event);
      return;
   }
   if (!mRootControl)
      return;
   GuiHold hold(this);
   if (!mCurrentAddSet)
      setAddSet(mRootControl);
   // The last tracked point, converted back to canvas coordinates, decides which control is asked
   // first, not the point of release.
   GuiControl* hit = hitControl(localToGlobalCoord(mLastMousePoint), mCurrentAddSet->getLayer());
   if (hit->onMouseUpEditor(event, localToGlobalCoord(Point2I(0, 0))) || isRemoved())
      return;

   mouseUnlock();
   mDragStartPoint.set(-1, -1);
   mDragStartPositions.clear();
   // Set before the band is measured, so the release point is its final corner.
   mLastMousePoint = toEditor(event.mousePoint);

   if (mDragMode == DragBand && mCurrentAddSet)
   {
      const RectI band = getBandRect();
      Vector<GuiControl*> inside;
      // Only children lying wholly inside are taken: a band over 10 to 59 takes a control covering
      // exactly 10 to 59 but not one reaching 60. They are collected before the first callback,
      // which might change the children.
      for (GuiControl* child : childControls(mCurrentAddSet))
      {
         const RectI bounds = editorRect(child);
         const Point2I last = bounds.point + bounds.extent - Point2I(1, 1);
         if (bounds.point.x >= band.point.x && bounds.point.y >= band.point.y &&
             last.x < band.point.x + band.extent.x && last.y < band.point.y + band.extent.y)
            inside.push_back(child);
      }
      for (const SimObjectPtr<GuiControl>& child : guardList(inside))
      {
         if (isRemoved())
            return;
         // After a shift-band some of these may already be selected and must not be listed twice.
         if (child && !isSelected(child) && !child->isLocked())
         {
            appendSelected(child);
            reportControl("onAddSelected", child);
         }
      }
   }
   if (isRemoved())
      return;
   // Sent after a band, a move or a sizing alike, whenever one control is selected at the end.
   if (mSelection.size() == 1)
      reportControl("onSelect", mSelection[0]);
   if (isRemoved())
      return;
   setFirstResponder();
   mDragMode = DragNone;
}

void GuiEditCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!mActive)
   {
      Parent::onRightMouseDown(event);
      return;
   }
   if (!mRootControl)
      return;
   GuiHold hold(this);
   setFirstResponder();
   if (isRemoved() || !mRootControl)
      return;
   SimObjectPtr<GuiControl> hit(hitControl(event.mousePoint, mLayer - 1));
   // A right press on another control makes that control itself the add set and clears the
   // selection; on the present add set the selection is kept.
   if (hit != mCurrentAddSet)
   {
      clearWithCallback();
      if (!hit || isRemoved())
         return;
      setAddSet(hit);
   }
   GuiEvent moved = event;
   moved.mousePoint = mLastMousePoint;
   hit->onRightMouseDownEditor(moved, localToGlobalCoord(Point2I(0, 0)));
}

bool GuiEditCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive)
      return Parent::onKeyDown(event);
   // Keys pressed with Ctrl are passed on as unhandled.
   if (event.modifier & ControlBits)
      return false;
   if (event.keyCode == KEY_BACKSPACE || event.keyCode == KEY_DELETE)
   {
      GuiHold hold(this);
      // The script hears of the deletion while the selection is still intact. The key counts as
      // handled even when nothing is selected.
      Con::executef(this, "onDelete");
      if (!isRemoved())
         deleteSelection();
      return true;
   }
   return false;
}

//------------------------------------------------------------------------------
// Life and drawing

bool GuiEditCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   guiEditorActive = true;
   currentGuiEditor = this;
   // Waking switches editing on even if it was off before, and clears the selection. The globals
   // are set first, so the clear callback finds this editor as the current one.
   setEditing(true);
   return true;
}

void GuiEditCtrl::onSleep()
{
   guiEditorActive = false;
   currentGuiEditor = nullptr;
   Parent::onSleep();
}

void GuiEditCtrl::onPreRender()
{
   // Asks for a redraw on every pass, so the handles, guide lines and band need no marking of
   // their own when they change.
   setUpdate();
}

void GuiEditCtrl::drawHandles(const RectI& rect, const ColorI& outline, const ColorI& fill)
{
   const S32 left = rect.point.x, right = rect.point.x + rect.extent.x - 1;
   const S32 top = rect.point.y, bottom = rect.point.y + rect.extent.y - 1;
   const S32 centreX = (left + right) >> 1, centreY = (top + bottom) >> 1;
   // The editor's lower right corner in canvas coordinates, where the guide lines end.
   const Point2I far = localToGlobalCoord(mBounds.extent);

   const ColorI strong(0, 255, 0, 153), faint(0, 255, 0, 77);
   // Strong lines run from the canvas's top and left sides to the rectangle, faint ones from it on
   // to the far corner. The tests leave out lines that would have no length or run backwards.
   if (left > 0)
   {
      if (top > 0)
      {
         dgl::drawLine(0, top, left, top, strong);
         dgl::drawLine(left, 0, left, top, strong);
      }
      if (bottom > 0)
         dgl::drawLine(0, bottom, left, bottom, strong);
   }
   if (right > 0 && top > 0)
      dgl::drawLine(right, 0, right, top, strong);
   if (left < far.x && bottom < far.y)
      dgl::drawLine(left, bottom, left, far.y, faint);
   if (right < far.x)
   {
      if (bottom < far.y)
      {
         dgl::drawLine(right, bottom, right, far.y, faint);
         dgl::drawLine(right, bottom, far.x, bottom, faint);
      }
      if (top < far.y)
         dgl::drawLine(right, top, far.x, top, faint);
   }

   const Point2I handles[] = { { left, top },      { left, centreY }, { left, bottom }, { right, top },
                               { right, centreY }, { right, bottom }, { centreX, top }, { centreX, bottom } };
   for (const Point2I& handle : handles)
   {
      // The frame covers 3 pixels either side of the handle's centre, the same reach that near
      // accepts, so the square shown is the area that can be grabbed.
      dgl::drawRectFill(RectI(handle.x - 2, handle.y - 2, 5, 5), fill);
      dgl::drawRect(RectI(handle.x - 3, handle.y - 3, 7, 7), outline);
   }
}

void GuiEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mActive && mCurrentAddSet)
   {
      // Five nested frames mark the add set, two outside its bounds and three on or inside them;
      // each step of one pixel changes the size by two.
      const Point2I at = mCurrentAddSet->localToGlobalCoord(Point2I(0, 0));
      const Point2I size = mCurrentAddSet->getExtent();
      const ColorI outer(0, 0, 128, 140), middle(0, 255, 0, 140), inner(255, 255, 0, 140);
      dgl::drawRect(RectI(at.x - 2, at.y - 2, size.x + 4, size.y + 4), outer);
      dgl::drawRect(RectI(at.x - 1, at.y - 1, size.x + 2, size.y + 2), outer);
      dgl::drawRect(RectI(at.x, at.y, size.x, size.y), middle);
      dgl::drawRect(RectI(at.x + 1, at.y + 1, size.x - 2, size.y - 2), inner);
      dgl::drawRect(RectI(at.x + 2, at.y + 2, size.x - 4, size.y - 4), inner);
   }
   if (mActive)
   {
      const bool several = mSelection.size() > 1;
      const ColorI white(255, 255, 255, 255), black(0, 0, 0, 255), grey(128, 128, 128, 255);
      const ColorI outline = several ? black : white;
      // Grey shows that the editor lacks the keyboard focus. Otherwise one control has black
      // squares in white frames, and several have the reverse.
      const ColorI fill = !isFirstResponder() ? grey : several ? white : black;
      for (GuiControl* control : mSelection)
         drawHandles(RectI(control->localToGlobalCoord(Point2I(0, 0)), control->getExtent()), outline, fill);
      if (mDragMode == DragBand)
      {
         RectI band = getBandRect();
         // The band is kept in editor coordinates; the offset takes it to the canvas for drawing.
         band.point += offset;
         dgl::drawRect(band, white);
      }
   }
   // The editor's own children are drawn last and so cover the frames and handles.
   renderChildControls(offset, updateRect);
}

//------------------------------------------------------------------------------
// Script interface

ConsoleMethod(GuiEditCtrl, setRoot, void, 3, 3, "(GuiControl root)")
{
   // A name that finds no control leaves the root unchanged, without a message.
   if (GuiControl* root = findControl(argv[2]))
      object->setRoot(root);
}

ConsoleMethod(GuiEditCtrl, addNewCtrl, void, 3, 3, "(GuiControl ctrl)")
{
   if (GuiControl* control = findControl(argv[2]))
      object->addNewCtrl(control);
}

ConsoleMethod(GuiEditCtrl, addSelection, void, 3, 3, "selects a control.")
{
   // Takes a numeric id, not a name as select does. An id that is not a control's gives null,
   // which addSelection ignores.
   object->addSelection(dynamic_cast<GuiControl*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[2])))));
}

ConsoleMethod(GuiEditCtrl, removeSelection, void, 3, 3, "deselects a control.")
{
   object->removeSelection(dynamic_cast<GuiControl*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[2])))));
}

ConsoleMethod(GuiEditCtrl, clearSelection, void, 2, 2, "Clear selected controls list.")
{
   object->clearSelection();
}

ConsoleMethod(GuiEditCtrl, select, void, 3, 3, "(GuiControl ctrl)")
{
   if (GuiControl* control = findControl(argv[2]))
      object->select(control);
}

ConsoleMethod(GuiEditCtrl, setCurrentAddSet, void, 3, 3, "(GuiControl ctrl)")
{
   GuiControl* control = findControl(argv[2]);
   if (!control)
   {
      // Unlike the other commands that take a control, this one reports a bad name.
      Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   object->setCurrentAddSet(control);
}

ConsoleMethod(GuiEditCtrl, toggle, void, 2, 2, "Toggle activation.")
{
   object->setEditing(!object->isActive());
}

ConsoleMethod(GuiEditCtrl, justify, void, 3, 3, "(int mode)")
{
   object->justify(Str::toInt(argv[2]));
}

ConsoleMethod(GuiEditCtrl, bringToFront, void, 2, 2, "")
{
   object->bringToFront();
}

ConsoleMethod(GuiEditCtrl, pushToBack, void, 2, 2, "")
{
   object->pushToBack();
}

ConsoleMethod(GuiEditCtrl, deleteSelection, void, 2, 2, "Delete the selected text.")
{
   object->deleteSelection();
}

ConsoleMethod(GuiEditCtrl, moveSelection, void, 4, 4, "(int deltax, int deltay)")
{
   object->moveSelection(Str::toInt(argv[2]), Str::toInt(argv[3]));
}

ConsoleMethod(GuiEditCtrl, saveSelection, void, 3, 3, "(string fileName)")
{
   // The method returns nothing to script, so a failed save is not reported here.
   object->saveSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, loadSelection, void, 3, 3, "(string fileName)")
{
   object->loadSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, selectAll, void, 2, 2, "()")
{
   object->selectAll();
}

ConsoleMethod(GuiEditCtrl, getSelected, const char*, 2, 2,
              "() - Gets the GUI control(s) the editor is currently selecting")
{
   // Room for a limited number of ids: four-digit ones take five characters with the space, so 25
   // fit and the rest are left out.
   constexpr U32 ResultSize = 128;
   char* result = Con::getReturnBuffer(ResultSize);
   object->writeSelectedIds(result, ResultSize);
   return result;
}
