// The crosshair, shape-name and speedometer controls.
#include "game/guiCrossHairHud.h"

#include <algorithm>
#include <cmath>

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiControlProfile.h"
#include "gui/core/guiTSControl.h"
#include "math/mathScalar.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "sim/container.h"

IMPLEMENT_CONOBJECT(GuiCrossHairHud);
IMPLEMENT_CONOBJECT(GuiShapeNameHud);
IMPLEMENT_CONOBJECT(GuiSpeedometerHud);

namespace
{
   // What stops a line of sight. Shapes belong here both as targets for the crosshair's ray and
   // because one shape can hide another's name.
   constexpr U32 SightMask = TerrainObjectType | InteriorObjectType | ShapeBaseObjectType;

   /// The control object of the connection to the server, or null.
   ShapeBase* controlObject(GameConnection** connectionOut = nullptr)
   {
      GameConnection* connection = GameConnection::getConnectionToServer();
      if (connectionOut)
         *connectionOut = connection;
      // A non-null result implies a non-null connection, so callers that test the object may use
      // the connection untested.
      return connection ? connection->getControlObject() : nullptr;
   }

   F32 visibleDistance()
   {
      // With no scene graph the range is 0: the crosshair's ray shrinks to a point and no shape
      // name is in range.
      return gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
   }

   bool hasName(const ShapeBase* shape)
   {
      // An empty name counts as none, so such a shape gets neither a health bar nor a label.
      const char* name = shape->getShapeName();
      return name && name[0];
   }
}

//------------------------------------------------------------------------------
// Crosshair

GuiCrossHairHud::GuiCrossHairHud() = default;

void GuiCrossHairHud::declareFields()
{
   Parent::declareFields();
   addGroup("Damage");
   addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiCrossHairHud));
   addField("damageFrameColor", TypeColorF, Offset(mDamageFrameColor, GuiCrossHairHud));
   addField("damageRect", TypePoint2I, Offset(mDamageRect, GuiCrossHairHud));
   addField("damageOffset", TypePoint2I, Offset(mDamageOffset, GuiCrossHairHud));
   endGroup("Damage");
}

// Draws the bitmap, then casts a ray from the camera along its view and shows the health of a
// named shape it hits. Nothing at all is drawn unless the client controls a player or vehicle in
// first person.
void GuiCrossHairHud::onRender(Point2I offset, const RectI& updateRect)
{
   GameConnection* connection = nullptr;
   ShapeBase* control = controlObject(&connection);
   if (!control || !(control->getTypeMask() & (PlayerObjectType | VehicleObjectType)) || !connection->isFirstPerson())
      return;

   Parent::onRender(offset, updateRect);

   MatrixF camera(true);
   if (!connection->getControlCameraTransform(0.0f, &camera))
      return;
   const Point3F start = camera.getPosition();
   // Column 1 of the camera matrix is its forward axis, stretched here to the visible distance.
   const Point3F end = start + camera.getColumn(1) * visibleDistance();

   // The ray starts at the controlled object's own camera and could hit that object, so its
   // collision is off for the cast. A return added before enableCollision would leave it off.
   control->disableCollision();
   RayInfo info;
   // The object hit decides: when terrain or an interior lies in front of a shape, the cast to
   // ShapeBase fails and no bar appears.
   if (gClientContainer.castRay(start, end, SightMask, &info))
      if (ShapeBase* target = dynamic_cast<ShapeBase*>(info.object); target && hasName(target))
      {
         const Point2I point(updateRect.point.x + updateRect.extent.x / 2 + mDamageOffset.x,
                             updateRect.point.y + updateRect.extent.y / 2 + mDamageOffset.y);
         drawTargetDamage(point, target->getDamageValue(), 1.0f);
      }
   control->enableCollision();
}

void GuiCrossHairHud::drawTargetDamage(const Point2I& point, F32 damage, F32 opacity)
{
   // Damage runs from 0 for intact to 1 for destroyed, so the bar shows its complement, clamped to
   // that range.
   const F32 value = std::max(0.0f, std::min(1.0f - damage, 1.0f));
   // The opacity replaces whatever alpha the script fields gave the two colours.
   mDamageFrameColor.alpha = mDamageFillColor.alpha = opacity;

   RectI rect(Point2I(point.x - mDamageRect.x / 2, point.y), mDamageRect);
   dgl::drawRect(rect, mDamageFrameColor.toColorI());

   rect.point += Point2I(1, 1);
   rect.extent -= Point2I(1, 1);
   // The fill lies one pixel inside the frame's corner. With the default 50 by 4 rectangle it has
   // 49 pixels to use, so damage of 0.75 leaves S32(49 * 0.25) = 12.
   rect.extent.x = S32(F32(rect.extent.x) * value);
   // A one-pixel sliver is widened to two, while a width that truncates to 0 draws no fill: 3%
   // health gives 1 and then 2, 2% gives 0.
   if (rect.extent.x == 1)
      rect.extent.x = 2;
   if (rect.extent.x < 1)
      return;
   dgl::drawRectFill(rect, mDamageFillColor.toColorI());
}

