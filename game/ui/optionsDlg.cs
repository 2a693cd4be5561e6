// The options dialog's behaviour. Video: it offers the sizes and depths the display device lists,
// applies the choice through the video functions and keeps what the device gave in the video
// preferences, with shadows and the detail level. Audio: ui/audio.cs. Controls: the actions of the
// action maps (keys.cs) with their keys, rebound by the next key or button pressed.

exec("./optionsDlg.gui");

// The detail levels: the shapes' and the building's detail factors, the terrain's allowed error in
// pixels (more is coarser) and its close-up detail texture.
$Options::detailCount = 3;
$Options::detailName[0] = "Low";
$Options::detailName[1] = "Medium";
$Options::detailName[2] = "High";
$Options::detailShapes[0] = 0.5;
$Options::detailShapes[1] = 0.75;
$Options::detailShapes[2] = 1;
$Options::detailTerrainError[0] = 12;
$Options::detailTerrainError[1] = 8;
$Options::detailTerrainError[2] = 4;
$Options::detailTerrainDetails[0] = false;
$Options::detailTerrainDetails[1] = true;
$Options::detailTerrainDetails[2] = true;

// A level out of range (a hand-edited preference) is taken as the highest.
function applyDetailLevel(%level)
{
   if (!(%level >= 0 && %level < $Options::detailCount) || %level !$= mFloor(%level))
      %level = $Options::detailCount - 1;
   $pref::Video::detailLevel = %level;
   $pref::TS::detailAdjust = $Options::detailShapes[%level];
   $pref::Interior::detailAdjust = $Options::detailShapes[%level];
   $pref::Terrain::screenError = $Options::detailTerrainError[%level];
   $pref::Terrain::enableDetails = $Options::detailTerrainDetails[%level];
}

if ($pref::Video::detailLevel !$= "")
   applyDetailLevel($pref::Video::detailLevel);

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

   OptionsShadows.setValue($pref::LightManager::vgUseDynamicShadows);
   OptionsDetail.clear();
   for (%i = 0; %i < $Options::detailCount; %i++)
      OptionsDetail.add($Options::detailName[%i], %i);
   %level = $pref::Video::detailLevel;
   OptionsDetail.setSelected(%level $= "" ? $Options::detailCount - 1 : %level);

   OptionsMasterVolume.setValue($pref::Audio::masterVolume);
   OptionsEffectsVolume.setValue($pref::Audio::effectsVolume);
   StartVolumeSlider.setValue($pref::Audio::interfaceVolume);

   OptionsInvertMouse.setValue($pref::Input::invertMouse);
   OptionsMouseSensitivity.setValue($pref::Input::mouseSensitivity);
   %this.listBindings();
   if (%this.page $= "")
      %this.showPage(OptionsVideoPage);
}

// One page at a time; its tab draws as pressed, and Apply belongs to the video page.
function OptionsDlg::showPage(%this, %page)
{
   %this.page = %page;
   %pages = "OptionsVideoPage OptionsAudioPage OptionsControlsPage";
   %tabs = "OptionsVideoTab OptionsAudioTab OptionsControlsTab";
   for (%i = 0; %i < getWordCount(%pages); %i++)
   {
      %shown = getWord(%pages, %i) $= %page.getName();
      getWord(%pages, %i).setVisible(%shown);
      getWord(%tabs, %i).setActive(!%shown);
   }
   OptionsApply.setVisible(%page.getName() $= "OptionsVideoPage");
}

