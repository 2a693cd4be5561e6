// The debugger's source view. A file is read whole through the resource manager, whatever its size,
// and split at line feeds; each line keeps its text with tabs as three spaces and carriage returns
// dropped.
#include "gui/editor/dbgFileView.h"

#include <cstdio>

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"

// Shows a source file as a one-column grid, one row per line, on which the debugger's scripts mark
// breakpoints and the current line. openFile fills mLines and sizes the grid; scripts then set
// flags on the lines, and onRenderCell draws from them. Line numbers in the script interface count
// from 1, rows and mLines indexes from 0. Before a frame, onPreRender finds the variable under the
// pointer, which a double click hands to the script. Search and dragging share one selection: a
// character range in the selected row, its end exclusive, with a start of -1 for none.
IMPLEMENT_CONOBJECT(DbgFileView);

namespace
{
   // The colon lets names such as "$pref::x" count as one word. '$' and '%' are left out, so the
   // backward walk in hoverAt stops on them.
   bool isNameCharacter(char c)
   {
      return Str::isAlpha(c) || Str::isDigit(c) || c == '_' || c == ':';
   }

   /// Copies text into a buffer of `size` bytes, cut to fit and terminated.
   void copyText(char* buffer, U32 size, const char* text)
   {
      // The size must be at least 1, as size - 1 would wrap at zero. The last byte is set in any
      // case, so a text that fills the buffer still ends.
      Str::copyN(buffer, text, size - 1);
      buffer[size - 1] = 0;
   }

   /// The first `limit` - 1 characters of text at most, terminated.
   U32 copyRow(char* buffer, U32 limit, const std::string& text)
   {
      // The limit includes the terminator, so it must be at least 1. A row of 300 characters and a
      // limit of 256 copies 255.
      const U32 length = U32(getMin<size_t>(text.size(), limit - 1));
      Memory::copy(buffer, text.data(), length);
      buffer[length] = 0;
      return length;
   }
}

DbgFileView::DbgFileView()
   : mFileName(nullptr), mCurrentFile(nullptr), mCurrentLine(-1), mSelecting(false), mSelectionAnchor(0),
     mSelectionStart(-1), mSelectionEnd(-1), mHoveredStart(-1), mHoveredEnd(-1), mFindLine(-1)
{
   mSize.set(1, 0);
   mHoveredVariable[0] = 0;
   mFindText[0] = 0;
}

S32 DbgFileView::textWidth(const char* text, U32 count)
{
   return mFont ? S32(mFont->getTextWidthN(text, count)) : 0;
}

void DbgFileView::updateCellSize()
{
   // Measures every line in full, so the cost grows with the file. Without a font the widths count
   // as 0 and the cell is 2 pixels high, which keeps the height above zero for the division in
   // hoverAt.
   S32 widest = 0;
   for (const Line& line : mLines)
      widest = getMax(widest, textWidth(line.text.c_str(), U32(line.text.size())));
   mCellSize.set(getMax(widest + TextStart, 1), (mFont ? mFont->getHeight() : 0) + 2);
   setSize(Point2I(1, S32(mLines.size())));
}

bool DbgFileView::onWake()
{
   if (!Parent::onWake())
      return false;
   mHoveredVariable[0] = 0;
   mSelecting = false;
   // Lines loaded while there was no font were measured as zero wide, so the cells are sized again
   // here.
   updateCellSize();
   return true;
}

//------------------------------------------------------------------------------
// File, lines, breakpoints

bool DbgFileView::openFile(const char* path)
{
   if (!path || !*path)
      return false;
   StringTableEntry name = gStringTable->insert(path);
   // Names from the string table are compared by pointer. Asking for the file already shown
   // succeeds without reading it again.
   if (name == mFileName)
      return true;

   // The stream's size, not the index's: a file written since the last scan is listed as empty.
   Stream* stream = gResourceManager ? gResourceManager->openStream(path) : nullptr;
   const U32 length = stream ? stream->getStreamSize() : 0;
   char* text = length > 0 ? static_cast<char*>(Memory::alloc(std::size_t(length) + 1)) : nullptr;
   if (text && !stream->read(length, text))
   {
      Memory::free(text);
      text = nullptr;
   }
   if (stream)
      gResourceManager->closeStream(stream);
   // A missing, empty or unreadable file ends here, before any member has changed, so the view
   // keeps the file it had.
   if (!text)
   {
      Con::printf("DbgFileView: unable to open file %s.", path);
      return false;
   }
   text[length] = 0;

   mFileName = name;
   mLines.clear();
   std::string line;
   for (U32 i = 0; i < length; i++)
   {
      const char c = text[i];
      if (c == '\n')
      {
         mLines.push_back(Line{ false, false, line });
         line.clear();
      }
      else if (c == '\t')
         line.append(3, ' ');
      else if (c != '\r' && c != 0)
         line.push_back(c);
   }
   // Keeps a last line that has no line feed. Both "a\nb" and "a\nb\n" give two lines.
   if (!line.empty())
      mLines.push_back(Line{ false, false, line });
   Memory::free(text);
   updateCellSize();
   return true;
}

