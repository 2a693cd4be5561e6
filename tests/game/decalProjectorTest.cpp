// The decal projector: the server's drop point along the projector's z axis, the ghost's decal at
// it (moved with the projector, taken away with the ghost), the client's two decal functions, and
// the decal drawn at the hit point.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/pixelTestSupport.h"
#include "game/vgDecalProjector.h"
#include "sim/collision.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/worldObjectRender.h"
#include "game/decalData.h"
#include "support/capturedOutput.h"
#include "support/clientDecalManager.h"
#include "support/inScene.h"

namespace decalProjectorTest
{
   /// A flat ground whose top lies at z = 0, in the server's or the client's container.
   class DropGround : public InScene<SceneObject>
   {
      typedef InScene<SceneObject> Parent;

   public:
      DECLARE_CONOBJECT(DropGround);
      // The ghost flag, type mask, box and transform are all set before registerObject, so
      // registration already sees the finished ground. A failed registration deletes the object
      // here and gives null, which the tests catch with ASSERT_TRUE. On success the root group
      // holds it, and no test deletes it.
      static DropGround* make(bool client, F32 halfWidth = 50.0f)
      {
         DropGround* ground = new DropGround;
         if (client)
            ground->mNetFlags |= IsGhost;
         ground->mTypeMask = TerrainObjectType;
         ground->mObjBox = Box3F(-halfWidth, -halfWidth, -1, halfWidth, halfWidth, 0);
         ground->setTransform(MatrixF(true));
         if (!ground->registerObject())
         {
            delete ground;
            return nullptr;
         }
         Sim::getRootGroup()->addObject(ground);
         return ground;
      }
      // Reports a hit if the two ends lie on different sides of the plane z = 0, whatever their x
      // and y; the box is not consulted here. An end at exactly z = 0 counts as below, so a ray
      // from 5 down to 0 hits with t = 1, while one lying in the plane misses.
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         if ((start.z > 0.0f) == (end.z > 0.0f))
            return false;
         // The check above keeps the divisor from being zero. From z = 10 to z = -30, t is 10 / 40
         // = 0.25; from -5 up to 5 it is -5 / -10 = 0.5.
         info->t = start.z / (start.z - end.z);
         info->point = start + (end - start) * info->t;
         // The normal points up even for a ray that comes from below.
         info->normal.set(0.0f, 0.0f, 1.0f);
         info->object = this;
         return true;
      }
   };
   IMPLEMENT_CONOBJECT(DropGround);

   ::testing::AssertionResult nearPoint(const Point3F& a, const Point3F& b)
   {
      // A coordinate that is not a number makes this comparison false, so it ends as a failure and
      // not as a match.
      if ((a - b).len() < 1e-4f)
         return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << a.x << " " << a.y << " " << a.z << " is not " << b.x << " " << b.y << " " << b.z;
   }

   class DecalProjectorTest : public ::testing::Test
   {
   protected:
      // The manager is registered before gDecalManager points to it. The static flag keeps
      // consoleInit to one call for this fixture, while smDecalsOn is set again for every test
      // because it is a static that other tests switch off.
      void SetUp() override
      {
         Sim::init();
         static bool registered = false;
         if (!registered)
            DecalManager::consoleInit();
         registered = true;
         DecalManager::smDecalsOn = true;
         manager = new DecalManager;
         ASSERT_TRUE(manager->registerObject());
         gDecalManager = manager;
         decal = new DecalData;
         // The id is assigned before registration, and a failure of either step stops the set-up.
         // Scripts in the tests reach this datablock by the name Splat.
         ASSERT_TRUE(decal->assignDataBlockId() && decal->registerObjectWithName("Splat"));
         Sim::getDataBlockGroup()->addObject(decal);
      }
      // The global pointer is cleared first, so nothing run by the later steps can reach the
      // deleted manager through it. Objects left in Sim's groups, such as the projectors and the
      // ground, are left to Sim::shutdown.
      void TearDown() override
      {
         gDecalManager = nullptr;
         manager->deleteObject();
         Sim::shutdown();
      }

      /// A server projector at `position`, turned over so that its z axis points down.
      vgDecalProjector* makeServerProjector(const Point3F& position)
      {
         vgDecalProjector* projector = new vgDecalProjector;
         // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void.
         // After a failure the projector is therefore still returned.
         EXPECT_TRUE(projector->setDataBlock(decal));
         projector->setTransform(downAt(position));
         EXPECT_TRUE(projector->registerObject());
         Sim::getRootGroup()->addObject(projector);
         return projector;
      }
      // A half turn about the x axis: y and z both change sign and x stays. Turning z alone would
      // give a mirrored matrix and not a rotation.
      static MatrixF downAt(const Point3F& position)
      {
         MatrixF turned(true);
         turned.setColumn(1, Point3F(0, -1, 0));
         turned.setColumn(2, Point3F(0, 0, -1));
         turned.setPosition(position);
         return turned;
      }
      /// The ghost's update of the server object, read into `ghost`.
      static void sendUpdate(vgDecalProjector* server, vgDecalProjector* ghost)
      {
         std::vector<U8> buffer(1500);
         BitStream out(buffer.data(), S32(buffer.size()));
         // A mask with all bits set writes the full state, so the ghost does not depend on which
         // parts were marked as changed.
         server->packUpdate(nullptr, 0xFFFFFFFF, &out);
         // The reading stream ends at the last byte written, not at the 1500 of the buffer, so an
         // unpack that reads more than was packed fails the isValid check below and does not run
         // on into zeros.
         BitStream in(buffer.data(), out.getPosition());
         ghost->unpackUpdate(nullptr, &in);
         // A failure here returns from this helper alone; the calling test goes on.
         ASSERT_TRUE(in.isValid());
      }

      DecalManager* manager = nullptr;
      DecalData* decal = nullptr;
   };

   /// The ghost's decal drawn by the client scene, seen from straight above.
   class DecalProjectorPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installSceneGraph();
         Sim::init();
         createSceneGraphs();
         installWorldObjectRender();
         manager = ClientDecals::create();
         DecalManager::smDecalsOn = true;
         ASSERT_NE(manager, nullptr);
      }
      // Sim shuts down while the render hooks and scene graphs still exist, because the objects
      // left in its groups are deleted then and may still be in a scene. The graphs go after it,
      // and the PixelTest base last, as it was set up first.
      void TearDown() override
      {
         ClientDecals::destroy(manager);
         Sim::shutdown();
         removeWorldObjectRender();
         destroySceneGraphs();
         removeSceneGraph();
         PixelTest::TearDown();
      }

      /// The frame of the client scene seen from above and south of the origin, +x to the right.
      static std::unique_ptr<GBitmap> renderFromAbove()
      {
         beginView(lookAt(Point3F(0, -4, 7), Point3F(0, 0, 0)));
         gClientSceneGraph->renderScene(~0u);
         return readFrame();
      }

      // Mean over the pixels of the sum of the three colour channels, so white gives 765 and not
      // 255. x1 and y1 are excluded, and an empty rectangle would divide zero by zero.
      static F32 brightness(const GBitmap& frame, S32 x0, S32 x1, S32 y0, S32 y1)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               for (U32 c = 0; c < 3; c++)
                  sum += frame.getAddress(U32(x), U32(y))[c];
         return F32(sum) / F32(count);
      }

      DecalManager* manager = nullptr;
   };
}

