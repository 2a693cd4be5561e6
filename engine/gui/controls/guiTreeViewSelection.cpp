// The tree view's interactive half: selection and its callbacks, mouse and keys, deletion, moving items, drag and drop.
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "platform/platformString.h"

namespace
{
   const char* idText(S32 id)
   {
      return Con::getIntArg(id);
   }

   /// The objects of the first inspector items on each path down from the item.
   void collectChildObjects(const GuiTreeViewCtrl::TreeItem* item, std::vector<SimObjectPtr<SimObject>>& objects)
   {
      for (const GuiTreeViewCtrl::TreeItem* child = item->firstChild; child; child = child->nextSibling)
      {
         // The walk stops at an inspector item and does not look below it, even when that item's
         // object is gone. A folder holding A, with B under A, yields A's object alone, as B's
         // object belongs to A's part of the tree.
         if (!child->isInspectorData())
            collectChildObjects(child, objects);
         else if (child->object)
            objects.emplace_back(child->object.get());
      }
   }
}

// Walks the whole item list, whose entries may be null, so the cost grows with the tree. When
// several items show the same object, the first in list order is returned.
GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::findItemByObject(S32 objectId) const
{
   for (TreeItem* item : mItemList)
      if (item && item->isInspectorData() && item->object && S32(item->object->getId()) == objectId)
         return item;
   return nullptr;
}

// An id that fits both an item and an object gives the item, as the object search runs only after
// the item lookup fails.
GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::findItemOrObject(S32 id) const
{
   TreeItem* item = getItem(id);
   return item ? item : findItemByObject(id);
}

// Takes an item id, the id of an object shown by an item, or an id the tree does not know yet. New
// entries go to the front of both lists, so mSelectedItems[0] is the latest item added; the Shift
// range in onMouseDown counts from it.
void GuiTreeViewCtrl::addSelection(S32 id)
{
   // Clearing the selection runs scripts, and a rebuild may drop an item whose object is gone: the
   // item is named again after each, and nothing is selected once it is gone.
   GuiHold hold(this);
   if (TreeItem* item = getItem(id))
   {
      const ItemRef ref = refOf(item);
      if (!mMultipleSelections)
      {
         // This runs "onUnSelect" for the items selected so far and then "onClearSelection",
         // before the new item enters either list.
         clearSelection();
         if (isRemoved() || !(item = resolve(ref)))
            return;
      }
      // Once only: a second entry would survive removeSelection and select the item again.
      mSelected.remove(id);
      mSelected.push_front(id);
      item->state |= TreeItem::Selected;
      scrollVisible(item);
      if (isRemoved() || !(item = resolve(ref)))
         return;
      // syncSelection lists an item as soon as its id is in mSelected, so the item may be here
      // already. Removing it first keeps one entry and moves it to the front.
      mSelectedItems.remove(item);
      mSelectedItems.push_front(item);
      Con::executef(this, "onAddSelection", idText(item->id));
      return;
   }
   if (TreeItem* item = findItemByObject(id))
   {
      // An item already selected gets no second callback and keeps its place in the list.
      if (mSelectedItems.contains(item))
         return;
      const ItemRef ref = refOf(item);
      item->state |= TreeItem::Selected;
      scrollVisible(item);
      if (isRemoved() || !(item = resolve(ref)))
         return;
      mSelectedItems.push_front(item);
      Con::executef(this, "onAddSelection", idText(item->id));
      return;
   }
   // The id has no item at this point. It is stored without a callback, and syncSelection marks
   // the item once a visible row carries this id or shows the object with this id.
   if (!mMultipleSelections)
   {
      clearSelection();
      if (isRemoved())
         return;
   }
   mSelected.remove(id);
   mSelected.push_front(id);
}

// An id that matches nothing in the tree is just dropped from mSelected, without a callback. For a
// known item the mark, the list entry and the script are handled in that order, so the script sees
// the item already deselected.
void GuiTreeViewCtrl::removeSelection(S32 id)
{
   TreeItem* item = findItemOrObject(id);
   // mSelected may hold an item under its own id or under its object's. For item 7 showing object
   // 1500, removeSelection(7) looks for 7 first and tries 1500 when 7 is not listed.
   if (!mSelected.remove(id) && item && item->object)
      mSelected.remove(S32(item->object->getId()));
   if (!item)
      return;
   item->state &= ~U32(TreeItem::Selected);
   mSelectedItems.remove(item);
   Con::executef(this, "onRemoveSelection", idText(item->id));
}

