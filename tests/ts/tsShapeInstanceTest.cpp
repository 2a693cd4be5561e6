// Shape instances: threads (wrap, clamp, keys, triggers, transitions, order) and node and object
// animation (poses against analytic transforms, blends, priorities, node controls, visibility,
// ground motion), on the demo windmill and a small arm built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/contentTree.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "shapeInstanceFixtures.h"
#include "ts/tsShapeInstance.h"

using namespace InstanceTest;

namespace
{
   class ShapeInstanceTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         arm.reset(makeArm());
      }
      void TearDown() override
      {
         arm.reset();
         TSShapeInstance::destroy();
         ContentTreeTest::TearDown();
      }
      ShapePtr arm;
   };

   /// The hub of the windmill: tower at the origin, hub at (0, -0.8, 5), spinning about Y.
   constexpr S32 Hub = 2;
}

TEST_F(ShapeInstanceTest, ThreadPositionsWrapClampAndSelectKeys)
{
   struct Case
   {
      const char* what;
      S32 sequence;
      F32 start;
      F32 delta;
      F32 pos;
      S32 loopCount; ///< checked for tracked sequences only
      S32 key1, key2;
      F32 keyPos;
   };
   const Case cases[] = {
      { "cyclic 2.5 cycles on", Tick, 0.25f, 2.5f, 0.75f, 2, 1, 0, 0.5f },
      { "cyclic 1.5 cycles back", Tick, 0.25f, -1.5f, 0.75f, -2, 1, 0, 0.5f },
      { "cyclic into the next cycle", Tick, 0.75f, 0.5f, 0.25f, 1, 0, 1, 0.5f },
      { "cyclic keys wrap to 0", Bend, 0.0f, 0.9f, 0.9f, 0, 3, 0, 0.6f },
      { "non-cyclic past its end", Lift, 0.5f, 0.8f, 1.0f, 0, 4, 4, 0.0f },
      { "non-cyclic past its start", Lift, 0.5f, -0.8f, 0.0f, 0, 0, 1, 0.0f },
      { "non-cyclic inside", Lift, 0.0f, 0.3f, 0.3f, 0, 1, 2, 0.2f },
   };
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   ASSERT_NE(thread, nullptr);
   for (const Case& c : cases)
   {
      inst.setSequence(thread, c.sequence, c.start);
      inst.advancePos(thread, c.delta);
      EXPECT_NEAR(thread->pos, c.pos, 1e-5f) << c.what;
      if (thread->tracksPath)
      {
         EXPECT_EQ(thread->loopCount, c.loopCount) << c.what;
      }
      EXPECT_EQ(thread->keyNum1, c.key1) << c.what;
      EXPECT_EQ(thread->keyNum2, c.key2) << c.what;
      EXPECT_NEAR(thread->keyPos, c.keyPos, 1e-4f) << c.what;
   }

   // A cyclic sequence set at its end stays just below it.
   inst.setSequence(thread, Bend, 1.0f);
   EXPECT_FLOAT_EQ(thread->pos, 0.9999f);
}

TEST_F(ShapeInstanceTest, TriggersFireOncePerPassAndReadClearsThem)
{
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   inst.setSequence(thread, Tick, 0.25f);
   // 2.5 cycles of 2 s: every trigger met exactly once.
   inst.advanceTime(5.0f);
   EXPECT_NEAR(thread->pos, 0.75f, 1e-5f);
   EXPECT_EQ(thread->loopCount, 2);
   EXPECT_EQ(inst.triggerStates, 3u);
   EXPECT_TRUE(inst.getTriggerState(1));
   EXPECT_FALSE(inst.getTriggerState(1));
   EXPECT_TRUE(inst.getTriggerState(2, false));
   EXPECT_TRUE(inst.getTriggerState(2));
   EXPECT_EQ(inst.triggerStates, 0u);

   // Moving from 0.25 to 0.5 meets nothing; back to 0.05 meets the trigger at 0.1 backwards.
   inst.setSequence(thread, Tick, 0.25f);
   inst.advancePos(thread, 0.25f);
   EXPECT_EQ(inst.triggerStates, 0u);
   inst.advancePos(thread, -0.45f);
   EXPECT_EQ(inst.triggerStates, 1u);

   // The windmill's spin fires trigger 1 halfway once it tracks its path.
   ShapePtr windmill(DemoShapes::make("windmill"));
   windmill->sequences[0].flags |= TSShape::Sequence::SeqTracksPath;
   TSShapeInstance mill(windmill.get(), false);
   TSThread* spin = mill.addThread();
   mill.setSequence(spin, 0, 0.25f);
   mill.advanceTime(4.0f * 2.5f);
   EXPECT_NEAR(spin->pos, 0.75f, 1e-5f);
   EXPECT_EQ(spin->loopCount, 2);
   EXPECT_TRUE(mill.getTriggerState(1));
}

