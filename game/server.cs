// The demo's dedicated server: it ghosts one SimpleNetObject to every client and, from two seconds
// after each client joins, sets the object's message to "tick 1", "tick 2", ... every two seconds.
// It names each client "Player <n>" and passes chat lines on to every client, with notices of who
// joins and leaves. The server query reads $Server::PlayerCount (the players now), $Server::Dedicated
// and the preferences $Pref::Server::MaxPlayers and $Pref::Server::Name.

$Server::DefaultPort = 28000;
$Server::TickMs = 2000;
$Server::banFile = "prefs/banlist.cs";
if ($Pref::Server::MaxPlayers $= "")
   $Pref::Server::MaxPlayers = 16;
if ($Pref::Server::Name $= "")
   $Pref::Server::Name = "Kavrel Demo Server";

function startDedicatedServer(%port, %password)
{
   if (!setNetPort(%port))
   {
      error("The server cannot open port " @ %port @ ".");
      quit();
      return;
   }
   $Pref::Server::Password = %password;
   $Server::Dedicated = true;
   if (isFile($Server::banFile))
      exec($Server::banFile);
   // Forty datablocks that every client loads before it plays; the players' cameras use the first.
   for (%i = 0; %i < 40; %i++)
      eval("datablock CameraData(DemoBlock" @ %i @ ") { category = \"Demo\"; };");
   updatePlayerCount(0);
   allowConnections(true);
   new SimpleNetObject(ServerMessage);
   echo("Dedicated server ready.");
}

function stopServer()
{
   allowConnections(false);
   while (ClientGroup.getCount() > 0)
      ClientGroup.getObject(0).delete("Server shutting down.");
   BanList::export($Server::banFile);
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
   %client.delete("You are banned from this server.");
}

function unban(%address)
{
   BanList::removeBan(0, %address);
   echo("Lifted the ban of " @ %address @ ".");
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
   %client.activateGhosting();
   ServerMessage.scopeToClient(%client);
   %client.ticks = 0;
   %client.schedule($Server::TickMs, "serverTick");

   $Server::joinCount++;
   %client.joinNumber = $Server::joinCount;
   %client.name = "Player " @ $Server::joinCount;
   // The name crosses the wire once per connection; later lines carry its tag.
   %client.nameTag = addTaggedString(%client.name);
   updatePlayerCount(0);
   chatNoticeToAll(%client.name @ " joined the game.", 0);
}

// Once a client has loaded the datablocks it gets an observer camera that its moves fly.
function GameConnection::onDataBlocksDone(%client, %sequence)
{
   echo("Datablocks loaded by " @ %client.name @ ".");
   if (isObject(%client.camera) || !isObject(DemoBlock0))
      return;
   %client.camera = new Camera() { dataBlock = DemoBlock0; };
   %client.camera.setTransform("0 0 2 0 0 1 0");
   %client.setControlObject(%client.camera);
}

function GameConnection::serverTick(%client)
{
   %client.ticks++;
   ServerMessage.setMessage("tick " @ %client.ticks);
   %client.schedule($Server::TickMs, "serverTick");
}

function GameConnection::onDrop(%client, %reason)
{
   echo("Client " @ %client @ " dropped: " @ %reason);
   if (isObject(%client.camera))
      %client.camera.delete();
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

// A client may send $Chat::burst lines at once, then one more each $Chat::refillMs: a flood from
// one client does not reach everyone else.
$Chat::burst = 5;
$Chat::refillMs = 1000;

function chatAllowed(%client)
{
   %now = getSimTime();
   if (%client.chatTime $= "")
      %allowance = $Chat::burst;
   else
      %allowance = %client.chatAllowance + (%now - %client.chatTime) / $Chat::refillMs;
   if (%allowance > $Chat::burst)
      %allowance = $Chat::burst;
   %client.chatTime = %now;
   %client.chatAllowance = %allowance >= 1 ? %allowance - 1 : %allowance;
   return %allowance >= 1;
}

// A client's chat line, as it came over the wire: bounded and cleaned before it goes to everyone.
function serverCmdChatMessage(%client, %text)
{
   %text = chatText(%text);
   if (%text $= "" || %client.nameTag $= "")
      return;
   if ($pref::enableBadWordFilter)
      %text = filterString(%text);
   if (!chatAllowed(%client))
   {
      echo("Chat from " @ %client.name @ " dropped: too many lines.");
      return;
   }
   echo("Chat " @ %client.name @ ": " @ %text);
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
      commandToClient(ClientGroup.getObject(%i), 'ChatMessage', %client.nameTag, %text);
}
