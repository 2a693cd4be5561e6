// The terrain editor's 17 actions. Each records a point (its state before its first change in the
// press) in the editor's undo record before writing it.
#include "editor/terrainActions.h"

#include <algorithm>
#include <cmath>

#include "editor/terrainEditor.h"
#include "gui/core/guiCanvas.h"
#include "math/matrixF.h"
#include "platform/event.h"
#include "terrain/terrainBlock.h"

namespace
{
   // Scales mAdjustHeightVal to one call of the raise and lower actions: a setting of 30 moves a
   // full-weight point by about 1 unit per call.
   constexpr F32 HeightPerCall = 0.033333335f;
   // Upper end of the range a drag clamps heights to; the lower end is 0.
   constexpr F32 MaxHeight = 2047.0f;
   // A soft selection walks (2g + 1)^2 grid points around every selected point and keeps those within
   // the radius: a script radius of 1e9 over 8-unit squares would walk 1.6e16 of them (a hang). Held
   // here, where one point's walk still ends in about a second (at 1024 it takes a minute and a half).
   constexpr F32 MaxSoftReach = 512.0f;

   // Merges the points it is handed into the current selection, or takes them out again while Ctrl
   // is held.
   class SelectAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "select"; }
      void process(Selection* sel, const GuiMouseRayEvent& event, bool selChanged, Type type) override
      {
         Selection* current = mEditor->getCurrentSel();
         // When sel is the current selection itself, the loops below would add to or remove from
         // the container they are walking, so that case leaves first.
         if (sel == current || type == Process || !selChanged)
            return;
         if (event.modifier & ModCtrl)
         {
            for (const GridInfo& p : *sel)
               current->remove(p);
            return;
         }
         for (const GridInfo& p : *sel)
         {
            GridInfo have;
            // A point that is selected already keeps the stronger of both records, so the order of
            // strokes does not matter: weight 0.8 stays 0.8 when a brush edge of 0.2 passes over
            // it. The lookup fills a local record, hence the setInfo to store the result.
            if (current->getInfo(p.gridPos, have))
            {
               have.primary = have.primary || p.primary;
               have.weight = std::max(have.weight, p.weight);
               current->setInfo(have);
            }
            else
               current->add(p);
         }
      }
   };

   // Makes each point it is handed primary and surrounds it with non-primary points whose weights
   // fall along the filter curve, read at distance / radius.
   class SoftSelectAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "softSelect"; }
      void process(Selection* selIn, const GuiMouseRayEvent&, bool selChanged, Type type) override
      {
         Selection* current = mEditor->getCurrentSel();
         // Growing the current selection while walking it would move its elements.
         Selection copy;
         Selection* sel = selIn;
         if (selIn == current)
         {
            copy = *selIn;
            sel = &copy;
         }
         // Updates of a drag reuse the curve read at Begin, so a changed mSoftSelectFilter counts
         // from the next press or script run. This stands before the early return so that a Begin
         // without a new selection still loads the curve.
         if (type == Begin || type == Process)
         {
            const char* text = mEditor->mSoftSelectFilter ? mEditor->mSoftSelectFilter : "";
            mFilter.set(1, &text);
         }
         const F32 radius = mEditor->mSoftSelectRadius;
         if (!selChanged || radius == 0.0f || !mEditor->getTerrainBlock())
            return;
         const F32 squareSize = mEditor->getTerrainBlock()->getSquareSize();
         // A reach of no number has no integer: read as none. Below -MaxSoftReach the walk is empty anyway.
         const F32 reach = radius / squareSize;
         // Half the side of the square to walk, in grid steps. Radius 20 over squares of 8 gives a
         // reach of 2.5, cut to 2, plus 1 is 3: a walk of 7 x 7 points. The extra step is only
         // margin, as the distance test below decides what is kept.
         const S32 g = S32(std::isnan(reach) ? 0.0f : std::clamp(reach, -MaxSoftReach, MaxSoftReach)) + 1;
         // The loop variable is a copy, so marking it primary leaves the records in sel as they
         // were.
         for (GridInfo s : *sel)
         {
            s.primary = true;
            s.weight = mFilter.getValue(0.0f);
            // A false from add means the point is in the selection already. Its record is then
            // overwritten, which also turns a point first added as a neighbour of an earlier one
            // into a primary.
            if (!current->add(s))
               current->setInfo(s);
            // Grid points past the S32 range have no position: the walk stops at its ends.
            const S64 yLow = std::max<S64>(S64(s.gridPos.y) - g, S32_MIN);
            const S64 yHigh = std::min<S64>(S64(s.gridPos.y) + g, S32_MAX);
            const S64 xLow = std::max<S64>(S64(s.gridPos.x) - g, S32_MIN);
            const S64 xHigh = std::min<S64>(S64(s.gridPos.x) + g, S32_MAX);
            // The counters are 64-bit because an end may be S32_MAX: a 32-bit counter would
            // overflow on the step past it and the loop would have no defined end.
            for (S64 y = yLow; y <= yHigh; y++)
               for (S64 x = xLow; x <= xHigh; x++)
               {
                  const F32 dx = F32(x - s.gridPos.x), dy = F32(y - s.gridPos.y);
                  const F32 dist = std::sqrt(dx * dx + dy * dy) * squareSize;
                  // The corners of the square lie outside the circle. With squares of 8 and radius
                  // 20, the offset (1, 2) is 17.9 away and kept with the curve's value at 0.89,
                  // while (2, 2) is 22.6 away and skipped.
                  if (dist > radius)
                     continue;
                  const F32 w = mFilter.getValue(dist / radius);
                  GridInfo q;
                  const Point2I at{ S32(x), S32(y) };
                  if (current->getInfo(at, q))
                  {
                     // Primary points keep their weight. Where the circles of several points
                     // overlap, the highest weight wins rather than the last one written.
                     if (!q.primary && q.weight < w)
                     {
                        q.weight = w;
                        current->setInfo(q);
                     }
                  }
                  else
                  {
                     mEditor->getGridInfo(at, q);
                     q.weight = w;
                     q.primary = false;
                     current->add(q);
                  }
               }
         }
      }

   private:
      // Kept between calls because Update does not parse the filter text again.
      Filter mFilter;
   };

   // Prepares a new outline at the press: the current selection is emptied unless Shift is held,
   // which lets the outline add to it. The later calls of the press do nothing.
   class OutlineSelectAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "outlineSelect"; }
      bool useMouseBrush() const override { return false; }
      void process(Selection*, const GuiMouseRayEvent& event, bool, Type type) override
      {
         if (type != Begin)
            return;
         if (!(event.modifier & ModShift))
            mEditor->getCurrentSel()->reset();
         mLastEvent = event;
      }

   private:
      GuiMouseRayEvent mLastEvent;
   };

   // Paints the editor's chosen material once per changed selection, so holding the button still
   // does not repaint. A negative material index means there is nothing to paint with.
   class PaintMaterialAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "paintMaterial"; }
      void process(Selection* sel, const GuiMouseRayEvent&, bool selChanged, Type) override
      {
         const S32 index = mEditor->getPaintMaterialIndex();
         if (!selChanged || index < 0)
            return;
         for (GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            p.alphasChanged = true;
            // The weight sets the alpha to reach, not an amount to add: weight 0.5 asks for 127,
            // and a point that has more of this material stays as it is. Weight 1 asks for 255,
            // which leaves no share for the others.
            paintTerrainAlphas(p.alphas, U32(index), S32(p.weight * 255.0f));
            mEditor->setGridInfo(p);
         }
         mEditor->materialUpdateComplete();
      }
   };

   /// The brush centre's record; false when sel is not the brush.
   bool brushCentre(TerrainEditor* editor, Selection* sel, GridInfo& centre)
   {
      // Only a Brush has a position to take a centre from, so raising and lowering do nothing when
      // handed a plain selection.
      Brush* brush = dynamic_cast<Brush*>(sel);
      if (!brush)
         return false;
      editor->getGridInfo(brush->getPosition(), centre);
      return true;
   }

   // Raises on every call, whether or not the selection changed, so the ground keeps rising while
   // the button is held. The limit follows the brush centre, so lower ground catches up with it
   // instead of the whole shape moving up.
   class RaiseHeightAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "raiseHeight"; }
      void process(Selection* sel, const GuiMouseRayEvent&, bool, Type) override
      {
         GridInfo centre;
         if (!brushCentre(mEditor, sel, centre))
            return;
         const F32 delta = mEditor->mAdjustHeightVal * HeightPerCall;
         const F32 top = centre.height + delta;
         for (GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            // With a delta of 1 and the centre at 10, top is 11: a full-weight point at 10.5 would
            // reach 11.5 and is held at 11, and one at 12 is left alone.
            if (p.height < top)
            {
               p.height += delta * p.weight;
               p.height = std::min(p.height, top);
            }
            mEditor->setGridInfo(p);
         }
         mEditor->gridUpdateComplete();
      }
   };

   // The mirror of raising: points above the limit sink towards the brush centre's height less one
   // step, on every call.
   class LowerHeightAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "lowerHeight"; }
      void process(Selection* sel, const GuiMouseRayEvent&, bool, Type) override
      {
         GridInfo centre;
         if (!brushCentre(mEditor, sel, centre))
            return;
         const F32 delta = mEditor->mAdjustHeightVal * -HeightPerCall;
         // Ground never sinks below 0 here: with the centre at 0.4 and a delta of -1 the limit is
         // 0, not -0.6.
         const F32 floor = std::max(centre.height + delta, 0.0f);
         for (GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            if (p.height > floor)
            {
               p.height += delta * p.weight;
               p.height = std::max(p.height, floor);
            }
            mEditor->setGridInfo(p);
         }
         mEditor->gridUpdateComplete();
      }
   };

   /// The actions that change every point once per new selection.
   class PointAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      void process(Selection* sel, const GuiMouseRayEvent&, bool selChanged, Type) override
      {
         // Without this test the ticks of a held button would repeat the change. A scale of 2
         // would take a height of 10 to 20, 40 and 80 instead of stopping at 20.
         if (!selChanged)
            return;
         for (GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            change(p);
            mEditor->setGridInfo(p);
         }
         mEditor->gridUpdateComplete();
      }
      // Changes the record only. process() takes the undo state before the call and writes the
      // point after it, so an override must not write to the terrain itself.
      virtual void change(GridInfo& p) = 0;
   };