TEST_F(ShapeInstanceTest, WindmillSailsFollowTheSpin)
{
   ShapePtr windmill(DemoShapes::make("windmill"));
   TSShapeInstance inst(windmill.get(), false);
   TSThread* spin = inst.addThread();
   const Point3F hubAt(0.0f, -0.8f, 5.0f);
   // 8 keys of 45 degrees over 4 s; between keys the blend keeps the halfway angle exact.
   for (F32 seconds : { 0.0f, 0.5f, 1.25f, 3.75f })
   {
      inst.setSequence(spin, 0, 0.0f);
      inst.advanceTime(seconds);
      inst.animate(0);
      const F32 angle = seconds / 4.0f * 2.0f * Pi;
      expectMatrixNear(turnMatrix(Point3F(0, 1, 0), angle, hubAt), inst.getNodeTransform(Hub), 2e-3f, "hub");
   }
}

TEST_F(ShapeInstanceTest, BlendSequenceAddsToTheBasePose)
{
   TSShapeInstance inst(arm.get(), false);
   TSThread* base = inst.addThread();
   TSThread* blend = inst.addThread();
   // Added blend first: the order puts it after the base thread anyway.
   inst.setSequence(blend, Twist, 0.5f);
   inst.setSequence(base, Bend, 0.125f);
   inst.animate(0);
   const MatrixF upper = turnMatrix(Point3F(0, 0, 1), Pi / 4.0f, Point3F(0, 0, 1));
   const MatrixF lower =
      upper * turnMatrix(Point3F(0, 0, 0), 0.0f, Point3F(1, 0, 0)) * turnMatrix(Point3F(1, 0, 0), Pi / 4.0f);
   expectMatrixNear(MatrixF(true), inst.getNodeTransform(0), 1e-6f, "root");
   expectMatrixNear(upper, inst.getNodeTransform(1), 2e-3f, "upper");
   expectMatrixNear(lower, inst.getNodeTransform(2), 2e-3f, "lower");
   EXPECT_EQ(inst.threadList[0], base);

   // A disabled blend leaves the base pose; a no-blend node ignores blends.
   blend->blendDisabled = true;
   inst.setDirty(TSShapeInstance::TransformDirty);
   inst.animate(0);
   expectMatrixNear(upper * turnMatrix(Point3F(0, 0, 0), 0.0f, Point3F(1, 0, 0)), inst.getNodeTransform(2), 2e-3f,
                    "lower without blend");
   blend->blendDisabled = false;
   inst.setNodeAnimationState(2, TSShapeInstance::NodeNoBlend);
   inst.animate(0);
   expectMatrixNear(upper * turnMatrix(Point3F(0, 0, 0), 0.0f, Point3F(1, 0, 0)), inst.getNodeTransform(2), 2e-3f,
                    "lower no-blend");
}

TEST_F(ShapeInstanceTest, HigherPriorityThreadOwnsTheNode)
{
   for (bool holdFirst : { true, false })
   {
      TSShapeInstance inst(arm.get(), false);
      TSThread* a = inst.addThread();
      TSThread* b = inst.addThread();
      inst.setSequence(holdFirst ? a : b, Hold, 0.0f);
      inst.setSequence(holdFirst ? b : a, Bend, 0.25f);
      inst.animate(0);
      expectMatrixNear(turnMatrix(Point3F(1, 0, 0), Pi / 6.0f, Point3F(0, 0, 1)), inst.getNodeTransform(1), 2e-3f,
                       holdFirst ? "hold added first" : "hold added second");
   }
}

