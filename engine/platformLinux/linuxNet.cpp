// Sockets over BSD sockets: non-blocking, polled once per main-loop pass; host names are looked up
// by the C library's asynchronous resolver and the answer is polled too.
//
// Events posted (header: U16 type, U16 size of the whole record):
//
// | event           | type | body                                                 | size       |
// |-----------------|------|------------------------------------------------------|------------|
// | PacketEvent     | 2    | NetAddress source (16), datagram bytes (<= 1500)     | bytes + 20 |
// | TcpReceiveEvent | 6    | U32 socket tag, received bytes (<= 1500)             | bytes + 8  |
// | TcpAcceptEvent  | 7    | U32 listening tag, U32 new tag, NetAddress peer      | 28         |
// | TcpNotifyEvent  | 8    | U32 state (0 resolved, 1 look-up failed, 2 connected, | 12         |
// |                 |      | 3 connect failed, 4 disconnected), U32 socket tag    |            |
//
// Text forms of NetAddress: "IP:%d.%d.%d.%d:%d", "IP:Broadcast:%d",
// "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X:%d" (four net bytes, six node bytes, port).
#include "platform/platformNet.h"

#include "platformLinux/linuxPlatform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformString.h"

const char* Net::gBindAddress = "";

namespace
{
   enum
   {
      MaxHostText = 255,
      MaxDatagramsPerPass = 4096, // a flood must not hold the main loop for ever
      MaxReadsPerSocket = 64,     // 96 KB per socket and pass, the rest waits for the next pass
      BlockingLookupMs = 5000,
   };

   /// How a watched TCP socket is polled.
   enum class WatchKind
   {
      Listening,  // accept notices
      Connecting, // the connect notice
      Connected,  // receive and close notices
      Resolving,  // a host-name look-up runs for it
      Dead,       // reported failed or closed; kept open until its owner closes it, so that the
                  // tag the owner holds never names a reused descriptor
   };

   struct Watched
   {
      NetSocket socket;
      WatchKind kind;
      NetSendQueue output;
   };

   /// One asynchronous look-up. The resolver writes into it until it reports completion, so a
   /// record whose look-up cannot be cancelled stays allocated (abandoned) until it completes.
   struct Lookup
   {
      gaicb request;
      addrinfo hints;
      char host[MaxHostText + 1];
      NetSocket socket;
      U16 port;
      bool abandoned;
   };

   NetSocket gUdpSocket = InvalidSocket;
   S32 gUdpPort = 0; // as asked, also when it did not open
   std::vector<Watched*> gWatched;
   /// Sockets of openSocket and accept, polled by their owners; a waiting main loop watches them.
   std::vector<NetSocket> gPlainSockets;

   void forgetPlainSocket(NetSocket socket)
   {
      for (size_t i = 0; i < gPlainSockets.size(); i++)
         if (gPlainSockets[i] == socket)
         {
            gPlainSockets[i] = gPlainSockets.back();
            gPlainSockets.pop_back();
            return;
         }
   }
   std::vector<Lookup*> gLookups;

   S32 getJournalMode()
   {
      return Game ? Game->getJournalMode() : GameInterface::JournalOff;
   }

   /// During playback the recorded result replaces the call (a journal that has run out ends
   /// the playback and the call goes live); while recording the result is kept.
   bool replayResult(S32* result)
   {
      U32 value = 0;
      if (getJournalMode() != GameInterface::JournalPlayback || !Game->journal(value))
         return false;
      *result = S32(value);
      return true;
   }

   S32 recordResult(S32 result)
   {
      U32 value = U32(result);
      if (Game)
         Game->journal(value);
      return result;
   }

   Net::Error errorFromErrno(int error)
   {
      switch (error)
      {
         case EAGAIN:
#if EWOULDBLOCK != EAGAIN
         case EWOULDBLOCK:
#endif
         case EINPROGRESS:
            return Net::WouldBlock;
         case EBADF:
         case ENOTSOCK:
            return Net::NotASocket;
         default:
            return Net::UnknownError;
      }
   }

   Net::Error lastError()
   {
      return errorFromErrno(errno);
   }

