// The text field: keys, mouse, clipboard, undo, history, validation and drawing of the edited text.
#include "gui/controls/guiTextEditCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/glBinding.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCursor.h"
#include "gui/core/guiHooks.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/platformWindow.h"

// Edits one line of text held in mEditText, where the cursor and the half-open selection
// mSelStart..mSelEnd count UTF-16 units and 0,0 means no selection. Key, mouse and clipboard
// handlers change that state; an edit first calls snapshotForUndo, and typed or deleted text then
// goes out through runEditCommand. Drawing turns the state into pixels and also settles
// mTextOffset, which mouse hits read back, so a click is resolved against the last drawn position.
// The numeric field builds on this: it parses the text into mValue when the mouse goes down, steps
// it from its arrow strip while drawing, and writes it back as formatted text.
IMPLEMENT_CONOBJECT(GuiTextEditCtrl);

// Shared by all text fields: the number now awake. onWake and onSleep must stay paired, or the IME
// would be switched at the wrong moment.
S32 GuiTextEditCtrl::smAwakeCount = 0;

namespace
{
   constexpr U8 ShiftBits = ModShift;
   constexpr U8 CtrlBits = ModCtrl;

   /// "InputDeniedSound" when it is an audio profile; the sound hook plays it.
   AudioProfile* findDeniedSound()
   {
      return dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
   }
}

// mHistoryLast of -1 means no entry is stored, and mTextOffsetReset starts true so that the first
// draw places the text. The edit cursor stays null here because getCursor looks it up on demand.
GuiTextEditCtrl::GuiTextEditCtrl()
   : mValidateCommand(gStringTable->insert("")), mEscapeCommand(gStringTable->insert("")),
     mDeniedSound(findDeniedSound()), mBlinkFrames(0), mBlinkTime(0), mCursorVisible(false), mEditCursor(nullptr),
     mInsertOn(true), mPressIndex(0), mTextOffset(0, 0), mTextOffsetReset(true), mMouseDown(false), mTabComplete(false),
     mDragHit(0), mUndoSelStart(0), mUndoSelEnd(0), mUndoCursorPos(0), mSelStart(0), mSelEnd(0), mCursorPos(0),
     mHistoryDirty(false), mHistoryLast(-1), mHistoryIndex(0), mHistorySize(0), mHistoryCapacity(0), mPassword(false),
     mPasswordMask(gStringTable->insert("*")), mSinkAllKeyEvents(false)
{
   mActive = true;
}

GuiTextEditCtrl::~GuiTextEditCtrl() = default;

void GuiTextEditCtrl::declareFields()
{
   Parent::declareFields();
   addField("validate", TypeString, Offset(mValidateCommand, GuiTextEditCtrl));
   addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiTextEditCtrl));
   addField("historySize", TypeS32, Offset(mHistorySize, GuiTextEditCtrl));
   addField("password", TypeBool, Offset(mPassword, GuiTextEditCtrl));
   addField("tabComplete", TypeBool, Offset(mTabComplete, GuiTextEditCtrl));
   addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiTextEditCtrl));
   addField("sinkAllKeyEvents", TypeBool, Offset(mSinkAllKeyEvents, GuiTextEditCtrl));
   addField("passwordMask", TypeString, Offset(mPasswordMask, GuiTextEditCtrl));
}

//--- text ----------------------------------------------------------------------------------------

void GuiTextEditCtrl::setText(const char* text)
{
   // A password in a variable is a secret in the clear: the console shows it, preferences export it.
   applyText(text ? text : "", !mPassword);
   // Null was turned into an empty string, so it empties this field, whereas the base class keeps
   // its text on null. The selection is left as it was; drawEditText drops it if it now reaches
   // past the end.
   mEditText.set(reinterpret_cast<const UTF8*>(text ? text : ""));
   mCursorPos = S32(mEditText.length());
}

// The overload for UTF-16 text, which recallHistory uses. The buffer supplies the UTF-8 form for
// the base class's copy and the UTF-16 form for mEditText, so both come from one conversion.
void GuiTextEditCtrl::setText(const UTF16* text)
{
   StringBuffer buffer(text);
   // A password in a variable is a secret in the clear: the console shows it, preferences export it.
   applyText(reinterpret_cast<const char*>(buffer.getPtr8()), !mPassword);
   mEditText.set(buffer);
   mCursorPos = S32(mEditText.length());
}

const char* GuiTextEditCtrl::getValue()
{
   // The string table keeps what it is given until exit; a password goes through a return buffer.
   if (mPassword)
   {
      char* buffer = Con::getReturnBuffer(GuiTextCtrl::MAX_STRING_LENGTH);
      getText(buffer, GuiTextCtrl::MAX_STRING_LENGTH);
      return buffer;
   }
   return gStringTable->insert(reinterpret_cast<const char*>(mEditText.getPtr8()), true);
}

// Unlike setText this skips applyText, so neither mText nor the bound variable is written; only
// the edited text and the cursor change.
void GuiTextEditCtrl::setValue(const char* value)
{
   mEditText.set(reinterpret_cast<const UTF8*>(value ? value : ""));
   mCursorPos = S32(mEditText.length());
}

// Reads mEditText and not the base class's mText, because keystrokes change only mEditText.
void GuiTextEditCtrl::getText(char* buffer, U32 size) const
{
   AssertFatal(buffer && size > 0, "GuiTextEditCtrl::getText - no buffer");
   mEditText.getCopy8(reinterpret_cast<UTF8*>(buffer), size);
}

// Out-of-range positions are pulled to the nearest end: with 5 units of text, -3 becomes 0 and 9
// becomes 5. The selection is not touched.
void GuiTextEditCtrl::setCursorPos(S32 position)
{
   const S32 clamped = Math::clamp(position, 0, S32(mEditText.length()));
   if (clamped != mCursorPos)
   {
      mCursorPos = clamped;
      setUpdate();
   }
}

