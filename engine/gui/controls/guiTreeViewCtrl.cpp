// The tree view's item model, rows, hit test, drawing, icon table and the script methods that build and query it.
#include "gui/controls/guiTreeViewCtrl.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/controls/guiScrollParent.h"
#include "platform/platformString.h"

// Keeps a tree of items linked by parent, child and sibling pointers and flattens the expanded
// part into the row list that drawing and hit testing use. An item either holds its own text and
// value or stands for a SimObject, whose members become child items when a set is expanded. Item
// ids are slots in mItemList plus one; freed items go to a free list and their ids are used again,
// with a serial telling old from new. Structural changes go through buildVisibleTree(), which also
// runs periodically from onPreRender() to pick up changes in the objects. Objects of destroyed
// items are queued and deleted only once the tree is consistent.
IMPLEMENT_CONOBJECT(GuiTreeViewCtrl);

namespace
{
   // The position of a path in this list is its icon index, counted from 0: "simgroup" is 1,
   // "hidden" is 11 and the final "default" is 29. ClassIcons, DefaultIcon and the numbers in
   // onRenderCell() depend on this order, so a path inserted in the middle shifts them.
   const char* const DefaultIcons =
      "common/ui/default:common/ui/simgroup:common/ui/simgroup_closed:common/ui/simgroup_selected:common/ui/"
      "simgroup_selected_closed:common/ui/audio:common/ui/camera:common/ui/fxfoliage:common/ui/fxlight:common/ui/"
      "fxshapereplicator:common/ui/fxsunlight:common/ui/hidden:common/ui/interior:common/ui/lightning:common/ui/"
      "common/ui/shll_icon_passworded_hi:common/ui/shll_icon_passworded:common/ui/mission_area:common/ui/"
      "particle:common/ui/path:common/ui/pathmarker:common/ui/physical_area:common/ui/precipitation:common/ui/"
      "shape:common/ui/sky:common/ui/static_shape:common/ui/sun:common/ui/terrain:common/ui/trigger:common/ui/"
      "water:common/ui/default";

   // Maps an exact class name to a slot in mIconTable.
   struct ClassIcon
   {
      const char* className;
      S32 icon;
   };
   const ClassIcon ClassIcons[] = {
      { "Sky", 23 },
      { "Sun", 25 },
      { "Lightning", 13 },
      { "Water", 28 },
      { "WaterBlock", 28 },
      { "Terrain", 26 },
      { "TerrainBlock", 26 },
      { "AudioEmitter", 5 },
      { "Precipitation", 21 },
      { "ParticleEmitter", 17 },
      { "ParticleEmitterNode", 17 },
      { "fxSunLight", 10 },
      { "fxLight", 8 },
      { "fxShapeReplicator", 9 },
      { "fxFoliageReplicator", 7 },
      { "MissionArea", 16 },
      { "Path", 18 },
      { "PathMarker", 19 },
      { "Marker", 19 },
      { "Trigger", 27 },
      { "PhysicalZone", 20 },
      { "Camera", 6 },
      { "SimGroup", 1 },
      { "Interior", 12 },
      { "InteriorInstance", 12 },
      { "TSStatic", 24 },
      { "Item", 22 },
   };
   constexpr S32 DefaultIcon = 29;

   bool dynamicFieldTrue(SimObject* object, const char* field)
   {
      return Str::toBool(object->getDataField(gStringTable->insert(field), nullptr));
   }
}

//--- items --------------------------------------------------------------------------------------------

bool GuiTreeViewCtrl::TreeItem::isParent() const
{
   // A virtual parent that holds its own text counts as a parent even before it has children. One
   // that stands for an object needs a set with members, or child items that already exist.
   if (state & VirtualParent)
   {
      if (!isInspectorData())
         return true;
      SimSet* set = dynamic_cast<SimSet*>(object.get());
      if (set && set->size() > 0)
         return true;
   }
   return firstChild != nullptr;
}

bool GuiTreeViewCtrl::TreeItem::isExpanded() const
{
   // For an object item the expanded state is kept through the tree on the object, so it outlives
   // the item, and two items showing the same object open and close together. An item whose object
   // is gone reads as collapsed.
   if (!isInspectorData())
      return (state & Expanded) != 0;
   return object && tree->isObjectExpanded(object);
}

void GuiTreeViewCtrl::TreeItem::setExpanded(bool expand)
{
   if (!isInspectorData())
   {
      state = expand ? (state | Expanded) : (state & ~U32(Expanded));
      return;
   }
   if (object)
      tree->setObjectExpanded(object, expand);
}

void GuiTreeViewCtrl::TreeItem::setVirtualParent(bool on)
{
   state = on ? (state | VirtualParent) : (state & ~U32(VirtualParent));
}

void GuiTreeViewCtrl::TreeItem::setText(const char* newText)
{
   // Object items build their text from the object, so the stored text, value and images are
   // refused for them with a console error. The getters follow the same split.
   if (isInspectorData())
   {
      Con::errorf("Tried to set text for item %d, which is InspectorData!", id);
      return;
   }
   text = newText ? newText : "";
   updateTextWidth();
}

void GuiTreeViewCtrl::TreeItem::setValue(const char* newValue)
{
   if (isInspectorData())
   {
      Con::errorf("Tried to set value for item %d, which is InspectorData!", id);
      return;
   }
   value = newValue ? newValue : "";
   updateTextWidth();
}

void GuiTreeViewCtrl::TreeItem::setObject(SimObject* newObject)
{
   // The item must already carry the InspectorData flag, so the flag is set before this call, as
   // in addInspectorDataItem().
   if (!isInspectorData())
   {
      Con::errorf("Tried to set the object for item %d, which is not InspectorData!", id);
      return;
   }
   object = newObject;
   updateTextWidth();
}

void GuiTreeViewCtrl::TreeItem::setNormalImage(S8 image)
{
   if (isInspectorData())
   {
      Con::errorf("Tried to set normal image %d for item %d, which is InspectorData!", image, id);
      return;
   }
   normalImage = image;
}

