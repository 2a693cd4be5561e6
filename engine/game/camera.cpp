// The observer camera: free flight and orbiting under moves, eye placement, control state and ghost update.
//
// Control state (Camera::writeControlState), after ShapeBase's:
//   position      three raw F32 (also the stream's compression point)
//   pitch, yaw    raw F32 each
//   mode          3 bits: 2 Fly, 3 OrbitObject, 4 OrbitPoint
//   orbit modes   minimum, maximum, current distance: raw F32 each
//   OrbitObject   flag observing own client object; the orbit object's ghost index (12 bits)
//   OrbitPoint    the point, compressed against the position (scale 0.01)
//
// Ghost update (Camera::packUpdate), after ShapeBase's:
//   flag   this is the controlling client and not a first update: nothing more
//   flag   PositionMask: position x, y, z, pitch, yaw as raw F32
#include "game/camera.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "platform/platformString.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sim/netConnection.h"

// Moves an observer camera each tick and places the view each frame. Moves enter through
// processTick, which either advances a free-flying position or turns the camera about an orbit
// point and pulls the eye back. On ghosts it records the tick's end state and motion in mDelta,
// which interpolateBetweenTicks blends for rendering. Mode, orbit object, process order and delete
// notification belong together, so changes of target go through releaseOrbitObject before a new
// object is registered. The network readers must consume fields in exactly the order the writers
// emit them, and both readers reset the interpolation state.
IMPLEMENT_CO_DATABLOCK_V1(CameraData);
IMPLEMENT_CO_NETOBJECT_V1(Camera);

namespace
{
   // One value serves every camera in the process, server objects and ghosts alike. Since
   // processTick uses it on both sides, a client process holding another value predicts different
   // flight positions from the server's.
   F32 gCameraMovementSpeed = 40.0f;
   const F32 TickSec = 0.032f;
   const S32 ModeBits = 3;

   /// Rz(yaw) x Rx(pitch): the forward axis is (sin yaw cos pitch, cos yaw cos pitch, -sin pitch).
   MatrixF cameraMatrix(const Point3F& position, const Point3F& rotation)
   {
      // Positive pitch looks down. With pitch 0 and yaw 90 degrees, sz is 1 and cz is 0, so column
      // 1, the forward axis, is (1, 0, 0). rotation.y is not used.
      const F32 sx = std::sin(rotation.x), cx = std::cos(rotation.x);
      const F32 sz = std::sin(rotation.z), cz = std::cos(rotation.z);
      MatrixF m(true);
      m.setRow(0, Point3F(cz, sz * cx, sz * sx));
      m.setRow(1, Point3F(-sz, cz * cx, cz * sx));
      m.setRow(2, Point3F(0.0f, -sx, cx));
      m.setColumn(3, position);
      return m;
   }

   /// The pitch and yaw of a matrix's forward axis; roll is dropped.
   Point3F cameraAngles(const MatrixF& m)
   {
      const Point3F f = m.getColumn(1);
      // Inverts cameraMatrix: f.z is -sin(pitch), and the horizontal length is cos(pitch) for
      // pitches within 90 degrees of level. That length is never negative, so the resulting pitch
      // stays in that range. For a forward axis of (1, 0, 0) the yaw is -atan2(-1, 0), or 90
      // degrees.
      return Point3F(-std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y)), 0.0f, -std::atan2(-f.x, f.y));
   }
}

Camera::Camera()
{
   mNetFlags &= ~Ghostable;
   mTypeMask |= CameraObjectType;
   // The same starting point as mDelta.pos, so a frame interpolated before the first tick does not
   // jump elsewhere.
   mObjToWorld.setColumn(3, Point3F(0.0f, 0.0f, 100.0f));
   mRenderObjToWorld = mObjToWorld;
}

Camera::~Camera()
{
   mOrbitObject = nullptr;
}

void Camera::consoleInit()
{
   Con::addVariable("Camera::movementSpeed", TypeF32, &gCameraMovementSpeed);
}

