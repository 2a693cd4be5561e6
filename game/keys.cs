// The demo's keys: ctrl-q ends the program; escape closes the open console or dialog, else leaves the
// server the client has joined, else ends the program; the console key (~) toggles the console, T
// opens the chat line once the client has joined a server; W, S, A, D, E and C fly the camera (W, S, A
// and D run the player), the mouse and the arrow keys turn it, the left mouse button fires, space
// jumps, Q reloads, Tab shows the score board while held, X switches between the player's eye and the
// view from behind it, O between the player and the observer camera, P flies the loop over the valley
// and back, G picks up an item near by, V gets into the car within reach (space gets out), M gives the
// mouse back to the cursor, F shows the frame rate, H turns shadows on and off and F11 wakes the edit
// manager (markers, trigger boxes and light icons show), with the editor's menu bar and inspector
// (ui/editorTools.cs), and puts them back to sleep; F10 opens the GUI editor over the screen shown and
// closes it (ui/guiEditor.cs). The options dialog rebinds them (ui/optionsDlg.cs); what it changed is
// kept in $Demo::bindingsFile and replaces the defaults here.
// Not for a dedicated server, which has no window and no keyboard of its own.

// Bound functions receive 1 when the key goes down and 0 when it comes up.
function quitFromKey(%down)
{
   if (%down)
      quit();
}

// Escape steps back one level; the console's command line passes it on to here.
function escapeFromKey(%down)
{
   if (!%down)
      return;
   if ($Demo::consoleOpen)
      toggleConsole(1);
   else if (isObject(OptionsDlg) && OptionsDlg.isAwake())
      OptionsDlg.close();
   else if (isObject(EditorsDlg) && EditorsDlg.isAwake())
      Canvas.popDialog(EditorsDlg);
   else if (isObject(ShowToolDlg) && ShowToolDlg.isAwake())
      closeShapeViewer();
   else if (isObject(TerraformerDlg) && TerraformerDlg.isAwake())
      closeTerraformer();
   else if (isObject(SourceDlg) && SourceDlg.isAwake())
      closeSource();
   else if (isObject(MissionAreaDlg) && MissionAreaDlg.isAwake())
      closeMissionAreaEditor();
   else if (isObject(GraphDlg) && GraphDlg.isAwake())
      closeGraph();
   else if (isObject(JoinDlg) && JoinDlg.isAwake())
      Canvas.popDialog(JoinDlg);
   else if (isObject(DemoEditManager) && DemoEditManager.isAwake())
      toggleEditManager(1);
   else if (isJoined())
      disconnectFromServer();
   else
      quit();
}

// Whether the client holds a live connection to a server (not a demo being played back).
function isJoined()
{
   return isObject(ServerConnection) && !ServerConnection.isDemoPlaying() && $Demo::joined;
}

// The move variables that each tick's move is made of.
function moveForward(%down) { $mvForwardAction = %down; }
function moveBackward(%down) { $mvBackwardAction = %down; }
function moveLeft(%down) { $mvLeftAction = %down; }
function moveRight(%down) { $mvRightAction = %down; }
function moveUp(%down) { $mvUpAction = %down; }
function moveDown(%down) { $mvDownAction = %down; }
function turnLeft(%down) { $mvYawLeftSpeed = %down ? 0.05 : 0; }
function turnRight(%down) { $mvYawRightSpeed = %down ? 0.05 : 0; }
// A move's pitch grows as the view tips down (as the mouse moved down does): up takes the "down" speed.
function lookUp(%down) { $mvPitchDownSpeed = %down ? 0.05 : 0; }
function lookDown(%down) { $mvPitchUpSpeed = %down ? 0.05 : 0; }

// The mouse turns the camera by its movement in pixels; the move takes what gathered since the last.
// The options dialog sets the sensitivity (a factor on the turn) and whether up looks down.
$Demo::mouseTurn = 0.003;
if ($pref::Input::mouseSensitivity $= "")
   $pref::Input::mouseSensitivity = 1;
