// The container's polygon queries and sweeps, its radius search, and the script functions that
// query the server container.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/sceneObject.h"

namespace
{
   /// The default poly-list callback: the object adds its polygons within the query's box.
   struct PolyListQuery
   {
      AbstractPolyList* list;
      // The polygons are wanted inside this box, which can be smaller than the box that was used
      // to find the objects.
      Box3F box;
      SphereF sphere;
   };

   // The key must point to a PolyListQuery, which is what findOrFill passes along with this
   // callback.
   void fillObjectPolyList(SceneObject* object, void* key)
   {
      // Polygons scaled by an infinite side are no numbers: the contacts would be NaN.
      if (SceneObject::isEndlessScale(object->getScale()))
         return;
      PolyListQuery* query = static_cast<PolyListQuery*>(key);
      object->fillPolyList(query->list, query->box, query->sphere);
   }

   // The sphere encloses the whole box, because its radius is half the diagonal. A box from (0, 0,
   // 0) to (2, 4, 4) has its center at (1, 2, 2) and gets radius 3.
   SphereF sphereAround(const Box3F& box)
   {
      const Point3F center = box.getCenter();
      return SphereF(center, (box.max - center).len());
   }

   /// Squared distance from the point to the box, 0 inside.
   F32 distanceSquaredToBox(const Point3F& p, const Box3F& box)
   {
      // An axis adds to the sum only where the point lies outside the box's range on that axis.
      // For the point (5, 0, 0) and a box from -1 to 1 on all axes, x adds 4 * 4 and the others
      // nothing, so the result is 16.
      F32 sum = 0.0f;
      for (U32 i = 0; i < 3; i++)
      {
         F32 d = 0.0f;
         if (p[i] < box.min[i])
            d = box.min[i] - p[i];
         else if (p[i] > box.max[i])
            d = p[i] - box.max[i];
         sum += d * d;
      }
      return sum;
   }

   // The key must be a Vector of object pointers. Objects are only gathered here, and
   // initRadiusSearch tests and sorts them once the walk is over.
   void collectObject(SceneObject* object, void* key)
   {
      static_cast<Vector<SceneObject*>*>(key)->push_back(object);
   }
}

// The objects are looked up with queryBox, and fillBox limits the polygons they are asked for. A
// caller's callback replaces the default one completely: it receives the caller's own key, and
// neither the list nor fillBox reaches it from here.
void Container::findOrFill(const Box3F& queryBox, const Box3F& fillBox, U32 mask, AbstractPolyList* list,
                           FindCallback callback, void* key)
{
   if (callback)
   {
      findObjects(queryBox, mask, callback, key);
      return;
   }
   // The query lives on this stack frame, so the key is valid only until findObjects returns.
   PolyListQuery query = { list, fillBox, sphereAround(fillBox) };
   findObjects(queryBox, mask, fillObjectPolyList, &query);
}

// Both hooks are called without a test, so a caller has to check beginSweep and endSweep first, as
// collideBox and collidePolyhedron do. A null polyhedron means that the box itself is swept.
bool Container::sweep(const Polyhedron* polyhedron, const Box3F& box, const Point3F& start, const Point3F& delta,
                      const Point3F& velocity, const Box3F& queryBox, const Box3F& fillBox, U32 mask,
                      CollisionList* list, FindCallback callback, void* key)
{
   // The contacts go to the caller's list, while the objects add their polygons to the separate
   // list that beginSweep returns. The count is therefore read only after endSweep has closed the
   // sweep.
   AbstractPolyList* extruded = smCollisionHooks.beginSweep(polyhedron, box, start, delta, velocity, list);
   findOrFill(queryBox, fillBox, mask, extruded, callback, key);
   smCollisionHooks.endSweep(list);
   return list->count != 0;
}

// The result is true when the list holds polygons after the query. The question is put to the
// whole list, so a caller who wants an answer for this box alone must pass an empty one.
bool Container::fillPolyList(const Box3F& box, U32 mask, AbstractPolyList* list, FindCallback callback, void* key)
{
   AssertFatal(list, "Container::fillPolyList: no list");
   findOrFill(box, box, mask, list, callback, key);
   // Without the collision library nothing can have added a polygon.
   return smCollisionHooks.isPolyListEmpty ? !smCollisionHooks.isPolyListEmpty(list) : false;
}

