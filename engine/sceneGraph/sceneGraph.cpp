// The scene graph: zone bookkeeping, ghost scoping through zones, the frame's render, the scene root and start-up.
#include "sceneGraph/sceneGraph.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/profiler.h"
#include "sceneGraph/detailManager.h"
#include "sim/netConnection.h"

// Keeps a world's objects sorted into numbered zones and uses that sorting to scope ghosts and
// draw the frame. Zone managers register ranges of zones; each zone has a head record from which
// the references of the objects in it hang, and each object chains its own references too.
// Rezoning rebuilds those links, findZone and scopeScene read them, and renderScene builds the fog
// texture and a scene state before drawing. The root must be registered first, because zone 0 and
// the first manager record are taken to be the outside.
SceneGraph* gClientSceneGraph = nullptr;
SceneGraph* gServerSceneGraph = nullptr;
SceneRoot* gClientSceneRoot = nullptr;
SceneRoot* gServerSceneRoot = nullptr;

U32 SceneGraph::smStateKey = 0;
F32 SceneGraph::smVisibleDistanceMod = 1.0f;
SceneGraph::FirstFrameFog SceneGraph::smFirstFrameFog;
bool SceneGraph::smSpecialFog = false;
bool SceneGraph::smDumpFogTexture = true;

namespace
{
   SceneEnvironmentHooks gEnvironmentHooks;

   // Marks an object that manages no zones. Zero cannot serve, since it is the root's own range
   // start.
   constexpr U32 NoZoneRange = 0xFFFFFFFF;

   bool isSceneRoot(SceneObject* object)
   {
      // The two roots (nulled when deleted) are the managers met on nearly every rezone: no cast for them.
      if (object == gServerSceneRoot || object == gClientSceneRoot)
         return true;
      return dynamic_cast<SceneRoot*>(object) != nullptr;
   }

   bool isSky(SceneObject* object)
   {
      return (object->getTypeMask() & EnvironmentObjectType) && gEnvironmentHooks.isSky &&
             gEnvironmentHooks.isSky(object);
   }
   bool isTerrain(SceneObject* object)
   {
      return (object->getTypeMask() & TerrainObjectType) != 0;
   }
   bool isDecalManager(SceneObject* object)
   {
      return (object->getTypeMask() & DecalManagerObjectType) != 0;
   }
}

void SceneGraph::setEnvironmentHooks(const SceneEnvironmentHooks* hooks)
{
   gEnvironmentHooks = hooks ? *hooks : SceneEnvironmentHooks();
}

const SceneEnvironmentHooks& SceneGraph::getEnvironmentHooks()
{
   return gEnvironmentHooks;
}

SceneGraph::SceneGraph(bool isClient) : mIsClient(isClient)
{
}

// Only the heads are freed here, as they come from new while object references come from mRefs.
// Unregistered zones have left null entries, which delete ignores.
SceneGraph::~SceneGraph()
{
   // Managers still registered leave their zone heads behind; nothing else frees them.
   for (SceneObjectRef* head : mZoneLists)
      delete head;
}

Container& SceneGraph::getContainer() const
{
   return mIsClient ? gClientContainer : gServerContainer;
}

//--- zone references -------------------------------------------------------------------------------

void SceneGraph::releaseZoneRefs(SceneObject* object)
{
   // The reference is unlinked from its zone without knowing which zone that is: the head record
   // is always the first prevInBin, so no list start needs updating. The next pointer is read
   // before the reference goes back to the pool.
   SceneObjectRef* ref = object->mZoneRefHead;
   while (ref)
   {
      SceneObjectRef* next = ref->nextInObj;
      if (ref->prevInBin)
         ref->prevInBin->nextInBin = ref->nextInBin;
      if (ref->nextInBin)
         ref->nextInBin->prevInBin = ref->prevInBin;
      mRefs.free(ref);
      ref = next;
   }
   object->mZoneRefHead = nullptr;
}

//--- objects ---------------------------------------------------------------------------------------