void GuiTreeViewCtrl::TreeItem::setExpandedImage(S8 image)
{
   if (isInspectorData())
   {
      Con::errorf("Tried to set expanded image %d for item %d, which is InspectorData!", image, id);
      return;
   }
   expandedImage = image;
}

const char* GuiTreeViewCtrl::TreeItem::getText()
{
   if (isInspectorData())
   {
      Con::errorf("Tried to get the text for item %d, which is InspectorData!", id);
      return nullptr;
   }
   return text.c_str();
}

const char* GuiTreeViewCtrl::TreeItem::getValue()
{
   if (isInspectorData())
   {
      Con::errorf("Tried to get the value for item %d, which is InspectorData!", id);
      return nullptr;
   }
   return value.c_str();
}

SimObject* GuiTreeViewCtrl::TreeItem::getObject()
{
   if (!isInspectorData())
   {
      Con::errorf("Tried to get the object for item %d, which is not InspectorData!", id);
      return nullptr;
   }
   return object;
}

S8 GuiTreeViewCtrl::TreeItem::getNormalImage()
{
   if (isInspectorData())
   {
      Con::errorf("Tried to get the normal image for item %d, which is InspectorData!", id);
      return 0;
   }
   return normalImage;
}

S8 GuiTreeViewCtrl::TreeItem::getExpandedImage()
{
   if (isInspectorData())
   {
      Con::errorf("Tried to get the expanded image for item %d, which is InspectorData!", id);
      return 0;
   }
   return expandedImage;
}

std::string GuiTreeViewCtrl::TreeItem::getDisplayText() const
{
   if (!isInspectorData())
      return text;
   if (!object)
      return "";
   // The object's name takes precedence over its internal name, and an object with neither shows
   // only id and class. For example, id 12 with class SimGroup and name Main gives "12: SimGroup -
   // Main".
   char buffer[512];
   if (object->getName())
      Str::format(buffer, sizeof(buffer), "%d: %s - %s", object->getId(), object->getClassName(), object->getName());
   else if (object->getInternalName())
      Str::format(buffer, sizeof(buffer), "%d: %s [%s]", object->getId(), object->getClassName(),
                  object->getInternalName());
   else
      Str::format(buffer, sizeof(buffer), "%d: %s", object->getId(), object->getClassName());
   return buffer;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::TreeItem::findChildByObject(SimObject* child) const
{
   // Looks at direct children only. onVirtualParentBuild() uses it as the cheap first test for a
   // member that already has an item.
   for (TreeItem* item = firstChild; item; item = item->nextSibling)
      if (item->isInspectorData() && item->object == child)
         return item;
   return nullptr;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::TreeItem::findChildByValue(const char* childValue) const
{
   // The value is compared without regard to case, unlike the text in findItemByName().
   for (TreeItem* item = firstChild; item; item = item->nextSibling)
      if (!item->isInspectorData() && Str::compareNoCase(item->value.c_str(), childValue) == 0)
         return item;
   return nullptr;
}

void GuiTreeViewCtrl::TreeItem::updateTextWidth()
{
   // The width depends on the profile's font and, for object items, on the current name, so
   // buildItem() and hitTest() refresh it instead of trusting the stored number. Without a font it
   // is 0.
   GuiControlProfile* profile = tree ? tree->getControlProfile() : nullptr;
   if (!profile || profile->mFont.isNull())
   {
      textWidth = 0;
      return;
   }
   textWidth = S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(getDisplayText().c_str())));
}

//--- the control --------------------------------------------------------------------------------------

GuiTreeViewCtrl::GuiTreeViewCtrl()
   : mItemCount(0), mItemFreeList(nullptr), mNextSerial(1), mRoot(nullptr), mInstantGroupItem(0), mMaxWidth(0),
     mSelectedItem(0), mFlags(ShowTreeLines), mTabSize(16), mTextOffset(2), mFullRowSelect(false), mItemHeight(20),
     mDestroyOnSleep(true), mSupportMouseDragging(true), mMultipleSelections(true), mDeleteObjectAllowed(true),
     mDragToItemAllowed(true), mCurrentDragCell(0), mPreviousDragCell(0), mDragHighlightRow(0), mDragMidPoint(0),
     mMouseDragged(false), mRenderTicks(0), mRenderRebuildInterval(30)
{
   // One column and no rows; buildVisibleTree() sets the row count later.
   mSize.set(1, 0);
}

GuiTreeViewCtrl::~GuiTreeViewCtrl()
{
   destroyTree();
}

void GuiTreeViewCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("TreeView");
   addField("tabSize", TypeS32, Offset(mTabSize, GuiTreeViewCtrl));
   addField("textOffset", TypeS32, Offset(mTextOffset, GuiTreeViewCtrl));
   addField("fullRowSelect", TypeBool, Offset(mFullRowSelect, GuiTreeViewCtrl));
   addField("itemHeight", TypeS32, Offset(mItemHeight, GuiTreeViewCtrl));
   addField("destroyTreeOnSleep", TypeBool, Offset(mDestroyOnSleep, GuiTreeViewCtrl));
   addField("MouseDragging", TypeBool, Offset(mSupportMouseDragging, GuiTreeViewCtrl));
   addField("MultipleSelections", TypeBool, Offset(mMultipleSelections, GuiTreeViewCtrl));
   addField("DeleteObjectAllowed", TypeBool, Offset(mDeleteObjectAllowed, GuiTreeViewCtrl));
   addField("DragToItemAllowed", TypeBool, Offset(mDragToItemAllowed, GuiTreeViewCtrl));
   endGroup("TreeView");
}

bool GuiTreeViewCtrl::isObjectExpanded(SimObject* object) const
{
   return object->isExpanded();
}

