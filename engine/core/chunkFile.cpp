// Chunk file format (multi-byte values little-endian)
//
//   offset  size  field
//   0       4     magic "KCHK"
//   4       4     file version, 2
//   8       ...   the root chunk record
//
// Chunk record:
//   U8      H     header length in bytes
//   H bytes       header, a bit stream (last byte padded with zero bits):
//                   version       variable-width unsigned
//                   data length D variable-width unsigned
//                   FourCC        bit-stream string body of at most 4 characters (coded/raw flag,
//                                 8-bit length, characters), no delta flag
//                   child count   variable-width unsigned
//                   CRC           32 bits: CRC-32 of the data, start value all ones, no final inversion
//   D bytes       the chunk's data, as its class wrote it
//   ...           the child records, each in this same form
//
// Variable-width unsigned: flag (1 = value 0); else flag + 4 bits (<= 15); else flag + 8 bits
// (<= 255); else flag + 16 bits (<= 65535); else flag + 24 bits (<= 16777215); else 31 bits.
// Bit 31 has no room: values of 2^31 and above are refused when writing.
//
// An empty placeholder record (data length 0) carries CRC 0.

#include "core/chunkFile.h"

#include "core/crc.h"
#include "core/huffmanStringCoder.h"
#include "platform/conOutput.h"
#include "platform/platform.h"

namespace
{
   // The widest form holds 31 bits: a larger value is refused on save, as its bit 31 would be lost.
   constexpr U32 VarU32Limit = 0x7FFFFFFF;
   /// Data of a stream whose size is unknown is taken only up to this size.
   constexpr U32 MaxUnboundedData = 64 * 1024 * 1024;

   /// The bytes the stream still holds, or U32_MAX when it cannot tell.
   U32 bytesLeft(Stream& stream)
   {
      if (!stream.hasCapability(Stream::StreamPosition))
         return U32_MAX;
      const U32 size = stream.getStreamSize();
      const U32 position = stream.getPosition();
      return size > position ? size - position : 0;
   }
}

U32 ChunkFile::fourCCFromText(const char* text)
{
   U32 code = 0;
   for (U32 i = 0; i < 4 && text[i]; i++)
      code |= U32(U8(text[i])) << (8 * i);
   return code;
}

void ChunkFile::fourCCToText(U32 fourCC, char text[5])
{
   for (U32 i = 0; i < 4; i++)
      text[i] = char(fourCC >> (8 * i));
   text[4] = 0;
}

bool ChunkFile::writeVarU32(BitStream& stream, U32 value)
{
   if (value > VarU32Limit)
      return false;
   if (stream.writeFlag(value == 0))
      return true;
   if (stream.writeFlag(value <= 15))
      stream.writeInt(value, 4);
   else if (stream.writeFlag(value <= 255))
      stream.writeInt(value, 8);
   else if (stream.writeFlag(value <= 65535))
      stream.writeInt(value, 16);
   else if (stream.writeFlag(value <= 16777215))
      stream.writeInt(value, 24);
   else
      stream.writeInt(value, 31);
   return true;
}

U32 ChunkFile::readVarU32(BitStream& stream)
{
   if (stream.readFlag())
      return 0;
   if (stream.readFlag())
      return stream.readInt(4);
   if (stream.readFlag())
      return stream.readInt(8);
   if (stream.readFlag())
      return stream.readInt(16);
   if (stream.readFlag())
      return stream.readInt(24);
   return stream.readInt(31);
}

//------------------------------------------------------------------------------

bool ChunkFile::save(const char* path)
{
   FileStream file;
   if (!gResourceManager || !gResourceManager->openFileForWrite(file, path))
   {
      Con::errorf("ChunkFile::save - cannot open '%s' for write.", path);
      return false;
   }
   bool ok = file.write(Magic) && file.write(FileVersion) && saveTree(file);
   mHeaderStream.reset();
   mHeaderStream.compact();
   file.close();
   if (ok && file.getStatus() != Stream::StreamOk && file.getStatus() != Stream::StreamClosed)
      ok = false;
   return ok;
}

