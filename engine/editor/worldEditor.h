// The in-game object editor: selects the mission's server objects with the mouse, moves, rotates and
// scales them by dragging them or the axis gizmo, and keeps undo states, a text clipboard and a
// per-class pick list. Every change reaches the local client's ghost at once.
#pragma once

#include <string>

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "editor/editTSCtrl.h"
#include "math/matrixF.h"

// A forward declaration is enough, because this header only uses pointers and references to the
// type.
class SceneObject;
class GuiCursor;

// Mouse input arrives as rays through the 3D event overrides. Down, dragged and up share the
// private drag state below (pressed flag, start point, start centroid, start rotation, grabbed
// axis), so changing what one handler stores affects the others. Two selections are kept apart:
// the real one, and the temporary one used for a drag rectangle.
class WorldEditor : public EditTSCtrl
{
   typedef EditTSCtrl Parent;

public:
   /// A set of scene objects that follows their deletion; the editor's own selection also sets the
   /// objects' selected flag (and their ghosts').
   class Selection : public SimObject
   {
   public:
      explicit Selection(bool autoSelect = false) : mAutoSelect(autoSelect) {}
      ~Selection() override;
      // The set holds plain pointers, so a deleted object has to leave it here or later loops over
      // the set would touch freed memory.
      void onWatchedObjectDeleted(SimObject* object) override;

      bool addObject(SceneObject* obj);
      bool removeObject(SceneObject* obj);
      void clear();
      bool contains(SceneObject* obj) const;
      U32 size() const { return mObjects.size(); }
      bool empty() const { return mObjects.empty(); }
      // The index is passed straight through, so i must be below size(). Removing an object during
      // a loop changes which indices are valid.
      SceneObject* operator[](U32 i) const { return mObjects[i]; }
      // Not const because reading may first recompute the cached centre. The result is a reference
      // to the cache, so copy it if the old value must survive a later recompute, for example
      // while the objects are being dragged.
      const Point3F& getCentroid();
      const Point3F& getBoxCentroid();
      // One flag covers both centres, so this makes the centroid and the box centroid stale
      // together. Call it when a member object moves by a route other than this class.
      void invalidateCentroid() { mCentroidValid = false; }

      void offset(const Point3F& delta);
      void orient(const MatrixF& mat);
      void rotate(const Point3F& euler, const Point3F& center);
      void scale(const Point3F& factors);
      void enableCollision();
      void disableCollision();

   private:
      void updateCentroid();
      // Not owned: the objects belong to the scene, and emptying the set must not delete them.
      Vector<SceneObject*> mObjects;
      Point3F mCentroid{ 0.0f, 0.0f, 0.0f };
      Point3F mBoxCentroid{ 0.0f, 0.0f, 0.0f };
      // Starts false so that the zero centres above are not taken for real results.
      bool mCentroidValid = false;
      bool mAutoSelect;
   };

   // A snapshot of placement only: it records where objects stood, not their other fields or
   // whether they existed.
   struct SelectionState
   {
      struct Entry
      {
         MatrixF transform;
         Point3F scale;
         // An id instead of a pointer, so a state can stay in the undo list after its object is
         // deleted without dangling. The id has to be looked up again when the state is applied,
         // and that lookup can fail.
         S32 id;
      };
      Vector<Entry> entries;
   };

   struct ClassEntry
   {
      // Null in an entry that is not tied to a class, as in the editor's default entry.
      StringTableEntry className = nullptr;
      bool ignore = false;
      TextureHandle defaultHandle, selectHandle, lockedHandle;
   };

   struct HitInfo
   {
      // Null means that nothing was hit, and point and normal then carry no meaning.
      SceneObject* object = nullptr;
      Point3F point{ 0.0f, 0.0f, 0.0f };
      Point3F normal{ 0.0f, 0.0f, 0.0f };
   };

   enum Mode
   {
      Move = 0,
      Rotate,
      Scale
   };
   enum DropType
   {
      DropAtOrigin = 0,
      DropAtCamera,
      DropAtCameraWithRot,
      DropBelowCamera,
      DropAtScreenCenter,
      DropAtCentroid,
      DropToGround
   };

   WorldEditor();
   ~WorldEditor() override;
   DECLARE_CONOBJECT(WorldEditor);
   static void declareFields();

   bool onAdd() override;
   void onEditorEnable() override;
   // Separate from the selection's own handler, because the editor also keeps plain object
   // pointers outside its selections, in mHitObject and mHitInfo.
   void onWatchedObjectDeleted(SimObject* object) override;
   void updateGuiInfo() override;

