// The editors' 3D view: the far plane follows the visible distance with a floor of 50 and the
// camera reaches the relight filter's seam; the script drawing methods draw only inside the
// objects' editor callbacks, read radii as whole numbers, draw circles of any positive segment count, and keep
// outlines when the fill is transparent (pixels read back from Mesa); a mission without a terrain
// switches the mission-area walls off.
#include <gtest/gtest.h>

#include <memory>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/pixelTestSupport.h"
#include "editor/editTSCtrl.h"
#include "gameplayTestWorld.h"

namespace editTSCtrlTest
{
   using namespace gameplayTestWorld;

   class EditViewCameraTest : public GameplayWorld
   {
   };

   TEST_F(EditViewCameraTest, FarPlaneFollowsVisibleDistanceWithAFloorOf50AndTheCameraIsShared)
   {
      connect();
      TestControlObject* eye = dynamic_cast<TestControlObject*>(server->getControlObject());
      ASSERT_NE(eye, nullptr);
      eye->setTransform(placed(Point3F(4.0f, -7.0f, 3.0f)));
      for (int i = 0; i < 20 && !GameConnection::getConnectionToServer()->getControlObject(); i++)
         step(32);
      ASSERT_NE(GameConnection::getConnectionToServer()->getControlObject(), nullptr);
      step(32);

      EditTSCtrl* view = keep(new EditTSCtrl);
      const struct
      {
         const char* distance;
         F32 farPlane;
      } cases[] = { { "10", 50.0f }, { "50", 50.0f }, { "3000", 3000.0f } };
      for (const auto& c : cases)
      {
         Con::setVariable("$pref::Editor::visibleDistance", c.distance);
         CameraQuery query;
         ASSERT_TRUE(view->queryCamera(&query));
         EXPECT_EQ(query.farPlane, c.farPlane) << c.distance;
         EXPECT_FLOAT_EQ(query.nearPlane, 0.1f);
         EXPECT_FALSE(query.ortho);
      }
      Point3F position;
      ASSERT_TRUE(EditTSCtrl::getCameraPosition(&position));
      EXPECT_NEAR(position.x, 4.0f, 0.01f);
      EXPECT_NEAR(position.y, -7.0f, 0.01f);
      EXPECT_EQ(position, EditTSCtrl::smCameraMatrix.getPosition());
      Con::setVariable("$pref::Editor::visibleDistance", "2100");
   }

   class EditViewPixelTest : public PixelTest
   {
   protected:
      EditTSCtrl* view = nullptr;

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         view = new EditTSCtrl;
         ASSERT_TRUE(view->registerObjectWithName("TestEditView"));
         // The camera looks along +y at the origin from 10 units away: 32 pixels per 10 units.
         const MatrixF eye = lookAt(Point3F(0.0f, -10.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f));
         beginView(eye);
         EditTSCtrl::smCameraMatrix = eye;
         EditTSCtrl::smCameraPosition = eye.getPosition();
      }
      void TearDown() override
      {
         if (SimObject* group = Sim::findObject("MissionGroup"))
            group->deleteObject();
         view->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// Red pixels on the frame's middle row, and whether the centre pixel is red.
      static S32 redWidth(const GBitmap& frame, bool* centreRed = nullptr)
      {
         S32 first = -1, last = -1;
         const S32 row = FrameSize / 2;
         for (S32 x = 0; x < FrameSize; x++)
            if (frame.getAddress(x, row)[0] > 40)
            {
               if (first < 0)
                  first = x;
               last = x;
            }
         if (centreRed)
            *centreRed = frame.getAddress(FrameSize / 2, row)[0] > 40;
         return first < 0 ? 0 : last - first + 1;
      }
   };

   TEST_F(EditViewPixelTest, DrawingMethodsDrawOnlyWhileTheCallbacksRun)
   {
      EXPECT_FALSE(view->isConsoleRendering());
      Con::evaluate("TestEditView.renderCircle(\"0 0 0\", \"0 -1 0\", 3, 16);"
                    "TestEditView.renderSphere(\"0 0 0\", 3);"
                    "TestEditView.renderTriangle(\"-3 0 -3\", \"3 0 -3\", \"0 0 3\");"
                    "TestEditView.renderLine(\"-3 0 0\", \"3 0 0\");",
                    false, "test/editView.cs");
      EXPECT_EQ(redWidth(*readFrame()), 0);

      view->setConsoleRendering(true);
      EXPECT_EQ(view->renderLine(Point3F(-3, 0, 0), Point3F(3, 0, 0), 1).outlines, 1u);
      view->setConsoleRendering(false);
      EXPECT_GT(redWidth(*readFrame()), 15);
   }

