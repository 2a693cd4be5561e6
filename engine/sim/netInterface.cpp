// Datagram routing and the connection handshake: challenge, connect request, accept or reject, disconnect.
//
// Handshake packets, from the first bit of the datagram (U32s little-endian, strings as bit-stream
// strings of at most 255 characters):
//
//   type  name                        fields after the type byte
//   26    connect challenge request   U32 connect sequence
//   30    connect challenge response  U32 connect sequence, 4 x U32 digest
//   32    connect request             U32 connect sequence, 4 x U32 digest, string class name,
//                                     the connection's connect-request data
//   34    connect reject              U32 connect sequence, string reason
//   36    connect accept              U32 connect sequence, the connection's accept data
//   38    disconnect                  U32 connect sequence, string reason
//
// Challenge digest: the MD5 compression function, once, from MD5's initial state, over one block of
// 16 words: address type, IP address (first byte highest), port, connect sequence, the 12 secret
// challenge words.
#include "sim/netInterface.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"
#include "platform/platformProcess.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"

// Routes incoming datagrams and runs both sides of the connection handshake. An odd first byte
// goes to the connection known for the sender's address; an even one is an info or handshake
// packet. A client connection waits in mPendingConnections while it moves from challenge to
// connect request, and processConnections resends or gives up. The server stores nothing per peer
// for a challenge: it recomputes the digest when the connect request arrives and only then creates
// a connection. Established connections are swept for timeouts and given their turn to send by
// processClient and processServer.
NetInterface* GNet = nullptr;

namespace
{
   //--- MD5 -----------------------------------------------------------------------------------------

   const U32 md5Init[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
   const U32 md5Shift[64] = { 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                              14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                              4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21 };
   const U32 md5Sine[64] = { 0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
                             0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
                             0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
                             0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
                             0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
                             0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
                             0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
                             0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
                             0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
                             0xeb86d391 };

   // Mixes one 64-byte block into the state, so that calls can be chained over a longer message.
   // The state must hold md5Init before the first block.
   void md5Compress(U32 state[4], const U32 block[16])
   {
      U32 a = state[0], b = state[1], c = state[2], d = state[3];
      for (U32 i = 0; i < 64; i++)
      {
         // f mixes three state words and g picks the message word for the step. The first sixteen
         // steps take the words in order; step 16 takes word 81 & 15 = 1, step 32 word 101 & 15 =
         // 5, and step 49 word 343 & 15 = 7.
         U32 f, g;
         if (i < 16)
            f = (b & c) | (~b & d), g = i;
         else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) & 15;
         else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) & 15;
         else
            f = c ^ (b | ~d), g = (7 * i) & 15;
         // Computed before the words move along, because it needs the old a, and f was made from
         // the old b, c and d.
         const U32 sum = a + f + md5Sine[i] + block[g];
         a = d;
         d = c;
         c = b;
         // A left rotation. The table's shifts run from 4 to 23, so neither shift reaches 32,
         // which would be undefined.
         b += (sum << md5Shift[i]) | (sum >> (32 - md5Shift[i]));
      }
      // The result is added to the incoming state rather than replacing it, which ties each block
      // to those before it.
      state[0] += a;
      state[1] += b;
      state[2] += c;
      state[3] += d;
   }

   /// The whole MD5 of a byte string, as four little-endian state words.
   void md5(const U8* data, U32 size, U32 digest[4])
   {
      memcpy(digest, md5Init, sizeof(md5Init));
      // Holds the last partial block with its padding, which may need two blocks; the zero fill
      // supplies the padding bytes.
      U8 tail[128] = {};
      // Rounds down to full blocks: 130 bytes give 128 here and leave 2 for the tail.
      const U32 whole = size & ~63u;
      U32 block[16];
      for (U32 at = 0; at < whole; at += 64)
      {
         // Words are built byte by byte, lowest first, so the result does not depend on the host's
         // byte order or on alignment.
         for (U32 w = 0; w < 16; w++)
            block[w] = U32(data[at + w * 4]) | U32(data[at + w * 4 + 1]) << 8 | U32(data[at + w * 4 + 2]) << 16 |
                       U32(data[at + w * 4 + 3]) << 24;
         md5Compress(digest, block);
      }
      const U32 rest = size - whole;
      memcpy(tail, data + whole, rest);
      tail[rest] = 0x80;
      // The marker byte and the 8-byte length must fit behind the rest. With 55 bytes left, 55 + 1
      // + 8 fills exactly 64; with 56 a second block is needed.
      const U32 tailSize = rest < 56 ? 64 : 128;
      // Widened before the multiplication, so the bit count of a large input does not wrap at 32
      // bits.
      const U64 bits = U64(size) * 8;
      for (U32 i = 0; i < 8; i++)
         tail[tailSize - 8 + i] = U8(bits >> (8 * i));
      for (U32 at = 0; at < tailSize; at += 64)
      {
         for (U32 w = 0; w < 16; w++)
            block[w] = U32(tail[at + w * 4]) | U32(tail[at + w * 4 + 1]) << 8 | U32(tail[at + w * 4 + 2]) << 16 |
                       U32(tail[at + w * 4 + 3]) << 24;
         md5Compress(digest, block);
      }
   }

   // The text lives in one static buffer, so the next call overwrites it; use it at once and not
   // twice in the same print.
   const char* connectAddressText(const NetAddress* address)
   {
      static char buffer[Net::MaxAddressText];
      Net::addressToString(address, buffer);
      return buffer;
   }

   void writeU32(BitStream* stream, U32 value)
   {
      stream->writeInt(value, 32);
   }

   U32 readU32(BitStream* stream)
   {
      return stream->readInt(32);
   }
}

