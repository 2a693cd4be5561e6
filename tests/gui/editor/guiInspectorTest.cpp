// The inspector on real objects: groups from field groups, rows by console type, editing, refreshing, unknown and deleted targets.
#include "gui/editor/inspectorTestSupport.h"

#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiPopUpMenuCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspectorDynamicField.h"
#include "gui/editor/guiInspectorTypes.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"

TEST_F(InspectorTest, GroupsFollowTheClassFieldGroups)
{
   struct Case
   {
      const char* make;
      const char* groups;
   };
   const Case cases[] = {
      // Ungrouped fields make "General"; "Look" and "LOOK" are one group, holding both.
      { "return Thing;", "General, Look, Files, Dynamic Fields" },
      // Every field of a control lies in a group: no "General".
      { "return new GuiControl();", "Parent, ToolTip, I18N, Dynamic Fields" },
      // No field groups at all.
      { "return new GuiControlProfile();", "General, Dynamic Fields" },
   };
   for (const Case& c : cases)
   {
      SimObject* object = Sim::findObject(eval(c.make).c_str());
      ASSERT_TRUE(object) << c.make;
      inspector->inspectObject(object);
      EXPECT_EQ(groupCaptions(), c.groups) << c.make;
   }

   inspector->inspectObject(thing);
   GuiInspectorGroup* look = inspector->findGroup("look");
   ASSERT_TRUE(look);
   std::string names;
   for (U32 i = 0; i < look->getRowCount(); i++)
      names += std::string(i ? " " : "") + look->getRow(i)->rowName();
   EXPECT_EQ(names, "tint shine shown mode scale0 scale1 scale2");
   EXPECT_EQ(eval("return Insp.getInspectObject();"), idOf(thing));
   // The groups stack below each other in the sheet.
   EXPECT_EQ(inspector->getGroup(1)->getPosition().y,
             inspector->getGroup(0)->getPosition().y + inspector->getGroup(0)->getExtent().y + 1);
}

TEST_F(InspectorTest, RowsAreMadeByTheFieldsConsoleType)
{
   inspector->inspectObject(thing);
   struct Case
   {
      const char* field;
      const char* rowClass;
      const char* editorClass;
   };
   const Case cases[] = {
      { "count", "GuiInspectorField", "GuiTextEditCtrl" },
      { "tint", "GuiInspectorTypeColorI", "GuiTextEditCtrl" },
      { "shine", "GuiInspectorTypeColorF", "GuiTextEditCtrl" },
      { "shown", "GuiInspectorTypeCheckBox", "GuiCheckBoxCtrl" },
      { "mode", "GuiInspectorTypeEnum", "GuiPopUpMenuCtrl" },
      { "picture", "GuiInspectorTypeFileName", "GuiTextEditCtrl" },
      { "sound", "GuiInspectorDatablockField", "GuiPopUpMenuCtrl" },
      { "scale1", "GuiInspectorField", "GuiTextEditCtrl" },
   };
   for (const Case& c : cases)
   {
      GuiInspectorField* field = row(c.field);
      ASSERT_TRUE(field) << c.field;
      EXPECT_STREQ(field->getClassName(), c.rowClass) << c.field;
      ASSERT_TRUE(field->getEditor()) << c.field;
      EXPECT_STREQ(field->getEditor()->getClassName(), c.editorClass) << c.field;
   }
   // The file name and colour rows derive from the plain row, as the script sees the classes.
   for (const char* name : { "GuiInspectorTypeFileName", "GuiInspectorTypeColor" })
      EXPECT_EQ(AbstractClassRep::findClassRep(name)->getParentClass(),
                AbstractClassRep::findClassRep("GuiInspectorField"))
         << name;
   // Editors are named by their class and the target's id: the text boxes of one target share a name.
   EXPECT_EQ(std::string(row("count")->getEditor()->getName()), "IE_GuiTextEditCtrl_" + idOf(thing) + "_Field");
   EXPECT_EQ(std::string(row("scale1")->getEditor()->getName()), "IE_GuiTextEditCtrl_" + idOf(thing) + "_Field");
   EXPECT_EQ(std::string(row("shown")->getEditor()->getName()), "IE_GuiCheckBoxCtrl_" + idOf(thing) + "_Field");
   EXPECT_EQ(std::string(row("mode")->getEditor()->getName()), "IE_GuiPopUpMenuCtrl_" + idOf(thing) + "_Field");
   // Caption left of the divider at 35 %, editor right of it.
   GuiInspectorField* count = row("count");
   const S32 width = count->getExtent().x;
   EXPECT_EQ(count->getEditor()->getPosition().x, S32(35 * width / 100) + 1);
   EXPECT_EQ(count->getEditor()->getExtent().x, width - S32(35 * width / 100) - 5);
   EXPECT_EQ(std::string(row("scale2")->getCaption()), "scale2");
}

