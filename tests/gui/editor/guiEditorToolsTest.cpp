// The GUI editor's ruler ticks and control list, the graph control's plots and the debugger's source view.
#include "gui/guiTestSupport.h"

#include <algorithm>
#include <string>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "gui/editor/dbgFileView.h"
#include "gui/editor/guiControlListPopUp.h"
#include "gui/editor/guiEditorRuler.h"
#include "gui/editor/guiGraphCtrl.h"
#include "platform/platformString.h"
#include "support/printedLines.h"

//------------------------------------------------------------------------------
// Ruler and control list

TEST(GuiEditorRuler, TickTable)
{
   // Long ticks every 100, middle every 20, short every 10, none between.
   const struct
   {
      // A ruler position in content pixels; it may be negative, since content can be scrolled
      // either way.
      S32 value;
      // Where the tick begins across the ruler, so a smaller number is a longer tick: 1 long, 4
      // middle, 6 short. 0 means no tick at all.
      S32 start;
   } cases[] = { { 0, 1 },  { 100, 1 }, { -200, 1 }, { 20, 4 },  { 40, 4 }, { 120, 4 }, { -40, 4 },
                 { 10, 6 }, { 30, 6 },  { 90, 6 },   { -10, 6 }, { 5, 0 },  { 1, 0 },   { 99, 0 } };
   // A value that fits several steps takes the longest tick: 100 is also a multiple of 20 and 10
   // yet gives 1, while 120 misses the hundreds and gives 4.
   for (const auto& test : cases)
      EXPECT_EQ(GuiEditorRuler::tickStart(test.value), test.start) << test.value;
}

TEST_F(GuiTest, RulerFollowsTheReferencedScrollContent)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiScrollCtrl(EditScroll) { position = "20 20"; extent = "200 200";
            new GuiControl(EditContent) { position = "-35 0"; extent = "800 800"; };
         };
         new GuiEditorRuler(TopRuler) { position = "20 0"; extent = "400 20"; refCtrl = "EditScroll"; };
         new GuiEditorRuler(FreeRuler) { position = "0 20"; extent = "20 400"; refCtrl = "NoSuchScroll"; };
      };
      Canvas.setContent(Screen);
   )");
   // Set again once the tree is on the canvas, so the expected offset does not hang on what the
   // scroll control did with the scripted position.
   find<GuiControl>("EditContent")->setPositionDirect(Point2I(-35, 0));
   EXPECT_EQ(find<GuiEditorRuler>("TopRuler")->getScrollOffset(), Point2I(-35, 0));
   // A reference that names no object is not an error; the ruler then counts from 0.
   EXPECT_EQ(find<GuiEditorRuler>("FreeRuler")->getScrollOffset(), Point2I(0, 0));
   // Column 5 shows value 40: the first tick, a middle one.
   EXPECT_EQ(GuiEditorRuler::tickStart(5 - (-35)), 4);
   // Columns 0 to 4 show the values 35 to 39, none of them a multiple of 10.
   for (S32 i = 0; i < 5; i++)
      EXPECT_EQ(GuiEditorRuler::tickStart(i + 35), 0);
}

TEST_F(GuiTest, ControlListHoldsCreatableControlsOnlyAndDrawsNoRandomNumbers)
{
   // Three numbers drawn straight after seeding are the yardstick. The next script seeds alike but
   // builds the list before drawing, so a single number used up by the list would shift the
   // sequence.
   eval("setRandomSeed(1234); $before = getRandom(1000) SPC getRandom(1000) SPC getRandom(1000);");
   eval("setRandomSeed(1234); new GuiControlListPopUp(ClassList);"
        "$after = getRandom(1000) SPC getRandom(1000) SPC getRandom(1000);");
   EXPECT_EQ(eval("return $after;"), eval("return $before;"));

   GuiControlListPopUp* list = find<GuiControlListPopUp>("ClassList");
   ASSERT_NE(list, nullptr);
   std::vector<std::string> names;
   for (S32 i = 0; i < list->getNumEntries(); i++)
      names.push_back(list->getEntry(i).text);
   // Compares exact text, so a name in other letter case counts as not listed.
   auto listed = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
   EXPECT_TRUE(listed("GuiControl"));
   EXPECT_TRUE(listed("GuiEditCtrl"));
   EXPECT_TRUE(listed("GuiEditorRuler"));
   EXPECT_TRUE(listed("GuiGraphCtrl"));
   EXPECT_TRUE(listed("DbgFileView"));
   EXPECT_FALSE(listed("GuiCanvas"));
   EXPECT_FALSE(listed("GuiInputCtrl"));
   EXPECT_FALSE(listed("SimObject"));
   EXPECT_FALSE(listed("GuiControlProfile"));
   // The menu bar is offered; the backgrounds it makes for itself are not, nor can script make them.
   EXPECT_TRUE(listed("GuiMenuBar"));
   EXPECT_FALSE(listed("GuiMenuBackgroundCtrl"));
   EXPECT_FALSE(listed("GuiSubmenuBackgroundCtrl"));
   eval("$background = new GuiMenuBackgroundCtrl(); $submenu = new GuiSubmenuBackgroundCtrl();");
   // Neither variable may hold an object after the attempt to create both classes by script.
   EXPECT_EQ(eval("return isObject($background) || isObject($submenu);"), "0");
   // Checks every entry by class, not by name, so classes derived from GuiCanvas or GuiInputCtrl
   // are caught as well as the two themselves.
   for (const std::string& name : names)
   {
      const AbstractClassRep* rep = AbstractClassRep::findClassRep(name.c_str());
      ASSERT_NE(rep, nullptr) << name;
      EXPECT_FALSE(rep->isClass(AbstractClassRep::findClassRep("GuiCanvas"))) << name;
      EXPECT_FALSE(rep->isClass(AbstractClassRep::findClassRep("GuiInputCtrl"))) << name;
   }
   // Sorted by text.
   EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                              [](const std::string& a, const std::string& b)
                              { return Str::compareNoCase(a.c_str(), b.c_str()) < 0; }));
}