using namespace decalProjectorTest;

TEST_F(DecalProjectorTest, GhostLaysTheDecalWhereTheServerRayHits)
{
   // The ground is in the server's container alone. The ghost has nothing of its own to hit, so
   // its decal can come only from the point in the update.
   ASSERT_TRUE(DropGround::make(false));
   vgDecalProjector* server = makeServerProjector(Point3F(3, 4, 10));
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server->packUpdate(nullptr, 0xFFFFFFFF, &out);
   ASSERT_TRUE(server->isDropValid());
   EXPECT_TRUE(nearPoint(server->getDropPoint(), Point3F(3, 4, 0)));
   EXPECT_TRUE(nearPoint(server->getDropNormal(), Point3F(0, 0, 1)));

   // As a ghost arrives: its first update, then its registration.
   vgDecalProjector* ghost = new vgDecalProjector;
   // The flag has to be there before the update is read and the object registered, since both
   // happen on the client's side.
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   ASSERT_TRUE(ghost->registerObject());
   // Server and ghost share one Sim in this process, so the ghost resolves the datablock to the
   // very same object.
   EXPECT_EQ(ghost->getDataBlock(), decal);
   EXPECT_EQ(ghost->getDecalData(), decal);
   ASSERT_EQ(manager->getDecals().size(), 1u);

   // Moved on the server: the ghost's one decal moves with it.
   server->setTransform(downAt(Point3F(-6, 1, 8)));
   sendUpdate(server, ghost);
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_TRUE(nearPoint(ghost->getDropPoint(), Point3F(-6, 1, 0)));
   // The mean of the four corners is the middle of the quad. Only x and y are compared, as the
   // manager lifts a decal slightly along its normal and z would miss the tolerance.
   Point3F centre(0, 0, 0);
   for (const Point3F& corner : manager->getDecals()[0]->corners)
      centre += corner * 0.25f;
   EXPECT_NEAR(centre.x, -6.0f, 1e-4f);
   EXPECT_NEAR(centre.y, 1.0f, 1e-4f);

   // This ghost was put in no group, so the test deletes it, and does so while the manager is
   // still there to give up the decal.
   ghost->deleteObject();
   EXPECT_TRUE(manager->getDecals().empty());
}

