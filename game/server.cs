// The demo's server: it ghosts one SimpleNetObject to every client and, without a mission, from two
// seconds after each client joins, sets the object's message to "tick 1", "tick 2", ... every two seconds.
// With a mission (missions/<name>.mis) its world reaches every client too, and each client's camera
// starts where the mission says. It runs dedicated (-dedicated) or in the player's own program
// (hostGame, the start screen's Host button or -host), where that player joins it directly.
// It names each client "Player <n>" and passes chat lines on to every client, with notices of who
// joins and leaves. A mission that places spawn spheres is played as a skirmish (skirmish.cs): each
// client fights as an armed player beside the mission's bots. The server query reads
// $Server::PlayerCount (the players now), $Server::Dedicated and the preferences
// $Pref::Server::MaxPlayers and $Pref::Server::Name.

$Server::DefaultPort = 28000;
$Server::TickMs = 2000;
$Server::banFile = "prefs/banlist.cs";
if ($Pref::Server::MaxPlayers $= "")
   $Pref::Server::MaxPlayers = 16;
if ($Pref::Server::Name $= "")
   $Pref::Server::Name = "Kavrel Demo Server";

$Server::DefaultMission = "valley";

exec("skirmish.cs");

// False when the server cannot start (its port, its mission): the reason has been printed, and the
// program ends with a failure for whoever started it.
function startDedicatedServer(%port, %password, %mission)
{
   useNetworkRates();
   // The engine says why the port did not open, in one line.
   if (!setNetPort(%port))
   {
      quit(1);
      return false;
   }
   $Server::Dedicated = true;
   if (!startServer(%password, %mission))
   {
      quit(1);
      return false;
   }
   echo("Dedicated server ready.");
   return true;
}

// A server in this program that others may join, with the player joined to it directly (no
// network between them). False when the port is taken or the mission does not load.
function hostGame(%port, %mission)
{
   if (isObject(ServerConnection) || $Server::Running)
      return false;
   %failure = "";
   if (!setNetPort(%port))
      %failure = "Cannot host: port " @ %port @ " is in use or not allowed.";
   else
   {
      useNetworkRates();
      $Demo::flying = false;
      if (!playLocalServer(%mission))
         %failure = "Cannot host: the mission " @ %mission @ " did not load.";
   }
   if (%failure !$= "")
   {
      dropSessionNetRates(false);
      error(%failure);
      startNotice(%failure);
      return false;
   }
   startNotice("");
   echo("Hosting on port " @ %port @ ".");
   return true;
}

// The start screen's "Fly around": the mission served in this program for its player alone (no
// network port is opened, so nobody else can join or find it).
function flyAround(%mission)
{
   if (isObject(ServerConnection) || $Server::Running)
      return false;
   $Demo::flying = true;
   if (!playLocalServer(%mission))
      return false;
   echo("Flying around " @ %mission @ ".");
   return true;
}

// Starts the server in this program and joins it directly (no network between them).
function playLocalServer(%mission)
{
   $Server::Dedicated = false;
   if (!startServer("", %mission))
   {
      stopServer();
      return false;
   }
   $Demo::hosting = true;
   %conn = new GameConnection(ServerConnection);
   %error = %conn.connectLocal();
   if (%error !$= "")
   {
      error("Could not join the game: " @ %error);
      %conn.delete();
      stopServer();
      return false;
   }
   return true;
}

// The mission's file, or "" for a name that is not one of missions/.
function missionFile(%name)
{
   // Names only: a path from the command line stays out of the mission folder's neighbours.
   if (%name $= "" || strstr(%name, "/") != -1 || strstr(%name, "\\") != -1 || strstr(%name, ".") != -1)
      return "";
   %file = "missions/" @ %name @ ".mis";
   return isFile(%file) ? %file : "";
}

function startServer(%password, %mission)
{
   $Pref::Server::Password = %password;
   $Server::Running = true;
   // An empty list is saved as an empty file, which is no script to run.
   if (isFile($Server::banFile) && fileSize($Server::banFile) > 0)
      exec($Server::banFile);
   // Forty datablocks that every client loads before it plays; the players' cameras use the first.
   for (%i = 0; %i < 40; %i++)
      eval("datablock CameraData(DemoBlock" @ %i @ ") { category = \"Demo\"; };");
   if (%mission !$= "" && !loadMission(%mission))
      return false;
   updatePlayerCount(0);
   allowConnections(true);
   new SimpleNetObject(ServerMessage);
   return true;
}

