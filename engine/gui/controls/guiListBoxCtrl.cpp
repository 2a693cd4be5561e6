// The list box: items, selection rules, sizing, drawing and its script interface.
#include "gui/controls/guiListBoxCtrl.h"

#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/controls/guiScrollParent.h"
#include "platform/platformString.h"

// Keeps rows of text as heap records owned by one list, while a second list points at the selected
// ones. Clicks and script calls change both and are reported through "onSelect" and "onUnSelect".
// All rows share one height, so a row's place is its index times that height; drawing, hit testing
// and the control's own height rest on this. The widest text is remembered between layouts, and
// operations that may shrink it only mark it unknown until updateSize measures again. The last
// clicked record is the anchor for Shift ranges and double clicks, so it has to be dropped along
// with its row.
IMPLEMENT_CONOBJECT(GuiListBoxCtrl);

namespace
{
   // Stands for "no colour given": insertItemWithColor refuses exactly this value. Its negative
   // parts lie outside the 0 to 1 range of a real colour.
   const ColorF NoColor(-1.0f, -1.0f, -1.0f, 1.0f);

   /// A filled square of side 2 * size - 1 about the centre, outlined one pixel further out.
   void drawBox(Point2I centre, S32 size, const ColorI& outline, const ColorI& fill)
   {
      // With size 3 the fill is 5 pixels wide from centre - 2, and the outline 7 wide from centre
      // - 3.
      dgl::drawRectFill(RectI(centre.x - size + 1, centre.y - size + 1, 2 * size - 1, 2 * size - 1), fill);
      dgl::drawRect(RectI(centre.x - size, centre.y - size, 2 * size + 1, 2 * size + 1), outline);
   }

   /// Three words (between blanks, tabs or newlines) read as red, green and blue floats; false for
   /// any other count.
   bool parseColor(const char* text, ColorF& color)
   {
      std::string words[3];
      S32 count = 0;
      bool inWord = false;
      for (const char* p = text; *p; p++)
      {
         const bool blank = *p == ' ' || *p == '\t' || *p == '\n';
         // The count grows only where a word starts, and a fourth word returns before words[3]
         // could be written.
         if (!blank && !inWord && ++count > 3)
            return false;
         if (!blank)
            words[count - 1] += *p;
         inWord = !blank;
      }
      // Empty or blank text ends here with a count of 0; the caller's colour is untouched on
      // failure.
      if (count != 3)
         return false;
      color.set(F32(Str::toFloat(words[0].c_str())), F32(Str::toFloat(words[1].c_str())),
                F32(Str::toFloat(words[2].c_str())), 1.0f);
      return true;
   }
}

// An empty list has a known widest text of 1, so the first insertions can keep the width up to
// date without a full measure.
GuiListBoxCtrl::GuiListBoxCtrl()
   : mMultipleSelections(true), mItemWidth(10), mItemHeight(20), mFitParentWidth(true), mLastClickItem(nullptr),
     mWidestText(1), mWidestTextKnown(true), mMeasuredFont(nullptr)
{
}

S32 GuiListBoxCtrl::textWidth(GFont* font, const ListBoxItem* item)
{
   // Without a font each text counts as one pixel, the same floor that mWidestText starts from.
   return font ? S32(font->getTextWidth(reinterpret_cast<const UTF8*>(item->itemText))) : 1;
}

GuiListBoxCtrl::~GuiListBoxCtrl()
{
   clearItems();
}

void GuiListBoxCtrl::declareFields()
{
   Parent::declareFields();
   addField("AllowMultipleSelections", TypeBool, Offset(mMultipleSelections, GuiListBoxCtrl));
   addField("FitParentWidth", TypeBool, Offset(mFitParentWidth, GuiListBoxCtrl));
}

bool GuiListBoxCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Rows added while there was no profile got no layout, since updateSize returns early then;
   // waking lays them out.
   updateSize();
   return true;
}

void GuiListBoxCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   // With mFitParentWidth set the rows take their width from the scroll view, which the parent's
   // new size may have changed.
   updateSize();
}

//--- items ------------------------------------------------------------------------------------------

S32 GuiListBoxCtrl::addItemWithColor(const char* text, const ColorF& color, U32 data)
{
   // The item count is the index just past the last row, so inserting there appends.
   return insertItemWithColor(S32(mItems.size()), text, color, data);
}

S32 GuiListBoxCtrl::insertItem(S32 index, const char* text, U32 data)
{
   // Returns the row the item really got, or -1 for null text. With 3 rows, index 7 becomes 3 and
   // -2 becomes 0.
   if (!text)
   {
      Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL string");
      return -1;
   }
   // A negative index counts as 0.
   const S32 at = getMax(0, getMin(index, S32(mItems.size())));
   ListBoxItem* item = new ListBoxItem{ gStringTable->insert(text, true), false, data, ColorF(0, 0, 0, 1), false };
   mItems.insert(U32(at), item);
   // Measured with the font of the last full measure. If the profile's font has changed since,
   // updateSize sees the difference and measures all rows again, so a width from the old font does
   // not last.
   if (mWidestTextKnown && mProfile)
      mWidestText = getMax(mWidestText, textWidth(mMeasuredFont, item));
   updateSize();
   return at;
}

S32 GuiListBoxCtrl::insertItemWithColor(S32 index, const char* text, const ColorF& color, U32 data)
{
   if (color == NoColor)
   {
      Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL color");
      return -1;
   }
   // The colour is applied through the returned index, not the given one: insertItem may have
   // clamped it, and -1 means there is no row to colour.
   const S32 at = insertItem(index, text, data);
   if (at >= 0)
   {
      mItems[at]->color = color;
      mItems[at]->hasColor = true;
   }
   return at;
}

void GuiListBoxCtrl::deleteItem(S32 index)
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::deleteItem - index out of range!");
      return;
   }
   // Every pointer to the record, in the selection and in mLastClickItem, must go before it is
   // freed at the end.
   ListBoxItem* item = mItems[index];
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::deleteItem - Bad Item Data!");
      return;
   }
   // A record is in the selection at most once, so the search stops at the first hit. No
   // "onUnSelect" is sent for a deleted row.
   for (U32 i = 0; i < mSelectedItems.size(); i++)
      if (mSelectedItems[i] == item)
      {
         mSelectedItems.erase_fast(i);
         break;
      }
   // The record is freed: a later Shift-click must not range from it.
   if (mLastClickItem == item)
      mLastClickItem = nullptr;
   // Only a row as wide as the known maximum can have set it. With a maximum of 80, deleting a row
   // of 50 keeps the value, while deleting one of 80 makes the next layout measure again.
   if (mWidestTextKnown && textWidth(mMeasuredFont, item) >= mWidestText)
      mWidestTextKnown = false;
   mItems.erase(U32(index));
   delete item;
}

void GuiListBoxCtrl::clearItems()
{
   // All at once: removing from the front one by one moved the rest each time.
   for (ListBoxItem* item : mItems)
      delete item;
   // Both lists and the last click hold pointers to the records just freed, so they are emptied
   // together. The width returns to the constructor's state for an empty list.
   mItems.clear();
   mSelectedItems.clear();
   mLastClickItem = nullptr;
   mWidestText = 1;
   mWidestTextKnown = true;
}

//--- selection --------------------------------------------------------------------------------------

void GuiListBoxCtrl::addSelection(S32 index)
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::addSelection- index out of range!");
      return;
   }
   // Past the index check the record and its index belong together; the other overload trusts its
   // caller for that and passes the index on to the script.
   addSelection(mItems[index], index);
}

