// Reading a zip volume's central directory and its members' local headers.
//
// All values little-endian. Only single-disk archives are read.
//
// End of central directory record (22 bytes, then the archive comment; it ends the file):
//   0  U32 signature 0x06054B50     12 U32 size of the central directory
//   4  U16 number of this disk      16 U32 offset of the central directory
//   6  U16 disk of the directory    20 U16 comment length
//   8  U16 records on this disk
//   10 U16 records in all
//
// Central directory file header (46 bytes, then name, extra field, file comment):
//   0  U32 signature 0x02014B50     24 U32 uncompressed size
//   4  U16 version made by          28 U16 name length
//   6  U16 version needed           30 U16 extra field length
//   8  U16 flags (1 encrypted,      32 U16 file comment length
//          8 data descriptor)       34 U16 disk number start
//   10 U16 method (0 stored,        36 U16 internal attributes
//          8 deflated)              38 U32 external attributes
//   12 U16 time   14 U16 date       42 U32 offset of the local header
//   16 U32 CRC-32 20 U32 compressed size
//
// Local file header (30 bytes, then name and extra field, then the data):
//   0  U32 signature 0x04034B50     14 U32 CRC-32
//   4  U16 version needed           18 U32 compressed size    (0 with a data descriptor;
//   6  U16 flags                    22 U32 uncompressed size   the directory's sizes are used)
//   8  U16 method                   26 U16 name length
//   10 U16 time   12 U16 date       28 U16 extra field length

#include "core/zip/zipAggregate.h"

#include <cstring>

#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "platform/platform.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

namespace
{
   enum
   {
      EndRecordSignature = 0x06054B50,
      EndRecordSize = 22,
      MaxCommentLength = 0xFFFF,
      CentralHeaderSignature = 0x02014B50,
      CentralHeaderSize = 46,
   };

   inline U16 getU16(const U8* p) { return U16(p[0] | (p[1] << 8)); }
   inline U32 getU32(const U8* p) { return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24); }

   /// Reads `size` bytes at `offset` into `out`; false when they are not all there.
   bool readAt(Stream& stream, U32 offset, U32 size, Vector<U8>& out)
   {
      out.setSize(size);
      if (!stream.setPosition(offset))
         return false;
      return size == 0 || stream.read(size, out.address());
   }

   /// A name that would reach outside the archive's own directory.
   bool isUnsafeMemberName(const char* name)
   {
      if (name[0] == '/' || Str::findChar(name, ':'))
         return true;
      for (const char* p = name; *p;)
      {
         const char* end = Str::findChar(p, '/');
         const U32 len = end ? U32(end - p) : Str::length(p);
         if (len == 2 && p[0] == '.' && p[1] == '.')
            return true;
         if (!end)
            break;
         p = end + 1;
      }
      return false;
   }
}

bool readZipLocalHeader(Stream& stream, ZipLocalFileHeader& header)
{
   const U32 start = stream.getPosition();
   U8 raw[ZipLocalFileHeader::FixedSize];
   if (!stream.read(sizeof(raw), raw) || getU32(raw) != ZipLocalFileHeader::Signature)
   {
      stream.setPosition(start);
      return false;
   }

   header.versionNeeded = getU16(raw + 4);
   header.flags = getU16(raw + 6);
   header.compressionMethod = getU16(raw + 8);
   header.modTime = getU16(raw + 10);
   header.modDate = getU16(raw + 12);
   header.crc32 = getU32(raw + 14);
   header.compressedSize = getU32(raw + 18);
   header.uncompressedSize = getU32(raw + 22);
   header.fileNameLength = getU16(raw + 26);
   header.extraFieldLength = getU16(raw + 28);

   const U64 dataStart = U64(start) + ZipLocalFileHeader::FixedSize + header.fileNameLength + header.extraFieldLength;
   if (dataStart > stream.getStreamSize() || !stream.setPosition(U32(dataStart)))
   {
      stream.setPosition(start);
      return false;
   }
   return true;
}

