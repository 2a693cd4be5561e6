// The resource manager: one directory of the content tree's loose files and zip members, with shared, counted loaded instances.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/fileStream.h"
#include "core/tVector.h"
#include "platform/platformFile.h"

class FindMatch;
class ResourceObject;
class Stream;

/// The base of every loaded resource (bitmap, font, shape, terrain ...).
class ResourceInstance
{
public:
   ResourceInstance() = default;
   virtual ~ResourceInstance() = default;

   ResourceInstance(const ResourceInstance&) = delete;
   ResourceInstance& operator=(const ResourceInstance&) = delete;

   /// The entry the manager made this instance for; null for instances made elsewhere.
   ResourceObject* mSourceResource = nullptr;
};

/// Reads one resource from a stream; null when the stream does not hold one.
typedef ResourceInstance* (*ResourceCreateFn)(Stream* stream);

/// One known file: a loose file or a member of a zip volume, keyed by (path, name).
class ResourceObject
{
   friend class ResDictionary;
   friend class ResourceManager;

   ResourceObject* prev = nullptr;         ///< purge list
   ResourceObject* next = nullptr;
   ResourceObject* nextEntry = nullptr;    ///< dictionary chain
   ResourceObject* nextResource = nullptr; ///< list of all entries
   ResourceObject* prevResource = nullptr;

public:
   enum Flags
   {
      VolumeBlock = BIT(0), ///< a member of a zip volume
      File        = BIT(1), ///< a loose file
      Added       = BIT(2), ///< made in memory, or not confirmed by the last scan
      Downloaded  = BIT(3), ///< a loose file kept in the download directory under its own name
   };

   U32 flags = Added;
   StringTableEntry path = nullptr;    ///< the directory; null for the working directory
   StringTableEntry name = nullptr;    ///< file name with extension
   StringTableEntry zipPath = nullptr; ///< the volume holding a member (null: working directory)
   StringTableEntry zipName = nullptr;
   U32 fileOffset = 0;                 ///< of a member's local header in its volume
   U64 fileSize = 0;                   ///< uncompressed
   U64 compressedFileSize = 0;
   U32 zipCrc = 0;                     ///< a member's CRC-32 from the volume's directory
   ResourceInstance* mInstance = nullptr;
   S32 lockCount = 0;
   U32 crc = 0xFFFFFFFF;               ///< all bits set until computed

   ResourceObject() = default;
   ~ResourceObject();

   ResourceObject(const ResourceObject&) = delete;
   ResourceObject& operator=(const ResourceObject&) = delete;

   bool isOnPurgeList() const { return next != nullptr; }
   /// "path/name", or the bare name; into `buffer`, cut to fit.
   const char* getFullPath(char* buffer, U32 bufferSize) const;
   /// Creation and modification times of the file behind the entry.
   bool getFileTimes(Platform::FileTime* createTime, Platform::FileTime* modifyTime) const;

   /// A new instance read from the file (not stored in the entry); null on failure.
   ResourceInstance* construct(bool computeCrc);
   void destruct();

private:
   void unlinkPurge();
   void linkPurgeAfter(ResourceObject* at);
};

/// Entries hashed by the pointers of their interned (path, name).
class ResDictionary
{
public:
   static constexpr U32 InitialBucketCount = 1023;

   ResDictionary();
   ~ResDictionary();

   void insert(ResourceObject* obj);
   void remove(ResourceObject* obj);
   ResourceObject* find(StringTableEntry path, StringTableEntry name) const;
   ResourceObject* find(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                        StringTableEntry zipName) const;
   /// Moves the entry in its chain in front of the first entry whose flags share no bit with
   /// `flagMask`: loose files (mask 2) stay ahead of zip members, which stay ahead of the rest.
   void pushBehind(ResourceObject* obj, U32 flagMask);

   U32 getBucketCount() const { return mHashTableSize; }
   U32 getEntryCount() const { return mEntryCount; }

private:
   U32 hash(StringTableEntry path, StringTableEntry name) const;
   void grow();

   ResourceObject** mHashTable;
   U32 mHashTableSize;
   U32 mEntryCount;
};

class ResourceManager
{
   friend class ResourceObject;

public:
   /// The global manager: made at library start-up, deleted at shutdown.
   static void create();
   static void destroy();

   ResourceManager();
   ~ResourceManager();

   ResourceManager(const ResourceManager&) = delete;
   ResourceManager& operator=(const ResourceManager&) = delete;