   void netToSockaddr(const NetAddress* address, sockaddr_in* out)
   {
      std::memset(out, 0, sizeof(*out));
      out->sin_family = AF_INET;
      out->sin_port = htons(address->port);
      std::memcpy(&out->sin_addr.s_addr, address->netNum, 4);
   }

   void sockaddrToNet(const sockaddr_in* in, NetAddress* out)
   {
      std::memset(out, 0, sizeof(*out));
      out->type = Net::IPAddress;
      out->port = ntohs(in->sin_port);
      std::memcpy(out->netNum, &in->sin_addr.s_addr, 4);
   }

   bool setNonBlocking(NetSocket socket, bool nonBlocking)
   {
      int flags = fcntl(socket, F_GETFL, 0);
      if (flags < 0)
         return false;
      flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
      return fcntl(socket, F_SETFL, flags) == 0;
   }

   Watched* findWatched(NetSocket socket)
   {
      for (Watched* watched : gWatched)
         if (watched->socket == socket)
            return watched;
      return nullptr;
   }

   void watch(NetSocket socket, WatchKind kind)
   {
      forgetPlainSocket(socket);
      if (Watched* existing = findWatched(socket))
      {
         existing->kind = kind;
         return;
      }
      gWatched.push_back(new Watched{ socket, kind, NetSendQueue(1024 * 1024) });
   }

   void unwatch(NetSocket socket)
   {
      for (U32 i = 0; i < gWatched.size(); i++)
         if (gWatched[i]->socket == socket)
         {
            delete gWatched[i];
            gWatched.erase(gWatched.begin() + i);
            return;
         }
   }

   void postNotify(U32 state, NetSocket socket)
   {
      TcpNotifyEvent event;
      event.state = state;
      event.tag = U32(socket);
      Platform::postEvent(event);
   }

   /// Frees a finished look-up's answer and the record.
   void freeLookup(Lookup* lookup)
   {
      if (lookup->request.ar_result)
         freeaddrinfo(lookup->request.ar_result);
      delete lookup;
   }

   /// Starts a look-up of an IPv4 address for host. Null when it cannot be started.
   Lookup* startLookup(const char* host, NetSocket socket, U16 port)
   {
      Lookup* lookup = new Lookup;
      std::memset(&lookup->request, 0, sizeof(lookup->request));
      std::memset(&lookup->hints, 0, sizeof(lookup->hints));
      Str::copyN(lookup->host, host, MaxHostText);
      lookup->host[MaxHostText] = 0;
      lookup->hints.ai_family = AF_INET;
      lookup->hints.ai_socktype = SOCK_STREAM;
      lookup->request.ar_name = lookup->host;
      lookup->request.ar_request = &lookup->hints;
      lookup->socket = socket;
      lookup->port = port;
      lookup->abandoned = false;

      gaicb* list[1] = { &lookup->request };
      sigevent notify;
      std::memset(&notify, 0, sizeof(notify));
      notify.sigev_notify = SIGEV_NONE;
      if (getaddrinfo_a(GAI_NOWAIT, list, 1, &notify) != 0)
      {
         delete lookup;
         return nullptr;
      }
      return lookup;
   }

   /// Cancels a look-up; one the resolver is still working on is kept until it completes.
   void abandonLookup(Lookup* lookup)
   {
      if (gai_error(&lookup->request) == EAI_INPROGRESS && gai_cancel(&lookup->request) != EAI_CANCELED &&
          gai_error(&lookup->request) == EAI_INPROGRESS)
      {
         lookup->abandoned = true;
         return;
      }
      for (U32 i = 0; i < gLookups.size(); i++)
         if (gLookups[i] == lookup)
            gLookups.erase(gLookups.begin() + i);
      freeLookup(lookup);
   }

   bool firstIPv4(const addrinfo* answer, in_addr* out)
   {
      for (const addrinfo* walk = answer; walk; walk = walk->ai_next)
         if (walk->ai_family == AF_INET && walk->ai_addr)
         {
            *out = reinterpret_cast<const sockaddr_in*>(walk->ai_addr)->sin_addr;
            return true;
         }
      return false;
   }

