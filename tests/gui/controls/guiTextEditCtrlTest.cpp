// The text field: typing, selection, cursor keys in UTF-16 units, undo, history, validation, password fields, the mouse, and the numeric field.
#include "gui/guiTestSupport.h"

#include <cstdlib>
#include <string>

#include "console/objects/simBase.h"
#include "core/unicode.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiHooks.h"
#include "platform/platformWindow.h"
#include "support/printedLines.h"

namespace
{
   // Screen starts empty because each test adds its own field later, through makeEdit or its own
   // script. NumbersProfile copies GuiTextEditProfile, so that profile has to be declared before
   // it, and the Denied datablock has to exist before makeEdit names it as deniedSound.
   const char* const EditScreen = R"(
      new GuiControlProfile(GuiTextEditProfile) { fontType = "DejaVu Sans"; fontSize = 14;
         canKeyFocus = true; modal = true; tab = true; };
      new GuiControlProfile(NumbersProfile : GuiTextEditProfile) { numbersOnly = true; };
      datablock AudioProfile(Denied) { preload = false; };
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
   )";

   // Each refused character is seen here as one played sound. The counter is a global that
   // outlives a test, so SetUp zeroes it; within a test it keeps adding up, even when the field is
   // deleted and made anew.
   U32 gDeniedCount = 0;
   // Takes the place of sound playback through the playSound hook. It ignores which sound was
   // asked for, so any other sound played through the hook would be counted as a refusal too.
   void countDeniedSound(SimObject*)
   {
      gDeniedCount++;
   }

   /// Logic tests run without GL; tests that need the drawn text's origin run on the GL context.
   template <class Base> class EditFixture : public Base
   {
   protected:
      void SetUp() override
      {
         // Base comes first because the hooks and the script below need the session it sets up.
         // Base is a template parameter, so its members are not found by plain name in this
         // template; that is why the fixture writes Base:: or GuiSession:: throughout.
         Base::SetUp();
         gDeniedCount = 0;
         GuiHooks hooks;
         hooks.playSound = countDeniedSound;
         Gui::setHooks(hooks);
         GuiSession::eval(EditScreen);
      }

      /// A focused field made from the script body of its fields.
      GuiTextEditCtrl* makeEdit(const std::string& fields, const char* className = "GuiTextEditCtrl")
      {
         // The caller's fields go last in the script body, after the default position, extent and
         // sound. Each field is named Edit, and text(), cursor() and the scripts look it up by
         // that name, so a test that wants a second one deletes the first beforehand.
         GuiSession::eval(std::string("new ") + className +
                          "(Edit) { position = \"100 10\"; extent = \"200 20\"; deniedSound = Denied; " + fields +
                          " }; Screen.addGuiControl(Edit); Edit.makeFirstResponder(true);");
         // The check is not fatal: if the script made no field, the test is marked as failed but
         // carries on with a null pointer.
         GuiTextEditCtrl* edit = GuiSession::find<GuiTextEditCtrl>("Edit");
         EXPECT_NE(edit, nullptr);
         return edit;
      }

      static void type(const char* text)
      {
         // Decodes the UTF-8 text first, then sends one key event per UTF-16 unit. The euro sign,
         // three bytes long, is thus a single key press; sending the bytes one by one would put
         // three wrong characters in the field.
         StringBuffer units(reinterpret_cast<const UTF8*>(text));
         for (U32 i = 0; i < units.length(); i++)
            GuiSession::typeKey(KEY_A, 0, units.getChar(i)); // the key code of a character key does not matter
      }
      static std::string text() { return GuiSession::eval("return Edit.getText();"); }
      // The position is counted in UTF-16 units, not bytes. std::stoi throws if the script returns
      // no number, so a missing Edit ends the test here instead of reading as position 0.
      static S32 cursor() { return std::stoi(GuiSession::eval("return Edit.getCursorPos();")); }
      static void typeKey(U16 keyCode, U8 modifier = 0, U16 ascii = 0)
      {
         GuiSession::typeKey(keyCode, modifier, ascii);
      }
      static std::string eval(const std::string& script) { return GuiSession::eval(script); }
      template <class T> static T* find(const char* name) { return GuiSession::find<T>(name); }
   };
   typedef EditFixture<GuiTest> TextEditTest;
   typedef EditFixture<GuiPixelTest> TextEditDrawnTest;
}

