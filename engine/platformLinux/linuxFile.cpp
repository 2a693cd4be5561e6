// Files and directories on POSIX. Paths are UTF-8 with '/' separators and pass to the system as bytes.

#include "platform/platformFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platformProcess.h"

namespace
{
   // Shared by the scans without a lock. Names come in through addExcludedDirectory, called by
   // hand or from the provider, and isExcludedDirectory reads them while a scan runs. The end of
   // an ExcludedDirectoriesScope empties the list, names added by hand included, so those serve
   // one such scan and must be added again for the next.
   std::vector<std::string> sExcludedDirectories;
   void (*sExcludedDirectoriesProvider)() = nullptr;

   // Refuses null as well as too long a path, which lets callers test *path right after it. Keep
   // that order in the conditions below.
   bool pathFits(const char* path)
   {
      return path && std::strlen(path) <= File::MaxPathLength;
   }

   File::Status statusFromErrno(int error)
   {
      // The errors a caller can act on (missing, exhausted, busy, full) are I/O errors; denied
      // access, directories and everything else are unknown errors.
      switch (error)
      {
         case ENOENT:
         case ENOTDIR:
         case EMFILE:
         case ENFILE:
         case EBADF:
         case EINVAL:
         case EBUSY:
         case ETXTBSY:
         case ENOSPC:
         case EDQUOT:
            return File::IOError;
         default:
            return File::UnknownError;
      }
   }

   /// Sets up the excluded names for a scan and empties them when it ends.
   struct ExcludedDirectoriesScope
   {
      // With a provider set, whatever was in the list is replaced by what it adds. Without one,
      // the names already added stay and apply to this scan. Scopes do not nest: an inner one
      // empties the list under the outer scan, so a visitor must not start another scan that opens
      // a scope.
      ExcludedDirectoriesScope()
      {
         if (sExcludedDirectoriesProvider)
         {
            sExcludedDirectories.clear();
            sExcludedDirectoriesProvider();
         }
      }
      ~ExcludedDirectoriesScope() { sExcludedDirectories.clear(); }
   };

   bool isDotOrDotDot(const char* name)
   {
      return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
   }

   bool statPath(const std::string& path, struct stat* st)
   {
      return ::stat(path.c_str(), st) == 0;
   }

   /// The names in a directory, sorted so that scans come out the same on every run.
   bool listDirectory(const std::string& path, std::vector<std::string>& names)
   {
      // An empty path stands for the working directory. This agrees with joinPath, which returns
      // the bare name for an empty first part, so listed names can be opened as they come out.
      DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
      if (!dir)
         return false;
      while (const dirent* entry = ::readdir(dir))
      {
         if (!isDotOrDotDot(entry->d_name))
            names.push_back(entry->d_name);
      }
      ::closedir(dir);
      std::sort(names.begin(), names.end());
      return true;
   }

   std::string joinPath(const std::string& a, const std::string& b)
   {
      // No slash may be put after an empty first part: "" and "maps" would become "/maps", a path
      // from the root instead of the working directory.
      if (a.empty())
         return b;
      if (a.back() == '/')
         return a + b;
      return a + "/" + b;
   }

   /// Both are real paths (absolute, no links, no dot parts).
   bool isInsideRealDirectory(const std::string& real, const std::string& directory)
   {
      // The root is the one real path that ends in a slash, so the separator test below would look
      // one character too far and refuse "/game".
      if (directory == "/")
         return true;
      // The character after the prefix must be a separator or the end. "/game/mods" starts with
      // "/game/mod", but its character at index 9 is 's', so it is not inside. The directory
      // itself counts as inside.
      return real.compare(0, directory.size(), directory) == 0 &&
             (real.size() == directory.size() || real[directory.size()] == '/');
   }

   /// The real path of what `path` names: the longest existing prefix resolved by the system and
   /// the rest appended as written. False when the rest holds ".." (it cannot be placed) or the
   /// prefix ends in a dangling link (creating the name would follow it).
   bool realPathOf(const std::string& path, std::string& real)
   {
      // Example: only "maps" exists, as "/game/maps", and the path is "maps/new/x.txt". The loop
      // strips "x.txt", then "new", and resolves "maps"; the stripped names go back in reverse
      // order, giving "/game/maps/new/x.txt".
      std::string prefix = path.empty() ? "." : path;
      std::vector<std::string> rest;
      char buffer[PATH_MAX];
      // Another process may create the name between the two calls below; resolve it again then.
      int appeared = 0;
      while (!::realpath(prefix.c_str(), buffer))
      {
         struct stat st;
         // This reads the errno of realpath, so it has to come before the lstat below. An error
         // other than a missing name, such as denied access or a link loop, tells nothing about
         // where the path leads and ends in refusal.
         if (errno != ENOENT)
            return false;
         if (::lstat(prefix.c_str(), &st) == 0)
         {
            // realpath found nothing but the name itself is there: either a link whose target is
            // missing, or an entry made in between. The counter bounds the retries, so a name that
            // keeps coming and going cannot hold the loop forever.
            if (S_ISLNK(st.st_mode) || ++appeared > 8)
               return false;
            continue;
         }
         const std::size_t slash = prefix.find_last_of('/');
         std::string last = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
         if (last == "..")
            return false;
         // Empty parts, from doubled or trailing slashes, and "." name no level of their own and
         // are dropped.
         if (!last.empty() && last != ".")
            rest.push_back(last);
         // A relative path runs out at the working directory and an absolute one at "/". Both
         // normally resolve, which ends the loop.
         if (slash == std::string::npos)
            prefix = ".";
         else
            prefix = slash == 0 ? "/" : prefix.substr(0, slash);
      }
      real = buffer;
      for (auto it = rest.rbegin(); it != rest.rend(); ++it)
         real = joinPath(real, *it);
      return true;
   }

