// The terrain editor: grid points of the mission's terrain block, point sets and the brushes that
// follow the mouse, the press that drives the current action on a 30 ms tick, undo and redo.
#pragma once

#include <string>

#include "console/objects/simEvents.h"
#include "core/tVector.h"
#include "editor/editTSCtrl.h"
#include "math/point.h"
#include "terrain/terrainFile.h"

class GuiCursor;
class TerrainAction;
class TerrainBlock;
class TerrainEditor;

/// One grid point of the block as the editor reads and writes it.
struct GridInfo
{
   Point2I gridPos{ 0, 0 }; ///< as given, not wrapped
   U16 material = 0;        ///< the point's square flags; 0x08 empty, 0x80 modified
   U8 alphas[TerrainFile::MaxMaterials] = {};
   F32 height = 0.0f;      ///< world units
   U8 materialGroup = 0;   ///< base-material map entry
   F32 weight = 1.0f;      ///< selection strength 0..1
   F32 startHeight = 0.0f; ///< height when a drag-adjust began
   bool primary = true;    ///< picked directly, not by the soft falloff
   bool alphasChanged = false;
   S32 hashNext = -1;
   S32 hashPrev = -1;
};

/// An unordered set of grid points keyed by grid position, hashed into at least 1024 buckets; the
/// buckets double whenever the points outnumber them, so a whole-block set keeps short chains.
/// Points are linked into their buckets on the first look-up after they were added: an undo record
/// is only ever walked, so its points never pay for the links.
class Selection : public Vector<GridInfo>
{
public:
   Selection();
   virtual ~Selection() = default;

   void reset();
   bool add(const GridInfo& info);
   /// add() for a point the caller knows is absent: no lookup first.
   void addNew(const GridInfo& info) { push_back(info); }
   bool remove(const GridInfo& info);
   bool getInfo(const Point2I& gp, GridInfo& out) const;
   bool setInfo(const GridInfo& info);
   F32 getAvgHeight() const;
   static S32 hash(const Point2I& gp, S32 bucketCount);
   /// Index of the point at gp, -1 when absent.
   S32 lookup(const Point2I& gp) const;

protected:
   static constexpr S32 MinBucketCount = 1024;
   /// Links the points added since the last look-up (all of them when the set shrank behind its back).
   void linkPending() const;

   mutable Vector<S32> mBuckets;
   mutable S32 mBucketCount = MinBucketCount;
   mutable U32 mLinked = 0; ///< points [0, mLinked) are in their buckets' chains
};

/// The points under the mouse; rebuilt whenever it moves.
class Brush : public Selection
{
public:
   explicit Brush(TerrainEditor* editor);
   virtual void rebuild() = 0;
   virtual void setSize(const Point2I& size) { mSize = size; }
   void setPosition(const Point3F& world);
   void setPosition(const Point2I& gp);
   Point2I getPosition() const { return mGridPos; }
   Point2I getSize() const { return mSize; }

protected:
   TerrainEditor* mEditor;
   Point2I mSize;
   Point2I mGridPos{ 0, 0 };
};

class BoxBrush : public Brush
{
public:
   using Brush::Brush;
   void rebuild() override;
};

class EllipseBrush : public Brush
{
public:
   using Brush::Brush;
   void rebuild() override;
};

/// Always empty: actions then work through the current selection.
class SelectionBrush : public Brush
{
public:
   using Brush::Brush;
   void rebuild() override { reset(); }
   void setSize(const Point2I&) override {}
};

class TerrainEditor : public EditTSCtrl
{
   typedef EditTSCtrl Parent;

public:
   static constexpr S32 MaxBrushSize = 40;
   static constexpr S32 TickMs = 30;

   TerrainEditor();
   ~TerrainEditor() override;
   DECLARE_CONOBJECT(TerrainEditor);
   static void declareFields();

