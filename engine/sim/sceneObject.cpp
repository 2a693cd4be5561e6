// Scene objects: transforms and boxes, placement in a container and a scene graph, the base
// world-object operations and the ambient colour sampled under an object.
#include "sim/sceneObject.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "console/builtins/mathTypes.h"
#include "console/core/scriptFiles.h"
#include "console/core/consoleTypes.h"
#include "math/quaternionF.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Keeps a world object's placement consistent: a matrix, a scale and an object box go in, and the
// inverse, world box, sphere and their render counterparts are derived from them. setTransform is
// the centre of this; setPosition, setScale, the script methods and the inspector end there, and
// it passes a change on to zones, container and render pose. The scene graph is reached through
// one shared table of hooks, each tested before it is called, so objects also work without a
// graph. A ray test against the object box and script access to the placement complete it.
IMPLEMENT_CO_NETOBJECT_V1(SceneObject);

namespace
{
   SceneGraphHooks gSceneGraphHooks;

   const char* const kZoneManagerOnly = "Pure virtual (essentially) function called.  Should never execute this";
   const char* const kPortalManagerOnly =
      "Error, (essentially) pure virtual function called.  Any object this is called on should override this "
      "function";

   /// Only zone managers may be asked zone and portal questions: asking another object is a fault
   /// of the engine's own caller.
   void reportManagerOnly(const char* message)
   {
      AssertISV(false, message);
   }
}

// The macro list expands to one script variable per entry. The value goes through S32, so a mask
// using the top bit reads as a negative number in script.
void registerTypeMaskVariables()
{
#define KAVREL_TYPE_MASK_VARIABLE(name, bit) Con::setIntVariable("$TypeMasks::" #name, S32(bit));
   KAVREL_SCRIPT_TYPE_MASKS(KAVREL_TYPE_MASK_VARIABLE)
#undef KAVREL_TYPE_MASK_VARIABLE
}

SceneObject::SceneObject()
{
   mTypeMask = 0;
}

SceneObject::~SceneObject()
{
   // An object must not leave references behind that later queries would follow.
   removeFromScene();
   Container::Link::unlink();
}

// The table is copied, so the caller's need not outlive the call. Null puts back an empty default
// table. Client and server objects share the one table.
void SceneObject::setSceneGraphHooks(const SceneGraphHooks* hooks)
{
   gSceneGraphHooks = hooks ? *hooks : SceneGraphHooks();
}

const SceneGraphHooks& SceneObject::getSceneGraphHooks()
{
   return gSceneGraphHooks;
}

void SceneObject::declareFields()
{
   Parent::declareFields();
   addGroup("Transform");
   // Position and rotation name the same matrix; the field type picks the part. The inverse and
   // boxes are not fields: onAdd and afterInspectorApply bring them up to date.
   addField("position", TypeMatrixPosition, Offset(mObjToWorld, SceneObject), "Object world position.");
   addField("rotation", TypeMatrixRotation, Offset(mObjToWorld, SceneObject), "Object world orientation.");
   addField("scale", TypePoint3F, Offset(mObjScale, SceneObject), "Object world scale.");
   endGroup("Transform");
}

// declareFields above does not call this: a class that wants the lighting fields has to ask for
// them while declaring its own.
void SceneObject::addLightingFields()
{
   addGroup("Lighting");
   addField("receiveSunLight", TypeBool, Offset(mReceiveSunLight, SceneObject));
   addField("receiveLMLighting", TypeBool, Offset(mReceiveLMLighting, SceneObject));
   addField("useAdaptiveSelfIllumination", TypeBool, Offset(mUseAdaptiveSelfIllumination, SceneObject));
   addField("useCustomAmbientLighting", TypeBool, Offset(mUseCustomAmbientLighting, SceneObject));
   addField("customAmbientSelfIllumination", TypeBool, Offset(mCustomAmbientSelfIllumination, SceneObject));
   addField("customAmbientLighting", TypeColorF, Offset(mCustomAmbientLighting, SceneObject));
   addField("lightGroupName", TypeString, Offset(mLightGroupName, SceneObject));
   addField("useLightingOcclusion", TypeBool, Offset(mUseLightingOcclusion, SceneObject));
   endGroup("Lighting");
}

