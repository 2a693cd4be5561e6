// Action maps: key descriptions parsed and written back, bindings, event routing with the table of pressed bindings, value transforms and the input-map script.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/gameDirectoryTest.h"
#include "console/objects/simSet.h"
#include "sim/actionMap.h"
#include "support/capturedOutput.h"

namespace
{
   // Drives action maps from both ends: script text creates, binds, queries, saves and pops maps,
   // while hand-built input events are sent through the global map and then the active ones. The
   // bound script functions append name and value to one script variable, so a test posts events
   // and compares the collected text, which shows the order and the transformed values together.
   // The table of pressed bindings outlives a single event and even a map, so it has to be emptied
   // between tests. Results of script queries come back as strings, which is why truth is compared
   // with "1" and "0".
   class ActionMapTest : public ScriptGameDirectoryTest
   {
   protected:
      void SetUp() override
      {
         // The base class goes first, since the script run below needs its console. The global map
         // must be there before a test's script names GlobalActionMap.
         ScriptGameDirectoryTest::SetUp();
         ActionMap::createGlobalMap();
         // Every binding's function logs its name and value.
         run("function log(%name, %value) { $calls = $calls @ %name @ \"=\" @ %value @ \" \"; }"
             "function fire(%v) { log(fire, %v); }"
             "function jump(%v) { log(jump, %v); }"
             "function look(%v) { log(look, %v); }"
             "function onGlobal(%v) { log(global, %v); }");
      }

      void TearDown() override
      {
         // Some tests leave a key down, such as B after the repeated push or Q under anykey.
         // Without this their entries would still be waiting when the next test sends a release.
         ActionMap::clearBreakTable();
         ScriptGameDirectoryTest::TearDown();
      }

      // Returns what the script's own return statement yields, as text. The file name given is the
      // one the evaluated text runs under.
      static std::string run(const std::string& text) { return Con::evaluate(text.c_str(), false, "scripts/test.cs"); }

      /// The calls the bindings made since the last look.
      static std::string calls()
      {
         // The text is copied into a std::string before the variable is emptied, so the result
         // does not depend on the variable's storage. Emptying it makes each expectation cover
         // only the events since the previous look.
         std::string text = Con::getVariable("$calls");
         Con::setVariable("$calls", "");
         return text;
      }

      /// What the program does with an input event: the global map, then the others.
      static bool post(U16 deviceType, U8 action, U16 objType, U16 objInst, F32 value, U8 modifier = 0, U32 inst = 0)
      {
         // For keys and buttons objType gives the kind and objInst the code.
         InputEvent event;
         event.deviceType = deviceType;
         event.deviceInst = inst;
         event.action = action;
         event.objType = objType;
         event.objInst = objInst;
         event.fValue = value;
         event.modifier = modifier;
         // The short circuit matters: an event the global map handles is not offered to the other
         // maps, and the result is true if either side took it.
         return ActionMap::handleEventGlobal(&event) || ActionMap::handleEvent(&event);
      }
      static bool press(U16 key, U8 modifier = 0)
      {
         return post(KeyboardDeviceType, InputActionMake, InputObjKey, key, 1.0f, modifier);
      }
      // The modifier defaults to none even when the press had one, so a release has to be matched
      // to its press by the key and not by looking the modifiers up again.
      static bool release(U16 key, U8 modifier = 0)
      {
         return post(KeyboardDeviceType, InputActionBreak, InputObjKey, key, 0.0f, modifier);
      }
      static bool move(U16 deviceType, U16 axis, F32 value)
      {
         // An axis event carries the axis itself in objType and leaves objInst at 0, the reverse
         // of a key, whose code sits in objInst.
         return post(deviceType, InputActionMove, axis, 0, value);
      }
   };

   struct KeyCase
   {
      const char* text;
      // Each modifier takes a pair of bits, as the rows show: shift 0x03, ctrl 0x0C, alt or cmd
      // 0x30, opt 0xC0. So "ctrl-opt x" gives 0x0C + 0xC0 = 0xCC.
      U8 flags;
      // The rows expect 10 for keys, 2 for buttons and 3 for axes and point-of-view directions.
      U8 type;
      U16 code;
      // The normal form, which may differ from the text parsed: lower case, modifiers in the order
      // shift, ctrl, alt, one name for synonyms ("enter" comes back as "return") and unknown
      // modifier words dropped.
      const char* writtenBack;
   };
}