   /// What one scan carries down its recursion: where links may lead and the directories seen.
   struct ScanContext
   {
      std::vector<std::string> allowedRoots; ///< real paths links may point into
      std::set<std::pair<dev_t, ino_t>> visited;

      explicit ScanContext(const std::string& root)
      {
         // Links may lead into the scanned tree or anywhere under the working directory. A root
         // that cannot be resolved adds no allowed place.
         for (const std::string& candidate : { root.empty() ? std::string(".") : root, std::string(".") })
         {
            char real[PATH_MAX];
            if (::realpath(candidate.c_str(), real))
               allowedRoots.push_back(real);
         }
         // The root counts as visited from the start; otherwise a link inside the tree pointing
         // back at it would have the whole tree scanned a second time.
         struct stat st;
         if (::stat(root.empty() ? "." : root.c_str(), &st) == 0)
            visited.insert({ st.st_dev, st.st_ino });
      }

      /// The entry's status, its link followed; false for what the scan must leave alone: a link
      /// leading out of the allowed places, or a directory already visited.
      bool admit(const std::string& full, struct stat* st)
      {
         // lstat comes first so that a link is seen as a link. Once its target is known to be
         // allowed, stat overwrites the status with the target's, and callers then treat the link
         // like the file or directory it names.
         if (::lstat(full.c_str(), st) != 0)
            return false;
         if (S_ISLNK(st->st_mode))
         {
            char real[PATH_MAX];
            if (!::realpath(full.c_str(), real) || !isInsideAny(real) || ::stat(full.c_str(), st) != 0)
               return false;
         }
         if (S_ISDIR(st->st_mode))
            return visited.insert({ st->st_dev, st->st_ino }).second;
         return true;
      }

      bool isInsideAny(const char* real) const
      {
         for (const std::string& root : allowedRoots)
         {
            if (isInsideRealDirectory(real, root))
               return true;
         }
         return false;
      }
   };

   // A depth of 0 visits the files of this directory alone, 1 those of its subdirectories too, and
   // -1 the whole tree. A directory that cannot be listed is skipped without notice. The visitor
   // gets the directory path and the bare name separately.
   void scanFilesIn(const std::string& path, S32 depth, ScanContext& context, const Platform::FileVisitor& visitor)
   {
      std::vector<std::string> names;
      if (!listDirectory(path, names))
         return;
      for (const std::string& name : names)
      {
         const std::string full = joinPath(path, name);
         struct stat st;
         if (!context.admit(full, &st))
            continue;
         if (S_ISDIR(st.st_mode))
         {
            if (Platform::isExcludedDirectory(name.c_str()))
               continue;
            if (depth > 0)
               scanFilesIn(full, depth - 1, context, visitor);
            else if (depth == -1)
               scanFilesIn(full, -1, context, visitor);
         }
         else if (S_ISREG(st.st_mode))
            visitor(path.c_str(), name.c_str(), U64(st.st_size));
      }
   }

   // The base is entered with currentDepth -1, so a maxDepth of 0 still reports its direct
   // children: -1 < 0 descends to them, 0 < 0 stops there. A maxDepth of -1 has no limit. The
   // result tells whether the base could be listed; failures further down are ignored.
   bool scanDirectoriesIn(const std::string& base, const std::string& relative, S32 currentDepth,
                          S32 maxDepth, bool noBasePath, ScanContext& context,
                          const Platform::DirectoryVisitor& visitor)
   {
      const std::string here = relative.empty() ? base : base + relative;
      std::vector<std::string> names;
      if (!listDirectory(here, names))
         return false;

      const bool baseEndsInSlash = !base.empty() && base.back() == '/';
      // The last component of the relative path is what the exclusion list is compared with.
      // Without a slash, find_last_of returns npos, and adding 1 wraps to 0, which takes the whole
      // string.
      const char* relativeName = relative.c_str() + (relative.empty() ? 0 : relative.find_last_of('/') + 1);
      if (!Platform::isExcludedDirectory(relativeName))
      {
         if (noBasePath)
         {
            if (!relative.empty())
               visitor(relative.c_str());
         }
         else if (relative.empty())
            visitor(base.c_str());
         else
         {
            std::string full = base;
            if (baseEndsInSlash && relative[0] == '/')
               full += relative.substr(1);
            else
               full += relative;
            visitor(full.c_str());
         }
      }

      for (const std::string& name : names)
      {
         // Tested before admit, so an excluded directory is not marked as visited and can still be
         // reached through a link with another name.
         if (Platform::isExcludedDirectory(name.c_str()))
            continue;
         struct stat st;
         if (!context.admit(joinPath(here, name), &st) || !S_ISDIR(st.st_mode))
            continue;
         std::string child;
         // For a base without a final slash the relative path carries the separator itself: base
         // "data" and entry "maps" give "/maps", so that base + relative is "data/maps".
         if (relative.empty())
            child = baseEndsInSlash ? name : "/" + name;
         else
            child = joinPath(relative, name);
         if (currentDepth < maxDepth || maxDepth == -1)
            scanDirectoriesIn(base, child, currentDepth + 1, maxDepth, noBasePath, context, visitor);
      }
      return true;
   }

