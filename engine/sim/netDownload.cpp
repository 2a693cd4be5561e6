// File download: the request and chunk events, the server's upload and the client's store.
//
// FileDownloadRequestEvent (guaranteed ordered, client to server only):
//
//   bits  field
//   5     path count (at most 31)
//   ...   each path as a bit-stream string (at most 255 characters)
//
// FileChunkEvent (guaranteed ordered, server to client only):
//
//   bits   field
//   6      byte count (0: the server does not send the first path asked for)
//   8 * n  the bytes
//
// The file's size travels before its chunks as connection message 5 (its sequence field);
// message 4 tells the client to ask for its next files.
#include "sim/netDownload.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "console/objects/simEvents.h"
#include "core/resManager.h"
#include "platform/conOutput.h"
#include "platform/platformFile.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"

const char* const NetDownload::DownloadDirectory = "downloads";

namespace
{
   // Data a peer may ask for or send: images, shapes, sequences, interiors, map files, terrains,
   // sounds, material lists. Scripts and compiled scripts (.cs, .dso, .gui, .mis, ...) are never here.
   const char* const AssetExtensions[] = {
      ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".bm8", ".dts", ".dsq", ".dif", ".map", ".ter", ".wav", ".ogg", ".dml",
   };

   bool startsWithDirectory(const char* fileName, const char* directory, U32 length)
   {
      return length && Str::compareNNoCase(fileName, directory, length) == 0 && fileName[length] == '/';
   }

   /// Whether the name lies under one of the resource manager's mod paths.
   bool isUnderModPath(const char* fileName)
   {
      const char* list = gResourceManager->getModPaths();
      while (list && *list)
      {
         const char* end = Str::findChar(list, ';');
         const U32 length = end ? U32(end - list) : Str::length(list);
         if (startsWithDirectory(fileName, list, length))
            return true;
         list = end ? end + 1 : nullptr;
      }
      return false;
   }

   /// Control bytes in a stored name reach terminals, logs and file listings.
   bool hasControlCharacter(const char* fileName)
   {
      for (const char* c = fileName; *c; c++)
         if (U8(*c) < 0x20 || U8(*c) == 0x7F)
            return true;
      return false;
   }
}

bool NetDownload::isAssetFileName(const char* fileName)
{
   const char* dot = fileName ? Str::findLastChar(fileName, '.') : nullptr;
   if (!dot || Str::findChar(dot, '/'))
      return false;
   for (const char* extension : AssetExtensions)
      if (Str::compareNoCase(dot, extension) == 0)
         return true;
   return false;
}

bool NetDownload::isValidDownloadName(const char* fileName)
{
   return fileName && Str::length(fileName) <= MaxPathLength && !hasControlCharacter(fileName) &&
          ResourceManager::isValidWriteFileName(fileName) && isAssetFileName(fileName);
}

const char* NetDownload::whyNotServable(const char* fileName, bool* notFound)
{
   *notFound = false;
   if (!fileName || !fileName[0] || Str::length(fileName) > MaxPathLength || hasControlCharacter(fileName))
      return "not a file name";
   if (!ResourceManager::isValidWriteFileName(fileName))
      return "not a relative path inside the game tree";
   if (!isAssetFileName(fileName))
      return "not a file type that is sent";
   if (startsWithDirectory(fileName, DownloadDirectory, Str::length(DownloadDirectory)) || !isUnderModPath(fileName))
      return "not under the mod paths";
   // Only what the scans of the mod paths found: never a file looked up on disk for this request.
   ResourceObject* obj = gResourceManager->findInIndex(fileName);
   const U32 kept = ResourceObject::File | ResourceObject::VolumeBlock;
   if (!obj || !(obj->flags & kept) || (obj->flags & ResourceObject::Downloaded))
   {
      if (Platform::isFile(fileName))
         return "not in the content index";
      *notFound = true;
      return "no such file";
   }
   if (obj->fileSize > MaxFileSize)
      return "too large to send";
   return nullptr;
}

namespace
{
   struct AnnouncedFile
   {
      std::string name;
      U32 crc;
   };
   std::vector<AnnouncedFile> gAnnounced;

   AnnouncedFile* findAnnounced(const char* fileName)
   {
      for (AnnouncedFile& file : gAnnounced)
         if (Str::compareNoCase(file.name.c_str(), fileName) == 0)
            return &file;
      return nullptr;
   }
}