// The engine asks for new light maps when an interior is placed or moved; the demo's interiors
// keep the light maps their file holds.
function onNeedRelight()
{
}

function loadMission(%name)
{
   %file = missionFile(%name);
   if (%file $= "")
   {
      error("No mission named \"" @ %name @ "\" in missions/.");
      return false;
   }
   exec(%file);
   if (!isObject(MissionGroup))
   {
      error("The mission " @ %name @ " made no MissionGroup.");
      return false;
   }
   $Server::MissionName = %name;
   echo("Mission " @ %name @ " loaded: " @ MissionGroup.getCount() @ " objects.");
   // A mission with spawn spheres is a skirmish, whose bots fight; in any other its bots walk.
   if (!startSkirmish(%name))
      startMissionBots(%name);
   cancel($Server::groundWatch);
   $Server::groundWatch = schedule($Server::groundWatchMs, 0, watchGround);
   return true;
}

// A fighter below the world (sunk under the ground, or falling past it for ever) dies as one who
// fell, and comes back as the dead do: the round goes on. Looked for this often, this far under.
$Server::groundWatchMs = 500;
$Server::belowGroundDepth = 1;

function watchGround()
{
   $Server::groundWatch = schedule($Server::groundWatchMs, 0, watchGround);
   if (isSkirmish())
   {
      // The dead come back at the new round.
      if ($Skirmish::roundOver)
         return;
      for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
         checkBelowWorld(SkirmishRecords.getObject(%i).fighter);
   }
   else
      for (%i = 0; %i < ClientGroup.getCount(); %i++)
         checkBelowWorld(ClientGroup.getObject(%i).player);
}

function checkBelowWorld(%obj)
{
   if (!isObject(%obj) || %obj.getState() $= "Dead" || %obj.isMounted() || !belowWorld(%obj))
      return;
   %name = %obj.getShapeName() $= "" ? %obj.getId() : %obj.getShapeName();
   echo(%name @ " fell below the world at " @ %obj.getPosition() @ ".");
   // Past any spawn protection: left there it would fall for ever.
   %obj.lastAttackerRecord = "";
   %obj.lastDamageType = "Impact";
   %obj.applyDamage(%obj.getDataBlock().maxDamage);
}

// Under the ground where it stands, but for a building's cellar or a tunnel overhead; a hole in the
// ground counts as ground at height 0.
function belowWorld(%obj)
{
   if (!isObject(Terrain))
      return false;
   %p = %obj.getPosition();
   %ground = getTerrainHeight(%p);
   if (getWord(%p, 2) >= %ground - $Server::belowGroundDepth)
      return false;
   return getWord(containerRayCast(%p, getWords(%p, 0, 1) SPC %ground, $TypeMasks::InteriorObjectType), 0) == 0;
}

function stopServer()
{
   allowConnections(false);
   while (ClientGroup.getCount() > 0)
      ClientGroup.getObject(0).delete("Server shutting down.");
   BanList::export($Server::banFile);
   cancel($Server::groundWatch);
   stopSkirmish();
   if (isObject(MissionGroup))
      MissionGroup.delete();
   if (isObject(ServerMessage))
      ServerMessage.delete();
   $Server::Running = false;
   $Server::MissionName = "";
   $Mission::cameraStart = "";
   $Mission::playerStart = "";
}

// Bans go by the address without its port; the id is the client's join number.
function ban(%client, %seconds)
{
   if (!isObject(%client) || %client.getClassName() !$= "GameConnection")
   {
      error("ban: no client " @ %client);
      return;
   }
   if (%seconds $= "")
      %seconds = -1;
   BanList::add(%client.joinNumber, %client.getAddress(), %seconds);
   echo("Banned " @ %client.name @ " (" @ %client.getAddress() @ ").");
   echo("Ban id " @ %client.joinNumber @ ": unban(" @ %client.joinNumber @ ") lifts it.");
   %client.delete("You are banned from this server.");
}

