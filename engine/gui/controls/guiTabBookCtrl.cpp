// The tab book and its pages: page list, tab layout in rows or columns, selection, the editor's clicks, drawing.
#include "gui/controls/guiTabBookCtrl.h"

#include <cstdio>

#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/containers/guiDrawHelpers.h"
#include "gui/containers/guiEditorHooks.h"
#include "gui/controls/guiWindowCtrl.h"
#include "gui/core/guiBorders.h"
#include "platform/platformString.h"

// Keeps a list of pages, lays out one tab per page in rows or columns along one side of the book,
// and shows the selected page in the area left over. calculatePageTabs is the centre: it fills the
// tab rectangles, mTabRect and mPageRect, which hit testing, page sizing and drawing then read.
// Adding a page, resizing, setUpdate and a changed layout field seen in onPreRender lead to it.
// Clicks, script calls and added pages go through selectPage, which calls onTabSelected in script.
// Removed pages go through forgetPage, which clears the pointers held to them.
IMPLEMENT_CONOBJECT(GuiTabPageCtrl);
IMPLEMENT_CONOBJECT(GuiTabBookCtrl);

namespace
{
   const EnumTable::Enums gTabPositionEnums[] = {
      { GuiTabBookCtrl::AlignTop, "Top" },
      { GuiTabBookCtrl::AlignBottom, "Bottom" },
      { GuiTabBookCtrl::AlignLeft, "Left" },
      { GuiTabBookCtrl::AlignRight, "Right" },
   };
   // The count must match the number of rows in the table above.
   const EnumTable gTabPositionTable(4, gTabPositionEnums);

   /// The text width of a tab whose page has no title.
   constexpr S32 UntitledTabTextWidth = 0;

   // Whatever is not top or bottom counts as a column strip, in step with the default cases in
   // calculatePageTabs, which lay tabs out on the right.
   bool isHorizontalStrip(S32 position)
   {
      return position == GuiTabBookCtrl::AlignTop || position == GuiTabBookCtrl::AlignBottom;
   }
}

//------------------------------------------------------------------------------
// Pages

GuiTabPageCtrl::GuiTabPageCtrl()
{
   mBounds.extent.set(100, 200);
   mActive = true;
   std::snprintf(mText, sizeof(mText), "%s", "TabPage");
   // GuiTextCtrl::onAdd copies mInitialText over mText, so both hold the same title; setting mText
   // alone would lose it at registration.
   mInitialText = gStringTable->insert("TabPage");
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The inherited text drawing is left out, because the book draws the title on the tab in
   // renderTab.
   renderChildControls(offset, updateRect);
}

void GuiTabPageCtrl::onMouseDown(const GuiEvent& event)
{
   setUpdate();
   GuiControl* hit = findHitControl(globalToLocalCoord(event.mousePoint), -1);
   // The test against this prevents endless recursion when the hit control is the page itself.
   if (hit && hit != this)
      hit->onMouseDown(event);
}

bool GuiTabPageCtrl::onMouseDownEditor(const GuiEvent& event, Point2I offset)
{
   if (Gui::isEditorActive())
      Gui::editorSelectControl(this);
   return false;
}

GuiControl* GuiTabPageCtrl::findNextTabable(GuiControl* curResponder, bool firstCall)
{
   GuiControl* answer = GuiWindowCtrl::wrapNextTabable(this, curResponder, firstCall);
   // A null answer leaves the remembered first responder as it was.
   if (answer)
      mFirstResponder = answer;
   return answer;
}

GuiControl* GuiTabPageCtrl::findPrevTabable(GuiControl* curResponder, bool firstCall)
{
   GuiControl* answer = GuiWindowCtrl::wrapPrevTabable(this, curResponder, firstCall);
   if (answer)
      mFirstResponder = answer;
   return answer;
}

bool GuiTabPageCtrl::onKeyDown(const GuiEvent& event)
{
   // Pages are chosen by their tabs; Control-Tab stays with the windows around the book.
   return GuiControl::onKeyDown(event);
}

void GuiTabPageCtrl::setText(const char* text)
{
   Parent::setText(text);
   // The title's width sets the length of its tab, so the book must lay its tabs out again; its
   // setUpdate does that.
   if (GuiControl* parent = getParent())
      parent->setUpdate();
}

