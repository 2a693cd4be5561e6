// The 3D view control: points projected and unprojected through a known camera, the camera kept between frames, and views of hazed boxes (alone and with decals) and path markers against reference images.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "gui/core/guiHooks.h"
#include "gui/core/guiTSControl.h"
#include "gui/guiTestSupport.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/worldObjectRender.h"
#include "sim/simPath.h"
#include "game/decalData.h"
#include "support/clientDecalManager.h"
#include "support/clientTestBox.h"

namespace
{
   /// A view whose camera the test sets; it draws the client scene graph.
   class TestView : public GuiTSCtrl
   {
      typedef GuiTSCtrl Parent;

   public:
      DECLARE_CONOBJECT(TestView);
      bool queryCamera(CameraQuery* query) override
      {
         queries++;
         if (!answers)
            return false;
         *query = camera;
         return true;
      }
      void renderWorld(const RectI&) override
      {
         renders++;
         glClear(GL_DEPTH_BUFFER_BIT);
         gClientSceneGraph->renderScene(~0u);
      }

      CameraQuery camera;
      bool answers = true;
      U32 queries = 0;
      U32 renders = 0;
   };

   /// An opaque box of one colour, faded toward the haze colour by the distance of its centre;
   /// its faces are shaded by their direction so that edges show.
   class HazedBox : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(HazedBox);
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         smQueued += queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         state->setupObjectProjection(this);
         const F32 haze = state->getHaze((mWorldBox.getCenter() - state->getCameraPosition()).len());
         const ColorF& fog = state->getFogColor();
         // Faces toward y lit fully, toward x less, toward z least.
         static const F32 shades[6] = { 1.0f, 1.0f, 0.7f, 0.7f, 0.5f, 0.5f };
         Face faces[6];
         getFaces(mWorldBox, faces);
         glDisable(GL_TEXTURE_2D);
         glDisable(GL_CULL_FACE);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         glBegin(GL_QUADS);
         for (U32 i = 0; i < 6; i++)
         {
            const auto channel = [&](F32 c, F32 f) { return c * shades[i] * (1.0f - haze) + f * haze; };
            glColor3f(channel(color.red, fog.red), channel(color.green, fog.green), channel(color.blue, fog.blue));
            for (const Point3F& corner : faces[i].corners)
               glVertex3f(corner.x, corner.y, corner.z);
         }
         glEnd();
         glDisable(GL_DEPTH_TEST);
      }

      ColorF color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
      static U32 smQueued;
   };
   U32 HazedBox::smQueued = 0;

   HazedBox* addBox(const Box3F& box, const ColorF& color)
   {
      HazedBox* object = ClientTestBox::make<HazedBox>(box);
      if (object)
         object->color = color;
      return object;
   }

   /// A path marker of the client's world, in the scene as the mission editor's ghost of one is.
   using ClientMarker = InClientScene<Marker>;

   /// Seen from a little above and behind: a near red box, a green one half in haze, a blue one far
   /// in it, a white floor slab, and a yellow one beyond the visible distance.
   void addHazedBoxScene()
   {
      gClientSceneGraph->setFogColor(ColorF(0.6f, 0.7f, 0.9f, 1.0f));
      gClientSceneGraph->setFogDistance(10.0f);
      gClientSceneGraph->setVisibleDistance(60.0f);
      ASSERT_NE(addBox(Box3F(-3, 6, -1, -1, 8, 1), ColorF(1, 0, 0, 1)), nullptr);
      ASSERT_NE(addBox(Box3F(1, 20, -1, 5, 24, 3), ColorF(0, 1, 0, 1)), nullptr);
      ASSERT_NE(addBox(Box3F(-12, 40, -2, -4, 44, 6), ColorF(0, 0, 1, 1)), nullptr);
      ASSERT_NE(addBox(Box3F(-20, 4, -3, 20, 50, -2), ColorF(1, 1, 1, 1)), nullptr);
      ASSERT_NE(addBox(Box3F(-2, 70, -2, 2, 74, 2), ColorF(1, 1, 0, 1)), nullptr);
   }

   /// A camera at `position` looking along +y, 90 degrees wide, near 0.1.
   CameraQuery cameraAt(const Point3F& position, F32 fovDegrees = 90.0f)
   {
      CameraQuery query;
      query.nearPlane = 0.1f;
      query.farPlane = 100.0f;
      query.fov = fovDegrees * M_PI_F / 180.0f;
      query.cameraMatrix.setPosition(position);
      return query;
   }

   class GuiTSControlPixelTest : public GuiPixelTest
   {
   protected:
      void SetUp() override
      {
         GuiPixelTest::SetUp();
         installSceneGraph();
         createSceneGraphs();
         HazedBox::smQueued = 0;
         eval(R"(
            new GuiControlProfile(BackProfile) { opaque = true; fillColor = "20 20 40 255"; };
            new GuiControl(Screen) { profile = BackProfile; extent = "640 480";
               new TestView(View) { position = "0 0"; extent = "64 64"; };
            };
            Canvas.setContent(Screen);
            Canvas.cursorOff();
         )");
         view = find<TestView>("View");
         ASSERT_NE(view, nullptr);
         view->camera = cameraAt(Point3F(0, 0, 0));
      }
      /// The camera of the hazed boxes: above and behind, pitched down.
      void lookAtHazedBoxes()
      {
         CameraQuery camera = cameraAt(Point3F(0, -2, 2));
         camera.cameraMatrix = MatrixF(Euler3F(0.4f, 0.0f, 0.0f), Point3F(0, -2, 5));
         view->camera = camera;
      }
      void TearDown() override
      {
         GuiPixelTest::TearDown();
         destroySceneGraphs();
         removeSceneGraph();
      }

      TestView* view = nullptr;
   };
}

