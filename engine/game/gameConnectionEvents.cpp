// The game connection's events and datablock transmission: the datablock chain, the client's
// preload with downloads, the sound events, the mission CRC, and the game's part of a demo.
//
// SimDataBlockEvent (pack; a demo writes the same behind a "valid" flag):
//   flag       the client lacks this datablock's key; nothing more when clear
//   10 bits    id - 3
//   class id   the datablock's class (BitStream::writeClassId, datablock type)
//   10 bits    index in "DataBlockGroup"
//   11 bits    total datablocks in the group
//   ...        the datablock's packData
// Sim2DAudioEvent: profile id - 3 in 10 bits.
// Sim3DAudioEvent: profile id - 3 in 10 bits; flag: rotation follows (a profile with cone
//   angles): x, y, z of the normalised quaternion as 8-bit signed fractions and a flag "w < 0";
//   the position as a compressed point (scale 0.5).
// SetMissionCRCEvent: the CRC, 32 bits.
#include "game/gameConnectionEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "core/stringTable.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

// Moves datablocks, sounds and the mission CRC from server to client, and saves and restores the
// game's state in a demo. A transmission is a chain: the first events are posted together, and
// each delivery then posts a later one until the last reports the end. On the client an event
// rebuilds its datablock, registers it and queues it; the queue preloads strictly from the front
// and pauses while files download. An end marker goes through the same queue, so the server hears
// "loaded" after everything before it. Demos reuse the same event and queue, run directly instead
// of over the network.
IMPLEMENT_CO_SERVEREVENT_V1(SimDataBlockEvent);
IMPLEMENT_CO_SERVEREVENT_V1(Sim2DAudioEvent);
IMPLEMENT_CO_SERVEREVENT_V1(Sim3DAudioEvent);
IMPLEMENT_CO_SERVEREVENT_V1(SetMissionCRCEvent);

namespace
{
   /// Received datablocks may wait for their preload; a server cannot make the client keep more.
   const U32 MaxPendingDataBlocks = 4 * (DataBlockObjectIdLast - DataBlockObjectIdFirst + 1);

   // Null when no object has the id, when the audio layer has installed no hook, or when the
   // object is not a profile. The sound events then play nothing, so an arbitrary id from the wire
   // does not reach the playing hook.
   SimObject* findProfile(SimObjectId id)
   {
      SimObject* object = Sim::findObjectById(id);
      const GameAudioHooks& hooks = getGameAudioHooks();
      return object && hooks.isProfile && hooks.isProfile(object) ? object : nullptr;
   }
}

//--- SimDataBlockEvent -------------------------------------------------------------------------------

SimDataBlockEvent::SimDataBlockEvent(SimDataBlock* dataBlock, U32 index, U32 total, U32 sequence)
   : mId(dataBlock ? dataBlock->getId() : 0), mIndex(index), mTotal(total), mSequence(sequence)
{
   // Ordered delivery makes the client's preload queue follow the order in which the server posted
   // the datablocks.
   mDelivery = GuaranteedOrdered;
}

SimDataBlockEvent::~SimDataBlockEvent()
{
   // Non-null when the event was never processed or updated an existing datablock in place;
   // process clears the pointer when it hands the object over.
   delete mObject;
}

