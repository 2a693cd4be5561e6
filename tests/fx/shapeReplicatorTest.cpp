// The shape replicator over test ground with the demo box: copies on clients and, with
// Interactions, on the server where rays and movement meet them; the same copies from the same
// seed; uniform scales with FixShapeAspect; copies turned by the matrix of their angles' quaternion; a
// shape that does not load; hidden replications; the bounds a server's counts are held to, the rest as sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/bitStream.h"
#include "fx/contentBudget.h"
#include "fx/fxShapeReplicator.h"
#include "gameplayTestWorld.h"

namespace shapeReplicatorTest
{
   using namespace gameplayTestWorld;

   /// Flat ground at z 0 in the client's container (ghost) or the server's.
   class ReplicatorGround : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(ReplicatorGround);
      ReplicatorGround()
      {
         mTypeMask |= TerrainObjectType;
         mObjBox = Box3F(Point3F(-1000, -1000, -1), Point3F(1000, 1000, 1));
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
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         if (start.z <= 0.0f || end.z > 0.0f)
            return false;
         info->t = start.z / (start.z - end.z);
         info->normal.set(0, 0, 1);
         info->object = this;
         return true;
      }
   };
   IMPLEMENT_CO_NETOBJECT_V1(ReplicatorGround);

   class ShapeReplicatorTest : public GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         for (bool ghost : { false, true })
         {
            ReplicatorGround* ground = new ReplicatorGround;
            if (ghost)
               ground->setNetFlags(ground->getNetFlags() | NetObject::IsGhost);
            grounds[ghost] = keep(ground);
         }
      }

      /// The server's ground and the client's.
      ReplicatorGround* grounds[2] = {};

      /// Both grounds moved to `height`, as a terrain edit moves the ground under the copies.
      void raiseGround(F32 height)
      {
         for (ReplicatorGround* ground : grounds)
         {
            MatrixF at(true);
            at.setPosition(Point3F(0, 0, height));
            ground->setTransform(at);
         }
      }

      void TearDown() override
      {
         GameplayWorld::TearDown();
         // The gameplay world takes the scene graph's start-up with it; the effects' environment
         // keeps it for the tests after these.
         installSceneGraph();
      }

      /// A server replicator of eight boxes within 20 of the origin.
      fxShapeReplicator* serverReplicator(void (*edit)(fxShapeReplicator::Settings&) = nullptr)
      {
         fxShapeReplicator* server = new fxShapeReplicator;
         fxShapeReplicator::Settings& s = server->mSettings;
         s.seed = 77;
         s.shapeFile = gStringTable->insert(BoxShape);
         s.shapeCount = 8;
         s.outerRadiusX = s.outerRadiusY = 20;
         if (edit)
            edit(s);
         return keep(server);
      }

      /// Its client copy made from its update, replication started.
      fxShapeReplicator* ghostOf(fxShapeReplicator& server)
      {
         std::vector<U8> buffer(1500);
         BitStream out(buffer.data(), S32(buffer.size()));
         server.packUpdate(nullptr, fxShapeReplicator::ReplicationMask, &out);
         fxShapeReplicator* ghost = new fxShapeReplicator;
         ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
         BitStream in(buffer.data(), out.getPosition());
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
         keep(ghost);
         fxShapeReplicator::startClientReplication();
         return ghost;
      }
   };
}

using namespace shapeReplicatorTest;

