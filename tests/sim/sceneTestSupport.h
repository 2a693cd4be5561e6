// Helpers for the scene object and container tests: a box object that places itself in its
// container and answers rays against its box.
#pragma once

#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "math/mathUtils.h"
#include "sim/sceneObject.h"

/// A box that enters its container when registered; scripts set its box, type bits and global
/// bounds as fields.
class TestSceneBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   DECLARE_CONOBJECT(TestSceneBox);

   static void declareFields()
   {
      Parent::declareFields();
      addField("box", TypeBox3F, Offset(mObjBox, TestSceneBox));
      addField("typeMask", TypeS32, Offset(mTypeMask, TestSceneBox));
      addField("globalBounds", TypeBool, Offset(mGlobalBounds, TestSceneBox));
   }

   bool onAdd() override
   {
      if (!Parent::onAdd())
         return false;
      addToScene();
      return true;
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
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