TEST_F(InspectorTest, TheDividerMakesRoomForTheWidestCaption)
{
   inspector->inspectObject(thing);
   const S32 width = row("count")->getExtent().x;
   const S32 usual = 35 * width / 100, widest = 60 * width / 100;
   // Short names keep the divider at 35 %.
   EXPECT_EQ(row("count")->divider(), usual);
   // A longer name (a dynamic field's, in its rename box right of the delete button) moves every
   // row's divider to make room for it, so that all rows keep one column.
   eval("Thing.mediumLengthName = 1; Insp.inspect(Thing);");
   GuiControlProfile* editProfile = find<GuiControlProfile>("GuiInspectorTextEditProfile");
   const S32 need = 16 + Inspector::textWidth(editProfile, "mediumLengthName") + 12;
   ASSERT_GT(need, usual);
   ASSERT_LT(need, widest);
   for (const char* name : { "count", "tint", "picture", "scale2", "mediumLengthName" })
   {
      ASSERT_TRUE(row(name)) << name;
      EXPECT_EQ(row(name)->divider(), need) << name;
   }
   EXPECT_EQ(row("count")->getEditor()->getPosition().x, need + 1);
   EXPECT_EQ(row("count")->getEditor()->getExtent().x, width - need - 5);
   // A name too long for the row stops the divider at 60 %: the values keep the rest.
   eval("Thing.aFieldNameMuchTooLongForAnyInspectorRowAtAll = 1; Insp.inspect(Thing);");
   EXPECT_EQ(row("count")->divider(), widest);
   // Without them the divider goes back.
   eval("Thing.mediumLengthName = \"\"; Thing.aFieldNameMuchTooLongForAnyInspectorRowAtAll = \"\";"
        "Insp.inspect(Thing);");
   EXPECT_EQ(row("count")->divider(), usual);
}

TEST_F(InspectorTest, TextRowsWriteTheirFieldOnReturn)
{
   inspector->inspectObject(thing);
   struct Case
   {
      const char* field;
      const char* typed;
      const char* read;
   };
   const Case cases[] = {
      { "count", "42", "return Thing.count;" },
      { "scale1", "2.5", "return Thing.scale[0] SPC Thing.scale[1] SPC Thing.scale[2];" },
      { "tint", "10 20 30 40", "return Thing.tint;" },
   };
   const char* expected[] = { "42", "1 2.5 1", "10 20 30 40" };
   for (U32 i = 0; i < 3; i++)
   {
      GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(row(cases[i].field)->getEditor());
      ASSERT_TRUE(edit);
      edit->setFirstResponder();
      edit->setText(cases[i].typed);
      const S32 before = thing->afterApplies;
      typeKey(KEY_RETURN);
      EXPECT_EQ(eval(cases[i].read), expected[i]) << cases[i].field;
      EXPECT_EQ(thing->afterApplies, before + 1) << cases[i].field;
   }
   EXPECT_EQ(thing->beforeApplies, thing->afterApplies);
}

TEST_F(InspectorTest, InspectingAgainRefreshesTheSameRows)
{
   inspector->inspectObject(thing);
   GuiInspectorField* count = row("count");
   GuiControl* editor = count->getEditor();
   GuiInspectorField* shown = row("shown");
   eval("Thing.count = 7; Thing.shown = false; Thing.mode = \"Gamma\";");
   const S32 hooks = thing->afterApplies;
   eval("Insp.inspect(Thing);");
   EXPECT_EQ(row("count"), count);
   EXPECT_EQ(row("count")->getEditor(), editor);
   EXPECT_STREQ(editor->getValue(), "7");
   EXPECT_STREQ(static_cast<GuiPopUpMenuCtrl*>(row("mode")->getEditor())->getText(), "Gamma");
   // Check boxes keep the text-only refresh: the box still shows the old value.
   EXPECT_EQ(row("shown"), shown);
   EXPECT_STREQ(shown->getEditor()->getValue(), "1");
   EXPECT_EQ(thing->afterApplies, hooks + 1);
}