   /// Names of directories scans skip, ';'-separated (".svn;CVS"). The console binds the
   /// preference "Pref::ResourceManager::excludedDirectories" to this entry.
   static StringTableEntry smExcludedDirectories;
   /// The largest file or zip member read whole into memory (scripts, FileObject reads), in
   /// bytes; larger ones are refused. The console binds "Pref::ResourceManager::maxLoadSize".
   static U32 smMaxLoadSize;
   static constexpr U32 DefaultMaxLoadSize = 64 * 1024 * 1024;

   // Resource types.
   /// Registers the reader of files with the extension (text from its last '.', without case).
   void registerExtension(const char* extension, ResourceCreateFn createFn);
   /// Whether a create function is registered for the extension of `name`.
   bool readsExtensionOf(const char* name) const { return findExtension(name) != nullptr; }
   /// The reader for a file name's extension, or null.
   ResourceCreateFn getCreateFunction(const char* name) const;
   /// Whether every load of the file computes its CRC: terrains, interiors and shapes, which the
   /// network checks against the server's.
   static bool isAlwaysCrc(const char* name);

   // Mod paths: subdirectories of the working directory (or zip volumes "<path>.zip").
   /// Rescans the directory from the paths that are usable. When none is, the previous
   /// directory stays as it was and the result is false.
   bool setModPaths(U32 numPaths, const char** paths);
   /// The script form: the first 511 characters of the list, split at ';', empty parts dropped.
   bool setModPaths(const char* semicolonList);
   /// The accepted paths joined with ';', or null before the first setModPaths.
   const char* getModPaths() const { return mModPaths; }
   void initExcludedDirectories();

   // Lookup.
   ResourceObject* find(const char* fileName);
   ResourceObject* find(const char* path, const char* name);
   /// The entry already in the directory (scanned or made before); never looks on disk.
   ResourceObject* findInIndex(const char* fileName);
   U64 getSize(const char* fileName);
   const char* getPathOf(const char* fileName);

   // Streams.
   Stream* openStream(const char* fileName);
   Stream* openStream(ResourceObject* obj) { return loadStream(obj); }
   Stream* loadStream(ResourceObject* obj);
   void closeStream(Stream* stream);
   /// Reads the rest of an open stream into a new zero-terminated block (Memory::free); null
   /// when it cannot be read, or when it is larger than smMaxLoadSize (with a console error
   /// naming `caller`, silently when `caller` is null).
   static char* readWhole(Stream* stream, const char* fileName, const char* caller, U32* sizeOut);

   // Loading and sharing.
   /// The entry, locked, with its instance; null when the file is missing or cannot be read.
   ResourceObject* load(const char* fileName, bool computeCrc = false);
   /// A new instance that is neither stored in the entry nor shared.
   ResourceInstance* loadInstance(const char* fileName, bool computeCrc = false);
   void lock(ResourceObject* obj);
   void unlock(ResourceObject* obj);
   /// Registers an instance made in memory under a file name; false when the name holds one.
   bool add(const char* fileName, ResourceInstance* instance, bool extraLock = false);
   /// Deletes the instance of an unlocked entry.
   void purge(ResourceObject* obj);
   /// Deletes every unlocked instance; entries without a file behind them go too.
   void purgeAll();
   bool getCrc(const char* fileName, U32& crcVal, U32 crcInitialVal = 0xFFFFFFFF);
   void freeResource(ResourceObject* obj);
   /// A file whose instance could not be made (load and loadInstance): a downloaded one is fetched
   /// again, or deleted; nothing for any other.
   void downloadFailedToLoad(ResourceObject* obj, const char* fileName);

   // Search over "path/name" full names.
   /// The next entry after `start` (or the first) whose full name matches; its full name is
   /// valid until the next search.
   ResourceObject* findMatch(const char* expression, const char** fullName, ResourceObject* start = nullptr);
   /// The same with a list of expressions separated by blanks.
   ResourceObject* findMatchMultiExprs(const char* expressions, const char** fullName,
                                       ResourceObject* start = nullptr);
   /// Offers every full name to the FindMatch until it is full; the number of matches. The
   /// matched names stay valid until the next call.
   S32 findMatches(FindMatch* findMatch);

   // Writing.
   /// A relative name inside the game tree: no leading '/', no ':', no '\\', no ".." part.
   static bool isValidWriteFileName(const char* fileName);
   /// Creates the directories along the name and opens the file; the entry is registered. Write and
   /// WriteAppend go to a temporary file of this process that replaces the file whole when the stream
   /// closes (FileStream::openReplacing); ReadWrite changes the file in place.
   /// A name without a directory is refused unless `atGameRoot` is set.
   bool openFileForWrite(FileStream& stream, const char* fileName, FileStream::AccessMode mode = FileStream::Write,
                         bool atGameRoot = false);
   /// The checks of openFileForWrite without opening: the directories along the name are made and
   /// `target` gets the name as it is on disk (letter case resolved). False, silently, when nothing
   /// may be written there (also where a directory stands).
   bool prepareWrite(const char* fileName, char* target, U32 targetSize, bool atGameRoot = false);
   /// Registers a file just written under `fileName` as openFileForWrite does.
   void registerWrittenFile(const char* fileName);