// Returns false just when nothing matches the id or the inspector item has lost its object;
// nothing has changed then, and clearSelection relies on that answer. True is also returned when a
// callback deleted the tree, so it does not tell the caller that the tree still exists.
bool GuiTreeViewCtrl::setItemSelected(S32 id, bool select)
{
   TreeItem* item = findItemOrObject(id);
   if (!item || (item->isInspectorData() && !item->object))
      return false;
   // The callbacks may delete the tree or empty it: the item is named again after each.
   GuiHold hold(this);
   const ItemRef ref = refOf(item);
   if (select)
   {
      // The item's own id is passed even if the caller gave an object id, so addSelection takes
      // its first branch and records the id in mSelected.
      addSelection(ref.id);
      if (isRemoved())
         return true;
      if (TreeItem* still = resolve(ref))
         onItemSelected(still);
      if (!isRemoved())
         setUpdate();
      return true;
   }
   if (!mSelected.remove(id) && item->object)
      mSelected.remove(S32(item->object->getId()));
   // Covers a call made with an object id: with object 1500 shown by item 7, the lines above
   // remove 1500 and leave a 7 in the list, which would let syncSelection select the item again.
   mSelected.remove(item->id);
   item->state &= ~U32(TreeItem::Selected);
   // Inspector items are reported by object id, others by item id. The item is still in
   // mSelectedItems while the script runs, though its mark is already cleared.
   Con::executef(this, "onUnSelect",
                 idText(item->isInspectorData() && item->object ? S32(item->object->getId()) : item->id));
   if (isRemoved())
      return true;
   // An item removed meanwhile has left the list with its removal.
   if (TreeItem* still = resolve(ref))
      mSelectedItems.remove(still);
   setUpdate();
   return true;
}

// Runs "onSelect" for the item and, if it is not a parent, "onInspect" as well. The return value
// is true for a parent and otherwise what "onInspect" answered. An inspector item without an
// object skips both callbacks but still becomes mSelectedItem.
bool GuiTreeViewCtrl::onItemSelected(TreeItem* item)
{
   const char* result = "";
   const bool parent = item->isParent();
   const S32 reported = item->isInspectorData() ? (item->object ? S32(item->object->getId()) : -1) : item->id;
   const ItemRef ref = refOf(item);
   if (!item->isInspectorData() || item->object)
   {
      // The steps after each callback use only values taken before it, as the callback may remove
      // the item; a deleted tree is not touched again.
      GuiHold hold(this);
      Con::executef(this, "onSelect", idText(reported));
      if (isRemoved())
         return parent;
      if (!parent)
      {
         result = Con::executef(this, "onInspect", idText(reported));
         if (isRemoved())
            return Str::toBool(result);
      }
   }
   // Set after the callbacks, so this item wins over one that a script selected from inside them.
   mSelectedItem = ref.id;
   return parent || Str::toBool(result);
}

void GuiTreeViewCtrl::clearSelection()
{
   // Each "onUnSelect" may delete the tree or empty it; the list holds only live items throughout.
   GuiHold hold(this);
   while (!mSelectedItems.empty())
   {
      TreeItem* item = mSelectedItems.last();
      // A false answer means the item was left in the list because its object is gone. Without the
      // pop the loop would meet the same last entry again and not end.
      if (!setItemSelected(item->id, false))
         mSelectedItems.pop_back();
      if (isRemoved())
         return;
   }
   // Also drops ids that addSelection stored without an item, which the loop above does not reach.
   mSelected.clear();
   mSelectedItems.clear();
   // Runs even if nothing was selected.
   Con::executef(this, "onClearSelection");
}

// Brings mSelectedItems into line with mSelected for the rows now visible, matching by item id or
// object id. It adds but does not remove, and runs no callbacks.
void GuiTreeViewCtrl::syncSelection()
{
   for (TreeItem* item : mVisibleItems)
   {
      const bool wanted = mSelected.contains(item->id) ||
                          (item->isInspectorData() && item->object && mSelected.contains(S32(item->object->getId())));
      if (wanted && !mSelectedItems.contains(item))
      {
         item->state |= TreeItem::Selected;
         mSelectedItems.push_front(item);
      }
   }
}

// Works in one of two ways: with selected items it takes their branches out of the tree, and
// without any it treats the ids in mSelected as object ids. Objects are deleted at the end in both
// cases, through mDoomedObjects. The script is called first and may still change what is selected.
void GuiTreeViewCtrl::deleteSelection()
{
   GuiHold hold(this);
   Con::executef(this, "onDeleteSelection");
   if (isRemoved())
      return;
   // Items removed rebuild the rows; objects deleted by id keep their rows until the next rebuild.
   const bool byItems = !mSelectedItems.empty();
   if (byItems)
   {
      // Named, not pointed at: "onUnSelect" may remove items or empty the tree, and a freed id may
      // come back for an item the script adds.
      Vector<ItemRef> chosen;
      for (TreeItem* item : mSelectedItems)
         chosen.push_back(refOf(item));
      mSelectedItems.clear();
      // The items go first and their objects after all of them: deleting an object and rebuilding
      // the rows in between would hand a freed item of the copy to another object (wrong deletion).
      for (const ItemRef& ref : chosen)
      {
         TreeItem* item = resolve(ref);
         if (!item)
            continue; // went with an ancestor chosen before it, or with the script
         setItemSelected(item->id, false);
         if (isRemoved())
         {
            // The items already taken out were removed: their objects go with them all the same.
            deleteDoomedObjects();
            return;
         }
         item = resolve(ref);
         // "onUnSelect" may have removed the item, hence the second lookup. An item without a
         // parent is deselected but stays in the tree.
         if (!item || !item->parent)
            continue;
         destroyBranch(item);
      }
   }
   else
   {
      // These are ids that addSelection kept although no item matched them. One that names no
      // existing object is skipped.
      const Vector<S32> ids = mSelected;
      for (S32 id : ids)
         if (SimObject* object = Sim::findObjectById(SimObjectId(id)))
            mDoomedObjects.push_back(object);
   }
   deleteDoomedObjects();
   if (isRemoved())
      return;
   mSelected.clear();
   mSelectedItems.clear();
   if (byItems)
      buildVisibleTree(false);
   // Reached also when nothing was selected, so the callback does not prove that something was
   // deleted.
   Con::executef(this, "onObjectDeleteCompleted");
}

