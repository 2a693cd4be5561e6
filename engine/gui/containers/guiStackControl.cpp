// The layout containers: stacking in four directions, the pane's collapse and header, the control array's grid.
#include <algorithm>

#include "gui/containers/guiStackControl.h"

#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/containers/guiDrawHelpers.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiStackControl);
IMPLEMENT_CONOBJECT(GuiPaneControl);
IMPLEMENT_CONOBJECT(GuiControlArrayControl);

namespace
{
   // These tables map the enum values to the names that scripts and saved files use. The count
   // given to each EnumTable is written by hand, so a new entry needs its count raised too.
   const EnumTable::Enums gStackTypeEnums[] = {
      { GuiStackControl::stackingTypeVert, "Vertical" },
      { GuiStackControl::stackingTypeHoriz, "Horizontal" },
      { GuiStackControl::stackingTypeDyn, "Dynamic" },
   };
   const EnumTable gStackTypeTable(3, gStackTypeEnums);
   const EnumTable::Enums gHorizStackEnums[] = {
      { GuiStackControl::horizStackLeft, "Left to Right" },
      { GuiStackControl::horizStackRight, "Right to Left" },
   };
   const EnumTable gHorizStackTable(2, gHorizStackEnums);
   const EnumTable::Enums gVertStackEnums[] = {
      { GuiStackControl::vertStackTop, "Top to Bottom" },
      { GuiStackControl::vertStackBottom, "Bottom to Top" },
   };
   const EnumTable gVertStackTable(2, gVertStackEnums);

   // Gives null for an object that is no GuiControl, which is why the loops below test the result
   // before using it.
   GuiControl* controlAt(GuiControl* parent, U32 index)
   {
      return dynamic_cast<GuiControl*>(parent->at(index));
   }
}

//------------------------------------------------------------------------------
// Stack

GuiStackControl::GuiStackControl()
   : mRestacking(false), mPadding(0), mStackHorizSizing(horizStackLeft), mStackVertSizing(vertStackTop),
     mStackingType(stackingTypeVert)
{
   // The floor that resize puts under both sides, and the height an empty or short vertical stack
   // shrinks to.
   mMinExtent.set(24, 24);
}

void GuiStackControl::declareFields()
{
   addGroup("Stacking");
   addField("StackingType", TypeEnum, Offset(mStackingType, GuiStackControl), 1, &gStackTypeTable);
   addField("HorizStacking", TypeEnum, Offset(mStackHorizSizing, GuiStackControl), 1, &gHorizStackTable);
   addField("VertStacking", TypeEnum, Offset(mStackVertSizing, GuiStackControl), 1, &gVertStackTable);
   addField("Padding", TypeS32, Offset(mPadding, GuiStackControl));
   endGroup("Stacking");
   Parent::declareFields();
}

// Picks one direction from the stacking type and the current extent, then lets that routine place
// the visible children in list order. The routines may also resize the stack itself.
void GuiStackControl::updateStack()
{
   // Placing a child can come back here through childResized, and resizing the stack comes back
   // through resize. The flag turns those nested calls away; without it they would recurse.
   if (mRestacking)
      return;
   mRestacking = true;
   const S32 width = getExtent().x, height = getExtent().y;
   // A dynamic stack follows its longer side: 200 by 100 stacks sideways, 100 by 200 stacks
   // vertically. With equal sides neither flag is set and the children stay where they are.
   const bool horizontal = mStackingType == stackingTypeHoriz || (mStackingType == stackingTypeDyn && width > height);
   const bool vertical = mStackingType == stackingTypeVert || (mStackingType == stackingTypeDyn && height > width);
   if (horizontal)
   {
      if (mStackHorizSizing == horizStackRight)
         stackFromRight();
      else
         stackFromLeft();
   }
   else if (vertical)
   {
      if (mStackVertSizing == vertStackBottom)
         stackFromBottom();
      else
         stackFromTop();
   }
   mRestacking = false;
}

// Sums the visible children along one axis, with the padding added after each of them, the last
// included. Two children of 20 and 30 with padding 5 give 60, not 55.
S32 GuiStackControl::stackedLength(bool vertical)
{
   // In 64 bits and clamped: padding and extents come from scripts.
   S64 total = 0;
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = controlAt(this, i); child && child->isVisible())
         total += S64(vertical ? child->getExtent().y : child->getExtent().x) + mPadding;
   return Gui::clampCoordinate(total);
}

