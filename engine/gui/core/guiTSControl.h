// The 3D view control: asks its subclass for a camera, sets the projection of its rectangle, hands over to draw the world, and maps points between the world and the screen.
#pragma once

#include "gui/core/guiControl.h"
#include "math/matrixF.h"

class SceneObject;

/// The camera a 3D view asks its subclass for each frame.
struct CameraQuery
{
   SceneObject* object = nullptr; ///< the camera's object, may be null
   F32 nearPlane = 0.0f;
   F32 farPlane = 0.0f;
   F32 fov = 0.0f;                       ///< full horizontal angle, radians
   MatrixF cameraMatrix = MatrixF(true); ///< camera to world
   F32 leftRight = 0.0f;                 ///< orthographic half width
   F32 topBottom = 0.0f;                 ///< orthographic half height
   bool ortho = false;
};

class GuiTSCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTSCtrl();
   DECLARE_CONOBJECT(GuiTSCtrl);
   static void declareFields();
   static void registerClassGlobals();

   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   /// Fills the record and returns true when the subclass has a camera this frame.
   virtual bool queryCamera(CameraQuery* query) { return false; }
   /// Draws the world in the projection onRender set up.
   virtual void renderWorld(const RectI& updateRect) {}

   /// Canvas pixels (y down) and depth of a world point through the last render's matrices (the
   /// GL utility library's projection); false without GL, behind the eye or beyond the far plane.
   bool project(const Point3F& world, Point3F* screen) const;
   /// The world point at canvas pixels (x, y) and depth z; false when the matrices are singular.
   bool unproject(const Point3F& screen, Point3F* world) const;

   const CameraQuery& getLastCamera() const { return mLastCameraQuery; }
   const F64* getSavedModelview() const { return mSaveModelview; }
   const F64* getSavedProjection() const { return mSaveProjection; }
   const S32* getSavedViewport() const { return mSaveViewport; }

   /// Rendered 3D views since start-up ("$TSControl::frameCount").
   static S32 smFrameCount;

protected:
   F64 mSaveModelview[16];
   F64 mSaveProjection[16];
   S32 mSaveViewport[4];
   F32 mCameraZRot = 0.0f;
   F32 mForceFOV = 0.0f;
   bool mApplyFilterToChildren = true;
   CameraQuery mLastCameraQuery;
};
