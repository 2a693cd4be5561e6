// The ghost-always phase and the connection messages that frame ghosting.
//
// ConnectionMessageEvent (guaranteed ordered):   GhostAlwaysObjectEvent (guaranteed ordered):
//   bits  field                                    bits  field
//   32    sequence                                 12    ghost index
//   3     message type                             1     an object follows
//   13    ghost count                              c     (if so) its class id
//                                                  ...   its full update (packUpdate, all bits)
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "platform/conOutput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

namespace
{
   // The receiver has no earlier copy to apply changes to, so packUpdate is given every mask bit
   // and writes the object's whole state.
   const U32 AlwaysAllBits = 0xFFFFFFFFu;

   /// A texture or bitmap named without an extension is looked for under each extension the
   /// loaders know, and each of those names is logged too: the file the server has is asked for
   /// among them, never the bare name, which no server has.
   bool hasExtension(const char* name)
   {
      // Only a dot in the last path component counts: "shapes/rock.png" passes, while in
      // "v1.2/rock" a slash follows the last dot, so that name is treated as bare.
      const char* dot = std::strrchr(name, '.');
      return dot && !std::strchr(dot, '/');
   }
}

bool NetConnection::requireFilesFlag = false;

// Take this mark before a load and pass it to lacksFilesSince afterwards: a higher count then
// means files went missing in between.
U32 NetConnection::missingFilesMark()
{
   return gResourceManager ? gResourceManager->getMissingFileCount() : 0;
}

bool NetConnection::lacksFilesSince(U32 mark)
{
   // Can be true only while requireFilesFlag is up, as loadNextGhostAlwaysObject raises it around
   // registerObject. On a retry that brought no new files the flag stays down, and a missing file
   // no longer counts here.
   return requireFilesFlag && gResourceManager && gResourceManager->getMissingFileCount() > mark;
}

U32 NetConnection::loadsWithoutFilesMark()
{
   return gResourceManager ? gResourceManager->getLoadsWithoutFileCount() : 0;
}

bool NetConnection::wentWithoutFilesSince(U32 mark)
{
   // Independent of requireFilesFlag: it tells whether some load since the mark carried on without
   // its file, even though the load itself did not fail.
   return gResourceManager && gResourceManager->getLoadsWithoutFileCount() != mark;
}

/// A message between the two ends about the phases of ghosting.
class ConnectionMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      MessageTypeBits = 3,
      // One bit wider than a ghost index: twelve bits number 4096 ghosts, 0 to 4095, but a count
      // of 4096 itself needs a thirteenth bit.
      GhostCountBits = 13,
   };

   ConnectionMessageEvent(U32 message = 0, U32 sequence = 0, U32 ghostCount = 0)
      : mSequence(sequence), mMessage(message), mGhostCount(ghostCount)
   {
   }
   DECLARE_CONOBJECT(ConnectionMessageEvent);

   void pack(NetConnection*, BitStream* stream) override
   {
      stream->writeInt(mSequence, 32);
      stream->writeInt(mMessage, MessageTypeBits);
      stream->writeInt(mGhostCount, GhostCountBits);
   }
   void unpack(NetConnection*, BitStream* stream) override
   {
      mSequence = stream->readInt(32);
      mMessage = stream->readInt(MessageTypeBits);
      mGhostCount = stream->readInt(GhostCountBits);
   }
   // Unpacking only stores the fields; the message takes effect here, in its turn among the
   // ordered events.
   void process(NetConnection* conn) override { conn->handleConnectionMessage(mMessage, mSequence, mGhostCount); }

private:
   // For the ghosting messages this is the ghost epoch; for FileDownloadSizeMessage the same 32
   // bits carry the download size.
   U32 mSequence;
   U32 mMessage;
   U32 mGhostCount;
};
IMPLEMENT_CO_NETEVENT_V1(ConnectionMessageEvent);

