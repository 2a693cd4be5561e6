// The console window's controls: log rows read under the log lock, Tab completion, page keys, the expression display.
#include "gui/controls/guiConsole.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/controls/guiScrollParent.h"
#include "platform/platformString.h"

// Displays the shared console log, edits the command line with name completion and shows the live
// value of a script expression. The log control compares line counts before rendering, measures
// new lines and resizes itself, then draws row by row; the log can change between these steps, so
// row numbers are checked again under each lock. The command line hands Tab to the console's
// completion and the page keys to a scroll control found under its parent. The expression control
// evaluates its text before rendering and keeps the result for onRender.
IMPLEMENT_CONOBJECT(GuiConsole);
IMPLEMENT_CONOBJECT(GuiConsoleEditCtrl);
IMPLEMENT_CONOBJECT(GuiConsoleTextCtrl);

namespace
{

   /// Holds the log lock for one reading.
   class LogReading
   {
   public:
      // The members' initializers run before this body, so both start as null and 0 and are then
      // filled by the call. The entries may be used only while this object lives.
      LogReading() { Con::getLockLog(entries, count); }
      ~LogReading() { Con::unlockLog(); }
      LogReading(const LogReading&) = delete;
      LogReading& operator=(const LogReading&) = delete;
      ConsoleLogEntry* entries = nullptr;
      U32 count = 0;
   };
}

//--- the log view -----------------------------------------------------------------------------------

GuiConsole::GuiConsole()
{
   mBounds.extent.set(1, 1);
   mCellSize.set(1, 1);
   mSize.set(1, 0);
}

GuiConsole::~GuiConsole()
{
   mConsoleFont = Resource<GFont>();
}

bool GuiConsole::onWake()
{
   if (!Parent::onWake())
      return false;
   mConsoleFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

S32 GuiConsole::getMaxWidth(S32 first, S32 last)
{
   LogReading log;
   // A negative last turns into a huge unsigned number and fails the count test, so an empty log,
   // where last is -1, gives 0.
   if (first < 0 || U32(last) >= log.count || last < first || mConsoleFont.isNull())
      return 0;
   S32 widest = 0;
   for (S32 i = first; i <= last; i++)
      widest = getMax(widest, S32(mConsoleFont->getTextWidth(reinterpret_cast<const UTF8*>(log.entries[i].text))));
   // Rows draw their text 3 pixels in, so 6 leaves the same margin on both sides: a widest line of
   // 200 gives 206.
   return widest + 6;
}

void GuiConsole::onPreRender()
{
   // The control's own height records how many lines it was last sized for. At a row height of 14
   // and an extent of 140 that is 10.
   const S32 shown = mCellSize.y > 0 ? getExtent().y / mCellSize.y : 0;
   S32 count;
   {
      // The inner block ends this reading before getMaxWidth takes the lock for its own.
      LogReading log;
      count = S32(log.count);
   }
   if (count == shown)
      return;
   // Has to be asked before the resize, which moves the bottom; a user who has scrolled up is then
   // left where they are.
   const bool atBottom = GuiScrollParent::isAtBottom(getParent());
   const S32 width = getMaxWidth(shown, count - 1);
   if (width > mCellSize.x && !mConsoleFont.isNull())
      mCellSize.set(width, mConsoleFont->getHeight());
   mSize.set(1, count);
   // A height of count rows makes the next call find count equal to shown and return early.
   // Thirteen rows of 14 give 182.
   resize(getPosition(), Point2I(mCellSize.x, count * mCellSize.y));
   if (atBottom)
      scrollCellVisible(Point2I(0, count - 1));
}

void GuiConsole::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (mConsoleFont.isNull() || !mProfile)
      return;
   // Held until the text is drawn, because entry refers straight into the log's own storage.
   LogReading log;
   if (cell.y < 0 || U32(cell.y) >= log.count)
      return;
   const ConsoleLogEntry& entry = log.entries[cell.y];
   // Levels 0, 1 and 2 take the profile's normal, highlight and inactive font colours.
   switch (entry.level)
   {
      case 0:
         dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
         break;
      case 1:
         dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColorHL));
         break;
      case 2:
         dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColorNA));
         break;
      default:
         break;
   }
   dgl::drawText(mConsoleFont, Point2I(offset.x + 3, offset.y), reinterpret_cast<const UTF8*>(entry.text),
                 mProfile->mFontColors, 9);
}

//--- the command line -------------------------------------------------------------------------------

GuiConsoleEditCtrl::GuiConsoleEditCtrl() : mUseSiblingScroller(true)
{
   mSinkAllKeyEvents = true;
}

void GuiConsoleEditCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("useSiblingScroller", TypeBool, Offset(mUseSiblingScroller, GuiConsoleEditCtrl));
   endGroup("Misc");
}

