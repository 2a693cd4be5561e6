// The client of the hostile-peer test: connects from the UDP port given as the third argument to the
// server port given as the second. Console lines arrive on standard input.
enableWinConsole(true);

function SimpleNetConnection::onEstablished(%this, %initiator)
{
   echo("CLIENT connected " @ %this);
}

function SimpleNetConnection::onDropped(%this, %reason)
{
   echo("CLIENT dropped " @ %reason);
}

function onGhostAlwaysStarted(%count)
{
   echo("CLIENT ghost-always objects: " @ %count);
}

function onGhostAlwaysObjectReceived()
{
}

if (!setNetPort($Game::argv3))
{
   echo("CLIENT no port");
   quit();
}
new SimpleNetConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);
