// The inspector's dynamic fields: adding, editing, renaming and deleting an object's free fields.
#include "gui/editor/inspectorTestSupport.h"

#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspectorDynamicField.h"
#include "platform/platformString.h"

class InspectorDynamicTest : public InspectorTest
{
protected:
   GuiInspectorDynamicGroup* dynamicGroup()
   {
      return dynamic_cast<GuiInspectorDynamicGroup*>(inspector->findGroup("Dynamic Fields"));
   }
   GuiInspectorDynamicField* dynamicRow(const char* name)
   {
      GuiInspectorDynamicGroup* group = dynamicGroup();
      return group ? group->rowForField(name) : nullptr;
   }
   /// Types into a text box and presses Return.
   void enter(GuiControl* control, const char* text)
   {
      GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(control);
      ASSERT_TRUE(edit);
      edit->setFirstResponder();
      edit->setText(text);
      typeKey(KEY_RETURN);
   }
   /// Runs the events due now (the deferred rebuild).
   void advanceSim() { Sim::advanceToTime(Sim::getCurrentTime() + 1); }
};

TEST_F(InspectorDynamicTest, RowsListTheFieldsAndAnEmptyGroupLeavesRoomToAdd)
{
   inspector->inspectObject(thing);
   GuiInspectorDynamicGroup* group = dynamicGroup();
   ASSERT_TRUE(group);
   EXPECT_EQ(group->getRowCount(), 0u);
   EXPECT_EQ(group->getExtent().y, 78);

   eval("Thing.colour = \"red\"; Thing.size = 3;");
   eval("Insp.inspect(Thing);");
   ASSERT_TRUE(dynamicRow("COLOUR"));
   EXPECT_STREQ(dynamicRow("colour")->readValue(), "red");
   EXPECT_STREQ(dynamicRow("colour")->getEditor()->getValue(), "red");
   EXPECT_EQ(Str::compareNoCase(dynamicRow("colour")->getRenameBox()->getValue(), "colour"), 0);
   // The rename box is found by the target's id and the field's name.
   EXPECT_EQ(Sim::findObject(("IE_GuiTextEditCtrl_" + idOf(thing) + "_colour_Rename").c_str()),
             dynamicRow("colour")->getRenameBox());
   EXPECT_EQ(Sim::findObject(("IE_GuiTextEditCtrl_" + idOf(thing) + "_size_Rename").c_str()),
             dynamicRow("size")->getRenameBox());
   EXPECT_EQ(group->getRowCount(), 2u);
   EXPECT_EQ(group->getExtent().y, group->openHeight());
}

TEST_F(InspectorDynamicTest, AddingTwiceResetsTheValueAndWarns)
{
   inspector->inspectObject(thing);
   GuiInspectorDynamicGroup* group = dynamicGroup();
   // A press on the "Add Field" strip left of the rows adds the field.
   const Point2I strip = group->localToGlobalCoord(Point2I(4, 18 + 10));
   click(strip.x, strip.y);
   ASSERT_TRUE(dynamicRow("NewDynamicField"));
   EXPECT_EQ(eval("return Thing.NewDynamicField;"), "Default Value");
   eval("Thing.NewDynamicField = \"changed\";");
   const std::string output = printed(idOf(group) + ".addDynamicField();");
   EXPECT_NE(output.find("Dynamic Field already exists with name (NewDynamicField)"), std::string::npos);
   EXPECT_EQ(eval("return Thing.NewDynamicField;"), "Default Value");
   EXPECT_EQ(group->getRowCount(), 1u);
}

