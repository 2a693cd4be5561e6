// Physical zones: invisible convex volumes that scale the gravity of the shapes inside and push them.
#pragma once

#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "console/core/consoleTypes.h"
#include "game/trigger.h"
#include "sim/sceneObject.h"

class Convex;

class PhysicalZone : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum PhysicalZoneMasks
   {
      InitialMask = BIT(0),
      ActiveMask = BIT(1),
   };
   /// Limits of a polyhedron read from the network.
   static constexpr U32 MaxPoints = 64;
   static constexpr U32 MaxPlanes = 64;
   static constexpr U32 MaxEdges = 128;

   PhysicalZone();
   ~PhysicalZone() override;
   DECLARE_CONOBJECT(PhysicalZone);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;

   void activate();
   void deactivate();
   void onStaticModified(const char* slotName) override;
   bool isActive() const { return mActive; }
   /// Whether some part of the object lies inside the zone's volume.
   bool testObject(SceneObject* object);
   void setPolyhedron(const Polyhedron& polyhedron);
   const Polyhedron& getPolyhedron() const { return mPolyhedron; }
   F32 getVelocityMod() const { return mVelocityMod; }
   F32 getGravityMod() const { return mGravityMod; }
   const Point3F& getAppliedForce() const { return mAppliedForce; }

private:
   /// The range tests of the add: out-of-range modifiers reported and clamped.
   void holdModifiers();
   void updateClipTransform();
   /// Tells the container that what the zone does changed.
   void noteContainerChange();

   F32 mVelocityMod = 1.0f;
   F32 mGravityMod = 1.0f;
   Point3F mAppliedForce = Point3F(0.0f, 0.0f, 0.0f);
   Polyhedron mPolyhedron;
   EarlyOutPolyList mClippedList;
   bool mActive = true;
   Convex* mConvexList = nullptr;
};
