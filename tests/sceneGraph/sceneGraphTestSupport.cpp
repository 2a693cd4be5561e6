// The scene graph tests' environment, recording boxes and door zone manager.
#include "sceneGraphTestSupport.h"

#include "core/bitStream.h"
#include "dgl/glBinding.h"
#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

// Supplies the scene graph tests with objects that go through the real add, zone, queue and remove
// paths and leave a trace of it. A box or room is fully configured first and then registered;
// registration runs onAdd, which enters it into a scene graph, and a room registers its two zones
// at that point. A traversal finds the camera's zone, lets the room open the zones that can be
// seen, and has each visible box append its name to gQueued, while drawing appends to gDrawn. Both
// lists are global, so the fixture clears them for each test.
std::vector<std::string> gQueued;
std::vector<std::string> gDrawn;

// Boxes are registered as a network class because the scoping test sends them to a client; the
// room is a plain console class and stays on the side that made it.
IMPLEMENT_CO_NETOBJECT_V1(RecordingBox);
IMPLEMENT_CONOBJECT(DoorZoneManager);

namespace
{
   // The program's start-up order: the object system, the net strings, then the scene hooks.
   class SceneGraphEnvironment : public ObjectSystemEnvironment
   {
   public:
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         NetStringTable::create();
         installSceneGraph();
      }
      // Takes things down in the reverse order of SetUp, so the object system outlasts the net
      // strings and scene hooks set up after it.
      void TearDown() override
      {
         removeSceneGraph();
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new SceneGraphEnvironment);

   // An unnamed object gives "?", since a std::string must not be built from a null pointer.
   std::string nameOf(SceneObject* object)
   {
      return object->getName() ? object->getName() : "?";
   }
}

//--- recording box ---------------------------------------------------------------------------------

bool RecordingBox::onAdd()
{
   if (!Parent::onAdd())
      return false;
   addToScene();
   return true;
}

// Leaves the scene while the object is still fully registered, mirroring onAdd, where the parent
// goes first.
void RecordingBox::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

bool RecordingBox::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // Stored before the visibility test, so the key is recorded even for a box that is not shown.
   mLastStateKey = stateKey;
   if (!state->isObjectRendered(this))
      return false;
   gQueued.push_back(nameOf(this));
   SceneRenderImage* image = new SceneRenderImage;
   image->obj = this;
   image->isTranslucent = translucent;
   image->sortType = sortType;
   state->setImageRefPoint(this, image);
   state->insertRenderImage(image);
   // A box has no zones to lead out of, so it does not ask for the walk to go on outward as a room
   // can.
   return false;
}

void RecordingBox::renderObject(SceneState* state, SceneRenderImage*)
{
   // Recorded before the OpenGL check, so the drawing order can be tested without a GL context.
   gDrawn.push_back(nameOf(this));
   if (!OpenGL::isLoaded())
      return;
   state->setupObjectProjection(this);
   // The corners are already in world space, so no object transform is applied before drawing.
   const Box3F& box = mWorldBox;
   glDisable(GL_TEXTURE_2D);
   if (translucent)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }
   glColor4ub(color.red, color.green, color.blue, color.alpha);
   glBegin(GL_QUADS);
   glVertex3f(box.min.x, box.min.y, box.min.z);
   glVertex3f(box.max.x, box.min.y, box.min.z);
   glVertex3f(box.max.x, box.min.y, box.max.z);
   glVertex3f(box.min.x, box.min.y, box.max.z);
   glEnd();
   glDisable(GL_BLEND);
}

// Writes nine floats, the object box and then the position, whatever the mask says; rotation is
// not sent. Returning 0 leaves no state bits waiting for a later packet.
U32 RecordingBox::packUpdate(NetConnection*, U32, BitStream* stream)
{
   const Point3F pos = getPosition();
   for (F32 value : { mObjBox.min.x, mObjBox.min.y, mObjBox.min.z, mObjBox.max.x, mObjBox.max.y, mObjBox.max.z, pos.x,
                      pos.y, pos.z })
      stream->write(value);
   return 0;
}

void RecordingBox::unpackUpdate(NetConnection*, BitStream* stream)
{
   F32 v[9];
   for (F32& value : v)
      stream->read(&value);
   // The reads must match packUpdate in count and order. The box is set before the position
   // because the world extent is derived from both.
   mObjBox = Box3F(v[0], v[1], v[2], v[3], v[4], v[5]);
   setPosition(Point3F(v[6], v[7], v[8]));
}

//--- door zone manager -----------------------------------------------------------------------------

bool DoorZoneManager::onAdd()
{
   if (!Parent::onAdd())
      return false;
   addToScene();
   return true;
}

void DoorZoneManager::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

bool DoorZoneManager::onSceneAdd(SceneGraph* graph)
{
   if (!Parent::onSceneAdd(graph))
      return false;
   // The graph assigns two consecutive numbers starting at mZoneRangeStart; zoneA() and zoneB()
   // are valid only from here on.
   graph->registerZones(this, 2);
   return true;
}

void DoorZoneManager::onSceneRemove()
{
   // The zones are given back before the parent call, while the object still knows its graph.
   if (SceneGraph* graph = getSceneManager())
      graph->unregisterZones(this);
   Parent::onSceneRemove();
}

U32 DoorZoneManager::localZone(const Point3F& p) const
{
   if (!mWorldBox.isContained(p))
      return 0;
   // A point exactly on the split belongs to B, which matches the < and >= tests in
   // getOverlappingZones.
   return p.x < split() ? 1 : 2;
}

