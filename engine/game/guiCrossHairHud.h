// The heads-up display controls that look into the client's world: the crosshair with its target's
// health, the names of the shapes in view, and the vehicle's speedometer.
#pragma once

#include "gui/controls/guiBitmapCtrl.h"
#include "math/color.h"
#include "math/point.h"

class GuiCrossHairHud : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiCrossHairHud();
   DECLARE_CONOBJECT(GuiCrossHairHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   /// The target's health bar hanging from `point`, its top centre.
   void drawTargetDamage(const Point2I& point, F32 damage, F32 opacity);

private:
   ColorF mDamageFillColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   ColorF mDamageFrameColor = ColorF(1.0f, 0.6f, 0.0f, 1.0f);
   Point2I mDamageRect = Point2I(50, 4);
   Point2I mDamageOffset = Point2I(0, 32);
};

class GuiShapeNameHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiShapeNameHud();
   DECLARE_CONOBJECT(GuiShapeNameHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   /// The name with its bottom centre on `point`, faded by `opacity`.
   void drawShapeName(const Point2I& point, const char* name, F32 opacity);
   /// 1 up to `fadeStart`, falling to 0 at `visible`.
   static F32 fadeOpacity(F32 dist, F32 fadeStart, F32 visible);
   /// The least cosine between the view direction and a shape's for its name to show: half the view
   /// in radians.
   static F32 viewLimit(F32 fovDegrees);

private:
   ColorF mFillColor = ColorF(0.25f, 0.25f, 0.25f, 0.25f);
   ColorF mFrameColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   ColorF mTextColor = ColorF(0.0f, 1.0f, 0.0f, 1.0f);
   F32 mVerticalOffset = 0.5f;
   F32 mDistanceFade = 0.1f;
   bool mShowFrame = true;
   bool mShowFill = true;
};

class GuiSpeedometerHud : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiSpeedometerHud();
   DECLARE_CONOBJECT(GuiSpeedometerHud);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   /// The needle's angle in degrees for a speed, the speed capped at maxSpeed.
   F32 needleAngle(F32 speed) const;

private:
   F32 mSpeed = 0.0f;
   F32 mMaxSpeed = 100.0f;
   F32 mMaxAngle = 0.0f;
   F32 mMinAngle = 200.0f;
   Point2F mCenter = Point2F(0.0f, 0.0f);
   ColorF mColor = ColorF(1.0f, 0.0f, 0.0f, 1.0f);
   F32 mLength = 10.0f;
   F32 mWidth = 3.0f;
   F32 mTail = 5.0f;
};