TEST_F(ShapeReplicatorTest, InteractionsPutCopiesOnTheServerWhereRaysMeetThem)
{
   fxShapeReplicator* server = serverReplicator();
   ASSERT_EQ(server->getCopies().size(), 8u);
   fxShapeReplicator* ghost = ghostOf(*server);
   ASSERT_EQ(ghost->getCopies().size(), 8u);
   for (size_t i = 0; i < 8; i++)
   {
      fxShapeReplicatedStatic* onServer = server->getCopies()[i];
      fxShapeReplicatedStatic* onClient = ghost->getCopies()[i];
      EXPECT_FALSE(onServer->isGhostable()) << "never sent";
      EXPECT_TRUE(onClient->isGhost());
      EXPECT_TRUE(onServer->isLocked());
      EXPECT_EQ(onServer->getPosition(), onClient->getPosition()) << "the same seed, the same places";
      EXPECT_NEAR(onServer->getPosition().z, 0.0f, 1e-4f);
      // A ray across the copy on the server stops at it.
      const Point3F at = onServer->getPosition();
      RayInfo hit;
      ASSERT_TRUE(
         gServerContainer.castRay(at + Point3F(-5, 0, 0.5f), at + Point3F(5, 0, 0.5f), StaticTSObjectType, &hit));
      EXPECT_EQ(hit.object, onServer);
   }

   fxShapeReplicator* clientOnly = serverReplicator([](fxShapeReplicator::Settings& s) { s.interactions = false; });
   EXPECT_TRUE(clientOnly->getCopies().empty()) << "Interactions off: nothing on the server";
   EXPECT_EQ(ghostOf(*clientOnly)->getCopies().size(), 8u);
   EXPECT_TRUE(output.contains("Client Replication Startup has Happened!"));
}

TEST_F(ShapeReplicatorTest, CopiesInAReplantedAreaAndEveryCopyOfARebuildStandOnTheNewGround)
{
   fxShapeReplicator* server = serverReplicator([](fxShapeReplicator::Settings& s) { s.offsetZ = -1; });
   fxShapeReplicator* ghost = ghostOf(*server);
   ASSERT_EQ(server->getCopies().size(), 8u);
   ASSERT_EQ(ghost->getCopies().size(), 8u);
   raiseGround(3.0f);
   // Only the copies over the edited squares (x >= 0) are set down again, a metre into the ground.
   fxShapeReplicator::replantAll(Box3F(Point3F(0, -100, -100), Point3F(100, 100, 100)));
   U32 replanted = 0;
   for (fxShapeReplicator* replicator : { server, ghost })
      for (fxShapeReplicatedStatic* copy : replicator->getCopies())
      {
         const Point3F at = copy->getPosition();
         replanted += at.x >= 0.0f;
         EXPECT_NEAR(at.z, at.x >= 0.0f ? 2.0f : -1.0f, 1e-4f) << at.x << " " << at.y;
      }
   EXPECT_GT(replanted, 0u);
   EXPECT_LT(replanted, 16u);
   // A rebuild, as after the terraformer, puts every copy on the new ground.
   fxShapeReplicator::rebuildAll();
   for (fxShapeReplicator* replicator : { server, ghost })
   {
      ASSERT_EQ(replicator->getCopies().size(), 8u);
      for (fxShapeReplicatedStatic* copy : replicator->getCopies())
         EXPECT_NEAR(copy->getPosition().z, 2.0f, 1e-4f);
   }
}

TEST_F(ShapeReplicatorTest, OnlyTheClientsCopiesCountTowardsItsTotal)
{
   // The server places what its own mission asks for; the client's total guards what a server sends.
   ContentBudget::reset();
   fxShapeReplicator* server = serverReplicator();
   EXPECT_EQ(server->getCopies().size(), 8u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::ReplicatedShapes, false), 0u);
   fxShapeReplicator* ghost = ghostOf(*server);
   EXPECT_EQ(ghost->getCopies().size(), 8u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::ReplicatedShapes, true), 8u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::ReplicatedShapes, false), 0u);
}

