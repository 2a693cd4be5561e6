// The animated light's flare on the gameplay world's loopback client, with the light's clock
// injected: it fades in over FadeTime while the view to it is clear, out over FadeTime behind a
// wall and back in when the wall goes; third person hides it unless FlareTP; ghosts keep their own
// flare name and refuse names outside the game's tree.
#include <gtest/gtest.h>

#include <limits>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "game/fxBase/fxLight.h"
#include "gameplayTestWorld.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"

namespace fxLightFlareTest
{
   using namespace gameplayTestWorld;

   /// The client's eye: a control object that counts as a camera.
   class FlareEye : public TestControlObject
   {
      typedef TestControlObject Parent;

   public:
      DECLARE_CONOBJECT(FlareEye);
      FlareEye() { mTypeMask |= CameraObjectType; }
   };
   IMPLEMENT_CO_NETOBJECT_V1(FlareEye);

   /// A client copy of an interior, made without the ghost stream.
   class InteriorGhost : public InteriorInstance
   {
   public:
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   /// The interior builder's one closed room of side 10, as a file.
   std::string roomFile()
   {
      InteriorResource file;
      file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file.write(out));
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   U32 gNow = 1000;
   U32 now()
   {
      return gNow;
   }

   class FlareTest : public GameplayWorld
   {
   protected:
      fxLight* light = nullptr;
      fxLight* ghost = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         gNow = 1000;
         fxLight::setTickCountSource(now);
         // A password another test left would turn the local client away.
         Con::setVariable("Pref::Server::Password", "");
      }
      void TearDown() override
      {
         GameplayWorld::TearDown();
         fxLight::setTickCountSource(nullptr);
      }

      /// The client joined with a camera-like control object at (0, 0, 1.5).
      void connectEye()
      {
         Con::evaluate("function GameConnection::onConnect(%c) { ClientGroup.add(%c); %c.activateGhosting(); }", false,
                       "test/flare.cs");
         FlareEye* eye = new FlareEye;
         eye->setDataBlock(addDataBlock(new ShapeBaseData));
         eye->setTransform(placed(Point3F(0, 0, 1.5f)));
         keep(eye);
         GameConnection* joined = new GameConnection;
         ASSERT_TRUE(joined->registerObject());
         client = joined;
         ASSERT_STREQ(client->connectLocal(), "");
         server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
         server->setControlObject(eye);
      }

      /// The light at (10, 0, 1.5), placed before the client joins, and its ghost.
      void placeLight(bool flareTP = true)
      {
         fxLightData* data = new fxLightData;
         data->flareOn = true;
         data->flareTP = flareTP;
         data->fadeTime = 0.5f;
         data->flareBitmap = gStringTable->insert("common/lighting/corona");
         addDataBlock(data);
         light = new fxLight;
         light->setDataBlock(data);
         light->setTransform(placed(Point3F(10, 0, 1.5f)));
         keep(light);
         ASSERT_NO_FATAL_FAILURE(connectEye());
         for (U32 i = 0; i < 20 && !(ghost = ghostOf<fxLight>(light)); i++)
            step(32);
         ASSERT_NE(ghost, nullptr) << output.all();
         for (U32 i = 0; i < 10 && !GameConnection::getConnectionToServer()->getControlObject(); i++)
            step(32);
         ASSERT_NE(GameConnection::getConnectionToServer()->getControlObject(), nullptr);
         ghost->animateLight();
      }

      bool printed(const std::string& part) const { return output.all().find(part) != std::string::npos; }

      /// The fade after `steps` frames of 50 ms.
      F32 fadeAfter(U32 steps)
      {
         F32 fade = ghost->getFlareFade();
         for (U32 i = 0; i < steps; i++)
         {
            gNow += 50;
            fade = ghost->advanceFlareFade();
         }
         return fade;
      }
   };

   TEST_F(FlareTest, FadesOutOverFadeTimeBehindAWallAndBackWhenClear)
   {
      ASSERT_NO_FATAL_FAILURE(placeLight());
      ghost->advanceFlareFade();
      EXPECT_FLOAT_EQ(ghost->getFlareFade(), 0.0f);
      EXPECT_NEAR(fadeAfter(5), 0.5f, 1e-4f) << "half way in after half the fade time";
      EXPECT_NEAR(fadeAfter(5), 1.0f, 1e-4f);
      EXPECT_FLOAT_EQ(fadeAfter(3), 1.0f) << "held at fully shown";

      TSStatic* wall = makeBlock(Point3F(5, -5, 0), Point3F(6, 5, 5));
      for (U32 i = 0; i < 20 && !ghostOf<TSStatic>(wall); i++)
         step(32);
      ASSERT_NE(ghostOf<TSStatic>(wall), nullptr);
      EXPECT_NEAR(fadeAfter(4), 0.6f, 1e-4f) << "fading out behind the wall";
      EXPECT_NEAR(fadeAfter(6), 0.0f, 1e-4f);
      EXPECT_FLOAT_EQ(fadeAfter(3), 0.0f) << "held at hidden";

      wall->deleteObject();
      for (U32 i = 0; i < 10; i++)
         step(32);
      EXPECT_NEAR(fadeAfter(2), 0.2f, 1e-4f) << "back when clear";
      EXPECT_NEAR(fadeAfter(8), 1.0f, 1e-4f);
   }

