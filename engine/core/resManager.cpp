// The content directory: scans, lookups, streams over loose files and zip members, loading, locking and purging.

#include "core/resManager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "core/crc.h"
#include "core/fileScan.h"
#include "core/filterStream.h"
#include "core/findMatch.h"
#include "core/stringTable.h"
#include "core/zip/zipAggregate.h"
#include "core/zip/zipSubStream.h"
#include "platform/conOutput.h"
#include "platform/platform.h"
#include "platform/platformProcess.h"
#include "platform/platformString.h"

// Keeps an entry for each known loose file, zip member or added instance, and turns entries into
// streams and loaded objects. The entries sit both in a linked list, for scans and searches, and
// in a hash dictionary, for lookups. A lookup tries the dictionary, then the disk, then the
// download directory. Loading opens a stream, through a filter for zip members, and hands it to
// the factory registered for the extension. Locks count the users of a loaded instance; at zero it
// waits on the purge list until it is locked again or purged.
ResourceManager* gResourceManager = nullptr;
StringTableEntry ResourceManager::smExcludedDirectories = nullptr;
U32 ResourceManager::smMaxLoadSize = ResourceManager::DefaultMaxLoadSize;

namespace
{
   constexpr U32 PathBufferSize = 2048;
   constexpr U32 FindMatchBufferSize = 16384;

   /// Splits at the last '/': the directory (null without one) and the name, both interned
   /// without case, so that lookups ignore case.
   void splitPath(const char* fullPath, StringTableEntry& path, StringTableEntry& name)
   {
      const char* slash = Str::findLastChar(fullPath, '/');
      if (slash)
      {
         // The slash belongs to neither part: "base/maps/a.dif" gives "base/maps" and "a.dif". A
         // name ending in a slash gets an empty name part.
         path = gStringTable->insertn(fullPath, U32(slash - fullPath));
         name = gStringTable->insert(slash + 1);
      }
      else
      {
         path = nullptr;
         name = gStringTable->insert(fullPath);
      }
   }

   /// "path/name", or the name alone; false when it does not fit.
   bool joinPath(char* buffer, U32 bufferSize, const char* path, const char* name)
   {
      const U32 pathLength = path ? Str::length(path) : 0;
      const U32 nameLength = Str::length(name);
      // The '/' is there only with a directory.
      if ((path ? pathLength + 1 : 0) + nameLength + 1 > bufferSize)
      {
         // The buffer is left as an empty string, which getFullPath counts on, since it ignores
         // the result and returns the buffer.
         if (bufferSize)
            buffer[0] = 0;
         return false;
      }
      if (path)
      {
         std::memcpy(buffer, path, pathLength);
         buffer[pathLength] = '/';
         std::memcpy(buffer + pathLength + 1, name, nameLength + 1);
      }
      else
      {
         std::memcpy(buffer, name, nameLength + 1);
      }
      return true;
   }

   /// A relative path that stays inside the working directory's tree.
   bool isPathInsideTree(const char* path)
   {
      if (!path || !path[0] || path[0] == '/' || Str::findChar(path, ':') || Str::findChar(path, '\\'))
         return false;
      for (const char* p = path; *p;)
      {
         const char* end = Str::findChar(p, '/');
         const U32 len = end ? U32(end - p) : Str::length(p);
         // Just a whole component of two dots is refused: "a/../b" fails, "a..b/c" passes.
         if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
         if (!end)
            break;
         p = end + 1;
      }
      return true;
   }

   /// Relative names stay in the game directory also through symbolic links.
   bool staysInGameDirectory(const char* fileName)
   {
      return fileName[0] == '/' || Platform::isInsideDirectory(fileName, ".");
   }

   /// The file's name on disk: as given when it exists, else with its letter case resolved.
   /// A relative name whose links lead out of the game directory is not found.
   bool resolveOnDisk(const char* fileName, char* buffer, U32 bufferSize)
   {
      if (Platform::isFile(fileName))
      {
         if (Str::length(fileName) + 1 > bufferSize)
            return false;
         Str::copy(buffer, fileName);
      }
      else if (!Platform::resolvePathCase(fileName, buffer, bufferSize) || !Platform::isFile(buffer))
         return false;
      return staysInGameDirectory(buffer);
   }

   /// Opens a file for reading, resolving its letter case when it is not found as written.
   FileStream* openFile(const char* fileName)
   {
      char resolved[PathBufferSize];
      if (!resolveOnDisk(fileName, resolved, sizeof(resolved)))
         return nullptr;
      FileStream* stream = new FileStream;
      if (!stream->open(resolved, FileStream::Read))
      {
         delete stream;
         return nullptr;
      }
      return stream;
   }

   /// "<mod path>.zip"; false when it does not fit.
   bool zipVolumeName(const char* modPath, char* buffer, U32 bufferSize)
   {
      // Five bytes are ".zip" and the terminator, so "base" needs a buffer of 9.
      if (Str::length(modPath) + 5 > bufferSize)
         return false;
      Str::copy(buffer, modPath);
      Str::concat(buffer, ".zip");
      return true;
   }

   // Compares from the last dot on, so `extension` has to bring its own dot: "a.b.ZIP" matches
   // ".zip".
   bool hasExtension(const char* name, const char* extension)
   {
      const char* dot = Str::findLastChar(name, '.');
      return dot && Str::compareNoCase(dot, extension) == 0;
   }

   // Handed to the platform layer as a plain function pointer, so it reaches the manager through
   // the global. create() installs it once the manager exists and destroy() withdraws it before
   // the manager goes.
   void excludedDirectoriesProvider()
   {
      if (gResourceManager)
         gResourceManager->initExcludedDirectories();
   }
}

//------------------------------------------------------------------------------
// ResourceObject

ResourceObject::~ResourceObject()
{
   // Just the instance goes here. The purge list, the dictionary and the resource list must
   // already have let go of the entry, which is the work of freeResource.
   delete mInstance;
   mInstance = nullptr;
}

// An entry outside the purge list has a null `next`, so calling this again changes nothing.
// Testing `next` alone is enough because linkPurgeAfter sets both links together.
void ResourceObject::unlinkPurge()
{
   if (next)
   {
      next->prev = prev;
      prev->next = next;
   }
   next = prev = nullptr;
}

void ResourceObject::linkPurgeAfter(ResourceObject* at)
{
   // An entry that is already linked moves to its new place instead of standing in the list twice.
   unlinkPurge();
   // The purge list is circular through its head, so that a linked entry always has both.
   next = at->next ? at->next : at;
   // With a head H not used before, linking A sets A's next and prev to H, then H's prev and next
   // to A. Linking B after H next gives H, B, A and back to H.
   prev = at;
   next->prev = this;
   at->next = this;
}

const char* ResourceObject::getFullPath(char* buffer, U32 bufferSize) const
{
   joinPath(buffer, bufferSize, path, name);
   return buffer;
}

