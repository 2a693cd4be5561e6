// The options dialog's behaviour: it offers the sizes and depths the display device lists, applies the
// choice through the video functions and keeps what the device gave in the video preferences.

exec("./optionsDlg.gui");

// The device the window runs on; the first listed when the preference names none.
function optionsDevice()
{
   %device = $pref::Video::displayDevice;
   return %device !$= "" ? %device : getField(getDisplayDeviceList(), 0);
}

// Collects the distinct sizes of the device's modes and the depths each offers, then shows the
// current mode. A window may run at a size the list lacks; it is offered too.
function OptionsDlg::onWake(%this)
{
   %current = getRes();
   %modes = getResolutionList(optionsDevice());
   %this.sizeCount = 0;
   for (%i = 0; %i < getFieldCount(%modes); %i++)
      %this.addMode(getField(%modes, %i));
   %this.addMode(%current);

   %this.choice = 0;
   for (%i = 0; %i < %this.sizeCount; %i++)
      if (%this.size[%i] $= getWords(%current, 0, 1))
         %this.choice = %i;
   %this.depth = getWord(%current, 2);
   OptionsFullScreen.setValue(isFullScreen());
   %this.showChoice();
}

function OptionsDlg::addMode(%this, %mode)
{
   %size = getWords(%mode, 0, 1);
   %depth = getWord(%mode, 2);
   for (%i = 0; %i < %this.sizeCount; %i++)
      if (%this.size[%i] $= %size)
         break;
   if (%i == %this.sizeCount)
   {
      %this.size[%i] = %size;
      %this.depths[%i] = "";
      %this.sizeCount++;
   }
   if (%depth !$= "" && strstr(" " @ %this.depths[%i] @ " ", " " @ %depth @ " ") == -1)
      %this.depths[%i] = trim(%this.depths[%i] SPC %depth);
}

function OptionsDlg::stepResolution(%this, %step)
{
   %choice = %this.choice + %step;
   if (%choice < 0 || %choice >= %this.sizeCount)
      return;
   %this.choice = %choice;
   %this.showChoice();
}

// The label shows the chosen size. A window takes the desktop's depth, so a depth is picked only for
// full screen, and only among those offered at the size.
function OptionsDlg::showChoice(%this)
{
   %size = %this.size[%this.choice];
   OptionsResText.setText(getWord(%size, 0) @ " x " @ getWord(%size, 1));
   OptionsPrevRes.setActive(%this.choice > 0);
   OptionsNextRes.setActive(%this.choice < %this.sizeCount - 1);

   %depths = " " @ %this.depths[%this.choice] @ " ";
   OptionsDepth16.setActive(true);
   OptionsDepth32.setActive(true);
   if (strstr(%depths, " " @ %this.depth @ " ") == -1)
      %this.depth = getWord(trim(%depths), 0);
   if (%this.depth == 16)
      OptionsDepth16.setStateOn(true);
   else
      OptionsDepth32.setStateOn(true);
   %full = OptionsFullScreen.getValue();
   OptionsDepth16.setActive(%full && strstr(%depths, " 16 ") != -1);
   OptionsDepth32.setActive(%full && strstr(%depths, " 32 ") != -1);
}

function OptionsFullScreen::onClick(%this)
{
   OptionsDlg.showChoice();
}

function OptionsDepth16::onClick(%this)
{
   OptionsDlg.depth = 16;
}

function OptionsDepth32::onClick(%this)
{
   OptionsDlg.depth = 32;
}

// What the device gave, not what was asked, goes to the preferences and the file.
function OptionsDlg::apply(%this)
{
   %size = %this.size[%this.choice];
   if (!setScreenMode(getWord(%size, 0), getWord(%size, 1), %this.depth, OptionsFullScreen.getValue()))
      error("The screen mode " @ %size SPC %this.depth @ " could not be set.");
   $pref::Video::resolution = getRes();
   $pref::Video::fullScreen = isFullScreen();
   $Demo::prefsChanged = true;
   savePrefs();
   %this.onWake();
}

function OptionsDlg::close(%this)
{
   Canvas.popDialog(%this);
}
