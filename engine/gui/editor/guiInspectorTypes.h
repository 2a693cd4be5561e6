// The inspector's field editors by console type: drop-downs, check boxes and browse buttons.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/editor/guiInspector.h"

/// An enumeration's labels in a drop-down; reads and writes the field without an array index.
class GuiInspectorTypeEnum : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeEnum);
   GuiControl* makeEditor() override;
   void showValue(const char* text) override;
   void applyValue(const char* text) override;
   const char* readValue() override;
};

class GuiInspectorTypeCheckBox : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeCheckBox);
   GuiControl* makeEditor() override;

   /// The box bitmap sits this far right of the value area's left edge.
   static constexpr S32 BoxIndent = 4;

protected:
   void placeEditor() override;
};

/// The GUI's profiles in a drop-down, last name first.
class GuiInspectorTypeGuiProfile : public GuiInspectorTypeEnum
{
   typedef GuiInspectorTypeEnum Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeGuiProfile);
   GuiControl* makeEditor() override;
};

/// A text box with a browse button at the row's right end: the common part of the file name and
/// colour rows, no console class of its own (each of them derives from the plain row).
class GuiInspectorBrowseField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiControl* makeEditor() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   GuiButtonCtrl* getBrowseButton() const { return mBrowseButton; }

protected:
   void placeEditor() override;
   /// The browse button's script; it names the row and the text box by id only, so no value
   /// typed into the box ever becomes script text.
   virtual void browseCommand(char* buffer, U32 size, S32 editId) {}

   SimObjectPtr<GuiButtonCtrl> mBrowseButton;
};

class GuiInspectorTypeFileName : public GuiInspectorBrowseField
{
   typedef GuiInspectorBrowseField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeFileName);

protected:
   void browseCommand(char* buffer, U32 size, S32 editId) override;
};

/// A colour as text, with a button calling the picker function the demo's scripts define.
class GuiInspectorTypeColor : public GuiInspectorBrowseField
{
   typedef GuiInspectorBrowseField Parent;

public:
   GuiInspectorTypeColor();
   DECLARE_CONOBJECT(GuiInspectorTypeColor);

protected:
   void browseCommand(char* buffer, U32 size, S32 editId) override;
   StringTableEntry mPickerFunction;
};

class GuiInspectorTypeColorI : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorI();
   DECLARE_CONOBJECT(GuiInspectorTypeColorI);
};

class GuiInspectorTypeColorF : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorF();
   DECLARE_CONOBJECT(GuiInspectorTypeColorF);
};

/// The datablocks of one class (and its subclasses) in a drop-down, last name first.
class GuiInspectorDatablockField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDatablockField() = default;
   explicit GuiInspectorDatablockField(const char* className);
   DECLARE_CONOBJECT(GuiInspectorDatablockField);
   GuiControl* makeEditor() override;
   void setClassName(const char* className);
   AbstractClassRep* getDatablockClass() const { return mDataClass; }

private:
   AbstractClassRep* mDataClass = nullptr;
};

/// Names the row classes in the console types' inspector-row slots (start-up), and clears them.
void installInspectorFieldEditors();
void removeInspectorFieldEditors();