TEST_F(TextEditTest, TypingAndCursorKeysCountUtf16Units)
{
   GuiTextEditCtrl* edit = makeEdit("");
   type("a\xC3\xA9\xE2\x82\xAC"); // a, e acute, euro sign: three units, six bytes
   EXPECT_EQ(text(), "a\xC3\xA9\xE2\x82\xAC");
   EXPECT_EQ(cursor(), 3);
   // Two steps left take the cursor from 3 to 1, so the x lands between a and e acute and the
   // cursor moves on to 2. Stepping by bytes would have stopped inside the euro sign.
   typeKey(KEY_LEFT);
   typeKey(KEY_LEFT);
   type("x");
   EXPECT_EQ(text(), "ax\xC3\xA9\xE2\x82\xAC");
   EXPECT_EQ(cursor(), 2);
   // Delete takes out the whole unit after the cursor, here the two-byte e acute, and leaves the
   // cursor at 2. Three units remain, which is why End gives 3 again.
   typeKey(KEY_DELETE);
   EXPECT_EQ(text(), "ax\xE2\x82\xAC");
   typeKey(KEY_HOME);
   EXPECT_EQ(cursor(), 0);
   typeKey(KEY_END);
   EXPECT_EQ(cursor(), 3);

   // setText replaces the edited text and leaves the cursor at its end, unit 3. The two calls
   // after it go past either end and are clamped to the range 0 to 3.
   eval("Edit.setText(\"b\xC3\xA9\xE2\x82\xAC\");");
   EXPECT_EQ(edit->getEditText().length(), 3u);
   EXPECT_EQ(cursor(), 3);
   eval("Edit.setCursorPos(99);");
   EXPECT_EQ(cursor(), 3);
   eval("Edit.setCursorPos(-4);");
   EXPECT_EQ(cursor(), 0);
   // The label field keeps what setText gave; typing changes only the edited text.
   type("z");
   EXPECT_EQ(eval("return Edit.text;"), "b\xC3\xA9\xE2\x82\xAC");
   EXPECT_EQ(eval("return Edit.getValue();"), "zb\xC3\xA9\xE2\x82\xAC");
}

TEST_F(TextEditTest, ShiftArrowsSelectAndTypingReplacesTheSelection)
{
   GuiTextEditCtrl* edit = makeEdit("");
   type("abc");
   // The selection keeps its fixed end at 3 while the cursor moves: to 1, giving 1 to 3, then back
   // to 2, giving 2 to 3. Typing Z therefore replaces only the c.
   typeKey(KEY_LEFT, ModLeftShift);
   typeKey(KEY_LEFT, ModLeftShift);
   EXPECT_EQ(edit->getSelStart(), 1);
   EXPECT_EQ(edit->getSelEnd(), 3);
   typeKey(KEY_RIGHT, ModLeftShift);
   EXPECT_EQ(edit->getSelStart(), 2);
   EXPECT_EQ(edit->getSelEnd(), 3);
   type("Z");
   EXPECT_EQ(text(), "abZ");
   // The cursor stands at 3 after the Z, so Home with the right Shift selects all three
   // characters, and one Backspace removes them together.
   typeKey(KEY_HOME, ModRightShift);
   EXPECT_EQ(edit->getSelStart(), 0);
   EXPECT_EQ(edit->getSelEnd(), 3);
   typeKey(KEY_BACKSPACE);
   EXPECT_EQ(text(), "");
}