   TEST_F(FlareTest, TheFadeStepsByFadeTimeAsGivenOnlyTowardsItsEnd)
   {
      // Shown, the fade moves by dt / FadeTime while below 1, at most to 1; hidden, back by it while
      // above 0, at least to 0: a negative FadeTime moves it the other way.
      ASSERT_NO_FATAL_FAILURE(placeLight());
      F32& fadeTime = ghost->getLightData()->fadeTime;
      ghost->advanceFlareFade();
      fadeTime = -1.0f;
      EXPECT_NEAR(fadeAfter(2), -0.1f, 1e-5f);
      // No time passed with a FadeTime of 0 moves the fade nowhere; any time takes it all the way.
      fadeTime = 0.0f;
      EXPECT_NEAR(ghost->advanceFlareFade(), -0.1f, 1e-5f);
      EXPECT_EQ(fadeAfter(1), 1.0f);
      fadeTime = -1.0f;
      EXPECT_EQ(fadeAfter(1), 1.0f) << "fully shown stays";

      TSStatic* wall = makeBlock(Point3F(5, -5, 0), Point3F(6, 5, 5));
      for (U32 i = 0; i < 20 && !ghostOf<TSStatic>(wall); i++)
         step(32);
      ASSERT_NE(ghostOf<TSStatic>(wall), nullptr);
      EXPECT_NEAR(fadeAfter(1), 1.05f, 1e-5f) << "hidden, a negative FadeTime raises it";
      fadeTime = std::numeric_limits<F32>::quiet_NaN();
      EXPECT_NEAR(fadeAfter(1), 1.05f, 1e-5f) << "a FadeTime of no number moves nothing";
      fadeTime = 0.5f;
      EXPECT_NEAR(fadeAfter(1), 0.95f, 1e-5f);
   }

   TEST_F(FlareTest, AnInteriorBetweenHidesTheFlare)
   {
      ASSERT_NO_FATAL_FAILURE(placeLight());
      EXPECT_NEAR(fadeAfter(10), 1.0f, 1e-4f);
      // The room spans x 3 to 13 around the line of sight from (0, 0, 1.5) to (10, 0, 1.5).
      installInteriorResource();
      ScratchDirectory::writeFile("shapes/room.dif", roomFile());
      ASSERT_TRUE(InteriorBuilder::writeRoomTextures("shapes"));
      installBitmapResources();
      InteriorInstance* room = new InteriorInstance;
      room->setInteriorFile("shapes/room.dif");
      room->setTransform(placed(Point3F(3, -5, -2)));
      keep(room);
      InteriorGhost* ghostRoom = new InteriorGhost;
      ghostRoom->setInteriorFile("shapes/room.dif");
      ghostRoom->makeGhost(room->getCRC());
      ghostRoom->setTransform(placed(Point3F(3, -5, -2)));
      keep(ghostRoom);
      EXPECT_NEAR(fadeAfter(5), 0.5f, 1e-4f) << "fading out behind the interior";
      EXPECT_NEAR(fadeAfter(5), 0.0f, 1e-4f);
      ghostRoom->deleteObject();
      EXPECT_NEAR(fadeAfter(10), 1.0f, 1e-4f) << "back when clear";
   }

   TEST_F(FlareTest, ThirdPersonHidesTheFlareUnlessFlareTP)
   {
      ASSERT_NO_FATAL_FAILURE(placeLight(false));
      GameConnection* toServer = GameConnection::getConnectionToServer();
      toServer->setFirstPerson(false);
      MatrixF camera;
      toServer->getControlCameraTransform(10.0f, &camera);
      ASSERT_FALSE(GameConnection::getConnectionToServer()->getControlObject()->isFirstPerson());
      EXPECT_FALSE(ghost->isFlareVisible(ghost->getAnimPosition(), nullptr));
      ghost->getLightData()->flareTP = true;
      EXPECT_TRUE(ghost->isFlareVisible(ghost->getAnimPosition(), nullptr));
   }

   TEST_F(FlareTest, WithoutAViewerTheFlareIsHidden)
   {
      fxLightData* data = addDataBlock(new fxLightData);
      fxLight* lone = new fxLight;
      lone->setDataBlock(data);
      keep(lone);
      EXPECT_FALSE(lone->isFlareVisible(Point3F(0, 0, 0), nullptr));
   }

   TEST_F(FlareTest, AGhostsFlareNameGoesToItsDatablockAndNamesOutsideTheGameLoadNothing)
   {
      ASSERT_NO_FATAL_FAILURE(placeLight());
      EXPECT_STREQ(ghost->getFlareBitmap(), "common/lighting/corona");
      ghost->setFlareBitmap("../outside/flare");
      EXPECT_TRUE(printed("refused the flare texture name '../outside/flare'"));
      EXPECT_FALSE(ghost->getFlareTexture());
      EXPECT_STREQ(ghost->getLightData()->flareBitmap, "../outside/flare") << "the shared datablock takes the name";
   }
}

namespace fxLightFlareTest
{
   TEST_F(FlareTest, FlareSizeByDistance)
   {
      fxLightData* data = addDataBlock(new fxLightData);
      fxLight* lone = new fxLight;
      lone->setDataBlock(data);
      keep(lone);
      // Near 3 at 10 and closer, far 0.5 at 30 and farther, linear between; constant overrides.
      const struct
      {
         F32 distance, size;
      } cases[] = { { 0, 3 }, { 10, 3 }, { 20, 1.75f }, { 25, 1.125f }, { 30, 0.5f }, { 100, 0.5f } };
      for (const auto& c : cases)
         EXPECT_FLOAT_EQ(lone->flareHalfSize(c.distance), c.size) << c.distance;
      data->constantSizeOn = true;
      data->constantSize = 2;
      EXPECT_FLOAT_EQ(lone->flareHalfSize(25), 2.0f);
   }
}