void GuiTreeViewCtrl::lockSelection(bool lock)
{
   for (TreeItem* item : mSelectedItems)
      if (item->isInspectorData() && item->object)
         item->object->setLocked(lock);
}

// A null pointer fails the cast like an object of another class, and both are ignored without a
// message. The variable is set before the callback, so the script can already read the new group
// from it.
void GuiTreeViewCtrl::setInstantGroup(SimObject* object)
{
   if (!dynamic_cast<SimGroup*>(object))
      return;
   Con::setVariable("instantGroup", object->getIdString());
   Con::executef(this, "onInstantGroupSelected", object->getIdString());
}

// Follows mSelectedItem, which onItemSelected sets, and not the selection lists. Adding an item
// through addSelection alone, as a Ctrl click does, leaves this answer as it was.
S32 GuiTreeViewCtrl::getSelectedObjectId()
{
   TreeItem* item = getItem(mSelectedItem);
   return item && item->isInspectorData() && item->object ? S32(item->object->getId()) : -1;
}

//--- moving items -----------------------------------------------------------------------------------

SimSet* GuiTreeViewCtrl::getItemSet(TreeItem* item) const
{
   // The search starts at the item itself, so callers pass the parent to learn which set an item's
   // object belongs in. It ends at the nearest inspector item: if that one's object is not a set
   // the answer is null, even if a set lies further up.
   for (; item; item = item->parent)
      if (item->isInspectorData())
         return dynamic_cast<SimSet*>(item->object.get());
   return nullptr;
}

// Used for items that have no object of their own, such as folders: the folder moves in the tree
// and the objects under it change sets. Without a target set nothing is taken out of the old one.
void GuiTreeViewCtrl::moveChildObjects(TreeItem* item, SimSet* from, SimSet* to)
{
   if (!to || from == to)
      return;
   // Gathered before the first move: a control moved between sets sleeps and wakes, and its scripts
   // may change the tree or delete the sets.
   std::vector<SimObjectPtr<SimObject>> objects;
   collectChildObjects(item, objects);
   SimObjectPtr<SimSet> fromSet(from), toSet(to);
   for (const SimObjectPtr<SimObject>& object : objects)
   {
      // Each handle is tested again for each step, since it turns null if a script run by an
      // earlier move deleted the object or the set.
      if (object && fromSet)
         fromSet->removeObject(object);
      if (object && toSet)
         toSet->addObject(object);
   }
}

// Carries a move already made in the tree over to the sets. With join the object is added to the
// new set, and with place it is put in the order of the rows. A move under the same parent passes
// no old set and join false, so the object is just reordered. The item must still exist on entry,
// because the first lookup is not checked.
void GuiTreeViewCtrl::moveItemObject(const ItemRef& ref, SimSet* from, SimSet* to, bool join, bool place)
{
   TreeItem* item = resolve(ref);
   SimObjectPtr<SimObject> object = item->object.get();
   SimObjectPtr<SimSet> toSet(to);
   if (from)
      from->removeObject(object);
   // Also when the tree went meanwhile: an object left out of both sets would be lost.
   if (toSet && object && join)
      toSet->addObject(object);
   // Removing and adding may have run scripts, so the item is looked up again before its siblings
   // are read.
   if (toSet && place && !isRemoved() && (item = resolve(ref)) && item->object)
      placeObjectInSet(item, toSet);
}

// Siblings that are not inspector items, or whose objects are not in this set, are passed over.
// With the rows A, folder, B, placing A puts its object before B's.
void GuiTreeViewCtrl::placeObjectInSet(TreeItem* item, SimSet* set)
{
   // Just before the object of the next inspector sibling, else at the end.
   for (TreeItem* next = item->nextSibling; next; next = next->nextSibling)
      if (next->isInspectorData() && next->object && set->isMember(next->object))
      {
         set->reOrder(item->object, next->object);
         return;
      }
   set->reOrder(item->object, nullptr);
}