TEST_F(ActionMapTest, KeyDescriptionsParseAndWriteBack)
{
   // Without a keyboard layout (no window), characters fall back to letters and digits.
   const KeyCase cases[] = {
      { "a", 0, 10, KEY_A, "a" },
      { "Z", 0, 10, KEY_Z, "z" },
      { "5", 0, 10, KEY_5, "5" },
      { "ctrl a", 0x0C, 10, KEY_A, "ctrl a" },
      { "CTRL-Shift A", 0x0F, 10, KEY_A, "shift-ctrl a" },
      { "shift-ctrl-alt f5", 0x3F, 10, KEY_F5, "shift-ctrl-alt f5" },
      { "bogus-ctrl q", 0x0C, 10, KEY_Q, "ctrl q" },
      { "cmd-opt x", 0xF0, 10, KEY_X, "x" }, // alt with opt has no modifier text
      { "ctrl-opt x", 0xCC, 10, KEY_X, "ctrl-opt x" },
      { "enter", 0, 10, KEY_RETURN, "return" },
      { "cmd", 0, 10, KEY_ALT, "alt" },
      { "ctrl", 0, 10, KEY_CONTROL, "ctrl" },
      { "space", 0, 10, KEY_SPACE, "space" },
      { "tilde", 0, 10, KEY_TILDE, "tilde" },
      { "numpad7", 0, 10, KEY_NUMPAD7, "numpad7" },
      { "numpadenter", 0, 10, KEY_NUMPADENTER, "numpadenter" },
      { "f1", 0, 10, KEY_F1, "f1" },
      { "F24", 0, 10, KEY_F24, "f24" },
      { "lessthan", 0, 10, KEY_OEM_102, "lessthan" },
      { "ropt", 0, 10, 146, "ropt" },
      { "button0", 0, 2, KEY_BUTTON0, "button0" },
      { "button31", 0, 2, KEY_BUTTON31, "button31" },
      { "xaxis", 0, 3, InputObjXAxis, "xaxis" },
      { "slider", 0, 3, InputObjSlider, "slider" },
      { "xpov", 0, 3, 516, "xpov" },
      { "rpov2", 0, 3, KEY_POV2_RIGHT, "rpov2" },
      { "anykey", 0, 10, ActionMap::AnyKeyCode, "anykey" },
   };
   for (const KeyCase& c : cases)
   {
      // The flags start with every bit set, so a parser that only adds its modifier bits, or
      // leaves them alone for a plain key, fails on rows that expect 0.
      EventDescriptor descriptor{ 0xFF, 0, 0 };
      ASSERT_TRUE(ActionMap::createEventDescriptor(c.text, &descriptor)) << c.text;
      EXPECT_EQ(descriptor.flags, c.flags) << c.text;
      EXPECT_EQ(descriptor.eventType, c.type) << c.text;
      EXPECT_EQ(descriptor.eventCode, c.code) << c.text;
      char key[64];
      ASSERT_TRUE(ActionMap::getKeyString(descriptor.eventCode, key, sizeof(key))) << c.text;
      // The two strings are joined with nothing between them, so the modifier text has to bring
      // its own trailing space and be empty when there are no flags.
      EXPECT_EQ(std::string(ActionMap::getModifierString(descriptor.flags)) + key, c.writtenBack) << c.text;
   }

   // Several of these sit just past an accepted range: f0 and f25 around f1 to f24, button32 after
   // button31, numpad10 after the single digits. "ctrl " with nothing after the space is refused
   // although "ctrl" alone names a key.
   const char* refused[] = { "",         "foo",   "f0", "f25",  "f01",         "button32",
                             "numpad10", "ctrl ", "~",  "\x7f", "doublequote", "grave" };
   for (const char* text : refused)
   {
      // The 7s are markers: a refused description must leave the event type as the caller had it.
      EventDescriptor descriptor{ 0xFF, 7, 7 };
      EXPECT_FALSE(ActionMap::createEventDescriptor(text, &descriptor)) << text;
      EXPECT_EQ(descriptor.eventType, 7) << text;
   }

   CapturedOutput output;
   char key[64];
   EXPECT_FALSE(ActionMap::getKeyString(400, key, sizeof(key)));
   EXPECT_TRUE(output.contains("ActionMap::getKeyString: no string for action 400"));
}