// Places each visible child at the full width of the stack and its own height, then fits the
// stack's height to the result. Heights 20 and 30 with padding 5 land at y 0 and 25, and y ends at
// 60.
void GuiStackControl::stackFromTop()
{
   S32 y = 0;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = controlAt(this, i);
      if (!child || !child->isVisible())
         continue;
      const S32 childHeight = child->getExtent().y;
      child->resize(Point2I(0, y), Point2I(getExtent().x, childHeight));
      y = Gui::clampCoordinate(S64(y) + childHeight + mPadding);
   }
   // The height both grows and shrinks to the content, but not below the minimum. The updateStack
   // call inside resize returns at once here, because mRestacking is still set.
   if (y > getExtent().y)
      resize(getPosition(), Point2I(getExtent().x, y));
   else if (y < getExtent().y)
      resize(getPosition(), Point2I(getExtent().x, getMax(y, mMinExtent.y)));
}

void GuiStackControl::stackFromBottom()
{
   // The mirror of the top-down stack: the first child at the bottom edge, the next above it.
   const S32 total = stackedLength(true);
   // The height has to be settled before any child is placed, since the positions are measured
   // from the bottom edge.
   if (total > getExtent().y)
      resize(getPosition(), Point2I(getExtent().x, total));
   else if (total < getExtent().y)
      resize(getPosition(), Point2I(getExtent().x, getMax(total, mMinExtent.y)));
   // Read after the resize above. With heights 20 and 30, padding 5 and a stack 60 high, the
   // children land at y 40 and 5; the last padding is left over at the top. Where the minimum
   // height exceeds the total, the surplus is at the top as well.
   S32 y = getExtent().y;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = controlAt(this, i);
      if (!child || !child->isVisible())
         continue;
      const S32 childHeight = child->getExtent().y;
      child->resize(Point2I(0, Gui::clampCoordinate(S64(y) - childHeight)), Point2I(getExtent().x, childHeight));
      y = Gui::clampCoordinate(S64(y) - childHeight - mPadding);
   }
}

// Keeps each child's width and gives it the full height of the stack.
void GuiStackControl::stackFromLeft()
{
   S32 x = 0;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = controlAt(this, i);
      if (!child || !child->isVisible())
         continue;
      const S32 childWidth = child->getExtent().x;
      child->resize(Point2I(x, 0), Point2I(childWidth, getExtent().y));
      x = Gui::clampCoordinate(S64(x) + childWidth + mPadding);
   }
   // Unlike the vertical stacks, a horizontal one grows to fit but does not shrink: spare width
   // stays empty on the right.
   if (x > getExtent().x)
      resize(getPosition(), Point2I(x, getExtent().y));
}

void GuiStackControl::stackFromRight()
{
   // The mirror of the left-to-right stack: the first child at the right edge.
   const S32 total = stackedLength(false);
   // Done before placing, because the positions count back from the right edge. A stack wider than
   // the total keeps its width, and the gap is on the left: at width 100, children of 20 and 30
   // with padding 5 land at x 80 and 45.
   if (total > getExtent().x)
      resize(getPosition(), Point2I(total, getExtent().y));
   S32 x = getExtent().x;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = controlAt(this, i);
      if (!child || !child->isVisible())
         continue;
      const S32 childWidth = child->getExtent().x;
      child->resize(Point2I(Gui::clampCoordinate(S64(x) - childWidth), 0), Point2I(childWidth, getExtent().y));
      x = Gui::clampCoordinate(S64(x) - childWidth - mPadding);
   }
}

// The stacking order is the order of the child list, so a successful move has to be followed by a
// new layout.
bool GuiStackControl::reOrder(SimObject* object, SimObject* target)
{
   if (!Parent::reOrder(object, target))
      return false;
   updateStack();
   return true;
}

// The layout runs after the parent class has changed the list, so that the new child gets its
// place.
void GuiStackControl::addObject(SimObject* object)
{
   Parent::addObject(object);
   updateStack();
}

// Restacking after the removal closes the gap the child leaves.
void GuiStackControl::removeObject(SimObject* object)
{
   Parent::removeObject(object);
   updateStack();
}

void GuiStackControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The stack places its children itself, so they are not told of the size change.
   setUpdate();
   // The bounds are set before the parent hears of the change, so it reads the new size. A request
   // for 10 by 100 becomes 24 by 100 with the default minimum.
   mBounds.set(newPosition, Point2I(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y)));
   if (GuiControl* parent = getParent())
      parent->childResized(this);
   setUpdate();
   updateStack();
}

// A child that changes its own size, such as a collapsing pane, shifts those after it. Calls
// caused by the stack's own placing end at the mRestacking guard.
void GuiStackControl::childResized(GuiControl* child)
{
   Parent::childResized(child);
   updateStack();
}

bool GuiStackControl::onWake()
{
   if (!Parent::onWake())
      return false;
   updateStack();
   return true;
}

ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "%stackCtrl.updateStack() - Restacks controls it owns")
{
   object->updateStack();
}

//------------------------------------------------------------------------------
// Pane

GuiPaneControl::GuiPaneControl()
   : mCollapsable(true), mCollapsed(false), mBarBehindText(true), mExpandedExtent(10, 10),
     mCaption(gStringTable->insert("A Pane")), mCaptionID(gStringTable->insert("")), mThumbSize(20, 20),
     mMouseOver(false), mDepressed(false)
{
   mMinExtent.set(10, 10);
   // onMouseUp ignores a pane that is not active, so this has to be set for the header to toggle
   // it.
   mActive = true;
}

GuiPaneControl::~GuiPaneControl() = default;

void GuiPaneControl::declareFields()
{
   Parent::declareFields();
   addField("caption", TypeString, Offset(mCaption, GuiPaneControl));
   addField("captionID", TypeString, Offset(mCaptionID, GuiPaneControl));
   addField("collapsable", TypeBool, Offset(mCollapsable, GuiPaneControl));
   addField("barBehindText", TypeBool, Offset(mBarBehindText, GuiPaneControl));
}

// Prepares what the header needs while awake: the font, the caption looked up by its ID, and the
// header size in mThumbSize, which layout, hit test and drawing share.
bool GuiPaneControl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mProfile)
      mFont = mProfile->mFont;
   // mCaptionID holds the name of a console variable, not the number itself. When the lookup
   // succeeds it replaces the caption field's text.
   if (mCaptionID && *mCaptionID)
      setCaptionID(mCaptionID);
   // A single piece is no arrow pair: the pane then keeps the plain header size.
   const S32 pieces = mProfile ? mProfile->constructBitmapArray() : 0;
   if (pieces < 2)
      mThumbSize.set(20, 20);
   else
   {
      const Vector<RectI>& r = mProfile->mBitmapArrayRects;
      // The header takes the larger of the two arrow pieces on each axis, so it keeps its size
      // when the pane toggles. It is also at least as high as the font: pieces of 16 by 16 and 18
      // by 14 with a font 20 high give 18 by 20.
      mThumbSize.set(getMax(r[0].extent.x, r[1].extent.x), getMax(r[0].extent.y, r[1].extent.y));
      if (!mFont.isNull())
         mThumbSize.y = getMax(mThumbSize.y, S32(mFont->getHeight()));
   }
   return true;
}

void GuiPaneControl::onSleep()
{
   Parent::onSleep();
   // Drops the reference to the font taken in onWake; the drawing code checks for a missing font.
   mFont = Resource<GFont>();
}

void GuiPaneControl::setCaptionID(const char* variableName)
{
   // The default of -1 marks an undefined variable. Name and caption then stay as they were, and
   // so they do if the variable itself holds -1.
   const S32 id = Con::getIntVariable(variableName, -1);
   if (id == -1)
      return;
   mCaptionID = gStringTable->insert(variableName);
   setCaptionID(id);
}

void GuiPaneControl::setCaptionID(S32 id)
{
   // An ID without text leaves the present caption in place.
   if (const char* text = getGuiString(id))
      mCaption = gStringTable->insert(text);
}

void GuiPaneControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   setUpdate();
   mBounds.set(newPosition, Point2I(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y)));
   // The width is recorded even while collapsed, so that a pane widened in that state opens at its
   // new width. The height is left alone here, because a collapsed pane is just as high as its
   // header.
   mExpandedExtent.x = mBounds.extent.x;
   if (GuiControl* parent = getParent())
      parent->childResized(this);
   setUpdate();
   // The content fills the area below the header: a pane of 200 by 150 with a header 20 high gives
   // it 200 by 130 at y 20. While collapsed it is skipped and keeps its last size.
   if (!mCollapsed && size())
      if (GuiControl* content = controlAt(this, 0))
         content->resize(Point2I(0, mThumbSize.y), Point2I(newExtent.x, newExtent.y - mThumbSize.y));
}