void NetDownload::setAnnouncedCrc(const char* fileName, U32 crc)
{
   if (!fileName || !fileName[0])
      return;
   AnnouncedFile* file = findAnnounced(fileName);
   if (crc == NoCrc)
   {
      if (file)
         gAnnounced.erase(gAnnounced.begin() + (file - gAnnounced.data()));
   }
   else if (file)
      file->crc = crc;
   else
      gAnnounced.push_back({ fileName, crc });
}

bool NetDownload::matchesAnnouncedCrc(const char* fileName, Stream* stream)
{
   AnnouncedFile* file = findAnnounced(fileName);
   if (!file)
      return true;
   return calculateCRCStream(stream, 0xFFFFFFFF) == file->crc;
}

void NetDownload::install()
{
   gResourceManager->setDownloadDirectory(DownloadDirectory, isAssetFileName);
}

void NetDownload::remove()
{
   if (gResourceManager)
      gResourceManager->setDownloadDirectory(nullptr, nullptr);
}

NetFileTransfer::~NetFileTransfer()
{
   freeDownload();
   closeUpload();
}

void NetFileTransfer::freeDownload()
{
   kvFree(downloadBuffer);
   downloadBuffer = nullptr;
   downloadSize = downloadReceived = 0;
}

void NetFileTransfer::closeUpload()
{
   if (uploadStream)
      gResourceManager->closeStream(uploadStream);
   uploadStream = nullptr;
   uploadSize = uploadSent = 0;
   uploadPath.clear();
}

//--- events ------------------------------------------------------------------------------------------

/// The client's list of files it lacks.
class FileDownloadRequestEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   FileDownloadRequestEvent() = default;
   explicit FileDownloadRequestEvent(const std::deque<std::string>& paths)
   {
      for (U32 i = 0; i < paths.size() && i < NetDownload::MaxRequestFiles; i++)
         mPaths.push_back(paths[i]);
   }
   DECLARE_CONOBJECT(FileDownloadRequestEvent);

   void pack(NetConnection*, BitStream* stream) override
   {
      stream->writeInt(U32(mPaths.size()), CountBits);
      for (const std::string& path : mPaths)
         stream->writeString(path.c_str());
   }
   void unpack(NetConnection*, BitStream* stream) override
   {
      char path[256];
      const U32 count = stream->readInt(CountBits);
      for (U32 i = 0; i < count && stream->isValid(); i++)
      {
         stream->readString(path);
         mPaths.emplace_back(path);
      }
   }
   void process(NetConnection* conn) override;

private:
   enum
   {
      CountBits = 5
   };
   std::vector<std::string> mPaths;
};
IMPLEMENT_CO_CLIENTEVENT_V1(FileDownloadRequestEvent);

/// Up to 63 bytes of the file being sent.
class FileChunkEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   FileChunkEvent() = default;
   FileChunkEvent(const U8* data, U32 count) : mCount(count)
   {
      AssertFatal(count <= NetDownload::MaxChunkSize, "FileChunkEvent - chunk too large");
      if (count)
         std::memcpy(mData, data, count);
   }
   DECLARE_CONOBJECT(FileChunkEvent);

   void pack(NetConnection*, BitStream* stream) override
   {
      stream->writeInt(mCount, CountBits);
      stream->writeBits(S32(mCount * 8), mData);
   }
   void unpack(NetConnection*, BitStream* stream) override
   {
      mCount = stream->readInt(CountBits);
      stream->readBits(S32(mCount * 8), mData);
   }
   void process(NetConnection* conn) override { conn->storeChunk(mData, mCount); }
   void notifyDelivered(NetConnection* conn, bool madeIt) override
   {
      if (madeIt && !conn->isRemoved())
         conn->queueNextChunk();
   }

private:
   enum
   {
      CountBits = 6
   };
   U32 mCount = 0;
   U8 mData[NetDownload::MaxChunkSize];
};
IMPLEMENT_CO_SERVEREVENT_V1(FileChunkEvent);

void FileDownloadRequestEvent::process(NetConnection* conn)
{
   // A server that never sends files still answers each path, so that the client drops them
   // rather than ask for the same ones again for ever.
   const bool neverUpload = Con::getBoolVariable("$NetConnection::neverUploadFiles");
   for (const std::string& path : mPaths)
   {
      if (neverUpload)
         conn->postNetEvent(new FileChunkEvent(nullptr, 0));
      else if (conn->beginUpload(path.c_str()))
         return;
   }
   conn->beginUpload(nullptr);
}