   bool copyFile(const std::string& source, const std::string& destination, bool failIfExists)
   {
      // Both handles are close-on-exec, so a program started during the copy does not inherit
      // them.
      const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0)
         return false;
      struct stat st;
      if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
      {
         ::close(in);
         return false;
      }
      // Truncating the file itself would lose it before it is read: the destination is opened
      // without truncation, compared with the source, and only then emptied.
      const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
      // The permission bits of the source apply when the file is created here, less the process
      // umask; an existing destination keeps its own. With failIfExists, O_EXCL makes the check
      // and the creation one step, so a file that appears in between is not overwritten.
      const int out = ::open(destination.c_str(), flags, st.st_mode & 0777);
      if (out < 0)
      {
         ::close(in);
         return false;
      }
      struct stat target;
      // The same device and inode mean that both paths name one file, perhaps through a link. This
      // test has to stand before ftruncate, and the || order guarantees that.
      if (::fstat(out, &target) != 0 || (target.st_dev == st.st_dev && target.st_ino == st.st_ino) ||
          ::ftruncate(out, 0) != 0)
      {
         ::close(in);
         ::close(out);
         return false;
      }
      bool ok = true;
      char block[65536];
      for (;;)
      {
         const ssize_t got = ::read(in, block, sizeof(block));
         if (got < 0 && errno == EINTR)
            continue;
         if (got <= 0)
         {
            // Zero is the regular end of the source, a negative count a read error.
            ok = got == 0;
            break;
         }
         // write may take fewer bytes than offered, so the rest of the block is offered again from
         // where it stopped.
         for (ssize_t done = 0; done < got;)
         {
            const ssize_t put = ::write(out, block + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
               continue;
            if (put <= 0)
            {
               ok = false;
               break;
            }
            done += put;
         }
         if (!ok)
            break;
      }
      ::close(in);
      // Some file systems report a failed write only at close, so its result counts towards
      // success.
      if (::close(out) != 0)
         ok = false;
      return ok;
   }

   bool pathExists(const std::string& path)
   {
      struct stat st;
      // lstat sees a dangling link as existing, since the name is taken even if its target is
      // missing.
      return ::lstat(path.c_str(), &st) == 0;
   }

   std::string foldAscii(const std::string& name)
   {
      std::string folded = name;
      // Works on bytes. The bytes of multi-byte UTF-8 characters are all 0x80 or above and pass
      // through unchanged, so accented letters still have to match exactly.
      for (char& c : folded)
         if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
      return folded;
   }

   bool sameTime(const timespec& a, const timespec& b)
   {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
   }

   /// The directory listings case matching reads, kept while their directory is unchanged: content
   /// names many files that are not there (a texture is tried under several extensions and parent
   /// folders), and reading a large directory for each miss costs milliseconds. A directory changes
   /// its modification time when an entry is added, removed or renamed; a listing is only kept when
   /// that time lies well before the reading, since a change within the same clock tick would leave
   /// it as it was.
   class DirectoryListings
   {
   public:
      /// The entry of `directory` equal to `component` ignoring ASCII case (the exact name wins,
      /// else the smallest by byte order); empty when there is none.
      std::string match(const std::string& directory, const std::string& component)
      {
         // The exact name wins without a listing.
         if (pathExists(joinPath(directory, component)))
            return component;
         // The status is taken before the directory is read. If an entry is added during the
         // reading, the stored times are the older ones, and the next lookup sees a difference and
         // reads again. Taken afterwards, the new times could vouch for an incomplete listing.
         struct stat st;
         if (!statPath(directory.empty() ? "." : directory, &st) || !S_ISDIR(st.st_mode))
            return std::string();
         // Held through the reading and the lookup, because found points into the map and another
         // thread's clear or replacement would invalidate it.
         std::lock_guard<std::mutex> lock(mMutex);
         auto found = mListings.find(directory);
         if (found == mListings.end() || !found->second.describes(st))
         {
            Listing listing;
            if (!listing.read(directory, st))
               return std::string();
            mRead++;
            // A directory changed too recently is answered from the fresh listing, which is then
            // dropped, so the next lookup there reads again.
            if (!isSettled(st))
               return listing.match(component);
            // Clearing invalidates found, which is harmless because the next statement assigns it
            // anew. Both hold for a stale entry of the same directory too: insert_or_assign
            // replaces it.
            if (mListings.size() >= MaxListings)
               mListings.clear();
            found = mListings.insert_or_assign(directory, std::move(listing)).first;
         }
         return found->second.match(component);
      }