//--- life cycle --------------------------------------------------------------------------------------

bool Camera::onAdd()
{
   if (!Parent::onAdd())
      return false;
   const Point3F& scale = getScale();
   // The scale serves as half extents: a scale of 1 gives a box 2 units wide. It has to be set
   // before the world box is derived from it.
   mObjBox = Box3F(-scale.x, -scale.y, -scale.z, scale.x, scale.y, scale.z);
   updateWorldBox();
   (isGhost() ? gClientContainer : gServerContainer).addObject(this);
   return true;
}

void Camera::onRemove()
{
   if (Container* container = getContainer())
      container->removeObject(this);
   Parent::onRemove();
}

void Camera::onWatchedObjectDeleted(SimObject* object)
{
   Parent::onWatchedObjectDeleted(object);
   // Notifications about other objects end here. For the orbit object the mode falls back to
   // OrbitPoint, and mOrbitPoint keeps its last value, so the camera goes on circling the place
   // where the object was.
   if (object != mOrbitObject.get())
      return;
   mOrbitObject = nullptr;
   if (mMode == OrbitObject)
      mMode = OrbitPoint;
}

void Camera::onEditorEnable()
{
   mNetFlags |= Ghostable;
}

void Camera::onEditorDisable()
{
   mNetFlags &= ~Ghostable;
}

void Camera::renderImage(SceneState*, SceneRenderImage*)
{
   // In play a camera draws nothing; in the editor its box, which is its object box.
   if (!missionEditorActive)
      return;
   glPushMatrix();
   dgl::multMatrix(getTransform());
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);
   renderWireBox(Point3F(1.0f, 1.0f, 1.0f), Point3F(0.0f, 0.0f, 0.0f));
   glPopMatrix();
}

//--- placement ---------------------------------------------------------------------------------------

void Camera::setPosition(const Point3F& position, const Point3F& rotation)
{
   // Calls the base class explicitly: the camera's own setTransform comes back to this method and
   // would recurse without end. The angles are stored as given rather than extracted from the
   // matrix again.
   SceneObject::setTransform(cameraMatrix(position, rotation));
   mRot = rotation;
}

void Camera::setRenderPosition(const Point3F& position, const Point3F& rotation)
{
   // mRot is left alone, so drawing an in-between frame cannot disturb the angles the next tick
   // starts from.
   SceneObject::setRenderTransform(cameraMatrix(position, rotation));
}

void Camera::setTransform(const MatrixF& mat)
{
   setPosition(mat.getPosition(), cameraAngles(mat));
}

void Camera::setRenderTransform(const MatrixF& mat)
{
   setRenderPosition(mat.getPosition(), cameraAngles(mat));
}

void Camera::releaseOrbitObject()
{
   // Undoes the processAfter and deleteNotify registrations, which needs the old pointer, so call
   // this before assigning a new target. The mode is not changed here; that is left to the caller.
   if (GameBase* old = mOrbitObject.get())
   {
      clearProcessAfter();
      clearNotify(old);
   }
   mOrbitObject = nullptr;
}

void Camera::setFlyMode()
{
   mMode = Fly;
   releaseOrbitObject();
}

void Camera::setOrbitMode(GameBase* object, const Point3F& position, const AngAxisF& rotation, F32 minDistance,
                          F32 maxDistance, F32 curDistance, bool ownClientObject)
{
   mObservingClientObject = ownClientObject;
   releaseOrbitObject();
   mOrbitObject = object;
   // A camera orbiting itself would tick after itself and watch its own deletion.
   if (object && object != this)
   {
      processAfter(object);
      deleteNotify(object);
      // With a usable object the position argument is ignored. It counts only in the other branch,
      // for a null object or the camera itself.
      mOrbitPoint = object->getWorldBox().getCenter();
      mMode = OrbitObject;
   }
   else
   {
      mOrbitObject = nullptr;
      mMode = OrbitPoint;
      mOrbitPoint = position;
   }
   // The angle-axis rotation goes through a quaternion and a matrix to Euler angles, of which
   // cameraMatrix uses x and z. The camera is put on the orbit point itself; the pull-back comes
   // with the next tick or frame.
   QuaternionF q(rotation);
   MatrixF m(true);
   q.setMatrix(&m);
   const Euler3F angles = m.toEuler();
   setPosition(mOrbitPoint, angles.toPoint3F());
   mMinOrbitDist = minDistance;
   mMaxOrbitDist = maxDistance;
   mCurOrbitDist = curDistance;
}

