// The script debugger's source pane: a file line by line with breakpoint marks, the stop arrow, selection and search.
#pragma once

#include <string>
#include <vector>

#include "gui/controls/guiArrayCtrl.h"

/// One column, one row per line of the file shown. The gutter left of the text holds the
/// breakpoint column and the execution arrow.
class DbgFileView : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   /// Where a row's text starts, right of the gutter.
   static constexpr S32 TextStart = 44;
   /// Presses at local x up to this are in the breakpoint column.
   static constexpr S32 BreakColumnEnd = 12;
   /// Fixed copies of a row: the pointer's character is sought in the first 511 characters, the
   /// hovered variable and the drawn selection in the first 255.
   static constexpr U32 MeasureBufferSize = 512;
   static constexpr U32 RowBufferSize = 256;

   DbgFileView();
   DECLARE_CONOBJECT(DbgFileView);

   bool onWake() override;
   void onPreRender() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   bool openFile(const char* path);
   void setCurrentLine(S32 line, bool selected);
   void scrollToLine(S32 line);
   bool findString(const char* text);
   void clearBreakPositions();
   /// 1-based lines; others are ignored.
   void setBreakPosition(S32 line);
   void setBreak(S32 line, bool on);

   S32 getLineCount() const { return S32(mLines.size()); }
   const char* getLineText(S32 row) const { return mLines[row].text.c_str(); }
   bool isBreakable(S32 row) const { return mLines[row].breakable; }
   bool hasBreakpoint(S32 row) const { return mLines[row].breakpoint; }
   StringTableEntry getFileName() const { return mFileName; }
   StringTableEntry getCurrentFile() const { return mCurrentFile; }
   S32 getCurrentLine() const { return mCurrentLine; }
   S32 getSelectionStart() const { return mSelectionStart; }
   S32 getSelectionEnd() const { return mSelectionEnd; }
   S32 getFindLine() const { return mFindLine; }
   const char* getHoveredVariable() const { return mHoveredVariable; }
   /// The character of the row under a local x (relative to the row's origin), -1 when none.
   S32 findCharacter(S32 row, S32 localX);
   /// Finds the variable under a local point and reports it as the frame's hover does.
   void hoverAt(const Point2I& localPoint);

private:
   struct Line
   {
      bool breakable;   ///< the debugger may stop here
      bool breakpoint;  ///< a breakpoint is set
      std::string text; ///< tabs expanded, carriage returns removed
   };
   std::vector<Line> mLines;
   StringTableEntry mFileName;
   StringTableEntry mCurrentFile;
   S32 mCurrentLine; ///< 1-based line where execution stopped; -1 none
   bool mSelecting;  ///< a drag-selection is under way
   S32 mSelectionAnchor;
   S32 mSelectionStart; ///< highlighted [start, end) in the selected row; -1 none
   S32 mSelectionEnd;
   char mHoveredVariable[RowBufferSize];
   S32 mHoveredStart;
   S32 mHoveredEnd;
   char mFindText[RowBufferSize];
   S32 mFindLine; ///< 0-based row of the last match; -1 none

   void updateCellSize();
   S32 textWidth(const char* text, U32 count);
};