bool GuiTreeViewCtrl::moveItemUp(S32 id)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemUp: invalid item id!");
      return false;
   }
   // The neighbour is fetched before the item is unlinked, as it is the anchor for linking it in
   // again. C in A, B, C is relinked before B, giving A, C, B.
   TreeItem* previous = item->prevSibling;
   if (!previous || !item->parent)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!");
      return false;
   }
   unlinkItem(item);
   insertBefore(previous, item);
   buildVisibleTree(false);
   return true;
}

bool GuiTreeViewCtrl::moveItemDown(S32 id)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemDown: invalid item id!");
      return false;
   }
   TreeItem* next = item->nextSibling;
   if (!next)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemDown: no next sibling?");
      return false;
   }
   unlinkItem(item);
   insertAfter(next, item);
   // The nearest inspector item before the moved one goes just before it in the set.
   SimSet* set = getItemSet(item->parent);
   // Moving A down in A, B, C gives B, A, C. The walk back from A finds B, and B's object is put
   // just before A's in the set. Folders in between are skipped, and if the nearest inspector item
   // has no object the set stays as it is.
   if (set && item->isInspectorData() && item->object)
      for (TreeItem* before = item->prevSibling; before; before = before->prevSibling)
         if (before->isInspectorData())
         {
            if (before->object)
               set->reOrder(before->object, item->object);
            break;
         }
   buildVisibleTree(false);
   return true;
}

//--- mouse --------------------------------------------------------------------------------------------

void GuiTreeViewCtrl::clearHoverMarks(TreeItem* item)
{
   // Null is accepted, so callers can pass the result of getVisibleItem for a row that may not
   // exist.
   if (item)
      item->state &= ~U32(TreeItem::MouseOverBmp | TreeItem::MouseOverText);
}

// Runs in a fixed order: focus, hit test, selection according to the modifier, the double click
// command, then opening or closing. The last two steps also follow a click with a modifier. Ctrl
// toggles the item, Shift extends the selection, and Alt makes the item's object the instant
// group.
void GuiTreeViewCtrl::onMouseDown(const GuiEvent& event)
{
   if (!isUsable())
      return;
   // Every callback may delete the tree or empty it: items are named again after each.
   GuiHold hold(this);
   if (mProfile && mProfile->mCanKeyFocus)
      setFirstResponder();
   if (isRemoved())
      return;
   // Row 0 as the last drop's row: a drop on the first row is ignored.
   mCurrentDragCell = 0;
   mDragMidPoint = 0;
   mMouseDragged = false;
   TreeItem* item;
   U32 hit;
   if (!hitTest(event.mousePoint, item, hit))
      return;
   const ItemRef ref = refOf(item);
   const S32 itemId = ref.id;
   // Besides answering, this points item at the current address of the named item. It has to be
   // called after anything that may run a script and before item is used again.
   auto stillThere = [&]() { return !isRemoved() && (item = resolve(ref)) != nullptr; };

   if (event.modifier & ModCtrl)
   {
      // Read before the change, as the item's state is already reversed when the callback name is
      // chosen below.
      const bool wasSelected = item->isSelected();
      if (wasSelected)
         removeSelection(itemId);
      else
         addSelection(itemId);
      if (!stillThere())
         return;
      // addSelection and removeSelection report the item id; for an inspector item this further
      // call reports the object id.
      if (item->isInspectorData() && item->object)
         Con::executef(this, wasSelected ? "onRemoveSelection" : "onAddSelection", item->object->getIdString());
   }
   else if (event.modifier & ModShift)
   {
      if (!mSelectedItems.empty())
      {
         const S32 anchor = getVisibleRow(mSelectedItems[0]);
         const S32 clicked = getVisibleRow(item);
         if (anchor >= 0 && clicked >= 0)
         {
            // The anchor is already selected and is left out. With the anchor in row 5 and a click
            // in row 2 the range is 2 to 4; with the anchor in 2 and a click in 5 it is 3 to 5. A
            // click on the anchor itself gives an empty range.
            const S32 from = clicked < anchor ? clicked : anchor + 1;
            const S32 to = clicked < anchor ? anchor - 1 : clicked;
            Vector<ItemRef> range;
            // The whole range is named before the first addSelection, since each one may change
            // the visible rows that these indices refer to.
            for (S32 row = from; row <= to; row++)
               range.push_back(refOf(mVisibleItems[row]));
            for (const ItemRef& otherRef : range)
            {
               TreeItem* other = isRemoved() ? nullptr : resolve(otherRef);
               if (!other || mSelectedItems.contains(other))
                  continue;
               addSelection(otherRef.id);
               other = isRemoved() ? nullptr : resolve(otherRef);
               if (other && other->isInspectorData() && other->object)
                  Con::executef(this, "onAddSelection", other->object->getIdString());
            }
         }
      }
   }
   else if (event.modifier & ModAlt)
   {
      if (item->isInspectorData() && item->object)
      {
         setInstantGroup(item->object);
         if (stillThere())
            mInstantGroupItem = itemId;
      }
   }
   else if (!(hit & OnImage) && !mSelectedItems.contains(item))
   {
      // Reached by a plain click that is not on the image and not on a selected item. A press on
      // an item already selected keeps the whole selection, so that several items can be dragged
      // together.
      clearSelection();
      if (stillThere())
         setItemSelected(itemId, true);
   }
   if (!stillThere())
      return;

   if ((hit & OnText) && event.mouseClickCount > 1 && mAltConsoleCommand && *mAltConsoleCommand)
   {
      Con::evaluate(mAltConsoleCommand, false);
      if (!stillThere())
         return;
   }

   // With full row selection a click anywhere on a parent's row opens or closes it; otherwise the
   // click has to hit the image.
   if (item->isParent() && (mFullRowSelect || (hit & OnImage)))
   {
      item->setExpanded(!item->isExpanded());
      if (!item->isInspectorData() && (item->state & TreeItem::VirtualParent))
         onVirtualParentExpand(item);
      scrollVisible(item);
   }
}