void Camera::updateOrbitPoint()
{
   if (mMode != OrbitObject)
      return;
   GameBase* object = mOrbitObject.get();
   if (!object)
      return;
   // A shape is followed at its rendered eye, other objects at the centre of their world box. If
   // the object is gone, the return above keeps the last point.
   if (ShapeBase* shape = dynamic_cast<ShapeBase*>(object))
   {
      MatrixF eye;
      shape->getRenderEyeTransform(&eye);
      mOrbitPoint = eye.getPosition();
   }
   else
      mOrbitPoint = object->getWorldBox().getCenter();
}

void Camera::placeOrbitEye(F32 fraction, MatrixF* mat)
{
   if (fraction == 0.0f)
      return;
   // The range between the limits sets the pull-back: a minimum of 2 and a maximum of 10 give 8
   // units at fraction 1.
   const F32 distance = (mMaxOrbitDist - mMinOrbitDist) * fraction;
   // An endless or no-number pull-back would put the eye at no number: it stays at the orbit point.
   if (!std::isfinite(distance))
      return;
   const Point3F dir = mat->getColumn(1);
   // The ray starts at the render position, so callers must first place the camera on the orbit
   // point, as both processTick and interpolateBetweenTicks do.
   const Point3F start = getRenderPosition();
   GameBase* orbit = mOrbitObject.get();
   // The orbit point usually lies within the object, so its collision, and the camera's, is off
   // during the cast. Any return added between here and the end must turn both on again.
   if (orbit)
      orbit->disableCollision();
   disableCollision();

   Container& container = isGhost() ? gClientContainer : gServerContainer;
   RayInfo info;
   Point3F end = start - dir * distance;
   // The ray reaches past the wanted distance, 20 units for a pull-back of 8, because a surface
   // beyond the eye can still matter: at a grazing angle the clearance subtracted below grows to
   // several units.
   if (container.castRay(start, start - dir * (2.5f * distance), OrbitRayMask, &info))
   {
      // The ray runs along -dir, so a surface facing the start has a positive d. At 0.01 or less
      // the division below is skipped and the eye keeps the full distance.
      const F32 d = mDot(dir, info.normal);
      if (d > 0.01f)
      {
         // Dividing by d turns a clearance of 0.05 along the normal into a length along the ray. A
         // hit 5 units back gives 4.95 head on (d = 1) and 4.9 at d = 0.5. The clamp then keeps
         // the result between the orbit point and the full distance: a hit 0.02 back gives 0.
         F32 c = mDot(start - info.point, dir) - (1.0f / d) * 0.05f;
         c = getMax(0.0f, getMin(distance, c));
         end = start - dir * c;
      }
   }
   mat->setColumn(3, end);
   enableCollision();
   if (orbit)
      orbit->enableCollision();
}

//--- tick and interpolation --------------------------------------------------------------------------