   // Downloads.
   /// Files fetched from a server are kept under `directory` (a relative path inside the game
   /// tree) with their own names; a name that is found nowhere else is looked for there when
   /// `accepts` allows it. A null directory turns this off.
   void setDownloadDirectory(const char* directory, bool (*accepts)(const char* fileName));
   /// Null when downloads are not kept.
   const char* getDownloadDirectory() const { return mDownloadDirectory; }
   /// Whether the instance being made reads a downloaded file (a file a server may have crafted).
   bool isConstructingDownloaded() const { return mConstructingDownloaded; }
   /// Work that reading downloaded files may still take this mission, in steps of their readers'
   /// own counting: false, taking nothing, when `steps` is more than is left.
   bool takeDownloadedWork(U64 steps);
   /// A new mission: the whole budget again.
   void resetDownloadedWork() { mDownloadedWorkLeft = DownloadedWorkPerMission; }
   /// What downloaded files may cost their readers in all, each mission: a small part of a second,
   /// so that the files of a mission cannot hold a joining client past its time-out.
   static constexpr U64 DownloadedWorkPerMission = 50000000;
   /// A downloaded file that differs from the one a server runs (its CRC): logged missing, so that
   /// the download asks for it again although a copy is found. Once only until forgetFetchedAgain,
   /// and never for a file that came with the game (false for both).
   bool fetchAgain(const char* fileName);
   /// Whether a download request asks for the file although a copy of it is found.
   bool isFetchAgain(const char* fileName) const;
   /// The copy fetched again is saved: loads read it from now on.
   void fetchedAgain(const char* fileName);
   /// Whether the file was fetched again since forgetFetchedAgain: a download request never asks
   /// for it once more.
   bool wasFetchedAgain(const char* fileName) const;
   /// A new connection to a server may fetch every file again.
   void forgetFetchedAgain();

   // Missing files.
   void setMissingFileLogging(bool log);
   /// True while a connection collects missing files to download.
   bool isLoggingMissingFiles() const { return mLoggingMissingFiles; }
   /// How many missing files were logged so far.
   U32 getMissingFileCount() const { return mMissingFileList.size(); }
   /// The logged path at `index` (below getMissingFileCount), still in the list.
   const char* getMissingFile(U32 index) const { return mMissingFileList[index]; }
   void logMissingFile(const char* fileName);
   /// Counts a load that went on without a file it found nowhere (a texture) while missing files
   /// are logged: the connection asks for what was logged, as for a load that failed.
   void logLoadWithoutFile();
   U32 getLoadsWithoutFileCount() const { return mLoadsWithoutFile; }
   void clearMissingFileList();
   /// Hands over the logged paths (each once); false when nothing was logged.
   bool getMissingFileList(Vector<char*>& list);

   void setFileNameEcho(bool on) { mEchoFileNames = on; }

   // Shared folder readings.
   /// Between these, a lookup that finds no entry reads each folder of its path once, at the first
   /// lookup that needs it, and a name no folder there holds in any letter case is missing without
   /// asking the disk again: the folders are taken as at that reading. Pairs nest; a write through
   /// the manager reads the folders again.
   void beginSharedFolderLook();
   void endSharedFolderLook();
   /// How many folders the shared readings have listed so far.
   U32 getSharedFolderReadings() const { return mSharedFolderReadings; }

   // Walking every entry.
   ResourceObject* getFirstEntry() const { return mResourceList.nextResource; }
   static ResourceObject* getNextEntry(ResourceObject* obj) { return obj->nextResource; }

private:
   ResourceObject* newResource(StringTableEntry path, StringTableEntry name);
   ResourceObject* createResource(StringTableEntry path, StringTableEntry name);
   ResourceObject* createZipResource(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                                     StringTableEntry zipName);
   void addPath(const char* path);
   bool addZip(const char* modPath);
   bool openZipVolume(ResourceObject* volume);
   ResourceObject* findOnDisk(StringTableEntry path, StringTableEntry name, const char* fileName);
   ResourceObject* findDownloaded(StringTableEntry path, StringTableEntry name, const char* fileName);
   /// True when the shared readings show that no file on disk answers to `fileName`, whatever
   /// the letter case of its parts; false while no shared look is open or when the disk must tell.
   bool isSurelyMissing(const char* fileName);
   /// The name on disk of a loose file's entry; false when it does not fit.
   bool diskName(const ResourceObject* obj, char* buffer, U32 bufferSize) const;
   static bool isUsableModPath(const char* path);

