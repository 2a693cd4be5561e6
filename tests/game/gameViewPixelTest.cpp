// The game view on Mesa: the demo crate seen from the control object's camera, lit by the sun
// through the light manager, then with a red lamp beside it; a black-out hides the world; the
// screenshot function saves the frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/debugView.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/gameTSCtrl.h"
#include "game/guiPlayerView.h"
#include "game/shapeBase.h"
#include "gameViewPixelSupport.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "math/mRandomGenerator.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace gameViewPixelTest
{
   using ShapeTest::bytesOf;

   /// A shape in the client's world, lit through the client's light manager as a static shape is.
   class LitShape : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(LitShape);
      LitShape()
      {
         mUseEnvironmentAmbient = false;
         mReceiveLMLighting = false;
      }
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         state->setupObjectProjection(this);
         // The lights take their positions in the camera's space, before the object's transform.
         LightManager::getClient()->vgSetupLights(this);
         glPushMatrix();
         dgl::multMatrix(getRenderTransform());
         instance->animate();
         instance->render();
         glPopMatrix();
         LightManager::getClient()->resetGLLights();
      }
      TSShapeInstance* instance = nullptr;
   };
   IMPLEMENT_CONOBJECT(LitShape);

   /// A member of the light set: the sun as the special light, anything else as a light.
   class LightOwner : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(LightOwner);
      void registerLights(LightManager* manager, bool) override
      {
         if (light.type == LightInfo::Vector)
            manager->setSpecialLight(0, &light);
         else
            manager->addLight(&light);
      }
      LightInfo light;
   };
   IMPLEMENT_CONOBJECT(LightOwner);

   class GameViewPixelTest : public PixelTest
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

         std::unique_ptr<TSShape> crate(DemoShapes::make("crate"));
         writeFile(path("shapes/crate.dts"), bytesOf(*crate));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/crate.png"));
         shape = Resource<TSShape>(gResourceManager->load("shapes/crate.dts"));
         ASSERT_FALSE(shape.isNull());
         instance = std::make_unique<TSShapeInstance>(shape, true);
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
         LitShape* object = ClientTestBox::make<LitShape>(Box3F(-0.8f, -0.6f, 0.0f, 0.8f, 0.6f, 1.2f));
         ASSERT_NE(object, nullptr);
         object->instance = instance.get();

         sun = addLight();
         sun->light.type = LightInfo::Vector;
         sun->light.direction = VectorF(-0.3f, 0.5f, -0.8f);
         sun->light.direction.normalize();
         sun->light.color = ColorF(0.9f, 0.9f, 0.8f);
         sun->light.ambient = ColorF(0.3f, 0.3f, 0.3f);

         ShapeBaseData* data = new ShapeBaseData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         camera = new ShapeBase;
         camera->setDataBlock(data);
         camera->setTransform(lookAt(Point3F(1.5f, -1.8f, 1.7f), Point3F(0, 0, 0.5f)));
         ASSERT_TRUE(camera->registerObject());
         Sim::getRootGroup()->addObject(camera);
         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_EQ(GameConnection::getConnectionToServer(), connection);
         connection->setControlObject(camera);

         Con::evaluate(R"(
            new GuiControlProfile(GuiDefaultProfile) {};
            new GuiControl(Screen) { extent = "640 480";
               new GameTSCtrl(View) { position = "0 0"; extent = "64 64"; };
               new GuiPlayerView(PlayerView) { position = "0 0"; extent = "64 64"; visible = false; };
            };
         )");
         GuiCanvas* canvas = new GuiCanvas;
         ASSERT_TRUE(canvas->registerObjectWithName("Canvas"));
         gCanvas = canvas;
         Con::evaluate("Canvas.setContent(Screen); Canvas.cursorOff();");
      }
      void TearDown() override
      {
         if (gCanvas)
            gCanvas->deleteObject();
         if (connection)
            connection->deleteObject();
         Sim::shutdown();
         instance.reset();
         shape = Resource<TSShape>();
         destroySceneGraphs();
         removeLightManager();
         removeSceneGraph();
         TSShapeInstance::destroy();
         PixelTest::TearDown();
      }

      LightOwner* addLight()
      {
         LightOwner* owner = new LightOwner;
         EXPECT_TRUE(owner->registerObject());
         Sim::getRootGroup()->addObject(owner);
         Sim::getLightSet()->addObject(owner);
         return owner;
      }

      /// One canvas frame, not swapped, over a grey window; the view's 64 x 64 pixels.
      std::unique_ptr<GBitmap> renderView()
      {
         glViewport(0, 0, 640, 480);
         glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         gCanvas->renderFrame(false, false);
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         return readPixelsToBitmap(0, height - FrameSize, FrameSize, FrameSize);
      }

      Resource<TSShape> shape;
      std::unique_ptr<TSShapeInstance> instance;
      LightOwner* sun = nullptr;
      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}

