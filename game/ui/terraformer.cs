// The terraformer window: builds a heightfield from noise, erosion and a height curve, shows it in the
// preview, and on request lays it onto the mission's terrain with materials painted from the masks of
// its Materials pane. From the console:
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

new GuiControlProfile(TerraformerLabelProfile)
{
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "200 204 212 255";
};

new GuiControlProfile(TerraformerPopUpProfile)
{
   modal = true;
   opaque = true;
   border = 1;
   fillColor = "232 232 224 255";
   fillColorHL = "120 150 190 255";
   borderColor = "12 20 32 255";
   borderColorHL = "12 20 32 255";
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "16 16 16 255";
   fontColorHL = "32 32 160 255";
   fontColorSEL = "176 48 24 255";
   fontColorNA = "90 90 90 255";
   canKeyFocus = true;
};

// The box's cross is drawn in the font's colour: a dark box under the light caption's colour.
new GuiControlProfile(TerraformerCheckProfile)
{
   modal = true;
   bitmap = "common/ui/checkBox";
   fillColor = "20 24 30 255";
   fillColorHL = "90 120 160 255";
   borderColor = "200 204 212 255";
   borderColorNA = "90 90 90 255";
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "230 230 230 255";
   fontColorHL = "255 220 120 255";
   fontColorNA = "128 128 128 255";
};

new GuiControlProfile(TerraformerEditProfile)
{
   modal = true;
   opaque = true;
   border = 1;
   fillColor = "250 250 244 255";
   fillColorHL = "180 200 255 255";
   borderColor = "12 20 32 255";
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "16 16 16 255";
   fontColorHL = "16 16 16 255";
   cursorColor = "0 0 0 255";
   canKeyFocus = true;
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

   // The material masks: one row each (filled in below), the chosen row's curve and noise under them.
   new GuiControl(TerraformerMaskPane)
   {
      profile = TerraformerPaneProfile;
      position = "288 28";
      extent = "304 420";

      new GuiTextCtrl()
      {
         profile = TerraformerTitleProfile;
         position = "8 6";
         extent = "120 18";
         text = "Materials";
      };
      // The heightfield onto the terrain, painted with the masks' materials.
      new GuiButtonCtrl(TerraformerApplyButton)
      {
         profile = TerraformerButtonProfile;
         position = "176 4";
         extent = "120 22";
         text = "Apply to terrain";
         command = "terraformerApply();";
      };
      new GuiTextCtrl()
      {
         profile = TerraformerLabelProfile;
         position = "34 32";
         extent = "80 16";
         text = "Material";
      };
      new GuiTextCtrl()
      {
         profile = TerraformerLabelProfile;
         position = "128 32";
         extent = "80 16";
         text = "Mask";
      };
      new GuiTextCtrl()
      {
         profile = TerraformerLabelProfile;
         position = "214 32";
         extent = "84 16";
         text = "Merge";
      };
      new GuiTextCtrl(TerraformerMaskTitle)
      {
         profile = TerraformerTitleProfile;
         position = "8 210";
         extent = "288 18";
      };
      // The chosen mask's curve over heights, slopes or noise (0 left, 1 right).
      new GuiFilterCtrl(TerraformerMaskCurve)
      {
         profile = TerraformerCurveProfile;
         position = "8 232";
         extent = "288 112";
         controlPoints = 5;
         command = "terraformerMaskCurveChanged();";
      };
      new GuiTextCtrl(TerraformerMaskNote)
      {
         profile = TerraformerLabelProfile;
         position = "8 232";
         extent = "288 16";
      };
      new GuiControl(TerraformerNoiseRow)
      {
         position = "8 352";
         extent = "288 22";

         new GuiTextCtrl()
         {
            profile = TerraformerLabelProfile;
            position = "0 3";
            extent = "36 16";
            text = "Freq";
         };
         new GuiTextEditCtrl(TerraformerNoiseFrequency)
         {
            profile = TerraformerEditProfile;
            position = "36 0";
            extent = "48 20";
            altCommand = "terraformerNoiseEdited();";
            validate = "terraformerNoiseEdited();";
         };
         new GuiTextCtrl()
         {
            profile = TerraformerLabelProfile;
            position = "92 3";
            extent = "40 16";
            text = "Rough";
         };
         new GuiTextEditCtrl(TerraformerNoiseRoughness)
         {
            profile = TerraformerEditProfile;
            position = "134 0";
            extent = "48 20";
            altCommand = "terraformerNoiseEdited();";
            validate = "terraformerNoiseEdited();";
         };
         new GuiTextCtrl()
         {
            profile = TerraformerLabelProfile;
            position = "190 3";
            extent = "36 16";
            text = "Seed";
         };
         new GuiTextEditCtrl(TerraformerNoiseSeed)
         {
            profile = TerraformerEditProfile;
            position = "228 0";
            extent = "60 20";
            altCommand = "terraformerNoiseEdited();";
            validate = "terraformerNoiseEdited();";
         };
      };
      new GuiTextCtrl()
      {
         profile = TerraformerLabelProfile;
         position = "8 384";
         extent = "288 16";
         text = "The preview shows the chosen mask (white: all).";
      };
   };
};