TEST_F(DecalProjectorTest, AGhostTakesAFarDropPointAsSentAndLaysItsDecalThere)
{
   // Over a ground reaching past 1e18 the server's ray finds it; every client reads the six floats
   // and places the decal where they say.
   ASSERT_TRUE(DropGround::make(false, 3.0e18f));
   vgDecalProjector* server = makeServerProjector(Point3F(2.0e18f, 2.0e18f, 10));
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server->packUpdate(nullptr, 0xFFFFFFFF, &out);
   ASSERT_TRUE(server->isDropValid());
   // Near 2e18 neighbouring floats lie 2^37 apart, about 1.4e11, so a fixed tolerance such as
   // nearPoint's would mean exact equality. EXPECT_FLOAT_EQ allows four such steps.
   EXPECT_FLOAT_EQ(server->getDropPoint().x, 2.0e18f);
   EXPECT_FLOAT_EQ(server->getDropPoint().y, 2.0e18f);

   // Capturing starts after the server's part, so the output checked below is the ghost's.
   CapturedOutput output;
   vgDecalProjector* ghost = new vgDecalProjector;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   EXPECT_TRUE(in.isValid());
   ASSERT_TRUE(ghost->registerObject());
   EXPECT_TRUE(ghost->isDropValid());
   // Compared exactly: the floats must arrive unchanged, without rounding or clamping.
   EXPECT_EQ(ghost->getDropPoint(), server->getDropPoint());
   EXPECT_EQ(ghost->getDropNormal(), Point3F(0, 0, 1));
   ASSERT_EQ(manager->getDecals().size(), 1u);
   Point3F centre(0, 0, 0);
   for (const Point3F& corner : manager->getDecals()[0]->corners)
      centre += corner * 0.25f;
   // An offset of a few units is lost at this distance, so the corners fall together on the drop
   // point and their mean still gives it.
   EXPECT_FLOAT_EQ(centre.x, 2.0e18f);
   EXPECT_FLOAT_EQ(centre.y, 2.0e18f);
   EXPECT_FALSE(output.contains("bad projector update")) << output.all();
   ghost->deleteObject();
}

