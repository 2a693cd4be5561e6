// The inspector's field editors by console type and the start-up that ties the types to them.
#include "gui/editor/guiInspectorTypes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simDatablock.h"
#include "core/stringTable.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiPopUpMenuCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiControlProfile.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Builds the value editors an inspector row shows for enumerations, booleans, profiles, file
// names, colours and datablocks, and ties most of them to console types. A row's makeEditor
// registers a control, fills it from the field and gives it a script command. That command either
// assigns the target's field and inspects the target again, or calls the row's apply with the
// control's text. Commands refer to rows and controls by object id, so a control has to be
// registered before its command is written. installInspectorFieldEditors must run once the console
// types exist; removeInspectorFieldEditors empties the same slots.
IMPLEMENT_CONOBJECT(GuiInspectorTypeEnum);
IMPLEMENT_CONOBJECT(GuiInspectorTypeCheckBox);
IMPLEMENT_CONOBJECT(GuiInspectorTypeGuiProfile);
IMPLEMENT_CONOBJECT(GuiInspectorTypeFileName);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColor);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorI);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorF);
IMPLEMENT_CONOBJECT(GuiInspectorDatablockField);

namespace
{
   // Writes a field by name as script would. The name is interned first because setDataField takes
   // a string table entry.
   void setField(SimObject* object, const char* name, const char* value)
   {
      object->setDataField(Inspector::intern(name), nullptr, value);
   }

   /// Names sorted Z before A, without regard to case.
   void sortDescending(std::vector<const char*>& names)
   {
      // A positive comparison puts the greater name first. The stable sort leaves names that
      // differ only in case in the order they were collected.
      std::stable_sort(names.begin(), names.end(),
                       [](const char* a, const char* b) { return Str::compareNoCase(a, b) > 0; });
   }

   // Climbs the parent chain from rep itself, so a class counts as derived from itself. A null rep
   // gives false.
   bool derivesFrom(const AbstractClassRep* rep, const AbstractClassRep* base)
   {
      for (; rep; rep = rep->getParentClass())
         if (rep == base)
            return true;
      return false;
   }

   /// "<target>.<field> = <drop-down>.getText();<inspector>.inspect(<target>);": the field name
   /// comes from the class record, never from a user.
   void setWriteAndInspectCommand(GuiPopUpMenuCtrl* menu, GuiInspectorField* row)
   {
      // A missing target, group or inspector is written as id 0. With target 1201, field "align",
      // menu 1450 and inspector 1300 the command reads "1201.align =
      // 1450.getText();1300.inspect(1201);".
      const U32 target = row->getTarget() ? row->getTarget()->getId() : 0;
      GuiInspectorGroup* group = row->getParentGroup();
      const U32 inspector = group && group->getInspector() ? group->getInspector()->getId() : 0;
      char command[512];
      std::snprintf(command, sizeof(command), "%u.%s = %u.getText();%u.inspect(%u);", target,
                    row->getField() ? row->getField()->pFieldname : "", menu->getId(), inspector, target);
      // The chosen label is fetched by getText() when the command runs, so it is handled as a
      // value and is not pasted into the script.
      setField(menu, "Command", command);
   }
}

//--- enumerations -----------------------------------------------------------------------------------

GuiControl* GuiInspectorTypeEnum::makeEditor()
{
   GuiPopUpMenuCtrl* menu = new GuiPopUpMenuCtrl;
   Inspector::setProfileByName(menu, "InspectorTypeEnumProfile");
   // Registration gives the menu the id that the command below is built from, so it has to come
   // first; without it the row gets no editor.
   if (!registerEditor(menu))
      return nullptr;
   menu->setText(readValue());
   // A field without an enumeration table still gets a drop-down, which shows the current value
   // but has no entries.
   if (mField && mField->table)
      for (S32 i = 0; i < mField->table->size; i++)
         menu->addEntry(mField->table->table[i].label, mField->table->table[i].index);
   setWriteAndInspectCommand(menu, this);
   return menu;
}

void GuiInspectorTypeEnum::showValue(const char* text)
{
   // Before the editor is made, or if it is not a drop-down, the cast gives null and nothing is
   // shown.
   if (GuiPopUpMenuCtrl* menu = dynamic_cast<GuiPopUpMenuCtrl*>(mEdit.get()))
      menu->setText(text);
}

