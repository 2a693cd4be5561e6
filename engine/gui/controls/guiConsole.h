// The console window's controls: the log view, the command line with completion, and an expression display.
#pragma once

#include "gui/controls/guiArrayCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"

/// Shows the console's log buffer, a row a line, coloured by level; follows new lines while the
/// view is at the bottom.
class GuiConsole : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   GuiConsole();
   ~GuiConsole() override;

   DECLARE_CONOBJECT(GuiConsole);

   bool onWake() override;
   void onPreRender() override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
   /// The widest of the log lines first..last, plus 6; 0 for a range outside the log.
   S32 getMaxWidth(S32 first, S32 last);

private:
   Resource<GFont> mConsoleFont;
};

/// The command line: a text edit whose Tab completes console names and whose page keys scroll
/// the scroll control beside it.
class GuiConsoleEditCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   GuiConsoleEditCtrl();
   DECLARE_CONOBJECT(GuiConsoleEditCtrl);
   static void declareFields();

   bool onKeyDown(const GuiEvent& event) override;

private:
   GuiControl* findSiblingScroller(GuiControl* parent);

   bool mUseSiblingScroller;
   /// Watched: a deleted scroll control leaves null and is searched for again.
   SimObjectPtr<GuiControl> mSiblingScroller;
};

/// Shows the value of a script expression, evaluated every frame.
class GuiConsoleTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiConsoleTextCtrl();
   ~GuiConsoleTextCtrl() override;
   DECLARE_CONOBJECT(GuiConsoleTextCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   const char* getValue() override { return mConsoleExpression; }
   void setValue(const char* text) override { setText(text); }
   virtual void setText(const char* text);
   const char* getResult() const { return mResult.c_str(); }

private:
   StringTableEntry mConsoleExpression;
   std::string mResult;
   bool mHasResult;
   Resource<GFont> mFont;
};
