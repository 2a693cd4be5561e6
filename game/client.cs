// The demo's client: it joins a server, or plays back a recorded connection, and echoes what arrives
// (the engine prints each message of the server's object and each message event). Once joined it
// shows the chat view (ui/chatHud.cs), which the server's chat lines and notices fill.

// One connection to a server at a time: the game played or joined here ends first, as Disconnect
// ends it. Beside a second connection the first one's effects would join the second's group, and go
// with it while their owners still used them. False when the join cannot even start, which has
// then ended as connectionEnded ends it, with the reason.
function connectToServer(%address, %password)
{
   disconnectFromServer();
   %failure = addressPortFailure(%address);
   if (%failure $= "")
   {
      // Any free local port: the server answers to wherever the client sends from.
      if (!setNetPort(0))
      {
         error("The client cannot open a network port.");
         quit();
         return false;
      }
      useNetworkRates();
      %conn = new GameConnection(ServerConnection);
      %conn.setJoinPassword(%password);
      %conn.connect(%address);
      // An address that does not parse or whose host is not found leaves the connection without an
      // address, and no callback ever comes.
      if (%conn.getAddress() $= "IP:0.0.0.0:0")
      {
         %conn.delete();
         %failure = "Cannot join " @ %address @ ": no computer of that name or address was found.";
      }
   }
   if (%failure $= "")
      return true;
   connectionEnded(%failure);
   return false;
}

// Why the port of %address ("[IP:]host[:port]") cannot be joined, or "" when it can: a port that is
// no number would be taken as 0, one past 65535 is refused by the engine without a word.
function addressPortFailure(%address)
{
   %rest = %address;
   if (strlwr(getSubStr(%rest, 0, 3)) $= "ip:")
      %rest = getSubStr(%rest, 3, strlen(%rest) - 3);
   %colon = strstr(%rest, ":");
   if (%colon == -1 || isPortText(getSubStr(%rest, %colon + 1, strlen(%rest) - %colon - 1), 1))
      return "";
   return "Cannot join " @ %address @ ": the port after the colon is not a number from 1 to 65535.";
}

// Demos live in the folder "demos" unless their name says where.
function demoPath(%file)
{
   return strstr(%file, "/") == -1 ? "demos/" @ %file : %file;
}

// A demo that cannot be played has been named by the engine's line; the program ends with a failure.
function playDemoFile(%file)
{
   %conn = new GameConnection(ServerConnection);
   $Demo::playedDemo = demoPath(%file);
   if (%conn.playDemo($Demo::playedDemo))
      return true;
   quit(1);
   return false;
}

function GameConnection::onConnectionAccepted(%this)
{
   showChatHud();
   if ($Demo::mode $= "demo")
      return;
   $Demo::joined = true;
   startNotice("");
   %server = $Demo::serverName $= "" ? %this.getAddress() : $Demo::serverName @ " (" @ %this.getAddress() @ ")";
   if ($Demo::hosting)
      %server = $Demo::flying ? "your own game (nobody else can join)" : "your own game (port " @ $Demo::port @ ")";
   echo("Connected to the server.");
   $Client::serverBarText = "Connected to " @ %server;
   if (isObject(ServerBar))
   {
      if (JoinDlg.isAwake())
         Canvas.popDialog(JoinDlg);
      showServerBar($Client::serverBarText);
   }
   applyNetSim(%this);
   // A recording asked for on the command line that cannot be made ends the program with a failure:
   // playing on would leave the player believing it is recorded.
   if ($Demo::recordFile $= "")
      return;
   %this.startRecording(demoPath($Demo::recordFile));
   if (!%this.isDemoRecording())
   {
      error("The demo cannot be recorded to " @ demoPath($Demo::recordFile) @ ".");
      quit(1);
   }
}

// The player leaves the server: the connection goes and the start screen is as before the join.
function disconnectFromServer()
{
   if (!isObject(ServerConnection))
      return;
   ServerConnection.delete("Player left the game.");
   leftServer();
   echo("Disconnected from the server.");
}

