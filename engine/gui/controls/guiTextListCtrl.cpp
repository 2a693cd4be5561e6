// The text list: its rows, column layout, sorting, keys and the script interface.
#include "gui/controls/guiTextListCtrl.h"

#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/controls/guiScrollParent.h"
#include "gui/core/guiBorders.h"
#include "platform/platformString.h"

// Keeps a flat list of rows, each with an id, tab-separated text and an active flag, and shows it
// as a one-column cell grid. Changes that can alter the row count or a row's width end in
// resizeToList(), which calls setSize() to work out the cell size and resize the control. The
// widest row is cached between changes and measured again only when a departing row, the font or
// the column stops make it stale. The console methods at the end are thin wrappers that turn
// script strings into ids, row indexes and flags.
IMPLEMENT_CONOBJECT(GuiTextListCtrl);

namespace
{

   /// The sort key: the text after `column` tabs, to its end; empty when there are fewer tabs.
   const char* columnKey(const std::string& text, U32 column)
   {
      // With the text "a\tb\tc", column 0 gives the whole string, column 1 gives "b\tc" and column
      // 3 gives "". Since the key runs to the end of the text, rows that tie in the chosen column
      // are ordered by the columns after it.
      const char* p = text.c_str();
      for (U32 i = 0; i < column; i++)
      {
         p = std::strchr(p, '\t');
         if (!p)
            return "";
         p++;
      }
      return p;
   }
}

// The list starts with one column stop at 0 while mMeasuredColumns is empty, so the first
// widestRow() call sees a difference and measures, although mWidestRowKnown is already true.
GuiTextListCtrl::GuiTextListCtrl()
   : mEnumerate(false), mResizeCell(true), mFitParentWidth(true), mClipColumnText(false), mWidestRow(1),
     mWidestRowKnown(true), mMeasuredFont(nullptr)
{
   mSize.set(1, 0);
   mColumnOffsets.push_back(0);
   mActive = true;
}

GuiTextListCtrl::~GuiTextListCtrl() = default;

void GuiTextListCtrl::declareFields()
{
   Parent::declareFields();
   addField("enumerate", TypeBool, Offset(mEnumerate, GuiTextListCtrl));
   addField("resizeCell", TypeBool, Offset(mResizeCell, GuiTextListCtrl));
   // Each stop is the pixel offset of one tab-separated column. A negative stop skips its column
   // both in getRowWidth() and in drawColumns().
   addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl));
   addField("fitParentWidth", TypeBool, Offset(mFitParentWidth, GuiTextListCtrl));
   addField("clipColumnText", TypeBool, Offset(mClipColumnText, GuiTextListCtrl));
}

void GuiTextListCtrl::onRemove()
{
   // Emptied before the parent's removal runs, because clear() still resizes the control and
   // changes its selection.
   clear();
   Parent::onRemove();
}

bool GuiTextListCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // setSize() leaves mCellSize alone while there is no font, so rows added before waking are laid
   // out here.
   setSize(mSize);
   return true;
}

// The pointer refers to the row's own string and holds only until that row is changed or removed.
// Without a valid selection the result is null, not an empty string.
const char* GuiTextListCtrl::getValue()
{
   if (mSelectedCell.y < 0 || mSelectedCell.y >= S32(mList.size()))
      return nullptr;
   return mList[mSelectedCell.y].text.c_str();
}

// Selects the first row whose whole text, tabs included, equals the value without regard to case.
// Null counts as an empty text, and no match clears the selection.
void GuiTextListCtrl::setValue(const char* text)
{
   const S32 row = findEntryByText(text ? text : "");
   setSelectedCell(row >= 0 ? Point2I(0, row) : Point2I(-1, -1));
}

//--- the list ---------------------------------------------------------------------------------------

void GuiTextListCtrl::noteRowAdded(const Entry& entry)
{
   // When the cached width is already stale, the new row needs no measuring here: widestRow() will
   // go over the whole list anyway.
   if (mWidestRowKnown)
      mWidestRow = getMax(mWidestRow, getRowWidth(entry));
}

