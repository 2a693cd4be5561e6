// The foliage replicator on the client: the culling resolution's checks and tree sizes, the same
// sprites from the same seed on two clients and at every rebuild, the slope and water rules over
// test grounds, the distance fades, the bounds a server's counts are held to; and on Mesa a patch of
// sprites, culled to nothing from far away, with its ground alpha; a sway of any size costing the
// tree a few cells a sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxShapeReplicator.h"
#include "game/shapeBase.h"
#include "fxPixelView.h"
#include "platform/platformTimer.h"
#include "sim/container.h"
#include "support/capturedOutput.h"

namespace foliageReplicatorTest
{
   /// A grass tuft: green blades, transparent between them, darker at the foot.
   std::unique_ptr<GBitmap> tuft()
   {
      auto bitmap = std::make_unique<GBitmap>(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            U8* texel = bitmap->getAddress(x, y);
            // Blades fill the first four of every eight columns (0-3, 8-11 and so on), and each
            // column starts two rows lower than the one before: column 0 is opaque from row 0,
            // column 3 from row 6. That gives every blade a slanted tip.
            const bool blade = (x / 4) % 2 == 0 && y >= (x % 8) * 2;
            texel[0] = 40;
            // The green runs from 120 in row 0 to 120 + 31 * 4 = 244 in row 31, so it stays within
            // a byte.
            texel[1] = U8(120 + y * 4);
            texel[2] = 30;
            texel[3] = blade ? 255 : 0;
         }
      return bitmap;
   }

   /// Flat ground at `height` whose rays come back with `normal`; of the given type.
   class FoliageGround : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(FoliageGround);
      FoliageGround()
      {
         // The ground is flagged as a ghost so that it counts as a client object, like the
         // replicator copies whose rays have to find it.
         mNetFlags |= IsGhost;
         // The box reaches 1000 units each way, which covers the widest area the tests plant
         // sprites in (a radius of 900).
         mObjBox = Box3F(Point3F(-1000, -1000, -1), Point3F(1000, 1000, 1));
      }
      // Type, normal and transform are all set before registerObject(), because onAdd() puts the
      // ground into the scene during that call. Returns null when registration fails.
      static FoliageGround* make(U32 type, F32 height, const Point3F& normal = Point3F(0, 0, 1))
      {
         FoliageGround* ground = new FoliageGround;
         ground->mTypeMask |= type;
         ground->normal = normal;
         MatrixF at(true);
         at.setPosition(Point3F(0, 0, height));
         ground->setTransform(at);
         if (!ground->registerObject())
            return nullptr;
         Sim::getRootGroup()->addObject(ground);
         return ground;
      }
      bool onAdd() override
      {
         // The parent goes first, and a refusal there keeps the ground out of the scene.
         // onRemove() undoes the two steps in the reverse order.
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
         // The ray is in the ground's own space, where the plane is z = 0 at any height. Only a
         // ray that starts above the plane and ends on or below it reaches the counter, since the
         // tests before ++casts cut the others off. With hitEvery at 1 every such ray hits; with
         // 1500 the 1500th, the 3000th and so on.
         if (start.z <= 0.0f || end.z > 0.0f || ++casts % hitEvery != 0)
            return false;
         // t is the fraction of the ray travelled at the plane: from z = 3 to z = -1 it is 3 / 4 =
         // 0.75. The x and y are not looked at, so the plane has no edge for a ray that gets this
         // far.
         info->t = start.z / (start.z - end.z);
         info->normal = normal;
         info->object = this;
         return true;
      }
      bool queueRenderImages(SceneState* state, U32, U32, bool) override
      {
         // An image is queued only when the scene state counts this object as rendered;
         // renderObject() is then called for that image.
         if (state->isObjectRendered(this))
         {
            SceneRenderImage* image = new SceneRenderImage;
            image->obj = this;
            state->insertRenderImage(image);
         }
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         // The base projection is set on a pushed matrix and popped again after the quad, so what
         // is drawn next finds the projection it had. The mode is left at modelview.
         glMatrixMode(GL_PROJECTION);
         glPushMatrix();
         state->setupBaseProjection();
         glMatrixMode(GL_MODELVIEW);
         // The vertices carry the height themselves, because no object transform is loaded here. A
         // ground that was moved is therefore drawn at its new height.
         const F32 z = getPosition().z;
         glColor3f(0.45f, 0.3f, 0.15f);
         glBegin(GL_QUADS);
         glVertex3f(-50, -50, z);
         glVertex3f(50, -50, z);
         glVertex3f(50, 50, z);
         glVertex3f(-50, 50, z);
         glEnd();
         glMatrixMode(GL_PROJECTION);
         glPopMatrix();
         glMatrixMode(GL_MODELVIEW);
      }
      // Handed back as it is for every hit. The plane itself stays level, so a test can try a
      // slope without changing where the rays land.
      Point3F normal = Point3F(0, 0, 1);
      /// Only every hitEvery-th ray through it hits.
      U32 hitEvery = 1;
      // Counts the rays that cross the plane, hits and misses alike. A test sets it to 0 to start
      // the hitEvery cycle afresh.
      U32 casts = 0;
   };
   IMPLEMENT_CO_NETOBJECT_V1(FoliageGround);

   // A test fills an unregistered server replicator with defaults(), changes the settings it cares
   // about and passes it to ghostOf(), which sends them through a bit stream to a client copy. The
   // checks then read the copy. Later changes to the server's settings reach only copies made
   // after them.
   class FoliagePixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      std::unique_ptr<CapturedOutput> output;

      void SetUp() override
      {
         setUpScene();
         // The texture is on disk before any replicator names it; defaults() refers to it without
         // the extension.
         ASSERT_TRUE(writePNGFile(*tuft(), "fx/tuft.png"));
         ASSERT_NO_FATAL_FAILURE(openView());
         // The pixel fixture's start leaves the console's output unhooked: hook it again to read it.
         Con::installHooks();
         // The capture is made anew for each test, so printed() counts only what this test has
         // caused.
         output = std::make_unique<CapturedOutput>();
      }
      void TearDown() override
      {
         // The capture ends before the scene is torn down, so messages from the teardown are not
         // collected.
         output.reset();
         tearDownScene();
      }

      /// The server's replicator with test settings: 200 tufts within 100 x 60 of (0, 6, 0).
      static void defaults(fxFoliageReplicator& server)
      {
         // Only the settings and the transform are written. Whatever is not set here, such as the
         // sprite sizes and the aspect ratio rule, keeps the replicator's own defaults, and
         // several tests rely on those.
         fxFoliageReplicator::Settings& s = server.mSettings;
         s.seed = 1234;
         s.foliageFile = gStringTable->insert("fx/tuft");
         s.foliageCount = 200;
         s.outerRadiusX = 100;
         s.outerRadiusY = 60;
         s.cullResolution = 64;
         MatrixF at(true);
         at.setPosition(Point3F(0, 6, 0));
         server.setTransform(at);
      }

      /// A client copy made from the server's update, its replication started.
      fxFoliageReplicator* ghostOf(fxFoliageReplicator& server, bool start = true)
      {
         std::vector<U8> buffer(1500);
         BitStream out(buffer.data(), S32(buffer.size()));
         // The mask has every bit set, so the update carries the whole state as a first one would.
         // There is no connection on either side of the exchange.
         server.packUpdate(nullptr, 0xFFFFFFFF, &out);
         fxFoliageReplicator* ghost = new fxFoliageReplicator;
         // The ghost flag has to be set before registerObject(), as registration is where the
         // object takes its place on the client side.
         ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
         // The reading stream ends where the writing one stopped, so an unpack that reads more
         // than was packed makes isValid() fail.
         BitStream in(buffer.data(), out.getPosition());
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
         EXPECT_TRUE(ghost->registerObject());
         Sim::getRootGroup()->addObject(ghost);
         // With start false the copy is registered and holds its settings, but its sprites are not
         // asked for. Tests use that for settings that must not be built.
         if (start)
            fxFoliageReplicator::startClientReplication();
         return ghost;
      }

      U32 printed(const std::string& part) const
      {
         // Counts occurrences since SetUp, not since the last call. A test that wants the messages
         // of one case takes the difference between two calls.
         const std::string all = output->all();
         U32 count = 0;
         for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            count++;
         return count;
      }
   };
}

