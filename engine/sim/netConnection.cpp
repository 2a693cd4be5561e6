// Net connections: send scheduling, rate negotiation, packet records, keep-alive, local pairs, script methods.
//
// Body of every data packet, after the protocol header:
//
//   bits  field
//   1     agreed rate follows
//   10    agreed period, ms (1024 travels as 0)
//   10    agreed packet size, bytes
//   1     this side's limits follow
//   10    smallest period accepted, ms (1024 travels as 0)
//   10    largest packet size accepted, bytes
//   ...   the event section (netConnectionEvents.cpp), then the ghost section
#include "sim/netConnection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/objects/simEvents.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "math/mRandomGenerator.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netDownload.h"
#include "sim/netInterface.h"
#include "sim/pathManager.h"
#include "sim/netStringTable.h"

// Runs one end of a connection from setup to teardown. An established connection joins the global
// list and, if it is a network one, the address hash that lookup searches. checkPacketSend paces
// outgoing data packets and queues one PacketNotify for each; handleNotify later takes these
// records off in send order and tells the event and ghost code whether the packet arrived.
// Incoming bodies go through handlePacket, which must read the rate block, events and ghosts in
// the order the sending side wrote them. Two ends in one process can be joined by connectLocal,
// and sendPacket then hands packets straight to the peer.
IMPLEMENT_CONOBJECT(NetConnection);

NetConnection* NetConnection::smConnectionList = nullptr;
std::vector<std::pair<F32, GhostInfo*>> NetConnection::smGhostOrder;
std::vector<std::pair<U32, GhostInfo*>> NetConnection::smGhostEntering;
std::vector<NetConnection*> NetConnection::smGhostSenders;
U64 NetConnection::smHandOut = 0;
NetConnection* NetConnection::smAddressHash[AddressHashSize] = {};
// One buffer serves all connections. An empty string means no error, so handlePacket clears it
// before reading a body and tests its first character afterwards.
char NetConnection::smErrorBuffer[ErrorBufferSize] = {};
S32 NetConnection::smPacketRateToServer = 32;
S32 NetConnection::smPacketRateToClient = 10;
S32 NetConnection::smMaxConnections = 64;
S32 NetConnection::smMaxConnectionsPerAddress = 8;
S32 NetConnection::smJoinTimeout = NetConnection::DefaultJoinTimeoutMs;
S32 NetConnection::smDownloadStallTimeout = NetDownload::DefaultStallTimeoutMs;
S32 NetConnection::smDownloadMinRate = NetDownload::DefaultMinRate;
S32 NetConnection::smMaxUnackedEvents = 4096;
S32 NetConnection::smPacketSize = 200;
S32 NetConnection::smBytesSent = 0;
S32 NetConnection::smGhostUpdates = 0;

namespace
{
   // The rate preferences' limits.
   const S32 MinRateToServer = 8, MaxRateToServer = 32;
   const S32 MinRateToClient = 1, MaxRateToClient = 32;
   const S32 MinPacketSize = 100, MaxPacketSize = 450;
   const U32 RateTimeBase = 1024;
   // The shortest period a rate can give: 1024 / 32 = 32 ms. readPeriod raises anything shorter to
   // this.
   const U32 MinPeriod = RateTimeBase / MaxRateToClient;

   S32 clampS32(S32 v, S32 lo, S32 hi)
   {
      return v < lo ? lo : v > hi ? hi : v;
   }

   /// A period of 1024 ms does not fit its 10 bits and travels as 0.
   U32 readPeriod(BitStream* stream)
   {
      // Ten bits hold 0 to 1023, so a received 0 becomes 1024 ms, while a received 10 is raised to
      // 32 ms.
      U32 period = stream->readInt(NetConnection::RateBits);
      if (period == 0)
         period = RateTimeBase;
      return period < MinPeriod ? MinPeriod : period;
   }

