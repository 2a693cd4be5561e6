// The edit manager's tools (F11): a menu bar across the top and an inspector down the right side,
// showing the mission object under the camera or one named in the console ("editorInspect(name);").
// The Mode menu (CTRL W, CTRL T) switches between the world editor and the terrain editor, whose
// actions, brushes, materials and mirror are in the Terrain menu and whose soft-brush curve shows top left.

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

// The soft-brush curve takes the mouse: its points are dragged.
new GuiControlProfile(TerrainCurveProfile)
{
   modal = true;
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
   // Terrain mode: the soft brush's falloff, centre on the left, rim on the right.
   new GuiControl(TerrainCurvePane)
   {
      profile = EditorInspectorPaneProfile;
      position = "4 24";
      extent = "168 104";
      visible = false;

      new GuiFilterCtrl(TerrainSoftCurve)
      {
         profile = TerrainCurveProfile;
         position = "4 4";
         extent = "160 96";
         controlPoints = 7;
         command = "terrainSoftCurveChanged();";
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
   // The edited terrain goes beside the copy, and the copy names it; the running block keeps its own.
   %terrainFile = "";
   if (isObject(Terrain) && Terrain.getClassName() $= "TerrainBlock")
   {
      %ter = getSubStr(%copy, 0, strlen(%copy) - 4) @ ".ter";
      if (!Terrain.save(%ter))
      {
         echo("Could not save the terrain to " @ %ter);
         return false;
      }
      echo("Terrain saved to " @ %ter);
      %terrainFile = Terrain.terrainFile;
      Terrain.terrainFile = %ter;
   }
   %saved = MissionGroup.save(%copy);
   if (%terrainFile !$= "")
      Terrain.terrainFile = %terrainFile;
   echo(%saved ? "Mission saved to " @ %copy : "Could not save the mission to " @ %copy);
   if (%saved && isObject(EWorldEditor))
      EWorldEditor.isDirty = false;
   if (%saved && isObject(ETerrainEditor))
      ETerrainEditor.isDirty = false;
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
   %this.addMenu("Mode", 4);
   %this.addMenuItem("Mode", "World editor", 1, "ctrl w", 2);
   %this.addMenuItem("Mode", "Terrain editor", 2, "ctrl t", 2);
   %this.setMenuItemChecked("Mode", "World editor", true);
   %this.addMenu("Terrain", 5);
   for (%i = 0; %i < $Editor::terrainActionCount; %i++)
      %this.addMenuItem("Terrain", getField($Editor::terrainActions[%i], 1), 10 + %i, "", 3);
   %this.setMenuItemChecked("Terrain", getField($Editor::terrainActions[0], 1), true);
   %this.addMenuItem("Terrain", "Paint material", 30);
   %this.setMenuItemSubmenuState("Terrain", "Paint material", true);
   %this.addMenuItem("Terrain", "-", 31);
   %this.addMenuItem("Terrain", "Box brush", 40, "", 4);
   %this.addMenuItem("Terrain", "Ellipse brush", 41, "", 4);
   %this.setMenuItemChecked("Terrain", "Ellipse brush", true);
   %this.addMenuItem("Terrain", "Soft brush", 42);
   %this.setMenuItemChecked("Terrain", "Soft brush", true);
   for (%i = 0; %i < 5; %i++)
      %this.addMenuItem("Terrain", "Brush size " @ getWord($Editor::terrainBrushSizes, %i), 50 + %i, "", 5);
   %this.setMenuItemChecked("Terrain", "Brush size 9", true);
   %this.addMenuItem("Terrain", "-", 32);
   %this.addMenuItem("Terrain", "Mirror", 33);
   %this.setMenuItemSubmenuState("Terrain", "Mirror", true);
   for (%i = 0; %i < 8; %i++)
      %this.addSubmenuItem("Terrain", "Mirror", "Direction " @ %i, 100 + %i);
   %this.addMenuItem("Terrain", "Terraformer...", 34);
}

// The terrain actions the menu offers: script name, then the menu's text.
$Editor::terrainActions[0] = "raiseHeight\tRaise";
$Editor::terrainActions[1] = "lowerHeight\tLower";
$Editor::terrainActions[2] = "smoothHeight\tSmooth";
$Editor::terrainActions[3] = "flattenHeight\tFlatten";
$Editor::terrainActions[4] = "setHeight\tSet height";
$Editor::terrainActions[5] = "paintMaterial\tPaint";
$Editor::terrainActions[6] = "setEmpty\tMake holes";
$Editor::terrainActions[7] = "clearEmpty\tFill holes";
$Editor::terrainActions[8] = "select\tSelect";
$Editor::terrainActionCount = 9;
$Editor::terrainBrushSizes = "1 3 9 15 25";

// The world editor or the terrain editor under the menu bar ("world" or "terrain").
function editorSetMode(%mode)
{
   if (%mode $= "terrain")
   {
      if (!isObject(Terrain))
      {
         error("editorSetMode: the mission has no terrain named Terrain.");
         return false;
      }
      if (!makeTerrainEditor())
         return false;
      if (isObject(WorldEditorDlg))
         Canvas.popDialog(WorldEditorDlg);
      ETerrainEditor.attachTerrain();
      if ($Editor::mode !$= "terrain")
      {
         terrainEditorAction(getField($Editor::terrainActions[0], 0));
         terrainEditorBrush(ellipse, 9);
      }
      TerrainSoftCurve.setValue(ETerrainEditor.softSelectFilter);
      Canvas.pushDialog(TerrainEditorDlg, 1);
      EditorMenuBar.fillPaintMaterials();
   }
   else
   {
      %mode = "world";
      if (isObject(TerrainEditorDlg))
         Canvas.popDialog(TerrainEditorDlg);
      makeWorldEditor();
      if (isObject(WorldEditorDlg))
         Canvas.pushDialog(WorldEditorDlg, 1);
   }
   $Editor::mode = %mode;
   TerrainCurvePane.setVisible(%mode $= "terrain");
   EditorMenuBar.setMenuItemChecked("Mode", %mode $= "terrain" ? 2 : 1, true);
   echo("Editor mode " @ %mode);
   return true;
}

function terrainSoftCurveChanged()
{
   if (isObject(ETerrainEditor))
      ETerrainEditor.softSelectFilter = TerrainSoftCurve.getValue();
}

// The terrain's materials, listed whenever Terrain mode starts (the terraformer may have changed them).
function EditorMenuBar::fillPaintMaterials(%this)
{
   %this.clearSubmenuItems("Terrain", "Paint material");
   %count = ETerrainEditor.getNumTextures();
   for (%i = 0; %i < %count && %i < 32; %i++)
      %this.addSubmenuItem("Terrain", "Paint material", ETerrainEditor.getTextureName(%i), 200 + %i, "", 6);
}

function editorTerrainMenu(%this, %itemId, %itemText)
{
   if (!isObject(ETerrainEditor) || $Editor::mode !$= "terrain")
   {
      echo("The terrain menu works in Terrain mode (Mode menu, CTRL T).");
      return;
   }
   if (%itemId >= 10 && %itemId < 10 + $Editor::terrainActionCount)
   {
      terrainEditorAction(getField($Editor::terrainActions[%itemId - 10], 0));
      %this.setMenuItemChecked("Terrain", %itemId, true);
   }
   else if (%itemId == 40 || %itemId == 41)
   {
      ETerrainEditor.setBrushType(%itemId == 40 ? box : ellipse);
      %this.setMenuItemChecked("Terrain", %itemId, true);
   }
   else if (%itemId == 42)
   {
      ETerrainEditor.enableSoftBrushes = !ETerrainEditor.enableSoftBrushes;
      %this.setMenuItemChecked("Terrain", %itemId, ETerrainEditor.enableSoftBrushes);
   }
   else if (%itemId >= 50 && %itemId < 55)
   {
      %size = getWord($Editor::terrainBrushSizes, %itemId - 50);
      ETerrainEditor.setBrushSize(%size, %size);
      %this.setMenuItemChecked("Terrain", %itemId, true);
   }
   else if (%itemId >= 100 && %itemId < 108)
      ETerrainEditor.mirrorTerrain(%itemId - 100);
   else if (%itemId >= 200)
   {
      ETerrainEditor.paintMaterial = %itemText;
      terrainEditorAction(paintMaterial);
      %this.setMenuItemChecked("Terrain", "Paint", true);
   }
   else if (%itemId == 34)
      openTerraformer();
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
      if (%itemId == 2 && $Editor::mode $= "terrain" && isObject(ETerrainEditor))
         ETerrainEditor.undo();
      else if (%itemId == 3 && $Editor::mode $= "terrain" && isObject(ETerrainEditor))
         ETerrainEditor.redo();
      else if (%itemId == 2 && isObject(EWorldEditor))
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
   else if (%menuText $= "Mode")
      editorSetMode(%itemId == 2 ? "terrain" : "world");
   else if (%menuText $= "Terrain")
      editorTerrainMenu(%this, %itemId, %itemText);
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
   Canvas.pushDialog(EditorToolsDlg, 2);
   editorSetMode($Editor::mode $= "terrain" && isObject(Terrain) ? "terrain" : "world");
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
   if (isObject(TerrainEditorDlg))
      Canvas.popDialog(TerrainEditorDlg);
}
