// The player drawn on Mesa through the game view: a ghost mannequin with the demo's gun in its
// hand, seen from a camera in third person, cloaked, and from its own eye in first person with its
// body left out; body and gun draw the levels the detail manager holds for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/core/console.h"
#include "demoShapes.h"
#include "dgl/pixelTestSupport.h"
#include "game/shapeImage.h"
#include "game/tsStatic.h"
#include "gameViewPixelSupport.h"
#include "player/player.h"
#include "playerTestShape.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"

namespace playerPixelTest
{
   class CloakablePlayer : public Player
   {
   public:
      void setCloakLevel(F32 level) { mCloakLevel = level; }
   };

   class PlayerPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         installLightManager();
         Sim::init();
         createSceneGraphs();
         writeFile(path("shapes/player.dts"), PlayerTestShape::bytes());
         writeFile(path("shapes/player.png"), PlayerTestShape::texturePng());
         std::unique_ptr<TSShape> barrel(DemoShapes::make("barrel"));
         writeFile(path("shapes/barrel.dts"), ShapeTest::bytesOf(*barrel));
         std::unique_ptr<GBitmap> metal(DemoShapes::makeTexture("barrel"));
         ASSERT_TRUE(writePNGFile(*metal, "shapes/barrel.png"));
         // The cloak is one flat colour, so that its crawling texture cannot change the picture.
         GBitmap cloak(8, 8);
         for (U32 y = 0; y < 8; y++)
            for (U32 x = 0; x < 8; x++)
            {
               U8* p = cloak.getAddress(x, y);
               p[0] = 120;
               p[1] = 220;
               p[2] = 200;
            }
         ASSERT_TRUE(writePNGFile(cloak, "shapes/cloak.png"));
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
         ASSERT_TRUE(GameViewPixel::addSun());

         data = new PlayerData;
         data->shapeName = gStringTable->insert("shapes/player.dts");
         data->cloakTexName = gStringTable->insert("shapes/cloak");
         data->shadowEnable = false;
         addClientDataBlock(data);
         gun = new ShapeBaseImageData;
         gun->shapeName = gStringTable->insert("shapes/barrel.dts");
         addClientDataBlock(gun);

         // The player faces the camera (yaw pi turns its front to -y).
         player = new CloakablePlayer;
         player->setNetFlags(player->getNetFlags() | NetObject::IsGhost);
         player->setDataBlock(data);
         player->setTransform(MatrixF(Euler3F(0.0f, 0.0f, 3.1415927f)));
         ASSERT_TRUE(player->registerObject());
         Sim::getRootGroup()->addObject(player);
         player->setImage(0, gun, NetStringHandle(), true, false, false, false);

         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(2.2f, -2.4f, 2.6f), Point3F(0, -0.5f, 1.0f), "64 64", &camera));
      }
      void TearDown() override
      {
         Player::smRenderMyPlayer = true;
         Player::smRenderMyItems = true;
         GameViewPixel::close(connection);
         PixelTest::TearDown();
      }

      void addClientDataBlock(SimDataBlock* block)
      {
         ASSERT_TRUE(block->assignDataBlockId() && block->registerObject());
         Sim::getDataBlockGroup()->addObject(block);
         char error[256] = "";
         ASSERT_TRUE(block->preload(false, error)) << error;
      }

      /// Looks through the player's own eye.
      void takeControl()
      {
         connection->setControlObject(player);
         connection->setFirstPerson(true);
      }

      PlayerData* data = nullptr;
      ShapeBaseImageData* gun = nullptr;
      CloakablePlayer* player = nullptr;
      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };

   /// Whether every pixel of the frame has the colour of its top left one.
   bool isUniform(const GBitmap& frame)
   {
      const U8* first = frame.getAddress(0, 0);
      for (U32 y = 0; y < frame.getHeight(); y++)
         for (U32 x = 0; x < frame.getWidth(); x++)
         {
            const U8* p = frame.getAddress(x, y);
            if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
               return false;
         }
      return true;
   }
}

