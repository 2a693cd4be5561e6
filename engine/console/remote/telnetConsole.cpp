// The telnet remote console.
//
// Wire protocol (text over TCP, client to server lines end in "\n"; "\r" is ignored, byte 8 erases):
//
// | when                    | server sends                                           |
// |-------------------------|--------------------------------------------------------|
// | connected               | "Kavrel Telnet Remote Console\r\n\r\nEnter Password:"   |
// | full-access password    | (echo) "\r\n", then "$Con::Prompt"                     |
// | listen-only password    | (echo) "\r\n", "Connected.\r\n"                         |
// | wrong password (1, 2)   | "Nope... try agian.\r\nEnter Password:"                |
// | wrong password (3)      | "Too many tries... cya." and the connection closes     |
// | line in full access     | the echoed line, "\r\n", "$Con::Prompt"                |
// | every console line      | the text, "\r\n" (to logged-in clients)                |
//
// No zero byte goes out: it is no text, and a plain telnet client would show it.
//
// Before logging in, the limits in telnetConsole.h hold: pending logins per address and in all
// (the quietest makes room), a login time, and one budget of wrong passwords for all connections
// (password lines wait, unanswered, while it is spent).
#include "console/remote/telnetConsole.h"

#include <cstring>

#include "console/core/console.h"
#include "platform/event.h"
#include "platform/event.h"
#include "platform/platformString.h"

TelnetConsole* TelConsole = nullptr;
U32 TelnetConsole::smFailureDelayMs = 1000;
U32 TelnetConsole::smLoginTimeoutMs = 60000;

namespace
{
   const char Greeting[] = "Kavrel Telnet Remote Console\r\n\r\nEnter Password:";
   const char RetryText[] = "Nope... try agian.\r\nEnter Password:";
   const char GoodbyeText[] = "Too many tries... cya.";
   const char ListenOnlyText[] = "Connected.\r\n";
   const char DefaultBindAddress[] = "127.0.0.1";
}

//------------------------------------------------------------------------------

bool TelnetConsole::passwordMatches(const char* typed, U32 typedLength, const char* password)
{
   U32 passwordLength = Str::length(password);
   if (!passwordLength)
      return false;
   // Every typed byte is compared (against the password repeated), so the time taken tells
   // nothing about how much of the password was right.
   U32 difference = typedLength ^ passwordLength;
   for (U32 i = 0; i < typedLength; i++)
      difference |= U8(typed[i]) ^ U8(password[i % passwordLength]);
   return difference == 0;
}

NetSocket TelnetConsole::openListenSocket(U16 port)
{
   const char* address = Con::getVariable("$Pref::Net::RemoteConsoleBindAddress");
   if (!address || !address[0])
      address = DefaultBindAddress;

   NetSocket socket = Net::openSocket();
   if (socket == InvalidSocket)
      return InvalidSocket;
   if (Net::bindTo(socket, address, port) != Net::NoError || Net::listen(socket, Net::ListenBacklog) != Net::NoError ||
       Net::setBlocking(socket, false) != Net::NoError)
   {
      Net::closeSocket(socket);
      return InvalidSocket;
   }
   return socket;
}

//------------------------------------------------------------------------------

void TelnetConsole::create()
{
   if (!TelConsole)
      TelConsole = new TelnetConsole;
}

void TelnetConsole::destroy()
{
   delete TelConsole;
   TelConsole = nullptr;
}

TelnetConsole::TelnetConsole()
   : mListenSocket(InvalidSocket), mListenPort(-1), mRemoteEcho(false),
     mGuard(MaxPendingLogins, MaxPendingPerAddress)
{
   mTelnetPassword[0] = 0;
   mListenPassword[0] = 0;
   Con::addConsumer(consoleConsumer);
}

TelnetConsole::~TelnetConsole()
{
   Con::removeConsumer(consoleConsumer);
   closeListenSocket();
   for (Client* client : mClients)
   {
      if (client->socket != InvalidSocket)
         Net::closeSocket(client->socket);
      delete client;
   }
   mClients.clear();
}

void TelnetConsole::closeListenSocket()
{
   if (mListenSocket != InvalidSocket)
      Net::closeSocket(mListenSocket);
   mListenSocket = InvalidSocket;
}

