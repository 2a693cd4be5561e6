// The join dialog's behaviour: a LAN query fills the list, a chosen row fills the address, Join connects
// with the password typed, if any.

exec("./joinDlg.gui");

// The LAN query asks on the port the demo's servers listen on unless the port field says otherwise.
if ($JoinDlg::lanPort $= "")
   $JoinDlg::lanPort = $Server::DefaultPort;
JoinPort.setText($JoinDlg::lanPort);

function openJoinDlg()
{
   Canvas.pushDialog(JoinDlg);
   JoinAddress.makeFirstResponder(true);
   JoinDlg.refresh();
}

// The port field's port; an error on the status line when it is not one.
function JoinDlg::lanPort(%this)
{
   %port = trim(JoinPort.getText());
   return isPortText(%port, 1) ? %port + 0 : "";
}

function JoinDlg::join(%this)
{
   %address = trim(JoinAddress.getText());
   if (%address $= "")
   {
      showNotice(JoinStatus, "Type a server address first.");
      return;
   }
   cancelServerQuery();
   echo("Joining " @ %address @ "...");
   $Demo::serverName = %this.listedName(%address);
   connectToServer(%address, JoinPassword.getText());
   JoinPassword.setText("");
}

function JoinDlg::refresh(%this)
{
   JoinServerList.clear();
   %port = %this.lanPort();
   if (%port $= "")
   {
      // A query still running would overwrite the line.
      cancelServerQuery();
      showNotice(JoinStatus, "The LAN port is a number from 1 to 65535.");
      return;
   }
   $JoinDlg::lanPort = %port;
   // The query sends from the game's port; a client that has not joined yet has none open. A joined
   // client keeps the one its connection uses.
   if (!isObject(ServerConnection) && !setNetPort(0))
   {
      showNotice(JoinStatus, "No network port for the query.");
      return;
   }
   queryLanServers(%port, 0, "", "", 0, 255, 16, -1, 0, 0, 0);
}

// Each row: name, players of max players, ping and, last, the address a chosen row puts in the field.
function JoinDlg::fillList(%this)
{
   JoinServerList.clear();
   %count = getServerCount();
   for (%i = 0; %i < %count; %i++)
   {
      if (!setServerInfo(%i))
         continue;
      %name = chatText($ServerInfo::Name);
      if (%name $= "")
         %name = "(no name)";
      JoinServerList.addRow(%i, %name TAB $ServerInfo::PlayerCount @ "/" @ $ServerInfo::MaxPlayers TAB
                            $ServerInfo::Ping TAB $ServerInfo::Address);
   }
}

// The name the list shows for a server at `%address`, or nothing when it is not listed.
function JoinDlg::listedName(%this, %address)
{
   for (%i = 0; %i < JoinServerList.rowCount(); %i++)
   {
      %row = JoinServerList.getRowText(%i);
      if (getField(%row, 3) $= %address)
         return getField(%row, 0);
   }
   return "";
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
   showNotice(JoinStatus, %text);
   if (%phase $= "done")
      JoinDlg.fillList();
}

function JoinStatus::onWake(%this)
{
   showNotice(%this, %this.text, %this.color);
}
