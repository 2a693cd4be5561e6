// The chat area's behaviour: the lines the server sends go into a message vector that the view shows;
// the chat key opens the entry line, Return sends it to the server, Escape closes it.

exec("./chatHud.gui");

// Older lines go once there are more, so that a chatty server cannot grow the vector without end.
$Chat::maxLines = 100;
new MessageVector(ChatMessages);

function ChatView::onWake(%this)
{
   %this.attach(ChatMessages);
}

function showChatHud()
{
   ChatHud.setVisible(true);
}

function hideChatHud()
{
   closeChatEntry();
   ChatHud.setVisible(false);
}

function addChatLine(%line)
{
   echo("Chat: " @ %line);
   playChatChime();
   ChatMessages.pushBackLine(%line, 0);
   while (ChatMessages.getNumLines() > $Chat::maxLines)
      ChatMessages.popFrontLine();
}

// Bound to the chat key: 1 when it goes down. Only a joined client with its window has a line to open.
function openChatEntry(%down)
{
   if (!%down || !ChatHud.isAwake() || !ChatHud.isVisible() || !isObject(ServerConnection) ||
       ServerConnection.isDemoPlaying())
      return;
   ChatEntry.setText("");
   ChatEntry.setVisible(true);
   ChatEntry.makeFirstResponder(true);
}

function closeChatEntry()
{
   ChatEntry.setText("");
   ChatEntry.setVisible(false);
}

function ChatEntry::send(%this)
{
   %text = trim(%this.getText());
   closeChatEntry();
   sendChatLine(%text);
}

function sendChatLine(%text)
{
   if (%text !$= "" && isObject(ServerConnection))
      commandToServer('ChatMessage', %text);
}