// The box is relative to the moving point, not in world coordinates, since start and end are added
// to it below.
bool Container::collideBox(const Box3F& box, const Point3F& start, const Point3F& end, const Point3F& velocity,
                           U32 mask, CollisionList* list, FindCallback callback, void* key, const Box3F* extra)
{
   AssertFatal(list, "Container::collideBox: no list");
   const Point3F delta = end - start;
   // A sweep that goes nowhere reports no contact and leaves the list untouched.
   if (std::fabs(delta.x) + std::fabs(delta.y) + std::fabs(delta.z) == 0.0f)
      return false;
   if (!smCollisionHooks.beginSweep || !smCollisionHooks.endSweep)
      return false;

   // The bounds of the two end points, widened by the box, cover the whole path. A box from -1 to
   // 1 moved from (0, 0, 0) to (10, 0, 0) gives (-1, -1, -1) to (11, 1, 1).
   Box3F swept;
   swept.min.set(getMin(start.x, end.x), getMin(start.y, end.y), getMin(start.z, end.z));
   swept.max.set(getMax(start.x, end.x), getMax(start.y, end.y), getMax(start.z, end.z));
   swept.min += box.min;
   swept.max += box.max;
   // The extra margin widens just the search for objects. Polygons are still asked for within the
   // swept box, so that one is passed on unchanged as the fill box.
   Box3F queryBox = swept;
   if (extra)
   {
      queryBox.min += extra->min;
      queryBox.max += extra->max;
   }
   return sweep(nullptr, box, start, delta, velocity, queryBox, swept, mask, list, callback, key);
}

// Unlike collideBox, this does not return early when start equals end, so a polyhedron at rest is
// still run through the sweep.
bool Container::collidePolyhedron(const Polyhedron& polyhedron, const Point3F& start, const Point3F& end,
                                  const Point3F& velocity, U32 mask, CollisionList* list, FindCallback callback,
                                  void* key)
{
   AssertFatal(list, "Container::collidePolyhedron: no list");
   if (!smCollisionHooks.beginSweep || !smCollisionHooks.endSweep || !smCollisionHooks.polyhedronBounds)
      return false;
   const Point3F delta = end - start;
   Box3F queryBox = smCollisionHooks.polyhedronBounds(polyhedron, 1e10f);
   // The bounds grow only towards the side the move goes to. A delta of (5, -2, 0) lowers min.y by
   // 2 and raises max.x by 5. The start point is not added, so the polyhedron must already be
   // placed at the start.
   queryBox.min += Point3F(getMin(delta.x, 0.0f), getMin(delta.y, 0.0f), getMin(delta.z, 0.0f));
   queryBox.max += Point3F(getMax(delta.x, 0.0f), getMax(delta.y, 0.0f), getMax(delta.z, 0.0f));
   return sweep(&polyhedron, queryBox, start, delta, velocity, queryBox, queryBox, mask, list, callback, key);
}

// What counts is polygons, not bounding boxes: an object that is found but adds no polygon, such
// as one with an endless scale, leaves the box empty.
bool Container::isBoxEmpty(const Box3F& box, U32 mask)
{
   const ContainerCollisionHooks& hooks = smCollisionHooks;
   // Without the collision library no object can put a polygon into the box.
   if (!hooks.beginBoxEmptyList || !hooks.endBoxEmptyList || !hooks.isPolyListEmpty)
      return true;
   // The list comes from the hook and has to be handed back through endBoxEmptyList, so the answer
   // is stored first and returned after that.
   AbstractPolyList* list = hooks.beginBoxEmptyList(box);
   const bool empty = !fillPolyList(box, mask, list);
   hooks.endBoxEmptyList(list);
   return empty;
}

//--- radius search --------------------------------------------------------------------------------

void Container::cleanupSearchVectors()
{
   mSearchList.clear();
   // Position -1 stands before the first result, so the first containerSearchNext moves to index
   // 0.
   mCurrSearchPos = -1;
}