bool ResourceObject::getFileTimes(Platform::FileTime* createTime, Platform::FileTime* modifyTime) const
{
   char fileName[PathBufferSize];
   char resolved[PathBufferSize];
   if (!joinPath(fileName, sizeof(fileName), path, name))
      return false;
   Platform::resolvePathCase(fileName, resolved, sizeof(resolved));
   // An empty result from the case resolution means no match on disk; the stored name is then
   // tried as it is.
   return Platform::getFileTimes(resolved[0] ? resolved : fileName, createTime, modifyTime);
}

// Drops the instance but keeps the entry, its place in the index and its purge links, so that a
// later load can construct it again. The caller makes sure that nobody holds a lock.
void ResourceObject::destruct()
{
   delete mInstance;
   mInstance = nullptr;
}

// Makes a new instance from the file and returns it without storing it in the entry: load keeps it
// there to share, loadInstance passes it on to its caller. Null means no stream, no factory or a
// factory that failed.
ResourceInstance* ResourceObject::construct(bool computeCrc)
{
   Stream* stream = gResourceManager->loadStream(this);
   if (!stream)
      return nullptr;

   // Files that isAlwaysCrc names get their CRC even when the caller did not ask. Without the pass
   // the field holds 0xFFFFFFFF, which is also the value the pass starts from.
   if (computeCrc || gResourceManager->isAlwaysCrc(name))
      crc = calculateCRCStream(stream, 0xFFFFFFFF);
   else
      crc = 0xFFFFFFFF;

   ResourceCreateFn createFn = gResourceManager->getCreateFunction(name);
   if (!createFn)
   {
      Con::errorf("ResourceObject::construct: NULL resource create function for '%s'.", name);
      gResourceManager->closeStream(stream);
      return nullptr;
   }

   // A factory may load other files while it reads this one.
   const bool outer = gResourceManager->mConstructingDownloaded;
   // Tells code running inside the factory whether the file being read came from the download
   // directory. The former value is put back afterwards, so that a nested load of a local file
   // does not change the answer for the outer one.
   gResourceManager->mConstructingDownloaded = (flags & Downloaded) != 0;
   ResourceInstance* instance = createFn(stream);
   gResourceManager->mConstructingDownloaded = outer;
   if (instance)
      instance->mSourceResource = this;
   // The stream ends here, so an instance cannot keep it to read more later; the factory has to
   // take all it needs.
   gResourceManager->closeStream(stream);
   return instance;
}

//------------------------------------------------------------------------------
// ResDictionary

ResDictionary::ResDictionary()
   : mHashTableSize(InitialBucketCount), mEntryCount(0)
{
   // The empty parentheses set the buckets to null, which the chain walks need as their end.
   mHashTable = new ResourceObject*[mHashTableSize]();
}

ResDictionary::~ResDictionary()
{
   delete[] mHashTable;
}

U32 ResDictionary::hash(StringTableEntry path, StringTableEntry name) const
{
   // Hashes the addresses of the interned strings, not their text. With addresses 4096 and 8192
   // and 7 buckets: (1024 + 2048) % 7 = 6. Path and name must not change while the entry is in the
   // table, and a new table size moves entries to other buckets.
   return U32((uintptr_t(path) / 4 + uintptr_t(name) / 4) % mHashTableSize);
}

void ResDictionary::grow()
{
   ResourceObject** oldTable = mHashTable;
   const U32 oldSize = mHashTableSize;
   // Twice the size less one is odd, so addresses that share a factor of two still spread over all
   // the buckets: 100 becomes 199, then 397.
   mHashTableSize = mHashTableSize * 2 - 1;
   mHashTable = new ResourceObject*[mHashTableSize]();
   for (U32 i = 0; i < oldSize; i++)
   {
      for (ResourceObject* walk = oldTable[i]; walk;)
      {
         // Relinking overwrites nextEntry, so the rest of the old chain is remembered first.
         ResourceObject* following = walk->nextEntry;
         const U32 bucket = hash(walk->path, walk->name);
         walk->nextEntry = mHashTable[bucket];
         mHashTable[bucket] = walk;
         walk = following;
      }
   }
   delete[] oldTable;
}

void ResDictionary::insert(ResourceObject* obj)
{
   const U32 bucket = hash(obj->path, obj->name);
   obj->nextEntry = mHashTable[bucket];
   mHashTable[bucket] = obj;
   // The table grows once there are more entries than buckets, which keeps the average chain at
   // about one entry.
   if (++mEntryCount > mHashTableSize)
      grow();
}

// Walks the links rather than the entries, so the first entry of a chain needs no case of its own.
// An entry that is not in the table is ignored and the count stays.
void ResDictionary::remove(ResourceObject* obj)
{
   for (ResourceObject** walk = &mHashTable[hash(obj->path, obj->name)]; *walk; walk = &(*walk)->nextEntry)
   {
      if (*walk == obj)
      {
         *walk = obj->nextEntry;
         obj->nextEntry = nullptr;
         mEntryCount--;
         return;
      }
   }
}

// Interned strings make pointer comparison enough. Several entries may share a path and name, one
// for each zip that holds the file; the first in the chain wins, which is why the order set by
// pushBehind matters.
ResourceObject* ResDictionary::find(StringTableEntry path, StringTableEntry name) const
{
   for (ResourceObject* walk = mHashTable[hash(path, name)]; walk; walk = walk->nextEntry)
   {
      if (walk->path == path && walk->name == name)
         return walk;
   }
   return nullptr;
}

// Tells apart members of the same name in different zips, so that scanning a volume again finds
// that volume's own entry.
ResourceObject* ResDictionary::find(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                                    StringTableEntry zipName) const
{
   for (ResourceObject* walk = mHashTable[hash(path, name)]; walk; walk = walk->nextEntry)
   {
      if (walk->path == path && walk->name == name && walk->zipPath == zipPath && walk->zipName == zipName)
         return walk;
   }
   return nullptr;
}

// Moves an entry behind the leading entries of its bucket that carry any flag of the mask. With
// the File mask and a chain of loose file A and zip member B, C lands between them: A, C, B. So a
// loose file hides a member of the same name, and a member pushed later hides an earlier one. The
// entry must already be in the table: remove lowers the count and the last line raises it again.
void ResDictionary::pushBehind(ResourceObject* obj, U32 flagMask)
{
   remove(obj);
   ResourceObject** walk = &mHashTable[hash(obj->path, obj->name)];
   while (*walk && ((*walk)->flags & flagMask))
      walk = &(*walk)->nextEntry;
   obj->nextEntry = *walk;
   *walk = obj;
   mEntryCount++;
}

//------------------------------------------------------------------------------
// Life

void ResourceManager::create()
{
   if (gResourceManager)
      return;
   AssertFatal(gStringTable, "ResourceManager::create: the string table comes first");
   smExcludedDirectories = gStringTable->insert(".svn;CVS", true);
   gResourceManager = new ResourceManager;
   Platform::setExcludedDirectoriesProvider(excludedDirectoriesProvider);
}

