// The player drawn on Mesa through the game view: a ghost mannequin with the demo's gun in its
// hand, seen from a camera in third person, cloaked, and from its own eye in first person with its
// body left out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