TEST_F(ActionMapTest, DeviceNamesParseAndWriteBack)
{
   struct DeviceCase
   {
      const char* text;
      U32 type;
      U32 inst;
      const char* writtenBack;
   };
   // A missing number means instance 0, and so does a negative one. Writing back is uneven:
   // keyboard 0 has no digit, while mouse and joystick 0 do.
   const DeviceCase cases[] = {
      { "keyboard", 2, 0, "keyboard" }, { "keyboard1", 2, 1, "keyboard1" }, { "mouse", 1, 0, "mouse0" },
      { "Mouse1", 1, 1, "mouse1" },     { "JOYSTICK3", 3, 3, "joystick3" }, { "joystick-2", 3, 0, "joystick0" },
   };
   for (const DeviceCase& c : cases)
   {
      // The instance starts at 99, so a name without a number passes only if the parser really
      // stores 0.
      U32 type = 0, inst = 99;
      ASSERT_TRUE(ActionMap::getDeviceTypeAndInstance(c.text, type, inst)) << c.text;
      EXPECT_EQ(type, c.type) << c.text;
      EXPECT_EQ(inst, c.inst) << c.text;
      char name[32];
      ASSERT_TRUE(ActionMap::getDeviceName(type, inst, name, sizeof(name)));
      EXPECT_STREQ(name, c.writtenBack);
   }
   U32 type = 0, inst = 0;
   EXPECT_FALSE(ActionMap::getDeviceTypeAndInstance("gamepad", type, inst));
   CapturedOutput output;
   char name[32];
   EXPECT_FALSE(ActionMap::getDeviceName(7, 2, name, sizeof(name)));
   EXPECT_TRUE(output.contains("ActionMap::getDeviceName: unknown device type specified, 7 (inst: 2)"));
}

TEST_F(ActionMapTest, BindBindCmdAndUnbind)
{
   run("new ActionMap(moveMap);");
   ActionMap* map = nullptr;
   ASSERT_TRUE(Sim::findObject("moveMap", map));
   // No script put the map there: creating it is enough to place it in the group.
   EXPECT_EQ(map->getGroup(), Sim::getActionMapGroup());

   EXPECT_EQ(run("return moveMap.bind(keyboard, \"ctrl a\", fire);"), "1");
   EXPECT_EQ(run("return moveMap.getCommand(keyboard, \"ctrl a\");"), "fire");
   // A second bind of the description replaces function and flags in place.
   EXPECT_EQ(run("return moveMap.bind(keyboard, \"ctrl a\", I, jump);"), "1");
   EXPECT_EQ(run("return moveMap.getCommand(keyboard, \"ctrl a\");"), "jump");
   EXPECT_EQ(run("return moveMap.isInverted(keyboard, \"ctrl a\");"), "1");
   // Both binds named the same device and description, so there is one device map with one node. A
   // second node would mean the rebind had added instead of replaced.
   ASSERT_EQ(map->getDeviceMaps().size(), 1u);
   EXPECT_EQ(map->getDeviceMaps()[0]->nodeMap.size(), 1u);

   EXPECT_EQ(run("return moveMap.bindCmd(keyboard, space, \"echo(\\\"down\\\");\", \"\");"), "1");
   // The press and release commands come back joined by a tab, which stays even when the release
   // command is empty.
   EXPECT_EQ(run("return moveMap.getCommand(keyboard, space);"), "echo(\"down\");\t");
   EXPECT_EQ(run("return moveMap.bind(mouse, button0, jump);"), "1");
   // The function name is matched without regard to case. Each binding gives a device and an
   // action, all separated by tabs, so two bindings make four fields.
   EXPECT_EQ(run("return moveMap.getBinding(JUMP);"), "keyboard\tctrl a\tmouse0\tbutton0");
   // The rebind to jump replaced the only binding of fire, so nothing is left to find.
   EXPECT_EQ(run("return moveMap.getBinding(fire);"), "");

   EXPECT_EQ(run("return moveMap.unbind(keyboard, \"ctrl a\");"), "1");
   EXPECT_EQ(run("return moveMap.unbind(keyboard, \"ctrl a\");"), "1"); // nothing bound: still true
   EXPECT_EQ(run("return moveMap.unbind(gamepad, a);"), "0");
   EXPECT_EQ(run("return moveMap.getBinding(jump);"), "mouse0\tbutton0");

   CapturedOutput output;
   EXPECT_EQ(run("return moveMap.getCommand(keyboard, \"ctrl a\");"), "");
   EXPECT_TRUE(output.contains("The input event specified by keyboard ctrl a is not in this action map!"));
   // An unbound key reports the neutral scale 1, so a script can multiply by the answer without
   // first asking whether a binding exists.
   EXPECT_EQ(run("return moveMap.getScale(keyboard, q);"), "1");
   EXPECT_EQ(run("return moveMap.bind(gamepad, a, fire);"), "0");
   EXPECT_TRUE(output.contains("processBind: unknown device: gamepad"));
   EXPECT_EQ(run("return moveMap.bind(keyboard, nokey, fire);"), "0");
   EXPECT_TRUE(output.contains("Could not create a description for binding: nokey"));
   EXPECT_EQ(run("return moveMap.bindCmd(gamepad, a, \"\", \"\");"), "0");
   EXPECT_TRUE(output.contains("processBindCmd: unknown device: gamepad"));
   // A scale letter without its value, and a value left over.
   EXPECT_EQ(run("return moveMap.bind(keyboard, a, S, fire);"), "0");
   EXPECT_TRUE(output.contains("Improperly specified bind for key: S"));
   EXPECT_EQ(run("return moveMap.bind(keyboard, a, I, 2, fire);"), "0");
   EXPECT_TRUE(output.contains("Improperly specified bind for key: I"));
}