//------------------------------------------------------------------------------
// Graph

TEST_F(GuiTest, GraphPlotsScalesAndRefusesBadIds)
{
   eval("new GuiGraphCtrl(Graph) { extent = \"200 100\"; };");
   GuiGraphCtrl* graph = find<GuiGraphCtrl>("Graph");
   ASSERT_NE(graph, nullptr);
   // Holds for each plot before any data arrives: the scale starts at 1, not 0, and the type is
   // Polyline.
   for (S32 plot = 0; plot < GuiGraphCtrl::MaxPlots; plot++)
   {
      EXPECT_EQ(graph->getMax(plot), 1.0f);
      EXPECT_EQ(graph->getGraphType(plot), GuiGraphCtrl::Polyline);
   }
   eval("Graph.addDatum(1, 5); Graph.addDatum(1, 2);");
   // Samples are numbered backwards from the newest: 2 was added last and is sample 0, the earlier
   // 5 is sample 1.
   EXPECT_EQ(eval("return Graph.getDatum(1, 0);"), "2");
   EXPECT_EQ(eval("return Graph.getDatum(1, 1);"), "5");
   // 199 is the last valid sample number. A place not filled yet reads 0, unlike a number out of
   // range, which gives -1.
   EXPECT_EQ(eval("return Graph.getDatum(1, 199);"), "0");
   EXPECT_EQ(graph->getMax(1), 5.0f);
   // Past 200 samples the oldest goes.
   eval("for ($i = 0; $i < 199; $i++) Graph.addDatum(1, 1);");
   // 5, 2 and 199 ones make 201 samples, one too many. The 5 has dropped out and the 2 is now the
   // oldest.
   EXPECT_EQ(eval("return Graph.getDatum(1, 199);"), "2");

   PrintedLines printed;
   eval("Graph.addDatum(6, 1); Graph.addDatum(-1, 1); Graph.setGraphType(9, \"bar\");");
   // One message for each call: the valid ids are 0 to 5, so 6, -1 and 9 are all refused.
   EXPECT_EQ(printed.occurrences("Invalid plotID."), 3);
   EXPECT_EQ(eval("return Graph.getDatum(0, 200);"), "-1");
   EXPECT_TRUE(printed.contains("Invalid sample."));
   EXPECT_EQ(eval("return Graph.getDatum(7, 0);"), "-1");

   // Type names ignore letter case, as "bAr" shows. The unknown "pie" leaves plot 5 a Polyline.
   eval("Graph.setGraphType(2, \"bAr\"); Graph.setGraphType(3, \"filled\"); Graph.setGraphType(4, \"point\");"
        "Graph.setGraphType(5, \"pie\");");
   EXPECT_EQ(graph->getGraphType(2), GuiGraphCtrl::Bar);
   EXPECT_EQ(graph->getGraphType(3), GuiGraphCtrl::Filled);
   EXPECT_EQ(graph->getGraphType(4), GuiGraphCtrl::Point);
   EXPECT_EQ(graph->getGraphType(5), GuiGraphCtrl::Polyline);

   // matchScale takes the largest; one bad id stops the whole call.
   eval("Graph.addDatum(2, 3); Graph.matchScale(0, 1, 2);");
   // The 5 comes from plot 1, although that sample was pushed out earlier: a plot's maximum does
   // not shrink when its data leaves. Plot 0 had 1 and plot 2 had 3.
   EXPECT_EQ(graph->getMax(0), 5.0f);
   EXPECT_EQ(graph->getMax(1), 5.0f);
   EXPECT_EQ(graph->getMax(2), 5.0f);
   // Plot 3 now has a maximum of 9, which plot 0 would take over if the ids before the bad 8 were
   // still handled.
   eval("Graph.addDatum(3, 9); Graph.matchScale(3, 0, 8);");
   EXPECT_EQ(graph->getMax(0), 5.0f);

   // An auto plot is reset to 0 when it is set up.
   eval("$frames = 7; Graph.addAutoPlot(4, \"$frames\", 100);");
   EXPECT_EQ(eval("return $frames;"), "0");
}