// Does nothing without a child, on a pane that is not collapsable, or when the state already
// matches.
void GuiPaneControl::setCollapsed(bool collapsed)
{
   if (!size() || !mCollapsable)
      return;
   GuiControl* content = controlAt(this, 0);
   if (collapsed && !mCollapsed)
   {
      // The full size has to be saved before the pane shrinks. The flag is then set ahead of
      // resize, which would otherwise squeeze the content into the header's height.
      mExpandedExtent = getExtent();
      mCollapsed = true;
      resize(getPosition(), Point2I(getExtent().x, mThumbSize.y));
      if (content)
         content->setVisible(false);
   }
   else if (!collapsed && mCollapsed)
   {
      // Cleared before resize, so that the content is laid out again. A pane of 200 by 150 that
      // was collapsed and then widened to 300 opens at 300 by 150.
      mCollapsed = false;
      resize(getPosition(), mExpandedExtent);
      if (content)
         content->setVisible(true);
   }
}

// The full width of the header counts, not just the arrow. With a header 20 high, local y 19 is
// inside and 20 is not.
bool GuiPaneControl::inHeader(const GuiEvent& event)
{
   return globalToLocalCoord(event.mousePoint).y < mThumbSize.y;
}

void GuiPaneControl::onMouseMove(const GuiEvent& event)
{
   mMouseOver = inHeader(event);
   if (isMouseLocked())
      mDepressed = mMouseOver;
}

void GuiPaneControl::onMouseEnter(const GuiEvent& event)
{
   setUpdate();
   // The lock means a press that began on the header is still held, so coming back over the pane
   // arms it again.
   if (isMouseLocked())
      mDepressed = true;
   mMouseOver = true;
}

void GuiPaneControl::onMouseLeave(const GuiEvent& event)
{
   setUpdate();
   // Leaving with the button held disarms the press, so a release out there does not toggle the
   // pane.
   if (isMouseLocked())
      mDepressed = false;
   mMouseOver = false;
}

void GuiPaneControl::onMouseDown(const GuiEvent& event)
{
   if (!mCollapsable || !inHeader(event))
      return;
   // With the mouse locked, the release reaches this pane even if the pointer has moved off it.
   mouseLock();
   mDepressed = true;
   setUpdate();
}

void GuiPaneControl::onMouseUp(const GuiEvent& event)
{
   if (!mActive || !mCollapsable)
      return;
   mouseUnlock();
   setUpdate();
   // Toggles when the release is over the header and the press is still armed.
   if (inHeader(event) && mDepressed)
      setCollapsed(!mCollapsed);
}

// Draws the arrow, then caption and bar in the order mBarBehindText asks for, then the children.
// Pieces 0 and 1 are the collapsed and expanded arrows; 2, 3 and 4 are the bar's left end,
// stretched middle and right end.
void GuiPaneControl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      renderChildControls(offset, updateRect);
      return;
   }
   const Vector<RectI>& r = mProfile->mBitmapArrayRects;
   const S32 pieces = S32(r.size());
   const TextureHandle& texture = mProfile->mTextureHandle;
   if (mCollapsable && pieces >= 2 && texture)
      dgl::drawBitmapRegion(texture, offset, r[mCollapsed ? 0 : 1]);
   const S32 captionWidth = mFont.isNull() ? 0 : S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mCaption)));
   auto drawCaption = [&]()
   {
      if (mFont.isNull())
         return;
      dgl::setBitmapModulation(GuiDraw::toColorF(mMouseOver ? mProfile->mFontColorHL : mProfile->mFontColor));
      dgl::drawText(mFont, Point2I(offset.x + mThumbSize.x, offset.y), reinterpret_cast<const UTF8*>(mCaption),
                    mProfile->mFontColors, 9);
   };
   if (!mBarBehindText)
      drawCaption();
   // A bar behind the text starts right after the arrow; otherwise it starts after the caption
   // too. At offset 10 with an arrow 20 wide and a caption 60 wide, that is x 30 or x 90.
   const S32 barStart = offset.x + mThumbSize.x + (mBarBehindText ? 0 : captionWidth);
   const S32 barEnd = offset.x + getExtent().x;
   if (pieces >= 5 && texture)
   {
      // Centres the bar in the header: a header 20 high and a middle piece 8 high put it 6 down.
      const S32 y = offset.y + mThumbSize.y / 2 - r[3].extent.y / 2;
      dgl::drawBitmapRegion(texture, Point2I(barStart, y), r[2]);
      const S32 middleStart = barStart + r[2].extent.x, middleEnd = barEnd - r[4].extent.x;
      // The middle fills what the end pieces leave: a bar from 30 to 210 with ends 4 wide
      // stretches it over 172.
      GuiDraw::drawStretchedInner(texture, RectI(middleStart, y, middleEnd - middleStart, r[3].extent.y), r[3], true);
      dgl::drawBitmapRegion(texture, Point2I(middleEnd, y), r[4]);
   }
   // Drawn after the bar, so that the text lies on top of it.
   if (mBarBehindText)
      drawCaption();
   if (!mCollapsed)
      renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiPaneControl, setCollapsed, void, 3, 3, "(bool)")
{
   object->setCollapsed(Str::toBool(argv[2]));
}