namespace
{
   /// Opens the drop-down, selects a row and closes it, as a click on the row does.
   void choose(GuiPopUpMenuCtrl* menu, S32 row)
   {
      menu->onAction();
      ASSERT_TRUE(menu->getTextList());
      menu->getTextList()->setSelectedCell(Point2I(0, row));
      menu->closeDropDown();
   }
}

TEST_F(InspectorTest, DropDownsListAndWriteTheirChoices)
{
   eval(R"(
      datablock AudioDescription(alphaSound) { volume = 0.1; };
      datablock AudioDescription(gammaSound) { volume = 0.3; };
      datablock AudioDescription(BetaSound) { volume = 0.2; };
   )");
   thing->mode = 7;
   inspector->inspectObject(thing);
   // An enumeration value outside the labels shows as it is; the list holds every label.
   GuiPopUpMenuCtrl* mode = dynamic_cast<GuiPopUpMenuCtrl*>(row("mode")->getEditor());
   ASSERT_TRUE(mode);
   EXPECT_STREQ(mode->getText(), row("mode")->readValue());
   ASSERT_EQ(mode->getNumEntries(), 3);
   EXPECT_EQ(mode->getEntry(1).text, "Beta");
   EXPECT_EQ(mode->getEntry(1).id, 1);

   GuiPopUpMenuCtrl* sound = dynamic_cast<GuiPopUpMenuCtrl*>(row("sound")->getEditor());
   ASSERT_TRUE(sound);
   ASSERT_EQ(sound->getNumEntries(), 3);
   EXPECT_EQ(sound->getEntry(0).text + " " + sound->getEntry(1).text + " " + sound->getEntry(2).text,
             "gammaSound BetaSound alphaSound");

   // Choosing writes the field by script and inspects again: the hooks run, the rows stay.
   GuiInspectorField* countRow = row("count");
   const S32 hooks = thing->afterApplies;
   choose(sound, 0);
   EXPECT_EQ(eval("return Thing.sound.getName();"), "gammaSound");
   choose(mode, 1);
   EXPECT_EQ(eval("return Thing.mode;"), "Beta");
   EXPECT_EQ(thing->afterApplies, hooks + 2);
   EXPECT_EQ(row("count"), countRow);
}

TEST_F(InspectorTest, ProfilesAreListedLastNameFirstAndSetAlone)
{
   eval(R"(
      new GuiControlProfile(alpha) {}; new GuiControlProfile(gamma) {}; new GuiControlProfile(Beta) {};
      new GuiControl(Panel) { profile = "alpha"; };
   )");
   inspector->inspectObject(Sim::findObject("Panel"));
   GuiPopUpMenuCtrl* profiles = dynamic_cast<GuiPopUpMenuCtrl*>(row("Profile")->getEditor());
   ASSERT_TRUE(profiles);
   EXPECT_STREQ(profiles->getText(), "alpha");
   std::string order;
   for (S32 i = 0; i < profiles->getNumEntries(); i++)
   {
      const std::string& name = profiles->getEntry(i).text;
      if (name == "alpha" || name == "Beta" || name == "gamma")
         order += (order.empty() ? "" : " ") + name;
   }
   EXPECT_EQ(order, "gamma Beta alpha");
   for (S32 i = 1; i < profiles->getNumEntries(); i++)
      EXPECT_GE(Str::compareNoCase(profiles->getEntry(i - 1).text.c_str(), profiles->getEntry(i).text.c_str()), 0);
   S32 beta = 0;
   while (beta < profiles->getNumEntries() && profiles->getEntry(beta).text != "Beta")
      beta++;
   choose(profiles, beta);
   EXPECT_EQ(eval("return Panel.profile;"), "Beta");
}

TEST_F(InspectorTest, CheckBoxClickAppliesThroughTheRow)
{
   inspector->inspectObject(thing);
   GuiCheckBoxCtrl* box = dynamic_cast<GuiCheckBoxCtrl*>(row("shown")->getEditor());
   ASSERT_TRUE(box);
   EXPECT_STREQ(box->getValue(), "1");
   // The box is drawn 4 pixels right of the value area's left edge.
   EXPECT_EQ(box->getPosition().x, row("shown")->divider() + 1 + 4);
   const Point2I centre = box->localToGlobalCoord(Point2I(8, box->getExtent().y / 2));
   const S32 hooks = thing->afterApplies;
   click(centre.x, centre.y);
   EXPECT_EQ(eval("return Thing.shown;"), "0");
   EXPECT_EQ(thing->afterApplies, hooks + 1);
   click(centre.x, centre.y);
   EXPECT_EQ(eval("return Thing.shown;"), "1");
}