   U32 readSize(BitStream* stream)
   {
      // Forces whatever the ten bits hold into 100 to 450 bytes: 0 becomes 100 and 1023 becomes
      // 450.
      return U32(clampS32(S32(stream->readInt(NetConnection::RateBits)), MinPacketSize, MaxPacketSize));
   }

   U32 addressBucket(const NetAddress* address)
   {
      const U32 word = U32(address->netNum[0]) | U32(address->netNum[1]) << 8 | U32(address->netNum[2]) << 16 |
                       U32(address->netNum[3]) << 24;
      return word % NetConnection::AddressHashSize;
   }

   /// A packet held back by the simulated delay, sent when the sim reaches its time.
   class NetDelayEvent : public SimEvent
   {
   public:
      // The bytes are copied because the packet stream is shared and will be reused before the
      // delay has passed. The size must not exceed MaxPacketDataSize.
      NetDelayEvent(const U8* data, U32 size) : mSize(size) { memcpy(mData, data, size); }

      void process(SimObject* object) override
      {
         NetConnection* conn = dynamic_cast<NetConnection*>(object);
         if (!conn)
            return;
         BitStream stream(mData, sizeof(mData));
         // sendPacket takes the byte count from the stream's position, so the position is moved to
         // the end of the stored bytes, counted in bits. Left at the start, the packet would go
         // out empty.
         stream.setCurPos(mSize * 8);
         conn->sendPacket(&stream);
      }

   private:
      U8 mData[BitStream::MaxPacketDataSize];
      U32 mSize;
   };
}

NetConnection::NetConnection()
{
   mLastHeardTime = Platform::getVirtualMilliseconds();
   // Clamps the rate preferences and takes this connection's first limits from them, so no packet
   // is built before they are set.
   checkMaxRate();
}

NetConnection::~NetConnection()
{
   // lookup follows raw pointers through the chain, so the connection has to leave it before its
   // memory goes.
   unlinkFromAddressHash();
   // smGhostSenders is shared between connections and holds raw pointers; an entry left behind
   // would dangle.
   if (mGhostRecords)
      std::erase(smGhostSenders, this);
   delete[] mClientGhosts;
   delete mStringTable;
   delete mTransfer;
   // The next server may run other versions of the files this one sent again.
   if (isConnectionToServer() && gResourceManager)
      gResourceManager->forgetFetchedAgain();
   stopRecording();
   if (mPlaybackStream)
      gResourceManager->closeStream(mPlaybackStream);
   // onRemove empties these queues. An object that was registered therefore has to pass through
   // onRemove before it is deleted.
   AssertFatal(!mNotifyQueueHead && !mOrderedSendHead && !mUnorderedSendHead && !mWaitingQueue && !mUnackedQueue,
               "connection destroyed without being removed");
}

void NetConnection::registerClassGlobals()
{
   Con::addVariable("pref::Net::PacketRateToServer", TypeS32, &smPacketRateToServer);
   Con::addVariable("pref::Net::PacketRateToClient", TypeS32, &smPacketRateToClient);
   Con::addVariable("pref::Net::PacketSize", TypeS32, &smPacketSize);
   Con::addVariable("pref::Net::MaxConnections", TypeS32, &smMaxConnections);
   Con::addVariable("pref::Net::MaxConnectionsPerAddress", TypeS32, &smMaxConnectionsPerAddress);
   Con::addVariable("pref::Net::MaxUnackedEvents", TypeS32, &smMaxUnackedEvents);
   Con::addVariable("pref::Net::JoinTimeout", TypeS32, &smJoinTimeout);
   Con::addVariable("pref::Net::DownloadStallTimeout", TypeS32, &smDownloadStallTimeout);
   Con::addVariable("pref::Net::DownloadMinRate", TypeS32, &smDownloadMinRate);
   Con::addVariable("Stats::netBitsSent", TypeS32, &smBytesSent);
   Con::addVariable("Stats::netBitsReceived", TypeS32, &ConnectionProtocol::smBytesReceived);
   Con::addVariable("Stats::netGhostUpdates", TypeS32, &smGhostUpdates);
}