//--- client ------------------------------------------------------------------------------------------

namespace
{
   NetFileTransfer* transferOf(NetFileTransfer*& transfer)
   {
      if (!transfer)
         transfer = new NetFileTransfer;
      return transfer;
   }

   constexpr U32 RateWindow = NetDownload::RateWindowSeconds;
   constexpr U32 RateSlots = RateWindow + 1;
   constexpr U32 RateShownSeconds = 5;

   /// The whole seconds since the download began.
   U32 rateSecondOf(const NetFileTransfer* transfer, U32 now)
   {
      return (now - transfer->rateStartTime) / 1000;
   }

   void startRate(NetFileTransfer* transfer, U32 now)
   {
      transfer->rateStartTime = now;
      transfer->rateRunning = false;
      transfer->ratePausedAt = now;
      std::fill(std::begin(transfer->rateBytes), std::end(transfer->rateBytes), 0u);
      std::fill(std::begin(transfer->rateSecond), std::end(transfer->rateSecond), 0u);
      transfer->rateToldSecond = 0;
   }

   // The rate's clock runs only while a file is on its way: the server's answers that it lacks the
   // files asked for bring no bytes, and a map naming thousands of textures it has none of would
   // otherwise end the join as a download too slow. Each wait for an answer stays under the stall limit.
   void resumeRate(NetFileTransfer* transfer, U32 now)
   {
      if (transfer->rateRunning)
         return;
      transfer->rateStartTime += now - transfer->ratePausedAt;
      transfer->rateRunning = true;
   }

   void pauseRate(NetFileTransfer* transfer, U32 now)
   {
      if (!transfer->rateRunning)
         return;
      transfer->ratePausedAt = now;
      transfer->rateRunning = false;
   }

   void countBytes(NetFileTransfer* transfer, U32 now, U32 count)
   {
      const U32 second = rateSecondOf(transfer, now);
      const U32 slot = second % RateSlots;
      if (transfer->rateSecond[slot] != second)
      {
         transfer->rateSecond[slot] = second;
         transfer->rateBytes[slot] = 0;
      }
      transfer->rateBytes[slot] += count;
   }

   /// Bytes of the whole seconds [from, to), at most a window's.
   U32 bytesInSeconds(const NetFileTransfer* transfer, U32 from, U32 to)
   {
      U32 bytes = 0;
      for (U32 second = from; second < to; second++)
      {
         const U32 slot = second % RateSlots;
         if (transfer->rateSecond[slot] == second)
            bytes += transfer->rateBytes[slot];
      }
      return bytes;
   }
}

void NetConnection::addMissingFile(const char* path)
{
   AssertFatal(path, "NetConnection::addMissingFile - no path");
   // Names a server put in its objects decide where files land: only assets inside the tree.
   if (!NetDownload::isValidDownloadName(path))
   {
      Con::errorf("Not requesting file '%s': only asset files inside the game tree are downloaded.", path);
      return;
   }
   transferOf(mTransfer)->missingFiles.emplace_back(path);
}

U32 NetConnection::getMissingFileCount() const
{
   return mTransfer ? U32(mTransfer->missingFiles.size()) : 0;
}

U32 NetConnection::getFilesDownloaded() const
{
   return mTransfer ? mTransfer->filesDownloaded : 0;
}

void NetConnection::clearFilesDownloaded()
{
   if (mTransfer)
      mTransfer->filesDownloaded = 0;
}

void NetConnection::sendNextFileDownloadRequest()
{
   NetFileTransfer* transfer = transferOf(mTransfer);
   std::deque<std::string>& missing = transfer->missingFiles;
   const bool neverDownload = Con::getBoolVariable("$NetConnection::neverDownloadFiles");
   // A copy kept from an earlier download that differs from what this server runs is asked for again;
   // one this server already sent twice (it did not load) is not.
   while (!missing.empty() && (neverDownload || gResourceManager->wasFetchedAgain(missing.front().c_str()) ||
                               (gResourceManager->find(missing.front().c_str()) &&
                                !gResourceManager->isFetchAgain(missing.front().c_str()))))
      missing.pop_front();

   if (missing.empty())
   {
      transfer->downloading = false;
      onFileDownloadsDone();
      return;
   }
   // The rate spans the download's files: a request per file must not start it afresh each time.
   if (!transfer->downloading)
      startRate(transfer, Platform::getVirtualMilliseconds());
   transfer->downloading = true;
   transfer->lastProgressTime = Platform::getVirtualMilliseconds();
   transfer->startedPath.clear();
   transfer->fileStarts = 0;
   FileDownloadRequestEvent* request = new FileDownloadRequestEvent(missing);
   for (U32 i = 0; i < missing.size() && i < NetDownload::MaxRequestFiles; i++)
      Con::printf("Sending request for file %s", missing[i].c_str());
   postNetEvent(request);
}