   void onMouseMove3D(const GuiMouseRayEvent& event) override;
   void onMouseDown3D(const GuiMouseRayEvent& event) override;
   void onMouseDragged3D(const GuiMouseRayEvent& event) override;
   void onMouseUp3D(const GuiMouseRayEvent& event) override;
   void onMouseLeave3D(const GuiMouseRayEvent& event) override;
   // Deliberately empty, like the two right button handlers below: these events cause no action in
   // this editor.
   void onMouseEnter3D(const GuiMouseRayEvent&) override {}
   void onRightMouseDown3D(const GuiMouseRayEvent&) override {}
   void onRightMouseUp3D(const GuiMouseRayEvent&) override {}
   void getCursor3D(GuiCursor*& cursor, bool& showCursor, const GuiMouseRayEvent& event) override;
   void renderScene(const RectI& updateRect) override;

   // The overlay.
   static void renderObjectBox(SceneObject* obj, const ColorI& color);
   void renderSelectionBox();
   void renderPlane(const Point3F& centre);
   void renderFace(SceneObject* obj, const Point3F& normal, const ColorI& color);
   void renderAxisGizmo();
   void renderAxisGizmoText();
   void renderObjectMarks();
   void renderPaths();
   /// The popup's text now, empty when none shows.
   const char* getPopupText();
   /// The object text template with $id$, $name$, $class$ and $namespace$ filled in.
   static const char* expandObjText(const char* format, SimObject* obj);
   /// Lines drawn across x and across y by the last grid plane.
   U32 getGridLineCount(U32 axis) const { return mGridLines[axis]; }

   // Picking and the gizmo.
   bool castRay(const GuiMouseRayEvent& event, HitInfo* hit);
   bool objClassIgnored(const SceneObject* obj);
   void updateAxisGizmo();
   bool collideAxisGizmo(const GuiMouseRayEvent& event);
   Point3F snapToGrid(const Point3F& p) const;
   static F32 snap(F32 value, F32 size);
   static Point3F eulerOf(const MatrixF& mat);
   static Point3F boxCenterOf(const SceneObject* obj);
   static U32 faceIndexOf(const Point3F& dir);
   static SceneObject* getClientObj(SceneObject* serverObj);
   static void updateClientTransforms(Selection& selection);

   // The script interface.
   void ignoreObjClass(const char* className);
   void clearIgnoreList();
   void addUndoState();
   // Undo and redo are the same operation with the two lists swapped, so any change to applyState
   // alters both directions.
   void undo() { applyState(mUndoList, mRedoList); }
   void redo() { applyState(mRedoList, mUndoList); }
   void clearSelection();
   void selectObject(SceneObject* obj);
   void unselectObject(SceneObject* obj);
   void dropSelection();
   void deleteSelection();
   void copySelection();
   void pasteSelection();
   // Depends on the copied text alone, so pasting stays possible when the selection is empty.
   bool canPasteSelection() const { return !mCopyBuffer.empty(); }
   void hideSelection(bool hide);
   void lockSelection(bool lock);
   const char* getModeName() const;
   bool setModeName(const char* name);

   // Gives write access: changes made through this reference go directly to the set and bypass
   // selectObject and unselectObject.
   Selection& getSelection() { return mSelection; }
   Selection& getDragSelection() { return mDragSelection; }
   U32 getUndoCount() const { return mUndoList.size(); }
   U32 getRedoCount() const { return mRedoList.size(); }
   S32 getMode() const { return mCurrentMode; }
   S32 getSelectedAxis() const { return mSelectedAxis; }
   const Point3F& getGizmoOrigin() const { return mGizmoOrigin; }
   const Point3F* getGizmoAxes() const { return mGizmoAxes; }
   F32 getGizmoLength() const { return mGizmoLength; }
   /// The gizmo keeps this length while no control object gives it one.
   void setGizmoLength(F32 length) { mGizmoLength = length; }
   const RectI& getDragRect() const { return mDragRect; }
   bool isDragSelecting() const { return mDragSelecting; }
   SceneObject* getHitObject() const { return mHitObject; }
   GuiCursor* getCurrentCursor() const { return mCurrentCursor; }

