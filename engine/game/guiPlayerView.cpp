// The player view control.
#include "game/guiPlayerView.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "math/mRandomGenerator.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(GuiPlayerView);

namespace
{
   constexpr F32 RadiansPerPixel = 0.01f;
   constexpr F32 MaxOrbitDistance = 5.0f;

   /// The weapon table: two groups of three body shapes, each with its weapon, and the weapon of
   /// every other body. The names are the demo's own shapes.
   struct WeaponGroup
   {
      const char* bodies[3];
      const char* weapon;
   };
   const WeaponGroup gWeaponGroups[2] = {
      { { "box", "crate", "windmill" }, "shapes/flag.dts" },
      { { "flag", "tower", "pole" }, "shapes/box.dts" },
   };
   const char* const gDefaultWeapon = "shapes/crate.dts";

   /// The file name without its folders and extension.
   void baseName(const char* path, char* out, U32 size)
   {
      const char* slash = std::strrchr(path, '/');
      const char* start = slash ? slash + 1 : path;
      Str::copyN(out, start, size - 1);
      out[size - 1] = '\0';
      if (char* dot = std::strrchr(out, '.'))
         *dot = '\0';
   }

   TSShapeInstance* loadInstance(const char* fileName)
   {
      if (!gResourceManager || !fileName || !fileName[0])
         return nullptr;
      // The instance keeps the shape; the lock of the load goes with this handle.
      Resource<TSShape> shape(gResourceManager->load(fileName));
      if (shape.isNull())
         return nullptr;
      return new TSShapeInstance(shape, true);
   }

   S32 findNode(const TSShape* shape, const char* name)
   {
      const S32 nameIndex = shape->findName(name);
      return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
   }
}

GuiPlayerView::GuiPlayerView()
{
   mActive = true;
}

GuiPlayerView::~GuiPlayerView()
{
   delete mBody;
   delete mWeapon;
}

bool GuiPlayerView::onWake()
{
   if (!Parent::onWake())
      return false;
   mCameraMatrix.identity();
   mCameraMatrix.setPosition(Point3F(0.0f, 1.75f, 1.25f));
   mCameraPos.set(0.0f, 1.75f, 1.25f);
   mCameraRot.set(0.0f, 0.0f, 3.9f);
   mOrbitPos.set(0.0f, 0.0f, 0.0f);
   mOrbitDist = 3.5f;
   return true;
}

const char* GuiPlayerView::weaponShapeFor(const char* shapeName)
{
   char base[256];
   baseName(shapeName, base, sizeof(base));
   for (const WeaponGroup& group : gWeaponGroups)
      for (const char* body : group.bodies)
         if (Str::compareNoCase(base, body) == 0)
            return group.weapon;
   return gDefaultWeapon;
}

bool GuiPlayerView::skinnedName(const char* materialName, const char* skinName, char* out, U32 outSize)
{
   if (!materialName || Str::length(materialName) <= 5)
      return false;
   const char* base = std::strstr(materialName, "base.");
   if (!base)
      return false;
   const U32 before = U32(base - materialName);
   const char* after = base + 5;
   if (before + Str::length(skinName) + 1 + Str::length(after) + 1 > outSize)
   {
      Con::errorf("GuiPlayerView::setPlayerModel - Skin name exceeds maximum length!");
      return false;
   }
   Str::format(out, outSize, "%.*s%s.%s", S32(before), materialName, skinName, after);
   return true;
}

void GuiPlayerView::setPlayerModel(const char* shapeName, const char* skinName)
{
   // A view's angle is only seen: the effects' generator, not the simulation's.
   mCameraRot.z = gEffectRandGen.randF() * 3.14f - 4.14f;
   delete mBody;
   delete mWeapon;
   mBody = mWeapon = nullptr;
   mBodyMountNode = mWeaponMountNode = -1;

   mBody = loadInstance(shapeName);
   if (!mBody)
      return;
   mBody->cloneMaterialList();
   if (TSMaterialList* materials = mBody->getMaterialList())
   {
      for (U32 i = 0; i < materials->size(); i++)
      {
         char skinned[SkinNameSize];
         if (!skinnedName(materials->getMaterialName(i), skinName, skinned, sizeof(skinned)))
            continue;
         TextureHandle texture(skinned, HeldMipTexture, false);
         if (!texture)
            texture = TextureHandle(materials->getMaterialName(i), HeldMipTexture, false);
         materials->setMaterialTexture(i, texture);
      }
   }
   const TSShape* body = mBody->getShape();
   mOrbitPos = body->bounds.getCenter();
   mMinOrbitDist = body->radius;

   mWeapon = loadInstance(weaponShapeFor(shapeName));
   if (!mWeapon)
      return;
   mBodyMountNode = findNode(body, "mount0");
   mWeaponMountNode = findNode(mWeapon->getShape(), "mountPoint");
   mLastRenderTime = Platform::getVirtualMilliseconds();
}