   /// A finished look-up for a TCP connect: connect to its first address, or report failure.
   void finishConnectLookup(Lookup* lookup, S32 status)
   {
      NetSocket socket = lookup->socket;
      Watched* watched = findWatched(socket);
      in_addr address;
      if (status != 0 || !firstIPv4(lookup->request.ar_result, &address))
      {
         if (watched)
            watched->kind = WatchKind::Dead;
         postNotify(TcpNotifyEvent::DNSFailed, socket);
         return;
      }

      sockaddr_in target;
      std::memset(&target, 0, sizeof(target));
      target.sin_family = AF_INET;
      target.sin_port = htons(lookup->port);
      target.sin_addr = address;
      if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0 || errno == EINPROGRESS)
      {
         if (watched)
            watched->kind = WatchKind::Connecting;
         postNotify(TcpNotifyEvent::DNSResolved, socket);
         return;
      }
      Con::errorf("Connect error: %d", errno);
      if (watched)
         watched->kind = WatchKind::Dead;
      postNotify(TcpNotifyEvent::ConnectFailed, socket);
   }

   void processLookups()
   {
      for (U32 i = 0; i < gLookups.size();)
      {
         Lookup* lookup = gLookups[i];
         S32 status = gai_error(&lookup->request);
         if (status == EAI_INPROGRESS)
         {
            i++;
            continue;
         }
         gLookups.erase(gLookups.begin() + i);
         if (!lookup->abandoned)
            finishConnectLookup(lookup, status);
         freeLookup(lookup);
      }
   }

   void processUdp()
   {
      if (gUdpSocket == InvalidSocket)
         return;
      for (U32 count = 0; count < MaxDatagramsPerPass; count++)
      {
         PacketEvent event;
         sockaddr_in source;
         socklen_t sourceSize = sizeof(source);
         // MSG_TRUNC reports the datagram's real length: a longer one than the buffer is dropped
         // rather than posted cut short.
         ssize_t bytes = recvfrom(gUdpSocket, event.data, sizeof(event.data), MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&source), &sourceSize);
         if (bytes < 0)
            return;
         if (bytes == 0 || bytes > ssize_t(sizeof(event.data)) || source.sin_family != AF_INET)
            continue;
         sockaddrToNet(&source, &event.sourceAddress);
         // The echo of our own broadcasts.
         if (source.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && S32(event.sourceAddress.port) == gUdpPort)
            continue;
         event.size = U16(PacketEvent::HeaderSize + bytes);
         Platform::postEvent(event);
      }
   }

   void acceptAll(Watched* listener)
   {
      for (;;)
      {
         NetAddress peer;
         NetSocket socket = Net::accept(listener->socket, &peer);
         if (socket == InvalidSocket)
            return;
         setNonBlocking(socket, true);
         watch(socket, WatchKind::Connected);
         TcpAcceptEvent event;
         event.portTag = U32(listener->socket);
         event.connectionTag = U32(socket);
         event.address = peer;
         Platform::postEvent(event);
      }
   }

   /// Everything the peer sent, one event per read; then the close notice when it closed.
   void receiveAll(Watched* watched)
   {
      for (U32 reads = 0; reads < MaxReadsPerSocket; reads++)
      {
         TcpReceiveEvent event;
         ssize_t bytes = ::recv(watched->socket, event.data, sizeof(event.data), 0);
         if (bytes > 0)
         {
            event.tag = U32(watched->socket);
            event.size = U16(TcpReceiveEvent::HeaderSize + bytes);
            Platform::postEvent(event);
            continue;
         }
         if (bytes < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
         watched->kind = WatchKind::Dead;
         postNotify(TcpNotifyEvent::Disconnected, watched->socket);
         return;
      }
   }

   void processTcp()
   {
      if (gWatched.empty())
         return;
      std::vector<pollfd> polls;
      std::vector<NetSocket> sockets;
      for (Watched* watched : gWatched)
      {
         short events = 0;
         switch (watched->kind)
         {
            case WatchKind::Listening:
               events = POLLIN;
               break;
            case WatchKind::Connecting:
               events = POLLOUT;
               break;
            case WatchKind::Connected:
               events = POLLIN | (watched->output.isEmpty() ? 0 : POLLOUT);
               break;
            default:
               break;
         }
         if (!events)
            continue;
         polls.push_back(pollfd{ watched->socket, events, 0 });
         sockets.push_back(watched->socket);
      }
      if (polls.empty() || ::poll(polls.data(), polls.size(), 0) <= 0)
         return;

      for (U32 i = 0; i < polls.size(); i++)
      {
         short revents = polls[i].revents;
         // A handler may have closed or re-watched sockets: look each one up again.
         Watched* watched = findWatched(sockets[i]);
         if (!revents || !watched)
            continue;
         switch (watched->kind)
         {
            case WatchKind::Listening:
               acceptAll(watched);
               break;
            case WatchKind::Connecting:
            {
               int error = 0;
               socklen_t size = sizeof(error);
               if (getsockopt(watched->socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                  error = errno;
               watched->kind = error ? WatchKind::Dead : WatchKind::Connected;
               postNotify(error ? TcpNotifyEvent::ConnectFailed : TcpNotifyEvent::Connected, watched->socket);
               break;
            }
            case WatchKind::Connected:
               if ((revents & POLLOUT) && !watched->output.flush(watched->socket))
                  watched->output.clear();
               if (revents & (POLLIN | POLLHUP | POLLERR))
                  receiveAll(watched);
               break;
            default:
               break;
         }
      }
   }

   bool startsWithNoCase(const char* text, const char* prefix)
   {
      return Str::compareNNoCase(text, prefix, Str::length(prefix)) == 0;
   }

   /// Splits "host[:port]" (at most MaxHostText characters); false when too long. The port is the
   /// decimal number the text after the colon starts with (0 without one), which may lie outside 16 bits.
   bool splitHostPort(const char* text, char* host, long long* port)
   {
      if (Str::length(text) > MaxHostText)
         return false;
      Str::copy(host, text);
      *port = Net::DefaultPort;
      char* colon = Str::findChar(host, ':');
      if (!colon)
         return true;
      *colon = 0;
      *port = std::strtoll(colon + 1, nullptr, 10);
      return true;
   }

   bool isPortInRange(long long port)
   {
      return port >= 0 && port <= 65535;
   }

   bool parseIpx(const char* text, NetAddress* address)
   {
      NetAddress result;
      std::memset(&result, 0, sizeof(result));
      result.type = Net::IPXAddress;
      std::memset(result.nodeNum, 0xFF, sizeof(result.nodeNum));
      result.port = 0xFFFF;

      if (Str::compareNoCase(text, "broadcast") == 0)
      {
         result.port = Net::DefaultPort;
         *address = result;
         return true;
      }
      S32 port = 0;
      if (startsWithNoCase(text, "broadcast:"))
      {
         if (std::sscanf(text + 10, "%d", &port) != 1)
            return false;
         result.port = U16(port);
         *address = result;
         return true;
      }

      unsigned int field[10];
      S32 count = std::sscanf(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x:%d", &field[0], &field[1], &field[2], &field[3],
                              &field[4], &field[5], &field[6], &field[7], &field[8], &field[9], &port);
      if (count != 10 && count != 11)
         return false;
      if (count == 10)
         port = Net::DefaultPort;
      for (U32 i = 0; i < 4; i++)
         result.netNum[i] = U8(field[i]);
      for (U32 i = 0; i < 6; i++)
         result.nodeNum[i] = U8(field[4 + i]);
      result.port = U16(port);
      *address = result;
      return true;
   }

   /// A look-up that waits, at most BlockingLookupMs, for the first IPv4 address of host.
   bool lookupNow(const char* host, in_addr* out)
   {
      Lookup* lookup = startLookup(host, InvalidSocket, 0);
      if (!lookup)
         return false;
      const gaicb* list[1] = { &lookup->request };
      timespec limit = { BlockingLookupMs / 1000, 0 };
      timespec start;
      clock_gettime(CLOCK_MONOTONIC, &start);
      while (gai_error(&lookup->request) == EAI_INPROGRESS)
      {
         timespec now;
         clock_gettime(CLOCK_MONOTONIC, &now);
         if (now.tv_sec - start.tv_sec >= limit.tv_sec)
            break;
         timespec wait = { 0, 100 * 1000 * 1000 };
         gai_suspend(list, 1, &wait);
      }
      S32 status = gai_error(&lookup->request);
      if (status == EAI_INPROGRESS)
      {
         gLookups.push_back(lookup);
         abandonLookup(lookup);
         return false;
      }
      bool found = status == 0 && firstIPv4(lookup->request.ar_result, out);
      freeLookup(lookup);
      return found;
   }
}

//------------------------------------------------------------------------------
// Send queue

bool NetSendQueue::send(NetSocket socket, const void* data, U32 size)
{
   if (!flush(socket))
      return false;
   const U8* bytes = static_cast<const U8*>(data);
   if (isEmpty() && size)
   {
      S32 sent = 0;
      Net::Error error = Net::send(socket, bytes, S32(size), &sent);
      if (error != Net::NoError && error != Net::WouldBlock)
         return false;
      bytes += sent;
      size -= U32(sent);
   }
   if (!size)
      return true;
   if (getPendingSize() + size > mLimit)
      return false;
   mData.insert(mData.end(), bytes, bytes + size);
   return true;
}

bool NetSendQueue::flush(NetSocket socket)
{
   while (!isEmpty())
   {
      S32 sent = 0;
      Net::Error error = Net::send(socket, mData.data() + mStart, S32(getPendingSize()), &sent);
      if (error == Net::WouldBlock || (error == Net::NoError && sent == 0))
         break;
      if (error != Net::NoError)
         return false;
      mStart += U32(sent);
   }
   if (isEmpty())
      clear();
   else if (mStart > 64 * 1024 && mStart * 2 > mData.size())
   {
      mData.erase(mData.begin(), mData.begin() + mStart);
      mStart = 0;
   }
   return true;
}

void NetSendQueue::clear()
{
   mData.clear();
   mStart = 0;
}

//------------------------------------------------------------------------------
// Start-up and the UDP port

bool Net::init()
{
   // A peer that closes while we write must not end the process with SIGPIPE; every send also
   // passes MSG_NOSIGNAL, this covers any other write to a socket.
   signal(SIGPIPE, SIG_IGN);
   return true;
}

void Net::shutdown()
{
   while (!gLookups.empty())
   {
      Lookup* lookup = gLookups.back();
      gLookups.pop_back();
      if (gai_error(&lookup->request) == EAI_INPROGRESS && gai_cancel(&lookup->request) != EAI_CANCELED)
      {
         // Still being written by the resolver: give it a moment, then leave it rather than free
         // memory in use.
         const gaicb* list[1] = { &lookup->request };
         timespec wait = { 1, 0 };
         gai_suspend(list, 1, &wait);
         if (gai_error(&lookup->request) == EAI_INPROGRESS)
            continue;
      }
      freeLookup(lookup);
   }
   for (Watched* watched : gWatched)
   {
      ::close(watched->socket);
      delete watched;
   }
   gWatched.clear();
   closePort();
}

namespace
{
   /// Why the game's port could not be opened, for the player: what to do about it shows.
   const char* udpFailureText(int cause, S32 port)
   {
      static char text[160];
      switch (cause)
      {
         case EADDRINUSE:
            std::snprintf(text, sizeof(text), "port %d is in use by another program", port);
            break;
         case EACCES:
            std::snprintf(text, sizeof(text), "port %d is not open to this user", port);
            break;
         case EADDRNOTAVAIL:
            std::snprintf(text, sizeof(text), "the bind address is not one of this machine's");
            break;
         default:
            std::snprintf(text, sizeof(text), "port %d: %s", port, std::strerror(cause));
            break;
      }
      return text;
   }
}

bool Net::openPort(S32 port)
{
   closePort();
   gUdpPort = port;
   // Cut to 16 bits, a port out of range would open another one: refused as a bind would be.
   if (port < 0 || port > 65535)
   {
      Con::errorf("Unable to initialize UDP - error %d: %s.", S32(UnknownError), udpFailureText(EINVAL, port));
      return false;
   }

   NetSocket socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
   if (socket < 0)
      return false;

   Error error = bind(socket, U16(port));
   // The system's own cause, kept before later calls overwrite it: the status alone (5 for nearly
   // everything) tells the player nothing.
   int cause = error == NoError ? 0 : errno;
   int bufferSize = UdpBufferSize;
   int on = 1;
   if (error == NoError && setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize)) != 0)
      cause = errno, error = lastError();
   if (error == NoError && setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize)) != 0)
      cause = errno, error = lastError();
   if (error == NoError && setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
      cause = errno, error = lastError();
   if (error == NoError && !setNonBlocking(socket, true))
      cause = errno, error = lastError();
   if (error != NoError)
   {
      ::close(socket);
      Con::errorf("Unable to initialize UDP - error %d: %s.", S32(error), udpFailureText(cause, port));
      return false;
   }

   gUdpSocket = socket;
   if (port == 0)
      gUdpPort = getLocalPort(socket);
   Con::printf("UDP initialized on port %d", gUdpPort);
   return true;
}

