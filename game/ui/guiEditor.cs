// The GUI editor over the screen shown (F10 opens and closes it): a menu bar, rulers along the top
// and left of a scrolled editing area, the list of control classes with Add, buttons to align, order,
// delete, save and load the selection, and an inspector window of the selected control. Files go to
// savedGuis/, which the version control ignores. From the
// console: showGraph() opens a frame-time strip chart, showSource("file.cs") the debugger's source
// view of a script file, with a search line.

new GuiControlProfile(GuiEditorProfile)
{
   modal = true;
   canKeyFocus = true;
};

new GuiControlProfile(GuiEditorPanelProfile)
{
   opaque = true;
   fillColor = "44 66 98 255";
   fontColor = "255 255 255 255";
   modal = true;
};

// The editors' windows: the panel's colours in the window skin (built with the content).
new GuiControlProfile(GuiEditorWindowProfile : GuiEditorPanelProfile)
{
   bitmap = "common/ui/window";
};

new GuiControlProfile(GuiEditorRulerProfile)
{
   opaque = true;
   fillColor = "255 255 255 255";
};

new GuiControlProfile(GuiEditorSourceProfile)
{
   opaque = true;
   fillColor = "250 250 244 255";
   fillColorHL = "180 200 255 255";
   fontType = "DejaVu Sans Mono";
   fontSize = 13;
   fontColor = "16 16 16 255";
   fontColorHL = "200 0 0 255";
   canKeyFocus = true;
};

// The source view's scroller: the page's paper behind the text, a light thumb on a darker track, so
// that the dark text reads and the thumb shows where the view is.
new GuiControlProfile(GuiEditorSourceScrollProfile)
{
   opaque = true;
   fillColor = "250 250 244 255";
   fillColorHL = "210 220 245 255";
   fillColorNA = "130 140 158 255";
   border = true;
   borderColor = "60 64 76 255";
   fontColor = "40 40 48 255";
   fontColorNA = "110 110 120 255";
};

// The editor's cursors over a sizing handle and while moving, made by the content builder; where
// one is missing the editor leaves the pointer as it is.
new GuiCursor(LeftRightCursor) { bitmapName = "content/hud/editorLeftRight"; hotSpot = "12 12"; };
new GuiCursor(UpDownCursor) { bitmapName = "content/hud/editorUpDown"; hotSpot = "12 12"; };
new GuiCursor(NWSECursor) { bitmapName = "content/hud/editorNWSE"; hotSpot = "12 12"; };
new GuiCursor(NESWCursor) { bitmapName = "content/hud/editorNESW"; hotSpot = "12 12"; };
new GuiCursor(MoveCursor) { bitmapName = "content/hud/editorMove"; hotSpot = "12 12"; };

// Buttons of the tool panel, top down from y; each runs a method of the editor.
function GuiEditorGui::addButton(%this, %y, %text, %command)
{
   GuiEditorTools.add(new GuiButtonCtrl() {
      profile = DemoButtonProfile; position = "10" SPC %y; extent = "160 22"; text = %text; command = %command;
   });
}

function makeGuiEditor()
{
   new GuiControl(GuiEditorGui) {
      profile = GuiEditorPanelProfile; position = "0 0"; extent = "640 480";
      horizSizing = "width"; vertSizing = "height";
      new GuiMenuBar(GuiEditorMenuBar) {
         profile = EditorMenuBarProfile; position = "0 0"; extent = "640 20"; horizSizing = "width"; padding = 4;
      };
      new GuiEditorRuler(GuiEditorTopRuler) {
         profile = GuiEditorRulerProfile; position = "20 20"; extent = "440 20"; horizSizing = "width";
         refCtrl = "GuiEditorScroll";
      };
      new GuiEditorRuler(GuiEditorLeftRuler) {
         profile = GuiEditorRulerProfile; position = "0 40"; extent = "20 440"; vertSizing = "height";
         refCtrl = "GuiEditorScroll";
      };
      new GuiScrollCtrl(GuiEditorScroll) {
         profile = GuiEditorPanelProfile; position = "20 40"; extent = "440 440";
         horizSizing = "width"; vertSizing = "height"; hScrollBar = "dynamic"; vScrollBar = "dynamic";
         new GuiControl(GuiEditorRegion) { profile = GuiEditorProfile; position = "0 0"; extent = "640 480"; };
      };
      new GuiControl(GuiEditorTools) {
         profile = GuiEditorPanelProfile; position = "460 20"; extent = "180 460";
         horizSizing = "left"; vertSizing = "height";
         new GuiControlListPopUp(GuiEditorClassList) {
            profile = DemoButtonProfile; position = "10 10"; extent = "160 22";
         };
      };
   };
   // Over the editing area, where a click selects the control under it; it can be dragged aside.
   // Wide enough for a profile's name beside the Profile field's button.
   GuiEditorGui.add(new GuiWindowCtrl(GuiEditorInspectorWindow) {
      profile = GuiEditorWindowProfile; position = "116 180"; extent = "340 280"; text = "Inspector";
      new GuiScrollCtrl() {
         profile = EditorInspectorPaneProfile; position = "4 24"; extent = "332 250";
         horizSizing = "width"; vertSizing = "height"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
         new GuiInspector(GuiEditorInspector) { position = "0 0"; extent = "316 24"; };
      };
   });
   new GuiEditCtrl(GuiEditor) { profile = GuiEditorProfile; position = "0 0"; extent = "640 480"; };
   GuiEditorMenuBar.build();
   GuiEditorClassList.setText("GuiButtonCtrl");
   GuiEditorGui.addButton(36, "Add control", "GuiEditorGui.addControl();");
   GuiEditorGui.addButton(70, "Align left", "GuiEditor.justify(0);");
   GuiEditorGui.addButton(94, "Align right", "GuiEditor.justify(2);");
   GuiEditorGui.addButton(118, "Align top", "GuiEditor.justify(3);");
   GuiEditorGui.addButton(142, "Align bottom", "GuiEditor.justify(4);");
   GuiEditorGui.addButton(166, "Space down", "GuiEditor.justify(5);");
   GuiEditorGui.addButton(190, "Space across", "GuiEditor.justify(6);");
   GuiEditorGui.addButton(224, "Bring to front", "GuiEditor.bringToFront();");
   GuiEditorGui.addButton(248, "Push to back", "GuiEditor.pushToBack();");
   GuiEditorGui.addButton(272, "Select all", "GuiEditor.selectAll();");
   GuiEditorGui.addButton(296, "Delete", "GuiEditor.deleteSelection();");
   GuiEditorGui.addButton(330, "Save selection", "GuiEditor.saveSelection(\"savedGuis/selection.gui\");");
   GuiEditorGui.addButton(354, "Load selection", "GuiEditor.loadSelection(\"savedGuis/selection.gui\");");
   GuiEditorGui.addButton(388, "Editing on/off", "GuiEditor.toggle();");
   GuiEditorGui.addButton(422, "Close (F10)", "toggleGuiEditor(1);");
}