bool SceneGraph::addObjectToScene(SceneObject* object)
{
   // The last terrain, sky or decal manager added becomes the current one. Water objects are
   // collected instead, as there may be several.
   if (isTerrain(object))
      mCurrentTerrain = object;
   if (isSky(object))
      mCurrentSky = object;
   if (isDecalManager(object))
      mCurrentDecalManager = object;
   if (object->getTypeMask() & WaterObjectType)
      mWaterObjects.push_back(object);
   return object->onSceneAdd(this);
}

void SceneGraph::removeObjectFromScene(SceneObject* object)
{
   // An object without a scene manager is not in a scene, so a second removal does nothing. The
   // current pointers are cleared before onSceneRemove, and no earlier terrain or sky takes the
   // place of the one removed.
   if (!object->getSceneManager())
      return;
   if (mCurrentTerrain == object)
      mCurrentTerrain = nullptr;
   if (mCurrentSky == object)
      mCurrentSky = nullptr;
   if (mCurrentDecalManager == object)
      mCurrentDecalManager = nullptr;
   mWaterObjects.remove(object);
   object->onSceneRemove();
}

//--- zones -----------------------------------------------------------------------------------------

void SceneGraph::registerZones(SceneObject* manager, U32 count)
{
   AssertFatal(manager && count, "SceneGraph::registerZones: no manager or no zones");
   // Zone numbers are handed out in order: after the root has taken zone 0, a manager with 3 zones
   // gets 1 to 3 and mNumZones becomes 4. The index into mZoneLists is the zone number, so exactly
   // one head must be pushed per zone.
   const U32 first = mNumZones;
   mNumZones += count;
   mNumActiveZones += count;
   for (U32 i = 0; i < count; i++)
   {
      SceneObjectRef* head = new SceneObjectRef;
      head->object = manager;
      head->nextInBin = head->prevInBin = head->nextInObj = nullptr;
      head->zone = first + i;
      mZoneLists.push_back(head);
   }
   mZoneManagers.push_back({ manager, first, count, isSceneRoot(manager) });
   manager->mZoneRangeStart = first;
   // Objects already inside the manager's box were sorted without these zones, so they are sorted
   // again now that the heads exist.
   rezoneOverlapping(manager);
}

void SceneGraph::unregisterZones(SceneObject* manager)
{
   U32 index = 0;
   while (index < mZoneManagers.size() && mZoneManagers[index].object != manager)
      index++;
   if (index == mZoneManagers.size())
      return;

   const ZoneManager record = mZoneManagers[index];
   for (U32 zone = record.zoneRangeStart; zone < record.zoneRangeStart + record.numZones; zone++)
   {
      SceneObjectRef* head = mZoneLists[zone];
      SceneObjectRef* member = head->nextInBin;
      delete head;
      // The entry stays as null instead of being erased, since erasing would shift the numbers of
      // all later zones. For the same reason mNumZones is left alone and only the active count
      // drops.
      mZoneLists[zone] = nullptr;
      while (member)
      {
         SceneObjectRef* next = member->nextInBin;
         // Out of its object's own list; the object's count is put right by the rezone below.
         SceneObject* object = member->object;
         for (SceneObjectRef** link = &object->mZoneRefHead; *link; link = &(*link)->nextInObj)
            if (*link == member)
            {
               *link = member->nextInObj;
               break;
            }
         mRefs.free(member);
         member = next;
      }
   }
   mNumActiveZones -= record.numZones;
   mZoneManagers.erase(index);
   manager->mZoneRangeStart = NoZoneRange;
   // When the graph's own root goes, there is no outside zone left to sort objects into, so the
   // rezone is skipped. This test needs the global root pointer to be still set, which is why
   // destroySceneGraphs clears it only after the removal.
   const bool ownRoot = manager == (mIsClient ? static_cast<SceneObject*>(gClientSceneRoot)
                                              : static_cast<SceneObject*>(gServerSceneRoot));
   if (!ownRoot)
      rezoneOverlapping(manager);
}