bool SceneObject::isFiniteTransform(const MatrixF& transform)
{
   for (F32 v : transform.m)
      if (!std::isfinite(v))
         return false;
   return true;
}

namespace
{
   /// Infinity times the 0s of a matrix or box gives NaN: held at the world's edge. A value that is
   /// no number stays so.
   F32 heldCoordinate(F32 v)
   {
      // Only infinities are replaced. A finite value beyond MaxWorldCoordinate passes unchanged,
      // and NaN fails the test and passes too.
      if (std::isinf(v))
         return v > 0.0f ? SceneObject::MaxWorldCoordinate : -SceneObject::MaxWorldCoordinate;
      return v;
   }
}

// NaN is cleared first because heldCoordinate lets it through. A velocity of (NaN, infinity, 5)
// becomes (0, MaxWorldCoordinate, 5).
void SceneObject::holdVelocity(Point3F& velocity)
{
   for (U32 i = 0; i < 3; i++)
   {
      // No number integrated spreads NaN through every step after it.
      if (std::isnan(velocity[i]))
         velocity[i] = 0.0f;
      velocity[i] = heldCoordinate(velocity[i]);
   }
}

bool SceneObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The matrix may have been filled through the fields, which derive nothing, so the inverse, box
   // and render pose are built here. The container is not touched: placement is addToScene's work.
   mWorldToObj = mObjToWorld;
   mWorldToObj.fullInverse();
   updateWorldBox();
   setRenderTransform(mObjToWorld);
   return true;
}

void SceneObject::afterInspectorApply()
{
   if (isGhost())
      return;
   // The edit has already written the members, so this copy equals mObjToWorld and setTransform
   // sees no turn. The container still hears of the edit, through setTransform's box comparison
   // and through the note setScale makes unconditionally.
   const MatrixF transform = mObjToWorld;
   setTransform(transform);
   const Point3F scale = mObjScale;
   setScale(scale);
}

void SceneObject::onScopeQuery(NetConnection* conn, CameraScopeQuery* query)
{
   if (!gSceneGraphHooks.scopeScene)
   {
      Parent::onScopeQuery(conn, query);
      return;
   }
   // Objects with an eye (shapes, cameras) override this with their eye transform.
   query->camera = this;
   // The object's origin stands in for an eye, and matrix column 1 is the forward axis, the same
   // one getForwardVector reports.
   const Point3F pos = mObjToWorld.getPosition();
   const Point3F forward = mObjToWorld.getColumn(1);
   for (U32 i = 0; i < 3; i++)
   {
      query->pos[i] = pos[i];
      query->orientation[i] = forward[i];
   }
   gSceneGraphHooks.scopeScene(conn, query);
}

//--- collision count ------------------------------------------------------------------------------

void SceneObject::disableCollision()
{
   // Calls nest: after two disables it takes two enables to bring the count back to zero.
   mCollisionCount++;
}

void SceneObject::enableCollision()
{
   // An enable without a matching disable is ignored. If the count stepped below zero, the next
   // disable would only bring it back to zero and have no effect.
   if (mCollisionCount)
      mCollisionCount--;
}

//--- transforms and boxes -------------------------------------------------------------------------