//------------------------------------------------------------------------------
// Book

GuiTabBookCtrl::GuiTabBookCtrl()
   : mPageRect(0, 0, 0, 0), mTabRect(0, 0, 0, 0), mActivePage(nullptr), mHoverTab(nullptr), mMinTabWidth(64),
     mTabPosition(AlignTop), mLastTabPosition(AlignTop), mTabHeight(24), mLastTabHeight(24),
     mTabWidth(UntitledTabTextWidth), mLastTabWidth(UntitledTabTextWidth), mTabMargin(7), mHasTexture(false)
{
   mBounds.extent.set(400, 300);
   mPages.reserve(12);
}

GuiTabBookCtrl::~GuiTabBookCtrl() = default;

void GuiTabBookCtrl::declareFields()
{
   Parent::declareFields();
   // Script writes these fields directly; onPreRender notices a new TabPosition or TabHeight by
   // comparing with the mLast copies.
   addField("TabPosition", TypeEnum, Offset(mTabPosition, GuiTabBookCtrl), 1, &gTabPositionTable);
   addField("TabHeight", TypeS32, Offset(mTabHeight, GuiTabBookCtrl));
   addField("TabMargin", TypeS32, Offset(mTabMargin, GuiTabBookCtrl));
   addField("MinTabWidth", TypeS32, Offset(mMinTabWidth, GuiTabBookCtrl));
}

bool GuiTabBookCtrl::onAdd()
{
   Parent::onAdd();
   return true;
}

bool GuiTabBookCtrl::isSkinned() const
{
   return mHasTexture && mProfile && mProfile->mBitmapArrayRects.size() >= BitmapPieceCount;
}

bool GuiTabBookCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // isSkinned needs this flag as well as enough pieces; otherwise background and tabs are drawn
   // as flat fills.
   mHasTexture = mProfile && mProfile->constructBitmapArray() > 0;
   return true;
}

void GuiTabBookCtrl::onChildAdded(GuiControl* child)
{
   if (GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child))
   {
      TabHeaderInfo info;
      info.page = page;
      // The page must be listed before the layout, which returns early on an empty list and would
      // leave mPageRect unset for the first page. Only then can the page take its size from
      // mPageRect and be selected, which hides the others.
      mPages.push_back(info);
      calculatePageTabs();
      page->resize(mPageRect.point, mPageRect.extent);
      selectPage(page);
      return;
   }
   Con::warnf("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
   // A control that is not a page has no entry in mPages, so forgetPage changes nothing here. The
   // child then goes to the active page, or to the book's own parent if there is none.
   removeObject(child);
   if (mActivePage)
   {
      mActivePage->addObject(child);
      return;
   }
   Con::warnf("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new child control "
              "to, placing on parent");
   if (GuiControl* parent = getParent())
      parent->addObject(child);
}

// Both removeObject and onChildRemoved call this, so it must tolerate a child that is already gone
// from the list or was never in it: it then returns false and changes nothing.
bool GuiTabBookCtrl::forgetPage(GuiControl* child)
{
   for (U32 i = 0; i < mPages.size(); i++)
   {
      if (mPages[i].page != child)
         continue;
      mPages.erase(i);
      // Both pointers are compared by address and cleared, since onChildAdded and the editor click
      // would otherwise use a page that may be deleted.
      if (mActivePage == child)
         mActivePage = nullptr;
      if (mHoverTab == child)
         mHoverTab = nullptr;
      if (mPages.empty())
         mActivePage = nullptr;
      else if (!mActivePage)
         mActivePage = mPages[0].page;
      return true;
   }
   return false;
}

void GuiTabBookCtrl::removeObject(SimObject* object)
{
   Parent::removeObject(object);
   // A page moved to another parent leaves the list as a deleted one does.
   if (GuiControl* child = dynamic_cast<GuiControl*>(object))
      forgetPage(child);
}

void GuiTabBookCtrl::onChildRemoved(GuiControl* child)
{
   forgetPage(child);
}