//------------------------------------------------------------------------------
// Debugger source view

namespace
{
   // Shows a DbgFileView named Source inside a scroll control and records its script callbacks.
   // Breakpoint and watch requests are appended to $log, the names under the pointer to $watch, so
   // the tests can check the order and number of calls as plain text.
   class DbgFileViewTest : public GuiTest
   {
   protected:
      void SetUp() override
      {
         // The base set-up comes first, since the script below already needs what it prepares.
         GuiTest::SetUp();
         eval(R"(
            new GuiControlProfile(SourceProfile) { modal = true; canKeyFocus = true; fontType = "DejaVu Sans";
               fontSize = 14; fontColor = "0 0 0 255"; fontColorHL = "200 0 0 255"; fillColorHL = "200 200 255 255"; };
            new GuiControl(Screen) { extent = "640 480";
               new GuiScrollCtrl(SourceScroll) { position = "0 0"; extent = "640 200";
                  new DbgFileView(Source) { profile = SourceProfile; };
               };
            };
            Canvas.setContent(Screen);
            function Source::onSetBreakPoint(%this, %line) { $log = $log @ "set " @ %line @ ";"; }
            function Source::onRemoveBreakPoint(%this, %line) { $log = $log @ "remove " @ %line @ ";"; }
            function Source::onSetWatch(%this, %name) { $log = $log @ "watch " @ %name @ ";"; }
            function DbgSetCursorWatch(%name) { $watch = $watch @ "[" @ %name @ "]"; }
            $log = "";
         )");
      }
      static DbgFileView* view() { return find<DbgFileView>("Source"); }
      // Returns what was logged since the last call and empties the log, so each check sees only
      // the callbacks of its own step.
      static std::string takeLog()
      {
         std::string log = eval("return $log;");
         eval("$log = \"\";");
         return log;
      }
   };
}

TEST_F(DbgFileViewTest, SplitsLinesExpandsTabsAndDropsCarriageReturns)
{
   writeFile("scripts/a.cs", "a\tb\r\nc");
   EXPECT_EQ(eval("return Source.open(\"scripts/a.cs\");"), "1");
   // The text after the last newline is a row too, even though no newline ends it.
   ASSERT_EQ(view()->getLineCount(), 2);
   EXPECT_STREQ(view()->getLineText(0), "a   b");
   EXPECT_STREQ(view()->getLineText(1), "c");
   // One column, with a row for each line.
   EXPECT_EQ(view()->getSize(), Point2I(1, 2));

   writeFile("scripts/b.cs", "one\n\ntwo\n");
   eval("Source.open(\"scripts/b.cs\");");
   // Three rows, not four: the newline at the end of the file opens no further row, while the
   // blank line in the middle keeps its own.
   ASSERT_EQ(view()->getLineCount(), 3);
   EXPECT_STREQ(view()->getLineText(1), "");

   PrintedLines printed;
   writeFile("scripts/empty.cs", "");
   EXPECT_EQ(eval("return Source.open(\"scripts/empty.cs\");"), "0");
   EXPECT_EQ(eval("return Source.open(\"scripts/missing.cs\");"), "0");
   EXPECT_TRUE(printed.contains("DbgFileView: unable to open file scripts/missing.cs."));
   EXPECT_EQ(eval("return Source.open(\"\");"), "0");
   // The three failed opens left the earlier file, with its three rows, in place.
   EXPECT_EQ(view()->getLineCount(), 3);
   // A file of any size is read: 17,000 lines of 1,024 bytes, past 16 MB, without a word.
   std::string huge;
   for (U32 i = 0; i < 17000; i++)
      huge += std::string(1023, 'x') + "\n";
   writeFile("scripts/huge.cs", huge);
   // The failed open above has already printed, so the silence of the next one is checked by
   // count.
   const size_t before = printed.lines().size();
   EXPECT_EQ(eval("return Source.open(\"scripts/huge.cs\");"), "1");
   EXPECT_EQ(printed.lines().size(), before);
   EXPECT_EQ(view()->getLineCount(), 17000);
}