if ($pref::Input::invertMouse $= "")
   $pref::Input::invertMouse = false;
function mouseYaw(%pixels) { $mvYaw += %pixels * $Demo::mouseTurn * $pref::Input::mouseSensitivity; }
function mousePitch(%pixels)
{
   %turn = %pixels * $Demo::mouseTurn * $pref::Input::mouseSensitivity;
   $mvPitch += $pref::Input::invertMouse ? -%turn : %turn;
}

// The fire trigger (0) is held while its count is odd. A release whose press went to the menus
// (a click on Play) finds the count even and leaves it.
function fireWeapon(%down)
{
   if ((%down ? 1 : 0) != $mvTriggerCount0 % 2)
      $mvTriggerCount0++;
}

// Space jumps: the jump trigger (2) is pressed for one move. A trigger is held while its count is
// odd, so the count steps by two: one step left it held, and the player hopped on and fell out of
// every vehicle it got into afterwards.
function jump(%down)
{
   if (%down)
      $mvTriggerCount2 += 2;
}

// Q: the blaster reloads before its magazine is empty (the server refuses when it cannot).
function reloadWeapon(%down)
{
   if (%down && isJoined())
      commandToServer('ReloadWeapon');
}

// X: the player seen from its eye or from behind.
function toggleFirstPerson(%down)
{
   if (%down && isJoined())
      ServerConnection.setFirstPerson(!ServerConnection.isFirstPerson());
}

// O: the observer camera, and back to the player.
function toggleObserver(%down)
{
   if (%down && isJoined())
      commandToServer('ToggleObserver');
}

// The server's path camera loop, and back to the observer camera.
function togglePathCamera(%down)
{
   if (%down && isJoined())
      commandToServer('TogglePathCamera');
}

// A storm over the valley, and fair weather again.
function toggleStorm(%down)
{
   if (%down && isJoined())
      commandToServer('ToggleStorm');
}

// Object shadows on and off, said in the chat area. The lamps cast them (the test field's lamp
// under the box it rides on); the sun lights the valley through the light maps instead.
function toggleShadows(%down)
{
   if (!%down)
      return;
   $pref::LightManager::vgUseDynamicShadows = !$pref::LightManager::vgUseDynamicShadows;
   $Demo::prefsChanged = true;
   addChatLine($pref::LightManager::vgUseDynamicShadows ? "Shadows on: shapes cast them in the lamps' light." :
                                                          "Shadows off.");
}

// The server decides: the loop camera over the lake, or the client's own; an item within reach.
function pickUp(%down)
{
   if (%down && isJoined())
      commandToServer('PickUp');
}

// V: into the car within reach; the server decides which, and space gets out again.
function enterVehicle(%down)
{
   if (%down && isJoined())
      commandToServer('EnterVehicle');
}

// An edit manager awake in the play view: the mission counts as being edited while it is.
function toggleEditManager(%down)
{
   if (!%down)
      return;
   // The editors change the server's objects: only this process's own server.
   if (!isObject(LocalClientConnection) && !(isObject(DemoEditManager) && DemoEditManager.isAwake()))
   {
      error("The editors work only on this program's own server, not while joined to another.");
      return;
   }
   if (!isObject(DemoEditManager))
      new EditManager(DemoEditManager) { profile = PlayViewProfile; position = "0 0"; extent = "1 1"; };
   if (DemoEditManager.isAwake())
   {
      PlayView.remove(DemoEditManager);
      closeEditorTools();
   }
   else
   {
      PlayView.add(DemoEditManager);
      openEditorTools();
   }
}

