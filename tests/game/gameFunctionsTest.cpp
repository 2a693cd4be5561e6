// The game's script functions: player names, the field of view and its zoom, the box query, the
// relight entry without a lighting pack; the debug view's lines and the player view's control.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "game/debugView.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/gameTSCtrl.h"
#include "game/guiPlayerView.h"
#include "game/shapeBase.h"
#include "platform/platformTimer.h"
#include "sim/sceneObject.h"
#include "support/capturedOutput.h"
#include "support/inScene.h"

namespace gameFunctionsTest
{
   // Runs script snippets through the console interpreter and checks the strings they return along
   // with the engine state they leave behind. Scripts go through eval, so numbers from it are
   // compared in printed form, while C++ getters check fields of view, debug lines and camera
   // state directly. The fixture starts the simulation before each test and shuts it down
   // afterwards. The helper classes stand in for a running game: boxes to be queried, a ghost
   // whose velocity the test sets, and a connection told directly that it is established.
   std::string eval(const std::string& script)
   {
      return Con::evaluate(script.c_str(), false, nullptr);
   }

   /// A box in the server's container.
   class ServerBox : public InScene<SceneObject>
   {
      typedef InScene<SceneObject> Parent;

   public:
      DECLARE_CONOBJECT(ServerBox);
      // Returns null when registration fails, so callers assert on the result. On success the root
      // group holds the box, and no test deletes it by hand.
      static ServerBox* make(const Point3F& at, U32 typeMask)
      {
         ServerBox* box = new ServerBox;
         box->mTypeMask = typeMask;
         // A unit cube around the object's position: a box made at x = 1 spans 0.5 to 1.5.
         box->mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
         MatrixF transform(true);
         transform.setPosition(at);
         box->setTransform(transform);
         if (!box->registerObject())
         {
            // The box never became registered and is in no group yet, so a plain delete is enough
            // here.
            delete box;
            return nullptr;
         }
         Sim::getRootGroup()->addObject(box);
         return box;
      }
   };
   IMPLEMENT_CONOBJECT(ServerBox);

   /// A client's ghost of its control object, moving at a set velocity.
   class MovingGhost : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(MovingGhost);
      // The flag is set in the constructor so that the object already counts as a ghost when it is
      // registered.
      MovingGhost() { mNetFlags |= IsGhost; }
      Point3F getVelocity() const override { return velocity; }
      Point3F velocity = Point3F(0, 0, 0);
   };
   IMPLEMENT_CONOBJECT(MovingGhost);

   /// The client's connection to its server, made without a server.
   class JoinedClient : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   class GameFunctionsTest : public ::testing::Test
   {
   protected:
      void SetUp() override { Sim::init(); }
      void TearDown() override { Sim::shutdown(); }
   };
}

using namespace gameFunctionsTest;

TEST_F(GameFunctionsTest, PlayerNamesAreCleanedAndCut)
{
   struct Case
   {
      const char* in;
      const char* out;
   };
   // The first case covers several rules at once: leading spaces and underscores go, the dots go,
   // two spaces become one, and the space after an underscore is dropped while the underscore
   // stays. The second stops at 16 characters, a to p.
   const Case cases[] = {
      { "  __Bob..  the_ great", "Bob the_great" },
      { "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnop" },
      { "   ", "" },
      { "it's `quoted`, ok", "its quoted ok" },
      { "a\tb", "ab" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.in);
      // The name travels in a variable instead of being pasted into the script, so quotes,
      // backticks and tabs need no escaping.
      Con::setVariable("$T::name", c.in);
      EXPECT_EQ(eval("return strToPlayerName($T::name);"), c.out);
   }
}

