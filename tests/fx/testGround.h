// A flat client ground for the effect tests: the plane z = height as terrain in the client
// container, which debris bounces off and under which the ambient colour is sampled.
#pragma once

#include "sim/container.h"
#include "sim/sceneObject.h"

namespace explosionWorld
{
   /// The plane z = `height` as terrain in the client container: what debris bounces off.
   class TestGround : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      explicit TestGround(F32 height = 0.0f) : mHeight(height)
      {
         mTypeMask |= TerrainObjectType;
         mObjBox = Box3F(-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, height);
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         resetObjectBox();
         gClientContainer.addObject(this);
         return true;
      }
      void onRemove() override
      {
         gClientContainer.removeObject(this);
         Parent::onRemove();
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         if (!(start.z >= mHeight && end.z < mHeight))
            return false;
         info->t = (start.z - mHeight) / (start.z - end.z);
         info->normal = Point3F(0.0f, 0.0f, 1.0f);
         info->point.interpolate(start, end, info->t);
         info->object = this;
         return true;
      }
      U32 rays = 0;

   private:
      void resetObjectBox() { updateWorldBox(); }
      F32 mHeight;
   };
}