function GuiEditorMenuBar::build(%this)
{
   %this.clearMenus();
   %this.setCheckmarkBitmapIndex(0);
   %this.addMenu("File", 1);
   %this.addMenuItem("File", "Save GUI", 1, "ctrl s");
   %this.addMenuItem("File", "Save selection", 2);
   %this.addMenuItem("File", "Load selection", 3);
   %this.addMenuItem("File", "-", 4);
   %this.addMenuItem("File", "Close (F10)", 5);
   %this.addMenu("Edit", 2);
   %this.addMenuItem("Edit", "Select all", 1, "ctrl a");
   %this.addMenuItem("Edit", "Delete", 2);
   %this.addMenuItem("Edit", "Bring to front", 3);
   %this.addMenuItem("Edit", "Push to back", 4);
   %this.addMenu("View", 3);
   %this.addMenuItem("View", "Inspector", 1);
   %this.setMenuItemChecked("View", "Inspector", true);
}

function GuiEditorMenuBar::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)
{
   switch$ (%menuText TAB %itemId)
   {
      case "File" TAB 1: GuiEditorGui.saveGui();
      case "File" TAB 2: GuiEditor.saveSelection("savedGuis/selection.gui");
      case "File" TAB 3: GuiEditor.loadSelection("savedGuis/selection.gui");
      case "File" TAB 5: toggleGuiEditor(1);
      case "Edit" TAB 1: GuiEditor.selectAll();
      case "Edit" TAB 2: GuiEditor.deleteSelection();
      case "Edit" TAB 3: GuiEditor.bringToFront();
      case "Edit" TAB 4: GuiEditor.pushToBack();
      case "View" TAB 1:
         %shown = !GuiEditorInspectorWindow.isVisible();
         GuiEditorInspectorWindow.setVisible(%shown);
         %this.setMenuItemChecked("View", "Inspector", %shown);
   }
}

// The screen being edited, whole, as savedGuis/<its name>.gui; the file name is printed.
function GuiEditorGui::saveGui(%this)
{
   %content = $GuiEditor::content;
   if (!isObject(%content))
      return "";
   %name = %content.getName() $= "" ? "gui" @ %content.getId() : %content.getName();
   %file = "savedGuis/" @ %name @ ".gui";
   if (!%content.save(%file))
   {
      error("GUI editor: could not save " @ %file);
      return "";
   }
   echo("GUI editor: saved " @ %file);
   return %file;
}

// A new control of the class chosen in the list, at the top left of the container being edited.
function GuiEditorGui::addControl(%this)
{
   %class = GuiEditorClassList.getText();
   if (%class $= "")
      return;
   %control = new (%class)() { position = "10 10"; extent = "100 24"; };
   if (isObject(%control))
      GuiEditor.addNewCtrl(%control);
}

function GuiEditor::onSelect(%this, %id)
{
   echo("GUI editor: " @ %id.getClassName() SPC %id.getName() @ " at " @ %id.getPosition() @ ", " @
        %id.getExtent());
   GuiEditorInspector.inspect(%id);
}

