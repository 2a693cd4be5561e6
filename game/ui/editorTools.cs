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

// A group finds its profile by its class name: the dynamic-field group looks like the others.
new GuiControlProfile(GuiInspectorDynamicGroupProfile : GuiInspectorGroupProfile) {};

// Field names are long ("customAmbientSelfIllumination"): a narrow face keeps them whole in the pane.
new GuiControlProfile(GuiInspectorFieldProfile)
{
   modal = true;
   fontType = "DejaVu Sans Condensed";
   fontSize = 12;
   fillColor = "232 232 232 255";
   borderColor = "110 110 110 255";
   fontColor = "16 16 16 255";
};

new GuiControlProfile(GuiInspectorTextEditProfile)
{
   modal = true;
   canKeyFocus = true;
   opaque = true;
   fontType = "DejaVu Sans Condensed";
   fontSize = 12;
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
   bitmap = "common/ui/checkBox";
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
      position = "316 24";
      extent = "320 400";
      hScrollBar = "alwaysOff";
      vScrollBar = "dynamic";

      new GuiInspector(EditorInspector)
      {
         position = "0 0";
         extent = "300 24";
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
   // A shape replicator's copies (the valley's rocks) are its own, locked, and remade from its
   // fields: the replicator is what is edited, so they get no icon and cannot be picked.
   %editor.ignoreObjClass(TerrainBlock, Sky, Sun, MissionArea, fxShapeReplicatedStatic);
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
   %file = $Client::MissionFile $= "" ? "missions/edited.mis" : $Client::MissionFile;
   %base = fileBase(%file);
   return editorSaveMissionAs(%base @ "_edit");
}

// A mission name is a plain word: it names missions/<name>.mis and nothing outside that folder
// (the -mission option refuses the same names).
function editorMissionNameIsPlain(%name)
{
   if (%name $= "" || strlen(%name) > 64)
      return false;
   %allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
   for (%i = 0; %i < strlen(%name); %i++)
      if (strstr(%allowed, getSubStr(%name, %i, 1)) == -1)
         return false;
   return true;
}

// The mission a saved one was made from: a saved mission's file starts by running its original's
// (see editorSaveMissionAs); any other mission is its own.
function editorBaseMission(%name)
{
   %file = new FileObject();
   %base = %name;
   if (%file.openForRead("missions/" @ %name @ ".mis"))
   {
      %head = "exec(\"missions/";
      %end = ".mis\");";
      for (%i = 0; %i < 8 && !%file.isEOF(); %i++)
      {
         %line = trim(%file.readLine());
         %length = strlen(%line) - strlen(%head) - strlen(%end);
         if (%length > 0 && getSubStr(%line, 0, strlen(%head)) $= %head &&
             getSubStr(%line, strlen(%head) + %length, strlen(%end)) $= %end)
         {
            %base = getSubStr(%line, strlen(%head), %length);
            break;
         }
      }
      %file.close();
   }
   %file.delete();
   return editorMissionNameIsPlain(%base) ? %base : %name;
}

// What the game makes while it runs (players, bots and their corpses, shots, cameras, the bots'
// path graph) is no part of the mission: a saved mission that kept them would start with them twice.
function editorIsRuntimeObject(%object)
{
   switch$ (%object.getClassName())
   {
      case "Player" or "AIPlayer" or "Projectile" or "Debris" or "Explosion" or "Camera" or "PathCamera" or
           "AIPathNodeGraph":
         return true;
   }
   return false;
}

// The mission as edited, saved as missions/<name>.mis with its terrain beside it as missions/<name>.ter,
// which the saved mission names; the running terrain block keeps its own file. The mission's file
// holds objects only, so the saved one first runs the file of the mission it was made from (its
// datablocks, functions and rules), puts its own objects in place of that one's and ends with that
// one's missionObjectsPlaced().
function editorSaveMissionAs(%name)
{
   if (!isObject(MissionGroup) || $Server::MissionName $= "")
   {
      error("Save mission as: no mission is loaded.");
      return false;
   }
   if (!editorMissionNameIsPlain(%name))
   {
      error("Save mission as: \"" @ %name @ "\" is not a mission name (letters, digits, _ and - only, at most 64).");
      return false;
   }
   %base = editorBaseMission($Server::MissionName);
   if (%name $= %base)
   {
      error("Save mission as: \"" @ %name @ "\" is the mission this one is made from; choose another name.");
      return false;
   }
   %copy = "missions/" @ %name @ ".mis";
   // Written in three steps to a file of this process's own, which then replaces the mission whole:
   // a server reading it, or another copy of the game saving it too, never meets a part.
   %scratch = getTemporaryFileName(%copy);
   %file = new FileObject();
   %opened = %scratch !$= "" && %file.openForWrite(%scratch);
   if (%opened)
   {
      %file.writeLine("// The mission \"" @ %base @ "\" as the mission editor saved it: its datablocks, functions and");
      %file.writeLine("// rules from missions/" @ %base @ ".mis, its objects below in place of that mission's own.");
      %file.writeLine("exec(\"missions/" @ %base @ ".mis\");");
      %file.writeLine("if (isObject(MissionGroup))");
      %file.writeLine("   MissionGroup.delete();");
      %file.close();
   }
   %file.delete();
   if (!%opened)
   {
      error("Could not save the mission to " @ %copy);
      return false;
   }
   %terrainFile = "";
   if (isObject(Terrain) && Terrain.getClassName() $= "TerrainBlock")
   {
      %ter = "missions/" @ %name @ ".ter";
      if (!Terrain.save(%ter))
      {
         fileDelete(%scratch);
         error("Could not save the terrain to " @ %ter);
         return false;
      }
      echo("Terrain saved to " @ %ter);
      %terrainFile = Terrain.terrainFile;
      Terrain.terrainFile = %ter;
   }
   // The game's own objects wait aside while the mission is written.
   %aside = new SimGroup();
   for (%i = MissionGroup.getCount() - 1; %i >= 0; %i--)
   {
      %object = MissionGroup.getObject(%i);
      if (editorIsRuntimeObject(%object))
         %aside.add(%object);
   }
   %saved = MissionGroup.save(%scratch);
   while (%aside.getCount() > 0)
      MissionGroup.add(%aside.getObject(0));
   %aside.delete();
   // Then what the original does once its objects are made, done to these.
   %file = new FileObject();
   if (%saved && %file.openForAppend(%scratch))
   {
      %file.writeLine("if (isFunction(\"missionObjectsPlaced\"))");
      %file.writeLine("   missionObjectsPlaced();");
      %file.close();
   }
   else
      %saved = false;
   %file.delete();
   %saved = %saved && fileReplace(%scratch, %copy);
   if (!%saved && %scratch !$= "" && isFile(%scratch))
      fileDelete(%scratch);
   if (%terrainFile !$= "")
      Terrain.terrainFile = %terrainFile;
   if (!%saved)
   {
      error("Could not save the mission to " @ %copy);
      return false;
   }
   echo("Mission saved to " @ %copy);
   if (isObject(EWorldEditor))
      EWorldEditor.isDirty = false;
   if (isObject(ETerrainEditor))
      ETerrainEditor.isDirty = false;
   return true;
}

// The Editor menu's "Save mission as...": a name field, its text selected so that typing replaces
// it; Save (or Return) saves under it.
function openSaveMissionAs()
{
   if (!isObject(SaveMissionAsDlg))
   {
      %window = makeDialogWindow(SaveMissionAsDlg, "Save mission as", 320, 110, "Save");
      %window.add(new GuiTextEditCtrl(SaveMissionAsName) {
         profile = DialogEditProfile; position = "10 36"; extent = "300 20"; altCommand = "SaveMissionAsDlg.ok();";
      });
   }
   %current = $Client::MissionFile $= "" ? "edited" : fileBase($Client::MissionFile);
   SaveMissionAsName.setValue(%current @ "_edit");
   Canvas.pushDialog(SaveMissionAsDlg, $Dialog::layer);
   SaveMissionAsName.setFirstResponder();
   SaveMissionAsName.selectAllText();
}

function SaveMissionAsDlg::ok(%this)
{
   %name = SaveMissionAsName.getValue();
   // A refused name keeps the dialog open with the name, for another try.
   if (editorSaveMissionAs(%name))
      Canvas.popDialog(%this);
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
   %this.addMenuItem("Editor", "Save mission as...", 7);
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
   for (%i = 0; %i < 3; %i++)
      %this.addMenuItem("Terrain", getField($Editor::terrainStrengthNames, %i), 60 + %i, "", 7);
   %this.setMenuItemChecked("Terrain", getField($Editor::terrainStrengthNames, 0), true);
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
// The raise and lower strengths of $Editor::terrainStrengths, by name.
$Editor::terrainStrengthNames = "Strength gentle\tStrength medium\tStrength strong";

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
   else if (%itemId >= 60 && %itemId < 63)
   {
      ETerrainEditor.adjustHeightVal = getWord($Editor::terrainStrengths, %itemId - 60);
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
         editorWorldUndo(false);
      else if (%itemId == 3 && isObject(EWorldEditor))
         editorWorldUndo(true);
      else if (%itemId == 4 && isObject(EWorldEditor))
      {
         EWorldEditor.dropType = "toGround";
         EWorldEditor.dropSelection();
         EWorldEditor.dropType = "screenCenter";
      }
      else if (%itemId == 5)
         editorSaveMissionCopy();
      else if (%itemId == 7)
         openSaveMissionAs();
      else if (%itemId == 1)
         toggleEditManager(true);
   }
   else if (%menuText $= "Mode")
      editorSetMode(%itemId == 2 ? "terrain" : "world");
   else if (%menuText $= "Terrain")
      editorTerrainMenu(%this, %itemId, %itemText);
}

// The world editor's undo or redo; the inspector then shows the values the step put back.
function editorWorldUndo(%redo)
{
   if (%redo)
      EWorldEditor.redo();
   else
      EWorldEditor.undo();
   %shown = EditorInspector.getInspectObject();
   if (isObject(%shown))
      EditorInspector.inspect(%shown);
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
   resumeMouseLook();
}
