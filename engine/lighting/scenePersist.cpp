// The light-map cache file. All integers U32 little-endian, colours four bytes r, g, b, a.
//
//   version          17
//   chunk count      at least 1
//   per chunk:       type (0 mission, first and only first; 1 interior; 2 terrain), then body
//
// Mission body:   validation (17 XOR the mission CRC)
// Interior body:  validation
//                 block 1 size (bytes that follow this word)
//                   D, D x light-map count per detail level
//                   T, T x light-map index of each stored map
//                   T, T bitmaps (PNG, or the bitmap's own form in "-raw" files)
//                 block 2 size (bytes that follow this word), raw deflate of:
//                   has alarm (0/1), D, D x vertex-colour count
//                   per detail level: its normal colours; with alarm a word, 1 = alarm colours
//                   equal the normal ones, 0 = they follow
// Terrain body:   validation, a 512 x 512 RGB PNG whose channels hold 5-bit values
//
// Every count is checked against the bytes left before anything is sized by it, and what a chunk
// expands to (texels, decoded light maps, colours) against the file's budget before it expands.
#include "lighting/scenePersist.h"

#include <algorithm>
#include <cstring>

#include "core/stream.h"
#include "core/zip/zipSubStream.h"
#include "dgl/gBitmap.h"

namespace
{
   /// No interior has more detail levels than this.
   constexpr U32 MaxDetailLevels = 256;
   /// Deflate expands at most about 1032 times; block 2 cannot hold more than this per byte.
   constexpr U32 MaxDeflateRatio = 1032;
   /// The most vertex colours one interior chunk may carry (64 MB of colours).
   constexpr U32 MaxVertexColors = 16u << 20;

   /// The terrain texels and the bitmap they are decoded from.
   constexpr U64 TerrainChunkBytes = U64(PersistInfo::TerrainLightMapSize) * PersistInfo::TerrainLightMapSize * (2 + 3);

   U32 bytesLeft(Stream& stream)
   {
      const U32 size = stream.getStreamSize(), position = stream.getPosition();
      return size > position ? size - position : 0;
   }

   /// Takes `bytes` from the budget; false (the budget unchanged) when it has not that much. A file
   /// past it is refused like a short one, without a message: the scene lighting reports it.
   bool spend(U64& budget, U64 bytes)
   {
      if (bytes > budget)
         return false;
      budget -= bytes;
      return true;
   }

   /// Larger sides are counted as this, which already passes any budget.
   constexpr U32 MaxPngSide = 1u << 24;

   U32 bigEndian32(const U8* bytes)
   {
      return U32(bytes[0]) << 24 | U32(bytes[1]) << 16 | U32(bytes[2]) << 8 | U32(bytes[3]);
   }

   /// The bytes the next bitmap decodes to, read from its header without moving the stream: the
   /// pixel size of the bitmap's own form, four bytes a pixel of a PNG's first (IHDR) chunk. 0
   /// when the header is not there: the bitmap reader then refuses it itself.
   U64 nextBitmapBytes(Stream& stream, bool raw)
   {
      const U32 at = stream.getPosition();
      U8 header[24] = {};
      const bool read = stream.read(raw ? 12 : 24, header);
      stream.setPosition(at);
      if (!read)
         return 0;
      if (raw)
         return U64(header[8]) | U64(header[9]) << 8 | U64(header[10]) << 16 | U64(header[11]) << 24;
      if (std::memcmp(header + 12, "IHDR", 4) != 0)
         return 0;
      return U64(std::min(bigEndian32(header + 16), MaxPngSide)) * std::min(bigEndian32(header + 20), MaxPngSide) * 4;
   }

   bool readColors(Stream& stream, ColorI* colors, U32 count)
   {
      return count == 0 || stream.read(count * U32(sizeof(ColorI)), colors);
   }

   bool writeColors(Stream& stream, const ColorI* colors, U32 count)
   {
      return count == 0 || stream.write(count * U32(sizeof(ColorI)), colors);
   }

   bool readBitmap(Stream& stream, GBitmap& bitmap, bool raw)
   {
      return raw ? bitmap.read(stream) : bitmap.readPNG(stream);
   }

   bool writeBitmap(Stream& stream, const GBitmap& bitmap, bool raw)
   {
      return raw ? bitmap.write(stream) : bitmap.writePNG(stream);
   }

   /// A placeholder word whose value becomes the bytes written after it.
   struct SizeWord
   {
      U32 position = 0;
      bool begin(Stream& stream)
      {
         position = stream.getPosition();
         return stream.write(U32(0));
      }
      bool end(Stream& stream)
      {
         const U32 endPosition = stream.getPosition();
         return stream.setPosition(position) && stream.write(U32(endPosition - position - 4)) &&
                stream.setPosition(endPosition);
      }
   };
}

static_assert(sizeof(ColorI) == 4, "ColorI is four bytes");

//------------------------------------------------------------------------------