void GuiListBoxCtrl::addSelection(ListBoxItem* item, S32 index)
{
   // With multiple selection a row joins the others; otherwise it replaces them. A row that is
   // already selected returns early in both cases, so "onSelect" reports changes and not repeated
   // clicks.
   if (mMultipleSelections)
   {
      if (item->isSelected)
         return;
   }
   else
   {
      if (!mSelectedItems.empty() && mSelectedItems[0] == item)
         return;
      // Replaced rows get no "onUnSelect", because clearSelection sends none.
      clearSelection();
   }
   item->isSelected = true;
   // The newest selection comes first, which is why index lookups scan mItems instead of this
   // list. Flag and list are both set before the callback, so a script asking for the selection
   // sees the new one.
   mSelectedItems.push_front(item);
   Con::executef(this, "onSelect", Con::getIntArg(index), item->itemText);
}

void GuiListBoxCtrl::removeSelection(S32 index)
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::removeSelection - index out of range!");
      return;
   }
   removeSelection(mItems[index], index);
}

void GuiListBoxCtrl::removeSelection(ListBoxItem* item, S32 index)
{
   // A row that was not selected is not found here, so it causes no callback.
   if (!mSelectedItems.remove(item))
      return;
   item->isSelected = false;
   Con::executef(this, "onUnSelect", Con::getIntArg(index), item->itemText);
}

void GuiListBoxCtrl::clearSelection()
{
   // Silent, unlike removeSelection: the flags are reset without calling "onUnSelect".
   for (ListBoxItem* item : mSelectedItems)
      item->isSelected = false;
   mSelectedItems.clear();
}

void GuiListBoxCtrl::setCurSel(S32 index)
{
   // -1 is the request to select nothing. Any other valid index goes through addSelection, so with
   // multiple selection it adds to the rows already selected instead of replacing them.
   if (index == -1)
   {
      clearSelection();
      return;
   }
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::setCurSel - index out of range!");
      return;
   }
   addSelection(mItems[index], index);
}

void GuiListBoxCtrl::setCurSelRange(S32 start, S32 stop)
{
   if (mItems.empty())
      return;
   // Both ends are clamped to the list and may come in either order. With 10 rows, (7, 2) selects
   // rows 2 to 7 and (4, 999999) selects 4 to 9. Without multiple selection each step replaces the
   // one before, so the highest row remains.
   const S32 last = S32(mItems.size()) - 1;
   start = getMax(0, getMin(start, last));
   stop = getMax(0, getMin(stop, last));
   for (S32 i = getMin(start, stop); i <= getMax(start, stop); i++)
      addSelection(mItems[i], i);
}

S32 GuiListBoxCtrl::getSelectedItem() const
{
   // Gives the lowest selected row, not the most recent one; the empty check spares the scan.
   if (mSelectedItems.empty())
      return -1;
   for (U32 i = 0; i < mItems.size(); i++)
      if (mItems[i]->isSelected)
         return S32(i);
   return -1;
}

void GuiListBoxCtrl::getSelectedItems(Vector<S32>& indexes) const
{
   // The result is in ascending row order, whatever order the rows were selected in.
   indexes.clear();
   if (mSelectedItems.empty())
      return;
   for (U32 i = 0; i < mItems.size(); i++)
      if (mItems[i]->isSelected)
         indexes.push_back(S32(i));
}

S32 GuiListBoxCtrl::getItemIndex(const ListBoxItem* item) const
{
   // Compares records, not texts, so rows with equal text are told apart; -1 if the record is not
   // in the list.
   for (U32 i = 0; i < mItems.size(); i++)
      if (mItems[i] == item)
         return S32(i);
   return -1;
}

S32 GuiListBoxCtrl::findItemText(const char* text, bool caseSensitive) const
{
   if (!text || !*text)
   {
      Con::warnf("GuiListBoxCtrl::findItemText - No Text Specified!");
      return -1;
   }
   // The search runs from the top, so among rows with equal text the first one wins.
   for (U32 i = 0; i < mItems.size(); i++)
      if ((caseSensitive ? Str::compare(mItems[i]->itemText, text) : Str::compareNoCase(mItems[i]->itemText, text)) ==
          0)
         return S32(i);
   return -1;
}