// The body is pasted in as statements that see p and mEditor. It may hold semicolons, but a comma
// outside parentheses would split it into extra macro arguments.
#define POINT_ACTION(ClassName, scriptName, body)                 \
   class ClassName : public PointAction                           \
   {                                                              \
   public:                                                        \
      using PointAction::PointAction;                             \
      const char* getName() const override { return scriptName; } \
      void change(GridInfo& p) override { body; }                 \
   };

   // None of these bodies reads p.weight, so a softly selected point changes as fully as a primary
   // one.
   POINT_ACTION(SetHeightAction, "setHeight", p.height = mEditor->mSetHeightVal)
   POINT_ACTION(ScaleHeightAction, "scaleHeight", p.height *= mEditor->mScaleVal)
   POINT_ACTION(SetEmptyAction, "setEmpty", p.material |= TerrainFile::EmptySquare; mEditor->mIsMissionDirty = true)
   POINT_ACTION(ClearEmptyAction, "clearEmpty", p.material &= U16(~TerrainFile::EmptySquare);
                mEditor->mIsMissionDirty = true)
   POINT_ACTION(SetModifiedAction, "setModified", p.material |= TerrainFile::FileFlag)
   POINT_ACTION(ClearModifiedAction, "clearModified", p.material &= U16(~TerrainFile::FileFlag))
   POINT_ACTION(SetMaterialGroupAction, "setMaterialGroup", p.material |= TerrainFile::FileFlag;
                p.materialGroup = U8(mEditor->mMaterialGroup))