      U32 readCount()
      {
         // Counts listings that were read successfully, those not kept included; lookups answered
         // by the exact name or from the cache add nothing.
         std::lock_guard<std::mutex> lock(mMutex);
         return mRead;
      }

   private:
      /// Directories kept at once; past this the cache starts again.
      static constexpr size_t MaxListings = 4096;
      /// Seconds after its last change a directory's listing may be kept.
      static constexpr time_t SettleSeconds = 2;

      struct Listing
      {
         dev_t device = 0;
         ino_t inode = 0;
         timespec modified = {};
         timespec changed = {};
         std::unordered_set<std::string> names;
         std::unordered_map<std::string, std::string> byFolded; ///< the smallest name of each folding

         bool read(const std::string& directory, const struct stat& st)
         {
            std::vector<std::string> sorted;
            if (!listDirectory(directory, sorted))
               return false;
            device = st.st_dev;
            inode = st.st_ino;
            modified = st.st_mtim;
            changed = st.st_ctim;
            for (std::string& name : sorted)
            {
               // emplace leaves an existing key alone, and the names arrive sorted, so the first
               // of each folding stays: with "README" and "Readme" on disk, "readme" leads to
               // "README". The name is copied here before the next line moves it away.
               byFolded.emplace(foldAscii(name), name);
               names.insert(std::move(name));
            }
            return true;
         }

         bool describes(const struct stat& st) const
         {
            // The key is a path as written, and after a rename or a change of working directory it
            // may name another directory. Device and inode catch that; the two times catch changes
            // to the entries.
            return device == st.st_dev && inode == st.st_ino && sameTime(modified, st.st_mtim) &&
                   sameTime(changed, st.st_ctim);
         }

         std::string match(const std::string& component) const
         {
            if (names.count(component))
               return component;
            auto found = byFolded.find(foldAscii(component));
            return found == byFolded.end() ? std::string() : found->second;
         }
      };

      static bool isSettled(const struct stat& st)
      {
         timespec now = {};
         ::clock_gettime(CLOCK_REALTIME, &now);
         // Whole seconds are compared, so a directory modified at second 100 is kept from second
         // 103 on. A modification time in the future gives a negative difference and counts as
         // unsettled.
         return now.tv_sec - st.st_mtim.tv_sec > SettleSeconds;
      }

      std::mutex mMutex;
      std::unordered_map<std::string, Listing> mListings;
      U32 mRead = 0;
   };

   DirectoryListings sDirectoryListings;
}

//------------------------------------------------------------------------------
// File

File::File() : mHandle(-1), mStatus(Closed), mCapabilities(0)
{
}

File::~File()
{
   close();
}

// Must follow the failed call directly, as any system call in between may overwrite errno.
File::Status File::setStatusFromErrno()
{
   mStatus = statusFromErrno(errno);
   return mStatus;
}

File::Status File::open(const char* path, AccessMode mode)
{
   // An object whose last open or operation failed is not Closed either; this resets it, so one
   // File can be opened again and again.
   if (mStatus != Closed)
      close();
   if (!pathFits(path) || !*path)
      return mStatus = IOError;

   // O_CLOEXEC keeps the handle from programs the game starts.
   int flags = O_CLOEXEC;
   U32 capabilities = 0;
   switch (mode)
   {
      case Read:
         flags |= O_RDONLY;
         capabilities = FileRead;
         break;
      case Write:
         flags |= O_WRONLY | O_CREAT | O_TRUNC;
         capabilities = FileWrite;
         break;
      case ReadWrite:
         flags |= O_RDWR | O_CREAT;
         capabilities = FileRead | FileWrite;
         break;
      // Like ReadWrite, this keeps the existing content and starts at offset 0; Write is the mode
      // that empties the file.
      case WriteAppend:
         flags |= O_WRONLY | O_CREAT;
         capabilities = FileWrite;
         break;
      default:
         return mStatus = IllegalCall;
   }

   // New files get read and write permission for all, less the umask. mHandle is set after the
   // checks below, so a failed open leaves it at -1.
   const int handle = ::open(path, flags, 0666);
   if (handle < 0)
      return setStatusFromErrno();

   // A directory opens for reading on POSIX; it is no file to us.
   struct stat st;
   if (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode))
   {
      ::close(handle);
      return mStatus = UnknownError;
   }
   // Advice for the kernel's read-ahead; its result is of no consequence.
   if (mode == Read)
      ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);

   mHandle = handle;
   mCapabilities = capabilities;
   return mStatus = Ok;
}

