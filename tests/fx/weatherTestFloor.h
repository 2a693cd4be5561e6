// A flat floor at z = 0 for the weather tests' downward rays: a client object that the cut-off and
// ground rays hit.
#pragma once

#include "sim/collision.h"
#include "sim/sceneObject.h"

namespace weatherTestFloor
{
   /// The floor spans -500..500 in x and y.
   class TestFloor : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      TestFloor()
      {
         mTypeMask |= StaticShapeObjectType | StaticObjectType;
         mNetFlags |= IsGhost;
         mObjBox = Box3F(-500, -500, -1, 500, 500, 0);
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         updateWorldBox();
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         Parent::onRemove();
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         if (start.z < 0.0f || end.z >= 0.0f)
            return false;
         info->t = start.z / (start.z - end.z);
         info->normal.set(0, 0, 1);
         info->object = this;
         return true;
      }
   };

}
