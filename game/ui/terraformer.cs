// The terraformer window: builds a heightfield from noise, erosion and a height curve, shows it in the
// preview, and on request lays it onto the mission's terrain. From the console:
//    openTerraformer();          the window, with a heightfield from seed 1
//    terraformerBuild(%seed);    a new heightfield (the curve in the window shapes its heights)
//    terraformerApply();         the heightfield onto the block named "Terrain", then its materials
//    closeTerraformer();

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
      extent = "272 392";

      new GuiTerrPreviewCtrl(TerraformerPreview)
      {
         position = "8 8";
         extent = "256 256";
      };
      // The height curve: drag its points; letting go builds the heightfield again.
      new GuiFilterCtrl(TerraformerCurve)
      {
         profile = TerraformerCurveProfile;
         position = "8 272";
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
   Canvas.pushDialog(TerraformerDlg, 1);
   terraformerBuild($Terraformer::seed);
}

function closeTerraformer()
{
   Canvas.popDialog(TerraformerDlg);
}
