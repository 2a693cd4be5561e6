// The options dialog's behaviour: it offers the sizes and depths the display device lists, applies the
// choice through the video functions and keeps what the device gave in the video preferences.

exec("./optionsDlg.gui");

// The device the window runs on; the first listed when the preference names none.
function optionsDevice()
{
   %device = $pref::Video::displayDevice;
   return %device !$= "" ? %device : getField(getDisplayDeviceList(), 0);
}

// Collects the distinct sizes of the device's modes and the depths each offers, then lists the sizes
// with the current mode chosen. A window may run at a size the list lacks; it is offered too.
function OptionsDlg::onWake(%this)
{
   %current = getRes();
   %modes = getResolutionList(optionsDevice());
   %this.sizeCount = 0;
   for (%i = 0; %i < getFieldCount(%modes); %i++)
      %this.addMode(getField(%modes, %i));
   %this.addMode(%current);

   %this.depth = getWord(%current, 2);
   OptionsFullScreen.setValue(isFullScreen());
   OptionsRes.clear();
   %choice = 0;
   for (%i = 0; %i < %this.sizeCount; %i++)
   {
      %size = %this.size[%i];
      OptionsRes.add(getWord(%size, 0) @ " x " @ getWord(%size, 1), %i);
      if (%size $= getWords(%current, 0, 1))
         %choice = %i;
   }
   OptionsRes.setSelected(%choice);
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

// The entry ids of the size menu are indices into the collected sizes.
function OptionsRes::onSelect(%this, %id, %text)
{
   OptionsDlg.choice = %id;
   OptionsDlg.showDepths();
}

// A window takes the desktop's depth, so the depth menu offers a choice only for full screen, and only
// among the depths offered at the chosen size; the entry ids are the depths.
function OptionsDlg::showDepths(%this)
{
   %depths = %this.depths[%this.choice];
   %full = OptionsFullScreen.getValue();
   if (!%full || strstr(" " @ %depths @ " ", " " @ %this.depth @ " ") == -1)
      %this.depth = %full ? getWord(%depths, 0) : getWord(getRes(), 2);
   if (!%full)
      %depths = %this.depth;
   OptionsDepth.clear();
   for (%i = 0; %i < getWordCount(%depths); %i++)
      OptionsDepth.add(getWord(%depths, %i) @ " bit", getWord(%depths, %i));
   OptionsDepth.setSelected(%this.depth);
   OptionsDepth.setActive(%full);
}

function OptionsDepth::onSelect(%this, %id, %text)
{
   OptionsDlg.depth = %id;
}

function OptionsFullScreen::onClick(%this)
{
   OptionsDlg.showDepths();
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