IMPLEMENT_CONOBJECT(TestView);
IMPLEMENT_CONOBJECT(HazedBox);

TEST_F(GuiTSControlPixelTest, KnownPointsProjectAndUnproject)
{
   // Before any render: identity matrices and the viewport (0, 0, 2, 2).
   Point3F screen;
   EXPECT_TRUE(view->project(Point3F(0, 0, 0), &screen));
   EXPECT_EQ(screen, Point3F(1, 1, 0.5f));

   gCanvas->renderFrame(false, false);
   // The far plane is the client graph's visible distance, 500.
   const struct
   {
      Point3F world;
      bool visible;
      Point3F screen; // canvas pixels, y down; depth
   } cases[] = {
      { { 0, 10, 0 }, true, { 32, 32, -1 } },  { { 10, 10, 0 }, true, { 64, 32, -1 } },
      { { -5, 10, 5 }, true, { 16, 16, -1 } }, { { 2.5f, 5, -5 }, true, { 48, 64, -1 } },
      { { 0, 0.1001f, 0 }, true, { 32, 32, 0.000999218f } }, // just inside the near plane
      { { 0, 0.0999f, 0 }, false, { 0, 0, -1 } },   // just before it
      { { 0, 500, 0 }, true, { 32, 32, 1 } },       // on the far plane
      { { 0, -5, 0 }, false, { 0, 0, -1 } },   // behind the eye
      { { 0, 600, 0 }, false, { 0, 0, -1 } },  // beyond the far plane
      { { 0, 501, 0 }, false, { 0, 0, -1 } },  // a unit beyond it: a depth of 1 + 4e-7
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "world " << c.world.x << " " << c.world.y << " " << c.world.z);
      ASSERT_EQ(view->project(c.world, &screen), c.visible);
      if (!c.visible)
         continue;
      EXPECT_NEAR(screen.x, c.screen.x, 1e-3f);
      EXPECT_NEAR(screen.y, c.screen.y, 1e-3f);
      if (c.screen.z >= 0.0f)
      {
         EXPECT_NEAR(screen.z, c.screen.z, 1e-5f);
      }
      Point3F back;
      ASSERT_TRUE(view->unproject(screen, &back));
      EXPECT_NEAR(back.x, c.world.x, 1e-2f);
      EXPECT_NEAR(back.y, c.world.y, 1e-2f + 1e-4f * c.world.y); // depth is coarse far away
      EXPECT_NEAR(back.z, c.world.z, 1e-2f);
   }
   // On the near plane itself the depth is 0 to a rounding step of GL's float matrices, which may
   // fall on either side of it (and so outside [0, 1]).
   view->project(Point3F(0, 0.1f, 0), &screen);
   EXPECT_NEAR(screen.z, 0.0f, 1e-6f);
}