// The handle is given up even when the system reports an error, since closing the same number
// again could hit a file opened meanwhile. The error then stays as the status, and a further close
// finds no handle and sets Closed.
File::Status File::close()
{
   if (mStatus == Closed)
      return mStatus;
   if (mHandle >= 0)
   {
      const int result = ::close(mHandle);
      mHandle = -1;
      mCapabilities = 0;
      if (result != 0)
         return setStatusFromErrno();
   }
   mCapabilities = 0;
   return mStatus = Closed;
}

U32 File::getPosition() const
{
   if (mHandle < 0)
      return 0;
   const off_t position = ::lseek(mHandle, 0, SEEK_CUR);
   // Offsets are reported modulo 2^32, so positions from 4 GiB up do not come back whole. An
   // object without a handle, or one whose seek fails, reports 0.
   return position < 0 ? 0 : U32(position);
}

File::Status File::setPosition(S32 position, bool absolute)
{
   // After an error, seeking is refused and the old status returned; the file has to be reopened.
   // EOS is allowed, as seeking back is the way to read again.
   if (mStatus != Ok && mStatus != EOS)
      return mStatus;
   // Absolute positions are the U32 offsets of the streams above.
   const off_t offset = absolute ? off_t(U32(position)) : off_t(position);
   const off_t result = ::lseek(mHandle, offset, absolute ? SEEK_SET : SEEK_CUR);
   if (result < 0)
      return setStatusFromErrno();
   struct stat st;
   if (::fstat(mHandle, &st) != 0)
      return setStatusFromErrno();
   // In a 10-byte file, position 9 gives Ok and position 10 gives EOS. Positions past the end are
   // accepted, and a later write there extends the file.
   return mStatus = (result >= st.st_size) ? EOS : Ok;
}

U64 File::getSize() const
{
   if (mStatus != Ok && mStatus != EOS)
      return 0;
   struct stat st;
   if (::fstat(mHandle, &st) != 0)
      return 0;
   return U64(st.st_size);
}

// Loops until size bytes have come or the file ends. Asking a 10-byte file for 16 bytes gives 10
// and EOS; asking for exactly 10 gives Ok, and the following read gives 0 and EOS. On an error
// bytesRead still tells how much of dst was filled.
File::Status File::read(U32 size, char* dst, U32* bytesRead)
{
   if (bytesRead)
      *bytesRead = 0;
   // EOS refuses too: reading goes on after setPosition, or a write, has set the status back to
   // Ok.
   if (mStatus != Ok)
      return mStatus;
   if (size == 0)
      return mStatus;

   U32 done = 0;
   while (done < size)
   {
      const ssize_t got = ::read(mHandle, dst + done, size - done);
      if (got < 0)
      {
         if (errno == EINTR)
            continue;
         if (bytesRead)
            *bytesRead = done;
         return setStatusFromErrno();
      }
      if (got == 0)
         break;
      done += U32(got);
   }
   if (bytesRead)
      *bytesRead = done;
   return mStatus = (done < size) ? EOS : Ok;
}

// Allowed at EOS, since appending at the end is the usual case, and a completed write turns the
// status back to Ok. Short writes are continued; on failure bytesWritten tells how much went out
// before it.
File::Status File::write(U32 size, const char* src, U32* bytesWritten)
{
   if (bytesWritten)
      *bytesWritten = 0;
   if (mStatus != Ok && mStatus != EOS)
      return mStatus;
   if (size == 0)
      return mStatus;

   U32 done = 0;
   while (done < size)
   {
      const ssize_t put = ::write(mHandle, src + done, size - done);
      if (put < 0)
      {
         if (errno == EINTR)
            continue;
         if (bytesWritten)
            *bytesWritten = done;
         return setStatusFromErrno();
      }
      if (put == 0)
      {
         if (bytesWritten)
            *bytesWritten = done;
         return mStatus = IOError;
      }
      done += U32(put);
   }
   if (bytesWritten)
      *bytesWritten = done;
   return mStatus = Ok;
}

File::Status File::flush()
{
   if (mStatus != Ok && mStatus != EOS)
      return mStatus;
   if (!(mCapabilities & FileWrite))
      return mStatus = IllegalCall;
   // EINVAL means that the handle names something that cannot be synced, such as a pipe, and is
   // not treated as a failure.
   if (::fsync(mHandle) != 0 && errno != EINVAL)
      return setStatusFromErrno();
   return mStatus;
}

//------------------------------------------------------------------------------
// Whole files