void GuiInspectorTypeEnum::applyValue(const char* text)
{
   if (!mField || !mTarget)
      return;
   // The null index writes the field as a single value, not an array element. Null text is written
   // as an empty string.
   mTarget->setDataField(mField->pFieldname, nullptr, text ? text : "");
   showValue(text ? text : "");
}

// Gives an empty string, not null, when the row has no field or target or the object returns
// nothing, so callers can pass the result straight to setText.
const char* GuiInspectorTypeEnum::readValue()
{
   if (!mField || !mTarget)
      return "";
   const char* value = mTarget->getDataField(mField->pFieldname, nullptr);
   return value ? value : "";
}

//--- profiles ---------------------------------------------------------------------------------------

GuiControl* GuiInspectorTypeGuiProfile::makeEditor()
{
   GuiPopUpMenuCtrl* menu = new GuiPopUpMenuCtrl;
   Inspector::setProfileByName(menu, "InspectorTypeEnumProfile");
   if (!registerEditor(menu))
      return nullptr;
   menu->setText(readValue());
   std::vector<const char*> names;
   // Profiles without a name are left out, since the choice is passed on as a name. If the group
   // is not found the list stays empty.
   if (SimSet* profiles = dynamic_cast<SimSet*>(Sim::findObject("GuiDataGroup")))
      for (U32 i = 0; i < profiles->size(); i++)
         if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(profiles->at(i));
             profile && profile->getName())
            names.push_back(profile->getName());
   sortDescending(names);
   // The entries share id 0 because the choice is read back by its text.
   for (const char* name : names)
      menu->addEntry(name, 0);
   // Goes through this row's apply instead of assigning the field itself. Two ids of at most ten
   // digits make 39 characters, well within the buffer.
   char command[64];
   std::snprintf(command, sizeof(command), "%u.apply(%u.getText());", getId(), menu->getId());
   setField(menu, "Command", command);
   return menu;
}

//--- check boxes ------------------------------------------------------------------------------------

GuiControl* GuiInspectorTypeCheckBox::makeEditor()
{
   GuiCheckBoxCtrl* box = new GuiCheckBoxCtrl;
   Inspector::setProfileByName(box, "InspectorTypeCheckboxProfile");
   if (!registerEditor(box))
      return nullptr;
   // The row's caption already names the field, so the box carries no label of its own.
   box->setText("");
   box->setValue(readValue());
   char command[64];
   std::snprintf(command, sizeof(command), "%u.apply(%u.getValue());", getId(), box->getId());
   setField(box, "Command", command);
   return box;
}

void GuiInspectorTypeCheckBox::placeEditor()
{
   // The check box draws its box at its own left edge.
   if (mEdit)
   {
      // Shifts the left edge and narrows by the same amount, which keeps the right edge: a value
      // area at x 100 and 80 wide gives a box at 104, 76 wide, still ending at 180.
      const RectI value = valueRect();
      mEdit->resize(value.point + Point2I(BoxIndent, 0), value.extent - Point2I(BoxIndent, 0));
   }
}

//--- text with a browse button ----------------------------------------------------------------------

GuiControl* GuiInspectorBrowseField::makeEditor()
{
   // The text box comes first because the browse command needs its id.
   GuiControl* edit = Parent::makeEditor();
   if (!edit)
      return nullptr;
   GuiButtonCtrl* button = new GuiButtonCtrl;
   Inspector::setProfileByName(button, "GuiInspectorTypeFileNameProfile");
   if (!button->registerObject())
   {
      // The button was not registered and is deleted directly; the text box was, so it has to
      // leave through deleteObject.
      delete button;
      edit->deleteObject();
      return nullptr;
   }
   char command[256];
   // The derived row writes the script. The base version writes nothing into the buffer, so a new
   // subclass must override it.
   browseCommand(command, sizeof(command), S32(edit->getId()));
   setField(button, "Command", command);
   button->setText("...");
   mBrowseButton = button;
   // The button becomes a child of the row here, while the text box is handed back to the caller
   // as the row's editor.
   addObject(button);
   return edit;
}

void GuiInspectorBrowseField::placeEditor()
{
   const S32 width = getExtent().x, height = getExtent().y;
   // The text box ends 24 pixels before the row's right end wherever the divider stands: width 300
   // and divider 120 give c = 118, a start at 119 and a width of 157, so it ends at 276.
   const S32 c = divider() - 2;
   if (mEdit)
      mEdit->resize(Point2I(c + 1, 0), Point2I(width - c - 25, height));
   if (mBrowseButton)
      mBrowseButton->resize(Point2I(getPosition().x + width - 26, 2), Point2I(20, height - 4));
}