   // Script fields.
   bool mIsDirty = false;
   bool mPlanarMovement = true;
   S32 mUndoLimit = 40;
   S32 mDropType = DropAtScreenCenter;
   F32 mProjectDistance = 2000.0f;
   bool mBoundingBoxCollision = true;
   bool mRenderPlane = true;
   bool mRenderPlaneHashes = true;
   ColorI mGridColor{ 255, 255, 255, 20 };
   F32 mPlaneDim = 500.0f;
   Point3F mGridSize{ 10.0f, 10.0f, 10.0f };
   bool mRenderPopupBackground = true;
   ColorI mPopupBackgroundColor{ 100, 100, 100, 255 };
   ColorI mPopupTextColor{ 255, 255, 0, 255 };
   // This name and the next two have no initial value here, unlike the fields around them, so the
   // constructor must set them before they are read.
   StringTableEntry mSelectHandle;
   StringTableEntry mDefaultHandle;
   StringTableEntry mLockedHandle;
   ColorI mObjectTextColor{ 255, 255, 255, 255 };
   bool mObjectsUseBoxCenter = true;
   S32 mAxisGizmoMaxScreenLen = 200;
   bool mAxisGizmoActive = true;
   F32 mMouseMoveScale = 0.2f;
   F32 mMouseRotateScale = 0.01f;
   F32 mMouseScaleScale = 0.01f;
   // The lower limit is above zero, since a scale of zero would flatten an object and a negative
   // one would mirror it.
   F32 mMinScaleFactor = 0.1f;
   F32 mMaxScaleFactor = 4000.0f;
   ColorI mObjSelectColor{ 255, 0, 0, 255 };
   ColorI mObjMouseOverSelectColor{ 0, 0, 255, 255 };
   ColorI mObjMouseOverColor{ 0, 255, 0, 255 };
   bool mShowMousePopupInfo = true;
   ColorI mDragRectColor{ 255, 255, 0, 255 };
   bool mRenderObjText = true;
   bool mRenderObjHandle = true;
   // Also without an initial value here; the constructor must supply the template.
   StringTableEntry mObjTextFormat;
   ColorI mFaceSelectColor{ 0, 0, 100, 100 };
   bool mRenderSelectionBox = true;
   ColorI mSelectionBoxColor{ 255, 255, 0, 255 };
   bool mSelectionLocked = false;
   bool mSnapToGrid = false;
   bool mSnapRotations = false;
   F32 mRotationSnap = 15.0f;
   bool mToggleIgnoreList = false;
   bool mRenderNav = false;

   S32 mRedirectObjectId = 0;

private:
   void pushState(Vector<SelectionState*>& list, SelectionState* state);
   void clearStates(Vector<SelectionState*>& list);
   void applyState(Vector<SelectionState*>& from, Vector<SelectionState*>& to);
   SimObject* callbackTarget();
   // The index is not checked and must be 0 to 6. The slots are null until the cursors have been
   // fetched, so an earlier call leaves the current cursor null.
   void setCursor(U32 index) { mCurrentCursor = mCursors[index]; }
   void modeFromModifiers(U32 modifier);
   void setHitObject(SceneObject* obj);
   bool gizmoUsesObjectAxes() const;
   F32 gizmoLengthAt(F32 distance) const;
   bool grabCursors();
   void hoverUpdate(const GuiMouseRayEvent& event);
   void dragMove(const GuiMouseRayEvent& event);
   void dragScale(const GuiMouseRayEvent& event);

   // Both lists hold plain pointers, so removing an entry does not free its state; whoever drops
   // one must delete it.
   Vector<SelectionState*> mUndoList;
   Vector<SelectionState*> mRedoList;
   /// Copied objects, one script text each, "return " and the object's text in a block of
   /// CopyBlockSize bytes with its terminating zero.
   static constexpr U32 CopyBlockSize = 2048;
   // Text and not pointers, so the copies outlive the originals. With "return " taking 7 bytes and
   // the terminator 1, a block of 2048 leaves 2040 bytes for the object's text.
   Vector<std::string> mCopyBuffer;
   // -1 while no axis is selected, so test it before using it as an index into mGizmoAxes.
   S32 mSelectedAxis = -1;
   bool mAxisGizmoGrabbed = false;
   bool mMouseDown = false;
   Point3F mGizmoOrigin{ 0.0f, 0.0f, 0.0f };
   Point3F mGizmoAxes[3];
   F32 mGizmoLength = 1.0f;
   // Built with true, so membership here also shows in the objects' selected flag.
   Selection mSelection{ true };
   bool mVerticalDrag = false;
   // Built with false, so objects caught by the drag rectangle are collected without having their
   // selected flag touched.
   Selection mDragSelection{ false };
   bool mDragSelecting = false;
   RectI mDragRect;
   Point2I mDragStart{ 0, 0 };
   S32 mCurrentMode = Move;
   S32 mPopupReferenceMode = Move;
   HitInfo mHitInfo;
   Point3F mGrabOffset{ 0.0f, 0.0f, 0.0f };
   SceneObject* mHitObject = nullptr;
   Point2I mMouseDownPoint{ 0, 0 };
   Point3F mStartCentroid{ 0.0f, 0.0f, 0.0f };
   Point3F mStartRotation{ 0.0f, 0.0f, 0.0f };
   bool mDragged = false;
   GuiMouseRayEvent mLastEvent;
   F32 mLastRotation = 0.0f;
   // Entries are held by pointer, so a ClassEntry keeps its address when the list grows.
   Vector<ClassEntry*> mClassList;
   ClassEntry mDefaultClassEntry;
   GuiCursor* mCursors[7] = {};
   GuiCursor* mCurrentCursor = nullptr;
   bool mClickChangedSelection = false;
   // Index 0 and 1 only, matching the axis argument of getGridLineCount.
   U32 mGridLines[2] = { 0, 0 };
};