TEST_F(ShapeInstanceTest, NodeControlsLockHandAndCallback)
{
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   inst.setSequence(thread, Lift, 0.5f); // lower at (3, 0, 2)
   inst.animate(0);
   EXPECT_NEAR(inst.getNodeTransform(2).getPosition().x, 3.0f, 1e-5f);
   EXPECT_NEAR(inst.getNodeTransform(2).getPosition().z, 3.0f, 1e-5f); // 1 from upper + 2

   // z locked: x still animates, z stays at the default 0 (plus the parent's 1).
   inst.setNodeAnimationState(2, TSShapeInstance::NodeLockPosZ);
   inst.animate(0);
   EXPECT_NEAR(inst.getNodeTransform(2).getPosition().x, 3.0f, 1e-5f);
   EXPECT_NEAR(inst.getNodeTransform(2).getPosition().z, 1.0f, 1e-5f);

   // Locks accumulate: rotation, then x.
   inst.setNodeAnimationState(1, TSShapeInstance::NodeLockRotation);
   inst.setNodeAnimationState(1, TSShapeInstance::NodeLockPosX);
   EXPECT_EQ(inst.getNodeAnimationState(1), U32(TSShapeInstance::NodeLockRotation | TSShapeInstance::NodeLockPosX));
   inst.setNodeAnimationState(1, 0);
   EXPECT_EQ(inst.getNodeAnimationState(1), 0u);

   // A hand-controlled node keeps what the game wrote; its child inherits it.
   inst.setNodeAnimationState(2, 0);
   inst.setNodeAnimationState(1, TSShapeInstance::NodeHandControlled);
   EXPECT_EQ(inst.getNodeAnimationState(1), U32(TSShapeInstance::NodeHandControlled | TSShapeInstance::NodeNoBlend));
   const MatrixF hand = turnMatrix(Point3F(0, 0, 1), Pi / 2.0f, Point3F(0, 5, 0));
   inst.setNodeTransform(1, hand);
   for (S32 i = 0; i < 2; i++)
   {
      inst.setDirty(TSShapeInstance::AllDirtyMask);
      inst.animate(0);
      expectMatrixNear(hand, inst.getNodeTransform(1), 0.0f, "hand");
      Point3F lower = inst.getNodeTransform(2).getPosition();
      Point3F expected;
      hand.mulP(Point3F(3, 0, 2), &expected);
      EXPECT_NEAR((lower - expected).len(), 0.0f, 1e-5f);
   }

   // A callback node gets its local transform from the callback.
   inst.setNodeAnimationState(1, 0);
   inst.setNodeAnimationState(2, TSShapeInstance::NodeCallback);
   inst.setNodeCallback(
      [](TSShapeInstance*, MatrixF* m, S32 node, void* data)
      {
         EXPECT_EQ(node, 2);
         m->identity();
         m->setPosition(Point3F(0, 0, 7));
         ++*static_cast<U32*>(data);
      },
      &inst.userWord);
   inst.setDirty(TSShapeInstance::TransformDirty);
   inst.animate(0);
   EXPECT_EQ(inst.userWord, 1u);
   EXPECT_NEAR(inst.getNodeTransform(2).getPosition().z, 8.0f, 1e-5f);
}

TEST_F(ShapeInstanceTest, VisibilitySwitchesOrFades)
{
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   struct Case
   {
      F32 pos;
      F32 switched, faded;
   };
   for (const Case& c :
        { Case{ 0.0f, 1.0f, 1.0f }, Case{ 0.4f, 1.0f, 0.8f }, Case{ 0.5f, 0.0f, 0.75f }, Case{ 0.9f, 0.0f, 0.55f } })
   {
      inst.setSequence(thread, Fade, c.pos);
      inst.animate(0);
      EXPECT_FLOAT_EQ(inst.meshObjects[0].visibility, c.switched) << c.pos;
      EXPECT_NEAR(inst.meshObjects[1].visibility, c.faded, 1e-5f) << c.pos;
   }
   // Without the thread the objects return to their default visibility.
   inst.destroyThread(thread);
   inst.animate(0);
   EXPECT_FLOAT_EQ(inst.meshObjects[0].visibility, 1.0f);
}