const char* GuiListBoxCtrl::getItemText(S32 index) const
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
      return "";
   }
   return mItems[index]->itemText;
}

void GuiListBoxCtrl::setItemText(S32 index, const char* text)
{
   if (!text)
   {
      Con::warnf("GuiListBoxCtrl::setItemText - Invalid Text Specified!");
      return;
   }
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::setItemText - index out of range!");
      return;
   }
   // The new text may be wider or narrower than the old, so the known width is given up until the
   // next updateSize.
   mWidestTextKnown = false;
   mItems[index]->itemText = gStringTable->insert(text, true);
}

void GuiListBoxCtrl::setItemColor(S32 index, const ColorF& color)
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
      return;
   }
   mItems[index]->color = color;
   mItems[index]->hasColor = true;
}

void GuiListBoxCtrl::clearItemColor(S32 index)
{
   if (!validIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::clearItemColor - invalid index");
      return;
   }
   // Only the flag is reset; onRender looks at it before using the colour.
   mItems[index]->hasColor = false;
}

//--- size and drawing -------------------------------------------------------------------------------

void GuiListBoxCtrl::updateSize()
{
   // Sets the row width and height from the parent view or the texts, then resizes the control to
   // hold all rows. Without a profile the sizes stay as they are.
   if (!mProfile)
      return;
   GFont* font = mProfile->mFont.isNull() ? nullptr : static_cast<GFont*>(mProfile->mFont);
   RectI view;
   if (mFitParentWidth && GuiScrollParent::getViewRect(getParent(), view))
      mItemWidth = view.extent.x;
   else
   {
      // A full measure is needed only when the width was marked unknown or the font differs;
      // otherwise the value kept by insertItem serves.
      if (!mWidestTextKnown || font != mMeasuredFont)
      {
         mMeasuredFont = font;
         mWidestText = 1;
         for (ListBoxItem* item : mItems)
            mWidestText = getMax(mWidestText, textWidth(font, item));
         mWidestTextKnown = true;
      }
      // Added in 64 bits and then clamped, so that a very wide text cannot overflow.
      mItemWidth = Gui::clampSize(S64(mWidestText) + 6);
   }
   // Without a font the last row height stays, 20 at the start. A font of height 14 gives rows of
   // 16, so 10 rows make the control 160 high.
   if (font)
      mItemHeight = font->getHeight() + 2;
   resize(getPosition(), Point2I(mItemWidth, Gui::clampSize(S64(mItems.size()) * mItemHeight)));
}

void GuiListBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Saved because drawing a row may change the clip rectangle; it is put back after the last row.
   const RectI saved = dgl::getClipRect();
   if (!mProfile)
      return;
   for (U32 i = 0; i < mItems.size(); i++)
   {
      const S32 top = offset.y + S32(i) * mItemHeight;
      // Rows come in ascending order: those above the update area are skipped, and the first one
      // below it ends the loop.
      if (top + mItemHeight < updateRect.point.y)
         continue;
      if (top >= updateRect.point.y + updateRect.extent.y)
         break;
      ListBoxItem* item = mItems[i];
      S32 textShift = 0;
      if (item->hasColor)
      {
         // The swatch reaches from the text offset to 6 pixels right of it, and the text then
         // starts 6 pixels further in.
         drawBox(Point2I(offset.x + mProfile->mTextOffset.x + 3, top + 8), 3, ColorI(0, 0, 0, 255),
                 item->color.toColorI());
         textShift = 6;
      }
      onRenderItem(RectI(offset.x + mProfile->mTextOffset.x + textShift, top, mItemWidth, mItemHeight), item);
   }
   dgl::setClipRect(saved);
}

