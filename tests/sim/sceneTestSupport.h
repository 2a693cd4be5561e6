// Helpers for the scene object and container tests: a box object that places itself in its
// container and answers rays against its box.
#pragma once

#include <vector>

#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "console/objects/simSet.h"
#include "math/mathUtils.h"
#include "sim/sceneObject.h"
#include "support/inScene.h"

/// Stands in for the collision library's poly lists: records what objects put into it.
struct FakePolyList
{
   std::vector<SceneObject*> filled;
   std::vector<Box3F> boxes;
   std::vector<SphereF> spheres;
   CollisionList* contacts = nullptr; ///< a sweep's list: each filling object adds one contact
};

/// A box that enters its container when registered; scripts set its box, type bits and global
/// bounds as fields.
class TestSceneBox : public InScene<SceneObject>
{
   typedef InScene<SceneObject> Parent;

public:
   DECLARE_CONOBJECT(TestSceneBox);

   static void declareFields()
   {
      Parent::declareFields();
      addField("box", TypeBox3F, Offset(mObjBox, TestSceneBox));
      addField("typeMask", TypeS32, Offset(mTypeMask, TestSceneBox));
      addField("globalBounds", TypeBool, Offset(mGlobalBounds, TestSceneBox));
   }

   /// Counts the container's wake-ups of a resting object.
   void onRestDisturbed(const SceneObject*) override { restDisturbed++; }
   U32 restDisturbed = 0;

   /// The object box in object space; a start inside it is no hit.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      rayCalls++;
      F32 t;
      Point3F normal;
      if (!MathUtils::intersectSegmentBox(mObjBox, start, end, t, normal) || normal.isZero())
         return false;
      info->object = this;
      info->t = t;
      info->normal = normal;
      info->material = 0;
      return true;
   }

   /// Records itself in the fake list (see FakePolyList).
   bool fillPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override
   {
      FakePolyList* list = reinterpret_cast<FakePolyList*>(polyList);
      list->filled.push_back(this);
      list->boxes.push_back(box);
      list->spheres.push_back(sphere);
      if (list->contacts && list->contacts->count < CollisionList::MaxCollisions)
         list->contacts->collision[list->contacts->count++].object = this;
      return true;
   }

   void setBox(const Box3F& box) { mObjBox = box; }
   void setTypeMask(U32 mask) { mTypeMask = mask; }
   void setGlobalBounds(bool global) { mGlobalBounds = global; }
   void setGhost() { mNetFlags |= IsGhost; }
   /// The object's references in the bins and the overflow bin.
   U32 countBinRefs() const
   {
      U32 count = 0;
      for (const SceneObjectRef* ref = mBinRefHead; ref; ref = ref->nextInObj)
         count++;
      return count;
   }

   U32 rayCalls = 0;
};

/// A registered box in the root group (deleted with the object system), thus in its container.
inline TestSceneBox* makeSceneBox(const Box3F& box, U32 mask, bool ghost = false, bool global = false,
                                  const MatrixF& transform = MatrixF(true))
{
   TestSceneBox* object = new TestSceneBox;
   if (ghost)
      object->setGhost();
   object->setBox(box);
   object->setTypeMask(mask);
   object->setGlobalBounds(global);
   object->setTransform(transform);
   if (!object->registerObject())
   {
      delete object;
      return nullptr;
   }
   Sim::getRootGroup()->addObject(object);
   return object;
}