void NetConnection::setDownloadSize(U32 size)
{
   NetFileTransfer* transfer = transferOf(mTransfer);
   if (transfer->missingFiles.empty())
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   if (size > NetDownload::MaxFileSize)
   {
      setLastError("File download too large: %u bytes (at most %u)", size, U32(NetDownload::MaxFileSize));
      return;
   }
   // A server that starts the file again and again would hold the client in loading for ever; an
   // honest one starts it at most MaxUploadRestarts times again (a file changing while it is sent).
   const std::string& path = transfer->missingFiles.front();
   if (transfer->startedPath != path)
   {
      transfer->startedPath = path;
      transfer->fileStarts = 0;
   }
   if (++transfer->fileStarts > NetDownload::MaxFileStarts)
   {
      setLastError("The server started the file %s over %u times without finishing it", path.c_str(),
                   transfer->fileStarts - 1);
      return;
   }
   transfer->freeDownload();
   if (size == 0)
   {
      // No asset is empty: kept, it would be found, fail to load and be refused for good.
      Con::errorf("The server sent the file %s empty; it is not kept.", transfer->missingFiles.front().c_str());
      transfer->missingFiles.pop_front();
      sendNextFileDownloadRequest();
      return;
   }
   transfer->downloadBuffer = static_cast<U8*>(kvMalloc(size));
   transfer->downloadSize = size;
   transfer->downloadReceived = 0;
   if (transfer->downloading)
      resumeRate(transfer, Platform::getVirtualMilliseconds());
}

void NetConnection::storeChunk(const U8* data, U32 count)
{
   NetFileTransfer* transfer = transferOf(mTransfer);
   std::deque<std::string>& missing = transfer->missingFiles;
   if (missing.empty() || count > NetDownload::MaxChunkSize)
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   transfer->lastProgressTime = Platform::getVirtualMilliseconds();
   if (transfer->rateRunning && count)
      countBytes(transfer, transfer->lastProgressTime, count);
   if (count == 0)
   {
      // The server lacks the first file asked for.
      transfer->freeDownload();
      pauseRate(transfer, transfer->lastProgressTime);
      missing.pop_front();
      return;
   }
   if (!transfer->downloadBuffer || count > transfer->downloadSize - transfer->downloadReceived)
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   std::memcpy(transfer->downloadBuffer + transfer->downloadReceived, data, count);
   transfer->downloadReceived += count;

   const char* path = missing.front().c_str();
   if (transfer->downloadReceived < transfer->downloadSize)
   {
      if (Con::isFunction("onFileChunkReceived"))
         Con::executef("onFileChunkReceived", path, Con::getIntArg(S32(transfer->downloadReceived)),
                       Con::getIntArg(S32(transfer->downloadSize)));
      return;
   }

   Con::printf("Saving file %s.", path);
   char target[NetDownload::MaxPathLength + 64];
   Str::format(target, sizeof(target), "%s/%s", NetDownload::DownloadDirectory, path);
   FileStream stream;
   if (!NetDownload::isValidDownloadName(path) || !gResourceManager->openFileForWrite(stream, target))
   {
      setLastError("Couldn't open file downloaded by server.");
      return;
   }
   const bool written = stream.write(transfer->downloadSize, transfer->downloadBuffer);
   stream.close();
   if (!written)
   {
      setLastError("Couldn't open file downloaded by server.");
      return;
   }
   // The resource manager finds it in the download folder under its own name from now on.
   gResourceManager->fetchedAgain(path);
   missing.pop_front();
   transfer->filesDownloaded++;
   transfer->freeDownload();
   pauseRate(transfer, transfer->lastProgressTime);
   sendNextFileDownloadRequest();
}

