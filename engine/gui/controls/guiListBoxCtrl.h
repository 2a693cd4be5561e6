// The list box: rows of text with optional colour swatches, single or multiple selection; and the directory file list built on it.
#pragma once

#include "core/stringTable.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "math/color.h"

/// Sizes itself to its rows and sits in a scroll control; keys go to the parent.
class GuiListBoxCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   struct ListBoxItem
   {
      StringTableEntry itemText;
      bool isSelected;
      U32 itemData;
      ColorF color;
      bool hasColor;
   };

   GuiListBoxCtrl();
   ~GuiListBoxCtrl() override;

   DECLARE_CONOBJECT(GuiListBoxCtrl);
   static void declareFields();

   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   virtual void onRenderItem(RectI itemRect, ListBoxItem* item);

   S32 addItem(const char* text, U32 data = 0) { return insertItem(S32(mItems.size()), text, data); }
   S32 addItemWithColor(const char* text, const ColorF& color, U32 data = 0);
   S32 insertItem(S32 index, const char* text, U32 data = 0);
   S32 insertItemWithColor(S32 index, const char* text, const ColorF& color, U32 data = 0);
   void deleteItem(S32 index);
   void clearItems();
   void addSelection(S32 index);
   void addSelection(ListBoxItem* item, S32 index);
   void removeSelection(S32 index);
   void removeSelection(ListBoxItem* item, S32 index);
   void clearSelection();
   void setCurSel(S32 index);
   void setCurSelRange(S32 start, S32 stop);
   S32 getSelectedItem() const;
   void getSelectedItems(Vector<S32>& indexes) const;
   S32 getItemIndex(const ListBoxItem* item) const;
   S32 findItemText(const char* text, bool caseSensitive = false) const;
   const char* getItemText(S32 index) const;
   void setItemText(S32 index, const char* text);
   void setItemColor(S32 index, const ColorF& color);
   void clearItemColor(S32 index);
   void updateSize();

   S32 getItemCount() const { return S32(mItems.size()); }
   S32 getSelCount() const { return S32(mSelectedItems.size()); }
   bool getMultipleSelections() const { return mMultipleSelections; }
   void setMultipleSelection(bool allow) { mMultipleSelections = allow; }

protected:
   bool validIndex(S32 index) const { return index >= 0 && index < S32(mItems.size()); }
   /// "onDoubleClick" when the object defines it.
   void runDoubleClick();

   Vector<ListBoxItem*> mItems;
   Vector<ListBoxItem*> mSelectedItems;
   bool mMultipleSelections;
   S32 mItemWidth;
   S32 mItemHeight;
   bool mFitParentWidth;
   ListBoxItem* mLastClickItem;

private:
   /// The widest item's text, kept as items come so that adding n items is linear; an item
   /// that may have been the widest leaving, or a change of font, makes the next layout measure
   /// every item again.
   S32 mWidestText;
   bool mWidestTextKnown;
   GFont* mMeasuredFont;
   static S32 textWidth(GFont* font, const ListBoxItem* item);
};

/// The files of one directory of the game tree that match a filter.
class GuiDirectoryFileListCtrl : public GuiListBoxCtrl
{
   typedef GuiListBoxCtrl Parent;

public:
   GuiDirectoryFileListCtrl();
   DECLARE_CONOBJECT(GuiDirectoryFileListCtrl);

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;

   /// A directory under the working directory; false (nothing changed) for anything else.
   bool setPath(const char* path, const char* filter);
   void setFilter(const char* filter);
   void update();
   StringTableEntry getPath() const { return mFilePath; }

private:
   StringTableEntry mFilePath;
   StringTableEntry mFilter;
};
