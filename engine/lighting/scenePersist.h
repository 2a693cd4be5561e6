// The light-map cache file: the results of one scene relight (interior light maps and vertex
// colours, terrain light maps) as a list of chunks, so that a later load of the same mission with
// the same objects reads them instead of lighting again.
#pragma once

#include "core/tVector.h"
#include "math/color.h"
#include "platform/types.h"

class GBitmap;
class Stream;

class PersistInfo
{
public:
   static constexpr U32 Version = 17;
   /// The terrain light map's side in texels.
   static constexpr U32 TerrainLightMapSize = 512;

   /// How bitmaps are read and written: PNG, or the bitmap's own stream form in "-raw" files;
   /// in vertex-lighting mode the interior light maps are skipped when reading.
   struct Options
   {
      bool rawBitmaps = false;
      bool vertexLighting = false;
      /// The chunk count a file must hold (the mission's lit objects and the mission chunk), so
      /// that a file of another mission is refused before any chunk is read; 0 takes any count.
      U32 expectedChunks = 0;
   };

   /// The most memory the chunks of one file may expand to (light maps, texels, colours): far
   /// more than a mission's lighting takes, and a fraction of what a small file of many tiny
   /// chunks would otherwise claim.
   static constexpr U64 MaxExpandedBytes = 256ull << 20;

   struct PersistChunk
   {
      enum Type : U32
      {
         MissionChunkType = 0,
         InteriorChunkType = 1,
         TerrainChunkType = 2,
      };

      explicit PersistChunk(U32 type) : chunkType(type) {}
      virtual ~PersistChunk() = default;
      /// `budget`: the bytes the chunk may still expand to, lowered by what it takes; a chunk
      /// that would pass it is refused before it expands.
      virtual bool read(Stream& stream, const Options& options, U64& budget);
      virtual bool write(Stream& stream, const Options& options);

      U32 chunkType;
      U32 validation = 0;
   };

   struct MissionChunk : PersistChunk
   {
      MissionChunk() : PersistChunk(MissionChunkType) {}
   };

   struct InteriorChunk : PersistChunk
   {
      InteriorChunk() : PersistChunk(InteriorChunkType) {}
      ~InteriorChunk() override;
      bool read(Stream& stream, const Options& options, U64& budget) override;
      bool write(Stream& stream, const Options& options) override;

      Vector<U32> lightMapCounts;  ///< per detail level
      Vector<U32> lightMapIndices; ///< per stored map, in detail-level order
      Vector<GBitmap*> lightMaps;  ///< owned; instance minus base, byte by byte mod 256
      bool hasAlarmColors = false;
      Vector<U32> vertexColorCounts; ///< per detail level
      Vector<ColorI> vertexColorsNormal;
      Vector<ColorI> vertexColorsAlarm;
   };

   struct TerrainChunk : PersistChunk
   {
      TerrainChunk() : PersistChunk(TerrainChunkType) {}
      ~TerrainChunk() override;
      bool read(Stream& stream, const Options& options, U64& budget) override;
      bool write(Stream& stream, const Options& options) override;
      /// Allocates the texels (row after row, 512 x 512) when there are none.
      U16* allocateLightMap();

      U16* lightMap = nullptr;
   };

   PersistInfo() = default;
   ~PersistInfo() { clear(); }
   PersistInfo(const PersistInfo&) = delete;
   PersistInfo& operator=(const PersistInfo&) = delete;

   /// False at the first fault; the chunks read so far stay for the caller to clear.
   bool read(Stream& stream);
   bool write(Stream& stream);
   void clear();

   Options options;
   Vector<PersistChunk*> chunks;
};