NetInterface::NetInterface()
{
   AssertFatal(GNet == nullptr, "one net interface only");
   GNet = this;
}

NetInterface::~NetInterface()
{
   // Clears the global only if it still points here, so another instance's registration is left
   // alone.
   if (GNet == this)
      GNet = nullptr;
}

U32 NetInterface::randomWord()
{
   U32 word = 0;
   if (!Platform::getSecureRandom(&word, sizeof(word)))
      word = Platform::getRealMilliseconds() * 2654435761u; // only if the system has no source
   // Journaled last, so the journal deals with the final word whichever source it came from.
   if (Game)
      Game->journal(word);
   return word;
}

bool NetInterface::sendto(const NetAddress* address, const U8* data, U32 size)
{
   return Net::sendto(address, data, S32(size)) == Net::NoError;
}

// The send result is dropped. A lost client packet is sent again by processConnections, and a lost
// accept is sent again when the client repeats its request.
void NetInterface::sendStream(const NetAddress* address, BitStream* stream)
{
   sendto(address, stream->getBuffer(), stream->getPosition());
}

// Depends only on the sender's address, port and sequence and on this server's challenge words.
// The same inputs give the same digest, so handleConnectRequest can check one without having
// stored it.
void NetInterface::computeChallengeDigest(const NetAddress* address, U32 sequence, U32 digest[4])
{
   U32 block[16];
   block[0] = U32(address->type);
   block[1] = U32(address->netNum[0]) << 24 | U32(address->netNum[1]) << 16 | U32(address->netNum[2]) << 8 |
              U32(address->netNum[3]);
   block[2] = address->port;
   block[3] = sequence;
   // Twelve words behind the four above fill the sixteen-word block exactly, so the compression
   // runs once with no padding.
   memcpy(block + 4, mChallengeWords, sizeof(mChallengeWords));
   memcpy(digest, md5Init, sizeof(md5Init));
   md5Compress(digest, block);
}

void NetInterface::computePasswordDigest(const char* password, const U32 challenge[4], U32 digest[4])
{
   // challenge || password || challenge: neither end of the password is next to the length padding.
   const U32 length = U32(strlen(password));
   // Sixteen bytes of challenge on each side: an 8-character password makes a 40-byte message.
   std::vector<U8> message(32 + length);
   memcpy(message.data(), challenge, 16);
   memcpy(message.data() + 16, password, length);
   memcpy(message.data() + 16 + length, challenge, 16);
   md5(message.data(), U32(message.size()), digest);
}

//--- routing -----------------------------------------------------------------------------------------

