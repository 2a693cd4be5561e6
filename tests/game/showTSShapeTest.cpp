// The shape viewer on the demo's player shape: loading fills the thread and sequence lists, play and
// stop by thread, a selected sequence advancing with the frames, a stopped thread following its
// slider, threads added and deleted, the detail slider, the camera that never orbits nearer than the
// shape's radius, the companion script run for local and downloaded shapes alike, no script text
// made from names; the view read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "demoShapes.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/showTSShape.h"
#include "sim/netDownload.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"

namespace showTSShapeTest
{
   // Runs a script through the console and hands back its result as a string. A null result
   // becomes an empty string, since a std::string must not be built from a null pointer; a
   // comparison with expected text then simply fails.
   std::string eval(const std::string& script)
   {
      const char* result = Con::evaluate(script.c_str(), false, "test/show.cs");
      return result ? result : "";
   }

   // Gives each test a player shape on disk and a screen of controls whose names the tests look
   // up. The tests act through console functions and script globals, as the tool's own scripts
   // would, and check the outcome through ShowTool, the shape and the lists.
   class ShowToolTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         Sim::init();
         createSceneGraphs();
         registerShowToolVariables();
         std::unique_ptr<TSShape> player(DemoShapes::make("player"));
         // The shape, its texture and its companion script share one base name in one directory;
         // the companion is found by that name.
         writeFile(path("shapes/player.dts"), bytesOf(*player));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("player"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/player.png"));
         // The companion only leaves a mark in a global, so a test can reset the mark, load the
         // shape and see whether the script ran.
         writeFile(path("shapes/player.cs"), "$companionRan = 1;\n");
         // Both lists count their command calls in $listCalls before calling back into the viewer,
         // which lets the load test bound the recursion. ShowView sits in the top left corner,
         // where ViewShowsTheShape reads its pixels.
         eval(R"(
            new GuiControlProfile(GuiDefaultProfile) {};
            new GuiControl(Screen) { extent = "640 480";
               new ShowTSCtrl(ShowView) { position = "0 0"; extent = "64 64"; };
               new GuiTextListCtrl(threadList) { position = "100 0"; extent = "50 100"; command = "$listCalls++; showUpdateThreadControl();"; };
               new GuiTextListCtrl(sequenceList) { position = "200 0"; extent = "50 100"; command = "$listCalls++; showSelectSequence();"; };
               new GuiSliderCtrl(threadPosition) { position = "300 0"; extent = "100 20"; range = "0 1"; };
               new GuiSliderCtrl(showDetailSlider) { position = "300 40"; extent = "100 20"; };
               new GuiTextCtrl(showScaleValue) { position = "300 80"; extent = "100 20"; };
               new GuiTextCtrl(transitionSignal) { position = "300 100"; extent = "100 20"; };
               new GuiTextCtrl(showDetailInfoText1) { position = "300 120"; extent = "300 20"; };
               new GuiTextCtrl(showDetailInfoText2) { position = "300 140"; extent = "300 20"; };
            };
         )");
         GuiCanvas* canvas = new GuiCanvas;
         // The name is needed by the script below, which addresses the canvas as Canvas; gCanvas
         // is set for the C++ side, which draws through it and deletes it in TearDown.
         ASSERT_TRUE(canvas->registerObjectWithName("Canvas"));
         gCanvas = canvas;
         eval("Canvas.setContent(Screen); Canvas.cursorOff();");
      }
      // gtest calls this even after a fatal failure in SetUp, when the canvas may not have been
      // made, hence the check. The canvas is deleted while the sim is still up, and the sim goes
      // down before the scene graphs are destroyed.
      void TearDown() override
      {
         if (gCanvas)
            gCanvas->deleteObject();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         TSShapeInstance::destroy();
         PixelTest::TearDown();
      }