void Net::closePort()
{
   if (gUdpSocket != InvalidSocket)
      ::close(gUdpSocket);
   gUdpSocket = InvalidSocket;
}

U16 Net::getPortNumber()
{
   return gUdpSocket == InvalidSocket ? 0 : U16(gUdpPort);
}

Net::Error Net::sendto(const NetAddress* address, const U8* buffer, S32 bufferSize)
{
   if (getJournalMode() == GameInterface::JournalPlayback)
      return NoError;
   if (address->type != IPAddress)
      return WrongProtocolType; // no IPX transport on this system
   if (gUdpSocket == InvalidSocket)
      return UnknownError;
   sockaddr_in target;
   netToSockaddr(address, &target);
   if (::sendto(gUdpSocket, buffer, size_t(bufferSize), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target),
                sizeof(target)) < 0)
      return lastError();
   return NoError;
}

void Net::process()
{
   processUdp();
   processLookups();
   processTcp();
}

//------------------------------------------------------------------------------
// Addresses

bool Net::stringToAddress(const char* text, NetAddress* address)
{
   if (startsWithNoCase(text, "ipx:"))
      return parseIpx(text + 4, address);

   if (startsWithNoCase(text, "ip:"))
      text += 3;
   char host[MaxHostText + 1];
   long long port = DefaultPort;
   // Cut to 16 bits, a number out of range would name another port: the address does not parse.
   if (!splitHostPort(text, host, &port) || !isPortInRange(port))
      return false;

   in_addr ip;
   if (Str::compareNoCase(host, "broadcast") == 0)
      ip.s_addr = htonl(INADDR_BROADCAST);
   else if (!host[0])
      return false;
   else if (!inet_aton(host, &ip) && !lookupNow(host, &ip))
      return false;

   std::memset(address, 0, sizeof(*address));
   address->type = IPAddress;
   std::memcpy(address->netNum, &ip.s_addr, 4);
   address->port = U16(port);
   return true;
}

