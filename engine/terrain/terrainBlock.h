// TerrainBlock: the world object of a terrain, ghosted to every client; it locks one TerrainFile
// and answers height, normal, material and collision queries, and offers the editors' services.
#pragma once

#include <unordered_map>

#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/rect.h"
#include "sim/sceneObject.h"
#include "terrain/terrainFile.h"

class Blender;
class GBitmap;
class SceneState;
class TerrainBlock;

/// What the terrain needs of its renderer's texture cache, which lies above it; does nothing until
/// a renderer installs its own.
struct TerrainRenderHooks
{
   void (*flushCache)() = nullptr;
   /// The squares of the rectangle (grid points) changed their materials.
   void (*invalidateRect)(const RectI& rect) = nullptr;
   /// Draws the block into the current GL context (its transform already on the modelview).
   void (*renderBlock)(TerrainBlock* block, SceneState* state) = nullptr;
};

/// What the editing services below changed in a block's file, for whoever passes edits on to the
/// players who loaded the file before (the editors install it); nothing until then.
struct TerrainEditHooks
{
   enum Parts
   {
      Heights = 0x1, ///< heights, base materials and square flags of the points
      Alphas = 0x2,  ///< material alphas of the points
      Names = 0x4,   ///< the material names
      Rebuilt = 0x8, ///< the whole grid was built again
   };
   /// `parts` of grid points min..max of the block's file changed (min <= max; coordinates wrap).
   void (*edited)(TerrainBlock* block, U32 parts, const Point2I& min, const Point2I& max) = nullptr;
};

