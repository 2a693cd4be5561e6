// The demo's player figure: the sequences the player and the game pick exist, and its limbs really
// move the way their names say: strides swing the legs against the arms, deaths lay the body down,
// the aim brings the right hand to the weapon's mount.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "demoShapes.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   class PlayerFigureTest : public testing::Test
   {
   protected:
      std::unique_ptr<TSShape> shape{ DemoShapes::make("player") };
      std::unique_ptr<TSShapeInstance> instance;
      TSThread* thread = nullptr;

      void SetUp() override
      {
         ASSERT_NE(shape, nullptr);
         instance = std::make_unique<TSShapeInstance>(shape.get(), false);
         thread = instance->addThread();
      }
      void TearDown() override
      {
         instance.reset();
         TSShapeInstance::destroy();
      }

      S32 sequence(const char* name) const { return shape->findSequence(shape->findName(name)); }
      S32 node(const char* name) const { return shape->findNode(shape->findName(name)); }

      /// Poses the figure at a position of a sequence.
      void pose(const char* name, F32 position)
      {
         ASSERT_NE(sequence(name), -1) << name;
         instance->setSequence(thread, sequence(name), position);
         instance->animate(0);
      }
      Point3F at(const char* nodeName) const
      {
         const S32 n = node(nodeName);
         EXPECT_NE(n, -1) << nodeName;
         return n == -1 ? Point3F(0, 0, 0) : instance->getNodeTransform(n).getPosition();
      }
      /// The lowest point of the figure's boxes as drawn now (its finest detail's vertices under
      /// their nodes).
      F32 lowest() const
      {
         F32 z = 1e9f;
         for (const TSShape::Object& object : shape->objects)
         {
            const TSMesh* mesh = shape->meshes[object.firstMesh];
            if (!mesh || object.nodeIndex < 0 || shape->getName(object.nameIndex)[0] == 'C')
               continue;
            for (S32 v = 0; v < mesh->verticesPerFrame; v++)
            {
               Point3F p;
               instance->getNodeTransform(object.nodeIndex).mulP(mesh->vertices[v], &p);
               z = std::min(z, p.z);
            }
         }
         return z;
      }
   };

   TEST_F(PlayerFigureTest, HasTheSequencesAndNodesThePlayerAndTheGameUse)
   {
      for (const char* name : { "root", "run", "back", "side", "fall", "jump", "standjump", "land", "look", "head",
                                "headside", "light_recoil", "medium_recoil", "heavy_recoil", "death1", "swim" })
         EXPECT_NE(sequence(name), -1) << name;
      for (const char* name :
           { "eye", "cam", "mount0", "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2", "Bip01 Neck",
             "Bip01 Head", "Bip01 L UpperArm", "Bip01 R Forearm", "Bip01 L Thigh", "Bip01 R Calf", "Bip01 L Foot" })
         EXPECT_NE(node(name), -1) << name;
      // The strides and the swim loop; the deaths and jumps play once.
      for (const char* name : { "run", "back", "side", "swim" })
         EXPECT_TRUE((shape->sequences[sequence(name)].flags & TSShape::Sequence::SeqCyclic)) << name;
      for (const char* name : { "death1", "jump", "land" })
         EXPECT_FALSE((shape->sequences[sequence(name)].flags & TSShape::Sequence::SeqCyclic)) << name;
   }

   TEST_F(PlayerFigureTest, StandsOnItsFeetWithItsHeadUp)
   {
      pose("root", 0.0f);
      EXPECT_NEAR(lowest(), 0.0f, 0.02f);
      EXPECT_GT(at("Bip01 Head").z, 1.8f);
      EXPECT_NEAR(at("eye").z, 2.2f, 0.05f);
      EXPECT_LT(at("Bip01 L Foot").z, 0.15f);
      // Left is -x: the figure faces +y.
      EXPECT_LT(at("Bip01 L UpperArm").x, -0.2f);
      EXPECT_GT(at("Bip01 R UpperArm").x, 0.2f);
   }

   TEST_F(PlayerFigureTest, StridesSwingTheLegsAgainstTheArms)
   {
      // A quarter into the cycle the left foot comes down: ahead of the right running forward, behind
      // it walking backwards, the left hand swinging the other way; at three quarters the right foot.
      struct Case
      {
         const char* sequence;
         F32 position;
         F32 leftAhead; // +1: the left foot ahead of the right in y; -1 behind
      };
      for (const Case& c : { Case{ "run", 0.25f, 1.0f }, Case{ "run", 0.75f, -1.0f }, Case{ "back", 0.25f, -1.0f },
                             Case{ "back", 0.75f, 1.0f } })
      {
         pose(c.sequence, c.position);
         const F32 feet = at("Bip01 L Foot").y - at("Bip01 R Foot").y;
         const F32 hands = at("Bip01 L Forearm").y - at("Bip01 R Forearm").y;
         EXPECT_GT(feet * c.leftAhead, 0.3f) << c.sequence << " " << c.position;
         EXPECT_LT(hands * c.leftAhead, -0.1f) << c.sequence << " " << c.position;
      }
      // Stepping to the left opens the left leg out to -x.
      pose("side", 0.0f);
      const F32 closed = at("Bip01 L Foot").x;
      pose("side", 0.25f);
      EXPECT_LT(at("Bip01 L Foot").x, closed - 0.15f);
   }

   TEST_F(PlayerFigureTest, DeathsLayTheBodyOnTheGround)
   {
      for (const char* death : { "death1", "Death2" })
      {
         pose(death, 0.0f);
         EXPECT_GT(at("Bip01 Head").z, 1.8f) << death;
         pose(death, 1.0f);
         EXPECT_LT(at("Bip01 Head").z, 0.6f) << death;
         EXPECT_LT(at("Bip01 Pelvis").z, 0.4f) << death;
         EXPECT_GT(lowest(), -0.3f) << death;
      }
      // The first falls backwards.
      pose("death1", 1.0f);
      EXPECT_LT(at("Bip01 Head").y, -0.6f);
   }

   TEST_F(PlayerFigureTest, TheAimPutsTheRightHandOnTheWeaponMount)
   {
      for (F32 position : { 0.0f, 0.5f, 1.0f })
      {
         pose("look", position);
         // The hand's box ends a hand's length past the forearm's end, where the mount is.
         MatrixF forearm = instance->getNodeTransform(node("Bip01 R Forearm"));
         Point3F hand;
         forearm.mulP(Point3F(0, 0, -0.39f), &hand);
         EXPECT_LT((hand - at("mount0")).len(), 0.05f) << position;
      }
      // Looking up raises the mount, looking down lowers it.
      pose("look", 0.0f);
      const F32 up = at("mount0").z;
      pose("look", 1.0f);
      EXPECT_GT(up, at("mount0").z + 0.5f);
   }

   TEST_F(PlayerFigureTest, TheAimHoldsTheWeaponWhileRunningAndTheDeadLetGo)
   {
      // As the player builds them: the arm thread first, holding the aim, then the action thread.
      TSThread* arm = thread;
      instance->setSequence(arm, sequence("look"), 0.5f);
      TSThread* action = instance->addThread();
      auto handToMount = [&](const char* name, F32 position)
      {
         instance->setSequence(action, sequence(name), position);
         instance->animate(0);
         Point3F hand;
         instance->getNodeTransform(node("Bip01 R Forearm")).mulP(Point3F(0, 0, -0.39f), &hand);
         return (hand - at("mount0")).len();
      };
      for (const char* name : { "run", "back", "side", "jump" })
         EXPECT_LT(handToMount(name, 0.3f), 0.05f) << name;
      for (const char* name : { "death1", "Death2" })
         EXPECT_GT(handToMount(name, 1.0f), 0.2f) << name;
   }

   TEST_F(PlayerFigureTest, TheSeatedPoseSitsOnItsOrigin)
   {
      // A rider is placed with its origin on the vehicle's seat: the seated figure's seat is there,
      // its thighs forward along it and its shins hanging in front, below it.
      pose("sitting", 0.0f);
      EXPECT_GT(at("Bip01 Pelvis").z, 0.0f);
      EXPECT_LT(at("Bip01 Pelvis").z, 0.25f);
      for (const char* side : { "L", "R" })
      {
         const Point3F knee = at((std::string("Bip01 ") + side + " Calf").c_str());
         const Point3F foot = at((std::string("Bip01 ") + side + " Foot").c_str());
         EXPECT_GT(knee.y, 0.4f) << side;
         EXPECT_NEAR(knee.z, at("Bip01 Pelvis").z, 0.15f) << side;
         EXPECT_LT(foot.z, -0.3f) << side;
      }
      // The head stays upright above the seat.
      EXPECT_GT(at("eye").z, 1.0f);
   }
}