// What a joined client shows goes when its connection ends, however it ends.
function leftServer()
{
   $Demo::joined = false;
   forgetDownload();
   if ($Demo::hosting)
   {
      $Demo::hosting = false;
      stopServer();
   }
   dropSessionNetRates(false);
   $Demo::serverName = "";
   // The editors work on the server's world and go with it, not over the start screen.
   if (isObject(DemoEditManager) && DemoEditManager.isAwake())
      toggleEditManager(1);
   if (isObject(TerraformerDlg))
      closeTerraformer();
   if (isObject(ChatHud))
      hideChatHud();
   if (isObject(PlayView))
      hidePlayView();
   if (isObject(ServerBar))
      hideServerBar();
}

// Whether the player sees this program's window: none opened, or one drawn offscreen because there
// is no display, leaves a start screen nobody can use.
function hasShownWindow()
{
   return isObject(Canvas) && !foundNoDisplay();
}

// A client started with -connect goes back to the start screen, which shows why (without a window, or
// with one drawn offscreen for want of a display, it ends with its connection; with -shot, with a
// failure); one joined from the join dialog goes back to the dialog, which shows why.
function connectionEnded(%text)
{
   echo(%text);
   // A picture asked for on the command line cannot be taken without the world: the program ends with
   // a failure, the reason said above, rather than wait on the start screen for ever.
   if ($Demo::shotFile !$= "")
   {
      $Demo::shotFile = "";
      quit(1);
      return;
   }
   %fromCommandLine = $Demo::mode $= "client";
   if (%fromCommandLine && !hasShownWindow())
   {
      // A join that never came about is a failure; the end of one that did is the session's end.
      quit($Demo::joined ? 0 : 1);
      return;
   }
   if (isObject(ServerConnection))
      ServerConnection.schedule(0, "delete");
   leftServer();
   if (%fromCommandLine)
   {
      // From here on the start screen's own session: its later joins go through the dialog.
      $Demo::mode = "";
      startNotice(%text);
   }
   else if (isObject(JoinDlg))
   {
      if (!JoinDlg.isAwake())
         Canvas.pushDialog(JoinDlg);
      showNotice(JoinStatus, %text);
   }
}

// The server's datablocks arrive one by one before play. A demo's start brings those it holds all at
// once, numbered none of none: nothing to count there.
function onDataBlockObjectReceived(%index, %total)
{
   if (%total > 0)
      echo("Datablock " @ %index + 1 @ " of " @ %total);
}

// While the server sends files this client lacks, the server bar says which file is coming and how
// much of it has arrived (in place of the server's name, which a long one would cut off), and its
// button cancels the join; under the menu, the rate of the last seconds and the time the file's rest
// takes at it. A slow server's count grows, a dead one's stands still (and the engine ends the join
// after $pref::Net::DownloadStallTimeout ms without a new piece, 30 s unless set). A download slower
// than $pref::Net::DownloadMinRate bytes a second over its last 30 s ends the join too: while the
// last seconds' rate is below it, the line under the menu says so.
function onFileChunkReceived(%path, %received, %size)
{
   $Client::downloadText = "Receiving " @ %path @ ": " @ byteCountText(%received) @ " of " @ byteCountText(%size);
   $Client::downloadLeft = %size - %received;
   showDownload();
}

// The engine tells the rate of the last few seconds once a second while files are coming, and the
// rate over the least rate's window so far, which alone says whether the join is too slow.
function onFileDownloadRate(%path, %bytesPerSecond, %minRate, %windowBytesPerSecond)
{
   $Client::downloadRate = %bytesPerSecond;
   $Client::downloadMinRate = %minRate;
   $Client::downloadWindowRate = %windowBytesPerSecond;
   showDownload();
}

