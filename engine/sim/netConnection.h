// One end of a game connection: send timing and rate negotiation, packet bookkeeping, the event queues.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "console/objects/simSet.h"
#include "platform/event.h"
#include "sim/connectionProtocol.h"
#include "sim/netEvent.h"
#include "sim/netObject.h"

struct GhostRef;
class ConnectionStringTable;
class Stream;
class NetStringHandle;
struct NetFileTransfer;

/// One object's ghost on one connection (server side).
struct GhostInfo
{
   enum Flags
   {
      InScope = BIT(1), ///< found in scope by the current scope query
      ScopeAlways = BIT(2),
      NotYetGhosted = BIT(3),    ///< the next send creates it on the client
      Ghosting = BIT(4),         ///< its creation is in flight
      KillGhost = BIT(5),        ///< must be deleted on the client
      KillingGhost = BIT(6),     ///< its kill is in flight
      NotAvailable = BIT(7),     ///< sent as a ghost-always object, until the client is ready
      ScopeLocalAlways = BIT(8), ///< kept in scope on this connection by script
   };

   /// No record: the end of a hash chain.
   static constexpr U16 NoRecord = 0xFFFF;

   // Half a cache line: the passes of every tick (handing out changes, scoping, the send pass)
   // touch every record of every client, so with many clients their time goes to loading records.
   // The connection keeping the record is beside it in the object's list, its place in that list
   // in the connection's array by record, and its urgency only in the sort.
   NetObject* target;
   GhostRef* inFlight; ///< newest update of this ghost still in flight
   U32 pendingMask;    ///< state bits the client still lacks
   U32 waitCount;      ///< packets since its last update
   U16 ghostFlags;
   U16 ghostNumber; ///< the ghost index, fixed per record
   U16 slot;        ///< position in the slot array
   U16 nextHashed;  ///< the next record of the connection's hash bucket, or NoRecord
};
static_assert(sizeof(GhostInfo) == 32, "two ghost records a cache line");

/// One ghost's share of one packet.
struct GhostRef
{
   U32 mask;  ///< state bits this packet carried
   U32 flags; ///< 0, Ghosting or KillingGhost
   GhostInfo* ghost;
   GhostRef* nextRef;  ///< the packet's next reference
   GhostRef* olderRef; ///< the same ghost's older reference still in flight
};

