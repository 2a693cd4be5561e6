// Directory scans into interned vectors.

#include "core/fileScan.h"

#include "core/stringTable.h"

namespace Platform
{

void dumpPath(const char* path, Vector<FileInfo>& fileVector, S32 depth)
{
   // Each call of the lambda appends one record and fills it through the reference, which must not
   // be kept past the next append.
   scanFiles(path, depth, [&](const char* directory, const char* name, U64 size) {
      FileInfo& info = fileVector.emplace_back();
      info.pFullPath = gStringTable->insert(directory);
      info.pFileName = gStringTable->insert(name);
      info.fileSize = size;
   });
}

bool dumpDirectories(const char* path, Vector<StringTableEntry>& directoryVector, S32 depth, bool noBasePath)
{
   // The scan's own result is returned; directories pushed before a failure stay in
   // directoryVector.
   return scanDirectories(path, depth, noBasePath, [&](const char* directory) {
      directoryVector.push_back(gStringTable->insert(directory));
   });
}

}