// The results stay in the container until the next search, and starting one discards the previous
// results and position. Two searches on one container therefore cannot be interleaved.
void Container::initRadiusSearch(const Point3F& center, F32 radius, U32 mask)
{
   cleanupSearchVectors();
   mSearchReferencePoint = center;

   Vector<SceneObject*> found;
   // The cube around the sphere gives the candidates, and the distance test below removes those
   // near its corners.
   const Box3F box(center.x - radius, center.y - radius, center.z - radius, center.x + radius, center.y + radius,
                   center.z + radius);
   findObjects(box, mask, collectObject, &found);

   const F32 radiusSquared = radius * radius;
   // With radius 5, a box whose nearest point is offset by (4, 4, 0) lies within the cube but has
   // squared distance 32, not below 25, and is dropped. Objects with global bounds skip the test.
   // The others are kept by their nearest point but sorted by their box center, so a large object
   // that reaches close to the center can still come late.
   for (SceneObject* object : found)
      if (object->isGlobalBounds() || distanceSquaredToBox(center, object->getWorldBox()) < radiusSquared)
         mSearchList.push_back(SimObjectPtr<SceneObject>(object));

   // Nearest first; the collection order (the bin walk's) breaks ties.
   auto distance = [&center](const SimObjectPtr<SceneObject>& p)
   { return p.isNull() ? 0.0f : (p->getWorldBox().getCenter() - center).len(); };
   std::stable_sort(mSearchList.begin(), mSearchList.end(),
                    [&](const SimObjectPtr<SceneObject>& a, const SimObjectPtr<SceneObject>& b)
                    { return distance(a) < distance(b); });
}

// Returns the id of the next object that still exists, or 0 at the end. The list holds object
// pointers that can turn null between calls, so such entries are stepped over.
S32 Container::containerSearchNext()
{
   const S32 count = S32(mSearchList.size());
   if (mCurrSearchPos >= count)
      return 0;
   while (++mCurrSearchPos < count)
      if (!mSearchList[mCurrSearchPos].isNull())
         return S32(mSearchList[mCurrSearchPos]->getId());
   // Parking the position at the count makes further calls return 0 until a new search begins.
   mCurrSearchPos = count;
   return 0;
}

// Gives 0 when there is no current object: before the first containerSearchNext, after the end, or
// when the object is gone. Otherwise the distance uses the present world box, so it can differ
// from the one used for sorting if the object has moved.
F32 Container::containerSearchCurrDist()
{
   if (mCurrSearchPos < 0 || mCurrSearchPos >= S32(mSearchList.size()) || mSearchList[mCurrSearchPos].isNull())
      return 0.0f;
   return (mSearchList[mCurrSearchPos]->getWorldBox().getCenter() - mSearchReferencePoint).len();
}

F32 Container::containerSearchCurrRadiusDist()
{
   if (mCurrSearchPos < 0 || mCurrSearchPos >= S32(mSearchList.size()) || mSearchList[mCurrSearchPos].isNull())
      return 0.0f;
   const Box3F& box = mSearchList[mCurrSearchPos]->getWorldBox();
   const F32 extent = getMin(getMin(box.len_x(), box.len_y()), box.len_z());
   const F32 distance = containerSearchCurrDist() - extent;
   return distance < 0.0f ? 0.0f : distance;
}

//--- script functions -----------------------------------------------------------------------------

namespace
{
   /// "x y z" read as sscanf reads it: words after the third and text after a number are not
   /// read, and a component the text lacks is 0. Non-finite components need no refusal: the
   /// container walks every bin for them and a ray without real ends crosses nothing.
   Point3F readPoint(const char* text)
   {
      // The components start at 0 because the scan writes only those it can read.
      Point3F point(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &point.x, &point.y, &point.z);
      return point;
   }

   /// A type mask, read as every integer argument is: decimal only (-1 selects every type).
   U32 parseMask(const char* text)
   {
      return U32(Str::toInt(text));
   }
}

ConsoleFunctionGroupBegin(Containers, "Functions for ray casting and spatial queries.\n\n"
                                      "@note These only work server-side.");

