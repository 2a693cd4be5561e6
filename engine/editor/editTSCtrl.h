// The editors' 3D view: looks through the local control camera, draws the scene, the mission-area
// walls and the mission objects' own editor drawing, and turns mouse events into world rays.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiTSControl.h"
#include "math/color.h"
#include "math/point.h"

class GuiCursor;

/// A mouse event of an editor view with the world ray through the mouse point.
struct GuiMouseRayEvent : GuiEvent
{
   Point3F vec{ 0.0f, 0.0f, 0.0f }; ///< unit direction from the camera through the mouse point
   Point3F pos{ 0.0f, 0.0f, 0.0f }; ///< the camera position
};

class EditTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   EditTSCtrl();
   DECLARE_CONOBJECT(EditTSCtrl);
   static void declareFields();
   static void registerClassGlobals();

   bool onAdd() override;
   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onInputEvent(const InputEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;
   bool queryCamera(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   virtual void updateGuiInfo() {}
   /// The subclass's overlay, drawn after the world, the walls and the objects' editor drawing.
   virtual void renderScene(const RectI& updateRect) {}
   virtual void onMouseUp3D(const GuiMouseRayEvent&) {}
   virtual void onMouseDown3D(const GuiMouseRayEvent&) {}
   virtual void onMouseMove3D(const GuiMouseRayEvent&) {}
   virtual void onMouseDragged3D(const GuiMouseRayEvent&) {}
   virtual void onMouseEnter3D(const GuiMouseRayEvent&) {}
   virtual void onMouseLeave3D(const GuiMouseRayEvent&) {}
   virtual void onRightMouseDown3D(const GuiMouseRayEvent&) {}
   virtual void onRightMouseUp3D(const GuiMouseRayEvent&) {}
   virtual void onRightMouseDragged3D(const GuiMouseRayEvent&) {}
   virtual void getCursor3D(GuiCursor*& cursor, bool& showCursor, const GuiMouseRayEvent&);

   /// Copies the event and adds the ray from the camera through its mouse point.
   void makeMouseRayEvent(GuiMouseRayEvent& out, const GuiEvent& event) const;
   const GuiMouseRayEvent& getLastMouseRayEvent() const { return mLastMouseRayEvent; }

   /// The far plane the camera gets for a visible distance.
   static F32 farPlaneFor(F32 visibleDistance) { return visibleDistance > 50.0f ? visibleDistance : 50.0f; }
   /// The rim of a circle around `normal` (a zero normal is read as 0 0 1); false (and no points) without segments.
   static bool circlePoints(const Point3F& pos, Point3F normal, F32 radius, S32 segments, Vector<Point3F>* points);

   // Script drawing, only while the objects' editor drawing runs; they return what they drew as
   // primitives (outline segments or loops, and fill triangles) so that callers can tell.
   struct DrawCount
   {
      U32 outlines = 0;
      U32 triangles = 0;
   };
   DrawCount renderSphere(const Point3F& pos, F32 radius, S32 level);
   DrawCount renderCircle(const Point3F& pos, const Point3F& normal, F32 radius, S32 segments);
   DrawCount renderTriangle(const Point3F& a, const Point3F& b, const Point3F& c);
   DrawCount renderLine(const Point3F& start, const Point3F& end, S32 width);

   bool isConsoleRendering() const { return mConsoleRendering; }
   void setConsoleRendering(bool on) { mConsoleRendering = on; }
   bool getRenderMissionArea() const { return mRenderMissionArea; }
   S32 getConsoleSphereLevel() const { return mConsoleSphereLevel; }
   S32 getConsoleCircleSegments() const { return mConsoleCircleSegments; }
   S32 getConsoleLineWidth() const { return mConsoleLineWidth; }

   /// The camera of the last successful camera query, shared by every editor view.
   static MatrixF smCameraMatrix;
   static Point3F smCameraPosition;
   /// "$pref::Editor::visibleDistance".
   static F32 smVisibleDistance;
   /// The editor camera position for the lighting's relight filter; false before any editor camera.
   static bool getCameraPosition(Point3F* position);
   /// Lets the shared sphere go (at shutdown).
   static void releaseSphere();

protected:
   void renderMissionArea();
   /// The four vertical walls of a rectangle from z = 0 to `top`: outlined, then filled.
   static void renderWalls(const Point2F& min, const Point2F& max, F32 top, const ColorI& frame, const ColorI& fill);

   GuiMouseRayEvent mLastMouseRayEvent;
   bool mRenderMissionArea = true;
   ColorI mMissionAreaFillColor{ 255, 0, 0, 20 };
   ColorI mMissionAreaFrameColor{ 255, 0, 0, 128 };
   ColorI mConsoleFrameColor{ 255, 0, 0, 255 };
   ColorI mConsoleFillColor{ 255, 0, 0, 120 };
   S32 mConsoleSphereLevel = 1;
   S32 mConsoleCircleSegments = 32;
   S32 mConsoleLineWidth = 1;
   bool mConsoleRendering = false;
   bool mRightMouseLock = true;
   static bool smHaveCamera;
};
