// The button family: the click cycle under the mouse lock, toggles and radio groups, keys, accelerators, sounds, three-state check boxes.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiButtonBaseCtrl.h"

namespace
{
   // Tests aim by these coordinates: Push covers y 10 to 40 and Toggle y 50 to 80, both from x 10
   // to 110, while R1 to R3 and Other start at x 200. Far shares group 5 with R1 to R3 but has
   // another parent, and Other shares their parent but not their group. Push's command logs the
   // result of comparing $ThisControl with its own id, so "cmd1;" also proves that the variable
   // was set.
   const char* const ButtonScreen = R"(
      new GuiControlProfile(ButtonProfile) { modal = true; canKeyFocus = true; tab = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiButtonCtrl(Push) { profile = ButtonProfile; position = "10 10"; extent = "100 30";
            command = "$log = $log @ \"cmd\" @ ($ThisControl == Push.getId()) @ \";\";"; };
         new GuiButtonCtrl(Toggle) { profile = ButtonProfile; position = "10 50"; extent = "100 30";
            buttonType = "ToggleButton"; variable = "$toggled"; command = "$log = $log @ \"cmd;\";"; };
         new GuiControl(GroupOne) { position = "200 0"; extent = "200 200";
            new GuiRadioCtrl(R1) { profile = ButtonProfile; position = "0 0"; extent = "100 30"; groupNum = 5; };
            new GuiRadioCtrl(R2) { profile = ButtonProfile; position = "0 40"; extent = "100 30"; groupNum = 5; };
            new GuiRadioCtrl(R3) { profile = ButtonProfile; position = "0 80"; extent = "100 30"; groupNum = 5; };
            new GuiRadioCtrl(Other) { profile = ButtonProfile; position = "0 120"; extent = "100 30"; groupNum = 6; };
         };
         new GuiControl(GroupTwo) { position = "400 0"; extent = "200 200";
            new GuiRadioCtrl(Far) { profile = ButtonProfile; position = "0 0"; extent = "100 30"; groupNum = 5; };
         };
      };
      Canvas.setContent(Screen);
      function Push::onClick(%this) { $log = $log @ "click;"; }
      function Toggle::onClick(%this) { $log = $log @ "click;"; }
      $log = "";
   )";

   // Returns the whole log since it was last emptied, so a comparison checks the order and the
   // number of callbacks as well as their presence.
   std::string logged()
   {
      return GuiSession::eval("return $log;");
   }

   // Shared with the sound hook and not reset by the fixture, so a test zeroes it before the step
   // it measures.
   int gSounds = 0;
   SimObject* gLastSound = nullptr;
   // Takes the place of the playSound hook: nothing is played, the call is counted and its profile
   // kept for comparison.
   void countSound(SimObject* profile)
   {
      gSounds++;
      gLastSound = profile;
   }
}

TEST_F(GuiTest, ButtonClickNeedsPressAndReleaseOnIt)
{
   eval(ButtonScreen);
   // The point lies inside Push. The expected text fixes the order: the onClick callback runs
   // before the command.
   click(50, 20);
   EXPECT_EQ(logged(), "click;cmd1;");
   // Dragged off and released: no action.
   eval("$log = \"\";");
   moveMouse(50, 20);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_EQ(gCanvas->getMouseLockedControl(), find<GuiControl>("Push"));
   EXPECT_TRUE(find<GuiButtonCtrl>("Push")->isDepressed());
   // This point is outside Push, but the mouse lock stays with Push, so the release below still
   // goes to it. Only the depressed look is dropped, and that is what decides against the action.
   moveMouse(300, 300);
   EXPECT_FALSE(find<GuiButtonCtrl>("Push")->isDepressed());
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(logged(), "");
   // The lock must end with the release even when no action ran, or later mouse events would keep
   // going to Push.
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);
   // Off and back on before the release: one action.
   moveMouse(50, 20);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(300, 300);
   // Coming back while the lock is held presses the button again, at a different point than
   // before. The log was still empty, so the text below stands for exactly one action.
   moveMouse(60, 25);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(logged(), "click;cmd1;");

   // Inactive: neither the mouse nor performClick acts; the right click still calls back.
   eval("$log = \"\"; Push.setActive(false); Push.performClick();"
        "function Push::onRightClick(%this) { $log = $log @ \"right;\"; }");
   click(50, 20);
   EXPECT_EQ(logged(), "");
   // The mouse is placed first because the button events act at the cursor's position. The log is
   // still empty here, so "right;" comes from this press and release alone.
   moveMouse(50, 20);
   send(mouseButtonEvent(KEY_BUTTON1, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON1, InputActionBreak));
   EXPECT_EQ(logged(), "right;");
}

TEST_F(GuiTest, ToggleFlipsItsVariableThenRunsItsCommandOnce)
{
   eval(ButtonScreen);
   click(50, 60);
   EXPECT_EQ(eval("return $toggled;"), "1");
   EXPECT_EQ(eval("return Toggle.getValue();"), "1");
   click(50, 60);
   EXPECT_EQ(eval("return $toggled;"), "0");
   // The log was not emptied between the clicks, so two pairs mean one callback and one command
   // for each flip, whether on or off.
   EXPECT_EQ(logged(), "click;cmd;click;cmd;");
   // The variable is read back at wake; setValue writes it without acting.
   eval("$toggled = 1; Canvas.setContent(new GuiControl()); Canvas.setContent(Screen);");
   // Swapping the content out and back put Toggle to sleep and woke it, which is when it took over
   // the 1 written to $toggled.
   EXPECT_TRUE(find<GuiButtonCtrl>("Toggle")->isStateOn());
   eval("Toggle.setValue(\"false\");");
   EXPECT_EQ(eval("return $toggled;"), "0");
   // Same text as before the wake and the setValue: neither of them ran the callback or the
   // command.
   EXPECT_EQ(logged(), "click;cmd;click;cmd;");
}

