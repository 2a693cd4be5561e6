// The containers' collision hooks: poly-list emptiness, swept volumes and box-emptiness lists.
#include "collision/containerCollision.h"

#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "sim/container.h"

namespace
{
   /// Shared by both containers: their queries never nest.
   struct SharedLists
   {
      // Rebuilt by beginSweep whenever the caller passes no polyhedron.
      Polyhedron unitBox;
      ExtrudedPolyList extruded;
      EarlyOutPolyList boxEmpty;
   };
   // Allocated on install and freed on removal; the sweep and box-empty hooks need it non-null.
   SharedLists* gLists = nullptr;

   bool isPolyListEmpty(AbstractPolyList* list)
   {
      return list->isEmpty();
   }

   Box3F polyhedronBounds(const Polyhedron& polyhedron, F32 start)
   {
      // Starts inverted so that the first point sets both corners: with start 1e9, min is 1e9 and
      // max is -1e9. Coordinates must lie within -start to start, and without points the box stays
      // inverted.
      Box3F box(start, start, start, -start, -start, -start);
      for (const Point3F& p : polyhedron.pointList)
         box.extend(p);
      return box;
   }

   AbstractPolyList* beginSweep(const Polyhedron* polyhedron, const Box3F& box, const Point3F& start,
                                const Point3F& delta, const Point3F& velocity, CollisionList* list)
   {
      if (!polyhedron)
      {
         // The unit box moved onto the box at the start: corners start + the box's corners.
         MatrixF at(true);
         at.setPosition(start);
         gLists->unitBox.buildBox(at, box);
         polyhedron = &gLists->unitBox;
      }
      ExtrudedPolyList& extruded = gLists->extruded;
      extruded.extrude(*polyhedron, delta);
      extruded.setVelocity(velocity);
      extruded.setCollisionList(list);
      return &extruded;
   }

   void endSweep(CollisionList*)
   {
      // The argument is not needed, since beginSweep already gave the extruded list its collision
      // list.
      gLists->extruded.clampCollisionTime();
   }

   AbstractPolyList* beginBoxEmptyList(const Box3F& box)
   {
      EarlyOutPolyList& list = gLists->boxEmpty;
      // The list is shared between queries, so the last one's polygons and planes are dropped
      // first.
      list.clear();
      list.mPlaneList.clear();
      // Each plane faces out of the box through its min or max corner: for a box from 0 to 2, a
      // point at x = 3 is at distance 1 from the +x plane.
      list.mPlaneList.push_back(PlaneF(box.min, VectorF(-1, 0, 0)));
      list.mPlaneList.push_back(PlaneF(box.max, VectorF(0, 1, 0)));
      list.mPlaneList.push_back(PlaneF(box.max, VectorF(1, 0, 0)));
      list.mPlaneList.push_back(PlaneF(box.min, VectorF(0, -1, 0)));
      list.mPlaneList.push_back(PlaneF(box.min, VectorF(0, 0, -1)));
      list.mPlaneList.push_back(PlaneF(box.max, VectorF(0, 0, 1)));
      return &list;
   }

   void endBoxEmptyList(AbstractPolyList*)
   {
   }
}

void installContainerCollision()
{
   // A repeated install keeps the lists it already has.
   if (!gLists)
      gLists = new SharedLists;
   ContainerCollisionHooks hooks;
   hooks.isPolyListEmpty = isPolyListEmpty;
   hooks.polyhedronBounds = polyhedronBounds;
   hooks.beginSweep = beginSweep;
   hooks.endSweep = endSweep;
   hooks.beginBoxEmptyList = beginBoxEmptyList;
   hooks.endBoxEmptyList = endBoxEmptyList;
   Container::setCollisionHooks(&hooks);
}

void removeContainerCollision()
{
   // The hooks go before the lists they dereference; the null afterwards lets a later install
   // allocate new ones.
   Container::setCollisionHooks(nullptr);
   delete gLists;
   gLists = nullptr;
}
