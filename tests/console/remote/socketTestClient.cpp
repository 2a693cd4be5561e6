#include "console/remote/socketTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "platform/platformTimer.h"

SocketTestClient::~SocketTestClient()
{
   close();
}

bool SocketTestClient::connect(U16 port, const char* address)
{
   close();
   mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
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
      if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
         peerClosed = true;
      return;
   }
}

void SocketTestClient::abort()
{
   if (mSocket < 0)
      return;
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
         received.erase(0, at + text.size());
         return true;
      }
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

U16 findFreePort()
{
   int probe = ::socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in address{};
   address.sin_family = AF_INET;
   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
   socklen_t size = sizeof(address);
   getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
   ::close(probe);
   return ntohs(address.sin_port);
}
