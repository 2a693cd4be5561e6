// The telnet remote console: line-based TCP clients log in with a password, read the console and type lines.
#pragma once

#include <vector>

#include "console/remote/loginGuard.h"
#include "platform/platformNet.h"
#include "platform/types.h"

/// One per process, polled once per main-loop step. Passwords and lines cross the network in clear
/// text, so it listens on 127.0.0.1 unless "$Pref::Net::RemoteConsoleBindAddress" names another
/// address, and not at all without a full-access password.
///
/// Protocol: the server greets with "Kavrel Telnet Remote Console\r\n\r\nEnter Password:" and a zero
/// byte. A line ends at a line feed (carriage returns are ignored, backspace removes a character).
/// The full-access password gives the prompt ("$Con::Prompt") and every later line is evaluated
/// like a local console line; the listen-only password gives "Connected.\r\n" and only the console
/// output. A wrong password gives "Nope... try agian.\r\nEnter Password:", the third
/// "Too many tries... cya." and the end of the connection. Console lines go to logged-in clients
/// as the text, a zero byte, "\r\n".
///
/// Limits on logging in (see LoginGuard): at most MaxPendingLogins connections that have not
/// logged in, MaxPendingPerAddress of them from one address, the quietest making room for a new
/// one; a login must finish within smLoginTimeoutMs; a client waits smFailureDelayMs after each
/// wrong password and goes after the third; and wrong passwords over all connections draw on one
/// budget, so that guessing over many connections is as slow as over one.
class TelnetConsole
{
public:
   enum Constants
   {
      MaxLineLength     = 511, ///< longer lines keep their first 511 characters
      MaxPasswordLength = 255, ///< longer passwords are refused (they are compared whole)
      ReceiveSize       = 256,
      MaxPendingLogins     = 8, ///< connections not logged in yet, in all
      MaxPendingPerAddress = 4, ///< and from one address
      MaxAcceptsPerStep = 16,
   };

   /// Library start-up: the one instance, registered as a console output consumer.
   static void create();
   static void destroy();

   /// (Re)configures. The same port keeps the listening socket, new passwords and echo flag always
   /// take effect, and clients logged in with a password that changed are disconnected. Port 0
   /// or -1 stops listening (connected clients stay). An empty full-access password also stops
   /// listening. False when the console does not listen afterwards for a reason other than port
   /// 0 or -1.
   bool setParameters(S32 port, const char* telnetPassword, const char* listenPassword, bool remoteEcho);
   /// The per-step poll: accepts, reads, answers, posts typed lines as console events.
   void process();

   bool isListening() const { return mListenSocket != InvalidSocket; }
   U32 getClientCount() const { return U32(mClients.size()); }

   /// Compares a typed password with the stored one whole, in time that depends only on the
   /// typed length. An empty stored password matches nothing.
   static bool passwordMatches(const char* typed, U32 typedLength, const char* password);
   /// The address the remote consoles listen on: "$Pref::Net::RemoteConsoleBindAddress", else
   /// 127.0.0.1. Opens a non-blocking listening socket there; InvalidSocket, silently, when that fails.
   static NetSocket openListenSocket(U16 port);

   /// Wait after a wrong password before that client's next line is read (milliseconds).
   static U32 smFailureDelayMs;
   /// A client that has not logged in after this long is dropped (milliseconds).
   static U32 smLoginTimeoutMs;

private:
   enum ClientState
   {
      PasswordTry1 = 0,
      PasswordTry2 = 1,
      PasswordTry3 = 2,
      PasswordFailed = 3,
      FullAccess = 4,
      ReadOnly = 5,
   };

   struct Client
   {
      NetSocket socket;
      ClientState state;
      char line[MaxLineLength + 1];
      U32 lineLength;
      U8 input[ReceiveSize];
      U32 inputStart;
      U32 inputEnd;
      U32 address; ///< LoginGuard::addressKey of the peer
      U32 connectTime;
      U32 lastActivity; ///< when it connected or last sent something
      U32 resumeTime;   ///< no input is read before this time (after a wrong password)
      U32 ticket;       ///< its place in the queue of password lines waiting for the budget
      NetSendQueue output;
   };

   TelnetConsole();
   ~TelnetConsole();

   void closeListenSocket();
   /// Takes one waiting connection; false when none was waiting.
   bool acceptClient();
   void closeClient(Client* client);
   void sendText(Client* client, const char* text);
   void sendBytes(Client* client, const void* bytes, U32 size);
   void readClient(Client* client, U32 now);
   /// Handles one typed line; false when the bytes behind it must wait (a wrong password).
   bool handleLine(Client* client, std::vector<char>& echo, U32 now);
   void postLine(const char* line);
   void onConsoleLine(const char* text);
   static void consoleConsumer(U32 level, const char* text);

   NetSocket mListenSocket;
   S32 mListenPort;
   bool mRemoteEcho;
   char mTelnetPassword[MaxPasswordLength + 1];
   char mListenPassword[MaxPasswordLength + 1];
   std::vector<Client*> mClients; ///< newest first
   LoginGuard mGuard;
};

/// The one telnet console (null before create and after destroy).
extern TelnetConsole* TelConsole;