using namespace gameViewPixelTest;

TEST_F(GameViewPixelTest, CrateLitByTheSunAndALamp)
{
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "gameViewSunLitCrate", DefaultTolerance));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

   // A red lamp at the crate's near corner brightens it.
   LightOwner* lamp = addLight();
   lamp->light.type = LightInfo::Point;
   lamp->light.pos.set(1.2f, -1.0f, 1.0f);
   lamp->light.radius = 2.0f;
   lamp->light.color = ColorF(1.0f, 0.2f, 0.2f);
   frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "gameViewCrateWithLamp", DefaultTolerance));
   // Every light was taken down after the crate was drawn.
   EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
   EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(GameViewPixelTest, ScreenFiltersCoverTheView)
{
   struct Case
   {
      const char* what;
      F32 flash, whiteOut;
      U8 background[3]; ///< a corner of the view, where the grey shows through
      bool worldDrawn;
   };
   const Case cases[] = {
      { "half a damage flash over the world", 0.5f, 0.0f, { 191, 64, 64 }, true },
      { "a full flash is capped at 0.76 and hides the world", 1.0f, 0.0f, { 224, 31, 31 }, false },
      { "a full white-out alone fills the view", 0.0f, 1.5f, { 255, 255, 235 }, false },
   };
   std::unique_ptr<GBitmap> clear = renderView();
   const U8* crate = clear->getAddress(32, 32);
   const U8 crateRed = crate[0];
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      connection->setScreenEffects(c.flash, c.whiteOut);
      std::unique_ptr<GBitmap> frame = renderView();
      const U8* corner = frame->getAddress(2, 2);
      for (U32 i = 0; i < 3; i++)
         EXPECT_NEAR(corner[i], c.background[i], 2) << "channel " << i;
      // Where the crate is, the world shows under the overlay or not at all.
      const U8* centre = frame->getAddress(32, 32);
      EXPECT_EQ(centre[0] == corner[0] && centre[1] == corner[1], !c.worldDrawn);
   }
   connection->setScreenEffects(0.0f, 0.0f);
   EXPECT_NE(crateRed, 128);
}

TEST_F(GameViewPixelTest, BlackOutHidesTheWorldAndNoServerDrawsNothing)
{
   // A full black-out covers the view: the world is not drawn, the black overlay fills it.
   connection->setBlackOut(true, 0);
   std::unique_ptr<GBitmap> frame = renderView();
   for (const Point2I p : { Point2I(32, 32), Point2I(2, 2), Point2I(61, 61) })
      EXPECT_EQ(frame->getAddress(U32(p.x), U32(p.y))[1], 0) << p.x << "," << p.y;
   connection->setBlackOut(false, 0);

   // Without a connection to a server the view draws nothing: the grey stays.
   connection->deleteObject();
   connection = nullptr;
   frame = renderView();
   EXPECT_EQ(frame->getAddress(32, 32)[1], 128);
}

