// The file and colour dialogs the inspector's "..." buttons open: getLoadFilename(filter, callback,
// current), getColorI(current, callback) and getColorF(current, callback). OK hands the value to the
// callback, an inspector row's "<id>.apply" or a function's name; Cancel closes without a call.

new GuiControlProfile(DialogListProfile)
{
   opaque = true;
   fillColor = "250 250 244 255";
   fillColorHL = "60 80 140 255";
   fontType = "DejaVu Sans";
   fontSize = 13;
   fontColor = "16 16 16 255";
   fontColorHL = "255 255 255 255";
   modal = true;
   canKeyFocus = true;
};

new GuiControlProfile(DialogEditProfile : DialogListProfile)
{
   fillColorHL = "180 200 255 255";
   fontColorHL = "16 16 16 255";
   cursorColor = "0 0 0 255";
};

// Above the editor's tools (layer 2), whose inspector opens these dialogs: a lower layer draws under them.
$Dialog::layer = 3;

// The dialogs never build script text from a value: the row is found by its id and its apply
// method called with the value as an argument.
function dialogCallback(%callback, %value)
{
   %dot = strstr(%callback, ".");
   if (%dot > 0)
   {
      %object = getSubStr(%callback, 0, %dot);
      %method = getSubStr(%callback, %dot + 1, 1000);
      if (%method $= "apply" && isObject(%object) && %object.isMethod("apply"))
      {
         %object.apply(%value);
         return true;
      }
   }
   else if (isFunction(%callback))
   {
      call(%callback, %value);
      return true;
   }
   error("The dialog's callback \"" @ %callback @ "\" is neither a row's apply nor a function.");
   return false;
}

// Takes the clicks outside the window but lets what is behind it show.
new GuiControlProfile(DialogBackdropProfile)
{
   modal = true;
   opaque = false;
};

// A window centred in a dialog that covers the canvas, with OK (or %okText) and Cancel at its foot.
function makeDialogWindow(%name, %title, %width, %height, %okText)
{
   %x = (640 - %width) / 2;
   %y = (480 - %height) / 2;
   %dialog = new GuiControl(%name) {
      profile = DialogBackdropProfile; extent = "640 480"; horizSizing = "width"; vertSizing = "height";
      new GuiWindowCtrl() {
         profile = GuiEditorWindowProfile; position = %x SPC %y; extent = %width SPC %height; text = %title;
         horizSizing = "center"; vertSizing = "center"; closeCommand = "Canvas.popDialog(" @ %name @ ");";
         new GuiButtonCtrl() {
            profile = DemoButtonProfile; position = %width - 180 SPC %height - 32; extent = "80 22";
            text = %okText $= "" ? "OK" : %okText; command = %name @ ".ok();";
         };
         new GuiButtonCtrl() {
            profile = DemoButtonProfile; position = %width - 90 SPC %height - 32; extent = "80 22"; text = "Cancel";
            command = "Canvas.popDialog(" @ %name @ ");";
         };
      };
   };
   return %dialog.getObject(0);
}

//------------------------------------------------------------------------------
// File dialog: the files of the game tree that match the filter, at most 500.

function getLoadFilename(%filter, %callback, %current)
{
   if (!isObject(FileDlg))
   {
      %window = makeDialogWindow(FileDlg, "Open file", 420, 340);
      %window.add(new GuiScrollCtrl() {
         profile = GuiEditorPanelProfile; position = "10 30"; extent = "400 240";
         hScrollBar = "dynamic"; vScrollBar = "dynamic";
         new GuiTextListCtrl(FileDlgList) {
            profile = DialogListProfile; position = "0 0"; extent = "380 16"; columns = "0";
            command = "FileDlgName.setValue(FileDlgList.getRowText(FileDlgList.getSelectedRow()));";
            altCommand = "FileDlg.ok();";
         };
      });
      %window.add(new GuiTextEditCtrl(FileDlgName) {
         profile = DialogEditProfile; position = "10 276"; extent = "400 20"; altCommand = "FileDlg.ok();";
      });
   }
   FileDlg.callback = %callback;
   FileDlgList.clear();
   %filter = %filter $= "" ? "*" : %filter;
   %count = 0;
   for (%file = findFirstFile(%filter); %file !$= "" && %count < 500; %file = findNextFile(%filter))
      FileDlgList.addRow(%count++, %file);
   FileDlgList.sort(0);
   FileDlgName.setValue(%current);
   Canvas.pushDialog(FileDlg, $Dialog::layer);
}

function FileDlg::ok(%this)
{
   %file = FileDlgName.getValue();
   Canvas.popDialog(%this);
   if (%file !$= "")
      dialogCallback(%this.callback, %file);
}

//------------------------------------------------------------------------------
// Colour dialogs: a slider per channel and the colour as text, which either may change.

function getColorI(%current, %callback)
{
   openColorDlg(%current, %callback, 255);
}

function getColorF(%current, %callback)
{
   openColorDlg(%current, %callback, 1);
}

function openColorDlg(%current, %callback, %scale)
{
   if (!isObject(ColorDlg))
   {
      %window = makeDialogWindow(ColorDlg, "Colour", 320, 210);
      %channels = "Red Green Blue Alpha";
      for (%i = 0; %i < 4; %i++)
      {
         %window.add(new GuiTextCtrl() {
            profile = GuiEditorPanelProfile; position = "10" SPC 30 + %i * 26; extent = "50 20";
            text = getWord(%channels, %i);
         });
         %slider = new GuiSliderCtrl() {
            profile = DialogListProfile; position = "64" SPC 30 + %i * 26; extent = "180 20";
            command = "ColorDlg.fromSliders();";
         };
         %window.add(%slider);
         ColorDlg.slider[%i] = %slider;
      }
      %window.add(new GuiTextEditCtrl(ColorDlgText) {
         profile = DialogEditProfile; position = "10 140"; extent = "234 20"; altCommand = "ColorDlg.fromText();";
      });
   }
   ColorDlg.callback = %callback;
   ColorDlg.scale = %scale;
   for (%i = 0; %i < 4; %i++)
      ColorDlg.slider[%i].range = "0" SPC %scale;
   ColorDlgText.setValue(%current);
   ColorDlg.fromText();
   Canvas.pushDialog(ColorDlg, $Dialog::layer);
}

// Channels the text leaves out are full; values are held to the channel's range.
function ColorDlg::fromText(%this)
{
   %text = ColorDlgText.getValue();
   for (%i = 0; %i < 4; %i++)
   {
      %value = getWord(%text, %i);
      if (%value $= "" || %value > %this.scale)
         %value = %this.scale;
      else if (%value < 0)
         %value = 0;
      %this.slider[%i].setValue(%value);
   }
}

function ColorDlg::fromSliders(%this)
{
   %text = "";
   for (%i = 0; %i < 4; %i++)
   {
      %value = %this.slider[%i].getValue();
      %value = %this.scale == 1 ? mFloatLength(%value, 3) : mFloor(%value + 0.5);
      %text = %i ? %text SPC %value : %value;
   }
   ColorDlgText.setValue(%text);
}

function ColorDlg::ok(%this)
{
   %this.fromText();
   %this.fromSliders();
   Canvas.popDialog(%this);
   dialogCallback(%this.callback, ColorDlgText.getValue());
}