using namespace foliageReplicatorTest;

TEST_F(FoliagePixelTest, TheCullingResolutionSetsTheTreeOrRefusesTheBuild)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   struct Case
   {
      U32 resolution;
      U32 levels, potentialNodes;
      bool built;
   };
   // The levels are ceil(log2(200 / resolution)) for the outer radius of 100. At 64 that is
   // log2(3.125), so 2 levels and 1 + 4 + 16 = 21 nodes; at 100 it is 1 level and 5 nodes; at 8 it
   // is log2(25), so 5 levels and 1365 nodes. 4 and 101 lie just outside the accepted range of 8
   // to 100, and nothing is built.
   const Case cases[] = {
      { 64, 2, 21, true }, { 100, 1, 5, true }, { 8, 5, 1365, true }, { 4, 0, 0, false }, { 101, 0, 0, false }
   };
   for (const Case& c : cases)
   {
      fxFoliageReplicator server;
      defaults(server);
      server.mSettings.cullResolution = c.resolution;
      // The output keeps the earlier cases' warnings, so the count before the build is subtracted
      // below.
      const U32 warningsBefore = printed("invalid Culling Resolution");
      fxFoliageReplicator* ghost = ghostOf(server);
      EXPECT_EQ(ghost->getLevels(), c.levels) << c.resolution;
      EXPECT_EQ(ghost->getPotentialNodes(), c.potentialNodes) << c.resolution;
      EXPECT_EQ(ghost->getItems().size(), c.built ? 200u : 0u) << c.resolution;
      EXPECT_EQ(printed("invalid Culling Resolution") - warningsBefore, c.built ? 0u : 1u)
         << c.resolution << output->all();
      if (c.built)
      {
         // Each of the 200 sprites has to be in at least one leaf, and one on a border is in
         // several, hence a lower bound only.
         EXPECT_GE(ghost->getLeafReferences(), 200u);
         EXPECT_LE(ghost->getUsedNodes(), c.potentialNodes);
         // Every sprite stands in its culling box, which spans its foot to its top.
         for (const fxFoliageReplicator::Item* item : ghost->getItems())
         {
            EXPECT_FLOAT_EQ(item->cullBox.min.z, item->position().z);
            EXPECT_FLOAT_EQ(item->cullBox.max.z, item->position().z + item->height);
         }
      }
      ghost->deleteObject();
   }
   EXPECT_GE(printed("Culling Resolution *must* be >=8 or <= 100.00!"), 2u);

   // The depth is the formula's at any radius: ceil(log2(2 x 131072 / 8)) = 15 levels, and the sum
   // of 4^i for i up to 15.
   fxFoliageReplicator wide;
   defaults(wide);
   wide.mSettings.outerRadiusX = 131072;
   wide.mSettings.cullResolution = 8;
   // With no sprites to plant the build only works out the depth, which keeps this huge radius
   // cheap.
   wide.mSettings.foliageCount = 0;
   fxFoliageReplicator* ghost = ghostOf(wide);
   EXPECT_EQ(ghost->getLevels(), 15u);
   // (4^16 - 1) / 3 = 1431655765, which still fits in 32 bits.
   EXPECT_EQ(ghost->getPotentialNodes(), 1431655765u);
   ghost->deleteObject();
}

