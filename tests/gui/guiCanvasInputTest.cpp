// Canvas input: click counting on the injected clock, mouse capture, wheel events, Tab order, accelerators, layers.
#include "gui/guiTestSupport.h"

#include <cstring>

#include "gui/controls/guiTextEditCtrl.h"
#include "platform/platformString.h"
#include "sim/actionMap.h"
#include "support/printedLines.h"

namespace
{
   /// Records the mouse calls it gets; a press captures the mouse, the release frees it.
   class RecordingControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(RecordingControl);
      RecordingControl() { mActive = true; }

      void onMouseDown(const GuiEvent& event) override
      {
         log += "down" + std::to_string(event.mouseClickCount) + " ";
         if (captures)
            mouseLock();
      }
      void onMouseUp(const GuiEvent& event) override
      {
         log += "up ";
         mouseUnlock();
      }
      void onRightMouseDown(const GuiEvent& event) override
      {
         log += "right" + std::to_string(event.mouseClickCount) + " ";
      }
      void onMiddleMouseDown(const GuiEvent& event) override
      {
         log += "middle" + std::to_string(event.mouseClickCount) + " ";
      }
      void onMouseDragged(const GuiEvent& event) override { log += "drag "; }
      void onMouseEnter(const GuiEvent& event) override { log += "enter "; }
      void onMouseLeave(const GuiEvent& event) override { log += "leave "; }
      bool onMouseWheelUp(const GuiEvent& event) override
      {
         log += "wheelUp ";
         return true;
      }
      bool onMouseWheelDown(const GuiEvent& event) override
      {
         log += "wheelDown ";
         return true;
      }

      std::string log;
      bool captures = true;
   };
   IMPLEMENT_CONOBJECT(RecordingControl);

   /// An active control that counts how often it lost the focus.
   class LosingControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(LosingControl);
      LosingControl() { mActive = true; }
      void onLoseFirstResponder() override
      {
         losses++;
         Parent::onLoseFirstResponder();
      }
      S32 losses = 0;
   };
   IMPLEMENT_CONOBJECT(LosingControl);

   const char* const TwoTargets = R"(
      new GuiControlProfile(TargetProfile) { modal = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new RecordingControl(Left) { profile = TargetProfile; position = "0 0"; extent = "100 100"; };
         new RecordingControl(Right) { profile = TargetProfile; position = "200 0"; extent = "100 100"; };
      };
      Canvas.setContent(Screen);
   )";

   void press(U16 button)
   {
      GuiSession::send(GuiSession::mouseButtonEvent(button, InputActionMake));
      GuiSession::send(GuiSession::mouseButtonEvent(button, InputActionBreak));
   }

   /// "ctrl q" style descriptions for the tests: modifier words joined by '-', a blank, a letter.
   bool parseTestKey(const char* text, U32& keyCode, U32& modifiers)
   {
      modifiers = 0;
      const char* blank = std::strchr(text, ' ');
      const std::string mods = blank ? std::string(text, blank) : "";
      const char* key = blank ? blank + 1 : text;
      if (mods.find("shift") != std::string::npos)
         modifiers |= ModShift;
      if (mods.find("ctrl") != std::string::npos)
         modifiers |= ModCtrl;
      if (mods.find("alt") != std::string::npos)
         modifiers |= ModAlt;
      if (std::strlen(key) != 1 || key[0] < 'a' || key[0] > 'z')
         return false;
      keyCode = KEY_A + U32(key[0] - 'a');
      return true;
   }
}

TEST_F(GuiTest, ClickCountsFollowTheVirtualClock)
{
   eval(TwoTargets);
   RecordingControl* left = find<RecordingControl>("Left");
   left->captures = false;
   moveMouse(10, 10);
   struct Step
   {
      U32 advance;
      U16 button;
   };
   // Left presses 400 ms apart count on, 600 ms apart start again; right and middle use 50 ms.
   const Step steps[] = {
      { 0, KEY_BUTTON0 },
      { 400, KEY_BUTTON0 },
      { 600, KEY_BUTTON0 },
      { 1000, KEY_BUTTON1 },
      { 40, KEY_BUTTON1 },
      { 60, KEY_BUTTON1 },
      // Left then right within 50 ms: the right press starts at 1.
      { 1000, KEY_BUTTON0 },
      { 10, KEY_BUTTON1 },
      // Left, middle, left: the middle leaves the left flag set, so the second left counts on.
      { 1000, KEY_BUTTON0 },
      { 10, KEY_BUTTON2 },
      { 100, KEY_BUTTON0 },
   };
   for (const Step& step : steps)
   {
      GuiTestClock::virtualMs += step.advance;
      press(step.button);
   }
   EXPECT_EQ(left->log,
             "enter down1 up down2 up down1 up right1 right2 right1 down1 up right1 down1 up middle2 down3 up ");
}