TEST_F(ActionMapTest, GlobalMapTakesEventsBeforeOthersAndTheLastPushedComesFirst)
{
   // Key a is bound both globally and in the first map, and b in both pushed maps, so each key
   // shows one rule of precedence.
   run("GlobalActionMap.bind(keyboard, a, onGlobal);"
       "new ActionMap(first); first.bind(keyboard, a, fire); first.bind(keyboard, b, fire); first.push();"
       "new ActionMap(second); second.bind(keyboard, b, jump); second.push();");
   EXPECT_TRUE(press(KEY_A));
   EXPECT_TRUE(release(KEY_A));
   // The first map also binds a, yet fire is not called: the global map has used up both the press
   // and the release.
   EXPECT_EQ(calls(), "global=1 global=0 ");

   EXPECT_TRUE(press(KEY_B));
   EXPECT_TRUE(release(KEY_B));
   EXPECT_EQ(calls(), "jump=1 jump=0 ");

   run("second.pop();");
   EXPECT_TRUE(press(KEY_B));
   EXPECT_TRUE(release(KEY_B));
   EXPECT_EQ(calls(), "fire=1 fire=0 ");

   // Pushing again makes a map the top one, once.
   run("first.push(); second.push(); first.push();");
   // The three are the global map, first and second. The repeated push moved first to the top
   // without listing it twice.
   EXPECT_EQ(Sim::getActiveActionMapSet()->size(), 3u);
   EXPECT_TRUE(press(KEY_B));
   EXPECT_EQ(calls(), "fire=1 ");
   EXPECT_FALSE(press(KEY_C));
   // The press found no binding and so recorded nothing for the release to find.
   EXPECT_FALSE(release(KEY_C));

   // With every map popped, nothing is handled.
   run("first.pop(); second.pop(); GlobalActionMap.pop();");
   EXPECT_FALSE(press(KEY_A));
   EXPECT_EQ(calls(), "");
}

