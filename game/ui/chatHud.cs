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
   $Chat::shown = true;
   placeChatHud();
}

function hideChatHud()
{
   $Chat::shown = false;
   closeChatEntry();
   ChatHud.setVisible(false);
}

// Bottom left. While the start screen's panel shows (a join loading its world), below the panel,
// shorter where the window leaves less room, and hidden where it leaves none: the lines wait in the
// vector until the world shows.
function placeChatHud()
{
   if (!$Chat::shown)
      return;
   %height = getWord(StartScreen.getExtent(), 1);
   %tall = 102;
   %room = %height - getWord(StartPanel.getPosition(), 1) - getWord(StartPanel.getExtent(), 1) - 10;
   if (StartPanel.isVisible() && %room < %tall)
      %tall = %room;
   if (%tall < 40)
   {
      closeChatEntry();
      ChatHud.setVisible(false);
      return;
   }
   ChatHud.resize(8, %height - %tall - 6, 424, %tall);
   ChatScroll.resize(0, 0, 424, %tall - 22);
   ChatEntry.resize(0, %tall - 20, 424, 20);
   ChatHud.setVisible(true);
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