bool NetConnection::onAdd()
{
   return Parent::onAdd();
}

void NetConnection::onRemove()
{
   if (GNet)
      GNet->removePendingConnection(this);
   // mLive is set only by setEstablished, so a connection that never got that far has no list
   // links to undo.
   if (mLive)
   {
      if (mListPrev)
         mListPrev->mListNext = mListNext;
      else if (smConnectionList == this)
         smConnectionList = mListNext;
      if (mListNext)
         mListNext->mListPrev = mListPrev;
      mListNext = mListPrev = nullptr;
   }
   for (auto& pending : mPendingAlwaysQueue)
      if (pending.first)
         delete pending.first;
   mPendingAlwaysQueue.clear();
   // Packets still in flight are settled as lost, which hands what they carried back through
   // packetDropped. This has to come before the ghost and event state is cleared, because the drop
   // handlers still work on that state and may put things back into it.
   while (mNotifyQueueHead)
      handleNotify(false);
   clearGhostInfo();
   eventClearAll();
   Parent::onRemove();
}

//--- identity ----------------------------------------------------------------------------------------

void NetConnection::setNetworkConnection(bool network)
{
   if (network)
      mRoleFlags |= NetworkConnection;
   else
      mRoleFlags &= ~U32(NetworkConnection);
}

void NetConnection::setNetAddress(const NetAddress* address)
{
   mPeerAddress = *address;
}

void NetConnection::setEstablished()
{
   // A second call would link the object into the list and its hash chain twice and corrupt both.
   AssertFatal(!mLive, "connection established twice");
   mLive = true;
   // Restarts the silence that checkTimeout measures for the join timeout, so time spent
   // connecting does not count towards it.
   mLastReceivedTime = Platform::getVirtualMilliseconds();
   mListNext = smConnectionList;
   mListPrev = nullptr;
   if (smConnectionList)
      smConnectionList->mListPrev = this;
   smConnectionList = this;

   // Local connections have no peer address to be found by, so only network connections enter the
   // hash. The role flag and the address must both be set before this point.
   if (isNetworkConnection())
   {
      NetConnection** bucket = &smAddressHash[addressBucket(&mPeerAddress)];
      mAddressHashNext = *bucket;
      *bucket = this;
      mInAddressHash = true;
   }
}

void NetConnection::unlinkFromAddressHash()
{
   if (!mInAddressHash)
      return;
   // The bucket is worked out again from mPeerAddress, so the address must not change while the
   // connection is in the hash; otherwise the wrong chain is searched and the old entry stays.
   // Walking a pointer to the link lets the head and later entries be removed the same way.
   for (NetConnection** walk = &smAddressHash[addressBucket(&mPeerAddress)]; *walk; walk = &(*walk)->mAddressHashNext)
      if (*walk == this)
      {
         *walk = mAddressHashNext;
         break;
      }
   mAddressHashNext = nullptr;
   mInAddressHash = false;
}

NetConnection* NetConnection::lookup(const NetAddress* address)
{
   // One machine's clients share a chain; the port, which sameAddress compares too, tells them
   // apart without the call.
   for (NetConnection* walk = smAddressHash[addressBucket(address)]; walk; walk = walk->mAddressHashNext)
      if (walk->mPeerAddress.port == address->port && Net::sameAddress(walk->mPeerAddress, *address))
         return walk;
   // Null means that no established network connection has this address and port; connections
   // still being set up are not found here.
   return nullptr;
}

void NetConnection::setLastError(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   // Text longer than the buffer is cut off and still terminated.
   vsnprintf(smErrorBuffer, sizeof(smErrorBuffer), format, args);
   va_end(args);
}

//--- rates and sending -------------------------------------------------------------------------------