TEST_F(ShapeInstanceTest, TransitionsBlendFromTheCapturedPose)
{
   // continuePlay false: the new sequence holds its start while the transition runs.
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   inst.setSequence(thread, Bend, 0.0f);
   inst.animate(0);
   inst.transitionToSequence(thread, Bend, 0.25f, 0.5f, false);
   EXPECT_TRUE(thread->inTransition);
   inst.advanceTime(0.25f);
   EXPECT_NEAR(thread->transitionPos, 0.5f, 1e-5f);
   EXPECT_NEAR(thread->pos, 0.25f, 1e-6f);
   inst.animate(0);
   // Halfway from 0 to 90 degrees.
   expectMatrixNear(turnMatrix(Point3F(0, 0, 1), Pi / 4.0f, Point3F(0, 0, 1)), inst.getNodeTransform(1), 2e-3f,
                    "halfway");
   inst.advanceTime(0.3f);
   EXPECT_FALSE(thread->inTransition);
   EXPECT_TRUE(inst.transitionThreads.empty());
   EXPECT_NEAR(thread->pos, 0.25f, 1e-6f);

   // continuePlay true: the new sequence plays on during the transition.
   inst.transitionToSequence(thread, Bend, 0.0f, 0.5f, true);
   inst.advanceTime(0.25f);
   EXPECT_NEAR(thread->pos, 0.25f, 1e-5f);

   // Turned backwards, the transition ends on the old sequence at its old position.
   inst.setSequence(thread, Lift, 0.4f);
   inst.transitionToSequence(thread, Bend, 0.5f, 0.5f, false);
   EXPECT_EQ(thread->transitionDirection, 1.0f);
   inst.advanceTime(0.1f);
   EXPECT_NEAR(thread->transitionPos, 0.2f, 1e-5f);
   thread->timeScale = -1.0f;
   inst.advanceTime(0.2f);
   EXPECT_FALSE(thread->inTransition);
   EXPECT_EQ(thread->getSequenceIndex(), S32(Lift));
   EXPECT_NEAR(thread->pos, 0.4f, 1e-6f);

   // A transition of no time ends at the first advance.
   inst.transitionToSequence(thread, Bend, 0.5f, 0.0f, false);
   EXPECT_TRUE(thread->inTransition);
   inst.advanceTime(0.1f);
   EXPECT_FALSE(thread->inTransition);
   EXPECT_EQ(thread->getSequenceIndex(), S32(Bend));

   // Into a non-cyclic sequence that lasts no time, playing on: it is at its end at once.
   arm->sequences[Lift].duration = 0.0f;
   thread->timeScale = 1.0f;
   inst.setSequence(thread, Bend, 0.0f);
   inst.transitionToSequence(thread, Lift, 0.0f, 1.0f, true);
   inst.advanceTime(0.25f);
   EXPECT_EQ(thread->pos, 1.0f);
   inst.setSequence(thread, Bend, 0.0f);

   // A sequence the shape lacks changes nothing, silently.
   clearErrors();
   inst.setSequence(thread, 99, 0.0f);
   inst.transitionToSequence(thread, 99, 0.0f, 0.5f, false);
   EXPECT_EQ(thread->getSequenceIndex(), S32(Bend));
   EXPECT_FALSE(thread->inTransition);
   EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(ShapeInstanceTest, GroundMotionAccumulatesWholeLoops)
{
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   inst.setSequence(thread, Walk, 0.0f);
   inst.advanceTime(2.0f);
   EXPECT_EQ(thread->loopCount, 2);
   inst.animateGround();
   EXPECT_NEAR(inst.getGroundTransform().getPosition().y, 8.0f, 1e-3f);

   // Half a loop more: from the start to halfway along the frames (from frame 1 at y 2).
   inst.advanceTime(0.5f);
   inst.animateGround();
   EXPECT_NEAR(inst.getGroundTransform().getPosition().y, 2.0f, 1e-3f);
   MatrixF delta;
   inst.deltaGround(thread, 0.0f, 0.5f, delta);
   EXPECT_NEAR(delta.getPosition().y, 2.0f, 1e-3f);

   // Every whole loop of one advance counts, forwards and backwards: 4 each (half a loop, 299
   // whole ones and half a loop).
   for (F32 seconds : { 300.0f, -300.0f })
   {
      inst.setSequence(thread, Walk, 0.5f);
      inst.advanceTime(seconds);
      EXPECT_EQ(thread->loopCount, S32(seconds)) << seconds;
      inst.animateGround();
      EXPECT_NEAR(inst.getGroundTransform().getPosition().y, seconds * 4.0f, 1e-2f) << seconds;
   }
}

TEST_F(ShapeInstanceTest, HostileDurationsAndPositionsKeepThreadsInsideTheirSequences)
{
   // The windmill's spin, cyclic and lasting 1e-30 s, read back from its file: one frame once moved
   // the position to about 3e28 and the first key to INT_MIN, and drawing it ended the client.
   ShapePtr source(DemoShapes::make("windmill"));
   source->sequences[0].flags |= TSShape::Sequence::SeqCyclic;
   source->sequences[0].duration = 1.0e-30f;
   std::vector<char> file(1 << 20);
   MemStream out(U32(file.size()), file.data());
   ASSERT_TRUE(source->write(out));
   MemStream in(out.getPosition(), file.data(), true, false);
   ShapePtr windmill(TSShape::constructFromStream(&in));
   ASSERT_TRUE(windmill);

   auto expectInside = [](const TSThread* t, const char* what)
   {
      const S32 keys = t->getSequence().keyframeCount;
      EXPECT_TRUE(t->pos >= 0.0f && t->pos <= 1.0f) << what << ": pos " << t->pos;
      EXPECT_TRUE(t->keyPos >= 0.0f && t->keyPos <= 1.0f) << what << ": keyPos " << t->keyPos;
      EXPECT_TRUE(t->keyNum1 >= 0 && t->keyNum1 < keys && t->keyNum2 >= 0 && t->keyNum2 < keys)
         << what << ": keys " << t->keyNum1 << ", " << t->keyNum2;
   };
   TSShapeInstance mill(windmill.get(), false);
   TSThread* spin = mill.addThread();
   for (F32 seconds : { 0.032f, 0.016f, 100.0f })
   {
      mill.advanceTime(seconds);
      expectInside(spin, "windmill");
      mill.animate(0);
   }

   const F32 inf = std::numeric_limits<F32>::infinity(), nan = std::numeric_limits<F32>::quiet_NaN();
   struct Case
   {
      const char* what;
      S32 sequence;
      F32 start;
      F32 delta;
   };
   const Case cases[] = {
      { "cyclic by 3e28", Bend, 0.25f, 3.0e28f },
      { "cyclic back by 3e28", Bend, 0.25f, -3.0e28f },
      { "tracked by infinity", Tick, 0.25f, inf },
      { "tracked back by 3e28", Tick, 0.5f, -3.0e28f },
      { "ground by 1e30", Walk, 0.0f, 1.0e30f },
      { "non-cyclic by NaN", Lift, 0.5f, nan },
      { "set at NaN", Bend, nan, 0.0f },
      { "set past the end", Lift, 7.0f, 0.0f },
      { "set before the start", Tick, -inf, 0.25f },
   };
   TSShapeInstance inst(arm.get(), false);
   TSThread* thread = inst.addThread();
   for (const Case& c : cases)
   {
      inst.setSequence(thread, c.sequence, c.start);
      inst.advancePos(thread, c.delta);
      expectInside(thread, c.what);
      // Ground animation walks the whole loops of the last advance: at most a bounded advance's.
      EXPECT_LE(std::abs(thread->loopCount), 1000001) << c.what;
      inst.animate(0);
      inst.animateGround();
   }

   // A transition of no time, and one played at an infinite time scale, end on the new sequence.
   inst.setSequence(thread, Bend, 0.0f);
   inst.transitionToSequence(thread, Lift, 0.5f, 0.0f, true);
   thread->timeScale = inf;
   inst.advanceTime(0.032f);
   expectInside(thread, "transition");
   inst.animate(0);
}

TEST_F(ShapeInstanceTest, InstanceBookkeeping)
{
   TSShapeInstance inst(arm.get(), false);
   EXPECT_EQ(inst.decDebrisRefCount(), 0);
   inst.incDebrisRefCount();
   inst.incDebrisRefCount();
   EXPECT_EQ(inst.decDebrisRefCount(), 1);
   EXPECT_EQ(inst.getDebrisRefCount(), 1);
   EXPECT_TRUE(inst.hasSolid());
   EXPECT_FALSE(inst.hasTranslucency());

   TSShapeBuilder empty;
   empty.addNode("root", -1, Point3F(0, 0, 0));
   empty.addSubshape();
   ShapePtr bare(empty.build());
   TSShapeInstance none(bare.get(), false);
   EXPECT_FALSE(none.hasSolid());
   EXPECT_FALSE(none.hasTranslucency());
   EXPECT_EQ(none.addThread(), nullptr);
}

TEST_F(ShapeInstanceTest, SkinNamesAreBuiltSafely)
{
   struct Case
   {
      const char* path;
      const char* material;
      const char* skin;
      const char* name;
      bool replaced;
   };
   const Case cases[] = {
      { "shapes", "xbase.png", "red", "shapes/xred.png", true },
      { "", "base.flag", "blue", "blue.flag", true },
      { "shapes", "basement", "red", "shapes/basement", false },
      { "shapes", "xbase.png", nullptr, "shapes/xbase.png", false },
      { "shapes", "xbase.png", "team.red", "shapes/xteam.red.png", true },
   };
   for (const Case& c : cases)
   {
      char out[256];
      bool replaced = false;
      ASSERT_TRUE(TSShapeInstance::buildSkinName(c.path, c.material, c.skin, out, sizeof(out), &replaced));
      EXPECT_STREQ(out, c.name);
      EXPECT_EQ(replaced, c.replaced);
   }
   char tiny[8];
   bool replaced = false;
   EXPECT_FALSE(TSShapeInstance::buildSkinName("shapes", "xbase.png", "red", tiny, sizeof(tiny), &replaced));
}

TEST_F(ShapeInstanceTest, CollisionNamesAreChecked)
{
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   // The prefixes are matched ignoring case.
   for (const char* name : { "LOSfoo", "ColBox", "coltop", "Bar" })
   {
      const S32 object = b.addObject(name, root, 1);
      TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      mesh.vertices.push_back(Point3F(0, 0, 0));
      mesh.normals.push_back(Point3F(0, 0, 1));
      mesh.texCoords.push_back(Point2F(0, 0));
      mesh.verticesPerFrame = 1;
   }
   b.addSubshape();
   b.addDetail("Collision-1", 0, 0, -1.0f);
   ShapePtr shape(b.build());
   clearErrors();
   TSShapeInstance inst(shape.get(), false);
   const std::vector<std::string> printed = errors();
   ASSERT_EQ(printed.size(), 1u);
   EXPECT_NE(printed[0].find(".dts - Collision mesh names should start with Col or LOSCol, encountered 'Bar' in "
                             "detail level 1"),
             std::string::npos)
      << printed[0];
}

// A blended rotation may come out a hair over unit length: its packed form stays at the top of the
// range rather than wrapping to the other end, which would turn the node the other way.
TEST(ShapeInstanceQuaternion, PackingClampsComponentsJustOverOne)
{
   const struct
   {
      QuaternionF q;
      S16 x, y, z, w;
   } cases[] = {
      { QuaternionF(0.0f, 0.0f, 0.0f, 1.0001f), 0, 0, 0, 32767 },
      { QuaternionF(-1.0001f, 0.0f, 0.0f, 0.0f), -32767, 0, 0, 0 },
      { QuaternionF(0.5f, -0.5f, 0.5f, -0.5f), 16383, -16383, 16383, -16383 },
   };
   for (const auto& c : cases)
   {
      const QuaternionS16 packed = TSShapeInstance::toQuaternionS16(c.q);
      EXPECT_EQ(packed.x, c.x);
      EXPECT_EQ(packed.y, c.y);
      EXPECT_EQ(packed.z, c.z);
      EXPECT_EQ(packed.w, c.w);
   }
}