TEST_F(DbgFileViewTest, BreakpointsGutterClicksAndTheCurrentLine)
{
   writeFile("scripts/c.cs", "function f()\n{\n   echo(1);\n}\n");
   eval("Source.open(\"scripts/c.cs\"); Source.setBreakPosition(3); Source.setBreakPosition(0);"
        "Source.setBreakPosition(9); Source.setBreak(3);");
   EXPECT_TRUE(view()->isBreakable(2));
   EXPECT_TRUE(view()->hasBreakpoint(2));
   EXPECT_FALSE(view()->isBreakable(0));

   // Row 2 starts at twice this height; the 2 pixels added in the clicks keep them inside the row.
   const S32 rowHeight = view()->getCellSize().y;
   // The gutter of a breakable line asks; the view leaves the flag to the scripts.
   click(5, rowHeight * 2 + 2);
   EXPECT_EQ(takeLog(), "remove 3;");
   // The click only asked for the removal. Until this call the breakpoint stands; after it the
   // same click asks to set one.
   eval("Source.removeBreak(3);");
   click(5, rowHeight * 2 + 2);
   EXPECT_EQ(takeLog(), "set 3;");
   // Not breakable: nothing.
   click(5, 2);
   EXPECT_EQ(takeLog(), "");

   // Opening the file shown keeps its marks.
   eval("Source.open(\"scripts/c.cs\");");
   EXPECT_TRUE(view()->isBreakable(2));
   eval("Source.clearBreakPositions();");
   EXPECT_FALSE(view()->isBreakable(2));

   eval("Source.setCurrentLine(3, true);");
   // File name and line come back as one string with a tab between them.
   EXPECT_EQ(eval("return Source.getCurrentLine();"), "scripts/c.cs\t3");
   EXPECT_EQ(view()->getSelectedCell(), Point2I(0, 2));
   eval("Source.setCurrentLine(-1, true);");
   // -1 is kept and reported as it is, with the file name still in front.
   EXPECT_EQ(eval("return Source.getCurrentLine();"), "scripts/c.cs\t-1");
}

TEST_F(DbgFileViewTest, FindStringWalksTheMatchesAndStartsOver)
{
   // The matches in order are row 0 at 0, then row 1 at 4 and at 8.
   writeFile("scripts/d.cs", "x = 1;\ny = x + x;\nz;\n");
   eval("Source.open(\"scripts/d.cs\");");
   EXPECT_EQ(eval("return Source.findString(\"X\");"), "1");
   EXPECT_EQ(view()->getFindLine(), 0);
   EXPECT_EQ(view()->getSelectionStart(), 0);
   // The change from "X" to "x" does not restart the search: it goes on behind the match just
   // found.
   EXPECT_EQ(eval("return Source.findString(\"x\");"), "1");
   EXPECT_EQ(view()->getFindLine(), 1);
   EXPECT_EQ(view()->getSelectionStart(), 4);
   EXPECT_EQ(view()->getSelectionEnd(), 5);
   EXPECT_EQ(eval("return Source.findString(\"x\");"), "1");
   EXPECT_EQ(view()->getSelectionStart(), 8);
   EXPECT_EQ(view()->getSelectedCell(), Point2I(0, 1));
   // Running out of matches returns 0 and clears the find line and the selection. That is why the
   // following call begins again at the top.
   EXPECT_EQ(eval("return Source.findString(\"x\");"), "0");
   EXPECT_EQ(view()->getFindLine(), -1);
   EXPECT_EQ(view()->getSelectedCell(), Point2I(-1, -1));
   EXPECT_EQ(eval("return Source.findString(\"x\");"), "1");
   EXPECT_EQ(view()->getFindLine(), 0);
   EXPECT_EQ(eval("return Source.findString(\"\");"), "0");

   // Another file keeps the find line and the selection: the same text resumes after the match.
   writeFile("scripts/f.cs", "x x\n");
   eval("Source.open(\"scripts/f.cs\");");
   EXPECT_EQ(view()->getFindLine(), 0);
   EXPECT_EQ(view()->getSelectionStart(), 0);
   EXPECT_EQ(eval("return Source.findString(\"x\");"), "1");
   // The kept selection covers character 0, so the search skips that match in the new file and
   // finds the one at 2.
   EXPECT_EQ(view()->getSelectionStart(), 2);
}