void NetConnection::checkMaxRate()
{
   // Scripts can set these variables to anything, so they are clamped before use. A rate of 0
   // would otherwise divide by zero, here or in checkPacketSend.
   smPacketRateToServer = clampS32(smPacketRateToServer, MinRateToServer, MaxRateToServer);
   smPacketRateToClient = clampS32(smPacketRateToClient, MinRateToClient, MaxRateToClient);
   smPacketSize = clampS32(smPacketSize, MinPacketSize, MaxPacketSize);

   // Integer division drops the remainder: 10 packets a second gives 1024 / 10 = 102 ms.
   const U32 period = RateTimeBase / U32(smPacketRateToClient);
   const U32 size = U32(smPacketSize);
   if (period != mLimitPeriod || size != mLimitSize)
   {
      mLimitPeriod = period;
      mLimitSize = size;
      // The peer hears of new limits only through the next rate block, so a changed preference
      // takes effect once this method has run on the connection.
      mLimitDirty = true;
   }
}

void NetConnection::setSimulatedNetParams(F32 packetLoss, S32 delayMs)
{
   mFakeLossRatio = packetLoss;
   mFakeDelayMs = delayMs;
}

void NetConnection::writeRateBlock(BitStream* stream, PacketNotify* notify)
{
   // The dirty flag itself is the presence bit. It is cleared on writing, and the packet's record
   // remembers that the values were aboard, so handleNotify can raise the flag again if the packet
   // is lost.
   if (stream->writeFlag(mAgreedDirty))
   {
      stream->writeInt(mAgreedPeriod, RateBits);
      stream->writeInt(mAgreedSize, RateBits);
      mAgreedDirty = false;
      notify->rateChanged = true;
   }
   if (stream->writeFlag(mLimitDirty))
   {
      stream->writeInt(mLimitPeriod, RateBits);
      stream->writeInt(mLimitSize, RateBits);
      mLimitDirty = false;
      notify->maxRateChanged = true;
   }
}

void NetConnection::readRateBlock(BitStream* stream)
{
   // The peer decides the rate from both ends' limits; a decision beyond this side's own limits
   // comes only from a hostile peer, which must not make this side send faster or larger.
   if (stream->readFlag())
   {
      mAgreedPeriod = getMax(readPeriod(stream), mLimitPeriod);
      mAgreedSize = getMin(readSize(stream), mLimitSize);
   }
   if (stream->readFlag())
   {
      // The peer's limits are merged with this side's by taking the longer period and the smaller
      // size. A peer at 64 ms and 300 bytes meeting limits of 102 ms and 200 bytes gives 102 ms
      // and 200 bytes. The result is sent back only if it differs from the rate already agreed, so
      // an unchanged repeat causes no further traffic.
      U32 period = readPeriod(stream);
      U32 size = readSize(stream);
      if (period < mLimitPeriod)
         period = mLimitPeriod;
      if (size > mLimitSize)
         size = mLimitSize;
      if (period != mAgreedPeriod || size != mAgreedSize)
      {
         mAgreedPeriod = period;
         mAgreedSize = size;
         mAgreedDirty = true;
      }
   }
}