TEST_F(ShapeReplicatorTest, ScalesRotationsAndFailures)
{
   fxShapeReplicator* uniform = serverReplicator(
      [](fxShapeReplicator::Settings& s)
      {
         s.fixShapeAspect = true;
         s.shapeScaleMax.set(2, 2, 2);
         s.shapeCount = 20;
      });
   ASSERT_EQ(uniform->getCopies().size(), 20u);
   F32 smallest = 2.0f, largest = 1.0f;
   for (const fxShapeReplicatedStatic* copy : uniform->getCopies())
   {
      const Point3F scale = copy->getScale();
      EXPECT_FLOAT_EQ(scale.x, scale.y);
      EXPECT_FLOAT_EQ(scale.x, scale.z);
      smallest = std::min(smallest, scale.x);
      largest = std::max(largest, scale.x);
   }
   EXPECT_GE(smallest, 1.0f);
   EXPECT_LE(largest, 2.0f);
   EXPECT_LT(smallest, 1.3f);
   EXPECT_GT(largest, 1.7f);

   // Aligned to flat ground, the normal (0, 0, 1) is taken as the Euler angles (0, 0, 1); turned at
   // random, the angles are drawn in degrees. Either way the copy takes the matrix of the angles'
   // quaternion, the transpose of the Euler matrix: it stands upright, turned -1 radian about the
   // vertical.
   fxShapeReplicator* aligned = serverReplicator([](fxShapeReplicator::Settings& s) { s.alignToTerrain = true; });
   fxShapeReplicator* turned = serverReplicator(
      [](fxShapeReplicator::Settings& s)
      {
         s.shapeRotateMin.set(0, 0, 57.29578f);
         s.shapeRotateMax = s.shapeRotateMin;
      });
   for (fxShapeReplicator* replicator : { aligned, turned })
   {
      ASSERT_FALSE(replicator->getCopies().empty());
      for (const fxShapeReplicatedStatic* copy : replicator->getCopies())
      {
         const Point3F up = copy->getTransform().getColumn(2);
         EXPECT_NEAR(up.z, 1.0f, 1e-5f);
         const Euler3F angles = copy->getTransform().toEuler();
         EXPECT_NEAR(angles.x, 0.0f, 1e-5f);
         EXPECT_NEAR(angles.y, 0.0f, 1e-5f);
         EXPECT_NEAR(angles.z, -1.0f, 1e-5f);
      }
   }
   // Off the vertical the two matrices differ by more than the turn's sign: (0.3, 0, 0.5) as the
   // quaternion's matrix is the Euler matrix transposed.
   {
      fxShapeReplicator* tilted = serverReplicator(
         [](fxShapeReplicator::Settings& s)
         {
            s.shapeRotateMin.set(17.188734f, 0, 28.647890f);
            s.shapeRotateMax = s.shapeRotateMin;
         });
      ASSERT_FALSE(tilted->getCopies().empty());
      MatrixF euler;
      euler.set(Euler3F(0.3f, 0.0f, 0.5f));
      const MatrixF& copy = tilted->getCopies()[0]->getTransform();
      for (U32 r = 0; r < 3; r++)
         for (U32 c = 0; c < 3; c++)
            EXPECT_NEAR(copy(r, c), euler(c, r), 1e-5f) << r << " " << c;
   }
   // On a slope the normal's components, each times its factor, are the angles in radians.
   const Euler3F tilted = fxShapeReplicator::terrainAngles(Point3F(0.6f, 0.0f, 0.8f), Point3F(2.0f, 1.0f, 0.5f));
   EXPECT_FLOAT_EQ(tilted.x, 1.2f);
   EXPECT_FLOAT_EQ(tilted.y, 0.0f);
   EXPECT_FLOAT_EQ(tilted.z, 0.4f);

   const size_t warnings = output.lines().size();
   fxShapeReplicator* missing =
      serverReplicator([](fxShapeReplicator::Settings& s) { s.shapeFile = gStringTable->insert("shapes/none.dts"); });
   EXPECT_TRUE(missing->getCopies().empty());
   U32 loadWarnings = 0;
   for (size_t i = warnings; i < output.lines().size(); i++)
      loadWarnings += output.lines()[i].text.find("Could not load shape file 'shapes/none.dts'!") != std::string::npos;
   EXPECT_EQ(loadWarnings, 1u);

   fxShapeReplicator* hidden = serverReplicator([](fxShapeReplicator::Settings& s) { s.hideReplications = true; });
   EXPECT_TRUE(hidden->getCopies().empty());
}

