// A strip chart: up to six plots of their latest 200 samples, fed by scripts or sampled from console variables.
#pragma once

#include "math/color.h"
#include "gui/core/guiControl.h"

class GuiGraphCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum GraphType
   {
      Point = 0,
      Polyline = 1,
      Filled = 2,
      Bar = 3,
   };
   static constexpr S32 MaxPlots = 6;
   static constexpr S32 MaxSamples = 200;

   GuiGraphCtrl();
   DECLARE_CONOBJECT(GuiGraphCtrl);

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   /// Newest first; the oldest beyond MaxSamples is dropped. The plot's scale grows to fit.
   void addDatum(S32 plot, F32 value);
   F32 getDatum(S32 plot, S32 sample) const;
   void addAutoPlot(S32 plot, const char* variable, S32 delay);
   void removeAutoPlot(S32 plot);
   void setGraphType(S32 plot, GraphType type);
   F32 getMax(S32 plot) const { return mPlots[plot].max; }
   void setMax(S32 plot, F32 max) { mPlots[plot].max = max; }
   S32 getGraphType(S32 plot) const { return mPlots[plot].graphType; }

   static bool isValidPlot(S32 plot) { return plot >= 0 && plot < MaxPlots; }

private:
   struct Plot
   {
      StringTableEntry autoPlotVariable; ///< sampled every autoPlotDelay ms; null for none
      S32 autoPlotDelay;                 ///< ms
      S32 autoPlotLastTime;              ///< sim time of the last automatic sample
      ColorF color;
      Vector<F32> samples; ///< newest first, MaxSamples of them
      F32 max;             ///< the largest sample ever added: the vertical scale
      S32 graphType;
   };
   Plot mPlots[MaxPlots];

   void samplePlot(Plot& plot);
   void drawPlot(const Plot& plot, const Point2I& origin);
};