bool TelnetConsole::setParameters(S32 port, const char* telnetPassword, const char* listenPassword, bool remoteEcho)
{
   // A password is kept whole or not at all: one cut short would let in whoever types its start.
   if (Str::length(telnetPassword) > MaxPasswordLength || Str::length(listenPassword) > MaxPasswordLength)
   {
      telnetPassword = "";
      listenPassword = "";
   }

   // Sessions opened with a password that no longer holds end now.
   bool telnetChanged = Str::compare(mTelnetPassword, telnetPassword) != 0;
   bool listenChanged = Str::compare(mListenPassword, listenPassword) != 0;
   for (Client* client : mClients)
      if ((client->state == FullAccess && telnetChanged) || (client->state == ReadOnly && listenChanged))
         closeClient(client);
   Str::copy(mTelnetPassword, telnetPassword);
   Str::copy(mListenPassword, listenPassword);
   mRemoteEcho = remoteEcho;

   bool wanted = port != 0 && port != -1;
   // Without a full-access password anyone who connects would run commands: no listening then.
   if (wanted && !mTelnetPassword[0])
      wanted = false;
   if (wanted && port == mListenPort && isListening())
      return true;

   closeListenSocket();
   mListenPort = port;
   if (!wanted)
      return port == 0 || port == -1;
   // A port past 16 bits would open another one.
   if (port < 0 || port > 65535)
      return false;
   mListenSocket = openListenSocket(U16(port));
   return isListening();
}

//------------------------------------------------------------------------------

void TelnetConsole::sendBytes(Client* client, const void* bytes, U32 size)
{
   if (client->socket == InvalidSocket)
      return;
   // A client that stops reading is dropped rather than sent half a stream.
   if (!client->output.send(client->socket, bytes, size))
      closeClient(client);
}

void TelnetConsole::sendText(Client* client, const char* text)
{
   sendBytes(client, text, Str::length(text));
}

void TelnetConsole::closeClient(Client* client)
{
   if (client->socket != InvalidSocket)
      Net::closeSocket(client->socket);
   client->socket = InvalidSocket;
   mGuard.release(client->ticket);
}

bool TelnetConsole::acceptClient()
{
   NetAddress address;
   NetSocket socket = Net::accept(mListenSocket, &address);
   if (socket == InvalidSocket)
      return false;

   Con::printf("Telnet connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1], address.netNum[2],
               address.netNum[3]);
   U32 from = LoginGuard::addressKey(address);
   std::vector<LoginGuard::Pending> pending;
   std::vector<Client*> pendingClients;
   for (auto it = mClients.rbegin(); it != mClients.rend(); ++it) // oldest first
      if (Client* client = *it; client->socket != InvalidSocket && client->state < FullAccess)
      {
         pending.push_back({ client->address, client->lastActivity });
         pendingClients.push_back(client);
      }
   S32 victim = mGuard.chooseEviction(pending, from);
   if (victim >= 0)
      closeClient(pendingClients[U32(victim)]);

   Client* client = new Client;
   client->socket = socket;
   client->state = PasswordTry1;
   client->line[0] = 0;
   client->lineLength = 0;
   client->inputStart = client->inputEnd = 0;
   client->address = from;
   client->connectTime = LoginGuard::now();
   client->lastActivity = client->connectTime;
   client->resumeTime = client->connectTime;
   client->ticket = 0;
   Net::setBlocking(socket, false);
   mClients.insert(mClients.begin(), client);
   sendText(client, Greeting);
   return true;
}

void TelnetConsole::postLine(const char* line)
{
   ConsoleEvent event;
   U32 length = Str::length(line);
   std::memcpy(event.data, line, length + 1);
   event.size = U16(ConsoleEvent::HeaderSize + length + 1);
   Platform::postEvent(event);
}