namespace
{
   void collectObject(SceneObject* object, void* key)
   {
      static_cast<Vector<SceneObject*>*>(key)->push_back(object);
   }
}

void SceneGraph::rezoneOverlapping(SceneObject* manager)
{
   // Collected first: rezoning may move objects in the bins the query walks.
   Vector<SceneObject*> found;
   getContainer().findObjects(manager->getWorldBox(), 0xFFFFFFFF, collectObject, &found);
   for (SceneObject* object : found)
      if (object && object != manager && object->getSceneManager())
         rezoneObject(object);
}

bool SceneGraph::isZoneManager(SceneObject* object) const
{
   for (const ZoneManager& record : mZoneManagers)
      if (record.object == object)
         return true;
   return false;
}

SceneObject* SceneGraph::getZoneOwner(U32 zone) const
{
   return zone < mZoneLists.size() && mZoneLists[zone] ? mZoneLists[zone]->object : nullptr;
}

void SceneGraph::findZone(const Point3F& p, SceneObject*& owner, U32& zone)
{
   // The search starts outside, in zone 0, and works inwards. A manager is asked about the point
   // only if its first reference lies in the zone reached so far; an answer of 0 means the point
   // is in none of its zones.
   zone = 0;
   owner = mZoneManagers.empty() ? nullptr : mZoneManagers[0].object;
   for (U32 i = 1; i < mZoneManagers.size();)
   {
      SceneObject* manager = mZoneManagers[i].object;
      if (manager->mZoneRefHead && manager->mZoneRefHead->zone == zone)
      {
         const U32 inner = manager->getPointZone(p);
         if (inner != 0)
         {
            zone = inner;
            owner = manager;
            // The scan restarts because a manager registered earlier may lie inside the zone just
            // entered. With a building in zone 0 and a second one in its zone 2, the search goes
            // from 0 to 2 and then into the second one's zones. Index 0, the root, needs no
            // asking.
            i = 1;
            continue;
         }
      }
      i++;
   }
}

void SceneGraph::zoneInsert(SceneObject* object)
{
   // The object is sorted first. If it manages zones itself, the objects overlapping its new box
   // are then sorted again, as they may have come into its zones or left them.
   rezoneObject(object);
   if (object->mZoneRangeStart != NoZoneRange)
   {
      Vector<SceneObject*> found;
      getContainer().findObjects(object->getWorldBox(), 0xFFFFFFFF, collectObject, &found);
      for (SceneObject* other : found)
         if (other != object && other->getSceneManager() == this)
            rezoneObject(other);
   }
}

void SceneGraph::zoneRemove(SceneObject* object)
{
   // Only the object's membership in zones ends here; zones it manages stay registered until
   // unregisterZones.
   object->mNumCurrZones = 0;
   releaseZoneRefs(object);
}