void NetInterface::processPacketEvent(PacketEvent* event)
{
   // An empty datagram has no first byte to route by, and one above the limit is dropped before it
   // is read.
   const U32 size = event->getDataSize();
   if (size == 0 || size > PacketEvent::MaxPacketDataSize)
      return;
   BitStream stream(event->data, S32(size));
   const NetAddress* address = &event->sourceAddress;

   // The bit is looked at in the buffer, not read from the stream, so the connection gets the
   // packet from its very first bit. Data from an address without a connection is dropped.
   if (event->data[0] & 1)
   {
      if (NetConnection* conn = NetConnection::lookup(address))
         conn->processRawPacket(&stream);
      return;
   }

   // The low bit is known to be 0 here, which is why the handshake types are even numbers. Values
   // up to MaxInfoPacketType go to the info handler.
   const U8 packetType = U8(stream.readInt(8));
   if (packetType <= MaxInfoPacketType)
   {
      handleInfoPacket(address, packetType, &stream);
      return;
   }
   switch (packetType)
   {
      case ConnectChallengeRequest:
         handleConnectChallengeRequest(address, &stream);
         break;
      case ConnectChallengeResponse:
         handleConnectChallengeResponse(address, &stream);
         break;
      case ConnectRequest:
         handleConnectRequest(address, &stream);
         break;
      case ConnectReject:
         handleConnectReject(address, &stream);
         break;
      case ConnectAccept:
         handleConnectAccept(address, &stream);
         break;
      case Disconnect:
         handleDisconnect(address, &stream);
         break;
      default:
         break;
   }
}

// Address and sequence must both match, so a reply meant for an earlier attempt to the same server
// does not touch the current one.
NetConnection* NetInterface::findPendingConnection(const NetAddress* address, U32 sequence)
{
   for (NetConnection* conn : mPendingConnections)
      if (Net::sameAddress(*conn->getNetAddress(), *address) && conn->getConnectSequence() == sequence)
         return conn;
   return nullptr;
}

// Only takes the connection off the list; deleting it, or going on with it, is left to the caller.
void NetInterface::removePendingConnection(NetConnection* conn)
{
   for (size_t i = 0; i < mPendingConnections.size(); i++)
      if (mPendingConnections[i] == conn)
      {
         mPendingConnections.erase(mPendingConnections.begin() + i);
         return;
      }
}

//--- client side -------------------------------------------------------------------------------------

void NetInterface::startConnection(NetConnection* conn)
{
   Con::printf("Adding a pending connection");
   mPendingConnections.push_back(conn);
   conn->mHandshakeSends = 0;
   // Names this attempt. The server echoes it in its replies, and it later becomes the epoch on
   // both ends, so it must be set before the first packet is written.
   conn->setConnectSequence(randomWord());
   conn->mHandshakeState = AwaitingChallengeResponse;
   conn->setIsConnectionToServer();
   sendConnectChallengeRequest(conn);
}

void NetInterface::sendConnectChallengeRequest(NetConnection* conn)
{
   Con::printf("Sending Connect challenge Request");
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(ConnectChallengeRequest, 8);
   writeU32(stream, conn->getConnectSequence());
   // The count and the send time are what processConnections uses to resend or give up, so each
   // resend updates both.
   conn->mHandshakeSends++;
   conn->mHandshakeSentAt = Platform::getVirtualMilliseconds();
   sendStream(conn->getNetAddress(), stream);
}

void NetInterface::handleConnectChallengeResponse(const NetAddress* address, BitStream* stream)
{
   const U32 sequence = readU32(stream);
   U32 digest[4];
   for (U32& word : digest)
      word = readU32(stream);
   if (!stream->isValid())
      return;
   NetConnection* conn = findPendingConnection(address, sequence);
   // A repeated response arrives after the state has moved on and is ignored; otherwise it would
   // reset the send count and send another request.
   if (!conn || conn->mHandshakeState != AwaitingChallengeResponse)
      return;
   Con::printf("Got Connect challenge Response");
   // Kept on the connection because a resent connect request has to carry the same digest.
   memcpy(conn->mChallengeDigest, digest, sizeof(digest));
   conn->mHandshakeState = AwaitingConnectResponse;
   // The connect request gets its own full number of sends, however many the challenge used up.
   conn->mHandshakeSends = 0;
   sendConnectRequest(conn);
}

