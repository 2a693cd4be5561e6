/*
 * Drives a server from the client side of real TCP connections. The pump functions run the
 * caller's step and the client polls in turn on one thread, so a poll must not block or the step
 * would never run. Polling moves bytes into `received` and sets `peerClosed`, the state that
 * callers' conditions look at. waitFor and readLine run no step, so whatever answers them has to
 * run elsewhere. TestClock replaces the clock function in LoginGuard, which lets a test decide
 * when time passes.
 */
#include "console/remote/socketTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "console/remote/loginGuard.h"
#include "platform/platformTimer.h"

SocketTestClient::~SocketTestClient()
{
   close();
}

bool SocketTestClient::connect(U16 port, const char* address, const char* from)
{
   close();
   mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
   if (from)
   {
      // The source port stays zero, so the system picks one and only the address is fixed.
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from, &source.sin_addr);
      if (::bind(mSocket, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0)
      {
         close();
         return false;
      }
   }
   sockaddr_in target{};
   target.sin_family = AF_INET;
   target.sin_port = htons(port);
   inet_pton(AF_INET, address, &target.sin_addr);
   if (::connect(mSocket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
   {
      close();
      return false;
   }
   received.clear();
   peerClosed = false;
   return true;
}

void SocketTestClient::send(const std::string& bytes)
{
   // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and end
   // the whole test process.
   if (mSocket >= 0)
      ::send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void SocketTestClient::poll()
{
   if (mSocket < 0 || peerClosed)
      return;
   char buffer[4096];
   for (;;)
   {
      ssize_t count = ::recv(mSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (count > 0)
      {
         received.append(buffer, size_t(count));
         continue;
      }
      // Zero bytes mean an orderly close, and an error such as a reset counts as closed too.
      // EAGAIN only means that everything which arrived has been read.
      if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
         peerClosed = true;
      return;
   }
}

void SocketTestClient::abort()
{
   if (mSocket < 0)
      return;
   // Lingering for zero seconds makes close() drop unsent data and send a reset instead of the
   // normal FIN.
   linger hard{ 1, 0 };
   setsockopt(mSocket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
   close();
}

void SocketTestClient::close()
{
   if (mSocket >= 0)
      ::close(mSocket);
   mSocket = -1;
}

bool SocketTestClient::waitFor(const std::string& text, std::string* upTo)
{
   for (U32 i = 0; i < 10000; i++)
   {
      poll();
      size_t at = received.find(text);
      if (at != std::string::npos)
      {
         if (upTo)
            *upTo = received.substr(0, at + text.size());
         // Text after the match stays for the next call: with "ab\r\ncd" and a search for "\r\n",
         // `upTo` gets "ab\r\n" and "cd" remains.
         received.erase(0, at + text.size());
         return true;
      }
      // Tested only after the search, so text that arrived together with the close is still found.
      if (peerClosed)
         return false;
      pollfd wait{ mSocket, POLLIN, 0 };
      ::poll(&wait, 1, 1);
   }
   return false;
}

std::string SocketTestClient::readLine()
{
   std::string line;
   if (!waitFor("\r\n", &line))
      return std::string();
   return line.substr(0, line.size() - 2);
}

void ConsoleEventGame::processConsoleEvent(ConsoleEvent* event)
{
   lines.push_back(event->data);
   if (evaluate)
      Con::evaluate(event->data);
}

bool pumpUntil(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients,
               const std::function<bool()>& condition)
{
   for (U32 i = 0; i < 10000; i++)
   {
      step();
      for (SocketTestClient* client : clients)
         client->poll();
      if (condition())
         return true;
      Platform::sleep(1);
   }
   return false;
}

SocketTestClient* ClientCrowd::connect(U16 port, const char* from)
{
   // A refused client stays in mOwned but never enters mClients. The pointers handed out survive
   // growth of the vector because each client is allocated on its own.
   mOwned.push_back(std::make_unique<SocketTestClient>());
   if (!mOwned.back()->connect(port, "127.0.0.1", from))
      return nullptr;
   mClients.push_back(mOwned.back().get());
   return mClients.back();
}

bool ClientCrowd::guess(U16 port, U32 count, const std::string& lines, const std::function<void()>& step)
{
   for (U32 i = 0; i < count; i++)
   {
      SocketTestClient* guesser = connect(port, i % 2 ? "127.0.0.2" : "127.0.0.3");
      if (!guesser)
         return false;
      guesser->send(lines);
      pumpSteps(step, mClients, 1);
   }
   return true;
}

U32 ClientCrowd::pollOpen()
{
   U32 open = 0;
   for (SocketTestClient* client : mClients)
   {
      client->poll();
      open += !client->peerClosed;
   }
   return open;
}

void pumpSteps(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients, U32 steps)
{
   for (U32 i = 0; i < steps; i++)
   {
      step();
      for (SocketTestClient* client : clients)
         client->poll();
   }
}

U16 findFreePort()
{
   int probe = ::socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in address{};
   address.sin_family = AF_INET;
   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
   // Port zero in the bind let the system choose, so the number has to be read back. Closing the
   // probe frees the port for the caller but does not reserve it.
   socklen_t size = sizeof(address);
   getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
   ::close(probe);
   return ntohs(address.sin_port);
}

U32 TestClock::smNow = 0;

TestClock::TestClock() : mSaved(LoginGuard::smClock)
{
   // The wrap comes after 30001 ms; advancing by 40000 gives 9999.
   smNow = 0xFFFFFFFFu - 30000;
   LoginGuard::smClock = read;
}

TestClock::~TestClock()
{
   LoginGuard::smClock = mSaved;
}

U32 TestClock::refillUntil(const std::function<void()>& step, const std::vector<SocketTestClient*>& clients,
                           const std::function<bool()>& condition, U32 limit)
{
   U32 refills = 0;
   // With a limit of 3 the condition is checked after 0, 1, 2 and 3 refills; if it never holds,
   // the result is 4.
   for (; refills <= limit; refills++)
   {
      pumpSteps(step, clients, 20);
      if (condition())
         break;
      advance(LoginGuard::smRefillMs);
   }
   return refills;
}
