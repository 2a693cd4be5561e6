// The in-program GUI editor: selects, moves, resizes, aligns, reorders, deletes, saves and loads controls of a GUI.
#pragma once

#include "gui/core/guiControl.h"

class GuiCursor;
class GuiEditCtrl;

/// The awake GUI editor (the last one woken; null while none is) and whether one is awake. The tab
/// book and tab page reach them through the editor hooks (installGuiEditor).
extern GuiEditCtrl* currentGuiEditor;
extern bool guiEditorActive;

/// Laid over the GUI being designed (its root). Holds plain pointers to the root, the container
/// being edited and the selected controls; it watches each of them and drops any that another
/// owner deletes.
class GuiEditCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum DragMode
   {
      DragNone = 0,
      DragMove = 1,
      DragSize = 2,
      DragBand = 3,
   };
   /// Edges a sizing drag moves; hitHandle's results combine them.
   enum SizingEdge
   {
      EdgeLeft = 1,
      EdgeRight = 2,
      EdgeTop = 4,
      EdgeBottom = 8,
   };

   GuiEditCtrl();
   ~GuiEditCtrl() override;
   DECLARE_CONOBJECT(GuiEditCtrl);

   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;

   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   void setRoot(GuiControl* root);
   void setEditing(bool on);
   void setCurrentAddSet(GuiControl* control);
   void select(GuiControl* control);
   /// The tab book and tab page hand their design-time clicks here.
   void selectControl(GuiControl* control);
   void addNewCtrl(GuiControl* control);
   void selectAll();
   /// Appends without a callback or a duplicate test (the script method addSelection).
   void addSelection(GuiControl* control);
   /// Removes the first occurrence, without a callback.
   void removeSelection(GuiControl* control);
   void clearSelection();
   void moveSelection(S32 dx, S32 dy);
   void justify(S32 mode);
   void bringToFront();
   void pushToBack();
   void deleteSelection();
   /// False, reporting nothing, when the selection is empty or the file cannot be written.
   bool saveSelection(const char* fileName);
   bool loadSelection(const char* fileName);

   bool isSelected(GuiControl* control) const;
   RectI getBandRect() const;
   /// The edges a point near one of a rectangle's eight handles moves (SizingEdge bits), else 0.
   static S32 hitHandle(const Point2I& point, const RectI& rect);
   bool findCursors();

   GuiControl* getRootControl() const { return mRootControl; }
   GuiControl* getCurrentAddSet() const { return mCurrentAddSet; }
   const Vector<GuiControl*>& getSelection() const { return mSelection; }
   S32 getDragMode() const { return mDragMode; }
   /// The ids of the selected controls, each followed by one blank, cut to fit `size` bytes at
   /// a whole id.
   void writeSelectedIds(char* buffer, U32 size) const;

private:
   Vector<GuiControl*> mSelection;
   GuiControl* mCurrentAddSet;
   GuiControl* mRootControl;
   Point2I mLastMousePoint;
   Point2I mBandAnchor;
   Point2I mDragStartPoint;
   Vector<Point2I> mDragStartPositions;
   enum CursorIndex
   {
      DefaultCursor,
      LeftRightCursor,
      UpDownCursor,
      NWSECursor,
      NESWCursor,
      MoveCursor,
      CursorCount,
   };
   GuiCursor* mCursors[CursorCount];
   S32 mDragMode;
   S32 mSizingEdges;

   /// Whether the editor holds a pointer to the control (root, add set or selection).
   bool holds(GuiControl* control) const;
   /// Watch before storing a pointer, let go after dropping one: each held control is watched once.
   void watch(GuiControl* control);
   void letGo(GuiControl* control);
   void setAddSet(GuiControl* control);
   void appendSelected(GuiControl* control);
   void emptySelection();
   /// onClearSelected, then the selection emptied.
   void clearWithCallback();
   void reportControl(const char* callback, GuiControl* control);
   /// The control's rectangle in this editor's own coordinates.
   RectI editorRect(GuiControl* control) const;
   Point2I toEditor(const Point2I& canvasPoint) const { return globalToLocalCoord(canvasPoint); }
   GuiControl* hitControl(const Point2I& canvasPoint, S32 layer);
   void drawHandles(const RectI& rect, const ColorI& outline, const ColorI& fill);
};
