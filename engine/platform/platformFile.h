// Files and directories: the platform file over system handles, whole-file operations and directory scans.
#pragma once

#include <functional>

#include "platform/types.h"

/// A file opened through the system. Its status values are those of Stream::Status.
class File
{
public:
   enum Status
   {
      Ok           = 0,
      IOError      = 1,
      EOS          = 2,
      IllegalCall  = 3,
      Closed       = 4,
      UnknownError = 5,
   };

   /// The same numbers as FileStream's modes.
   enum AccessMode
   {
      Read        = 0, ///< the file must exist
      Write       = 1, ///< created or truncated
      ReadWrite   = 2, ///< opened or created
      WriteAppend = 3, ///< opened or created; the position still starts at 0
   };

   enum Capability
   {
      FileRead  = BIT(0),
      FileWrite = BIT(1),
   };

   /// Paths longer than this are refused with IOError.
   static constexpr U32 MaxPathLength = 2047;

   File();
   virtual ~File();

   File(const File&) = delete;
   File& operator=(const File&) = delete;

   /// Closes an open file first. Paths are UTF-8 with '/' separators.
   Status open(const char* path, AccessMode mode);
   Status close();

   U32 getPosition() const;
   /// Only while Ok or EOS; EOS when the new position is at or past the size.
   Status setPosition(S32 position, bool absolute = true);
   /// The whole size while Ok or EOS, else 0.
   U64 getSize() const;

   /// Only while Ok; a short read sets EOS. `bytesRead` (optional) gets the count delivered.
   Status read(U32 size, char* dst, U32* bytesRead = nullptr);
   /// Only while Ok or EOS; success sets Ok.
   Status write(U32 size, const char* src, U32* bytesWritten = nullptr);
   /// Asks the system to put the file's bytes on the disk.
   Status flush();

   Status getStatus() const { return mStatus; }
   bool hasCapability(Capability capability) const { return (mCapabilities & capability) != 0; }

private:
   Status setStatusFromErrno();

   int mHandle;
   Status mStatus;
   U32 mCapabilities;
};

/// One file found by a scan.
struct FileInfo
{
   StringTableEntry pFullPath; ///< the directory that holds the file
   StringTableEntry pFileName;
   U64 fileSize;
};

namespace Platform
{
   /// Nanoseconds since 1970-01-01 UTC; only their order matters to callers.
   typedef U64 FileTime;

   bool fileDelete(const char* path);
   /// A name beside `path` that no other process picks: "<path>.<pid>.<random>.tmp". False when it
   /// does not fit.
   bool makeReplacementName(const char* path, char* buffer, U32 bufferSize);
   /// Moves `from` over `to` in one step (both in one folder): whoever opens `to` gets the old file
   /// or the new one whole. `from`'s bytes reach the disk first, so that a crash after the move
   /// leaves the new file, not one of zeros.
   bool fileReplace(const char* from, const char* to);
   /// Deletes the scratch files that makeReplacementName named for processes that no longer run,
   /// in `directory` and, with `recursive`, every folder under it (links are not followed); how
   /// many went.
   U32 removeStaleScratchFiles(const char* directory, bool recursive);
   /// Sets the access and modification times of an existing file to now.
   bool touchFile(const char* path);
   /// Copies a file, or a directory tree (both taken relative to the working directory when they
   /// are not absolute); with failIfExists an existing destination makes it fail. A file is never
   /// copied onto itself (false), and nothing is written through a link that leads out of the
   /// destination.
   bool pathCopy(const char* source, const char* destination, bool failIfExists);
   /// Creates every directory along `path` up to its last '/'; the text after it is not created.
   void createPath(const char* path);

   /// False when the path does not exist. The creation time is the birth time where the file
   /// system records one, else the time of the last status change.
   bool getFileTimes(const char* path, FileTime* createTime, FileTime* modifyTime);
   /// -1, 0 or 1.
   S32 compareFileTimes(const FileTime& a, const FileTime& b);

   /// True for an existing regular file.
   bool isFile(const char* path);
   /// A regular file's size, else -1.
   S64 getFileSize(const char* path);
   bool isDirectory(const char* path);
   /// True when this process may write the file: the file itself when it exists, else the
   /// directory that would hold it.
   bool isWritable(const char* path);
   /// True when `parent` holds a directory named exactly `name`.
   bool isSubDirectory(const char* parent, const char* name);
   /// True when the directory holds a subdirectory whose name is not excluded.
   bool hasSubDirectory(const char* path);

   /// True when what `path` names, its symbolic links followed, lies inside `directory` (or is
   /// it); the part of the path that does not exist yet is taken as written, and may hold no ".."
   /// and no dangling link. Relative paths start at the working directory.
   bool isInsideDirectory(const char* path, const char* directory);

   /// Called for every regular file a scan finds: its directory and name (valid during the call
   /// only) and its size.
   typedef std::function<void(const char* path, const char* name, U64 size)> FileVisitor;
   /// Called for every directory a scan lists; the text is valid during the call only.
   typedef std::function<void(const char* path)> DirectoryVisitor;

   /// Visits the regular files under `path`, descending into non-excluded subdirectories `depth`
   /// levels deep (-1 unlimited). Uses the excluded names as they are.
   ///
   /// Both scans follow a symbolic link only to a place inside the scanned directory or the
   /// working directory, and visit every real directory once, so links back up the tree end.
   void scanFiles(const char* path, S32 depth, const FileVisitor& visitor);
   /// Visits `path` itself and the directories under it, `depth` levels below the first
   /// (-1 unlimited). With noBasePath the directories are given relative to `path` ("/b/c") and
   /// the base itself is left out. False when `path` cannot be listed. The excluded names are set
   /// up for the call (see setExcludedDirectoriesProvider) and emptied after it.
   bool scanDirectories(const char* path, S32 depth, bool noBasePath, const DirectoryVisitor& visitor);

   /// The current directory with '/' separators, computed once; the text stays valid.
   const char* getWorkingDirectory();
   /// The program file's name without its directory, computed once; the text stays valid.
   const char* getExecutableName();

   /// Excluded directory names: exact, case-sensitive comparison; a copy of `name` is kept.
   void addExcludedDirectory(const char* name);
   void clearExcludedDirectories();
   bool isExcludedDirectory(const char* name);
   /// Fills the excluded names before each scan that sets them up (the resource manager installs
   /// its preference here); null leaves whatever the caller added.
   void setExcludedDirectoriesProvider(void (*provider)());

   /// Turn every '/' into '\\', or every '\\' into '/', in place.
   void backslash(char* path);
   void forwardslash(char* path);

   /// Content trees were written for case-insensitive file systems: finds the path whose
   /// components equal those of `path` ignoring ASCII case (an exact match wins; among several
   /// others the smallest by byte order). Writes the resolved path into `buffer` and returns true
   /// when it exists; otherwise writes the longest existing resolved prefix followed by the rest
   /// of `path` as given (so that a file can be created beside its resolved directory) and returns
   /// false. False with an empty `buffer` when the result does not fit.
   bool resolvePathCase(const char* path, char* buffer, U32 bufferSize);
   /// How many directory listings case matching has read from the disk so far: it keeps each
   /// directory's listing while the directory is unchanged, so this grows with the directories
   /// looked into, not with the names looked up.
   U32 getDirectoryListingsRead();
}