void ResourceManager::destroy()
{
   if (!gResourceManager)
      return;
   // The callback goes before the manager does. The global itself is cleared after the delete, so
   // that it is still set for instance destructors that run in between.
   Platform::setExcludedDirectoriesProvider(nullptr);
   delete gResourceManager;
   gResourceManager = nullptr;
}

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager()
{
   purgeAll();
   // Frees what purgeAll left, locked entries included. freeResource unlinks the head entry, so
   // each round brings the next one forward.
   while (mResourceList.nextResource)
      freeResource(mResourceList.nextResource);
   clearMissingFileList();
   kvFree(mModPaths);
   mModPaths = nullptr;
}

//------------------------------------------------------------------------------
// Resource types

void ResourceManager::registerExtension(const char* extension, ResourceCreateFn createFn)
{
   AssertFatal(extension && createFn, "ResourceManager::registerExtension: missing extension or function");
   const char* dot = Str::findLastChar(extension, '.');
   Extension ext;
   // Stored from the last dot on, the form findExtension asks for: ".dts".
   ext.extension = gStringTable->insert(dot ? dot : extension);
   ext.createFn = createFn;
   mExtensions.push_back(ext);
}

const ResourceManager::Extension* ResourceManager::findExtension(const char* name) const
{
   const char* dot = name ? Str::findLastChar(name, '.') : nullptr;
   if (!dot)
      return nullptr;
   // A lookup, not an insert: an extension the string table has not seen cannot have been
   // registered, and odd file names do not fill the table.
   StringTableEntry ext = gStringTable->lookup(dot);
   if (!ext)
      return nullptr;
   // The newest registration of an extension wins.
   for (U32 i = mExtensions.size(); i-- > 0;)
   {
      if (mExtensions[i].extension == ext)
         return &mExtensions[i];
   }
   return nullptr;
}

ResourceCreateFn ResourceManager::getCreateFunction(const char* name) const
{
   const Extension* ext = findExtension(name);
   return ext ? ext->createFn : nullptr;
}

// These extensions are matched without case, and construct computes a CRC for them whatever its
// caller asked.
bool ResourceManager::isAlwaysCrc(const char* name)
{
   const char* dot = name ? Str::findLastChar(name, '.') : nullptr;
   if (!dot)
      return false;
   for (const char* ext : { ".ter", ".dif", ".dts" })
      if (Str::compareNoCase(dot, ext) == 0)
         return true;
   return false;
}

//------------------------------------------------------------------------------
// Mod paths and scans

void ResourceManager::initExcludedDirectories()
{
   // Starts from an empty platform list, so that repeated calls do not pile up names. ".svn;CVS"
   // is taken as 4 characters, the semicolon skipped, then 3; empty parts are passed over.
   Platform::clearExcludedDirectories();
   const char* list = smExcludedDirectories ? smExcludedDirectories : "";
   while (*list)
   {
      const char* end = Str::findChar(list, ';');
      const U32 len = end ? U32(end - list) : Str::length(list);
      if (len)
      {
         char name[256];
         // A name longer than 255 characters is cut to fit the buffer with its terminator.
         const U32 n = getMin<U32>(len, sizeof(name) - 1);
         std::memcpy(name, list, n);
         name[n] = 0;
         Platform::addExcludedDirectory(name);
      }
      list += len;
      if (*list == ';')
         list++;
   }
}

bool ResourceManager::isUsableModPath(const char* path)
{
   // A directory right below the working one, by its own name; deeper ones only through a zip.
   if (!isPathInsideTree(path) || Str::findChar(path, '/') || !Str::compare(path, ".") ||
       Platform::isExcludedDirectory(path))
      return false;
   return Platform::isDirectory(path) && staysInGameDirectory(path);
}

// Works in three steps: choose the usable paths, mark all entries as unconfirmed and scan again,
// then free the entries the scans did not find. Entries found again are reused, so pointers to
// them and their loaded instances stay valid.
bool ResourceManager::setModPaths(U32 numPaths, const char** paths)
{
   initExcludedDirectories();

   // Decide first, so that a list with no usable path leaves the directory as it was.
   Vector<const char*> accepted;
   for (U32 i = 0; i < numPaths; i++)
   {
      const char* path = paths[i];
      // A path may be a real directory or exist just as "<path>.zip". The test stops at a usable
      // directory; its zip, if there is one, is opened in the scan below.
      if (isUsableModPath(path) || (isPathInsideTree(path) && addZip(path)))
         accepted.push_back(path);
      else
         Con::errorf("setModPaths: invalid mod path directory name: '%s'", path ? path : "");
   }
   if (accepted.empty())
   {
      Platform::clearExcludedDirectories();
      return false;
   }

   // Added alone means unconfirmed here: addPath, addZip and openZipVolume replace it with File or
   // VolumeBlock for whatever they find.
   for (ResourceObject* walk = mResourceList.nextResource; walk; walk = walk->nextResource)
      walk->flags = ResourceObject::Added;

   U32 total = 0;
   for (const char* path : accepted)
   {
      addZip(path);
      addPath(path);
      // The extra byte pays for the semicolon after a path or, for the last one, the terminator:
      // "base;fps" takes 5 + 4 = 9.
      total += Str::length(path) + 1;
   }
   Platform::clearExcludedDirectories();

   // The old list is freed before the new one is written, so `paths` must not point into it.
   kvFree(mModPaths);
   mModPaths = static_cast<char*>(kvMalloc(total));
   mModPaths[0] = 0;
   for (U32 i = 0; i < accepted.size(); i++)
   {
      if (i)
         Str::concat(mModPaths, ";");
      Str::concat(mModPaths, accepted[i]);
   }

   // Whatever the scans did not confirm is gone, unless it is loaded.
   for (ResourceObject* walk = mResourceList.nextResource; walk;)
   {
      ResourceObject* following = walk->nextResource;
      // An entry kept for its instance stays flagged Added, and purgeAll later frees it together
      // with that instance.
      if (walk->flags == ResourceObject::Added && !walk->mInstance)
         freeResource(walk);
      walk = following;
   }
   return true;
}

bool ResourceManager::setModPaths(const char* semicolonList)
{
   char buffer[512];
   if (!semicolonList)
      semicolonList = "";
   // A list longer than 511 characters is cut there, possibly within a name.
   Str::copyN(buffer, semicolonList, sizeof(buffer) - 1);
   buffer[sizeof(buffer) - 1] = 0;

   Vector<const char*> paths;
   for (char* p = buffer; *p;)
   {
      char* end = Str::findChar(p, ';');
      if (end)
         *end = 0;
      if (*p)
         paths.push_back(p);
      if (!end)
         break;
      p = end + 1;
   }
   // The pointers lead into the local buffer. That is enough, since the other overload copies the
   // names it keeps.
   return setModPaths(paths.size(), paths.address());
}

