// The 3D view control: camera query, the frustum of the redrawn slice, saved matrices for projecting points, the frame counter.
#include "gui/core/guiTSControl.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "sceneGraph/sceneGraph.h"

IMPLEMENT_CONOBJECT(GuiTSCtrl);

S32 GuiTSCtrl::smFrameCount = 0;

namespace
{
   // GL column order: element (row, col) sits at [col * 4 + row].
   void mulMatrixVector(const F64* m, const F64* in, F64* out)
   {
      for (U32 row = 0; row < 4; row++)
         out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
   }

   void mulMatrices(const F64* a, const F64* b, F64* out)
   {
      for (U32 col = 0; col < 4; col++)
         for (U32 row = 0; row < 4; row++)
         {
            F64 sum = 0.0;
            for (U32 k = 0; k < 4; k++)
               sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
         }
   }

   /// General inverse by cofactors; false when the matrix is singular.
   bool invertMatrix(const F64* m, F64* out)
   {
      F64 inv[16];
      inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
               m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
      inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
               m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
      inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
               m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
      inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
                m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
      inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
               m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
      inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
               m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
      inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
               m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
      inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
                m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
      inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
               m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
      inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
               m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
      inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
                m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
      inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
                m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
      inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
               m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
      inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
               m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
      inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
                m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
      inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
                m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
      const F64 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
      if (det == 0.0)
         return false;
      for (U32 i = 0; i < 16; i++)
         out[i] = inv[i] / det;
      return true;
   }

   void setIdentity(F64* m)
   {
      for (U32 i = 0; i < 16; i++)
         m[i] = (i % 5 == 0) ? 1.0 : 0.0;
   }
}

GuiTSCtrl::GuiTSCtrl() : mSaveViewport{ 0, 0, 2, 2 }
{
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
   // A subclass that cannot answer this frame draws with the camera it gave last.
   CameraQuery query = mLastCameraQuery;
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

   glGetDoublev(GL_PROJECTION_MATRIX, mSaveProjection);
   glGetDoublev(GL_MODELVIEW_MATRIX, mSaveModelview);
   // A negative height makes projected y come out in canvas pixels, counted down.
   mSaveViewport[0] = updateRect.point.x;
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
   const F64 in[4] = { world.x, world.y, world.z, 1.0 };
   F64 eye[4], clip[4];
   mulMatrixVector(mSaveModelview, in, eye);
   mulMatrixVector(mSaveProjection, eye, clip);
   if (clip[3] == 0.0)
      return false;
   const F64 ndc[3] = { clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3] };
   screen->x = F32(mSaveViewport[0] + mSaveViewport[2] * (ndc[0] + 1.0) / 2.0);
   screen->y = F32(mSaveViewport[1] + mSaveViewport[3] * (ndc[1] + 1.0) / 2.0);
   // GL keeps its matrices in floats: a point on the near or far plane lands a rounding step
   // outside [0, 1] and still counts as on it.
   constexpr F64 rounding = 1e-6;
   const F64 depth = (ndc[2] + 1.0) / 2.0;
   screen->z = F32(depth < 0.0 ? 0.0 : depth > 1.0 ? 1.0 : depth);
   return depth >= -rounding && depth <= 1.0 + rounding;
}

bool GuiTSCtrl::unproject(const Point3F& screen, Point3F* world) const
{
   F64 combined[16], inverse[16];
   mulMatrices(mSaveProjection, mSaveModelview, combined);
   if (!invertMatrix(combined, inverse) || mSaveViewport[2] == 0 || mSaveViewport[3] == 0)
      return false;
   const F64 ndc[4] = { (screen.x - mSaveViewport[0]) * 2.0 / mSaveViewport[2] - 1.0,
                        (screen.y - mSaveViewport[1]) * 2.0 / mSaveViewport[3] - 1.0, screen.z * 2.0 - 1.0, 1.0 };
   F64 out[4];
   mulMatrixVector(inverse, ndc, out);
   if (out[3] == 0.0)
      return false;
   world->set(F32(out[0] / out[3]), F32(out[1] / out[3]), F32(out[2] / out[3]));
   return true;
}
