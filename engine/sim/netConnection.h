// One end of a game connection: send timing and rate negotiation, packet bookkeeping, the event queues.
#pragma once

#include "console/objects/simSet.h"
#include "platform/event.h"
#include "sim/connectionProtocol.h"
#include "sim/netEvent.h"

/// A connection packet's record while its fate is unknown.
struct PacketNotify
{
   bool rateChanged = false;    ///< it carried the agreed rate
   bool maxRateChanged = false; ///< it carried this side's limits
   U32 sendTime = 0;
   EventQueueEntry* eventList = nullptr;
   PacketNotify* nextPacket = nullptr;

   virtual ~PacketNotify() {}
};

/// The protocol filled in: packets go to the peer's address, or straight into the other end of a
/// local connection; every data packet carries the rate block and then the events. The ghosts a
/// client receives are members of its connection, which is a SimGroup.
class NetConnection : public ConnectionProtocol, public SimGroup
{
   typedef SimGroup Parent;

public:
   enum RoleFlags
   {
      ConnectionToServer = BIT(0),   ///< this side initiated the connection
      LocalClientConnection = BIT(2), ///< the server end of a local connection
      NetworkConnection = BIT(3),    ///< has a real peer address
   };

   enum
   {
      DefaultPeriod = 102,
      DefaultSize = 200,
      MaxUnansweredPings = 15,
      PingTimeoutMs = 4500,
      MaxSendLateness = 1000,
      RateBits = 10,
      MaxOrderedInFlight = 126,
      ErrorBufferSize = 256,
      AddressHashSize = 127,
   };

   NetConnection();
   ~NetConnection() override;

   DECLARE_CONOBJECT(NetConnection);
   static void registerClassGlobals();

   bool onAdd() override;
   void onRemove() override;

   //--- protocol operations ------------------------------------------------------------------------
   bool sendPacket(BitStream* stream) override;
   void keepAlive() override;
   void handleConnectionEstablished() override {}
   void handleNotify(bool delivered) override;
   void handlePacket(BitStream* stream) override;

   //--- operations a game connection overrides -----------------------------------------------------
   virtual bool canRemoteCreate() { return false; }
   virtual void onTimedOut() {}
   virtual void onConnectTimedOut() {}
   virtual void onDisconnect(const char* reason) {}
   virtual void onConnectionRejected(const char* reason) {}
   virtual void onConnectionEstablished(bool isInitiator) {}
   virtual void onConnectAcceptFailed(const char* reason) {}
   virtual void writeConnectRequest(BitStream* stream);
   /// False with a reason in errorOut (at least 256 characters) when the peer does not fit.
   virtual bool readConnectRequest(BitStream* stream, const char** errorOut);
   virtual void writeConnectAccept(BitStream* stream) {}
   virtual bool readConnectAccept(BitStream* stream, const char** errorOut) { return true; }
   virtual void setEstablished();
   virtual PacketNotify* allocNotify() { return new PacketNotify; }
   virtual void readPacket(BitStream* stream);
   virtual void writePacket(BitStream* stream, PacketNotify* notify);
   virtual void packetReceived(PacketNotify* notify);
   virtual void packetDropped(PacketNotify* notify);
   virtual void connectionError(const char* errorString) {}
   virtual void onSceneScoped() {}

   //--- sending ------------------------------------------------------------------------------------
   /// Sends a data packet when the period has passed (or when forced) and the window has room.
   void checkPacketSend(bool force);
   /// Clamps the rate preferences and takes this side's limits from them.
   void checkMaxRate();
   /// True when the peer has been silent too long and the pings went unanswered.
   bool checkTimeout(U32 now);
   void setSimulatedNetParams(F32 packetLoss, S32 delayMs);

   //--- events -------------------------------------------------------------------------------------
   /// False (and the event released) while events are disabled.
   bool postNetEvent(NetEvent* event);
   void setSendingEvents(bool sending) { mEventsEnabled = sending; }
   void eventWritePacket(BitStream* stream, PacketNotify* notify);
   void eventReadPacket(BitStream* stream);
   void eventPacketReceived(PacketNotify* notify);
   void eventPacketDropped(PacketNotify* notify);
   /// Releases every queued event.
   void eventClearAll();