void GuiTextListCtrl::noteRowLeaving(const Entry& entry)
{
   // Must run while the entry still holds its old text. With a widest row of 120, losing a row of
   // 80 keeps the cache, while losing one of 120 marks it stale even if another row is just as
   // wide.
   if (mWidestRowKnown && getRowWidth(entry) >= mWidestRow)
      mWidestRowKnown = false;
}

U32 GuiTextListCtrl::widestRow()
{
   // A width is only comparable with others measured under the same font and stops, so both are
   // checked along with the flag. This also discards a maximum that noteRowAdded() built from rows
   // measured under different fonts.
   const GFont* font = mFont.isNull() ? nullptr : static_cast<const GFont*>(mFont);
   bool sameColumns = mMeasuredColumns.size() == mColumnOffsets.size();
   for (U32 i = 0; sameColumns && i < mColumnOffsets.size(); i++)
      sameColumns = mMeasuredColumns[i] == mColumnOffsets[i];
   if (mWidestRowKnown && font == mMeasuredFont && sameColumns)
      return mWidestRow;
   mMeasuredFont = font;
   mMeasuredColumns = mColumnOffsets;
   mWidestRow = 1;
   for (const Entry& entry : mList)
      mWidestRow = getMax(mWidestRow, getRowWidth(entry));
   mWidestRowKnown = true;
   return mWidestRow;
}

void GuiTextListCtrl::addEntry(U32 id, const char* text)
{
   mList.push_back(Entry{ text ? text : "", id, true });
   noteRowAdded(mList.last());
   resizeToList();
}

void GuiTextListCtrl::insertEntry(U32 id, const char* text, S32 index)
{
   // An empty list has only one place for the row, so the index is ignored. Otherwise it is
   // limited to the list: index 10 in a list of 3 rows appends at 3.
   if (mList.empty())
   {
      addEntry(id, text);
      return;
   }
   // A negative index counts as 0.
   const U32 at = U32(getMin(getMax(index, 0), S32(mList.size())));
   mList.insert(at, Entry{ text ? text : "", id, true });
   noteRowAdded(mList[at]);
   resizeToList();
}

void GuiTextListCtrl::removeEntryByIndex(S32 index)
{
   // removeEntry() passes on the -1 it gets for an unknown id, and this check turns that into no
   // action.
   if (index < 0 || index >= S32(mList.size()))
      return;
   // Measured before the erase, since the entry is gone afterwards.
   noteRowLeaving(mList[index]);
   mList.erase(U32(index));
   resizeToList();
   // The selection is a row index, and the rows after the removed one have moved up, so it is
   // dropped rather than left on a different row.
   setSelectedCell(Point2I(-1, -1));
}

// Replaces the text of the first row with this id, keeping its position and active flag, or
// appends a new active row when there is none.
void GuiTextListCtrl::setEntry(U32 id, const char* text)
{
   const S32 index = findEntryById(id);
   if (index == -1)
      addEntry(id, text);
   else
   {
      // The old text has to be measured before it is overwritten and the new one after, or the
      // cached width would miss the change.
      noteRowLeaving(mList[index]);
      mList[index].text = text ? text : "";
      noteRowAdded(mList[index]);
      resizeToList();
   }
   setUpdate();
}

void GuiTextListCtrl::clear()
{
   mList.clear();
   // With no rows left the minimum width of 1 is exact, so the cache is marked as known instead of
   // stale.
   mWidestRow = 1;
   mWidestRowKnown = true;
   resizeToList();
   mMouseOverCell.set(-1, -1);
   setSelectedCell(Point2I(-1, -1));
}

S32 GuiTextListCtrl::findEntryById(U32 id) const
{
   for (U32 i = 0; i < mList.size(); i++)
      if (mList[i].id == id)
         return S32(i);
   return -1;
}

S32 GuiTextListCtrl::findEntryByText(const char* text) const
{
   for (U32 i = 0; i < mList.size(); i++)
      if (Str::compareNoCase(mList[i].text.c_str(), text) == 0)
         return S32(i);
   return -1;
}

void GuiTextListCtrl::setEntryActive(U32 id, bool active)
{
   const S32 index = findEntryById(id);
   if (index == -1 || mList[index].active == active)
      return;
   mList[index].active = active;
   // An inactive row does not stay selected. Activating a row leaves the selection as it is.
   if (!active && mSelectedCell.y == index)
      setSelectedCell(Point2I(-1, -1));
   setUpdate();
}