TEST_F(DecalProjectorTest, AMissionNamesTheDecalAsTheProjectorsDatablock)
{
   // The decal datablock is a game datablock: its class name links its namespace.
   CapturedOutput output;
   Con::evaluate("datablock DecalData(Scuff) { className = \"Mark\"; category = \"Decals\"; textureName = \"x\"; };"
                 "function Mark::kind(%this) { return \"mark\"; }");
   EXPECT_STREQ(Con::evaluate("return Scuff.kind();"), "mark");
   EXPECT_STREQ(Con::evaluate("return Scuff.category;"), "Decals");

   ASSERT_TRUE(DropGround::make(false));
   // A turn of 180 degrees about x, the same half turn as downAt, makes the projector look down
   // from z = 10.
   Con::evaluate("new vgDecalProjector(Projector) { dataBlock = Scuff; position = \"1 2 10\";"
                 " rotation = \"1 0 0 180\"; };");
   vgDecalProjector* projector = dynamic_cast<vgDecalProjector*>(Sim::findObject("Projector"));
   ASSERT_NE(projector, nullptr);
   EXPECT_EQ(projector->getDecalData(), Sim::findObject("Scuff"));
   EXPECT_FALSE(output.contains("is not a member of"));
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   projector->packUpdate(nullptr, 0xFFFFFFFF, &out);
   EXPECT_TRUE(projector->isDropValid());
   EXPECT_TRUE(nearPoint(projector->getDropPoint(), Point3F(1, 2, 0)));

   // Its ghost lays the decal of that datablock, and takes it away when it goes.
   vgDecalProjector* ghost = new vgDecalProjector;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(ghost->registerObject());
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->decalData, static_cast<DecalKind*>(projector->getDecalData()));

   // A datablock of another kind leaves the ghost without a decal.
   GameBaseData* other = new GameBaseData;
   ASSERT_TRUE(other->assignDataBlockId() && other->registerObject());
   Sim::getDataBlockGroup()->addObject(other);
   // The call succeeds although the datablock is no DecalData. The decal goes at once, without a
   // further update from the server.
   EXPECT_TRUE(ghost->setDataBlock(other));
   EXPECT_EQ(ghost->getDecalData(), nullptr);
   EXPECT_TRUE(manager->getDecals().empty());
   ghost->deleteObject();
   projector->deleteObject();
}

TEST_F(DecalProjectorTest, UnturnedProjectorLooksUpAndFindsNothing)
{
   ASSERT_TRUE(DropGround::make(false));
   CapturedOutput output;
   vgDecalProjector* server = new vgDecalProjector;
   // With no rotation the z axis points up, so a ray from z = 5 stays above the ground and castRay
   // sees both ends on one side.
   MatrixF at(true);
   at.setPosition(Point3F(0, 0, 5));
   server->setTransform(at);
   EXPECT_FALSE(server->isDropValid());
   EXPECT_TRUE(output.contains("Error in _vgDropDecal: no drop object found."));
   // Plain delete, since this projector was never registered; the failed drop is reported without
   // registration or packing.
   delete server;
}

TEST_F(DecalProjectorTest, ClientFunctionsAddDecalsDirectly)
{
   CapturedOutput output;
   Con::evaluate("_vgDropDecal(\"1 1 5\", \"1 0 0\", \"0 0 1\", \"1 1 1\", Splat);");
   EXPECT_TRUE(output.contains("Error in _vgDropDecal: no drop object found."));
   EXPECT_TRUE(manager->getDecals().empty());

   // The same call as before now succeeds; the ground in the client's container is the one
   // difference.
   ASSERT_TRUE(DropGround::make(true));
   Con::evaluate("_vgDropDecal(\"1 1 5\", \"1 0 0\", \"0 0 1\", \"1 1 1\", Splat);");
   EXPECT_EQ(manager->getDecals().size(), 1u);

   output.clear();
   // An unknown datablock adds nothing and prints nothing, hence the cleared output before it.
   Con::evaluate("_vgCreateDecal(\"0 0 0\", \"1 0 0\", \"0 0 1\", \"1 1 1\", NoSuchDecal);");
   EXPECT_EQ(manager->getDecals().size(), 1u);
   EXPECT_TRUE(output.lines().empty());
   // A vector that does not parse does not stop the call: the count still goes from one to two.
   Con::evaluate("_vgCreateDecal(\"0 0 0\", \"bad\", \"0 0 1\", \"1 1 1\", Splat);");
   EXPECT_EQ(manager->getDecals().size(), 2u);
   // A point that parses is taken as it is, however far out.
   Con::evaluate("_vgCreateDecal(\"2000000 0 0\", \"1 0 0\", \"0 0 1\", \"1 1 1\", Splat);");
   ASSERT_EQ(manager->getDecals().size(), 3u);
   // Looks through all decals and so does not rely on their order. The others lie near the origin,
   // so only the one at x = 2000000 can pass 1e6.
   EXPECT_TRUE(std::any_of(manager->getDecals().begin(), manager->getDecals().end(),
                           [](const DecalInstance* decal) { return decal->corners[0].x > 1.0e6f; }));
}