void Camera::processTick(const Move* move)
{
   Parent::processTick(move);
   if (move)
   {
      if (missionEditorActive && mMode != Fly)
         setFlyMode();

      // Yaw is wrapped before startRot is taken, so the 2 pi jump never enters rotVec; otherwise
      // the interpolated view would spin a whole turn. A yaw of 3.3 becomes about -2.98. The
      // move's yaw is added afterwards, so mRot.z may pass pi until the next tick.
      if (mRot.z > M_PI_F)
         mRot.z -= 2.0f * M_PI_F;
      if (mRot.z < -M_PI_F)
         mRot.z += 2.0f * M_PI_F;

      const Point3F startRot = mRot;
      const Point3F startPos = getPosition();
      mDelta.rotVec = mRot;
      mDelta.posVec = startPos;

      mRot.x = getMax(-MaxPitch, getMin(MaxPitch, mRot.x + move->pitch));
      mRot.z += move->yaw;

      Point3F pos;
      if (mMode == OrbitObject || mMode == OrbitPoint)
      {
         updateOrbitPoint();
         setPosition(mOrbitPoint, mRot);
         MatrixF eye = getTransform();
         placeOrbitEye(1.0f, &eye);
         // The base call moves only the transform to the pulled-back eye; the camera's own
         // setTransform would derive mRot from the matrix again.
         SceneObject::setTransform(eye);
         pos = mOrbitPoint;
      }
      else
      {
         // A full move covers 40 * 0.032 = 1.28 units per tick, or 2.56 with either trigger held;
         // holding both does not double it again.
         const F32 scale = gCameraMovementSpeed * (move->trigger[0] || move->trigger[1] ? 2.0f : 1.0f) * TickSec;
         // These axes are from before this tick's turn, since the new mRot reaches the transform
         // only in setPosition below. Flight therefore follows the heading the tick began with.
         const MatrixF& m = getTransform();
         pos = startPos + m.getColumn(0) * (move->x * scale) + m.getColumn(1) * (move->y * scale) +
               m.getColumn(2) * (move->z * scale);
         setPosition(pos, mRot);
      }

      if (isGhost())
      {
         mDelta.pos = pos;
         mDelta.rot = mRot;
         // Stored as start minus end, so a delta of 1 gives the start of the tick and 0 its end.
         // Moving x from 10 to 11.28 stores -1.28, and a delta of 0.25 draws 10.96.
         mDelta.posVec = startPos - pos;
         mDelta.rotVec = startRot - mRot;
      }
      if (!isGhost())
         markDirty(PositionMask);
   }
   if (getControllingClient() && getContainer())
      updateContainer();
}

void Camera::interpolateBetweenTicks(F32 delta)
{
   Parent::interpolateBetweenTicks(delta);
   const Point3F rot = mDelta.rot + mDelta.rotVec * delta;
   if (mMode == OrbitObject || mMode == OrbitPoint)
   {
      // While orbiting, only the rotation is interpolated; the centre is fetched anew each frame,
      // so it follows the object's rendered motion rather than mDelta.pos.
      updateOrbitPoint();
      setRenderPosition(mOrbitPoint, rot);
      // Handed the render transform, the view sits at the pulled-back eye.
      MatrixF eye = getRenderTransform();
      placeOrbitEye(1.0f, &eye);
      SceneObject::setRenderTransform(eye);
      return;
   }
   setRenderPosition(mDelta.pos + mDelta.posVec * delta, rot);
}

//--- views through the orbit object ------------------------------------------------------------------

ShapeBase* Camera::viewThroughObject() const
{
   ShapeBase* shape = dynamic_cast<ShapeBase*>(mOrbitObject.get());
   // No mode check is needed, because mOrbitObject is set only while orbiting an object. A null
   // pointer passes through the cast as null, and callers then use the camera's own view.
   return shape && shape->getShapeDataBlock() && shape->getShapeDataBlock()->observeThroughObject ? shape : nullptr;
}

void Camera::getCameraTransform(F32* pos, MatrixF* mat)
{
   if (ShapeBase* through = viewThroughObject())
      through->getCameraTransform(pos, mat);
   else
      getRenderEyeTransform(mat);
}

F32 Camera::getCameraFov() const
{
   const ShapeBase* through = viewThroughObject();
   return through ? through->getCameraFov() : Parent::getCameraFov();
}

F32 Camera::getDefaultCameraFov() const
{
   const ShapeBase* through = viewThroughObject();
   return through ? through->getDefaultCameraFov() : Parent::getDefaultCameraFov();
}

void Camera::setCameraFov(F32 fov)
{
   if (ShapeBase* through = viewThroughObject())
      through->setCameraFov(fov);
   else
      Parent::setCameraFov(fov);
}