// Each player's ban is lifted by its id alone, so that lifting one never lifts another's.
// A ban that has run out is none: the look-up drops it on its way.
function unban(%id)
{
   if (!BanList::isBanned(%id, ""))
      return;
   BanList::removeBan(%id, "");
   echo("Lifted ban " @ %id @ ".");
}

function GameConnection::onConnectRequest(%client, %address)
{
   echo("Connect request from " @ %address);
   if (BanList::isBanned(0, %address))
   {
      echo("Refused " @ %address @ ": banned.");
      return "You are banned from this server.";
   }
   if ($Server::PlayerCount >= $Pref::Server::MaxPlayers)
      return "The server is full.";
   return "";
}

// The players now: the clients that joined, but not `%leaving` (0 for none). Variable names ignore
// case, so the names given out are counted apart, in $Server::joinCount.
function updatePlayerCount(%leaving)
{
   %count = 0;
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if (%client != %leaving && %client.nameTag !$= "")
         %count++;
   }
   $Server::PlayerCount = %count;
}

function GameConnection::onConnect(%client)
{
   echo("Client " @ %client @ " connected from " @ %client.getAddress());
   applyNetSim(%client);
   %client.transmitDataBlocks(1);
   // The client names its light-map cache after the mission; it learns the name before the world.
   commandToClient(%client, 'MissionInfo', $Server::MissionName);

   $Server::joinCount++;
   %client.joinNumber = $Server::joinCount;
   takeHostAllowance(%client);
   %client.name = "Player " @ $Server::joinCount;
   // The name crosses the wire once per connection; later lines carry its tag.
   %client.nameTag = addTaggedString(%client.name);
   updatePlayerCount(0);
   chatNoticeToAll(%client.name @ " joined the game.", 0);
}

// Once a client has loaded the datablocks the world is ghosted to it (a ghost of an object whose
// datablock has not arrived could not be read), and it gets an observer camera that its moves fly;
// in a mission with the players' datablock it gets a player instead, and the camera waits for O.
function GameConnection::onDataBlocksDone(%client, %sequence)
{
   echo("Datablocks loaded by " @ %client.name @ ".");
   if (!%client.ghosting)
   {
      %client.ghosting = true;
      %client.activateGhosting();
      ServerMessage.scopeToClient(%client);
      // The message's ticks start once the client sees it, so its first state is always seen. They
      // test the bare server's network; a mission's players would see their console fill with them.
      %client.ticks = 0;
      if ($Server::MissionName $= "")
         %client.schedule($Server::TickMs, "serverTick");
   }
   if (isObject(%client.camera) || !isObject(DemoBlock0))
      return;
   %client.camera = new Camera() { dataBlock = DemoBlock0; };
   %client.camera.setTransform($Mission::cameraStart $= "" ? "0 0 2 0 0 1 0" : $Mission::cameraStart);
   if (isObject(DemoPlayer) && $Server::MissionName !$= "")
   {
      // Its protection waits for its first look at the world (skirmish.cs).
      %client.awaitingLook = true;
      spawnPlayer(%client);
   }
   else
      %client.setControlObject(%client.camera);
}

// The client's player: in a skirmish armed at a spawn sphere, else at the mission's start, a little
// apart from the others there.
function spawnPlayer(%client)
{
   if (isSkirmish())
   {
      spawnFighter(skirmishRecordOf(%client));
      return;
   }
   %client.player = new Player() { dataBlock = DemoPlayer; };
   MissionGroup.add(%client.player);
   %start = $Mission::playerStart $= "" ? "0 0 2 0 0 1 0" : $Mission::playerStart;
   %offset = (%client.joinNumber % 8) * 2 SPC 0 SPC 1;
   %client.player.setTransform(VectorAdd(getWords(%start, 0, 2), %offset) SPC getWords(%start, 3, 6));
   %client.setControlObject(%client.player);
   // Back from a death, the observer camera flies free again (O) rather than circling the corpse.
   if (isObject(%client.camera))
      %client.camera.setFlyMode();
}

// O: the observer camera, where it was left (first at the mission's camera start), and back to the
// player.
function serverCmdToggleObserver(%client)
{
   if (!isObject(%client.player) || !isObject(%client.camera) || !commandAllowed(%client, "ToggleObserver"))
      return;
   %client.setControlObject(%client.getControlObject() == %client.player ? %client.camera : %client.player);
}

