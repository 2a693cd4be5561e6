// The scene traversal: zone managers open the visible zones, objects in the view queue their images, mirrors get sub-states.
#include <cmath>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sgUtil.h"

namespace
{
   Point3F minOf(const Point3F& a, const Point3F& b)
   {
      return Point3F(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
   }
   Point3F maxOf(const Point3F& a, const Point3F& b)
   {
      return Point3F(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
   }

   /// One container query of a traversal.
   struct TraversalQuery
   {
      Point3F corners[4]; ///< far corners in world space: left-top, left-bottom, right-top, right-bottom
      Point3F camera;
      // Zero until buildSceneTree sets it, and the callback drops objects at or beyond this
      // distance, so a query run too early would find nothing but objects with global bounds.
      F32 farDistSq = 0.0f;
      Box3F box;
      Vector<SceneObject*> results;
      PlaneF planes[5]; ///< left, top, right, bottom, far
      SceneState* state = nullptr;

      // Reads the frustum from the base zone state, so the state must hold the frustum of the
      // whole view when this runs.
      void setup(SceneState* inState)
      {
         state = inState;
         SGUtil::getFarCorners(state->getBaseZoneState().frustum, state->getNearPlane(), state->getFarPlane(),
                               state->getModelview(), corners);
         camera = state->getCameraPosition();
         // Starting from the camera makes the box enclose the whole view pyramid, from the eye to
         // the far rectangle.
         box = Box3F(camera, camera);
         for (const Point3F& corner : corners)
         {
            box.min = minOf(box.min, corner);
            box.max = maxOf(box.max, corner);
         }
         SGUtil::buildClipPlanes(planes, camera, corners[0], corners[1], corners[2], corners[3]);
      }

      void testObject(SceneObject* object)
      {
         if (object->isGlobalBounds() || SceneState::isBoxInsidePlanes(object, planes))
            results.push_back(object);
      }
   };

   // The key is the TraversalQuery given to findObjects. The tests run from distance through fog
   // to the planes, and objects with global bounds skip the first two.
   void traversalQueryCallback(SceneObject* object, void* key)
   {
      TraversalQuery* query = static_cast<TraversalQuery*>(key);
      if (!object->isGlobalBounds())
      {
         const Box3F& box = object->getWorldBox();
         // Clamping the camera to the box gives the box's nearest point. With the camera at x = 0
         // and a box from 3 to 8 that is x = 3; a camera inside the box gives itself and a
         // distance of 0.
         const Point3F nearest = minOf(maxOf(query->camera, box.min), box.max);
         const F32 d2 = (nearest - query->camera).lenSquared();
         if (d2 >= query->farDistSq)
            return;
         if (!query->state->isBoxFogVisible(std::sqrt(d2), box.max.z, box.min.z))
            return;
      }
      query->testObject(object);
   }

   /// Whether the point of the terrain's object space lies below the terrain surface.
   bool terrainHeightAt(SceneObject* terrain, const Point3F& p, F32& height)
   {
      const SceneEnvironmentHooks& hooks = SceneGraph::getEnvironmentHooks();
      // The result tells whether a height was found, not how it compares with p.z; callers compare
      // it themselves. Without a hook the height stays unwritten.
      return hooks.getTerrainHeight && hooks.getTerrainHeight(terrain, Point2F(p.x, p.y), &height);
   }

   bool terrainRayHits(SceneObject* terrain, const Point3F& a, const Point3F& b)
   {
      RayInfo info;
      return terrain->castRay(a, b, &info);
   }
}

/// True when the terrain hides the object's top face from the camera.
bool terrainOccludesObject(SceneObject* terrain, SceneObject* object, const Point3F& worldCamera)
{
   if (object->isGlobalBounds())
      return false;
   // Rays and height lookups below work in the terrain's object space, so the camera and the
   // corners are moved there first.
   const MatrixF& toTerrain = terrain->getWorldToObj();
   Point3F camera;
   toTerrain.mulP(worldCamera, &camera);
   F32 height;
   // From below the surface the slices used below prove nothing, so the object counts as visible.
   if (terrainHeightAt(terrain, camera, height) && height > camera.z)
      return false;
   const Box3F& objBox = object->getObjBox();
   // The smaller side decides: a 90 by 40 object is still tested, a 90 by 90 one is not.
   if (std::fmin(objBox.len_x(), objBox.len_y()) > 85.0f)
      return false;

   const Box3F& box = object->getWorldBox();
   Point3F corners[4] = {
      Point3F(box.min.x, box.min.y, box.max.z),
      Point3F(box.min.x, box.max.y, box.max.z),
      Point3F(box.max.x, box.min.y, box.max.z),
      Point3F(box.max.x, box.max.y, box.max.z),
   };
   for (Point3F& corner : corners)
      toTerrain.mulP(corner);
   const Point3F& a = corners[0];
   const Point3F& b = corners[1];
   const Point3F& c = corners[2];
   const Point3F& d = corners[3];
   // Each pass cuts the sight lines to the four top corners at a fraction of their length; for a
   // corner 100 units away the cuts lie at 75, 50 and 25. One fraction that passes all the tests
   // is enough to hide the object.
   for (F32 f : { 0.75f, 0.5f, 0.25f })
   {
      const Point3F p1 = camera + (a - camera) * f;
      const Point3F p2 = camera + (d - camera) * f;
      if (terrainRayHits(terrain, p1, p2))
         continue;
      // With no hit between p1 and p2, a buried p1 means that the whole diagonal is underground.
      if (!terrainHeightAt(terrain, p1, height) || !(height > p1.z))
         continue;
      const Point3F p3 = camera + (b - camera) * f;
      const Point3F p4 = camera + (c - camera) * f;
      if (terrainRayHits(terrain, p3, p4))
         continue;
      // The buried slice hides the object only if the surface also lies between the camera and
      // that slice.
      if (terrainRayHits(terrain, camera, (p3 + p4) * 0.5f))
         return true;
   }
   return false;
}

// Climbs from the start zone outward through the enclosing zone owners, queries the container for
// objects in view, traverses them, then calls itself for each transform portal with a sub-state of
// its own.
void SceneGraph::buildSceneTree(SceneState* state, SceneObject* startOwner, U32 startZone, U32 depth, U32 objectMask)
{
   AssertFatal(state && startOwner, "SceneGraph::buildSceneTree: no state or start");
   const U32 key = ++smStateKey;
   // The climb hands the state to zone managers, which may change the base zone. It is put back
   // before query.setup reads the frustum from it.
   const ZoneState savedBase = state->getBaseZoneState();

   SceneObject* owner = startOwner;
   U32 zone = startZone;
   // A true result asks for the zone outside this owner to be opened too. The climb ends at the
   // first false result or at an owner that has no outer zone.
   while (owner->queueRenderImages(state, key, zone, true))
   {
      if (owner->mNumCurrZones != 1)
         Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d", owner->getName(),
                     S32(owner->mNumCurrZones));
      SceneObject* outer = owner->mZoneRefHead ? getZoneOwner(owner->mZoneRefHead->zone) : nullptr;
      if (!outer)
         break;
      zone = owner->mZoneRefHead->zone;
      owner = outer;
   }
   state->getBaseZoneState() = savedBase;

   TraversalQuery query;
   query.setup(state);
   const F32 farDist = mVisibleDistance * smVisibleDistanceMod;
   query.farDistSq = farDist * farDist;
   Box3F queryBox = query.box;
   // The search is limited to the owner where the climb stopped, plus a margin. A view from -50 to
   // 60 in an owner from 0 to 100 gives 0 to 60, then -5 to 65.
   const Box3F& ownerBox = owner->getWorldBox();
   queryBox.min = maxOf(queryBox.min, ownerBox.min);
   queryBox.max = minOf(queryBox.max, ownerBox.max);
   queryBox.min -= Point3F(5.0f, 5.0f, 5.0f);
   queryBox.max += Point3F(5.0f, 5.0f, 5.0f);
   gClientContainer.findObjects(queryBox, objectMask, traversalQueryCallback, &query);

   // All marks are cleared before any object is traversed, because traverseObject can reach a
   // manager that stands later in the list.
   for (SceneObject* object : query.results)
      object->mTraversalState = 0;
   for (SceneObject* object : query.results)
      if (object->mTraversalState == 0)
         traverseObject(object, state, key);

   // At the depth limit the objects are still queued, but portals are no longer followed, which
   // ends the recursion for mirrors that face each other.
   if (depth >= MaxTraversalDepth)
      return;
   for (const SceneState::TransformPortal& portal : state->getTransformPortals())
   {
      Point3F camera = state->getCameraPosition();
      portal.owner->transformPosition(portal.portalIndex, camera);
      MatrixF modelview, newModelview;
      // Takes the matrix from GL, so the caller must have loaded this state's modelview; the
      // nested call below relies on the loadMatrix before it.
      dgl::getModelview(modelview);
      portal.owner->transformModelview(portal.portalIndex, modelview, &newModelview);

      const ZoneState& zoneState = state->getZoneState(portal.zone);
      F64 frustum[4];
      RectI viewport;
      if (!portal.owner->computeNewFrustum(portal.portalIndex, zoneState.frustum, state->getNearPlane(),
                                           state->getFarPlane(), zoneState.viewport, frustum, viewport,
                                           state->isFlipCull()))
         continue;
      SceneState* sub =
         new SceneState(state, mNumZones, frustum[0], frustum[1], frustum[2], frustum[3], state->getNearPlane(),
                        state->getFarPlane(), viewport, camera, newModelview, mFogDistance, mVisibleDistance, mFogColor,
                        mNumFogVolumes, mFogVolumes, state->getEnvironmentMap(), smVisibleDistanceMod);
      // Two reflections cancel out: a flipping portal seen in a flipped view gives an unflipped
      // sub-state.
      sub->setFlipCull(portal.flip != state->isFlipCull());
      sub->setPortal(portal.owner, S32(portal.portalIndex));
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      dgl::loadMatrix(newModelview);
      SceneObject* subOwner;
      U32 subZone;
      findZone(portal.startPoint, subOwner, subZone);
      if (subOwner)
         buildSceneTree(sub, subOwner, subZone, depth + 1, objectMask);
      // The matrix mode is selected again so that the pop matches the push, whatever mode the
      // nested traversal left.
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
      state->getSubStates().push_back(sub);
   }
}

// Queues the managers of the object's zones before the object itself. The traversal state is 0 for
// unvisited, 1 while its managers are being visited and 2 when done.
void SceneGraph::traverseObject(SceneObject* object, SceneState* state, U32 key)
{
   if (!object->mZoneRefHead)
   {
      object->mTraversalState = 2;
      return;
   }
   // Marked before the recursion, so two managers that lie in each other's zones do not call each
   // other forever.
   object->mTraversalState = 1;
   bool outsideOnly = true;
   for (SceneObjectRef* ref = object->mZoneRefHead; ref; ref = ref->nextInObj)
   {
      outsideOnly = outsideOnly && ref->zone == 0;
      SceneObject* manager = getZoneOwner(ref->zone);
      if (manager && manager != object && manager->mTraversalState == 0)
         traverseObject(manager, state, key);
   }
   object->mTraversalState = 2;

   // Terrain can hide only objects that lie in zone 0 alone; one reference to another zone skips
   // the test. A hidden object keeps state 2 and is not tried again.
   if (mCurrentTerrain && object->getWorldBox().min.x > -100000.0f && !object->isGlobalBounds() && outsideOnly &&
       terrainOccludesObject(mCurrentTerrain, object, state->getCameraPosition()))
      return;
   object->queueRenderImages(state, key, 0xFFFFFFFF, false);
}