void SimDataBlockEvent::packFields(NetConnection* conn, BitStream* stream, SimDataBlock* dataBlock)
{
   stream->writeInt(dataBlock->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   // The class id is relative to the connection's class group, so unpack has to look it up in the
   // same group.
   stream->writeClassId(U32(dataBlock->getClassRep()->getClassId(conn->getClassGroup())),
                        AbstractClassRep::NetClassTypeDataBlock, conn->getClassGroup());
   stream->writeInt(mIndex, 10);
   // One bit wider than the index: with 1024 datablocks the last index, 1023, fits 10 bits but the
   // total does not.
   stream->writeInt(mTotal, 11);
   dataBlock->packData(stream);
}

void SimDataBlockEvent::pack(NetConnection* conn, BitStream* stream)
{
   // Looked up by id when the packet is written, not when the event was posted, so a datablock
   // deleted in between sends just a clear flag.
   SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(Sim::findObjectById(mId));
   GameConnection* game = dynamic_cast<GameConnection*>(conn);
   const S32 held = game ? game->getDataBlockModifiedKey() : 0;
   // With a held key of 7, a datablock of key 7 costs one clear bit and one of key 8 is sent
   // whole. The event is delivered either way, so the chain in notifyDelivered goes on.
   if (!stream->writeFlag(dataBlock && held < dataBlock->getModifiedKey()))
      return;
   // Only collected here. It becomes the client's held key when the last datablock is delivered,
   // so a transmission that breaks off does not mark unsent datablocks as held.
   if (game && game->getMaxDataBlockModifiedKey() < dataBlock->getModifiedKey())
      game->setMaxDataBlockModifiedKey(dataBlock->getModifiedKey());
   packFields(conn, stream, dataBlock);
}

void SimDataBlockEvent::write(NetConnection* conn, BitStream* stream)
{
   // Writes the received object itself rather than looking up an id, as it may not be registered
   // yet. Once process has handed the object over, only a clear flag is written.
   if (stream->writeFlag(mValid && mObject))
      packFields(conn, stream, mObject);
}

void SimDataBlockEvent::unpack(NetConnection* conn, BitStream* stream)
{
   // A clear flag leaves mValid unset, which makes process do nothing.
   if (!stream->readFlag())
      return;
   mValid = true;
   mId = stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst;
   const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeDataBlock, conn->getClassGroup());
   mIndex = stream->readInt(10);
   mTotal = stream->readInt(11);
   // A negative class id would turn into a huge unsigned one in the lookup, so it is ruled out
   // first, together with a stream that has already run out.
   AbstractClassRep* rep = classId < 0 || !stream->isValid()
                              ? nullptr
                              : AbstractClassRep::findClassById(conn->getClassGroup(),
                                                                AbstractClassRep::NetClassTypeDataBlock, U32(classId));
   ConsoleObject* created = rep ? rep->create() : nullptr;
   mObject = dynamic_cast<SimDataBlock*>(created);
   if (!mObject)
   {
      // The class exists but is no datablock. mObject is null then, so the destructor would not
      // free the object.
      delete created;
      NetConnection::setLastError("Invalid packet in SimDataBlockEvent::unpack()");
      return;
   }
   // When the data is cut short the half-read object stays in mObject and is freed with the event;
   // callers must check the last error before they call process.
   mObject->unpackData(stream);
   if (!stream->isValid())
      NetConnection::setLastError("Invalid packet in SimDataBlockEvent::unpack()");
}

void SimDataBlockEvent::process(NetConnection* conn)
{
   if (!mValid || !mObject)
      return;
   // Lets scripts show progress. It runs before the object is registered, so the script cannot
   // find a new datablock by its id yet.
   Con::executef("onDataBlockObjectReceived", Con::getIntArg(S32(mIndex)), Con::getIntArg(S32(mTotal)));

   if (SimObject* existing = Sim::findObjectById(mId))
   {
      SimDataBlock* same = dynamic_cast<SimDataBlock*>(existing);
      if (same && strcmp(existing->getClassName(), mObject->getClassName()) == 0)
      {
         // Objects that point at the datablock keep their pointers: it is updated in place.
         U8 buffer[BitStream::MaxPacketDataSize];
         // The new values are copied by packing them into a local buffer, rewinding it and
         // unpacking into the registered datablock. Both must be of the same class, since the data
         // has no field names. The received copy stays with the event and is deleted with it.
         BitStream scratch(buffer, sizeof(buffer));
         mObject->packData(&scratch);
         scratch.setPosition(0);
         same->unpackData(&scratch);
         char error[256] = {};
         // An updated datablock is preloaded at once and does not join the queue, so a failure
         // here is reported as an error and requests no files.
         if (!same->preload(false, error))
            NetConnection::setLastError("%s", error[0] ? error : "Invalid packet.");
         return;
      }
      Con::warnf("A '%s' datablock with id: %d already existed. Clobbering it with new '%s' datablock from server.",
                 existing->getClassName(), S32(mId), mObject->getClassName());
      // The id must be free before the new object registers under it. If the old datablock was
      // still queued for preload, its entry turns into a null pointer, which preloadNextDataBlock
      // skips.
      existing->deleteObject();
   }

   // From here on this method owns the object, and every path below must register or delete it;
   // clearing mObject keeps the destructor from freeing it too.
   SimDataBlock* received = mObject;
   mObject = nullptr;
   // A datablock that does not register would be left in the group unnamed and never loaded.
   if (!received->registerObjectWithId(mId))
   {
      // One already marked as deleted is left alone, as a second delete would free it twice.
      if (!received->isDeleted())
         delete received;
      NetConnection::setLastError("Invalid packet in SimDataBlockEvent::process()");
      return;
   }
   // Must come before the queuing below, which may preload the datablock at once.
   conn->addObject(received);
   if (GameConnection* game = dynamic_cast<GameConnection*>(conn))
      game->addDataBlockToLoad(received);
}

