// The directory of one zip volume, read once so that its members can be opened like files.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Stream;

/// The fixed part of a local file header; the member's data follows the name and extra field.
struct ZipLocalFileHeader
{
   enum
   {
      Signature = 0x04034B50,
      FixedSize = 30,
   };

   U16 versionNeeded = 0;
   U16 flags = 0;
   U16 compressionMethod = 0;
   U16 modTime = 0;
   U16 modDate = 0;
   U32 crc32 = 0;
   U32 compressedSize = 0;     ///< 0 in members written with a data descriptor
   U32 uncompressedSize = 0;
   U16 fileNameLength = 0;
   U16 extraFieldLength = 0;
};

/// Reads the local header at the stream's position. On success the stream is left at the
/// member's first data byte; on failure it is put back where it was.
bool readZipLocalHeader(Stream& stream, ZipLocalFileHeader& header);

namespace ZipFormat
{
   enum
   {
      MethodStored   = 0,
      MethodDeflated = 8,
   };
   enum
   {
      FlagEncrypted      = BIT(0),
      FlagDataDescriptor = BIT(3),
   };
   /// Members whose names are longer are left out of the directory.
   const U32 MaxNameLength = 1023;
}

/// Reads a single-disk archive's central directory. Stored and deflated members become entries
/// named "<archive path without extension>/<member name>"; directories, encrypted members and
/// members of other methods are left out.
class ZipAggregate
{
public:
   struct FileEntry
   {
      enum
      {
         Uncompressed = 0,
         Compressed   = BIT(0),
      };

      StringTableEntry pPath;  ///< interned without case
      StringTableEntry pFileName;
      U32 fileOffset;          ///< of the local header in the archive
      U32 fileSize;            ///< uncompressed
      U32 compressedSize;
      U32 crc32;               ///< the standard CRC-32 of the uncompressed data
      U32 flags;
   };

   ZipAggregate();
   ~ZipAggregate();

   ZipAggregate(const ZipAggregate&) = delete;
   ZipAggregate& operator=(const ZipAggregate&) = delete;

   /// Reads the directory of the archive at `archivePath` (relative to the working directory).
   /// A damaged or unsupported archive gives a console error and false.
   bool open(const char* archivePath);
   /// The same from a stream over the archive; `archivePath` only names the entries.
   bool openStream(Stream& stream, const char* archivePath);
   void close();

   const char* getArchivePath() const { return mArchivePath; }
   const Vector<FileEntry>& getEntries() const { return mFileEntries; }

private:
   bool readDirectory(Stream& stream);
   void addDirectoryRecord(char* memberName, U16 method, U16 flags, U32 crc, U32 compressedSize,
                           U32 uncompressedSize, U32 localHeaderOffset, U32 directoryOffset);

   char* mArchivePath;
   Vector<FileEntry> mFileEntries;
};