TEST_F(InspectorDynamicTest, EditingStoresTheEscapedTextAndEmptyRemoves)
{
   eval("Thing.note = \"old\";");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* note = dynamicRow("note");
   ASSERT_TRUE(note);
   enter(note->getEditor(), "two\\nlines");
   EXPECT_EQ(eval("return Thing.note;"), "two\nlines");
   const S32 hooks = thing->afterApplies;

   // Longer than the row's buffer: the first 1023 characters are kept.
   const std::string longText(1500, 'y');
   enter(note->getEditor(), longText.c_str());
   EXPECT_EQ(eval("return strlen(Thing.note);"), "1023");

   // A cleared value removes the field; the row stays until the next inspect, and reads nothing.
   enter(note->getEditor(), "");
   EXPECT_EQ(eval("return Thing.note $= \"\";"), "1");
   EXPECT_EQ(dynamicRow("note"), note);
   EXPECT_STREQ(note->readValue(), "");
   eval("Thing.other = 1;");
   EXPECT_STREQ(note->readValue(), "");
   EXPECT_EQ(thing->afterApplies, hooks);
   eval("Insp.inspect(Thing);");
   EXPECT_FALSE(dynamicRow("note"));
}

TEST_F(InspectorDynamicTest, RenamingMovesTheValueToAnyName)
{
   eval("$ran = 0; Thing.first = \"value\";");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* first = dynamicRow("first");
   ASSERT_TRUE(first);
   // Only a missing name is refused.
   EXPECT_EQ(printed(idOf(first) + ".renameField(\"\");"),
             "GuiInspectorDynamicField::renameField - Invalid field name specified!\n");
   EXPECT_EQ(eval("return Thing.first;"), "value");
   // Any other text is a name: the value moves there, the old field goes, and the name is stored
   // as it stands.
   const char* previous = "first";
   for (const char* name : { "a;b", "x = 1; $ran = 1; //", "9lives", "with space" })
   {
      EXPECT_EQ(printed(idOf(first) + ".renameField(\"" + name + "\");"), "") << name;
      EXPECT_STREQ(thing->getDataField(gStringTable->insert(name), nullptr), "value") << name;
      EXPECT_STREQ(thing->getDataField(gStringTable->insert(previous), nullptr), "") << name;
      EXPECT_STREQ(first->rowName(), name);
      previous = name;
   }
   EXPECT_EQ(eval("return $ran;"), "0");
   // The next inspect shows the field under its new name.
   inspector->inspectObject(thing);
   first = dynamicRow("with space");
   ASSERT_TRUE(first);
   enter(first->getRenameBox(), "first");
   EXPECT_EQ(eval("return Thing.first;"), "value");
   // The same name in other letters changes nothing.
   eval(idOf(first) + ".renameField(\"FIRST\");");
   EXPECT_EQ(std::string(first->rowName()), "first");

   // Through the rename box: the value moves to the new name, the old field goes.
   enter(first->getRenameBox(), "second_1");
   EXPECT_EQ(eval("return Thing.second_1 @ \"|\" @ Thing.first;"), "value|");
   EXPECT_EQ(std::string(first->rowName()), "second_1");
   EXPECT_EQ(std::string(first->getCaption()), "second_1");
   // The value box now writes the new field by script; an empty rename box renames nothing.
   const std::string write = idOf(thing) + ".second_1 = " + idOf(first->getEditor()) + ".getText();";
   EXPECT_EQ(eval("return " + idOf(first->getEditor()) + ".altCommand;"), write);
   EXPECT_EQ(eval("return " + idOf(first->getEditor()) + ".validate;"), write);
   enter(first->getEditor(), "next");
   EXPECT_EQ(eval("return Thing.second_1;"), "next");
   enter(first->getRenameBox(), "");
   EXPECT_EQ(std::string(first->rowName()), "second_1");
}

TEST_F(InspectorDynamicTest, RenamingByScriptLeavesTheRenameBoxText)
{
   // The row takes the new name as its caption; the rename box keeps what it was showing.
   eval("Thing.first = \"value\";");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* row = dynamicRow("first");
   ASSERT_TRUE(row);
   eval(idOf(row) + ".renameField(\"second\");");
   EXPECT_EQ(std::string(row->getCaption()), "second");
   EXPECT_EQ(std::string(row->rowName()), "second");
   EXPECT_STREQ(row->getRenameBox()->getValue(), "first");
}

TEST_F(InspectorDynamicTest, RenamingKeepsALongValueWhole)
{
   eval("Thing.long = \"" + std::string(2000, 'z') + "\";");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* row = dynamicRow("long");
   ASSERT_TRUE(row);
   eval(idOf(row) + ".renameField(\"longer\");");
   EXPECT_EQ(eval("return strlen(Thing.longer) SPC strlen(Thing.long);"), "2000 0");
}