TEST_F(GuiTest, RadioButtonsExcludeTheirGroupUnderOneParent)
{
   eval(ButtonScreen);
   eval("Far.setStateOn(true); Other.setStateOn(true);");
   // GroupOne starts at x 200, so this hits R1 at its local (50, 15). The next click is at local y
   // 55, inside R2, which spans 40 to 70.
   click(250, 15);
   click(250, 55);
   // Read in the order of the calls: R1 was switched off by R2, R3 was never on, and Other and Far
   // keep their state because one differs in group and the other in parent.
   EXPECT_EQ(eval("return R1.getValue() @ R2.getValue() @ R3.getValue() @ Other.getValue() @ Far.getValue();"),
             "01011");
   // Turning the selected one off leaves the whole group off.
   eval("R2.setStateOn(false);");
   EXPECT_EQ(eval("return R1.getValue() @ R2.getValue() @ R3.getValue();"), "000");
}

TEST_F(GuiTest, ReturnAndSpaceFireOnlyAHeldButton)
{
   eval(ButtonScreen);
   GuiHooks hooks;
   hooks.playSound = countSound;
   Gui::setHooks(hooks);
   eval(
      "datablock AudioProfile(DownSound) { preload = false; }; datablock AudioProfile(OverSound) { preload = false; };"
      "ButtonProfile.soundButtonDown = DownSound; ButtonProfile.soundButtonOver = OverSound;");
   gSounds = 0;
   auto* push = find<GuiButtonCtrl>("Push");
   // Keys go to the first responder, so without this the key presses below would not reach Push.
   push->setFirstResponder();
   // Focused but not held by the mouse: only the down sound, no action.
   typeKey(KEY_RETURN);
   EXPECT_EQ(logged(), "");
   EXPECT_EQ(gSounds, 1);
   EXPECT_EQ(gLastSound, Sim::findObject("DownSound"));
   EXPECT_FALSE(push->isDepressed());
   typeKey(KEY_SPACE);
   EXPECT_EQ(logged(), "");
   EXPECT_EQ(gSounds, 2);

   // While the accelerator holds it, Return fires it and leaves it held; with a modifier the key
   // is not a click.
   push->acceleratorKeyPress(0);
   // The accelerator press puts the button in the same depressed state as a held mouse button, and
   // Return needs that state to fire.
   EXPECT_TRUE(push->isDepressed());
   typeKey(KEY_RETURN, 4);
   EXPECT_EQ(logged(), "");
   typeKey(KEY_RETURN);
   EXPECT_EQ(logged(), "click;cmd1;");
   EXPECT_TRUE(push->isDepressed());
   // The accelerator's release clicks it too; entering plays the over sound.
   eval("$log = \"\";");
   // The log was just emptied, so the click found below belongs to the release and not to the
   // earlier Return.
   push->acceleratorKeyRelease(0);
   EXPECT_EQ(logged(), "click;cmd1;");
   EXPECT_FALSE(push->isDepressed());
   // The earlier key presses had already counted sounds. From zero, the 1 below is the sound of
   // the mouse entering Push.
   gSounds = 0;
   moveMouse(50, 20);
   EXPECT_EQ(gSounds, 1);
   EXPECT_EQ(gLastSound, Sim::findObject("OverSound"));
}

TEST_F(GuiTest, CheckBoxThreeStates)
{
   eval(R"(
      new GuiControlProfile(CheckProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiCheckBoxCtrl(Tri) { profile = CheckProfile; position = "10 10"; useInactiveState = true;
            variable = "$tri"; };
         new GuiCheckBoxCtrl(Plain) { profile = CheckProfile; position = "10 50"; };
      };
      Canvas.setContent(Screen);
   )");
   // With useInactiveState set, being inactive is the third state and is reported as -1.
   find<GuiControl>("Tri")->setActive(false);
   EXPECT_EQ(eval("return Tri.getValue();"), "-1");
   // The cycle starts from -1: the first click activates and checks the box, the second unchecks
   // it, the third makes it inactive, and the fourth starts again at 1.
   const char* expected[] = { "1", "0", "-1", "1" };
   for (const char* value : expected)
   {
      // The click must work on an inactive box too, unlike a push button, or the cycle would stop
      // at -1.
      click(20, 20);
      EXPECT_EQ(eval("return Tri.getValue();"), value);
   }
   EXPECT_EQ(eval("return $tri;"), "1");
   // -1 makes it inactive without changing the stored state.
   eval("Tri.setStateOn(-1);");
   EXPECT_EQ(eval("return Tri.getValue();"), "-1");
   // The last click left the box on. The value reads -1 while the stored state is still on, so the
   // two have to be asked for separately.
   EXPECT_TRUE(find<GuiCheckBoxCtrl>("Tri")->isStateOn());
   eval("Tri.setStateOn(0);");
   EXPECT_EQ(eval("return Tri.getValue();"), "0");

   eval("Plain.setStateOn(\"true\");");
   EXPECT_EQ(eval("return Plain.getValue();"), "1");
   click(20, 60);
   // Plain has no useInactiveState, so its clicks just alternate between on and off. The text
   // "true" above was accepted as on.
   EXPECT_EQ(eval("return Plain.getValue();"), "0");
}