   //--- identity -----------------------------------------------------------------------------------
   bool isConnectionToServer() const { return (mRoleFlags & ConnectionToServer) != 0; }
   bool isLocalConnection() const { return mLocalPeer.get() != nullptr; }
   bool isNetworkConnection() const { return (mRoleFlags & NetworkConnection) != 0; }
   void setIsConnectionToServer() { mRoleFlags |= ConnectionToServer; }
   void setNetworkConnection(bool network);
   void setNetAddress(const NetAddress* address);
   const NetAddress* getNetAddress() const { return &mPeerAddress; }
   void setConnectSequence(U32 sequence) { mConnectSequence = sequence; }
   U32 getConnectSequence() const { return mConnectSequence; }
   void setClassGroup(U32 group) { mClassGroup = group; }
   U32 getClassGroup() const { return mClassGroup; }
   bool isEstablishedLive() const { return mLive; }
   /// Connects to a connection of the same class in this process; "" or the reason it failed.
   const char* connectLocal();
   /// Starts the handshake with a server at that address (through GNet).
   void connect(const NetAddress* address);
   /// Tells the peer that this connection ends (through GNet).
   void sendDisconnectPacket(const char* reason);

   // Handshake state, kept by the net interface.
   U32 mHandshakeState = 0;
   U32 mHandshakeSends = 0;
   U32 mHandshakeSentAt = 0;
   U32 mChallengeDigest[4] = {};

   F32 getRoundTripTime() const { return mAvgRoundTrip; }
   F32 getPacketLoss() const { return mLossRatio; }
   U32 getAgreedPeriod() const { return mAgreedPeriod; }
   U32 getAgreedSize() const { return mAgreedSize; }

   /// The established network connection of that address, or null.
   static NetConnection* lookup(const NetAddress* address);
   static NetConnection* getConnectionList() { return smConnectionList; }
   NetConnection* getNext() const { return mListNext; }

   /// Formats into the one error buffer that packet readers share; the first error of a packet wins.
   static void setLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));
   static const char* getLastError() { return smErrorBuffer; }
   static void clearLastError() { smErrorBuffer[0] = 0; }

   // The rate preferences (console variables), clamped by checkMaxRate.
   static S32 smPacketRateToServer;
   static S32 smPacketRateToClient;
   static S32 smPacketSize;
   static S32 smBytesSent;

private:
   void unlinkFromAddressHash();
   void readRateBlock(BitStream* stream);
   void writeRateBlock(BitStream* stream, PacketNotify* notify);
   void insertWaiting(EventQueueEntry* entry, EventQueueEntry** searchFrom);

   NetConnection* mListNext = nullptr;     ///< established connections
   NetConnection* mListPrev = nullptr;
   U32 mRoleFlags = 0;
   U32 mClassGroup = AbstractClassRep::NetClassGroupGame;
   U32 mLastSendTime = 0;
   F32 mAvgRoundTrip = 0;                  ///< ms, running average
   F32 mLossRatio = 0;                     ///< share of data packets lost, running average
   S32 mFakeDelayMs = 0;
   F32 mFakeLossRatio = 0;
   U32 mPeerVersion = 0;
   U32 mSendLateness = 0;                  ///< ms carried between sends, at most MaxSendLateness
   U32 mConnectSequence = 0;
   bool mLive = false;
   U32 mAgreedPeriod = DefaultPeriod;
   U32 mAgreedSize = DefaultSize;
   bool mAgreedDirty = false;              ///< the agreed rate must travel to the peer
   U32 mLimitPeriod = DefaultPeriod;       ///< the smallest period this side accepts
   U32 mLimitSize = DefaultSize;           ///< the largest packet this side accepts
   bool mLimitDirty = false;               ///< the limits must travel to the peer
   SimObjectPtr<NetConnection> mLocalPeer;
   NetAddress mPeerAddress = {};
   U32 mUnansweredPings = 0;
   U32 mLastHeardTime = 0;
   NetConnection* mAddressHashNext = nullptr;
   bool mInAddressHash = false;

   PacketNotify* mNotifyQueueHead = nullptr;   ///< sent packets not yet settled, oldest first
   PacketNotify* mNotifyQueueTail = nullptr;

   EventQueueEntry* mOrderedSendHead = nullptr;   ///< ordered events to send, by sequence
   EventQueueEntry* mOrderedSendTail = nullptr;
   EventQueueEntry* mUnorderedSendHead = nullptr; ///< guaranteed and unguaranteed events to send
   EventQueueEntry* mUnorderedSendTail = nullptr;
   EventQueueEntry* mWaitingQueue = nullptr;      ///< received ordered events awaiting predecessors
   EventQueueEntry* mUnackedQueue = nullptr;      ///< delivered ordered events awaiting predecessors
   bool mEventsEnabled = true;
   S32 mSendEventCounter = 0;                     ///< sequence of the next ordered event posted
   S32 mRecvEventCounter = 0;                     ///< sequence of the next ordered event to process
   S32 mAckedEventSeq = -1;                       ///< every ordered event up to here is delivered

   static NetConnection* smConnectionList;
   static NetConnection* smAddressHash[AddressHashSize];
   static char smErrorBuffer[ErrorBufferSize];
};
