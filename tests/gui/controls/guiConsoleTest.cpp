// The console controls in the demo's console dialog: the entry line evaluates and keeps history, Tab completes,
// the log view grows and follows, the expression display evaluates each frame.
#include "gui/guiTestSupport.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiConsole.h"
#include "platform/conOutput.h"

namespace
{
   std::string readGameFile(const char* relative)
   {
      std::ifstream in(std::string(KAVREL_TEST_DATA) + "/../../game/" + relative);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
   }
}

class GuiConsoleTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      // Printed lines reach the log buffer as in the program.
      savedHooks = Platform::getConsoleHooks();
      Con::installHooks();
      const std::string dialog = readGameFile("ui/console.gui");
      ASSERT_FALSE(dialog.empty());
      eval(dialog);
      // The behaviour file without its exec of the dialog, which is already made.
      eval(std::regex_replace(readGameFile("ui/console.cs"), std::regex("exec\\([^)]*\\);"), ""));
      eval("new GuiControl(Screen) { extent = \"800 600\"; }; Canvas.setContent(Screen); $Demo::consoleOpen = false;");
      entry = find<GuiConsoleEditCtrl>("ConsoleEntry");
      log = find<GuiConsole>("ConsoleLog");
      ASSERT_NE(entry, nullptr);
      ASSERT_NE(log, nullptr);
   }
   void typeText(const std::string& text)
   {
      for (char c : text)
         typeKey(KEY_A, 0, U16(c)); // the character is what the edit inserts
   }
   void TearDown() override
   {
      Platform::setConsoleHooks(savedHooks);
      GuiTest::TearDown();
   }
   std::string entryText() { return eval("return ConsoleEntry.getValue();"); }
   Platform::ConsoleHooks savedHooks;
   GuiConsoleEditCtrl* entry = nullptr;
   GuiConsole* log = nullptr;
};

TEST_F(GuiConsoleTest, ToggleShowsTheDialogAndTheLineEvaluates)
{
   eval("toggleConsole(1);");
   ASSERT_TRUE(log->isAwake());
   EXPECT_TRUE(entry->isFirstResponder());
   eval("toggleConsole(0);"); // the key's release changes nothing
   EXPECT_TRUE(log->isAwake());

   eval("ConsoleEntry.setValue(\"$consoleResult = 6 * 7;\");");
   typeKey(KEY_RETURN);
   EXPECT_EQ(eval("return $consoleResult;"), "42");
   EXPECT_EQ(entryText(), "");
   eval("ConsoleEntry.setValue(\"$consoleSecond = 1;\");");
   typeKey(KEY_RETURN);

   // The history brings the lines back, newest first.
   typeKey(KEY_UP);
   EXPECT_EQ(entryText(), "$consoleSecond = 1;");
   typeKey(KEY_UP);
   EXPECT_EQ(entryText(), "$consoleResult = 6 * 7;");

   eval("toggleConsole(1);");
   EXPECT_FALSE(log->isAwake());
}

TEST_F(GuiConsoleTest, TabCompletesBackwardAndShiftTabForward)
{
   eval("function consoleTabAlpha() {} function consoleTabBeta() {} function consoleTabGamma() {}");
   eval("toggleConsole(1);");
   for (const U8 shift : { U8(ModLeftShift), U8(ModRightShift) })
   {
      SCOPED_TRACE(int(shift));
      eval("ConsoleEntry.setValue(\"consoleTab\");");
      entry->setCursorPos(10);
      // Tab starts at the last name in order and steps back through them.
      typeKey(KEY_TAB);
      EXPECT_EQ(entryText(), "consoleTabGamma");
      typeKey(KEY_TAB);
      EXPECT_EQ(entryText(), "consoleTabBeta");
      typeKey(KEY_TAB);
      EXPECT_EQ(entryText(), "consoleTabAlpha");
      // Either shift key steps forward again.
      typeKey(KEY_TAB, shift);
      EXPECT_EQ(entryText(), "consoleTabBeta");
      typeKey(KEY_TAB, shift);
      EXPECT_EQ(entryText(), "consoleTabGamma");
   }
   // Shift-Tab on the typed prefix alone takes the first name in order.
   eval("ConsoleEntry.setValue(\"consoleTab\");");
   entry->setCursorPos(10);
   typeKey(KEY_TAB, ModLeftShift);
   EXPECT_EQ(entryText(), "consoleTabAlpha");
}

TEST_F(GuiConsoleTest, LogViewGrowsAndFollowsTheNewestLine)
{
   eval("toggleConsole(1);");
   GuiScrollCtrl* scroll = find<GuiScrollCtrl>("ConsoleScroll");
   for (int i = 0; i < 60; i++)
      Con::printf("console line %d", i);
   gCanvas->preRender();
   ConsoleLogEntry* entries;
   U32 count;
   Con::getLockLog(entries, count);
   Con::unlockLog();
   EXPECT_EQ(log->getSize().y, S32(count));
   EXPECT_EQ(log->getExtent().y, S32(count) * log->getCellSize().y);
   EXPECT_TRUE(scroll->isScrolledToBottom());

   // Scrolled up, new lines extend the view without moving it.
   scroll->scrollTo(0, 0);
   const Point2I position = log->getPosition();
   Con::printf("one more line");
   gCanvas->preRender();
   EXPECT_EQ(log->getPosition(), position);
   EXPECT_FALSE(scroll->isScrolledToBottom());

   // Page keys in the entry line scroll the log's scroll control.
   entry->setFirstResponder();
   typeKey(KEY_PAGE_DOWN);
   EXPECT_LT(log->getPosition().y, position.y);

   // A cleared log shrinks the view at the next frame; the width stays.
   const S32 width = log->getCellSize().x;
   Con::clearLogBuffer();
   gCanvas->preRender();
   EXPECT_EQ(log->getSize().y, 0);
   EXPECT_EQ(log->getCellSize().x, width);
}

TEST_F(GuiTest, ConsoleTextShowsAnExpressionEachFrame)
{
   eval(R"(
      new GuiControlProfile(SizedConsoleText) { fontType = "DejaVu Sans"; fontSize = 14; autoSizeWidth = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiConsoleTextCtrl(Shown) { profile = SizedConsoleText; extent = "10 30"; expression = "$watched * 2"; };
         new GuiConsoleTextCtrl(Empty) { profile = SizedConsoleText; extent = "10 30"; };
      };
      Canvas.setContent(Screen);
      $watched = 21;
   )");
   gCanvas->preRender();
   GuiConsoleTextCtrl* shown = find<GuiConsoleTextCtrl>("Shown");
   EXPECT_STREQ(shown->getResult(), "42");
   GuiControlProfile* profile = find<GuiControlProfile>("SizedConsoleText");
   EXPECT_EQ(shown->getExtent(),
             Point2I(S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>("42"))) + 4, 30));
   eval("$watched = 5;");
   gCanvas->preRender();
   EXPECT_STREQ(shown->getResult(), "10");
   // No expression: nothing shown and the size stays.
   EXPECT_EQ(find<GuiConsoleTextCtrl>("Empty")->getExtent(), Point2I(10, 30));
   eval("Empty.setValue(\"1 + 1\");");
   EXPECT_EQ(eval("return Empty.getValue();"), "1 + 1");
}
