// A GUI session recorded in a journal (typed keys, clicks, an accelerator) replays in a fresh process with the same result.
#include "gui/guiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/platformTimer.h"

namespace
{
   /// Tells script about its clicks and keys, so that the session leaves a script-visible trace.
   class ScriptedControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(ScriptedControl);
      ScriptedControl() { mActive = true; }
      void onMouseDown(const GuiEvent& event) override
      {
         Con::executef(this, "onClick", std::to_string(event.mouseClickCount).c_str());
      }
      bool onKeyDown(const GuiEvent& event) override
      {
         // Keys without a character go on to the accelerators.
         if (!event.ascii)
            return false;
         const char text[2] = { char(event.ascii), '\0' };
         Con::executef(this, "onTyped", text);
         return true;
      }
   };
   IMPLEMENT_CONOBJECT(ScriptedControl);

   /// The program's routing of events, as the demo game has it.
   class JournalGame : public GameInterface
   {
   public:
      void processInputEvent(InputEvent* event) override { Gui::routeInputEvent(*event); }
      void processMouseMoveEvent(MouseMoveEvent* event) override { Gui::routeMouseMoveEvent(*event); }
      void processTimeEvent(TimeEvent* event) override { Platform::advanceTime(event->elapsedTime); }
   };

   bool parseCtrlLetter(const char* text, U32& keyCode, U32& modifiers)
   {
      if (std::strncmp(text, "ctrl ", 5) != 0 || std::strlen(text) != 6)
         return false;
      keyCode = KEY_A + U32(text[5] - 'a');
      modifiers = ModCtrl;
      return true;
   }

   const char* const SessionScreen = R"(
      new GuiControlProfile(FieldProfile) { modal = true; tab = true; canKeyFocus = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new ScriptedControl(Field) { profile = FieldProfile; position = "10 10"; extent = "100 30";
            accelerator = "ctrl q"; command = "$log = $log @ \"[accel]\";"; };
      };
      function Field::onClick(%this, %count) { $log = $log @ "[click" @ %count @ "]"; }
      function Field::onTyped(%this, %char) { $log = $log @ %char; }
      $log = "";
      Canvas.setContent(Screen);
   )";

   /// Starts the session's GUI and game; the journal is recorded or played by the caller.
   std::unique_ptr<JournalGame> startSession()
   {
      GuiHooks hooks;
      hooks.parseKeyDescription = parseCtrlLetter;
      Gui::setHooks(hooks);
      // Clicks are counted on the virtual clock that the journal's time events move.
      GuiCanvas::setClocks(nullptr, nullptr);
      GuiSession::eval(SessionScreen);
      auto game = std::make_unique<JournalGame>();
      game->setRunning(true);
      installGameEventSink();
      return game;
   }

   void post(JournalGame& game, const PlatformEvent& event)
   {
      Platform::postEvent(event);
      game.processEvents();
   }

   void postTime(JournalGame& game, U32 ms)
   {
      TimeEvent event;
      event.elapsedTime = ms;
      post(game, event);
   }

   constexpr const char* JournalVariable = "KAVREL_GUI_JOURNAL";
}

TEST_F(GuiTest, JournalOfAGuiSessionReplaysInAFreshProcess)
{
   const std::string journal = (std::filesystem::current_path() / "gui.jrn").string();
   std::string recorded;
   {
      std::unique_ptr<JournalGame> game = startSession();
      ASSERT_TRUE(game->startJournalRecording(journal.c_str()));
      MouseMoveEvent move;
      move.xPos = 20;
      move.yPos = 20;
      post(*game, move);
      // A double click: two presses 100 ms apart on the virtual clock; then one a second later.
      for (U32 gap : { 16u, 100u, 1000u })
      {
         postTime(*game, gap);
         post(*game, mouseButtonEvent(KEY_BUTTON0, InputActionMake));
         post(*game, mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
      }
      for (char c : std::string("hi"))
      {
         post(*game, keyEvent(U16(KEY_A + (c - 'a')), InputActionMake, 0, U16(c)));
         post(*game, keyEvent(U16(KEY_A + (c - 'a')), InputActionBreak, 0, U16(c)));
      }
      post(*game, keyEvent(KEY_Q, InputActionMake, ModLeftCtrl));
      recorded = eval("return $log;");
      removeGameEventSink();
   }
   ASSERT_EQ(recorded, "[click1][click2][click1]hi[accel]");

   // The same program, fresh, plays the journal back.
   const std::string output = (std::filesystem::current_path() / "played.txt").string();
   const std::string command = std::string(JournalVariable) + "='" + journal + "' /proc/" + std::to_string(getpid()) +
                               "/exe --gtest_filter=GuiTest.JournalPlayback > '" + output + "' 2>&1";
   ASSERT_EQ(std::system(command.c_str()), 0) << command;
   std::ifstream played(output);
   std::stringstream text;
   text << played.rdbuf();
   EXPECT_NE(text.str().find("played: " + recorded + "\n"), std::string::npos) << text.str();
}

// Run by the test above in a process of its own.
TEST_F(GuiTest, JournalPlayback)
{
   const char* journal = std::getenv(JournalVariable);
   if (!journal)
      GTEST_SKIP() << "run by JournalOfAGuiSessionReplaysInAFreshProcess";
   std::unique_ptr<JournalGame> game = startSession();
   ASSERT_TRUE(game->startJournalPlayback(journal, false));
   while (game->getJournalMode() == GameInterface::JournalPlayback)
      game->playNextJournalEvent();
   std::printf("played: %s\n", eval("return $log;").c_str());
   removeGameEventSink();
}