// Drives the chain on the server. With 40 datablocks sent from index 0, events 0 to 15 are posted
// first; delivery of 0 posts 16, delivery of 23 posts 39, deliveries of 24 to 38 post nothing, and
// delivery of 39 ends the transmission.
void SimDataBlockEvent::notifyDelivered(NetConnection* conn, bool)
{
   GameConnection* game = dynamic_cast<GameConnection*>(conn);
   // A newer transmission has changed the sequence, so late deliveries of the old one stop here
   // instead of feeding a second chain.
   if (!game || game->isRemoved() || mSequence != game->getDataBlockSequence())
      return;
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   const U32 size = group->size();
   if (mIndex + 1 == size)
   {
      // The client now holds everything up to the newest key packed, so the next transmission
      // starts after it.
      game->setDataBlockModifiedKey(game->getMaxDataBlockModifiedKey());
      game->sendConnectionMessage(GameConnection::DataBlocksDone, mSequence);
   }
   if (mIndex + GameConnection::DataBlocksInFlight < size)
   {
      const U32 next = mIndex + GameConnection::DataBlocksInFlight;
      game->postNetEvent(new SimDataBlockEvent(static_cast<SimDataBlock*>(group->at(next)), next, size, mSequence));
   }
}

//--- sounds ------------------------------------------------------------------------------------------

Sim2DAudioEvent::Sim2DAudioEvent(SimObject* profile) : mProfile(profile)
{
}

void Sim2DAudioEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(mProfile->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
}

void Sim2DAudioEvent::unpack(NetConnection*, BitStream* stream)
{
   // The profile is found among the client's own objects, so its datablock must have arrived
   // before the sound.
   mProfile = findProfile(stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst);
}

void Sim2DAudioEvent::process(NetConnection*)
{
   const GameAudioHooks& hooks = getGameAudioHooks();
   if (mProfile && hooks.playProfile)
      hooks.playProfile(mProfile, nullptr);
}

Sim3DAudioEvent::Sim3DAudioEvent(SimObject* profile, const MatrixF* transform) : mProfile(profile), mTransform(true)
{
   if (transform)
      mTransform = *transform;
}

void Sim3DAudioEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(mProfile->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   const GameAudioHooks& hooks = getGameAudioHooks();
   // Without cone angles the direction makes no audible difference, so one bit replaces the
   // rotation.
   if (stream->writeFlag(hooks.hasCone && hooks.hasCone(mProfile)))
   {
      QuaternionF q(mTransform);
      // Unit length is what lets the reader work out w from the other three; only its sign has to
      // be sent.
      q.normalize();
      stream->writeSignedFloat(q.x, 8);
      stream->writeSignedFloat(q.y, 8);
      stream->writeSignedFloat(q.z, 8);
      stream->writeFlag(q.w < 0.0f);
   }
   stream->writeCompressedPoint(mTransform.getPosition(), 0.5f);
}