TEST_F(InspectorTest, BrowseButtonsNeverPasteTheValueIntoScript)
{
   eval(R"(
      $picked = "";
      function getLoadFilename(%filter, %callback, %current) { $picked = %filter @ "|" @ %callback @ "|" @ %current;
         eval(%callback @ "(\"pictures/new.png\");"); }
      function getColorI(%current, %callback) { $picked = %current @ "|" @ %callback; eval(%callback @ "(\"9 8 7 255\");"); }
      $ran = 0;
   )");
   // A quote in a file name once closed the script's string and ran what followed.
   thing->picture = gStringTable->insert("x\"); $ran = 1; (\"", true);
   inspector->inspectObject(thing);
   GuiInspectorTypeFileName* file = dynamic_cast<GuiInspectorTypeFileName*>(row("picture"));
   ASSERT_TRUE(file && file->getBrowseButton());
   EXPECT_EQ(std::string(file->getBrowseButton()->getConsoleCommand()).find("$ran"), std::string::npos);
   file->getBrowseButton()->onAction();
   EXPECT_EQ(eval("return $ran;"), "0");
   EXPECT_EQ(eval("return $picked;"), "*.*|" + idOf(file) + ".apply|x\"); $ran = 1; (\"");
   EXPECT_STREQ(thing->picture, "pictures/new.png");

   GuiInspectorTypeColorI* tint = dynamic_cast<GuiInspectorTypeColorI*>(row("tint"));
   ASSERT_TRUE(tint && tint->getBrowseButton());
   tint->getBrowseButton()->onAction();
   EXPECT_EQ(eval("return $picked;"), "1 2 3 255|" + idOf(tint) + ".apply");
   EXPECT_EQ(eval("return Thing.tint;"), "9 8 7 255");
   // The button sits at the row's right end, the text box shortened for it.
   const S32 width = tint->getExtent().x;
   EXPECT_EQ(tint->getBrowseButton()->getPosition(), Point2I(width - 26, 2));
   EXPECT_EQ(tint->getEditor()->getExtent().x, width - (S32(35 * width / 100) - 2) - 25);
}

TEST_F(InspectorTest, UnknownAndDeletedTargets)
{
   inspector->inspectObject(thing);
   // An unknown object warns and clears the groups but keeps the target, which setName still renames.
   EXPECT_NE(printed("Insp.inspect(987654);").find("inspect(): invalid object: 987654"), std::string::npos);
   EXPECT_EQ(inspector->getGroupCount(), 0u);
   EXPECT_EQ(eval("return Insp.getInspectObject();"), idOf(thing));
   eval("Insp.setName(\"Renamed\");");
   EXPECT_EQ(eval("return Renamed.getId();"), idOf(thing));
   eval("Insp.setName(\"Thing\");");
   EXPECT_EQ(printed("Insp.inspect(\"\"); Insp.inspect(0);"), "");
   EXPECT_EQ(eval("return Insp.getInspectObject();"), idOf(thing));
   // The same object again takes the refresh path: with no groups left it shows nothing.
   eval("Insp.inspect(Thing);");
   EXPECT_EQ(inspector->getGroupCount(), 0u);
   // After uninspect it builds again.
   eval("Insp.uninspect();");
   EXPECT_EQ(eval("return Insp.getInspectObject();"), "");
   eval("Insp.inspect(Thing);");
   EXPECT_EQ(groupCaptions(), "General, Look, Files, Dynamic Fields");
   eval("Insp.uninspect();");
   EXPECT_EQ(inspector->getGroupCount(), 0u);
   eval("Insp.inspect(Thing);");
   EXPECT_EQ(inspector->getGroupCount(), 4u);

   // Deleting the object leaves rows that neither read nor write.
   GuiInspectorField* count = row("count");
   GuiTextEditCtrl* edit = static_cast<GuiTextEditCtrl*>(count->getEditor());
   eval("Thing.delete();");
   thing = nullptr;
   edit->setFirstResponder();
   edit->setText("5");
   typeKey(KEY_RETURN);
   EXPECT_STREQ(count->readValue(), "");
   EXPECT_EQ(inspector->getGroup(0)->fillRows(), false);
   eval("Insp.setName(\"Renamed\");");
   EXPECT_EQ(eval("return isObject(Renamed);"), "0");
}