void NetInterface::sendConnectRequest(NetConnection* conn)
{
   Con::printf("Sending Connect Request");
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(ConnectRequest, 8);
   writeU32(stream, conn->getConnectSequence());
   for (U32 word : conn->mChallengeDigest)
      writeU32(stream, word);
   // The server creates a connection of this class, provided the class allows being created by a
   // peer.
   stream->writeString(conn->getClassName());
   conn->writeConnectRequest(stream);
   conn->mHandshakeSends++;
   conn->mHandshakeSentAt = Platform::getVirtualMilliseconds();
   sendStream(conn->getNetAddress(), stream);
}

void NetInterface::handleConnectAccept(const NetAddress* address, BitStream* stream)
{
   const U32 sequence = readU32(stream);
   if (!stream->isValid())
      return;
   NetConnection* conn = findPendingConnection(address, sequence);
   if (!conn || conn->mHandshakeState != AwaitingConnectResponse)
      return;
   const char* error = nullptr;
   // Taken off the pending list before the accept data is read, so on every path below the list no
   // longer points to a connection that is about to be deleted or established.
   removePendingConnection(conn);
   // The stream is checked again after reading, because accept data that was cut short may not be
   // noticed by readConnectAccept itself.
   if (!conn->readConnectAccept(stream, &error) || !stream->isValid())
   {
      conn->onConnectAcceptFailed(error ? error : "Invalid packet.");
      conn->deleteObject();
      return;
   }
   conn->mHandshakeState = NotConnecting;
   conn->setNetworkConnection(true);
   // The epoch comes first: the connection's owner may start a demo recording of its state.
   conn->setEpochSequence(sequence);
   // Passes true on the connecting side; handleConnectRequest passes false for the side that
   // accepts.
   conn->onConnectionEstablished(true);
   conn->setEstablished();
}

void NetInterface::handleConnectReject(const NetAddress* address, BitStream* stream)
{
   const U32 sequence = readU32(stream);
   if (!stream->isValid())
      return;
   NetConnection* conn = findPendingConnection(address, sequence);
   // A refusal counts in either waiting state. One that arrives after the handshake has ended is
   // ignored.
   if (!conn ||
       (conn->mHandshakeState != AwaitingChallengeResponse && conn->mHandshakeState != AwaitingConnectResponse))
      return;
   removePendingConnection(conn);
   // Fits the longest wire string, 255 characters and the terminator. The escaped copy below
   // allows four characters for each of these bytes.
   char reason[256];
   stream->readString(reason);
   // The peer's text goes on to scripts that print it: escaped, it cannot forge a console line.
   char shown[4 * sizeof(reason)];
   conn->onConnectionRejected(Con::escapeControlChars(shown, sizeof(shown), reason));
   conn->deleteObject();
}

//--- server side -------------------------------------------------------------------------------------

void NetInterface::handleConnectChallengeRequest(const NetAddress* address, BitStream* stream)
{
   Con::printf("Got Connect challenge Request from %s", connectAddressText(address));
   if (!mAllowConnections)
      return;
   const U32 sequence = readU32(stream);
   if (!stream->isValid())
      return;
   // The challenge words are drawn once, on the first request, and then stay the same; changing
   // them would turn down clients that hold a digest but have not yet sent their request.
   if (!mChallengeWordsReady)
   {
      for (U32& word : mChallengeWords)
         word = randomWord();
      mChallengeWordsReady = true;
   }
   U32 digest[4];
   computeChallengeDigest(address, sequence, digest);

   BitStream* out = BitStream::getPacketStream();
   out->writeInt(ConnectChallengeResponse, 8);
   // The client finds its pending connection by this number, so it goes back unchanged.
   writeU32(out, sequence);
   for (U32 word : digest)
      writeU32(out, word);
   sendStream(address, out);
}

// Used for a new connection and again for each repeated request, so writeConnectAccept can run
// more than once on the same connection.
void NetInterface::sendConnectAccept(NetConnection* conn)
{
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(ConnectAccept, 8);
   writeU32(stream, conn->getConnectSequence());
   conn->writeConnectAccept(stream);
   sendStream(conn->getNetAddress(), stream);
}

void NetInterface::sendConnectReject(const NetAddress* address, U32 sequence, const char* reason)
{
   // Without a reason nothing is sent. The client then hears no answer and goes on resending until
   // it times out.
   if (!reason || !reason[0])
      return;
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(ConnectReject, 8);
   writeU32(stream, sequence);
   stream->writeString(reason);
   sendStream(address, stream);
}