bool GuiTextListCtrl::isEntryActive(U32 id) const
{
   const S32 index = findEntryById(id);
   return index != -1 && mList[index].active;
}

S32 GuiTextListCtrl::getSelectedId() const
{
   if (mSelectedCell.y < 0 || mSelectedCell.y >= S32(mList.size()))
      return -1;
   return S32(mList[mSelectedCell.y].id);
}

U32 GuiTextListCtrl::getRowWidth(const Entry& entry)
{
   // In 64 bits: column stops come from scripts.
   S64 width = 1;
   // Without a font nothing can be measured, so the row counts as 1 wide, the same minimum the
   // cache starts from.
   if (mFont.isNull())
      return U32(width);
   const char* text = entry.text.c_str();
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
   {
      const char* tab = std::strchr(text, '\t');
      const U32 n = tab ? U32(tab - text) : U32(std::strlen(text));
      const S32 stop = mColumnOffsets[i];
      // The row reaches as far as its furthest column, not the sum of them. With stops 0 and 100
      // and column texts 20 and 40 wide, the candidates are 20 and 140, so the width is 140. Text
      // after the last stop is not measured.
      if (stop >= 0)
         width = getMax<S64>(width, S64(mFont->getTextWidthN(reinterpret_cast<const UTF8*>(text), n)) + stop);
      if (!tab)
         break;
      text = tab + 1;
   }
   return U32(Gui::clampSize(width));
}

void GuiTextListCtrl::sort(U32 column, bool increasing)
{
   if (mList.size() < 2)
      return;
   // A stable sort, so that equal keys keep their order from run to run.
   std::stable_sort(mList.begin(), mList.end(),
                    [column, increasing](const Entry& a, const Entry& b)
                    {
                       const S32 result = Str::compareNoCase(columnKey(a.text, column), columnKey(b.text, column));
                       // Both directions use a strict comparison, which std::stable_sort requires.
                       // Equal keys give false either way, so ties keep their order in a
                       // decreasing sort too.
                       return increasing ? result < 0 : result > 0;
                    });
}

// Compares the column as numbers: 9 comes before 10 here, while sort() puts "10" before "9".
void GuiTextListCtrl::sortNumerical(U32 column, bool increasing)
{
   if (mList.size() < 2)
      return;
   std::stable_sort(mList.begin(), mList.end(),
                    [column, increasing](const Entry& a, const Entry& b)
                    {
                       const F64 difference =
                          Str::toFloat(columnKey(a.text, column)) - Str::toFloat(columnKey(b.text, column));
                       return increasing ? difference < 0 : difference > 0;
                    });
}

//--- selection, size, keys --------------------------------------------------------------------------

void GuiTextListCtrl::onCellSelected(Point2I cell)
{
   // A cleared selection arrives as (-1, -1) and stops here, so no script runs for it.
   if (cell.y < 0 || cell.y >= S32(mList.size()))
      return;
   const Entry& entry = mList[cell.y];
   // "onSelect" may delete this control. The hold lets isRemoved() be asked afterwards, and the
   // console command is skipped if the control is gone.
   GuiHold hold(this);
   Con::executef(this, "onSelect", Con::getIntArg(S32(entry.id)), entry.text.c_str());
   if (isRemoved())
      return;
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
}

void GuiTextListCtrl::setSize(Point2I newSize)
{
   // The size is in cells, not pixels. With 10 rows and a font 14 high, a cell is 16 high and the
   // control 160 plus the header. The products are formed in 64 bits and clamped, so a huge list
   // cannot overflow the extent.
   mSize = newSize;
   if (!mFont.isNull())
   {
      RectI view;
      if (mSize.x == 1 && mFitParentWidth)
      {
         // Without a scroll parent to give a view, the previous cell width stays.
         if (GuiScrollParent::getViewRect(getParent(), view))
            mCellSize.x = view.extent.x;
      }
      else
      {
         mCellSize.x = Gui::clampSize(S64(widestRow()) + 8);
      }
      mCellSize.y = mFont->getHeight() + 2;
   }
   resize(getPosition(), Point2I(Gui::clampSize(S64(mSize.x) * mCellSize.x + mHeaderDim.x),
                                 Gui::clampSize(S64(mSize.y) * mCellSize.y + mHeaderDim.y)));
}