void NetConnection::checkPacketSend(bool force)
{
   const U32 now = Platform::getVirtualMilliseconds();
   // Towards a server the local preference sets the pace, 1024 / 32 = 32 ms at the default;
   // towards a client the agreed period does.
   const U32 period = isConnectionToServer() ? RateTimeBase / U32(smPacketRateToServer) : mAgreedPeriod;

   if (!force)
   {
      // Lateness from earlier sends brings the next one forward so the average rate holds. With a
      // period of 102 ms and a last send at 1000, a call at 1110 is 8 ms late; the next packet is
      // then due at 1110 + 102 - 8 = 1204, and sending at that moment brings the lateness back to
      // 0.
      if (now < mLastSendTime + period - mSendLateness)
         return;
      mSendLateness += now - mLastSendTime - period;
      // The cap limits how far a long stall can pull later sends forward; without it, a burst of
      // packets would follow.
      if (mSendLateness > MaxSendLateness)
         mSendLateness = MaxSendLateness;
      if (mRecordStream)
         recordBlock(BlockTypeSendPacket, 0, nullptr);
   }
   // Even a forced send stops here. It must precede the header and the record, since both belong
   // to a packet that really takes a place in the window.
   if (windowFull())
      return;

   BitStream* stream = BitStream::getPacketStream(mAgreedSize);
   buildSendPacketHeader(stream, DataPacket);
   mLastSendTime = now;

   // The record is queued before the body is written, because the rate, event and ghost writers
   // note in it what this packet carries.
   PacketNotify* notify = pushNotify();
   notify->sendTime = now;

   writeRateBlock(stream, notify);
   writePacket(stream, notify);

   // The simulated loss comes after the record is queued, so the protocol sees a packet that was
   // sent and never arrived, and what it carried is recovered as after a real loss.
   if (mFakeLossRatio != 0 && Platform::getRandom() < mFakeLossRatio)
      return;
   if (mFakeDelayMs > 0)
   {
      Sim::postEvent(this, new NetDelayEvent(stream->getBuffer(), stream->getPosition()),
                     Sim::getCurrentTime() + U32(mFakeDelayMs));
      return;
   }
   sendPacket(stream);
}

PacketNotify* NetConnection::pushNotify()
{
   // Records are appended at the tail and settled from the head, so the queue keeps the order in
   // which packets were sent.
   PacketNotify* notify = allocNotify();
   if (mNotifyQueueTail)
      mNotifyQueueTail->nextPacket = notify;
   else
      mNotifyQueueHead = notify;
   mNotifyQueueTail = notify;
   return notify;
}

bool NetConnection::sendPacket(BitStream* stream)
{
   // During playback nothing goes out; the caller is told that the send succeeded.
   if (mPlaybackStream)
      return true;
   smBytesSent = S32(stream->getStreamSize());
   const U32 byteCount = stream->getPosition();
   if (NetConnection* peer = mLocalPeer.get())
   {
      // The peer may build packets of its own in the shared stream while it reads this one.
      U8 copy[BitStream::MaxPacketDataSize];
      memcpy(copy, stream->getBuffer(), byteCount);
      BitStream received(copy, S32(byteCount));
      // The peer handles the packet inside this call, so its handlers run before sendPacket
      // returns.
      peer->processRawPacket(&received);
      return true;
   }
   if (GNet)
      return GNet->sendto(&mPeerAddress, stream->getBuffer(), byteCount);
   return Net::sendto(&mPeerAddress, stream->getBuffer(), S32(byteCount)) == Net::NoError;
}

//--- receiving ---------------------------------------------------------------------------------------

void NetConnection::keepAlive()
{
   mLastHeardTime = Platform::getVirtualMilliseconds();
   // mLastHeardTime is also moved forward by each ping in checkTimeout, whereas mLastReceivedTime
   // changes only on real contact, which the join timeout relies on.
   mLastReceivedTime = mLastHeardTime;
   mUnansweredPings = 0;
}

bool NetConnection::checkTimeout(U32 now)
{
   // Applies to the server's end only: a client that has not joined is dropped after smJoinTimeout
   // ms of silence, without waiting for the pings to run out. A value of 0 or less turns this off.
   if (!isConnectionToServer() && !mJoined && smJoinTimeout > 0 && now - mLastReceivedTime > U32(smJoinTimeout))
      return true;
   if (now - mLastHeardTime <= PingTimeoutMs)
      return false;
   // Each silent PingTimeoutMs costs one ping, and the timeout is reported one interval after the
   // last ping allowed, so a dead peer lasts about (MaxUnansweredPings + 1) * PingTimeoutMs. Any
   // keepAlive starts the count again.
   if (mUnansweredPings >= MaxUnansweredPings)
      return true;
   mLastHeardTime = now;
   mUnansweredPings++;
   sendPingPacket();
   return false;
}