void SceneObject::setTransform(const MatrixF& mat)
{
   // Compared before the member is overwritten, and by bits, so even 0 against -0 counts as a
   // change.
   const bool turned = std::memcmp(&mObjToWorld, &mat, sizeof(MatrixF)) != 0;
   mObjToWorld = mat;
   fullInverseOf(mObjToWorld, mWorldToObj);
   const Box3F oldBox = mWorldBox;
   updateWorldBox();

   if (mSceneManager && mNumCurrZones && gSceneGraphHooks.zoneRemove && gSceneGraphHooks.zoneInsert)
   {
      // The zones are looked up afresh from the new world box, so this has to follow
      // updateWorldBox. An object in no zone at present is not inserted here.
      gSceneGraphHooks.zoneRemove(mSceneManager, this);
      gSceneGraphHooks.zoneInsert(mSceneManager, this);
   }
   // Every contained object follows its box into new bins, zoned or not: stale bins would hide
   // the object from queries at its new place.
   if (mContainer)
   {
      mContainer->checkBins(this);
      // A hull's working set found here, or lost here, changes with it.
      if (turned || std::memcmp(&mWorldBox, &oldBox, sizeof(Box3F)) != 0)
      {
         // Both places are noted: the old box for whoever loses the object, the new one for
         // whoever may now find it. The bit test on the matrix is needed besides the box test, as
         // a cube given a quarter turn can keep its box while its faces have moved.
         mContainer->noteCellChange(oldBox, mGlobalBounds);
         mContainer->noteCellChange(mWorldBox, mGlobalBounds);
      }
      // Whatever rested on or against it, where it was or is now, may have lost its hold.
      if (mContainer->getRestingCount() != 0 && !(mWorldBox == oldBox))
      {
         // The swept box is the union of both boxes: x from 0 to 1 moved to 4 to 5 gives 0 to 5,
         // so resting objects in between are woken as well. With nothing at rest the search is
         // skipped.
         Box3F swept = oldBox;
         swept.extend(mWorldBox.min);
         swept.extend(mWorldBox.max);
         mContainer->wakeResting(swept, this);
      }
   }

   if (isGhost())
   {
      // The colour sampled at the old place no longer holds, so it is marked stale.
      mGhostTransformCount++;
      mAmbientLighting.dirty = true;
   }
   // Every move snaps the render pose to the simulated one. A caller that wants an interpolated
   // pose must set it after this call, or it is overwritten.
   setRenderTransform(mat);
}

void SceneObject::setScale(const Point3F& scale)
{
   mObjScale = scale;
   const MatrixF transform = mObjToWorld;
   // The matrix has not changed, but the scale is part of the box memo's key, so the world box is
   // worked out anew. Zones and bins follow it as for a move.
   setTransform(transform);
   // Hulls are scaled, even where the box came out the same.
   if (mContainer)
      mContainer->noteCellChange(mWorldBox, mGlobalBounds);
   // Called once the boxes and bins fit the new scale, so an override may read them.
   onScaleChanged();
   markDirty(BIT(0));
}

// Touches the render matrix, its inverse, box and sphere alone. Bins, zones and resting objects
// stay with the simulated transform, which makes this the cheap call for drawing between steps.
void SceneObject::setRenderTransform(const MatrixF& mat)
{
   mRenderObjToWorld = mat;
   fullInverseOf(mRenderObjToWorld, mRenderWorldToObj);
   updateRenderWorldBox();
}

namespace
{
   /// A box side times its scale. Infinity times a flat 0 gives NaN, and an infinite side gives NaN
   /// through the 0s of the matrix: a flat side stays 0, an infinite one is held at the world's edge.
   /// A scale that is no number stays so.
   F32 scaledSide(F32 side, F32 scale)
   {
      if (std::isinf(scale) && side == 0.0f)
         return 0.0f;
      return heldCoordinate(side * scale);
   }

   // Scale is applied in object space, before the matrix. The sphere encloses the resulting world
   // box, not the object itself: an object box from -1 to 1 with scale (2, 1, 2) and no rotation
   // has half sides 2, 1, 2 and so a radius of 3.
   void boxAndSphere(const Box3F& objBox, const Point3F& scale, const MatrixF& transform, Box3F& box, SphereF& sphere)
   {
      for (U32 i = 0; i < 3; i++)
      {
         box.min[i] = scaledSide(objBox.min[i], scale[i]);
         box.max[i] = scaledSide(objBox.max[i], scale[i]);
      }
      transform.mul(box);
      sphere.center = box.getCenter();
      sphere.radius = (box.max - sphere.center).len();
   }
}