//------------------------------------------------------------------------------

ZipAggregate::ZipAggregate()
   : mArchivePath(nullptr)
{
}

ZipAggregate::~ZipAggregate()
{
   close();
}

void ZipAggregate::close()
{
   mFileEntries.clear();
   if (mArchivePath)
   {
      kvFree(mArchivePath);
      mArchivePath = nullptr;
   }
}

bool ZipAggregate::open(const char* archivePath)
{
   FileStream stream;
   if (!stream.open(archivePath, FileStream::Read))
   {
      close();
      return false;
   }
   const bool ok = openStream(stream, archivePath);
   stream.close();
   return ok;
}

bool ZipAggregate::openStream(Stream& stream, const char* archivePath)
{
   close();
   const U32 len = Str::length(archivePath);
   mArchivePath = static_cast<char*>(kvMalloc(len + 1));
   Str::copy(mArchivePath, archivePath);

   if (!readDirectory(stream))
   {
      close();
      return false;
   }
   return true;
}

bool ZipAggregate::readDirectory(Stream& stream)
{
   const U32 start = stream.getPosition();
   const U32 archiveSize = stream.getStreamSize();
   // The resource manager's one line reports the refused archive.
   auto fail = [&]()
   {
      mFileEntries.clear();
      stream.setPosition(start);
      return false;
   };

   if (archiveSize < EndRecordSize)
      return fail(); // is too short to be a zip archive

   // The end record normally ends the file; an archive comment of up to 65535 bytes may follow it.
   const U32 tailSize = getMin<U32>(archiveSize, EndRecordSize + MaxCommentLength);
   const U32 tailStart = archiveSize - tailSize;
   Vector<U8> tail;
   if (!readAt(stream, tailStart, tailSize, tail))
      return fail(); // cannot be read

   S32 endRecord = -1;
   for (S32 pos = S32(tailSize) - EndRecordSize; pos >= 0; pos--)
   {
      const U8* p = tail.address() + pos;
      if (getU32(p) == EndRecordSignature && U32(pos) + EndRecordSize + getU16(p + 20) == tailSize)
      {
         endRecord = pos;
         break;
      }
   }
   if (endRecord < 0)
      return fail(); // has no end of central directory record (not a zip archive, or truncated)

   const U8* end = tail.address() + endRecord;
   const U16 diskNumber = getU16(end + 4);
   const U16 directoryDisk = getU16(end + 6);
   const U16 recordsOnDisk = getU16(end + 8);
   const U16 totalRecords = getU16(end + 10);
   const U32 directorySize = getU32(end + 12);
   const U32 directoryOffset = getU32(end + 16);
   const U32 endRecordOffset = tailStart + U32(endRecord);

   if (totalRecords == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
      return fail(); // is a Zip64 archive, which is not supported
   if (diskNumber != directoryDisk || recordsOnDisk != totalRecords)
      return fail(); // spans several disks, which is not supported
   if (U64(directoryOffset) + directorySize > endRecordOffset)
      return fail(); // has a central directory outside the archive

   Vector<U8> directory;
   if (!readAt(stream, directoryOffset, directorySize, directory))
      return fail(); // has an unreadable central directory

   Vector<char> name;
   U32 pos = 0;
   for (U32 i = 0; i < totalRecords; i++)
   {
      if (U64(pos) + CentralHeaderSize > directorySize)
         return fail(); // has a truncated central directory
      const U8* h = directory.address() + pos;
      if (getU32(h) != CentralHeaderSignature)
         return fail(); // has a damaged central directory record

      const U16 flags = getU16(h + 8);
      const U16 method = getU16(h + 10);
      const U32 crc = getU32(h + 16);
      const U32 compressedSize = getU32(h + 20);
      const U32 uncompressedSize = getU32(h + 24);
      const U16 nameLength = getU16(h + 28);
      const U16 extraLength = getU16(h + 30);
      const U16 commentLength = getU16(h + 32);
      const U32 localHeaderOffset = getU32(h + 42);

      const U64 next = U64(pos) + CentralHeaderSize + nameLength + extraLength + commentLength;
      if (next > directorySize)
         return fail(); // has a truncated central directory

      name.setSize(U32(nameLength) + 1);
      std::memcpy(name.address(), h + CentralHeaderSize, nameLength);
      name[nameLength] = 0;
      if (nameLength > ZipFormat::MaxNameLength || Str::length(name.address()) != nameLength)
         Con::errorf("ZipAggregate: '%s' member %u has an unusable name; skipped", mArchivePath, i);
      else
         addDirectoryRecord(name.address(), method, flags, crc, compressedSize, uncompressedSize,
                            localHeaderOffset, directoryOffset);
      pos = U32(next);
   }

   stream.setPosition(U32(U64(directoryOffset) + directorySize));
   return true;
}

void ZipAggregate::addDirectoryRecord(char* memberName, U16 method, U16 flags, U32 crc, U32 compressedSize,
                                      U32 uncompressedSize, U32 localHeaderOffset, U32 directoryOffset)
{
   const U32 nameLength = Str::length(memberName);
   if (nameLength == 0)
      return;
   Platform::forwardslash(memberName);
   // A directory; some writers deflate its empty content into a couple of bytes.
   if (memberName[nameLength - 1] == '/' && uncompressedSize == 0)
      return;

   if (flags & ZipFormat::FlagEncrypted)
   {
      Con::errorf("ZipAggregate: '%s' member '%s' is encrypted, which is not supported; skipped", mArchivePath,
                  memberName);
      return;
   }
   if (method != ZipFormat::MethodStored && method != ZipFormat::MethodDeflated)
      return;
   if (isUnsafeMemberName(memberName) || memberName[nameLength - 1] == '/')
   {
      Con::errorf("ZipAggregate: '%s' member '%s' has an unusable name; skipped", mArchivePath, memberName);
      return;
   }
   if (method == ZipFormat::MethodStored && compressedSize != uncompressedSize)
   {
      Con::errorf("ZipAggregate: '%s' member '%s' is stored with two different sizes; skipped", mArchivePath,
                  memberName);
      return;
   }
   // Every local header and its data lie before the central directory.
   if (U64(localHeaderOffset) + ZipLocalFileHeader::FixedSize + compressedSize > directoryOffset)
   {
      Con::errorf("ZipAggregate: '%s' member '%s' lies outside the archive; skipped", mArchivePath, memberName);
      return;
   }

   // "<archive path without extension>/<member name>", split at its last '/'.
   const char* slash = Str::findLastChar(mArchivePath, '/');
   const char* dot = Str::findLastChar(mArchivePath, '.');
   const U32 baseLength = (dot && (!slash || dot > slash)) ? U32(dot - mArchivePath) : Str::length(mArchivePath);

   Vector<char> fullName;
   fullName.setSize(baseLength + 1 + nameLength + 1);
   std::memcpy(fullName.address(), mArchivePath, baseLength);
   fullName[baseLength] = '/';
   std::memcpy(fullName.address() + baseLength + 1, memberName, nameLength + 1);

   char* full = fullName.address();
   char* lastSlash = Str::findLastChar(full, '/');
   FileEntry entry;
   *lastSlash = 0;
   entry.pPath = gStringTable->insert(full);
   entry.pFileName = gStringTable->insert(lastSlash + 1);
   entry.fileOffset = localHeaderOffset;
   entry.fileSize = uncompressedSize;
   entry.compressedSize = compressedSize;
   entry.crc32 = crc;
   entry.flags = method == ZipFormat::MethodDeflated ? FileEntry::Compressed : FileEntry::Uncompressed;
   mFileEntries.push_back(entry);
}