TEST_F(FoliagePixelTest, TheSameSeedGivesTheSameSpritesOnTwoClientsAndEveryRebuild)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   // Width and height are drawn apart, and with sway and light on each sprite has both phases as
   // well, so same() has every drawn value to compare.
   server.mSettings.fixAspectRatio = false;
   server.mSettings.swayOn = server.mSettings.lightOn = true;
   fxFoliageReplicator* first = ghostOf(server);
   fxFoliageReplicator* second = ghostOf(server);
   // Sprites are compared by index and for exact equality: both copies must make the same draws in
   // the same order, so no rounding tolerance is needed.
   auto same = [](const fxFoliageReplicator& a, const fxFoliageReplicator& b)
   {
      if (a.getItems().size() != b.getItems().size())
         return false;
      for (size_t i = 0; i < a.getItems().size(); i++)
      {
         const fxFoliageReplicator::Item& x = *a.getItems()[i];
         const fxFoliageReplicator::Item& y = *b.getItems()[i];
         if (x.position() != y.position() || x.width != y.width || x.height != y.height || x.flipped != y.flipped ||
             x.swayPhase != y.swayPhase || x.lightPhase != y.lightPhase)
            return false;
      }
      return true;
   };
   ASSERT_EQ(first->getItems().size(), 200u);
   EXPECT_TRUE(same(*first, *second));
   U32 flipped = 0;
   for (const fxFoliageReplicator::Item* item : first->getItems())
   {
      // An even draw would flip about 100 of the 200 sprites; the bounds of 60 and 140 below only
      // rule out a lopsided one.
      flipped += item->flipped;
      // The offset is taken from the replicator's position in defaults(). Dividing by the two
      // radii turns the ellipse into a unit circle, with 0.0001 left for rounding.
      const Point3F offset = item->position() - Point3F(0, 6, 0);
      EXPECT_LE(std::pow(offset.x / 100.0f, 2.0f) + std::pow(offset.y / 60.0f, 2.0f), 1.0001f) << "in the ellipse";
      // defaults() sets no widths, so 1 to 3 is the replicator's own range.
      EXPECT_GE(item->width, 1.0f);
      EXPECT_LE(item->width, 3.0f);
   }
   EXPECT_GT(flipped, 60u);
   EXPECT_LT(flipped, 140u);

   // The positions are copied out because the rebuild below may replace the items that the
   // pointers lead to.
   std::vector<Point3F> before;
   for (const fxFoliageReplicator::Item* item : first->getItems())
      before.push_back(item->position());
   first->createFoliage();
   ASSERT_EQ(first->getItems().size(), before.size());
   for (size_t i = 0; i < before.size(); i++)
      EXPECT_EQ(first->getItems()[i]->position(), before[i]);

   // The first copy keeps the seed it was sent, so only the new copy plants with 99.
   server.mSettings.seed = 99;
   fxFoliageReplicator* other = ghostOf(server);
   EXPECT_FALSE(same(*first, *other));
}

TEST_F(FoliagePixelTest, SpritesInAReplantedAreaAndEverySpriteOfARebuildStandOnTheNewGround)
{
   FoliageGround* ground = FoliageGround::make(TerrainObjectType, 0.0f);
   ASSERT_NE(ground, nullptr);
   fxFoliageReplicator server;
   defaults(server);
   // A sprite stands at the ground's height plus this offset: 0.5 now, and 3.5 once the ground is
   // raised to 3.
   server.mSettings.offsetZ = 0.5f;
   fxFoliageReplicator* ghost = ghostOf(server);
   ASSERT_EQ(ghost->getItems().size(), 200u);
   MatrixF raised(true);
   raised.setPosition(Point3F(0, 0, 3));
   ground->setTransform(raised);
   // Only the sprites over the edited squares (x >= 0) are set down again.
   fxFoliageReplicator::replantAll(Box3F(Point3F(0, -100, -100), Point3F(200, 200, 100)));
   U32 replanted = 0;
   for (const fxFoliageReplicator::Item* item : ghost->getItems())
   {
      const Point3F at = item->position();
      // The sprites have y between -54 and 66, well inside the edited box's y range, so x alone
      // decides which of them are set down again. About half of the ellipse lies at x >= 0, which
      // the bounds of 50 and 150 allow for.
      replanted += at.x >= 0.0f;
      EXPECT_NEAR(at.z, at.x >= 0.0f ? 3.5f : 0.5f, 1e-4f) << at.x << " " << at.y;
   }
   EXPECT_GT(replanted, 50u);
   EXPECT_LT(replanted, 150u);
   // A rebuild, as after the terraformer, puts every sprite on the new ground.
   fxFoliageReplicator::rebuildAll();
   // The rebuild draws from the same seed, so all 200 are placed again, now with both halves on
   // the raised ground.
   ASSERT_EQ(ghost->getItems().size(), 200u);
   for (const fxFoliageReplicator::Item* item : ghost->getItems())
      EXPECT_NEAR(item->position().z, 3.5f, 1e-4f);
}