TEST_F(ActionMapTest, ReleaseReachesItsBindingAfterPopAndDeletion)
{
   run("new ActionMap(moveMap); moveMap.bind(keyboard, a, I, fire); moveMap.bind(keyboard, b, R, jump);"
       "moveMap.bindCmd(keyboard, c, \"log(make, 1);\", \"log(break, 0);\"); moveMap.push();");
   EXPECT_TRUE(press(KEY_A));
   EXPECT_TRUE(press(KEY_B));
   EXPECT_TRUE(press(KEY_C));
   // The press value 1 reaches fire inverted as 1 - 1 = 0, and jump ranged as 1 x 2 - 1 = 1. The
   // commands of c run as written and get no value.
   EXPECT_EQ(calls(), "fire=0 jump=1 make=1 ");

   run("moveMap.pop();");
   // The map is no longer active, so only the record made at the press can lead this release to
   // fire, with its inversion still applied: 1 - 0 = 1.
   EXPECT_TRUE(release(KEY_A));
   EXPECT_EQ(calls(), "fire=1 ");
   run("moveMap.delete();");
   // Now the map object itself is gone. The record must therefore hold what the release needs on
   // its own, for a function (0 x 2 - 1 = -1) as well as for a command.
   EXPECT_TRUE(release(KEY_B));
   EXPECT_TRUE(release(KEY_C));
   EXPECT_EQ(calls(), "jump=-1 break=0 ");
   // Each press is released once.
   EXPECT_FALSE(release(KEY_A));
   EXPECT_EQ(calls(), "");
}

TEST_F(ActionMapTest, BindingThatDeletesItsMapOnPress)
{
   // The press command destroys the map while its event is still being handled, so the handler
   // must not rely on the map or its node once the command has run.
   run("new ActionMap(moveMap); moveMap.bindCmd(keyboard, a, \"moveMap.delete();\", \"log(gone, 0);\");"
       "moveMap.push();");
   EXPECT_TRUE(press(KEY_A));
   EXPECT_EQ(Sim::findObject("moveMap"), nullptr);
   // The release command belonged to the deleted map and still has to run.
   EXPECT_TRUE(release(KEY_A));
   EXPECT_EQ(calls(), "gone=0 ");
}

TEST_F(ActionMapTest, ModifiersAreCompletedAndFallBackToThePlainBinding)
{
   run("new ActionMap(moveMap); moveMap.bind(keyboard, \"ctrl a\", fire); moveMap.bind(keyboard, a, jump);"
       "moveMap.bind(keyboard, anykey, look); moveMap.push();");
   // Only the left ctrl is held, while "ctrl a" is stored with both ctrl bits (0x0C). The held
   // side has to be widened to both before the two can match.
   EXPECT_TRUE(press(KEY_A, ModLeftCtrl));
   EXPECT_TRUE(release(KEY_A));
   // No "shift-ctrl a": the plain binding takes it.
   EXPECT_TRUE(press(KEY_A, ModLeftCtrl | ModRightShift));
   EXPECT_TRUE(release(KEY_A));
   EXPECT_EQ(calls(), "fire=1 fire=0 jump=1 jump=0 ");

   // Q has no binding of its own, so anykey takes it. In the presses above, the bindings of a went
   // before anykey.
   EXPECT_TRUE(press(KEY_Q));
   EXPECT_FALSE(press(KEY_LEFT)); // anykey covers codes 33 to 126 only
   EXPECT_EQ(calls(), "look=1 ");
}