void GuiTreeViewCtrl::onMouseMove(const GuiEvent& event)
{
   // The old row loses its mark first, because the parent class call below moves mMouseOverCell to
   // the new one.
   clearHoverMarks(getVisibleItem(mMouseOverCell.y));
   Parent::onMouseMove(event);
   TreeItem* item;
   U32 hit;
   if (mMouseOverCell.y >= 0 && hitTest(event.mousePoint, item, hit))
   {
      if (hit & OnImage)
         item->state |= TreeItem::MouseOverBmp;
      else if (hit & OnText)
         item->state |= TreeItem::MouseOverText;
      updateCell(mMouseOverCell);
   }
}

void GuiTreeViewCtrl::onMouseEnter(const GuiEvent& event)
{
   Parent::onMouseEnter(event);
   // Marks the row under the mouse at once, without waiting for the next movement.
   onMouseMove(event);
}

void GuiTreeViewCtrl::onMouseLeave(const GuiEvent& event)
{
   // Done before the parent class handles the event, while mMouseOverCell still names the marked
   // row.
   clearHoverMarks(getVisibleItem(mMouseOverCell.y));
   Parent::onMouseLeave(event);
}

void GuiTreeViewCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!isActive())
   {
      Parent::onRightMouseDown(event);
      return;
   }
   TreeItem* item;
   U32 hit;
   if (!hitTest(event.mousePoint, item, hit))
      return;
   char point[32];
   // Two 32-bit numbers take at most 11 characters each, so with the space and the terminator 24
   // bytes are used at most.
   Str::format(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   // The object id is an extra last argument, so a script can tell from its absence that the row
   // has no object.
   if (item->isInspectorData() && item->object)
      Con::executef(this, "onRightMouseDown", idText(item->id), point, item->object->getIdString());
   else
      Con::executef(this, "onRightMouseDown", idText(item->id), point);
}

// Follows the drag and records in mDragMidPoint where a drop would land: 0 onto the row, 1 before
// it, 2 after it. dropSelection reads that value later, so the last drag event before the release
// decides.
void GuiTreeViewCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mSupportMouseDragging || !isUsable() || mSelectedItems.empty())
      return;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // The base version is named directly to update mMouseOverCell without the hover marks that this
   // class's own onMouseMove would set.
   GuiArrayCtrl::onMouseMove(event);
   mouseLock();
   mPreviousDragCell = mMouseOverCell.y;
   mMouseDragged = true;
   clearHoverMarks(getVisibleItem(mDragHighlightRow));

   // Distance from the middle of the row. With rows 20 high, row 3 has its middle at 70: a local y
   // of 63 gives -7, beyond the limit of 4, so the drop goes before the row; 77 gives 7 and goes
   // after it; 66 to 74 counts as onto it.
   const S32 ydiff = local.y - mItemHeight / 2 - mItemHeight * mPreviousDragCell;
   if (std::abs(ydiff) > mItemHeight / 5)
   {
      mDragMidPoint = ydiff < 0 ? 1 : 2;
      return;
   }
   mDragMidPoint = 0;
   mDragHighlightRow = mPreviousDragCell;
   TreeItem* item;
   U32 hit;
   if (hitTest(event.mousePoint, item, hit))
   {
      if (hit & OnImage)
         item->state |= TreeItem::MouseOverBmp;
      else if (hit & OnText)
         item->state |= TreeItem::MouseOverText;
      updateCell(mMouseOverCell);
   }
}

void GuiTreeViewCtrl::onMouseUp(const GuiEvent& event)
{
   if (!isUsable())
      return;
   mouseUnlock();
   if (mSelectedItems.empty())
   {
      mDragMidPoint = 0;
      return;
   }
   // A plain click ends here; onMouseDragged is what sets the flag.
   if (!mMouseDragged)
      return;
   mMouseDragged = false;
   if (!isEditable())
      return;
   // Brings mMouseOverCell up to the point of release before it is compared with the row of the
   // last drop.
   GuiArrayCtrl::onMouseMove(event);
   if (mMouseOverCell.y == mCurrentDragCell)
      return;
   mCurrentDragCell = mMouseOverCell.y;
   TreeItem* target;
   U32 hit;
   if (!hitTest(event.mousePoint, target, hit))
      return;
   clearHoverMarks(target);
   dropSelection(target);
}