class TerrainBlock : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks
   {
      FullUpdateMask = 0x1,
      EmptySquaresMask = 0x4,
      /// Runs past those the last runs update held are still on their way to the connection.
      MoreRunsMask = 0x8,
      /// One bit a slot, each carrying one piece of those runs until the client has it.
      RunSlotsMask = 0xFFFFFFF0,
   };
   static constexpr U32 LightMapSize = 512;
   /// World units a square at most: a block's side (256 squares, shifted by up to 8 levels) in
   /// world units stays within an S32 where the drawing counts in whole units.
   static constexpr S32 MaxSquareSize = 1 << 22;
   /// The most empty-square runs the block packs.
   static constexpr U32 MaxRuns = 100;
   /// Runs a piece carries: one piece, with its header, fits an empty packet.
   static constexpr U32 RunsPerPiece = 320;
   /// Pieces on their way to one connection at once; a client takes no piece further than this
   /// many past the runs come to it.
   static constexpr U32 RunSlots = 28;

   TerrainBlock();
   ~TerrainBlock() override;

   DECLARE_CONOBJECT(TerrainBlock);
   static void declareFields();
   static void setRenderHooks(const TerrainRenderHooks* hooks);
   static const TerrainRenderHooks& getRenderHooks();
   static void setEditHooks(const TerrainEditHooks* hooks);
   static const TerrainEditHooks& getEditHooks();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   F32 computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   //--- queries (block space; false on an empty square, outputs untouched) ---------------------------
   bool getHeight(const Point2F& pos, F32* height) const;
   bool getNormal(const Point2F& pos, Point3F* normal, bool normalize = true) const;
   bool getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height, bool normalize = true) const;
   GridSquare* findSquare(U32 level, U32 x, U32 y) const
   {
      return gridLevels[level] + ((y >> level) << (TerrainFile::BlockShift - level)) + (x >> level);
   }
   S32 getMaterialProperty(const Point3F& worldPos) const;
   /// The material property map's entry for material `material` of the block, -1 for none.
   S32 getMaterialPropertyIndex(U32 material) const
   {
      return material < TerrainFile::MaxMaterials ? materialPropertyIndex[material] : -1;
   }
   F32 getSquareSize() const { return F32(squareSize); }
   /// The square size as held: a float loses units past 2^24.
   S32 getIntSquareSize() const { return squareSize; }
   TerrainFile* getFile() const { return terrainResource.getObject(); }
   /// The file's maps as held since the block was added: without getFile()'s checked cast, for
   /// loops over many points.
   U16* getHeightMap() const { return heightMap; }
   U16* getSquareFlags() const { return squareFlags; }
   U8* getBaseMaterialMap() const { return baseMaterialMap; }
   U32 getFileCRC() const { return fileCRC; }
   /// The terrain file the block was made from (a mission's "terrainFile" field).
   StringTableEntry getTerrainFileName() const { return terrainFile; }
   bool isTiling() const { return tile; }
   GBitmap* getLightMap() const { return lightMap; }
   Blender* getBlender() const { return blender; }

   //--- what the renderer reads ---------------------------------------------------------------------
   const TextureHandle& getDetailTexture() const { return detailTextureHandle; }
   const TextureHandle& getBumpTexture() const { return bumpTextureHandle; }
   const TextureHandle& getInvertedBumpTexture() const { return invertedBumpTextureHandle; }
   const TextureHandle& getDynLightTexture() const { return dynLightTexture; }
   F32 getBumpScale() const { return bumpScale; }
   F32 getBumpOffset() const { return bumpOffset; }
   S32 getZeroBumpScale() const { return zeroBumpScale; }
   /// The renderer's work for blended dynamic lighting: a grey light bitmap and the light map
   /// as a texture; the block owns them.
   GBitmap* getGreyLightBitmap() const { return greyLightBitmap; }
   const TextureHandle& getLightMapTexture() const { return lightMapTexture; }
   void setRendererWork(GBitmap* grey, const TextureHandle& lightMapTex);
   void deleteRendererWork();
   /// Tests and tools set the textures directly.
   void setDetailTexture(const TextureHandle& texture) { detailTextureHandle = texture; }
   void setBumpTextures(const TextureHandle& bump, const TextureHandle& inverted)
   {
      bumpTextureHandle = bump;
      invertedBumpTextureHandle = inverted;
   }
   void setDynLightTexture(const TextureHandle& texture) { dynLightTexture = texture; }

   //--- empty squares ------------------------------------------------------------------------------
   bool unpackEmpties();
   /// A ghost whose server object, in this process, holds the same terrain file.
   bool sharesServerFile() const;
   void packEmptySquares();
   void rebuildEmptyFlags();
   const Vector<S32>& getEmptySquareRuns() const { return emptySquares; }

   //--- collision ----------------------------------------------------------------------------------
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   CollisionBSPNode* buildCollisionBSP(DataChunker* chunker, const Box3F& box, const SphereF& sphere) override;
   bool castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return castRay(start, end, info);
   }
   bool castRayBlock(const Point3F& start, const Point3F& end, RayInfo* info, bool collideEmpty);
   /// Deletes the block's convexes, wherever they are listed, so none outlives it.
   void releaseConvexes();

   //--- lighting -----------------------------------------------------------------------------------
   /// Fills the light map for one directional light with the heightfield's own shadows.
   void relight(const ColorF& lightColour, const ColorF& ambient, const Point3F& lightDir);
   /// Adds one directional light, with the heightfield's own shadows, into 512 x 512 colours, each
   /// texel clamped to 0..1.
   void sweepLight(const ColorF& lightColour, const ColorF& ambient, const Point3F& lightDir, ColorF* texels) const;

   //--- editing and material services --------------------------------------------------------------
   void setHeight(const Point2I& pos, F32 height);
   void updateGrid(const Point2I& min, const Point2I& max);
   void updateGridMaterials(const Point2I& min, const Point2I& max);
   void buildGridMap();
   void setMaterialNames(S32 count, const char** names);
   bool rebuildMaterialTextures();
   void getMaterialAlphas(const Point2I& pos, U8 alphas[TerrainFile::MaxMaterials]) const;
   void setMaterialAlphas(const Point2I& pos, const U8 alphas[TerrainFile::MaxMaterials]);
   S32 getMaterialAlphaIndex(const char* name);
   /// The material names changed: the material textures are rebuilt from them.
   void materialsChanged();
   /// Writes the base-material map entry of a grid point.
   void paintMaterialHook(const Point2I& pos, U8 material);
   void flushTextureCache();

   /// Scripts set these through fields; tests and tools through these.
   void setFileName(const char* name);
   void setSquareSize(S32 size) { squareSize = size; }
   void setTiling(bool on) { tile = on; }
   void setEmptySquareRuns(const Vector<S32>& runs) { emptySquares = runs; }
   void setFileCRC(U32 crc) { fileCRC = crc; }

