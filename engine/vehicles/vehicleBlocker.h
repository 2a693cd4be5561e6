// The vehicle blocker: an invisible box in the mission that only vehicles and rigid shapes collide with.
#pragma once

#include "sim/sceneObject.h"

class Convex;

class VehicleBlocker : public SceneObject
{
   typedef SceneObject Parent;

public:
   VehicleBlocker();
   ~VehicleBlocker() override;
   DECLARE_CONOBJECT(VehicleBlocker);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void buildConvex(const Box3F& box, Convex* convex) override;

   const Point3F& getDimensions() const { return mDimensions; }
   void setDimensions(const Point3F& dimensions);

private:
   /// The box stands on the origin: (-x, -y, 0) to (x, y, z) of the dimensions.
   void updateObjBox();

   Point3F mDimensions = Point3F(1.0f, 1.0f, 1.0f); ///< half width, half length, full height
   Convex* mConvexList = nullptr;                   ///< the box convexes handed out
};