TEST_F(TextEditTest, MaxLengthOverwriteAndNumbersOnly)
{
   makeEdit("maxLength = 5;");
   type("abcde");
   // The selected characters do not count as free room: the text is full at five, so the f is
   // refused although the selection it would replace is deleted.
   eval("Edit.selectAllText();");
   type("f");
   EXPECT_EQ(text(), "") << "the selection goes, the sixth character is refused";
   EXPECT_EQ(gDeniedCount, 1u);

   type("abcde");
   type("f");
   EXPECT_EQ(text(), "abcde");
   EXPECT_EQ(gDeniedCount, 2u);
   // Insert switches to overwrite mode. From 5 the cursor steps to 4 and X replaces the e, which a
   // full field accepts since the length stays at five; the refusal count stays at 2.
   typeKey(KEY_INSERT);
   typeKey(KEY_LEFT);
   type("X");
   EXPECT_EQ(text(), "abcdX");

   eval("Edit.delete();");
   // The new field starts in insert mode again, whatever the deleted one was set to. The count
   // goes on from 2, so the refused a makes it 3.
   makeEdit("profile = NumbersProfile;");
   type("-1a2");
   EXPECT_EQ(text(), "-12");
   EXPECT_EQ(gDeniedCount, 3u);
   typeKey(KEY_HOME);
   type("-");
   EXPECT_EQ(text(), "-12") << "a second minus at 0 in insert mode";
   EXPECT_EQ(gDeniedCount, 4u);
   // A minus is accepted at the start only, so one typed at the end of -12 is refused as well.
   typeKey(KEY_END);
   type("-");
   EXPECT_EQ(gDeniedCount, 5u);
   typeKey(KEY_INSERT);
   typeKey(KEY_HOME);
   type("-");
   EXPECT_EQ(text(), "-12") << "overwrite mode replaces the minus";
   EXPECT_EQ(gDeniedCount, 5u);
}

TEST_F(TextEditTest, UndoAndTheCommandAfterEveryChange)
{
   eval("$changes = 0; $bound = \"\";");
   makeEdit("command = \"$changes++; $who = $ThisControl;\"; variable = \"$bound\";");
   type("hello");
   EXPECT_EQ(eval("return $changes;"), "5");
   EXPECT_EQ(eval("return $bound;"), "hello");
   EXPECT_EQ(eval("return $who;"), eval("return Edit.getId();"));
   // Ctrl+U empties the field in one change, so the Command runs once more, after its five runs
   // for the five letters.
   typeKey(KEY_U, ModLeftCtrl);
   EXPECT_EQ(text(), "");
   EXPECT_EQ(eval("return $changes;"), "6");
   // There is one undo slot, and an undo swaps it with the current text: the first brings back
   // hello and stores the empty text, the second swaps them again.
   typeKey(KEY_Z, ModLeftCtrl);
   EXPECT_EQ(text(), "hello");
   typeKey(KEY_Z, ModLeftCtrl);
   EXPECT_EQ(text(), "") << "a second undo takes back the first";
   // Ctrl+A and Ctrl+E act as Home and End.
   eval("Edit.setText(\"abc\");");
   typeKey(KEY_A, ModLeftCtrl);
   EXPECT_EQ(cursor(), 0);
   typeKey(KEY_E, ModLeftCtrl);
   EXPECT_EQ(cursor(), 3);
}

TEST_F(TextEditTest, HistoryKeepsTheNewestLines)
{
   makeEdit("historySize = 3;");
   for (const char* line : { "one", "two", "three", "four" })
   {
      type(line);
      typeKey(KEY_RETURN);
      // Return leaves the line in the field, so it is cleared here before the next is typed.
      // Clearing by script adds no history entry.
      eval("Edit.setText(\"\");");
   }
   // Four lines were entered with room for three, so one is gone. Up walks from four to two and
   // stays there; Down walks back, and one step past the newest line gives an empty field.
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "four");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "three");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "two");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "two");
   typeKey(KEY_DOWN);
   typeKey(KEY_DOWN);
   EXPECT_EQ(text(), "four");
   typeKey(KEY_DOWN);
   EXPECT_EQ(text(), "");

   // The same line twice in a row is stored once.
   type("again");
   // The text is still there after the first Return, so the second enters the same line again. Had
   // it been stored twice, the second Up below would show again instead of four.
   typeKey(KEY_RETURN);
   typeKey(KEY_RETURN);
   eval("Edit.setText(\"\");");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "again");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "four");

   // Any history size is taken as it stands.
   eval("Edit.delete();");
   // Created before the field, so that it would catch anything printed while historySize is being
   // set.
   PrintedLines printed;
   makeEdit("historySize = 2000000000;");
   EXPECT_FALSE(printed.containsText("historySize"));
   EXPECT_EQ(eval("return Edit.historySize;"), "2000000000");
   type("kept");
   typeKey(KEY_RETURN);
   eval("Edit.setText(\"\");");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "kept");
}

