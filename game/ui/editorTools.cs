// The edit manager's tools (F11): a menu bar across the top and an inspector down the right side,
// showing the mission object under the camera or one named in the console ("editorInspect(name);").

new GuiControlProfile(EditorMenuBarProfile)
{
   modal = true;
   opaque = true;
   canKeyFocus = true;
   border = 1;
   fillColor = "214 214 206 255";
   fillColorHL = "60 80 140 255";
   borderColor = "120 120 110 255";
   borderColorHL = "20 20 40 255";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "16 16 16 255";
   fontColorHL = "255 255 255 255";
   fontColorNA = "140 140 140 255";
   // Built with the demo's content (run.sh copies it into common/).
   bitmap = "common/ui/menuChecks";
};

new GuiControlProfile(EditorToolsProfile)
{
   modal = false;
};

new GuiControlProfile(EditorInspectorPaneProfile)
{
   modal = true;
   opaque = true;
   fillColor = "40 44 52 255";
};

new GuiControlProfile(GuiInspectorGroupProfile)
{
   modal = true;
   fontType = "DejaVu Sans";
   fontSize = 13;
   fillColor = "170 184 210 255";
   borderColor = "40 50 70 255";
   fillColorNA = "255 255 255 255";
   borderColorNA = "16 16 16 255";
   fontColor = "16 16 16 255";
};

new GuiControlProfile(GuiInspectorFieldProfile)
{
   modal = true;
   fontType = "DejaVu Sans";
   fontSize = 13;
   fillColor = "232 232 232 255";
   borderColor = "110 110 110 255";
   fontColor = "16 16 16 255";
};

new GuiControlProfile(GuiInspectorTextEditProfile)
{
   modal = true;
   canKeyFocus = true;
   opaque = true;
   fontType = "DejaVu Sans";
   fontSize = 13;
   fillColor = "255 255 255 255";
   fontColor = "16 16 16 255";
   fontColorHL = "255 255 255 255";
   fillColorHL = "60 80 140 255";
   cursorColor = "0 0 0 255";
};

new GuiControlProfile(InspectorTypeEnumProfile : GuiInspectorTextEditProfile)
{
   border = 1;
   borderColor = "0 0 0 255";
   fillColor = "250 250 228 255";
};

new GuiControlProfile(InspectorTypeCheckboxProfile : GuiInspectorFieldProfile)
{
   border = 1;
   borderColor = "0 0 0 255";
   fillColor = "255 255 255 255";
   fillColorHL = "40 40 40 255";
};

new GuiControlProfile(GuiInspectorTypeFileNameProfile : GuiInspectorFieldProfile)
{
   border = 1;
   borderColor = "0 0 0 255";
   fillColor = "200 200 200 255";
};

new GuiControl(EditorToolsDlg)
{
   profile = EditorToolsProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "640 480";

   new GuiMenuBar(EditorMenuBar)
   {
      profile = EditorMenuBarProfile;
      horizSizing = "width";
      position = "0 0";
      extent = "640 20";
      padding = 4;
   };
   new GuiScrollCtrl(EditorInspectorPane)
   {
      profile = EditorInspectorPaneProfile;
      horizSizing = "left";
      vertSizing = "height";
      position = "380 24";
      extent = "256 400";
      hScrollBar = "alwaysOff";
      vScrollBar = "dynamic";

      new GuiInspector(EditorInspector)
      {
         position = "0 0";
         extent = "236 24";
      };
   };
};

// The world editor (F11): click an object to select it (SHIFT adds), drag it to move it over the
// ground, ALT-drag turns it, ALT+CTRL-drag scales it; the gizmo's arrows move along one axis.
new GuiCursor(EditorHandCursor) { bitmapName = "content/hud/editorMove"; hotSpot = "12 12"; };
new GuiCursor(EditorRotateCursor) { bitmapName = "content/hud/editorLeftRight"; hotSpot = "12 12"; };
new GuiCursor(EditorMoveCursor) { bitmapName = "content/hud/editorMove"; hotSpot = "12 12"; };
new GuiCursor(EditorArrowCursor) { bitmapName = "./arrowCursor"; hotSpot = "0 0"; };

new GuiControlProfile(WorldEditorProfile)
{
   modal = true;
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "255 255 255 255";
   fontColorHL = "16 16 16 255";
   fillColor = "255 255 0 255";
};

// Made when the tools first open, once the display and its textures are up.
function makeWorldEditor()
{
   if (isObject(WorldEditorDlg))
      return;
   new GuiControl(WorldEditorDlg)
   {
      profile = EditorToolsProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "640 480";
   };
   %editor = new WorldEditor(EWorldEditor)
   {
      profile = WorldEditorProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "640 480";
      dropType = "screenCenter";
      renderPlane = false;
   };
   if (!isObject(%editor))
   {
      error("The world editor could not start (cursors or handle pictures missing).");
      WorldEditorDlg.delete();
      return;
   }
   WorldEditorDlg.add(%editor);
   %editor.ignoreObjClass(TerrainBlock, Sky, Sun, MissionArea);
}

function EWorldEditor::onSelect(%this, %object)
{
   EditorInspector.inspect(%object);
}

function EWorldEditor::onClearSelection(%this)
{
   EditorInspector.uninspect();
}

function EWorldEditor::onEndDrag(%this, %object)
{
   EditorInspector.inspect(%object);
}

