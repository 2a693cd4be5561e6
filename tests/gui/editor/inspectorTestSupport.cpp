// The inspector tests' fixture.
#include "gui/editor/inspectorTestSupport.h"

#include "console/core/consoleTypes.h"
#include "gui/editor/guiInspectorTypes.h"
#include "support/printedLines.h"

// Builds the surroundings an inspector test needs. Set-up installs the field editors, then runs
// one script that makes the profiles, the inspector and the object to inspect, and keeps pointers
// to the last two. The object's field table mixes types, groups and an array. The helpers turn the
// inspector's groups and the console's output into values that a test can compare.
IMPLEMENT_CONOBJECT(InspectorTestObject);

namespace
{
   const EnumTable::Enums gModeEnums[] = { { 0, "Alpha" }, { 1, "Beta" }, { 2, "Gamma" } };
   const EnumTable gModeTable(3, gModeEnums);

   // Order matters inside the script: the dynamic group profile copies GuiInspectorGroupProfile,
   // so that one has to exist first. Nothing is inspected yet; a test hands Thing to the inspector
   // itself.
   const char* const Screen = R"(
      new GuiControlProfile(GuiInspectorFieldProfile) { fontType = "DejaVu Sans"; fontSize = 14;
         fillColor = "230 230 230"; borderColor = "90 90 90"; fontColor = "0 0 0"; };
      new GuiControlProfile(GuiInspectorGroupProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         fillColor = "180 190 210"; borderColor = "40 40 60"; fillColorNA = "255 255 255"; borderColorNA = "0 0 0";
         fontColor = "0 0 0"; };
      new GuiControlProfile(GuiInspectorDynamicGroupProfile : GuiInspectorGroupProfile) { };
      new GuiControlProfile(GuiInspectorTextEditProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         canKeyFocus = true; opaque = true; fillColor = "255 255 255"; };
      new GuiControlProfile(InspectorTypeEnumProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         canKeyFocus = true; };
      new GuiControlProfile(InspectorTypeCheckboxProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; };
      new GuiControlProfile(GuiInspectorTypeFileNameProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         border = 1; };
      new GuiControlProfile(GuiBitmapButtonProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiInspector(Insp) { position = "0 0"; extent = "300 24"; };
      };
      Canvas.setContent(Screen);
      new InspectorTestObject(Thing);
   )";
}

void InspectorTestObject::declareFields()
{
   addField("count", TypeS32, Offset(count, InspectorTestObject));
   addGroup("Look");
   addField("tint", TypeColorI, Offset(tint, InspectorTestObject));
   addField("shine", TypeColorF, Offset(shine, InspectorTestObject));
   addField("shown", TypeBool, Offset(shown, InspectorTestObject));
   // The element count has to be spelled out as 1 here because the enum table is the argument
   // after it.
   addField("mode", TypeEnum, Offset(mode, InspectorTestObject), 1, &gModeTable);
   endGroup("Look");
   addGroup("Files");
   addField("picture", TypeFilename, Offset(picture, InspectorTestObject));
   addField("sound", TypeAudioDescriptionPtr, Offset(sound, InspectorTestObject));
   endGroup("Files");
   addGroup("LOOK");
   // The count 3 must match the length of the scale array, since the console reaches the elements
   // through this one offset.
   addField("scale", TypeF32, Offset(scale, InspectorTestObject), 3);
   endGroup("LOOK");
}

void InspectorTest::SetUp()
{
   GuiTest::SetUp();
   installInspectorFieldEditors();
   eval(Screen);
   inspector = find<GuiInspector>("Insp");
   thing = find<InspectorTestObject>("Thing");
   // A fatal failure in SetUp makes googletest skip the test body, so tests may use both pointers
   // unchecked.
   ASSERT_TRUE(inspector && thing);
}

void InspectorTest::TearDown()
{
   // Undone in reverse order of SetUp, while the base fixture is still up.
   removeInspectorFieldEditors();
   GuiTest::TearDown();
}

GuiInspectorField* InspectorTest::row(const char* name)
{
   // Groups are searched in order and the first match wins. The name is interned first because
   // rowByName takes a string table entry.
   for (U32 i = 0; i < inspector->getGroupCount(); i++)
      if (GuiInspectorGroup* group = inspector->getGroup(i))
         if (GuiInspectorField* field = group->rowByName(gStringTable->insert(name)))
            return field;
   return nullptr;
}

std::string InspectorTest::groupCaptions()
{
   std::string captions;
   for (U32 i = 0; i < inspector->getGroupCount(); i++)
      if (GuiInspectorGroup* group = inspector->getGroup(i))
         captions += std::string(captions.empty() ? "" : ", ") + group->getCaption();
   return captions;
}

std::string InspectorTest::printed(const std::string& script)
{
   // Has to exist before the script runs, or the script's lines would be missed.
   PrintedLines output;
   eval(script);
   std::string text;
   for (const std::string& line : output.texts())
      text += line + "\n";
   return text;
}