function showDownload()
{
   if (!isObject(ServerBar) || !$Demo::joined || $Client::downloadText $= "")
      return;
   showServerBar($Client::downloadText);
   DisconnectButton.setText("Cancel");
   if ($Client::downloadRate $= "")
      return;
   %rate = $Client::downloadRate;
   if (%rate > 0)
      %line = rateText(%rate) @ ": about " @ durationText(mCeil($Client::downloadLeft / %rate)) @ " left for this file.";
   else
      %line = "Nothing arrived in the last seconds.";
   // An empty window judges nothing: a new batch of requests starts it afresh, and its first second
   // over a slow or lossy link often brings nothing yet (a server that keeps sending nothing ends the
   // join by the stall time-out, which the line above already foretells).
   if ($Client::downloadMinRate > 0 && $Client::downloadWindowRate > 0 &&
       $Client::downloadWindowRate < $Client::downloadMinRate)
      %line = %line @ " Too slow: below " @ rateText($Client::downloadMinRate) @ " over 30 seconds the join " @
              "ends (set $pref::Net::DownloadMinRate lower to wait longer).";
   showNotice(StartNotice, %line, "E1E6F0");
}

function rateText(%bytesPerSecond)
{
   if (%bytesPerSecond < 1024)
      return %bytesPerSecond @ " bytes a second";
   return mFloor(%bytesPerSecond / 102.4) / 10 @ " KB a second";
}

// "45 seconds", "12 minutes", "7 hours 50 minutes".
function durationText(%seconds)
{
   if (%seconds < 60)
      return %seconds @ (%seconds == 1 ? " second" : " seconds");
   %minutes = mCeil(%seconds / 60);
   if (%minutes < 60)
      return %minutes @ (%minutes == 1 ? " minute" : " minutes");
   %hours = mFloor(%minutes / 60);
   %minutes -= %hours * 60;
   return %hours @ (%hours == 1 ? " hour" : " hours") @ (%minutes ? " " @ %minutes @ (%minutes == 1 ? " minute" : " minutes") : "");
}

function byteCountText(%bytes)
{
   return %bytes < 1024 ? %bytes @ " bytes" : mFloor(%bytes / 1024) @ " KB";
}

// The files are all here: the bar names the server alone again.
function downloadsShown()
{
   forgetDownload();
   if (isObject(ServerBar) && $Demo::joined)
      showServerBar($Client::serverBarText);
}

// The download's lines go (its rate's too), and the bar's button is Disconnect again.
function forgetDownload()
{
   if ($Client::downloadRate !$= "")
      startNotice("");
   $Client::downloadText = "";
   $Client::downloadLeft = "";
   $Client::downloadRate = "";
   $Client::downloadMinRate = "";
   $Client::downloadWindowRate = "";
   if (isObject(DisconnectButton))
      DisconnectButton.setText("Disconnect");
}

// The server gave this client its observer camera: the move keys fly it.
function GameConnection::initialControlSet(%this)
{
   echo("Control object set.");
   downloadsShown();
   %this.controlSet = true;
   tellFirstLook();
   if (isObject(PlayView))
      showPlayView();
   shootWhenShown();
}

// -shot: the picture is of the world as the player first sees it lit: two seconds after the player
// has control and the mission's lighting is done (while the lighting runs the world is not drawn, and
// before it the ground and buildings are unlit), and once frames of it have been drawn.
function shootWhenShown()
{
   if ($Demo::shotFile $= "" || $Demo::shotWaiting || !isObject(ServerConnection) || !ServerConnection.controlSet ||
       !$Client::missionLit)
      return;
   $Demo::shotWaiting = true;
   $Demo::shotFrames = $TSControl::frameCount;
   schedule(2000, 0, shootWhenDrawn);
}

function shootWhenDrawn()
{
   // Lit again meanwhile (a relight): the picture waits for that lighting too.
   if (!$Client::missionLit || $TSControl::frameCount - $Demo::shotFrames < 2)
   {
      schedule(100, 0, shootWhenDrawn);
      return;
   }
   saveFirstShot();
}

// Pictures live in the folder "screenshots" unless their name says where.
function screenshotPath(%file)
{
   return strstr(%file, "/") == -1 ? "screenshots/" @ %file : %file;
}

