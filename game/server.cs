// The demo's dedicated server: it ghosts one SimpleNetObject to every client and, from two seconds
// after each client joins, sets the object's message to "tick 1", "tick 2", ... every two seconds.

$Server::DefaultPort = 28000;
$Server::TickMs = 2000;

function startDedicatedServer(%port, %password)
{
   if (!setNetPort(%port))
   {
      error("The server cannot open port " @ %port @ ".");
      quit();
      return;
   }
   $Pref::Server::Password = %password;
   allowConnections(true);
   new SimpleNetObject(ServerMessage);
   echo("Dedicated server ready.");
}

function stopServer()
{
   allowConnections(false);
   while (ClientGroup.getCount() > 0)
      ClientGroup.getObject(0).delete("Server shutting down.");
}

function GameConnection::onConnectRequest(%client, %address)
{
   echo("Connect request from " @ %address);
   return "";
}

function GameConnection::onConnect(%client)
{
   echo("Client " @ %client @ " connected from " @ %client.getAddress());
   applyNetSim(%client);
   %client.activateGhosting();
   ServerMessage.scopeToClient(%client);
   %client.ticks = 0;
   %client.schedule($Server::TickMs, "serverTick");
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
}