// The mask rows: a button that chooses the row, its material, its kind of mask, and whether it
// multiplies the row above (merged rows paint the first one's material and show none of their own).
$Terraformer::maskRows = 6;
$Terraformer::materials = "sand grass rock snow";
$Terraformer::maskKinds = "None fBm Height Slope Water";
for (%i = 0; %i < $Terraformer::maskRows; %i++)
{
   %y = 50 + %i * 26;
   TerraformerMaskPane.add(new GuiButtonCtrl("TerraformerMaskRow" @ %i)
   {
      profile = TerraformerButtonProfile;
      position = "8" SPC %y;
      extent = "22 22";
      text = %i + 1;
      buttonType = "RadioButton";
      groupNum = 7;
      command = "terraformerSelectMask(" @ %i @ ");";
   });
   TerraformerMaskPane.add(new GuiPopUpMenuCtrl("TerraformerMaskMaterial" @ %i)
   {
      class = TerraformerMaterialPopUp;
      profile = TerraformerPopUpProfile;
      position = "34" SPC %y;
      extent = "88 22";
      row = %i;
   });
   TerraformerMaskPane.add(new GuiPopUpMenuCtrl("TerraformerMaskKind" @ %i)
   {
      class = TerraformerKindPopUp;
      profile = TerraformerPopUpProfile;
      position = "128" SPC %y;
      extent = "78 22";
      row = %i;
   });
   if (%i > 0)
      TerraformerMaskPane.add(new GuiCheckBoxCtrl("TerraformerMaskMerge" @ %i)
      {
         profile = TerraformerCheckProfile;
         position = "214" SPC %y;
         extent = "84 22";
         text = "with above";
         command = "terraformerMaskMerged(" @ %i @ ");";
      });
   %popUp = "TerraformerMaskMaterial" @ %i;
   for (%m = 0; %m < getWordCount($Terraformer::materials); %m++)
      %popUp.add(getWord($Terraformer::materials, %m), %m);
   %popUp = "TerraformerMaskKind" @ %i;
   for (%k = 0; %k < getWordCount($Terraformer::maskKinds); %k++)
      %popUp.add(getWord($Terraformer::maskKinds, %k), %k);
}

$Terraformer::seed = 1;

function terraformerObject()
{
   if (!isObject(DemoTerraformer))
      new Terraformer(DemoTerraformer);
   return DemoTerraformer;
}

// Registers: 0 fBm, 1 rigid multifractal, 2 their blend, smoothed and eroded, 3 through the curve;
// 4 on the masks of the rows, 12 on the products of merged rows.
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