void GuiTextEditCtrl::selectAllText()
{
   mSelStart = 0;
   mSelEnd = S32(mEditText.length());
   setUpdate();
}

void GuiTextEditCtrl::forceValidateText()
{
   if (mValidateCommand && *mValidateCommand)
      evaluateWithThisControl(mValidateCommand);
}

// The command runs before the variable is written, so a script called from here has to ask the
// control for the new text; the variable still holds its earlier value at that point.
void GuiTextEditCtrl::runEditCommand()
{
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
   // A password in a variable is a secret in the clear: the console shows it, preferences export it.
   if (!mPassword && mConsoleVariable && *mConsoleVariable)
      setVariable(reinterpret_cast<const char*>(mEditText.getPtr8()));
}

// Must run before the edit it protects. There is a single undo level, so each call overwrites the
// state saved by the one before.
void GuiTextEditCtrl::snapshotForUndo()
{
   mUndoText = mEditText;
   mUndoSelStart = mSelStart;
   mUndoSelEnd = mSelEnd;
   mUndoCursorPos = mCursorPos;
}

// Exchanges the current and the saved state instead of just restoring, so a second undo brings the
// undone edit back.
void GuiTextEditCtrl::swapUndo()
{
   StringBuffer text = mEditText;
   const S32 selStart = mSelStart, selEnd = mSelEnd, cursor = mCursorPos;
   mEditText = mUndoText;
   mSelStart = mUndoSelStart;
   mSelEnd = mUndoSelEnd;
   mCursorPos = mUndoCursorPos;
   mUndoText = text;
   mUndoSelStart = selStart;
   mUndoSelEnd = selEnd;
   mUndoCursorPos = cursor;
}

// Callers check for a selection first: with 0,0 nothing would be cut, but the cursor would still
// jump to 0. The cursor ends where the cut began, so removing 5..11 from "hello world" leaves
// "hello" with the cursor at 5.
void GuiTextEditCtrl::removeSelection()
{
   if (mSelEnd > mSelStart)
      mEditText.cut(U32(mSelStart), U32(mSelEnd - mSelStart));
   mCursorPos = Math::clamp(mSelStart, 0, S32(mEditText.length()));
   mSelStart = mSelEnd = 0;
}

void GuiTextEditCtrl::refuseKey()
{
   if (mDeniedSound)
      Gui::playSound(mDeniedSound);
}

//--- clipboard -----------------------------------------------------------------------------------

void GuiTextEditCtrl::copyOrCut(bool cut)
{
   // A password never reaches the clipboard, neither by copy nor by cut.
   if (mPassword || mSelEnd <= mSelStart)
      return;
   snapshotForUndo();
   UTF8* selected = mEditText.createSubstring8(U32(mSelStart), U32(mSelEnd - mSelStart));
   Platform::setClipboard(reinterpret_cast<const char*>(selected));
   // The substring was allocated for this call and is owned here, so it is released once the
   // clipboard call has returned.
   kvFree(selected);
   if (cut)
      removeSelection();
   mSelStart = mSelEnd = 0;
}

void GuiTextEditCtrl::paste()
{
   const char* clip = Platform::getClipboard();
   if (!clip || !*clip)
      return;
   StringBuffer pasted(reinterpret_cast<const UTF8*>(clip));
   // Taken before the selection is removed, so one undo restores both the replaced text and its
   // selection.
   snapshotForUndo();
   if (mSelEnd > mSelStart)
      removeSelection();
   // Measured after the selection is gone, so the units it held count as free room.
   const S32 length = S32(mEditText.length());
   // Pasted text is shortened to what fits: with mMaxStrLen 10, 8 units present and 5 pasted, only
   // the first 2 go in. The floor of 0 matters because a negative room would become a huge count
   // when cast to U32.
   const S32 room = getMax(mMaxStrLen - length, 0);
   const U32 n = getMin(U32(room), pasted.length());
   if (n == 0)
      return;
   if (mCursorPos >= length)
      mEditText.append(pasted.getPtr(), n);
   else
      mEditText.insert(U32(mCursorPos), pasted.getPtr(), n);
   mCursorPos += S32(n);
}

//--- history ------------------------------------------------------------------------------------

void GuiTextEditCtrl::pushHistory(bool moveToEnd)
{
   // A password field keeps no history: a recall would hold the secret after the field is left.
   if (mHistorySize <= 0 || mHistoryCapacity <= 0 || mPassword)
      return;
   // An entry keeps at most HistoryLineUnits units; anything longer is cut there.
   const U32 n = getMin(mEditText.length(), U32(HistoryLineUnits));
   bool differs = mHistoryLast < 0;
   if (!differs)
   {
      // Only the newest entry is compared, so the same line twice in a row is stored once, while a
      // line that recurs later gets a new entry. Lengths are compared first, which keeps memcmp
      // within the stored units.
      const std::vector<UTF16>& newest = mHistoryBuf[U32(mHistoryLast)];
      differs = std::char_traits<UTF16>::length(newest.data()) != mEditText.length() ||
                std::memcmp(newest.data(), mEditText.getPtr(), n * sizeof(UTF16)) != 0;
   }
   if (differs)
   {
      if (mHistoryLast + 1 == mHistoryCapacity)
      {
         // When the history is full, the oldest entry is rotated to the back and overwritten
         // below. With a, b, c stored and d pushed, the order becomes b, c, a and then b, c, d.
         // mHistoryIndex drops by one so that it still points at the same line.
         std::rotate(mHistoryBuf.begin(), mHistoryBuf.begin() + 1, mHistoryBuf.end());
         if (mHistoryIndex > 0)
            mHistoryIndex--;
      }
      else
      {
         mHistoryLast++;
         if (mHistoryBuf.size() <= size_t(mHistoryLast))
            mHistoryBuf.emplace_back();
      }
      std::vector<UTF16>& entry = mHistoryBuf[U32(mHistoryLast)];
      // The whole entry is zeroed with one unit to spare, so it always ends in a terminator; the
      // length check above and recallHistory both depend on that.
      entry.assign(HistoryLineUnits + 1, 0);
      std::memcpy(entry.data(), mEditText.getPtr(), n * sizeof(UTF16));
   }
   // One past the newest entry, so the next Up key recalls the newest line.
   if (moveToEnd)
      mHistoryIndex = mHistoryLast + 1;
}