using namespace playerPixelTest;

TEST_F(PlayerPixelTest, ThirdPersonWithTheGunInHand)
{
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "playerThirdPerson", DefaultTolerance));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlayerPixelTest, CloakedPlayerIsTranslucent)
{
   player->setCloakLevel(0.5f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "playerCloaked", DefaultTolerance));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlayerPixelTest, FirstPersonDrawsTheGunWithoutTheBody)
{
   takeControl();
   Player::smRenderMyPlayer = false;
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "playerFirstPersonGunOnly", DefaultTolerance));
   EXPECT_FALSE(isUniform(*frame));

   // Without the items too, nothing of the player is left.
   Player::smRenderMyItems = false;
   frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(isUniform(*frame));
}

TEST_F(PlayerPixelTest, TheBoundingBoxFlagDrawsTheBoxesInWhiteOverTheBody)
{
   auto whitePixels = [](const GBitmap& frame)
   {
      U32 count = 0;
      for (U32 y = 0; y < frame.getHeight(); y++)
         for (U32 x = 0; x < frame.getWidth(); x++)
         {
            const U8* p = frame.getAddress(x, y);
            count += p[0] == 255 && p[1] == 255 && p[2] == 255;
         }
      return count;
   };
   struct Flag
   {
      ~Flag() { ShapeBase::smRenderBoundingBox = false; }
   } restore;
   std::unique_ptr<GBitmap> plain = GameViewPixel::drawSquare(FrameSize);
   ASSERT_EQ(whitePixels(*plain), 0u);

   // Set from a script: the convex's box (the world box) comes out as white lines over the body;
   // nothing else of the picture changes.
   ShapeBase::consoleInit();
   Con::evaluate("$ShapeBase::renderBoundingBox = true;");
   ASSERT_TRUE(ShapeBase::smRenderBoundingBox);
   std::unique_ptr<GBitmap> boxed = GameViewPixel::drawSquare(FrameSize);
   EXPECT_GT(whitePixels(*boxed), U32(FrameSize));
   U32 changed = 0;
   for (U32 y = 0; y < boxed->getHeight(); y++)
      for (U32 x = 0; x < boxed->getWidth(); x++)
      {
         const U8* p = boxed->getAddress(x, y);
         const U8* q = plain->getAddress(x, y);
         if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
            continue;
         changed++;
         EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << " " << y;
      }
   EXPECT_EQ(changed, whitePixels(*boxed));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlayerPixelTest, AGunAgainstAPostIsDrawnPulledBack)
{
   std::unique_ptr<TSShape> box(DemoShapes::make("box"));
   writeFile(path("shapes/box.dts"), ShapeTest::bytesOf(*box));
   std::unique_ptr<GBitmap> boxTexture(DemoShapes::makeTexture("box"));
   ASSERT_TRUE(writePNGFile(*boxTexture, "shapes/box.png"));
   // A post across the barrel halfway along it, beside the body.
   TSStatic* post = new TSStatic;
   post->setNetFlags(post->getNetFlags() | NetObject::IsGhost);
   post->setShapeName("shapes/box.dts");
   post->setScale(Point3F(0.3f, 0.2f, 2.0f));
   MatrixF at(true);
   at.setPosition(Point3F(-0.55f, -1.4f, 0.0f));
   post->setTransform(at);
   ASSERT_TRUE(post->registerObject());
   Sim::getRootGroup()->addObject(post);

   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_GT(player->getWeaponBackFraction(), 0.3f);
   EXPECT_TRUE(matchesReferenceImage(*frame, "playerGunPulledBack", DefaultTolerance));
}