TEST_F(GameFunctionsTest, FieldOfViewZoomsAtItsSpeed)
{
   gameConsoleInit();
   // Sets a known starting angle, so the steps below do not depend on whatever value was there
   // before.
   GameSetCameraFov(90.0f);
   GameUpdateCameraFov(); // the clock starts here
   eval("setZoomSpeed(500); setFov(45);");
   EXPECT_EQ(GameGetTargetFov(), 45.0f);
   // 500 ms per 90 degrees: a quarter of the way after 125 ms, there after 250 ms, and no further.
   const F32 expected[] = { 67.5f, 45.0f, 45.0f };
   for (F32 fov : expected)
   {
      // At 90 degrees per 500 ms, 125 ms covers 22.5 degrees: 90 becomes 67.5, then 45.
      Platform::advanceTime(125);
      GameUpdateCameraFov();
      EXPECT_FLOAT_EQ(GameGetCameraFov(), fov);
   }
   EXPECT_EQ(eval("return $cameraFov;"), "45");

   // While a zoom is under way the default changes alone; at rest it becomes the target too.
   eval("setFov(90);");
   // The camera is still at 45 with a target of 90, so this call falls in the middle of a zoom.
   eval("setDefaultFov(60);");
   EXPECT_EQ(GameGetTargetFov(), 90.0f);
   EXPECT_EQ(GameGetDefaultFov(), 60.0f);
   // With speed 0 the zoom has no duration: one millisecond later a single update takes the camera
   // from 45 straight to 90. That puts it at rest for the next default change.
   eval("setZoomSpeed(0);");
   Platform::advanceTime(1);
   GameUpdateCameraFov();
   EXPECT_EQ(GameGetCameraFov(), 90.0f);
   eval("setDefaultFov(200);");
   EXPECT_EQ(GameGetDefaultFov(), 179.0f);
   EXPECT_EQ(GameGetTargetFov(), 179.0f);

   eval("setFov(200);");
   EXPECT_EQ(GameGetTargetFov(), 179.0f);
   eval("setFov(0);");
   EXPECT_EQ(GameGetTargetFov(), 1.0f);
   // 1e39 is more than a 32-bit float can hold (about 3.4e38), yet it must still end at the limit
   // on its own side: 179 for plus, 1 for minus.
   eval("setFov(1e39);");
   EXPECT_EQ(GameGetTargetFov(), 179.0f);
   eval("setFov(-1e39);");
   EXPECT_EQ(GameGetTargetFov(), 1.0f);
   eval("setZoomSpeed(5000); setFov(90);");
   GameUpdateCameraFov();
   Platform::advanceTime(2000);
   GameUpdateCameraFov();
   EXPECT_EQ(GameGetCameraFov(), 90.0f); // 2000 ms per 90 degrees at most
   GameSetCameraFov(90.0f);
}

TEST_F(GameFunctionsTest, BoxQueryWalksItsResults)
{
   ServerBox* a = ServerBox::make(Point3F(1, 0, 0), StaticObjectType);
   ServerBox* b = ServerBox::make(Point3F(-2, 1, 0), StaticObjectType);
   // Two boxes that must not be found: this one is within reach but has another type, and the next
   // has the right type but lies at x = 30.
   ASSERT_NE(ServerBox::make(Point3F(0, 0, 1), ItemObjectType), nullptr);
   ASSERT_NE(ServerBox::make(Point3F(30, 0, 0), StaticObjectType), nullptr);
   ASSERT_TRUE(a && b);

   const std::string mask = std::to_string(StaticObjectType);
   // The negative extent does not empty the query box: b, at y = 1, is still found. This call also
   // starts the walk that containerFindNext continues, so the two calls must stay in this order.
   const std::string first = eval("return containerFindFirst(" + mask + ", \"0 0 0\", 3, -3, 3);");
   const std::string second = eval("return containerFindNext();");
   const std::string found[2] = { first, second };
   // Either order of the two results is accepted; the check that they differ rules out one box
   // being returned twice.
   for (const SceneObject* box : { static_cast<SceneObject*>(a), static_cast<SceneObject*>(b) })
      EXPECT_TRUE(found[0] == std::to_string(box->getId()) || found[1] == std::to_string(box->getId()));
   EXPECT_NE(first, second);
   // A finished walk keeps answering with an empty string however often it is asked.
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(eval("return containerFindNext();"), "");
   // A point given in part counts the rest as 0; a box with nothing in it has no first result.
   EXPECT_NE(eval("return containerFindFirst(" + mask + ", \"30\", 1, 1, 1);"), "");
   // "30 5" means (30, 5, 0), while the far box only spans y from -0.5 to 0.5.
   EXPECT_EQ(eval("return containerFindFirst(" + mask + ", \"30 5\", 1, 1, 1);"), "");
   // A query that finds nothing must also leave no results of the query before it to walk.
   EXPECT_EQ(eval("return containerFindNext();"), "");
}

TEST_F(GameFunctionsTest, RelightWithoutLightingCallsBackAtOnce)
{
   eval("function lightDone() { $T::lit++; } $T::lit = 0;");
   EXPECT_EQ(eval("return lightScene(\"lightDone\", \"forceAlways\");"), "0");
   // The callback has already run once by the time lightScene returns, with no time advanced in
   // between.
   EXPECT_EQ(eval("return $T::lit;"), "1");
   EXPECT_EQ(eval("return lightScene();"), "0");
   // Without a connection the answer is a bare 0, unlike the "0.0" given for a control object at
   // rest.
   EXPECT_EQ(eval("return getControlObjectSpeed();"), "0");
   EXPECT_EQ(eval("return getControlObjectAltitude();"), "0");
}

