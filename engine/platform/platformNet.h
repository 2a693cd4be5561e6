// Sockets and addresses: the game's UDP port, TCP sockets reported as events, NetAddress and its text.
#pragma once

#include <vector>

#include "platform/event.h"
#include "platform/types.h"

/// A socket handle; also the tag that TCP events carry.
typedef S32 NetSocket;
constexpr NetSocket InvalidSocket = -1;

/// Nothing here runs on a thread of its own and nothing blocks: sockets are non-blocking and
/// Net::process, called once per main-loop pass, reads what is waiting and reports it as events.
namespace Net
{
   /// Status of a socket call.
   enum Error
   {
      NoError           = 0,
      WrongProtocolType = 1, ///< the address is not an IP address
      WouldBlock        = 3,
      NotASocket        = 4,
      UnknownError      = 5,
   };

   enum AddressType
   {
      IPAddress  = 0,
      IPXAddress = 1,
   };

   enum
   {
      DefaultPort       = 28000,
      MaxPacketSize     = 1500, ///< largest datagram read or posted
      MaxAddressText    = 256,  ///< buffer size for addressToString
      UdpBufferSize     = 32768,
      ListenBacklog     = 4,
   };

   /// The address that server sockets (the game port, script listeners) bind to, as text
   /// ("Pref::Net::BindAddress"); empty or null binds to every interface. The console binds the
   /// variable to this text.
   extern const char* gBindAddress;

   bool init();
   /// Cancels pending look-ups, closes the game port and every watched TCP socket.
   void shutdown();

   //--- the game's UDP port --------------------------------------------------------------------

   /// (Re)opens the UDP port (0: the system chooses); prints the outcome. True when open.
   bool openPort(S32 port);
   void closePort();
   /// The port the UDP socket is bound to (0 when closed).
   U16 getPortNumber();
   /// Sends one datagram (nothing during journal playback, which reports success).
   Error sendto(const NetAddress* address, const U8* buffer, S32 bufferSize);
   /// One main-loop step: every waiting datagram becomes a PacketEvent, every watched TCP
   /// socket's activity a TCP event, and finished host-name look-ups continue their connects.
   void process();

   //--- addresses ------------------------------------------------------------------------------

   /// "IP:a.b.c.d:port", "IP:Broadcast:port", "IPX:nnnnnnnn:nnnnnnnnnnnn:port", a host name
   /// ("ip:" optional, port 28000 when none). A host name is looked up on a worker thread, and
   /// the call waits at most a few seconds for the answer. False when no address results.
   bool stringToAddress(const char* text, NetAddress* address);
   /// At most MaxAddressText characters, terminator included.
   void addressToString(const NetAddress* address, char* buffer);
   bool sameAddress(const NetAddress& a, const NetAddress& b);

   //--- plain TCP, polled by their owner (telnet console, debugger) ----------------------------

   NetSocket openSocket();
   Error closeSocket(NetSocket socket);
   /// Binds to gBindAddress when set, else to every interface.
   Error bind(NetSocket socket, U16 port);
   /// Binds to one given address text (a dotted IP address, no port); an unparsable text is an
   /// error, never a silent fall-back to every interface.
   Error bindTo(NetSocket socket, const char* addressText, U16 port);
   Error listen(NetSocket socket, S32 backlog);
   /// The new socket, InvalidSocket when none is waiting; address may be null.
   NetSocket accept(NetSocket socket, NetAddress* remoteAddress);
   Error setBlocking(NetSocket socket, bool blocking);
   /// Sends what the socket takes now; bytesSent (may be null) tells how much.
   Error send(NetSocket socket, const U8* buffer, S32 bufferSize, S32* bytesSent = nullptr);
   /// bytesRead is 0 when the peer closed.
   Error recv(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead);
   /// The local port a socket is bound to (0 when unknown).
   U16 getLocalPort(NetSocket socket);

   //--- event-driven TCP (script TCP objects); activity arrives as TCP events ------------------

   /// A non-blocking listening socket whose connections arrive as TcpAcceptEvents.
   NetSocket listenTcp(U16 port);
   /// "[ip:]host[:port]"; a numeric host connects at once, another is looked up first
   /// (TcpNotifyEvent 0 or 1). Returns the tag of the later events, InvalidSocket when refused.
   NetSocket connectTcp(const char* addressText);
   /// Stops watching the socket, cancels its look-up and closes it.
   void closeTcp(NetSocket socket);
   Error sendTcp(NetSocket socket, const U8* buffer, S32 bufferSize);
}

/// Bytes a non-blocking socket has not taken yet; they go out, in order, ahead of anything newer.
/// Owners flush it once per poll. A peer that stops reading fills it up to its limit, and the
/// owner then drops that peer instead of losing bytes in the middle of the stream.
class NetSendQueue
{
public:
   explicit NetSendQueue(U32 limit = 256 * 1024) : mStart(0), mLimit(limit) {}

   /// Sends what the socket takes and queues the rest; false when the socket failed or the queue
   /// would pass its limit (nothing of this call is queued then).
   bool send(NetSocket socket, const void* data, U32 size);
   /// Sends as much of the queue as the socket takes now; false when the socket failed.
   bool flush(NetSocket socket);
   bool isEmpty() const { return mStart == mData.size(); }
   U32 getPendingSize() const { return U32(mData.size() - mStart); }
   void clear();

private:
   std::vector<U8> mData;
   U32 mStart;
   U32 mLimit;
};