void GuiTabBookCtrl::addNewPage()
{
   GuiTabPageCtrl* page = new GuiTabPageCtrl;
   page->setDataField(gStringTable->insert("profile"), nullptr, "GuiTabPageProfile");
   // Named before it is registered, so with the page's id 0: every page of a book has one name.
   char name[64];
   std::snprintf(name, sizeof(name), "TabBookPage%u_%u", getId(), page->getId());
   // An unregistered page has no other owner, so it is deleted here on failure.
   if (!page->registerObjectWithName(name))
   {
      delete page;
      return;
   }
   // Adding the page leads to onChildAdded, which lists, sizes and selects it.
   addObject(page);
}

// The page must be in the list: for a null or foreign pointer the loop hides every page and leaves
// mActivePage as it was.
void GuiTabBookCtrl::selectPage(GuiTabPageCtrl* page)
{
   // The callback may delete pages or the book: the walk stops with the book and reads the
   // page list afresh at each step.
   GuiHold hold(this);
   for (U32 i = 0; i < mPages.size(); i++)
   {
      GuiTabPageCtrl* each = mPages[i].page;
      if (each != page)
      {
         each->setVisible(false);
         continue;
      }
      mActivePage = each;
      each->setVisible(true);
      char text[1025]; // a copy: the callback may change the page's text
      std::snprintf(text, sizeof(text), "%s", each->getText());
      Con::executeMethodf(this, 2, "onTabSelected", text);
      if (isRemoved())
         return;
   }
}

void GuiTabBookCtrl::selectPage(S32 index)
{
   // With three pages, indexes 0 to 2 select and -1 or 3 do nothing.
   if (index >= 0 && index < S32(mPages.size()))
      selectPage(mPages[U32(index)].page);
}

GuiTabPageCtrl* GuiTabBookCtrl::findHitTab(const Point2I& point)
{
   // The same guard as in calculatePageTabs: without a layout the tab rectangles may be left from
   // earlier settings and must not be hit.
   if (mPages.empty() || mTabHeight <= 0)
      return nullptr;
   for (const TabHeaderInfo& info : mPages)
      if (info.tabRect.pointInRect(point))
         return info.page;
   return nullptr;
}

//------------------------------------------------------------------------------

void GuiTabBookCtrl::calculatePageTabs()
{
   if (mPages.empty() || mTabHeight <= 0)
      return;
   const bool across = isHorizontalStrip(mTabPosition);
   // Room is measured along the strip: the book's width for rows, its height for columns.
   const S32 room = across ? getExtent().x : getExtent().y;
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   S32 line = 0, used = 0;
   for (TabHeaderInfo& info : mPages)
   {
      const char* text = info.page->getText();
      const S32 textWidth =
         text && *text && font ? S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text))) : mTabWidth;
      // With the default margin 7 and minimum 64, a title 40 wide needs 54 and gets 64, while one
      // 60 wide gets 74. An untitled tab, or any tab without a font, starts from mTabWidth
      // instead.
      const S32 length = getMax(textWidth + 2 * mTabMargin, mMinTabWidth);
      // The test on used keeps a tab longer than the room on its own line instead of leaving an
      // empty line before it. Only a line that is followed by another gets balanced; the last
      // keeps its natural lengths.
      if (used > 0 && used + length > room)
      {
         if (across)
            balanceRow(line, used);
         else
            balanceColumn(line, used);
         line++;
         used = 0;
      }
      switch (mTabPosition)
      {
         case AlignTop:
            info.tabRect.set(Point2I(used, line * mTabHeight), Point2I(length, mTabHeight));
            break;
         case AlignBottom:
            info.tabRect.set(Point2I(used, getExtent().y - (line + 1) * mTabHeight), Point2I(length, mTabHeight));
            break;
         case AlignLeft:
            info.tabRect.set(Point2I(line * mTabHeight, used), Point2I(mTabHeight, length));
            break;
         default:
            info.tabRect.set(Point2I(getExtent().x - (line + 1) * mTabHeight, used), Point2I(mTabHeight, length));
            break;
      }
      // The unused axis is -1, so balanceRow and balanceColumn never match tabs laid out the other
      // way.
      info.tabRow = across ? line : -1;
      info.tabColumn = across ? -1 : line;
      used += length;
   }
   // Strip and page area share the book without overlap: two rows of 24 take 48, leaving a page
   // 252 high in a book of 300.
   const S32 depth = (line + 1) * mTabHeight;
   const S32 width = getExtent().x, height = getExtent().y;
   switch (mTabPosition)
   {
      case AlignTop:
         mTabRect.set(Point2I(0, 0), Point2I(width, depth));
         mPageRect.set(Point2I(0, depth), Point2I(width, height - depth));
         break;
      case AlignBottom:
         mTabRect.set(Point2I(0, height - depth), Point2I(width, depth));
         mPageRect.set(Point2I(0, 0), Point2I(width, height - depth));
         break;
      case AlignLeft:
         mTabRect.set(Point2I(0, 0), Point2I(depth, height));
         mPageRect.set(Point2I(depth, 0), Point2I(width - depth, height));
         break;
      default:
         mTabRect.set(Point2I(width - depth, 0), Point2I(depth, height));
         mPageRect.set(Point2I(0, 0), Point2I(width - depth, height));
         break;
   }
}

