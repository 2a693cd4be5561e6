// Blender: makes the lit RGB5551 texture (with its mips) of one terrain texture square from the
// block's material textures, alpha maps and light map.
#pragma once

#include "platform/types.h"

class TerrainFile;

class Blender
{
public:
   static constexpr U32 MaxMaterials = 8;
   static constexpr U32 OutputSize = 128;
   static constexpr U32 OutputLevels = 8;
   static constexpr U32 SourceSize = 256;
   static constexpr U32 TilesPerSide = 8;

   /// `alphaMaps` are 256 x 256 maps the blender reads at each blend and does not own.
   Blender(S32 materialCount, S32 levelCount, U8* const* alphaMaps);
   ~Blender();
   Blender(const Blender&) = delete;
   Blender& operator=(const Blender&) = delete;

   /// Level i of `levels` holds (256 >> i)^2 RGB texels, row by row.
   void addSourceTexture(S32 material, const U8* const* levels);

   /// The texture of the 2^level x 2^level squares from (x, y) (level 2 to 6). `flags` are the
   /// file's level-0 grid records (their material bits), `lightMap` 512 x 512 words, `out` the
   /// eight levels of the 128 x 128 result.
   void blend(S32 x, S32 y, S32 level, const TerrainFile& file, const U16* lightMap, U16* const* out);

   S32 getMaterialCount() const { return mMaterialCount; }

   /// Whether the material weighting runs on SSE2 (where the processor has it); the plain routine
   /// gives the same texels.
   static bool smUseSSE2;

private:
   /// Texels of source level `level` of a material; tile (tx, ty) starts at tx + ty * 8 tiles in.
   U32* source(S32 level, S32 material) const { return mSources[level * mMaterialCount + material]; }
   void blendTiles(U32 count, const S32* materials, U32 log2N, const U32 corner[4], U32 tileIndex, S32 level);
   void blendTilesSSE2(U32 count, const S32* materials, U32 log2N, const U32 corner[4], U32 tileIndex, S32 level);
   void lightAndPackQuad(U32 tileX, U32 tileY, U32 log2e, const U16 light[4], U16* level0, U16* level1);
   void lightAndPackTexel(U32 tileX, U32 tileY, U16 light, U16* level0);

   U32* mStore = nullptr; ///< the scratch tile, then every source level of every material
   U32** mSources = nullptr;
   U8* mAlphaMaps[MaxMaterials] = {};
   S32 mMaterialCount;
   S32 mLevelCount;
   U32 mScratchWidth = 0;      ///< texels per row of the scratch tile in the blend in progress
   const U32* mTile = nullptr; ///< the blended (or single) tile of the square in progress
};
