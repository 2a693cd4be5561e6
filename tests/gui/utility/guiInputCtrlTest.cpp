// The input control's reports of device events and the mouse-event area's callbacks.
#include "gui/guiTestSupport.h"

#include "gui/utility/guiInputCtrl.h"

namespace
{
   // Profiles, an empty screen and a callback that appends each report to $seen as
   // "[device|action|state]", so several reports run together in the order they came.
   const char* const InputScreen = R"(
      new GuiControlProfile(GuiInputCtrlProfile) { canKeyFocus = true; modal = true; };
      new GuiControlProfile(AreaProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
      function Binder::onInputEvent(%this, %device, %action, %state)
      {
         $seen = $seen @ "[" @ %device @ "|" @ %action @ "|" @ %state @ "]";
      }
      $seen = "";
   )";

   class InputCtrlTest : public GuiTest
   {
   protected:
      void SetUp() override
      {
         GuiTest::SetUp();
         eval(InputScreen);
         // Screen is already the canvas's content when the control is added, so it wakes at once;
         // the first test finds it with focus and mouse lock without a click.
         eval("new GuiInputCtrl(Binder) { profile = GuiInputCtrlProfile; extent = \"640 480\"; };"
              "Screen.addGuiControl(Binder);");
      }
      static std::string seen()
      {
         const std::string text = eval("return $seen;");
         // Emptied after the copy is taken, so each call returns only the reports since the one
         // before.
         eval("$seen = \"\";");
         return text;
      }
      static InputEvent joystickAxis(U32 instance, U16 axis, F32 value)
      {
         InputEvent event;
         event.deviceType = JoystickDeviceType;
         event.deviceInst = instance;
         event.objType = axis;
         event.objInst = 0;
         event.action = InputActionMove;
         event.fValue = value;
         return event;
      }
   };
}

TEST_F(InputCtrlTest, KeysButtonsAndAxesBecomeText)
{
   GuiInputCtrl* binder = find<GuiInputCtrl>("Binder");
   EXPECT_TRUE(binder->isFirstResponder());
   EXPECT_EQ(gCanvas->getMouseLockedControl(), binder);

   typeKey(KEY_A);
   EXPECT_EQ(seen(), "[keyboard|a|1]") << "the release reports nothing";
   // Shift pressed alone reports nothing. It shows up as a prefix of the key pressed with it,
   // "shift a", and under its own name with state 0 when released.
   send(keyEvent(KEY_LSHIFT, InputActionMake, ModLeftShift));
   EXPECT_EQ(seen(), "");
   send(keyEvent(KEY_A, InputActionMake, ModLeftShift));
   send(keyEvent(KEY_A, InputActionBreak, ModLeftShift));
   send(keyEvent(KEY_LSHIFT, InputActionBreak));
   EXPECT_EQ(seen(), "[keyboard|shift a|1][keyboard|lshift|0]");

   send(mouseButtonEvent(KEY_BUTTON1, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON1, InputActionBreak));
   EXPECT_EQ(seen(), "[mouse0|button1|1]");

   // Every joystick axis move is reported, however small.
   for (const F32 value : { 0.0f, 0.1f, -0.9f })
   {
      // The state is 1 even for the value 0.0, so it does not carry the axis position.
      send(joystickAxis(1, InputObjXAxis, value));
      EXPECT_EQ(seen(), "[joystick1|xaxis|1]") << value;
   }

   // Asleep it lets go of the mouse and the focus.
   eval("Binder.delete();");
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);
   typeKey(KEY_B);
   EXPECT_EQ(seen(), "");
}

TEST_F(InputCtrlTest, MouseEventAreaCallsBackWithCanvasPoints)
{
   // The input control holds the mouse lock and would keep the mouse events from the area, so it
   // goes first.
   eval("Binder.delete();");
   // The masks for either side join two bits, 3 = 1 + 2 and 48 = 16 + 32, while RCTRL is the
   // single bit 8.
   EXPECT_EQ(eval("return $EventModifier::SHIFT SPC $EventModifier::RCTRL SPC $EventModifier::ALT;"), "3 8 48");
   eval(R"(
      new GuiControl(Holder) { position = "100 100"; extent = "200 200"; profile = AreaProfile; };
      Screen.addGuiControl(Holder);
      new GuiMouseEventCtrl(Area) { position = "10 10"; extent = "50 50"; profile = AreaProfile; };
      Holder.addGuiControl(Area);
      function Area::onMouseDown(%this, %mod, %point, %clicks) { $seen = $seen @ "[down " @ %mod @ "," @ %point @ "," @ %clicks @ "]"; }
      function Area::onMouseUp(%this, %mod, %point, %clicks) { $seen = $seen @ "[up " @ %point @ "]"; }
      function Area::onMouseEnter(%this, %mod, %point, %clicks) { $seen = $seen @ "[enter]"; }
      function Area::onMouseLeave(%this, %mod, %point, %clicks) { $seen = $seen @ "[leave]"; }
   )");
   // The area spans 110 to 159 both ways on the canvas (100 + 10, 50 wide). The point is (10, 15)
   // within it, yet the callback is given 120 125.
   moveMouse(120, 125);
   EXPECT_EQ(seen(), "[enter]");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(300, 300);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   const std::string first = seen();
   // The first 18 characters are exactly the down report; what follows it is only searched for an
   // up report.
   EXPECT_EQ(first.substr(0, 18), "[down 0,120 125,1]");
   EXPECT_EQ(first.find("[up"), std::string::npos) << "without lockMouse the release outside is not seen";

   eval("Area.lockMouse = true;");
   GuiTestClock::virtualMs += 1000; // not a double click
   moveMouse(120, 125);
   // Throws away the reports of moving back in, so the last check starts from an empty $seen.
   seen();
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(300, 300);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   // Under the lock the area is still told that the mouse left, and then gets the release with its
   // canvas point outside the area.
   EXPECT_EQ(seen(), "[down 0,120 125,1][leave][up 300 300]");
}