/// One ghost-always object, sent before normal ghosting starts.
class GhostAlwaysObjectEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   GhostAlwaysObjectEvent() = default;
   // Keeps the id rather than the pointer, because the object may be deleted between posting and
   // packing; pack then finds nothing and clears the flag.
   GhostAlwaysObjectEvent(NetObject* object, S32 index) : mObjectId(object->getId()), mGhostIndex(index) {}
   ~GhostAlwaysObjectEvent() override
   {
      // Received but never handed to the connection.
      delete mObject;
   }
   DECLARE_CONOBJECT(GhostAlwaysObjectEvent);

   void pack(NetConnection* conn, BitStream* stream) override
   {
      stream->writeInt(U32(mGhostIndex), NetConnection::GhostIdBitSize);
      NetObject* object = dynamic_cast<NetObject*>(Sim::findObjectById(mObjectId));
      if (stream->writeFlag(object != nullptr))
      {
         stream->writeClassId(U32(object->getClassRep()->getClassId(conn->getClassGroup())),
                              AbstractClassRep::NetClassTypeObject, conn->getClassGroup());
         object->packUpdate(conn, AlwaysAllBits, stream);
      }
   }
   void unpack(NetConnection* conn, BitStream* stream) override
   {
      mGhostIndex = S32(stream->readInt(NetConnection::GhostIdBitSize));
      if (!stream->readFlag())
      {
         // A plain NetObject fills the place of an object that was gone when packed. A null would
         // not do: in the pending queue it marks the end of the phase.
         mObject = new NetObject;
         return;
      }
      const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeObject, conn->getClassGroup());
      AbstractClassRep* rep = classId < 0
                                 ? nullptr
                                 : AbstractClassRep::findClassById(conn->getClassGroup(),
                                                                   AbstractClassRep::NetClassTypeObject, U32(classId));
      ConsoleObject* created = rep ? rep->create() : nullptr;
      mObject = dynamic_cast<NetObject*>(created);
      if (!mObject)
      {
         // The named class may create something that is not a NetObject; the cast then gives null
         // and the created object has to be freed through its original pointer.
         delete created;
         NetConnection::setLastError("Invalid packet.");
         return;
      }
      // The flag and the index are set before unpackUpdate, so the object's own unpacking already
      // sees itself as a ghost with its final index.
      mObject->setNetFlags(NetObject::IsGhost);
      NetConnection::setGhostIndexOf(mObject, mGhostIndex);
      mObject->unpackUpdate(conn, stream);
   }
   void process(NetConnection* conn) override
   {
      Con::executef("onGhostAlwaysObjectReceived");
      // Ownership passes to the connection. The member is cleared first, so the destructor does
      // not delete an object that is now queued.
      NetObject* object = mObject;
      mObject = nullptr;
      conn->queueGhostAlwaysObject(object, mGhostIndex);
   }

private:
   // The id is used on the sending side only and mObject on the receiving side only; the index is
   // used on both.
   SimObjectId mObjectId = 0;
   S32 mGhostIndex = 0;
   NetObject* mObject = nullptr;
};
// Only a server ghosts: a client that sends one would have the server create the class it names.
IMPLEMENT_CO_SERVEREVENT_V1(GhostAlwaysObjectEvent);

//--- server ------------------------------------------------------------------------------------------

void NetConnection::sendConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   postNetEvent(new ConnectionMessageEvent(message, sequence, ghostCount));
}

// Starts a new epoch: scopes the ghost-always objects, then posts the starting message, one event
// per object and the done message. The events are ordered, so the done message reaches the client
// behind every object. It does nothing while ghost records are still in use.
void NetConnection::activateGhosting()
{
   if (!mGhostSending)
      return;
   if (mUsedCount != 0)
      return;
   // The client echoes this number in ReadyForNormalGhosts, which lets the server tell an answer
   // to this round from one to an earlier round.
   mGhostEpoch++;

   SimSet* always = Sim::getGhostAlwaysSet();
   const U32 alwaysCount = always ? getMin(always->size(), U32(MaxGhostCount)) : 0;
   // Every record is free: renumber them for this epoch's count of ghost-always objects.
   mGhostAlwaysCount = alwaysCount;
   for (U32 i = 0; i < mGhostSlots.size(); i++)
      mGhostSlots[i]->ghostNumber = ghostIndexOfSlot(i);

   mScopingActive = true;
   if (always)
      for (SimObject* member : *always)
         if (NetObject* object = dynamic_cast<NetObject*>(member); object && object->isGhostable())
            objectInScope(object);

   sendConnectionMessage(GhostAlwaysStarting, mGhostEpoch, alwaysCount);
   // The count is read once, before ghostPushToZero can change it, and the loop runs downward, so
   // the slots still to visit lie below those already handled.
   for (S32 i = S32(mUpdateCount) - 1; i >= 0; i--)
   {
      GhostInfo* info = mGhostSlots[i];
      // The event carries the full state, so no separate update is left pending for this record.
      info->pendingMask = 0;
      ghostPushToZero(info);
      // NotAvailable stays set until the client reports that it is ready; handleConnectionMessage
      // clears it then.
      info->ghostFlags = (info->ghostFlags & ~U32(GhostInfo::NotYetGhosted)) | GhostInfo::NotAvailable;
      postNetEvent(new GhostAlwaysObjectEvent(info->target, S32(info->ghostNumber)));
   }
   sendConnectionMessage(GhostAlwaysDone, mGhostEpoch, 0);
}