void ResourceManager::addPath(const char* path)
{
   Vector<FileInfo> files;
   Platform::dumpPath(path, files, -1);
   for (const FileInfo& info : files)
   {
      // Found by path and name alone, so this may be the entry of a zip member scanned earlier.
      // All of its source fields are therefore rewritten below, and the zip names cleared, which
      // turns it into the loose file.
      ResourceObject* obj = createResource(info.pFullPath, info.pFileName);
      mDictionary.pushBehind(obj, ResourceObject::File);
      obj->flags = ResourceObject::File;
      obj->fileOffset = 0;
      obj->fileSize = info.fileSize;
      obj->compressedFileSize = info.fileSize;
      obj->zipPath = obj->zipName = nullptr;

      // A zip lying inside a scanned directory is a volume too; its members join the index beside
      // the loose files.
      if (hasExtension(info.pFileName, ".zip"))
         openZipVolume(obj);
   }
}

bool ResourceManager::addZip(const char* modPath)
{
   char fileName[PathBufferSize];
   char resolved[PathBufferSize];
   if (!zipVolumeName(modPath, fileName, sizeof(fileName)) || !resolveOnDisk(fileName, resolved, sizeof(resolved)))
      return false;

   StringTableEntry path, name;
   // The entry keeps the name as asked for, not the spelling on disk, because openFile resolves
   // the letter case again at each opening.
   splitPath(fileName, path, name);
   ResourceObject* obj = createResource(path, name);
   mDictionary.pushBehind(obj, ResourceObject::File);
   obj->flags = ResourceObject::File;
   obj->fileOffset = 0;
   obj->fileSize = obj->compressedFileSize = U64(Platform::getFileSize(resolved));
   return openZipVolume(obj);
}

bool ResourceManager::openZipVolume(ResourceObject* volume)
{
   char fileName[PathBufferSize];
   char resolved[PathBufferSize];
   ZipAggregate zip;
   if (!joinPath(fileName, sizeof(fileName), volume->path, volume->name) ||
       !resolveOnDisk(fileName, resolved, sizeof(resolved)) || !zip.open(resolved))
   {
      Con::errorf("Error opening zip (%s/%s), need to handle this better...", volume->path ? volume->path : "",
                  volume->name);
      return false;
   }

   for (const ZipAggregate::FileEntry& entry : zip.getEntries())
   {
      // The member records which volume holds it, since loadStream opens that zip again by name.
      // Nothing keeps the zip open after the scan.
      ResourceObject* obj = createZipResource(entry.pPath, entry.pFileName, volume->path, volume->name);
      mDictionary.pushBehind(obj, ResourceObject::File);
      obj->flags = ResourceObject::VolumeBlock;
      // The offset of the member's local header, not of its data; loadStream reads the header to
      // find where the data starts.
      obj->fileOffset = entry.fileOffset;
      obj->fileSize = entry.fileSize;
      obj->compressedFileSize = entry.compressedSize;
      obj->zipCrc = entry.crc32;
   }
   return true;
}

//------------------------------------------------------------------------------
// Lookup

ResourceObject* ResourceManager::newResource(StringTableEntry path, StringTableEntry name)
{
   ResourceObject* obj = new ResourceObject;
   obj->path = path;
   obj->name = name;
   // New entries go to the front, so the searches meet the newest first. The list's head is a real
   // object and becomes the first entry's prevResource, which spares freeResource a special case.
   obj->nextResource = mResourceList.nextResource;
   obj->prevResource = &mResourceList;
   if (mResourceList.nextResource)
      mResourceList.nextResource->prevResource = obj;
   mResourceList.nextResource = obj;
   // Path and name have to be set by now, because they choose the bucket.
   mDictionary.insert(obj);
   return obj;
}

// May return an entry of any kind, a zip member's included; callers that give it another source
// set its flags and sizes afresh.
ResourceObject* ResourceManager::createResource(StringTableEntry path, StringTableEntry name)
{
   ResourceObject* obj = mDictionary.find(path, name);
   return obj ? obj : newResource(path, name);
}

ResourceObject* ResourceManager::createZipResource(StringTableEntry path, StringTableEntry name,
                                                   StringTableEntry zipPath, StringTableEntry zipName)
{
   ResourceObject* obj = mDictionary.find(path, name, zipPath, zipName);
   if (!obj)
   {
      obj = newResource(path, name);
      // Can be set after the insertion, because the bucket depends on path and name alone.
      obj->zipPath = zipPath;
      obj->zipName = zipName;
   }
   return obj;
}

ResourceObject* ResourceManager::findOnDisk(StringTableEntry path, StringTableEntry name, const char* fileName)
{
   // Only files inside the game tree become entries on demand.
   char resolved[PathBufferSize];
   // The checks run from cheap to dear: the text of the name, the shared folder listings if a look
   // is open, then the disk.
   if (!isPathInsideTree(fileName) || isSurelyMissing(fileName) || !resolveOnDisk(fileName, resolved, sizeof(resolved)))
      return nullptr;
   ResourceObject* obj = createResource(path, name);
   mDictionary.pushBehind(obj, ResourceObject::File);
   obj->flags = ResourceObject::File;
   obj->fileOffset = 0;
   obj->fileSize = obj->compressedFileSize = U64(Platform::getFileSize(resolved));
   obj->zipPath = obj->zipName = nullptr;
   return obj;
}

ResourceObject* ResourceManager::findDownloaded(StringTableEntry path, StringTableEntry name, const char* fileName)
{
   char downloaded[PathBufferSize];
   char resolved[PathBufferSize];
   if (!mDownloadDirectory || !mAcceptsDownload || !isPathInsideTree(fileName) || !mAcceptsDownload(fileName) ||
       !joinPath(downloaded, sizeof(downloaded), mDownloadDirectory, fileName) || isSurelyMissing(downloaded) ||
       !resolveOnDisk(downloaded, resolved, sizeof(resolved)))
      return nullptr;
   ResourceObject* obj = createResource(path, name);
   mDictionary.pushBehind(obj, ResourceObject::File);
   // The entry stands under the name asked for, and the flag alone tells diskName to look
   // elsewhere. With "dl" as download directory, "maps/a.dif" is indexed as that but read from
   // "dl/maps/a.dif".
   obj->flags = ResourceObject::File | ResourceObject::Downloaded;
   obj->fileOffset = 0;
   obj->fileSize = obj->compressedFileSize = U64(Platform::getFileSize(resolved));
   obj->zipPath = obj->zipName = nullptr;
   return obj;
}

namespace
{
   std::string foldAscii(std::string_view text)
   {
      std::string folded(text);
      for (char& c : folded)
         if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
      return folded;
   }
}

// Looks may nest. While one is open the folder listings are kept, so a file that something else
// creates meanwhile can be reported missing; writes that go through this manager drop the
// listings.
void ResourceManager::beginSharedFolderLook()
{
   mSharedFolderLooks++;
}

void ResourceManager::endSharedFolderLook()
{
   // The outermost end drops the listings, and an end without a begin is ignored.
   if (mSharedFolderLooks > 0 && --mSharedFolderLooks == 0)
      mFolderNames.clear();
}

