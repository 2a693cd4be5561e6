// The mission area editor: a top view of the terrain and the mission's objects in which the mission
// area is dragged by its handles, and the world re-centred on it.
#pragma once

#include "dgl/gBitmap.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "math/point.h"

class GuiCursor;
class MissionArea;
class TerrainBlock;

class MissionAreaEditor : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   /// What the mouse is over.
   enum HitFlags : S32
   {
      HitLeft = 1,
      HitRight = 2,
      HitTop = 4,
      HitBottom = 8,
      HitInside = 16,
   };
   static constexpr U32 CursorCount = 7;

   MissionAreaEditor();
   DECLARE_CONOBJECT(MissionAreaEditor);
   static void declareFields();

   bool onAdd() override;
   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   /// The first terrain block among the objects ghosted to everyone (the server's), or null.
   static TerrainBlock* getTerrainObj();
   /// The mission area's rectangle; empty without one.
   RectI getArea() const;
   /// Snaps to the terrain's squares: false without a terrain.
   bool clampArea(RectI& area) const;
   void setArea(const RectI& area);
   void updateTerrainBitmap();
   /// Builds the terrain's grey image of 256 x 256 heights; a flat terrain is uniform mid grey.
   static GBitmap* createTerrainBitmap(const TerrainBlock* terrain);
   void setControlObjPos(const Point2F& pos);
   /// Shifts the world so that the mission area's centre becomes the origin, each axis on its own.
   void centerWorld();
   S32 getHitHandles(const Point2I& point, const RectI& screenRect) const;

   void setupScreenTransform(const Point2I& offset);
   Point2F worldToScreen(const Point2F& pos) const;
   Point2F screenToWorld(const Point2F& pos) const;
   RectI getScreenMissionArea() const;
   MissionArea* getMissionArea() const { return mMissionArea; }
   TerrainBlock* getTerrain() const { return mTerrain; }
   S32 getHitFlags() const { return mHitFlags; }
   GuiCursor* getCurrentCursor() const { return mCurrentCursor; }

private:
   void onUpdate();
   void setCursorByHit();
   void shiftTerrain(TerrainBlock* terrain, const Point2I& centre);

   SimObjectPtr<MissionArea> mMissionArea;
   SimObjectPtr<TerrainBlock> mTerrain;
   Point2F mMapScale;
   Point2F mMapOffset;
   GuiCursor* mCurrentCursor = nullptr;
   GuiCursor* mCursors[CursorCount] = {};
   S32 mHitFlags = 0;
   Point2I mLastMousePoint;
   bool mSquareBitmap = true;
   bool mEnableEditing = true;
   bool mRenderCamera = true;
   ColorI mHandleFrameColor;
   ColorI mHandleFillColor;
   ColorI mDefaultObjectColor;
   ColorI mWaterObjectColor;
   ColorI mMissionBoundsColor;
   ColorI mCameraColor;
   bool mEnableMirroring = false;
   S32 mMirrorIndex = 0;
   ColorI mMirrorLineColor;
   ColorI mMirrorArrowColor;

   /// Right and bottom margins to the parent, taken at the first resize of any editor: every
   /// editor keeps these.
   static bool smMarginsSet;
   static Point2I smMargins;
};