bool Camera::isValidCameraFov(F32 fov) const
{
   const ShapeBase* through = viewThroughObject();
   return through ? through->isValidCameraFov(fov) : Parent::isValidCameraFov(fov);
}

F32 Camera::getDamageFlash() const
{
   // Only the server's object passes on the target's flash, and unlike the field of view it does
   // so without asking observeThroughObject. A ghost reports its own value.
   if (mMode == OrbitObject && !isGhost())
      if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject.get()))
         return shape->getDamageFlash();
   return Parent::getDamageFlash();
}

F32 Camera::getWhiteOut() const
{
   if (mMode == OrbitObject && !isGhost())
      if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject.get()))
         return shape->getWhiteOut();
   return Parent::getWhiteOut();
}

//--- control state -----------------------------------------------------------------------------------

void Camera::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   const Point3F pos = getPosition();
   stream->setCompressionPoint(pos);
   stream->write(pos.x);
   stream->write(pos.y);
   stream->write(pos.z);
   stream->write(mRot.x);
   stream->write(mRot.z);

   // The fallback works on local copies, so the camera itself stays in OrbitObject mode and a
   // later write can name the object once it has a ghost index.
   U32 mode = mMode;
   Point3F point = mOrbitPoint;
   S32 ghostIndex = -1;
   if (mMode == OrbitObject)
   {
      GameBase* object = mOrbitObject.get();
      ghostIndex = object ? conn->getGhostIndex(object) : -1;
      if (ghostIndex == -1)
      {
         // Without a ghost of it the client orbits where it is.
         mode = OrbitPoint;
         if (object)
            point = object->getWorldBox().getCenter();
      }
   }
   stream->writeInt(mode, ModeBits);
   if (mode == OrbitObject || mode == OrbitPoint)
   {
      stream->write(mMinOrbitDist);
      stream->write(mMaxOrbitDist);
      stream->write(mCurOrbitDist);
   }
   if (mode == OrbitObject)
   {
      stream->writeFlag(mObservingClientObject);
      stream->writeInt(U32(ghostIndex), NetConnection::GhostIdBitSize);
   }
   else if (mode == OrbitPoint)
      stream->writeCompressedPoint(point);
}

void Camera::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   Point3F pos, rot(0.0f, 0.0f, 0.0f);
   stream->read(&pos.x);
   stream->read(&pos.y);
   stream->read(&pos.z);
   stream->setCompressionPoint(pos);
   stream->read(&rot.x);
   stream->read(&rot.z);
   const U32 mode = stream->readInt(ModeBits);
   // Three bits can carry 0 to 7, so 0, 1, 5, 6 and 7 are refused here before they are cast to
   // CameraMode.
   if (mode < Fly || mode > CameraLastMode)
   {
      NetConnection::setLastError("Invalid packet Camera::readControlState()");
      return;
   }
   mMode = CameraMode(mode);
   mObservingClientObject = false;

   GameBase* object = nullptr;
   if (mode == OrbitObject || mode == OrbitPoint)
   {
      F32 d[3];
      stream->read(&d[0]);
      stream->read(&d[1]);
      stream->read(&d[2]);
      mMinOrbitDist = d[0];
      mMaxOrbitDist = d[1];
      mCurOrbitDist = d[2];
   }
   if (mode == OrbitObject)
   {
      mObservingClientObject = stream->readFlag();
      const S32 index = S32(stream->readInt(NetConnection::GhostIdBitSize));
      // A failed read or an unresolved index gives null. The mode then stays OrbitObject without a
      // target, and updateOrbitPoint leaves the orbit point as it is.
      object = stream->isValid() ? dynamic_cast<GameBase*>(conn->resolveGhost(index)) : nullptr;
   }
   else if (mode == OrbitPoint)
   {
      Point3F point;
      stream->readCompressedPoint(&point);
      mOrbitPoint = point;
   }
   // An unchanged target is skipped, so repeated control states do not register it again. In the
   // other modes object is null, which releases a former target.
   if (object != mOrbitObject.get())
   {
      releaseOrbitObject();
      mOrbitObject = object;
      // As in setOrbitMode: never itself.
      if (object && object != this)
      {
         processAfter(object);
         deleteNotify(object);
      }
      else
         mOrbitObject = nullptr;
   }
   setPosition(pos, rot);
   mDelta.pos = pos;
   mDelta.rot = rot;
   // With zero vectors, interpolation holds the received state at any delta instead of replaying
   // the previous tick's motion from the new position.
   mDelta.posVec.set(0.0f, 0.0f, 0.0f);
   mDelta.rotVec.set(0.0f, 0.0f, 0.0f);
}