// True means a complete folder listing lacks a component of the name; false just means that the
// disk must be asked. For "Base/tex/a.png" it looks for "base" in the listing of ".", for "tex" in
// that of the folder found, then for "a.png" there. A missing "tex" answers true without listing
// further.
bool ResourceManager::isSurelyMissing(const char* fileName)
{
   // A map naming thousands of textures probes a dozen files for each: one listing of each folder
   // answers the misses, where the probes would resolve the letter case of every one.
   if (mSharedFolderLooks == 0 || !isPathInsideTree(fileName))
      return false;
   std::string folder;
   for (const char* cursor = fileName;;)
   {
      const char* slash = Str::findChar(cursor, '/');
      const std::string_view part = slash ? std::string_view(cursor, size_t(slash - cursor)) : std::string_view(cursor);
      // Doubled slashes and "." components are not followed here; the disk decides.
      if (part.empty() || part == ".")
         return false;
      auto known = mFolderNames.find(folder);
      if (known == mFolderNames.end())
      {
         FolderNames names;
         std::error_code error;
         std::filesystem::directory_iterator walk(folder.empty() ? std::string(".") : folder, error);
         names.listed = !error;
         for (; !error && walk != std::filesystem::directory_iterator(); walk.increment(error))
         {
            const std::string name = walk->path().filename().string();
            auto [at, added] = names.byFolded.emplace(foldAscii(name), name);
            // Two names that differ just in case, such as "Tex" and "tex", leave an empty string,
            // which marks the entry as ambiguous for the test below.
            if (!added)
               at->second.clear();
         }
         // A listing broken off halfway is thrown away whole, because a name absent from half a
         // listing proves nothing. The failed result is kept as well, so the folder is not read
         // again during this look.
         if (error)
            names = FolderNames();
         mSharedFolderReadings++;
         known = mFolderNames.emplace(folder, std::move(names)).first;
      }
      if (!known->second.listed)
         return false;
      const auto found = known->second.byFolded.find(foldAscii(part));
      if (found == known->second.byFolded.end())
         return true;
      // The file's own name, or a folder the case resolution could pick another twin of: the disk tells.
      if (!slash || found->second.empty())
         return false;
      // Goes on with the spelling found on disk, since the next folder is opened by that name and
      // the file system may tell cases apart.
      folder = folder.empty() ? found->second : folder + "/" + found->second;
      cursor = slash + 1;
   }
}

ResourceObject* ResourceManager::find(const char* fileName)
{
   if (!fileName || !fileName[0])
      return nullptr;
   StringTableEntry path, name;
   splitPath(fileName, path, name);
   // A known entry is returned without touching the disk, so a file deleted since then is still
   // found here and fails later, when loadStream opens it.
   ResourceObject* obj = mDictionary.find(path, name);
   if (!obj)
      obj = findOnDisk(path, name, fileName);
   if (!obj)
      obj = findDownloaded(path, name, fileName);
   if (!obj)
      logMissingFile(fileName);
   return obj;
}

// Asks the dictionary alone: no disk access, no new entry and nothing logged as missing, unlike
// find.
ResourceObject* ResourceManager::findInIndex(const char* fileName)
{
   if (!fileName || !fileName[0])
      return nullptr;
   StringTableEntry path, name;
   splitPath(fileName, path, name);
   return mDictionary.find(path, name);
}

// A directory that is absolute or leads upwards counts as none. Both fields are then null, and
// findDownloaded finds nothing.
void ResourceManager::setDownloadDirectory(const char* directory, bool (*accepts)(const char* fileName))
{
   if (directory && !isPathInsideTree(directory))
      directory = nullptr;
   mDownloadDirectory = directory ? gStringTable->insert(directory) : nullptr;
   mAcceptsDownload = directory ? accepts : nullptr;
}

namespace
{
   bool holdsName(const std::vector<std::string>& names, const char* fileName)
   {
      for (const std::string& name : names)
         if (Str::compareNoCase(name.c_str(), fileName) == 0)
            return true;
      return false;
   }

   void dropName(std::vector<std::string>& names, const char* fileName)
   {
      for (auto it = names.begin(); it != names.end();)
         it = Str::compareNoCase(it->c_str(), fileName) == 0 ? names.erase(it) : it + 1;
   }
}

bool ResourceManager::fetchAgain(const char* fileName)
{
   ResourceObject* obj = fileName ? findInIndex(fileName) : nullptr;
   // Refuses a file that is not in the index, did not come from the download directory, or has
   // already had its second fetch.
   if (!obj || !(obj->flags & ResourceObject::Downloaded) || holdsName(mFetchedAgain, fileName))
      return false;
   if (!holdsName(mFetchAgain, fileName))
      mFetchAgain.emplace_back(fileName);
   // Puts the name among the missing files that getMissingFileList hands out. This happens at each
   // call while the name waits, though mFetchAgain lists it once.
   logMissingFile(fileName);
   return true;
}

bool ResourceManager::isFetchAgain(const char* fileName) const
{
   return fileName && holdsName(mFetchAgain, fileName);
}

void ResourceManager::fetchedAgain(const char* fileName)
{
   if (!isFetchAgain(fileName))
      return;
   // The name moves from the waiting list to the finished one. From then on fetchAgain refuses it
   // until forgetFetchedAgain clears both.
   dropName(mFetchAgain, fileName);
   mFetchedAgain.emplace_back(fileName);
   // The instance read from the old copy goes, so that the next load reads the new one.
   ResourceObject* obj = findInIndex(fileName);
   // A locked instance is still in use, so it stays, old content and all.
   if (obj && obj->lockCount == 0)
      purge(obj);
}

bool ResourceManager::takeDownloadedWork(U64 steps)
{
   // Compared before subtracting, because the unsigned budget would wrap. With 100 left, a request
   // for 60 leaves 40; another for 60 is refused and the 40 remain for smaller ones.
   if (steps > mDownloadedWorkLeft)
      return false;
   mDownloadedWorkLeft -= steps;
   return true;
}

void ResourceManager::forgetFetchedAgain()
{
   mFetchAgain.clear();
   mFetchedAgain.clear();
}

// Gives the name to open: the entry's own, or the one below the download directory for a
// downloaded entry. It fails when the name does not fit or when no download directory is set any
// more.
bool ResourceManager::diskName(const ResourceObject* obj, char* buffer, U32 bufferSize) const
{
   char fileName[PathBufferSize];
   if (!joinPath(fileName, sizeof(fileName), obj->path, obj->name))
      return false;
   if (!(obj->flags & ResourceObject::Downloaded))
   {
      if (Str::length(fileName) + 1 > bufferSize)
         return false;
      Str::copy(buffer, fileName);
      return true;
   }
   return mDownloadDirectory && joinPath(buffer, bufferSize, mDownloadDirectory, fileName);
}