void GuiTreeViewCtrl::setObjectExpanded(SimObject* object, bool expand)
{
   object->setExpanded(expand);
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::getItem(S32 id) const
{
   // Ids start at 1, so id 1 is slot 0 and id 0 means no item. The result is also null for a slot
   // whose item was destroyed.
   if (id < 1 || id > S32(mItemList.size()))
      return nullptr;
   return mItemList[id - 1];
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::resolve(const ItemRef& ref) const
{
   TreeItem* item = getItem(ref.id);
   // An id alone may now belong to another item, since createItem() hands freed ids out again. The
   // serial differs for each creation, so a reference to a destroyed item resolves to null.
   return item && item->serial == ref.serial ? item : nullptr;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::createItem(S32 icon)
{
   TreeItem* item;
   if (mItemFreeList)
   {
      // A freed item is reset to defaults but keeps its id, which still names its empty slot in
      // mItemList. The next free item must be read first, because the free list runs through
      // nextSibling and the reset clears it.
      item = mItemFreeList;
      mItemFreeList = item->nextSibling;
      const S32 id = item->id;
      *item = TreeItem();
      item->id = id;
      mItemList[id - 1] = item;
   }
   else
   {
      item = new TreeItem;
      mItemList.push_back(item);
      // Taken after the push, so the first item gets id 1.
      item->id = S32(mItemList.size());
   }
   item->tree = this;
   // The counter is not reset by destroyTree(), so references from before a clear stay invalid
   // even though ids start at 1 again.
   item->serial = mNextSerial++;
   item->icon = icon ? icon : DefaultIcon;
   mItemCount++;
   return item;
}

void GuiTreeViewCtrl::unlinkItem(TreeItem* item)
{
   // The neighbours, the parent's first child and the root are redirected while the item's own
   // pointers are still intact; those are cleared last. The item's children stay attached to it.
   if (item->prevSibling)
      item->prevSibling->nextSibling = item->nextSibling;
   if (item->nextSibling)
      item->nextSibling->prevSibling = item->prevSibling;
   if (item->parent && item->parent->firstChild == item)
      item->parent->firstChild = item->nextSibling;
   if (mRoot == item)
      mRoot = item->nextSibling;
   item->parent = item->nextSibling = item->prevSibling = nullptr;
}

void GuiTreeViewCtrl::appendChild(TreeItem* parent, TreeItem* item)
{
   // The item must be unlinked, because its own nextSibling is not touched here and would drag a
   // former sibling along. A null parent means the root level. Each append walks the whole sibling
   // chain.
   item->parent = parent;
   TreeItem* last = parent ? parent->firstChild : mRoot;
   if (!last)
   {
      if (parent)
         parent->firstChild = item;
      else
         mRoot = item;
      return;
   }
   while (last->nextSibling)
      last = last->nextSibling;
   last->nextSibling = item;
   item->prevSibling = last;
}

void GuiTreeViewCtrl::insertAfter(TreeItem* sibling, TreeItem* item)
{
   // The item takes the sibling's parent, so it may change level. It must have been unlinked
   // first, or its old neighbours would still point at it.
   item->parent = sibling->parent;
   item->prevSibling = sibling;
   item->nextSibling = sibling->nextSibling;
   if (sibling->nextSibling)
      sibling->nextSibling->prevSibling = item;
   sibling->nextSibling = item;
}

void GuiTreeViewCtrl::insertBefore(TreeItem* sibling, TreeItem* item)
{
   item->parent = sibling->parent;
   item->nextSibling = sibling;
   item->prevSibling = sibling->prevSibling;
   // A sibling without a predecessor is the head of its level, so either the parent's first child
   // or the root has to move to the new item.
   if (sibling->prevSibling)
      sibling->prevSibling->nextSibling = item;
   else if (sibling->parent)
      sibling->parent->firstChild = item;
   else
      mRoot = item;
   sibling->prevSibling = item;
}

void GuiTreeViewCtrl::destroyItem(TreeItem* item, bool withObjects)
{
   // The object is only queued; deleteDoomedObjects() deletes it later. The item's children must
   // already be gone, since nothing here frees or relinks them.
   if (withObjects && item->isInspectorData() && item->object && item->object->isProperlyAdded())
      mDoomedObjects.push_back(item->object);
   // Out of the lists too, which would otherwise point at a freed item.
   mSelectedItems.remove(item);
   mVisibleItems.remove(item);
   unlinkItem(item);
   item->object = nullptr;
   item->text.clear();
   item->value.clear();
   // The slot is emptied and the item put on the free list, so an item is in just one of the two
   // places. destroyTree() relies on this to delete each item once.
   mItemList[item->id - 1] = nullptr;
   item->nextSibling = mItemFreeList;
   mItemFreeList = item;
   mItemCount--;
}

void GuiTreeViewCtrl::deleteDoomedObjects()
{
   // Deleting runs scripts that may change the tree, and the objects may hold the tree itself:
   // none is deleted while the tree is half taken apart.
   GuiHold hold(this);
   while (!mDoomedObjects.empty())
   {
      // Taken off the queue before it is deleted, so a nested call made from a script does not
      // meet it again. The pointer is tested because an earlier deletion may have taken this
      // object with it.
      SimObjectPtr<SimObject> object = mDoomedObjects.front();
      mDoomedObjects.pop_front();
      if (object && !object->isDeleted())
         object->deleteObject();
   }
}

void GuiTreeViewCtrl::destroyChildren(TreeItem* firstChild, TreeItem* parent, bool withObjects)
{
   // Starts from the parent's first child each time: destroyBranch() unlinks that child, which
   // makes its next sibling the first, and the loop ends when none is left.
   while (TreeItem* child = parent->firstChild)
      destroyBranch(child, withObjects);
}

void GuiTreeViewCtrl::destroyBranch(TreeItem* item, bool withObjects)
{
   // Children go first, so their objects are queued ahead of the object of the set that holds
   // them.
   destroyChildren(item->firstChild, item, withObjects);
   destroyItem(item, withObjects);
}

void GuiTreeViewCtrl::destroyTree()
{
   // Covers the live items; destroyed ones have a null slot here and are freed from the free list
   // below. No object is queued, so clearing the whole tree leaves the objects alone.
   for (TreeItem* item : mItemList)
      delete item;
   for (TreeItem* item = mItemFreeList; item;)
   {
      TreeItem* next = item->nextSibling;
      delete item;
      item = next;
   }
   mItemList.clear();
   mVisibleItems.clear();
   mSelectedItems.clear();
   mItemFreeList = nullptr;
   mRoot = nullptr;
   mItemCount = 0;
   mSelectedItem = 0;
}

S32 GuiTreeViewCtrl::insertItem(S32 parentId, const char* text, const char* value, const char* iconString,
                                S16 normalImage, S16 expandedImage)
{
   // Parent id 0 puts the item at the root level. The range is checked before the id is used as an
   // index, and an id in range can still name an empty slot. Failure returns 0, which is not a
   // valid item id.
   if (parentId < 0 || parentId > S32(mItemList.size()))
   {
      Con::errorf("GuiTreeViewCtrl::insertItem: invalid parent id!");
      return 0;
   }
   TreeItem* parent = parentId ? mItemList[parentId - 1] : nullptr;
   if (parentId && !parent)
   {
      Con::errorf("GuiTreeViewCtrl::insertItem: parent item invalid!");
      return 0;
   }
   // The icon string is looked up as a class name, not as a path, so an unknown one gets the
   // default icon.
   TreeItem* item = createItem(getIcon(iconString));
   item->text = text ? text : "";
   item->value = value ? value : "";
   item->normalImage = S8(normalImage);
   item->expandedImage = S8(expandedImage);
   item->updateTextWidth();
   appendChild(parent, item);
   // An item under a collapsed parent adds no row, so the rows are left alone unless a rebuild was
   // already pending.
   if (!parent || parent->isExpanded())
      mFlags |= RebuildVisible;
   if (mFlags & RebuildVisible)
      buildVisibleTree(false);
   return item->id;
}

bool GuiTreeViewCtrl::removeItem(S32 id)
{
   // Id 0 clears the whole tree without deleting objects, whereas a single id goes through the
   // queue of doomed objects.
   if (id == 0)
   {
      destroyTree();
      return true;
   }
   TreeItem* item = getItem(id);
   if (!item)
      return false;
   // Deleting objects can run scripts that remove this control, so it is held and the rebuild is
   // skipped if it is gone.
   GuiHold hold(this);
   destroyBranch(item);
   deleteDoomedObjects();
   if (!isRemoved())
      buildVisibleTree(false);
   return true;
}

void GuiTreeViewCtrl::removeAllChildren(S32 id)
{
   TreeItem* item = getItem(id);
   if (item && item->firstChild)
   {
      // No rebuild is needed to avoid stale rows, as destroyItem() takes each item out of the row
      // list.
      destroyChildren(item->firstChild, item);
      deleteDoomedObjects();
   }
}

bool GuiTreeViewCtrl::editItem(S32 id, const char* newText, const char* newValue)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::editItem: invalid item id!");
      return false;
   }
   if (item->isInspectorData())
   {
      Con::errorf("GuiTreeViewCtrl::editItem: item %d is inspector data and may not be modified!", id);
      return false;
   }
   item->text = newText ? newText : "";
   item->value = newValue ? newValue : "";
   item->updateTextWidth();
   // Rebuilt because a longer or shorter text can change the widest row and with it the cell
   // width.
   buildVisibleTree(false);
   return true;
}

const char* GuiTreeViewCtrl::getItemText(S32 id)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getItemText: invalid item id!");
      return "";
   }
   const char* text = item->getText();
   return text ? text : "";
}