// The reasons here and in setLastError end without a full stop: the connection's error line adds one.
bool NetConnection::checkDownloadStall(U32 now)
{
   NetFileTransfer* transfer = mTransfer;
   if (!transfer || !transfer->downloading || transfer->missingFiles.empty())
      return false;
   const char* path = transfer->missingFiles.front().c_str();
   char reason[NetDownload::MaxPathLength + 224];
   if (smDownloadStallTimeout > 0 && now - transfer->lastProgressTime > U32(smDownloadStallTimeout))
   {
      Str::format(reason, sizeof(reason), "The server stopped sending the file %s: nothing arrived for %d seconds",
                  path, (smDownloadStallTimeout + 500) / 1000);
      transfer->downloading = false;
      connectionError(reason);
      return true;
   }
   if (!transfer->rateRunning)
      return false;

   // Over the whole seconds so far, at most the window's.
   const U32 second = rateSecondOf(transfer, now);
   const U32 from = second > RateWindow ? second - RateWindow : 0;
   const U32 bytes = bytesInSeconds(transfer, from, second);
   if (smDownloadMinRate > 0 && second >= RateWindow && U64(bytes) < U64(smDownloadMinRate) * RateWindow)
   {
      Str::format(reason, sizeof(reason),
                  "The server sends the file %s too slowly: %.1f bytes a second over the last %u seconds (at least "
                  "%d needed: set $pref::Net::DownloadMinRate lower to wait longer)",
                  path, F64(bytes) / RateWindow, RateWindow, smDownloadMinRate);
      transfer->downloading = false;
      connectionError(reason);
      return true;
   }
   // The loading bar shows the rate of the last few seconds: a server that slows down shows it long
   // before the window's average ends the join. Whether it is too slow is judged by the window's own
   // rate (over the seconds so far until the window is full), which is what ends the join.
   if (second > transfer->rateToldSecond && Con::isFunction("onFileDownloadRate"))
   {
      transfer->rateToldSecond = second;
      const U32 shownFrom = second > RateShownSeconds ? second - RateShownSeconds : 0;
      Con::executef("onFileDownloadRate", path,
                    Con::getIntArg(S32(bytesInSeconds(transfer, shownFrom, second) / (second - shownFrom))),
                    Con::getIntArg(smDownloadMinRate), Con::getIntArg(S32(bytes / (second - from))));
   }
   return false;
}

//--- server ------------------------------------------------------------------------------------------

bool NetConnection::beginUpload(const char* path)
{
   if (isConnectionToServer())
   {
      // Files travel from server to client only.
      Con::peerPrintf(Con::Error, "Refused to send file '%s': requests from a server are not answered.",
                      path ? path : "");
      return false;
   }
   if (!path || Con::getBoolVariable("$NetConnection::neverUploadFiles"))
   {
      sendConnectionMessage(SendNextDownloadRequest);
      return false;
   }

   NetFileTransfer* transfer = transferOf(mTransfer);
   bool notFound = false;
   const char* refusal = nullptr;
   Stream* stream = openUpload(path, &refusal, &notFound);
   if (!stream)
   {
      if (notFound || !refusal)
         Con::peerPrintf(Con::Normal, "No such file '%s'.", path);
      else
         Con::peerPrintf(Con::Error, "Refused to send file '%s': %s.", path, refusal);
      postNetEvent(new FileChunkEvent(nullptr, 0));
      return false;
   }

   Con::peerPrintf(Con::Normal, "Sending file '%s'.", path);
   transfer->closeUpload();
   transfer->uploadPath = path;
   transfer->uploadRestarts = 0;
   if (!NetDownload::matchesAnnouncedCrc(path, stream))
   {
      // Not what the mission runs: the client would refuse it after downloading it. It may be
      // being written just now, so it is looked at again until it settles (sendSettledUpload).
      gResourceManager->closeStream(stream);
      transfer->settleLooks = 0;
      sendSettledUpload();
      return true;
   }
   startUpload(stream);
   return true;
}

Stream* NetConnection::openUpload(const char* path, const char** refusal, bool* notFound)
{
   *refusal = NetDownload::whyNotServable(path, notFound);
   Stream* stream = *refusal ? nullptr : gResourceManager->openStream(gResourceManager->findInIndex(path));
   if (stream && (stream->getStreamSize() > NetDownload::MaxFileSize || stream->getStreamSize() == 0))
   {
      *refusal = stream->getStreamSize() ? "too large to send" : "empty";
      gResourceManager->closeStream(stream);
      return nullptr;
   }
   return stream;
}