ResourceObject* ResourceManager::find(const char* path, const char* name)
{
   char fileName[PathBufferSize];
   if (!name || !joinPath(fileName, sizeof(fileName), path, name))
      return nullptr;
   return find(fileName);
}

U64 ResourceManager::getSize(const char* fileName)
{
   ResourceObject* obj = find(fileName);
   // Zero stands for an unknown file as well as an empty one.
   return obj ? obj->fileSize : 0;
}

const char* ResourceManager::getPathOf(const char* fileName)
{
   ResourceObject* obj = find(fileName);
   // Null stands for an unknown file as well as one without a directory.
   return obj ? obj->path : nullptr;
}

//------------------------------------------------------------------------------
// Streams

Stream* ResourceManager::openStream(const char* fileName)
{
   // The result is null when the file is not found or cannot be opened. Otherwise the caller gives
   // it back through closeStream, which also frees the streams below a filter.
   return loadStream(find(fileName));
}

Stream* ResourceManager::loadStream(ResourceObject* obj)
{
   if (!obj)
      return nullptr;
   if (mEchoFileNames)
      Con::printf("FILE ACCESS: %s/%s", obj->path ? obj->path : "", obj->name);

   char fileName[PathBufferSize];
   if (obj->flags & ResourceObject::File)
   {
      if (!diskName(obj, fileName, sizeof(fileName)))
         return nullptr;
      FileStream* stream = openFile(fileName);
      // A loose file may have changed since it was scanned, so its size is taken anew at each
      // opening.
      if (stream)
         obj->fileSize = obj->compressedFileSize = stream->getStreamSize();
      return stream;
   }

   // An entry that is merely Added has an instance but no bytes to read.
   if (!(obj->flags & ResourceObject::VolumeBlock))
      return nullptr;

   const char* zipPath = obj->zipPath ? obj->zipPath : "";
   if (!joinPath(fileName, sizeof(fileName), obj->zipPath, obj->zipName))
      return nullptr;
   // Each member stream gets its own handle on the zip, so that streams open at the same time do
   // not move each other's position.
   FileStream* volume = openFile(fileName);
   ZipLocalFileHeader header;
   if (!volume || !volume->setPosition(obj->fileOffset) || !readZipLocalHeader(*volume, header))
   {
      Con::errorf("ResourceManager::loadStream: '%s' Not in the zip! (%s/%s)", obj->name, zipPath, obj->zipName);
      delete volume;
      return nullptr;
   }

   const bool deflated = header.compressionMethod == ZipFormat::MethodDeflated;
   const U32 dataStart = volume->getPosition();
   // Any other method gives null. Encrypted data, a stored entry whose local header disagrees with
   // the directory, or data past the volume's end would be read as the file: garbage or an overrun.
   if ((header.compressionMethod != ZipFormat::MethodStored && !deflated) ||
       (header.flags & ZipFormat::FlagEncrypted) || (!deflated && obj->compressedFileSize != obj->fileSize) ||
       U64(dataStart) + obj->compressedFileSize > volume->getStreamSize())
   {
      delete volume;
      return nullptr;
   }

   // An empty member has nothing to inflate and gets a window of zero bytes at its data instead.
   if (obj->fileSize == 0)
   {
      ResizeFilterStream* window = new ResizeFilterStream;
      window->attachStream(volume);
      if (!window->setWindow(dataStart, obj->fileSize))
      {
         closeStream(window);
         return nullptr;
      }
      return window;
   }

   ZipSubRStream* inflater = new ZipSubRStream;
   if (!inflater->attachStream(volume))
   {
      delete inflater;
      delete volume;
      return nullptr;
   }
   inflater->setStored(!deflated);
   // Sizes and CRC come from the zip's directory, as openZipVolume stored them. A local header may
   // hold zeros there when a data descriptor follows the data.
   inflater->setUncompressedSize(obj->fileSize);
   inflater->setCompressedSize(obj->compressedFileSize);
   inflater->setExpectedCrc(obj->zipCrc);
   return inflater;
}

void ResourceManager::closeStream(Stream* stream)
{
   // Peels the chain from the outside in: for an inflater over a file it fetches the file,
   // detaches and deletes the inflater, then finds no further filter and deletes the file. The
   // inner stream must be fetched before the detach, which breaks the link. Null passes through
   // unharmed.
   while (FilterStream* filter = dynamic_cast<FilterStream*>(stream))
   {
      stream = filter->getStream();
      filter->detachStream();
      delete filter;
   }
   delete stream;
}

// Reads from the current position to the end into a new block with a terminating zero. The caller
// frees the block with Memory::free and still owns the stream. `sizeOut` leaves out the terminator
// and is written on success alone; a null `caller` keeps the size error quiet.
char* ResourceManager::readWhole(Stream* stream, const char* fileName, const char* caller, U32* sizeOut)
{
   AssertFatal(stream && sizeOut, "ResourceManager::readWhole: no stream");
   const U32 position = stream->getPosition();
   const U32 total = stream->getStreamSize();
   // A position past the end gives 0 instead of an unsigned wrap to a huge size.
   const U32 size = total > position ? total - position : 0;
   if (size > smMaxLoadSize)
   {
      if (caller)
         Con::errorf("%s: %s is too large to load (%u bytes, the limit is %u)", caller, fileName, size, smMaxLoadSize);
      return nullptr;
   }
   char* text = static_cast<char*>(Memory::alloc(std::size_t(size) + 1));
   if (size && !stream->read(size, text))
   {
      Memory::free(text);
      return nullptr;
   }
   text[size] = 0;
   *sizeOut = size;
   return text;
}

//------------------------------------------------------------------------------
// Loading and sharing

ResourceObject* ResourceManager::load(const char* fileName, bool computeCrc)
{
   ResourceObject* obj = find(fileName);
   if (!obj)
      return nullptr;

   // An instance made without its CRC is made again with it.
   if (obj->lockCount == 0 && computeCrc && obj->mInstance)
      obj->destruct();

   // Locked before the factory runs, so that a purge from inside it leaves the entry alone. On
   // success this same lock passes to the caller, who returns it with unlock.
   lock(obj);
   // An instance still here in spite of `computeCrc` is locked by others and is shared as it is,
   // without a new CRC.
   if (obj->mInstance)
      return obj;

   obj->mInstance = obj->construct(computeCrc);
   if (!obj->mInstance)
   {
      // The lock goes back first, since a held lock would keep downloadFailedToLoad from deleting
      // the copy. That call may free the entry, so `obj` is not used after it.
      unlock(obj);
      downloadFailedToLoad(obj, fileName);
      return nullptr;
   }
   return obj;
}

void ResourceManager::downloadFailedToLoad(ResourceObject* obj, const char* fileName)
{
   // A copy a server sent that does not load would otherwise be found, and refused, for good: it is
   // fetched again like one of another CRC, once a connection (a server that keeps sending it
   // cannot make a loop); after that it is deleted, so that the next server is asked for it.
   if (!(obj->flags & ResourceObject::Downloaded))
      return;
   if (fetchAgain(fileName) || obj->lockCount > 0)
      return;
   char disk[PathBufferSize];
   if (diskName(obj, disk, sizeof(disk)))
      Platform::fileDelete(disk);
   // With copy and entry both gone, the next find misses and logs the name as missing.
   freeResource(obj);
}