void GuiTabBookCtrl::balanceRow(S32 row, S32 usedLength)
{
   S32 count = 0;
   for (const TabHeaderInfo& info : mPages)
      count += info.tabRow == row ? 1 : 0;
   if (count == 0)
      return;
   // Spreads the spare width evenly: three tabs of 114 use 342 of 400, so each grows by 19 to 133
   // and they start at 0, 133 and 266. The division drops the remainder, here one pixel. A single
   // tab of 500 gives -100 and is cut back to 400.
   const S32 grow = (getExtent().x - usedLength) / count;
   S32 shift = 0;
   for (TabHeaderInfo& info : mPages)
   {
      if (info.tabRow != row)
         continue;
      // Tabs of a row follow list order, so each moves by the growth of those before it.
      info.tabRect.point.x += shift;
      info.tabRect.extent.x += grow;
      shift += grow;
   }
}

void GuiTabBookCtrl::balanceColumn(S32 column, S32 usedLength)
{
   S32 count = 0;
   for (const TabHeaderInfo& info : mPages)
      count += info.tabColumn == column ? 1 : 0;
   if (count == 0)
      return;
   // The same along y: four tabs of 64 in a height of 300 leave 44, so each grows by 11 to 75.
   const S32 grow = (getExtent().y - usedLength) / count;
   S32 shift = 0;
   for (TabHeaderInfo& info : mPages)
   {
      if (info.tabColumn != column)
         continue;
      info.tabRect.point.y += shift;
      info.tabRect.extent.y += grow;
      shift += grow;
   }
}

void GuiTabBookCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // Runs after the parent's resize because the layout reads the new extent. Hidden pages are
   // resized too, so they fit when selected.
   calculatePageTabs();
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
         child->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::childResized(GuiControl* child)
{
   Parent::childResized(child);
   // A page that changed size is put back: it always fills the page area.
   if (child->getBounds() != mPageRect)
      child->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::setUpdate()
{
   Parent::setUpdate();
   // The whole book is marked, since a new title can move tabs anywhere in the strip.
   setUpdateRegion(Point2I(0, 0), getExtent());
   calculatePageTabs();
}

void GuiTabBookCtrl::onPreRender()
{
   Parent::onPreRender();
   if (mTabPosition == mLastTabPosition && mTabHeight == mLastTabHeight && mTabWidth == mLastTabWidth)
      return;
   // The copies are updated first, so later passes return early until a value changes again.
   mLastTabPosition = mTabPosition;
   mLastTabHeight = mTabHeight;
   mLastTabWidth = mTabWidth;
   calculatePageTabs();
   // The book's size does not change; the call passes the new page area on to the children.
   resize(getPosition(), getExtent());
}

//------------------------------------------------------------------------------

void GuiTabBookCtrl::onMouseDown(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // Tab rectangles are in book coordinates, hence the converted point. A click on a bare part of
   // the strip finds no tab and selects nothing.
   if (!mTabRect.pointInRect(local))
      return;
   if (GuiTabPageCtrl* page = findHitTab(local))
      selectPage(page);
}

void GuiTabBookCtrl::onMouseMove(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   if (mTabRect.pointInRect(local))
   {
      GuiTabPageCtrl* hover = findHitTab(local);
      // Redraws only when the hovered tab changes, not on every mouse move.
      if (hover != mHoverTab)
         setUpdate();
      mHoverTab = hover;
   }
   Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const GuiEvent& event)
{
   mHoverTab = nullptr;
}

bool GuiTabBookCtrl::onMouseDownEditor(const GuiEvent& event, Point2I offset)
{
   bool handled = false;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   if (mTabRect.pointInRect(local))
      if (GuiTabPageCtrl* page = findHitTab(local))
      {
         // Selecting first makes the clicked page the active one, which is the page the editor
         // selects below.
         selectPage(page);
         handled = true;
      }
   if (Gui::isEditorActive() && Gui::editorAddSet() == this && mActivePage)
      Gui::editorSelectControl(mActivePage);
   return handled;
}

//------------------------------------------------------------------------------

void GuiTabBookCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   ColorI saved;
   // Drawing the tabs changes the modulation, so the caller's value is saved here and restored at
   // the end.
   dgl::getBitmapModulation(saved);
   dgl::clearBitmapModulation();
   renderBackground(RectI(offset, getExtent()));
   for (const TabHeaderInfo& info : mPages)
      if (info.page)
         renderTab(RectI(info.tabRect.point + offset, info.tabRect.extent), info.page);
   renderChildControls(offset, updateRect);
   dgl::setBitmapModulation(GuiDraw::toColorF(saved));
}