// Moves the selected items to the target, first in the tree and then in the sets their objects
// belong to. The place comes from mDragMidPoint, which is reset to 0 once the moves end with the
// tree still there.
void GuiTreeViewCtrl::dropSelection(TreeItem* target)
{
   // A target that is selected, or lies below a selected item, cancels the whole drop before
   // anything is moved. Linking an item under its own descendant would close the parent chain into
   // a loop.
   for (TreeItem* item : mSelectedItems)
   {
      if (item == target)
         return;
      for (TreeItem* up = target->parent; up; up = up->parent)
         if (up == item)
            return;
   }

   TreeItem* scrollTarget = target;
   if (mDragMidPoint == 1 && target->prevSibling)
      scrollTarget = target->prevSibling;

   // Moving objects between sets may run scripts (a control sleeps and wakes) that change the tree
   // or delete it: the items are named, and found again after each move.
   GuiHold hold(this);
   const ItemRef targetRef = refOf(target), scrollRef = refOf(scrollTarget);
   Vector<ItemRef> moving;
   // The latest selected item comes first. Selecting A, B, C gives C, B, A, and since a drop onto
   // a parent puts each one in front, the children end up as A, B, C again.
   for (TreeItem* item : mSelectedItems)
      moving.push_back(refOf(item));
   for (const ItemRef& ref : moving)
   {
      TreeItem* item = resolve(ref);
      if (!(target = resolve(targetRef)))
         break;
      if (!item)
         continue;
      clearHoverMarks(item);
      // The old parent and set have to be read before unlinking, as item->parent names the new
      // place afterwards.
      TreeItem* oldParent = item->parent;
      SimSet* oldSet = getItemSet(oldParent);
      TreeItem* onto = target;
      // When drops onto plain items are not allowed, a leaf passes the drop to its parent. If it
      // has no suitable parent, the drop ends here with the item still in its old place.
      if (mDragMidPoint == 0 && !mDragToItemAllowed && !target->isParent())
      {
         if (target->parent && target->parent->isParent())
            onto = target->parent;
         else
         {
            mDragMidPoint = 0;
            break;
         }
      }
      // Unlinking comes before the target's neighbours are read. Otherwise target->prevSibling
      // could be the moved item, which would then be inserted after itself.
      unlinkItem(item);
      switch (mDragMidPoint)
      {
         case 0:
            // Linked by hand as the first child. Nothing here sets item->prevSibling, so
            // unlinkItem must have left it null.
            item->parent = onto;
            item->nextSibling = onto->firstChild;
            if (onto->firstChild)
               onto->firstChild->prevSibling = item;
            onto->firstChild = item;
            break;
         case 1:
            if (target->prevSibling)
               insertAfter(target->prevSibling, item);
            else
               insertBefore(target, item);
            break;
         // Below an open parent the next row is its first child, so the item goes there. After the
         // last child of a nested parent it moves one level out, behind that parent. In the
         // remaining cases it becomes the target's next sibling.
         default:
            if (target->isParent() && target->isExpanded())
            {
               item->parent = target;
               item->nextSibling = target->firstChild;
               if (target->firstChild)
                  target->firstChild->prevSibling = item;
               target->firstChild = item;
            }
            else if (!target->nextSibling && target->parent && target->parent->parent)
               insertAfter(target->parent, item);
            else
               insertAfter(target, item);
            break;
      }
      // A closed parent is opened, as the moved item would otherwise vanish from the rows.
      if (item->parent && !item->parent->isExpanded())
         setItemExpanded(item->parent->id, true);

      const bool parentChanged = item->parent != oldParent;
      SimSet* newSet = getItemSet(item->parent);
      // An object item landing alone under its parent ends the drop: the rest stay where they are.
      bool alone = false;
      if (item->isInspectorData() && item->object)
      {
         alone = newSet && !item->nextSibling && !item->prevSibling;
         // With an unchanged parent no set is left or joined, and the object just takes its new
         // position in the order.
         moveItemObject(ref, parentChanged ? oldSet : nullptr, newSet, parentChanged, true);
      }
      else if (newSet)
         moveChildObjects(item, oldSet, newSet);
      if (isRemoved())
         return;
      if (alone)
         break;
   }
   // Scrolled into view, the rows are rebuilt; without a scroll parent they wait for the next rebuild.
   if (TreeItem* scroll = resolve(scrollRef))
      scrollVisible(scroll);
   mDragMidPoint = 0;
}

//--- keys ---------------------------------------------------------------------------------------------

