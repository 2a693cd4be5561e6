/*
 * Keeps a fixed-length history of samples for several plots and draws them over one another in a
 * shared area. Samples arrive through addDatum, either from script or from samplePlot, which reads
 * a console variable at an interval. Rendering drives that sampling, so an automatic plot advances
 * only while the control is drawn, by at most one sample per render. The script methods check plot
 * ids with plotArgument first, because the class methods index mPlots directly.
 */
#include "gui/editor/guiGraphCtrl.h"

#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiGraphCtrl);

namespace
{
   const ColorF PlotColours[GuiGraphCtrl::MaxPlots] = {
      ColorF(1, 1, 1, 1), ColorF(1, 0, 0, 1), ColorF(0, 1, 0, 1),
      ColorF(0, 0, 1, 1), ColorF(0, 1, 1, 1), ColorF(0, 0, 0, 1),
   };

   /// The plot id argument, or -1 with the console error.
   S32 plotArgument(const char* text)
   {
      const S32 plot = Str::toInt(text);
      if (!GuiGraphCtrl::isValidPlot(plot))
      {
         Con::errorf("Invalid plotID.");
         return -1;
      }
      return plot;
   }
}

GuiGraphCtrl::GuiGraphCtrl()
{
   for (S32 i = 0; i < MaxPlots; i++)
   {
      Plot& plot = mPlots[i];
      plot.autoPlotVariable = nullptr;
      plot.autoPlotDelay = 0;
      plot.autoPlotLastTime = 0;
      plot.color = PlotColours[i];
      plot.samples.setSize(MaxSamples);
      // The history is full length from the start, so addDatum can drop a sample right away and
      // getDatum can read any index below MaxSamples.
      for (F32& sample : plot.samples)
         sample = 0.0f;
      // Must not start at zero, since drawPlot divides by it.
      plot.max = 1.0f;
      plot.graphType = Polyline;
   }
}

bool GuiGraphCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   return true;
}

void GuiGraphCtrl::addDatum(S32 plot, F32 value)
{
   Plot& target = mPlots[plot];
   // Dropping the oldest before adding the newest keeps the length at MaxSamples. Index 0 is the
   // latest sample.
   target.samples.pop_back();
   target.samples.push_front(value);
   // The maximum only grows here: after a peak of 50 the plot keeps that scale even once the peak
   // has left the history.
   if (value > target.max)
      target.max = value;
}

F32 GuiGraphCtrl::getDatum(S32 plot, S32 sample) const
{
   return mPlots[plot].samples[sample];
}

void GuiGraphCtrl::addAutoPlot(S32 plot, const char* variable, S32 delay)
{
   // Replaces any variable the plot already followed. The time of the last sample is kept, so the
   // first new one may be taken on the next render.
   mPlots[plot].autoPlotVariable = gStringTable->insert(variable);
   mPlots[plot].autoPlotDelay = delay;
   Con::setVariable(variable, "0");
}

void GuiGraphCtrl::removeAutoPlot(S32 plot)
{
   // samplePlot takes null as switched off. The samples gathered so far stay and are still drawn.
   mPlots[plot].autoPlotVariable = nullptr;
}

void GuiGraphCtrl::setGraphType(S32 plot, GraphType type)
{
   mPlots[plot].graphType = type;
}

void GuiGraphCtrl::samplePlot(Plot& plot)
{
   if (!plot.autoPlotVariable)
      return;
   const S32 now = S32(Sim::getCurrentTime());
   // The difference is taken in 64 bits so that it cannot overflow. More than the delay must have
   // passed: with a delay of 100 and a last sample at 1000, time 1100 is too early and 1101 is
   // not.
   if (S64(now) - plot.autoPlotLastTime <= plot.autoPlotDelay)
      return;
   plot.autoPlotLastTime = now;
   // The index comes from the plot's address, so the argument must be an element of mPlots, not a
   // copy.
   addDatum(S32(&plot - mPlots), Con::getFloatVariable(plot.autoPlotVariable, 0.0f));
   // Zeroed after each reading, so script can add to the variable and have the plot show the total
   // per interval.
   Con::setIntVariable(plot.autoPlotVariable, 0);
}