void GuiPlayerView::setSequence(S32 index)
{
   if (index >= 0 && index <= MaxSequence)
      mSequence = index;
}

bool GuiPlayerView::queryCamera(CameraQuery* query)
{
   if (mOrbitDist < mMinOrbitDist)
      mOrbitDist = mMinOrbitDist;
   else if (mOrbitDist > MaxOrbitDistance)
      mOrbitDist = MaxOrbitDistance;
   const MatrixF yaw(Euler3F(0.0f, 0.0f, mCameraRot.z));
   const MatrixF pitch(Euler3F(mCameraRot.x, 0.0f, 0.0f));
   mCameraMatrix.mul(yaw, pitch);
   Point3F forward;
   forward = mCameraMatrix.getColumn(1);
   mCameraPos = mOrbitPos - forward * mOrbitDist;
   mCameraMatrix.setPosition(mCameraPos);
   query->object = nullptr;
   query->nearPlane = 0.1f;
   query->farPlane = 2100.0f;
   query->fov = 0.8975714f;
   query->cameraMatrix = mCameraMatrix;
   query->ortho = false;
   return true;
}

void GuiPlayerView::renderWorld(const RectI& updateRect)
{
   if (!mBody)
      return;
   mLastRenderTime = Platform::getVirtualMilliseconds();
   glClear(GL_DEPTH_BUFFER_BIT);
   glMatrixMode(GL_MODELVIEW);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   mBody->animate();
   mBody->render();
   // The weapon's mount point sits on the body's mount node; without both it stays unplaced.
   if (mWeapon && mBodyMountNode >= 0 && mWeaponMountNode >= 0)
   {
      mWeapon->animate();
      MatrixF placement = mBody->getNodeTransform(mBodyMountNode);
      const Point3F offset = -mWeapon->getNodeTransform(mWeaponMountNode).getPosition();
      Point3F rotated;
      placement.mulV(offset, &rotated);
      placement.setPosition(placement.getPosition() + rotated);
      glPushMatrix();
      dgl::multMatrix(placement);
      mWeapon->render();
      glPopMatrix();
   }
   glDisable(GL_DEPTH_TEST);
   dgl::setClipRect(updateRect);
   dgl::setDefaultGLState();
}

//--- the mouse -------------------------------------------------------------------------------------

void GuiPlayerView::onMouseDown(const GuiEvent& event)
{
   if (!mActive || !mVisible || !mAwake)
      return;
   mMouseState = MouseTurning;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiPlayerView::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mMouseState = MouseNone;
}

void GuiPlayerView::onMouseDragged(const GuiEvent& event)
{
   if (mMouseState != MouseTurning)
      return;
   mCameraRot.x += F32(event.mousePoint.y - mLastMousePoint.y) * RadiansPerPixel;
   mCameraRot.z += F32(event.mousePoint.x - mLastMousePoint.x) * RadiansPerPixel;
   mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onRightMouseDown(const GuiEvent& event)
{
   mMouseState = MouseZooming;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiPlayerView::onRightMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mMouseState = MouseNone;
}

void GuiPlayerView::onRightMouseDragged(const GuiEvent& event)
{
   if (mMouseState != MouseZooming)
      return;
   mOrbitDist += F32(event.mousePoint.y - mLastMousePoint.y) * RadiansPerPixel;
   mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onMouseEnter(const GuiEvent&)
{
   Con::executef(this, "onMouseEnter");
}

void GuiPlayerView::onMouseLeave(const GuiEvent&)
{
   Con::executef(this, "onMouseLeave");
}

//--- script methods --------------------------------------------------------------------------------

ConsoleMethod(GuiPlayerView, setModel, void, 4, 4, "playerView.setModel( raceGender, skin )")
{
   object->setPlayerModel(argv[2], argv[3]);
}

ConsoleMethod(GuiPlayerView, setSeq, void, 3, 3, "playerView.setSeq( index )")
{
   object->setSequence(Str::toInt(argv[2]));
}