// The path camera's loop over the valley and back: the client's own path camera, made the first
// time, or what it had before (its player or its observer camera) again where it left it. It is the
// asker's own business, so the server's log says nothing of it.
function serverCmdTogglePathCamera(%client)
{
   if (!isObject(%client.camera) || !isObject(ValleyLoop) || !commandAllowed(%client, "TogglePathCamera"))
      return;
   if (!isObject(%client.loopCamera) || %client.getControlObject() != %client.loopCamera)
   {
      %client.beforeLoop = %client.getControlObject();
      if (!isObject(%client.loopCamera))
         %client.loopCamera = makeLoopCamera();
      %client.setControlObject(%client.loopCamera);
   }
   else
      %client.setControlObject(isObject(%client.beforeLoop) ? %client.beforeLoop : %client.camera);
}

function GameConnection::serverTick(%client)
{
   %client.ticks++;
   ServerMessage.setMessage("tick " @ %client.ticks);
   %client.schedule($Server::TickMs, "serverTick");
}

// G: the item within reach of the client's camera is taken, and comes back after $Item::respawnMs.
$Item::reach = 10;
$Item::respawnMs = 10000;
function serverCmdPickUp(%client)
{
   %camera = %client.getControlObject();
   if (!isObject(%camera) || !isObject(DemoBox) || DemoBox.isHidden() || !commandAllowed(%client, "PickUp"))
      return;
   if (VectorDist(%camera.getPosition(), DemoBox.getPosition()) > $Item::reach)
   {
      commandToClient(%client, 'ChatNotice', "Nothing to pick up here.");
      return;
   }
   DemoBox.setHidden(true);
   DemoBox.schedule($Item::respawnMs, "setHidden", false);
   chatNoticeToAll(%client.name @ " picked up " @ DemoBox.getDataBlock().pickUpName @ ".", 0);
}

function GameConnection::onDrop(%client, %reason)
{
   echo("Client " @ %client @ " dropped: " @ %reason);
   if (isObject(%client.camera))
      %client.camera.delete();
   if (isObject(%client.loopCamera))
      %client.loopCamera.delete();
   if (isObject(%client.player))
      %client.player.delete();
   %client.leaveSkirmish();
   %client.reportRefusals(true);
   keepHostAllowance(%client);
   if (%client.nameTag $= "")
      return;
   updatePlayerCount(%client);
   chatNoticeToAll(%client.name @ " left the game.", %client);
   removeTaggedString(%client.nameTag);
}

// Every client but `%except` (0 for none) is told.
function chatNoticeToAll(%text, %except)
{
   echo(%text);
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %other = ClientGroup.getObject(%i);
      if (%other != %except)
         commandToClient(%other, 'ChatNotice', %text);
   }
}

// What a command costs its asker. Each client may ask $Command::burst commands at once, then one more
// each $Command::refillMs: a flood is refused on arrival rather than acted on. Those that reach the
// other players (chat, the storm) are paid instead from an allowance of $Chat::burst, one more each
// $Chat::refillMs, of each connection's own: players who share an address (a second copy on one
// machine, a house behind one router) never spend each other's, so a flooder cannot silence the
// others. What a connection leaves unspent is kept for its address, and the next connection from
// there starts from it: leaving and joining again does not refill it.
$Command::burst = 10;
$Command::refillMs = 250;
$Chat::burst = 5;
$Chat::refillMs = 1000;
// Refusals are counted, and told at most once each $Command::reportMs per client; a refused chat
// line is told to its sender then too.
$Command::reportMs = 5000;

// The allowance `%left`, last paid from at `%since` ("" for never), as it has refilled by now.
function allowanceNow(%left, %since, %burst, %refillMs)
{
   if (%since $= "")
      return %burst;
   %left += (getSimTime() - %since) / %refillMs;
   return %left > %burst ? %burst : %left;
}

// The client's address without its port (connections from one host differ in the port alone), as
// a variable name's part.
function clientHostKey(%client)
{
   %address = %client.getAddress();
   %cut = -1;
   for (%at = strpos(%address, ":"); %at != -1; %at = strpos(%address, ":", %at + 1))
      %cut = %at;
   if (%cut > 0)
      %address = getSubStr(%address, 0, %cut);
   return strreplace(strreplace(strreplace(%address, ":", "_"), ".", "_"), " ", "_");
}