#undef POINT_ACTION

   class BrushAdjustHeightAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "brushAdjustHeight"; }
      void process(Selection* sel, const GuiMouseRayEvent& event, bool, Type type) override
      {
         adjust(sel, event, type);
      }

   protected:
      // Drags points up and down with the mouse. Begin fixes an upright plane through the point
      // hit, Update meets the mouse ray with that plane and moves the points by the distance
      // travelled along up, and End gives the mouse back. A Process call matches no branch, so a
      // script's one-shot run changes nothing.
      void adjust(Selection* sel, const GuiMouseRayEvent& event, Type type)
      {
         TerrainBlock* block = mEditor->getTerrainBlock();
         if (!block)
            return;
         GuiCanvas* canvas = mEditor->getRoot();
         if (type == Begin)
         {
            mEditor->setBrushAdjusting(true);
            mFirstMousePoint = mLastMousePoint = event.mousePoint;
            // Locked before the hit test, so that the unlock at End has its partner even when the
            // press hit nothing.
            if (canvas)
               canvas->mouseLock(mEditor);
            // Without a hit the plane has no point: nothing moves until the next press.
            mHaveHit = mEditor->collide(event, mHit);
            if (!mHaveHit)
               return;
            mUp = block->getTransform().getColumn(2);
            // Crossing with up twice leaves a normal at right angles to up, so the plane stays
            // upright however the camera is tilted. With up (0, 0, 1) and a camera column of (0,
            // 0.8, -0.6), side becomes (1, 0, 0) and the normal (0, 1, 0).
            Point3F side = mCross(EditTSCtrl::smCameraMatrix.getColumn(1), mUp);
            side.normalizeSafe();
            mNormal = mCross(mUp, side);
            mNormal.normalizeSafe();
            // Completes the plane equation: a point x lies on the plane where dot(mNormal, x) + mD
            // is 0.
            mD = -mDot(mNormal, mHit);
            mPreviousZ = mDot(mHit, mUp);
            for (GridInfo& p : *sel)
            {
               // Update writes heights without recording them, so the undo state of the whole
               // selection has to be taken here.
               mEditor->recordUndo(p);
               p.startHeight = p.height;
            }
         }
         else if (type == Update && mHaveHit)
         {
            const Point3F start = event.pos, end = event.pos + event.vec * 1000.0f;
            const F32 denominator = mDot(mNormal, end - start);
            // t is not limited to 1, so the 1000 units set the scale of the ray and not its reach.
            // A ray parallel to the plane never meets it: a huge t stands in for the division by
            // zero, and the clamp below bounds the height that comes of it.
            const F32 t = denominator == 0.0f ? 1e20f : -(mDot(mNormal, start) + mD) / denominator;
            const Point3F p = start + (end - start) * t;
            const F32 delta = mDot(p, mUp) - mPreviousZ;
            // Heights are worked out from startHeight each time, not from the last update, so
            // rounding and clamping do not build up. A point that began at 100 with weight 0.5
            // stands at 106 for a delta of 12 and is back at 100 when the mouse returns.
            for (const GridInfo& info : *sel)
               mEditor->setGridHeight(info.gridPos,
                                      std::clamp(delta * info.weight + info.startHeight, 0.0f, MaxHeight));
            mEditor->gridUpdateComplete();
            mLastMousePoint = event.mousePoint;
         }
         else if (type == End)
         {
            if (canvas)
            {
               // The cursor goes back to where the press began, however far the drag took it.
               canvas->mouseUnlock(mEditor);
               canvas->setCursorPos(mFirstMousePoint);
            }
         }
      }

      Point3F mUp{ 0.0f, 0.0f, 1.0f };
      Point3F mNormal{ 0.0f, 0.0f, 1.0f };
      Point3F mHit{ 0.0f, 0.0f, 0.0f };
      F32 mD = 0.0f;
      // Height along up of the point hit at Begin. It stays fixed for the whole drag, so delta is
      // the total movement and not the step since the last update.
      F32 mPreviousZ = 0.0f;
      // Renewed by each press; while false, Update does not use the plane left from an earlier
      // one.
      bool mHaveHit = false;
      Point2I mFirstMousePoint{ 0, 0 };
      Point2I mLastMousePoint{ 0, 0 };
   };

   // The same drag applied to the current selection: the selection passed in is ignored, so the
   // points can lie anywhere, not just under the mouse.
   class AdjustHeightAction : public BrushAdjustHeightAction
   {
   public:
      using BrushAdjustHeightAction::BrushAdjustHeightAction;
      const char* getName() const override { return "adjustHeight"; }
      bool useMouseBrush() const override { return false; }
      void process(Selection*, const GuiMouseRayEvent& event, bool, Type type) override
      {
         adjust(mEditor->getCurrentSel(), event, type);
      }
   };

   // Levels primary points to their average height and draws the others towards it by weight.
   // Primaries at 10 and 20 both become 15, and a soft point at 11 with weight 0.5 moves to 13.
   // With no primary point there is no average and nothing changes.
   class FlattenHeightAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "flattenHeight"; }
      void process(Selection* sel, const GuiMouseRayEvent&, bool selChanged, Type) override
      {
         if (sel->empty() || !selChanged)
            return;
         F32 sum = 0.0f;
         U32 count = 0;
         for (const GridInfo& p : *sel)
            if (p.primary)
            {
               sum += p.height;
               count++;
            }
         if (!count)
            return;
         const F32 avg = sum / F32(count);
         for (GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            if (p.primary)
               p.height = avg;
            else
               p.height += (avg - p.height) * p.weight;
            mEditor->setGridInfo(p);
         }
         mEditor->gridUpdateComplete();
      }
   };

   // Draws each point towards the average height of the whole selection, soft points included.
   // With an average of 20, a factor of 0.5 and full weight, a point at 10 moves to 15.
   class SmoothHeightAction : public TerrainAction
   {
   public:
      using TerrainAction::TerrainAction;
      const char* getName() const override { return "smoothHeight"; }
      void process(Selection* sel, const GuiMouseRayEvent&, bool selChanged, Type) override
      {
         // An empty selection has to leave here, as the average below divides by its size.
         if (sel->empty() || !selChanged)
            return;
         F32 sum = 0.0f;
         for (const GridInfo& p : *sel)
         {
            mEditor->recordUndo(p);
            sum += p.height;
         }
         // A reference, so the corrected factor is stored back in the editor's setting. Above 1
         // points would overshoot the average, and below 0 they would move away from it. A NaN
         // passes through std::clamp unchanged, hence its own test.
         F32& factor = mEditor->mSmoothFactor;
         factor = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 1.0f);
         const F32 avg = sum / F32(sel->size());
         for (GridInfo& p : *sel)
         {
            p.height += factor * (avg - p.height) * p.weight;
            mEditor->setGridInfo(p);
         }
         mEditor->gridUpdateComplete();
      }
   };
}