void SceneGraph::rezoneObject(SceneObject* object)
{
   PROFILE_SCOPE("SceneGraph_rezoneObject");
   // The old references go first, so the new set is built from nothing and no zone can hold the
   // object twice from an earlier position.
   releaseZoneRefs(object);

   U32 zones[MaxObjectZones];
   U32 total = 0;
   const Box3F& box = object->getWorldBox();
   // Managers are asked from the newest to the root at index 0. Each one that answers true lets
   // the walk go on, so an object standing in a doorway can collect inner zones and the outside as
   // well; the first false ends it.
   for (S32 i = S32(mZoneManagers.size()) - 1; i >= 0; i--)
   {
      SceneObject* manager = mZoneManagers[i].object;
      if (manager == object)
         continue;
      // The root is asked without box tests, so the outside zone is available to whatever no other
      // manager has claimed completely.
      if (!mZoneManagers[i].sceneRoot)
      {
         const Box3F& mbox = manager->getWorldBox();
         if (!box.isOverlapped(mbox))
            continue;
         // An object around the whole manager is not inside any of its zones.
         if (box.min.x <= mbox.min.x && box.min.y <= mbox.min.y && box.min.z <= mbox.min.z && box.max.x >= mbox.max.x &&
             box.max.y >= mbox.max.y && box.max.z >= mbox.max.z)
            continue;
      }
      U32 found[MaxObjectZones];
      U32 count = 0;
      const bool outward = manager->getOverlappingZones(object, found, &count);
      if (count > MaxObjectZones)
         count = MaxObjectZones;
      // The zones array is filled up to its limit and the rest is dropped: with 120 collected and
      // 20 more found, only 8 are copied, giving 128.
      if (total + count > MaxObjectZones)
      {
         Con::errorf("Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible");
         count = MaxObjectZones - total;
      }
      for (U32 j = 0; j < count; j++)
         zones[total++] = found[j];
      if (!outward)
         break;
   }

   object->mNumCurrZones = total;
   for (U32 i = 0; i < total; i++)
   {
      SceneObjectRef* head = zones[i] < mZoneLists.size() ? mZoneLists[zones[i]] : nullptr;
      AssertFatal(head, "SceneGraph::rezoneObject: a manager named a zone it does not own");
      if (!head)
      {
         object->mNumCurrZones--;
         continue;
      }
      SceneObjectRef* ref = mRefs.alloc();
      ref->object = object;
      ref->zone = zones[i];
      // The reference goes in directly behind the head, which is what lets releaseZoneRefs rely on
      // prevInBin. On the object's side it goes to the front, so the last zone collected becomes
      // mZoneRefHead.
      ref->prevInBin = head;
      ref->nextInBin = head->nextInBin;
      if (head->nextInBin)
         head->nextInBin->prevInBin = ref;
      head->nextInBin = ref;
      ref->nextInObj = object->mZoneRefHead;
      object->mZoneRefHead = ref;
   }
}

//--- scoping ---------------------------------------------------------------------------------------

namespace
{
   void reportTraversalRoot(SceneObject* object)
   {
      Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d", object->getName(),
                  S32(object->mNumCurrZones));
   }
}

void SceneGraph::scopeScene(const Point3F& scopePosition, F32 scopeDistance, NetConnection* conn)
{
   AssertFatal(conn, "SceneGraph::scopeScene: no connection");
   SceneObject* owner;
   U32 zone;
   findZone(scopePosition, owner, zone);
   if (!owner)
      return;
   // Kept between queries: a scope query per client per packet need not allocate.
   static Vector<bool> flags;
   flags.setSize(mNumZones);
   for (bool& flag : flags)
      flag = false;
   // A fresh key marks what this query has handled. An object in several flagged zones is met once
   // per zone, but the key lets only the first meeting through.
   const U32 key = ++smStateKey;

   // Climbs from the innermost manager outwards. Each scopeObject call sets the flags of the zones
   // that can be seen and returns whether the view goes on into the zone around the manager; the
   // root returns false and so ends the climb.
   while (owner)
   {
      if (owner->isScopeable())
         conn->objectInScope(owner);
      owner->mLastStateKey = key;
      if (!owner->scopeObject(scopePosition, scopeDistance, flags.address()))
         break;
      if (owner->mNumCurrZones != 1)
         reportTraversalRoot(owner);
      if (!owner->mZoneRefHead)
         break;
      owner = getZoneOwner(owner->mZoneRefHead->zone);
   }

   // Managers not on the climb add their zones if the zone they stand in was flagged. They are not
   // given the key here, so the object pass below can still put them in scope as ordinary objects.
   for (U32 i = 1; i < mZoneManagers.size(); i++)
   {
      SceneObject* manager = mZoneManagers[i].object;
      if (manager->mLastStateKey != key && manager->mZoneRefHead && manager->mZoneRefHead->zone < mNumZones &&
          flags[manager->mZoneRefHead->zone])
         manager->scopeObject(scopePosition, scopeDistance, flags.address());
   }

   const F32 distanceSq = scopeDistance * scopeDistance;
   for (U32 z = 0; z < mNumZones; z++)
   {
      if (!flags[z] || !mZoneLists[z])
         continue;
      for (SceneObjectRef* ref = mZoneLists[z]->nextInBin; ref; ref = ref->nextInBin)
      {
         SceneObject* object = ref->object;
         if (object->mLastStateKey == key)
            continue;
         object->mLastStateKey = key;
         if (!object->isScopeable())
            continue;
         const SphereF& sphere = object->getWorldSphere();
         const F32 d2 = (sphere.center - scopePosition).lenSquared();
         // The squared test settles near objects without a square root. Otherwise the sphere's
         // nearest point decides: at a scope distance of 500, an object 510 away with radius 20 is
         // in scope, because 490 is below 500.
         if (d2 < distanceSq || std::sqrt(d2) - sphere.radius < scopeDistance)
            conn->objectInScope(object);
      }
   }
}

