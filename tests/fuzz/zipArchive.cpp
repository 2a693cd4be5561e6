// Fuzz target of the zip volume reader: the central directory, then every member opened as the resource
// manager opens it (local header, stored window or inflating stream) and read to its end.
//
// A member's reads never deliver more than its directory size, and reading it again from the start
// gives the same bytes.
#include <cstring>
#include <vector>

#include "core/filterStream.h"
#include "core/memStream.h"
#include "core/zip/zipAggregate.h"
#include "core/zip/zipSubStream.h"
#include "fuzzSupport.h"

namespace
{
   const U32 MaxMembers = 64;
   // Inflated bytes read per input, so that a small input that inflates hugely stays quick.
   const U32 MaxBytesPerInput = 1 << 20;

   /// Reads the member stream in blocks until it ends or the budget is spent.
   std::vector<U8> readMember(Stream& member, U32& budget)
   {
      std::vector<U8> bytes;
      U8 block[4096];
      const U32 size = member.getStreamSize();
      while (budget && member.getPosition() < size)
      {
         const U32 want = getMin(getMin(U32(sizeof(block)), size - member.getPosition()), budget);
         const U32 before = member.getPosition();
         const bool ok = member.read(want, block);
         const U32 got = member.getPosition() - before;
         if (member.getPosition() < before || got > want || member.getPosition() > size)
            FuzzSupport::fail("a member read moved outside its bounds");
         bytes.insert(bytes.end(), block, block + got);
         budget -= getMin(budget, want);
         if (!ok)
            break;
      }
      return bytes;
   }

   void readAgainAndCompare(Stream& member, const std::vector<U8>& first)
   {
      if (first.empty() || !member.setPosition(0))
         return;
      std::vector<U8> again(first.size());
      if (member.read(U32(again.size()), again.data()) && again != first)
         FuzzSupport::fail("a member read twice gave different bytes");
   }

   void readEntry(MemStream& volume, const ZipAggregate::FileEntry& entry, U32& budget)
   {
      ZipLocalFileHeader header;
      if (!volume.setPosition(entry.fileOffset) || !readZipLocalHeader(volume, header))
         return;

      const bool deflated = header.compressionMethod == ZipFormat::MethodDeflated;
      const U32 dataStart = volume.getPosition();
      if ((header.flags & ZipFormat::FlagEncrypted) ||
          (header.compressionMethod != ZipFormat::MethodStored && !deflated) ||
          (!deflated && entry.compressedSize != entry.fileSize) ||
          U64(dataStart) + entry.compressedSize > volume.getStreamSize())
         return;

      if (entry.fileSize == 0)
      {
         ResizeFilterStream window;
         window.attachStream(&volume);
         if (window.setWindow(dataStart, entry.fileSize))
         {
            std::vector<U8> bytes = readMember(window, budget);
            readAgainAndCompare(window, bytes);
         }
         window.detachStream();
         return;
      }

      ZipSubRStream inflater;
      if (!inflater.attachStream(&volume))
         return;
      inflater.setStored(!deflated);
      inflater.setUncompressedSize(entry.fileSize);
      inflater.setCompressedSize(entry.compressedSize);
      inflater.setExpectedCrc(entry.crc32);
      std::vector<U8> bytes = readMember(inflater, budget);
      readAgainAndCompare(inflater, bytes);
      inflater.detachStream();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   if (size > 0x1000000)
      return 0;

   MemStream volume(U32(size), const_cast<uint8_t*>(data), true, false);
   ZipAggregate zip;
   if (!zip.openStream(volume, "fuzz/archive.zip"))
      return 0;

   U32 budget = MaxBytesPerInput;
   const Vector<ZipAggregate::FileEntry>& entries = zip.getEntries();
   for (U32 i = 0; i < entries.size() && i < MaxMembers && budget; i++)
      readEntry(volume, entries[i], budget);
   return 0;
}
