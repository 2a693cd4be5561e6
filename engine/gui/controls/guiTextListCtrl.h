// The text list: a one-column cell grid of rows that have an id, tab-separated columns and an active flag.
#pragma once

#include <string>

#include "core/tVector.h"
#include "gui/controls/guiArrayCtrl.h"

/// Rows filled by script; selection reports the row's id and text.
class GuiTextListCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct Entry
   {
      std::string text; ///< columns separated by tabs
      U32 id;           ///< not required to be unique: lookups take the first
      bool active;
   };

   GuiTextListCtrl();
   ~GuiTextListCtrl() override;

   DECLARE_CONOBJECT(GuiTextListCtrl);
   static void declareFields();

   void onRemove() override;
   bool onWake() override;
   const char* getValue() override;
   void setValue(const char* text) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onCellSelected(Point2I cell) override;
   void setSize(Point2I newSize) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   virtual void setCellSize(const Point2I& size) { mCellSize = size; }
   virtual Point2I getCellSize() const { return mCellSize; }
   virtual void addEntry(U32 id, const char* text);
   virtual void insertEntry(U32 id, const char* text, S32 index);
   virtual void removeEntryByIndex(S32 index);
   virtual void sort(U32 column, bool increasing);
   virtual void sortNumerical(U32 column, bool increasing);

   void removeEntry(U32 id) { removeEntryByIndex(findEntryById(id)); }
   void setEntry(U32 id, const char* text);
   void clear();
   S32 findEntryById(U32 id) const;
   S32 findEntryByText(const char* text) const;
   void setEntryActive(U32 id, bool active);
   bool isEntryActive(U32 id) const;
   S32 getSelectedId() const;
   U32 getRowCount() const { return mList.size(); }
   U32 getRowWidth(const Entry& entry);
   const Entry& getEntry(U32 index) const { return mList[index]; }

protected:
   void resizeToList() { setSize(Point2I(1, S32(mList.size()))); }
   /// Keeps the widest row known as rows come and go, so that adding or clearing n rows is
   /// linear: a row that may have been the widest leaving (or a change of font or columns)
   /// makes the next layout measure every row again.
   void noteRowAdded(const Entry& entry);
   void noteRowLeaving(const Entry& entry);
   U32 widestRow();
   /// Draws the columns of a row's text from the cell's left edge.
   void drawColumns(Point2I offset, const char* text);

   Vector<Entry> mList;
   bool mEnumerate;
   bool mResizeCell;
   Vector<S32> mColumnOffsets;
   bool mFitParentWidth;
   bool mClipColumnText;
   U32 mWidestRow;
   bool mWidestRowKnown;
   /// The font and columns mWidestRow was measured with.
   const GFont* mMeasuredFont;
   Vector<S32> mMeasuredColumns;
};