//--- client ------------------------------------------------------------------------------------------

void NetConnection::setGhostIndexOf(NetObject* object, S32 index)
{
   object->mGhostIndex = index;
}

// Takes ownership of the object: it ends up registered as a ghost, deleted on failure, or deleted
// with the rest of the queue.
void NetConnection::queueGhostAlwaysObject(NetObject* object, S32 index)
{
   if (!mClientGhosts)
   {
      delete object;
      setLastError("Invalid packet.");
      return;
   }
   // With the other end in the same process, the ghost can be tied directly to the server object
   // that has this index.
   if (NetConnection* peer = mLocalPeer.get())
      object->mServerTwin = peer->resolveObjectFromGhostIndex(index);
   mPendingAlwaysQueue.emplace_back(object, index);
   // A size of one means nothing was waiting, so loading starts now. With more, the front entry is
   // waiting for downloads and this one gets its turn after it.
   if (mPendingAlwaysQueue.size() == 1)
      loadNextGhostAlwaysObject(true);
}

// Loads queued objects in order until the end marker, a failure or a wait for downloads.
// hadNewFiles says whether missing files may be asked for: true for an object's first try or after
// a download brought something, false when the download brought nothing.
void NetConnection::loadNextGhostAlwaysObject(bool hadNewFiles)
{
   while (!mPendingAlwaysQueue.empty())
   {
      if (gResourceManager)
      {
         gResourceManager->setMissingFileLogging(hadNewFiles);
         gResourceManager->clearMissingFileList();
      }
      // The pair is copied, so both values stay usable after the entry is erased.
      auto [object, index] = mPendingAlwaysQueue.front();
      if (!object)
      {
         mPendingAlwaysQueue.erase(mPendingAlwaysQueue.begin());
         // The end marker was reached, so every object before it has been dealt with. The epoch
         // sent back is the one stored when GhostAlwaysDone arrived.
         sendConnectionMessage(ReadyForNormalGhosts, mGhostEpoch);
         break;
      }
      bool registered = false;
      // An index already in use leaves registered false, and the entry is dropped as an invalid
      // packet without a download.
      if (!mClientGhosts[index])
      {
         requireFilesFlag = hadNewFiles;
         const U32 without = loadsWithoutFilesMark();
         registered = object->registerObject();
         requireFilesFlag = false;
         // Gone on without a texture the server may send: else drawn without it all game.
         if (registered && wentWithoutFilesSince(without))
         {
            object->unregisterObject();
            registered = false;
         }
      }
      if (!registered)
      {
         // Ensures there is a reason before requestMissingFiles, which saves the current error
         // text in case the download does not help.
         if (!getLastError()[0])
            setLastError("Invalid packet.");
         // The entry stays at the front while its files download; onFileDownloadsDone takes it up
         // again.
         if (!mClientGhosts[index] && requestMissingFiles(hadNewFiles))
            return; // retried when the downloads are done
         mPendingAlwaysQueue.erase(mPendingAlwaysQueue.begin());
         if (!object->isDeleted())
            delete object;
         break;
      }
      if (gResourceManager)
         gResourceManager->setMissingFileLogging(false);
      mPendingAlwaysQueue.erase(mPendingAlwaysQueue.begin());
      addObject(object);
      mClientGhosts[index] = object;
      mSavedLoadError[0] = 0;
      // The last-try state belonged to the object just loaded; the next one may ask for files of
      // its own.
      hadNewFiles = true;
   }
   if (gResourceManager)
      gResourceManager->setMissingFileLogging(false);
}

// Returns true if a download was started and the caller must wait. On a first try it saves the
// error and clears it; on a try without new files it restores that first error, which names the
// original cause, and returns false.
bool NetConnection::requestMissingFiles(bool hadNewFiles)
{
   Vector<char*> missing;
   const bool anyMissing = gResourceManager && gResourceManager->getMissingFileList(missing);
   if (anyMissing && hadNewFiles)
   {
      // The first reason is kept for when the download brings nothing.
      Str::copy(mSavedLoadError, getLastError());
      clearLastError();
      clearFilesDownloaded();
      for (char* name : missing)
         if (hasExtension(name))
            addMissingFile(name);
   }
   else if (!hadNewFiles && mSavedLoadError[0])
      setLastError("%s", mSavedLoadError);
   // The names in the list belong to this method and are freed on both paths, whether or not they
   // were requested.
   for (char* name : missing)
      kvFree(name);
   if (!anyMissing || !hadNewFiles)
      return false;
   gResourceManager->setMissingFileLogging(false);
   sendNextFileDownloadRequest();
   return true;
}

