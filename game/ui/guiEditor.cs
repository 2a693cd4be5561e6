// The GUI editor over the screen shown (F10 opens and closes it): rulers along the top and left of a
// scrolled editing area, the list of control classes with Add, and buttons to align, order, delete,
// save and load the selection (saved under savedGuis/, which the version control ignores). From the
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
      new GuiEditorRuler(GuiEditorTopRuler) {
         profile = GuiEditorRulerProfile; position = "20 0"; extent = "440 20"; horizSizing = "width";
         refCtrl = "GuiEditorScroll";
      };
      new GuiEditorRuler(GuiEditorLeftRuler) {
         profile = GuiEditorRulerProfile; position = "0 20"; extent = "20 460"; vertSizing = "height";
         refCtrl = "GuiEditorScroll";
      };
      new GuiScrollCtrl(GuiEditorScroll) {
         profile = GuiEditorPanelProfile; position = "20 20"; extent = "440 460";
         horizSizing = "width"; vertSizing = "height"; hScrollBar = "dynamic"; vScrollBar = "dynamic";
         new GuiControl(GuiEditorRegion) { profile = GuiEditorProfile; position = "0 0"; extent = "640 480"; };
      };
      new GuiControl(GuiEditorTools) {
         profile = GuiEditorPanelProfile; position = "460 0"; extent = "180 480";
         horizSizing = "left"; vertSizing = "height";
         new GuiControlListPopUp(GuiEditorClassList) {
            profile = DemoButtonProfile; position = "10 10"; extent = "160 22";
         };
      };
   };
   new GuiEditCtrl(GuiEditor) { profile = GuiEditorProfile; position = "0 0"; extent = "640 480"; };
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
            profile = GuiEditorPanelProfile; position = "20 20"; extent = "240 140"; text = "Frame time (ms)";
            new GuiGraphCtrl(FrameGraph) { profile = GuiEditorPanelProfile; position = "10 30"; extent = "220 100"; };
         };
      };
      FrameGraph.setGraphType(0, "Filled");
   }
   Canvas.pushDialog(GraphDlg);
   sampleFrameGraph();
}

function sampleFrameGraph()
{
   if (!isObject(GraphDlg) || !GraphDlg.isAwake())
      return;
   FrameGraph.addDatum(0, $fps::real > 0 ? 1000 / $fps::real : 0);
   schedule(100, 0, sampleFrameGraph);
}

function showSource(%file)
{
   if (!isObject(SourceDlg))
   {
      new GuiControl(SourceDlg) {
         profile = GuiTextProfile; extent = "640 480"; horizSizing = "width"; vertSizing = "height";
      };
      SourceDlg.add(new GuiWindowCtrl(SourceWindow) {
         profile = GuiEditorPanelProfile; position = "40 40"; extent = "560 400"; text = "Source";
         new GuiTextEditCtrl(SourceFind) {
            profile = GuiEditorSourceProfile; position = "10 30"; extent = "200 20";
            altCommand = "SourceView.findString(SourceFind.getValue());";
         };
         new GuiScrollCtrl(SourceScroll) {
            profile = GuiEditorPanelProfile; position = "10 56"; extent = "540 334";
            hScrollBar = "dynamic"; vScrollBar = "dynamic";
            new DbgFileView(SourceView) { profile = GuiEditorSourceProfile; position = "0 0"; };
         };
      });
   }
   Canvas.pushDialog(SourceDlg);
   if (!SourceView.open(%file))
      return;
   SourceWindow.setText(%file);
}

// Gutter clicks set and clear breakpoint marks here; a debugger session would pass them on.
function SourceView::onSetBreakPoint(%this, %line) { %this.setBreak(%line); }
function SourceView::onRemoveBreakPoint(%this, %line) { %this.removeBreak(%line); }
function SourceView::onSetWatch(%this, %name) { echo("watch " @ %name); }
function DbgSetCursorWatch(%name) { $Debugger::cursorWatch = %name; }