void GuiTreeViewCtrl::selectOnly(TreeItem* from, TreeItem* to)
{
   GuiHold hold(this);
   const ItemRef ref = refOf(to);
   setItemSelected(from->id, false);
   if (isRemoved() || !(to = resolve(ref)))
      return;
   setItemSelected(to->id, true);
   if (!isRemoved() && (to = resolve(ref)))
      scrollVisible(to);
}

// Changes the item's place in the tree with the arrow keys: left and right change the level, up
// and down the order among siblings. True means the key is used up, which includes a move that is
// not possible; false lets onKeyDown go on with the key.
bool GuiTreeViewCtrl::keyReparent(TreeItem* item, U8 keyCode)
{
   switch (keyCode)
   {
      case KEY_LEFT:
      {
         TreeItem* oldParent = item->parent;
         // An item moves out at most to the level just below the root. With F under the root and A
         // in F, A lands right after F; pressed again, the key does nothing.
         if (!oldParent || !oldParent->parent)
            return true;
         // Taken before unlinking, while the item still hangs under its old parent.
         SimSet* oldSet = getItemSet(oldParent);
         unlinkItem(item);
         insertAfter(oldParent, item);
         SimSet* newSet = getItemSet(item->parent);
         const ItemRef ref = refOf(item);
         if (item->isInspectorData() && item->object)
            moveItemObject(ref, oldSet, newSet, true, true);
         else if (item->firstChild)
            moveChildObjects(item, oldSet, newSet);
         if (isRemoved())
            return true;
         // The rows have to show the new position before the view scrolls to it.
         buildVisibleTree(false);
         if ((item = resolve(ref)))
            scrollVisible(item);
         return true;
      }
      case KEY_UP:
         if (item->prevSibling)
         {
            moveItemUp(item->id);
            scrollVisible(item);
         }
         return true;
      case KEY_RIGHT:
      {
         // The item goes one level in, as the last child of the sibling above it. Without such a
         // sibling there is nothing to move into.
         TreeItem* newParent = item->prevSibling;
         if (!newParent)
            return true;
         SimSet* oldSet = getItemSet(item->parent);
         unlinkItem(item);
         appendChild(newParent, item);
         if (!newParent->isExpanded())
            newParent->setExpanded(true);
         SimSet* newSet = getItemSet(newParent);
         const ItemRef ref = refOf(item);
         if (item->isInspectorData() && item->object)
            moveItemObject(ref, oldSet, newSet, true, false);
         else if (item->firstChild)
            moveChildObjects(item, oldSet, newSet);
         if (isRemoved())
            return true;
         if ((item = resolve(ref)))
            scrollVisible(item);
         return true;
      }
      case KEY_DOWN:
         if (item->nextSibling)
         {
            // Moving down is done by moving the next sibling up: for A in A, B this moves B and
            // gives B, A.
            moveItemUp(item->nextSibling->id);
            scrollVisible(item);
         }
         return true;
      default:
         return false;
   }
}

// Moves the selection as the rows appear on screen, or opens and closes a parent. False means that
// there is nowhere to go, such as left on an item without a parent.
bool GuiTreeViewCtrl::keyNavigate(TreeItem* item, U8 keyCode)
{
   switch (keyCode)
   {
      case KEY_LEFT:
         if (item->isParent() && item->isExpanded())
         {
            setItemExpanded(item->id, false);
            scrollVisible(item);
            return true;
         }
         if (!item->parent)
            return false;
         selectOnly(item, item->parent);
         return true;
      case KEY_UP:
      {
         // The row above is the last open descendant of the previous sibling. If that sibling P is
         // open with C1 and C2, and C2 is open with D, the selection goes to D. The first child
         // has its parent above it.
         TreeItem* to = item->prevSibling;
         if (to)
            while (to->isParent() && to->isExpanded() && to->firstChild)
            {
               to = to->firstChild;
               while (to->nextSibling)
                  to = to->nextSibling;
            }
         else
            to = item->parent;
         if (!to)
            return false;
         selectOnly(item, to);
         return true;
      }
      case KEY_RIGHT:
         if (!item->isParent())
            return false;
         if (item->isExpanded())
         {
            // On an open parent the key steps to the first child. It counts as used even if there
            // is none.
            if (item->firstChild)
               selectOnly(item, item->firstChild);
            return true;
         }
         setItemExpanded(item->id, true);
         scrollVisible(item);
         return true;
      case KEY_DOWN:
      {
         // An open parent leads to its first child. Otherwise the climb stops at the first level
         // with a next sibling, so from the last child of P the selection goes to the item after
         // P.
         TreeItem* to = nullptr;
         if (item->isParent() && item->isExpanded() && item->firstChild)
            to = item->firstChild;
         else
            for (TreeItem* up = item; up && !to; up = up->parent)
               to = up->nextSibling;
         if (!to)
            return false;
         selectOnly(item, to);
         return true;
      }
      default:
         return Parent::onKeyDown(GuiEvent{ 0, 0, keyCode });
   }
}