void GuiListBoxCtrl::onRenderItem(RectI itemRect, ListBoxItem* item)
{
   // The fill goes first so that the text lies on top of it. Being virtual, this is the place
   // where a subclass can draw its rows differently.
   if (item->isSelected)
      dgl::drawRectFill(itemRect, mProfile->mFillColor);
   dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
   renderJustifiedText(itemRect.point + Point2I(2, 0), itemRect.extent, item->itemText);
}

//--- mouse ------------------------------------------------------------------------------------------

void GuiListBoxCtrl::runDoubleClick()
{
   // The check keeps objects without the method from being called for it.
   if (isMethod("onDoubleClick"))
      Con::executef(this, "onDoubleClick");
}

void GuiListBoxCtrl::onMouseDown(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // Must come before the division: a zero height would divide by zero, and with rows of 20 a y of
   // -5 would truncate to row 0.
   if (local.y < 0 || mItemHeight <= 0)
      return;
   // With rows of 20, a y of 45 hits row 2. Clicks below the last row do nothing.
   const S32 row = local.y / mItemHeight;
   if (row >= S32(mItems.size()) || !mItems[row])
      return;
   ListBoxItem* item = mItems[row];

   if (mMultipleSelections)
   {
      if (event.modifier & ModCtrl)
      {
         if (item->isSelected)
         {
            // Ctrl on a selected row takes it out and returns before mLastClickItem is set, so the
            // anchor for a later Shift-click stays where it was.
            removeSelection(item, row);
            return;
         }
         addSelection(item, row);
      }
      else if (event.modifier & ModShift)
      {
         // Selects from the last clicked row to this one, adding to what is selected; without an
         // anchor it acts on this row alone.
         if (mLastClickItem)
            setCurSelRange(getItemIndex(mLastClickItem), row);
         else
            addSelection(item, row);
      }
      else
      {
         const S32 lowest = getSelectedItem();
         if (lowest != -1 && lowest != row)
            clearSelection();
         addSelection(item, row);
      }
      // Compared before mLastClickItem is replaced below: both clicks of a double click must hit
      // the same row.
      if (item == mLastClickItem && event.mouseClickCount == 2)
         runDoubleClick();
      mLastClickItem = item;
      return;
   }

   // Read before setCurSel changes it, because the double-click tests below ask whether the row
   // was already selected when the click came.
   const S32 previous = getSelectedItem();
   if (previous != -1 && previous != row)
      clearSelection();
   setCurSel(row);
   if (row == previous && event.mouseClickCount == 2)
      runDoubleClick();
   mLastClickItem = item;
   // Runs for a click count of 2 and above, while runDoubleClick above runs for exactly 2; the
   // command belongs to the single-selection path.
   if (row == previous && event.mouseClickCount > 1 && mAltConsoleCommand && *mAltConsoleCommand)
      Con::evaluate(mAltConsoleCommand, false);
}

//--- script interface -------------------------------------------------------------------------------

