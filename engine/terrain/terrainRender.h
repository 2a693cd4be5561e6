// TerrainRender: draws terrain blocks with a chunked level of detail that neither cracks nor pops,
// textured by a cache of blended texture squares. Static functions and frame state, no object.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/point.h"

class GBitmap;
class SceneState;
class TerrainBlock;
struct TerrainChunk;
struct TextureSquare;

/// One vertex as GL reads it from the batch array: 32 bytes, no gaps.
struct TerrainVertex
{
   F32 x, y, z;
   U8 colour[4]; ///< written by the fade passes
   F32 u, v;     ///< while the batch is built, v holds the distance from the camera
   F32 fogS, fogT;
};
static_assert(sizeof(TerrainVertex) == 32, "GL reads the batch array with a 32-byte stride");

/// A corner point of the mesh that neighbouring squares share.
struct TerrainPoint
{
   TerrainVertex vertex;
   U32 index; ///< in the batch of `stamp`
   U32 stamp;
};

/// What every edge starts with; the walk passes edges by this.
struct TerrainEdgeBase
{
   TerrainPoint* p1;
   TerrainPoint* p2;
};

/// An edge of a grid square above chunk level. Horizontal edges run toward higher x, vertical
/// ones toward lower y.
struct TerrainEdge : TerrainEdgeBase
{
   TerrainPoint* mid;   ///< null until split
   TerrainEdge* child1; ///< p1 to mid
   TerrainEdge* child2; ///< mid to p2
};

/// An edge of a chunk, with the border vertices its two chunks agree on.
struct ChunkEdge : TerrainEdgeBase
{
   U32 stamp;      ///< 0: border vertices not computed; else the last batch that received them
   U32 firstIndex; ///< of the border vertices in that batch
   S32 state;      ///< border vertices: 0, 1 (midpoint) or 3 (quarter, mid, three-quarter)
   TerrainVertex points[3];
   TerrainChunk* chunkA; ///< above a horizontal edge, left of a vertical one
   TerrainChunk* chunkB; ///< below or right
};

/// One visible 4 x 4-square chunk of this frame.
struct TerrainChunk
{
   enum EdgeSide
   {
      Top,
      Right,
      Bottom,
      Left
   };
   ChunkEdge* edges[4];
   S32 level; ///< -1 finest .. 2 coarsest
   F32 morph; ///< 0..1 toward the next coarser level
   S32 globalX, globalY;
   S32 x, y;
   U32 emptyMask; ///< bit 4 * row + column; row 0 is the lowest y
   bool farClip;
   U32 lightMask;
   TerrainChunk* next;
   bool detail;
   bool bump;
   TextureSquare* textureSquare;
};

/// A grid square of level 2 to 6 with its blended 128 x 128 texture, kept across frames.
struct TextureSquare
{
   S32 level;
   S32 globalX, globalY;
   TerrainChunk* chunks; ///< to draw this frame
   TextureHandle texture;
   TextureSquare* next;
   TextureSquare* prev;
   TextureSquare* chain; ///< the same square in another tile, this frame only
};

/// A triangle lit by one dynamic light, drawn in the light pass.
struct LightTriangle
{
   F32 colour[4];
   struct Corner
   {
      F32 u, v;
      Point3F pos;
   } corners[3];
   LightTriangle* next;
   bool lit;
   TextureSquare* textureSquare;
};

/// One pending square of the walk.
struct TerrainSquareEntry
{
   U32 clipMask; ///< bit i: plane i still to test; bit 31: the far test still needed
   U32 lightMask;
   Point2I pos;
   S32 level;
   bool textureAssigned;
   TerrainEdgeBase* edges[4];
};

class TerrainRender
{
public:
   static constexpr U32 FarClipBit = 1u << 31;
   static constexpr U32 MaxBatchVertices = 5225;
   static constexpr U32 MaxBatchIndices = 16384;
   /// A batch closes once it holds this many vertices, leaving room for the largest chunk.
   static constexpr U32 BatchVertexLimit = 100;
   /// Levels 8 down to 2 push at most three siblings per level plus the last.
   static constexpr U32 MaxWalkDepth = 19;
   static constexpr U32 WorkTextureSize = 128;
   static constexpr U32 InitialPoolSize = 32;
   /// The GL primitive types of index records.
   static constexpr U16 Triangles = 4;
   static constexpr U16 TriangleFan = 6;

   /// What the walk needs of the camera; renderBlock reads it from GL, tests make it up.
   struct View
   {
      Point3F camera; ///< block space
      F32 farDistance;
      PlaneF planes[4];  ///< normals into the view volume
      U32 planeCount;    ///< 0: no plane culling
      F32 worldToScreen; ///< pixels one unit covers at distance 1
      /// The scene graph's fog-coordinate rule: s = (fogVisible - d) * fogInvVisible,
      /// t = (z - fogBase) * fogInvRange.
      F32 fogVisible = 1.0f, fogInvVisible = 1.0f, fogBase = 0.0f, fogInvRange = 1.0f;
   };