void GuiTabBookCtrl::renderBackground(const RectI& bounds)
{
   if (isSkinned())
      renderSizableBitmapBordersFilledIndex(bounds, 19, mProfile);
   else if (mProfile)
      dgl::drawRectFill(bounds, mProfile->mFillColor);
}

void GuiTabBookCtrl::renderTab(const RectI& tabRect, GuiTabPageCtrl* page)
{
   if (!mProfile)
      return;
   const bool selected = page == mActivePage, hovered = page == mHoverTab;
   if (isSkinned())
   {
      // Selected wins over hovered: rows use groups 1, 2 and 3 for selected, normal and hovered,
      // and columns 4, 5 and 6.
      const S32 group = (selected ? 1 : hovered ? 3 : 2) + (isHorizontalStrip(mTabPosition) ? 0 : 3);
      renderFixedBitmapBordersFilled(tabRect, group, mProfile);
   }
   else
      dgl::drawRectFill(tabRect, selected  ? mProfile->mFillColor
                                 : hovered ? mProfile->mFillColorHL
                                           : mProfile->mFillColorNA);
   dgl::setBitmapModulation(GuiDraw::toColorF(mProfile->mFontColor));
   renderJustifiedTextRot(tabRect, page->getText());
   // Cleared so that the font colour does not tint the next tab's bitmaps.
   dgl::clearBitmapModulation();
}

void GuiTabBookCtrl::renderJustifiedTextRot(const RectI& tabRect, const char* text)
{
   // The profile must not be null; renderTab has checked it.
   GFont* font = mProfile->mFont;
   if (!font || !text)
      return;
   const S32 textWidth = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text)));
   const S32 fontHeight = S32(font->getHeight());
   const bool across = isHorizontalStrip(mTabPosition);
   const S32 length = across ? tabRect.extent.x : tabRect.extent.y;
   S32 along = 0;
   // Text longer than its tab stays at 0, so its beginning remains in place. In a tab of 133, a
   // text of 100 starts at 33 when right-justified and at 16 when centred.
   if (textWidth <= length)
   {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         along = length - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         along = (length - textWidth) / 2;
   }
   Point2I start = tabRect.point + mProfile->mTextOffset;
   if (across)
      start += Point2I(along, (tabRect.extent.y - fontHeight) / 2);
   else
   {
      // Turned -90 degrees the text runs down from its start, its top towards the right.
      start += Point2I(fontHeight + (tabRect.extent.x - fontHeight) / 2, along);
   }
   dgl::drawText(font, start, reinterpret_cast<const UTF8*>(text), mProfile->mFontColors, 9, across ? 0.0f : -90.0f);
}

//------------------------------------------------------------------------------

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "(no arguments expected)")
{
   object->addNewPage();
}

ConsoleMethod(GuiTabBookCtrl, selectPage, void, 3, 3, "(int pageIndex)")
{
   // Indexes out of range are ignored by selectPage.
   object->selectPage(S32(Str::toInt(argv[2])));
}