//------------------------------------------------------------------------------
// Shape names

GuiShapeNameHud::GuiShapeNameHud() = default;

void GuiShapeNameHud::declareFields()
{
   Parent::declareFields();
   addGroup("Colors");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiShapeNameHud));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiShapeNameHud));
   addField("textColor", TypeColorF, Offset(mTextColor, GuiShapeNameHud));
   endGroup("Colors");
   addGroup("Misc");
   addField("showFill", TypeBool, Offset(mShowFill, GuiShapeNameHud));
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiShapeNameHud));
   addField("verticalOffset", TypeF32, Offset(mVerticalOffset, GuiShapeNameHud));
   // A fraction of the visible distance, not a length: 0.1 starts the fade at a tenth of it.
   addField("distanceFade", TypeF32, Offset(mDistanceFade, GuiShapeNameHud));
   endGroup("Misc");
}

F32 GuiShapeNameHud::fadeOpacity(F32 dist, F32 fadeStart, F32 visible)
{
   // A fade that starts at the visible distance would divide by zero.
   if (dist < fadeStart || !(visible > fadeStart))
      return 1.0f;
   // With a visible distance of 1000 and a fade start of 100, a shape at 550 gets 1 - 450 / 900 =
   // 0.5.
   return std::max(0.0f, 1.0f - (dist - fadeStart) / (visible - fadeStart));
}

F32 GuiShapeNameHud::viewLimit(F32 fovDegrees)
{
   // Half the view in radians, which the direction's cosine is compared with: a 90-degree view gives
   // pi / 4, names within about 38.2 degrees of its direction.
   return Math::degToRad(fovDegrees) * 0.5f;
}

// Labels the named shapes held by the server connection that pass four tests in turn: within
// range, near enough to the view direction, in clear sight, and projectable onto the parent view.
// The cheap tests come before the ray cast.
void GuiShapeNameHud::onRender(Point2I offset, const RectI& updateRect)
{
   if (mShowFill)
      dgl::drawRectFill(updateRect, mFillColor.toColorI());

   // The parent must be a 3D view, since its projection places the names. Without one only the
   // background fill is drawn, not the frame.
   GuiTSCtrl* view = dynamic_cast<GuiTSCtrl*>(getParent());
   GameConnection* connection = nullptr;
   ShapeBase* control = controlObject(&connection);
   if (!view || !control)
      return;

   MatrixF camera(true);
   F32 fov = 90.0f;
   if (!connection->getControlCameraTransform(0.0f, &camera))
      return;
   connection->getControlCameraFov(&fov);
   const Point3F cameraPos = camera.getPosition();
   const Point3F cameraDir = camera.getColumn(1);
   const F32 limit = viewLimit(fov);
   const F32 visible = visibleDistance();
   const F32 fadeStart = visible * mDistanceFade;

   // Stays off for the whole loop, because the rays start at the controlled object's camera.
   // Inside the loop a shape may be skipped with continue, but a return would leave the collision
   // disabled.
   control->disableCollision();
   for (SimSetIterator it(connection); *it; ++it)
   {
      ShapeBase* shape = dynamic_cast<ShapeBase*>(*it);
      if (!shape || shape == control || !(shape->getTypeMask() & ShapeBaseObjectType) || !hasName(shape))
         continue;

      Point3F point;
      // A player is measured and sighted at the eyes, other shapes at the origin of their render
      // transform.
      if (shape->getTypeMask() & PlayerObjectType)
      {
         MatrixF eye;
         shape->getRenderEyeTransform(&eye);
         point = eye.getPosition();
      }
      else
         point = shape->getRenderTransform().getPosition();

      Point3F d = point - cameraPos;
      const F32 lengthSquared = d.lenSquared();
      // A distance of 0 would divide by zero when the direction is normalized below. Comparing
      // squares spares the root for shapes out of range.
      if (lengthSquared == 0.0f || lengthSquared > visible * visible)
         continue;
      const F32 dist = std::sqrt(lengthSquared);
      d /= dist;
      if (mDot(d, cameraDir) < limit)
         continue;

      // The ray ends inside the shape, so the shape and whatever it is mounted on must not count
      // as obstacles. Both are restored before the result is tested, so the continue cannot skip
      // that.
      ShapeBase* mount = shape->getObjectMount();
      shape->disableCollision();
      if (mount)
         mount->disableCollision();
      RayInfo info;
      const bool hidden = gClientContainer.castRay(cameraPos, point, SightMask, &info);
      shape->enableCollision();
      if (mount)
         mount->enableCollision();
      if (hidden)
         continue;

      // Raised only after the sight test, so the offset moves the label without affecting whether
      // the shape counts as visible.
      point.z += mVerticalOffset;
      Point3F projected;
      if (!view->project(point, &projected))
         continue;
      drawShapeName(Point2I(S32(projected.x), S32(projected.y)), shape->getShapeName(),
                    fadeOpacity(dist, fadeStart, visible));
   }
   control->enableCollision();

   if (mShowFrame)
      dgl::drawRect(updateRect, mFrameColor.toColorI());
}