TEST_F(ShapeReplicatorTest, TheServersCountsAreHeldToBoundsAndTheRestTakenAsSent)
{
   fxShapeReplicator* server = serverReplicator(
      [](fxShapeReplicator::Settings& s)
      {
         const F32 nan = std::numeric_limits<F32>::quiet_NaN();
         s.interactions = false;
         s.shapeCount = 2000000000;
         s.shapeRetries = 2000000000;
         s.outerRadiusY = 0xFFFFFFFF;
         s.shapeScaleMin.set(-1, 1, 1);
         s.shapeScaleMax.set(2000, 0, nan);
         s.shapeRotateMin.set(-2.0e5f, nan, 0);
         s.terrainAlignment.set(3.0e5f, 1, 1);
         s.offsetZ = -2000000000;
         s.allowedTerrainSlope = -2147483647;
         s.placementAreaHeight = 2000000000;
      });
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server->packUpdate(nullptr, fxShapeReplicator::ReplicationMask, &out);
   fxShapeReplicator ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer.data(), out.getPosition());
   CapturedOutput printed;
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_EQ(printed.all(), "") << "held silently";
   const fxShapeReplicator::Settings& s = ghost.mSettings;
   // The counts travel as the server holds them; the copies made are held where they are made.
   EXPECT_EQ(s.shapeCount, 2000000000);
   EXPECT_EQ(s.shapeRetries, 2000000000);
   EXPECT_EQ(s.outerRadiusY, 0xFFFFFFFFu);
   EXPECT_EQ(s.shapeScaleMin, Point3F(-1, 1, 1));
   // A scale or angle that is no number travels too.
   EXPECT_EQ(s.shapeScaleMax.x, 2000.0f);
   EXPECT_EQ(s.shapeScaleMax.y, 0.0f);
   EXPECT_TRUE(std::isnan(s.shapeScaleMax.z));
   EXPECT_EQ(s.shapeRotateMin.x, -2.0e5f);
   EXPECT_TRUE(std::isnan(s.shapeRotateMin.y));
   EXPECT_EQ(s.shapeRotateMin.z, 0.0f);
   EXPECT_EQ(s.terrainAlignment, Point3F(3.0e5f, 1, 1));
   EXPECT_EQ(s.offsetZ, -2000000000);
   EXPECT_EQ(s.allowedTerrainSlope, -2147483647);
   EXPECT_EQ(s.placementAreaHeight, 2000000000);
   EXPECT_TRUE(ghost.getCopies().empty()) << "outside the editor nothing is built until the client script starts it";
   // A shape named outside the game folder is not read, and nothing is said.
   ghost.mSettings.shapeCount = 3;
   ghost.mSettings.shapeFile = gStringTable->insert("../outside/rock.dts");
   ghost.createShapes();
   EXPECT_TRUE(ghost.getCopies().empty());
   EXPECT_EQ(printed.all(), "");
}

TEST_F(ShapeReplicatorTest, TheMissionsLightingFieldsReachEveryCopy)
{
   Con::evaluatef("new fxShapeReplicator(LitCopies) { ShapeFile = \"%s\"; Seed = 77; ShapeCount = 4;"
                  " OuterRadiusX = 20; OuterRadiusY = 20; receiveSunLight = false; receiveLMLighting = false;"
                  " useCustomAmbientLighting = true; customAmbientLighting = \"0.5 0.25 0 1\";"
                  " lightGroupName = \"Lamps\"; useLightingOcclusion = false; };",
                  BoxShape);
   fxShapeReplicator* server = dynamic_cast<fxShapeReplicator*>(Sim::findObject("LitCopies"));
   ASSERT_NE(server, nullptr);
   EXPECT_FALSE(server->mReceiveSunLight) << "a declared field, not a dynamic one";
   ASSERT_EQ(server->getCopies().size(), 4u);
   for (const fxShapeReplicatedStatic* copy : server->getCopies())
   {
      EXPECT_FALSE(copy->mReceiveSunLight);
      EXPECT_FALSE(copy->mReceiveLMLighting);
      EXPECT_TRUE(copy->mUseCustomAmbientLighting);
      EXPECT_EQ(copy->mCustomAmbientLighting, ColorF(0.5f, 0.25f, 0.0f, 1.0f));
      EXPECT_STREQ(copy->mLightGroupName, "Lamps");
      EXPECT_FALSE(copy->mUseLightingOcclusion);
   }
   server->deleteObject();
}
