// Scene objects: transforms and boxes, placement in a container and a scene graph, the base
// world-object operations and the ambient colour sampled under an object.
#include "sim/sceneObject.h"

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "platform/conOutput.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"

IMPLEMENT_CO_NETOBJECT_V1(SceneObject);

bool SceneObject::smAmbientQuery = false;

namespace
{
   SceneGraphHooks gSceneGraphHooks;
   AmbientLightingHooks gAmbientHooks;

   const char* const kZoneManagerOnly = "Pure virtual (essentially) function called.  Should never execute this";
   const char* const kPortalManagerOnly =
      "Error, (essentially) pure virtual function called.  Any object this is called on should override this "
      "function";

   /// Only zone managers may be asked zone and portal questions; a fault of the caller, reported
   /// without ending the program.
   void reportManagerOnly(const char* message, const char* operation)
   {
      Con::errorf("engine/sim/sceneObject: %s (%s)", message, operation);
   }
}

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
   AssertFatal(!mBinRefHead, "SceneObject destroyed while still in the bins of a container");
   Container::Link::unlink();
}

void SceneObject::setSceneGraphHooks(const SceneGraphHooks* hooks)
{
   gSceneGraphHooks = hooks ? *hooks : SceneGraphHooks();
}

void SceneObject::setAmbientLightingHooks(const AmbientLightingHooks* hooks)
{
   gAmbientHooks = hooks ? *hooks : AmbientLightingHooks();
}

void SceneObject::declareFields()
{
   Parent::declareFields();
   addGroup("Transform");
   addField("position", TypeMatrixPosition, Offset(mObjToWorld, SceneObject), "Object world position.");
   addField("rotation", TypeMatrixRotation, Offset(mObjToWorld, SceneObject), "Object world orientation.");
   addField("scale", TypePoint3F, Offset(mObjScale, SceneObject), "Object world scale.");
   endGroup("Transform");
}

bool SceneObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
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
   const MatrixF transform = mObjToWorld;
   setTransform(transform);
   const Point3F scale = mObjScale;
   setScale(scale);
}

//--- collision count ------------------------------------------------------------------------------

void SceneObject::disableCollision()
{
   mCollisionCount++;
}

void SceneObject::enableCollision()
{
   if (mCollisionCount)
      mCollisionCount--;
}

//--- transforms and boxes -------------------------------------------------------------------------

void SceneObject::setTransform(const MatrixF& mat)
{
   mObjToWorld = mat;
   mWorldToObj = mat;
   mWorldToObj.fullInverse();
   updateWorldBox();

   if (mSceneManager && mNumCurrZones && gSceneGraphHooks.zoneRemove && gSceneGraphHooks.zoneInsert)
   {
      gSceneGraphHooks.zoneRemove(mSceneManager, this);
      gSceneGraphHooks.zoneInsert(mSceneManager, this);
   }
   // Every contained object follows its box into new bins, zoned or not: stale bins would hide
   // the object from queries at its new place.
   if (mContainer)
      mContainer->checkBins(this);

   if (isGhost())
   {
      mGhostTransformCount++;
      mAmbientLighting.dirty = true;
   }
   setRenderTransform(mat);
}

void SceneObject::setScale(const Point3F& scale)
{
   mObjScale = scale;
   const MatrixF transform = mObjToWorld;
   setTransform(transform);
   onScaleChanged();
   markDirty(BIT(0));
}

void SceneObject::setRenderTransform(const MatrixF& mat)
{
   mRenderObjToWorld = mat;
   mRenderWorldToObj = mat;
   mRenderWorldToObj.fullInverse();
   updateRenderWorldBox();
}

namespace
{
   void boxAndSphere(const Box3F& objBox, const Point3F& scale, const MatrixF& transform, Box3F& box, SphereF& sphere)
   {
      box.min.set(objBox.min.x * scale.x, objBox.min.y * scale.y, objBox.min.z * scale.z);
      box.max.set(objBox.max.x * scale.x, objBox.max.y * scale.y, objBox.max.z * scale.z);
      transform.mul(box);
      sphere.center = box.getCenter();
      sphere.radius = (box.max - sphere.center).len();
   }
}