void Net::addressToString(const NetAddress* address, char* buffer)
{
   const U8* n = address->netNum;
   if (address->type == IPXAddress)
   {
      const U8* node = address->nodeNum;
      Str::format(buffer, MaxAddressText, "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X:%d", n[0], n[1], n[2], n[3],
                  node[0], node[1], node[2], node[3], node[4], node[5], S32(address->port));
   }
   else if (n[0] == 255 && n[1] == 255 && n[2] == 255 && n[3] == 255)
      Str::format(buffer, MaxAddressText, "IP:Broadcast:%d", S32(address->port));
   else
      Str::format(buffer, MaxAddressText, "IP:%d.%d.%d.%d:%d", n[0], n[1], n[2], n[3], S32(address->port));
}

bool Net::sameAddress(const NetAddress& a, const NetAddress& b)
{
   if (a.type != b.type || a.port != b.port || std::memcmp(a.netNum, b.netNum, 4) != 0)
      return false;
   return a.type != IPXAddress || std::memcmp(a.nodeNum, b.nodeNum, 6) == 0;
}

//------------------------------------------------------------------------------
// Plain TCP

NetSocket Net::openSocket()
{
   NetSocket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
   if (socket < 0)
      return InvalidSocket;
   // A restarted server must be able to take its port back while old connections linger.
   int on = 1;
   setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
   gPlainSockets.push_back(socket);
   return socket;
}