/// A connection packet's record while its fate is unknown.
struct PacketNotify
{
   bool rateChanged = false;    ///< it carried the agreed rate
   bool maxRateChanged = false; ///< it carried this side's limits
   U32 sendTime = 0;
   EventQueueEntry* eventList = nullptr;
   GhostRef* ghostList = nullptr;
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
      ConnectionToServer = BIT(0),    ///< this side initiated the connection
      LocalClientConnection = BIT(2), ///< the server end of a local connection
      NetworkConnection = BIT(3),     ///< has a real peer address
   };

   enum
   {
      DefaultPeriod = 102,
      DefaultSize = 200,
      MaxUnansweredPings = 15,
      PingTimeoutMs = 4500,
      DefaultJoinTimeoutMs = 10000,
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

   //--- demo recording and playback ---------------------------------------------------------------
   enum DemoBlock
   {
      BlockTypePacket = 0,     ///< a received datagram, whole
      BlockTypeSendPacket = 1, ///< a send tick, no data
      MaxBlockType = 15,
      MaxBlockSize = 4095,
      MaxDemoHeaderSize = 16 * 1024 * 1024,
   };
   bool startDemoRecord(const char* fileName);
   /// Records one block; a block that the format cannot hold ends the recording with an error.
   void recordBlock(U32 type, U32 size, const void* data);
   void stopRecording();
   bool isRecording() const { return mRecordStream != nullptr; }
   /// False with the reason in getDemoFailure() when the file is no demo this connection can play.
   bool replayDemoRecord(const char* fileName);
   /// Why the last replayDemoRecord refused its file, or why its playback ended before the file's
   /// end, as a clause ("it ends inside its start block"); empty for a demo played whole.
   const char* getDemoFailure() const { return mDemoFailure; }
   /// A demo header is written into a growing stream: room for the next part of it.
   static void makeDemoHeaderRoom(BitStream* stream);
   bool isPlayingBack() const { return mPlaybackStream != nullptr; }
   /// Plays the current block and reads the next header; false (and the connection deleted) at the
   /// end, which a cut or an error of the played connection brings on with getDemoFailure() set.
   bool processNextBlock();
   virtual void handleRecordedBlock(U32 type, U32 size, void* data);
   virtual void demoPlaybackComplete() {}
   void writeDemoHeader(Stream* stream) override;
   bool readDemoHeader(Stream* stream) override;
   void processRawPacket(BitStream* stream) override;
   void eventWriteDemoState(BitStream* stream);
   bool eventReadDemoState(BitStream* stream);
   void ghostWriteDemoState(BitStream* stream);
   /// The client's paths (see PathManager::dumpState).
   void pathWriteDemoState(BitStream* stream);
   bool pathReadDemoState(BitStream* stream);
   bool ghostReadDemoState(BitStream* stream);
   /// Keeps the first reason a demo's reading gives for refusing it.
   void setDemoFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
   void setPeerVersion(U32 version) { mPeerVersion = version; }
   U32 getPeerVersion() const { return mPeerVersion; }

   //--- sending ------------------------------------------------------------------------------------
   /// Sends a data packet when the period has passed (or when forced) and the window has room.
   void checkPacketSend(bool force);
   /// Clamps the rate preferences and takes this side's limits from them.
   void checkMaxRate();
   /// True when the peer has been silent too long and the pings went unanswered, or, for a client
   /// that has not joined yet, when it has been silent for the join time-out.
   bool checkTimeout(U32 now);
   /// Server end: the client has acknowledged its first ghost-always objects, so it is in the game
   /// (a silent client is given the pings from then on).
   bool hasJoined() const { return mJoined; }
   void setSimulatedNetParams(F32 packetLoss, S32 delayMs);

   //--- events -------------------------------------------------------------------------------------
   /// False (and the event released) while events are disabled.
   /// False (the event released) when events are off or too many wait unacknowledged; the latter
   /// marks the connection for dropping (hasEventOverflow).
   bool postNetEvent(NetEvent* event);
   bool hasEventOverflow() const { return mEventOverflow; }
   /// Ordered events posted and not yet acknowledged.
   U32 getUnackedEventCount() const { return U32(mSendEventCounter - mAckedEventSeq - 1); }
   void setSendingEvents(bool sending) { mEventsEnabled = sending; }
   void eventWritePacket(BitStream* stream, PacketNotify* notify);
   void eventReadPacket(BitStream* stream);
   /// Whether an event of that class may arrive at this end: its declared direction ends here.
   bool acceptsEventFrom(const AbstractClassRep* rep) const;
   void eventPacketReceived(PacketNotify* notify);
   void eventPacketDropped(PacketNotify* notify);
   /// Releases every queued event.
   void eventClearAll();

   //--- ghosting -----------------------------------------------------------------------------------
   enum
   {
      MaxGhostCount = 4096,
      GhostIdBitSize = 12,
      GhostIndexWidthBits = 4,
      MinGhostIndexWidth = 3,
   };
   /// Connection messages (ConnectionMessageEvent).
   enum GhostMessage
   {
      GhostAlwaysDone = 0,
      ReadyForNormalGhosts = 1,
      EndGhosting = 2,
      GhostAlwaysStarting = 3,
      SendNextDownloadRequest = 4,
      FileDownloadSizeMessage = 5,
   };

   /// Server: keep ghost records for this client.
   void enableGhostSending();
   /// Client: keep a table of received ghosts.
   void enableGhostReceiving();
   bool doesGhostFrom() const { return mClientGhosts != nullptr; }
   bool doesGhostTo() const { return mGhostSending; }
   bool isGhostingActive() const { return mGhostingActive; }
   void setScopeObject(NetObject* object) { mScopeSource = object; }
   NetObject* getScopeObject() const { return mScopeSource.get(); }

   void activateGhosting();
   void resetGhosting();
   void clearGhostInfo();
   void objectInScope(NetObject* object);
   void keepObjectInScope(NetObject* object);
   void clearScopeToClient(NetObject* object);
   void detachObject(GhostInfo* info);
   /// The index of the object's live ghost on this connection, -1 when none.
   S32 getGhostIndex(NetObject* object);
   /// Server: the update bits of the object's ghost that packets still in flight carry.
   U32 getGhostBitsInFlight(const NetObject* object);
   /// The client ghost of that index, or null.
   NetObject* resolveGhost(S32 index);
   /// The server object of that record, or null.
   NetObject* resolveObjectFromGhostIndex(S32 index);
   U32 getLiveGhostCount() const { return mLiveGhostCount; }
   /// Server ghost records in use.
   U32 getGhostRecordCount() const { return mUsedCount; }
   /// Server ghost records allocated so far (they grow with the ghosts in scope).
   U32 getGhostRecordCapacity() const { return U32(mGhostSlots.size()); }
   U32 getGhostEpoch() const { return mGhostEpoch; }

   void ghostWritePacket(BitStream* stream, PacketNotify* notify);
   void ghostReadPacket(BitStream* stream);
   void ghostPacketReceived(PacketNotify* notify);
   void ghostPacketDropped(PacketNotify* notify);

   virtual void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount);
   /// Loading of the ghost-always objects goes on once the files they lacked were fetched.
   virtual void onFileDownloadsDone();
   void sendConnectionMessage(U32 message, U32 sequence = 0, U32 ghostCount = 0);
   /// A ghost-always object received, to be registered in order once the earlier ones are.
   void queueGhostAlwaysObject(NetObject* object, S32 index);
   void loadNextGhostAlwaysObject(bool hadNewFiles);
   /// After an object failed to load: asks for the files it lacked (true) or restores the reason
   /// the first attempt failed when a download pass brought nothing.
   bool requestMissingFiles(bool hadNewFiles);
   /// Set while the client loads a received datablock or ghost-always object and a download of
   /// what it lacks may follow: loaders then fail on a missing file (a shape's texture, a sound)
   /// instead of going on without it, so that the file is asked for.
   static bool requireFilesFlag;
   /// How many missing files were logged so far: taken before a loader looks for its files.
   static U32 missingFilesMark();
   /// Whether a file looked for since `mark` was missing while requireFilesFlag is set: the loader
   /// then fails, so that the file is asked for and the load is tried again once it has arrived.
   static bool lacksFilesSince(U32 mark);
   /// How many loads went on without a file they found nowhere while missing files were logged.
   static U32 loadsWithoutFilesMark();
   /// Whether a load since `mark` went on without a file that can still be asked for (a texture no
   /// loader fails on): the load counts as failed, so that its files are asked for and it is tried
   /// again once they have arrived.
   static bool wentWithoutFilesSince(U32 mark);
   /// Gives a ghost received outside a ghost section its index.
   static void setGhostIndexOf(NetObject* object, S32 index);

   //--- tagged strings (netStringTable.cpp) --------------------------------------------------------
   /// Gives the connection its map of tagged strings; it cannot be taken away again.
   void setTranslatesStrings(bool translates);
   ConnectionStringTable* getStringTable() const { return mStringTable; }
   void packNetStringHandle(BitStream* stream, const NetStringHandle& handle);
   NetStringHandle unpackNetStringHandle(BitStream* stream);
   /// Maps a tagged text ("\x01" id) now, so that the peer learns it before anything using it.
   void announceTaggedString(const char* text);
   void stringTableWriteDemoState(BitStream* stream);
   bool stringTableReadDemoState(BitStream* stream);

   //--- file download (netDownload.cpp) ------------------------------------------------------------
   /// Client: a file to fetch from the server at the next request.
   void addMissingFile(const char* path);
   U32 getMissingFileCount() const;
   /// Client: asks for the next missing files, or reports that none is left.
   void sendNextFileDownloadRequest();
   /// Server: starts sending a file; false when it is not sent.
   bool beginUpload(const char* path);
   void queueNextChunk();
   /// Client: the announced size of the file about to arrive.
   void setDownloadSize(U32 size);
   void storeChunk(const U8* data, U32 count);
   /// Client: while files are coming, ends the connection (connectionError) with a sentence naming
   /// the file when no chunk has arrived for "pref::Net::DownloadStallTimeout" ms, or when fewer than
   /// "pref::Net::DownloadMinRate" bytes a second arrived over the last
   /// NetDownload::RateWindowSeconds whole seconds of the download that a file was on its way
   /// (announced, not yet whole); true then. Tells the script the rate of the last 5 such seconds once
   /// a new one has begun, and the rate over the window's seconds so far, by which the least rate is
   /// judged (onFileDownloadRate(path, bytesPerSecond, minRate, windowBytesPerSecond)).
   bool checkDownloadStall(U32 now);
   /// Client: files saved since the count was last cleared.
   U32 getFilesDownloaded() const;
   void clearFilesDownloaded();
   /// Ends the connection and tells the peer why; the default treats it as a connection error.
   virtual void dropWithReason(const char* reason) { connectionError(reason); }

