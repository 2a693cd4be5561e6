// The demo's start screen as a player meets it: buttons only, no test controls and no developer tips.
#include "gui/guiTestSupport.h"

#include <chrono>
#include <filesystem>

#include "support/scratchDirectory.h"

TEST_F(GuiPixelTest, DemoStartPanelHoldsItsButtonsOnly)
{
   copyDemoScreens();
   eval(R"(
      exec("ui/profiles.cs");
      exec("ui/startScreen.gui");
      exec("ui/controlsDemo.gui");
      Canvas.setContent(StartScreen);
      // Sliders and tooltips anywhere on the screen, however deep.
      function countLeftovers(%group)
      {
         %count = 0;
         for (%i = 0; %i < %group.getCount(); %i++)
         {
            %control = %group.getObject(%i);
            if (%control.getClassName() $= "GuiSliderCtrl" || %control.tooltip !$= "")
               %count++;
            %count += countLeftovers(%control);
         }
         return %count;
      }
   )");
   // The first frame sizes the canvas and its content to the window.
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(eval("return DemoQuitButton.command;"), "quit();");
   EXPECT_EQ(eval("return DemoQuitButton.getParent() == StartPanel.getId();"), "1");
   EXPECT_EQ(eval("return StartScreen.tooltip @ \"|\" @ countLeftovers(StartScreen);"), "|0");
   eval("Canvas.cursorOff();");
   EXPECT_TRUE(canvasMatches("guiDemoControls", 640, 480));
}

TEST_F(GuiPixelTest, DemoJoinDialogOverTheJoinedScreen)
{
   copyDemoScreens();
   eval(R"script(
      $Server::DefaultPort = 28000;
      exec("ui/profiles.cs");
      exec("ui/startScreen.gui");
      exec("ui/controlsDemo.gui");
      exec("ui/joinDlg.cs");
      exec("ui/serverBar.cs");
      Canvas.setContent(StartScreen);
      $Demo::status = "Running for 3 seconds";
      showServerBar("Connected to Lakeside (IP:10.77.0.11:28123)");
      Canvas.pushDialog(JoinDlg);
      JoinServerList.addRow(0, "Lakeside" TAB "1/6" TAB "12" TAB "IP:10.77.0.11:28123");
      JoinPort.setText("28123");
      Canvas.cursorOff();
   )script");
   gCanvas->renderFrame(false, false);
   // Every field of a row has a column, the address too, and each column its head above it.
   eval(R"(
      function headOffsets()
      {
         %heads = "JoinHeadName JoinHeadPlayers JoinHeadPing JoinHeadAddress";
         %columns = JoinServerList.columns;
         %out = getWordCount(%columns);
         for (%i = 0; %i < 4; %i++)
            %out = %out SPC getWord(%columns, %i) - (getWord(getWord(%heads, %i).position, 0) -
                                                     getWord(JoinScroll.position, 0) - 4);
         return %out;
      }
   )");
   EXPECT_EQ(eval("return headOffsets();"), "4 0 0 0 0");
   EXPECT_TRUE(canvasMatches("guiDemoJoinDialog", 640, 480));
}

// A run of the demo compiles its screens where they lie; a source edited since must still be the one
// a copy of the folder runs.
TEST_F(GuiTest, DemoScreensCopyWithoutTheScriptsARunCompiled)
{
   namespace fs = std::filesystem;
   fs::create_directories("played");
   ScratchDirectory::writeFile("played/screen.cs", "$shown = \"as played\";");
   eval("compile(\"played/screen.cs\");");
   ASSERT_TRUE(fs::exists("played/screen.cs.dso"));
   ScratchDirectory::writeFile("played/screen.cs", "$shown = \"as edited\";");
   fs::last_write_time("played/screen.cs", fs::last_write_time("played/screen.cs.dso") + std::chrono::seconds(10));

   copyDemoScreens("copy", "played");
   EXPECT_FALSE(fs::exists("copy/screen.cs.dso"));
   EXPECT_EQ(eval("exec(\"copy/screen.cs\"); return $shown;"), "as edited");
}