function initDemoKeys()
{
   // The console key works whatever else has the keyboard (toggleConsole is the console dialog's,
   // in ui/console.cs).
   GlobalActionMap.bind(keyboard, "tilde", toggleConsole);
   GlobalActionMap.bind(keyboard, "f10", toggleGuiEditor);

   if (isObject(moveMap))
      moveMap.delete();
   new ActionMap(moveMap);
   moveMap.bind(keyboard, "escape", escapeFromKey);
   moveMap.bind(keyboard, "ctrl q", quitFromKey);
   // openChatEntry is the chat area's, in ui/chatHud.cs.
   moveMap.bind(keyboard, "t", openChatEntry);
   moveMap.bind(keyboard, "w", moveForward);
   moveMap.bind(keyboard, "s", moveBackward);
   moveMap.bind(keyboard, "a", moveLeft);
   moveMap.bind(keyboard, "d", moveRight);
   moveMap.bind(keyboard, "e", moveUp);
   moveMap.bind(keyboard, "c", moveDown);
   moveMap.bind(keyboard, "left", turnLeft);
   moveMap.bind(keyboard, "right", turnRight);
   moveMap.bind(keyboard, "up", lookUp);
   moveMap.bind(keyboard, "down", lookDown);
   // The axes reach the map only while the cursor is off (ui/playView.cs, setMouseLook).
   moveMap.bind(mouse, "xaxis", mouseYaw);
   moveMap.bind(mouse, "yaxis", mousePitch);
   moveMap.bind(keyboard, "m", toggleMouseLook);
   moveMap.bind(keyboard, "f", toggleFps);
   moveMap.bind(keyboard, "p", togglePathCamera);
   moveMap.bind(keyboard, "h", toggleShadows);
   moveMap.bind(keyboard, "g", pickUp);
   moveMap.bind(keyboard, "v", enterVehicle);
   moveMap.bind(mouse, "button0", fireWeapon);
   moveMap.bind(keyboard, "space", jump);
   moveMap.bind(keyboard, "q", reloadWeapon);
   // showScoreBoard is the score board's, in ui/scoreboard.cs.
   moveMap.bind(keyboard, "tab", showScoreBoard);
   moveMap.bind(keyboard, "x", toggleFirstPerson);
   moveMap.bind(keyboard, "o", toggleObserver);
   moveMap.bind(keyboard, "r", toggleStorm);
   moveMap.bind(keyboard, "f11", toggleEditManager);
   // What the controls page of the options changed replaces these defaults (loadKeyBindings).
   rememberDefaultKeys();
   moveMap.push();
}

//------------------------------------------------------------------------------
// Bindings kept between runs: the maps' own input-map scripts, read back binding by binding

// The maps the options dialog lists and keeps; the global one holds the keys that work everywhere.
$Demo::bindingMaps = "GlobalActionMap moveMap";
$Demo::bindingsFile = "prefs/bindings.cs";
$Demo::keyChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_";
$Demo::identifierChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
// The flags, dead zone and scale a binding may carry between its key and its function.
$Demo::bindingOptionChars = "SRDI0123456789.-+e\", ";

// Whether every character of %text is one of %allowed.
function onlyChars(%text, %allowed)
{
   return stripChars(%text, %allowed) $= "";
}