Net::Error Net::closeSocket(NetSocket socket)
{
   if (socket == InvalidSocket)
      return NotASocket;
   forgetPlainSocket(socket);
   return ::close(socket) == 0 ? NoError : lastError();
}

void LinuxNet::appendWaitFds(std::vector<pollfd>& fds)
{
   if (gUdpSocket != InvalidSocket)
      fds.push_back({ gUdpSocket, POLLIN, 0 });
   for (const Watched* watched : gWatched)
   {
      if (watched->kind == WatchKind::Resolving || watched->kind == WatchKind::Dead)
         continue;
      short events = POLLIN;
      if (watched->kind == WatchKind::Connecting || !watched->output.isEmpty())
         events |= POLLOUT;
      fds.push_back({ watched->socket, events, 0 });
   }
   for (NetSocket socket : gPlainSockets)
      fds.push_back({ socket, POLLIN, 0 });
}

namespace
{
   Net::Error bindIp(NetSocket socket, in_addr_t address, U16 port)
   {
      sockaddr_in local;
      std::memset(&local, 0, sizeof(local));
      local.sin_family = AF_INET;
      local.sin_port = htons(port);
      local.sin_addr.s_addr = address;
      if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
         return lastError();
      return Net::NoError;
   }
}

Net::Error Net::bind(NetSocket socket, U16 port)
{
   in_addr_t address = htonl(INADDR_ANY);
   if (gBindAddress && gBindAddress[0])
   {
      in_addr parsed;
      if (inet_aton(gBindAddress, &parsed))
      {
         address = parsed.s_addr;
         Con::printf("Binding server port to %s", gBindAddress);
      }
      else
         Con::warnf("inet_addr() failed for %s while binding!", gBindAddress);
   }
   else
      Con::printf("Binding server port to default IP");
   return bindIp(socket, address, port);
}

