// The value controls: the slider, the colour picker and the progress bar.
#pragma once

#include "gui/controls/guiTextCtrl.h"

/// A horizontal or vertical slider over a range, with ticks, Shift-snapping and a value display.
class GuiSliderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiSliderCtrl();
   DECLARE_CONOBJECT(GuiSliderCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void setValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   F32 getSliderValue() const { return mValue; }
   const RectI& getThumb() const { return mThumb; }
   bool isValueDisplayed() const { return mDisplayValue; }

private:
   /// Clamps the value, places the thumb, writes the variable; AltCommand unless at wake.
   void updateThumb(F32 value, bool onWake);
   /// The value under a local point, unclamped.
   F32 valueAt(const Point2I& local) const;
   bool takesMouse() const { return mActive && mAwake && mVisible; }

   Point2F mRange;
   S32 mTicks;
   F32 mValue;
   RectI mThumb;
   Point2I mThumbSize;
   S32 mShiftPoint;
   S32 mShiftExtent;
   bool mDisplayValue;
   bool mMouseOver;
   bool mHasTexture;
};

/// A colour field in one of nine display modes with a selector; the colour at the selector is
/// read back from the drawn frame.
class GuiColorPickerCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum PickMode
   {
      pPallet = 0,
      pHorizColorRange = 1,
      pVertColorRange = 2,
      pHorizColorBrightnessRange = 3,
      pVertColorBrightnessRange = 4,
      pBlendColorRange = 5,
      pHorizAlphaRange = 6,
      pVertAlphaRange = 7,
      pDropperBackground = 8,
   };
   enum SelectorMode
   {
      sHorizontal = 0,
      sVertical = 1,
   };

   GuiColorPickerCtrl();
   DECLARE_CONOBJECT(GuiColorPickerCtrl);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override {}
   void onMouseLeave(const GuiEvent& event) override {}

   void setSelectorPos(const Point2I& point);
   const Point2I& getSelectorPos() const { return mSelectorPos; }
   void updateColor() { mPositionChanged = true; }
   const ColorF& getPickColor() const { return mPickColor; }

private:
   void renderColorBox(const RectI& bounds);
   void drawBlendBox(const RectI& rect, const ColorF& c1, const ColorF& c2, const ColorF& c3, const ColorF& c4);
   void drawBlendRangeBox(const RectI& rect, bool vertical, U8 count, const ColorI* colors);
   void drawSelector(const RectI& rect, const Point2I& selector, SelectorMode mode);
   void evaluateAltCommand();

   ColorF mPickColor;
   ColorF mBaseColor;
   S32 mDisplayMode;
   Point2I mSelectorPos;
   bool mPositionChanged;
   bool mMouseDown;
   bool mActionOnMove;
   S32 mSelectorGap;
};

/// A label over a bar filled to a fraction between 0 and 1.
class GuiProgressCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiProgressCtrl();
   DECLARE_CONOBJECT(GuiProgressCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onPreRender() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   F32 getProgress() const { return mProgress; }

private:
   F32 mProgress;
   char mValueText[64];
};
