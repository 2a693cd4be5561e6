// The mission tools of the demo: the shape viewer and the mission area editor, each a dialog over
// the screen shown. From the console: openShapeViewer("content/shapes/windmill.dts") and
// closeShapeViewer(); openMissionAreaEditor() and closeMissionAreaEditor() while hosting a mission.

new GuiCursor(EditorUpDownCursor) { bitmapName = "content/hud/editorUpDown"; hotSpot = "12 12"; };
new GuiCursor(EditorLeftRightCursor) { bitmapName = "content/hud/editorLeftRight"; hotSpot = "12 12"; };
new GuiCursor(EditorDiagRightCursor) { bitmapName = "content/hud/editorNESW"; hotSpot = "12 12"; };
new GuiCursor(EditorDiagLeftCursor) { bitmapName = "content/hud/editorNWSE"; hotSpot = "12 12"; };

new GuiControlProfile(MissionToolsProfile)
{
   opaque = true;
   fillColor = "40 40 48 255";
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "230 230 230 255";
   fontColorHL = "255 255 0 255";
   fillColorHL = "70 70 110 255";
   border = true;
   borderColor = "120 120 140 255";
};

new GuiControlProfile(MissionToolsTextProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "230 230 230 255";
};

function makeShapeViewer()
{
   if (isObject(ShowToolDlg))
      return;
   new GuiControl(ShowToolDlg)
   {
      profile = MissionToolsTextProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "640 480";

      new ShowTSCtrl(ShowToolView)
      {
         horizSizing = "width";
         vertSizing = "height";
         position = "0 0";
         extent = "410 480";
      };
      // Each list scrolls in a box of its own: a shape with many sequences (the player has 19) keeps
      // the sliders below clear.
      new GuiControl(ShowToolPanel)
      {
         profile = MissionToolsProfile;
         horizSizing = "left";
         vertSizing = "height";
         position = "410 0";
         extent = "230 480";

         new GuiTextCtrl() { profile = MissionToolsTextProfile; position = "6 4"; extent = "60 16"; text = "Threads"; };
         new GuiScrollCtrl(ShowThreadScroll)
         {
            profile = MissionToolsProfile; position = "6 22"; extent = "50 80"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
            new GuiTextListCtrl(threadList)
            {
               profile = MissionToolsProfile; position = "0 0"; extent = "30 16"; fitParentWidth = true;
               command = "showUpdateThreadControl();";
            };
         };
         new GuiTextCtrl() { profile = MissionToolsTextProfile; position = "64 4"; extent = "100 16"; text = "Sequences"; };
         new GuiScrollCtrl(ShowSequenceScroll)
         {
            profile = MissionToolsProfile; position = "64 22"; extent = "160 160"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
            new GuiTextListCtrl(sequenceList)
            {
               profile = MissionToolsProfile; position = "0 0"; extent = "140 16"; fitParentWidth = true;
               command = "showSelectSequence();";
            };
         };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "6 106"; extent = "50 18"; text = "New"; command = "showNewThread();"; };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "6 128"; extent = "50 18"; text = "Play"; command = "showPlay(threadList.getSelectedId());"; };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "6 150"; extent = "50 18"; text = "Stop"; command = "showStop(threadList.getSelectedId());"; };
         new GuiSliderCtrl(threadPosition) { profile = MissionToolsProfile; position = "6 190"; extent = "218 20"; range = "0 1"; };
         new GuiTextCtrl(transitionSignal) { profile = MissionToolsTextProfile; position = "6 214"; extent = "20 16"; };
         new GuiSliderCtrl(transitionPosition) { profile = MissionToolsProfile; position = "26 214"; extent = "198 20"; range = "0 1"; };
         new GuiTextCtrl(showScaleValue) { profile = MissionToolsTextProfile; position = "6 238"; extent = "218 16"; };
         new GuiTextCtrl() { profile = MissionToolsTextProfile; position = "6 258"; extent = "218 16"; text = "Detail"; };
         new GuiSliderCtrl(showDetailSlider) { profile = MissionToolsProfile; position = "6 276"; extent = "218 20"; };
         new GuiTextCtrl(showDetailInfoText1) { profile = MissionToolsTextProfile; position = "6 300"; extent = "218 16"; };
         new GuiTextCtrl(showDetailInfoText2) { profile = MissionToolsTextProfile; position = "6 318"; extent = "218 16"; };
         new GuiTextCtrl() { profile = MissionToolsTextProfile; position = "6 340"; extent = "218 16"; text = "Reflection, ambient, diffuse"; };
         // The viewer's light as it starts (no reflection, ambient 0.7, diffuse 0.9): the viewer reads
         // these sliders from its first frame on, so they must not start at a slider's middle.
         new GuiSliderCtrl(emapAlpha) { profile = MissionToolsProfile; position = "6 358"; extent = "218 14"; range = "0 1"; value = 0; };
         new GuiSliderCtrl(ambR) { profile = MissionToolsProfile; position = "6 376"; extent = "70 14"; range = "0 1"; value = 0.7; };
         new GuiSliderCtrl(ambG) { profile = MissionToolsProfile; position = "80 376"; extent = "70 14"; range = "0 1"; value = 0.7; };
         new GuiSliderCtrl(ambB) { profile = MissionToolsProfile; position = "154 376"; extent = "70 14"; range = "0 1"; value = 0.7; };
         new GuiSliderCtrl(diffR) { profile = MissionToolsProfile; position = "6 394"; extent = "70 14"; range = "0 1"; value = 0.9; };
         new GuiSliderCtrl(diffG) { profile = MissionToolsProfile; position = "80 394"; extent = "70 14"; range = "0 1"; value = 0.9; };
         new GuiSliderCtrl(diffB) { profile = MissionToolsProfile; position = "154 394"; extent = "70 14"; range = "0 1"; value = 0.9; };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "6 420"; extent = "106 18"; text = "Orbit"; command = "showSetCamera(\"t\");"; };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "118 420"; extent = "106 18"; text = "Fly"; command = "showSetCamera(\"f\");"; };
         new GuiButtonCtrl() { profile = MissionToolsProfile; position = "6 450"; extent = "218 18"; text = "Close"; command = "closeShapeViewer();"; };
      };
   };
}