// The rows at first: the terrain tool's materials, sand low, grass between, rock on the steep faces,
// snow high; two rows spare.
function terraformerMaskDefaults()
{
   for (%i = 0; %i < $Terraformer::maskRows; %i++)
   {
      $TerraformerMask::kind[%i] = "None";
      $TerraformerMask::material[%i] = getWord($Terraformer::materials, 0);
      $TerraformerMask::curve[%i] = "0 0.25 0.5 0.75 1";
      $TerraformerMask::merge[%i] = false;
      $TerraformerMask::frequency[%i] = 8;
      $TerraformerMask::roughness[%i] = 0.5;
      $TerraformerMask::seed[%i] = %i + 1;
   }
   %rows = "sand Height 1 0.3 0 0 0" NL "grass Height 0 1 1 0.3 0" NL "rock Slope 0 0.3 1" NL "snow Height 0 0 0 0.5 1";
   for (%i = 0; %i < getRecordCount(%rows); %i++)
   {
      %row = getRecord(%rows, %i);
      $TerraformerMask::material[%i] = getWord(%row, 0);
      $TerraformerMask::kind[%i] = getWord(%row, 1);
      $TerraformerMask::curve[%i] = getWords(%row, 2);
   }
   $Terraformer::maskRow = 0;
}
terraformerMaskDefaults();

// The rows' controls from the masks' settings; the popups' own callbacks keep still meanwhile.
function terraformerShowMasks()
{
   $Terraformer::showingMasks = true;
   for (%i = 0; %i < $Terraformer::maskRows; %i++)
   {
      %material = "TerraformerMaskMaterial" @ %i;
      %material.setSelected(%material.findText($TerraformerMask::material[%i]));
      %material.setVisible(!$TerraformerMask::merge[%i]);
      %kind = "TerraformerMaskKind" @ %i;
      %kind.setSelected(%kind.findText($TerraformerMask::kind[%i]));
      %merge = "TerraformerMaskMerge" @ %i;
      if (%i > 0)
         %merge.setStateOn($TerraformerMask::merge[%i]);
   }
   $Terraformer::showingMasks = false;
   terraformerShowMask($Terraformer::maskRow);
}

// The chosen row's curve, or its note where its kind has no curve, and its noise settings.
function terraformerShowMask(%i)
{
   $Terraformer::maskRow = %i;
   %button = "TerraformerMaskRow" @ %i;
   %button.setStateOn(true);
   %kind = $TerraformerMask::kind[%i];
   %merged = $TerraformerMask::merge[%i] ? " x above" : "";
   TerraformerMaskTitle.setText("Mask " @ %i + 1 @ ": " @ %kind @ %merged @ ", " @ $TerraformerMask::material[%i]);
   %curved = %kind $= "fBm" || %kind $= "Height" || %kind $= "Slope";
   TerraformerMaskCurve.setVisible(%curved);
   if (%curved)
      TerraformerMaskCurve.setValue($TerraformerMask::curve[%i]);
   TerraformerMaskNote.setVisible(!%curved);
   if (%kind $= "Water")
      TerraformerMaskNote.setText("All below the water level, none above.");
   else
      TerraformerMaskNote.setText("No mask: the row paints nothing.");
   TerraformerNoiseRow.setVisible(%kind $= "fBm");
   TerraformerNoiseFrequency.setValue($TerraformerMask::frequency[%i]);
   TerraformerNoiseRoughness.setValue($TerraformerMask::roughness[%i]);
   TerraformerNoiseSeed.setValue($TerraformerMask::seed[%i]);
}

// Choosing a row shows its mask in the preview.
function terraformerSelectMask(%i)
{
   terraformerShowMask(%i);
   %tf = terraformerObject();
   %register = terraformerBuildMask(%tf, %i);
   if (%register < 0)
      %tf.previewScaled(TerraformerPreview, 3);
   else
      %tf.preview(TerraformerPreview, %register);
}

function TerraformerMaterialPopUp::onSelect(%this, %id, %text)
{
   if ($Terraformer::showingMasks)
      return;
   $TerraformerMask::material[%this.row] = %text;
   terraformerSelectMask(%this.row);
}

function TerraformerKindPopUp::onSelect(%this, %id, %text)
{
   if ($Terraformer::showingMasks)
      return;
   $TerraformerMask::kind[%this.row] = %text;
   terraformerSelectMask(%this.row);
}