bool PersistInfo::PersistChunk::read(Stream& stream, const Options&, U64&)
{
   return stream.read(&validation);
}

bool PersistInfo::PersistChunk::write(Stream& stream, const Options&)
{
   return stream.write(validation);
}

//------------------------------------------------------------------------------

PersistInfo::InteriorChunk::~InteriorChunk()
{
   for (GBitmap* bitmap : lightMaps)
      delete bitmap;
}

bool PersistInfo::InteriorChunk::write(Stream& stream, const Options& options)
{
   if (!PersistChunk::write(stream, options))
      return false;

   SizeWord block1;
   if (!block1.begin(stream) || !stream.write(U32(lightMapCounts.size())))
      return false;
   for (U32 count : lightMapCounts)
      if (!stream.write(count))
         return false;
   if (!stream.write(U32(lightMapIndices.size())))
      return false;
   for (U32 index : lightMapIndices)
      if (!stream.write(index))
         return false;
   if (!stream.write(U32(lightMaps.size())))
      return false;
   for (const GBitmap* bitmap : lightMaps)
      if (!bitmap || !writeBitmap(stream, *bitmap, options.rawBitmaps))
         return false;
   if (!block1.end(stream))
      return false;

   SizeWord block2;
   if (!block2.begin(stream))
      return false;
   ZipSubWStream deflater;
   if (!deflater.attachStream(&stream))
      return false;
   bool ok = deflater.write(U32(hasAlarmColors ? 1 : 0)) && deflater.write(U32(vertexColorCounts.size()));
   U32 total = 0;
   for (U32 i = 0; ok && i < U32(vertexColorCounts.size()); i++)
      ok = deflater.write(vertexColorCounts[i]);
   for (U32 count : vertexColorCounts)
      total += count;
   ok = ok && total == U32(vertexColorsNormal.size()) && (!hasAlarmColors || total == U32(vertexColorsAlarm.size()));
   U32 start = 0;
   for (U32 i = 0; ok && i < U32(vertexColorCounts.size()); i++)
   {
      const U32 count = vertexColorCounts[i];
      ok = writeColors(deflater, vertexColorsNormal.address() + start, count);
      if (ok && hasAlarmColors)
      {
         const bool same = count == 0 || std::memcmp(vertexColorsNormal.address() + start,
                                                     vertexColorsAlarm.address() + start, count * sizeof(ColorI)) == 0;
         ok = deflater.write(U32(same ? 1 : 0)) &&
              (same || writeColors(deflater, vertexColorsAlarm.address() + start, count));
      }
      start += count;
   }
   const bool flushed = deflater.finish();
   return ok && flushed && block2.end(stream);
}

bool PersistInfo::InteriorChunk::read(Stream& stream, const Options& options, U64& budget)
{
   if (!PersistChunk::read(stream, options, budget))
      return false;

   U32 block1Size = 0;
   if (!stream.read(&block1Size))
      return false;
   if (options.vertexLighting)
   {
      if (block1Size > bytesLeft(stream) || !stream.setPosition(stream.getPosition() + block1Size))
         return false;
   }
   else
   {
      U32 details = 0;
      if (!stream.read(&details) || details > MaxDetailLevels || details * 4 > bytesLeft(stream))
         return false;
      lightMapCounts.setSize(details);
      for (U32& count : lightMapCounts)
         if (!stream.read(&count))
            return false;
      U32 stored = 0;
      if (!stream.read(&stored) || stored > bytesLeft(stream) / 4)
         return false;
      lightMapIndices.setSize(stored);
      for (U32& index : lightMapIndices)
         if (!stream.read(&index))
            return false;
      U32 bitmaps = 0;
      if (!stream.read(&bitmaps) || bitmaps != stored)
         return false;
      for (U32 i = 0; i < bitmaps; i++)
      {
         if (!spend(budget, nextBitmapBytes(stream, options.rawBitmaps)))
            return false;
         GBitmap* bitmap = new GBitmap;
         lightMaps.push_back(bitmap);
         // Another format would be read three bytes a pixel, past the end of a smaller one.
         if (!readBitmap(stream, *bitmap, options.rawBitmaps) || bitmap->getFormat() != RGB)
            return false;
      }
   }

   U32 block2Size = 0;
   if (!stream.read(&block2Size) || block2Size > bytesLeft(stream))
      return false;
   const U32 block2End = stream.getPosition() + block2Size;
   const U32 inflatedBound =
      block2Size > MaxVertexColors * 4 / MaxDeflateRatio ? MaxVertexColors * 4 : block2Size * MaxDeflateRatio;
   ZipSubRStream inflater;
   if (!inflater.attachStream(&stream))
      return false;
   inflater.setCompressedSize(block2Size);
   inflater.setUncompressedSize(inflatedBound);
   bool ok = true;
   U32 alarm = 0, details = 0;
   ok = inflater.read(&alarm) && inflater.read(&details) && details <= MaxDetailLevels;
   hasAlarmColors = alarm != 0;
   U64 total = 0;
   if (ok)
   {
      vertexColorCounts.setSize(details);
      for (U32& count : vertexColorCounts)
      {
         ok = ok && inflater.read(&count);
         total += ok ? count : 0;
      }
   }
   // Each colour takes four inflated bytes: a count the block cannot hold is refused unread.
   ok = ok && total <= inflatedBound / 4 && total <= MaxVertexColors &&
        spend(budget, total * sizeof(ColorI) * (hasAlarmColors ? 2 : 1));
   if (ok)
   {
      vertexColorsNormal.setSize(U32(total));
      if (hasAlarmColors)
         vertexColorsAlarm.setSize(U32(total));
      U32 start = 0;
      for (U32 i = 0; ok && i < details; i++)
      {
         const U32 count = vertexColorCounts[i];
         ok = readColors(inflater, vertexColorsNormal.address() + start, count);
         if (ok && hasAlarmColors)
         {
            U32 same = 0;
            ok = inflater.read(&same);
            if (ok && same && count)
               std::memcpy(vertexColorsAlarm.address() + start, vertexColorsNormal.address() + start,
                           count * sizeof(ColorI));
            else if (ok)
               ok = readColors(inflater, vertexColorsAlarm.address() + start, count);
         }
         start += count;
      }
   }
   inflater.detachStream();
   return ok && stream.setPosition(block2End);
}