function GuiEditor::onClearSelected(%this)
{
   GuiEditorInspector.uninspect();
}

// A control added to the selection (a new one from "Add control", shift-click, select all) is the
// one shown; one taken out of it is shown no more.
function GuiEditor::onAddSelected(%this, %id)
{
   GuiEditorInspector.inspect(%id);
}

function GuiEditor::onRemoveSelected(%this, %id)
{
   if (GuiEditorInspector.getInspectObject() == %id)
      GuiEditorInspector.uninspect();
}

// The screen shown moves into the editing area under the editor, and back to the canvas on close.
function toggleGuiEditor(%down)
{
   if (!%down)
      return;
   if (!isObject(GuiEditorGui))
      makeGuiEditor();
   if (GuiEditorGui.isAwake())
   {
      %content = $GuiEditor::content;
      $GuiEditor::content = "";
      GuiEditorRegion.remove(GuiEditor);
      if (isObject(%content))
         Canvas.setContent(%content);
      resumeMouseLook();
      return;
   }
   %content = Canvas.getContent();
   if (!isObject(%content))
      return;
   $GuiEditor::content = %content;
   GuiEditorRegion.resize(0, 0, getWord(%content.getExtent(), 0), getWord(%content.getExtent(), 1));
   Canvas.setContent(GuiEditorGui);
   GuiEditorRegion.add(%content);
   GuiEditor.resize(0, 0, getWord(%content.getExtent(), 0), getWord(%content.getExtent(), 1));
   GuiEditorRegion.add(GuiEditor);
   GuiEditor.setRoot(%content);
   // Its controls are picked and dragged with the pointer.
   setMouseLook(false);
}

//------------------------------------------------------------------------------
// Strip chart and source view, from the console

// The frame time in milliseconds, ten samples a second.
function showGraph()
{
   if (!isObject(GraphDlg))
   {
      // The dialog is the canvas's size and lets clicks through; the window inside is the chart's.
      new GuiControl(GraphDlg) {
         profile = GuiTextProfile; extent = "640 480"; horizSizing = "width"; vertSizing = "height";
         new GuiWindowCtrl(GraphWindow) {
            profile = GuiEditorWindowProfile; position = "20 20"; extent = "240 140"; text = "Frame time (ms)";
            closeCommand = "closeGraph();";
            new GuiGraphCtrl(FrameGraph) { profile = GuiEditorPanelProfile; position = "10 30"; extent = "220 100"; };
         };
      };
      // Plot 1, red: the first plot is white and the chart washes its ground white.
      FrameGraph.setGraphType(1, "Filled");
   }
   Canvas.pushDialog(GraphDlg);
   sampleFrameGraph();
}

// Its window's close button and Escape.
function closeGraph()
{
   cancel($Graph::sampleSchedule);
   if (isObject(GraphDlg) && GraphDlg.isAwake())
      Canvas.popDialog(GraphDlg);
}

function sampleFrameGraph()
{
   cancel($Graph::sampleSchedule);
   if (!isObject(GraphDlg) || !GraphDlg.isAwake())
      return;
   FrameGraph.addDatum(1, $fps::real > 0 ? 1000 / $fps::real : 0);
   $Graph::sampleSchedule = schedule(100, 0, sampleFrameGraph);
}

function showSource(%file)
{
   if (!isObject(SourceDlg))
   {
      new GuiControl(SourceDlg) {
         profile = GuiTextProfile; extent = "640 480"; horizSizing = "width"; vertSizing = "height";
      };
      SourceDlg.add(new GuiWindowCtrl(SourceWindow) {
         profile = GuiEditorWindowProfile; position = "40 40"; extent = "560 400"; text = "Source";
         closeCommand = "closeSource();";
         new GuiTextEditCtrl(SourceFind) {
            profile = GuiEditorSourceProfile; position = "10 30"; extent = "200 20";
            altCommand = "SourceView.findString(SourceFind.getValue());";
         };
         new GuiScrollCtrl(SourceScroll) {
            profile = GuiEditorSourceScrollProfile; position = "10 56"; extent = "540 334";
            hScrollBar = "dynamic"; vScrollBar = "dynamic";
            new DbgFileView(SourceView) { profile = GuiEditorSourceProfile; position = "0 0"; };
         };
      });
   }
   Canvas.pushDialog(SourceDlg);
   if (!SourceView.open(%file))
      return;
   // A file opens at its first line's start, wherever the last one was left.
   SourceScroll.scrollToTop();
   SourceWindow.setText(%file);
}

// Its window's close button and Escape.
function closeSource()
{
   if (isObject(SourceDlg) && SourceDlg.isAwake())
      Canvas.popDialog(SourceDlg);
}

// Gutter clicks set and clear breakpoint marks here only; the debugger window (debugger.cs) passes
// them on to a running program.
function SourceView::onSetBreakPoint(%this, %line) { %this.setBreak(%line); }
function SourceView::onRemoveBreakPoint(%this, %line) { %this.removeBreak(%line); }
function SourceView::onSetWatch(%this, %name) { echo("watch " @ %name); }