const char* GuiTreeViewCtrl::getItemValue(S32 id)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getItemValue: invalid item id!");
      return "";
   }
   // For an object item the value is the object's id as text, or empty when the object is gone.
   if (item->isInspectorData())
      return item->object ? Con::getIntArg(S32(item->object->getId())) : "";
   return item->value.c_str();
}

namespace
{
   S32 relatedId(GuiTreeViewCtrl::TreeItem* item, const char* what, GuiTreeViewCtrl::TreeItem* related)
   {
      // The result is 0 both for an invalid item and for one without such a relative; only the
      // first logs an error, using the name passed in.
      if (!item)
      {
         Con::errorf("GuiTreeViewCtrl::%s: invalid item id!", what);
         return 0;
      }
      return related ? related->id : 0;
   }
}

S32 GuiTreeViewCtrl::getChild(S32 id)
{
   TreeItem* item = getItem(id);
   return relatedId(item, "getChild", item ? item->firstChild : nullptr);
}

S32 GuiTreeViewCtrl::getParentItem(S32 id)
{
   TreeItem* item = getItem(id);
   return relatedId(item, "getParent", item ? item->parent : nullptr);
}

S32 GuiTreeViewCtrl::getNextSibling(S32 id)
{
   TreeItem* item = getItem(id);
   return relatedId(item, "getNextSibling", item ? item->nextSibling : nullptr);
}

S32 GuiTreeViewCtrl::getPrevSibling(S32 id)
{
   TreeItem* item = getItem(id);
   return relatedId(item, "getPrevSibling", item ? item->prevSibling : nullptr);
}

S32 GuiTreeViewCtrl::findItemByName(const char* name) const
{
   // The text must match exactly, including case. The first match in id order wins, not the first
   // in display order, and 0 means none.
   for (TreeItem* item : mItemList)
      if (item && !item->isInspectorData() && item->text == name)
         return item->id;
   return 0;
}

S32 GuiTreeViewCtrl::findItemByObjectId(S32 objectId)
{
   for (TreeItem* item : mItemList)
   {
      if (!item)
         continue;
      SimObject* object = item->getObject();
      if (object && S32(object->getId()) == objectId)
         return item->id;
   }
   return -1;
}