// One line of an input-map script as "device\tkeys\toptions\tfunction", or "" when the line is not a
// function binding of %map in the form the map's save writes. The file is the player's to edit, so
// each piece is checked before it reaches a bind.
function parseBindingLine(%line, %map)
{
   %line = trim(%line);
   %head = %map @ ".bind(";
   %length = strlen(%line);
   if (strpos(%line, %head) != 0 || getSubStr(%line, %length - 2, 2) !$= ");")
      return "";
   %inner = getSubStr(%line, strlen(%head), %length - strlen(%head) - 2);
   %comma = strpos(%inner, ", \"");
   if (%comma <= 0)
      return "";
   %device = getSubStr(%inner, 0, %comma);
   %rest = getSubStr(%inner, %comma + 3, strlen(%inner));
   %quote = strpos(%rest, "\"");
   if (%quote <= 0)
      return "";
   %keys = getSubStr(%rest, 0, %quote);
   %rest = getSubStr(%rest, %quote + 1, strlen(%rest));
   // The function follows the last comma; what lies between is the binding's options.
   %last = -1;
   for (%at = strpos(%rest, ", "); %at != -1; %at = strpos(%rest, ", ", %at + 1))
      %last = %at;
   if (%last == -1)
      return "";
   %options = trim(getSubStr(%rest, 0, %last));
   if (%options !$= "")
   {
      if (getSubStr(%options, 0, 2) !$= ", ")
         return "";
      %options = getSubStr(%options, 2, strlen(%options));
   }
   %function = getSubStr(%rest, %last + 2, strlen(%rest));
   %deviceName = stripChars(%device, "0123456789");
   if ((%deviceName !$= "keyboard" && %deviceName !$= "mouse" && %deviceName !$= "joystick") ||
       !onlyChars(%keys, $Demo::keyChars) || !onlyChars(%options, $Demo::bindingOptionChars) ||
       %function $= "" || !onlyChars(%function, $Demo::identifierChars))
      return "";
   return %device TAB %keys TAB %options TAB %function;
}

// The function bindings of %map that the input-map script %file holds, one record each.
function readBindings(%file, %map)
{
   %records = "";
   %reader = new FileObject();
   if (%reader.openForRead(%file))
   {
      while (!%reader.isEOF())
      {
         %line = %reader.readLine();
         %record = parseBindingLine(%line, %map);
         if (%record !$= "")
            %records = %records $= "" ? %record : %records NL %record;
         else if (strpos(trim(%line), %map @ ".bind(") == 0)
            error("Key bindings: \"" @ %line @ "\" in " @ %file @ " is not a binding; it is left out.");
      }
      %reader.close();
   }
   %reader.delete();
   return %records;
}

// The function bindings %map holds now: its save is the one full list of them.
function mapBindings(%map)
{
   if (!isObject(%map))
      return "";
   // A scratch file of this process's own: copies of the demo starting together each read their own.
   if ($Demo::bindingsScratch $= "")
      $Demo::bindingsScratch = getTemporaryFileName("cache/bindings.tmp");
   %file = $Demo::bindingsScratch;
   if (%file $= "")
      return "";
   %map.save(%file);
   %records = readBindings(%file, %map);
   fileDelete(%file);
   return %records;
}

// A record of readBindings bound in %map.
function bindRecord(%map, %record)
{
   %options = getField(%record, 2);
   %call = %map @ ".bind(" @ getField(%record, 0) @ ", \"" @ getField(%record, 1) @ "\", " @
           (%options $= "" ? "" : %options @ ", ") @ getField(%record, 3) @ ");";
   eval(%call);
}

// Takes every key of %function off %map.
function unbindFunction(%map, %function)
{
   %binding = %map.getBinding(%function);
   for (%i = 0; %i + 1 < getFieldCount(%binding); %i += 2)
      %map.unbind(getField(%binding, %i), getField(%binding, %i + 1));
}

// The function a record list binds to %device's %keys; "" when none does.
function boundFunction(%records, %device, %keys)
{
   for (%i = 0; %i < getRecordCount(%records); %i++)
   {
      %record = getRecord(%records, %i);
      if (getField(%record, 0) $= %device && getField(%record, 1) $= %keys)
         return getField(%record, 3);
   }
   return "";
}

// %function's keys in %map become %device's %keys alone; whatever held those keys, in any of the
// maps, loses them: the global map would otherwise take the key first.
function rebindFunction(%map, %function, %device, %keys)
{
   unbindFunction(%map, %function);
   for (%m = 0; %m < getWordCount($Demo::bindingMaps); %m++)
   {
      %other = getWord($Demo::bindingMaps, %m);
      if (isObject(%other) && boundFunction(mapBindings(%other), %device, %keys) !$= "")
         %other.unbind(%device, %keys);
   }
   %map.bind(%device, %keys, %function);
}