TEST_F(FoliagePixelTest, SlopeAndWaterRulesDecideWhereSpritesStand)
{
   struct Case
   {
      F32 normalZ;
      S32 allowedSlope;
      bool placed;
   };
   // The slope is the angle whose cosine is normalZ: 0 gives 90 degrees and 0.5 gives 60. The last
   // two cases sit on either side of the limit of 30: 0.87 is about 29.5 degrees and passes, 0.86
   // is about 30.7 and is refused.
   const Case cases[] = { { 0.0f, 90, true }, { 0.5f, 30, false }, { 0.87f, 30, true }, { 0.86f, 30, false } };
   for (const Case& c : cases)
   {
      // The x part is chosen to give the normal a length of 1, so that its z really is the cosine
      // of the slope.
      FoliageGround* ground =
         FoliageGround::make(TerrainObjectType, 0.0f, Point3F(std::sqrt(1 - c.normalZ * c.normalZ), 0, c.normalZ));
      ASSERT_NE(ground, nullptr);
      fxFoliageReplicator server;
      defaults(server);
      server.mSettings.foliageCount = 5;
      server.mSettings.foliageRetries = 3;
      server.mSettings.allowedTerrainSlope = c.allowedSlope;
      fxFoliageReplicator* ghost = ghostOf(server);
      EXPECT_EQ(ghost->getItems().size(), c.placed ? 5u : 0u) << c.normalZ << " " << c.allowedSlope;
      // Copy and ground both go before the next case, whose rays must meet its own slope only.
      ghost->deleteObject();
      ground->deleteObject();
   }
   // Two of the four cases refuse all 5 of their sprites, which makes 10 messages. The 3 retries
   // of a sprite do not print one each.
   EXPECT_EQ(printed("Could not find satisfactory position for Foliage!"), 10u) << "once per sprite";

   // Water at z 2 over ground at z 0.
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   ASSERT_NE(FoliageGround::make(WaterObjectType, 2.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   server.mSettings.foliageCount = 20;
   // Water hits are accepted, but without allowWaterSurface the sprite goes down to the ground
   // underneath. Turning that on as well leaves it at the water's height of 2.
   server.mSettings.allowOnWater = true;
   fxFoliageReplicator* below = ghostOf(server);
   ASSERT_EQ(below->getItems().size(), 20u);
   for (const fxFoliageReplicator::Item* item : below->getItems())
      EXPECT_NEAR(item->position().z, 0.0f, 1e-3f) << "on the ground below the water";
   server.mSettings.allowWaterSurface = true;
   fxFoliageReplicator* surface = ghostOf(server);
   ASSERT_EQ(surface->getItems().size(), 20u);
   EXPECT_NEAR(surface->getItems()[0]->position().z, 2.0f, 1e-3f);
   // The water is above the ground everywhere, so each attempt meets it first and no sprite can be
   // placed.
   server.mSettings.allowOnWater = false;
   server.mSettings.foliageRetries = 2;
   fxFoliageReplicator* refused = ghostOf(server);
   EXPECT_EQ(refused->getItems().size(), 0u) << "water hits refused";

   // Water is already refused at this point, so no kind of surface is left, and the copy reports
   // that once instead of trying every sprite.
   server.mSettings.allowOnTerrain = server.mSettings.allowOnInteriors = server.mSettings.allowOnStatics = false;
   ghostOf(server);
   EXPECT_EQ(printed("All alloweds are off!"), 1u);
}

TEST_F(FoliagePixelTest, ASpriteSizeThatIsNoNumberHeldTheRestAsSent)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   // Every sprite takes the largest size, which by the replicator's defaults is 5 by 5.
   server.mSettings.fixSizeToMax = true;
   server.mSettings.viewDistance = 40.0f;
   server.mSettings.fadeInRegion = 8.0f;
   server.mSettings.viewClosest = 2.0f;
   server.mSettings.fadeOutRegion = 1.0f;
   fxFoliageReplicator* ghost = ghostOf(server);
   for (const fxFoliageReplicator::Item* item : ghost->getItems())
   {
      EXPECT_FLOAT_EQ(item->height, 5.0f);
      EXPECT_FLOAT_EQ(item->width, 5.0f);
   }
   EXPECT_FLOAT_EQ(ghost->distanceFade(40.0f), 1.0f);
   // Beyond the view distance the fade falls over fadeInRegion: 1 - (44 - 40) / 8 = 0.5. Nearer
   // than viewClosest it falls over fadeOutRegion: 1 - (2 - 1.5) / 1 = 0.5. Between the two it
   // stays at 1.
   EXPECT_FLOAT_EQ(ghost->distanceFade(44.0f), 0.5f);
   EXPECT_FLOAT_EQ(ghost->distanceFade(10.0f), 1.0f);
   EXPECT_FLOAT_EQ(ghost->distanceFade(1.5f), 0.5f);

   // From here on the settings are extreme, negative, infinite or not a number. They are only sent
   // and read back.
   server.mSettings.foliageCount = 2000000000;
   server.mSettings.foliageRetries = 1 << 30;
   server.mSettings.outerRadiusX = 0xFFFFFFFF;
   server.mSettings.fadeInRegion = 0.0f;
   server.mSettings.fadeOutRegion = -2.0f;
   server.mSettings.lightTime = 0.0f;
   server.mSettings.minSwayTime = -3.0f;
   server.mSettings.debugBoxHeight = 2.0e6f;
   server.mSettings.alphaCutoff = 1.5f;
   server.mSettings.groundAlpha = -0.5f;
   server.mSettings.minWidth = -4.0f;
   server.mSettings.maxHeight = std::numeric_limits<F32>::quiet_NaN();
   server.mSettings.viewDistance = 3.0e5f;
   server.mSettings.cullResolution = 0xFFFFFFF0;
   server.mSettings.offsetZ = std::numeric_limits<F32>::infinity();
   server.mSettings.swayMagSide = std::numeric_limits<F32>::quiet_NaN();
   // Replication is not started, so nothing is planted from counts and radii of this size.
   fxFoliageReplicator* bounded = ghostOf(server, false);
   const fxFoliageReplicator::Settings& s = bounded->mSettings;
   // The counts travel as the server holds them; the sprites built are held where they are built.
   EXPECT_EQ(s.foliageCount, 2000000000);
   EXPECT_EQ(s.foliageRetries, 1 << 30);
   // Everything travels as it is.
   EXPECT_EQ(s.outerRadiusX, 0xFFFFFFFFu);
   EXPECT_EQ(s.fadeInRegion, 0.0f);
   EXPECT_EQ(s.fadeOutRegion, -2.0f);
   EXPECT_EQ(s.lightTime, 0.0f);
   EXPECT_EQ(s.minSwayTime, -3.0f);
   EXPECT_EQ(s.debugBoxHeight, 2.0e6f);
   EXPECT_EQ(s.alphaCutoff, 1.5f);
   EXPECT_EQ(s.groundAlpha, -0.5f);
   EXPECT_EQ(s.minWidth, -4.0f);
   // A NaN is unequal even to itself, so the check has to be isnan() and not EXPECT_EQ.
   EXPECT_TRUE(std::isnan(s.maxHeight));
   EXPECT_EQ(s.viewDistance, 3.0e5f);
   EXPECT_EQ(s.cullResolution, 0xFFFFFFF0u);
   EXPECT_EQ(s.offsetZ, std::numeric_limits<F32>::infinity());
   EXPECT_TRUE(std::isnan(s.swayMagSide));
   // 1 / 0: past the view distance a sprite is gone at once.
   EXPECT_LT(bounded->distanceFade(3.0e5f + 1.0f), 0.0f);
   // At exactly the view distance the fade is still 1, not the NaN that 0 / 0 would give.
   EXPECT_FLOAT_EQ(bounded->distanceFade(3.0e5f), 1.0f);
   EXPECT_EQ(printed("beyond what a client builds"), 0u);
   EXPECT_FALSE(bounded->isReplicationStarted()) << "outside the editor the client script starts it";
   EXPECT_TRUE(bounded->getItems().empty());
}

TEST_F(FoliagePixelTest, RetriesPastAThousandPlaceAndASizeThatIsNoNumberIsHeldAtTheSprite)
{
   // One ray in 1500 hits: two sprites of 1600 attempts each both stand, of 1400 only the second.
   FoliageGround* ground = FoliageGround::make(TerrainObjectType, 0.0f);
   ASSERT_NE(ground, nullptr);
   ground->hitEvery = 1500;
   // With 1600 retries the first sprite hits on ray 1500 and the second on ray 3000. With 1400 the
   // first gives up after ray 1400 and the second hits on its own 100th ray, which is ray 1500.
   // With 5000 the outcome is that of 1600, because a hit ends a sprite's attempts.
   const struct
   {
      S32 retries;
      U32 placed;
   } cases[] = { { 1600, 2 }, { 1400, 1 }, { 5000, 2 } };
   for (const auto& c : cases)
   {
      fxFoliageReplicator server;
      defaults(server);
      server.mSettings.foliageCount = 2;
      server.mSettings.foliageRetries = c.retries;
      // The count starts from 0 in each case; rays left over from the last one would shift which
      // sprite gets the hit.
      ground->casts = 0;
      fxFoliageReplicator* ghost = ghostOf(server);
      EXPECT_EQ(ghost->getItems().size(), c.placed) << c.retries;
      ghost->deleteObject();
   }
   // The sparse ground has to go, or it would stand beside the new one, which every ray hits.
   ground->deleteObject();

   // A height that is no number: the ghost holds it as sent, each sprite's size is no number as the
   // formula gives it (drawn, it covers nothing), and its culling box, 1 high and 1 wide, lands in the
   // few leaves it overlaps.
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   server.mSettings.cullResolution = 8;
   server.mSettings.maxHeight = std::numeric_limits<F32>::quiet_NaN();
   fxFoliageReplicator* ghost = ghostOf(server);
   EXPECT_TRUE(std::isnan(ghost->mSettings.maxHeight));
   ASSERT_EQ(ghost->getItems().size(), 200u);
   for (const fxFoliageReplicator::Item* item : ghost->getItems())
   {
      EXPECT_TRUE(std::isnan(item->height));
      // Only the height was sent as no number. The width comes out the same way because it follows
      // the height here.
      EXPECT_TRUE(std::isnan(item->width));
      EXPECT_FLOAT_EQ(item->cullBox.max.z - item->cullBox.min.z, 1.0f);
   }
   // The leaves are 200 / 32 = 6.25 units across, so a box 1 wide can touch two of them along each
   // axis, four in all.
   EXPECT_LE(ghost->getLeafReferences(), 4u * 200u);
}

TEST_F(FoliagePixelTest, APatchOfSpritesFadesWithGroundAlphaAndIsCulledFromAfar)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   fxFoliageReplicator::Settings& s = server.mSettings;
   s.foliageCount = 120;
   // The patch is a strip 80 units wide and 6 deep across the view. With a view distance of 20 its
   // ends are too far away to show, which gives both the tree and the distance test something to
   // drop.
   s.outerRadiusX = 40;
   s.outerRadiusY = 3;
   s.cullResolution = 8;
   s.minHeight = 0.8f;
   s.maxHeight = 1.6f;
   s.viewDistance = 20.0f;
   fxFoliageReplicator* ghost = ghostOf(server);
   ASSERT_EQ(ghost->getItems().size(), 120u);
   ASSERT_TRUE(ghost->getTexture());
   std::unique_ptr<GBitmap> patch = GameViewPixel::drawSquare(FrameSize);
   EXPECT_GT(ghost->getDrawnCount(), 10u);
   EXPECT_LT(ghost->getDrawnCount(), 80u) << "the cells far to the sides culled";
   // Kept for the comparison below, since the count belongs to the last frame drawn.
   const U32 culled = ghost->getDrawnCount();
   EXPECT_TRUE(matchesReferenceImage(*patch, "foliagePatch", DefaultTolerance));

   // Without the tree every sprite is considered; the same sprites show, overlapping in their
   // own order.
   ghost->mSettings.useCulling = false;
   std::unique_ptr<GBitmap> unculled = GameViewPixel::drawSquare(FrameSize);
   EXPECT_GT(ghost->getDrawnCount(), culled) << "more considered, the far ones still dropped by distance";
   EXPECT_LT(ghost->getDrawnCount(), 120u);
   EXPECT_TRUE(matchesReferenceImage(*unculled, "foliagePatchUnculled", DefaultTolerance));
   ghost->mSettings.useCulling = true;

   // This changes the server's settings only. The first copy keeps its ground alpha and is hidden
   // below, so that the picture shows the faded copy alone.
   s.groundAlpha = 0.0f;
   fxFoliageReplicator* faded = ghostOf(server);
   ghost->mSettings.hideFoliage = true;
   std::unique_ptr<GBitmap> groundFaded = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*groundFaded, "foliageGroundAlpha0", DefaultTolerance));
   faded->mSettings.hideFoliage = true;

   // A replicator far behind the camera: its root cell is culled, nothing drawn.
   MatrixF far(true);
   far.setPosition(Point3F(0, -200, 0));
   server.setTransform(far);
   // The ground alpha is put back so that a count of 0 cannot be down to the fading.
   s.groundAlpha = 1.0f;
   fxFoliageReplicator* behind = ghostOf(server);
   // All the sprites exist, so the count of 0 below comes from culling and not from an empty
   // replicator.
   ASSERT_EQ(behind->getItems().size(), 120u);
   GameViewPixel::drawSquare(FrameSize);
   EXPECT_EQ(behind->getDrawnCount(), 0u);
}