// One command of the client's paid for, or false (the refusal counted) when its allowance is spent.
function commandAllowed(%client, %command, %reachesOthers)
{
   if (%reachesOthers)
   {
      %left = allowanceNow(%client.chatLeft, %client.chatTime, $Chat::burst, $Chat::refillMs);
      %client.chatTime = getSimTime();
      %client.chatLeft = %left >= 1 ? %left - 1 : %left;
   }
   else
   {
      %left = allowanceNow(%client.commandLeft, %client.commandTime, $Command::burst, $Command::refillMs);
      %client.commandTime = getSimTime();
      %client.commandLeft = %left >= 1 ? %left - 1 : %left;
   }
   if (%left >= 1)
      return true;
   %client.countRefusal(%command);
   return false;
}

// The first refusal is told at once; those after it are counted and told together once the
// interval is over, so a flood of them costs the log one line an interval.
function GameConnection::countRefusal(%client, %command)
{
   if (strstr(" " @ %client.refusedCommands @ " ", " " @ %command @ " ") == -1)
      %client.refusedCommands = trim(%client.refusedCommands SPC %command);
   %client.refused[%command]++;
   if (!isEventPending(%client.refusalReport))
      %client.reportRefusals();
}

// `%leaving`: the client's last report, with nothing after it.
function GameConnection::reportRefusals(%client, %leaving)
{
   if (%client.refusedCommands $= "")
      return;
   %counts = "";
   for (%i = 0; %i < getWordCount(%client.refusedCommands); %i++)
   {
      %command = getWord(%client.refusedCommands, %i);
      %counts = %counts @ (%i ? ", " : "") @ %command SPC %client.refused[%command];
      %client.refused[%command] = "";
   }
   if (!%leaving && strstr(" " @ %client.refusedCommands @ " ", " ChatMessage ") != -1)
      commandToClient(%client, 'ChatNotice', "Your chat line was not sent: you are sending too fast.");
   %client.refusedCommands = "";
   echo("Too many commands from " @ %client.name @ ": refused " @ %counts @ ".");
   if (!%leaving)
      %client.refusalReport = %client.schedule($Command::reportMs, "reportRefusals");
}

// A leaving connection's spent allowance is kept for its address (the most spent of those that left,
// as refilled by now); a full one is forgotten.
function keepHostAllowance(%leaving)
{
   %host = clientHostKey(%leaving);
   %left = allowanceNow(%leaving.chatLeft, %leaving.chatTime, $Chat::burst, $Chat::refillMs);
   if ($Chat::hostTime[%host] !$= "")
   {
      %kept = allowanceNow($Chat::hostLeft[%host], $Chat::hostTime[%host], $Chat::burst, $Chat::refillMs);
      if (%kept < %left)
         %left = %kept;
   }
   $Chat::hostLeft[%host] = %left < $Chat::burst ? %left : "";
   $Chat::hostTime[%host] = %left < $Chat::burst ? getSimTime() : "";
}

// A new connection starts from what its address kept, which it takes.
function takeHostAllowance(%client)
{
   %host = clientHostKey(%client);
   if ($Chat::hostTime[%host] $= "")
      return;
   %client.chatLeft = allowanceNow($Chat::hostLeft[%host], $Chat::hostTime[%host], $Chat::burst, $Chat::refillMs);
   %client.chatTime = getSimTime();
   $Chat::hostLeft[%host] = "";
   $Chat::hostTime[%host] = "";
}

// A client's chat line, as it came over the wire: bounded and cleaned before it goes to everyone.
function serverCmdChatMessage(%client, %text)
{
   %text = chatText(%text);
   if (%text $= "" || %client.nameTag $= "")
      return;
   if ($pref::enableBadWordFilter)
      %text = filterString(%text);
   if (!commandAllowed(%client, "ChatMessage", true))
      return;
   echo("Chat " @ %client.name @ ": " @ %text);
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
      commandToClient(ClientGroup.getObject(%i), 'ChatMessage', %client.nameTag, %text);
}