// The sizes are kept from the narrowest to the widest (the lower first at one width), whatever
// order the device lists them in.
function OptionsDlg::addMode(%this, %mode)
{
   %size = getWords(%mode, 0, 1);
   %depth = getWord(%mode, 2);
   for (%i = 0; %i < %this.sizeCount; %i++)
      if (%this.size[%i] $= %size)
         break;
   if (%i == %this.sizeCount)
   {
      %width = getWord(%size, 0);
      %height = getWord(%size, 1);
      for (%i = %this.sizeCount; %i > 0; %i--)
      {
         %before = %this.size[%i - 1];
         if (getWord(%before, 0) < %width || (getWord(%before, 0) == %width && getWord(%before, 1) < %height))
            break;
         %this.size[%i] = %before;
         %this.depths[%i] = %this.depths[%i - 1];
      }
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
   $pref::LightManager::vgUseDynamicShadows = OptionsShadows.getValue();
   applyDetailLevel(OptionsDetail.getSelected());
   $Demo::prefsChanged = true;
   savePrefs();
   %this.onWake();
}

function OptionsDlg::close(%this)
{
   Canvas.popDialog(%this);
}

//------------------------------------------------------------------------------
// Controls

// What the list calls the demo's actions; an action without a name here shows its function's name.
$Options::actionName["fireWeapon"] = "Fire";
$Options::actionName["moveForward"] = "Forward";
$Options::actionName["moveBackward"] = "Backward";
$Options::actionName["moveLeft"] = "Step left";
$Options::actionName["moveRight"] = "Step right";
$Options::actionName["jump"] = "Jump";
$Options::actionName["moveUp"] = "Fly up";
$Options::actionName["moveDown"] = "Fly down";
$Options::actionName["turnLeft"] = "Turn left";
$Options::actionName["turnRight"] = "Turn right";
$Options::actionName["lookUp"] = "Look up";
$Options::actionName["lookDown"] = "Look down";
$Options::actionName["toggleFirstPerson"] = "Eye or behind";
$Options::actionName["toggleObserver"] = "Observer camera";
$Options::actionName["togglePathCamera"] = "Camera tour";
$Options::actionName["pickUp"] = "Pick up";
$Options::actionName["enterVehicle"] = "Enter vehicle";
$Options::actionName["toggleStorm"] = "Storm";
$Options::actionName["toggleShadows"] = "Shadows";
$Options::actionName["toggleFps"] = "Frame rate";
$Options::actionName["toggleMouseLook"] = "Mouse cursor";
$Options::actionName["openChatEntry"] = "Chat";
$Options::actionName["toggleEditManager"] = "Mission editor";
$Options::actionName["toggleGuiEditor"] = "GUI editor";
$Options::actionName["toggleConsole"] = "Console";
$Options::actionName["escapeFromKey"] = "Back";
$Options::actionName["quitFromKey"] = "Quit";

// A binding as the list shows it: the key, or the mouse's button.
$Options::mouseButtonName["button0"] = "left mouse button";
$Options::mouseButtonName["button1"] = "right mouse button";
$Options::mouseButtonName["button2"] = "middle mouse button";
function bindingText(%device, %keys)
{
   if (strpos(%device, "mouse") != 0)
      return %keys;
   %name = $Options::mouseButtonName[%keys];
   return %name !$= "" ? %name : "mouse " @ %keys;
}

// Every action of the maps, one row each with all of its keys: those bound at start-up (still
// listed when the player took their keys for another action), then those bound since. The mouse's
// axes turn the camera and stay where they are: the sensitivity and inversion adjust them.
function OptionsDlg::listBindings(%this)
{
   %selected = OptionsBindingList.getSelectedId();
   OptionsBindingList.clear();
   %this.actionCount = 0;
   for (%m = 0; %m < getWordCount($Demo::bindingMaps); %m++)
   {
      %map = getWord($Demo::bindingMaps, %m);
      %this.addActions(%map, $Demo::defaultBindings[%map], false);
      %this.addActions(%map, mapBindings(%map), true);
   }
   for (%id = 0; %id < %this.actionCount; %id++)
   {
      %name = $Options::actionName[%this.action[%id]];
      %keys = %this.actionKeys[%id] $= "" ? "(none)" : %this.actionKeys[%id];
      OptionsBindingList.addRow(%id, (%name $= "" ? %this.action[%id] : %name) TAB %keys);
   }
   if (%selected >= 0 && %selected < %this.actionCount)
      OptionsBindingList.setSelectedById(%selected);
}

// The functions %records bind in %map join the list (axes left out); with %bound, their keys too.
function OptionsDlg::addActions(%this, %map, %records, %bound)
{
   for (%i = 0; %i < getRecordCount(%records); %i++)
   {
      %record = getRecord(%records, %i);
      %keys = getField(%record, 1);
      if (%keys $= "xaxis" || %keys $= "yaxis" || %keys $= "zaxis")
         continue;
      %function = getField(%record, 3);
      for (%id = 0; %id < %this.actionCount; %id++)
         if (%this.actionMap[%id] $= %map && %this.action[%id] $= %function)
            break;
      if (%id == %this.actionCount)
      {
         %this.actionMap[%id] = %map;
         %this.action[%id] = %function;
         %this.actionKeys[%id] = "";
         %this.actionCount++;
      }
      if (%bound)
      {
         %text = bindingText(getField(%record, 0), %keys);
         %this.actionKeys[%id] = %this.actionKeys[%id] $= "" ? %text : %this.actionKeys[%id] @ ", " @ %text;
      }
   }
}

// Waits for the key of the selected action over the whole screen.
function OptionsDlg::changeBinding(%this)
{
   %id = OptionsBindingList.getSelectedId();
   if (%id < 0 || %id >= %this.actionCount)
      return;
   %this.changing = %id;
   %name = getField(OptionsBindingList.getRowTextById(%id), 0);
   OptionsKeyPromptText.setText("Press the key or button for \"" @ %name @ "\"  (Escape cancels)");
   // The global map sees keys before any control: its keys are off while the prompt waits.
   %this.heldGlobal = mapBindings(GlobalActionMap);
   for (%i = 0; %i < getRecordCount(%this.heldGlobal); %i++)
   {
      %record = getRecord(%this.heldGlobal, %i);
      GlobalActionMap.unbind(getField(%record, 0), getField(%record, 1));
   }
   Canvas.pushDialog(OptionsKeyPrompt);
}

// The input control's report: the first key or button pressed becomes the action's only binding
// (whatever held it before loses it); escape cancels. Modifier keys report on release alone, when
// pressed without another key.
function OptionsKeyInput::onInputEvent(%this, %device, %keys, %down)
{
   Canvas.popDialog(OptionsKeyPrompt);
   for (%i = 0; %i < getRecordCount(OptionsDlg.heldGlobal); %i++)
      bindRecord(GlobalActionMap, getRecord(OptionsDlg.heldGlobal, %i));
   OptionsDlg.heldGlobal = "";
   %id = OptionsDlg.changing;
   OptionsDlg.changing = "";
   if (%id $= "" || %keys $= "" || %keys $= "escape")
      return;
   rebindFunction(OptionsDlg.actionMap[%id], OptionsDlg.action[%id], %device, %keys);
   saveKeyBindings();
   OptionsDlg.listBindings();
}

function OptionsDlg::defaultBindings(%this)
{
   restoreDefaultKeys();
   %this.listBindings();
}

function OptionsDlg::setMouseSensitivity(%this, %value)
{
   if (%value == $pref::Input::mouseSensitivity)
      return;
   $pref::Input::mouseSensitivity = %value;
   $Demo::prefsChanged = true;
}

function OptionsDlg::setInvertMouse(%this, %invert)
{
   $pref::Input::invertMouse = %invert;
   $Demo::prefsChanged = true;
}