// The caller guarantees that entry lies in 0..mHistoryLast. Going through setText puts the cursor
// at the end and, unless this is a password field, writes the bound variable too.
void GuiTextEditCtrl::recallHistory(S32 entry)
{
   setText(mHistoryBuf[U32(entry)].data());
}

//--- focus and life cycle ------------------------------------------------------------------------

bool GuiTextEditCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The capacity is fixed here from historySize. Changing the field later to another positive
   // number does not resize the history, though setting it to 0 stops pushHistory from recording.
   mHistoryCapacity = getMax(mHistorySize, 0);
   mHistoryBuf.clear();
   setText(mText);
   return true;
}

// A write to the text field lands in mText, while editing and drawing use mEditText, so the new
// text has to be carried over.
void GuiTextEditCtrl::onStaticModified(const char* slotName)
{
   if (Str::compareNoCase(slotName, "text") == 0)
      setText(mText);
}

bool GuiTextEditCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Counted only after the parent has woken, so a failed wake leaves the count alone. The first
   // field to wake enables the IME and the last one to sleep disables it.
   if (smAwakeCount++ == 0)
      Platform::enableIme();
   return true;
}

void GuiTextEditCtrl::onSleep()
{
   Parent::onSleep();
   if (--smAwakeCount == 0)
      Platform::disableIme();
}

void GuiTextEditCtrl::setFirstResponder()
{
   Parent::setFirstResponder();
   Platform::enableIme();
}

// Commits the text: it is stored in the history, then the validate command runs, then the
// onValidate script method. The Return key also calls this directly when the profile has
// mReturnTab.
void GuiTextEditCtrl::onLoseFirstResponder()
{
   Platform::disableIme();
   pushHistory(true);
   if (mValidateCommand && *mValidateCommand)
      evaluateWithThisControl(mValidateCommand);
   if (isMethod("onValidate"))
      Con::executeMethodf(this, 1, "onValidate");
   setUpdate();
}

// The scroll position belongs to the old size, so the next draw starts the text from its aligned
// place again.
void GuiTextEditCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   mTextOffsetReset = true;
}

//--- keys -----------------------------------------------------------------------------------------

