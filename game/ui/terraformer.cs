// The terraformer window: builds a heightfield from noise, erosion and a height curve, shows it in the
// preview, and on request lays it onto the mission's terrain. From the console:
//    openTerraformer();          the window, with a heightfield from seed 1
//    terraformerBuild(%seed);    a new heightfield (the curve in the window shapes its heights)
//    terraformerApply();         the heightfield onto the block named "Terrain", then its materials
//    closeTerraformer();         as its Close button and Escape do

new GuiControlProfile(TerraformerPaneProfile)
{
   modal = true;
   opaque = true;
   fillColor = "40 44 52 255";
};

new GuiControlProfile(TerraformerCurveProfile)
{
   modal = true;
};

new GuiControlProfile(TerraformerTitleProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 230 230 255";
};

new GuiControlProfile(TerraformerButtonProfile)
{
   modal = true;
   opaque = true;
   border = 1;
   borderColor = "12 20 32 255";
   borderColorHL = "255 220 120 255";
   fillColor = "90 120 160 255";
   fillColorHL = "120 150 190 255";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "255 255 255 255";
   fontColorHL = "255 220 120 255";
   justify = "center";
};

// On the editor tools' layer, pushed after them: the panel lies over their soft-brush curve, and the
// menus they open still come above it.
$Terraformer::layer = 2;

new GuiControl(TerraformerDlg)
{
   profile = EditorToolsProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "640 480";

   new GuiControl(TerraformerPane)
   {
      profile = TerraformerPaneProfile;
      position = "8 28";
      extent = "272 420";

      new GuiTextCtrl(TerraformerTitle)
      {
         profile = TerraformerTitleProfile;
         position = "8 6";
         extent = "180 18";
         text = "Terraformer";
      };
      // Escape closes it too (keys.cs).
      new GuiButtonCtrl(TerraformerCloseButton)
      {
         profile = TerraformerButtonProfile;
         position = "204 4";
         extent = "60 22";
         text = "Close";
         command = "closeTerraformer();";
      };
      new GuiTerrPreviewCtrl(TerraformerPreview)
      {
         position = "8 34";
         extent = "256 256";
      };
      // The height curve: drag its points; letting go builds the heightfield again.
      new GuiFilterCtrl(TerraformerCurve)
      {
         profile = TerraformerCurveProfile;
         position = "8 300";
         extent = "256 112";
         controlPoints = 7;
         command = "terraformerBuild($Terraformer::seed);";
      };
   };
};

$Terraformer::seed = 1;

function terraformerObject()
{
   if (!isObject(DemoTerraformer))
      new Terraformer(DemoTerraformer);
   return DemoTerraformer;
}

// Registers: 0 fBm, 1 rigid multifractal, 2 their blend, smoothed and eroded, 3 through the curve;
// 4 to 7 the material masks.
function terraformerBuild(%seed)
{
   $Terraformer::seed = %seed;
   %tf = terraformerObject();
   %tf.setTerrainInfo(256, 8, 20, 180, 0.2);
   %tf.fBm(0, 4, 0.5, "Normal", %seed);
   %tf.rigidMultiFractal(1, 2, 0.4, "High", %seed + 1);
   %tf.blend(0, 1, 2, 0.6, "add");
   %tf.smooth(2, 2, 0.5, 2);
   %tf.erodeThermal(2, 2, 30, 20, 10);
   %tf.filter(2, 3, TerraformerCurve.getValue());
   %tf.previewScaled(TerraformerPreview, 3);
   return %tf;
}

function terraformerApply()
{
   %tf = terraformerObject();
   if (!%tf.setTerrain(3))
   {
      error("terraformerApply: the mission has no terrain named Terrain.");
      return false;
   }
   // The terrain tool's materials: sand low, grass between, snow high, rock on the steep faces.
   %tf.maskHeight(3, 4, "1 0.3 0 0 0", false, 0);
   %tf.maskHeight(3, 5, "0 1 1 0.3 0", false, 0);
   %tf.maskSlope(3, 6, "0 0.3 1", false, 0);
   %tf.maskHeight(3, 7, "0 0 0 0.5 1", false, 0);
   %tf.setMaterials("4 5 6 7", "sand grass rock snow");
   return true;
}

function openTerraformer()
{
   Canvas.pushDialog(TerraformerDlg, $Terraformer::layer);
   terraformerBuild($Terraformer::seed);
}

function closeTerraformer()
{
   if (TerraformerDlg.isAwake())
      Canvas.popDialog(TerraformerDlg);
}