// -shot: the world's picture, then the end; a picture that could not be saved ends the program with
// a failure.
function saveFirstShot()
{
   %file = screenshotPath($Demo::shotFile);
   $Demo::shotFile = "";
   // screenShot does not say whether it wrote the picture, and a picture already there proves
   // nothing: it is taken under a scratch name first and moved over the file once written.
   %scratch = isWriteableFileName(%file) ? getTemporaryFileName(%file) : "";
   if (%scratch !$= "")
   {
      screenShot(%scratch, "PNG");
      if (fileSize(%scratch) > 0 && fileReplace(%scratch, %file))
      {
         echo("Screenshot saved to " @ getWorkingDirectory() @ "/" @ %file);
         quit();
         return;
      }
      fileDelete(%scratch);
   }
   // The game writes only below its own folder: a place outside it is refused, and the player is told why.
   if (!isWriteableFileName(%file) && !isFile(%file))
      error("The screenshot could not be saved to " @ %file @ ": pictures are saved only below the game folder.");
   else
      error("The screenshot could not be saved to " @ %file @ ".");
   quit(1);
}

// Where the camera this client flies is, as its console prints it.
function cameraPosition()
{
   if (!isObject(ServerConnection) || !isObject(ServerConnection.getControlObject()))
   {
      echo("No camera.");
      return;
   }
   echo("Camera at " @ ServerConnection.getControlObject().getPosition());
}

// The engine's refusals come as codes; a player reads what to do instead. A server script's own
// reason ("The server is full.") is already a sentence.
function refusalText(%reason)
{
   switch$ (%reason)
   {
      case "CHR_PASSWORD":
         return "The server refused the password: join again with the server's password.";
      case "CHR_GAME":
         return "That server runs another game.";
      case "CHR_PROTOCOL_LESS":
         return "The server runs a newer version of the game: update this one to join it.";
      case "CHR_PROTOCOL_GREATER":
         return "The server runs an older version of the game, which this one cannot join.";
      case "CHR_PROTOCOL":
         return "The server speaks another version of the game's network protocol.";
      case "CHR_INVALID" or "CR_INVALID_ARGS":
         return "The server could not read this game's request to join.";
   }
   return "The server refused the connection: " @ %reason;
}

function GameConnection::onConnectRequestRejected(%this, %reason)
{
   connectionEnded(refusalText(%reason));
}

function GameConnection::onConnectRequestTimedOut(%this)
{
   connectionEnded("The server did not answer.");
}

function GameConnection::onConnectionTimedOut(%this)
{
   connectionEnded("The server stopped answering.");
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   // A played demo cut or damaged before its end ends as a lost connection, with the reason.
   if ($Demo::mode $= "demo")
   {
      demoEndedEarly(%reason);
      return;
   }
   connectionEnded("The server ended the connection: " @ sentence(%reason));
}

function GameConnection::onConnectionError(%this, %error)
{
   // A packet of a played demo that does not read: the demo is damaged there.
   if ($Demo::mode $= "demo")
   {
      %last = strlen(%error) - 1;
      if (%last >= 0)
         if (getSubStr(%error, %last, 1) $= ".")
            %error = getSubStr(%error, 0, %last);
      demoEndedEarly("it is damaged after its start block (" @ %error @ ")");
      return;
   }
   connectionEnded("The connection failed: " @ sentence(%error));
}

// The engine's reasons end without a full stop (its own error line adds one); on the screen a reason
// is a sentence.
function sentence(%text)
{
   %last = getSubStr(%text, strlen(%text) - 1, 1);
   if (%text $= "" || %last $= "." || %last $= "!" || %last $= "?")
      return %text;
   return %text @ ".";
}

// The name comes as a tagged string, whose text detag gives. A server is a peer like any other: what
// it sends is bounded again here.
function clientCmdChatMessage(%name, %text)
{
   addChatLine(chatText(detag(%name)) @ ": " @ chatText(detag(%text)));
}