bool GuiTextEditCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive)
      return false;
   setUpdate();
   const S32 length = S32(mEditText.length());
   const U8 key = event.keyCode;

   // Handled before the modifiers are looked at, so backspace behaves the same with shift or ctrl
   // held.
   if (key == KEY_BACKSPACE)
   {
      snapshotForUndo();
      bool removed = false;
      if (mSelEnd > mSelStart)
      {
         removeSelection();
         removed = true;
      }
      else if (mCursorPos > 0)
      {
         mEditText.cut(U32(mCursorPos - 1), 1);
         mCursorPos--;
         removed = true;
      }
      if (removed)
      {
         mHistoryDirty = true;
         runEditCommand();
      }
      return true;
   }

   if (event.modifier & ShiftBits)
   {
      switch (key)
      {
         case KEY_TAB:
            if (mTabComplete)
            {
               Con::executeMethodf(this, 2, "onTabComplete", "1");
               return true;
            }
            break;
         // The selection becomes everything before the cursor, whatever was selected earlier;
         // shift-End does the same for everything after it.
         case KEY_HOME:
            mSelStart = 0;
            mSelEnd = mCursorPos;
            mCursorPos = 0;
            return true;
         case KEY_END:
            mSelStart = mCursorPos;
            mSelEnd = length;
            mCursorPos = length;
            return true;
         case KEY_LEFT:
            if (mCursorPos > 0 && length > 0)
            {
               // The cursor sits at one end of the selection. At the right end, moving left
               // shrinks it; otherwise the left end moves. From cursor 3 with no selection, two
               // presses give 2..3 and then 1..3 with the cursor at 1. A selection that shrinks to
               // nothing is reset to 0,0.
               if (mCursorPos == mSelEnd)
               {
                  mCursorPos--;
                  mSelEnd--;
                  if (mSelEnd == mSelStart)
                     mSelStart = mSelEnd = 0;
               }
               else
               {
                  const S32 old = mCursorPos;
                  mCursorPos--;
                  mSelStart = mCursorPos;
                  if (mSelEnd <= 0)
                     mSelEnd = old;
               }
            }
            return true;
         case KEY_RIGHT:
            if (mCursorPos < length)
            {
               // The test of mSelEnd tells a real selection from the empty 0,0: with the cursor at
               // 0 and nothing selected, mCursorPos equals mSelStart, yet a new selection has to
               // begin. With 1..3 selected and the cursor at 1, two presses give 2..3 and then no
               // selection.
               if (mCursorPos == mSelStart && mSelEnd > 0)
               {
                  mCursorPos++;
                  mSelStart++;
                  if (mSelStart == mSelEnd)
                     mSelStart = mSelEnd = 0;
               }
               else
               {
                  if (mSelEnd <= 0)
                     mSelStart = mSelEnd = mCursorPos;
                  mCursorPos++;
                  mSelEnd++;
               }
            }
            return true;
         default:
            break;
      }
   }
   else if (event.modifier & CtrlBits)
   {
      // Control letters that stand for movement keys: each runs as that key, without modifiers
      // (ctrl-u keeps them: it is ctrl-delete, which empties the field).
      static const struct
      {
         U8 letter, key;
         bool keepModifier;
      } aliases[] = {
         { KEY_A, KEY_HOME, false }, { KEY_B, KEY_LEFT, false },  { KEY_D, KEY_DELETE, false },
         { KEY_E, KEY_END, false },  { KEY_F, KEY_RIGHT, false }, { KEY_N, KEY_DOWN, false },
         { KEY_P, KEY_UP, false },   { KEY_U, KEY_DELETE, true },
      };
      // The recursion goes one level deep, since none of the mapped keys is itself an alias
      // letter. Clearing the modifier sends the mapped key to the plain branch below; ctrl-u keeps
      // it and so comes back to the KEY_DELETE case of this branch.
      for (const auto& alias : aliases)
         if (key == alias.letter)
         {
            GuiEvent mapped = event;
            mapped.keyCode = alias.key;
            mapped.modifier = alias.keepModifier ? event.modifier : 0;
            return onKeyDown(mapped);
         }
      switch (key)
      {
         case KEY_C:
            copyOrCut(false);
            return true;
         case KEY_X:
            copyOrCut(true);
            return true;
         case KEY_V:
            paste();
            runEditCommand();
            return true;
         case KEY_Z:
            // Swapping during a mouse drag would change the text under mPressIndex, the fixed end
            // of the selection being dragged.
            if (!mMouseDown)
               swapUndo();
            return true;
         case KEY_DELETE:
            snapshotForUndo();
            mEditText.set(static_cast<const UTF8*>(nullptr));
            mCursorPos = mSelStart = mSelEnd = 0;
            runEditCommand();
            return true;
         default:
            break;
      }
   }
   else
   {
      switch (key)
      {
         case KEY_ESCAPE:
            if (mEscapeCommand && *mEscapeCommand)
            {
               Con::evaluate(mEscapeCommand, false);
               return true;
            }
            return GuiControl::onKeyDown(event);
         case KEY_RETURN:
         case KEY_NUMPADENTER:
         {
            // With mReturnTab the field validates before the alternate command and onReturn run,
            // and focus moves to the next control only after them.
            const bool returnTab = mProfile && mProfile->mReturnTab;
            if (returnTab)
               onLoseFirstResponder();
            pushHistory(true);
            mHistoryDirty = false;
            if (mAltConsoleCommand && *mAltConsoleCommand)
               evaluateWithThisControl(mAltConsoleCommand);
            if (isMethod("onReturn"))
               Con::executeMethodf(this, 1, "onReturn");
            if (returnTab)
               if (GuiCanvas* root = getRoot())
                  root->tabNext();
            return true;
         }
         case KEY_UP:
            // Text typed since the last store is saved before browsing, so Down can bring it back.
            // The index is not moved to the end: with a, b stored, index 2 and c typed, Up stores
            // c as entry 2 and then recalls b.
            if (mHistoryDirty)
            {
               pushHistory(false);
               mHistoryDirty = false;
            }
            // At the oldest entry the index goes to -1 and is put back to 0 without a recall, so
            // the text stays as it is.
            mHistoryIndex--;
            if (mHistoryIndex < 0)
               mHistoryIndex = 0;
            else if (mHistoryIndex <= mHistoryLast)
               recallHistory(mHistoryIndex);
            return true;
         case KEY_DOWN:
            if (mHistoryDirty)
            {
               pushHistory(false);
               mHistoryDirty = false;
            }
            // Going past the newest entry empties the field and parks the index one beyond it.
            // With two entries, Down from index 1 sets index 2 and clears the text, and the next
            // Up recalls entry 1.
            mHistoryIndex++;
            if (mHistoryIndex <= mHistoryLast)
               recallHistory(mHistoryIndex);
            else
            {
               mHistoryIndex = mHistoryLast + 1;
               setText("");
            }
            return true;
         case KEY_LEFT:
            mSelStart = mSelEnd = 0;
            if (mCursorPos > 0)
               mCursorPos--;
            return true;
         case KEY_RIGHT:
            mSelStart = mSelEnd = 0;
            if (mCursorPos < length)
               mCursorPos++;
            return true;
         case KEY_HOME:
            mSelStart = mSelEnd = 0;
            mCursorPos = 0;
            return true;
         case KEY_END:
            mSelStart = mSelEnd = 0;
            mCursorPos = length;
            return true;
         case KEY_INSERT:
            mInsertOn = !mInsertOn;
            return true;
         case KEY_DELETE:
            snapshotForUndo();
            if (mSelEnd > mSelStart)
            {
               mHistoryDirty = true;
               removeSelection();
               runEditCommand();
            }
            else if (mCursorPos < length)
            {
               mHistoryDirty = true;
               mEditText.cut(U32(mCursorPos), 1);
               runEditCommand();
            }
            return true;
         default:
            break;
      }
   }

   // Keys left over type their character, whatever the modifiers.
   if (key == KEY_TAB)
   {
      if (mTabComplete)
      {
         Con::executeMethodf(this, 2, "onTabComplete", "0");
         return true;
      }
      return GuiControl::onKeyDown(event);
   }
   // These arrive here only when a modifier was held, as the plain branch has already handled
   // them. They go to the base control so that they are never typed as characters.
   if (key == KEY_ESCAPE || key == KEY_UP || key == KEY_DOWN)
      return GuiControl::onKeyDown(event);

   const UTF16 ch = event.ascii;
   if (ch == 0 || !fontCanDraw(ch))
      return mSinkAllKeyEvents ? true : GuiControl::onKeyDown(event);

   if (mProfile && mProfile->mNumbersOnly)
   {
      const bool digit = ch >= '0' && ch <= '9';
      // A minus is accepted only at the start. With "-5" and the cursor at 0, insert mode refuses
      // a second minus, but overwrite mode takes it because it replaces the first. Other signs and
      // the decimal point are refused.
      const bool minus = ch == '-' && mCursorPos == 0 && !(mInsertOn && mEditText.getChar(0) == '-');
      if (!digit && !minus)
      {
         refuseKey();
         return true;
      }
   }

   snapshotForUndo();
   if (mSelEnd > mSelStart)
      removeSelection();
   // Inserting is limited by the length of the text, overwriting by the cursor position: at full
   // length a character in the middle can still be replaced.
   const bool room = mInsertOn ? length < mMaxStrLen : mCursorPos < mMaxStrLen;
   if (!room)
   {
      refuseKey();
      return true;
   }
   // Read again because removing the selection may have shortened the text; an insert position has
   // to lie inside what is left.
   const S32 lengthNow = S32(mEditText.length());
   if (mCursorPos >= length || mCursorPos >= lengthNow)
      mEditText.append(&ch, 1);
   else if (mInsertOn)
      mEditText.insert(U32(mCursorPos), &ch, 1);
   else
   {
      mEditText.cut(U32(mCursorPos), 1);
      mEditText.insert(U32(mCursorPos), &ch, 1);
   }
   mCursorPos++;
   mHistoryDirty = true;
   runEditCommand();
   return true;
}

