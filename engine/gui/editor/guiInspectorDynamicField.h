// The inspector's last group: the object's dynamic fields, with rows to edit, rename and delete them.
#pragma once

#include "console/objects/simBase.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspector.h"

/// One dynamic field: a rename box over the caption, the value box, and a delete button. The row
/// keeps the field's name, never the dictionary's entry: removing the field frees that.
class GuiInspectorDynamicField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDynamicField();
   GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target, StringTableEntry fieldName);
   DECLARE_CONOBJECT(GuiInspectorDynamicField);

   bool onAdd() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   StringTableEntry rowName() override;
   void applyValue(const char* text) override;
   const char* readValue() override;
   S32 captionRoom() override;

   /// Moves the value to a field of the new name; from then on the value box writes that field by
   /// script.
   void renameField(const char* newName);
   GuiTextEditCtrl* getRenameBox() const { return mRenameBox; }
   GuiBitmapButtonCtrl* getDeleteButton() const { return mDeleteButton; }

protected:
   void placeEditor() override;

private:
   StringTableEntry mFieldName;
   SimObjectPtr<GuiTextEditCtrl> mRenameBox;
   SimObjectPtr<GuiBitmapButtonCtrl> mDeleteButton;
};

class GuiInspectorDynamicGroup : public GuiInspectorGroup
{
   typedef GuiInspectorGroup Parent;

public:
   /// Room below the header for the "Add Field" strip when there are no rows.
   static constexpr S32 EmptyStripHeight = 60;

   GuiInspectorDynamicGroup() = default;
   GuiInspectorDynamicGroup(SimObject* target, StringTableEntry caption, GuiInspector* inspector)
      : GuiInspectorGroup(target, caption, inspector)
   {
   }
   DECLARE_CONOBJECT(GuiInspectorDynamicGroup);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   S32 openHeight() override;
   /// Makes every row anew, one per field in the dictionary's order.
   bool fillRows() override;

   /// The target's dynamic field of that name (any case), or null.
   virtual SimFieldDictionary::Entry* dictionaryEntry(const char* name);
   virtual GuiInspectorDynamicField* rowForField(const char* name);
   /// Gives the target "NewDynamicField" = "Default Value" and a row for it.
   void addDynamicField();
};