std::string GuiTreeViewCtrl::getTextToRoot(S32 id, const char* delimiter)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getTextToRoot: invalid start item id!");
      return "";
   }
   if (item->isInspectorData())
   {
      Con::errorf("GuiTreeViewCtrl::getTextToRoot: cannot get text to root of inspector data items");
      return "";
   }
   std::string result = item->text;
   // Walks upward and puts each ancestor in front. For item c under b under a with delimiter "/",
   // the result grows from "c" to "b/c" to "a/b/c". Only the starting item must hold its own text;
   // object items above it contribute their display text.
   for (TreeItem* up = item->parent; up; up = up->parent)
      result = up->getDisplayText() + (delimiter ? delimiter : "") + result;
   return result;
}

bool GuiTreeViewCtrl::setItemExpanded(S32 id, bool expand)
{
   TreeItem* item = getItem(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::setItemExpanded: invalid item id!");
      return false;
   }
   // An item already in the requested state returns at once, before any expand or collapse hook
   // runs.
   if (item->isExpanded() == expand)
      return true;
   if (expand)
   {
      // Expanded first: a virtual parent lists its children only when it is expanded, so a directory
      // expanded by script would otherwise never show its sub-directories.
      for (TreeItem* up = item; up; up = up->parent)
      {
         up->setExpanded(true);
         if (up->state & TreeItem::VirtualParent)
            onVirtualParentExpand(up);
      }
   }
   else
   {
      // When closing, the hook runs while the item is still expanded, the reverse of the order
      // used for opening. This method does not call buildVisibleTree() itself.
      if (item->state & TreeItem::VirtualParent)
         onVirtualParentCollapse(item);
      item->setExpanded(false);
   }
   return true;
}

bool GuiTreeViewCtrl::scrollVisible(TreeItem* item)
{
   if (!item)
      return false;
   // A row exists only if all ancestors are expanded, so they are opened before the rebuild.
   // Object items need no hook here, because their members are added during the rebuild.
   for (TreeItem* up = item->parent; up; up = up->parent)
   {
      up->setExpanded(true);
      if (!up->isInspectorData() && (up->state & TreeItem::VirtualParent))
         onVirtualParentExpand(up);
   }
   if (!item->isInspectorData() && (item->state & TreeItem::VirtualParent))
      onVirtualParentExpand(item);
   if (!GuiScrollParent::isScrollCtrl(getParent()))
   {
      Con::warnf("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!");
      return false;
   }
   // Must come before the row lookup, which reads the list made here. With 20-pixel rows, row 5
   // asks the scroll parent to show the strip starting at y = 100.
   buildVisibleTree(false);
   const S32 row = getVisibleRow(item);
   if (row < 0)
   {
      Con::errorf("GuiTreeViewCtrl::scrollVisible - was unable to find specified item in visible list!");
      return false;
   }
   GuiScrollParent::scrollRectVisible(getParent(), RectI(0, row * mItemHeight, mMaxWidth, mItemHeight));
   return true;
}

void GuiTreeViewCtrl::addInspectorDataItem(TreeItem* parent, SimObject* object)
{
   TreeItem* item = createItem(getIcon(object->getClassName()));
   // Set before setObject(), which refuses items without this flag. Sets are also marked as
   // virtual parents so that their members are listed when they are opened.
   item->state |= TreeItem::InspectorData;
   if (dynamic_cast<SimSet*>(object))
      item->state |= TreeItem::VirtualParent;
   item->setObject(object);
   if (parent)
   {
      appendChild(parent, item);
      if (parent->isExpanded())
         mFlags |= RebuildVisible;
   }
   else
   {
      // Root objects are put in front of the existing roots, while children are appended after
      // their siblings.
      item->nextSibling = mRoot;
      if (mRoot)
         mRoot->prevSibling = item;
      mRoot = item;
      mFlags |= RebuildVisible;
   }
   buildVisibleTree(false);
}

void GuiTreeViewCtrl::open(SimSet* set, bool okToEdit)
{
   // "onDefineIcons" may delete the tree or the set.
   GuiHold hold(this);
   // Becomes null if the script deletes the set, so a dead set is not added below.
   SimObjectPtr<SimSet> opened(set);
   destroyTree();
   mFlags = okToEdit ? (mFlags | IsEditable) : (mFlags & ~U32(IsEditable));
   // A true result from the script means it has set up the icons itself; otherwise the default
   // list is loaded.
   const bool defined = Str::toBool(Con::executef(this, "onDefineIcons"));
   if (isRemoved())
      return;
   if (!defined)
      buildIconTable(nullptr);
   if (opened)
      addInspectorDataItem(nullptr, opened);
}

bool GuiTreeViewCtrl::buildIconTable(const char* icons)
{
   std::string list = icons ? icons : DefaultIcons;
   // Anything from the first tab on is ignored.
   const size_t tab = list.find('\t');
   if (tab != std::string::npos)
      list.resize(tab);
   U32 slot = 0;
   size_t start = 0;
   while (slot < MaxIcons && start <= list.size())
   {
      size_t end = list.find(':', start);
      if (end == std::string::npos)
         end = list.size();
      // An empty name takes no slot, so "a::b" fills slots 0 and 1. Names beyond MaxIcons are
      // dropped, and slots after the last name keep what they held.
      if (end > start)
      {
         const std::string path = list.substr(start, end - start).substr(0, 255);
         mIconTable[slot++] = TextureHandle(path.c_str(), NoMipKeepBitmapTexture, false);
      }
      start = end + 1;
   }
   return true;
}

S32 GuiTreeViewCtrl::getIcon(const char* className) const
{
   // The match is exact and covers only the class itself, not its base classes. A class not in the
   // table gets the default icon.
   if (!className || !*className)
      return DefaultIcon;
   for (const ClassIcon& entry : ClassIcons)
      if (std::strcmp(entry.className, className) == 0)
         return entry.icon;
   return DefaultIcon;
}

//--- rows ---------------------------------------------------------------------------------------------