//--- fog settings ----------------------------------------------------------------------------------

void SceneGraph::setFogDistance(F32 distance)
{
   // The haze tables depend on this distance, so they are marked for rebuilding at the next fog
   // texture build.
   mFogDistance = distance;
   mFogDirty = true;
}

void SceneGraph::setVisibleDistance(F32 distance)
{
   mVisibleDistance = distance;
   mFogDirty = true;
}

void SceneGraph::setFogVolumes(U32 count, const FogVolume* volumes)
{
   // Extra volumes are dropped: of 5 passed, the first 3 are kept. The kept ones are copied, so
   // the caller's array may go away.
   if (count > MaxFogVolumes)
      count = MaxFogVolumes;
   mNumFogVolumes = count;
   for (U32 i = 0; i < count; i++)
      mFogVolumes[i] = volumes[i];
}

F32 SceneGraph::getFogDistanceMod() const
{
   return mFogDistance * smVisibleDistanceMod;
}

F32 SceneGraph::getVisibleDistanceMod() const
{
   return mVisibleDistance * smVisibleDistanceMod;
}

//--- the frame -------------------------------------------------------------------------------------

void SceneGraph::renderScene(U32 objectMask)
{
   PROFILE_SCOPE("SceneGraphRender");
   // The clamp comes before anything reads the factor, since the fog texture and the scene state
   // below both scale their distances by it. A setting of 0.3 becomes 0.5, and 1.7 becomes 1.
   if (smVisibleDistanceMod > 1.0f)
      smVisibleDistanceMod = 1.0f;
   else if (!(smVisibleDistanceMod >= 0.5f)) // not-a-number too
      smVisibleDistanceMod = 0.5f;

   // Shapes skip their fog pass in the first frame only, when the preference asks for it.
   FirstFrameFog& first = smFirstFrameFog;
   if (!first.started)
   {
      first.started = true;
      first.latched = Con::getBoolVariable("$pref::TS::skipFirstFog");
      if (first.latched && gEnvironmentHooks.setShapesSkipFog)
         gEnvironmentHooks.setShapesSkipFog(true);
   }
   else if (first.latched)
   {
      first.latched = false;
      if (gEnvironmentHooks.setShapesSkipFog)
         gEnvironmentHooks.setShapesSkipFog(false);
   }

   for (U32 i = 0; i < 4; i++)
      gGLState.triCount[i] = gGLState.primCount[i] = 0;
   gGLState.metricsSlot = 0;

   MatrixF modelview;
   dgl::getModelview(modelview);
   MatrixF inverse = modelview;
   // The inverse of the modelview takes the eye's origin back to the world, so its translation is
   // the camera position. A modelview that only moves by -10 along x gives a camera at x = 10.
   inverse.fullInverse();
   mCameraPosition = inverse.getPosition();
   F64 left, right, bottom, top, nearPlane, farPlane;
   dgl::getFrustum(&left, &right, &bottom, &top, &nearPlane, &farPlane);
   const RectI viewport = dgl::getViewport();

   TextureHandle envMap;
   if (mCurrentSky && gEnvironmentHooks.getEnvironmentTexture)
      envMap = gEnvironmentHooks.getEnvironmentTexture(mCurrentSky);

   // The state gets the scaled visible distance after the near plane, not the far plane read from
   // GL, so the view ends where the haze does.
   SceneState* state =
      new SceneState(nullptr, mNumZones, left, right, bottom, top, nearPlane, getVisibleDistanceMod(), viewport,
                     mCameraPosition, modelview, getFogDistanceMod(), getVisibleDistanceMod(), mFogColor,
                     mNumFogVolumes, mFogVolumes, envMap, smVisibleDistanceMod);
   {
      PROFILE_SCOPE("BuildFogTexture");
      // The texture is rebuilt before any image is drawn, so that renderers reading it get this
      // frame's camera height and fog.
      if (smSpecialFog)
         buildFogTextureSpecial(state);
      else
         buildFogTexture(state);
   }

   SceneObject* startOwner;
   U32 startZone;
   findZone(mCameraPosition, startOwner, startZone);
   // Without any zone manager there is no start owner; the tree is then skipped, but lights are
   // still registered and the state is still drawn.
   if (startOwner)
   {
      PROFILE_SCOPE("BuildSceneTree");
      if (gDetailManager)
         gDetailManager->beginPreRender();
      buildSceneTree(state, startOwner, startZone, 1, objectMask);
      if (gDetailManager)
         gDetailManager->endPreRender();
   }
   {
      PROFILE_SCOPE("RegisterLights");
      if (gEnvironmentHooks.registerLights)
         gEnvironmentHooks.registerLights(this, false);
   }
   {
      PROFILE_SCOPE("TraverseScene");
      traverseSceneTree(state);
   }
   delete state;
}