// The mission as edited, written beside the original; the original stays as it was.
function editorSaveMissionCopy()
{
   if (!isObject(MissionGroup))
   {
      echo("editorSaveMissionCopy: no mission loaded");
      return false;
   }
   %file = $Client::MissionFile $= "" ? "missions/edited.mis" : $Client::MissionFile;
   %copy = getSubStr(%file, 0, strlen(%file) - 4) @ "_edit.mis";
   %saved = MissionGroup.save(%copy);
   echo(%saved ? "Mission saved to " @ %copy : "Could not save the mission to " @ %copy);
   if (%saved && isObject(EWorldEditor))
      EWorldEditor.isDirty = false;
   return %saved;
}

function EditorMenuBar::build(%this)
{
   %this.clearMenus();
   %this.setCheckmarkBitmapIndex(0);
   %this.addMenu("Inspect", 1);
   %this.addMenuItem("Inspect", "Object under the camera", 1, "ctrl i");
   %this.addMenuItem("Inspect", "Camera", 2);
   %this.addMenuItem("Inspect", "-", 3);
   %this.addMenuItem("Inspect", "Mission objects", 4);
   %this.setMenuItemSubmenuState("Inspect", "Mission objects", true);
   %this.addMenuItem("Inspect", "Clear", 5);
   %this.addMenu("View", 2);
   %this.addMenuItem("View", "Inspector", 1, "", 1);
   %this.addMenuItem("View", "Menu bar only", 2, "", 1);
   %this.setMenuItemChecked("View", "Inspector", true);
   %this.addMenu("Editor", 3);
   %this.addMenuItem("Editor", "Undo", 2, "ctrl z");
   %this.addMenuItem("Editor", "Redo", 3, "ctrl y");
   %this.addMenuItem("Editor", "Drop selection to ground", 4);
   %this.addMenuItem("Editor", "Save mission copy", 5, "ctrl s");
   %this.addMenuItem("Editor", "-", 6);
   %this.addMenuItem("Editor", "Close (F11)", 1);
}

// The mission's objects are listed when the submenu opens, so the list is always current.
function EditorMenuBar::onSubmenuSelect(%this, %itemId, %itemText)
{
   %this.clearSubmenuItems("Inspect", "Mission objects");
   if (!isObject(MissionGroup))
      return;
   %count = MissionGroup.getCount() < 20 ? MissionGroup.getCount() : 20;
   for (%i = 0; %i < %count; %i++)
   {
      %object = MissionGroup.getObject(%i);
      %name = %object.getName() $= "" ? %object.getClassName() : %object.getName();
      %this.addSubmenuItem("Inspect", "Mission objects", %name SPC "(" @ %object.getId() @ ")", %object.getId());
   }
}

function EditorMenuBar::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)
{
   if (%menuText $= "Inspect")
   {
      if (%itemId == 1)
         editorInspect(editorObjectUnderCamera());
      else if (%itemId == 2)
         editorInspect(editorCamera());
      else if (%itemId == 5)
         EditorInspector.uninspect();
      else if (isObject(%itemId))
         editorInspect(%itemId);
   }
   else if (%menuText $= "View")
   {
      %this.setMenuItemChecked("View", %itemId, true);
      EditorInspectorPane.setVisible(%itemId == 1);
   }
   else if (%menuText $= "Editor")
   {
      if (%itemId == 2 && isObject(EWorldEditor))
         EWorldEditor.undo();
      else if (%itemId == 3 && isObject(EWorldEditor))
         EWorldEditor.redo();
      else if (%itemId == 4 && isObject(EWorldEditor))
      {
         EWorldEditor.dropType = "toGround";
         EWorldEditor.dropSelection();
         EWorldEditor.dropType = "screenCenter";
      }
      else if (%itemId == 5)
         editorSaveMissionCopy();
      else if (%itemId == 1)
         toggleEditManager(true);
   }
}

// The local client's camera on the server, whose objects the editor works on.
function editorCamera()
{
   if (!isObject(ClientGroup) || ClientGroup.getCount() == 0)
      return 0;
   return ClientGroup.getObject(0).getControlObject();
}

// The first object on the camera's line of sight within 1000 units, or 0.
function editorObjectUnderCamera()
{
   %camera = editorCamera();
   if (!isObject(%camera))
      return 0;
   %eye = %camera.getEyeTransform();
   %start = getWords(%eye, 0, 2);
   %end = VectorAdd(%start, VectorScale(%camera.getEyeVector(), 1000));
   %hit = containerRayCast(%start, %end, -1, %camera);
   return getWord(%hit, 0);
}

// Shows an object (by name or id) in the inspector; the tools open first when they are closed.
function editorInspect(%object)
{
   if (!EditorToolsDlg.isAwake())
      toggleEditManager(true);
   if (!isObject(%object))
   {
      echo("editorInspect: no object \"" @ %object @ "\"");
      EditorInspector.uninspect();
      return;
   }
   EditorInspector.inspect(%object);
}

function openEditorTools()
{
   if (!$Editor::menusBuilt)
   {
      EditorMenuBar.build();
      $Editor::menusBuilt = true;
   }
   makeWorldEditor();
   if (isObject(WorldEditorDlg))
      Canvas.pushDialog(WorldEditorDlg, 1);
   Canvas.pushDialog(EditorToolsDlg, 2);
   setMouseLook(false);
   %under = editorObjectUnderCamera();
   if (EditorInspector.getInspectObject() $= "" && isObject(%under))
      EditorInspector.inspect(%under);
}

function closeEditorTools()
{
   Canvas.popDialog(EditorToolsDlg);
   if (isObject(WorldEditorDlg))
      Canvas.popDialog(WorldEditorDlg);
}