// Remembers one matrix and its inverse. setTransform asks for the same matrix twice, for the
// simulated and then the render pose, and the second request is answered from the memo.
void SceneObject::fullInverseOf(const MatrixF& mat, MatrixF& out)
{
   // fullInverse reads nothing but the matrix's bits: the same bits, the same inverse.
   if (mInverseMemo.valid && std::memcmp(mInverseMemo.of, mat.m, sizeof(mInverseMemo.of)) == 0)
   {
      std::memcpy(out.m, mInverseMemo.inverse, sizeof(mInverseMemo.inverse));
      return;
   }
   // The key is saved before out is written, so the memo holds the right input even if mat and out
   // are the same matrix.
   std::memcpy(mInverseMemo.of, mat.m, sizeof(mInverseMemo.of));
   out = mat;
   out.fullInverse();
   std::memcpy(mInverseMemo.inverse, out.m, sizeof(mInverseMemo.inverse));
   mInverseMemo.valid = true;
}

void SceneObject::worldBoxOf(const MatrixF& transform, Box3F& box, SphereF& sphere)
{
   // The box and sphere are worked out from the object box, the scale and the matrix alone.
   BoxMemo& memo = mBoxMemo;
   // All three inputs are compared, so a changed mObjBox or mObjScale needs no separate reset of
   // the memo. It does need a call to updateWorldBox or setTransform before the world box shows
   // it. Comparing bits also lets an input holding NaN match itself.
   if (memo.valid && std::memcmp(memo.transform, transform.m, sizeof(memo.transform)) == 0 &&
       std::memcmp(&memo.objBox, &mObjBox, sizeof(Box3F)) == 0 &&
       std::memcmp(&memo.scale, &mObjScale, sizeof(Point3F)) == 0)
   {
      box = memo.box;
      sphere = memo.sphere;
      return;
   }
   std::memcpy(memo.transform, transform.m, sizeof(memo.transform));
   memo.objBox = mObjBox;
   memo.scale = mObjScale;
   boxAndSphere(mObjBox, mObjScale, transform, box, sphere);
   memo.box = box;
   memo.sphere = sphere;
   memo.valid = true;
}

void SceneObject::updateWorldBox()
{
   worldBoxOf(mObjToWorld, mWorldBox, mWorldSphere);
}

void SceneObject::updateRenderWorldBox()
{
   worldBoxOf(mRenderObjToWorld, mRenderWorldBox, mRenderWorldSphere);
}

void SceneObject::setPosition(const Point3F& pos)
{
   // Starting from a copy keeps the rotation, and going through setTransform keeps bins and zones
   // in step, which writing the position into the member would not.
   MatrixF transform = mObjToWorld;
   transform.setPosition(pos);
   setTransform(transform);
}

//--- placement ------------------------------------------------------------------------------------

bool SceneObject::addToScene()
{
   // Ghosts belong to the client container and graph, other objects to the server's. The container
   // is joined even if there is no graph; mSceneManager is set by onSceneAdd, not here.
   const bool client = isGhost();
   Container& container = client ? gClientContainer : gServerContainer;
   container.addObject(this);
   if (gSceneGraphHooks.getSceneGraph && gSceneGraphHooks.addObjectToScene)
      if (SceneGraph* graph = gSceneGraphHooks.getSceneGraph(client))
         gSceneGraphHooks.addObjectToScene(graph, this);
   return true;
}

// Each half tests its own pointer, so an object that was never placed, or has a container but no
// graph, can pass through here, as it does from the destructor.
void SceneObject::removeFromScene()
{
   if (mSceneManager && gSceneGraphHooks.removeObjectFromScene)
      gSceneGraphHooks.removeObjectFromScene(mSceneManager, this);
   if (mContainer)
      mContainer->removeObject(this);
}

bool SceneObject::onSceneAdd(SceneGraph* graph)
{
   mSceneManager = graph;
   if (gSceneGraphHooks.zoneInsert)
      gSceneGraphHooks.zoneInsert(graph, this);
   return true;
}

void SceneObject::onSceneRemove()
{
   // The zone hook needs the graph, so the pointer is cleared last. Cleared first, the object
   // would stay listed in its zones.
   if (mSceneManager && gSceneGraphHooks.zoneRemove)
      gSceneGraphHooks.zoneRemove(mSceneManager, this);
   mSceneManager = nullptr;
}

