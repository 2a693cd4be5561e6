// Demo recording and playback of a connection's received stream.
//
// Demo file (little-endian):
//
//   bytes  field
//   4      peer version
//   4      n: header length in bytes + 1
//   n      header bit stream: protocol state, F32 round trip, F32 loss ratio, the client's paths
//          (PathManager::dumpState), string map (32 x flag and text), U32 pending packet records,
//          event state, ghost state
//   then blocks:
//   2      size | type << 12 (type 0 to 15, size 0 to 4095)
//   size   data: type 0 a received datagram, type 1 a send tick (no data)
//
// Event state: U32 next sequence to process; per waiting event: flag 1, U32 its sequence, class id,
// its write; flag 0. The sequences place the waiting events among those still to arrive: without
// them a waiting event would be processed ahead of earlier ones, or take an earlier one's number
// and leave every later ordered event waiting for good. Ghost state: U32 ghost epoch; per ghost, by index: flag 1, 12-bit index, class
// id; flag 0; then each ghost's full update in the same order.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bitStream.h"
#include "core/fileStream.h"
#include "console/core/scriptFiles.h"
#include "core/resManager.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"

namespace
{
   const U32 AllBits = 0xFFFFFFFFu;
   /// The largest event sequence a demo header may hold.
   const U32 MaxDemoEventSequence = 0x3FFFFFFFu;
   const U32 BlockTypeShift = 12;

   /// A class of the given type from its id, or null.
   ConsoleObject* createFromClassId(BitStream* stream, U32 classType, U32 classGroup)
   {
      const S32 classId = stream->readClassId(classType, classGroup);
      AbstractClassRep* rep =
         classId < 0 ? nullptr : AbstractClassRep::findClassById(classGroup, classType, U32(classId));
      return rep ? rep->create() : nullptr;
   }
}

//--- recording ---------------------------------------------------------------------------------------

bool NetConnection::startDemoRecord(const char* fileName)
{
   // A demo written over a script, a mission or the preferences would break the game at its next start.
   if (Con::isScriptFileName(fileName))
   {
      Con::errorf("NetConnection::startDemoRecord - refusing to write a demo over the script file %s.", fileName);
      return false;
   }
   ResizeBitStream header;
   writeDemoHeader(&header);
   // The length written counts one byte past the header's bits.
   makeDemoHeaderRoom(&header);
   if (!header.isValid())
      return false;
   // Written in place, not through a scratch file that replaces it at the end: a recording cut by a
   // crash or a kill still plays to where it stops.
   char target[1024];
   FileStream* file = new FileStream;
   if (!gResourceManager || !gResourceManager->prepareWrite(fileName, target, sizeof(target)) ||
       !file->open(target, FileStream::Write))
   {
      delete file;
      return false;
   }
   gResourceManager->registerWrittenFile(fileName);
   file->write(mPeerVersion);
   const U32 size = header.getPosition();
   file->write(size + 1);
   file->write(size + 1, header.getBuffer());
   mRecordStream = file;
   if (file->getStatus() == Stream::StreamOk)
      return true;
   stopRecording();
   return false;
}

void NetConnection::recordBlock(U32 type, U32 size, const void* data)
{
   if (!mRecordStream)
      return;
   if (type > MaxBlockType || size > MaxBlockSize)
   {
      // A demo without this block would replay wrongly; better none than a damaged one.
      stopRecording();
      return;
   }
   mRecordStream->write(U16(size | type << BlockTypeShift));
   if (size)
      mRecordStream->write(size, data);
}

void NetConnection::stopRecording()
{
   delete mRecordStream;
   mRecordStream = nullptr;
}

void NetConnection::processRawPacket(BitStream* stream)
{
   if (mRecordStream)
      recordBlock(BlockTypePacket, U32(stream->getReadByteSize() + S32(stream->getPosition())), stream->getBuffer());
   ConnectionProtocol::processRawPacket(stream);
}

void NetConnection::makeDemoHeaderRoom(BitStream* stream)
{
   if (ResizeBitStream* grow = dynamic_cast<ResizeBitStream*>(stream))
      grow->validate();
}

void NetConnection::setDemoFailure(const char* format, ...)
{
   if (mDemoFailure[0])
      return;
   va_list args;
   va_start(args, format);
   std::vsnprintf(mDemoFailure, sizeof(mDemoFailure), format, args);
   va_end(args);
}

