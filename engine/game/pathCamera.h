// The path camera: a camera that flies along a sliding window of spline knots filled by script.
#pragma once

#include "game/cameraSpline.h"
#include "game/shapeBase.h"

/// The path camera's datablock: the shape datablock's fields; its namespace hears "onNode".
class PathCameraData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DECLARE_CONOBJECT(PathCameraData);
};

/// Flies forward, backward or to a target along at most MaxKnots knots at their speeds. Server and
/// clients run the same motion; the server sends the window, the position, state and target when
/// script changes them. Ghosted only while the editor is open or a connection views through it.
class PathCamera : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum State
   {
      Forward = 0,
      Backward = 1,
      Stop = 2,
   };
   /// Consecutive values, not bits: every one holds KnotsMask, so a change of any part sends all
   /// four; PositionMask and StateMask hold GameBase::ScaleMask, TargetMask and StateMask
   /// GameBase::InitialUpdateMask.
   enum PathCameraMasks
   {
      KnotsMask = Parent::NextFreeMask,
      PositionMask = Parent::NextFreeMask + 1,
      TargetMask = Parent::NextFreeMask + 2,
      StateMask = Parent::NextFreeMask + 3,
      NextFreeMask = Parent::NextFreeMask << 1,
   };
   static constexpr S32 MaxKnots = 20;

   PathCamera();
   DECLARE_CONOBJECT(PathCamera);

   bool onAdd() override;
   void onRemove() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   /// The position clamped into the window.
   void setPosition(F32 t);
   /// Runs towards t and stops there; at t already, stops at once.
   void setTarget(F32 t);
   void setState(State state);
   /// One knot where the camera is (with `speed` unless 0), at index 0, going forward.
   void reset(F32 speed);
   /// Take ownership of the knot; a full window forgets the knot at its other end.
   void pushBack(CameraSpline::Knot* knot);
   void pushFront(CameraSpline::Knot* knot);
   /// Forgets the front knot (never the last one); the other knots keep their path indices.
   void popFront();
   /// The transform at path index t.
   void matrixAt(F32 t, MatrixF* out);

   F32 getPathPosition() const { return mPosition; }
   F32 getTarget() const { return mTarget; }
   bool isTargetSet() const { return mTargetSet; }
   State getState() const { return State(mState); }
   S32 getKnotBase() const { return mNodeBase; }
   S32 getKnotCount() const { return mNodeCount; }
   CameraSpline& getSpline() { return mSpline; }

private:
   /// Moves the position on by `ms` in the state's direction; reports a knot passed.
   void advance(S32 ms);
   /// The window moved under the camera: it goes to t at once, without interpolating.
   void movePositionTo(F32 t);
   void onNode(S32 node);

   struct StateDelta
   {
      F32 time = 0.0f;    ///< position at the end of the last tick
      F32 timeVec = 0.0f; ///< start of the tick minus its end
   } mDelta;
   PathCameraData* mDataBlock = nullptr;
   CameraSpline mSpline;
   S32 mNodeBase = 0;
   S32 mNodeCount = 0;
   F32 mPosition = 0.0f;
   S32 mState = Forward;
   F32 mTarget = 0.0f;
   bool mTargetSet = false;
};
