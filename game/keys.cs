// The demo's keys: ctrl-q ends the program; escape closes the open console or dialog, else leaves
// the server the client has joined, else ends the program; the console key (~) toggles the console,
// T opens the chat line once the client has joined a server; W, S, A, D, E and C fly the camera (W, S,
// A and D run the player), the mouse and the arrow keys turn it, space jumps, Tab shows the score
// board while held, X switches between the player's eye and the view from behind it, O between the player and the observer camera, P flies
// the loop over the valley and back, G picks up an item near by, V gets into the car within reach
// (space gets out), M gives the mouse back to the cursor, F shows the frame rate, H turns shadows on
// and off and F11 wakes the edit manager (markers, trigger boxes and light icons show), with the
// editor's menu bar and inspector (ui/editorTools.cs), and puts them back to sleep; F10 opens the GUI
// editor over the screen shown and closes it (ui/guiEditor.cs).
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
   else if (isObject(JoinDlg) && JoinDlg.isAwake())
      Canvas.popDialog(JoinDlg);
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
function lookUp(%down) { $mvPitchUpSpeed = %down ? 0.05 : 0; }
function lookDown(%down) { $mvPitchDownSpeed = %down ? 0.05 : 0; }

// The mouse turns the camera by its movement in pixels; the move takes what gathered since the last.
$Demo::mouseTurn = 0.003;
function mouseYaw(%pixels) { $mvYaw += %pixels * $Demo::mouseTurn; }
function mousePitch(%pixels) { $mvPitch += %pixels * $Demo::mouseTurn; }
// Space jumps: the jump trigger (2) is pressed for one move.
function jump(%down)
{
   if (%down)
      $mvTriggerCount2++;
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
   moveMap.bind(keyboard, "space", jump);
   // showScoreBoard is the score board's, in ui/scoreboard.cs.
   moveMap.bind(keyboard, "tab", showScoreBoard);
   moveMap.bind(keyboard, "x", toggleFirstPerson);
   moveMap.bind(keyboard, "o", toggleObserver);
   moveMap.bind(keyboard, "r", toggleStorm);
   moveMap.bind(keyboard, "f11", toggleEditManager);
   moveMap.push();
}
