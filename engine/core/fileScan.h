// Directory scans into the engine's containers: files as FileInfo records and directories, all interned.
#pragma once

#include "core/tVector.h"
#include "platform/platformFile.h"

namespace Platform
{
   /// Appends the regular files under `path`, `depth` levels deep (-1 unlimited), skipping excluded
   /// directory names; paths and names are interned.
   void dumpPath(const char* path, Vector<FileInfo>& fileVector, S32 depth = -1);
   /// Appends `path` and the directories under it (see Platform::scanDirectories); interned.
   bool dumpDirectories(const char* path, Vector<StringTableEntry>& directoryVector, S32 depth = -1,
                        bool noBasePath = false);
}