void NetConnection::writeDemoHeader(Stream* out)
{
   BitStream* stream = dynamic_cast<BitStream*>(out);
   AssertFatal(stream, "demo headers are bit streams");
   ConnectionProtocol::writeDemoHeader(stream);
   stream->write(mAvgRoundTrip);
   stream->write(mLossRatio);
   pathWriteDemoState(stream);
   makeDemoHeaderRoom(stream);
   stringTableWriteDemoState(stream);
   makeDemoHeaderRoom(stream);
   U32 pending = 0;
   for (PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
      pending++;
   stream->write(pending);
   eventWriteDemoState(stream);
   ghostWriteDemoState(stream);
   makeDemoHeaderRoom(stream);
}

bool NetConnection::readDemoHeader(Stream* in)
{
   BitStream* stream = dynamic_cast<BitStream*>(in);
   if (!stream || !ConnectionProtocol::readDemoHeader(stream))
      return false;
   stream->read(&mAvgRoundTrip);
   stream->read(&mLossRatio);
   if (!pathReadDemoState(stream) || !stringTableReadDemoState(stream))
      return false;
   U32 pending = 0;
   stream->read(&pending);
   // One record per data packet whose fate is still to come.
   if (!stream->isValid() || pending != mOutSeq - mOutSettledSeq)
      return false;
   // Empty records, so that the notifications still to come find theirs.
   for (U32 i = 0; i < pending; i++)
      pushNotify();
   return eventReadDemoState(stream) && ghostReadDemoState(stream) && stream->isValid();
}

void NetConnection::pathWriteDemoState(BitStream* stream)
{
   if (gClientPathManager)
      gClientPathManager->dumpState(stream);
   else
      stream->write(U32(0));
}

bool NetConnection::pathReadDemoState(BitStream* stream)
{
   PathManager discarded(false);
   return (gClientPathManager ? gClientPathManager : &discarded)->readState(stream);
}

void NetConnection::eventWriteDemoState(BitStream* stream)
{
   stream->writeInt(U32(mRecvEventCounter), 32);
   for (EventQueueEntry* walk = mWaitingQueue; walk; walk = walk->nextEvent)
   {
      stream->writeFlag(true);
      stream->writeInt(U32(walk->seqCount), 32);
      stream->writeClassId(U32(walk->event->getClassRep()->getClassId(mClassGroup)),
                           AbstractClassRep::NetClassTypeEvent, mClassGroup);
      walk->event->write(this, stream);
      makeDemoHeaderRoom(stream);
   }
   stream->writeFlag(false);
}

bool NetConnection::eventReadDemoState(BitStream* stream)
{
   // Sequences count up from 0 and the playback adds to them: a counter past half the range is
   // refused, so that no later sum leaves the integers.
   const U32 counter = stream->readInt(32);
   if (counter > MaxDemoEventSequence)
      return false;
   mRecvEventCounter = S32(counter);
   EventQueueEntry** tail = &mWaitingQueue;
   S32 previous = mRecvEventCounter - 1;
   while (stream->readFlag())
   {
      const U32 read = stream->readInt(32);
      if (read > MaxDemoEventSequence)
         return false;
      const S32 sequence = S32(read);
      ConsoleObject* created = createFromClassId(stream, AbstractClassRep::NetClassTypeEvent, mClassGroup);
      NetEvent* event = dynamic_cast<NetEvent*>(created);
      // Waiting events come in increasing order, ahead of what is processed, within the window.
      if (!event || sequence <= previous || sequence - mRecvEventCounter >= MaxOrderedInFlight + 1)
      {
         delete created;
         return false;
      }
      event->incRef();
      event->mOriginId = getId();
      clearLastError();
      event->unpack(this, stream);
      if (getLastError()[0] || !stream->isValid())
      {
         event->decRef();
         return false;
      }
      EventQueueEntry* entry = EventQueueEntry::alloc();
      entry->event = event;
      entry->seqCount = sequence;
      *tail = entry;
      tail = &entry->nextEvent;
      previous = sequence;
   }
   return stream->isValid();
}

void NetConnection::ghostWriteDemoState(BitStream* stream)
{
   stream->writeInt(mGhostEpoch, 32);
   if (!mClientGhosts)
   {
      stream->writeFlag(false);
      return;
   }
   for (U32 i = 0; i < MaxGhostCount; i++)
      if (NetObject* ghost = mClientGhosts[i])
      {
         stream->writeFlag(true);
         stream->writeInt(i, GhostIdBitSize);
         stream->writeClassId(U32(ghost->getClassRep()->getClassId(mClassGroup)), AbstractClassRep::NetClassTypeObject,
                              mClassGroup);
      }
   stream->writeFlag(false);
   for (U32 i = 0; i < MaxGhostCount; i++)
      if (NetObject* ghost = mClientGhosts[i])
      {
         ghost->packUpdate(this, AllBits, stream);
         makeDemoHeaderRoom(stream);
      }
}

bool NetConnection::ghostReadDemoState(BitStream* stream)
{
   mGhostEpoch = stream->readInt(32);
   std::vector<std::pair<NetObject*, U32>> created;
   auto discard = [&created]()
   {
      for (auto& made : created)
         delete made.first;
      return false;
   };
   while (stream->readFlag())
   {
      const U32 index = stream->readInt(GhostIdBitSize);
      ConsoleObject* object = createFromClassId(stream, AbstractClassRep::NetClassTypeObject, mClassGroup);
      NetObject* ghost = dynamic_cast<NetObject*>(object);
      if (!ghost || !stream->isValid() || !mClientGhosts || mClientGhosts[index] ||
          (!created.empty() && index <= created.back().second))
      {
         delete object;
         return discard();
      }
      ghost->mNetFlags = NetObject::IsGhost;
      ghost->mGhostIndex = S32(index);
      created.emplace_back(ghost, index);
   }
   if (!stream->isValid())
      return discard();
   for (size_t i = 0; i < created.size(); i++)
   {
      auto [ghost, index] = created[i];
      clearLastError();
      ghost->unpackUpdate(this, stream);
      if (getLastError()[0] || !stream->isValid() || !ghost->registerObject())
      {
         if (!ghost->isDeleted())
            delete ghost;
         for (size_t j = i + 1; j < created.size(); j++)
            delete created[j].first;
         return false;
      }
      mClientGhosts[index] = ghost;
      addObject(ghost);
   }
   return true;
}

//--- playback ----------------------------------------------------------------------------------------

bool NetConnection::replayDemoRecord(const char* fileName)
{
   mDemoFailure[0] = 0;
   Stream* file = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
   if (!file)
   {
      setDemoFailure("there is no such file, or it cannot be read");
      return false;
   }
   U32 headerSize = 0;
   file->read(&mPeerVersion);
   file->read(&headerSize);
   bool ok = file->getStatus() == Stream::StreamOk;
   if (!ok)
      setDemoFailure("it is too short to be a demo");
   else if (headerSize == 0 || headerSize > MaxDemoHeaderSize)
   {
      setDemoFailure("it is no demo: its start block would be %u bytes long", headerSize);
      ok = false;
   }
   if (ok)
   {
      // Only what the file holds is allocated: a damaged size cannot ask for more.
      if (U32(file->getStreamSize()) < file->getPosition() + headerSize)
      {
         setDemoFailure("it ends inside its start block");
         ok = false;
      }
   }
   if (ok)
   {
      std::vector<U8> header(headerSize);
      ok = file->read(headerSize, header.data());
      if (!ok)
         setDemoFailure("it ends inside its start block");
      BitStream headerStream(header.data(), S32(headerSize));
      ok = ok && readDemoHeader(&headerStream);
      if (!ok)
         setDemoFailure("its start block is damaged");
   }
   U16 blockHeader = 0;
   if (ok && !file->read(&blockHeader))
   {
      setDemoFailure("it holds nothing after its start block");
      ok = false;
   }
   if (!ok)
   {
      gResourceManager->closeStream(file);
      return false;
   }
   mPendingBlockType = blockHeader >> BlockTypeShift;
   mPendingBlockSize = blockHeader & MaxBlockSize;
   mPlaybackStream = file;
   return true;
}

bool NetConnection::processNextBlock()
{
   if (!mPlaybackStream)
      return false;
   U8 buffer[BitStream::MaxPacketDataSize];
   // No empty datagram is ever received, so none is recorded: a zero header is space the recording
   // never filled (written in place, it keeps its length when the writer dies).
   if (mPendingBlockType == BlockTypePacket && mPendingBlockSize == 0)
      setDemoFailure("it is cut short where zeros begin");
   else if (mPendingBlockSize > sizeof(buffer))
      setDemoFailure("it holds a block of %u bytes, larger than a packet", mPendingBlockSize);
   else if (mPendingBlockSize != 0 && !mPlaybackStream->read(mPendingBlockSize, buffer))
      setDemoFailure("it is cut short inside a block");
   else
   {
      clearLastError();
      handleRecordedBlock(mPendingBlockType, mPendingBlockSize, buffer);
      // Any error of the played connection ends the playback: what follows cannot be read right.
      if (const char* error = getLastError(); error[0])
      {
         const U32 length = Str::length(error);
         setDemoFailure("it is damaged after its start block (%.*s)",
                        S32(length && error[length - 1] == '.' ? length - 1 : length), error);
      }
   }

   U16 blockHeader = 0;
   bool more = false;
   if (!mDemoFailure[0] && mPlaybackStream)
   {
      const U32 size = mPlaybackStream->getStreamSize();
      const U32 position = mPlaybackStream->getPosition();
      // A recording ends after a whole block; a byte or a block less is a cut (a crash, a copy).
      if (position + 1 == size)
         setDemoFailure("it is cut short inside a block header");
      more = position + 2 <= size && mPlaybackStream->read(&blockHeader);
   }
   if (!more)
   {
      if (mPlaybackStream)
      {
         gResourceManager->closeStream(mPlaybackStream);
         mPlaybackStream = nullptr;
      }
      demoPlaybackComplete();
      deleteObject();
      return false;
   }
   mPendingBlockType = blockHeader >> BlockTypeShift;
   mPendingBlockSize = blockHeader & MaxBlockSize;
   return true;
}

void NetConnection::handleRecordedBlock(U32 type, U32 size, void* data)
{
   if (type == BlockTypePacket)
   {
      BitStream stream(data, S32(size));
      processRawPacket(&stream);
   }
   else if (type == BlockTypeSendPacket)
      checkPacketSend(true);
}