TEST_F(FoliagePixelTest, SwayPhasesStayInTheTableAfterALongFrame)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   fxFoliageReplicator server;
   defaults(server);
   server.mSettings.outerRadiusX = server.mSettings.outerRadiusY = 8;
   server.mSettings.cullResolution = 8;
   server.mSettings.swayOn = server.mSettings.lightOn = true;
   // With both ends of the range equal, every sprite turns once in half a second.
   server.mSettings.minSwayTime = server.mSettings.maxSwayTime = 0.5f;
   // Without the tree the result does not depend on which cells the camera happens to see.
   server.mSettings.useCulling = false;
   fxFoliageReplicator* ghost = ghostOf(server);
   // This frame comes before the jump in time, so that the next one gets the whole 7.7 seconds as
   // a single step.
   GameViewPixel::drawSquare(FrameSize);
   // Seven and a half seconds: fifteen whole turns and more in one step.
   Platform::advanceTime(7700);
   GameViewPixel::drawSquare(FrameSize);
   for (const fxFoliageReplicator::Item* item : ghost->getItems())
   {
      EXPECT_GE(item->swayPhase, 0.0f);
      // 7.7 seconds are 15.4 turns, or 11088 steps in a table of 720. Taking off one turn would
      // leave 10368, far past the end, so the phase has to wrap by as many turns as it takes.
      EXPECT_LT(item->swayPhase, 720.0f);
      EXPECT_GE(item->lightPhase, 0.0f);
      EXPECT_LT(item->lightPhase, 720.0f);
   }
}