   bool onAdd() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void updateGuiInfo() override;
   void renderScene(const RectI& updateRect) override;
   void onMouseUp3D(const GuiMouseRayEvent& event) override;
   void onMouseDown3D(const GuiMouseRayEvent& event) override;
   void onMouseMove3D(const GuiMouseRayEvent& event) override;
   void onMouseDragged3D(const GuiMouseRayEvent& event) override;

   //--- grid access (coordinates wrap into 0..255 on every read and write) ---------------------
   bool gridToWorld(const Point2I& gp, Point3F& out) const;
   bool worldToGrid(const Point3F& p, Point2I& gp) const;
   static bool gridToCenter(const Point2I& gp, Point2I& out);
   F32 getGridHeight(const Point2I& gp) const;
   void setGridHeight(const Point2I& gp, F32 height);
   U16 getGridMaterial(const Point2I& gp) const;
   void setGridMaterial(const Point2I& gp, U16 material);
   U8 getGridMaterialGroup(const Point2I& gp) const;
   void setGridMaterialGroup(const Point2I& gp, U8 group);
   bool getGridInfo(const Point2I& gp, GridInfo& info) const;
   bool getGridInfo(const Point3F& world, GridInfo& info) const;
   void setGridInfo(const GridInfo& info);
   void gridUpdateComplete();
   void materialUpdateComplete();
   /// Sets the scattered shapes standing on the edited squares down on the new ground.
   void replantDirty();
   TerrainBlock* getClientTerrain() const;
   bool collide(const GuiMouseRayEvent& event, Point3F& pos) const;
   void setCursor(GuiCursor* cursor);
   S32 getPaintMaterialIndex() const;
   void rebuildEmptySquares();
   TerrainAction* lookupAction(const char* name) const;
   bool checkTerrainBlock(const char* funcName) const;

   //--- the press, script runs, undo -----------------------------------------------------------
   void processActionTick(U32 sequence);
   void addUndo(Vector<Selection*>& list, Selection* sel);
   void clearUndo(Vector<Selection*>& list);
   bool processUndo(Vector<Selection*>& src, Vector<Selection*>& dst);
   bool undoAction();
   bool redoAction();
   /// Records the grid point's present state in the press's undo record unless it is there already.
   /// The record holds what the block holds, keyed by the wrapped point: a set's own copy may be
   /// older than the block, and two grid positions may name one point.
   void recordUndo(const GridInfo& info);
   /// A new, empty undo record for a press or a script run.
   void beginUndoRecord();

   //--- script interface ----------------------------------------------------------------------
   void attachTerrain(const char* name);
   void attachTerrain(TerrainBlock* block);
   bool setBrushType(const char* type);
   bool setBrushSize(S32 w, S32 h);
   void setBrushPos(const Point2I& gp);
   bool setAction(const char* name);
   void processAction(const char* name);
   void resetSelWeights(bool clear);
   void mirrorTerrain(S32 index);
   void markEmptySquares();
   void clearModifiedFlags();
   void pushBaseMaterialInfo();
   void popBaseMaterialInfo();
   void setLoneBaseMaterial(const char* name);
   void setTerrainMaterials(const char* text);
   /// The 8 material names of the block's file, each followed by a newline.
   std::string getTerrainMaterials() const;
   S32 getNumTextures() const;
   const char* getTextureName(S32 index) const;

   //--- overlay ---------------------------------------------------------------------------------
   /// The vertex of the selection overlay: a position and an RGBA byte colour.
   struct SelectionVertex
   {
      Point3F point;
      U8 colour[4];
   };
   /// The colour of a point in the overlay (weight blends green to red; outside the block blue).
   void selectionColour(const GridInfo& info, U8 out[4]) const;
   void renderSelection(const Selection& sel, bool fill, bool frame);
   void renderBorder();