TEST_F(TextEditTest, ReturnEscapeValidationAndTabCompletion)
{
   // The callbacks belong to the name Edit, so they can be defined before the field exists. The
   // handler appends its argument to $tab, which records the order of the calls as well as their
   // values.
   eval(R"(
      function Edit::onReturn(%this) { $returned = %this; }
      function Edit::onValidate(%this) { $validated++; }
      function Edit::onTabComplete(%this, %backwards) { $tab = $tab @ %backwards; }
      $validated = 0; $tab = "";
   )");
   // One Return runs both the altCommand and onReturn, and the keypad's Enter counts as Return.
   // With tabComplete set, Tab calls onTabComplete with 0 and Shift+Tab with 1, hence "01".
   makeEdit("altCommand = \"$alt = $ThisControl;\"; validate = \"$check = Edit.getText();\"; "
            "escapeCommand = \"$escaped = 1;\"; tabComplete = true;");
   type("abc");
   typeKey(KEY_NUMPADENTER);
   const std::string id = eval("return Edit.getId();");
   EXPECT_EQ(eval("return $alt;"), id);
   EXPECT_EQ(eval("return $returned;"), id);
   typeKey(KEY_ESCAPE);
   EXPECT_EQ(eval("return $escaped;"), "1");
   typeKey(KEY_TAB);
   typeKey(KEY_TAB, ModLeftShift);
   EXPECT_EQ(eval("return $tab;"), "01");

   eval("Edit.forceValidateText();");
   EXPECT_EQ(eval("return $check;"), "abc");
   eval("Screen.makeFirstResponder(true); new GuiTextEditCtrl(Other) { position = \"0 100\"; extent = \"50 20\"; };"
        "Screen.addGuiControl(Other); Other.makeFirstResponder(true);");
   // The count covers the whole test: Return, Escape, both Tabs, the forced validation and the
   // moves of focus together gave exactly one onValidate call.
   EXPECT_EQ(eval("return $validated;"), "1");
}

TEST_F(TextEditTest, PasswordFieldKeepsNoHistoryAndNoVariable)
{
   eval("$secret = \"\";");
   GuiTextEditCtrl* edit = makeEdit("password = true; historySize = 4; variable = \"$secret\";");
   type("hunter2");
   typeKey(KEY_RETURN);
   EXPECT_EQ(eval("return $secret;"), "") << "the password is not copied into a script variable";
   eval("Edit.setText(\"fromScript\");");
   EXPECT_EQ(eval("return $secret;"), "") << "nor is text a script puts in the field";
   eval("Edit.setText(\"\");");
   typeKey(KEY_UP);
   EXPECT_EQ(text(), "") << "no history to recall";
   type("pw");
   EXPECT_EQ(text(), "pw") << "the script that owns the field still reads it";
   EXPECT_EQ(eval("return Edit.getValue();"), "pw");
   EXPECT_TRUE(edit->isPassword());
   eval("Edit.selectAllText();");

   // The edited text persists across sleep and wake, in a password field too.
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), 1) << "one awake field keeps text input on";
   // Removing the field from Screen puts it to sleep but does not delete it, so its text,
   // selection and undo state can still be read.
   eval("Screen.remove(Edit);");
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), 0);
   EXPECT_EQ(text(), "pw");
   // The cast picks the base class's getText, which returns the label last given by setText, here
   // empty. The typed pw is held apart from it, as the edited text.
   EXPECT_STREQ(static_cast<GuiTextCtrl*>(edit)->getText(), "") << "the text the script set";
   // The selection and the cursor stay until a draw without the focus.
   EXPECT_EQ(edit->getSelStart(), 0);
   EXPECT_EQ(edit->getSelEnd(), 2);
   EXPECT_EQ(edit->getCursorPos(), 2);
   // Woken, it takes its Variable's text, as every text control does.
   eval("Screen.addGuiControl(Edit); Edit.makeFirstResponder(true);");
   // $secret was kept empty throughout, so waking replaces pw with the empty string.
   EXPECT_EQ(text(), "");
   // The undo slot holds the state taken before "w" was typed.
   typeKey(KEY_Z, ModLeftCtrl);
   EXPECT_EQ(text(), "p");
   EXPECT_EQ(edit->getCursorPos(), 1);
   type("x");
   EXPECT_EQ(text(), "px") << "the woken field is typed into as before";
   eval("Edit.delete();");
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), 0);

   // Without a Variable the typed password is there again after the wake.
   makeEdit("password = true;");
   type("pw");
   eval("Screen.remove(Edit); Screen.addGuiControl(Edit); Edit.makeFirstResponder(true);");
   EXPECT_EQ(text(), "pw");
   eval("Edit.delete();");
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), 0);
}