TEST_F(GuiTSControlPixelTest, CameraFieldOfViewAndRotationOverrides)
{
   const S32 frames = Con::getIntVariable("$TSControl::frameCount");
   view->camera = cameraAt(Point3F(0, 0, 0), 60.0f);
   gCanvas->renderFrame(false, false);
   Point3F screen;
   // 60 degrees wide: a point 45 degrees off the axis lies outside the view.
   ASSERT_TRUE(view->project(Point3F(10, 10, 0), &screen));
   EXPECT_GT(screen.x, 64.0f);

   // forceFOV replaces the camera's angle.
   eval("View.forceFOV = 90;");
   gCanvas->renderFrame(false, false);
   ASSERT_TRUE(view->project(Point3F(10, 10, 0), &screen));
   EXPECT_NEAR(screen.x, 64.0f, 1e-3f);

   // cameraZRot turns the camera about its own z: 90 degrees (the engine's turn about z) looks along +x.
   eval("View.forceFOV = 0; View.cameraZRot = 90;");
   view->camera = cameraAt(Point3F(0, 0, 0));
   gCanvas->renderFrame(false, false);
   ASSERT_TRUE(view->project(Point3F(10, 0, 0), &screen));
   EXPECT_NEAR(screen.x, 32.0f, 1e-3f);

   // A frame without an answer draws with the last camera.
   eval("View.cameraZRot = 0;");
   view->camera = cameraAt(Point3F(0, -10, 0));
   gCanvas->renderFrame(false, false);
   view->answers = false;
   view->camera = cameraAt(Point3F(0, 50, 0));
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(view->getLastCamera().cameraMatrix.getPosition(), Point3F(0, -10, 0));
   ASSERT_TRUE(view->project(Point3F(0, 0, 0), &screen));
   EXPECT_NEAR(screen.x, 32.0f, 1e-3f);
   EXPECT_EQ(Con::getIntVariable("$TSControl::frameCount"), frames + 5);
}

TEST_F(GuiTSControlPixelTest, NothingIsDrawnWhileTheSceneIsLit)
{
   const GuiHooks saved = Gui::getHooks();
   for (const bool lighting : { true, false })
   {
      GuiHooks hooks = saved;
      hooks.isSceneLighting = lighting ? +[] { return true; } : +[] { return false; };
      Gui::setHooks(hooks);
      const S32 frames = Con::getIntVariable("$TSControl::frameCount");
      const U32 queries = view->queries, renders = view->renders;
      gCanvas->renderFrame(false, false);
      const U32 drawn = lighting ? 0 : 1;
      EXPECT_EQ(view->queries, queries + drawn) << lighting;
      EXPECT_EQ(view->renders, renders + drawn) << lighting;
      EXPECT_EQ(Con::getIntVariable("$TSControl::frameCount"), frames + S32(drawn)) << lighting;
   }
   Gui::setHooks(saved);
}

TEST_F(GuiTSControlPixelTest, HazedBoxesAndTheVisibleDistance)
{
   addHazedBoxScene();
   lookAtHazedBoxes();
   EXPECT_TRUE(canvasMatches("guiTSControlHazedBoxes", 64, 64));

   // The box past 60 units is not even queued.
   EXPECT_EQ(HazedBox::smQueued, 4u);
}

namespace
{
   /// The 3D view with the client scene's decal manager, made and removed as the program does.
   class GuiTSControlDecalPixelTest : public GuiTSControlPixelTest
   {
   protected:
      void SetUp() override
      {
         GuiTSControlPixelTest::SetUp();
         installWorldObjectRender();
         manager = ClientDecals::create();
         ASSERT_NE(manager, nullptr);
      }
      void TearDown() override
      {
         ClientDecals::destroy(manager);
         // The decal data goes with the object system and gives its texture back through the hooks.
         GuiTSControlPixelTest::TearDown();
         removeWorldObjectRender();
      }

      DecalManager* manager = nullptr;
   };
}