void NetConnection::onFileDownloadsDone()
{
   // Zero files received makes this the last try: the object either registers without them or
   // fails.
   if (!mPendingAlwaysQueue.empty())
      loadNextGhostAlwaysObject(getFilesDownloaded() > 0);
}

void NetConnection::deleteClientGhosts()
{
   if (!mClientGhosts)
      return;
   for (U32 i = 0; i < MaxGhostCount; i++)
      if (NetObject* ghost = mClientGhosts[i])
      {
         // The slot is emptied before the object is deleted, so nothing that runs during deletion
         // finds a dying ghost there.
         mClientGhosts[i] = nullptr;
         ghost->deleteObject();
      }
   // Queued objects are not registered yet, so they are deleted directly; deleting the null end
   // marker does nothing.
   for (auto& pending : mPendingAlwaysQueue)
      delete pending.first;
   mPendingAlwaysQueue.clear();
}

void NetConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   // These messages make sense only on an end that holds ghosts. Without the ghost array they are
   // an error, not something to ignore.
   const bool toClient = message == GhostAlwaysDone || message == EndGhosting || message == GhostAlwaysStarting ||
                         message == SendNextDownloadRequest || message == FileDownloadSizeMessage;
   if (toClient && !mClientGhosts)
   {
      setLastError("Invalid packet.");
      return;
   }
   switch (message)
   {
      case GhostAlwaysDone:
         mGhostEpoch = sequence;
         // The end marker queues behind objects that still wait for files, so readiness is not
         // reported early. Its index of -1 is not used.
         mPendingAlwaysQueue.emplace_back(nullptr, -1);
         if (mPendingAlwaysQueue.size() == 1)
            loadNextGhostAlwaysObject(true);
         break;
      case ReadyForNormalGhosts:
         // With the server at epoch 3, a late answer for epoch 2 is ignored, as normal ghosting
         // must not start on an abandoned round.
         if (sequence != mGhostEpoch || !mGhostSending)
            break;
         Con::executef(this, "onGhostAlwaysObjectsReceived");
         Con::printf("Ghost Always objects received.");
         mGhostingActive = true;
         mJoined = true;
         // The client now has these objects, so their records are released from the hold that
         // activateGhosting put on them.
         for (U32 i = 0; i < mUsedCount; i++)
            if (mGhostSlots[i]->ghostFlags & GhostInfo::NotAvailable)
               mGhostSlots[i]->ghostFlags &= ~U32(GhostInfo::Ghosting | GhostInfo::NotAvailable);
         break;
      case EndGhosting:
         deleteClientGhosts();
         break;
      case GhostAlwaysStarting:
         if (gResourceManager)
            gResourceManager->resetDownloadedWork();
         Con::executef("onGhostAlwaysStarted", Con::getIntArg(S32(ghostCount)));
         break;
      case SendNextDownloadRequest:
         sendNextFileDownloadRequest();
         break;
      case FileDownloadSizeMessage:
         setDownloadSize(sequence);
         break;
      default:
         break;
   }
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(NetConnection, resolveGhostID, S32, 3, 3,
              "( S32 ghostID ) Convert a ghost id from this connection to a real id.")
{
   NetObject* ghost = object->resolveGhost(Str::toInt(argv[2]));
   // Scripts get 0 when there is no such ghost.
   return ghost ? S32(ghost->getId()) : 0;
}

ConsoleMethod(NetConnection, resolveObjectFromGhostIndex, S32, 3, 3,
              "( S32 ghostIdx) Convert a ghost index from this connection to a real id.")
{
   NetObject* target = object->resolveObjectFromGhostIndex(Str::toInt(argv[2]));
   return target ? S32(target->getId()) : 0;
}

ConsoleMethod(NetConnection, getGhostID, S32, 3, 3,
              "( S32 realID ) Convert a real id to the ghost id for this connection.")
{
   // The lookup takes the script's text, and the cast turns away objects that cannot be ghosted;
   // both cases return -1.
   NetObject* target = dynamic_cast<NetObject*>(Sim::findObject(argv[2]));
   if (!target)
   {
      Con::errorf("NetConnection::serverToGhostID - could not find specified object");
      return -1;
   }
   return object->getGhostIndex(target);
}

ConsoleMethod(NetConnection, getGhostsActive, S32, 2, 2, "()Returns number of ghosts active.")
{
   return S32(object->getLiveGhostCount());
}

ConsoleMethod(NetConnection, activateGhosting, void, 2, 2, "")
{
   object->activateGhosting();
}
