// Built-in script functions over files: searches, file names, and copying, creating and deleting inside the game directory.
#include "console/core/scriptFiles.h"

#include "core/resManager.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

namespace
{
   /// The one search position of the find-file functions.
   ResourceObject* gFindFilePosition = nullptr;

   // Points at either of the two resource manager searches, so one set of helpers serves both the
   // plain and the MultiExpr functions. Its arguments are the pattern, where the full name goes,
   // and the object to search after.
   typedef ResourceObject* (ResourceManager::*FindFn)(const char*, const char**, ResourceObject*);

   /// Moves the search position to the first match after `after` (null: the first of all); the
   /// match's full name, or "" at the end or when the pattern names no place in the game directory.
   const char* findMatchAfter(const char* pattern, FindFn find, ResourceObject* after)
   {
      // Both failures here leave the search position as it was, which is why findFirst clears it
      // before calling.
      char expanded[1024];
      if (!gResourceManager || !Con::expandScriptFilename(expanded, sizeof(expanded), pattern))
         return "";
      const char* fullName = nullptr;
      gFindFilePosition = (gResourceManager->*find)(expanded, &fullName, after);
      if (!gFindFilePosition)
         return "";
      // The name is copied out with room for its terminator, so scripts get text of their own and
      // no pointer to the resource manager's name.
      char* ret = Con::getReturnBuffer(Str::length(fullName) + 1);
      Str::copy(ret, fullName);
      return ret;
   }

   // Clears the position first, so a pattern that fails to expand cannot leave an earlier search
   // to be continued by the next findNext.
   const char* findFirst(const char* pattern, FindFn find)
   {
      gFindFilePosition = nullptr;
      return findMatchAfter(pattern, find, nullptr);
   }

   // The pattern is given again on each call, since only the position is remembered. Once a search
   // has ended the position is null, so one more call starts again at the first match; loops must
   // stop at the first "".
   const char* findNext(const char* pattern, FindFn find)
   {
      return findMatchAfter(pattern, find, gFindFilePosition);
   }

   // Steps from match to match by handing each found object back to the search until it returns
   // null. Without a resource manager the count is 0.
   S32 countMatches(const char* pattern, FindFn find)
   {
      S32 count = 0;
      if (gResourceManager)
      {
         const char* fullName = nullptr;
         for (ResourceObject* walk = (gResourceManager->*find)(pattern, &fullName, nullptr); walk;
              walk = (gResourceManager->*find)(pattern, &fullName, walk))
            count++;
      }
      // A count also ends any search in progress: the next findNext starts from the first match.
      // Take the count before the search, not inside its loop.
      gFindFilePosition = nullptr;
      return count;
   }

   // The text need not end at `length`, because the terminator is added here; callers use this to
   // return the front part of a longer string.
   char* returnCopy(const char* text, U32 length)
   {
      char* ret = Con::getReturnBuffer(length + 1);
      Memory::copy(ret, text, length);
      ret[length] = 0;
      return ret;
   }
}

ConsoleFunctionGroupBegin(FileSystem, "Functions allowing you to search for files, read them, write them, and "
                                      "access their properties.");

// The two numbers are the least and greatest argc, which counts the function name too, so 2, 2
// means exactly one argument, found in argv[1].
ConsoleFunction(findFirstFile, const char*, 2, 2,
                "(string pattern) Returns the first file in the directory system matching the given pattern.")
{
   return findFirst(argv[1], &ResourceManager::findMatch);
}

ConsoleFunction(findNextFile, const char*, 2, 2,
                "(string pattern) Returns the next file matching a search begun in findFirstFile.")
{
   return findNext(argv[1], &ResourceManager::findMatch);
}

ConsoleFunction(getFileCount, S32, 2, 2,
                "(string pattern)returns the number of files in the directory tree that match the given pattern")
{
   return countMatches(argv[1], &ResourceManager::findMatch);
}

ConsoleFunction(findFirstFileMultiExpr, const char*, 2, 2,
                "(string pattern) Returns the first file in the directory system matching the given pattern.")
{
   return findFirst(argv[1], &ResourceManager::findMatchMultiExprs);
}