// The maps' bindings before the kept ones replace them: the actions the options list even when
// the player took every key from one.
function rememberDefaultKeys()
{
   for (%m = 0; %m < getWordCount($Demo::bindingMaps); %m++)
   {
      %map = getWord($Demo::bindingMaps, %m);
      $Demo::defaultBindings[%map] = mapBindings(%map);
   }
}

// The kept bindings replace the defaults of the actions they name; an action added since the file
// was written keeps its default keys, unless a kept binding took them (in any map). Run once every
// script that defines bound functions has run (the console's and the chat's come with the screens).
function loadKeyBindings()
{
   if (!isFile($Demo::bindingsFile))
      return;
   %maps = "";
   for (%m = 0; %m < getWordCount($Demo::bindingMaps); %m++)
   {
      %map = getWord($Demo::bindingMaps, %m);
      if (!isObject(%map))
         continue;
      %maps = trim(%maps SPC %map);
      %saved[%map] = "";
      %read = readBindings($Demo::bindingsFile, %map);
      for (%i = 0; %i < getRecordCount(%read); %i++)
      {
         %record = getRecord(%read, %i);
         if (isFunction(getField(%record, 3)))
            %saved[%map] = %saved[%map] $= "" ? %record : %saved[%map] NL %record;
         else
            error("Key bindings: " @ $Demo::bindingsFile @ " binds " @ getField(%record, 1) @
                  " to " @ getField(%record, 3) @ ", which is not a function; it is left out.");
      }
      %count = getRecordCount(%saved[%map]);
      for (%i = 0; %i < %count; %i++)
         unbindFunction(%map, getField(getRecord(%saved[%map], %i), 3));
      for (%i = 0; %i < %count; %i++)
         bindRecord(%map, getRecord(%saved[%map], %i));
   }
   // A default left in one map on a key another map's kept binding holds gives the key up.
   for (%m = 0; %m < getWordCount(%maps); %m++)
   {
      %map = getWord(%maps, %m);
      %current = mapBindings(%map);
      for (%i = 0; %i < getRecordCount(%current); %i++)
      {
         %record = getRecord(%current, %i);
         %device = getField(%record, 0);
         %keys = getField(%record, 1);
         if (boundFunction(%saved[%map], %device, %keys) !$= "")
            continue;
         for (%n = 0; %n < getWordCount(%maps); %n++)
         {
            %other = getWord(%maps, %n);
            if (%other !$= %map && boundFunction(%saved[%other], %device, %keys) !$= "")
            {
               %map.unbind(%device, %keys);
               break;
            }
         }
      }
   }
}

// Every map's save, one after the other, in a file of this process's own that then replaces the
// bindings file whole: another copy of the demo saving at the same moment leaves its file or this one.
function saveKeyBindings()
{
   %file = getTemporaryFileName($Demo::bindingsFile);
   if (%file $= "")
      return false;
   for (%m = 0; %m < getWordCount($Demo::bindingMaps); %m++)
   {
      %map = getWord($Demo::bindingMaps, %m);
      if (isObject(%map))
         %map.save(%file, %m > 0);
   }
   if (isFile(%file) && fileReplace(%file, $Demo::bindingsFile))
      return true;
   fileDelete(%file);
   error("Key bindings: could not save them to " @ $Demo::bindingsFile @ ".");
   return false;
}

// The bindings the demo starts with: the file goes and the maps are made again.
function restoreDefaultKeys()
{
   if (isFile($Demo::bindingsFile))
      fileDelete($Demo::bindingsFile);
   %saved = mapBindings(GlobalActionMap);
   for (%i = 0; %i < getRecordCount(%saved); %i++)
      unbindFunction(GlobalActionMap, getField(getRecord(%saved, %i), 3));
   initDemoKeys();
}