// Without a font no character counts as drawable, so a typed key is then swallowed or passed on
// instead of entering the text.
bool GuiTextEditCtrl::fontCanDraw(UTF16 unit)
{
   if (mFont.isNull())
      return false;
   return mFont->isValidChar(unit);
}

//--- mouse ---------------------------------------------------------------------------------------

U32 GuiTextEditCtrl::unitAdvance(UTF16 unit)
{
   if (mFont.isNull())
      return 0;
   if (mPassword)
   {
      const UTF16 mask = mPasswordMask && *mPasswordMask ? UTF16(U8(*mPasswordMask)) : UTF16('*');
      unit = mask;
   }
   if (!mFont->isValidChar(unit))
      return 0;
   return U32(mFont->getCharInfo(unit).advance);
}

// Returns -1 left of the control, -2 right of it, and otherwise the unit under the point. Advances
// are summed until they pass x: with three units 10 wide and x = 14, the sums 10 and 20 give index
// 1. Beyond the last unit the result is the length.
S32 GuiTextEditCtrl::cursorIndexAt(const Point2I& screenPoint)
{
   const Point2I origin = localToGlobalCoord(Point2I(0, 0));
   const S32 dx = screenPoint.x - origin.x;
   if (dx < 0)
      return -1;
   if (dx >= getExtent().x)
      return -2;
   const U32 length = mEditText.length();
   if (length == 0)
      return 0;
   const S32 x = screenPoint.x - mTextOffset.x;
   S32 sum = 0;
   for (U32 i = 0; i < length; i++)
   {
      sum += S32(unitAdvance(mEditText.getChar(i)));
      if (sum > x)
         return S32(i);
   }
   return S32(length);
}

void GuiTextEditCtrl::onMouseDown(const GuiEvent& event)
{
   mMouseDown = false;
   if (event.mouseClickCount >= 2)
      selectAllText();
   else
      mSelStart = mSelEnd = 0;
   const S32 index = cursorIndexAt(event.mousePoint);
   mCursorPos = index == -1 ? 0 : index == -2 ? S32(mEditText.length()) : index;
   // The press position stays fixed for the whole drag; onMouseDragged spans the selection between
   // it and the cursor. The mouse lock keeps drag events coming once the pointer leaves the
   // control.
   mPressIndex = mCursorPos;
   mouseLock();
   mMouseDown = true;
   setFirstResponder();
   setUpdate();
}

void GuiTextEditCtrl::onMouseDragged(const GuiEvent& event)
{
   const S32 index = cursorIndexAt(event.mousePoint);
   // Outside the control the cursor is not placed here. mDragHit records the side, and onPreRender
   // moves the cursor one unit that way per frame; the selection catches up on the next drag
   // event.
   if (index == -1)
      mDragHit = -1;
   else if (index == -2)
      mDragHit = 1;
   else
   {
      mDragHit = 0;
      mCursorPos = index;
   }
   mSelStart = getMax(getMin(mPressIndex, mCursorPos), 0);
   mSelEnd = getMax(mPressIndex, mCursorPos);
   if (mSelEnd <= mSelStart)
      mSelStart = mSelEnd = 0;
   setUpdate();
}

void GuiTextEditCtrl::onMouseUp(const GuiEvent& event)
{
   mMouseDown = false;
   mDragHit = 0;
   mouseUnlock();
   setUpdate();
}

void GuiTextEditCtrl::onPreRender()
{
   if (isFirstResponder())
   {
      mBlinkFrames++;
      const U32 now = Platform::getVirtualMilliseconds();
      // A toggle needs both more than 500 ms and at least four frames. At 200 ms a frame the
      // cursor therefore changes after 800 ms, so it stays visible or hidden for several frames
      // even when drawing is slow.
      if (now - mBlinkTime > 500 && mBlinkFrames > 3)
      {
         mCursorVisible = !mCursorVisible;
         mBlinkTime = now;
         mBlinkFrames = 0;
         setUpdate();
      }
   }
   if (mMouseDown)
   {
      if (mDragHit == -1 && mCursorPos > 0)
         mCursorPos--;
      else if (mDragHit == 1 && mCursorPos < S32(mEditText.length()))
         mCursorPos++;
   }
}

void GuiTextEditCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   showCursor = true;
   // The lookup is repeated on each call until the object is found, then the pointer is kept.
   if (!mEditCursor)
      mEditCursor = dynamic_cast<GuiCursor*>(Sim::findObject("TextEditCursor"));
   if (!mEditCursor)
      return;
   const RectI screen(localToGlobalCoord(Point2I(0, 0)), getExtent());
   cursor = screen.pointInRect(lastEvent.mousePoint) ? mEditCursor : nullptr;
}

//--- drawing ---------------------------------------------------------------------------------------

StringBuffer GuiTextEditCtrl::displayedText() const
{
   if (!mPassword)
      return mEditText;
   StringBuffer mask(reinterpret_cast<const UTF8*>(mPasswordMask ? mPasswordMask : "*"));
   StringBuffer shown;
   for (U32 i = 0; i < mEditText.length(); i++)
      shown.append(mask);
   return shown;
}

void GuiTextEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI area(offset, getExtent());
   if (mProfile)
   {
      if (mProfile->mOpaque)
         dgl::drawRectFill(area, mProfile->mFillColor);
      if (mProfile->mBorder)
         renderBorder(area, mProfile);
   }
   drawEditText(area, isFirstResponder());
}

void GuiTextEditCtrl::drawEditText(RectI area, bool focused)
{
   if (!mProfile || mFont.isNull())
      return;
   GFont* font = mFont;
   const S32 length = S32(mEditText.length());
   // The text may have been replaced since the cursor was set; an index past the end would make
   // the measurements below read beyond the shown text.
   mCursorPos = Math::clamp(mCursorPos, 0, length);

   // With a password mask of several characters the displayed units are not the edited ones:
   // positions map through the mask's length.
   const StringBuffer shown = displayedText();
   const S32 maskUnits = mPassword ? S32(StringBuffer(reinterpret_cast<const UTF8*>(mPasswordMask)).length()) : 1;
   auto shownIndex = [&](S32 index) { return index * (mPassword ? maskUnits : 1); };

   const S32 margin = mProfile->mTextOffset.x != 0 ? mProfile->mTextOffset.x : 3;
   const S32 dy = mProfile->mTextOffset.y;
   // Centres the line between the vertical margins: a height of 24, dy of 2 and a font height of
   // 14 give 2 + (24 - 4 - 14) / 2 = 5 pixels below the top.
   const S32 top = area.point.y + dy + (area.extent.y - 2 * dy - font->getHeight()) / 2;
   const S32 width = S32(font->getTextWidthN(shown.getPtr(), shown.length()));
   const bool fits = width < area.extent.x - margin;
   S32 x = area.point.x + margin;
   if (fits)
   {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         x = area.point.x + (area.extent.x - margin - width);
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         x = area.point.x + (area.extent.x - width) / 2;
   }
   const ColorI textColor = mActive ? mProfile->mFontColor : mProfile->mFontColorNA;

   mTextOffset.y = top;
   // mTextOffset.x survives from draw to draw as the scroll position. It is set afresh after a
   // resize, or whenever the text fits and can simply follow its alignment.
   if (mTextOffsetReset)
   {
      mTextOffset.x = x;
      mTextOffsetReset = false;
   }
   if (fits)
      mTextOffset.x = x;
   else if (mProfile->mAlignment != GuiControlProfile::LeftJustify)
   {
      // For centred and right-aligned text that is too wide, this stops the end of the text from
      // drifting left of the right margin, for example after a deletion.
      const S32 rightEdge = area.point.x + area.extent.x - margin - width;
      if (mTextOffset.x < rightEdge)
         mTextOffset.x = rightEdge;
   }

   S32 cursorX = 0;
   S32 cursorTop = top, cursorHeight = font->getHeight();
   if (focused)
   {
      const S32 cx = S32(font->getTextWidthN(shown.getPtr(), U32(shownIndex(mCursorPos))));
      const S32 cw = mCursorPos < length
                        ? S32(font->getTextWidthN(shown.getPtr() + shownIndex(mCursorPos), U32(maskUnits)))
                        : margin;
      // The view scrolls by a quarter of the width. With the field at x = 0, width 100, margin 3,
      // text 300 wide and offset 3, a cursor at 95 with a unit of 8 reaches 106, past 97, so the
      // offset becomes -22 and the cursor shows at 73. Near either end of the text the view snaps
      // to that end instead.
      const S32 q = area.extent.x / 4;
      if (mTextOffset.x + cx + cw >= area.point.x + area.extent.x - margin)
         mTextOffset.x = cx + q > width ? area.point.x + area.extent.x - margin - width : mTextOffset.x - q;
      else if (mTextOffset.x + cx < area.point.x + margin)
         mTextOffset.x = cx - q < 0 ? area.point.x + margin : mTextOffset.x + q;
      cursorX = mTextOffset.x + cx;
      // A font taller than the field would push the cursor line outside it, so the line is limited
      // to the field's height.
      if (font->getHeight() >= area.extent.y)
      {
         cursorTop = area.point.y;
         cursorHeight = area.extent.y;
      }
   }
   else
      mSelStart = mSelEnd = 0;

   if (mSelStart > mSelEnd || mSelEnd > length)
      mSelStart = mSelEnd = 0;

   const ColorI* colors = mProfile->mFontColors;
   // The text is drawn in up to three runs: before, inside and after the selection. Each of the
   // first two moves the pen by the width DrawText returns. Without a selection the last run draws
   // everything.
   Point2I pen = mTextOffset;
   const S32 selStart = shownIndex(mSelStart), selEnd = shownIndex(mSelEnd);
   if (selStart > 0)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(textColor));
      pen.x += S32(DrawText(font, pen, shown.getPtr(), U32(selStart), colors, 9, 0.0f));
   }
   if (selEnd > selStart)
   {
      const S32 selWidth = S32(font->getTextWidthN(shown.getPtr() + selStart, U32(selEnd - selStart)));
      dgl::drawRectFill(Point2I(pen.x, area.point.y), Point2I(pen.x + selWidth, area.point.y + area.extent.y - 1),
                        mProfile->mFillColorHL);
      dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColorHL));
      pen.x += S32(DrawText(font, pen, shown.getPtr() + selStart, U32(selEnd - selStart), colors, 9, 0.0f));
   }
   const S32 rest = S32(shown.length()) - selEnd;
   if (rest > 0)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(textColor));
      DrawText(font, pen, shown.getPtr() + selEnd, U32(rest), colors, 9, 0.0f);
   }
   dgl::clearBitmapModulation();

   if (focused && mCursorVisible)
      dgl::drawLine(cursorX, cursorTop, cursorX, cursorTop + cursorHeight, mProfile->mCursorColor);
}