private:
   /// Server: the stream of a file that may be sent, or null with why not.
   Stream* openUpload(const char* path, const char** refusal, bool* notFound);
   void startUpload(Stream* stream);
   /// Server: the file being sent could not be read on (changed on disk): sends it again from the
   /// new file, a few times, else disconnects the client with the reason.
   void restartUpload();

public:
   /// Server: sends the changed file again once it has stayed the same between two looks (called
   /// again SettleMs later until then).
   void sendSettledUpload();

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
   /// Server: the connection has been sent the mission's paths and is kept up to date with them.
   bool getMissionPathsSent() const { return mMissionPathsSent; }
   void setMissionPathsSent(bool sent) { mMissionPathsSent = sent; }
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
   /// "pref::Net::MaxConnections": network connections a server keeps at once.
   static S32 smMaxConnections;
   /// "pref::Net::MaxConnectionsPerAddress": of them, from one IP address (any port).
   static S32 smMaxConnectionsPerAddress;
   /// "pref::Net::MaxUnackedEvents": ordered events posted to one connection and not yet
   /// acknowledged; a peer that lets more pile up is dropped instead of growing without end.
   static S32 smMaxUnackedEvents;
   /// "pref::Net::JoinTimeout": ms of silence after which a server drops a client that has not
   /// joined yet, so that connections that never enter the game cannot hold its places; 0 or less
   /// leaves such clients the pings too.
   static S32 smJoinTimeout;
   /// "pref::Net::DownloadStallTimeout": ms without a new chunk after which a client ends its join
   /// (a server that stops sending a file would hold it in loading for ever); 0 or less never.
   static S32 smDownloadStallTimeout;
   /// "pref::Net::DownloadMinRate": bytes a second a download keeps over its last
   /// NetDownload::RateWindowSeconds (a server that drips a file slower would hold the join for
   /// ever, each drop within the stall limit); 0 or less never ends it.
   static S32 smDownloadMinRate;
   static S32 smBytesSent;
   /// Ghost records read ("Stats::netGhostUpdates").
   static S32 smGhostUpdates;