      // Loads through the console function, then asks the tool for its current shape. A failed
      // load leaves the earlier shape current, so a non-null result proves a load only when no
      // shape was there before.
      static ShowTSShape* load()
      {
         eval("showShapeLoad(\"shapes/player.dts\");");
         return ShowTool::getCurrentShape();
      }
      // Null when no object has the name or it is of another class. The tests use the result
      // unchecked, so the name must be one of the lists made in SetUp.
      static GuiTextListCtrl* list(const char* name) { return dynamic_cast<GuiTextListCtrl*>(Sim::findObject(name)); }
      // A sequence holds only an index into the shape's name table, so each name is looked up
      // there and compared, case included. The result is -1 when no sequence has the name.
      static S32 sequenceIndex(ShowTSShape* shape, const char* name)
      {
         const TSShape* data = shape->getShapeInstance()->getShape();
         for (U32 i = 0; i < data->sequences.size(); i++)
            if (!std::strcmp(data->getName(data->sequences[i].nameIndex), name))
               return S32(i);
         return -1;
      }
   };

   TEST_F(ShowToolTest, LoadRunsTheCompanionScriptAndFillsTheLists)
   {
      // Both globals are zeroed first, so what they hold afterwards comes from this load alone.
      eval("$companionRan = 0; $listCalls = 0;");
      ShowTSShape* shape = load();
      // The lists' own commands call back into the viewer while it refills them: once each, no deeper.
      EXPECT_LE(std::stoi(eval("return $listCalls;")), 2);
      ASSERT_NE(shape, nullptr);
      EXPECT_EQ(eval("return $companionRan;"), "1");
      EXPECT_EQ(eval("return showSet.getCount();"), "1");
      // Loading alone makes one thread and selects its row; PlayStopAndThreads counts on this when
      // it adds two and expects three.
      EXPECT_EQ(shape->getThreadCount(), 1);
      EXPECT_EQ(list("threadList")->getRowCount(), 1u);
      EXPECT_EQ(list("threadList")->getSelectedCell().y, 0);
      const U32 sequences = shape->getShapeInstance()->getShape()->sequences.size();
      // The shape must have several sequences, or the look at row 1 below would have nothing to
      // read.
      ASSERT_GT(sequences, 3u);
      EXPECT_EQ(list("sequenceList")->getRowCount(), sequences);
      EXPECT_EQ(list("sequenceList")->getEntry(1).text, "run");
      EXPECT_EQ(eval("return showScaleValue.getValue();"), "scale = 1.00");
      // Details: the slider spans them.
      const S32 details = S32(shape->getShapeInstance()->getShape()->details.size());
      // The tick count comes back from the script as text, so the number of details is turned into
      // text as well.
      EXPECT_EQ(eval("return showDetailSlider.ticks;"), std::to_string(details));

      // A missing shape makes nothing, says nothing of its own and leaves the current one; its
      // companion still runs first.
      writeFile(path("shapes/none.cs"), "$companionRan = 2;\n");
      // Drops the messages gathered so far, so that errors() below reports on the missing shape
      // only.
      clearErrors();
      eval("showShapeLoad(\"shapes/none.dts\");");
      EXPECT_EQ(ShowTool::getCurrentShape(), shape);
      EXPECT_EQ(eval("return $companionRan;"), "2");
      EXPECT_EQ(errors(), std::vector<std::string>());
      EXPECT_EQ(eval("return showSet.getCount();"), "1");
   }

   TEST_F(ShowToolTest, ADownloadedShapeRunsTheCompanionScriptOfItsName)
   {
      // A client's downloads: a shape kept under its own name, and scripts beside it that no server
      // could have sent. The companion is the name with ".dts" made ".cs", wherever the shape came from.
      gResourceManager->setDownloadDirectory(NetDownload::DownloadDirectory, NetDownload::isAssetFileName);
      // The bytes are the player's, so both names load a valid shape and differ only in their path
      // and companion.
      writeFile(path("downloads/shapes/fetched.dts"), readFile(path("shapes/player.dts")));
      writeFile(path("downloads/shapes/fetched.cs"), "$companionRan = 2;\n");
      // The two companions store different values, so the value left in $companionRan tells which
      // of them ran, not merely that one did.
      writeFile(path("shapes/fetched.cs"), "$companionRan = 1;\n");
      const struct
      {
         const char* name;
         const char* ran;
      } cases[] = { { "shapes/fetched.dts", "1" }, { "downloads/shapes/fetched.dts", "2" } };
      for (const auto& c : cases)
      {
         // Without the reset, a value left by the previous case could pass for this one's.
         eval("$companionRan = 0;");
         eval(std::string("showShapeLoad(\"") + c.name + "\");");
         ShowTSShape* shape = ShowTool::getCurrentShape();
         ASSERT_NE(shape, nullptr) << c.name;
         EXPECT_STREQ(shape->getShapeName(), c.name);
         EXPECT_EQ(eval("return $companionRan;"), c.ran) << c.name;
         // With the shape gone before the next case, a failed second load cannot pass by finding
         // the first shape still current.
         shape->deleteObject();
      }
      gResourceManager->setDownloadDirectory(nullptr, nullptr);
   }

   TEST_F(ShowToolTest, PlayStopAndThreads)
   {
      ShowTSShape* shape = load();
      ASSERT_NE(shape, nullptr);
      // One thread from the load and two more make three, with indices 0 to 2.
      eval("showNewThread(); showNewThread();");
      ASSERT_EQ(shape->getThreadCount(), 3);
      EXPECT_EQ(list("threadList")->getRowCount(), 3u);
      // Without an index, showStop and showPlay act on every thread.
      eval("showStop();");
      for (S32 i = 0; i < 3; i++)
         EXPECT_FALSE(shape->isPlaying(i));
      // Indices past the end or below zero are ignored. In particular -1 does not mean all
      // threads: all three stay stopped.
      eval("showPlay(7); showPlay(-1);");
      for (S32 i = 0; i < 3; i++)
         EXPECT_FALSE(shape->isPlaying(i));
      eval("showPlay(1);");
      EXPECT_TRUE(shape->isPlaying(1));
      EXPECT_FALSE(shape->isPlaying(0));
      eval("showPlay();");
      for (S32 i = 0; i < 3; i++)
         EXPECT_TRUE(shape->isPlaying(i));
      // Thread 2 takes its scale and index 9 is ignored. 0.5 has an exact float form, so it can be
      // compared for equality.
      eval("showSetScale(2, 0.5); showSetScale(9, 3);");
      EXPECT_EQ(shape->getThreadScale(2), 0.5f);
      eval("showDeleteThread(-1); showDeleteThread(5);");
      EXPECT_EQ(shape->getThreadCount(), 3);
      // Deleting thread 0 moves the later ones down by one: the thread scaled to 0.5 was number 2
      // and is now number 1, which the last check confirms.
      eval("showDeleteThread(0);");
      EXPECT_EQ(shape->getThreadCount(), 2);
      EXPECT_EQ(list("threadList")->getRowCount(), 2u);
      EXPECT_EQ(shape->getThreadScale(1), 0.5f);
   }

   TEST_F(ShowToolTest, SequencePlaysAndAStoppedThreadFollowsItsSlider)
   {
      ShowTSShape* shape = load();
      ASSERT_NE(shape, nullptr);
      const S32 run = sequenceIndex(shape, "run");
      ASSERT_GE(run, 0);
      // The rows carry the sequence's index as their id, so the row is found by id instead of
      // assuming that row and sequence numbers agree.
      list("sequenceList")->setSelectedCell(Point2I(0, list("sequenceList")->findEntryById(U32(run))));
      // Transitions are switched off so that the selected sequence is set on the thread at once.
      eval("$showTransition = false; showSelectSequence();");
      EXPECT_EQ(shape->getThread(0)->getSequenceIndex(), run);
      const F32 start = shape->getThreadPos(0);
      // The run lasts 0.8 s: 200 ms is a quarter of it.
      showUpdateThreadControls(200);
      EXPECT_NEAR(shape->getThreadPos(0) - start, 0.25f, 1e-4f);
      // The slider follows a playing thread. The expected value goes through the console too:
      // std::to_string writes six decimals, as in 0.250000, and adding 0 makes the console write
      // it in its own number format.
      EXPECT_EQ(eval("return threadPosition.value;"),
                eval(std::string("return ") + std::to_string(shape->getThreadPos(0)) + " + 0;"));

      // Once the thread is stopped the direction turns round and the slider sets the thread. The
      // 200 ms passed in must not count: a thread still playing would move on by 0.25 from 0.6 to
      // 0.85.
      eval("showStop(0); threadPosition.value = 0.6;");
      showUpdateThreadControls(200);
      EXPECT_NEAR(shape->getThreadPos(0), 0.6f, 1e-4f);
      eval("threadPosition.value = 0.1;");
      showUpdateThreadControls(50);
      EXPECT_NEAR(shape->getThreadPos(0), 0.1f, 1e-4f);
      // showSetPos moves the thread directly, with no update in between.
      eval("showSetPos(0, 0.3);");
      EXPECT_NEAR(shape->getThreadPos(0), 0.3f, 1e-4f);
   }

   TEST_F(ShowToolTest, CameraOrbitsNoNearerThanTheRadius)
   {
      // With no shape loaded there is nothing to orbit, so the request leaves the camera as it
      // was.
      eval("showSetCamera(\"T\");");
      EXPECT_FALSE(ShowTool::isOrbiting());
      ShowTSShape* shape = load();
      ASSERT_NE(shape, nullptr);
      EXPECT_TRUE(ShowTool::isOrbiting());
      const F32 radius = shape->getShapeInstance()->getShape()->radius;
      EXPECT_EQ(ShowTool::getMinOrbitDistance(), radius);
      // The update reads this global as the forward input. Twenty steps of 500 ms make ten seconds
      // of moving in, and the distance must end exactly at the radius.
      eval("$showForwardAction = 1;");
      for (S32 i = 0; i < 20; i++)
         showUpdateThreadControls(500);
      EXPECT_EQ(ShowTool::getOrbitDistance(), radius);
      const Point3F centre = *shape->getOrbitCentre();
      // Checks where the camera really stands, not just the distance the tool reports. The
      // tolerance allows for rounding in the matrix and the length.
      EXPECT_NEAR((ShowTool::getCameraMatrix().getPosition() - centre).len(), radius, 1e-3f);
      eval("$showForwardAction = 0; showSetCamera(\"x\");");
      EXPECT_FALSE(ShowTool::isOrbiting());
   }

   TEST_F(ShowToolTest, SequenceLoadMakesTheConstructorNatively)
   {
      // The shape has to be loaded first, because the constructor takes the current shape's name
      // as its baseShape.
      ASSERT_NE(load(), nullptr);
      eval("$injected = 0;");
      // The file name holds a quote, a statement and a comment mark. Were it pasted into script
      // text, the quote would end the string and $injected would become 1; passed as a plain
      // value, it stays a name.
      eval("showSequenceLoad(\"a.dsq\\\"; $injected = 1; //\", \"walk\");");
      EXPECT_EQ(eval("return $injected;"), "0");
      // Made as a script's `new` makes it: an ordinary object in the root group, no datablock.
      for (SimObject* object : *Sim::getDataBlockGroup())
         EXPECT_EQ(dynamic_cast<TSShapeConstructor*>(object), nullptr);
      TSShapeConstructor* made = nullptr;
      for (SimObject* object : *Sim::getRootGroup())
         if (TSShapeConstructor* constructor = dynamic_cast<TSShapeConstructor*>(object))
            made = constructor;
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->getGroup(), Sim::getRootGroup());
      EXPECT_STREQ(made->baseShape, "shapes/player.dts");
      // The entry is the file name, a space and the sequence name, with the quote and semicolon
      // untouched.
      EXPECT_STREQ(made->sequences[0], "a.dsq\"; $injected = 1; // walk");
   }

   TEST_F(ShowToolTest, ViewShowsTheShape)
   {
      ShowTSShape* shape = load();
      ASSERT_NE(shape, nullptr);
      // The detail slider at 0 chooses the finest detail.
      eval("$showAutoDetail = false; showDetailSlider.value = 0;");
      // Orbit in as near as allowed (the radius), a little from above.
      eval("$showForwardAction = 1; $showUpAction = 0.2;");
      // Ten steps of 100 ms apply the inputs for one second in all. Changing the count or the step
      // changes the camera and with it the reference image.
      for (S32 i = 0; i < 10; i++)
         showUpdateThreadControls(100);
      eval("$showForwardAction = 0; $showUpAction = 0;");
      // With the inputs back at zero and no time passing, this update adds no camera movement.
      showUpdateThreadControls(0);
      glViewport(0, 0, 640, 480);
      glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gCanvas->renderFrame(false, false);
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      // OpenGL counts rows from the bottom while the view lies at the top, so reading starts
      // FrameSize below the window's upper edge: at row 416 for a window 480 high and a frame of
      // 64.
      std::unique_ptr<GBitmap> frame = readPixelsToBitmap(0, height - FrameSize, FrameSize, FrameSize);
      EXPECT_TRUE(matchesReferenceImage(*frame, "showToolView", DefaultTolerance));
      // Only the first 15 characters are compared, just enough to include the level number; the
      // rest of the text is left open.
      EXPECT_EQ(eval("return getSubStr(showDetailInfoText1.getValue(), 0, 15);"), "detail level: 0");
   }
}