TEST_F(ActionMapTest, ValueTransforms)
{
   // After the flag letters come the dead zone and then the scale, whatever the order of the
   // letters: SDI is followed by "-10 10" and then 2.
   run("new ActionMap(moveMap); moveMap.push();"
       "moveMap.bind(joystick, xaxis, DI, \"-0.1 0.1\", look);"
       "moveMap.bind(mouse, xaxis, SDI, \"-10 10\", 2, look);"
       "moveMap.bind(joystick, yaxis, SD, \"-0.5 0.5\", 4, look);"
       "moveMap.bind(keyboard, x, RDI, \"-2 -0.5\", fire);"
       "moveMap.bind(keyboard, y, S, 3, fire);"
       "moveMap.bind(joystick, zaxis, \"\");");
   EXPECT_EQ(run("return moveMap.getDeadZone(joystick, xaxis);"), "-0.1 0.1");
   EXPECT_EQ(run("return moveMap.getDeadZone(keyboard, y);"), "0 0");
   EXPECT_EQ(run("return moveMap.getScale(mouse, xaxis);"), "2");
   EXPECT_EQ(run("return moveMap.getScale(joystick, xaxis);"), "1");

   // Joystick: inverted, then the dead zone.
   EXPECT_TRUE(move(JoystickDeviceType, InputObjXAxis, 0.05f));
   // The value becomes 0.5, outside -0.1 to 0.1, and is passed on whole: the dead zone only zeroes
   // what lies within it and does not rescale the rest.
   EXPECT_TRUE(move(JoystickDeviceType, InputObjXAxis, -0.5f));
   // Mouse: inverted and scaled, never a dead zone.
   EXPECT_TRUE(move(MouseDeviceType, InputObjXAxis, 3.0f));
   // Scaled before the dead zone: 0.1 x 4 falls inside it, 0.2 x 4 does not.
   EXPECT_TRUE(move(JoystickDeviceType, InputObjYAxis, 0.1f));
   EXPECT_TRUE(move(JoystickDeviceType, InputObjYAxis, 0.2f));
   // The third value is the mouse's: 3 inverted and doubled is -6, which lies within its -10 to 10
   // zone and still arrives unchanged.
   EXPECT_EQ(calls(), "look=0 look=0.5 look=-6 look=0 look=0.8 ");

   // Ranged and inverted: press -1 (in the dead zone: 0), release 1; scaled press 3, release 0.
   EXPECT_TRUE(press(KEY_X));
   EXPECT_TRUE(release(KEY_X));
   EXPECT_TRUE(press(KEY_Y));
   EXPECT_TRUE(release(KEY_Y));
   EXPECT_EQ(calls(), "fire=0 fire=1 fire=3 fire=0 ");

   // An axis bound to no function is handled without a call; an unbound one is not handled.
   EXPECT_TRUE(move(JoystickDeviceType, InputObjZAxis, 1.0f));
   EXPECT_FALSE(move(JoystickDeviceType, InputObjRXAxis, 1.0f));
   EXPECT_EQ(calls(), "");
}

TEST_F(ActionMapTest, SavedInputMapRecreatesTheMap)
{
   // The bindings cover what the writer has to carry over: two modifiers, anykey, flags with
   // values, device numbers, nested quotes and a newline, an empty press command, and a comment
   // mark inside a command.
   run("new ActionMap(moveMap);"
       "moveMap.bind(keyboard, \"shift-ctrl f5\", fire);"
       "moveMap.bind(keyboard, anykey, look);"
       "moveMap.bind(mouse, xaxis, SDI, \"-0.25 0.5\", 1.5, look);"
       "moveMap.bind(joystick1, button3, R, jump);"
       "moveMap.bind(keyboard99, f6, jump);"
       "moveMap.bindCmd(keyboard, \"alt q\", \"echo(\\\"a \\\\\\\"quoted\\\\\\\" word\\\");\\n\", \"\");"
       "moveMap.bindCmd(keyboard, tab, \"\", \"$x = 1; // ;\");");
   struct Query
   {
      const char* device;
      const char* action;
   };
   // The last two ask for f6 on keyboard99, where it is bound, and on the plain keyboard, where it
   // is not. If the file lost the device number, both answers would change.
   const Query queries[] = { { "keyboard", "shift-ctrl f5" }, { "keyboard", "anykey" }, { "mouse0", "xaxis" },
                             { "joystick1", "button3" },      { "keyboard", "alt q" },  { "keyboard", "tab" },
                             { "keyboard99", "f6" },          { "keyboard", "f6" } };
   // Everything the queries tell of a binding.
   auto describe = [](const Query& q)
   {
      // The action is quoted because descriptions such as "alt q" contain a space.
      const std::string args = std::string("(") + q.device + ", \"" + q.action + "\")";
      return run("return moveMap.getCommand" + args + " @ \"|\" @ moveMap.getDeadZone" + args +
                 " @ \"|\" @ moveMap.getScale" + args + " @ \"|\" @ moveMap.isInverted" + args + ";");
   };
   // The answers are taken before saving, from the original map, so the comparison after exec does
   // not depend on the deleted object.
   std::vector<std::string> before;
   for (const Query& q : queries)
      before.push_back(describe(q));

   EXPECT_EQ(run("moveMap.save(\"prefs/bind.cs\"); return isFile(\"prefs/bind.cs\");"), "1");
   const std::string text = readFile("prefs/bind.cs");
   // A backward search limited to position 0 can match only at the start, so this checks that the
   // file begins with the header and the lines that replace the old map.
   EXPECT_EQ(
      text.rfind("// Kavrel Input Map File\nif (isObject(moveMap)) moveMap.delete();\nnew ActionMap(moveMap);\n", 0),
      0u)
      << text;
   EXPECT_NE(text.find("moveMap.bind(mouse0, \"xaxis\", SDI, \"-0.25 0.5\", 1.5, look);\n"), std::string::npos) << text;
   EXPECT_NE(text.find("moveMap.bind(keyboard99, \"f6\", jump);\n"), std::string::npos) << text;

   // The new map has a binding the file does not contain, which would survive if exec merely added
   // to an existing map of that name.
   run("moveMap.delete(); new ActionMap(moveMap); moveMap.bind(keyboard, z, fire);");
   run("exec(\"prefs/bind.cs\");");
   for (U32 i = 0; i < std::size(queries); i++)
      EXPECT_EQ(describe(queries[i]), before[i]) << queries[i].device << " " << queries[i].action;
   // The old map was deleted by the file: its binding is gone.
   EXPECT_EQ(run("return moveMap.getBinding(fire);"), "keyboard\tshift-ctrl f5");

   // Appending adds a second map without a header.
   run("new ActionMap(otherMap); otherMap.bind(keyboard, w, jump); otherMap.save(\"prefs/bind.cs\", true);");
   const std::string appended = readFile("prefs/bind.cs");
   // The earlier contents must still stand unchanged at the front, and what follows them is
   // compared exactly.
   EXPECT_EQ(appended.rfind(text, 0), 0u);
   EXPECT_EQ(
      appended.substr(text.size()),
      "if (isObject(otherMap)) otherMap.delete();\nnew ActionMap(otherMap);\notherMap.bind(keyboard, \"w\", jump);\n");

   // Without a file name the bindings are listed.
   CapturedOutput output;
   run("otherMap.save();");
   EXPECT_TRUE(output.contains("otherMap.bind(keyboard, \"w\", jump);"));
}