TEST_F(GuiTest, CaptureKeepsTheMouseUntilRelease)
{
   eval(TwoTargets);
   RecordingControl* left = find<RecordingControl>("Left");
   RecordingControl* right = find<RecordingControl>("Right");
   moveMouse(10, 10);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_EQ(gCanvas->getMouseLockedControl(), left);
   EXPECT_TRUE(gCanvas->mouseButtonDown());

   // Dragging over the other control still goes to the captor, which hears that it was left.
   moveMouse(250, 10);
   EXPECT_EQ(right->log, "");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(left->log, "enter down1 leave drag up ");
   // The release frees the mouse and the control under it is entered.
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);
   EXPECT_EQ(right->log, "enter ");
   EXPECT_EQ(gCanvas->getMouseControl(), right);
   EXPECT_EQ(eval("return Canvas.getMouseControl();"), idOf(right));
}

TEST_F(GuiTest, WheelReachesTheControlAndIsPassedOn)
{
   eval(TwoTargets);
   RecordingControl* right = find<RecordingControl>("Right");
   moveMouse(210, 50);
   EXPECT_FALSE(send(mouseWheelEvent(120.0f)));
   EXPECT_FALSE(send(mouseWheelEvent(-120.0f)));
   EXPECT_EQ(right->log, "enter wheelUp wheelDown ");

   // The action maps around the canvas see it too.
   static S32 seen;
   seen = 0;
   GuiHooks hooks;
   hooks.inputAfterCanvas = [](const InputEvent& event) { return ++seen > 0; };
   Gui::setHooks(hooks);
   EXPECT_TRUE(send(mouseWheelEvent(120.0f)));
   EXPECT_EQ(seen, 1);
   // A button press the canvas consumes never reaches them.
   press(KEY_BUTTON0);
   EXPECT_EQ(seen, 1);
}

TEST_F(GuiTest, GlobalMapTakesItsKeysBeforeTheFocusedControl)
{
   // The program's routing: the global map, the canvas, then the other maps.
   GuiHooks hooks;
   hooks.inputBeforeCanvas = [](const InputEvent& event) { return ActionMap::handleEventGlobal(&event); };
   hooks.inputAfterCanvas = [](const InputEvent& event) { return ActionMap::handleEvent(&event); };
   Gui::setHooks(hooks);
   ActionMap::createGlobalMap();
   eval(R"(
      function logKey(%name, %value) { $keys = $keys @ %name @ "=" @ %value @ " "; }
      function onGlobalX(%value) { logKey(global, %value); }
      function onMoveY(%value) { logKey(move, %value); }
      GlobalActionMap.bind(keyboard, x, onGlobalX);
      new ActionMap(moveMap);
      moveMap.bind(keyboard, x, onMoveY);
      moveMap.bind(keyboard, y, onMoveY);
      moveMap.push();
      new GuiControlProfile(FieldProfile) { canKeyFocus = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiTextEditCtrl(Field) { profile = FieldProfile; extent = "200 20"; };
      };
      Canvas.setContent(Screen);
      Field.makeFirstResponder(true);
      $keys = "";
   )");
   ASSERT_EQ(gCanvas->getFirstResponder(), find<GuiTextEditCtrl>("Field"));

   // Bound globally: the binding runs, press and release, and the field gets nothing.
   EXPECT_TRUE(send(keyEvent(KEY_X, InputActionMake, 0, 'x')));
   EXPECT_TRUE(send(keyEvent(KEY_X, InputActionBreak, 0, 'x')));
   EXPECT_EQ(eval("return $keys;"), "global=1 global=0 ");
   EXPECT_EQ(eval("return Field.getText();"), "");

   // Bound only in a map below the canvas: the focused field takes it first.
   eval("$keys = \"\";");
   typeKey(KEY_Y, 0, 'y');
   EXPECT_EQ(eval("return Field.getText();"), "y");
   EXPECT_EQ(eval("return $keys;"), "");

   // Unbound globally, the same key reaches the field.
   eval("GlobalActionMap.unbind(keyboard, x);");
   typeKey(KEY_X, 0, 'x');
   EXPECT_EQ(eval("return Field.getText();"), "yx");
   EXPECT_EQ(eval("return $keys;"), "");

   // Without a focused field the key goes on to the other maps.
   eval("Canvas.setContent(new GuiControl() { extent = \"640 480\"; });");
   EXPECT_TRUE(send(keyEvent(KEY_Y, InputActionMake, 0, 'y')));
   EXPECT_EQ(eval("return $keys;"), "move=1 ");
   ActionMap::clearBreakTable();
}