bool TelnetConsole::handleLine(Client* client, std::vector<char>& echo, U32 now)
{
   echo.push_back('\r');
   echo.push_back('\n');
   client->line[client->lineLength] = 0;
   U32 length = client->lineLength;
   client->lineLength = 0;

   switch (client->state)
   {
      case FullAccess:
         sendBytes(client, echo.data(), U32(echo.size()));
         echo.clear();
         postLine(client->line);
         sendText(client, Con::getVariable("$Con::Prompt"));
         return true;

      case ReadOnly:
         sendBytes(client, echo.data(), U32(echo.size()));
         echo.clear();
         return true;

      default:
         break;
   }

   client->state = ClientState(client->state + 1);
   if (passwordMatches(client->line, length, mTelnetPassword))
   {
      sendBytes(client, echo.data(), U32(echo.size()));
      echo.clear();
      sendText(client, Con::getVariable("$Con::Prompt"));
      client->state = FullAccess;
      return true;
   }
   if (passwordMatches(client->line, length, mListenPassword))
   {
      sendBytes(client, echo.data(), U32(echo.size()));
      echo.clear();
      sendText(client, ListenOnlyText);
      client->state = ReadOnly;
      return true;
   }
   mGuard.recordFailure();
   if (client->state == PasswordFailed)
   {
      sendText(client, GoodbyeText);
      // One last try to hand over the goodbye before the socket goes.
      client->output.flush(client->socket);
      closeClient(client);
      return false;
   }
   sendText(client, RetryText);
   // Guessing is slowed down: the next line of this client waits.
   client->resumeTime = now + smFailureDelayMs;
   return false;
}

void TelnetConsole::readClient(Client* client, U32 now)
{
   if (client->inputStart == client->inputEnd)
   {
      S32 count = 0;
      Net::Error error = Net::recv(client->socket, client->input, ReceiveSize, &count);
      if (error == Net::WouldBlock)
         return;
      if (error != Net::NoError || count == 0)
      {
         closeClient(client);
         return;
      }
      client->inputStart = 0;
      client->inputEnd = U32(count);
      client->lastActivity = now;
   }

   std::vector<char> echo;
   while (client->inputStart < client->inputEnd && client->socket != InvalidSocket)
   {
      char c = char(client->input[client->inputStart++]);
      if (c == '\r')
         continue;
      if (c == '\n')
      {
         if (client->state < FullAccess && !mGuard.admitAttempt(client->ticket))
         {
            client->inputStart--; // the line is answered once the budget allows
            break;
         }
         if (!handleLine(client, echo, now))
            break;
         continue;
      }
      if (c == '\b')
      {
         if (client->lineLength)
         {
            client->lineLength--;
            if (client->state == FullAccess)
               echo.insert(echo.end(), { '\b', ' ', '\b' });
         }
         continue;
      }
      if (client->lineLength < MaxLineLength)
         client->line[client->lineLength++] = c;
      if (client->state == FullAccess)
         echo.push_back(c);
   }
   if (!echo.empty() && mRemoteEcho && client->socket != InvalidSocket)
      sendBytes(client, echo.data(), U32(echo.size()));
}

void TelnetConsole::process()
{
   // The listen backlog is short: take everything waiting (within reason) each step.
   for (U32 i = 0; i < MaxAcceptsPerStep && isListening(); i++)
      if (!acceptClient())
         break;

   U32 now = LoginGuard::now();
   for (U32 i = 0; i < mClients.size(); i++)
   {
      Client* client = mClients[i];
      if (client->socket == InvalidSocket)
         continue;
      if (client->state < FullAccess && LoginGuard::reached(now, client->connectTime + smLoginTimeoutMs))
      {
         closeClient(client);
         continue;
      }
      if (!client->output.flush(client->socket))
      {
         closeClient(client);
         continue;
      }
      if (LoginGuard::reached(now, client->resumeTime))
         readClient(client, now);
   }

   for (U32 i = 0; i < mClients.size();)
   {
      if (mClients[i]->socket == InvalidSocket)
      {
         delete mClients[i];
         mClients.erase(mClients.begin() + i);
      }
      else
         i++;
   }
}

//------------------------------------------------------------------------------

void TelnetConsole::onConsoleLine(const char* text)
{
   static const char lineEnd[] = { '\r', '\n' };
   U32 length = Str::length(text);
   for (Client* client : mClients)
      if (client->socket != InvalidSocket && (client->state == FullAccess || client->state == ReadOnly))
      {
         sendBytes(client, text, length);
         sendBytes(client, lineEnd, sizeof(lineEnd));
      }
}

void TelnetConsole::consoleConsumer(U32, const char* text)
{
   if (TelConsole)
      TelConsole->onConsoleLine(text);
}
