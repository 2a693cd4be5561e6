// The join dialog's behaviour: a LAN query fills the list, a chosen row fills the address, Join connects
// with the password typed, if any.

exec("./joinDlg.gui");

// The LAN query asks on the port the demo's servers listen on unless this says otherwise.
if ($JoinDlg::lanPort $= "")
   $JoinDlg::lanPort = $Server::DefaultPort;

function openJoinDlg()
{
   Canvas.pushDialog(JoinDlg);
   JoinAddress.makeFirstResponder(true);
   JoinDlg.refresh();
}

function JoinDlg::join(%this)
{
   %address = trim(JoinAddress.getText());
   if (%address $= "")
   {
      JoinStatus.setText("Type a server address first.");
      return;
   }
   cancelServerQuery();
   if (isObject(ServerConnection))
      ServerConnection.delete();
   echo("Joining " @ %address @ "...");
   connectToServer(%address, JoinPassword.getText());
   JoinPassword.setText("");
}

function JoinDlg::refresh(%this)
{
   JoinServerList.clear();
   // The query sends from the game's port; a client that has not joined yet has none open.
   if (!setNetPort(0))
   {
      JoinStatus.setText("No network port for the query.");
      return;
   }
   queryLanServers($JoinDlg::lanPort, 0, "", "", 0, 255, 16, -1, 0, 0, 0);
}

// Each row: name, players, ping and, last, the address a chosen row puts in the field.
function JoinDlg::fillList(%this)
{
   JoinServerList.clear();
   %count = getServerCount();
   for (%i = 0; %i < %count; %i++)
   {
      if (!setServerInfo(%i))
         continue;
      JoinServerList.addRow(%i, $ServerInfo::Name TAB $ServerInfo::PlayerCount @ "/" @ $ServerInfo::MaxPlayers TAB
                            $ServerInfo::Ping TAB $ServerInfo::Address);
   }
}

function JoinServerList::onSelect(%this, %id, %text)
{
   %address = getField(%text, 3);
   if (%address !$= "")
      JoinAddress.setText(%address);
}

function onServerQueryStatus(%phase, %text, %value)
{
   if (!isObject(JoinDlg))
      return;
   JoinStatus.setText(%text);
   if (%phase $= "done")
      JoinDlg.fillList();
}