namespace Platform
{

bool fileDelete(const char* path)
{
   if (!pathFits(path) || !*path)
      return false;
   // Removes a link itself, not its target, and fails on directories.
   return ::unlink(path) == 0;
}

// Builds "<path>.<pid>.<16 hex digits>.tmp" beside the target, so that fileReplace can rename
// within one file system. scratchOwner parses this very form; change the two together.
bool makeReplacementName(const char* path, char* buffer, U32 bufferSize)
{
   if (!path || !*path || !pathFits(path))
      return false;
   // The process id keeps two copies of the game apart; the random part, one process's own files.
   static std::atomic<U64> counter{ 0 };
   U64 nonce = 0;
   // Without random bytes the time in seconds is shifted by 20 bits, which leaves room for 1048576
   // counter values before they run into the next second's range.
   if (!getSecureRandom(&nonce, sizeof(nonce)))
      nonce = U64(std::time(nullptr)) << 20;
   nonce += counter++;
   const int length = std::snprintf(buffer, bufferSize, "%s.%d.%016llx.tmp", path, int(::getpid()),
                                    (unsigned long long)nonce);
   // snprintf returns the length it wanted, so a value of bufferSize or more means a truncated
   // name, which is refused.
   return length > 0 && U32(length) < bufferSize && pathFits(buffer);
}

bool fileReplace(const char* from, const char* to)
{
   // The caller must have written and closed the new content before this. If the sync or the
   // rename fails, the old target stays in place and the scratch file is left for the caller to
   // remove.
   if (!pathFits(from) || !*from || !pathFits(to) || !*to)
      return false;
   // Without the sync a crash soon after the rename can leave a file of the new size full of zeros
   // (the rename reached the disk, the data not yet).
   const int handle = ::open(from, O_RDONLY | O_CLOEXEC);
   if (handle < 0)
      return false;
   const bool synced = ::fsync(handle) == 0;
   ::close(handle);
   return synced && ::rename(from, to) == 0;
}

namespace
{
   /// The process id of a scratch name "<name>.<pid>.<16 hex digits>.tmp", or 0 for another name.
   int scratchOwner(const char* name)
   {
      const size_t length = std::strlen(name);
      const size_t tail = 1 + 16 + 4; // ".<hex>.tmp"
      // The 2 stands for the least that can precede the tail beyond a name: a dot and a digit. The
      // dot expected at length - 21 separates the process id from the hex digits.
      if (length < tail + 2 || std::strcmp(name + length - 4, ".tmp") != 0 || name[length - tail] != '.')
         return 0;
      for (size_t i = length - tail + 1; i < length - 4; i++)
         if (!std::isxdigit(U8(name[i])))
            return 0;
      size_t start = length - tail;
      int pid = 0;
      int scale = 1;
      // Digits are read from right to left. For "a.12.0123456789abcdef.tmp" start begins at 4,
      // takes 2 x 1, then 1 x 10, and stops at 2 with pid 12. The limit on scale allows nine
      // digits, at most 999999999, so an int cannot overflow; a tenth digit fails the dot test
      // below.
      while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9' && scale <= 100000000)
      {
         pid += (name[start - 1] - '0') * scale;
         scale *= 10;
         start--;
      }
      // Refuses a name without digits, one with nothing before the dot, and one whose digits do
      // not follow a dot.
      if (start == length - tail || start < 2 || name[start - 1] != '.')
         return 0;
      return pid;
   }