//--- script ----------------------------------------------------------------------------------------

ConsoleMethod(GuiTextEditCtrl, getText, const char*, 2, 2, "textEditCtrl.getText()")
{
   char* buffer = Con::getReturnBuffer(GuiTextCtrl::MAX_STRING_LENGTH);
   object->getText(buffer, GuiTextCtrl::MAX_STRING_LENGTH);
   return buffer;
}

ConsoleMethod(GuiTextEditCtrl, getCursorPos, S32, 2, 2, "textEditCtrl.getCursorPos()")
{
   return object->getCursorPos();
}

ConsoleMethod(GuiTextEditCtrl, setCursorPos, void, 3, 3, "textEditCtrl.setCursorPos( newPos )")
{
   object->setCursorPos(Str::toInt(argv[2]));
}

ConsoleMethod(GuiTextEditCtrl, selectAllText, void, 2, 2, "textEditCtrl.selectAllText()")
{
   object->selectAllText();
}

ConsoleMethod(GuiTextEditCtrl, forceValidateText, void, 2, 2, "textEditCtrl.forceValidateText()")
{
   object->forceValidateText();
}

//--- the numeric field ------------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(GuiTextEditSliderCtrl);

namespace
{
   constexpr F32 ArrowStepRate = 0.15f;
   constexpr U32 RepeatDelayMs = 750;

   /// Whether a script's print format holds exactly one float conversion (flags, width and
   /// precision allowed) and nothing else that printf would read.
   bool isSingleFloatFormat(const char* format)
   {
      // Accepted are "%3.2f" and "%5.1f%%"; refused are "%d", "%*f", "%f %f" and plain text. The
      // explicit checks for the end of the string are needed because strchr also finds the
      // terminating zero, which would let the scan run past the end.
      U32 conversions = 0;
      for (const char* p = format; *p; p++)
      {
         if (*p != '%')
            continue;
         if (p[1] == '%')
         {
            p++;
            continue;
         }
         p++;
         while (*p && std::strchr("-+ #0", *p))
            p++;
         while (*p >= '0' && *p <= '9')
            p++;
         if (*p == '.')
            for (p++; *p >= '0' && *p <= '9'; p++)
               ;
         if (!*p || !std::strchr("fFeEgG", *p))
            return false;
         conversions++;
      }
      return conversions == 1;
   }
}

GuiTextEditSliderCtrl::GuiTextEditSliderCtrl()
   : mRange(0.0f, 1.0f), mIncAmount(1.0f), mValue(0.0f), mIncCounter(0.0f), mIncCounterRate(0.0f),
     mFormat(gStringTable->insert("%3.2f")), mMouseDownTime(0), mTextAreaHit(0)
{
}

void GuiTextEditSliderCtrl::declareFields()
{
   Parent::declareFields();
   addField("format", TypeString, Offset(mFormat, GuiTextEditSliderCtrl));
   addField("range", TypePoint2F, Offset(mRange, GuiTextEditSliderCtrl));
   addField("increment", TypeF32, Offset(mIncAmount, GuiTextEditSliderCtrl));
}

// Brings mValue into mRange and shows it. It calls the parent's setText, since this class's own
// setText calls back here and would never finish. Output is cut to 20 characters by the buffer;
// 0.5 with the default format shows as "0.50".
void GuiTextEditSliderCtrl::clampAndShow()
{
   if (mValue < mRange.x)
      mValue = mRange.x;
   if (mValue > mRange.y)
      mValue = mRange.y;
   char text[21];
   // The format comes from script: only a single float conversion is let through.
   const char* format = mFormat && isSingleFloatFormat(mFormat) ? mFormat : "%3.2f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
   std::snprintf(text, sizeof(text), format, F64(mValue));
#pragma GCC diagnostic pop
   Parent::setText(text);
}

void GuiTextEditSliderCtrl::setText(const char* text)
{
   mValue = F32(Str::toFloat(text ? text : ""));
   clampAndShow();
}

bool GuiTextEditSliderCtrl::onKeyDown(const GuiEvent& event)
{
   return Parent::onKeyDown(event);
}