TEST_F(GameViewPixelTest, ScreenShotSavesTheFrameWhereItMayWrite)
{
   // No result: the file is the answer.
   EXPECT_STREQ(Con::evaluate("return screenShot(\"shots/view.png\", \"PNG\");"), "");
   EXPECT_TRUE(exists(path("shots/view.png")));
   GBitmap saved;
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(path("shots/view.png").c_str(), FileStream::Read));
      ASSERT_TRUE(saved.readPNG(stream));
   }
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   EXPECT_EQ(S32(saved.getWidth()), width);
   EXPECT_EQ(S32(saved.getHeight()), height);
   // The view sits at the top left of the window, the shot's first rows: the crate is in it.
   const U8* centre = saved.getAddress(32, 32);
   EXPECT_FALSE(centre[0] == 128 && centre[1] == 128 && centre[2] == 128);

   clearErrors();
   Con::evaluate("screenShot(\"../outside.png\", \"PNG\");");
   EXPECT_FALSE(exists(path("../outside.png")));

   // Nor over a script, however the path reaches it: the game would not start again.
   for (const char* name : { "shots/main.cs", "./shots/main.cs", "shots/x/../main.cs" })
   {
      writeFile(path("shots/main.cs"), "// the script");
      EXPECT_STREQ(Con::executef("screenShot", name, "PNG"), "") << name;
      EXPECT_EQ(ScratchDirectory::readFile(path("shots/main.cs")), "// the script") << name;
   }
}

TEST_F(GameViewPixelTest, DebugSegmentsAreDrawnInTheWorld)
{
   Con::evaluate("new DebugView(Debug);"
                 "Debug.addLine(\"-1 -1 1.4\", \"1 1 1.4\", \"0 1 0\");"
                 "Debug.addLine(\"1 -1 1.4\", \"-1 1 1.4\", \"1 0 1\");");
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "gameViewDebugSegments", DefaultTolerance));
   Con::evaluate("Debug.clearLines();");
   frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "gameViewSunLitCrate", DefaultTolerance));
}

TEST_F(GameViewPixelTest, PlayerViewShowsItsModel)
{
   // The crate as the body: its material takes no skin, so it keeps its texture.
   Con::evaluate("View.setVisible(false); PlayerView.setVisible(true);");
   gEffectRandGen.setSeed(7);
   Con::evaluate("PlayerView.setModel(\"shapes/crate.dts\", \"red\");");
   GuiPlayerView* view = dynamic_cast<GuiPlayerView*>(Sim::findObject("PlayerView"));
   ASSERT_NE(view, nullptr);
   ASSERT_NE(view->getBody(), nullptr);
   EXPECT_EQ(view->getWeapon(), nullptr); // the crate's weapon, the flag, is not in the tree
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "playerViewCrate", DefaultTolerance));
}

TEST_F(GameViewPixelTest, PanoramaTakesItsShotsTurningTheCamera)
{
   const MatrixF before = camera->getTransform();
   Con::evaluate("panoramaScreenShot(\"shots/pano\", 3);");
   for (const char* name : { "shots/pano-0.png", "shots/pano-1.png", "shots/pano-2.png" })
      EXPECT_TRUE(exists(path(name))) << name;
   EXPECT_FALSE(exists(path("shots/pano-3.png")));
   // A count of 0 takes none; a third argument is refused.
   Con::evaluate("panoramaScreenShot(\"shots/none\", 0); panoramaScreenShot(\"shots/four\", 2, 2);");
   EXPECT_FALSE(exists(path("shots/none-0.png")));
   EXPECT_FALSE(exists(path("shots/four-0.png")));
   // The format alone: three shots in it, JPEG ones named .jpg (a .png name would not open as PNG).
   Con::evaluate("panoramaScreenShot(\"shots/jpeg\", \"JPEG\"); panoramaScreenShot(\"shots/png\", \"PNG\");");
   for (const char* name : { "shots/jpeg-0.jpg", "shots/jpeg-1.jpg", "shots/jpeg-2.jpg", "shots/png-0.png",
                             "shots/png-1.png", "shots/png-2.png" })
      EXPECT_TRUE(exists(path(name))) << name;
   EXPECT_FALSE(exists(path("shots/jpeg-0.png")));
   // The control object is back where it was.
   EXPECT_EQ(camera->getTransform().getPosition(), before.getPosition());
   EXPECT_EQ(camera->getTransform().getColumn(1), before.getColumn(1));
}