// Uses the same position as findNextFile, so a plain search and a MultiExpr search cannot run
// interleaved; starting one drops the other.
ConsoleFunction(findNextFileMultiExpr, const char*, 2, 2,
                "(string pattern) Returns the next file matching a search begun in findFirstFile.")
{
   return findNext(argv[1], &ResourceManager::findMatchMultiExprs);
}

ConsoleFunction(getFileCountMultiExpr, S32, 2, 2,
                "(string pattern)returns the number of files in the directory tree that match the given pattern")
{
   return countMatches(argv[1], &ResourceManager::findMatchMultiExprs);
}

// Returns -1 when there is no resource manager, the name does not expand or the sum cannot be had.
ConsoleFunction(getFileCRC, S32, 2, 2, "getFileCRC(filename)")
{
   char fileName[1024];
   if (!gResourceManager || !Con::expandScriptFilename(fileName, sizeof(fileName), argv[1]))
      return -1;
   U32 crc = 0;
   if (!gResourceManager->getCrc(fileName, crc, 0xFFFFFFFF))
      return -1;
   // Sums from 0x80000000 up come out negative, so scripts must compare with -1 and not test for a
   // result below 0.
   return S32(crc);
}

// Asks the resource manager, not the disk, so a file it does not know counts as absent.
ConsoleFunction(isFile, bool, 2, 2, "isFile(fileName)")
{
   char fileName[1024];
   if (!gResourceManager || !Con::expandScriptFilename(fileName, sizeof(fileName), argv[1]))
      return false;
   return gResourceManager->find(fileName) != nullptr;
}

// A name passes when it is valid for writing and either cannot be opened for reading, as with a
// file not there yet, or can be opened for reading and writing.
ConsoleFunction(isWriteableFileName, bool, 2, 2, "isWriteableFileName(fileName)")
{
   char fileName[1024];
   if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[1]) ||
       !ResourceManager::isValidWriteFileName(fileName))
      return false;
   File file;
   if (file.open(fileName, File::Read) != File::Ok)
      return true;
   // The same File object is used for the second open, so the first must be closed before it.
   file.close();
   return file.open(fileName, File::ReadWrite) == File::Ok;
}

// The game's own command-line writers (-shot, -record) refuse such names before anything starts.
ConsoleFunction(isScriptFileName, bool, 2, 2,
                "isScriptFileName(fileName) Whether the name is that of a script, a mission, a compiled script or a "
                "preferences file, which no picture, demo, journal or height file is written over.")
{
   return Con::isScriptFileName(argv[1]);
}

// The result keeps the dot and points into the argument: "maps/a.mis" gives ".mis".
ConsoleFunction(fileExt, const char*, 2, 2, "fileExt(fileName)")
{
   const char* dot = Str::findLastChar(argv[1], '.');
   return dot ? dot : "";
}

// The dot is looked for after the last '/', so a dot in a directory name does not cut the result.
// Just the last extension goes: "maps/a.b.mis" gives "a.b".
ConsoleFunction(fileBase, const char*, 2, 2, "fileBase(fileName)")
{
   const char* slash = Str::findLastChar(argv[1], '/');
   const char* base = slash ? slash + 1 : argv[1];
   const char* dot = Str::findLastChar(base, '.');
   return returnCopy(base, dot ? U32(dot - base) : Str::length(base));
}

ConsoleFunction(fileName, const char*, 2, 2, "fileName(filePathName)")
{
   const char* slash = Str::findLastChar(argv[1], '/');
   return slash ? slash + 1 : argv[1];
}

// The '/' itself is left out: "data/maps/a.mis" gives "data/maps", and a name without one gives
// "".
ConsoleFunction(filePath, const char*, 2, 2, "filePath(fileName)")
{
   const char* slash = Str::findLastChar(argv[1], '/');
   return slash ? returnCopy(argv[1], U32(slash - argv[1])) : "";
}

ConsoleFunction(pathCopy, bool, 3, 4, "pathCopy(fromFile, toFile [, nooverwrite = true])")
{
   char from[1024], to[1024];
   if (!Con::getGamePath(argv[1], from, sizeof(from)) || !Con::getGamePath(argv[2], to, sizeof(to)))
      return false;
   // Existing files are kept unless the script passes a false third argument.
   const bool noOverwrite = argc > 3 ? Str::toBool(argv[3]) : true;
   return Platform::pathCopy(from, to, noOverwrite);
}