function openShapeViewer(%shape)
{
   makeShapeViewer();
   Canvas.pushDialog(ShowToolDlg);
   setMouseLook(false);
   showShapeLoad(%shape $= "" ? "content/shapes/windmill.dts" : %shape);
   // The shape arrives 20 m ahead, orbited; the camera comes in until it is 1.6 times the shape's
   // radius away, where the bounds fill most of the 90-degree view.
   schedule(32, 0, shapeViewerCloseIn, 600);
}

// Each frame's info line gives the radius on screen and the distance ("size: %g, polys: %i, dist: %g");
// size = radius / dist x (width / 2) x (width / 640) x $pref::TS::detailAdjust gives the radius. The
// orbit moves at a speed that falls with the distance still to go, so that it settles there.
function shapeViewerCloseIn(%tries)
{
   %info = showDetailInfoText2.getValue();
   %size = getWord(%info, 1);
   %dist = getWord(%info, 5);
   %width = getWord(ShowToolView.getExtent(), 0);
   %scale = %width * 0.5 * %width / 640 * $pref::TS::detailAdjust;
   %togo = %scale > 0 && %size > 0 ? %dist - 1.6 * %size * %dist / %scale : 0;
   if (%tries > 0 && isObject(ShowToolDlg) && ShowToolDlg.isAwake() && (%size <= 0 || mAbs(%togo) > 0.01))
   {
      $showForwardAction = %togo * 0.25;
      schedule(32, 0, shapeViewerCloseIn, %tries - 1);
      return;
   }
   $showForwardAction = 0;
}

function closeShapeViewer()
{
   if (isObject(showSet))
      while (showSet.getCount() > 0)
         showSet.getObject(0).delete();
   if (isObject(ShowToolDlg))
      Canvas.popDialog(ShowToolDlg);
   resumeMouseLook();
}

function openMissionAreaEditor()
{
   if (!isObject(MissionAreaDlg))
   {
      new GuiControl(MissionAreaDlg)
      {
         profile = MissionToolsTextProfile;
         horizSizing = "width";
         vertSizing = "height";
         position = "0 0";
         extent = "640 480";
      };
      %editor = new MissionAreaEditor(MissionAreaMap)
      {
         profile = MissionToolsProfile;
         position = "380 40";
         extent = "256 256";
         squareBitmap = true;
      };
      if (!isObject(%editor))
      {
         error("The mission area editor could not start (cursors missing).");
         MissionAreaDlg.delete();
         return;
      }
      MissionAreaDlg.add(%editor);
      // The map grows with the window down to its bottom margin: the text and buttons keep theirs, under it.
      MissionAreaDlg.add(new GuiTextCtrl(MissionAreaText) { profile = MissionToolsTextProfile; vertSizing = "top"; position = "380 300"; extent = "256 16"; });
      MissionAreaDlg.add(new GuiButtonCtrl() { profile = MissionToolsProfile; vertSizing = "top"; position = "380 320"; extent = "120 18"; text = "Centre the world"; command = "MissionAreaMap.centerWorld();"; });
      MissionAreaDlg.add(new GuiButtonCtrl() { profile = MissionToolsProfile; vertSizing = "top"; position = "516 320"; extent = "120 18"; text = "Close"; command = "closeMissionAreaEditor();"; });
   }
   Canvas.pushDialog(MissionAreaDlg);
   setMouseLook(false);
}

function closeMissionAreaEditor()
{
   if (isObject(MissionAreaDlg))
      Canvas.popDialog(MissionAreaDlg);
   resumeMouseLook();
}

function MissionAreaMap::onUpdate(%this, %area)
{
   MissionAreaText.setValue("Mission area: " @ %area);
}
