// Shape-based game objects: for now the queries that the game connection makes of its control and camera objects.
#pragma once

#include "game/gameBase.h"
#include "math/matrixF.h"

/// The base of objects with a shape. Until the shape layer fills it in, it answers the game
/// connection's queries about the camera, the driven object and the screen effects with defaults.
class ShapeBase : public GameBase
{
   typedef GameBase Parent;

public:
   ShapeBase();
   DECLARE_CONOBJECT(ShapeBase);

   /// The camera at distance fraction `pos` (0 at the eye, 1 at the full third-person distance).
   virtual void getCameraTransform(F32* pos, MatrixF* mat);
   virtual void getEyeTransform(MatrixF* mat);
   /// Whether the camera of a chain of driven objects sits at this object's eye.
   virtual bool usesEyePoint() const { return false; }
   virtual bool isFirstPersonOnly() const { return false; }
   virtual F32 getCameraFov() const { return mCameraFov; }
   virtual F32 getDefaultCameraFov() const { return 90.0f; }
   /// Sets the FOV within the object's own limits.
   virtual void setCameraFov(F32 fov) { mCameraFov = fov; }
   virtual bool isValidCameraFov(F32 fov) const { return fov >= 1.0f && fov <= 179.0f; }
   /// The object this one drives (a vehicle under a player), or null.
   virtual ShapeBase* getControlObject() const { return mControlObject.get(); }
   virtual void setControlObject(ShapeBase* object) { mControlObject = object; }
   /// The object that drives this one, or null.
   virtual ShapeBase* getControllingObject() const { return mControllingObject.get(); }
   virtual F32 getDamageFlash() const { return 0.0f; }
   virtual F32 getWhiteOut() const { return 0.0f; }
   virtual F32 getInvincibleEffect() const { return 0.0f; }
   /// The eye at the render transform (between ticks on a client).
   virtual void getRenderEyeTransform(MatrixF* mat) { *mat = getRenderTransform(); }

   enum DamageState
   {
      Enabled,
      Disabled,
      Destroyed,
      NumDamageStates,
   };
   /// Damage as a fraction of the datablock's maximum, 0..1.
   F32 getDamageValue() const { return 0.0f; }
   F32 getDamageLevel() const { return 0.0f; }
   DamageState getDamageState() const { return Enabled; }
   /// Energy as a fraction of the datablock's maximum, 0..1.
   F32 getEnergyValue() const { return 0.0f; }
   F32 getEnergyLevel() const { return 0.0f; }
   /// The shape name that HUDs show (null without one); the skin name.
   const char* getShapeName() const { return nullptr; }
   const char* getSkinName() const { return nullptr; }
   bool isHidden() const { return false; }
   bool isCloaked() const { return false; }
   /// 0 visible .. 1 fully cloaked; fade 1 opaque .. 0 invisible.
   F32 getCloakLevel() const { return 0.0f; }
   F32 getFadeVal() const { return 1.0f; }
   /// On a client: whether this is the control object seen from its eye.
   bool isFirstPerson() const { return true; }

   /// Raised once per rendered frame; shapes remember it when queued for rendering.
   static U32 currentRenderFrame;

protected:
   F32 mCameraFov = 90.0f;
   SimObjectPtr<ShapeBase> mControlObject;
   SimObjectPtr<ShapeBase> mControllingObject;
};
