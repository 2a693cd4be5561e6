// The path camera: its window of knots, the motion along it, and its ghost update.
//
// Ghost update (PathCamera::packUpdate), after ShapeBase's:
//   flag   StateMask: the state in 3 bits (0 Forward, 1 Backward, 2 Stop)
//   flag   PositionMask: the path index, raw F32
//   flag   TargetMask: flag target set; when set the target, raw F32
//   flag   KnotsMask: base and count, raw S32 (base + 19 within S32, count 1 to 20); per knot
//          position x y z, rotation x y z w (normalised when read) and speed, raw F32, type in
//          2 bits (0 to 2), path in 1 bit
//   flag   the receiver controls the camera and this is no first update (read and ignored)
#include "game/pathCamera.h"

#include <cmath>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_DATABLOCK_V1(PathCameraData);
IMPLEMENT_CO_NETOBJECT_V1(PathCamera);

namespace
{
   const S32 TickMs = 32;
   const S32 StateBits = 3;
   const S32 KnotTypeBits = 2;
   /// The largest knot base a ghost takes: the base of a full window's last knot is an S32.
   constexpr S32 MaxKnotBase = S32_MAX - (PathCamera::MaxKnots - 1);

   /// The integer part of path index `t`, truncated toward zero; held to an S32, where the
   /// conversion of a far or no number is undefined.
   S32 wholeIndex(F32 t)
   {
      return Math::clampToInt(t, S32_MIN, S32_MAX);
   }

   void pathBadPacket()
   {
      NetConnection::setLastError("Invalid packet PathCamera::unpackUpdate()");
   }
}

PathCamera::PathCamera()
{
   mNetFlags &= ~Ghostable;
   mTypeMask |= CameraObjectType;
   MatrixF mat(true);
   mat.setPosition(Point3F(0.0f, 0.0f, 700.0f));
   SceneObject::setTransform(mat);
}

//--- life cycle --------------------------------------------------------------------------------------

bool PathCamera::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (mNodeCount == 0)
   {
      // The camera's own place is its first knot.
      mSpline.removeAll();
      const QuaternionF rotation(getTransform());
      mSpline.pushBack(
         new CameraSpline::Knot(getPosition(), rotation, 1.0f, CameraSpline::Knot::Normal, CameraSpline::Knot::Spline));
      mNodeCount = 1;
   }
   const Point3F& scale = getScale();
   mObjBox = Box3F(-scale.x, -scale.y, -scale.z, scale.x, scale.y, scale.z);
   updateWorldBox();
   return true;
}

void PathCamera::onRemove()
{
   if (Container* container = getContainer())
      container->removeObject(this);
   Parent::onRemove();
}

bool PathCamera::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<PathCameraData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

void PathCamera::onEditorEnable()
{
   mNetFlags |= Ghostable;
}

void PathCamera::onEditorDisable()
{
   mNetFlags &= ~Ghostable;
}

//--- the window of knots -----------------------------------------------------------------------------

void PathCamera::pushBack(CameraSpline::Knot* knot)
{
   if (mNodeCount == MaxKnots)
   {
      delete mSpline.removeKnot(mSpline.front());
      mNodeBase++;
   }
   else
      mNodeCount++;
   mSpline.pushBack(knot);
   if (!isGhost())
      markDirty(KnotsMask);
   if (F32(mNodeBase) > mPosition)
      movePositionTo(F32(mNodeBase));
}

void PathCamera::pushFront(CameraSpline::Knot* knot)
{
   if (mNodeCount == MaxKnots)
      delete mSpline.removeKnot(mSpline.back());
   else
      mNodeCount++;
   mNodeBase--;
   mSpline.pushFront(knot);
   if (!isGhost())
      markDirty(KnotsMask);
   if (mPosition > F32(mNodeBase + MaxKnots - 1))
      movePositionTo(F32(mNodeBase + MaxKnots - 1));
}

void PathCamera::popFront()
{
   if (mNodeCount < 2)
      return;
   // The base and the position stay, so every remaining knot's path index moves down by one and
   // the camera goes on one knot further along.
   mNodeCount--;
   delete mSpline.removeKnot(mSpline.front());
}

void PathCamera::movePositionTo(F32 t)
{
   mPosition = t;
   mDelta.time = t;
   mDelta.timeVec = 0.0f;
   if (!isGhost())
      markDirty(PositionMask);
}

//--- motion ------------------------------------------------------------------------------------------

void PathCamera::matrixAt(F32 t, MatrixF* out)
{
   CameraSpline::Knot knot;
   mSpline.value(t - F32(mNodeBase), &knot);
   knot.mRotation.setMatrix(out);
   out->setPosition(knot.mPosition);
}