S32 GuiTreeViewCtrl::getVisibleRow(const TreeItem* item) const
{
   for (U32 i = 0; i < mVisibleItems.size(); i++)
      if (mVisibleItems[i] == item)
         return S32(i);
   return -1;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::getVisibleItem(S32 row) const
{
   return row >= 0 && row < S32(mVisibleItems.size()) ? mVisibleItems[row] : nullptr;
}

void GuiTreeViewCtrl::buildVisibleTree(bool force)
{
   // Adding or removing items during a build can ask for another one. The flag makes those nested
   // calls return, and it stays set through setSize() and syncSelection(), so they cannot restart
   // the build either.
   if (mFlags & BuildingVisTree)
      return;
   mFlags |= BuildingVisTree;
   mMaxWidth = 0;
   mVisibleItems.clear();
   mFlags &= ~U32(RebuildVisible);
   for (TreeItem* item = mRoot; item;)
   {
      // buildItem may remove an item whose object is gone.
      TreeItem* next = item->nextSibling;
      buildItem(item, 0, force);
      item = next;
   }
   // Row height is fixed and the width follows the widest row found by buildItem(), so the size in
   // cells can only be set after the walk.
   mCellSize.set(mMaxWidth + 1, mItemHeight);
   setSize(Point2I(1, S32(mVisibleItems.size())));
   syncSelection();
   mFlags &= ~U32(BuildingVisTree);
}

void GuiTreeViewCtrl::buildItem(TreeItem* item, S32 level, bool force)
{
   // With the control inactive, hidden or without a profile no item gets a row, so a rebuild in
   // that state leaves the row list empty.
   if (!item || !isActive() || !isVisible() || !mProfile)
      return;
   if (item->isInspectorData() && !item->object)
   {
      // Dropped without deleting the objects below it: those of a deleted set still live in their
      // own groups, and a rebuild would delete them (lost data).
      destroyBranch(item, false);
      return;
   }
   // Members missing from a set are added here, before the children are walked, so they get rows
   // in the same pass. A false result means the item was destroyed and must not be touched again.
   if ((item->state & TreeItem::VirtualParent) && !onVirtualParentBuild(item, force))
      return;
   item->tabLevel = level;
   mVisibleItems.push_back(item);
   if (!mProfile->mFont.isNull())
   {
      item->updateTextWidth();
      // Leaves room for a tab and a row-high square per level. With level 1, tab size 16, row
      // height 20 and text 100 wide this is 100 + 32 + 40 = 172, plus the width of the first
      // bitmap.
      S32 width = item->textWidth + mTabSize * (level + 1) + (level + 1) * mItemHeight;
      if (!mProfile->mBitmapArrayRects.empty())
         width += mProfile->mBitmapArrayRects[0].extent.x;
      mMaxWidth = getMax(mMaxWidth, width);
   }
   // Forcing gives rows to children of collapsed items too, without changing their expanded state.
   // The next sibling is read before the call because the child may be destroyed in it.
   if (item->isExpanded() || force)
      for (TreeItem* child = item->firstChild; child;)
      {
         TreeItem* next = child->nextSibling;
         buildItem(child, level + 1, force);
         child = next;
      }
}

bool GuiTreeViewCtrl::onVirtualParentBuild(TreeItem* item, bool force)
{
   if (!item->isInspectorData())
      return true;
   if (!item->object)
   {
      // As in buildItem: the objects below a deleted set are not deleted with its item (lost data).
      destroyBranch(item, false);
      return false;
   }
   // The members of a closed set get no items until it is opened, so a large closed group stays
   // cheap. The item itself still gets its row.
   if (!item->isExpanded() && !force)
      return true;
   if (SimSet* set = dynamic_cast<SimSet*>(item->object.get()))
      for (SimObject* member : *set)
      {
         // Only members without an item are added, so repeated builds make no duplicates. A member
         // that already appears deeper below this item is skipped as well: if B is shown under A
         // inside this set, B gets no second item directly under the set.
         if (item->findChildByObject(member))
            continue;
         bool below = false;
         for (TreeItem* other : mItemList)
            if (other && other->isInspectorData() && other->object == member)
               for (TreeItem* up = other->parent; up && !below; up = up->parent)
                  below = up == item;
         if (!below)
         {
            // addInspectorDataItem rebuilds; this build is running, so that is skipped.
            addInspectorDataItem(item, member);
         }
      }
   return true;
}

bool GuiTreeViewCtrl::hitTest(const Point2I& point, TreeItem*& item, U32& flags)
{
   flags = 0;
   item = nullptr;
   const Point2I local = globalToLocalCoord(point);
   // Negative coordinates are rejected before the division, which rounds toward zero and would
   // place y = -5 in row 0. The cell size is tested because it is the divisor.
   if (local.x < 0 || local.y < 0 || mCellSize.x <= 0 || mCellSize.y <= 0)
      return false;
   const Point2I cell(local.x / mCellSize.x, local.y / mCellSize.y);
   if (cell.x >= mSize.x || cell.y >= mSize.y)
      return false;
   flags |= OnRow;
   item = getVisibleItem(cell.y);
   if (!item)
      return false;
   // The tests run from left to right, each with a larger limit. At level 2 with tab size 16, any
   // x below 32 is on the indent.
   S32 indent = item->tabLevel * mTabSize;
   if (local.x < indent)
   {
      flags |= OnIndent;
      return true;
   }
   const S32 image = item->isInspectorData() ? (item->isExpanded() ? 3 : 7)
                                             : (item->isExpanded() ? item->expandedImage : item->normalImage);
   if (mProfile && image >= 0 && image < S32(mProfile->mBitmapArrayRects.size()))
      indent += mProfile->mBitmapArrayRects[image].extent.x;
   if (local.x < indent)
   {
      flags |= OnImage;
      return true;
   }
   // Measured again because an object may have been renamed since the last build. A point right of
   // the text still counts as a hit, with only OnRow set.
   item->updateTextWidth();
   if (local.x < indent + mTextOffset + item->textWidth)
      flags |= OnText;
   return true;
}

//--- lifecycle ----------------------------------------------------------------------------------------

bool GuiTreeViewCtrl::onWake()
{
   // Each "onWake" and "onDefineIcons" may delete the tree: a deleted tree has woken as far as it goes.
   GuiHold hold(this);
   if (!Parent::onWake())
      return false;
   if (isRemoved())
      return true;
   // Without a profile (neither its own nor the default one) there is no bitmap array to read.
   if (!mProfile || mProfile->constructBitmapArray() < 1)
      return false;
   if (mDestroyOnSleep)
   {
      // The old items go before "onWake" runs, so a script can fill the tree there without its
      // items being thrown away. Each callback is followed by a check, since the control may be
      // gone.
      destroyTree();
      Con::executef(this, "onWake");
      if (isRemoved())
         return true;
      const bool defined = Str::toBool(Con::executef(this, "onDefineIcons"));
      if (isRemoved())
         return true;
      if (!defined)
         buildIconTable(nullptr);
   }
   if (mProfile->mAutoSizeHeight && !mProfile->mFont.isNull())
      mItemHeight = getMax(mProfile->mBitmapArrayRects[0].extent.y, mProfile->mFont->getHeight());
   return true;
}

void GuiTreeViewCtrl::onSleep()
{
   Parent::onSleep();
   // Ids held by scripts are invalid after this, and the tree has to be filled again on the next
   // wake.
   if (mDestroyOnSleep)
      destroyTree();
}

void GuiTreeViewCtrl::onPreRender()
{
   if (!mRoot)
      return;
   // The counter passes 30 on the 31st call, so a non-empty tree is rebuilt on every 31st
   // pre-render. This is how renamed, added or deleted objects show up without a notification.
   if (++mRenderTicks > mRenderRebuildInterval)
   {
      buildVisibleTree(false);
      mRenderTicks = 0;
   }
}

//--- drawing ------------------------------------------------------------------------------------------

void GuiTreeViewCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   dgl::setClipRect(updateRect);
   if (mDragMidPoint != 0 && mSupportMouseDragging)
   {
      // The marker sits on the upper edge of the row for 1 and on the lower edge otherwise. With
      // rows 20 high and cell 3 that is y = 60 or y = 80 below the offset.
      const S32 y = offset.y + (mDragMidPoint == 1 ? mPreviousDragCell : mPreviousDragCell + 1) * mItemHeight;
      const ColorI grey(128, 128, 128, 255);
      dgl::drawLine(offset.x, y, offset.x + 250, y, grey);
      dgl::drawLine(offset.x, y + 1, offset.x + 250, y + 1, grey);
      dgl::drawTexturedSquare(Point2F(F32(offset.x + 125), F32(y)), 6.0f, 90.0f);
   }
}

