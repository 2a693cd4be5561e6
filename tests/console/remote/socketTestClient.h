// Helpers for the remote-console tests: a real TCP client over loopback and a game that evaluates console events.
#pragma once

#include <functional>
#include <memory>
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

   /// Connects (the connection completes in the listener's backlog), from the address `from`
   /// (a loopback address such as 127.0.0.2) when given; false when refused.
   bool connect(U16 port, const char* address = "127.0.0.1", const char* from = nullptr);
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

/// Many clients at once (idle connections, guessers), in the order they connected.
class ClientCrowd
{
public:
   /// One more, connected to 127.0.0.1 from the loopback address `from`; null when refused.
   SocketTestClient* connect(U16 port, const char* from);
   /// `count` guessers, from 127.0.0.2 and 127.0.0.3 in turn, each sending `lines` at once; step
   /// runs after each connect and every guesser reads what came, so that no answer is lost to a
   /// later reset. False when a connect is refused.
   bool guess(U16 port, U32 count, const std::string& lines, const std::function<void()>& step);
   /// Polls every one; the number whose peer has not closed.
   U32 pollOpen();
   const std::vector<SocketTestClient*>& all() const { return mClients; }

private:
   std::vector<std::unique_ptr<SocketTestClient>> mOwned;
   std::vector<SocketTestClient*> mClients;
};

/// Calls step, polls the clients, until the condition holds: true, or false after about ten seconds.
bool pumpUntil(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients,
               const std::function<bool()>& condition);

/// Calls step and polls the clients, `steps` times.
void pumpSteps(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients, U32 steps);

/// A loopback TCP port that was free a moment ago.
U16 findFreePort();

/// While it lives, the remote consoles' clock stands still unless advanced. It starts a little
/// before the 32-bit millisecond clock wraps, so the code under test must survive the wrap.
class TestClock
{
public:
   TestClock();
   ~TestClock();
   TestClock(const TestClock&) = delete;
   TestClock& operator=(const TestClock&) = delete;
   void advance(U32 milliseconds) { smNow += milliseconds; }
   /// Rounds of steps (polling the clients), with one refill of the login budget after each round,
   /// until the condition holds; the number of refills it took (more than `limit`: never held).
   U32 refillUntil(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients,
                   const std::function<bool()>& condition, U32 limit);

private:
   static U32 read() { return smNow; }
   static U32 smNow;
   U32 (*mSaved)();
};