bool ResourceManager::wasFetchedAgain(const char* fileName) const
{
   return fileName && holdsName(mFetchedAgain, fileName);
}

// Reads the file anew at each call and gives the caller an instance of its own: it is neither
// stored in the entry nor counted by a lock, so purging does not touch it.
ResourceInstance* ResourceManager::loadInstance(const char* fileName, bool computeCrc)
{
   ResourceObject* obj = find(fileName);
   ResourceInstance* instance = obj ? obj->construct(computeCrc) : nullptr;
   if (obj && !instance)
      downloadFailedToLoad(obj, fileName);
   return instance;
}

void ResourceManager::lock(ResourceObject* obj)
{
   if (!obj)
      return;
   obj->lockCount++;
   // Off the purge list, so that purgeAll cannot destroy an instance in use.
   obj->unlinkPurge();
}

void ResourceManager::unlock(ResourceObject* obj)
{
   if (!obj)
      return;
   AssertFatal(obj->lockCount > 0, "ResourceManager::unlock: the entry is not locked");
   // The last unlock destroys nothing. The entry goes to the front of the purge list, and a load
   // before the next purge can use the instance again.
   if (--obj->lockCount == 0)
      obj->linkPurgeAfter(&mTimeoutList);
}

bool ResourceManager::add(const char* fileName, ResourceInstance* instance, bool extraLock)
{
   StringTableEntry path, name;
   splitPath(fileName, path, name);
   ResourceObject* obj = createResource(path, name);
   // When refused, the new instance still belongs to the caller.
   if (obj->mInstance)
      return false;
   // Goes behind the leading entries that are backed by a file, so that one of the same name among
   // them is found first.
   mDictionary.pushBehind(obj, ResourceObject::VolumeBlock | ResourceObject::File);
   obj->mInstance = instance;
   instance->mSourceResource = obj;
   // One lock more than wanted, taken back at once by unlock: 2 leaves the caller one lock, 1
   // drops to 0 and puts the entry on the purge list.
   obj->lockCount = extraLock ? 2 : 1;
   unlock(obj);
   return true;
}

// Drops the instance at once but keeps the entry, so that the file can be loaded again.
void ResourceManager::purge(ResourceObject* obj)
{
   if (!obj || obj->lockCount > 0)
      return;
   obj->unlinkPurge();
   obj->destruct();
}

void ResourceManager::purgeAll()
{
   // The head's `next` is null until something is first linked, and points to the head itself once
   // the list has run empty. Reading it afresh each round also catches entries that an instance's
   // destructor unlocks on the way.
   while (mTimeoutList.next && mTimeoutList.next != &mTimeoutList)
   {
      ResourceObject* obj = mTimeoutList.next;
      obj->unlinkPurge();
      obj->destruct();
      // An entry without a file behind it could not be loaded again, so it goes with its instance.
      if (obj->flags & ResourceObject::Added)
         freeResource(obj);
   }
}

bool ResourceManager::getCrc(const char* fileName, U32& crcVal, U32 crcInitialVal)
{
   ResourceObject* obj = find(fileName);
   // Needs an entry with bytes behind it that nobody holds, because the loaded instance is dropped
   // below; the next load constructs it again.
   if (!obj || !(obj->flags & (ResourceObject::File | ResourceObject::VolumeBlock)) || obj->lockCount > 0)
      return false;
   obj->unlinkPurge();
   obj->destruct();

   Stream* stream = loadStream(obj);
   if (!stream)
      return false;

   // Read in pieces: a member may declare far more than it takes in its volume.
   const U32 size = stream->getStreamSize();
   U32 crc = crcInitialVal;
   U8 block[16384];
   bool ok = true;
   for (U32 done = 0; ok && done < size;)
   {
      const U32 count = getMin(U32(sizeof(block)), size - done);
      ok = stream->read(count, block);
      // Each block goes on from the CRC of the one before. A file of 40000 bytes is read as 16384,
      // 16384 and 7232.
      crc = calculateCRC(block, S32(count), crc);
      done += count;
   }
   // On a failed read the caller's value stays as it was.
   if (ok)
      crcVal = crc;
   closeStream(stream);
   return ok;
}

// Takes the entry out of all the structures and deletes it without looking at its lock count;
// checking that is up to the caller. The dictionary comes before the delete, as it finds the
// bucket through the entry's path and name.
void ResourceManager::freeResource(ResourceObject* obj)
{
   obj->destruct();
   obj->unlinkPurge();
   mDictionary.remove(obj);
   if (obj->nextResource)
      obj->nextResource->prevResource = obj->prevResource;
   if (obj->prevResource)
      obj->prevResource->nextResource = obj->nextResource;
   delete obj;
}

//------------------------------------------------------------------------------
// Search

namespace
{
   /// Puts an entry's full name into `buffer`, growing it as needed.
   const char* fullNameOf(ResourceObject* obj, Vector<char>& buffer)
   {
      const U32 length = (obj->path ? Str::length(obj->path) + 1 : 0) + Str::length(obj->name) + 1;
      if (buffer.size() < length)
         buffer.setSize(length);
      joinPath(buffer.address(), buffer.size(), obj->path, obj->name);
      return buffer.address();
   }
}

// The search begins after `start`, or at the newest entry when it is null, so passing the last
// result back steps through all the matches. `start` must still be in the list. The returned name
// lies in mFindName and lasts until the next search overwrites it.
ResourceObject* ResourceManager::findMatch(const char* expression, const char** fullName, ResourceObject* start)
{
   for (ResourceObject* walk = start ? start->nextResource : mResourceList.nextResource; walk; walk = walk->nextResource)
   {
      const char* name = fullNameOf(walk, mFindName);
      if (FindMatch::isMatch(expression, name, false))
      {
         *fullName = name;
         return walk;
      }
   }
   return nullptr;
}

// Steps like findMatch, but tests each name against several expressions. It uses the same name
// buffer, so a result of either search ends with the next call of the other.
ResourceObject* ResourceManager::findMatchMultiExprs(const char* expressions, const char** fullName,
                                                     ResourceObject* start)
{
   for (ResourceObject* walk = start ? start->nextResource : mResourceList.nextResource; walk; walk = walk->nextResource)
   {
      const char* name = fullNameOf(walk, mFindName);
      if (FindMatch::isMatchMultipleExprs(expressions, name, false))
      {
         *fullName = name;
         return walk;
      }
   }
   return nullptr;
}

