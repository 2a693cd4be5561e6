// The frame set: a grid of frames split by draggable dividers, one child control per frame.
#pragma once

#include <memory>
#include <vector>

#include "core/tVector.h"
#include "gui/core/guiControl.h"

/// Columns and rows start at the given offsets; child controls fill the frames row by row.
class GuiFrameSetCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum FrameState
   {
      FrameStateAlwaysOn = 0,
      FrameStateAlwaysOff = 1,
      FrameStateDynamic = 2,
   };
   enum FrameHitRegion
   {
      VerticalDivider = 0,
      HorizontalDivider = 1,
      BothDividers = 2,
      NoDivider = 3,
   };
   /// One per child control, in child order.
   struct FrameDetail
   {
      S32 borderSetting = FrameStateDynamic;
      S32 movableSetting = FrameStateDynamic; ///< "alwaysOff" fixes the dividers beside the frame
      Point2I minExtent{ 0, 0 };
   };

   GuiFrameSetCtrl();
   ~GuiFrameSetCtrl() override;

   DECLARE_CONOBJECT(GuiFrameSetCtrl);
   static void declareFields();

   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;
   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   /// Places the children; balancing first spaces the columns and rows evenly.
   void computeSizes(bool balanceFrames = false);
   Vector<S32>& getColumns() { return mColumnOffsets; }
   Vector<S32>& getRows() { return mRowOffsets; }
   /// The frame of the child at that index among all children; null when it is not a control.
   FrameDetail* frameOf(S32 childIndex);
   /// Which dividers lie under a local point; with `store` the drag state records them.
   FrameHitRegion findHitDivider(const Point2I& point, bool store);

private:
   void endDrag();
   bool checkValidDrag();
   void computeMovableRange(bool vertical, S64& low, S64& high);
   /// The minimum width (height) of a frame column (row) from its first frame.
   S32 minimumOf(bool vertical, S32 index);
   void drawDividers(const Point2I& offset);
   void rebalance(const Point2I& newExtent);

   Vector<S32> mColumnOffsets;
   Vector<S32> mRowOffsets;
   S32 mBorderWidth;
   ColorI mBorderColor;
   S32 mBorderEnable;
   S32 mBorderMovable;
   std::vector<std::unique_ptr<FrameDetail>> mFrames;
   bool mAutoBalance;
   S32 mFudgeFactor;
   FrameHitRegion mCurHitRegion;
   Point2I mGrabOffset;
   S32 mCurVerticalHit;
   S32 mCurHorizontalHit;
};
