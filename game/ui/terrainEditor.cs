// The terrain editor over the mission's terrain. From the console:
//    openTerrainEditor();                the editor view over the game, a soft 9 x 9 raise brush
//    terrainEditorAction(%name);         raiseHeight, lowerHeight, smoothHeight, flattenHeight,
//                                        paintMaterial, setEmpty, clearEmpty, select, ...
//    terrainEditorBrush(%type, %size);   box, ellipse or selection, 1 to 40 points across
//    ETerrainEditor.undo(); ETerrainEditor.redo(); ETerrainEditor.mirrorTerrain(%direction);
//    terrainEditorSave();                the edited terrain beside the mission, as <mission>_edit.ter
//    closeTerrainEditor();
// Hold the left button on the ground to run the action; the brush follows the mouse.

// How far raise and lower move the ground under the held button: about 1.1 m a second for each unit
// (the editor adds a thirtieth of it every 30 ms). The first is the editor's own, a gentle slope a
// metre or two a second; the Terrain menu offers the others.
$Editor::terrainStrengths = "1.8 5 15";

new GuiControlProfile(TerrainEditorProfile)
{
   modal = true;
};

// Made when the editor first opens, once the display and its cursors are up.
function makeTerrainEditor()
{
   if (isObject(TerrainEditorDlg))
      return true;
   new GuiControl(TerrainEditorDlg)
   {
      profile = EditorToolsProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "640 480";
   };
   %editor = new TerrainEditor(ETerrainEditor)
   {
      profile = TerrainEditorProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "640 480";
      enableSoftBrushes = true;
      paintMaterial = "rock";
      adjustHeightVal = getWord($Editor::terrainStrengths, 0);
   };
   if (!isObject(%editor))
   {
      error("The terrain editor could not start (its cursor is missing).");
      TerrainEditorDlg.delete();
      return false;
   }
   TerrainEditorDlg.add(%editor);
   return true;
}

function openTerrainEditor()
{
   if (!makeTerrainEditor())
      return;
   ETerrainEditor.attachTerrain();
   ETerrainEditor.setBrushType(ellipse);
   ETerrainEditor.setBrushSize(9, 9);
   ETerrainEditor.setAction(raiseHeight);
   Canvas.pushDialog(TerrainEditorDlg, 1);
   setMouseLook(false);
}

function closeTerrainEditor()
{
   if (isObject(TerrainEditorDlg))
      Canvas.popDialog(TerrainEditorDlg);
   resumeMouseLook();
}

function terrainEditorSave()
{
   if (!isObject(ETerrainEditor) || !isObject(Terrain))
      return false;
   %file = $Client::MissionFile $= "" ? "missions/edited.mis" : $Client::MissionFile;
   %copy = getSubStr(%file, 0, strlen(%file) - 4) @ "_edit.ter";
   %saved = Terrain.save(%copy);
   echo(%saved ? "Terrain saved to " @ %copy : "Could not save the terrain to " @ %copy);
   if (%saved)
      ETerrainEditor.isDirty = false;
   return %saved;
}

function terrainEditorAction(%name)
{
   if (isObject(ETerrainEditor))
      ETerrainEditor.setAction(%name);
}

function terrainEditorBrush(%type, %size)
{
   if (!isObject(ETerrainEditor))
      return;
   ETerrainEditor.setBrushType(%type);
   ETerrainEditor.setBrushSize(%size, %size);
}

function ETerrainEditor::onGuiUpdate(%this, %text)
{
   // brush points, brush mean height, selection points, selection mean height
   $TerrainEditor::info = %text;
}