void GuiTextEditSliderCtrl::onMouseDown(const GuiEvent& event)
{
   char text[GuiTextCtrl::MAX_STRING_LENGTH];
   // Typing changes only the text, so the value is read from it again before an arrow steps it.
   getText(text, sizeof(text));
   mValue = F32(Str::toFloat(text));
   mMouseDownTime = Sim::getCurrentTime();
   if (!getParent())
      return;
   const Point2I top = localToGlobalCoord(Point2I(0, 0));
   // Left of the strip the press is an ordinary text click. In the strip the lower half steps down
   // and the upper half up, once at once; mMouseDownTime then lets onRender repeat the step while
   // the button is held.
   if (event.mousePoint.x <= top.x + getExtent().x - StripWidth)
   {
      Parent::onMouseDown(event);
      return;
   }
   if (event.mousePoint.y > top.y + getExtent().y / 2)
   {
      mTextAreaHit = 3;
      mIncCounterRate = -ArrowStepRate;
      mValue -= mIncAmount;
   }
   else
   {
      mTextAreaHit = 2;
      mIncCounterRate = ArrowStepRate;
      mValue += mIncAmount;
   }
   clampAndShow();
   mouseLock();
   setUpdate();
}

void GuiTextEditSliderCtrl::onMouseDragged(const GuiEvent& event)
{
   // A press that began on an arrow keeps stepping wherever the pointer goes.
   if (mTextAreaHit == 2 || mTextAreaHit == 3)
      return;
   mTextAreaHit = 1;
   const S32 top = localToGlobalCoord(Point2I(0, 0)).y;
   const S32 bottom = top + getExtent().y;
   const S32 y = event.mousePoint.y;
   if (y < top)
   {
      // The rate grows with the distance above the field, reaching 1 at 100 pixels or at the top
      // of the canvas if that is nearer. With top = 300 and y = 250 it is 1 - (250 - 200) / 100 =
      // 0.5. When f is 0 there is no distance to divide by, so full speed is used. Below the field
      // the same holds with a negative rate.
      const S32 f = getMin(top, 100);
      mIncCounterRate = f <= 0 ? 1.0f : 1.0f - F32(y - (top - f)) / F32(f);
   }
   else if (y > bottom)
   {
      const S32 canvasHeight = getRoot() ? getRoot()->getExtent().y : bottom;
      const S32 f = getMin(canvasHeight - bottom, 100);
      mIncCounterRate = f <= 0 ? -1.0f : -F32(y - bottom) / F32(f);
   }
   else
   {
      // Back inside the field, stepping stops and the drag selects text again.
      mTextAreaHit = 0;
      Parent::onMouseDragged(event);
   }
   mIncCounterRate = Math::clamp(mIncCounterRate, -1.0f, 1.0f);
}

void GuiTextEditSliderCtrl::onMouseUp(const GuiEvent& event)
{
   mIncCounterRate = 0.0f;
   mouseUnlock();
   Parent::onMouseUp(event);
   // Left until the release, so a long hold that steps many times runs the command once with the
   // final value.
   runEditCommand();
   mTextAreaHit = 0;
}

void GuiTextEditSliderCtrl::onPreRender()
{
   Parent::onPreRender();
}

void GuiTextEditSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTextAreaHit != 0)
   {
      const U32 elapsed = Sim::getCurrentTime() - mMouseDownTime;
      if (elapsed > RepeatDelayMs || mTextAreaHit == 1)
      {
         if (mTextAreaHit != 1)
         {
            const F32 sign = mTextAreaHit == 2 ? 1.0f : -1.0f;
            // The integer division makes the speed rise in stages: 0.15 per draw up to 1499 ms,
            // 0.30 from 1500 ms, and the limit of 1 from 5250 ms.
            mIncCounterRate = Math::clamp(sign * ArrowStepRate * F32(elapsed / RepeatDelayMs), -1.0f, 1.0f);
         }
         // Fractions build up over successive draws, and each whole unit makes one step. At 0.15
         // the seventh draw reaches 1.05, steps the value and carries 0.05 over.
         mIncCounter += mIncCounterRate;
         if (mIncCounter >= 1.0f || mIncCounter <= -1.0f)
         {
            mValue += mIncCounterRate > 0.0f ? mIncAmount : -mIncAmount;
            mIncCounter += mIncCounter > 0.0f ? -1.0f : 1.0f;
            clampAndShow();
         }
      }
   }

   Parent::onRender(offset, updateRect);

   const Point2I& extent = getExtent();
   const S32 x0 = offset.x + extent.x - StripWidth;
   const S32 mid = offset.y + extent.y / 2;
   if (!mProfile)
      return;
   dgl::drawRectFill(Point2I(x0 + 1, offset.y + 1), Point2I(x0 + 13, offset.y + extent.y - 1), mProfile->mFillColor);
   dgl::drawLine(x0, offset.y, x0, offset.y + extent.y, mProfile->mFontColor);
   dgl::drawLine(x0, mid, x0 + StripWidth, mid, mProfile->mFontColor);

   // A held arrow is drawn one pixel further outward, the upper one up and the lower one down, to
   // show the press.
   const bool upHeld = mTextAreaHit == 2, downHeld = mTextAreaHit == 3;
   const S32 upTip = upHeld ? offset.y + 1 : offset.y + 2;
   const S32 upBase = upHeld ? mid - 2 : mid - 1;
   const S32 downTip = downHeld ? offset.y + extent.y - 1 : offset.y + extent.y - 2;
   const S32 downBase = downHeld ? mid + 3 : mid + 2;
   // With texturing left on, the triangles would take their colour from the bound texture instead
   // of plain black.
   glDisable(GL_TEXTURE_2D);
   glColor4ub(0, 0, 0, 255);
   glBegin(GL_TRIANGLES);
   glVertex2i(x0 + 7, upTip);
   glVertex2i(x0 + 11, upBase);
   glVertex2i(x0 + 3, upBase);
   glVertex2i(x0 + 7, downTip);
   glVertex2i(x0 + 11, downBase);
   glVertex2i(x0 + 3, downBase);
   glEnd();
}