void DbgFileView::clearBreakPositions()
{
   for (Line& line : mLines)
      line.breakable = line.breakpoint = false;
}

// Marks a line as able to hold a breakpoint, which onMouseDown requires before it reports a click
// in the break column. Numbers outside the file are ignored.
void DbgFileView::setBreakPosition(S32 line)
{
   if (line >= 1 && line <= getLineCount())
      mLines[line - 1].breakable = true;
}

void DbgFileView::setBreak(S32 line, bool on)
{
   if (line >= 1 && line <= getLineCount())
      mLines[line - 1].breakpoint = on;
}

//------------------------------------------------------------------------------
// Current line, scrolling, search

void DbgFileView::setCurrentLine(S32 line, bool selected)
{
   // With the flag set, the line becomes the current one of the shown file, and a negative number
   // means that there is none. Without it the view only scrolls, and the "=>" marker stays where
   // it was.
   if (selected)
   {
      mCurrentFile = mFileName;
      mCurrentLine = line;
      mSelectionStart = mSelectionEnd = -1;
      if (line < 0)
         return;
   }
   scrollToLine(line);
}

void DbgFileView::scrollToLine(S32 line)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   // 64-bit arithmetic keeps the product of cell height and line number from overflowing for huge
   // line numbers.
   const S64 h = mCellSize.y;
   const S64 y = S64(getPosition().y) + h * (S64(line) - 1);
   const S64 parentHeight = parent->getExtent().y;
   // Scrolls only when the row is not wholly inside the parent, so stepping through visible lines
   // does not move the text.
   if (y < 0 || y >= parentHeight - h)
   {
      const S64 top = getMin<S64>(0, getMax<S64>(-h * (S64(line) - 5), parentHeight - getExtent().y));
      resize(Point2I(getPosition().x, Gui::clampCoordinate(top)), getExtent());
   }
   selectCell(Point2I(0, line - 1));
}

bool DbgFileView::findString(const char* text)
{
   if (!text || !*text)
      return false;
   S32 startRow = mFindLine;
   // A different text, ignoring case, starts again from the first row; the same text continues
   // from the row of the last match.
   if (mFindLine < 0 || Str::compareNoCase(text, mFindText))
   {
      startRow = 0;
      mFindLine = -1;
   }
   copyText(mFindText, sizeof(mFindText), text);
   const size_t length = Str::length(mFindText);

   for (S32 row = getMax(startRow, 0); row < getLineCount(); row++)
   {
      const std::string& line = mLines[row].text;
      size_t from = 0;
      // Continues one character after the last match's start, so overlapping matches are found:
      // "aa" in "aaa" matches at 0, then at 1.
      if (row == mFindLine && mSelectionStart >= 0)
         from = size_t(mSelectionStart) + 1;
      // The sum is compared with the line's size, because subtracting an unsigned length from a
      // shorter line's size would wrap.
      for (size_t at = from; at + length <= line.size(); at++)
         if (!Str::compareNNoCase(line.c_str() + at, mFindText, length))
         {
            mFindLine = row;
            scrollToLine(row + 1);
            mSelectionStart = S32(at);
            mSelectionEnd = S32(at + length);
            return true;
         }
   }
   // Running out of rows clears the search position, so repeating the same search starts from the
   // top.
   mSelectionStart = mSelectionEnd = -1;
   mFindLine = -1;
   mSelectedCell.set(-1, -1);
   return false;
}

//------------------------------------------------------------------------------
// Pointer

S32 DbgFileView::findCharacter(S32 row, S32 localX)
{
   if (row < 0 || row >= getLineCount())
      return -1;
   char buffer[MeasureBufferSize];
   const U32 length = copyRow(buffer, sizeof(buffer), mLines[row].text);
   const S32 x = localX - TextStart;
   // Measures ever longer prefixes until one reaches past x. With characters 8 pixels wide and x
   // at 20, the widths 8, 16 and 24 give index 2. A point left of the text gives the first
   // character, and one beyond the end gives -1.
   for (U32 k = 1; k <= length; k++)
      if (textWidth(buffer, k) > x)
         return S32(k) - 1;
   return -1;
}