   TEST_F(EditViewPixelTest, RadiiAreWholeNumbersAndCirclesTakeAnySegmentCount)
   {
      view->setConsoleRendering(true);
      // "2.5" is read as 2: 6.4 pixels each side (2.5 would be 8).
      Con::evaluate("TestEditView.renderCircle(\"0 0 0\", \"0 -1 0\", \"2.5\", 64);", false, "test/editView.cs");
      bool centre = false;
      EXPECT_NEAR(redWidth(*readFrame(), &centre), 13, 1);
      EXPECT_TRUE(centre);

      beginView(EditTSCtrl::smCameraMatrix);
      Con::evaluate("TestEditView.renderSphere(\"0 0 0\", \"2.5\", 3);", false, "test/editView.cs");
      // Radius 2 from 10 away: a silhouette of 13 pixels and its outline (2.5 would give 16 to 18).
      const S32 sphereWidth = redWidth(*readFrame());
      EXPECT_GE(sphereWidth, 12);
      EXPECT_LE(sphereWidth, 15);

      const struct
      {
         S32 segments;
         U32 outlines, triangles;
      } cases[] = { { 3, 1, 3 }, { 2, 1, 2 }, { 1, 1, 1 }, { 0, 0, 0 }, { -5, 0, 0 }, { 32, 1, 32 } };
      for (const auto& c : cases)
      {
         const EditTSCtrl::DrawCount drawn = view->renderCircle(Point3F(0, 0, 0), Point3F(0, 0, 1), 2.0f, c.segments);
         EXPECT_EQ(drawn.outlines, c.outlines) << c.segments;
         EXPECT_EQ(drawn.triangles, c.triangles) << c.segments;
      }
      // The sphere's level is the shared sphere's, taken unsigned and at most 5: 20 faces times 4 per
      // level, and -1 is the finest.
      const struct
      {
         S32 level;
         U32 triangles;
      } spheres[] = { { 0, 20 }, { 1, 80 }, { 5, 20480 }, { 9, 20480 }, { -1, 20480 } };
      for (const auto& c : spheres)
      {
         const EditTSCtrl::DrawCount drawn = view->renderSphere(Point3F(0, 0, 0), 2.0f, c.level);
         EXPECT_EQ(drawn.outlines, c.triangles) << c.level;
         EXPECT_EQ(drawn.triangles, c.triangles) << c.level;
      }
      // Circle points lie in the plane of the normal, at the radius.
      Vector<Point3F> points;
      ASSERT_TRUE(EditTSCtrl::circlePoints(Point3F(1, 2, 3), Point3F(0, 0, 1), 2.0f, 4, &points));
      for (const Point3F& p : points)
      {
         EXPECT_NEAR(p.z, 3.0f, 1e-5f);
         EXPECT_NEAR((p - Point3F(1, 2, 3)).len(), 2.0f, 1e-5f);
      }
      ASSERT_TRUE(EditTSCtrl::circlePoints(Point3F(0, 0, 0), Point3F(1, 0, 0), 1.0f, 8, &points));
      for (const Point3F& p : points)
         EXPECT_NEAR(p.x, 0.0f, 1e-5f);
      // Any non-zero normal, however short, is made unit: (0.005, 0, 0) is (1, 0, 0). The zero
      // normal becomes (0, 0, 1).
      const struct
      {
         Point3F normal;
         U32 flatAxis;
      } shortNormals[] = { { Point3F(0.005f, 0, 0), 0 }, { Point3F(0, 0, 0), 2 } };
      for (const auto& c : shortNormals)
      {
         ASSERT_TRUE(EditTSCtrl::circlePoints(Point3F(0, 0, 0), c.normal, 2.0f, 4, &points));
         ASSERT_EQ(points.size(), 4u);
         for (const Point3F& p : points)
         {
            EXPECT_NEAR(p[c.flatAxis], 0.0f, 1e-5f) << c.flatAxis;
            EXPECT_NEAR(p.len(), 2.0f, 1e-5f) << c.flatAxis;
         }
      }
      view->setConsoleRendering(false);
   }

   TEST_F(EditViewPixelTest, TransparentFillLeavesOutlinesAndTransparentFrameHidesLines)
   {
      view->setConsoleRendering(true);
      Con::evaluate("TestEditView.consoleFillColor = \"255 0 0 0\";"
                    "TestEditView.renderCircle(\"0 0 0\", \"0 -1 0\", \"2.5\", 64);",
                    false, "test/editView.cs");
      bool centre = true;
      EXPECT_NEAR(redWidth(*readFrame(), &centre), 13, 1);
      EXPECT_FALSE(centre);

      beginView(EditTSCtrl::smCameraMatrix);
      Con::evaluate("TestEditView.consoleFillColor = \"255 0 0 120\";"
                    "TestEditView.consoleFrameColor = \"255 0 0 0\";"
                    "TestEditView.renderLine(\"-3 0 0\", \"3 0 0\", 3);",
                    false, "test/editView.cs");
      EXPECT_EQ(redWidth(*readFrame()), 0);
      view->setConsoleRendering(false);
   }

   TEST_F(EditViewPixelTest, TheFrameCallsEveryMissionObjectAndWithoutTerrainTheWallsGoOff)
   {
      Con::evaluate("function EditRenderProbe::onEditorRender(%this, %editor, %selected, %expanded)"
                    "{ $probeCalls++; $probeArgs = %selected SPC %expanded;"
                    "  %editor.renderTriangle(\"-3 0 -3\", \"3 0 -3\", \"0 0 3\"); }"
                    "new SimGroup(MissionGroup) { new SimGroup() {"
                    "  new ScriptObject(Probe) { class = EditRenderProbe; }; }; };"
                    "$probeCalls = 0;",
                    false, "test/editView.cs");
      Sim::findObject("Probe")->setSelected(true);
      EXPECT_TRUE(view->getRenderMissionArea());
      view->renderWorld(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_EQ(Con::getIntVariable("$probeCalls"), 1);
      EXPECT_STREQ(Con::getVariable("$probeArgs"), "true false");
      EXPECT_FALSE(view->isConsoleRendering());
      EXPECT_FALSE(view->getRenderMissionArea());
      // The third argument is the object's expanded flag, as a tree view sets it.
      Sim::findObject("Probe")->setSelected(false);
      Sim::findObject("Probe")->setExpanded(true);
      view->renderWorld(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_STREQ(Con::getVariable("$probeArgs"), "false true");
   }
}
