// The text label: the bound variable, maxLength at wake, the 1024-byte cut, auto-sizing and text ids.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiTextCtrl.h"

namespace
{
   const char* const LabelScreen = R"(
      new GuiControlProfile(GuiTextProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
   )";
}

TEST_F(GuiTest, LabelFollowsItsVariable)
{
   eval(LabelScreen);
   eval(R"($greeting = "Hello"; new GuiTextCtrl(Label) { text = "before"; variable = "$greeting"; };)");
   GuiTextCtrl* label = find<GuiTextCtrl>("Label");
   EXPECT_STREQ(label->getText(), "before");
   eval("Screen.addGuiControl(Label);");
   EXPECT_STREQ(label->getText(), "Hello");

   // The same letters in another case are the same text; an empty variable leaves the text.
   eval("$greeting = \"hello\";");
   gCanvas->preRender();
   EXPECT_STREQ(label->getText(), "Hello");
   eval("$greeting = \"\";");
   gCanvas->preRender();
   EXPECT_STREQ(label->getText(), "Hello");
   eval("$greeting = \"Goodbye\";");
   gCanvas->preRender();
   EXPECT_EQ(eval("return Label.getValue();"), "Goodbye");
   // Setting the text writes the variable.
   eval("Label.setText(\"Again\");");
   EXPECT_EQ(eval("return $greeting;"), "Again");
   EXPECT_EQ(eval("return Label.text;"), "Again");
}

TEST_F(GuiTest, MaxLengthCutsTheVariableAtWake)
{
   eval(LabelScreen);
   eval(R"($long = "abcdefgh"; new GuiTextCtrl(Label) { variable = "$long"; maxLength = 5; };)");
   eval("Screen.addGuiControl(Label);");
   GuiTextCtrl* label = find<GuiTextCtrl>("Label");
   EXPECT_STREQ(label->getText(), "abcde");
   // The cut text goes through setValue, which writes the variable back.
   EXPECT_EQ(eval("return $long;"), "abcde");
   // The per-frame follow is not cut: the eight letters again show whole from the next frame.
   eval(R"($long = "abcdefgh";)");
   gCanvas->preRender();
   EXPECT_STREQ(label->getText(), "abcdefgh");
}

TEST_F(GuiTest, LongTextIsCutAtACharacterBoundary)
{
   eval(LabelScreen);
   eval("new GuiTextCtrl(Label); Screen.addGuiControl(Label);");
   GuiTextCtrl* label = find<GuiTextCtrl>("Label");
   label->setText(std::string(2000, 'x').c_str());
   EXPECT_EQ(std::string(label->getText()), std::string(1024, 'x'));
   EXPECT_EQ(eval("return Label.getValue();").size(), 1024u);

   // A two-byte character across the limit is left out whole.
   const std::string text = std::string(1023, 'y') + "\xC3\xA9" + "z";
   label->setText(text.c_str());
   EXPECT_EQ(std::string(label->getText()), std::string(1023, 'y'));
}

TEST_F(GuiTest, AutoSizedLabelTakesItsTextsSize)
{
   eval(LabelScreen);
   eval(R"(
      new GuiControlProfile(SizingProfile) { fontType = "DejaVu Sans"; fontSize = 14;
         autoSizeWidth = true; autoSizeHeight = true; };
      new GuiTextCtrl(Label) { profile = SizingProfile; extent = "300 100"; };
      Screen.addGuiControl(Label);
      Label.setText("Sized");
   )");
   GuiControlProfile* profile = find<GuiControlProfile>("SizingProfile");
   ASSERT_FALSE(profile->mFont.isNull());
   const S32 width = S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>("Sized")));
   EXPECT_EQ(find<GuiTextCtrl>("Label")->getExtent(), Point2I(width, profile->mFont->getHeight() + 4));
}

TEST_F(GuiTest, TextIdsFromLanguageTables)
{
   eval(LabelScreen);
   eval("$noText = -1; $textTwo = 2; new GuiTextCtrl(Label) { text = \"kept\"; langTableMod = \"Menu\"; };"
        "Screen.addGuiControl(Label);");
   EXPECT_EQ(find<GuiTextCtrl>("Label")->setTextID("$noText"), -1);
   EXPECT_STREQ(find<GuiTextCtrl>("Label")->getText(), "kept");

   // "Menu" names whichever table $menuTable holds; each table gives its own name as string 2.
   eval("new SimObject(German); new SimObject(French); $menuTable = \"German\";");
   GuiHooks hooks;
   hooks.findLanguageTable = [](const char* name) -> SimObject*
   { return std::string(name) == "Menu" ? Sim::findObject(Con::getVariable("$menuTable")) : nullptr; };
   hooks.getLanguageString = [](SimObject* table, S32 id) -> const char*
   { return id == 2 ? table->getName() : nullptr; };
   Gui::setHooks(hooks);
   eval("Label.setTextID(\"$textTwo\");");
   EXPECT_STREQ(find<GuiTextCtrl>("Label")->getText(), "German");
   // An id the table does not hold changes nothing.
   eval("$textNine = 9; Label.setTextID(\"$textNine\");");
   EXPECT_STREQ(find<GuiTextCtrl>("Label")->getText(), "German");

   // The table found is kept until the control wakes again.
   eval("$menuTable = \"French\"; Label.setTextID(\"$textTwo\");");
   EXPECT_STREQ(find<GuiTextCtrl>("Label")->getText(), "German");
   eval("GuiGroup.add(Label); Screen.addGuiControl(Label); Label.setTextID(\"$textTwo\");");
   EXPECT_STREQ(find<GuiTextCtrl>("Label")->getText(), "French");
}