void PathCamera::setPosition(F32 t)
{
   movePositionTo(getMax(getMin(t, F32(mNodeBase + mNodeCount - 1)), F32(mNodeBase)));
   MatrixF mat;
   matrixAt(mPosition, &mat);
   SceneObject::setTransform(mat);
}

void PathCamera::setTarget(F32 t)
{
   mTarget = t;
   mTargetSet = true;
   if (t > mPosition)
      mState = Forward;
   else if (t < mPosition)
      mState = Backward;
   else if (t == mPosition)
   {
      mTargetSet = false;
      mState = Stop;
   }
   if (!isGhost())
      markDirty(StateMask);
}

void PathCamera::setState(State state)
{
   mState = state;
   if (!isGhost())
      markDirty(StateMask);
}

void PathCamera::reset(F32 speed)
{
   CameraSpline::Knot* knot = new CameraSpline::Knot;
   mSpline.value(mPosition - F32(mNodeBase), knot);
   if (speed != 0.0f)
      knot->mSpeed = speed;
   mSpline.removeAll();
   mSpline.pushBack(knot);
   mNodeBase = 0;
   mNodeCount = 1;
   mPosition = 0.0f;
   mDelta.time = 0.0f;
   mDelta.timeVec = 0.0f;
   mTargetSet = false;
   mState = Forward;
   if (!isGhost())
      markDirty(StateMask);
}

void PathCamera::advance(S32 ms)
{
   const F32 start = mPosition;
   const F32 base = F32(mNodeBase);
   if (mState == Forward)
   {
      const F32 p = mSpline.advanceTime(mPosition - base, ms);
      mPosition = base + getMin(p, F32(mNodeCount - 1));
      if (mTargetSet && mPosition >= mTarget)
      {
         mPosition = mTarget;
         mTargetSet = false;
         mState = Stop;
      }
   }
   else if (mState == Backward)
   {
      const F32 p = mSpline.advanceTime(mPosition - base, -ms);
      mPosition = base + getMax(p, 0.0f);
      if (mTargetSet && mPosition <= mTarget)
      {
         mPosition = mTarget;
         mTargetSet = false;
         mState = Stop;
      }
   }
   // A knot passed: one call with the last whole index, however many went by.
   if (wholeIndex(mPosition) != wholeIndex(start))
      onNode(wholeIndex(mPosition));
   mDelta.time = mPosition;
   mDelta.timeVec = start - mPosition;
}

void PathCamera::onNode(S32 node)
{
   if (!isGhost() && mDataBlock)
      Con::executef(mDataBlock, "onNode", Con::getIntArg(S32(getId())), Con::getIntArg(node));
}

void PathCamera::processTick(const Move* move)
{
   Parent::processTick(move);
   advance(TickMs);
   MatrixF mat;
   matrixAt(mPosition, &mat);
   SceneObject::setTransform(mat);
}

void PathCamera::interpolateBetweenTicks(F32 delta)
{
   Parent::interpolateBetweenTicks(delta);
   MatrixF mat;
   matrixAt(mDelta.time + mDelta.timeVec * delta, &mat);
   SceneObject::setRenderTransform(mat);
}

void PathCamera::getCameraTransform(F32*, MatrixF* mat)
{
   getRenderEyeTransform(mat);
}

void PathCamera::renderImage(SceneState*, SceneRenderImage*)
{
   if (!missionEditorActive)
      return;
   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);
   renderWireBox(Point3F(1.0f, 1.0f, 1.0f), Point3F(0.0f, 0.0f, 0.0f));
   glPopMatrix();
}

//--- ghost update ------------------------------------------------------------------------------------

U32 PathCamera::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // Only a ghost's first update carries every bit. The first update's bit that a state or target
   // mark brings along would make the shape's part drop the news of a stopped sound or an emptied
   // image slot, and write the image flag that a registered ghost does not read (a desync).
   const bool firstUpdate = mask == 0xFFFFFFFF;
   Parent::packUpdate(conn, firstUpdate ? mask : mask & ~U32(InitialUpdateMask), stream);
   if (stream->writeFlag(mask & StateMask))
      stream->writeInt(U32(mState), StateBits);
   if (stream->writeFlag(mask & PositionMask))
      stream->write(mPosition);
   if (stream->writeFlag(mask & TargetMask) && stream->writeFlag(mTargetSet))
      stream->write(mTarget);
   if (stream->writeFlag(mask & KnotsMask))
   {
      stream->write(mNodeBase);
      stream->write(mNodeCount);
      for (S32 i = 0; i < mNodeCount; i++)
      {
         const CameraSpline::Knot* knot = mSpline.getKnot(i);
         stream->write(knot->mPosition.x);
         stream->write(knot->mPosition.y);
         stream->write(knot->mPosition.z);
         stream->write(knot->mRotation.x);
         stream->write(knot->mRotation.y);
         stream->write(knot->mRotation.z);
         stream->write(knot->mRotation.w);
         stream->write(knot->mSpeed);
         stream->writeInt(U32(knot->mType), KnotTypeBits);
         stream->writeInt(U32(knot->mPath), 1);
      }
   }
   stream->writeFlag(conn == getControllingClient() && !(mask & InitialUpdateMask));
   return 0;
}