TEST_F(FoliagePixelTest, BothReplicatorsDrawTheirPlacementRingsInTheEditor)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   missionEditorActive = true;
   fxFoliageReplicator foliageServer;
   defaults(foliageServer);
   foliageServer.mSettings.foliageFile = gStringTable->insert("");
   foliageServer.mSettings.innerRadiusX = foliageServer.mSettings.innerRadiusY = 1;
   foliageServer.mSettings.outerRadiusX = foliageServer.mSettings.outerRadiusY = 3;
   foliageServer.mSettings.placementAreaHeight = 2;
   ghostOf(foliageServer, false);

   fxShapeReplicator* shapes = new fxShapeReplicator;
   shapes->setNetFlags(shapes->getNetFlags() | NetObject::IsGhost);
   shapes->mSettings.outerRadiusX = 5;
   shapes->mSettings.outerRadiusY = 2;
   shapes->mSettings.placementAreaHeight = 1;
   shapes->mSettings.placementColour = ColorF(1.0f, 0.6f, 0.0f, 1.0f);
   MatrixF at(true);
   at.setPosition(Point3F(0, 8, 2));
   shapes->setTransform(at);
   const bool added = shapes->registerObject();
   // The flag is shared by all tests, so it is cleared before the ASSERT, which would otherwise
   // leave the editor on when it fails. That is why the result of registerObject() is kept in a
   // variable.
   missionEditorActive = false;
   ASSERT_TRUE(added);
   Sim::getRootGroup()->addObject(shapes);

   missionEditorActive = true;
   std::unique_ptr<GBitmap> rings = GameViewPixel::drawSquare(FrameSize);
   // Cleared straight after the drawing, before any check, and so that the last frame of this test
   // is drawn outside the editor.
   missionEditorActive = false;
   EXPECT_TRUE(matchesReferenceImage(*rings, "replicatorRings", DefaultTolerance));
   // Purple bands of the foliage rings below the horizon, the orange one of the shapes above it.
   U32 purple = 0, orange = 0;
   for (U32 y = 0; y < U32(FrameSize); y++)
      for (U32 x = 0; x < U32(FrameSize); x++)
      {
         const U8* p = rings->getAddress(x, y);
         // Purple means blue and red both well above green. The ground's brown, about (115, 77,
         // 38), has less blue than green and is never counted, and its red is too low for orange.
         // The shapes' ring colour, about (255, 153, 0), passes the orange test.
         purple += p[2] > p[1] + 40 && p[0] > p[1] + 20;
         orange += p[0] > 180 && p[1] > 90 && p[2] < 90;
      }
   EXPECT_GT(purple, 20u);
   EXPECT_GT(orange, 10u);
   // Outside the editor the foliage replicator draws no rings.
   std::unique_ptr<GBitmap> game = GameViewPixel::drawSquare(FrameSize);
   U32 purpleInGame = 0;
   for (U32 y = 0; y < U32(FrameSize); y++)
      for (U32 x = 0; x < U32(FrameSize); x++)
      {
         const U8* p = game->getAddress(x, y);
         purpleInGame += p[2] > p[1] + 40 && p[0] > p[1] + 20;
      }
   EXPECT_EQ(purpleInGame, 0u);
}