// Returns the reason for turning a new peer down, or null if there is room. The connection about
// to be replaced is not counted, so a peer that reconnects to a full server does not block itself.
const char* NetInterface::checkConnectionLimits(const NetAddress* address, const NetConnection* replaced)
{
   S32 total = 0, fromAddress = 0;
   for (NetConnection* conn = NetConnection::getConnectionList(); conn; conn = conn->getNext())
   {
      // Local connections and this end's own connections to servers take up no place.
      if (conn == replaced || !conn->isNetworkConnection() || conn->isConnectionToServer())
         continue;
      total++;
      const NetAddress* other = conn->getNetAddress();
      // The port is left out: two clients on ports 28000 and 28001 of one address both count
      // towards that address.
      if (other->type == address->type && memcmp(other->netNum, address->netNum, sizeof(other->netNum)) == 0)
         fromAddress++;
   }
   // The limit is the number allowed, so the check is made before adding: with a limit of 4 and 4
   // already there, the fifth is refused.
   if (fromAddress >= NetConnection::smMaxConnectionsPerAddress)
      return "Too many connections from your address.";
   if (total >= NetConnection::smMaxConnections)
      return "The server takes no more connections.";
   return nullptr;
}

void NetInterface::handleConnectRequest(const NetAddress* address, BitStream* stream)
{
   // Until the challenge words exist no digest has been handed out, so no request can be an answer
   // to one.
   if (!mAllowConnections || !mChallengeWordsReady)
      return;
   Con::printf("Got Connect Request");
   const U32 sequence = readU32(stream);
   if (!stream->isValid())
      return;

   NetConnection* existing = NetConnection::lookup(address);
   // The same address and sequence mean the client repeated its request because the accept did not
   // reach it. Answering again keeps the running session instead of building a second one.
   if (existing && existing->getConnectSequence() == sequence)
   {
      sendConnectAccept(existing);
      return;
   }

   U32 digest[4], expected[4];
   for (U32& word : digest)
      word = readU32(stream);
   // Recomputed from the sender's actual address and the sequence in the packet: a digest issued
   // for another address, port or sequence does not match.
   computeChallengeDigest(address, sequence, expected);
   if (!stream->isValid() || memcmp(digest, expected, sizeof(digest)) != 0)
      return;

   // Checked once the digest proves the address: a forged source cannot fill another's share.
   if (const char* refusal = checkConnectionLimits(address, existing))
   {
      Con::printf("Connect request from %s refused: %s", connectAddressText(address), refusal);
      sendConnectReject(address, sequence, refusal);
      return;
   }

   // Sequences are random: any other sequence with a good digest is a new session of that peer.
   if (existing)
      existing->deleteObject();

   char className[256];
   stream->readString(className);
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
   // The class is checked before an object of it exists: a peer names it.
   if (!stream->isValid() || !rep || !rep->isClass(NetConnection::getStaticClassRep()))
      return;
   NetConnection* conn = dynamic_cast<NetConnection*>(rep->create());
   if (!conn)
      return;
   // Being a connection class is not enough; the class must also allow creation by a peer. The
   // object is not registered yet, so it is deleted directly.
   if (!conn->canRemoteCreate())
   {
      delete conn;
      return;
   }
   if (!conn->registerObject())
   {
      if (!conn->isDeleted())
         delete conn;
      return;
   }
   // The address and sequence are set before the request data is read, so the connection already
   // knows its peer while readConnectRequest runs.
   conn->setNetAddress(address);
   conn->setNetworkConnection(true);
   conn->setConnectSequence(sequence);

   const char* error = nullptr;
   if (!conn->readConnectRequest(stream, &error) || !stream->isValid())
   {
      // error is still null if the read failed without giving a reason, and sendConnectReject then
      // sends nothing.
      sendConnectReject(address, sequence, error);
      conn->deleteObject();
      return;
   }
   conn->setEpochSequence(sequence);
   conn->onConnectionEstablished(false);
   conn->setEstablished();
   // Sent last, so a client is told it is accepted only after its request data was read and the
   // connection set up.
   sendConnectAccept(conn);
}