//------------------------------------------------------------------------------

PersistInfo::TerrainChunk::~TerrainChunk()
{
   delete[] lightMap;
}

U16* PersistInfo::TerrainChunk::allocateLightMap()
{
   if (!lightMap)
      lightMap = new U16[TerrainLightMapSize * TerrainLightMapSize]();
   return lightMap;
}

bool PersistInfo::TerrainChunk::write(Stream& stream, const Options& options)
{
   if (!PersistChunk::write(stream, options) || !lightMap)
      return false;
   GBitmap bitmap(TerrainLightMapSize, TerrainLightMapSize, false, RGB);
   U8* bits = bitmap.getWritableBits();
   for (U32 k = 0; k < TerrainLightMapSize * TerrainLightMapSize; k++)
   {
      const U16 texel = lightMap[k];
      bits[k * 3 + 0] = U8(texel >> 11);
      bits[k * 3 + 1] = U8((texel >> 6) & 31);
      bits[k * 3 + 2] = U8((texel >> 1) & 31);
   }
   return bitmap.writePNG(stream);
}

bool PersistInfo::TerrainChunk::read(Stream& stream, const Options& options, U64& budget)
{
   if (!PersistChunk::read(stream, options, budget) || !spend(budget, TerrainChunkBytes))
      return false;
   GBitmap bitmap;
   if (!bitmap.readPNG(stream) || bitmap.getWidth() != TerrainLightMapSize ||
       bitmap.getHeight() != TerrainLightMapSize || bitmap.getFormat() != RGB)
      return false;
   const U8* bits = bitmap.getBits();
   U16* texels = allocateLightMap();
   for (U32 k = 0; k < TerrainLightMapSize * TerrainLightMapSize; k++)
      texels[k] = U16((((bits[k * 3] << 10) | (bits[k * 3 + 1] << 5) | bits[k * 3 + 2]) << 1) | 1);
   return true;
}

//------------------------------------------------------------------------------

void PersistInfo::clear()
{
   for (PersistChunk* chunk : chunks)
      delete chunk;
   chunks.clear();
}

bool PersistInfo::write(Stream& stream)
{
   if (!stream.write(Version) || !stream.write(U32(chunks.size())))
      return false;
   for (PersistChunk* chunk : chunks)
      if (!stream.write(chunk->chunkType) || !chunk->write(stream, options))
         return false;
   return true;
}

bool PersistInfo::read(Stream& stream)
{
   U32 version = 0, count = 0;
   if (!stream.read(&version) || version != Version || !stream.read(&count) || count == 0)
      return false;
   // Every chunk takes at least its type and validation words.
   if (count > bytesLeft(stream) / 8 || (options.expectedChunks && count != options.expectedChunks))
      return false;
   U64 budget = MaxExpandedBytes;
   for (U32 k = 0; k < count; k++)
   {
      U32 type = 0;
      if (!stream.read(&type))
         return false;
      if ((k == 0) != (type == PersistChunk::MissionChunkType))
         return false;
      PersistChunk* chunk = nullptr;
      switch (type)
      {
         case PersistChunk::MissionChunkType:
            chunk = new MissionChunk;
            break;
         case PersistChunk::InteriorChunkType:
            chunk = new InteriorChunk;
            break;
         case PersistChunk::TerrainChunkType:
            chunk = new TerrainChunk;
            break;
         default:
            return false;
      }
      chunks.push_back(chunk);
      if (!chunk->read(stream, options, budget))
         return false;
   }
   return true;
}