void SceneGraph::traverseSceneTree(SceneState* state)
{
   // Sub-states are drawn before their parent, so a view through a portal is already in the frame
   // when the images around it are drawn.
   for (SceneState* sub : state->getSubStates())
      traverseSceneTree(sub);

   SceneObject* portalOwner = state->getPortalOwner();
   if (!portalOwner)
   {
      state->renderCurrentImages();
      return;
   }
   // The viewport and projection are saved before openPortal and restored after closePortal, so
   // the portal's view does not carry over into the parent state's drawing.
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   portalOwner->openPortal(U32(state->getPortalIndex()), state, state->getParent());
   // A mirrored view reverses the winding of its triangles, so front faces are culled in place of
   // back faces until its images are drawn.
   if (state->isFlipCull())
      glCullFace(GL_FRONT);
   state->renderCurrentImages();
   if (state->isFlipCull())
      glCullFace(GL_BACK);
   portalOwner->closePortal(U32(state->getPortalIndex()), state, state->getParent());
   dgl::setViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
}

//--- the scene root --------------------------------------------------------------------------------

SceneRoot::SceneRoot()
{
   mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
   updateWorldBox();
}

bool SceneRoot::getOverlappingZones(SceneObject*, U32* zones, U32* numZones)
{
   // Every object is accepted into zone 0. The false return tells rezoneObject that nothing lies
   // further out.
   zones[0] = 0;
   *numZones = 1;
   return false;
}

bool SceneRoot::scopeObject(const Point3F&, F32, bool* zoneScopeState)
{
   zoneScopeState[0] = true;
   return false;
}

bool SceneRoot::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   mLastStateKey = stateKey;
   mLastState = state;
   // The outside zone takes the state's full base frustum and viewport, as no portal narrows it,
   // and is marked for rendering.
   ZoneState& zone = state->getZoneState(0);
   const ZoneState& base = state->getBaseZoneState();
   for (U32 i = 0; i < 4; i++)
      zone.frustum[i] = base.frustum[i];
   zone.viewport = base.viewport;
   zone.render = true;
   return false;
}