//--- base ray test --------------------------------------------------------------------------------

bool SceneObject::castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info)
{
   // The segment is clipped against the box one axis at a time, in object space and without the
   // scale. tEnter and tExit are fractions of the way from start to end; -1 means no face has been
   // entered yet.
   F32 tEnter = -1.0f;
   F32 tExit = 1.0f;
   Point3F enterNormal(0.0f, 0.0f, 0.0f);
   for (U32 axis = 0; axis < 3; axis++)
   {
      const F32 s = start[axis];
      const F32 e = end[axis];
      const F32 lo = mObjBox.min[axis];
      const F32 hi = mObjBox.max[axis];
      F32 enter, exit;
      F32 faceSign;
      // A segment parallel to the axis's faces lands here with s equal to e. It is either rejected
      // next or lies between the faces, and then neither division runs, so there is no division by
      // zero.
      if (s >= e)
      {
         if (s < lo || e > hi)
            return false;
         // With faces at -1 and 1, a segment from 5 to -3 enters at (5 - 1) / 8 = 0.5 and leaves
         // at (5 + 1) / 8 = 0.75. It comes in through the high face, hence the positive sign.
         enter = s > hi ? (s - hi) / (s - e) : -1.0f;
         exit = e >= lo ? 1.0f : (s - lo) / (s - e);
         faceSign = 1.0f;
      }
      else
      {
         if (e < lo || s > hi)
            return false;
         enter = s < lo ? (lo - s) / (e - s) : -1.0f;
         exit = e > hi ? (hi - s) / (e - s) : 1.0f;
         faceSign = -1.0f;
      }
      // The latest entry over the three axes is the true one, and its face gives the normal. On a
      // tie, as at an exact edge, the earlier axis keeps it.
      if (enter > tEnter)
      {
         tEnter = enter;
         enterNormal.set(0.0f, 0.0f, 0.0f);
         enterNormal[axis] = faceSign;
      }
      if (exit < tExit)
         tExit = exit;
      // Entering one pair of faces at 0.6 after leaving another at 0.4 means the segment passes
      // the box by.
      if (tEnter > tExit)
         return false;
   }
   // No axis was entered from outside, so the start lies in the box or on its surface. That counts
   // as a miss, and info stays untouched.
   if (tEnter < 0.0f)
      return false;

   info->object = this;
   info->t = tEnter;
   info->material = 0;
   // The normal is turned as a direction, so the object's position does not enter into it.
   mObjToWorld.mulV(enterNormal, &info->normal);
   return true;
}

//--- zone and portal questions for zone managers --------------------------------------------------

bool SceneObject::getOverlappingZones(SceneObject*, U32*, U32* numZones)
{
   reportManagerOnly(kZoneManagerOnly);
   *numZones = 0;
   return false;
}

U32 SceneObject::getPointZone(const Point3F&)
{
   reportManagerOnly(kPortalManagerOnly);
   return 0;
}

void SceneObject::transformModelview(U32, const MatrixF&, MatrixF*)
{
   reportManagerOnly(kPortalManagerOnly);
}

void SceneObject::transformPosition(U32, Point3F&)
{
   reportManagerOnly(kPortalManagerOnly);
}

bool SceneObject::computeNewFrustum(U32, const F64*, F64, F64, const RectI&, F64*, RectI&, bool)
{
   reportManagerOnly(kPortalManagerOnly);
   // False means no frustum was computed; the output arguments have not been written.
   return false;
}

void SceneObject::openPortal(U32, SceneState*, SceneState*)
{
   reportManagerOnly(kPortalManagerOnly);
}

void SceneObject::closePortal(U32, SceneState*, SceneState*)
{
   reportManagerOnly(kPortalManagerOnly);
}

void SceneObject::getPortalPlane(U32, PlaneF*)
{
   reportManagerOnly(kPortalManagerOnly);
}

//--- script methods -------------------------------------------------------------------------------