void NetConnection::handleNotify(bool delivered)
{
   PacketNotify* notify = mNotifyQueueHead;
   AssertFatal(notify, "a packet was settled that was never sent");
   mNotifyQueueHead = notify->nextPacket;
   if (!mNotifyQueueHead)
      mNotifyQueueTail = nullptr;

   if (delivered)
   {
      // A running average that gives the newest sample half the weight: an average of 100 ms and a
      // sample of 60 ms give 80 ms.
      mAvgRoundTrip = (F32(Platform::getVirtualMilliseconds() - notify->sendTime) + mAvgRoundTrip) * 0.5f;
      packetReceived(notify);
   }
   else
   {
      // Only the flag is raised again, not the lost numbers, so the next packet carries the values
      // current by then.
      if (notify->rateChanged && !mAgreedDirty)
         mAgreedDirty = true;
      if (notify->maxRateChanged && !mLimitDirty)
         mLimitDirty = true;
      packetDropped(notify);
   }
   // The queue owned the record, and this ends its life; the event and ghost handlers must not
   // keep a pointer to it.
   delete notify;
}

void NetConnection::handlePacket(BitStream* stream)
{
   clearLastError();
   readRateBlock(stream);
   readPacket(stream);
   // A body cut short was read on as zeros past its end: no packet a peer sends.
   if (!stream->isValid() && !smErrorBuffer[0])
      setLastError("Invalid packet.");
   if (smErrorBuffer[0])
      connectionError(smErrorBuffer);
}

void NetConnection::readPacket(BitStream* stream)
{
   eventReadPacket(stream);
   // The ghost section starts where the event section ends, so after a failed event read the
   // position means nothing and the ghosts are not read.
   if (!smErrorBuffer[0])
      ghostReadPacket(stream);
}

void NetConnection::writePacket(BitStream* stream, PacketNotify* notify)
{
   // Events are written first and take their share of the packet before ghosts; readPacket depends
   // on this order.
   eventWritePacket(stream, notify);
   ghostWritePacket(stream, notify);
}

void NetConnection::packetReceived(PacketNotify* notify)
{
   eventPacketReceived(notify);
   ghostPacketReceived(notify);
}

void NetConnection::packetDropped(PacketNotify* notify)
{
   eventPacketDropped(notify);
   ghostPacketDropped(notify);
}

void NetConnection::connect(const NetAddress* address)
{
   mPeerAddress = *address;
   if (GNet)
      GNet->startConnection(this);
}

void NetConnection::sendDisconnectPacket(const char* reason)
{
   if (GNet)
      GNet->sendDisconnectPacket(this, reason);
}

//--- connect requests and local connections ----------------------------------------------------------

namespace
{
   /// The word both ends of a group must share.
   U32 classCheckWord(U32 group)
   {
      // The word follows from the group alone, so readConnectRequest can work out the expected
      // value from its own group.
      return group == AbstractClassRep::NetClassGroupGame ? 0xFFFFFFFFu : 0u;
   }
}

void NetConnection::writeConnectRequest(BitStream* stream)
{
   stream->write(mClassGroup);
   stream->write(classCheckWord(mClassGroup));
}

bool NetConnection::readConnectRequest(BitStream* stream, const char** errorOut)
{
   U32 group = 0, check = 0;
   stream->read(&group);
   stream->read(&check);
   // A request that is too short is refused as well as one with the wrong group or check word.
   if (!stream->isValid() || group != mClassGroup || check != classCheckWord(mClassGroup))
   {
      *errorOut = "CHR_INVALID";
      return false;
   }
   return true;
}

namespace
{
   SimObjectPtr<NetConnection> gLocalClientConnection;
}