TEST_F(GameFunctionsTest, DebugViewKeepsSixtyFourColouredLines)
{
   eval("new DebugView(DV);");
   DebugView* view = dynamic_cast<DebugView*>(Sim::findObject("DV"));
   ASSERT_NE(view, nullptr);

   eval("DV.setText(3, \"third\", \"0 1 0\"); DV.setText(0, \"first\");");
   EXPECT_STREQ(view->getTextLine(0), "first");
   EXPECT_STREQ(view->getTextLine(3), "third");
   EXPECT_STREQ(view->getTextLine(1), "");
   EXPECT_EQ(view->getLineColour(3).green, 1.0f);

   eval("DV.setText(64, \"no\"); DV.setText(-1, \"no\");");
   EXPECT_STREQ(view->getTextLine(63), "");
   Con::setVariable("$T::long", std::string(300, 'x').c_str());
   eval("DV.setText(63, $T::long);");
   // 300 characters are cut to 255.
   EXPECT_EQ(std::string(view->getTextLine(63)), std::string(255, 'x'));
   eval("DV.clearText(3);");
   EXPECT_STREQ(view->getTextLine(3), "");
   EXPECT_STREQ(view->getTextLine(0), "first");
   // A negative index clears the whole view, checked here on the first and last lines.
   eval("DV.clearText(-5);");
   EXPECT_STREQ(view->getTextLine(0), "");
   EXPECT_STREQ(view->getTextLine(63), "");

   {
      CapturedOutput output;
      // A vector with too few numbers is reported and adds no segment, which the empty list after
      // this block confirms.
      eval("DV.addLine(\"1 2\", \"0 0 0\", \"1 1 1\");");
      EXPECT_TRUE(output.contains("addLine() - invalid start point."));
      eval("DV.addLine(\"1 2 3\", \"0 0 0\", \"1 1\");");
      EXPECT_TRUE(output.contains("addLine() - invalid color."));
   }
   EXPECT_TRUE(view->getSegments().empty());
   eval("DV.addLine(\"1 2 3\", \"4 5 6\", \"0.5 0.25 1\");");
   ASSERT_EQ(view->getSegments().size(), 1u);
   EXPECT_EQ(view->getSegments()[0].end, Point3F(4, 5, 6));
   // The colour passes through whole steps of 1/255: 0.5 * 255 is 127.5, stored as 128.
   EXPECT_FLOAT_EQ(view->getSegments()[0].colour.red, 128.0f / 255.0f);
   EXPECT_EQ(view->getSegments()[0].colour.alpha, 1.0f);
   eval("DV.clearLines();");
   EXPECT_TRUE(view->getSegments().empty());
}