TEST_F(FoliagePixelTest, ASwayOfAnySizeCostsTheTreeAFewCellsASpriteAndSmallSpritesAreFiledAsEver)
{
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   using Node = fxFoliageReplicator::Node;
   using Item = fxFoliageReplicator::Item;
   // Boxes that only touch count as overlapping. The comparison with the tree's own filing further
   // down depends on this rule being the same as the tree's.
   auto overlaps = [](const Box3F& a, const Box3F& b)
   {
      for (U32 axis = 0; axis < 3; axis++)
         if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
      return true;
   };
   struct Case
   {
      F32 side, front;
      bool rootOnly; ///< every box as wide as the root's quadrants
   };
   // 300 sprites within 900 of the centre at a culling resolution of 8: 8 levels, 65,536 leaves
   // under the root, each of which a box as wide as the area overlaps.
   const Case cases[] = {
      { 30.0f, 0.2f, false }, { 1.0e5f, 0.2f, true }, { 0.1f, 1.0e30f, true }, { 1.0e30f, 1.0e30f, true }
   };
   for (const Case& c : cases)
   {
      // Names the case in every failure message from the loop body.
      SCOPED_TRACE(c.side);
      fxFoliageReplicator server;
      defaults(server);
      fxFoliageReplicator::Settings& s = server.mSettings;
      s.foliageCount = 300;
      s.outerRadiusX = s.outerRadiusY = 900;
      s.cullResolution = 8;
      s.swayOn = true;
      s.swayMagSide = c.side;
      s.swayMagFront = c.front;
      fxFoliageReplicator* ghost = ghostOf(server);
      ASSERT_EQ(ghost->getItems().size(), 300u);
      EXPECT_EQ(ghost->getLevels(), 8u);
      // One count for each sprite, by its place in getItems(): the number of nodes that hold it.
      std::vector<U32> references(300, 0);
      U32 total = 0;
      for (const Node* node : ghost->getNodes())
         for (const Item* item : node->items)
         {
            const size_t index =
               std::find(ghost->getItems().begin(), ghost->getItems().end(), item) - ghost->getItems().begin();
            // An item that is not in the list would give an index of 300, so this stops the test
            // before the write below goes out of range.
            ASSERT_LT(index, 300u);
            references[index]++;
            total++;
         }
      EXPECT_EQ(total, ghost->getLeafReferences());
      for (U32 count : references)
      {
         EXPECT_GE(count, 1u) << "every sprite is filed";
         EXPECT_LE(count, 256u);
      }
      // A box meets at most four cells of a level on its way down, and a few leaves at its end.
      EXPECT_LE(ghost->getUsedNodes(), 1u + 300u * 260u * ghost->getLevels());
      if (c.rootOnly)
      {
         // A box as wide as the whole area stays in the root, so no other node is made, and one
         // reference a sprite takes the place of 65,536.
         EXPECT_EQ(ghost->getUsedNodes(), 1u);
         EXPECT_EQ(ghost->getNodes().front()->items.size(), 300u);
      }
      // The camera stands among them: every sprite is listed for drawing (the root is seen).
      GameViewPixel::drawSquare(FrameSize);
      // A set, because a sprite filed in several visible leaves may be listed more than once.
      std::set<const Item*> listed(ghost->getCuller().renderList.begin(), ghost->getCuller().renderList.end());
      if (c.rootOnly)
         EXPECT_EQ(listed.size(), 300u);
      else
         EXPECT_GT(listed.size(), 0u);
      ghost->deleteObject();
   }

   // Sprites smaller than the leaves are filed as the tree always filed them: in every leaf their
   // box overlaps and nowhere else, and a frame lists the sprites of the leaves in view.
   fxFoliageReplicator server;
   defaults(server);
   server.mSettings.cullResolution = 8;
   server.mSettings.swayOn = true;
   fxFoliageReplicator* ghost = ghostOf(server);
   ASSERT_EQ(ghost->getItems().size(), 200u);
   // The frame has to be drawn first: both the render list and the isCellVisible() answers below
   // refer to the culler's last view.
   GameViewPixel::drawSquare(FrameSize);
   std::set<const Item*> inView;
   U32 leaves = 0;
   for (const Node* node : ghost->getNodes())
   {
      // Levels count down from the root, so 0 is a leaf.
      if (node->level != 0)
      {
         EXPECT_TRUE(node->items.empty()) << "only leaves hold sprites";
         continue;
      }
      leaves++;
      // The list is built in the order of getItems(), so the comparison below also requires each
      // leaf to hold its sprites in the order they were planted.
      std::vector<Item*> wanted;
      for (Item* item : ghost->getItems())
         if (overlaps(item->cullBox, node->box))
            wanted.push_back(item);
      EXPECT_EQ(node->items, wanted);
      // Gathers what the frame should have listed: the sprites of every visible leaf, each once.
      if (ghost->isCellVisible(node->box))
         inView.insert(node->items.begin(), node->items.end());
   }
   EXPECT_GT(leaves, 100u);
   const std::set<const Item*> listed(ghost->getCuller().renderList.begin(), ghost->getCuller().renderList.end());
   EXPECT_EQ(listed, inView);
   EXPECT_GT(listed.size(), 0u);
   // Some sprites must be missing from the list, or the equality above would hold even if nothing
   // were ever culled.
   EXPECT_LT(listed.size(), 200u);
}

