// Chunk files: the "KCHK" container that stores a tree of typed, versioned data records.
#pragma once

#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/tVector.h"

/// A loaded or to-be-saved chunk file. This layer owns the file format (magic, version, record
/// headers, data lengths, CRCs, limits); the object system's subclass owns the tree of chunk
/// objects and walks it, record by record, through saveRecord and loadRecord.
class ChunkFile : public ResourceInstance
{
public:
   static constexpr U32 Magic = makeFourCC('K', 'C', 'H', 'K');
   static constexpr U32 FileVersion = 2;
   /// Deeper trees are taken as damaged: the reader recurses once per level.
   static constexpr U32 MaxDepth = 256;

   /// What a record's header holds.
   struct ChunkHeader
   {
      U32 version = 0;
      U32 dataLength = 0;
      U32 fourCC = 0;
      U32 childCount = 0;
      U32 crc = 0;
   };

   ChunkFile() = default;
   ~ChunkFile() override = default;

   /// Writes the file through the resource manager (paths inside the game directory only).
   bool save(const char* path);
   /// Reads a whole file; false, with a console error, for a wrong magic or version or any
   /// damaged record.
   bool load(Stream& stream);

   /// The code of the first four characters (lowest byte first); a shorter text counts zero bytes.
   static U32 fourCCFromText(const char* text);
   /// The four characters and a terminator; the text ends at the first zero byte.
   static void fourCCToText(U32 fourCC, char text[5]);

   /// Variable-width unsigned: a flag for 0, else flags choosing 4, 8, 16, 24 or 31 bits. Values
   /// of 2^31 and above do not fit: false, nothing written.
   static bool writeVarU32(BitStream& stream, U32 value);
   static U32 readVarU32(BitStream& stream);

protected:
   /// The subclass writes the root's record and, depth first, every child's.
   virtual bool saveTree(Stream& file) = 0;
   /// The subclass reads the root's record and, depth first, every child's.
   virtual bool loadTree(Stream& file) = 0;

   /// Writes one record: its header (the data length and CRC are taken from the data), then the
   /// data. False, with a console error, when a header value does not fit.
   bool saveRecord(Stream& file, const ChunkHeader& header, const U8* data, U32 dataLength);
   /// The empty record written in place of an object that is no chunk: every header value 0.
   bool savePlaceholderRecord(Stream& file);
   /// Reads one record's header and data. Refuses, with a console error, headers that do not
   /// decode, data or child counts beyond what the file still holds, and data whose CRC differs.
   bool loadRecord(Stream& file, ChunkHeader& header, Vector<U8>& data);

private:
   bool writeRecord(Stream& file, const ChunkHeader& header, const U8* data, U32 dataLength, U32 crc);

   InfiniteBitStream mHeaderStream;
};