void SceneObject::updateWorldBox()
{
   boxAndSphere(mObjBox, mObjScale, mObjToWorld, mWorldBox, mWorldSphere);
}

void SceneObject::updateRenderWorldBox()
{
   boxAndSphere(mObjBox, mObjScale, mRenderObjToWorld, mRenderWorldBox, mRenderWorldSphere);
}

void SceneObject::setPosition(const Point3F& pos)
{
   MatrixF transform = mObjToWorld;
   transform.setPosition(pos);
   setTransform(transform);
}

//--- placement ------------------------------------------------------------------------------------

bool SceneObject::addToScene()
{
   const bool client = isGhost();
   Container& container = client ? gClientContainer : gServerContainer;
   container.addObject(this);
   if (gSceneGraphHooks.getSceneGraph && gSceneGraphHooks.addObjectToScene)
      if (SceneGraph* graph = gSceneGraphHooks.getSceneGraph(client))
         gSceneGraphHooks.addObjectToScene(graph, this);
   return true;
}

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
   if (mSceneManager && gSceneGraphHooks.zoneRemove)
      gSceneGraphHooks.zoneRemove(mSceneManager, this);
   mSceneManager = nullptr;
}

//--- base ray test --------------------------------------------------------------------------------

bool SceneObject::castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info)
{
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
      if (s >= e)
      {
         if (s < lo || e > hi)
            return false;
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
      if (enter > tEnter)
      {
         tEnter = enter;
         enterNormal.set(0.0f, 0.0f, 0.0f);
         enterNormal[axis] = faceSign;
      }
      if (exit < tExit)
         tExit = exit;
      if (tEnter > tExit)
         return false;
   }
   if (tEnter < 0.0f)
      return false;

   info->object = this;
   info->t = tEnter;
   info->material = 0;
   mObjToWorld.mulV(enterNormal, &info->normal);
   return true;
}

//--- zone and portal questions for zone managers --------------------------------------------------

bool SceneObject::getOverlappingZones(SceneObject*, U32*, U32* numZones)
{
   reportManagerOnly(kZoneManagerOnly, "getOverlappingZones");
   *numZones = 0;
   return false;
}

U32 SceneObject::getPointZone(const Point3F&)
{
   reportManagerOnly(kPortalManagerOnly, "getPointZone");
   return 0;
}

void SceneObject::transformModelview(U32, const MatrixF&, MatrixF*)
{
   reportManagerOnly(kPortalManagerOnly, "transformModelview");
}

void SceneObject::transformPosition(U32, Point3F&)
{
   reportManagerOnly(kPortalManagerOnly, "transformPosition");
}

bool SceneObject::computeNewFrustum(U32, const F64*, F64, F64, const RectI&, F64*, RectI&, bool)
{
   reportManagerOnly(kPortalManagerOnly, "computeNewFrustum");
   return false;
}

void SceneObject::openPortal(U32, SceneState*, SceneState*)
{
   reportManagerOnly(kPortalManagerOnly, "openPortal");
}

void SceneObject::closePortal(U32, SceneState*, SceneState*)
{
   reportManagerOnly(kPortalManagerOnly, "closePortal");
}

void SceneObject::getPortalPlane(U32, PlaneF*)
{
   reportManagerOnly(kPortalManagerOnly, "getPortalPlane");
}

//--- ambient colour -------------------------------------------------------------------------------

bool SceneObject::getLightingAmbientColor(ColorF* color)
{
   PROFILE_SCOPE("GetLightingAmbientColor");
   // Filled in with the lighting sampling.
   *color = mAmbientLighting.last;
   return true;
}

void SceneObject::sampleAmbientColor()
{
}

void SceneObject::collectLightGhostIndices(NetConnection*)
{
   mLightGhostIndices.clear();
}
