// The vehicle tests' world: the gameplay test world with the demo's centred crate and vehicle body in
// its shape folder, a floor, and helpers to make rigid shapes and vehicles.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "demoShapes.h"
#include "game/trigger.h"
#include "gameplayTestWorld.h"
#include "vehicles/rigidShape.h"
#include "vehicles/vehicle.h"

/// A vehicle that falls: the base adds no forces, so tests add gravity here.
class FallingVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   DECLARE_CONOBJECT(FallingVehicle);
   void updateForces(F32 dt) override
   {
      mRigid.force = Point3F(0.0f, 0.0f, RigidGravity * mRigid.mass);
      forceSteps++;
   }
   U32 getCollisionMask() override
   {
      return TerrainObjectType | InteriorObjectType | StaticTSObjectType | VehicleObjectType |
             VehicleBlockerObjectType | PlayerObjectType | riderMask;
   }
   const CollisionWorkingList& getWorkingList() { return mCore.convex.getWorkingList(); }
   U32 riderMask = 0;
   bool getAIMove(Move* move) override
   {
      if (!useAIMove)
         return false;
      *move = aiMove;
      return true;
   }
   bool useAIMove = false;
   Move aiMove;
   U32 forceSteps = 0;
};

namespace vehicleTestWorld
{
   using namespace gameplayTestWorld;

   /// Whether every part of a body's state is a number below infinity.
   inline bool finiteState(const Rigid& rigid)
   {
      const QuaternionF& q = rigid.rotation;
      return rigid.position.isFinite() && rigid.linearMomentum.isFinite() && rigid.linearVelocity.isFinite() &&
             rigid.angularMomentum.isFinite() && rigid.angularVelocity.isFinite() &&
             rigid.worldCenterOfMass.isFinite() && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
             std::isfinite(q.w);
   }

   /// A cube of side 1 centred on its origin.
   constexpr const char* CrateShape = "shapes/rigidCrate.dts";
   /// A 2 x 4 x 1 hull centred on its origin, with "mount0", "eye" and "cam".
   constexpr const char* BodyShape = "shapes/vehicleBody.dts";

   class VehicleWorld : public GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         for (const char* name : { "rigidCrate", "vehicleBody" })
         {
            std::unique_ptr<TSShape> shape(DemoShapes::make(name));
            std::vector<char> buffer(4 << 20);
            MemStream out(U32(buffer.size()), buffer.data());
            ASSERT_TRUE(shape->write(out));
            ScratchDirectory::writeFile((std::string("shapes/") + name + ".dts").c_str(),
                                        std::string(buffer.data(), out.getPosition()));
         }
      }

      /// A floor whose top is z = 0.
      TSStatic* makeFloor() { return makeBlock(Point3F(-100, -100, -10), Point3F(100, 100, 0)); }

      /// Restitution 0.2: a livelier crate keeps rocking on its corners above the rest threshold.
      RigidShapeData* makeCrateData(S32 integration = 1, F32 restitution = 0.2f, F32 friction = 0.5f,
                                    const char* name = nullptr)
      {
         RigidShapeData* data = new RigidShapeData;
         if (name)
            data->assignName(name);
         data->shapeName = gStringTable->insert(CrateShape);
         data->mass = 2.0f;
         data->integration = integration;
         data->bodyRestitution = restitution;
         data->bodyFriction = friction;
         data->drag = 0.0f;
         return addDataBlock(data);
      }

      RigidShape* makeCrate(RigidShapeData* data, const Point3F& at)
      {
         RigidShape* crate = new RigidShape;
         crate->setDataBlock(data);
         crate->setTransform(placed(at));
         return keep(crate);
      }

      VehicleData* makeVehicleData(S32 integration = 1)
      {
         VehicleData* data = new VehicleData;
         data->shapeName = gStringTable->insert(BodyShape);
         data->mass = 100.0f;
         data->integration = integration;
         data->bodyRestitution = 0.3f;
         data->bodyFriction = 0.5f;
         data->maxEnergy = 100.0f;
         return addDataBlock(data);
      }

      FallingVehicle* makeVehicle(VehicleData* data, const Point3F& at)
      {
         FallingVehicle* vehicle = new FallingVehicle;
         vehicle->setDataBlock(data);
         vehicle->setTransform(placed(at));
         return keep(vehicle);
      }

      /// A trigger over `box` whose datablock counts the objects entering in $entered and keeps the
      /// last one's id in $enteredBy.
      Trigger* makeTrigger(const Box3F& box)
      {
         Con::evaluate("$entered = 0; $enteredBy = 0;"
                       "function VehicleTestTrigger::onEnterTrigger(%db, %trigger, %obj)"
                       "{ $entered++; $enteredBy = %obj; }",
                       false, "test/trigger.cs");
         TriggerData* data = new TriggerData;
         data->assignName("VehicleTestTrigger");
         addDataBlock(data);
         Trigger* trigger = new Trigger;
         trigger->setDataBlock(data);
         // A unit box along x, -y and z from its corner, scaled to the box.
         trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0 1");
         trigger->setScale(box.max - box.min);
         trigger->setTransform(placed(Point3F(box.min.x, box.max.y, box.min.z)));
         return keep(trigger);
      }
   };
}