// Return and Delete without a modifier are dealt with first, and other plain keys are reported to
// the script. Moving and navigating come last and need exactly one selected item. A tree that is
// not usable swallows the key.
bool GuiTreeViewCtrl::onKeyDown(const GuiEvent& event)
{
   if (!isUsable())
      return true;
   // "onKeyDown" may delete the tree or empty it.
   GuiHold hold(this);
   if (event.modifier == 0)
   {
      if (event.keyCode == KEY_RETURN)
      {
         if (mAltConsoleCommand && *mAltConsoleCommand)
            Con::evaluate(mAltConsoleCommand, false);
         return true;
      }
      if (event.keyCode == KEY_DELETE && mDeleteObjectAllowed)
      {
         if (!mSelectedItems.empty())
            deleteSelection();
         return true;
      }
      Con::executef(this, "onKeyDown", "0", idText(event.keyCode));
      if (isRemoved())
         return true;
   }
   // Checked after the callback, because the script may have changed the selection. With no item
   // or several selected, the key is used up without effect.
   if (mSelectedItems.size() != 1)
      return true;
   TreeItem* item = mSelectedItems[0];
   // Alt with an arrow falls through to plain navigation when the tree is not editable.
   if (isEditable() && (event.modifier & ModAlt) && keyReparent(item, event.keyCode))
      return true;
   if (event.keyCode == KEY_LEFT || event.keyCode == KEY_UP || event.keyCode == KEY_RIGHT || event.keyCode == KEY_DOWN)
      return keyNavigate(item, event.keyCode);
   return Parent::onKeyDown(event);
}

//--- script methods: selection and editing -----------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, selectItem, bool, 3, 4, "(TreeItemId item, bool select=true)")
{
   // Script arguments start at argv[2], so argc is 4 just when the second one was given.
   return object->setItemSelected(Str::toInt(argv[2]), argc == 4 ? Str::toBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, addSelection, void, 3, 3, "(selects an item)")
{
   object->addSelection(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, removeSelection, void, 3, 3, "(deselects an item)")
{
   object->removeSelection(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, addChildSelectionByValue, void, 4, 4,
              "addChildSelectionByValue(TreeItemId parent, value)")
{
   GuiTreeViewCtrl::TreeItem* parent = object->getItem(Str::toInt(argv[2]));
   // An unknown parent id or a value that no child has leaves the selection unchanged, without a
   // message.
   if (GuiTreeViewCtrl::TreeItem* child = parent ? parent->findChildByValue(argv[3]) : nullptr)
      object->addSelection(child->id);
}

ConsoleMethod(GuiTreeViewCtrl, removeChildSelectionByValue, void, 4, 4,
              "removeChildSelectionByValue(TreeItemId parent, value)")
{
   GuiTreeViewCtrl::TreeItem* parent = object->getItem(Str::toInt(argv[2]));
   if (GuiTreeViewCtrl::TreeItem* child = parent ? parent->findChildByValue(argv[3]) : nullptr)
      object->removeSelection(child->id);
}

ConsoleMethod(GuiTreeViewCtrl, clearSelection, void, 2, 2, "(clears selection)")
{
   object->clearSelection();
}

ConsoleMethod(GuiTreeViewCtrl, deleteSelection, void, 2, 2, "(deletes the selected items)")
{
   object->deleteSelection();
}

ConsoleMethod(GuiTreeViewCtrl, lockSelection, void, 2, 3, "(locks selections)")
{
   object->lockSelection(argc == 3 ? Str::toBool(argv[2]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItem, S32, 2, 2, "")
{
   return object->getSelectedItem();
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedObject, S32, 2, 2,
              "returns the currently selected simObject in inspector mode or -1")
{
   return object->getSelectedObjectId();
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItemsCount, S32, 2, 2, "")
{
   return S32(object->getSelectedItems().size());
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItemList, const char*, 2, 2,
              "returns a space seperated list of mulitple item ids")
{
   constexpr U32 ResultBytes = 1024;
   char* result = Con::getReturnBuffer(ResultBytes);
   result[0] = '\0';
   U32 length = 0;
   for (S32 id : object->getSelectedIds())
   {
      char entry[16];
      const U32 entryLength = U32(Str::format(entry, sizeof(entry), "%d ", id));
      // An entry that does not fit whole stops the list: cut short it would name another id.
      if (length + entryLength > ResultBytes - 1)
      {
         Con::errorf("GuiTreeViewCtrl::getSelectedItemList - Not enough room to return our object list");
         break;
      }
      // The extra byte is the terminator, so the result is a complete string after each entry. The
      // next entry overwrites it, and the finished list keeps a space at its end.
      std::memcpy(result + length, entry, entryLength + 1);
      length += entryLength;
   }
   return result;
}

ConsoleMethod(GuiTreeViewCtrl, moveItemUp, void, 3, 3, "(TreeItemId item)")
{
   object->moveItemUp(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, moveItemDown, void, 3, 3, "(TreeItemId item)")
{
   object->moveItemDown(Str::toInt(argv[2]));
}