bool ChunkFile::load(Stream& stream)
{
   U32 magic = 0, version = 0;
   if (!stream.read(&magic) || !stream.read(&version) || magic != Magic)
   {
      Con::errorf("ChunkFile::load - unexpected header value!");
      return false;
   }
   if (version < FileVersion)
   {
      Con::errorf("ChunkFile::load - encountered file header version from the past!");
      return false;
   }
   if (version > FileVersion)
   {
      Con::errorf("ChunkFile::load - encountered file header version from the future!");
      return false;
   }
   return loadTree(stream);
}

bool ChunkFile::saveRecord(Stream& file, const ChunkHeader& header, const U8* data, U32 dataLength)
{
   return writeRecord(file, header, data, dataLength, calculateCRC(data, S32(dataLength), 0xFFFFFFFF));
}

bool ChunkFile::savePlaceholderRecord(Stream& file)
{
   return writeRecord(file, ChunkHeader(), nullptr, 0, 0);
}

bool ChunkFile::writeRecord(Stream& file, const ChunkHeader& header, const U8* data, U32 dataLength, U32 crc)
{
   char text[5];
   fourCCToText(header.fourCC, text);

   mHeaderStream.reset();
   const bool fits = writeVarU32(mHeaderStream, header.version) && writeVarU32(mHeaderStream, dataLength);
   HuffmanStringCoder::get().writeString(&mHeaderStream, text, 4);
   if (!fits || !writeVarU32(mHeaderStream, header.childCount))
      return false;
   mHeaderStream.writeInt(crc, 32);

   const U32 headerLength = mHeaderStream.getPosition();
   AssertFatal(headerLength <= 255, "ChunkFile::saveRecord - header longer than its length byte");
   return file.write(U8(headerLength)) && file.write(headerLength, mHeaderStream.getBuffer()) &&
          (dataLength == 0 || file.write(dataLength, data));
}

bool ChunkFile::loadRecord(Stream& file, ChunkHeader& header, Vector<U8>& data)
{
   U8 headerLength = 0;
   U8 headerBytes[255];
   if (!file.read(&headerLength) || !file.read(headerLength, headerBytes))
   {
      Con::errorf("ChunkFile::loadInner - the file ends inside a chunk header.");
      return false;
   }

   BitStream headerStream(headerBytes, headerLength);
   header.version = readVarU32(headerStream);
   header.dataLength = readVarU32(headerStream);
   char text[256];
   HuffmanStringCoder::get().readString(&headerStream, text, sizeof(text));
   header.fourCC = fourCCFromText(text);
   header.childCount = readVarU32(headerStream);
   header.crc = headerStream.readInt(32);
   if (!headerStream.isValid())
   {
      Con::errorf("ChunkFile::loadInner - damaged chunk header.");
      return false;
   }

   // Sizes come from the file: each is held against what the file still has.
   const U32 left = bytesLeft(file);
   if (header.dataLength > left || (left == U32_MAX && header.dataLength > MaxUnboundedData))
   {
      Con::errorf("ChunkFile::loadInner - a '%s' chunk claims %u bytes of data; the file holds %u.", text,
                  header.dataLength, left);
      return false;
   }
   // Every child record takes at least two bytes.
   if (left != U32_MAX && U64(header.childCount) * 2 > U64(left - header.dataLength))
   {
      Con::errorf("ChunkFile::loadInner - a '%s' chunk claims %u children; the file cannot hold them.", text,
                  header.childCount);
      return false;
   }

   data.setSize(header.dataLength);
   if (header.dataLength && !file.read(header.dataLength, data.address()))
   {
      Con::errorf("ChunkFile::loadInner - the file ends inside a '%s' chunk.", text);
      return false;
   }
   return true;
}
