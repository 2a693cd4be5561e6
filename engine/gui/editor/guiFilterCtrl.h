// A response curve on 0..1 from evenly spaced control values, and the control that edits it.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"

/// Value i stands at x = i / (count - 1); between them the curve is a Catmull-Rom spline.
class Filter : public Vector<F32>
{
public:
   /// One argument: its text split at blanks, one value a token; several: one value each.
   void set(S32 argc, const char** argv);
   /// The curve at x (clamped to 0..1), itself clamped to 0..1; 0 with fewer than two values.
   F32 getValue(F32 x) const;
   /// value i = i / (count - 1); a single value is 0.
   void identity();

private:
   /// Catmull-Rom between values i and i + 1 at t, the neighbours past the ends extrapolated.
   F32 interpolate(S32 i, F32 t) const;
};

class GuiFilterCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   static constexpr S32 DefaultPoints = 7;

   GuiFilterCtrl();
   DECLARE_CONOBJECT(GuiFilterCtrl);
   static void declareFields();

   bool onWake() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;

   const Filter& getFilter() const { return filter; }
   void set(S32 argc, const char** argv);
   void identity();

private:
   S32 controlPoints = DefaultPoints; ///< wanted number of values; the next wake or frame resizes
   S32 curPoint = 0;                  ///< the value being dragged
   Filter filter;

   void ensurePointCount();
   void dragValue(const GuiEvent& event);
};