void GuiGraphCtrl::drawPlot(const Plot& plot, const Point2I& origin)
{
   const Point2I extent = mBounds.extent;
   // The factor 1.05 leaves headroom above the peak: at height 105 and maximum 1, a sample of 1
   // stands about 100 pixels high.
   const F32 scale = F32(extent.y) / (plot.max * 1.05f);
   const S32 bottom = origin.y + extent.y;
   // A control no wider than MaxSamples gives each sample one pixel and shows only the newest
   // extent.x of them. A wider one spreads the whole history: at twice MaxSamples, sample 3 lands
   // 6 pixels in. The newest sample is at the left.
   const S32 count = extent.x <= MaxSamples ? extent.x : MaxSamples;
   auto column = [&](S32 j)
   { return extent.x <= MaxSamples ? origin.x + j : origin.x + S32(F32(extent.x) / MaxSamples * j); };
   auto height = [&](S32 j) { return bottom - S32(plot.samples[j] * scale); };

   glColor3f(plot.color.red, plot.color.green, plot.color.blue);
   switch (plot.graphType)
   {
      case Point:
         glBegin(GL_POINTS);
         for (S32 j = 0; j < count; j++)
            glVertex2i(column(j), height(j));
         glEnd();
         break;
      case Filled:
         glBegin(GL_QUADS);
         // Starts at 1 because each quad joins a sample to the one before it, sloping between
         // their heights.
         for (S32 j = 1; j < count; j++)
         {
            glVertex2i(column(j - 1), bottom);
            glVertex2i(column(j - 1), height(j - 1));
            glVertex2i(column(j), height(j));
            glVertex2i(column(j), bottom);
         }
         glEnd();
         break;
      case Bar:
         glBegin(GL_QUADS);
         for (S32 j = 0; j < count; j++)
         {
            // From sample 1 on, a bar reaches back to the previous column but keeps its own
            // height, so the outline is stepped rather than sloped.
            const S32 from = j == 0 ? origin.x : column(j - 1);
            glVertex2i(from, bottom);
            glVertex2i(from, height(j));
            glVertex2i(column(j), height(j));
            glVertex2i(column(j), bottom);
         }
         glEnd();
         break;
      // Polyline is drawn here, as is any value without a case of its own.
      default:
         glBegin(GL_LINE_STRIP);
         for (S32 j = 0; j < count; j++)
            glVertex2i(column(j), height(j));
         glEnd();
         break;
   }
}

void GuiGraphCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile && mProfile->mOpaque)
      dgl::drawRectFill(RectI(offset, mBounds.extent), mProfile->mFillColor);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
   glColor4ub(255, 255, 255, 128);
   glRecti(updateRect.point.x, updateRect.point.y, updateRect.point.x + updateRect.extent.x,
           updateRect.point.y + updateRect.extent.y);
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
   // With texturing off, the plots take their plain glColor3f colours.
   glDisable(GL_TEXTURE_2D);

   // Plotted at the render offset, so that a graph inside another control draws where it shows.
   for (Plot& plot : mPlots)
   {
      // Sampled before drawing, so a new value shows in the same frame.
      samplePlot(plot);
      drawPlot(plot, offset);
   }
}

ConsoleMethod(GuiGraphCtrl, addDatum, void, 4, 4, "(int plotID, float v)Add a data point to the given plot.")
{
   const S32 plot = plotArgument(argv[2]);
   if (plot >= 0)
      object->addDatum(plot, Str::toFloat(argv[3]));
}

ConsoleMethod(GuiGraphCtrl, getDatum, F32, 4, 4,
              "(int plotID, int samples)Get a data point from the plot specified, samples from the start of the graph.")
{
   const S32 plot = plotArgument(argv[2]);
   if (plot < 0)
      return -1.0f;
   const S32 sample = Str::toInt(argv[3]);
   if (sample < 0 || sample >= GuiGraphCtrl::MaxSamples)
   {
      Con::errorf("Invalid sample.");
      return -1.0f;
   }
   return object->getDatum(plot, sample);
}

ConsoleMethod(GuiGraphCtrl, addAutoPlot, void, 5, 5,
              "(int plotID, string variable, int update)Adds a data point with value variable, every update ms.")
{
   const S32 plot = plotArgument(argv[2]);
   if (plot >= 0)
      object->addAutoPlot(plot, argv[3], Str::toInt(argv[4]));
}

ConsoleMethod(GuiGraphCtrl, removeAutoPlot, void, 3, 3, "(int plotID)Stops automatic pointing over set interval.")
{
   const S32 plot = plotArgument(argv[2]);
   if (plot >= 0)
      object->removeAutoPlot(plot);
}

ConsoleMethod(GuiGraphCtrl, setGraphType, void, 4, 4, "(int plotID, string graphType)Change GraphType of plot plotID.")
{
   const S32 plot = plotArgument(argv[2]);
   if (plot < 0)
      return;
   static const struct
   {
      const char* name;
      GuiGraphCtrl::GraphType type;
   } Types[] = { { "Bar", GuiGraphCtrl::Bar },
                 { "Filled", GuiGraphCtrl::Filled },
                 { "Point", GuiGraphCtrl::Point },
                 { "Polyline", GuiGraphCtrl::Polyline } };
   // Names match in any letter case; an unknown name leaves the plot's type as it was, without an
   // error.
   for (const auto& type : Types)
      if (!Str::compareNoCase(argv[3], type.name))
         object->setGraphType(plot, type.type);
}

ConsoleMethod(GuiGraphCtrl, matchScale, void, 3, 8,
              "(int plotID, int plotID, ...)Sets the scale of all specified plots to the maximum scale among them.")
{
   S32 plots[GuiGraphCtrl::MaxPlots];
   S32 count = 0;
   F32 max = 0.0f;
   // Ids are checked and the largest maximum found before anything is changed, so one bad id
   // leaves all scales alone. The bound on count protects the plots array.
   for (S32 i = 2; i < argc && count < GuiGraphCtrl::MaxPlots; i++)
   {
      const S32 plot = plotArgument(argv[i]);
      if (plot < 0)
         return;
      plots[count++] = plot;
      max = getMax(max, object->getMax(plot));
   }
   // Maxima of 1, 5 and 20 all become 20. This happens once: a later, larger sample raises only
   // its own plot's maximum.
   for (S32 i = 0; i < count; i++)
      object->setMax(plots[i], max);
}