// index must be below 8 and c at most 255, since c is stored in a byte. A c of 0 or less always
// returns at the first test.
void paintTerrainAlphas(U8 alphas[8], U32 index, S32 c)
{
   if (alphas[index] >= c)
      return;
   alphas[index] = U8(c);
   U32 sum = 0, k = 0;
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
   {
      if (i != index)
         sum += alphas[i];
      if (alphas[i])
         k++;
   }
   if (k > 4)
   {
      S32 smallest = -1;
      for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
         if (i != index && (smallest < 0 || alphas[i] < alphas[smallest]))
            smallest = S32(i);
      sum -= alphas[smallest];
      alphas[smallest] = 0;
   }
   // No other material has a share to scale, and the division below would be by zero.
   if (sum == 0)
      return;
   // The others share 255 - c in their old proportions. Shares of 100 and 50 with c at 100 become
   // 103 and 51: fractions are cut off, so the total may end slightly under 255, here 254.
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      if (i != index)
         alphas[i] = U8(S32(F32(255 - c) / F32(sum) * F32(alphas[i])));
}

// Appends to out without clearing it. The actions are allocated here and not deleted here, and
// each keeps the plain editor pointer, so the editor must outlive their use.
void makeTerrainActions(TerrainEditor* editor, Vector<TerrainAction*>& out)
{
   out.push_back(new SelectAction(editor));
   out.push_back(new SoftSelectAction(editor));
   out.push_back(new OutlineSelectAction(editor));
   out.push_back(new PaintMaterialAction(editor));
   out.push_back(new RaiseHeightAction(editor));
   out.push_back(new LowerHeightAction(editor));
   out.push_back(new SetHeightAction(editor));
   out.push_back(new SetEmptyAction(editor));
   out.push_back(new ClearEmptyAction(editor));
   out.push_back(new ScaleHeightAction(editor));
   out.push_back(new BrushAdjustHeightAction(editor));
   out.push_back(new AdjustHeightAction(editor));
   out.push_back(new FlattenHeightAction(editor));
   out.push_back(new SmoothHeightAction(editor));
   out.push_back(new SetMaterialGroupAction(editor));
   out.push_back(new SetModifiedAction(editor));
   out.push_back(new ClearModifiedAction(editor));
}
