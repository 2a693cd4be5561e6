// Helpers for the remote-console tests: a real TCP client over loopback and a game that evaluates console events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gameInterface.h"
#include "platform/types.h"

/// A plain TCP client. Reads never block: poll() appends whatever has arrived.
class SocketTestClient
{
public:
   SocketTestClient() = default;
   ~SocketTestClient();
   SocketTestClient(const SocketTestClient&) = delete;
   SocketTestClient& operator=(const SocketTestClient&) = delete;

   /// Connects (the connection completes in the listener's backlog); false when refused.
   bool connect(U16 port, const char* address = "127.0.0.1");
   void send(const std::string& bytes);
   void poll();
   /// Closes at once with a reset, as a vanished peer would.
   void abort();
   void close();

   /// Everything received so far; consume() drops the first n bytes.
   std::string received;
   bool peerClosed = false;
   bool isOpen() const { return mSocket >= 0; }

   /// Blocking helpers for a client that runs on its own thread: wait (about ten seconds at most)
   /// until the text has arrived, then return everything up to and including its end.
   bool waitFor(const std::string& text, std::string* upTo = nullptr);
   /// The next "\r\n"-ended line without its end; empty when none came.
   std::string readLine();

private:
   int mSocket = -1;
};

/// A game whose console events are evaluated at once, as the real game's handler does at the next
/// sim step. Every line is also kept.
class ConsoleEventGame : public GameInterface
{
public:
   void processConsoleEvent(ConsoleEvent* event) override;
   std::vector<std::string> lines;
   bool evaluate = true;
};

/// Calls step, polls the clients, until the condition holds: true, or false after about ten seconds.
bool pumpUntil(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients,
               const std::function<bool()>& condition);

/// A loopback TCP port that was free a moment ago.
U16 findFreePort();