Net::Error Net::bindTo(NetSocket socket, const char* addressText, U16 port)
{
   in_addr parsed;
   if (!addressText || !inet_aton(addressText, &parsed))
      return UnknownError;
   return bindIp(socket, parsed.s_addr, port);
}

Net::Error Net::listen(NetSocket socket, S32 backlog)
{
   return ::listen(socket, backlog) == 0 ? NoError : lastError();
}

NetSocket Net::accept(NetSocket socket, NetAddress* remoteAddress)
{
   sockaddr_in peer;
   socklen_t size = sizeof(peer);
   NetSocket result = ::accept4(socket, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
   if (result < 0)
      return InvalidSocket;
   gPlainSockets.push_back(result);
   if (remoteAddress)
   {
      if (peer.sin_family == AF_INET)
         sockaddrToNet(&peer, remoteAddress);
      else
         std::memset(remoteAddress, 0, sizeof(*remoteAddress));
   }
   return result;
}

Net::Error Net::setBlocking(NetSocket socket, bool blocking)
{
   if (socket == InvalidSocket)
      return NotASocket;
   return setNonBlocking(socket, !blocking) ? NoError : lastError();
}

Net::Error Net::send(NetSocket socket, const U8* buffer, S32 bufferSize, S32* bytesSent)
{
   if (bytesSent)
      *bytesSent = 0;
   if (socket == InvalidSocket)
      return NotASocket;
   ssize_t sent = ::send(socket, buffer, size_t(bufferSize), MSG_NOSIGNAL);
   if (sent < 0)
      return lastError();
   if (bytesSent)
      *bytesSent = S32(sent);
   return NoError;
}

Net::Error Net::recv(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead)
{
   *bytesRead = 0;
   if (socket == InvalidSocket)
      return NotASocket;
   ssize_t bytes = ::recv(socket, buffer, size_t(bufferSize), 0);
   if (bytes < 0)
      return lastError();
   *bytesRead = S32(bytes);
   return NoError;
}

U16 Net::getLocalPort(NetSocket socket)
{
   sockaddr_in local;
   socklen_t size = sizeof(local);
   if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
      return 0;
   return ntohs(local.sin_port);
}

//------------------------------------------------------------------------------
// Event-driven TCP

NetSocket Net::listenTcp(U16 port)
{
   S32 result;
   if (replayResult(&result))
      return result;

   NetSocket socket = openSocket();
   if (socket != InvalidSocket)
   {
      // A socket that does not listen is not handed out as a listener (a failure reported as success).
      // Only the request for accept notices (here the non-blocking set-up) reports its failure.
      bool listening = bind(socket, port) == NoError && listen(socket, ListenBacklog) == NoError;
      if (listening && !setNonBlocking(socket, true))
      {
         Con::errorf("Connect error: %d", errno);
         listening = false;
      }
      if (!listening)
      {
         closeSocket(socket);
         socket = InvalidSocket;
      }
      else
         watch(socket, WatchKind::Listening);
   }
   return recordResult(socket);
}

NetSocket Net::connectTcp(const char* addressText)
{
   S32 result;
   if (replayResult(&result))
      return result;

   char host[MaxHostText + 1];
   long long port = DefaultPort;
   if (Str::length(addressText) > MaxHostText)
      return recordResult(InvalidSocket);
   if (startsWithNoCase(addressText, "ip:"))
      addressText += 3;
   if (startsWithNoCase(addressText, "ipx:") || !splitHostPort(addressText, host, &port) ||
       Str::compareNoCase(host, "broadcast") == 0)
      return recordResult(InvalidSocket);

   NetSocket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
   if (socket < 0)
      return recordResult(InvalidSocket);
   // Cut to 16 bits, a port out of range would name another one: the connect fails, as one refused does.
   if (!isPortInRange(port))
   {
      watch(socket, WatchKind::Dead);
      postNotify(TcpNotifyEvent::ConnectFailed, socket);
      return recordResult(socket);
   }

   in_addr numeric;
   if (inet_aton(host, &numeric))
   {
      sockaddr_in target;
      std::memset(&target, 0, sizeof(target));
      target.sin_family = AF_INET;
      target.sin_port = htons(U16(port));
      target.sin_addr = numeric;
      if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0 && errno != EINPROGRESS)
      {
         Con::errorf("Connect error: %d", errno);
         ::close(socket);
         return recordResult(InvalidSocket);
      }
      watch(socket, WatchKind::Connecting);
      return recordResult(socket);
   }

   Lookup* lookup = startLookup(host, socket, U16(port));
   if (!lookup)
   {
      ::close(socket);
      return recordResult(InvalidSocket);
   }
   gLookups.push_back(lookup);
   watch(socket, WatchKind::Resolving);
   return recordResult(socket);
}

void Net::closeTcp(NetSocket socket)
{
   if (getJournalMode() == GameInterface::JournalPlayback || socket == InvalidSocket)
      return;
   for (Lookup* lookup : gLookups)
      if (lookup->socket == socket && !lookup->abandoned)
      {
         abandonLookup(lookup);
         break;
      }
   if (Watched* watched = findWatched(socket))
   {
      // Whatever the peer has not taken yet gets one last chance.
      if (watched->kind == WatchKind::Connected)
         watched->output.flush(socket);
      unwatch(socket);
   }
   ::close(socket);
}

Net::Error Net::sendTcp(NetSocket socket, const U8* buffer, S32 bufferSize)
{
   S32 result;
   if (replayResult(&result))
      return Error(result);

   Error error = NoError;
   Watched* watched = findWatched(socket);
   if (watched && watched->kind == WatchKind::Connected)
   {
      if (!watched->output.send(socket, buffer, U32(bufferSize)))
         error = UnknownError;
   }
   else
      error = send(socket, buffer, bufferSize);
   return Error(recordResult(error));
}