TEST_F(GuiTest, CursorOffLeavesTheMouseToTheActionMaps)
{
   eval(TwoTargets);
   eval("Canvas.cursorOff();");
   EXPECT_EQ(eval("return Canvas.isCursorOn();"), "0");
   EXPECT_FALSE(send(mouseButtonEvent(KEY_BUTTON0, InputActionMake)));
   eval("Canvas.cursorOn();");
   EXPECT_TRUE(send(mouseButtonEvent(KEY_BUTTON0, InputActionMake)));
}

TEST_F(GuiTest, RelativeMotionMovesTheCursorByWholePixels)
{
   eval(TwoTargets);
   InputEvent motion;
   motion.deviceType = MouseDeviceType;
   motion.objType = InputObjXAxis;
   motion.action = InputActionMove;
   motion.fValue = 0.5f;
   // Less than a pixel: consumed, nothing moves.
   RecordingControl* right = find<RecordingControl>("Right");
   EXPECT_TRUE(send(motion));
   EXPECT_EQ(gCanvas->getCursorPos(), Point2I(0, 0));
   motion.fValue = 230.0f;
   EXPECT_TRUE(send(motion));
   EXPECT_EQ(gCanvas->getCursorPos(), Point2I(230, 0));
   EXPECT_EQ(right->log, "enter ");
   // Clamped to the canvas.
   motion.fValue = -1000.0f;
   send(motion);
   EXPECT_EQ(gCanvas->getCursorPos(), Point2I(0, 0));
}

TEST_F(GuiTest, TabMovesFocusInChildOrder)
{
   eval(R"(
      new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };
      new GuiControl(Form) {
         extent = "640 480";
         new GuiControl(First) { profile = FieldProfile; };
         new GuiControl(Box) {
            new GuiControl(Second) { profile = FieldProfile; };
            new GuiControl(Skipped) { profile = FieldProfile; };
         };
         new GuiControl(Third) { profile = FieldProfile; };
      };
      function GuiControl::onLoseFirstResponder(%this) {}
   )");
   find<GuiControl>("Skipped")->setActive(false);
   find<GuiControl>("First")->setActive(true);
   find<GuiControl>("Second")->setActive(true);
   find<GuiControl>("Third")->setActive(true);
   eval("Canvas.setContent(Form);");
   auto focus = [] { return gCanvas->getFirstResponder() ? gCanvas->getFirstResponder()->getName() : "none"; };
   // The content is not awake when the focus is given: the last control woken that takes the
   // focus holds it (the inactive one too).
   EXPECT_STREQ(focus(), "Third");

   const char* forward[] = { "First", "Second", "Third" };
   for (const char* expected : forward)
   {
      EXPECT_TRUE(send(keyEvent(KEY_TAB, InputActionMake)));
      EXPECT_STREQ(focus(), expected);
   }
   // Shift-Tab, with the left shift only, goes back (and wraps).
   const char* backward[] = { "Second", "First", "Third" };
   for (const char* expected : backward)
   {
      send(keyEvent(KEY_TAB, InputActionMake, ModLeftShift));
      EXPECT_STREQ(focus(), expected);
   }
   // Ctrl-Tab does not tab.
   EXPECT_FALSE(send(keyEvent(KEY_TAB, InputActionMake, ModLeftCtrl)));
   EXPECT_STREQ(focus(), "Third");
   // The content remembers its focus.
   EXPECT_EQ(find<GuiControl>("Form")->getFirstResponder(), find<GuiControl>("Third"));
}