   //--- state the actions and tests read ------------------------------------------------------
   TerrainBlock* getTerrainBlock() const { return mTerrainBlock; }
   Brush* getBrush() const { return mMouseBrush; }
   Selection* getCurrentSel() const { return mCurrentSel; }
   TerrainAction* getCurrentAction() const { return mCurrentAction; }
   const Vector<TerrainAction*>& getActions() const { return mActions; }
   const Vector<Selection*>& getUndoList() const { return mUndoList; }
   const Vector<Selection*>& getRedoList() const { return mRedoList; }
   U32 getMouseDownSeq() const { return mMouseDownSeq; }
   bool isBrushAdjusting() const { return mBrushAdjusting; }
   void setBrushAdjusting(bool on) { mBrushAdjusting = on; }
   bool getRenderMouseBrush() const { return mRenderMouseBrush; }
   Point2I getBrushSize() const { return mBrushSize; }

   // Script settings (fields in group "Misc").
   bool mIsDirty = false;
   bool mIsMissionDirty = false;
   bool mRenderBorder = true;
   F32 mBorderHeight = 10.0f;
   ColorI mBorderFillColor{ 0, 255, 0, 20 };
   ColorI mBorderFrameColor{ 0, 255, 0, 128 };
   bool mBorderLineMode = false;
   bool mSelectionHidden = false;
   bool mEnableSoftBrushes = false;
   bool mRenderVertexSelection = false;
   bool mProcessUsesBrush = false;
   F32 mAdjustHeightVal = 10.0f;
   F32 mSetHeightVal = 100.0f;
   F32 mScaleVal = 1.0f;
   F32 mSmoothFactor = 0.1f;
   S32 mMaterialGroup = 0;
   F32 mSoftSelectRadius = 50.0f;
   StringTableEntry mSoftSelectFilter = nullptr;
   StringTableEntry mSoftSelectDefaultFilter = nullptr;
   F32 mAdjustHeightMouseScale = 0.1f;
   StringTableEntry mPaintMaterial = nullptr;
   S32 mUndoLimit = 20;

private:
   struct BaseMaterialInfo
   {
      StringTableEntry names[TerrainFile::MaxMaterials];
      U8 baseMap[TerrainFile::SquareCount];
   };
   void growDirty(const Point2I& gp);

   TerrainBlock* mTerrainBlock = nullptr;
   Point2I mDirtyMin{ 255, 255 };
   Point2I mDirtyMax{ 0, 0 };
   U32 mMouseDownSeq = 0;
   Point3F mMousePos{ 0.0f, 0.0f, 0.0f };
   Brush* mMouseBrush = nullptr;
   bool mRenderMouseBrush = true;
   Point2I mBrushSize{ 1, 1 };
   Vector<TerrainAction*> mActions;
   TerrainAction* mCurrentAction = nullptr;
   Selection mDefaultSel;
   bool mBrushAdjusting = false;
   GuiCursor* mDefaultCursor = nullptr;
   GuiCursor* mCurrentCursor = nullptr;
   bool mShowSystemCursor = true;
   Selection* mCurrentSel = &mDefaultSel;
   bool mRebuildEmpty = false;
   Selection* mUndoSel = nullptr;
   Vector<Selection*> mUndoList;
   Vector<Selection*> mRedoList;
   Vector<BaseMaterialInfo*> mBaseMaterialStack;
   /// The client block that writes hand their base material to, found by name once for a run of
   /// writes and forgotten when the run completes its grid update (every run ends with one).
   SimObjectPtr<TerrainBlock> mWriteClient;
   bool mWriteClientKnown = false;
   /// The wrapped points in undoSel, one bit each: a held brush asks for every point on every tick.
   U64 mUndoRecorded[TerrainFile::SquareCount / 64] = {};
};

/// The press's tick: runs the current action again unless a newer press has begun.
class TerrainProcessActionEvent : public SimEvent
{
public:
   explicit TerrainProcessActionEvent(U32 sequence) : mSequence(sequence) {}
   void process(SimObject* object) override;

private:
   U32 mSequence;
};
