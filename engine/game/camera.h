// The observer camera: a shape that flies under a client's moves or orbits an object or a point.
#pragma once

#include "game/shapeBase.h"
#include "math/quaternionF.h"

/// The camera's datablock: the shape datablock's fields and wire form.
class CameraData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DECLARE_CONOBJECT(CameraData);
};

/// Draws nothing in play; ghosted only to its controlling client, or to all while the editor is open.
class Camera : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum CameraMode : U32
   {
      Fly = 2,
      OrbitObject = 3,
      OrbitPoint = 4,
      CameraLastMode = OrbitPoint,
   };
   enum CameraMasks
   {
      PositionMask = Parent::NextFreeMask,
      NextFreeMask = Parent::NextFreeMask << 1,
   };
   /// The highest pitch up or down, about 80 degrees.
   static constexpr F32 MaxPitch = 1.3962f;
   /// What the eye placement's ray stops at.
   static constexpr U32 OrbitRayMask = TerrainObjectType | InteriorObjectType | WaterObjectType |
                                       StaticShapeObjectType | PlayerObjectType | ItemObjectType | VehicleObjectType;

   Camera();
   ~Camera() override;
   DECLARE_CONOBJECT(Camera);
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void setRenderTransform(const MatrixF& mat) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;
   F32 getDamageFlash() const override;
   F32 getWhiteOut() const override;
   F32 getCameraFov() const override;
   F32 getDefaultCameraFov() const override;
   void setCameraFov(F32 fov) override;
   bool isValidCameraFov(F32 fov) const override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   /// The position and the pitch (x) and yaw (z) in radians; the render transform follows.
   void setPosition(const Point3F& position, const Point3F& rotation);
   void setRenderPosition(const Point3F& position, const Point3F& rotation);
   void setFlyMode();
   void setOrbitMode(GameBase* object, const Point3F& position, const AngAxisF& rotation, F32 minDistance,
                     F32 maxDistance, F32 curDistance, bool ownClientObject);
   /// Pulls the eye back from the orbit point along the view until something is in the way.
   void placeOrbitEye(F32 fraction, MatrixF* mat);

   CameraMode getMode() const { return mMode; }
   const Point3F& getRotation() const { return mRot; }
   const Point3F& getOrbitPoint() const { return mOrbitPoint; }
   GameBase* getOrbitObject() const { return mOrbitObject.get(); }
   bool isObservingClientObject() const { return mObservingClientObject; }

private:
   /// The orbit object as a shape that the view is taken through, or null.
   ShapeBase* viewThroughObject() const;
   /// Refreshes the orbit point from the orbit object.
   void updateOrbitPoint();
   void releaseOrbitObject();

   Point3F mRot = Point3F(0.0f, 0.0f, 0.0f);
   struct StateDelta
   {
      Point3F pos = Point3F(0.0f, 0.0f, 100.0f); ///< at the end of the last tick
      Point3F rot = Point3F(0.0f, 0.0f, 0.0f);
      Point3F posVec = Point3F(0.0f, 0.0f, 0.0f); ///< start of the tick minus its end
      Point3F rotVec = Point3F(0.0f, 0.0f, 0.0f);
   } mDelta;
   SimObjectPtr<GameBase> mOrbitObject;
   F32 mMinOrbitDist = 0.0f;
   F32 mMaxOrbitDist = 0.0f;
   F32 mCurOrbitDist = 0.0f;
   Point3F mOrbitPoint = Point3F(0.0f, 0.0f, 0.0f);
   bool mObservingClientObject = false;
   CameraMode mMode = Fly;
};