ConsoleFunction(getDirectoryList, const char*, 2, 3, "getDirectoryList(%path, %depth)")
{
   // The empty path lists the game directory itself.
   char relative[1024];
   relative[0] = 0;
   if (argv[1][0] && !Con::getGamePath(argv[1], relative, sizeof(relative)))
      return "";

   char path[512];
   S32 length = Str::format(path, sizeof(path), "%s", relative[0] ? relative : ".");
   // Keeps room for a '/' and the terminator: the longest text let through is 510 characters,
   // which puts them at path[510] and path[511]. The length is at least 1, as an empty path became
   // ".", so path[length - 1] below is in range.
   if (length < 0 || U32(length) + 1 >= sizeof(path))
      return "";
   if (path[length - 1] != '/')
   {
      path[length] = '/';
      path[length + 1] = 0;
   }

   const S32 depth = argc > 2 ? Str::toInt(argv[2]) : 0;
   Vector<char> joined;
   // The names are gathered into one space-separated list. The vector holds no terminator;
   // returnCopy adds it.
   Platform::scanDirectories(path, depth, true,
                             [&joined](const char* directory)
                             {
                                if (!joined.empty())
                                   joined.push_back(' ');
                                for (const char* c = directory; *c; c++)
                                   joined.push_back(*c);
                             });
   return joined.empty() ? "" : returnCopy(joined.address(), joined.size());
}

// The size as text: files pass the 32-bit range.
ConsoleFunction(fileSize, const char*, 2, 2, "fileSize(fileName) returns filesize or -1 if no file")
{
   // Goes by the game path on disk and needs no resource manager, unlike isFile.
   char fileName[1024];
   if (!Con::getGamePath(argv[1], fileName, sizeof(fileName)))
      return "-1";
   return Con::formatReturn("%lld", (long long)Platform::getFileSize(fileName));
}

ConsoleFunction(getWorkingDirectory, const char*, 1, 1, "getWorkingDirectory()")
{
   return Platform::getWorkingDirectory();
}

ConsoleFunction(getExecutableName, const char*, 1, 1, "getExecutableName()")
{
   return Platform::getExecutableName();
}

// Success is judged by looking at the disk afterwards, not by a result of the create call. For
// "a/b/c.txt" the directory checked is "a/b"; a name without '/' needs no directory and succeeds.
ConsoleFunction(createPath, bool, 2, 2,
                "createPath(\"file name or path name\");  creates the path or path to the file name")
{
   char path[1024];
   if (!Con::getGamePath(argv[1], path, sizeof(path)))
      return false;
   Platform::createPath(path);
   // Everything up to the last '/' should now exist.
   char* slash = Str::findLastChar(path, '/');
   if (!slash)
      return true;
   *slash = 0;
   return !path[0] || Platform::isDirectory(path);
}

ConsoleFunction(fileDelete, bool, 2, 2, "fileDelete('path')")
{
   char path[1024];
   if (!Con::getGamePath(argv[1], path, sizeof(path)))
      return false;
   return Platform::fileDelete(path);
}

ConsoleFunction(getTemporaryFileName, const char*, 2, 2,
                "getTemporaryFileName(fileName) - a name beside the file that only this process uses")
{
   // Two copies of the game run side by side: a fixed scratch name would be one file for both.
   char path[1024];
   // Larger than the path buffer, to leave room for what is added to a long name.
   char temporary[1100];
   if (!Con::getGamePath(argv[1], path, sizeof(path)) ||
       !Platform::makeReplacementName(path, temporary, sizeof(temporary)))
      return "";
   // The name is built in a local array, which ends with this call, so it must be copied out.
   return returnCopy(temporary, Str::length(temporary));
}

ConsoleFunction(fileReplace, bool, 3, 3,
                "fileReplace(fromFile, toFile) - moves a file over another in one step; both in one folder")
{
   char from[1024];
   char to[1024];
   if (!Con::getGamePath(argv[1], from, sizeof(from)) || !Con::getGamePath(argv[2], to, sizeof(to)) ||
       !Platform::isFile(from))
      return false;
   if (!Platform::fileReplace(from, to))
      return false;
   // The resource manager is told of the target after the move has succeeded, so a failed replace
   // registers nothing.
   if (gResourceManager)
      gResourceManager->registerWrittenFile(to);
   return true;
}

ConsoleFunctionGroupEnd(FileSystem);
