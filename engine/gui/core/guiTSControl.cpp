// The 3D view control: camera query, the frustum of the redrawn slice, saved matrices for projecting points, the frame counter.
#include "gui/core/guiTSControl.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "gui/core/guiHooks.h"
#include "sceneGraph/sceneGraph.h"

// Turns a camera supplied by a subclass into GL projection and modelview matrices, then lets the
// subclass draw its world through them. onRender also keeps copies of both matrices and a matching
// viewport, which project and unproject use later, so their answers describe the last rendered
// view and the rectangle it redrew.
IMPLEMENT_CONOBJECT(GuiTSCtrl);

S32 GuiTSCtrl::smFrameCount = 0;

namespace
{
   void setIdentity(F64* m)
   {
      // The diagonal of a 4 by 4 matrix sits at indexes 0, 5, 10 and 15, the multiples of 5.
      for (U32 i = 0; i < 16; i++)
         m[i] = (i % 5 == 0) ? 1.0 : 0.0;
   }
}

GuiTSCtrl::GuiTSCtrl() : mSaveViewport{ 0, 0, 2, 2 }
{
   // Identity matrices can be inverted, so unproject has valid input even before the first render.
   setIdentity(mSaveModelview);
   setIdentity(mSaveProjection);
}

void GuiTSCtrl::declareFields()
{
   Parent::declareFields();
   addField("applyFilterToChildren", TypeBool, Offset(mApplyFilterToChildren, GuiTSCtrl));
   addField("cameraZRot", TypeF32, Offset(mCameraZRot, GuiTSCtrl));
   addField("forceFOV", TypeF32, Offset(mForceFOV, GuiTSCtrl));
}

void GuiTSCtrl::registerClassGlobals()
{
   Con::addVariable("TSControl::frameCount", TypeS32, &smFrameCount);
}

void GuiTSCtrl::onPreRender()
{
   setUpdate();
}

void GuiTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The lighting changes what the scene holds while it runs.
   const GuiHooks& hooks = Gui::getHooks();
   if (hooks.isSceneLighting && hooks.isSceneLighting())
      return;
   // A subclass that cannot answer this frame draws with the camera it gave last.
   CameraQuery query = mLastCameraQuery;
   // The answer is stored before the overrides below touch the local copy, so the extra rotation
   // does not build up from frame to frame.
   if (queryCamera(&query))
      mLastCameraQuery = query;

   if (mForceFOV != 0.0f)
      query.fov = mForceFOV * M_PI_F / 180.0f;
   if (mCameraZRot != 0.0f)
   {
      const MatrixF rotation(Euler3F(0.0f, 0.0f, mCameraZRot * M_PI_F / 180.0f));
      query.cameraMatrix.mul(rotation);
   }

   F64 left, right, top, bottom;
   if (query.ortho)
   {
      left = -query.leftRight;
      right = query.leftRight;
      top = query.topBottom;
      bottom = -query.topBottom;
   }
   else
   {
      // The slice of the whole view that the update rectangle covers, so partial redraws match.
      const F64 width = getExtent().x, height = getExtent().y;
      // With an 800 by 600 control, a 90 degree angle and a near plane of 1, halfW is 1, halfH is
      // 0.75 and one pixel is 0.0025 units. Redrawing only the right half gives left 0 and right
      // 1.
      const F64 halfW = std::tan(F64(query.fov) / 2.0) * query.nearPlane;
      const F64 halfH = halfW * height / width;
      const F64 unitX = 2.0 * halfW / width, unitY = 2.0 * halfH / height;
      left = (updateRect.point.x - offset.x) * unitX - halfW;
      right = (updateRect.point.x + updateRect.extent.x - offset.x) * unitX - halfW;
      top = halfH - (updateRect.point.y - offset.y) * unitY;
      bottom = halfH - (updateRect.point.y + updateRect.extent.y - offset.y) * unitY;
   }
   const F64 farPlane = gClientSceneGraph ? gClientSceneGraph->getVisibleDistanceMod() : query.farPlane;

   dgl::setViewport(updateRect);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(left, right, bottom, top, query.nearPlane, farPlane, query.ortho);

   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   MatrixF worldToCamera = query.cameraMatrix;
   worldToCamera.inverse();
   dgl::multMatrix(worldToCamera);

   // Read back before renderWorld, which may change the GL matrices and may itself call project.
   glGetDoublev(GL_PROJECTION_MATRIX, mSaveProjection);
   glGetDoublev(GL_MODELVIEW_MATRIX, mSaveModelview);
   // A negative height makes projected y come out in canvas pixels, counted down.
   mSaveViewport[0] = updateRect.point.x;
   // A rectangle at y 100 with height 200 stores 300 and -200, so its bottom edge projects to 300
   // and its top edge to 100.
   mSaveViewport[1] = updateRect.point.y + updateRect.extent.y;
   mSaveViewport[2] = updateRect.extent.x;
   mSaveViewport[3] = -updateRect.extent.y;

   renderWorld(updateRect);
   if (mApplyFilterToChildren)
      renderChildControls(offset, updateRect);
   smFrameCount++;
}

bool GuiTSCtrl::project(const Point3F& world, Point3F* screen) const
{
   GLdouble x, y, z;
   if (!OpenGL::isLoaded() ||
       !gluProject(world.x, world.y, world.z, mSaveModelview, mSaveProjection, mSaveViewport, &x, &y, &z))
      return false;
   screen->set(F32(x), F32(y), F32(z));
   // The screen point is filled in even when the depth is out of range and the result is false.
   return z >= 0.0 && z <= 1.0;
}

bool GuiTSCtrl::unproject(const Point3F& screen, Point3F* world) const
{
   GLdouble x, y, z;
   if (!OpenGL::isLoaded() ||
       !gluUnProject(screen.x, screen.y, screen.z, mSaveModelview, mSaveProjection, mSaveViewport, &x, &y, &z))
      return false;
   world->set(F32(x), F32(y), F32(z));
   return true;
}