function terraformerMaskMerged(%i)
{
   %merge = "TerraformerMaskMerge" @ %i;
   %material = "TerraformerMaskMaterial" @ %i;
   $TerraformerMask::merge[%i] = %merge.getValue();
   %material.setVisible(!$TerraformerMask::merge[%i]);
   terraformerSelectMask(%i);
}

function terraformerMaskCurveChanged()
{
   %i = $Terraformer::maskRow;
   $TerraformerMask::curve[%i] = trim(TerraformerMaskCurve.getValue());
   terraformerSelectMask(%i);
}

function terraformerNoiseEdited()
{
   %i = $Terraformer::maskRow;
   $TerraformerMask::frequency[%i] = TerraformerNoiseFrequency.getValue();
   $TerraformerMask::roughness[%i] = TerraformerNoiseRoughness.getValue();
   $TerraformerMask::seed[%i] = TerraformerNoiseSeed.getValue();
   if ($TerraformerMask::kind[%i] $= "fBm")
      terraformerSelectMask(%i);
}

// Row %i's mask from the heightfield (register 3); its register, or -1 for a row without a mask.
function terraformerBuildMask(%tf, %i)
{
   %to = 4 + %i;
   %curve = $TerraformerMask::curve[%i];
   switch$ ($TerraformerMask::kind[%i])
   {
   case "fBm":
      %tf.maskFBm(%to, $TerraformerMask::frequency[%i], $TerraformerMask::roughness[%i], $TerraformerMask::seed[%i],
                  %curve, false, 0);
   case "Height":
      %tf.maskHeight(3, %to, %curve, false, 0);
   case "Slope":
      %tf.maskSlope(3, %to, %curve, false, 0);
   case "Water":
      %tf.maskWater(3, %to, false, 0);
   default:
      return -1;
   }
   return %to;
}

// The rows' masks onto the terrain's material maps: a row ticked "with above" multiplies its mask into
// the masks of the rows above it back to one not ticked, whose material their product paints.
function terraformerMaterials(%tf)
{
   %groups = 0;
   for (%i = 0; %i < $Terraformer::maskRows; %i++)
   {
      if (!$TerraformerMask::merge[%i] || %groups == 0)
      {
         %members[%groups] = "";
         %material[%groups] = $TerraformerMask::material[%i];
         %groups++;
      }
      %register = terraformerBuildMask(%tf, %i);
      if (%register >= 0)
         %members[%groups - 1] = trim(%members[%groups - 1] SPC %register);
   }
   %masks = "";
   %materials = "";
   for (%g = 0; %g < %groups; %g++)
   {
      %register = %members[%g];
      if (%register $= "")
         continue;
      if (getWordCount(%register) > 1)
      {
         %tf.mergeMasks(%register, 12 + %g);
         %register = 12 + %g;
      }
      %masks = trim(%masks SPC %register);
      %materials = trim(%materials SPC %material[%g]);
   }
   return %tf.setMaterials(%masks, %materials);
}

function terraformerApply()
{
   %tf = terraformerObject();
   if (!%tf.setTerrain(3))
   {
      error("terraformerApply: the mission has no terrain named Terrain.");
      return false;
   }
   if (!terraformerMaterials(%tf))
      warn("terraformerApply: the terrain's materials are unchanged (no terrain on this client).");
   // The terrain editor's Paint material list, else still the materials the terrain had before.
   if (isObject(EditorMenuBar) && isObject(ETerrainEditor))
      EditorMenuBar.fillPaintMaterials();
   return true;
}

function openTerraformer()
{
   Canvas.pushDialog(TerraformerDlg, $Terraformer::layer);
   setMouseLook(false);
   terraformerBuild($Terraformer::seed);
   terraformerShowMasks();
}

function closeTerraformer()
{
   if (TerraformerDlg.isAwake())
      Canvas.popDialog(TerraformerDlg);
   resumeMouseLook();
}