void Sim3DAudioEvent::unpack(NetConnection*, BitStream* stream)
{
   mProfile = findProfile(stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst);
   mTransform.identity();
   if (stream->readFlag())
   {
      QuaternionF q;
      q.x = stream->readSignedFloat(8);
      q.y = stream->readSignedFloat(8);
      q.z = stream->readSignedFloat(8);
      // For x = 0.6 and y = z = 0 this gives w = 0.8, negated below when the flag is set. Rounding
      // to 8 bits can push the sum of squares slightly above 1, and the clamp keeps the square
      // root from becoming NaN.
      q.w = std::sqrt(1.0f - getMin(1.0f, q.x * q.x + q.y * q.y + q.z * q.z));
      if (stream->readFlag())
         q.w = -q.w;
      q.setMatrix(&mTransform);
   }
   Point3F position;
   stream->readCompressedPoint(&position, 0.5f);
   // Set last, so that building the matrix from the quaternion cannot overwrite it. The scale of
   // 0.5 must match the one in pack.
   mTransform.setPosition(position);
}

void Sim3DAudioEvent::process(NetConnection*)
{
   const GameAudioHooks& hooks = getGameAudioHooks();
   if (mProfile && hooks.playProfile)
      hooks.playProfile(mProfile, &mTransform);
}

//--- mission CRC -------------------------------------------------------------------------------------

void SetMissionCRCEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(mCrc, 32);
}

void SetMissionCRCEvent::unpack(NetConnection*, BitStream* stream)
{
   mCrc = stream->readInt(32);
}

void SetMissionCRCEvent::process(NetConnection* conn)
{
   // Other kinds of connection ignore the value.
   if (GameConnection* game = dynamic_cast<GameConnection*>(conn))
      game->setMissionCRC(mCrc);
}

//--- sending sounds ----------------------------------------------------------------------------------

void GameConnection::play2D(SimObject* profile)
{
   postNetEvent(new Sim2DAudioEvent(profile));
}

void GameConnection::play3D(SimObject* profile, const MatrixF* transform)
{
   if (!transform)
   {
      play2D(profile);
      return;
   }
   const GameAudioHooks& hooks = getGameAudioHooks();
   // Saves the packet when this client could not hear the sound: with a maximum distance of 50, a
   // sound exactly 50 away is dropped. The distance is measured from the control object, not the
   // camera; without a control object or the hook the sound is always sent.
   if (ShapeBase* control = mControlObject.get(); control && hooks.maxDistance)
   {
      const Point3F a = control->getPosition();
      const Point3F b = transform->getPosition();
      const F32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) >= hooks.maxDistance(profile))
         return;
   }
   postNetEvent(new Sim3DAudioEvent(profile, transform));
}

//--- datablock transmission --------------------------------------------------------------------------

void GameConnection::transmitDataBlocks(U32 sequence)
{
   mDataBlockSequence = sequence;
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   // The scan below stops at the first key newer than the client's, so it depends on ascending
   // keys. With keys 1, 2, 5, 6 and a held key of 2, sending starts at index 2.
   group->sort();
   const U32 size = group->size();
   U32 first = 0;
   while (first < size && static_cast<SimDataBlock*>(group->at(first))->getModifiedKey() <= mDataBlockModifiedKey)
      first++;
   if (first == size)
   {
      // Nothing to send, or an empty group: no delivery will follow to report the end, so it is
      // reported here.
      sendConnectionMessage(DataBlocksDone, sequence);
      return;
   }
   mMaxDataBlockModifiedKey = mDataBlockModifiedKey;
   // Only the first window is posted; notifyDelivered posts the rest. With first = 30 and size =
   // 40, end is 40 and no chaining is needed.
   const U32 end = getMin(first + U32(DataBlocksInFlight), size);
   for (U32 i = first; i < end; i++)
      postNetEvent(new SimDataBlockEvent(static_cast<SimDataBlock*>(group->at(i)), i, size, sequence));
}