TEST_F(TextEditTest, PlainFieldKeepsItsTextAsleep)
{
   makeEdit("historySize = 4;");
   type("name");
   eval("Screen.remove(Edit); Screen.addGuiControl(Edit); Edit.makeFirstResponder(true);");
   EXPECT_EQ(text(), "name");
   typeKey(KEY_Z, ModLeftCtrl);
   EXPECT_EQ(text(), "nam") << "and its undo state";
}

TEST_F(TextEditDrawnTest, MouseMapsPointsToUnitsAndDragScrolls)
{
   GuiTextEditCtrl* edit = makeEdit("");
   eval("Edit.setText(\"abcdefghij\");");
   gCanvas->renderFrame(false, false); // places the text's origin
   // Presses beside the field (as a locked mouse delivers them) go to its ends.
   GuiEvent press;
   press.mouseClickCount = 1;
   // The field covers x 100 to 300, so 310 lies past its right end and 90 before its left. The
   // handlers are called directly because these points are outside the control.
   press.mousePoint.set(310, 15);
   edit->onMouseDown(press);
   edit->onMouseUp(press);
   EXPECT_EQ(cursor(), 10);
   press.mousePoint.set(90, 15);
   edit->onMouseDown(press);
   edit->onMouseUp(press);
   EXPECT_EQ(cursor(), 0);

   // From the middle, dragged left of the field and held there: one unit per frame.
   moveMouse(140, 15);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   const S32 start = cursor();
   // The two frames below each move the cursor one unit left; a start of 2 or less would let it
   // reach the beginning of the text.
   ASSERT_GT(start, 2);
   moveMouse(90, 15);
   edit->preRender();
   EXPECT_EQ(cursor(), start - 1);
   edit->preRender();
   EXPECT_EQ(cursor(), start - 2);
   // A further move outside the field does not shift the cursor by itself; only frames scroll. The
   // selection runs from the cursor back to where the press was made.
   moveMouse(89, 15);
   EXPECT_EQ(edit->getSelStart(), start - 2);
   EXPECT_EQ(edit->getSelEnd(), start);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   edit->preRender();
   EXPECT_EQ(cursor(), start - 2);

   // A password field maps clicks by the mask's width.
   eval("Edit.delete();");
   // The mask is wider than the letter i, and the assertion below makes sure of it. The click
   // falls in the middle of the fourth mask, so the cursor goes to 3; measured by the narrow
   // letters, the same point would lie further along.
   edit = makeEdit("password = true; passwordMask = \"#\";");
   eval("Edit.setText(\"iiiiiiii\");");
   gCanvas->renderFrame(false, false);
   GFont* font = find<GuiControlProfile>("GuiTextEditProfile")->mFont;
   const S32 maskWidth = font->getCharInfo('#').advance;
   ASSERT_GT(maskWidth, font->getCharInfo('i').advance);
   click(100 + 3 + maskWidth * 3 + maskWidth / 2, 15);
   EXPECT_EQ(cursor(), 3);
}

