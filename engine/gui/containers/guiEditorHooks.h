// What the containers ask of the GUI editor (a higher library): one hooks struct, installed at start-up.
#pragma once

class GuiControl;

/// Every hook may be null: then no editor is active and nothing is selected.
struct GuiEditorHooks
{
   /// True while a GUI editor control is awake.
   bool (*isEditorActive)() = nullptr;
   /// The control into which the awake editor adds new controls; null without one.
   GuiControl* (*currentAddSet)() = nullptr;
   /// The editor's selection becomes this control (or, for the edited root, its add set).
   void (*selectControl)(GuiControl* control) = nullptr;
};

namespace Gui
{
   void setEditorHooks(const GuiEditorHooks& hooks);
   const GuiEditorHooks& getEditorHooks();
   bool isEditorActive();
   GuiControl* editorAddSet();
   void editorSelectControl(GuiControl* control);
}