ConsoleMethod(GuiListBoxCtrl, setMultipleSelection, void, 3, 3, "listBox.setMultipleSelection([true/false])")
{
   object->setMultipleSelection(Str::toBool(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, clearItems, void, 2, 2, "clearItems() - Clears all the items in the listbox")
{
   object->clearItems();
}

ConsoleMethod(GuiListBoxCtrl, clearSelection, void, 2, 2,
              "clearSelection() - sets all currently selected items to unselected")
{
   object->clearSelection();
}

ConsoleMethod(GuiListBoxCtrl, setSelected, void, 3, 4,
              "setSelected(index, [true]/false) - sets the item at the index specified to selected or not")
{
   const S32 index = Str::toInt(argv[2]);
   // argv[2] is the first script argument, so an argc of 3 means no flag was given, which counts
   // as true.
   if (argc == 3 || Str::toBool(argv[3]))
      object->addSelection(index);
   else
      object->removeSelection(index);
}

ConsoleMethod(GuiListBoxCtrl, getItemCount, S32, 2, 2, "getItemCount() - returns the number of items in the list")
{
   return object->getItemCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelCount, S32, 2, 2, "getSelCount() - returns the number of items currently selected")
{
   return object->getSelCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItem, S32, 2, 2,
              "getSelectedItem() - returns the selected items index. If multiple selections exist it returns the "
              "first selected item")
{
   return object->getSelectedItem();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItems, const char*, 2, 2,
              "getSelectedItems() - returns a space delimited list of the selected items indexes in the list")
{
   Vector<S32> indexes;
   object->getSelectedItems(indexes);
   // No selection gives "-1" and one row gives its bare number; several give a list with a blank
   // after each index, such as "1 4 ".
   if (indexes.empty())
      return "-1";
   if (indexes.size() == 1)
      return Con::getIntArg(indexes[0]);
   // An index takes at most 10 digits and a blank, so 12 bytes each and one for the terminator are
   // enough.
   const U32 size = indexes.size() * 12 + 1;
   char* result = Con::getReturnBuffer(size);
   U32 length = 0;
   result[0] = '\0';
   for (S32 index : indexes)
      length += U32(Str::format(result + length, size - length, "%d ", index));
   return result;
}

ConsoleMethod(GuiListBoxCtrl, findItemText, S32, 3, 4,
              "listBox.findItemText( myItemText, [?caseSensitive - false] ) - Returns index of item with matching text")
{
   return object->findItemText(argv[2], argc == 4 && Str::toBool(argv[3]));
}

ConsoleMethod(GuiListBoxCtrl, setCurSel, void, 3, 3,
              "setCurSel(index) - sets the currently selected item at the specified index")
{
   object->setCurSel(Str::toInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, setCurSelRange, void, 3, 4,
              "setCurSelRange(start,[stop]) - sets the current selection range from index start to stop.  if no stop "
              "is specified it sets from start index to the end of the list")
{
   // A missing stop becomes a large number that setCurSelRange clamps to the last row.
   object->setCurSelRange(Str::toInt(argv[2]), argc == 4 ? Str::toInt(argv[3]) : 999999);
}

ConsoleMethod(GuiListBoxCtrl, addItem, void, 3, 4,
              "addItem(text, color) - adds an item to the end of the list with an optional color")
{
   if (argc == 3)
   {
      object->addItem(argv[2]);
      return;
   }
   ColorF color;
   // A colour that is not three words adds no item at all, not one without a colour.
   if (!parseColor(argv[3], color))
   {
      Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
      return;
   }
   object->addItemWithColor(argv[2], color);
}

ConsoleMethod(GuiListBoxCtrl, setItemColor, void, 4, 4, "(index, color)")
{
   ColorF color;
   if (!parseColor(argv[3], color))
   {
      Con::warnf("GuiListBoxCtrl::setItemColor() - Invalid color!");
      return;
   }
   object->setItemColor(Str::toInt(argv[2]), color);
}

ConsoleMethod(GuiListBoxCtrl, clearItemColor, void, 3, 3, "(index)")
{
   object->clearItemColor(Str::toInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, insertItem, void, 4, 4,
              "insertItem( text, index ) - inserts an item into the list at the specified index")
{
   // The script passes the text first and the index second, the reverse of the method.
   object->insertItem(Str::toInt(argv[3]), argv[2]);
}

ConsoleMethod(GuiListBoxCtrl, deleteItem, void, 3, 3, "deleteItem(itemIndex)")
{
   object->deleteItem(Str::toInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, getItemText, const char*, 3, 3,
              "getItemText(index) - returns the text of the item at the specified index")
{
   return object->getItemText(Str::toInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, setItemText, void, 4, 4,
              "setItemText(index, newtext) - sets the items text at the specified index")
{
   object->setItemText(Str::toInt(argv[2]), argv[3]);
}
