// The mark-up editor: typing, deleting, the clipboard and cursor movement over the raw mark-up.
#include "gui/controls/guiMLTextCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "math/mathScalar.h"
#include "platform/platformWindow.h"

// Turns key events into edits of the raw mark-up held by the base class and draws the cursor over
// the laid-out text. onKeyDown sorts keys by modifier: Ctrl serves the clipboard, plain navigation
// keys go to moveCursor, and other keys that carry a character insert it at the cursor. An active
// selection is removed before new text goes in, so typing and pasting replace it. Vertical
// movement relies on the laid-out lines and on an x coordinate remembered between key presses.
IMPLEMENT_CONOBJECT(GuiMLTextEditCtrl);

GuiMLTextEditCtrl::GuiMLTextEditCtrl() : mEscapeCommand(gStringTable->insert(""))
{
   mIsEditCtrl = true;
   mActive = true;
   mVertMoveAnchorValid = false;
}

void GuiMLTextEditCtrl::declareFields()
{
   Parent::declareFields();
   addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiMLTextEditCtrl));
}

void GuiMLTextEditCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // At least the parent's height, so that the whole visible area takes clicks.
   Point2I extent = newExtent;
   if (GuiControl* parent = getParent())
      extent.y = getMax(extent.y, parent->getExtent().y);
   Parent::resize(newPosition, extent);
}

void GuiMLTextEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!isFirstResponder() || !mProfile)
      return;
   Point2I top, bottom;
   ColorI color;
   // The colour that cursorGeometry hands back is not used; the line is drawn in the profile's
   // cursor colour.
   cursorGeometry(top, bottom, color);
   dgl::drawLine(offset + top, offset + bottom, mProfile->mCursorColor);
}

bool GuiMLTextEditCtrl::moveCursor(U8 keyCode)
{
   // Dropped first, so a key that cannot move the cursor still ends the selection.
   mSelectionActive = false;
   const S32 lineIndex = cursorLine();
   const S32 length = S32(mTextBuffer.length());
   switch (keyCode)
   {
      case KEY_HOME:
      case KEY_END:
         if (lineIndex >= 0)
         {
            const Line& line = mLines[U32(lineIndex)];
            // Home goes to the first laid-out atom, which can lie after tags that open the line. A
            // line without atoms falls back to its own first unit.
            if (keyCode == KEY_HOME)
               mCursorPosition = S32(line.atoms.empty() ? line.firstUnit : line.atoms.front().firstUnit);
            else
               mCursorPosition = S32(line.firstUnit + line.length);
         }
         mVertMoveAnchorValid = false;
         setUpdate();
         break;
      case KEY_LEFT:
      case KEY_RIGHT:
      {
         // A step is one UTF-16 unit of the raw text, so the cursor also walks through the
         // characters of a tag.
         const S32 moved = Math::clamp(mCursorPosition + (keyCode == KEY_LEFT ? -1 : 1), 0, length);
         if (moved != mCursorPosition)
         {
            mCursorPosition = moved;
            setUpdate();
         }
         mVertMoveAnchorValid = false;
         break;
      }
      case KEY_UP:
      case KEY_DOWN:
      {
         const bool up = keyCode == KEY_UP;
         if (lineIndex < 0 || (up && lineIndex == 0) || (!up && lineIndex == S32(mLines.size()) - 1))
            return true; // not even scrolling
         // The x coordinate is measured on the first vertical step and reused by the following
         // ones, so crossing a short line does not lose the original column. Horizontal movement
         // and typing invalidate it.
         if (!mVertMoveAnchorValid)
         {
            Point2I top, bottom;
            ColorI color;
            cursorGeometry(top, bottom, color);
            mVertMoveAnchor = top.x;
            mVertMoveAnchorValid = true;
         }
         const Line& line = mLines[U32(lineIndex)];
         // Probes just outside the current line: with y 20 and height 10, Up tests y 19 and Down
         // tests y 31.
         const S32 y = up ? line.y - 1 : line.y + line.height + 1;
         if (setCursorPosition(textIndexAt(Point2I(mVertMoveAnchor, y))))
            mVertMoveAnchorValid = false;
         setUpdate();
         break;
      }
      default:
         break;
   }
   scrollCursorIntoView();
   return true;
}

bool GuiMLTextEditCtrl::onKeyDown(const GuiEvent& event)
{
   setUpdate();
   const U8 key = event.keyCode;
   if (event.modifier & ModCtrl)
   {
      switch (key)
      {
         case KEY_C:
         case KEY_X:
            // Cutting copies before it removes, while the selection still exists. A plain copy
            // puts the cursor just past the unit at mSelectionEnd, so an end of 5 gives position
            // 6.
            if (mSelectionActive)
            {
               copySelection();
               if (key == KEY_X)
                  removeSelection();
               else
                  mCursorPosition = mSelectionEnd + 1;
            }
            return true;
         case KEY_V:
         {
            const char* clip = Platform::getClipboard();
            // Checked before the selection is removed, so pasting from an empty clipboard deletes
            // nothing.
            if (!clip || !*clip)
               return true;
            if (mSelectionActive)
               removeSelection();
            const StringBuffer pasted(reinterpret_cast<const UTF8*>(clip));
            insertText(pasted.getPtr(), pasted.length(), U32(mCursorPosition));
            return true;
         }
         default:
            break;
      }
   }
   else if (event.modifier & ModShift)
   {
      if (key == KEY_TAB)
         return Parent::onKeyDown(event);
   }
   else
   {
      switch (key)
      {
         case KEY_BACKSPACE:
         case KEY_DELETE:
            if (mSelectionActive)
               removeSelection();
            else if (key == KEY_BACKSPACE && mCursorPosition > 0)
               removeRange(U32(mCursorPosition - 1), U32(mCursorPosition));
            else if (key == KEY_DELETE && mCursorPosition < S32(mTextBuffer.length()))
               removeRange(U32(mCursorPosition), U32(mCursorPosition + 1));
            setUpdate();
            return true;
         case KEY_TAB:
         case KEY_RETURN:
         {
            if (mSelectionActive)
               removeSelection();
            const UTF16 unit = key == KEY_TAB ? UTF16('\t') : UTF16('\n');
            insertText(&unit, 1, U32(mCursorPosition));
            return true;
         }
         case KEY_ESCAPE:
            if (mEscapeCommand && *mEscapeCommand)
            {
               Con::evaluate(mEscapeCommand, false);
               return true;
            }
            return Parent::onKeyDown(event);
         case KEY_END:
         case KEY_HOME:
         case KEY_LEFT:
         case KEY_UP:
         case KEY_RIGHT:
         case KEY_DOWN:
            return moveCursor(key);
         default:
            break;
      }
   }

   // Shifted keys and Ctrl combinations not handled above also arrive here; those without a
   // character go to the parent.
   if (event.ascii == 0)
      return Parent::onKeyDown(event);
   if (mSelectionActive)
      removeSelection();
   const UTF16 unit = event.ascii;
   insertText(&unit, 1, U32(mCursorPosition));
   mVertMoveAnchorValid = false;
   return true;
}