TEST_F(TextEditDrawnTest, NumericFieldStepsClampsAndFollowsADrag)
{
   // Frame moves the field down to a top of 290 + 10 = 300, which leaves room on the canvas to
   // drag well above it.
   eval("new GuiControl(Frame) { position = \"0 290\"; extent = \"640 190\"; }; Screen.addGuiControl(Frame);");
   eval("new GuiTextEditSliderCtrl(Edit) { position = \"100 10\"; extent = \"80 20\"; range = \"0 10\"; "
        "profile = GuiTextEditProfile; increment = 1; format = \"%3.2f\"; }; Frame.addGuiControl(Edit);");
   auto* slider = find<GuiTextEditSliderCtrl>("Edit");
   ASSERT_NE(slider, nullptr);
   eval("Edit.setText(20);");
   EXPECT_EQ(text(), "10.00");
   eval("Edit.setText(9.5);");
   EXPECT_EQ(text(), "9.50");
   // The upper arrow: right 14 pixels, upper half.
   moveMouse(175, 302);
   // The field covers x 100 to 180 and y 300 to 320, so 175, 302 is in the upper arrow. One
   // increment on 9.5 would give 10.5, which the range cuts to 10.
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_EQ(text(), "10.00");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));

   // A hostile format is not handed to printf.
   eval("Edit.format = \"%s%s%n\"; Edit.setText(3);");
   EXPECT_EQ(text(), "3.00");

   // Dragged 50 pixels above a field whose top is at 300: half a step per frame.
   eval("Edit.format = \"%1.0f\"; Edit.setText(5);");
   moveMouse(120, 305);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(120, 250);
   EXPECT_NEAR(slider->getStepRate(), 0.5f, 1e-5f);
   moveMouse(120, 250);
   // At half a step per frame, two frames make one increment of 1: the text is still 5 after the
   // first, 6 after the second and 7 after the fourth.
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(text(), "5");
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(text(), "6");
   gCanvas->renderFrame(false, false);
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(text(), "7");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(slider->getStepRate(), 0.0f);
}

TEST_F(TextEditDrawnTest, ClipboardCopyCutPasteAndThePasswordRefusal)
{
   makeEdit("maxLength = 8;");
   eval("Edit.setText(\"abcdef\");");
   typeKey(KEY_HOME);
   typeKey(KEY_RIGHT, ModLeftShift);
   typeKey(KEY_RIGHT, ModLeftShift);
   typeKey(KEY_X, ModLeftCtrl);
   EXPECT_EQ(text(), "cdef");
   EXPECT_STREQ(Platform::getClipboard(), "ab");
   typeKey(KEY_END);
   typeKey(KEY_V, ModLeftCtrl);
   EXPECT_EQ(text(), "cdefab");
   // The field holds six units of its eight, so two of the three pasted characters fit. The limit
   // counts units: in bytes, the result is ten long.
   Platform::setClipboard("\xC3\xA9\xC3\xA9\xC3\xA9");
   typeKey(KEY_HOME);
   typeKey(KEY_V, ModLeftCtrl);
   // The literal is split because a hex escape takes in every hex digit that follows; joined, the
   // c of cdefab would be read as part of \xA9.
   EXPECT_EQ(text(), "\xC3\xA9\xC3\xA9"
                     "cdefab")
      << "only the room left under maxLength";
   EXPECT_EQ(cursor(), 2);

   eval("Edit.delete();");
   makeEdit("password = true;");
   eval("Edit.setText(\"secret\"); Edit.selectAllText();");
   // Known text goes on the clipboard first, so that a copy or cut which did get through would
   // show. The cut must also leave the field's text alone.
   Platform::setClipboard("before");
   typeKey(KEY_C, ModLeftCtrl);
   typeKey(KEY_X, ModLeftCtrl);
   EXPECT_STREQ(Platform::getClipboard(), "before");
   EXPECT_EQ(text(), "secret");
}