// Sent once and not repeated from here; a peer that misses it has to notice the silence by its own
// timeout.
void NetInterface::sendDisconnectPacket(NetConnection* conn, const char* reason)
{
   Con::printf("Issuing Disconnect packet.");
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(Disconnect, 8);
   writeU32(stream, conn->getConnectSequence());
   stream->writeString(reason);
   sendStream(conn->getNetAddress(), stream);
}

void NetInterface::handleDisconnect(const NetAddress* address, BitStream* stream)
{
   NetConnection* conn = NetConnection::lookup(address);
   if (!conn)
      return;
   const U32 sequence = readU32(stream);
   char reason[256];
   stream->readString(reason);
   // The sequence must be that of the running session, so a late packet from an earlier session at
   // the same address does not end this one.
   if (!stream->isValid() || sequence != conn->getConnectSequence())
      return;
   char shown[4 * sizeof(reason)];
   conn->onDisconnect(Con::escapeControlChars(shown, sizeof(shown), reason));
   conn->deleteObject();
}

//--- steps -------------------------------------------------------------------------------------------

void NetInterface::processConnections()
{
   const U32 now = Platform::getVirtualMilliseconds();
   // Unsigned subtraction survives the clock wrapping round: now = 5 and a last sweep at
   // 0xFFFFFFFB give 10.
   if (now - mLastSweepTime <= SweepIntervalMs)
      return;

   // The index moves on only at the end of the body: erasing an entry shifts the next one into the
   // same place.
   for (size_t i = 0; i < mPendingConnections.size();)
   {
      NetConnection* conn = mPendingConnections[i];
      const bool waiting =
         conn->mHandshakeState == AwaitingChallengeResponse || conn->mHandshakeState == AwaitingConnectResponse;
      if (waiting && now - conn->mHandshakeSentAt > HandshakeRetryMs)
      {
         // The first send counts too: with a limit of 4, four packets go out, and the connection
         // is given up one retry interval after the fourth.
         if (conn->mHandshakeSends >= MaxHandshakeSends)
         {
            // Off the list before the callback and the deletion, so neither can meet the entry
            // there.
            mPendingConnections.erase(mPendingConnections.begin() + i);
            conn->onConnectTimedOut();
            conn->deleteObject();
            continue;
         }
         // Repeats whichever packet is still unanswered, with the same sequence and, for the
         // request, the same digest.
         if (conn->mHandshakeState == AwaitingChallengeResponse)
            sendConnectChallengeRequest(conn);
         else
            sendConnectRequest(conn);
      }
      i++;
   }
   mLastSweepTime = now;

   for (NetConnection* conn = NetConnection::getConnectionList(); conn;)
   {
      // Fetched first, because conn may be deleted below and could not be asked for its neighbour
      // afterwards.
      NetConnection* next = conn->getNext();
      // A peer that leaves events unacknowledged past the limit is as good as silent.
      if (conn->isNetworkConnection() && (conn->checkTimeout(now) || conn->hasEventOverflow()))
      {
         conn->onTimedOut();
         conn->deleteObject();
      }
      else if (conn->isNetworkConnection() && conn->isConnectionToServer())
         conn->checkDownloadStall(now);
      conn = next;
   }
}

namespace
{
   void sendOnConnections(bool toServer)
   {
      for (NetConnection* conn = NetConnection::getConnectionList(); conn;)
      {
         NetConnection* next = conn->getNext();
         // Connections still in the handshake are not marked as network connections yet, so they
         // send no regular packets.
         if (conn->isConnectionToServer() == toServer && (conn->isLocalConnection() || conn->isNetworkConnection()))
            conn->checkPacketSend(false);
         conn = next;
      }
   }
}

void NetInterface::processClient()
{
   // Runs before sending, so changes made to objects in this step are in the masks when the
   // packets are built.
   NetObject::propagateDirtyMasks();
   sendOnConnections(true);
}

void NetInterface::processServer()
{
   NetObject::propagateDirtyMasks();
   sendOnConnections(false);
}

ConsoleFunctionGroupBegin(NetInterface, "Global control functions for the netInterfaces.");

ConsoleFunction(allowConnections, void, 2, 2, "allowConnections(bool);")
{
   // Without a NetInterface the script call has no effect.
   if (GNet)
      GNet->setAllowsConnections(Str::toBool(argv[1]));
}

ConsoleFunctionGroupEnd(NetInterface);