TEST_F(DecalProjectorPixelTest, DecalShowsAtTheHitPointOnly)
{
   // Eight orange rows over eight grey ones, so a flipped or turned decal would differ from the
   // reference image.
   GBitmap bitmap(16, 16);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         bitmap.setColor(x, y, y < 8 ? ColorI(255, 160, 40) : ColorI(200, 200, 200));
   ASSERT_TRUE(run("mkdir -p data"));
   ASSERT_TRUE(writePNGFile(bitmap, "data/mark.png"));
   ASSERT_TRUE(gResourceManager->setModPaths("data"));
   DecalData* data = new DecalData;
   data->textureName = gStringTable->insert("data/mark");
   // In milliseconds, long enough that the decal does not begin to fade before the second frame is
   // read.
   data->lifeSpan = 100000;
   data->sizeX = 1.5f;
   data->sizeY = 1.5f;
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   char error[256] = "";
   // The datablock is built in code and not by a script's datablock statement, so its texture has
   // to be loaded by an explicit preload.
   ASSERT_TRUE(data->preload(false, error)) << error;

   // A server object, so the client scene does not draw it and the ground is in neither frame.
   ASSERT_TRUE(DropGround::make(false));
   vgDecalProjector* server = new vgDecalProjector;
   ASSERT_TRUE(server->setDataBlock(data));
   MatrixF turned(true);
   turned.setColumn(1, Point3F(0, -1, 0));
   turned.setColumn(2, Point3F(0, 0, -1));
   turned.setPosition(Point3F(2, 0, 6));
   server->setTransform(turned);
   ASSERT_TRUE(server->registerObject());
   Sim::getRootGroup()->addObject(server);
   vgDecalProjector* ghost = new vgDecalProjector;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);

   // Taken before the ghost is registered, so the decal is what sets the two frames apart.
   std::unique_ptr<GBitmap> before = renderFromAbove();
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server->packUpdate(nullptr, 0xFFFFFFFF, &out);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(ghost->registerObject());
   // Unlike in the tests above, the root group now holds the ghost, and Sim::shutdown deletes it.
   Sim::getRootGroup()->addObject(ghost);
   ASSERT_EQ(manager->getDecals().size(), 1u);
   std::unique_ptr<GBitmap> after = renderFromAbove();
   EXPECT_TRUE(matchesReferenceImage(*after, "decalProjectorHitPoint", DefaultTolerance));

   // The hit point (2, 0, 0) is drawn right of the frame's centre; round it the frame stays as it was.
   EXPECT_GT(brightness(*after, 37, 43, 29, 35), brightness(*before, 37, 43, 29, 35) + 100.0f);
   // Each row is x0, x1, y0, y1. Together the bands cover the 64 by 64 frame except x 30 to 49 and
   // y 24 to 41, the patch round the decal. Exact equality works because the channel sums are
   // whole numbers below 2^24, which a float holds without rounding.
   const S32 elsewhere[][4] = { { 0, 30, 0, 64 }, { 50, 64, 0, 64 }, { 0, 64, 0, 24 }, { 0, 64, 42, 64 } };
   for (const S32* band : elsewhere)
      EXPECT_EQ(brightness(*after, band[0], band[1], band[2], band[3]),
                brightness(*before, band[0], band[1], band[2], band[3]))
         << band[0] << " " << band[2];
}