protected:
   Blender* blender = nullptr;
   GBitmap* lightMap = nullptr;
   GBitmap* greyLightBitmap = nullptr;
   TextureHandle lightMapTexture;
   StringTableEntry* materialNames = nullptr;
   TextureHandle dynLightTexture;
   U8* baseMaterialMap = nullptr;
   U16* squareFlags = nullptr;
   U16* heightMap = nullptr;
   StringTableEntry detailTexture = nullptr;
   TextureHandle detailTextureHandle;
   StringTableEntry bumpTexture = nullptr;
   TextureHandle bumpTextureHandle;
   TextureHandle invertedBumpTextureHandle;
   F32 bumpScale = 1.0f;
   F32 bumpOffset = 0.01f;
   S32 zeroBumpScale = 8;
   StringTableEntry terrainFile = nullptr;
   Vector<S32> emptySquares; ///< runs: start square | length << 16
   S32 textureCallbackKey = -1;
   S32 materialPropertyIndex[TerrainFile::MaxMaterials];
   bool tile = true;
   Resource<TerrainFile> terrainResource;
   GridSquare* gridLevels[TerrainFile::GridLevels] = {};
   ChunkRecord* chunkRecords = nullptr;
   U32 fileCRC = 0;
   S32 squareSize = 8;
   /// The material names the edit hook last heard of (those of the file as loaded at first).
   StringTableEntry reportedNames[TerrainFile::MaxMaterials] = {};

private:
   /// Wakes the bodies resting on grid points min..max (and the squares around them) of the block,
   /// in every tile: the ground they lay on changed.
   void wakeRestingOver(const Point2I& min, const Point2I& max);
   /// Sets what stood over grid points min..max and now lies under the ground onto it (server).
   void liftOntoGroundOver(const Point2I& min, const Point2I& max);
   /// A fighter or vehicle standing on the ground as an edit began, and the top of the squares under it.
   struct StandingObject
   {
      SimObjectPtr<SceneObject> object;
      F32 oldHigh;
   };
   /// The fighters and vehicles standing on grid points min..max (and the squares around them), read
   /// off the squares before an edit rebuilds them (server).
   void findStandingOver(const Point2I& min, const Point2I& max, Vector<StandingObject>& standing);
   /// Carries those whose ground went down with it onto the new ground: a lowered valley would
   /// otherwise drop them to their death.
   void setDownOnGround(const Vector<StandingObject>& standing);
   /// The world box over grid points min..max and the squares around them (everywhere for the whole
   /// of a tiled block).
   Box3F editedArea(const Point2I& min, const Point2I& max) const;
   /// The lowest and highest corner heights of the squares under the box's corners and centre.
   bool squareHeightsUnder(const Box3F& box, F32& low, F32& high) const;
   void reportEdit(U32 parts, const Point2I& min, const Point2I& max);
   void reportHit(RayInfo* info, const Point3F& start, const Point3F& end, F32 t, const Point3F& normal);
   void loadTextures();
   U32 writeRuns(BitStream* stream) const;
   bool readRuns(BitStream* stream);
   /// Per connection (by id): the next piece to send and the piece each slot carries.
   struct RunProgress
   {
      U32 next = 0;
      U32 slots[RunSlots];
   };
   std::unordered_map<SimObjectId, RunProgress> runProgress;
   /// Client: the runs received since the last runs update began them, pieces sent again included.
   U64 runsArrived = 0;
   RunProgress& runProgressOf(NetConnection* conn);
   bool writeRunPiece(BitStream* stream, U32 piece) const;
   U32 writeRunPieces(NetConnection* conn, U32 mask, BitStream* stream, bool restart, U32 sent);
   bool readRunPieces(BitStream* stream);
   static void textureEvent(U32 event, void* userData);
};