// Compares only x with the split, so it relies on being asked about objects that touch the room: a
// box far off in y would still be given a zone. The result is true when part of the object sticks
// out; sharing a face with the room still counts as inside.
bool DoorZoneManager::getOverlappingZones(SceneObject* object, U32* zones, U32* numZones)
{
   const Box3F& box = object->getWorldBox();
   *numZones = 0;
   if (box.min.x < split())
      zones[(*numZones)++] = zoneA();
   if (box.max.x >= split())
      zones[(*numZones)++] = zoneB();
   const bool inside = box.min.x >= mWorldBox.min.x && box.min.y >= mWorldBox.min.y && box.min.z >= mWorldBox.min.z &&
                       box.max.x <= mWorldBox.max.x && box.max.y <= mWorldBox.max.y && box.max.z <= mWorldBox.max.z;
   return !inside;
}

U32 DoorZoneManager::getPointZone(const Point3F& p)
{
   const U32 local = localZone(p);
   // With the range starting at 1, a point in B gives 1 + 2 - 1 = 2. Outside the room the answer
   // is 0, which is also the root's zone number.
   return local ? mZoneRangeStart + local - 1 : 0;
}

// The array is indexed by graph-wide zone numbers, and the results are OR-ed in so that a zone
// opened earlier stays open. The return value says whether the outside can be seen: true from
// outside or from A, and from B only through an open portal.
bool DoorZoneManager::scopeObject(const Point3F& rootPosition, F32, bool* zoneScopeState)
{
   const U32 local = localZone(rootPosition);
   // From outside and from A the door shows A; the portal shows the other room when open.
   const bool seesA = local != 2 || portalOpen;
   const bool seesB = local == 2 || portalOpen;
   zoneScopeState[zoneA()] = zoneScopeState[zoneA()] || seesA;
   zoneScopeState[zoneB()] = zoneScopeState[zoneB()] || seesB;
   return seesA;
}

bool DoorZoneManager::queueRenderImages(SceneState* state, U32 stateKey, U32, bool modifyBaseZone)
{
   mLastStateKey = stateKey;
   mLastState = state;
   const U32 local = localZone(state->getCameraPosition());
   const bool seesA = local != 2 || portalOpen;
   const bool seesB = local == 2 || portalOpen;
   const ZoneState& base = state->getBaseZoneState();
   for (U32 zone : { zoneA(), zoneB() })
   {
      if (!(zone == zoneA() ? seesA : seesB))
         continue;
      ZoneState& zs = state->getZoneState(zone);
      // Each visible zone gets the base zone's whole frustum and viewport, not narrowed to the
      // door or portal, so boxes inside are culled by the full view. Zones out of sight are left
      // untouched.
      for (U32 i = 0; i < 4; i++)
         zs.frustum[i] = base.frustum[i];
      zs.viewport = base.viewport;
      zs.render = true;
   }
   // As the camera's room, it hands the walk outward when the door is in view.
   return modifyBaseZone && local != 0 && seesA;
}

//--- fixture ---------------------------------------------------------------------------------------

RecordingBox* makeBox(const Box3F& box, const char* name, bool ghost, const Point3F& at)
{
   // Everything is set before registration, because onAdd enters the box into the scene at once
   // and the ghost flag decides which graph takes it. The result is null if registration fails.
   RecordingBox* object = new RecordingBox;
   object->setBox(box);
   object->setTypeMask(StaticObjectType);
   if (ghost)
      object->setGhost();
   MatrixF transform(true);
   transform.setPosition(at);
   object->setTransform(transform);
   return registerInRoot(object, name);
}

DoorZoneManager* makeRoom(const Box3F& box, const char* name, bool ghost)
{
   // No transform is set, so the box given is also the room's world box.
   DoorZoneManager* room = new DoorZoneManager;
   room->setBox(box);
   room->setTypeMask(InteriorObjectType);
   if (ghost)
      room->setGhost();
   return registerInRoot(room, name);
}

void SceneGraphTest::SetUp()
{
   Sim::init();
   createSceneGraphs();
   gQueued.clear();
   gDrawn.clear();
}

void SceneGraphTest::TearDown()
{
   // Objects are shut down first because their onRemove takes them out of a graph that must still
   // exist.
   Sim::shutdown();
   destroySceneGraphs();
}

SceneState* SceneGraphTest::makeState(const Point3F& camera, F32 farDist)
{
   MatrixF modelview(true);
   modelview.setPosition(camera);
   // Turns the camera's placement in the world into the world-to-camera transform that the state
   // expects.
   modelview.fullInverse();
   SceneGraph* graph = gClientSceneGraph;
   // Extents of 0.1 at a near distance of 0.1 give 45 degrees to each side. The caller owns the
   // state.
   return new SceneState(nullptr, graph->getNumZones(), -0.1, 0.1, -0.1, 0.1, 0.1, farDist, RectI(0, 0, 64, 64), camera,
                         modelview, graph->getFogDistanceMod(), graph->getVisibleDistanceMod(), graph->getFogColor(),
                         graph->getNumFogVolumes(), graph->getFogVolumes(), TextureHandle(),
                         SceneGraph::smVisibleDistanceMod);
}

std::vector<std::string> SceneGraphTest::traverse(const Point3F& camera)
{
   gQueued.clear();
   SceneState* state = makeState(camera, gClientSceneGraph->getVisibleDistanceMod());
   SceneObject* owner;
   U32 zone;
   gClientSceneGraph->findZone(camera, owner, zone);
   // Starts from the zone holding the camera and accepts every object type. The images go no
   // further than the state, which is deleted unrendered; the names survive because they were
   // copied into gQueued.
   gClientSceneGraph->buildSceneTree(state, owner, zone, 1, ~0u);
   delete state;
   return gQueued;
}