// setContent gives the focus before it adds the content: a new content's own wake decides it,
// with no second change after it; a content already awake gives it to its first tabable control.
TEST_F(GuiTest, SetContentFocusesBeforeAddingTheContent)
{
   eval(R"(
      new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };
      new GuiControl(Form) {
         extent = "640 480";
         new LosingControl(First) { profile = FieldProfile; };
         new LosingControl(Second) { profile = FieldProfile; };
      };
      new GuiControl(Dialog) {
         extent = "640 480";
         new LosingControl(DialogFirst) { profile = FieldProfile; };
         new LosingControl(DialogSecond) { profile = FieldProfile; };
      };
      Canvas.setContent(Form);
   )");
   LosingControl* first = find<LosingControl>("First");
   LosingControl* second = find<LosingControl>("Second");
   EXPECT_EQ(gCanvas->getFirstResponder(), second);
   EXPECT_EQ(first->losses, 1); // as Second woke
   EXPECT_EQ(second->losses, 0);

   eval("Canvas.pushDialog(Dialog, 2);");
   LosingControl* dialogFirst = find<LosingControl>("DialogFirst");
   EXPECT_EQ(gCanvas->getFirstResponder(), dialogFirst);
   eval("Canvas.setContent(Dialog);");
   EXPECT_EQ(gCanvas->getFirstResponder(), dialogFirst);
}

TEST_F(GuiTest, ShiftTabTellsTheOldResponderTwice)
{
   eval(R"(
      new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };
      new GuiControl(Form) {
         extent = "640 480";
         new LosingControl(First) { profile = FieldProfile; };
         new LosingControl(Second) { profile = FieldProfile; };
      };
      Canvas.setContent(Form);
   )");
   LosingControl* first = find<LosingControl>("First");
   LosingControl* second = find<LosingControl>("Second");
   ASSERT_EQ(gCanvas->getFirstResponder(), second); // the last control woken
   first->setFirstResponder();
   ASSERT_EQ(gCanvas->getFirstResponder(), first);
   first->losses = second->losses = 0;
   send(keyEvent(KEY_TAB, InputActionMake));
   ASSERT_EQ(gCanvas->getFirstResponder(), second);
   EXPECT_EQ(first->losses, 1);
   send(keyEvent(KEY_TAB, InputActionMake, ModShift));
   EXPECT_EQ(gCanvas->getFirstResponder(), first);
   // Once by the canvas as the focus moves, once more by the backward tab itself.
   EXPECT_EQ(second->losses, 2);
   EXPECT_EQ(first->losses, 1);
}

TEST_F(GuiTest, AcceleratorRunsItsCommand)
{
   GuiHooks hooks;
   hooks.parseKeyDescription = parseTestKey;
   Gui::setHooks(hooks);
   eval(R"(
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiControl(Quitter) { accelerator = "ctrl q"; command = "$ran = $ThisControl;"; };
         new GuiControl(Sleeper) { accelerator = "ctrl w"; command = "$ran = \"inactive\";"; };
      };
   )");
   find<GuiControl>("Quitter")->setActive(true);
   eval("Canvas.setContent(Screen);");
   // Right ctrl alone matches the ctrl pair.
   EXPECT_TRUE(send(keyEvent(KEY_Q, InputActionMake, ModRightCtrl)));
   EXPECT_EQ(eval("return $ran;"), idOf(find<GuiControl>("Quitter")));
   EXPECT_TRUE(send(keyEvent(KEY_Q, InputActionBreak, ModRightCtrl)));
   // Without the modifier the key is not the accelerator.
   EXPECT_FALSE(send(keyEvent(KEY_Q, InputActionMake)));
   // An inactive control's accelerator is consumed but does nothing.
   eval("$ran = \"\";");
   EXPECT_TRUE(send(keyEvent(KEY_W, InputActionMake, ModLeftCtrl)));
   EXPECT_EQ(eval("return $ran;"), "");
}

TEST_F(GuiTest, ActionWithoutCommandCallsOnAction)
{
   eval(R"(
      new GuiControl(Button);
      function Button::onAction(%this) { $acted = %this; }
      $acted = "";
   )");
   GuiControl* button = find<GuiControl>("Button");
   button->onAction();
   EXPECT_EQ(eval("return $acted;"), "");
   button->setActive(true);
   button->onAction();
   EXPECT_EQ(eval("return $acted;"), idOf(button));
}