TEST_F(InspectorDynamicTest, DeleteButtonRemovesTheFieldAndRebuildsAfterTheClick)
{
   eval("Thing.doomed = 1; Thing.kept = 2;");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* doomed = dynamicRow("doomed");
   ASSERT_TRUE(doomed && doomed->getDeleteButton());
   const S32 rowId = S32(doomed->getId());
   // The button is given no profile: it has its class's default, not the browse buttons' bordered one.
   EXPECT_EQ(doomed->getDeleteButton()->getControlProfile(), Gui::findProfile("GuiBitmapButtonProfile"));
   EXPECT_EQ(doomed->getDeleteButton()->getText(), std::string("X"));
   // The button empties the field and inspects the target again.
   EXPECT_EQ(eval("return " + idOf(doomed->getDeleteButton()) + ".command;"),
             idOf(thing) + ".doomed = \"\";" + idOf(inspector) + ".inspect(" + idOf(thing) + ");");
   const Point2I button = doomed->getDeleteButton()->localToGlobalCoord(Point2I(4, 4));
   click(button.x, button.y);
   EXPECT_EQ(eval("return Thing.doomed $= \"\";"), "1");
   EXPECT_FALSE(dynamicRow("doomed"));
   // The row that held the button goes once the click has returned.
   EXPECT_TRUE(Sim::findObjectById(rowId));
   advanceSim();
   EXPECT_FALSE(Sim::findObjectById(rowId));
   ASSERT_TRUE(dynamicRow("kept"));
   EXPECT_EQ(dynamicGroup()->getRowCount(), 1u);
}

TEST_F(InspectorDynamicTest, DeletingTheLastFieldLeavesTheEmptyGroupsHeight)
{
   // No dynamic fields left: header 18 + 60, at once after the rebuild and later. The field comes
   // from the "Add Field" strip; the group slides to hold it, and the delete button is pressed after
   // that slide has ended, in its middle or before its first step.
   inspector->inspectObject(thing);
   for (U32 ticksFirst : { 32u, 1u, 0u })
   {
      SCOPED_TRACE(ticksFirst);
      GuiInspectorDynamicGroup* group = dynamicGroup();
      ASSERT_TRUE(group);
      ASSERT_EQ(group->getExtent().y, 78);
      const Point2I strip = group->localToGlobalCoord(Point2I(4, 18 + 10));
      click(strip.x, strip.y);
      for (U32 tick = 0; tick < ticksFirst; tick++)
         group->processTick();
      EXPECT_EQ(group->isAnimating(), ticksFirst < 2);
      GuiInspectorDynamicField* added = dynamicRow("NewDynamicField");
      ASSERT_TRUE(added && added->getDeleteButton());
      const Point2I button = added->getDeleteButton()->localToGlobalCoord(Point2I(4, 4));
      click(button.x, button.y);
      advanceSim();
      group = dynamicGroup();
      ASSERT_TRUE(group);
      EXPECT_EQ(group->getRowCount(), 0u);
      EXPECT_EQ(group->getExtent().y, 78);
      for (U32 tick = 0; tick < 32; tick++)
      {
         group->processTick();
         Sim::advanceToTime(Sim::getCurrentTime() + 32);
      }
      EXPECT_EQ(group->getExtent().y, 78);
   }
}

TEST_F(InspectorDynamicTest, TargetDeletedRightAfterTheDeleteButton)
{
   eval("Thing.doomed = 1;");
   inspector->inspectObject(thing);
   GuiInspectorDynamicField* doomed = dynamicRow("doomed");
   ASSERT_TRUE(doomed && doomed->getDeleteButton());
   const S32 rowId = S32(doomed->getId());
   eval(idOf(doomed->getDeleteButton()) + ".performClick(); Thing.delete();");
   thing = nullptr;
   advanceSim();
   EXPECT_FALSE(Sim::findObjectById(rowId));
   EXPECT_EQ(eval("return Insp.getInspectObject();"), "");
}