   struct Extension
   {
      StringTableEntry extension;
      ResourceCreateFn createFn;
   };
   const Extension* findExtension(const char* name) const;

   char* mModPaths = nullptr;
   ResourceObject mTimeoutList;   ///< head of the purge list
   ResourceObject mResourceList;  ///< head of the list of all entries
   ResDictionary mDictionary;
   bool mEchoFileNames = false;
   Vector<char*> mMissingFileList;
   bool mLoggingMissingFiles = false;
   U32 mLoadsWithoutFile = 0;
   StringTableEntry mDownloadDirectory = nullptr;
   bool (*mAcceptsDownload)(const char* fileName) = nullptr;
   std::vector<std::string> mFetchAgain;   ///< downloads to fetch again
   bool mConstructingDownloaded = false;
   U64 mDownloadedWorkLeft = DownloadedWorkPerMission;
   std::vector<std::string> mFetchedAgain; ///< fetched again since forgetFetchedAgain
   /// A folder's names by their lower-case form; empty when two names share it.
   struct FolderNames
   {
      bool listed = false;
      std::unordered_map<std::string, std::string> byFolded;
   };
   U32 mSharedFolderLooks = 0;
   U32 mSharedFolderReadings = 0;
   std::unordered_map<std::string, FolderNames> mFolderNames; ///< by folder ("" the working one)
   Vector<Extension> mExtensions;  ///< the newest last; searched from the end
   Vector<char> mFindName;
   Vector<char> mMatchNames;
};

/// The one manager: null before ResourceManager::create and after ResourceManager::destroy.
extern ResourceManager* gResourceManager;

/// A counted handle on a loaded resource: holds one lock on its entry while it refers to it
/// and dereferences to the entry's instance as T (null when the instance is not a T).
template <class T>
class Resource
{
public:
   Resource() = default;
   /// Takes over the lock that ResourceManager::load gave.
   Resource(ResourceObject* obj) : mObj(obj) {}
   Resource(const Resource& other) : mObj(other.mObj) { lock(); }
   ~Resource() { unlock(); }

   /// Takes over the lock that ResourceManager::load gave.
   Resource& operator=(ResourceObject* obj)
   {
      unlock();
      mObj = obj;
      return *this;
   }
   Resource& operator=(const Resource& other)
   {
      if (this != &other)
      {
         if (other.mObj)
            gResourceManager->lock(other.mObj);
         unlock();
         mObj = other.mObj;
      }
      return *this;
   }

   T* getObject() const { return mObj ? dynamic_cast<T*>(mObj->mInstance) : nullptr; }
   T* operator->() const { return getObject(); }
   T& operator*() const { return *getObject(); }
   operator T*() const { return getObject(); }
   bool isNull() const { return getObject() == nullptr; }
   ResourceObject* getResourceObject() const { return mObj; }
   StringTableEntry getFilePath() const { return mObj ? mObj->path : nullptr; }
   StringTableEntry getFileName() const { return mObj ? mObj->name : nullptr; }
   /// Lets go of the resource and purges its instance when nobody else holds it.
   void purge()
   {
      ResourceObject* obj = mObj;
      unlock();
      if (obj && obj->lockCount == 0)
         gResourceManager->purge(obj);
   }

private:
   void lock()
   {
      if (mObj)
         gResourceManager->lock(mObj);
   }
   void unlock()
   {
      if (mObj && gResourceManager)
         gResourceManager->unlock(mObj);
      mObj = nullptr;
   }

   ResourceObject* mObj = nullptr;
};

/// Writes a file whole or not at all: the bytes go to a temporary file beside it, renamed over the
/// file by commit(), so a reader, another process too, sees the old file or the whole new one.
class FileReplacement
{
public:
   FileReplacement() = default;
   FileReplacement(const FileReplacement&) = delete;
   FileReplacement& operator=(const FileReplacement&) = delete;
   /// An uncommitted temporary file is removed.
   ~FileReplacement();

   /// Opens the temporary file; the name goes through the checks of openFileForWrite.
   bool open(const char* fileName);
   FileStream& stream() { return mStream; }
   /// Flushes, closes and renames; false, with the old file untouched, when any of it failed.
   bool commit();

private:
   void discard();

   FileStream mStream;
   char* mFileName = nullptr; ///< as asked, for the resource entry
};
