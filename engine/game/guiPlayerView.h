// GuiPlayerView: a 3D view of one character shape outside the world, skinned, with a weapon on its
// "mount0" node; the left button turns the camera around it, the right button moves it nearer.
#pragma once

#include "gui/core/guiTSControl.h"
#include "math/point.h"

class TSShapeInstance;

class GuiPlayerView : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   enum MouseMode
   {
      MouseNone = 0,
      MouseTurning = 1,
      MouseZooming = 2,
   };
   static constexpr S32 MaxSequence = 6;
   static constexpr U32 SkinNameSize = 200;

   GuiPlayerView();
   ~GuiPlayerView() override;
   DECLARE_CONOBJECT(GuiPlayerView);

   bool onWake() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;
   bool queryCamera(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   /// Loads the body shape with its skin and the weapon the table gives it.
   void setPlayerModel(const char* shapeName, const char* skinName);
   void setSequence(S32 index);

   /// The weapon shape file for a body shape (the game's own shapes).
   static const char* weaponShapeFor(const char* shapeName);
   /// The skinned texture name of a material: the part before "base.", the skin, ".", the part
   /// after; false (and `out` untouched) when the material takes no skin or the name is too long.
   static bool skinnedName(const char* materialName, const char* skinName, char* out, U32 outSize);

   TSShapeInstance* getBody() const { return mBody; }
   TSShapeInstance* getWeapon() const { return mWeapon; }
   const Point3F& getCameraAngles() const { return mCameraRot; }
   F32 getDistance() const { return mOrbitDist; }
   F32 getMinDistance() const { return mMinOrbitDist; }
   S32 getSequence() const { return mSequence; }
   S32 getMouseMode() const { return mMouseState; }

private:
   S32 mMouseState = MouseNone;
   TSShapeInstance* mBody = nullptr;
   TSShapeInstance* mWeapon = nullptr;
   Point3F mCameraPos = Point3F(0.0f, 0.0f, 0.0f);
   MatrixF mCameraMatrix = MatrixF(true);
   Point3F mCameraRot = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mOrbitPos = Point3F(0.0f, 0.0f, 0.0f);
   F32 mMinOrbitDist = 0.0f;
   F32 mOrbitDist = 0.0f;
   S32 mWeaponMountNode = -1;
   S32 mBodyMountNode = -1;
   U32 mLastRenderTime = 0;
   S32 mSequence = 0;
   Point2I mLastMousePoint = Point2I(0, 0);
};
