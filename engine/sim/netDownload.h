// File download over a connection: which files a server may send, where a client keeps them, and the transfer state.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/types.h"

class Stream;

namespace NetDownload
{
   enum
   {
      MaxRequestFiles = 31,                  ///< paths in one request (5-bit count)
      MaxChunkSize = 63,                     ///< bytes in one chunk (6-bit count)
      ChunksInFlight = 32,                   ///< chunks queued ahead of what the client acknowledged
      MaxPathLength = 255,                   ///< a bit-stream string
      MaxFileSize = 16 * 1024 * 1024,        ///< larger files are neither sent nor accepted
      MaxUploadRestarts = 3,                 ///< times a file that changed while sent starts again
      SettleMs = 500,                        ///< between two looks at a changed file before it is sent again
      MaxSettleLooks = 40,                   ///< looks at a file that keeps changing before the client goes
      MaxFileStarts = MaxUploadRestarts + 1, ///< sizes a client takes for one file of one request
      DefaultStallTimeoutMs = 30000,         ///< a client lets a server go that sends nothing new this long
      DefaultMinRate = 256,                  ///< bytes a second a download keeps over RateWindowSeconds
      RateWindowSeconds = 30,                ///< the whole seconds a download's rate is measured over
   };

   /// Downloads are kept here, under their own names, inside the game tree.
   extern const char* const DownloadDirectory;

   /// Whether the name's extension is an asset type that may travel (never a script).
   bool isAssetFileName(const char* fileName);
   /// Whether a client may fetch and keep a file of that name: a relative path in the game tree,
   /// of an asset type, that fits a request.
   bool isValidDownloadName(const char* fileName);
   /// Why a server does not send that file, or null when it may. `notFound` is set when the
   /// name is acceptable but names no file of the content index.
   const char* whyNotServable(const char* fileName, bool* notFound);

   /// Server: the CRC its objects tell clients a file has (a terrain's, an interior's). Only bytes of
   /// that CRC are sent for it: a client refuses any others after downloading them. NoCrc (a CRC not
   /// computed) forgets the file's.
   void setAnnouncedCrc(const char* fileName, U32 crc);
   constexpr U32 NoCrc = 0xFFFFFFFF;
   /// Whether the stream's bytes are those announced for the file (true when none was announced);
   /// the stream is left at its start.
   bool matchesAnnouncedCrc(const char* fileName, Stream* stream);

   /// Makes the resource manager find downloaded files under their own names.
   void install();
   void remove();
}

/// A connection's download (client) or upload (server) in progress.
struct NetFileTransfer
{
   NetFileTransfer() = default;
   NetFileTransfer(const NetFileTransfer&) = delete;
   NetFileTransfer& operator=(const NetFileTransfer&) = delete;
   ~NetFileTransfer();

   void freeDownload();
   void closeUpload();

   // Client.
   /// Still to be obtained, in order; the first is being received. Taken from the front one by one:
   /// a map may name tens of thousands.
   std::deque<std::string> missingFiles;
   U8* downloadBuffer = nullptr; ///< null when no file is announced
   U32 downloadSize = 0;
   U32 downloadReceived = 0;
   U32 filesDownloaded = 0;  ///< saved since the count was last cleared
   bool downloading = false; ///< a request is out and the files it asked for are not all here
   U32 lastProgressTime = 0; ///< virtual ms of the last request or chunk
   /// The download's rate: bytes of each whole second a file was on its way since the download began
   /// (virtual ms rateStartTime, moved on by the time no file was), in the slot of the second modulo
   /// the slot count, with the second each slot holds: the window's seconds and the one under way.
   U32 rateStartTime = 0;
   bool rateRunning = false; ///< a file is announced and not yet whole
   U32 ratePausedAt = 0;     ///< virtual ms since which none is
   U32 rateBytes[NetDownload::RateWindowSeconds + 1] = {};
   U32 rateSecond[NetDownload::RateWindowSeconds + 1] = {};
   U32 rateToldSecond = 0;  ///< the last second whose rate the script was told
   std::string startedPath; ///< the file whose announced sizes fileStarts counts
   U32 fileStarts = 0;

   // Server.
   Stream* uploadStream = nullptr;
   U32 uploadSize = 0;
   U32 uploadSent = 0;     ///< bytes queued so far
   std::string uploadPath; ///< to open the file again when it changed while it was sent
   U32 uploadRestarts = 0;
   U32 settleLooks = 0; ///< looks at the changed file so far
   U64 settleSize = 0;  ///< its size and modification time at the last look
   U64 settleTime = 0;
};
