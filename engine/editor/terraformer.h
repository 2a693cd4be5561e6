// The terraformer: numbered height registers that scripts fill with noise, shape, save, load and copy into the terrain.
#pragma once

#include "console/objects/simBase.h"
#include "editor/heightfield.h"
#include "editor/noise2D.h"
#include "math/point.h"
#include "math/mRandomGenerator.h"

#include <memory>
#include <vector>

class Filter;
class GBitmap;
class GameConnection;
class TerrainBlock;

class Terraformer : public SimObject
{
   typedef SimObject Parent;

public:
   /// The largest register (blockSize square of F32) the memory manager can be asked for.
   static constexpr U32 MaxBlockSize = 1u << 22;
   /// The size the terrain block, its files and its material maps have.
   static constexpr U32 TerrainBlockSize = 256;
   static constexpr U32 MaxMaterials = 8;

   Terraformer();
   ~Terraformer() override;
   DECLARE_CONOBJECT(Terraformer);

   //--- settings -----------------------------------------------------------------------------------
   /// `blockSize` is rounded up to a power of two, 1 to MaxBlockSize; a new size drops the registers made
   /// with the old one. False, with a console error, for a refused size (nothing changes).
   bool setTerrainInfo(S32 blockSize, F32 tileSize, F32 minHeight, F32 heightRange, F32 waterPercent);
   void setShift(const Point2F& shift) { this->shift = shift; }
   U32 getBlockSize() const { return blockSize; }
   F32 getWaterPercent() const { return waterPercent; }
   /// A hash of the virtual clock, 0 to 2^31 - 1.
   static S32 generateSeed(U32 milliseconds);

   //--- registers ----------------------------------------------------------------------------------
   /// Any number names a register, made (zeroed) on first use.
   Heightfield* getRegister(S32 n);
   Heightfield* getScratch(S32 n);
   bool getMinMax(S32 n, F32& min, F32& max);
   bool fill(S32 n, F32 v);
   U32 getRegisterCount() const { return U32(registers.size()); }

   //--- images, files and the terrain ----------------------------------------------------------------
   /// Caller owns the bitmap; null, with a console error, when a bitmap cannot hold the picture.
   GBitmap* getScaledColorBitmap(S32 n);
   GBitmap* getGreyscaleBitmap(S32 n);
   bool saveGreyscale(S32 n, const char* fileName);
   bool loadGreyscale(S32 n, const char* fileName);
   /// The register from an image at least blockSize square with three or more bytes a pixel.
   bool loadGreyscaleBitmap(S32 n, const GBitmap* bitmap, const char* fileName);
   bool saveHeightField(S32 n, const char* fileName);
   bool setTerrain(S32 n);
   /// setTerrain's copy into a given block, without the relight and the camera.
   bool copyToBlock(S32 n, TerrainBlock* block);
   bool terrainData(S32 n);
   bool terrainFile(S32 n, const char* fileName);
   bool preview(const char* control, S32 n, bool scaled);

   //--- height operations ----------------------------------------------------------------------------
   bool scale(S32 src, S32 dst, F32 lo, F32 hi);
   bool smooth(S32 src, S32 dst, F32 factor, S32 iterations);
   bool smoothWater(S32 src, S32 dst, F32 factor, S32 iterations);
   bool smoothRidges(S32 src, S32 dst, F32 factor, S32 iterations);
   bool filter(S32 src, S32 dst, const Filter& curve);
   bool blend(S32 srcA, S32 srcB, S32 dst, F32 factor, const char* operation);
   bool turbulence(S32 src, S32 dst, F32 factor, F32 radius);
   bool canyon(S32 dst, S32 frequency, F32 turbulence, S32 seed);
   bool sinus(S32 r, const Filter& curve, S32 seed);
   bool erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations);
   bool erodeHydraulic(S32 src, S32 dst, S32 iterations);
   bool fBm(S32 r, S32 freq, F32 roughness, const char* detail, S32 seed);
   bool rigidMultiFractal(S32 r, S32 freq, F32 roughness, const char* detail, S32 seed);

   //--- material masks -------------------------------------------------------------------------------
   bool maskFBm(S32 dst, S32 frequency, F32 roughness, S32 seed, const Filter& curve, bool distort, S32 distortReg);
   bool maskHeight(S32 src, S32 dst, const Filter& curve, bool distort, S32 distortReg);
   bool maskSlope(S32 src, S32 dst, const Filter& curve, bool distort, S32 distortReg);
   bool maskWater(S32 src, S32 dst, bool distort, S32 distortReg);
   bool mergeMasks(const char* list, S32 dst);
   /// Paints the client-side copy of the block named "Terrain".
   bool setMaterials(const char* masks, const char* materials);
   /// setMaterials on a given block: its material names, alpha maps and base-material map.
   bool applyMaterials(TerrainBlock* block, const char* masks, const char* materials);

   /// The server end of the local client's connection, or null.
   static GameConnection* localClientConnection();

private:
   std::vector<std::unique_ptr<Heightfield>> registers; ///< found by number
   std::vector<std::unique_ptr<Heightfield>> scratch;   ///< working registers 0-3 of the operations
   MRandomR250 random;                                  ///< phases of sinus
   Noise2D noise;
   U32 mask = 255;
   U32 blockSize = 256;
   F32 tileSize = 8.0f;
   F32 minHeight = 100.0f;
   F32 heightRange = 300.0f;
   F32 waterPercent = 0.0f;
   Point2F shift{ 0.0f, 0.0f };

   Heightfield* findOrMake(std::vector<std::unique_ptr<Heightfield>>& list, S32 n);
   /// Whether a bitmap holds a register's picture; says so on the console when not.
   bool pictureFits() const;
   /// The smoothing passes of smooth, smoothWater and smoothRidges; `applies` picks the points.
   template <typename Applies> bool smoothWhere(S32 src, S32 dst, F32 factor, S32 iterations, Applies applies);
   bool distortBy(Heightfield* dst, bool distort, S32 distortReg);
   bool applyCurve(Heightfield* dst, const Filter& curve);
   void writeTestImage(const char* const* names, U32 nameCount, const Vector<S32>& masks,
                       const Vector<S32>& materialOf);
};
