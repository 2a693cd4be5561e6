// Helpers of the scene graph tests: started graphs, boxes that record what the traversal asks of them, and a zone manager with a door.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/objects/simSet.h"
#include "sceneGraph/sceneGraph.h"

/// Every name a RecordingBox queued or drew, in order.
extern std::vector<std::string> gQueued;
extern std::vector<std::string> gDrawn;

/// A box that queues one image (opaque unless given a sort type) when the state shows it, and
/// records its name when asked to queue and to draw.
class RecordingBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   DECLARE_CONOBJECT(RecordingBox);
   RecordingBox() { mNetFlags |= Ghostable; }

   bool onAdd() override;
   void onRemove() override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   void setBox(const Box3F& box) { mObjBox = box; }
   void setTypeMask(U32 mask) { mTypeMask = mask; }
   void setGhost() { mNetFlags |= IsGhost; }
   void setGlobalBounds(bool global) { mGlobalBounds = global; }

   bool translucent = false;
   U32 sortType = SceneRenderImage::SortNormal;
   /// Draws a filled quad of this colour over its box's face toward -y (pixel tests).
   ColorI color = ColorI(255, 255, 255, 255);
};

/// A room manager of two zones side by side along x, split at the middle of its box: zone A
/// (low x) has a door to the outside; a portal between A and B is open or shut.
class DoorZoneManager : public SceneObject
{
   typedef SceneObject Parent;

public:
   DECLARE_CONOBJECT(DoorZoneManager);
   bool onAdd() override;
   void onRemove() override;
   bool onSceneAdd(SceneGraph* graph) override;
   void onSceneRemove() override;
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override;
   U32 getPointZone(const Point3F& p) override;
   bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;

   void setBox(const Box3F& box) { mObjBox = box; }
   void setTypeMask(U32 mask) { mTypeMask = mask; }
   void setGhost() { mNetFlags |= IsGhost; }
   U32 zoneA() const { return mZoneRangeStart; }
   U32 zoneB() const { return mZoneRangeStart + 1; }

   bool portalOpen = false;

private:
   /// 1 for zone A, 2 for zone B, 0 outside the box.
   U32 localZone(const Point3F& p) const;
   F32 split() const { return mWorldBox.getCenter().x; }
};

/// Registers an object in the root group (deleted with the object system).
template <class T> T* registerInRoot(T* object, const char* name = nullptr)
{
   if (!(name ? object->registerObjectWithName(name) : object->registerObject()))
   {
      delete object;
      return nullptr;
   }
   Sim::getRootGroup()->addObject(object);
   return object;
}

RecordingBox* makeBox(const Box3F& box, const char* name, bool ghost = true, const Point3F& at = Point3F(0, 0, 0));
DoorZoneManager* makeRoom(const Box3F& box, const char* name, bool ghost = true);

/// The object system with both scene graphs and their roots, per test.
class SceneGraphTest : public ::testing::Test
{
protected:
   void SetUp() override;
   void TearDown() override;

   /// A state of the client graph seen from `camera` looking along +y, 90 degrees wide, near
   /// 0.1, far `farDist`.
   SceneState* makeState(const Point3F& camera, F32 farDist = 500.0f);
   /// The traversal of a new state from the camera's zone; the names queued.
   std::vector<std::string> traverse(const Point3F& camera);
};
