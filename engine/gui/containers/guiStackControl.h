// The layout containers: the stack, the collapsible pane and the control array.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gFont.h"
#include "gui/core/guiControl.h"

/// Stacks its visible children one below the other (or side by side) and fits its size to them.
class GuiStackControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum StackingType
   {
      horizStackLeft = 0,   ///< "Left to Right"
      horizStackRight = 1,  ///< "Right to Left"
      vertStackTop = 2,     ///< "Top to Bottom"
      vertStackBottom = 3,  ///< "Bottom to Top"
      stackingTypeVert = 4, ///< "Vertical"
      stackingTypeHoriz = 5,
      stackingTypeDyn = 6,
   };

   GuiStackControl();
   DECLARE_CONOBJECT(GuiStackControl);
   static void declareFields();

   bool reOrder(SimObject* object, SimObject* target = nullptr) override;
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   bool onWake() override;

   void updateStack();

private:
   void stackFromTop();
   void stackFromBottom();
   void stackFromLeft();
   void stackFromRight();
   /// The lengths of the visible control children along one axis, each followed by the padding.
   S32 stackedLength(bool vertical);

   bool mRestacking;
   S32 mPadding;
   S32 mStackHorizSizing;
   S32 mStackVertSizing;
   S32 mStackingType;
};

/// A pane with a header line (arrow, caption, bar) that collapses to the header and expands again.
class GuiPaneControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPaneControl();
   ~GuiPaneControl() override;
   DECLARE_CONOBJECT(GuiPaneControl);
   static void declareFields();

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   /// Reads the named variable as a string id; nothing when it is empty.
   virtual void setCaptionID(const char* variableName);
   virtual void setCaptionID(S32 id);

   void setCollapsed(bool collapsed);
   bool isCollapsed() const { return mCollapsed; }
   StringTableEntry getCaption() const { return mCaption; }
   const Point2I& getThumbSize() const { return mThumbSize; }

private:
   bool inHeader(const GuiEvent& event);

   Resource<GFont> mFont;
   bool mCollapsable;
   bool mCollapsed;
   bool mBarBehindText;
   Point2I mExpandedExtent;
   StringTableEntry mCaption;
   StringTableEntry mCaptionID;
   Point2I mThumbSize;
   bool mMouseOver;
   bool mDepressed;
};

/// Places its children in a grid: columns of given widths (-1: the rest), rows of one height.
class GuiControlArrayControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiControlArrayControl();
   DECLARE_CONOBJECT(GuiControlArrayControl);
   static void declareFields();

   void afterInspectorApply() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;

private:
   S32 mColCount;
   Vector<S32> mColumnSizes;
   S32 mRowSize;
   S32 mRowSpacing;
   S32 mColSpacing;
};
