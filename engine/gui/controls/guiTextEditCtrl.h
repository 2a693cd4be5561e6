// The single-line text field and the numeric field with step arrows built on it.
#pragma once

#include <vector>

#include "core/stringBuffer.h"
#include "gui/controls/guiTextCtrl.h"

class AudioProfile;

/// Editable UTF-16 text with a cursor, a selection, one undo step, the clipboard and a line
/// history. Every position counts UTF-16 units. A password field keeps its text out of the
/// history, the clipboard, the string table and its bound variable, and forgets it on sleep.
class GuiTextEditCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   static constexpr S32 HistoryLineUnits = 1024;

   GuiTextEditCtrl();
   ~GuiTextEditCtrl() override;

   DECLARE_CONOBJECT(GuiTextEditCtrl);
   static void declareFields();

   virtual void setText(const UTF16* text);
   void setText(const char* text) override;
   virtual void drawEditText(RectI area, bool focused);

   bool onAdd() override;
   void onStaticModified(const char* slotName) override;
   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void setFirstResponder() override;
   using GuiControl::setFirstResponder;
   void onLoseFirstResponder() override;
   bool onKeyDown(const GuiEvent& event) override;

   void setCursorPos(S32 position);
   S32 getCursorPos() const { return mCursorPos; }
   void selectAllText();
   void forceValidateText();
   /// The edited text as UTF-8 in a buffer of `size` bytes.
   void getText(char* buffer, U32 size) const;
   const StringBuffer& getEditText() const { return mEditText; }
   S32 getSelStart() const { return mSelStart; }
   S32 getSelEnd() const { return mSelEnd; }
   bool isPassword() const { return mPassword; }
   /// Awake text edits in the process (they keep the platform's text input on).
   static S32 getAwakeCount() { return smAwakeCount; }

protected:
   /// -1 left of the control, -2 right of it, else the unit index under the screen x.
   S32 cursorIndexAt(const Point2I& screenPoint);
   /// The Command, then the Variable gets the text.
   void runEditCommand();
   void snapshotForUndo();
   void swapUndo();
   void removeSelection();
   void refuseKey();
   void copyOrCut(bool cut);
   void paste();
   void pushHistory(bool moveToEnd);
   void recallHistory(S32 entry);
   /// The text drawn: the edited text, or the mask once per unit.
   StringBuffer displayedText() const;
   /// Advance of one unit for hit testing; 0 when the font has no glyph for it.
   U32 unitAdvance(UTF16 unit);
   bool fontCanDraw(UTF16 unit);

   StringBuffer mEditText;
   StringTableEntry mValidateCommand;
   StringTableEntry mEscapeCommand;
   AudioProfile* mDeniedSound;
   S32 mBlinkFrames;
   U32 mBlinkTime;
   bool mCursorVisible;
   GuiCursor* mEditCursor;
   bool mInsertOn;
   S32 mPressIndex;
   Point2I mTextOffset;
   bool mTextOffsetReset;
   bool mMouseDown;
   bool mTabComplete;
   S32 mDragHit;
   StringBuffer mUndoText;
   S32 mUndoSelStart;
   S32 mUndoSelEnd;
   S32 mUndoCursorPos;
   S32 mSelStart;
   S32 mSelEnd;
   S32 mCursorPos;
   bool mHistoryDirty;
   S32 mHistoryLast;
   S32 mHistoryIndex;
   S32 mHistorySize;
   /// historySize as it was when the control was added: a later change to the field does not
   /// move the bound past the entries kept.
   S32 mHistoryCapacity;
   bool mPassword;
   StringTableEntry mPasswordMask;
   bool mSinkAllKeyEvents;
   /// Entries are made as lines are stored, so a large historySize costs nothing up front.
   std::vector<std::vector<UTF16>> mHistoryBuf;

private:
   static S32 smAwakeCount;
};

/// A numeric field: a range, an increment, a print format and a strip of up and down arrows at its
/// right edge that step the value, repeat while held and follow a vertical drag.
class GuiTextEditSliderCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   static constexpr S32 StripWidth = 14;

   GuiTextEditSliderCtrl();

   DECLARE_CONOBJECT(GuiTextEditSliderCtrl);
   static void declareFields();

   void setText(const char* text) override;
   using GuiTextEditCtrl::setText;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   F32 getSliderValue() const { return mValue; }
   F32 getStepRate() const { return mIncCounterRate; }

private:
   void clampAndShow();

   Point2F mRange;
   F32 mIncAmount;
   F32 mValue;
   F32 mIncCounter;
   F32 mIncCounterRate;
   StringTableEntry mFormat;
   U32 mMouseDownTime;
   S32 mTextAreaHit;
};
