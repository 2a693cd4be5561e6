// The server of the hostile-peer test: one SimpleNetObject ghosted to every client, on the UDP port
// given as the second argument. Console lines arrive on standard input.
enableWinConsole(true);
$SimpleNetConnection::allowRemote = true;

function SimpleNetConnection::onEstablished(%this, %initiator)
{
   ClientGroup.add(%this);
   %this.activateGhosting();
   // The first client is the real one; the test's own peers come after it.
   if ($client $= "")
      $client = %this;
   echo("SERVER client " @ %this @ " " @ %this.getAddress());
}

function SimpleNetConnection::onDropped(%this, %reason)
{
   echo("SERVER dropped " @ %this @ " " @ %reason);
}

new SimpleNetObject(TheObject);
if (!setNetPort($Game::argv2))
{
   echo("SERVER no port");
   quit();
}
allowConnections(true);
echo("SERVER ready");