//--- ghost update ------------------------------------------------------------------------------------

U32 Camera::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   Parent::packUpdate(conn, mask, stream);
   // The controlling client receives its placement through the control state, so a ghost update
   // would only compete with its prediction. The first update is exempt and may carry the
   // position.
   if (stream->writeFlag(conn == getControllingClient() && !(mask & InitialUpdateMask)))
      return 0;
   if (stream->writeFlag(mask & PositionMask))
   {
      const Point3F pos = getPosition();
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      stream->write(mRot.x);
      stream->write(mRot.z);
   }
   return 0;
}

void Camera::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   // The error test comes first, so no flag is read after a failed parent read. The flag here is
   // the controlling-client one; when set, nothing follows it.
   if (NetConnection::getLastError()[0] || stream->readFlag())
      return;
   if (!stream->readFlag())
      return;
   Point3F pos, rot(0.0f, 0.0f, 0.0f);
   stream->read(&pos.x);
   stream->read(&pos.y);
   stream->read(&pos.z);
   stream->read(&rot.x);
   stream->read(&rot.z);
   setPosition(pos, rot);
   mDelta.pos = pos;
   mDelta.rot = rot;
   mDelta.posVec.set(0.0f, 0.0f, 0.0f);
   mDelta.rotVec.set(0.0f, 0.0f, 0.0f);
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(Camera, getPosition, const char*, 2, 2,
              "()Get the position of the camera.\n\n@returns A string of form \"x y z\".")
{
   const Point3F pos = object->getPosition();
   return Con::formatVector(Con::getReturnBuffer(100), pos.x, pos.y, pos.z);
}

ConsoleMethod(Camera, setOrbitMode, void, 7, 8,
              "(GameBase orbitObject, transform mat, float minDistance, float maxDistance, float curDistance, bool "
              "ownClientObject)Set the camera to orbit around some given object.\n\n@param   orbitObject  Object we "
              "want to orbit.\n@param   mat          A set of fields: posX posY posZ aaX aaY aaZ aaTheta\n@param   "
              "minDistance  Minimum distance to keep from object.\n@param   maxDistance  Maximum distance to keep "
              "from object.\n@param   curDistance  Distance to set initially from object.\n@param   ownClientObj "
              "Are we observing an object owned by us?")
{
   GameBase* orbit = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   if (!orbit)
   {
      Con::warnf("Cannot orbit non-existing object.");
      object->setFlyMode();
      return;
   }
   // Numbers missing from the text are the identity's.
   F32 v[7] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
   // A partial text is accepted: "1 2 3" sets the position and leaves the axis (0, 0, 1) with
   // angle 0, which is no rotation.
   Str::scan(argv[3], "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
   auto number = [](const char* text) { return F32(Str::toFloat(text)); };
   // argv[7] exists only when argc is 8; without it the own-object flag is false.
   object->setOrbitMode(orbit, Point3F(v[0], v[1], v[2]), AngAxisF(Point3F(v[3], v[4], v[5]), v[6]), number(argv[4]),
                        number(argv[5]), number(argv[6]), argc == 8 && Str::toBool(argv[7]));
}

ConsoleMethod(Camera, setFlyMode, void, 2, 2, "()Set the camera to be able to fly freely.")
{
   object->setFlyMode();
}