void NetConnection::startUpload(Stream* stream)
{
   NetFileTransfer* transfer = mTransfer;
   transfer->uploadStream = stream;
   transfer->uploadSize = stream->getStreamSize();
   transfer->uploadSent = 0;
   // A new size restarts the client's copy: what it has so far is dropped.
   sendConnectionMessage(FileDownloadSizeMessage, transfer->uploadSize);
   for (U32 i = 0; i < NetDownload::ChunksInFlight; i++)
      queueNextChunk();
}

namespace
{
   /// The next look at a file that changed while it was sent.
   class UploadSettleEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { static_cast<NetConnection*>(object)->sendSettledUpload(); }
   };
}

void NetConnection::restartUpload()
{
   NetFileTransfer* transfer = mTransfer;
   const std::string path = transfer->uploadPath;
   const U32 restarts = transfer->uploadRestarts + 1;
   transfer->closeUpload();
   transfer->uploadPath = path;
   transfer->uploadRestarts = restarts;
   transfer->settleLooks = 0;
   sendSettledUpload();
}

void NetConnection::sendSettledUpload()
{
   NetFileTransfer* transfer = mTransfer;
   if (!transfer || transfer->uploadStream || transfer->uploadPath.empty())
      return;
   const std::string path = transfer->uploadPath;
   bool notFound = false;
   const char* refusal = nullptr;
   Stream* stream = nullptr;
   if (transfer->uploadRestarts <= NetDownload::MaxUploadRestarts &&
       transfer->settleLooks < NetDownload::MaxSettleLooks)
   {
      // A file rewritten in place (cut to nothing, then written again, as a copy does) is sent again
      // only once its size and time stay the same between two looks: sent at once, its first bytes
      // or none would reach the client as the whole file.
      ResourceObject* obj = gResourceManager->findInIndex(path.c_str());
      Platform::FileTime modified = 0;
      const bool timed = obj && obj->getFileTimes(nullptr, &modified);
      stream = openUpload(path.c_str(), &refusal, &notFound);
      const U64 size = stream ? stream->getStreamSize() : 0;
      const bool settled = stream && timed && transfer->settleLooks > 0 && size == transfer->settleSize &&
                           modified == transfer->settleTime;
      if (!settled)
      {
         if (stream)
            gResourceManager->closeStream(stream);
         stream = nullptr;
         // Gone or empty for now is what a rewrite looks like too.
         if (!refusal || notFound || Str::compare(refusal, "empty") == 0)
         {
            transfer->settleLooks++;
            transfer->settleSize = size;
            transfer->settleTime = timed ? modified : 0;
            Sim::postEvent(this, new UploadSettleEvent, Sim::getCurrentTime() + NetDownload::SettleMs);
            return;
         }
      }
   }
   if (!stream)
   {
      // The client would wait for the rest for ever: it is told why and let go.
      char reason[NetDownload::MaxPathLength + 96];
      Str::format(reason, sizeof(reason), "The server could not send the file %s: it changed while it was sent.",
                  path.c_str());
      transfer->uploadPath.clear();
      dropWithReason(reason);
      return;
   }
   if (!NetDownload::matchesAnnouncedCrc(path.c_str(), stream))
   {
      // The file changed on disk since the mission was loaded (a new version copied over it).
      gResourceManager->closeStream(stream);
      char reason[NetDownload::MaxPathLength + 96];
      Str::format(reason, sizeof(reason),
                  "The server's file %s changed since its mission was loaded; the host must load the mission "
                  "again.",
                  path.c_str());
      transfer->uploadPath.clear();
      dropWithReason(reason);
      return;
   }
   startUpload(stream);
}

void NetConnection::queueNextChunk()
{
   NetFileTransfer* transfer = mTransfer;
   if (!transfer || !transfer->uploadStream)
      return;
   if (transfer->uploadSent >= transfer->uploadSize)
   {
      transfer->closeUpload();
      return;
   }
   U8 data[NetDownload::MaxChunkSize];
   const U32 count = getMin(U32(NetDownload::MaxChunkSize), transfer->uploadSize - transfer->uploadSent);
   if (!transfer->uploadStream->read(count, data))
   {
      // Rewritten in place (cut shorter) while it was sent.
      restartUpload();
      return;
   }
   transfer->uploadSent += count;
   postNetEvent(new FileChunkEvent(data, count));
}
