// The tree view: script items and object-inspector items shown as indented rows with lines, buttons and icons.
#pragma once

#include <deque>
#include <string>

#include "console/objects/simSet.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "gui/controls/guiArrayCtrl.h"

class GuiTreeViewCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   /// One item: a script item (text and value) or an inspector item bound to an object.
   struct TreeItem
   {
      enum Flags : U32
      {
         Selected = 0x1,
         Expanded = 0x2,
         MouseOverBmp = 0x8,
         MouseOverText = 0x10,
         InspectorData = 0x20,
         VirtualParent = 0x40,
      };

      GuiTreeViewCtrl* tree = nullptr; ///< the owner: its profile's font measures the text
      U32 state = 0;
      S32 id = 0;     ///< from 1; index in the item list is id - 1
      U32 serial = 0; ///< new for every item made, also when its id is reused
      S32 tabLevel = 0;
      TreeItem* parent = nullptr;
      TreeItem* firstChild = nullptr;
      TreeItem* nextSibling = nullptr;
      TreeItem* prevSibling = nullptr;
      S32 icon = 0;
      S32 textWidth = 0;
      S8 normalImage = 0;
      S8 expandedImage = 0;
      std::string text;
      std::string value;
      SimObjectPtr<SimObject> object;

      bool isInspectorData() const { return (state & InspectorData) != 0; }
      bool isSelected() const { return (state & Selected) != 0; }
      bool isParent() const;
      bool isExpanded() const;
      void setExpanded(bool expand);
      void setVirtualParent(bool on);
      void setText(const char* newText);
      void setValue(const char* newValue);
      void setObject(SimObject* newObject);
      void setNormalImage(S8 image);
      void setExpandedImage(S8 image);
      const char* getText();
      const char* getValue();
      SimObject* getObject();
      S8 getNormalImage();
      S8 getExpandedImage();
      std::string getDisplayText() const;
      TreeItem* findChildByObject(SimObject* child) const;
      TreeItem* findChildByValue(const char* childValue) const;
      void updateTextWidth();
   };

   /// An item named across a script callback, which may remove it or empty or delete the tree, after
   /// which its id may come back for another item: the serial tells the two apart.
   struct ItemRef
   {
      S32 id = 0;
      U32 serial = 0;
   };

   enum HitFlags
   {
      OnIndent = 0x1,
      OnImage = 0x2,
      OnText = 0x4,
      OnRow = 0x8,
   };
   enum TreeFlags
   {
      RebuildVisible = 0x1,
      IsEditable = 0x4,
      ShowTreeLines = 0x8,
      BuildingVisTree = 0x10,
   };
   static constexpr U32 MaxIcons = 32;

   GuiTreeViewCtrl();
   ~GuiTreeViewCtrl() override;

   DECLARE_CONOBJECT(GuiTreeViewCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onMiddleMouseDown(const GuiEvent& event) override {}
   bool onKeyDown(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   virtual bool onVirtualParentBuild(TreeItem* item, bool force = false);
   virtual bool onVirtualParentExpand(TreeItem* item) { return true; }
   virtual bool onVirtualParentCollapse(TreeItem* item) { return true; }
   virtual bool onItemSelected(TreeItem* item);

   //--- structure ----------------------------------------------------------------------------------

   TreeItem* getItem(S32 id) const;
   static ItemRef refOf(const TreeItem* item) { return { item->id, item->serial }; }
   /// The item the reference names; null once that item is gone.
   TreeItem* resolve(const ItemRef& ref) const;
   TreeItem* createItem(S32 icon);
   /// An inspector item's registered object goes with it (deleted by deleteDoomedObjects) unless
   /// withObjects is false.
   void destroyItem(TreeItem* item, bool withObjects = true);
   void destroyChildren(TreeItem* firstChild, TreeItem* parent, bool withObjects = true);
   /// The item and every item below it.
   void destroyBranch(TreeItem* item, bool withObjects = true);
   /// Deletes the objects of the items destroyed since the last call, once the tree is whole again.
   void deleteDoomedObjects();
   void destroyTree();
   S32 insertItem(S32 parentId, const char* text, const char* value = "", const char* iconString = "",
                  S16 normalImage = 0, S16 expandedImage = 1);
   bool removeItem(S32 id);
   void removeAllChildren(S32 id);
   bool editItem(S32 id, const char* newText, const char* newValue);
   const char* getItemText(S32 id);
   const char* getItemValue(S32 id);
   S32 getChild(S32 id);
   S32 getParentItem(S32 id);
   S32 getNextSibling(S32 id);
   S32 getPrevSibling(S32 id);
   S32 getFirstRootItem() const { return mRoot ? mRoot->id : 0; }
   S32 getItemCount() const { return mItemCount; }
   S32 findItemByName(const char* name) const;
   S32 findItemByObjectId(S32 objectId);
   std::string getTextToRoot(S32 id, const char* delimiter);
   bool setItemExpanded(S32 id, bool expand);
   bool scrollVisible(TreeItem* item);
   bool scrollVisible(S32 id) { return scrollVisible(getItem(id)); }
   void addInspectorDataItem(TreeItem* parent, SimObject* object);
   void open(SimSet* set, bool okToEdit);
   bool buildIconTable(const char* icons);
   S32 getIcon(const char* className) const;
   void buildVisibleTree(bool force = false);
   bool hitTest(const Point2I& point, TreeItem*& item, U32& flags);
   const TextureHandle& getIconTexture(U32 index) const { return mIconTable[index]; }
   S32 getVisibleRow(const TreeItem* item) const;
   TreeItem* getVisibleItem(S32 row) const;
   bool isEditable() const { return (mFlags & IsEditable) != 0; }
   /// Whether an inspector item's object is shown expanded.
   bool isObjectExpanded(SimObject* object) const;
   void setObjectExpanded(SimObject* object, bool expand);

   //--- selection, editing, drag and drop ----------------------------------------------------------

   void addSelection(S32 id);
   void removeSelection(S32 id);
   bool setItemSelected(S32 id, bool select);
   void clearSelection();
   void syncSelection();
   void deleteSelection();
   void lockSelection(bool lock);
   void setInstantGroup(SimObject* object);
   bool moveItemUp(S32 id);
   bool moveItemDown(S32 id);
   S32 getSelectedItem() const { return mSelectedItem; }
   const Vector<TreeItem*>& getSelectedItems() const { return mSelectedItems; }
   const Vector<S32>& getSelectedIds() const { return mSelected; }
   S32 getSelectedObjectId();

protected:
   /// The item by id, else the inspector item whose live object has that id.
   TreeItem* findItemOrObject(S32 id) const;
   TreeItem* findItemByObject(S32 objectId) const;
   void buildItem(TreeItem* item, S32 level, bool force);
   void unlinkItem(TreeItem* item);
   void appendChild(TreeItem* parent, TreeItem* item);
   void insertAfter(TreeItem* sibling, TreeItem* item);
   void insertBefore(TreeItem* sibling, TreeItem* item);
   /// The set bound to the nearest inspector item at or above the item; null when none.
   SimSet* getItemSet(TreeItem* item) const;
   /// Moves the objects of the first inspector items below a script item between two sets.
   void moveChildObjects(TreeItem* item, SimSet* from, SimSet* to);
   /// Puts an inspector item's object in its set where the tree shows it.
   void placeObjectInSet(TreeItem* item, SimSet* set);
   /// Moves an inspector item's object out of one set (when given), into another (with join) and to its
   /// place there (with place). A control moved between sets sleeps and wakes, and its scripts may change
   /// the tree or delete it: the caller holds the tree and checks it afterwards.
   void moveItemObject(const ItemRef& ref, SimSet* from, SimSet* to, bool join, bool place);
   void clearHoverMarks(TreeItem* item);
   void selectOnly(TreeItem* from, TreeItem* to);
   bool keyNavigate(TreeItem* item, U8 keyCode);
   bool keyReparent(TreeItem* item, U8 keyCode);
   void dropSelection(TreeItem* target);
   S32 rowImageIndex(TreeItem* item) const;

   Vector<TreeItem*> mItemList;
   Vector<TreeItem*> mVisibleItems;
   Vector<TreeItem*> mSelectedItems;
   Vector<S32> mSelected;
   S32 mItemCount;
   TreeItem* mItemFreeList;
   U32 mNextSerial;
   /// First in, first out; a deque keeps a long queue from moving every pointer at each take.
   std::deque<SimObjectPtr<SimObject>> mDoomedObjects;
   TreeItem* mRoot;
   S32 mInstantGroupItem;
   S32 mMaxWidth;
   S32 mSelectedItem;
   U32 mFlags;
   TextureHandle mIconTable[MaxIcons];
   S32 mTabSize;
   S32 mTextOffset;
   bool mFullRowSelect;
   S32 mItemHeight;
   bool mDestroyOnSleep;
   bool mSupportMouseDragging;
   bool mMultipleSelections;
   bool mDeleteObjectAllowed;
   bool mDragToItemAllowed;
   S32 mCurrentDragCell;
   S32 mPreviousDragCell;
   S32 mDragHighlightRow;
   S32 mDragMidPoint;
   bool mMouseDragged;
   S32 mRenderTicks;
   S32 mRenderRebuildInterval;
};