TEST_F(GuiTest, DialogLayersPushPopAndPassPresses)
{
   eval(TwoTargets);
   eval(R"(
      new GuiControl(Dialog) {
         extent = "640 480";
         new GuiControl(Veil) { profile = TargetProfile; position = "0 0"; extent = "100 100"; };
      };
      new GuiControl(Upper) { extent = "640 480"; };
      function Dialog::onDialogPush(%this) { $pushed = %this.getName(); }
      function Dialog::onDialogPop(%this) { $popped = %this.getName(); }
   )");
   eval("Canvas.pushDialog(Upper, 2); Canvas.pushDialog(Dialog);");
   // Layer order: the content, layer 0's dialog, then layer 2.
   ASSERT_EQ(gCanvas->size(), 3u);
   EXPECT_EQ(gCanvas->at(1), find<GuiControl>("Dialog"));
   EXPECT_EQ(eval("return $pushed;"), "Dialog");

   // The dialog's modal veil takes the press; the content below does not see it.
   click(10, 10);
   EXPECT_EQ(find<RecordingControl>("Left")->log.find("down"), std::string::npos);
   // A press over nothing active or modal in the dialogs falls through to the content.
   GuiTestClock::virtualMs += 1000;
   click(210, 10);
   EXPECT_EQ(find<RecordingControl>("Right")->log, "enter down1 up ");

   eval("Canvas.popLayer(5);");
   EXPECT_EQ(gCanvas->size(), 3u);
   eval("Canvas.popDialog();");
   EXPECT_EQ(eval("return $popped;"), "Dialog");
   EXPECT_EQ(gCanvas->size(), 2u);
   // With no layer-0 dialog above it, the content is the topmost layer-0 child: it goes, asleep, back
   // to "GuiGroup"; a second pop finds no layer-0 child and leaves the layer-2 dialog alone.
   eval("Canvas.popDialog();");
   ASSERT_EQ(gCanvas->size(), 1u);
   EXPECT_EQ(gCanvas->at(0), find<GuiControl>("Upper"));
   EXPECT_FALSE(find<GuiControl>("Screen")->isAwake());
   EXPECT_EQ(find<GuiControl>("Screen")->getGroup(), Sim::getGuiGroup());
   eval("Canvas.popDialog();");
   EXPECT_EQ(gCanvas->size(), 1u);
   eval("Canvas.popLayer(2);");
   EXPECT_EQ(gCanvas->size(), 0u);
   EXPECT_EQ(find<GuiControl>("Upper")->getGroup(), Sim::getGuiGroup());
   // popLayer with no argument is layer 0, and reaches the content as well.
   eval("Canvas.setContent(Screen); Canvas.popLayer();");
   EXPECT_EQ(gCanvas->size(), 0u);
   EXPECT_EQ(find<GuiControl>("Screen")->getGroup(), Sim::getGuiGroup());
}

TEST_F(GuiTest, InvalidControlNamesAreRefused)
{
   PrintedLines printed;
   eval("Canvas.setContent(NoSuchControl); Canvas.pushDialog(NoSuchControl); Canvas.setCursor(NoSuchCursor);");
   EXPECT_EQ(gCanvas->size(), 0u);
   EXPECT_EQ(eval("return Canvas.getContent();"), "-1");
   EXPECT_TRUE(printed.contains("setContent(): Invalid control: NoSuchControl"));
   EXPECT_TRUE(printed.contains("pushDialog(): Invalid control: NoSuchControl"));
   EXPECT_TRUE(printed.contains("NoSuchCursor is not a valid cursor."));
}

TEST_F(GuiTest, TheCanvasCannotBecomeItsOwnLayer)
{
   eval(TwoTargets);
   eval("Canvas.setContent(Canvas); Canvas.pushDialog(Canvas); Screen.addGuiControl(Canvas);");
   EXPECT_EQ(gCanvas->size(), 1u);
   EXPECT_EQ(gCanvas->getContentControl(), find<GuiControl>("Screen"));
   EXPECT_EQ(gCanvas->getParent(), nullptr);
}

TEST_F(GuiTest, OneCanvasOnlyAndTheInstanceGuardCanBeSwitchedOff)
{
   PrintedLines printed;
   EXPECT_EQ(eval("return createCanvas(\"Second\");"), "0");
   EXPECT_TRUE(printed.containsText("createCanvas: the canvas already exists.", Con::Error));

   unsetenv("KAVREL_ALLOW_INSTANCES");
   eval("$pref::Gui::allowOtherInstances = false;");
   EXPECT_TRUE(GuiCanvas::isInstanceGuardOn());
   eval("$pref::Gui::allowOtherInstances = true;");
   EXPECT_FALSE(GuiCanvas::isInstanceGuardOn());
   eval("$pref::Gui::allowOtherInstances = false;");
   setenv("KAVREL_ALLOW_INSTANCES", "1", 1);
   EXPECT_FALSE(GuiCanvas::isInstanceGuardOn());
   unsetenv("KAVREL_ALLOW_INSTANCES");
}