void DbgFileView::hoverAt(const Point2I& localPoint)
{
   char previous[RowBufferSize];
   copyText(previous, sizeof(previous), mHoveredVariable);
   mHoveredVariable[0] = 0;
   mHoveredStart = mHoveredEnd = -1;

   // A negative y must be ruled out before dividing, since -3 / 16 is 0 and would pick the first
   // row.
   const S32 row = mCellSize.y > 0 && localPoint.y >= 0 ? localPoint.y / mCellSize.y : -1;
   if (row >= 0 && row < getLineCount())
   {
      char buffer[RowBufferSize];
      const U32 length = copyRow(buffer, sizeof(buffer), mLines[row].text);
      S32 at = findCharacter(row, localPoint.x);
      // findCharacter measures with its own buffer size, so its index has to be checked against
      // the characters copied here.
      if (at >= S32(length))
         at = -1;
      // Walks back to the sign that starts the name, then forward to its end. Over the "j" of
      // "%obj.count" it goes from index 3 to 0 and stops at the dot, giving "%obj" with the range
      // 0 to 4. A word without a leading sign gives no name.
      while (at >= 0 && isNameCharacter(buffer[at]))
         at--;
      if (at >= 0 && (buffer[at] == '$' || buffer[at] == '%'))
      {
         U32 end = U32(at) + 1;
         while (end < length && isNameCharacter(buffer[end]))
            end++;
         const U32 nameLength = end - U32(at);
         Memory::copy(mHoveredVariable, buffer + at, nameLength);
         mHoveredVariable[nameLength] = 0;
         mHoveredStart = at;
         mHoveredEnd = S32(end);
      }
   }

   // An empty string tells the script that nothing is watched. A name is sent only when it differs
   // from the previous one, so resting the pointer on it does not repeat the call.
   if (!mHoveredVariable[0] || mCurrentLine < 0)
      Con::executef("DbgSetCursorWatch", "");
   else if (Str::compareNoCase(previous, mHoveredVariable))
      Con::executef("DbgSetCursorWatch", static_cast<const char*>(mHoveredVariable));
}

void DbgFileView::onPreRender()
{
   setUpdate();
   GuiCanvas* canvas = getRoot();
   if (!canvas)
      return;
   // Taken from the canvas cursor before drawing and not from mouse events, so the name stays
   // right when the text scrolls under a still pointer.
   hoverAt(globalToLocalCoord(canvas->getCursorPos()));
}

void DbgFileView::onMouseDown(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   const Point2I cell = cellAt(local);
   if (!mActive || !cellInGrid(cell))
   {
      Parent::onMouseDown(event);
      return;
   }
   // The parent's handler and the script calls below may remove this control; the hold lets
   // isRemoved still be asked afterwards.
   GuiHold hold(this);
   const S32 row = cell.y;
   if (local.x > BreakColumnEnd)
   {
      // Saved before the parent handles the click and moves the selection, so a double click
      // counts only on a row that was selected already.
      const Point2I wasSelected = mSelectedCell;
      Parent::onMouseDown(event);
      // The row is checked again because code run by the click may have loaded a shorter file.
      if (isRemoved() || row >= getLineCount())
         return;
      mSelectionStart = mSelectionEnd = -1;
      if (event.mouseClickCount > 1 && wasSelected.y == row && mHoveredVariable[0])
      {
         char name[RowBufferSize];
         // The script gets its own copy of the name, which stays unchanged if the hovered variable
         // changes during the call.
         copyText(name, sizeof(name), mHoveredVariable);
         mSelectionStart = mHoveredStart;
         mSelectionEnd = mHoveredEnd;
         Con::executef(this, "onSetWatch", static_cast<const char*>(name));
         return;
      }
      const S32 at = findCharacter(row, local.x);
      if (at >= 0)
         mSelectionAnchor = at;
      mouseLock();
      setFirstResponder();
      mSelecting = true;
      return;
   }
   if (!mLines[row].breakable)
      return;
   char line[16];
   std::snprintf(line, sizeof(line), "%d", row + 1);
   // The click only reports the line; the mark itself changes when setBreak is called.
   Con::executef(this, mLines[row].breakpoint ? "onRemoveBreakPoint" : "onSetBreakPoint",
                 static_cast<const char*>(line));
}

void DbgFileView::onMouseDragged(const GuiEvent& event)
{
   if (!mSelecting)
      return;
   const S32 row = mSelectedCell.y;
   if (row < 0 || row >= getLineCount())
      return;
   const S32 at = findCharacter(row, globalToLocalCoord(event.mousePoint).x);
   // The pointer is past the text. The end is set one beyond the line's length, the largest value
   // that onRenderCell accepts.
   if (at < 0)
   {
      mSelectionStart = mSelectionAnchor;
      mSelectionEnd = S32(mLines[row].text.size()) + 1;
   }
   else if (at < mSelectionAnchor)
   {
      // Both the anchor and the character under the pointer are included: anchor 5 dragged back to
      // 2 gives 2 to 6, dragged forward to 8 it gives 5 to 9.
      mSelectionStart = at;
      mSelectionEnd = mSelectionAnchor + 1;
   }
   else
   {
      mSelectionStart = mSelectionAnchor;
      mSelectionEnd = at + 1;
   }
   setUpdate();
}