TEST_F(TextEditDrawnTest, DrawnFieldsWithSelectionAndMask)
{
   // In a raw string the \x escapes reach the script as written, for its own parser to read. The
   // cursor is switched off to keep it out of the compared picture.
   eval(R"(
      new GuiControlProfile(FieldProfile : GuiTextEditProfile) { opaque = true; fillColor = "255 255 255 255";
         border = 1; borderColor = "0 0 0 255"; fillColorHL = "40 60 200 255"; fontColorHL = "255 255 255 255";
         fontColor = "0 0 0 255"; };
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "180 180 180 255"; };
      Screen.profile = BackProfile;
      new GuiTextEditCtrl(Edit) { profile = FieldProfile; position = "4 4"; extent = "120 20"; };
      new GuiTextEditCtrl(Secret) { profile = FieldProfile; position = "4 30"; extent = "120 20"; password = true; };
      Screen.addGuiControl(Edit); Screen.addGuiControl(Secret);
      Edit.setText("H\xC3\xA9llo w\xC3\xB6rld"); Secret.setText("secret");
      Edit.makeFirstResponder(true);
      Canvas.cursorOff();
   )");
   // Home and one Right put the cursor at 1; four steps with Shift then select units 1 to 5, the
   // rest of the first word, accented letter included.
   typeKey(KEY_HOME);
   typeKey(KEY_RIGHT);
   for (int i = 0; i < 4; i++)
      typeKey(KEY_RIGHT, ModLeftShift);
   // The compared area holds both fields with a 4 pixel margin: 4 + 120 + 4 is 128 wide, and the
   // lower field ends at 30 + 20, so 54 high.
   EXPECT_TRUE(canvasMatches("guiTextEditFields", 128, 54));
}

namespace
{
   /// The field on the display's own clipboard (an X server; the `guiClipboardX11` CTest runs it under
   /// Xvfb). Where no X display is at hand, or another video driver is chosen, it is skipped.
   class TextEditSystemClipboardTest : public TextEditTest
   {
   protected:
      static bool displayReady()
      {
         const char* display = std::getenv("DISPLAY");
         const char* driver = std::getenv("SDL_VIDEODRIVER");
         // The order of the tests matters: a null driver is caught before a std::string is built
         // from it. An unset or empty driver counts as ready, as does x11.
         return display && *display && (!driver || !*driver || std::string(driver) == "x11");
      }
      static void SetUpTestSuite()
      {
         if (displayReady())
            Platform::init();
      }
      static void TearDownTestSuite()
      {
         // Asks the same question as the set-up, so that shutdown runs only where init did; the
         // two variables must not change while the suite runs.
         if (displayReady())
            Platform::shutdown();
      }
   };
}

TEST_F(TextEditSystemClipboardTest, CopyAndPasteGoThroughTheDisplaysClipboard)
{
   if (!displayReady())
      GTEST_SKIP() << "No X display (run under xvfb-run); the system clipboard is not tested.";
   makeEdit("");
   eval("Edit.setText(\"copy \xC3\xA9t\xC3\xA9 here\");");
   typeKey(KEY_HOME);
   // Eight steps cover "copy " and the three-letter word after it: eight units, though ten bytes
   // in UTF-8.
   for (int i = 0; i < 8; i++)
      typeKey(KEY_RIGHT, ModLeftShift);
   typeKey(KEY_C, ModLeftCtrl);
   EXPECT_STREQ(Platform::getClipboard(), "copy \xC3\xA9t\xC3\xA9");
   EXPECT_EQ(text(), "copy \xC3\xA9t\xC3\xA9 here") << "copy leaves the text";

   typeKey(KEY_END);
   typeKey(KEY_V, ModLeftCtrl);
   EXPECT_EQ(text(), "copy \xC3\xA9t\xC3\xA9 herecopy \xC3\xA9t\xC3\xA9");

   // Text another program could have put there arrives by paste as well.
   ASSERT_TRUE(Platform::setClipboard("from X"));
   // With everything selected, the paste replaces the whole text instead of being added at the
   // cursor.
   eval("Edit.selectAllText();");
   typeKey(KEY_V, ModLeftCtrl);
   EXPECT_EQ(text(), "from X");
}