void GameConnection::addDataBlockToLoad(SimDataBlock* dataBlock)
{
   if (mPendingDataBlocks.size() >= MaxPendingDataBlocks)
   {
      setLastError("Too many datablocks waiting to load.");
      return;
   }
   mPendingDataBlocks.push_back({ dataBlock, false });
   // A size of 1 means the queue was empty, so preloading starts now. Otherwise the front entry is
   // still waiting for its files, and this one is reached when that one has loaded.
   if (mPendingDataBlocks.size() == 1)
      preloadNextDataBlock(true);
}

// Loads entries until the queue is empty, the end marker is reached or one fails. False means that
// waiting for files is pointless, as after a download round that brought none, and holds until one
// entry has loaded.
void GameConnection::preloadNextDataBlock(bool filesMayBeMissing)
{
   while (!mPendingDataBlocks.empty())
   {
      if (gResourceManager)
      {
         gResourceManager->setMissingFileLogging(filesMayBeMissing);
         // Cleared for each entry, so that the request below names only the files this one lacked.
         gResourceManager->clearMissingFileList();
      }
      PendingDataBlock& entry = mPendingDataBlocks.front();
      if (entry.end)
      {
         mPendingDataBlocks.pop_front();
         sendConnectionMessage(DataBlocksLoaded, mDataBlockSequence);
         break;
      }
      SimDataBlock* dataBlock = entry.block.get();
      if (!dataBlock)
      {
         // Clobbered by a later datablock of the same id: that one has its own entry.
         mPendingDataBlocks.pop_front();
         continue;
      }
      char error[256] = {};
      requireFilesFlag = filesMayBeMissing;
      // Gone on without a texture the server may send: else drawn without it all game.
      const U32 without = loadsWithoutFilesMark();
      const bool loaded = dataBlock->preload(false, error) && !wentWithoutFilesSince(without);
      // Reset right after the preload, as the flag is global and would affect unrelated loads.
      requireFilesFlag = false;
      if (!loaded)
      {
         setLastError("%s", error[0] ? error : "Invalid packet.");
         // The failed entry stays at the front, and onFileDownloadsDone tries it again when the
         // downloads end.
         requestMissingFiles(filesMayBeMissing);
         break;
      }
      mPendingDataBlocks.pop_front();
      // The next entry has not been tried yet, so it may ask for its files again.
      filesMayBeMissing = true;
   }
   if (gResourceManager)
      gResourceManager->setMissingFileLogging(false);
}

void GameConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   if (message == DataBlocksDone && isConnectionToServer())
   {
      // Stored before the marker is queued: with an empty queue addDataBlockEnd answers at once,
      // and the answer carries this sequence. The server's script hears only of answers with its
      // current sequence.
      mDataBlockSequence = sequence;
      addDataBlockEnd();
   }
   else if (message == DataBlocksLoaded && !isConnectionToServer() && sequence == mDataBlockSequence)
      callback("onDataBlocksDone", Con::getIntArg(S32(sequence)));
   Parent::handleConnectionMessage(message, sequence, ghostCount);
}

// The marker is queued instead of answered directly because earlier datablocks may still be
// waiting for files.
void GameConnection::addDataBlockEnd()
{
   if (mPendingDataBlocks.size() >= MaxPendingDataBlocks)
   {
      setLastError("Too many datablocks waiting to load.");
      return;
   }
   mPendingDataBlocks.push_back({ nullptr, true });
   if (mPendingDataBlocks.size() == 1)
      preloadNextDataBlock(true);
}

void GameConnection::onFileDownloadsDone()
{
   // Retries the entry that asked for files. If no file came, it is told not to expect any, which
   // keeps it from requesting the same ones forever.
   if (!mPendingDataBlocks.empty())
      preloadNextDataBlock(getFilesDownloaded() > 0);
   Parent::onFileDownloadsDone();
}

//--- the game's part of a demo -----------------------------------------------------------------------
//
// Start block, before the connection's own part:
//   per datablock   flag 1, then the datablock as SimDataBlockEvent packs it (index 0, total 0)
//   flag 0
//   8 bits          first person
//   5 x 32 bits     cameraPos (F32), cameraSpeed (F32), lastMoveAck, lastClientMove, firstMoveIndex
//   string          "$Client::MissionFile"
//   32 bits         queued moves, then each Move::pack
//   per "demo*"     flag 1, the field's name without "demo", its value (strings)
//   flag 0
// After the connection's part: the control object's ghost index (32 bits, -1 for none) and its
// control state, then the camera object's the same way (its state only when not the control object).