S32 ResourceManager::findMatches(FindMatch* findMatch)
{
   // The matched names live one after another in one buffer that the FindMatch points into.
   mMatchNames.setSize(FindMatchBufferSize);
   char* buffer = mMatchNames.address();
   U32 used = 0;
   for (ResourceObject* walk = mResourceList.nextResource; walk && !findMatch->isFull(); walk = walk->nextResource)
   {
      const U32 length = (walk->path ? Str::length(walk->path) + 1 : 0) + Str::length(walk->name) + 1;
      // The search ends at the first name that might not fit, so the result can be shorter than
      // the number of files that match.
      if (used + length > FindMatchBufferSize - 5)
         break;
      joinPath(buffer + used, length, walk->path, walk->name);
      // The position moves on just for a match; the next candidate overwrites a name that failed.
      // After a match of "a/b.cs" at 0 the next name goes to 7. The names last until the next
      // call, which reuses the buffer.
      if (findMatch->findMatch(buffer + used, false))
         used += length;
   }
   return S32(findMatch->numMatches());
}

//------------------------------------------------------------------------------
// Writing

bool ResourceManager::isValidWriteFileName(const char* fileName)
{
   // Judges the text alone; prepareWrite goes on to check links and directories on disk.
   return isPathInsideTree(fileName);
}

bool ResourceManager::prepareWrite(const char* fileName, char* target, U32 targetSize, bool atGameRoot)
{
   if (!isValidWriteFileName(fileName))
      return false;
   // A bare name such as "a.cs" would land in the game's root, which the caller has to allow
   // expressly.
   if (!atGameRoot && !Str::findLastChar(fileName, '/'))
      return false;

   // New directories may follow, and listings read before them would report their files as
   // missing.
   mFolderNames.clear();
   // Write beside what exists under another letter case rather than make a twin directory.
   Platform::resolvePathCase(fileName, target, targetSize);
   // An empty target means that the disk has no counterpart, so the name is used as given. A
   // formatted length of `targetSize` or more means it was cut, and a cut name must not be
   // written.
   if (!target[0] && U32(Str::format(target, targetSize, "%s", fileName)) >= targetSize)
      return false;
   // A link out of the game folder would let a script overwrite any file of the user's.
   if (!staysInGameDirectory(target))
      return false;
   // Comes after the link check, so that a refused name leaves no directories behind.
   Platform::createPath(target);
   // A directory does not open as a file; written beside it and renamed, it would fail only at the close.
   const U32 length = Str::length(target);
   return length && target[length - 1] != '/' && !Platform::isDirectory(target);
}

void ResourceManager::registerWrittenFile(const char* fileName)
{
   // Dropped a second time, because a lookup since prepareWrite may have listed the folder without
   // the new file.
   mFolderNames.clear();
   StringTableEntry path, name;
   splitPath(fileName, path, name);
   // Makes the file known without a scan. If the name belonged to a zip member, that entry turns
   // into the loose file from here on.
   ResourceObject* obj = createResource(path, name);
   obj->flags = ResourceObject::File;
   obj->fileOffset = 0;
   // The content may still be on its way, so no size is known yet; loadStream fills it in when it
   // opens the file.
   obj->fileSize = obj->compressedFileSize = 0;
   obj->zipPath = obj->zipName = nullptr;
}

bool ResourceManager::openFileForWrite(FileStream& stream, const char* fileName, FileStream::AccessMode mode,
                                       bool atGameRoot)
{
   // A file written whole (or appended to) replaces the old one when the stream closes: two copies of
   // the game saving it at once leave one copy's file, never a mix, and a reader never sees half.
   char target[PathBufferSize];
   // The other modes work on the file in place, where the old content has to stay reachable.
   const bool replace = mode == FileStream::Write || mode == FileStream::WriteAppend;
   if (!prepareWrite(fileName, target, sizeof(target), atGameRoot) ||
       !(replace ? stream.openReplacing(target, mode) : stream.open(target, mode)))
      return false;
   registerWrittenFile(fileName);
   return true;
}

//------------------------------------------------------------------------------
// Whole-file replacement

FileReplacement::~FileReplacement()
{
   // A replacement that was not committed is given up here.
   discard();
}

void FileReplacement::discard()
{
   mStream.discard();
   Memory::free(mFileName);
   mFileName = nullptr;
}

bool FileReplacement::open(const char* fileName)
{
   // An earlier replacement left open is given up first, so one object can serve several files in
   // turn.
   discard();
   char target[PathBufferSize];
   if (!gResourceManager || !gResourceManager->prepareWrite(fileName, target, sizeof(target)) ||
       !mStream.openReplacing(target, FileStream::Write))
      return false;
   // The name is copied because commit needs it after the caller's string may be gone. A null
   // mFileName means that nothing is open.
   mFileName = Str::duplicate(fileName, __FILE__, __LINE__);
   return true;
}

bool FileReplacement::commit()
{
   if (!mFileName || !mStream.commit())
   {
      discard();
      return false;
   }
   // Registered just after the new file is in place, and before discard frees the name.
   if (gResourceManager)
      gResourceManager->registerWrittenFile(mFileName);
   discard();
   return true;
}

//------------------------------------------------------------------------------
// Missing files

void ResourceManager::setMissingFileLogging(bool log)
{
   mLoggingMissingFiles = log;
   // Switching the log off also frees the names collected so far.
   if (!log)
      clearMissingFileList();
}

void ResourceManager::logMissingFile(const char* fileName)
{
   if (!mLoggingMissingFiles)
      return;
   // Copied with kvMalloc, as the caller's string may not last; repeated names are weeded out in
   // getMissingFileList.
   char* copy = static_cast<char*>(kvMalloc(Str::length(fileName) + 1));
   Str::copy(copy, fileName);
   mMissingFileList.push_back(copy);
}

void ResourceManager::logLoadWithoutFile()
{
   if (mLoggingMissingFiles)
      mLoadsWithoutFile++;
}

void ResourceManager::clearMissingFileList()
{
   for (char* name : mMissingFileList)
      kvFree(name);
   mMissingFileList.clear();
}

bool ResourceManager::getMissingFileList(Vector<char*>& list)
{
   // False leaves `list` as it was, since nothing new was logged.
   if (mMissingFileList.empty())
      return false;
   // A set of the names listed: comparing each with every one before it held a joiner for
   // minutes on a map whose faces each name a texture missing under several extensions.
   std::unordered_set<std::string_view> listed;
   listed.reserve(list.size() + mMissingFileList.size());
   // Names already in the caller's list count as listed too, so repeated calls can add to the same
   // one. The comparison tells cases apart: "a.png" and "A.png" both stay.
   for (const char* have : list)
      listed.insert(have);
   for (char* name : mMissingFileList)
   {
      // A new name passes to `list` together with its memory, which the caller then frees with
      // kvFree. A repeated one is freed here; the set's view looks at the first copy, so it stays
      // valid.
      if (listed.insert(name).second)
         list.push_back(name);
      else
         kvFree(name);
   }
   // Drops just the pointers, because each string has either moved to `list` or been freed.
   // clearMissingFileList would free the caller's names.
   mMissingFileList.clear();
   return true;
}