TEST_F(ActionMapTest, WriterRefusesNamesThatAreNotIdentifiersAndPathsOutsideTheGame)
{
   CapturedOutput output;
   // The map's name is written into the script as a bare word, so this one would end the statement
   // and add another that runs when the file is executed.
   run("%map = new ActionMap(\"evil\\\");quit();//\"); %map.bind(keyboard, a, fire); %map.save(\"prefs/evil.cs\");");
   EXPECT_TRUE(output.contains("ActionMap::save - the map's name 'evil\");quit();//' is not an identifier; the input "
                               "map is not written."))
      << output.all();
   // A refusal must not leave a file behind, not even an empty or partly written one.
   EXPECT_FALSE(exists("prefs/evil.cs"));

   // Here the map's name is fine and its first binding could be written. The second binding alone
   // has to stop the whole file.
   run("new ActionMap(moveMap); moveMap.bind(keyboard, a, fire); moveMap.bind(keyboard, b, \"fire);quit(\");"
       "moveMap.save(\"prefs/evil.cs\");");
   EXPECT_TRUE(output.contains("ActionMap::save - the function name 'fire);quit(' is not an identifier; the input map "
                               "is not written."));
   EXPECT_FALSE(exists("prefs/evil.cs"));

   // Reserved words read back as something else: "true" is the number 1, an object's id.
   run("moveMap.unbind(keyboard, b); moveMap.bind(keyboard, b, \"true\"); moveMap.save(\"prefs/evil.cs\");");
   EXPECT_TRUE(output.contains("ActionMap::save - the function name 'true' is not an identifier; the input map is "
                               "not written."));
   EXPECT_FALSE(exists("prefs/evil.cs"));
   run("%map = new ActionMap(\"true\"); %map.bind(keyboard, a, fire); %map.save(\"prefs/evil.cs\"); %map.delete();");
   EXPECT_TRUE(output.contains("ActionMap::save - the map's name 'true' is not an identifier; the input map is not "
                               "written."));
   EXPECT_FALSE(exists("prefs/evil.cs"));

   // Removing the binding to "true" leaves only valid names, so the path is the one thing left
   // that can stop the save.
   run("moveMap.unbind(keyboard, b); moveMap.save(\"../outside.cs\");");
   EXPECT_TRUE(output.contains("Unable to open file '../outside.cs' for writing."));
   EXPECT_FALSE(exists("../outside.cs"));
}