namespace
{
   enum
   {
      // 45 + 30 + 1 = 76 moves, the most a demo may hold; a count of 77 is refused.
      MaxDemoMoves = GameConnection::MaxQueuedMoves + GameConnection::MaxMoveCount + 1,
   };

   /// A mission name from a demo names a file of the game, never a path out of it.
   bool isValidMissionName(const char* name)
   {
      // An empty name is accepted: the recording client may not have had the variable set.
      return !name[0] || ResourceManager::isValidWriteFileName(name);
   }
}

void GameConnection::writeDemoStartState(BitStream* stream)
{
   // Goes through the ids rather than the server's datablock group, so it finds whatever
   // datablocks are registered in this process.
   for (SimObjectId id = DataBlockObjectIdFirst; id <= DataBlockObjectIdLast; id++)
      if (SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(Sim::findObjectById(id)))
      {
         stream->writeFlag(true);
         SimDataBlockEvent event(dataBlock, 0, 0, 0);
         event.pack(this, stream);
         // Repeated after each item, since the number and size of the items are not known
         // beforehand.
         makeDemoHeaderRoom(stream);
      }
   stream->writeFlag(false);

   stream->writeInt(mFirstPerson, 8);
   stream->write(mCameraPos);
   stream->write(mCameraSpeed);
   stream->write(mLastMoveAck);
   stream->write(mLastClientMove);
   stream->write(mFirstMoveIndex);
   stream->writeString(Con::getVariable("Client::MissionFile"));
   stream->write(U32(mMoveList.size()));
   for (const Move& move : mMoveList)
   {
      move.pack(stream);
      makeDemoHeaderRoom(stream);
   }

   // In name order: the dictionary's own order follows addresses, and two recordings of the same
   // state should be the same bytes.
   std::vector<SimFieldDictionary::Entry*> demoFields;
   if (SimFieldDictionary* fields = getFieldDictionary())
      for (SimFieldDictionaryIterator it(fields); *it; ++it)
         if (Str::compareNNoCase((*it)->slotName, "demo", 4) == 0)
            demoFields.push_back(*it);
   std::sort(demoFields.begin(), demoFields.end(),
             [](const SimFieldDictionary::Entry* a, const SimFieldDictionary::Entry* b)
             { return std::strcmp(a->slotName, b->slotName) < 0; });
   for (SimFieldDictionary::Entry* entry : demoFields)
   {
      stream->writeFlag(true);
      // Drops the four letters of the prefix: "demoScore" is stored as "Score", and the reader
      // puts "demo" back in front.
      stream->writeString(entry->slotName + 4);
      stream->writeString(entry->text());
      makeDemoHeaderRoom(stream);
   }
   stream->writeFlag(false);
}