void GuiShapeNameHud::drawShapeName(const Point2I& point, const char* name, F32 opacity)
{
   if (!mProfile || mProfile->mFont.isNull())
      return;
   GFont* font = mProfile->mFont;
   // Centred across the point and standing on it: a name 60 pixels wide at x = 100 starts at x =
   // 70.
   const Point2I position(point.x - S32(font->getTextWidth(name)) / 2, point.y - font->getHeight());
   mTextColor.alpha = opacity;
   // The modulation colours the text and must be cleared afterwards, or later drawing would take
   // on the tint.
   dgl::setBitmapModulation(mTextColor);
   dgl::drawText(font, position, name, nullptr, 9);
   dgl::clearBitmapModulation();
}

//------------------------------------------------------------------------------
// Speedometer

GuiSpeedometerHud::GuiSpeedometerHud() = default;

void GuiSpeedometerHud::declareFields()
{
   Parent::declareFields();
   addGroup("Needle");
   addField("maxSpeed", TypeF32, Offset(mMaxSpeed, GuiSpeedometerHud));
   addField("minAngle", TypeF32, Offset(mMinAngle, GuiSpeedometerHud));
   addField("maxAngle", TypeF32, Offset(mMaxAngle, GuiSpeedometerHud));
   addField("color", TypeColorF, Offset(mColor, GuiSpeedometerHud));
   // Left at (0, 0), the pivot is the middle of the control.
   addField("center", TypePoint2F, Offset(mCenter, GuiSpeedometerHud));
   addField("length", TypeF32, Offset(mLength, GuiSpeedometerHud));
   addField("width", TypeF32, Offset(mWidth, GuiSpeedometerHud));
   addField("tail", TypeF32, Offset(mTail, GuiSpeedometerHud));
   endGroup("Needle");
}

F32 GuiSpeedometerHud::needleAngle(F32 speed) const
{
   // A top speed of 0 would divide by zero.
   if (!(mMaxSpeed > 0.0f))
      return mMinAngle;
   // The angle runs linearly between the two ends, and maxAngle may be the smaller. With the
   // defaults, 200 at rest and 0 at a top speed of 100, a speed of 50 gives 200 - 200 * 50 / 100 =
   // 100 degrees.
   return mMinAngle + (mMaxAngle - mMinAngle) * std::min(speed, mMaxSpeed) / mMaxSpeed;
}

void GuiSpeedometerHud::onRender(Point2I offset, const RectI& updateRect)
{
   // Vehicles are the only controlled objects with a dial; until they exist nothing has the type.
   ShapeBase* control = controlObject();
   if (!control || !(control->getTypeMask() & VehicleObjectType))
      return;

   Parent::onRender(offset, updateRect);
   mSpeed = std::min(control->getVelocity().len(), mMaxSpeed);

   Point2F pivot = mCenter;
   if (pivot.x == 0.0f && pivot.y == 0.0f)
      pivot.set(F32(mBounds.extent.x / 2), F32(mBounds.extent.y / 2));

   // The pivot is placed by the control's own position within its parent, not by the render offset;
   // blending stays on and texturing off afterwards.
   glPushMatrix();
   glTranslatef(pivot.x + F32(mBounds.point.x), pivot.y + F32(mBounds.point.y), 0.0f);
   // The vertices below are relative to the pivot, so the translation has to be issued before the
   // rotation. An angle of 0 leaves the needle along positive x.
   glRotatef(needleAngle(mSpeed), 0.0f, 0.0f, -1.0f);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glColor4f(mColor.red, mColor.green, mColor.blue, mColor.alpha);
   // The needle is an outline, not a filled shape: it reaches mLength ahead of the pivot and mTail
   // behind it, and is twice mWidth across.
   glBegin(GL_LINE_LOOP);
   glVertex2f(mLength, -mWidth);
   glVertex2f(mLength, mWidth);
   glVertex2f(-mTail, mWidth);
   glVertex2f(-mTail, -mWidth);
   glEnd();
   glPopMatrix();
}