// Searches depth first through everything below the given parent, not just the direct siblings,
// and returns the first scroll control met. A scroller nested in an earlier sibling therefore
// comes before a later direct one.
GuiControl* GuiConsoleEditCtrl::findSiblingScroller(GuiControl* parent)
{
   if (!parent)
      return nullptr;
   for (SimObject* member : *parent)
   {
      GuiControl* control = dynamic_cast<GuiControl*>(member);
      if (!control)
         continue;
      if (GuiScrollParent::isScrollCtrl(control))
         return control;
      if (GuiControl* found = findSiblingScroller(control))
         return found;
   }
   return nullptr;
}

bool GuiConsoleEditCtrl::onKeyDown(const GuiEvent& event)
{
   setUpdate();
   if (event.keyCode == KEY_TAB)
   {
      constexpr U32 BufferSize = 1024;
      char buffer[BufferSize];
      getText(buffer, BufferSize);
      // The completion works in bytes, the edit in UTF-16 units.
      const StringBuffer before = mEditText.substring(0, U32(mCursorPos));
      // One "é" before the cursor is position 1 in the edit but 2 bytes here.
      U32 cursor = Str::length(reinterpret_cast<const char*>(before.getPtr8()));
      // In the console window Tab steps back through the candidates (the last name first) and
      // Shift-Tab forward; the text console keeps the other order.
      const bool forward = (event.modifier & ModShift) != 0;
      cursor = Con::tabComplete(buffer, cursor, BufferSize, forward);
      // The way back from bytes to units: the completed text up to the cursor is cut out, capped
      // at the text's length, and measured as a StringBuffer.
      const std::string prefix(buffer, getMin<size_t>(cursor, Str::length(buffer)));
      setText(buffer);
      // Comes after setText, since the position counts in the completed text.
      setCursorPos(S32(StringBuffer(reinterpret_cast<const UTF8*>(prefix.c_str())).length()));
      return true;
   }
   if ((event.keyCode == KEY_PAGE_DOWN || event.keyCode == KEY_PAGE_UP) && mUseSiblingScroller)
   {
      // Found once and then kept, so the tree is walked again only after the pointer has become
      // null.
      if (!mSiblingScroller)
         mSiblingScroller = findSiblingScroller(getParent());
      if (mSiblingScroller)
         return GuiScrollParent::sendKey(mSiblingScroller, event);
      // With no scroller found, the search is switched off for good, and later page keys go to the
      // parent's handling unless the field is set again.
      mUseSiblingScroller = false;
   }
   return Parent::onKeyDown(event);
}

//--- the expression display -------------------------------------------------------------------------

GuiConsoleTextCtrl::GuiConsoleTextCtrl() : mConsoleExpression(nullptr), mHasResult(false)
{
}

GuiConsoleTextCtrl::~GuiConsoleTextCtrl()
{
   mFont = Resource<GFont>();
}

void GuiConsoleTextCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("expression", TypeCaseString, Offset(mConsoleExpression, GuiConsoleTextCtrl));
   endGroup("Misc");
}

bool GuiConsoleTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

void GuiConsoleTextCtrl::onSleep()
{
   Parent::onSleep();
   mFont = Resource<GFont>();
}

void GuiConsoleTextCtrl::setText(const char* text)
{
   mConsoleExpression = text ? gStringTable->insert(text, true) : nullptr;
   if (mProfile)
   {
      mProfile->incRefCount();
      mFont = mProfile->mFont;
      mProfile->decRefCount();
   }
   setUpdate();
}

void GuiConsoleTextCtrl::onPreRender()
{
   if (mConsoleExpression && *mConsoleExpression)
   {
      // The statement's value is what it assigned: evaluating gives back only what a return gives.
      Con::evaluatef("$temp = %s;", mConsoleExpression);
      mResult = Con::getVariable("$temp");
      mHasResult = true;
   }
   // mHasResult stays set once a value was read, so clearing the expression keeps the last result
   // on show.
   if (!mHasResult || !mProfile || mFont.isNull())
      return;
   // The 4 is the 2 pixel margin of onRender on both sides: a text 50 wide asks for 54.
   const S32 width = S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mResult.c_str()))) + 4;
   const S32 height = mFont->getHeight() + 4;
   Point2I extent = getExtent();
   if (mProfile->mAutoSizeWidth)
      extent.x = width;
   if (mProfile->mAutoSizeHeight)
      extent.y = height;
   // Skips the resize while the size is unchanged, as this runs before each render.
   if (extent != getExtent())
      resize(getPosition(), extent);
}

void GuiConsoleTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const Point2I extent = getExtent();
   dgl::drawRectFill(RectI(offset, extent), ColorI(255, 255, 255, 255));
   dgl::drawRect(RectI(offset, extent), ColorI(0, 0, 0, 0));
   if (mHasResult && mProfile && !mFont.isNull())
   {
      const S32 textWidth = S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mResult.c_str())));
      // For a text 60 wide in a control 100 wide, x is 2 at the left, 38 at the right and 20
      // centred.
      S32 x = 2;
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         x = extent.x - textWidth - 2;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         x = (extent.x - textWidth) / 2;
      dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
      dgl::drawText(mFont, localToGlobalCoord(Point2I(x, 0)), reinterpret_cast<const UTF8*>(mResult.c_str()),
                    mProfile->mFontColors, 9);
   }
   renderChildControls(offset, updateRect);
}
