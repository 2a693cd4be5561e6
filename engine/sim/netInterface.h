// The process's receiver of datagrams: routing to connections, the connection handshake, resends and time-outs.
#pragma once

#include <vector>

#include "platform/event.h"
#include "platform/types.h"

class BitStream;
class NetConnection;

/// One instance, made by the game; it registers itself as GNet.
///
/// The handshake keeps a forged source address from opening a connection: the server answers a
/// challenge request with a digest of the client's address under secret random words, and accepts
/// only a connect request that echoes it. Connect sequences are random, so that a third party can
/// neither guess the digest's input nor the sequence a disconnect must carry.
class NetInterface
{
public:
   enum PacketType
   {
      MaxInfoPacketType = 22, ///< 0 to 22: information packets (server queries)
      ConnectChallengeRequest = 26,
      ConnectChallengeResponse = 30,
      ConnectRequest = 32,
      ConnectReject = 34,
      ConnectAccept = 36,
      Disconnect = 38,
   };

   enum HandshakeState
   {
      NotConnecting = 0,
      AwaitingChallengeResponse = 1,
      AwaitingConnectResponse = 3,
   };

   enum
   {
      ChallengeWordCount = 12,
      SweepIntervalMs = 1500,
      HandshakeRetryMs = 2500,
      MaxHandshakeSends = 5,
   };

   NetInterface();
   virtual ~NetInterface();

   virtual void processPacketEvent(PacketEvent* event);
   /// Information packets (types 0 to 22); ignored here.
   virtual void handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream) {}

   /// Sends one datagram; every packet of the handshake and of network connections leaves here.
   virtual bool sendto(const NetAddress* address, const U8* data, U32 size);

   void startConnection(NetConnection* conn);
   void sendDisconnectPacket(NetConnection* conn, const char* reason);
   /// Handshake resends and time-outs, connection time-outs; at most once per sweep interval.
   void processConnections();
   void processClient();
   void processServer();

   void setAllowsConnections(bool allow) { mAllowConnections = allow; }
   bool doesAllowConnections() const { return mAllowConnections; }
   /// The connection attempt with that address and sequence, or null.
   NetConnection* findPendingConnection(const NetAddress* address, U32 sequence);
   U32 getPendingCount() const { return U32(mPendingConnections.size()); }
   void removePendingConnection(NetConnection* conn);

   void computeChallengeDigest(const NetAddress* address, U32 sequence, U32 digest[4]);
   /// What a client sends in place of a join password: a digest of it keyed by the server's
   /// challenge digest, so that the password never travels and an overheard answer is good for
   /// one connection only.
   static void computePasswordDigest(const char* password, const U32 challenge[4], U32 digest[4]);
   /// A 32-bit word from the system's random source, journaled so that a replay draws the same.
   static U32 randomWord();

protected:
   void sendConnectChallengeRequest(NetConnection* conn);
   void handleConnectChallengeRequest(const NetAddress* address, BitStream* stream);
   void handleConnectChallengeResponse(const NetAddress* address, BitStream* stream);
   void sendConnectRequest(NetConnection* conn);
   void handleConnectRequest(const NetAddress* address, BitStream* stream);
   void sendConnectAccept(NetConnection* conn);
   void handleConnectAccept(const NetAddress* address, BitStream* stream);
   void sendConnectReject(const NetAddress* address, U32 sequence, const char* reason);
   /// Why one more connection from `address` is refused (the limits of NetConnection), or null;
   /// `replaced` is the connection it would replace, which does not count.
   const char* checkConnectionLimits(const NetAddress* address, const NetConnection* replaced);
   void handleConnectReject(const NetAddress* address, BitStream* stream);
   void handleDisconnect(const NetAddress* address, BitStream* stream);
   void sendStream(const NetAddress* address, BitStream* stream);

   std::vector<NetConnection*> mPendingConnections; ///< client attempts in progress
   U32 mLastSweepTime = 0;
   U32 mChallengeWords[ChallengeWordCount] = {};
   bool mChallengeWordsReady = false;
   bool mAllowConnections = true;
};

/// The game's net interface.
extern NetInterface* GNet;