void GuiInspectorBrowseField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
}

void GuiInspectorTypeFileName::browseCommand(char* buffer, U32 size, S32 editId)
{
   // Passes the row's apply as the function to call with the chosen file, and the box's present
   // text as the third argument. Row 1500 with box 1502 gives getLoadFilename("*.*", "1500.apply",
   // 1502.getText());
   std::snprintf(buffer, size, "getLoadFilename(\"*.*\", \"%u.apply\", %d.getText());", getId(), editId);
}

GuiInspectorTypeColor::GuiInspectorTypeColor() : mPickerFunction(Inspector::intern("getColorI"))
{
}

GuiInspectorTypeColorI::GuiInspectorTypeColorI()
{
   mPickerFunction = Inspector::intern("getColorI");
}

GuiInspectorTypeColorF::GuiInspectorTypeColorF()
{
   // Replaces the name the base constructor has already set; browseCommand reads it later, when
   // the editor is made.
   mPickerFunction = Inspector::intern("getColorF");
}

void GuiInspectorTypeColor::browseCommand(char* buffer, U32 size, S32 editId)
{
   // The text comes first and the callback second, the other way round from the file name row:
   // getColorF(1502.getText(), "1500.apply");
   std::snprintf(buffer, size, "%s(%d.getText(), \"%u.apply\");", mPickerFunction, editId, getId());
}

//--- datablocks -------------------------------------------------------------------------------------

GuiInspectorDatablockField::GuiInspectorDatablockField(const char* className)
{
   setClassName(className);
}

// Finds the class by name without regard to case. A null or unknown name leaves no class and logs
// a warning; the drop-down then offers no datablocks but still shows the field's value.
void GuiInspectorDatablockField::setClassName(const char* className)
{
   mDataClass = nullptr;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      if (className && !Str::compareNoCase(rep->getClassName(), className))
      {
         mDataClass = rep;
         return;
      }
   Con::warnf("GuiInspectorDatablockField::setClassName - no class '%s' found!", className ? className : "");
}

GuiControl* GuiInspectorDatablockField::makeEditor()
{
   GuiPopUpMenuCtrl* menu = new GuiPopUpMenuCtrl;
   Inspector::setProfileByName(menu, "InspectorTypeEnumProfile");
   if (!registerEditor(menu))
      return nullptr;
   menu->setText(readValue());
   std::vector<const char*> names;
   // Keeps named datablocks whose class is mDataClass or descends from it; the others could not be
   // written to the field by name or would be of the wrong class.
   if (SimSet* datablocks = Sim::getDataBlockGroup(); datablocks && mDataClass)
      for (U32 i = 0; i < datablocks->size(); i++)
         if (SimObject* data = datablocks->at(i);
             data && data->getName() && derivesFrom(data->getClassRep(), mDataClass))
            names.push_back(data->getName());
   sortDescending(names);
   for (const char* name : names)
      menu->addEntry(name, 0);
   setWriteAndInspectCommand(menu, this);
   return menu;
}

//--- start-up ---------------------------------------------------------------------------------------

namespace
{
   struct RowForType
   {
      // The address of the type's number, not the number: it is read when the editors are
      // installed, so a number assigned after this table was built is still seen.
      const S32* type;
      const char* rowClass;
   };
   const RowForType gRowsForTypes[] = {
      { &TypeEnum, "GuiInspectorTypeEnum" },
      { &TypeBool, "GuiInspectorTypeCheckBox" },
      { &TypeGuiProfile, "GuiInspectorTypeGuiProfile" },
      { &TypeFilename, "GuiInspectorTypeFileName" },
      { &TypeColorI, "GuiInspectorTypeColorI" },
      { &TypeColorF, "GuiInspectorTypeColorF" },
   };
}

void installInspectorFieldEditors()
{
   // A type number with no registered console type is skipped, so its fields get no row class from
   // here.
   for (const RowForType& entry : gRowsForTypes)
      if (ConsoleBaseType* type = ConsoleBaseType::getType(*entry.type))
         type->setInspectorRowClass(entry.rowClass);
}

void removeInspectorFieldEditors()
{
   // Walks the same table as the installation, so a type added there is cleared here too. An empty
   // name marks the slot as unused.
   for (const RowForType& entry : gRowsForTypes)
      if (ConsoleBaseType* type = ConsoleBaseType::getType(*entry.type))
         type->setInspectorRowClass("");
}
