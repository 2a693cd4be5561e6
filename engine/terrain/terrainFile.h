// TerrainFile: one ".ter" terrain (256 x 256 heights, materials and alpha maps) with the grid of
// per-level records that collision, lighting and the renderer walk instead of the raw heights.
#pragma once

#include "core/resManager.h"
#include "core/stringTable.h"

class Stream;

/// One record of the terrain grid: bounds, fit error and flags of a 2^level square of squares.
struct GridSquare
{
   enum Flags : U16
   {
      DiagonalSplit = 0x1, ///< the triangles share the (x0, y0)-(x0 + s, y0 + s) diagonal
      AllEmpty = 0x2,
      SomeEmpty = 0x4,
      MaterialShift = 3, ///< bit 0x8 << i: material i shows at a corner (levels 0 and 1)
      MaterialMask = 0xFFF8,
   };
   U16 minHeight;
   U16 maxHeight;
   U16 deviation;
   U16 flags;
};

/// One 4 x 4 block of squares: midpoint errors for the level of detail, and its empty squares.
struct ChunkRecord
{
   U16 midpointError[3];
   U16 emptyMask; ///< bit 4 * row + column
};

class TerrainFile : public ResourceInstance
{
public:
   static constexpr U32 BlockShift = 8;
   static constexpr U32 BlockSize = 1 << BlockShift;
   static constexpr U32 BlockMask = BlockSize - 1;
   static constexpr U32 SquareCount = BlockSize * BlockSize;
   static constexpr U32 MaxMaterials = 8;
   static constexpr U32 GridLevels = 9;
   static constexpr U32 GridSquareCount = 87381; ///< 1 + 4 + 16 + ... + 65536
   static constexpr U32 ChunkCount = 64 * 64;
   static constexpr U32 FileVersion = 3;

   /// Low byte of squareFlags: the empty bit (from the block's runs) and the file's flag bit.
   enum SquareFlags : U16
   {
      EmptySquare = 0x08,
      FileFlag = 0x80,
      CollisionMaterialShift = 8,
   };

   TerrainFile();
   ~TerrainFile() override;

   /// Reads a ".ter" stream (versions 0 to 3); null for a newer version, and with a console error
   /// for a damaged file.
   static TerrainFile* read(Stream& stream);
   /// Writes version 3 through the resource manager; false when the path may not be written or
   /// the stream failed. Named slots are written in place, but a material whose alpha map is
   /// missing or all zero loses its name, in the file and in memory.
   bool save(const char* fileName);
   /// The name with ".ter" appended unless its extension already is ".ter" (in any case).
   static void withExtension(const char* name, char* out, U32 size);
   /// The same body into any stream, with the same dropping of uncovered materials.
   bool write(Stream& stream);

   void buildGridMap();
   void updateChunk(U32 cx, U32 cy);
   GridSquare* findSquare(U32 level, U32 x, U32 y)
   {
      return gridLevels[level] + ((y >> level) << (BlockShift - level)) + (x >> level);
   }
   const GridSquare* findSquare(U32 level, U32 x, U32 y) const
   {
      return gridLevels[level] + ((y >> level) << (BlockShift - level)) + (x >> level);
   }

   void setTextureScript(const char* text) { setScript(textureScript, text); }
   void setHeightfieldScript(const char* text) { setScript(heightfieldScript, text); }
   const char* getTextureScript() const { return textureScript ? textureScript : ""; }
   const char* getHeightfieldScript() const { return heightfieldScript ? heightfieldScript : ""; }

   static U32 index(U32 x, U32 y) { return ((y & BlockMask) << BlockShift) | (x & BlockMask); }
   U16 height(U32 x, U32 y) const { return heightMap[index(x, y)]; }
   bool isEmpty(U32 x, U32 y) const { return (squareFlags[index(x, y)] & EmptySquare) != 0; }
   /// Alpha of material `m` at a grid point; 0 without its map.
   U8 alpha(U32 m, U32 x, U32 y) const { return alphaMaps[m] ? alphaMaps[m][index(x, y)] : 0; }
   /// The slot has an alpha map with a non-zero point.
   bool hasCoverage(U32 slot) const;
   /// A zero-filled alpha map for the slot when it has none.
   U8* ensureAlphaMap(U32 slot);
   /// Material bits of level 0 (from the alpha maps) and level 1 (from level 0), set from scratch.
   void buildMaterialFlags();

   /// "makeTestTerrain"'s terrain: a 625-unit mound every 128 squares; two or more names (without
   /// their extensions) in the first slots, else "Default" in slot 0; no alpha maps, so a save
   /// keeps none of the names.
   static TerrainFile* makeTestTerrain(S32 nameCount, const char* const* names);

   U16 heightMap[SquareCount];
   U8 baseMaterialMap[SquareCount];
   GridSquare gridSquares[GridSquareCount];
   GridSquare* gridLevels[GridLevels];
   ChunkRecord chunkRecords[ChunkCount];
   char* textureScript = nullptr;
   char* heightfieldScript = nullptr;
   U16 squareFlags[SquareCount];
   StringTableEntry materialNames[MaxMaterials];
   U8* alphaMaps[MaxMaterials];

private:
   static void setScript(char*& slot, const char* text);
};

/// The resource factory of ".ter"; installTerrainResource registers it.
ResourceInstance* constructTerrainFile(Stream* stream);
void installTerrainResource();