const char* NetConnection::connectLocal()
{
   ConsoleObject* created = ConsoleObject::create(getClassName());
   NetConnection* server = dynamic_cast<NetConnection*>(created);
   // The cast gives null for an object of another class, which is why the failure path deletes
   // created and not server.
   if (!server || !server->canRemoteCreate())
   {
      delete created;
      return "Unknown Error";
   }
   if (!server->registerObject())
   {
      // A failed registration may already have marked the object deleted, and it must not be
      // deleted a second time.
      if (!server->isDeleted())
         delete server;
      return "Unknown Error";
   }
   server->mRoleFlags |= LocalClientConnection;
   // No handshake over the network agrees on a sequence here, so both ends simply take 0.
   server->setConnectSequence(0);
   setConnectSequence(0);
   mLocalPeer = server;
   server->mLocalPeer = this;

   const char* error = nullptr;
   BitStream* stream = BitStream::getPacketStream();
   writeConnectRequest(stream);
   // One stream serves as both sides' packet: it is written, rewound and read by the other end,
   // first for the request and then for the accept.
   stream->setPosition(0);
   bool ok = server->readConnectRequest(stream, &error);
   if (ok)
   {
      stream->setPosition(0);
      server->writeConnectAccept(stream);
      stream->setPosition(0);
      ok = readConnectAccept(stream, &error);
   }
   if (!ok)
   {
      // The link is cut before either end is deleted, so this end no longer sends to the server
      // object. Both ends are then deleted, so the caller must not go on using this connection
      // after a non-empty answer.
      mLocalPeer = nullptr;
      server->deleteObject();
      deleteObject();
      return error ? error : "Unknown Error";
   }

   // Both ends run their established hooks before either joins the connection list.
   onConnectionEstablished(true);
   server->onConnectionEstablished(false);
   setEstablished();
   server->setEstablished();
   setEpochSequence(0);
   server->setEpochSequence(0);
   server->assignName("LocalClientConnection");
   gLocalClientConnection = server;
   return "";
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(NetConnection, getAddress, const char*, 2, 2, "Returns the address we're connected to.")
{
   if (object->isLocalConnection())
      return "local";
   char* buffer = Con::getReturnBuffer(Net::MaxAddressText);
   Net::addressToString(object->getNetAddress(), buffer);
   return buffer;
}

ConsoleMethod(NetConnection, transmitPaths, void, 2, 2, "conn.transmitPaths();")
{
   if (gServerPathManager)
      gServerPathManager->transmitPaths(object);
   // The flag is set even when there is no path manager and so nothing was sent.
   object->setMissionPathsSent(true);
}

ConsoleMethod(NetConnection, clearPaths, void, 2, 2, "conn.clearPaths();")
{
   object->setMissionPathsSent(false);
}

ConsoleMethod(NetConnection, setSimulatedNetParams, void, 4, 4, "(float packetLoss, int delay)")
{
   // The loss is a fraction, so 0.1 drops about one data packet in ten; the delay is in
   // milliseconds.
   object->setSimulatedNetParams(F32(Str::toFloat(argv[2])), Str::toInt(argv[3]));
}

ConsoleMethod(NetConnection, getPing, S32, 2, 2, "conn.getPing()")
{
   return S32(object->getRoundTripTime());
}

ConsoleMethod(NetConnection, getPacketLoss, S32, 2, 2, "conn.getPacketLoss()")
{
   // The stored loss is a fraction; scripts get a whole percentage, with the rest cut off: 0.057
   // becomes 5.
   return S32(object->getPacketLoss() * 100.0f);
}

ConsoleMethod(NetConnection, checkMaxRate, void, 2, 2, "conn.checkMaxRate()")
{
   object->checkMaxRate();
}

ConsoleMethod(NetConnection, connect, void, 3, 3,
              "(string remoteAddress) Connects this NC object to the remote address.")
{
   NetAddress address;
   if (!Net::stringToAddress(argv[2], &address))
   {
      Con::errorf("NetConnection::connect: invalid address - %s", argv[2]);
      return;
   }
   object->connect(&address);
}

ConsoleMethod(NetConnection, connectLocal, const char*, 2, 2,
              "Connects a connection to the server running in the same process.")
{
   return object->connectLocal();
}