bool GameConnection::readDemoStartState(BitStream* stream)
{
   for (U32 count = 0; stream->readFlag(); count++)
   {
      // Bounds the loop when damaged data keeps yielding set flags.
      if (count > DataBlockObjectIdLast || !stream->isValid())
         return false;
      // A fresh event each time, so whatever process did not take over is freed before the next
      // one.
      SimDataBlockEvent event;
      event.unpack(this, stream);
      if (getLastError()[0] || !stream->isValid())
      {
         setDemoFailure("its datablocks are damaged or cut short");
         return false;
      }
      event.process(this);
      if (getLastError()[0])
      {
         setDemoFailure("its datablocks do not load (%s)", getLastError());
         return false;
      }
   }
   // Tries what is still queued once more without expecting files, as no server can send them
   // during playback. An entry left afterwards makes the demo fail.
   preloadNextDataBlock(false);
   if (getLastError()[0] || !mPendingDataBlocks.empty())
   {
      setDemoFailure("its datablocks do not load (%s)", getLastError()[0] ? getLastError() : "one is incomplete");
      return false;
   }

   mFirstPerson = stream->readInt(8) != 0;
   stream->read(&mCameraPos);
   stream->read(&mCameraSpeed);
   stream->read(&mLastMoveAck);
   stream->read(&mLastClientMove);
   stream->read(&mFirstMoveIndex);
   // Checked before the clamp, because comparisons with NaN are false and it could get through
   // into the camera.
   if (!std::isfinite(mCameraPos) || !std::isfinite(mCameraSpeed))
      return false;
   mCameraPos = getMax(0.0f, getMin(1.0f, mCameraPos));

   char text[256];
   stream->readString(text);
   // A file's name for the mission: outside the game's missions it would lead the light-map cache anywhere.
   if (!isValidMissionName(text))
   {
      setDemoFailure("it names no mission file of this game");
      return false;
   }
   Con::setVariable("Client::MissionFile", text);

   U32 moves = 0;
   stream->read(&moves);
   // The count is checked before the loop, so a damaged one cannot make the list grow without
   // limit.
   if (!stream->isValid() || moves > MaxDemoMoves)
      return false;
   // pushMove numbers each move from mFirstMoveIndex and the list's length, so the index must be
   // read and the list emptied first. With an index of 100 the third move gets id 102.
   mMoveList.clear();
   for (U32 i = 0; i < moves; i++)
   {
      Move move;
      move.unpack(stream);
      pushMove(move);
   }

   while (stream->readFlag())
   {
      char value[256];
      stream->readString(text);
      stream->readString(value);
      if (!stream->isValid())
         return false;
      // Room for "demo", the 255 characters that fit in text, and the terminator: 4 + 255 + 1 =
      // 260.
      char name[260];
      Str::format(name, sizeof(name), "demo%s", text);
      setDataField(gStringTable->insert(name), nullptr, value);
   }
   return stream->isValid();
}

void GameConnection::writeDemoControlState(BitStream* stream)
{
   ShapeBase* control = mControlObject.get();
   // Objects are named by ghost index because the player knows them only as ghosts, which must
   // therefore be restored before this part is read.
   const S32 controlIndex = control ? control->getGhostIndex() : -1;
   makeDemoHeaderRoom(stream);
   stream->write(controlIndex);
   if (controlIndex != -1)
      control->writeControlState(this, stream);
   ShapeBase* camera = mCameraObject.get();
   const S32 cameraIndex = camera ? camera->getGhostIndex() : -1;
   makeDemoHeaderRoom(stream);
   stream->write(cameraIndex);
   if (cameraIndex != -1 && camera != control)
      camera->writeControlState(this, stream);
   // The state just written counts as a full one, so the interval to the next forced one starts
   // here.
   mLastControlChecksumTime = Platform::getVirtualMilliseconds();
}

bool GameConnection::readDemoControlState(BitStream* stream)
{
   S32 controlIndex = -1;
   stream->read(&controlIndex);
   if (!stream->isValid())
      return false;
   if (controlIndex != -1)
   {
      // The index comes from the file, so its range is checked before the lookup, and the cast
      // turns down a ghost of another kind.
      ShapeBase* control = controlIndex >= 0 && controlIndex < MaxGhostCount
                              ? dynamic_cast<ShapeBase*>(resolveGhost(controlIndex))
                              : nullptr;
      if (!control)
         return false;
      setControlObject(control);
      control->readControlState(this, stream);
   }
   S32 cameraIndex = -1;
   stream->read(&cameraIndex);
   if (!stream->isValid())
      return false;
   // When both indices are equal the writer stored no second state; reading one here would consume
   // whatever follows.
   if (cameraIndex != -1 && cameraIndex != controlIndex)
   {
      ShapeBase* camera = cameraIndex >= 0 && cameraIndex < MaxGhostCount
                             ? dynamic_cast<ShapeBase*>(resolveGhost(cameraIndex))
                             : nullptr;
      if (!camera)
         return false;
      setCameraObject(camera);
      camera->readControlState(this, stream);
   }
   // Reading a control state can also fail by setting the last error, so a valid stream alone is
   // not enough.
   return stream->isValid() && !getLastError()[0];
}