S32 GuiTreeViewCtrl::rowImageIndex(TreeItem* item) const
{
   // Picks the connector picture. An item without children uses 2 if a sibling follows and 1 if
   // not; parents use 3 to 6 when expanded and 7 to 10 when collapsed. A collapsed first root with
   // a sibling after it gives 7 + 0 + 1 = 8, and an expanded last child gives 3 + 2 + 0 = 5.
   const bool followed = item->nextSibling != nullptr;
   if (!item->isParent())
      return followed ? 2 : 1;
   const S32 base = item->isExpanded() ? 3 : 7;
   const bool firstRoot = !item->parent && !item->prevSibling;
   return base + (firstRoot ? 0 : 2) + (followed ? 1 : 0);
}

void GuiTreeViewCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   TreeItem* item = getVisibleItem(cell.y);
   // An object can die between two rebuilds while its row is still listed. Such a row is left
   // blank until the next build drops it.
   if (!item || !mProfile || (item->isInspectorData() && !item->object))
      return;
   dgl::clearBitmapModulation();
   const Vector<RectI>& rects = mProfile->mBitmapArrayRects;
   auto validRect = [&](S32 index) { return index >= 0 && index < S32(rects.size()); };
   const TextureHandle& sheet = mProfile->mTextureHandle;

   if (mFlags & ShowTreeLines)
   {
      // Starts at the item's own indent and moves one tab left for each ancestor, drawing a
      // vertical line where that ancestor has a sibling further down. For level 2 with tab size 16
      // the parent's column is at 16 and the grandparent's at 0.
      S32 x = offset.x + item->tabLevel * mTabSize;
      TreeItem* up = item->parent;
      for (S32 level = 0; up && level < item->tabLevel; level++, up = up->parent)
      {
         x -= mTabSize;
         if (up->nextSibling && validRect(11))
            dgl::drawBitmapRegion(sheet, Point2I(x, offset.y), rects[11]);
      }
   }

   S32 x = offset.x + item->tabLevel * mTabSize;
   const S32 y = offset.y;
   if (item->isParent() && (item->state & TreeItem::MouseOverBmp) && validRect(12))
      dgl::drawBitmapRegion(sheet, Point2I(x, y), rects[12]);

   S32 buttonWidth = 0;
   const S32 picture = rowImageIndex(item);
   if (validRect(picture))
   {
      dgl::drawBitmapRegion(sheet, Point2I(x, y), rects[picture]);
      buttonWidth = rects[picture].extent.x;
   }

   auto drawIcon = [&](S32 index)
   {
      // Index 0 means no icon, so the first slot of the table is not drawn by this helper.
      if (index <= 0 || index >= S32(MaxIcons) || !mIconTable[index])
         return;
      const TextureHandle& icon = mIconTable[index];
      // Advances before drawing, so the icon lands one icon width to the right, clear of the
      // connector when both are equally wide. Several icons in a row each push the next one, and
      // the text, further along.
      x += S32(icon.getWidth());
      const S32 height = S32(icon.getHeight());
      // Icons that fit are centred: 16 pixels in a row of 20 move down by 2. Taller ones start at
      // the top of the row.
      const S32 shift = height <= mItemHeight - 2 ? (mItemHeight - height) / 2 : 0;
      dgl::drawBitmap(icon, Point2I(x, y + shift));
   };
   if (item->isInspectorData())
   {
      SimObject* object = item->object;
      if (dynamicFieldTrue(object, "locked") && mIconTable[14])
         drawIcon(14);
      if (dynamicFieldTrue(object, "hidden") && mIconTable[11])
         drawIcon(11);
      if (item->isParent())
      {
         const bool group = dynamic_cast<SimGroup*>(object) != nullptr;
         // Items with children show a group picture instead of the icon of their class, chosen
         // again at each draw because the expanded state can change between draws.
         item->icon = group && item->isExpanded() ? 1 : 2;
         if (item->id == mInstantGroupItem && group)
            item->icon = item->isExpanded() ? 3 : 4;
      }
      drawIcon(item->icon);
   }
   else
      drawIcon(item->isExpanded() ? item->expandedImage : item->normalImage);

   // The connector's width is added only now, after the icons. At indent 16 with a connector and
   // an icon each 16 wide and a text offset of 2, the icon is drawn at 32 and the text area begins
   // at 50.
   x += buttonWidth + mTextOffset;
   const std::string text = item->getDisplayText();
   GFont* font = mProfile->mFont.isNull() ? nullptr : static_cast<GFont*>(mProfile->mFont);
   if (!font)
      return;
   const S32 width = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text.c_str())));
   const RectI textRect(x, y, width + 2 * mTextOffset, mCellSize.y);
   ColorI color = mProfile->mFontColor;
   if (item->state & TreeItem::Selected)
   {
      dgl::drawRectFill(textRect, mProfile->mFillColorHL);
      color = mProfile->mFontColorSEL;
   }
   else if (item->state & TreeItem::MouseOverText)
   {
      dgl::drawRectFill(textRect, mProfile->mFontColorNA);
      color = mProfile->mFontColorHL;
   }
   // Comes after the selection and hover cases, so this item keeps the highlight colour in both.
   if (item->id == mInstantGroupItem)
      color = mProfile->mFontColorHL;
   // Set just before the text, so the tint does not reach the pictures, which were drawn with the
   // modulation cleared.
   dgl::setBitmapModulation(ColorF::fromColorI(color));
   const S32 shift = font->getHeight() <= mItemHeight - 2 ? (mItemHeight - font->getHeight()) / 2 : 0;
   dgl::drawText(font, Point2I(x + 2, y + shift), reinterpret_cast<const UTF8*>(text.c_str()), mProfile->mFontColors,
                 9);
}