function clientCmdChatNotice(%text)
{
   addChatLine(chatText(detag(%text)));
}

// The end of a played demo ends the program.
function demoPlaybackComplete()
{
   echo("Demo playback complete.");
   quit();
}

// A demo cut short or damaged after its start has played up to there and says why, with a failure.
function demoEndedEarly(%failure)
{
   error("The demo " @ $Demo::playedDemo @ " could not be played to its end: " @ %failure @ ".");
   quit(1);
}

// The mission being played: its light-map cache is named after it. Only a plain name of a file
// under missions/ is taken.
function clientCmdMissionInfo(%name)
{
   %name = detag(%name);
   $Client::MissionFile = "";
   if (%name !$= "" && strstr(%name, "/") == -1 && strstr(%name, "\\") == -1 && strstr(%name, ".") == -1)
      $Client::MissionFile = "missions/" @ %name @ ".mis";
}

// The server's always-present objects arrive before anything else; once they are all here the
// mission's buildings and ground get their light.
function onGhostAlwaysStarted(%count)
{
   echo("Receiving " @ %count @ " objects from the server.");
   // Unlit until this world's lighting is done: the last one's says nothing of it.
   $Client::missionLit = false;
   $Client::ghostsExpected = %count;
   $Client::ghostsReceived = 0;
}

function onGhostAlwaysObjectReceived()
{
   $Client::ghostsReceived++;
   if ($Client::ghostsReceived != $Client::ghostsExpected)
      return;
   // Received is not yet loaded: the last object joins the world after this call, and one whose
   // files the server is still sending (a saved mission's terrain) only once they are here.
   cancel($Client::loadWait);
   $Client::loadWait = schedule(0, 0, lightWhenLoaded);
}

// Once every one of those objects is in the world (the other ghosts come only after them), the
// ground is here: the replicators drop their ground cover and rocks onto it, and the mission is lit.
function lightWhenLoaded()
{
   if (!isObject(ServerConnection))
      return;
   %ghosts = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %object = ServerConnection.getObject(%i);
      if (%object.isMemberOfClass("NetObject") && %object.getGhostID() >= 0)
         %ghosts++;
   }
   if (%ghosts < $Client::ghostsExpected)
   {
      $Client::loadWait = schedule(100, 0, lightWhenLoaded);
      return;
   }
   downloadsShown();
   StartFoliageReplication();
   StartClientReplication();
   lightMission();
}

// Lit once, then taken from the light-map cache at every later load of the same mission.
function lightMission()
{
   $Client::missionLit = false;
   echo("Lighting the mission...");
   if (lightScene("missionLightingDone"))
      lightingProgressLine();
}

function lightingProgressLine()
{
   if ($Client::missionLit)
      return;
   echo("Lighting: " @ mFloor($SceneLighting::lightingProgress * 100) @ "%");
   schedule(1000, 0, lightingProgressLine);
}

function missionLightingDone()
{
   $Client::missionLit = true;
   echo("Mission lighting done.");
   tellFirstLook();
   shootWhenShown();
}

// The player sees its world once it has its control object and the mission is lit: the server's
// spawn protection counts from then. Said once a connection.
function tellFirstLook()
{
   if (!isObject(ServerConnection) || !ServerConnection.controlSet || !$Client::missionLit ||
       ServerConnection.firstLookTold || ServerConnection.isDemoPlaying())
      return;
   ServerConnection.firstLookTold = true;
   commandToServer('FirstLook');
}

// The client-only effects (particle emitters, explosions, debris, splashes) that sit in the server
// connection's group beside its ghosts, so that they go with the connection: the network objects
// there that are no ghost. The datablocks the server sent sit there too, and have no ghost id.
function clientEffectCount()
{
   %count = 0;
   if (!isObject(ServerConnection))
      return 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %object = ServerConnection.getObject(%i);
      if (%object.isMemberOfClass("NetObject") && %object.getGhostID() < 0)
         %count++;
   }
   return %count;
}