   bool processRuns(int pid)
   {
      // Signal 0 delivers nothing and merely checks for the process. Any error but ESRCH, such as
      // EPERM for another user's process, means that it exists.
      return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
   }
}

U32 removeStaleScratchFiles(const char* directory, bool recursive)
{
   if (!directory || !*directory || !pathFits(directory))
      return 0;
   DIR* dir = ::opendir(directory);
   if (!dir)
      return 0;
   U32 removed = 0;
   std::vector<std::string> folders;
   while (const dirent* entry = ::readdir(dir))
   {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
         continue;
      const std::string path = std::string(directory) + "/" + name;
      struct stat st;
      // lstat keeps links out of this: they count neither as directories to enter nor as files to
      // remove.
      if (::lstat(path.c_str(), &st) != 0)
         continue;
      if (S_ISDIR(st.st_mode))
      {
         if (recursive)
            folders.push_back(path);
         continue;
      }
      const int owner = S_ISREG(st.st_mode) ? scratchOwner(name) : 0;
      // A file survives if its process id is in use, even by an unrelated program that was given
      // the number later; it goes in some later run. Files of this process may still be waiting
      // for their rename.
      if (owner && owner != int(::getpid()) && !processRuns(owner) && ::unlink(path.c_str()) == 0)
         removed++;
   }
   ::closedir(dir);
   // Subdirectories wait until this directory is closed, so the recursion holds one directory
   // handle at a time however deep the tree is.
   for (const std::string& folder : folders)
      removed += removeStaleScratchFiles(folder.c_str(), true);
   return removed;
}

bool touchFile(const char* path)
{
   if (!pathFits(path) || !*path)
      return false;
   // A null time array sets both access and modification time to now. A missing file is not
   // created.
   return ::utimensat(AT_FDCWD, path, nullptr, 0) == 0;
}

void createPath(const char* path)
{
   if (!pathFits(path))
      return;
   const std::string text(path);
   // Makes the part before each slash: "a/b/c.txt" creates "a" and "a/b" but not "c.txt", so a
   // directory path needs a trailing slash to be made whole. Starting at 1 skips the root's slash.
   // Failures are ignored, existing directories being the common one.
   for (size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
      ::mkdir(text.substr(0, slash).c_str(), 0777);
}

bool getFileTimes(const char* path, FileTime* createTime, FileTime* modifyTime)
{
   if (!pathFits(path) || !*path)
      return false;
   struct statx stx;
   if (::statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_CTIME | STATX_MTIME, &stx) != 0)
      return false;
   // FileTime holds nanoseconds since the Unix epoch: 2 s and 5 ns become 2000000005.
   auto toFileTime = [](const statx_timestamp& t) {
      return FileTime(U64(t.tv_sec) * 1000000000ull + t.tv_nsec);
   };
   // Not every file system records a creation time; the mask tells whether this one did, and the
   // time of the last status change stands in otherwise.
   if (createTime)
      *createTime = toFileTime((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
   if (modifyTime)
      *modifyTime = toFileTime(stx.stx_mtime);
   return true;
}

S32 compareFileTimes(const FileTime& a, const FileTime& b)
{
   return a < b ? -1 : (a > b ? 1 : 0);
}

bool isFile(const char* path)
{
   if (!pathFits(path) || !*path)
      return false;
   struct stat st;
   return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

S64 getFileSize(const char* path)
{
   if (!pathFits(path) || !*path)
      return -1;
   struct stat st;
   // -1 marks a missing file or something that is no regular file, since 0 is the size of an empty
   // one.
   if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
      return -1;
   return S64(st.st_size);
}

bool isInsideDirectory(const char* path, const char* directory)
{
   if (!pathFits(path) || !*path || !directory || !*directory)
      return false;
   char realDirectory[PATH_MAX];
   std::string real;
   // The directory must exist, while the path may name something still to be created. Both are
   // resolved first, so links and ".." cannot make an outside path look inside.
   return ::realpath(directory, realDirectory) && realPathOf(path, real) && isInsideRealDirectory(real, realDirectory);
}

bool isDirectory(const char* path)
{
   if (!pathFits(path) || !*path)
      return false;
   struct stat st;
   return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isWritable(const char* path)
{
   if (!pathFits(path) || !*path)
      return false;
   // An existing path is judged by its own permission; for a missing one the question is whether
   // its parent directory lets it be created.
   if (::access(path, F_OK) == 0)
      return ::access(path, W_OK) == 0;
   std::string directory(path);
   const std::size_t slash = directory.find_last_of('/');
   directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
   return ::access(directory.c_str(), W_OK) == 0;
}

bool isSubDirectory(const char* parent, const char* name)
{
   if (!parent || !name || !*name || !pathFits(parent))
      return false;
   std::vector<std::string> names;
   if (!listDirectory(parent, names))
      return false;
   // Looking the name up in the listing accepts direct entries alone, in their exact case: "a/b"
   // or ".." does not match.
   for (const std::string& entry : names)
   {
      if (entry == name)
      {
         struct stat st;
         return statPath(joinPath(parent, entry), &st) && S_ISDIR(st.st_mode);
      }
   }
   return false;
}

bool hasSubDirectory(const char* path)
{
   if (!path || !pathFits(path))
      return false;
   ExcludedDirectoriesScope scope;
   std::vector<std::string> names;
   if (!listDirectory(path, names))
      return false;
   for (const std::string& name : names)
   {
      struct stat st;
      if (statPath(joinPath(path, name), &st) && S_ISDIR(st.st_mode) && !isExcludedDirectory(name.c_str()))
         return true;
   }
   return false;
}

void scanFiles(const char* path, S32 depth, const FileVisitor& visitor)
{
   if (!path || !pathFits(path))
      return;
   // No exclusion scope is opened here: names already in the list apply, but the provider is not
   // asked and the list is left as it is.
   ScanContext context(path);
   scanFilesIn(path, depth, context, visitor);
}

bool scanDirectories(const char* path, S32 depth, bool noBasePath, const DirectoryVisitor& visitor)
{
   if (!path || !pathFits(path))
      return false;
   ExcludedDirectoriesScope scope;
   ScanContext context(path);
   return scanDirectoriesIn(path, std::string(), -1, depth, noBasePath, context, visitor);
}

bool pathCopy(const char* source, const char* destination, bool failIfExists)
{
   if (!source || !destination || !*source || !*destination || !pathFits(source) || !pathFits(destination))
      return false;

   if (isFile(source))
      return copyFile(source, destination, failIfExists);
   if (!isDirectory(source))
      return false;
   // For a directory, failIfExists refuses any existing destination before anything is written.
   if (failIfExists && pathExists(destination))
      return false;

   // Directories first, so that every file has somewhere to go. Paths are taken relative to the
   // source; the destination is as the caller gave it (relative to the working directory or absolute).
   std::vector<std::string> directories;
   std::vector<std::string> files;
   {
      ExcludedDirectoriesScope scope;
      // Each scan needs its own context, since the visited set of the first would make the second
      // skip all subdirectories. The internal functions are called so that one exclusion scope
      // covers both scans, and what it excludes is not copied.
      ScanContext directoryScan(source);
      scanDirectoriesIn(source, std::string(), -1, -1, true, directoryScan,
                        [&](const char* relative) { directories.push_back(relative); });
      ScanContext fileScan(source);
      scanFilesIn(source, -1, fileScan, [&](const char* dir, const char* name, U64) {
         // With source "src", the file "x.txt" in "src/a" is kept as "/a/x.txt".
         files.push_back(std::string(dir + std::strlen(source)) + "/" + name);
      });
   }

   std::string base(destination);
   while (base.size() > 1 && base.back() == '/')
      base.pop_back();
   // Done after both scans, so a destination inside the source is not picked up as part of it. It
   // also has to precede staysInside, which needs an existing base to resolve.
   if (::mkdir(base.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
   // A link already in the destination tree could lead the copy anywhere.
   auto staysInside = [&](const std::string& target) { return isInsideDirectory(target.c_str(), base.c_str()); };
   for (const std::string& relative : directories)
   {
      const std::string target = base + relative;
      if (!staysInside(target) || (::mkdir(target.c_str(), 0777) != 0 && errno != EEXIST))
         return false;
   }
   for (const std::string& relative : files)
   {
      // The first failure ends the copy, and what was copied up to then stays in the destination.
      if (!staysInside(base + relative) || !copyFile(std::string(source) + relative, base + relative, failIfExists))
         return false;
   }
   return true;
}

const char* getWorkingDirectory()
{
   // Asked once and kept, so a later change of the working directory does not show here. The
   // returned pointer refers to this string.
   static std::string cached;
   if (cached.empty())
   {
      char buffer[PATH_MAX];
      if (::getcwd(buffer, sizeof(buffer)))
         cached = buffer;
      else
         cached = ".";
   }
   return cached.c_str();
}

const char* getExecutableName()
{
   static std::string cached;
   if (cached.empty())
   {
      char buffer[PATH_MAX];
      // readlink writes no terminator, so one byte of the buffer is held back for it.
      const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
      if (length > 0)
      {
         buffer[length] = 0;
         const char* slash = std::strrchr(buffer, '/');
         cached = slash ? slash + 1 : buffer;
      }
      else
         cached = "kavrel";
   }
   return cached.c_str();
}

void addExcludedDirectory(const char* name)
{
   if (name)
      sExcludedDirectories.push_back(name);
}

void clearExcludedDirectories()
{
   sExcludedDirectories.clear();
}

bool isExcludedDirectory(const char* name)
{
   if (!name)
      return false;
   for (const std::string& excluded : sExcludedDirectories)
   {
      // The comparison is exact, case included, and concerns a single directory name, not a path.
      if (excluded == name)
         return true;
   }
   return false;
}

void setExcludedDirectoriesProvider(void (*provider)())
{
   sExcludedDirectoriesProvider = provider;
}

void backslash(char* path)
{
   for (; path && *path; path++)
   {
      if (*path == '/')
         *path = '\\';
   }
}

void forwardslash(char* path)
{
   for (; path && *path; path++)
   {
      if (*path == '\\')
         *path = '/';
   }
}

U32 getDirectoryListingsRead()
{
   return sDirectoryListings.readCount();
}

// Returns whether the path exists, with the spelling found on disk in buffer. On a miss the buffer
// still gets the best spelling known: with "data/maps" on disk, "Data/Maps/x.dat" yields
// "data/maps/x.dat" and false. A result that does not fit leaves the buffer empty and returns
// false.
bool resolvePathCase(const char* path, char* buffer, U32 bufferSize)
{
   if (!buffer || bufferSize == 0)
      return false;
   buffer[0] = 0;
   if (!path)
      return false;

   auto deliver = [&](const std::string& text, bool found) {
      if (text.size() + 1 > bufferSize)
         return false;
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      return found;
   };

   // The common case of a correct spelling is answered here without reading a directory.
   if (pathExists(path))
      return deliver(path, true);

   // Walk the components; the first one that cannot be matched ends the walk and the rest is
   // appended as given.
   std::string resolved;
   const char* cursor = path;
   if (*cursor == '/')
   {
      resolved = "/";
      while (*cursor == '/')
         cursor++;
   }
   while (*cursor)
   {
      const char* end = std::strchr(cursor, '/');
      const std::string component = end ? std::string(cursor, end) : std::string(cursor);
      const char* next = end ? end : cursor + component.size();

      // listDirectory leaves out "." and "..", so these pass through unmatched.
      const std::string match =
         component == "." || component == ".." ? component : sDirectoryListings.match(resolved, component);
      // cursor still points at the component that failed, so this appends it together with all
      // that follows.
      if (match.empty() || !pathExists(joinPath(resolved, match)))
         return deliver(joinPath(resolved, cursor), false);

      resolved = joinPath(resolved, match);
      cursor = next;
      if (*cursor == '/')
      {
         while (*cursor == '/')
            cursor++;
         // Runs of slashes shrink to one, and a trailing slash is kept, so the final check fails
         // when the last component is a file.
         if (!*cursor)
            resolved += '/';
      }
   }
   return deliver(resolved, pathExists(resolved));
}

} // namespace Platform