//--- script methods: building and querying -------------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, insertItem, S32, 4, 8,
              "(TreeItemId parent, name, value, icon, normalImage=0, expandedImage=0)")
{
   return object->insertItem(Str::toInt(argv[2]), argv[3], argc > 4 ? argv[4] : "", argc > 5 ? argv[5] : "",
                             S16(argc > 6 ? Str::toInt(argv[6]) : 0), S16(argc > 7 ? Str::toInt(argv[7]) : 0));
}

ConsoleMethod(GuiTreeViewCtrl, removeItem, bool, 3, 3, "(TreeItemId item)")
{
   return object->removeItem(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, removeAllChildren, void, 3, 3, "removeAllChildren(TreeItemId parent)")
{
   object->removeAllChildren(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, clear, void, 2, 2, "() - empty tree")
{
   // Same as removing item 0: the items go, the objects they show stay.
   object->removeItem(0);
}

ConsoleMethod(GuiTreeViewCtrl, editItem, bool, 5, 5, "(TreeItemId item, string newText, string newValue)")
{
   return object->editItem(Str::toInt(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(GuiTreeViewCtrl, getItemText, const char*, 3, 3, "(TreeItemId item)")
{
   return object->getItemText(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getItemValue, const char*, 3, 3, "(TreeItemId item)")
{
   return object->getItemValue(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getFirstRootItem, S32, 2, 2, "Get id for root item.")
{
   return object->getFirstRootItem();
}

ConsoleMethod(GuiTreeViewCtrl, getChild, S32, 3, 3, "(TreeItemId item)")
{
   return object->getChild(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getParent, S32, 3, 3, "(TreeItemId item)")
{
   return object->getParentItem(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getNextSibling, S32, 3, 3, "(TreeItemId item)")
{
   return object->getNextSibling(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getPrevSibling, S32, 3, 3, "(TreeItemId item)")
{
   return object->getPrevSibling(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getItemCount, S32, 2, 2, "")
{
   return object->getItemCount();
}

ConsoleMethod(GuiTreeViewCtrl, findItemByName, S32, 3, 3, "(find item by name and returns the mId)")
{
   return object->findItemByName(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, findItemByObjectId, S32, 3, 3, "(find item by object id and returns the mId)")
{
   return object->findItemByObjectId(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getTextToRoot, const char*, 4, 4,
              "(TreeItemId item,Delimiter=none) gets the text from the current node to the root, concatenating at "
              "each branch upward, with a specified delimiter optionally")
{
   // The string returned by the method is a temporary that ends with this statement, so the script
   // gets the string table's copy.
   return gStringTable->insert(object->getTextToRoot(Str::toInt(argv[2]), argv[3]).c_str(), true);
}

ConsoleMethod(GuiTreeViewCtrl, expandItem, bool, 3, 4, "(TreeItemId item, bool expand=true)")
{
   return object->setItemExpanded(Str::toInt(argv[2]), argc == 4 ? Str::toBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, scrollVisible, bool, 3, 3, "(TreeItemId item)")
{
   return object->scrollVisible(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, buildVisibleTree, void, 3, 3, "Build the visible tree")
{
   // The argument is the force flag: true also lists the children of collapsed items.
   object->buildVisibleTree(Str::toBool(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, buildIconTable, bool, 3, 3, "(builds an icon table)")
{
   return object->buildIconTable(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, open, void, 3, 4,
              "(SimSet obj, bool okToEdit=true) Set the root of the tree view to the specified object, or to the "
              "root set.")
{
   // A name that finds nothing, or an object that is not a set, opens the root group instead.
   SimSet* set = dynamic_cast<SimSet*>(Sim::findObject(argv[2]));
   if (!set)
      set = Sim::getRootGroup();
   object->open(set, argc == 4 ? Str::toBool(argv[3]) : true);
}