void PathCamera::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   if (stream->readFlag())
   {
      const U32 state = stream->readInt(StateBits);
      if (state > Stop)
         return pathBadPacket();
      mState = S32(state);
   }
   if (stream->readFlag())
   {
      F32 position;
      stream->read(&position);
      mPosition = mDelta.time = position;
      mDelta.timeVec = 0.0f;
   }
   if (stream->readFlag())
   {
      mTargetSet = stream->readFlag();
      if (mTargetSet)
      {
         stream->read(&mTarget);
      }
   }
   if (stream->readFlag())
   {
      S32 base = 0, count = 0;
      stream->read(&base);
      stream->read(&count);
      // The count is checked before a knot is built.
      if (!stream->isValid() || count < 1 || count > MaxKnots || base > MaxKnotBase)
         return pathBadPacket();
      CameraSpline knots;
      for (S32 i = 0; i < count; i++)
      {
         F32 v[8];
         for (F32& value : v)
            stream->read(&value);
         const U32 type = stream->readInt(KnotTypeBits);
         const U32 path = stream->readInt(1);
         if (!stream->isValid() || type >= CameraSpline::Knot::NumTypes)
            return pathBadPacket();
         const Point3F place(v[0], v[1], v[2]);
         // A rotation of no length has no direction to normalise to.
         QuaternionF rotation(v[3], v[4], v[5], v[6]);
         const F32 norm = v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6];
         if (!(norm > 1.0e-12f) || !std::isfinite(norm))
            rotation.identity();
         else
            rotation.normalize();
         knots.pushBack(new CameraSpline::Knot(place, rotation, v[7], CameraSpline::Knot::Type(type),
                                               CameraSpline::Knot::Path(path)));
      }
      mSpline.removeAll();
      while (!knots.isEmpty())
         mSpline.pushBack(knots.removeKnot(knots.front()));
      mNodeBase = base;
      mNodeCount = count;
   }
   stream->readFlag();
   if (!stream->isValid())
      pathBadPacket();
}

//--- script methods ----------------------------------------------------------------------------------

namespace
{
   /// A knot from script: "x y z ax ay az angle", a speed, a knot type and a path kind.
   CameraSpline::Knot* scriptKnot(const char* transform, const char* speed, const char* type, const char* path)
   {
      F32 v[7] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
      Str::scan(transform, "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
      const Point3F place(v[0], v[1], v[2]);
      const QuaternionF rotation(AngAxisF(Point3F(v[3], v[4], v[5]), v[6]));
      CameraSpline::Knot::Type knotType = CameraSpline::Knot::Normal;
      if (!Str::compareNoCase(type, "Position Only"))
         knotType = CameraSpline::Knot::PositionOnly;
      else if (!Str::compareNoCase(type, "Kink"))
         knotType = CameraSpline::Knot::Kink;
      const CameraSpline::Knot::Path knotPath =
         !Str::compareNoCase(path, "Linear") ? CameraSpline::Knot::Linear : CameraSpline::Knot::Spline;
      return new CameraSpline::Knot(place, rotation, F32(Str::toFloat(speed)), knotType, knotPath);
   }
}

ConsoleMethod(PathCamera, setPosition, void, 3, 3, "PathCamera.setPosition(pos);")
{
   object->setPosition(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(PathCamera, setTarget, void, 3, 3, "PathCamera.setTarget(pos);")
{
   object->setTarget(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(PathCamera, setState, void, 3, 3, "PathCamera.setState({forward,backward,stop});")
{
   if (!Str::compareNoCase(argv[2], "forward"))
      object->setState(PathCamera::Forward);
   else if (!Str::compareNoCase(argv[2], "backward"))
      object->setState(PathCamera::Backward);
   else
      object->setState(PathCamera::Stop);
}

ConsoleMethod(PathCamera, reset, void, 2, 3, "PathCamera.reset(speed=0);")
{
   object->reset(argc >= 3 ? F32(Str::toFloat(argv[2])) : 1.0f);
}

ConsoleMethod(PathCamera, pushBack, void, 6, 6, "PathCamera.pushBack(transform,speed,type,path);")
{
   object->pushBack(scriptKnot(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, pushFront, void, 6, 6, "PathCamera.pushFront(transform,speed,type,path);")
{
   object->pushFront(scriptKnot(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, popFront, void, 2, 2, "PathCamera.popFront();")
{
   object->popFront();
}