private:
   friend class NetObject;
   /// Exchanges a record's slot with the record at `slot`.
   void swapGhostSlots(GhostInfo* info, U32 slot);
   void ghostPushNonZero(GhostInfo* info);
   void ghostPushToZero(GhostInfo* info);
   void ghostPushZeroToFree(GhostInfo* info);
   void ghostPushFreeToZero(GhostInfo* info);
   void freeGhostInfo(GhostInfo* info);
   /// The ghost index a record made for slot position `slot` carries in the current epoch.
   U32 ghostIndexOfSlot(U32 slot) const;
   /// Makes the next chunk of free records; false when all MaxGhostCount exist.
   bool growGhostRecords();
   U16* ghostBucket(const NetObject* object);
   U16 ghostRecordId(const GhostInfo* info) const { return U16(info - mGhostRecords.get()); }
   /// Connections that have made ghost records.
   static std::vector<NetConnection*> smGhostSenders;
   /// Hands the latest hand-out's bits to this connection's records, walking them in memory order;
   /// records whose mask was empty enter the update range in the dirty list's order.
   void takeDirtyMasks();
   /// Many changes are left for each connection to take when it next reads or moves its records,
   /// its send pass mostly, which then finds them in the cache: handed to every connection at once,
   /// each client's records were read from memory twice a tick. A take moves records between the
   /// ranges, so whatever walks the slot array takes before its walk, never inside it.
   static U64 smHandOut;  ///< the latest hand-out of many changes
   U64 mTakenHandOut = 0; ///< the latest hand-out this connection's records got
   void takeHandOut()
   {
      if (mTakenHandOut != smHandOut)
         takeDirtyMasks();
   }
   /// The record of the object on this connection, or null.
   GhostInfo* findGhostInfo(const NetObject* object);
   /// objectInScope for an object without a record: a new one. Apart, so that the scope walks'
   /// calls for objects already in scope, nearly all, stay short.
   [[gnu::noinline]] void addGhostRecord(NetObject* object);
   /// Doubles the hash (up to MaxGhostCount buckets) once it holds more records than buckets.
   void growGhostHash();
   void deleteClientGhosts();
   /// A new record at the tail of the unsettled packets.
   PacketNotify* pushNotify();
   void unlinkFromAddressHash();
   void readRateBlock(BitStream* stream);
   void writeRateBlock(BitStream* stream, PacketNotify* notify);
   void insertWaiting(EventQueueEntry* entry, EventQueueEntry** searchFrom);

   NetConnection* mListNext = nullptr; ///< established connections
   NetConnection* mListPrev = nullptr;
   U32 mRoleFlags = 0;
   bool mMissionPathsSent = false;
   U32 mClassGroup = AbstractClassRep::NetClassGroupGame;
   U32 mLastSendTime = 0;
   F32 mAvgRoundTrip = 0; ///< ms, running average
   F32 mLossRatio = 0;    ///< only a demo header sets it
   S32 mFakeDelayMs = 0;
   F32 mFakeLossRatio = 0;
   U32 mPeerVersion = 0;
   U32 mSendLateness = 0; ///< ms carried between sends, at most MaxSendLateness
   U32 mConnectSequence = 0;
   bool mLive = false;
   U32 mAgreedPeriod = DefaultPeriod;
   U32 mAgreedSize = DefaultSize;
   bool mAgreedDirty = false;        ///< the agreed rate must travel to the peer
   U32 mLimitPeriod = DefaultPeriod; ///< the smallest period this side accepts
   U32 mLimitSize = DefaultSize;     ///< the largest packet this side accepts
   bool mLimitDirty = false;         ///< the limits must travel to the peer
   SimObjectPtr<NetConnection> mLocalPeer;
   NetAddress mPeerAddress = {};
   U32 mUnansweredPings = 0;
   U32 mLastHeardTime = 0;    ///< last packet from the peer, or last ping sent
   U32 mLastReceivedTime = 0; ///< last packet from the peer (or the connection's start)
   bool mJoined = false;      ///< server end: the client has been in the game (see hasJoined)
   NetConnection* mAddressHashNext = nullptr;
   bool mInAddressHash = false;

   PacketNotify* mNotifyQueueHead = nullptr; ///< sent packets not yet settled, oldest first
   PacketNotify* mNotifyQueueTail = nullptr;

   EventQueueEntry* mOrderedSendHead = nullptr; ///< ordered events to send, by sequence
   EventQueueEntry* mOrderedSendTail = nullptr;
   EventQueueEntry* mUnorderedSendHead = nullptr; ///< guaranteed and unguaranteed events to send
   EventQueueEntry* mUnorderedSendTail = nullptr;
   EventQueueEntry* mWaitingQueue = nullptr; ///< received ordered events awaiting predecessors
   EventQueueEntry* mUnackedQueue = nullptr; ///< delivered ordered events awaiting predecessors
   bool mEventsEnabled = true;
   bool mEventOverflow = false; ///< an event was refused: too many waited unacknowledged
   S32 mSendEventCounter = 0;   ///< sequence of the next ordered event posted
   S32 mRecvEventCounter = 0;   ///< sequence of the next ordered event to process
   S32 mAckedEventSeq = -1;     ///< every ordered event up to here is delivered

   // Server ghosting. The slot array keeps three ranges: [0, mUpdateCount) records with something
   // to send, [mUpdateCount, mUsedCount) records in use with nothing to send, the rest free.
   // Records move between ranges by swapping with the record at a boundary. Records are made in
   // chunks as ghosts come into scope, so an idle or hostile client costs little: a record made for
   // slot position p carries ghostIndexOfSlot(p), which keeps every index unique.
   bool mGhostSending = false;
   /// Ghost references are made in blocks and kept for the next packets when their packet is
   /// settled: each update sent took one from the heap, and a chain of spare ones through nextRef
   /// made each take wait for the memory of the one before.
   std::vector<std::unique_ptr<GhostRef[]>> mGhostRefBlocks;
   std::vector<GhostRef*> mSpareGhostRefs;
   GhostRef* takeGhostRef();
   void giveGhostRef(GhostRef* ref);
   /// Room for every record, made on the first object in scope and filled a chunk at a time: records
   /// never move, and a record's id is its place here.
   std::unique_ptr<GhostInfo[]> mGhostRecords;
   std::vector<U32> mGhostObjectRef; ///< by record id: its place among its object's records
   std::vector<GhostInfo*> mGhostSlots;
   std::vector<U16> mGhostHash; ///< record ids in use by object id, a power-of-two bucket count
   /// The send pass's sort: each record of the update range beside its urgency, so comparing two
   /// records does not load them. Shared by the connections, whose passes run one after another, so
   /// that it stays in the cache.
   static std::vector<std::pair<F32, GhostInfo*>> smGhostOrder;
   static std::vector<std::pair<U32, GhostInfo*>>
      smGhostEntering;        ///< takeDirtyMasks: records entering the update range
   U32 mGhostAlwaysCount = 0; ///< ghost-always objects of the current epoch
   U32 mUpdateCount = 0;
   U32 mUsedCount = 0;
   bool mGhostingActive = false; ///< ghost sections carry updates
   bool mScopingActive = false;  ///< objects may be put in scope
   U32 mGhostEpoch = 0;
   SimObjectPtr<NetObject> mScopeSource;

   // Demo recording and playback.
   Stream* mRecordStream = nullptr;
   Stream* mPlaybackStream = nullptr;
   U32 mPendingBlockType = 0;
   U32 mPendingBlockSize = 0;
   char mDemoFailure[256] = {};

   ConnectionStringTable* mStringTable = nullptr; ///< null: strings travel as text
   NetFileTransfer* mTransfer = nullptr;          ///< download or upload state, made on first use

   // Client ghosting.
   NetObject** mClientGhosts = nullptr; ///< by ghost index
   U32 mLiveGhostCount = 0;
   std::vector<std::pair<NetObject*, S32>> mPendingAlwaysQueue; ///< null object: end of the phase
   char mSavedLoadError[ErrorBufferSize] = {};                  ///< why the object waiting for files failed

   static NetConnection* smConnectionList;
   static NetConnection* smAddressHash[AddressHashSize];
   static char smErrorBuffer[ErrorBufferSize];
};