TEST_F(PlayerPixelTest, BodyAndGunDrawTheDetailTheDetailManagerHoldsForThem)
{
   // The detail preference scales the gun's size so that its distance rule gives it its finest level
   // (0: six faces, 12 triangles; level 1 leaves out its bottom, 10). The mannequin has one level (36
   // triangles), its smallest visible one.
   struct DetailAdjust
   {
      F32 saved = TSShapeInstance::smDetailAdjust;
      ~DetailAdjust() { TSShapeInstance::smDetailAdjust = saved; }
   } restore;
   TSShapeInstance::smDetailAdjust = 1000.0f;
   GameViewPixel::DetailStepProbe* probe =
      ClientTestBox::make<GameViewPixel::DetailStepProbe>(Box3F(-0.1f, -0.1f, 1.3f, 0.1f, 0.1f, 1.5f));
   ASSERT_NE(probe, nullptr);
   TSShapeInstance* body = player->getShapeInstance();
   TSShapeInstance* gunShape = player->getImageStruct(0)->shapeInstance;
   ASSERT_NE(gunShape, nullptr);

   const std::unique_ptr<GBitmap> plain = GameViewPixel::drawSquare(FrameSize);
   EXPECT_EQ(gDetailManager->getRecords().size(), 2u) << "the body and the gun";
   EXPECT_EQ(gDetailManager->getPolyCount(), 36 + 12);
   ASSERT_EQ(body->getCurrentDetail(), 0);
   ASSERT_EQ(gunShape->getCurrentDetail(), 0);
   ASSERT_FALSE(isUniform(*plain));

   // The candidates of the policy {0, 0, 2}: the gun from level 0 goes to its smallest visible level
   // 1, which repeats twice, then none; the body at its smallest visible level stays twice, then none.
   enum Picture
   {
      Whole,   ///< as the plain frame: the gun's bottom is out of sight from above
      GunOnly, ///< the body gone, the gun where it was
      Nothing,
   };
   struct Case
   {
      S32 step;
      S32 bodyDetail, gunDetail;
      S32 polys; ///< 48 less what the step saves
      Picture picture;
   };
   const Case cases[] = {
      { 0, 0, 1, 46, Whole },
      { 1, 0, 1, 46, Whole },
      { 2, -1, 1, 10, GunOnly },
      { 3, -1, -1, 0, Nothing },
   };
   auto differ = [](const U8* p, const U8* q)
   { return std::abs(p[0] - q[0]) > 16 || std::abs(p[1] - q[1]) > 16 || std::abs(p[2] - q[2]) > 16; };
   const U8* grey = plain->getAddress(0, 0);
   auto drawn = [&](const GBitmap& frame, U32 x, U32 y) { return differ(frame.getAddress(x, y), grey); };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.step);
      probe->step = c.step;
      const U32 applied = probe->applied;
      const std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
      ASSERT_EQ(probe->applied, applied + 1);
      EXPECT_EQ(body->getCurrentDetail(), c.bodyDetail);
      EXPECT_EQ(gunShape->getCurrentDetail(), c.gunDetail);
      EXPECT_EQ(gDetailManager->getPolyCount(), c.polys);
      U32 lost = 0, gained = 0, changed = 0;
      for (U32 y = 0; y < frame->getHeight(); y++)
         for (U32 x = 0; x < frame->getWidth(); x++)
         {
            changed += differ(frame->getAddress(x, y), plain->getAddress(x, y));
            lost += drawn(*plain, x, y) && !drawn(*frame, x, y);
            gained += !drawn(*plain, x, y) && drawn(*frame, x, y);
         }
      switch (c.picture)
      {
         case Whole:
            EXPECT_EQ(changed, 0u);
            break;
         case GunOnly:
            EXPECT_GT(lost, 0u) << "the body is still drawn";
            EXPECT_EQ(gained, 0u);
            EXPECT_FALSE(isUniform(*frame)) << "the gun is gone too";
            break;
         case Nothing:
            EXPECT_TRUE(isUniform(*frame));
            break;
      }
   }
}