bool SceneRoot::onSceneAdd(SceneGraph* graph)
{
   mSceneManager = graph;
   graph->registerZones(this, 1);
   return true;
}

void SceneRoot::onSceneRemove()
{
   // The zones are unregistered while the manager pointer is still valid. The range start is then
   // reset here too, which also covers a root that was in no graph.
   if (mSceneManager)
      mSceneManager->unregisterZones(this);
   mZoneRangeStart = NoZoneRange;
   mSceneManager = nullptr;
}

//--- start-up --------------------------------------------------------------------------------------

namespace
{
   SceneGraph* getGraph(bool client)
   {
      return client ? gClientSceneGraph : gServerSceneGraph;
   }
   void addToGraph(SceneGraph* graph, SceneObject* object)
   {
      graph->addObjectToScene(object);
   }
   void removeFromGraph(SceneGraph* graph, SceneObject* object)
   {
      graph->removeObjectFromScene(object);
   }
   void insertIntoZones(SceneGraph* graph, SceneObject* object)
   {
      graph->zoneInsert(object);
   }
   void removeFromZones(SceneGraph* graph, SceneObject* object)
   {
      graph->zoneRemove(object);
   }
   void scopeFromCamera(NetConnection* conn, CameraScopeQuery* query)
   {
      if (!gServerSceneGraph)
         return;
      // The scaled distance is written back into the query as well as used for scoping, so the
      // caller learns the range applied. Without a server graph the query is left untouched.
      query->visibleDistance = gServerSceneGraph->getVisibleDistanceMod();
      gServerSceneGraph->scopeScene(Point3F(query->pos[0], query->pos[1], query->pos[2]), query->visibleDistance, conn);
   }
}

void installSceneGraph()
{
   SceneGraphHooks hooks;
   hooks.getSceneGraph = getGraph;
   hooks.addObjectToScene = addToGraph;
   hooks.removeObjectFromScene = removeFromGraph;
   hooks.zoneInsert = insertIntoZones;
   hooks.zoneRemove = removeFromZones;
   hooks.scopeScene = scopeFromCamera;
   SceneObject::setSceneGraphHooks(&hooks);

   // The console variables are bound to the statics themselves, so a change from script takes
   // effect at the next read.
   Con::addVariable("pref::visibleDistanceMod", TypeF32, &SceneGraph::smVisibleDistanceMod);
   Con::addVariable("specialFog", TypeBool, &SceneGraph::smSpecialFog);
   Con::addVariable("pref::TS::autoDetail", TypeF32, &DetailManager::smAutoDetail);
}

void removeSceneGraph()
{
   SceneObject::setSceneGraphHooks(nullptr);
}

void createSceneGraphs()
{
   // Each root is stored in its global before it is added, so isSceneRoot recognises it by
   // pointer. It is the first object added to its graph, which gives it zone 0 and the first
   // manager record.
   gClientSceneGraph = new SceneGraph(true);
   gClientSceneRoot = new SceneRoot;
   gClientSceneGraph->addObjectToScene(gClientSceneRoot);
   gServerSceneGraph = new SceneGraph(false);
   gServerSceneRoot = new SceneRoot;
   gServerSceneGraph->addObjectToScene(gServerSceneRoot);
   gDetailManager = new DetailManager;
}

void destroySceneGraphs()
{
   delete gDetailManager;
   gDetailManager = nullptr;
   // The order matters: roots leave their graphs while both still exist, then the roots are
   // deleted, then the graphs with their remaining zone heads.
   if (gClientSceneGraph)
      gClientSceneGraph->removeObjectFromScene(gClientSceneRoot);
   if (gServerSceneGraph)
      gServerSceneGraph->removeObjectFromScene(gServerSceneRoot);
   delete gClientSceneRoot;
   delete gServerSceneRoot;
   gClientSceneRoot = gServerSceneRoot = nullptr;
   delete gClientSceneGraph;
   delete gServerSceneGraph;
   gClientSceneGraph = gServerSceneGraph = nullptr;
}