TEST_F(GameFunctionsTest, PlayerViewSkinsSequencesAndCamera)
{
   struct SkinCase
   {
      const char* material;
      const char* skinned; ///< null: the material keeps its texture
   };
   // "base." is replaced wherever it stands in the name, but only when something follows it. In
   // the two refused cases the output buffer must keep its old content.
   for (const SkinCase& c : { SkinCase{ "base.armor", "red.armor" }, SkinCase{ "xbase.armor", "xred.armor" },
                              SkinCase{ "armor", nullptr }, SkinCase{ "base.", nullptr } })
   {
      SCOPED_TRACE(c.material);
      char out[GuiPlayerView::SkinNameSize] = "untouched";
      EXPECT_EQ(GuiPlayerView::skinnedName(c.material, "red", out, sizeof(out)), c.skinned != nullptr);
      EXPECT_STREQ(out, c.skinned ? c.skinned : "untouched");
   }
   // These 256 characters would become 255 with the skin put in; the name is refused, not cut.
   const std::string longName = std::string(250, 'a') + "base.x";
   char out[GuiPlayerView::SkinNameSize];
   EXPECT_FALSE(GuiPlayerView::skinnedName(longName.c_str(), "red", out, sizeof(out)));

   EXPECT_STREQ(GuiPlayerView::weaponShapeFor("shapes/crate.dts"), "shapes/flag.dts");
   EXPECT_STREQ(GuiPlayerView::weaponShapeFor("shapes/pole.dts"), "shapes/box.dts");
   EXPECT_STREQ(GuiPlayerView::weaponShapeFor("shapes/other.dts"), "shapes/crate.dts");

   eval("new GuiPlayerView(PV) { extent = \"64 64\"; };");
   GuiPlayerView* view = dynamic_cast<GuiPlayerView*>(Sim::findObject("PV"));
   ASSERT_NE(view, nullptr);
   // 7 and -1 are refused and leave the last accepted sequence, 3, in place.
   for (const char* seq : { "3", "7", "-1" })
      eval(std::string("PV.setSeq(") + seq + ");");
   EXPECT_EQ(view->getSequence(), 3);

   // An unknown shape leaves no body; the camera still answers.
   eval("PV.setModel(\"shapes/none.dts\", \"red\");");
   EXPECT_EQ(view->getBody(), nullptr);
   EXPECT_GE(view->getCameraAngles().z, -4.14f);
   EXPECT_LT(view->getCameraAngles().z, -1.0f);
   CameraQuery query;
   EXPECT_TRUE(view->queryCamera(&query));
   EXPECT_FLOAT_EQ(query.fov, 0.8975714f);
   EXPECT_EQ(query.farPlane, 2100.0f);

   // Dragging the right button 200 pixels down adds 2 to the distance; the view stops at 5.
   GuiEvent event;
   event.mousePoint.set(10, 10);
   const F32 before = view->getDistance();
   view->onRightMouseDown(event);
   EXPECT_EQ(view->getMouseMode(), GuiPlayerView::MouseZooming);
   event.mousePoint.set(10, 210);
   view->onRightMouseDragged(event);
   EXPECT_FLOAT_EQ(view->getDistance(), before + 2.0f);
   // 400 pixels more at 0.01 per pixel would add another 4, enough to run past the limit.
   event.mousePoint.set(10, 610);
   view->onRightMouseDragged(event);
   view->onRightMouseUp(event);
   EXPECT_EQ(view->getMouseMode(), GuiPlayerView::MouseNone);
   EXPECT_TRUE(view->queryCamera(&query));
   EXPECT_EQ(view->getDistance(), 5.0f);
}

TEST_F(GameFunctionsTest, ControlObjectSpeedAndAltitude)
{
   ShapeBaseData* data = new ShapeBaseData;
   // The data block gets its id before it is registered, and the ghost below is given the block
   // before its own registration.
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   MovingGhost* ghost = new MovingGhost;
   ghost->setDataBlock(data);
   MatrixF at(true);
   at.setPosition(Point3F(5, 5, 12.7f));
   ghost->setTransform(at);
   ASSERT_TRUE(ghost->registerObject());
   Sim::getRootGroup()->addObject(ghost);
   JoinedClient* connection = new JoinedClient;
   ASSERT_TRUE(connection->registerObject());
   connection->becomeConnectionToServer();
   connection->setControlObject(ghost);

   struct Case
   {
      Point3F velocity;
      const char* speed;
   };
   // Speed is the length of the velocity, so falling counts as positive, and its decimals are cut,
   // not rounded: 2.75 prints as 2.7.
   for (const Case& c : { Case{ { 3, 4, 0 }, "5.0" }, Case{ { 0, 0, -2.75f }, "2.7" }, Case{ { 0, 0, 0 }, "0.0" } })
   {
      ghost->velocity = c.velocity;
      EXPECT_EQ(eval("return getControlObjectSpeed();"), c.speed);
   }
   // Without terrain the height above 0 counts, in whole units.
   EXPECT_EQ(eval("return getControlObjectAltitude();"), "12");
   // A place below 0 reads as altitude 0, never as a negative number.
   at.setPosition(Point3F(5, 5, -3));
   ghost->setTransform(at);
   EXPECT_EQ(eval("return getControlObjectAltitude();"), "0");
   // The test put the connection in no group, unlike the ghost and the data block, so it deletes
   // it itself.
   connection->deleteObject();
}

TEST_F(GameFunctionsTest, NoMouseContainerNeverTakesTheMouse)
{
   eval("new GuiNoMouseCtrl(Overlay) { position = \"0 0\"; extent = \"100 100\"; };");
   GuiNoMouseCtrl* overlay = dynamic_cast<GuiNoMouseCtrl*>(Sim::findObject("Overlay"));
   ASSERT_NE(overlay, nullptr);
   // Points inside the 100 by 100 extent are refused just like the one outside it.
   for (const Point2I p : { Point2I(50, 50), Point2I(0, 0), Point2I(500, 500) })
      EXPECT_FALSE(overlay->pointInControl(p));
   EXPECT_EQ(eval("return isFunction(snapToggle);"), "1");
   // The flag is compared with its earlier value, so the test holds whichever way it was set.
   const bool snap = GameGetSnapFlag();
   eval("snapToggle();");
   EXPECT_NE(GameGetSnapFlag(), snap);
}