//------------------------------------------------------------------------------
// Control array

GuiControlArrayControl::GuiControlArrayControl() : mColCount(0), mRowSize(30), mRowSpacing(2), mColSpacing(0)
{
}

void GuiControlArrayControl::declareFields()
{
   Parent::declareFields();
   addField("colCount", TypeS32, Offset(mColCount, GuiControlArrayControl));
   addField("colSizes", TypeS32Vector, Offset(mColumnSizes, GuiControlArrayControl));
   addField("rowSize", TypeS32, Offset(mRowSize, GuiControlArrayControl));
   addField("rowSpacing", TypeS32, Offset(mRowSpacing, GuiControlArrayControl));
   addField("colSpacing", TypeS32, Offset(mColSpacing, GuiControlArrayControl));
}

void GuiControlArrayControl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Edited columns or spacings take effect only through a layout, so the resize is run with
   // unchanged bounds.
   resize(getPosition(), getExtent());
}

void GuiControlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // Besides skipping an empty grid, this keeps the modulo and division by mColCount below from
   // meeting zero. A colCount of 0, the default, leaves the children where they are.
   if (mColCount < 1 || !size())
      return;
   // Sums of script sizes and spacings are taken in 64 bits; each place is brought into the coordinate
   // range, so that no sum overflows.
   // Every one of the colCount columns gets a place. Those colSizes leaves without a width (missing
   // entries, or after a -1 entry) are 0 wide, after the others: nothing is read past colSizes.
   Vector<S32> xs, widths;
   S32 x = 0;
   bool scanEnded = false;
   // Columns past the children hold none: a script's huge colCount allocates nothing for them.
   const S32 usedColumns = S32(std::min<U64>(U64(mColCount), size()));
   for (S32 i = 0; i < usedColumns; i++)
   {
      xs.push_back(x);
      S32 width = 0;
      if (!scanEnded && i < S32(mColumnSizes.size()))
      {
         const S32 size = mColumnSizes[U32(i)];
         // An entry of -1 takes the rest of the width and ends the scan. At width 300 with sizes
         // 100 and -1 and spacing 5, the columns start at 0 and 105, and the second is 195 wide.
         scanEnded = size == -1;
         width = scanEnded ? Gui::clampCoordinate(S64(newExtent.x) - x) : size;
      }
      widths.push_back(width);
      x = Gui::clampCoordinate(S64(x) + width + mColSpacing);
   }
   // Fills the grid row by row in list order. An object that is no control still uses up its cell,
   // since the index moves on.
   for (U32 n = 0; n < size(); n++)
   {
      GuiControl* child = controlAt(this, n);
      if (!child)
         continue;
      // With 3 columns, child 7 gets column 1 and row 2; rows of 30 with spacing 2 put it at y 64.
      // The column is below both colCount and the child count, so it stays within xs and widths.
      const S32 c = S32(n % U32(mColCount)), r = S32(n / U32(mColCount));
      child->resize(Point2I(xs[U32(c)], Gui::clampCoordinate(S64(r) * (S64(mRowSpacing) + mRowSize))),
                    Point2I(widths[U32(c)], mRowSize));
   }
}