bool GuiTextListCtrl::onKeyDown(const GuiEvent& event)
{
   // An unusable control still reports the key as handled, so it is not passed on.
   if (!isUsable())
      return true;
   const S32 count = S32(mList.size());
   S32 step = 0;
   switch (event.keyCode)
   {
      case KEY_RETURN:
         if (mAltConsoleCommand && *mAltConsoleCommand)
            Con::evaluate(mAltConsoleCommand, false);
         break;
      case KEY_LEFT:
      case KEY_UP:
         // With nothing selected the index is -1, so Up does nothing and Down goes to row 0. In an
         // empty list count - 1 is -1 as well, and Down has no effect either.
         if (mSelectedCell.y > 0)
         {
            mSelectedCell.y--;
            step = -mCellSize.y;
         }
         break;
      case KEY_RIGHT:
      case KEY_DOWN:
         if (mSelectedCell.y < count - 1)
         {
            mSelectedCell.y++;
            step = mCellSize.y;
         }
         break;
      case KEY_HOME:
         if (count)
         {
            mSelectedCell.y = 0;
            // One pixel more than the height of all rows, which is enough to reach the top from
            // any scroll position. KEY_END does the same downwards.
            step = -(mCellSize.y * count + 1);
         }
         break;
      case KEY_END:
         if (count)
         {
            mSelectedCell.y = count - 1;
            step = mCellSize.y * count + 1;
         }
         break;
      case KEY_DELETE:
         // The row is only reported to the script by id; it is not removed here.
         if (mSelectedCell.y >= 0 && mSelectedCell.y < count)
            Con::executef(this, "onDeleteKey", Con::getIntArg(S32(mList[mSelectedCell.y].id)));
         break;
      default:
         return Parent::onKeyDown(event);
   }
   GuiScrollParent::scrollDelta(getParent(), 0, step);
   return true;
}

//--- drawing ----------------------------------------------------------------------------------------

void GuiTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= S32(mList.size()) || !mProfile)
      return;
   const Entry& entry = mList[cell.y];
   ColorI color = mProfile->mFontColor;
   // Being inactive takes precedence: such a row gets neither the highlight box nor the highlight
   // colour, even under the mouse.
   if (!entry.active)
      color = mProfile->mFontColorNA;
   else if (selected || (mouseOver && mProfile->mMouseOverSelected))
   {
      renderFilledBorderColors(RectI(offset.x, offset.y - 1, mCellSize.x, mCellSize.y + 2), mProfile->mBorderColorHL,
                               mProfile->mFillColorHL);
      color = mProfile->mFontColorHL;
   }
   else if (mouseOver)
      color = mProfile->mFontColorHL;
   dgl::setBitmapModulation(ColorF::fromColorI(color));
   drawColumns(offset, entry.text.c_str());
}

void GuiTextListCtrl::drawColumns(Point2I offset, const char* text)
{
   // The profile is read below without a check, so callers must have tested it, as onRenderCell()
   // does.
   if (mFont.isNull())
      return;
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
   {
      const char* tab = std::strchr(text, '\t');
      const U32 n = tab ? U32(tab - text) : U32(std::strlen(text));
      const S32 stop = Gui::clampSize(mColumnOffsets[i]);
      if (mColumnOffsets[i] >= 0)
      {
         const Point2I at(offset.x + stop + 4, offset.y);
         const RectI saved = dgl::getClipRect();
         bool clipped = false;
         if (mClipColumnText && i + 1 < mColumnOffsets.size())
         {
            // The column ends where the next one's stop begins, and 4 pixels go to the left
            // margin: stops 0 and 100 leave 96 pixels. The last column has no next stop and is not
            // clipped this way.
            RectI column(at.x, offset.y, Gui::clampSize(S64(mColumnOffsets[i + 1]) - stop - 4), mCellSize.y);
            // Intersecting with the current clip keeps the column from drawing outside the area
            // being rendered. The saved clip is put back after the text, so the next column starts
            // from the full area.
            if (column.intersect(saved))
            {
               dgl::setClipRect(column);
               clipped = true;
            }
         }
         DrawText_UTF8(mFont, at, reinterpret_cast<const UTF8*>(text), n, mProfile->mFontColors, 9, 0.0f);
         if (clipped)
            dgl::setClipRect(saved);
      }
      if (!tab)
         break;
      text = tab + 1;
   }
}