   /// The frame state every step reads.
   struct Frame
   {
      TerrainBlock* block;
      SceneState* state;
      View view;
      S32 squareSize;
      F32 screenErrorFactor; ///< k: screenError / worldToScreen
      F32 detailDistance;
      F32 bumpDistance;
      Point2I tileSquareOffset; ///< of the current tile, relative to the first
      Point2I firstTileOffset;  ///< of the first tile, in squares
      Point2F tileWorldOffset;  ///< of the current tile
      TextureSquare* currentSquare;
      bool outOfMemory; ///< the frame allocator refused: the rest of the walk is dropped
   };
   static Frame smFrame;

   /// The settings (console names "$pref::Terrain::..."; see init).
   static S32 smTexDetail;
   static bool smEnableDetails;
   static bool smEnableEmbossBumps;
   static bool smDynamicLights;
   static F32 smScreenError;
   static S32 smTextureCacheSize;
   static F32 smScreenSize;
   static F32 smFarDistance;
   static S32 smDynamicTextureCount; ///< blended textures built
   static S32 smStaticTextureCount;  ///< texture squares drawn, once per square per frame

   //--- start-up ---------------------------------------------------------------------------------
   static void init();
   static void shutdown();

   //--- the frame ------------------------------------------------------------------------------------
   /// Draws the block into the current GL context; the modelview holds the block's transform.
   static void renderBlock(TerrainBlock* block, SceneState* state);
   /// The walk without GL: tiles, culling, level of detail and texture squares, then the cache
   /// trim. Frame-allocated results live until the caller restores the water mark.
   static void buildFrame(TerrainBlock* block, const View& view, SceneState* state = nullptr);
   /// The squares of this frame, most recently touched first.
   static TextureSquare* getFrameSquares();

   //--- traversal --------------------------------------------------------------------------------
   /// The four side planes of a frustum (left, right, bottom, top, near, far) seen from a camera
   /// placed by `cameraToBlock`, in block space; negated when `flip` (a mirrored view).
   static void buildClipPlanes(View& view, const F64* frustum, const MatrixF& cameraToBlock, bool flip);
   static S32 clipBox(const Point3F& min, const Point3F& max, U32 mask, F32 margin);
   static F32 boxDistance(const Point3F& min, const Point3F& max);
   static S32 bitLength(S32 n);
   static TerrainPoint* allocPoint(const Point3F& pos);
   static TerrainPoint* allocGridPoint(S32 x, S32 y);
   /// The detail level and morph of a chunk at distance d with those midpoint errors.
   static void chooseLevel(const U16 midpointError[3], F32 d, S32& level, F32& morph);

   //--- emission ---------------------------------------------------------------------------------
   /// Points the batch at caller-owned buffers and starts batch `stamp` (1 and up).
   static void beginBatch(TerrainVertex* vertices, U16* indices, U32 stamp);
   static void emitChunk(TerrainChunk* chunk);
   static void computeEdgeVertices(ChunkEdge* edge, S32 startX, S32 startY, S32 stepX, S32 stepY);
   static void clipFanToFar(U32 recordPos);
   static void projectLight(LightTriangle* triangle, U32 light);
   static U32 getVertexCount();
   static U32 getIndexLength();
   static LightTriangle* getLightTriangles();
   /// Empties the frame's light-triangle list (at the start of each frame).
   static void clearLightTriangles();

   //--- texture squares --------------------------------------------------------------------------
   static void allocTextureSquare(const Point2I& pos, S32 level);
   static void buildBlendMap(TextureSquare* square);
   static void freeTextureSquare(TextureSquare* square);
   static void flushCache();
   static void invalidateRect(S32 x, S32 y, S32 width, S32 height);
   /// Moves the next square of the frame list into the cache, counts it and builds its texture
   /// when it has none; null when the frame list is empty.
   static TextureSquare* takeFrameSquare();
   /// Frees the squares chained this frame.
   static void freeChainedSquares();
   /// Squares in the tables, of one level or (-1) of all (tests).
   static U32 getCachedSquareCount(S32 level = -1);

   //--- passes -----------------------------------------------------------------------------------
   static void drawBatch();
   static void generateTexCoords(const PlaneF& s, const PlaneF& t);
   static void renderBumpsGL(const Point2F& shift);
   static void renderBumpsD3D(const Point2F& shift);

private:
   /// The 128 x 128 bitmap every blended texture is built in, and the pool of GL textures.
   static void createWorkBitmap();
   static void deleteWorkBitmap();
   static void fillTexturePool();
   static void traverseBlock(TerrainEdge* top, TerrainEdge* right, TerrainEdge* bottom, TerrainEdge* left);
   static void subdivideEdge(TerrainEdge* edge, const Point2I& mid, bool chunkEdges);
   static void buildChunk(const TerrainSquareEntry& entry, F32 distance, U32 lightMask, bool farClip, bool detail,
                          bool bump);
   static void trimCache();
   static void setupFrame(TerrainBlock* block, const View& view, SceneState* state);
   static void walkTiles();
};