TEST_F(FoliagePixelTest, WideSpritesAreFiledInEveryLeafTheyOverlapAndNowhereElse)
{
   // Sprites 20 and 40 units wide over leaves a few units across: each lands in tens of leaves,
   // and only leaves hold items.
   ASSERT_NE(FoliageGround::make(TerrainObjectType, 0.0f), nullptr);
   for (F32 width : { 20.0f, 40.0f })
   {
      SCOPED_TRACE(width);
      fxFoliageReplicator server;
      defaults(server);
      server.mSettings.cullResolution = 8;
      // Every sprite takes the largest size, and with the aspect ratio free the width can grow
      // while the height stays at 5.
      server.mSettings.fixSizeToMax = true;
      server.mSettings.fixAspectRatio = false;
      server.mSettings.maxWidth = width;
      server.mSettings.maxHeight = 5.0f;
      fxFoliageReplicator* ghost = ghostOf(server);
      U32 innerWithItems = 0, leafReferences = 0;
      for (const fxFoliageReplicator::Node* node : ghost->getNodes())
      {
         if (node->level != 0 && !node->items.empty())
            innerWithItems++;
         if (node->level == 0)
            leafReferences += U32(node->items.size());
      }
      EXPECT_EQ(innerWithItems, 0u);
      EXPECT_EQ(leafReferences, ghost->getLeafReferences());
      // The leaves are 6.25 units across, so a width of 20 spans more than three of them and there
      // must be more references than sprites.
      EXPECT_GT(leafReferences, U32(ghost->getItems().size()));
      ghost->deleteObject();
   }
}