//--- script interface -------------------------------------------------------------------------------

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "Get the ID of the currently selected item.")
{
   return object->getSelectedId();
}

ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3,
              "(int id)Finds the specified entry by id, then marks its row as selected.")
{
   // An id that matches no row leaves the selection unchanged.
   const S32 index = object->findEntryById(U32(Str::toInt(argv[2])));
   if (index >= 0)
      object->setSelectedCell(Point2I(0, index));
}

ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "(int rowNum)Selects the specified row.")
{
   object->setSelectedCell(Point2I(0, Str::toInt(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, getSelectedRow, S32, 2, 2, "getSelectedRow - returns row index (not ID)")
{
   return object->getSelectedCell().y;
}

ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "Set the selection to nothing.")
{
   object->setSelectedCell(Point2I(-1, -1));
}

ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5,
              "(int id, string text, int index=0)Returns row number of the new item.")
{
   // Taken before the row is added, so it equals the index of a row appended at the end.
   const S32 count = S32(object->getRowCount());
   if (argc == 5)
      object->insertEntry(U32(Str::toInt(argv[2])), argv[3], Str::toInt(argv[4]));
   else
      object->addEntry(U32(Str::toInt(argv[2])), argv[3]);
   return count;
}

ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "(int id, string text)")
{
   object->setEntry(U32(Str::toInt(argv[2])), argv[3]);
}

ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4,
              "(int columnID, bool increasing=false)Performs a standard (alphabetical) sort on the values in the "
              "specified column.")
{
   // Without the second argument the order is increasing.
   object->sort(U32(Str::toInt(argv[2])), argc == 4 ? Str::toBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4,
              "(int columnID, bool increasing=false)Perform a numerical sort on the values in the specified column.")
{
   object->sortNumerical(U32(Str::toInt(argv[2])), argc == 4 ? Str::toBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "Clear the list.")
{
   object->clear();
}

ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "Get the number of rows.")
{
   return S32(object->getRowCount());
}

ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "(int index)Get the row ID for an index.")
{
   const U32 index = U32(Str::toInt(argv[2]));
   // A negative index turns into a very large unsigned number, -1 into 4294967295, so the one
   // comparison rejects both ends.
   return index < object->getRowCount() ? S32(object->getEntry(index).id) : -1;
}

ConsoleMethod(GuiTextListCtrl, getRowTextById, const char*, 3, 3,
              "(int id)Get the text of a row with the specified id.")
{
   const S32 index = object->findEntryById(U32(Str::toInt(argv[2])));
   return index >= 0 ? object->getEntry(U32(index)).text.c_str() : "";
}

ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "(int id)Get the row number for a specified id.")
{
   return object->findEntryById(U32(Str::toInt(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, getRowText, const char*, 3, 3,
              "(int index)Get the text of the row with the specified index.")
{
   const U32 index = U32(Str::toInt(argv[2]));
   return index < object->getRowCount() ? object->getEntry(index).text.c_str() : "";
}

ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "(int id)Remove row with the specified id.")
{
   object->removeEntry(U32(Str::toInt(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3, "(int index)Remove a row from the table, based on its index.")
{
   object->removeEntryByIndex(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, scrollVisible, void, 3, 3, "(int rowNum)Scroll so the specified row is visible.")
{
   object->scrollCellVisible(Point2I(0, Str::toInt(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3,
              "(string needle)Find needle in the list, and return the row number it was found in.")
{
   return object->findEntryByText(argv[2]);
}

ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "(int rowNum, bool active)Mark a specified row as active/not.")
{
   // The first argument is looked up with findEntryById(), so it is matched against row ids and
   // not positions.
   object->setEntryActive(U32(Str::toInt(argv[2])), Str::toBool(argv[3]));
}

ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "(int rowNum)Is the specified row currently active?")
{
   return object->isEntryActive(U32(Str::toInt(argv[2])));
}