TEST_F(InspectorTest, GroupsSlideOpenAndShutOverTicks)
{
   inspector->inspectObject(thing);
   GuiInspectorGroup* group = inspector->findGroup("Look");
   ASSERT_TRUE(group);
   const S32 open = group->getExtent().y;
   EXPECT_EQ(open, group->openHeight());
   // A press in the title bar starts the collapse; a second press while it runs does nothing.
   const Point2I title = group->localToGlobalCoord(Point2I(40, 5));
   click(title.x, title.y);
   EXPECT_TRUE(group->isAnimating());
   click(title.x, title.y);
   std::vector<S32> heights;
   for (S32 tick = 0; tick < 5 && group->isAnimating(); tick++)
   {
      group->processTick();
      heights.push_back(group->getExtent().y);
   }
   const S32 step = (open - 18) / 2;
   EXPECT_EQ(heights, (std::vector<S32>{ open - step, open - 2 * step, 18 }));
   EXPECT_FALSE(group->isExpanded());
   // The sheet stacks the groups below it again.
   EXPECT_EQ(inspector->getGroup(2)->getPosition().y, group->getPosition().y + 18 + 1);

   // 18 to 118: half the distance per tick, so 68, then 118, and the third tick ends it.
   group->slideTo(118);
   heights.clear();
   for (S32 tick = 0; tick < 5 && group->isAnimating(); tick++)
   {
      group->processTick();
      heights.push_back(group->getExtent().y);
   }
   EXPECT_EQ(heights, (std::vector<S32>{ 68, 118, 118 }));
   EXPECT_TRUE(group->isExpanded());
}

TEST_F(InspectorTest, DatablockPointerTypesNameTheirClass)
{
   struct Case
   {
      S32 type;
      const char* className;
   };
   const Case cases[] = {
      { TypeAudioDescriptionPtr, "AudioDescription" },
      { TypeAudioProfilePtr, "AudioProfile" },
      { TypeGameBaseDataPtr, "GameBaseData" },
      { TypeShapeBaseDataPtr, "ShapeBaseData" },
      { TypeParticleEmitterDataPtr, "ParticleEmitterData" },
   };
   for (const Case& c : cases)
   {
      ConsoleBaseType* type = ConsoleBaseType::getType(c.type);
      ASSERT_TRUE(type);
      EXPECT_TRUE(type->isDatablockType()) << c.className;
      EXPECT_STREQ(type->getDatablockClassName(), c.className);
   }
   EXPECT_FALSE(ConsoleBaseType::getType(TypeS32)->isDatablockType());
   EXPECT_EQ(ConsoleBaseType::getType(TypeS32)->getDatablockClassName(), nullptr);
   // The field editors name their rows in the types' slots; other types keep an empty slot.
   EXPECT_STREQ(ConsoleBaseType::getType(TypeBool)->getInspectorRowClass(), "GuiInspectorTypeCheckBox");
   EXPECT_STREQ(ConsoleBaseType::getType(TypeGuiProfile)->getInspectorRowClass(), "GuiInspectorTypeGuiProfile");
   EXPECT_STREQ(ConsoleBaseType::getType(TypeS32)->getInspectorRowClass(), "");
   // A slot naming a class that is no row falls back to the plain text row.
   ConsoleBaseType::getType(TypeS32)->setInspectorRowClass("GuiControl");
   inspector->inspectObject(thing);
   EXPECT_STREQ(row("count")->getClassName(), "GuiInspectorField");
   ConsoleBaseType::getType(TypeS32)->setInspectorRowClass("");
}

TEST_F(InspectorTest, GroupsTakeTheirProfileByTheirClassName)
{
   eval("new GuiControlProfile(SheetProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
        "Insp.setProfile(SheetProfile);");
   inspector->inspectObject(thing);
   ASSERT_TRUE(inspector->getGroup(0));
   EXPECT_EQ(inspector->getGroup(0)->getControlProfile(), find<GuiControlProfile>("GuiInspectorGroupProfile"));

   // Without "GuiInspectorGroupProfile" a group takes the default profile, never the sheet's.
   eval("Insp.uninspect(); GuiInspectorGroupProfile.delete();");
   inspector->inspectObject(thing);
   ASSERT_TRUE(inspector->getGroup(0));
   EXPECT_EQ(inspector->getGroup(0)->getControlProfile(), find<GuiControlProfile>("GuiDefaultProfile"));
}