ConsoleMethod(SceneObject, getTransform, const char*, 2, 2, "Get transform of object.")
{
   const MatrixF& mat = object->getTransform();
   const Point3F pos = mat.getPosition();
   const AngAxisF aa(mat);
   // The order is the one setTransform below reads. %g keeps six significant digits, so 1234.5678
   // comes out as 1234.57 and a round trip through script is not exact.
   return Con::formatReturn("%g %g %g %g %g %g %g", F64(pos.x), F64(pos.y), F64(pos.z), F64(aa.axis.x), F64(aa.axis.y),
                            F64(aa.axis.z), F64(aa.angle));
}

ConsoleMethod(SceneObject, getPosition, const char*, 2, 2, "Get position of object.")
{
   const Point3F pos = object->getPosition();
   return Con::formatVectorReturn(pos.x, pos.y, pos.z);
}

ConsoleMethod(SceneObject, getForwardVector, const char*, 2, 2,
              "Returns a vector indicating the direction this object is facing.")
{
   const Point3F forward = object->getTransform().getColumn(1);
   return Con::formatVectorReturn(forward.x, forward.y, forward.z);
}

ConsoleMethod(SceneObject, setTransform, void, 3, 3, "(Transform T)")
{
   // Numbers missing from the text keep the object's current ones.
   const MatrixF& current = object->getTransform();
   const Point3F pos = current.getPosition();
   const AngAxisF aa(current);
   F32 v[7] = { pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle };
   // A text of "10 20 30" fills the first three values only: the object moves there and keeps its
   // rotation.
   Str::scan(argv[2], "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
   Point3F axis(v[3], v[4], v[5]);
   F32 angle = v[6];
   // Without an axis there is no turn to make.
   if (axis.lenSquared() == 0.0f)
   {
      // The result is no rotation at all, not the object's current one.
      axis.set(0.0f, 0.0f, 1.0f);
      angle = 0.0f;
   }
   MatrixF mat;
   AngAxisF(axis, angle).setMatrix(&mat);
   mat.setPosition(Point3F(v[0], v[1], v[2]));
   object->setTransform(mat);
}

ConsoleMethod(SceneObject, getScale, const char*, 2, 2, "Get scaling as a Point3F.")
{
   const Point3F& scale = object->getScale();
   return Con::formatVectorReturn(scale.x, scale.y, scale.z);
}

ConsoleMethod(SceneObject, setScale, void, 3, 3, "(Point3F scale)")
{
   // Unlike setTransform, missing numbers become 0 rather than the current values: "2" gives the
   // scale (2, 0, 0), so script has to pass all three.
   F32 v[3] = { 0.0f, 0.0f, 0.0f };
   Str::scan(argv[2], "%g %g %g", &v[0], &v[1], &v[2]);
   object->setScale(Point3F(v[0], v[1], v[2]));
}

ConsoleMethod(SceneObject, getWorldBox, const char*, 2, 2,
              "Returns six fields, two Point3Fs, containing the min and max points of the worldbox.")
{
   const Box3F& box = object->getWorldBox();
   return Con::formatReturn("%g %g %g %g %g %g", F64(box.min.x), F64(box.min.y), F64(box.min.z), F64(box.max.x),
                            F64(box.max.y), F64(box.max.z));
}

ConsoleMethod(SceneObject, getWorldBoxCenter, const char*, 2, 2, "Returns the center of the world bounding box.")
{
   // This differs from getPosition when the object box is not centred on the origin: a box from 0
   // to 2 in height on an unrotated, unscaled object at height 10 has its centre at 11.
   const Point3F center = object->getWorldBox().getCenter();
   return Con::formatVectorReturn(center.x, center.y, center.z);
}

ConsoleMethod(SceneObject, getObjectBox, const char*, 2, 2, "Returns the bounding box relative to the object's origin.")
{
   const Box3F& box = object->getObjBox();
   return Con::formatReturn("%g %g %g %g %g %g", F64(box.min.x), F64(box.min.y), F64(box.min.z), F64(box.max.x),
                            F64(box.max.y), F64(box.max.z));
}