void DbgFileView::onMouseUp(const GuiEvent& event)
{
   mouseUnlock();
   mSelecting = false;
}

//------------------------------------------------------------------------------
// Drawing

void DbgFileView::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   const S32 row = cell.y;
   if (row < 0 || row >= getLineCount() || !mProfile || !mFont)
      return;
   const Line& line = mLines[row];
   const ColorI& normal = mProfile->mFontColor;
   const ColorI& highlight = mProfile->mFontColorHL;

   if (line.breakpoint || line.breakable)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(line.breakpoint ? highlight : normal));
      dgl::drawText(mFont, Point2I(offset.x + 4, offset.y), line.breakpoint ? "#" : "-");
   }
   // The file is compared as well, so the marker does not appear on the same line number of
   // another file.
   if (mFileName == mCurrentFile && row + 1 == mCurrentLine)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(highlight));
      dgl::drawText(mFont, Point2I(offset.x + 12, offset.y), "=>");
   }

   if (selected)
   {
      char buffer[RowBufferSize];
      const U32 length = copyRow(buffer, sizeof(buffer), line.text);
      // Without a character range the whole row is highlighted.
      if (mSelectionStart < 0)
         dgl::drawRectFill(RectI(offset.x + TextStart - 2, offset.y - 3, mCellSize.x + 4, mCellSize.y + 6),
                           mProfile->mFillColorHL);
      else if (mSelectionEnd <= S32(line.text.size()) + 1 && mSelectionStart <= mSelectionEnd)
      {
         const S32 from = textWidth(buffer, getMin(U32(mSelectionStart), length));
         const S32 to = textWidth(buffer, getMin(U32(mSelectionEnd), length)) + 2;
         dgl::drawRectFill(RectI(offset.x + TextStart + from, offset.y - 3, to - from, mCellSize.y + 6),
                           mProfile->mFillColorHL);
      }
   }

   dgl::setBitmapModulation(ColorF::fromColorI(line.breakpoint ? highlight : normal));
   dgl::drawText(mFont, Point2I(offset.x + TextStart, offset.y), line.text.c_str());
   // The tint stays set between draws, so it is cleared for whatever is drawn next.
   dgl::clearBitmapModulation();
}

//------------------------------------------------------------------------------
// Script interface

ConsoleMethod(DbgFileView, setCurrentLine, void, 4, 4, "(int line, bool selected)Set the current highlighted line.")
{
   object->setCurrentLine(Str::toInt(argv[2]), Str::toBool(argv[3]));
}

ConsoleMethod(DbgFileView, getCurrentLine, const char*, 2, 2, "()Get the currently executing file and line, if any.")
{
   constexpr U32 ResultSize = 256;
   char* result = Con::getReturnBuffer(ResultSize);
   const char* file = object->getCurrentFile() ? object->getCurrentFile() : "";
   // File and line are separated by a tab. Before a current line has been set, the file is empty
   // and the line is -1.
   std::snprintf(result, ResultSize, "%s\t%d", file, object->getCurrentLine());
   return result;
}

ConsoleMethod(DbgFileView, open, bool, 3, 3, "(string filename)Open a file for viewing.")
{
   return object->openFile(argv[2]);
}

ConsoleMethod(DbgFileView, clearBreakPositions, void, 2, 2, "()Clear all break points in the current file.")
{
   object->clearBreakPositions();
}

ConsoleMethod(DbgFileView, setBreakPosition, void, 3, 3, "(int line)Set a breakpoint at the specified line.")
{
   object->setBreakPosition(Str::toInt(argv[2]));
}

// Sets the breakpoint mark whether or not the line was marked breakable.
ConsoleMethod(DbgFileView, setBreak, void, 3, 3, "(int line)Set a breakpoint at the specified line.")
{
   object->setBreak(Str::toInt(argv[2]), true);
}

ConsoleMethod(DbgFileView, removeBreak, void, 3, 3, "(int line)Remove a breakpoint from the specified line.")
{
   object->setBreak(Str::toInt(argv[2]), false);
}

ConsoleMethod(DbgFileView, findString, bool, 3, 3,
              "(string findThis)Find the specified string in the currently viewed file and scroll it into view.")
{
   return object->findString(argv[2]);
}