TEST_F(DbgFileViewTest, HoverAndDoubleClickWatchVariables)
{
   writeFile("scripts/e.cs", "echo($pref::Name @ %local);\n");
   eval("Source.open(\"scripts/e.cs\");");
   // Not stopped: every frame reports an empty name.
   eval("$watch = \"\";");
   view()->hoverAt(Point2I(DbgFileView::TextStart + 40, 2));
   view()->hoverAt(Point2I(DbgFileView::TextStart + 40, 2));
   // One entry for each of the two calls, both empty although the pointer is on a variable. The
   // view still remembers that name itself.
   EXPECT_EQ(eval("return $watch;"), "[][]");
   EXPECT_STREQ(view()->getHoveredVariable(), "$pref::Name");

   // Stopped: off a variable the name is empty; a new name is reported once.
   eval("Source.setCurrentLine(1, true); $watch = \"\";");
   view()->hoverAt(Point2I(DbgFileView::TextStart + 2, 2));
   view()->hoverAt(Point2I(DbgFileView::TextStart + 40, 2));
   view()->hoverAt(Point2I(DbgFileView::TextStart + 42, 2));
   // Three calls give two entries: the first point is on "echo" and gives an empty name, and the
   // last two are on the same variable.
   EXPECT_EQ(eval("return $watch;"), "[][$pref::Name]");

   // A double click on the selected row sends the name with its sign and highlights it.
   GuiEvent event;
   event.mousePoint = view()->localToGlobalCoord(Point2I(DbgFileView::TextStart + 40, 2));
   // The handlers are called directly, so the click count has to be filled in by hand. The row is
   // already selected, through setCurrentLine above.
   event.mouseClickCount = 2;
   view()->onMouseDown(event);
   view()->onMouseUp(event);
   EXPECT_EQ(takeLog(), "watch $pref::Name;");
   EXPECT_EQ(view()->getSelectionStart(), 5);
   // The end is exclusive: "$pref::Name" has 11 characters and starts at 5, so it ends at 16.
   EXPECT_EQ(view()->getSelectionEnd(), 16);
}

TEST_F(GuiTest, DbgFileViewCallsTheCursorWatchEveryFrameEvenWhenNoScriptDefinesIt)
{
   // Without the debugger's scripts the call reaches the console, which says it knows no such command.
   eval("new GuiControl(Screen) { extent = \"640 480\"; new DbgFileView(Lone) {}; }; Canvas.setContent(Screen);");
   DbgFileView* lone = find<DbgFileView>("Lone");
   ASSERT_NE(lone, nullptr);
   // Script functions outlive a test: where an earlier one defined it, its own calls are counted.
   if (eval("return isFunction(\"DbgSetCursorWatch\");") == "1")
      eval("function DbgSetCursorWatch(%e) { echo(\"DbgSetCursorWatch called\"); }");
   // Starts recording after the function may have been replaced, so only output of the two hoverAt
   // calls is counted.
   PrintedLines printed;
   lone->hoverAt(Point2I(DbgFileView::TextStart, 2));
   lone->hoverAt(Point2I(DbgFileView::TextStart, 2));
   size_t said = 0;
   // The name appears both in the console's complaint and in the replacement's echo, so one count
   // serves both cases.
   for (const std::string& line : printed.texts())
      said += line.find("DbgSetCursorWatch") != std::string::npos;
   EXPECT_EQ(said, 2u);
}

TEST_F(DbgFileViewTest, LongRowsStayWithinTheFixedCopies)
{
   // Five characters, 600 letters and a space put the "$" at 606, far to the right in one unbroken
   // row.
   std::string row = "echo(";
   row.append(600, 'a');
   row += " $far);";
   writeFile("scripts/long.cs", row + "\n");
   eval("Source.open(\"scripts/long.cs\"); Source.setCurrentLine(1, true);");
   // Past the measured part the pointer finds nothing; a name there is never copied.
   view()->hoverAt(Point2I(100000, 2));
   EXPECT_STREQ(view()->getHoveredVariable(), "");
   // A position beyond the measured text gives -1, not the last character.
   EXPECT_EQ(view()->findCharacter(0, 100000), -1);
   EXPECT_GE(view()->findCharacter(0, DbgFileView::TextStart + 3), 0);
   EXPECT_EQ(eval("return Source.findString(\"$far\");"), "1");
   // The search reads the whole row, so it finds a name far beyond its start: 5 + 600 + 1 = 606.
   EXPECT_EQ(view()->getSelectionStart(), 606);
}