// The result is true when the box is empty and false when something was found in it.
ConsoleFunction(containerBoxEmpty, bool, 4, 6,
                "(bitset mask, Point3F center, float xRadius, float yRadius, float zRadius)"
                "See if any objects of given types are present in box of given extent.\n\n"
                "@note Extent parameter is last since only one radius is often needed. If one radius is "
                "provided, the yRadius and zRadius are assumed to be the same.\n"
                "@param mask Indicates the type of objects we are checking against.\n"
                "@param center Center of box.\n"
                "@param xRadius See above.\n"
                "@param yRadius See above.\n"
                "@param zRadius See above.")
{
   const Point3F center = readPoint(argv[2]);
   const F32 xRadius = F32(Str::toFloat(argv[3]));
   const F32 yRadius = argc > 4 ? F32(Str::toFloat(argv[4])) : xRadius;
   // A missing z radius falls back to the x radius, even if a y radius was given: radii 2 and 3
   // make a box with z radius 2.
   const F32 zRadius = argc > 5 ? F32(Str::toFloat(argv[5])) : xRadius;
   const Box3F box(center.x - xRadius, center.y - yRadius, center.z - zRadius, center.x + xRadius, center.y + yRadius,
                   center.z + zRadius);
   return gServerContainer.isBoxEmpty(box, parseMask(argv[1]));
}

ConsoleFunction(initContainerRadiusSearch, void, 4, 4,
                "(Point3F pos, float radius, bitset mask)"
                "Start a search for items within radius of pos, filtering by bitset mask.")
{
   // The search state belongs to the server container, so all scripts share it. A script that
   // starts another search inside its result loop loses the rest of the first one.
   gServerContainer.initRadiusSearch(readPoint(argv[1]), F32(Str::toFloat(argv[2])), parseMask(argv[3]));
}

ConsoleFunction(containerSearchNext, S32, 1, 1, "Get next item from a search started with initContainerRadiusSearch.")
{
   return gServerContainer.containerSearchNext();
}

ConsoleFunction(containerSearchCurrDist, F32, 1, 1,
                "Get distance of the center of the current item from the center of the current "
                "initContainerRadiusSearch.")
{
   return gServerContainer.containerSearchCurrDist();
}

ConsoleFunction(containerSearchCurrRadiusDist, F32, 1, 1,
                "Get the distance of the closest point of the current item from the center of the current "
                "initContainerRadiusSearch.")
{
   return gServerContainer.containerSearchCurrRadiusDist();
}

ConsoleFunction(containerRayCast, const char*, 4, 5,
                "( Point3F start, Point3F end, bitset mask, SceneObject exempt=NULL )"
                "Cast a ray from start to end, checking for collision against items matching mask.\n\n"
                "If exempt is specified, then it is temporarily excluded from collision checks (For instance, you "
                "might want to exclude the player if said player was firing a weapon.)\n"
                "@returns A string containing either null, if nothing was struck, or these fields:\n"
                "            - The ID of the object that was struck.\n"
                "            - The x, y, z position that it was struck.\n"
                "            - The x, y, z of the normal of the face that was struck.")
{
   const Point3F start = readPoint(argv[1]);
   const Point3F end = readPoint(argv[2]);
   const U32 mask = parseMask(argv[3]);

   SceneObject* exempt = nullptr;
   // An id that is not found, or that names something other than a scene object, gives null, and
   // the ray is then cast with nothing exempted.
   if (argc > 4)
      exempt = dynamic_cast<SceneObject*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[4]))));
   // The exempt object is taken out of collision just for the cast. Each return comes after
   // enableCollision, and a new early return between the two calls would leave the object without
   // collision.
   if (exempt)
      exempt->disableCollision();
   RayInfo info;
   const bool hit = gServerContainer.castRay(start, end, mask, &info);
   if (exempt)
      exempt->enableCollision();
   if (!hit || !info.object)
      return "0";
   // The seven fields are separated by spaces: the id, then the point, then the normal. A hit on
   // object 1234 at (10, 0, 5) on a face pointing up reads "1234 10 0 5 0 0 1".
   return Con::formatReturn("%d %g %g %g %g %g %g", S32(info.object->getId()), F64(info.point.x), F64(info.point.y),
                            F64(info.point.z), F64(info.normal.x), F64(info.normal.y), F64(info.normal.z));
}

ConsoleFunctionGroupEnd(Containers);