TEST_F(GuiTSControlDecalPixelTest, HazedBoxesWithDecals)
{
   // A texture with a magenta top half and a yellow bottom half inside a transparent border.
   GBitmap bitmap(16, 16, false, RGBA);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         bitmap.setColor(x, y,
                         x < 2 || x > 13 || y < 2 || y > 13 ? ColorI(0, 0, 0, 0)
                         : y < 8                            ? ColorI(255, 0, 255, 255)
                                                            : ColorI(255, 255, 0, 255));
   ASSERT_TRUE(writePNGFile(bitmap, "mark.png"));
   DecalData* data = new DecalData;
   data->textureName = gStringTable->insert("mark");
   data->lifeSpan = 100000;
   data->sizeX = data->sizeY = 1.5f;
   ASSERT_TRUE(data->registerObject());
   Sim::getRootGroup()->addObject(data);
   char error[256];
   ASSERT_TRUE(data->preload(false, error)) << error;

   addHazedBoxScene();
   // One on the face of the green box toward the camera, one flat on the floor before it. The boxes
   // fade into the haze; decals draw their texture as it is.
   manager->addDecal(Point3F(3, 20, 1), Point3F(0, -1, 0), data);
   manager->addDecal(Point3F(4, 10, -2), Point3F(0, 0, 1), data);
   lookAtHazedBoxes();
   eval("View.resize(0, 0, 128, 128);");
   EXPECT_TRUE(canvasMatches("guiTSControlHazedBoxesWithDecals", 128, 128));
   EXPECT_EQ(HazedBox::smQueued, 4u);
   EXPECT_EQ(manager->getDecals().size(), 2u);
}

TEST_F(GuiTSControlPixelTest, APartialRedrawRendersItsSliceAndChildrenFollowTheFilterSwitch)
{
   // The right half of the control: the frustum runs from the centre to the right edge.
   view->onRender(Point2I(0, 0), RectI(32, 0, 32, 64));
   F64 left, right, bottom, top, nearPlane, farPlane;
   dgl::getFrustum(&left, &right, &bottom, &top, &nearPlane, &farPlane);
   // The near plane is a float: 0.1 within its rounding.
   EXPECT_NEAR(left, 0.0, 1e-7);
   EXPECT_NEAR(right, 0.1, 1e-7);
   EXPECT_NEAR(top, 0.1, 1e-7);
   EXPECT_NEAR(bottom, -0.1, 1e-7);
   // Projected x still counts canvas pixels of the whole control.
   Point3F screen;
   ASSERT_TRUE(view->project(Point3F(5, 10, 0), &screen));
   EXPECT_NEAR(screen.x, 48.0f, 1e-3f);

   // A HUD child in red over the view's top-left corner.
   eval(R"(
      new GuiControlProfile(HudProfile) { opaque = true; fillColor = "255 0 0 255"; };
      View.add(new GuiControl(Hud) { profile = HudProfile; position = "0 0"; extent = "8 8"; });
   )");
   const auto cornerIsRed = [&]
   {
      gCanvas->renderFrame(false, false);
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      std::unique_ptr<GBitmap> pixel = readPixelsToBitmap(2, height - 3, 1, 1);
      ColorI c;
      return pixel->getColor(0, 0, c) && c.red == 255 && c.green == 0 && c.blue == 0;
   };
   EXPECT_TRUE(cornerIsRed());
   eval("View.applyFilterToChildren = false;");
   EXPECT_FALSE(cornerIsRed());
}

TEST_F(GuiTSControlPixelTest, PathMarkersDrawTheirWirePyramids)
{
   installWorldObjectRender();
   // Seen from above: one marker as placed, one turned about z and tilted, one scaled up and turned about z.
   const struct
   {
      Point3F position;
      Euler3F rotation;
      Point3F scale;
   } markers[] = {
      { { -1.2f, 1, 0 }, { 0, 0, 0 }, { 4, 4, 4 } },
      { { 1.4f, 0.8f, 0 }, { 0.6f, 0, 1.2f }, { 4, 4, 4 } },
      { { 0, 3.5f, 0 }, { 0, 0, 3.1416f }, { 6, 6, 6 } },
   };
   for (const auto& m : markers)
   {
      auto* marker = new ClientMarker;
      marker->setTransform(MatrixF(m.rotation, m.position));
      marker->setScale(m.scale);
      ASSERT_TRUE(marker->registerObject());
      Sim::getRootGroup()->addObject(marker);
   }
   view->camera.cameraMatrix = MatrixF(Euler3F(0.8f, 0.0f, 0.0f), Point3F(0, -1, 2.5f));
   EXPECT_TRUE(canvasMatches("guiPathMarkers", 64, 64));
   removeWorldObjectRender();
}
