// The terrain renderer's settings and its walk: the block repeated as tiles that share their
// corner points and edges, the quad tree culled against the view and the far distance, the
// texture square of each subtree, and each visible chunk's detail level and morph.
#include "terrain/terrainRender.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/frameAllocator.h"
#include "math/mathScalar.h"
#include "platform/profiler.h"
#include "sceneGraph/sgUtil.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainLights.h"

// Turns a block and a view into the frame's lists of visible chunks, without drawing them.
// buildFrame fills smFrame first, because the distance, culling and point helpers read the view
// and offsets from it, then rebuilds the light table and starts the walk. walkTiles hands four
// shared border edges to traverseBlock, which splits squares from level 8 down to level 2, where
// buildChunk links a chunk into the current texture square. Points, edges and chunks come from the
// frame allocator, so one refusal sets outOfMemory and ends the walk. Emission has to wait for the
// whole walk, since a chunk's border depends on the levels of both chunks beside it.
TerrainRender::Frame TerrainRender::smFrame;
S32 TerrainRender::smTexDetail = 0;
bool TerrainRender::smEnableDetails = true;
bool TerrainRender::smEnableEmbossBumps = true;
bool TerrainRender::smDynamicLights = true;
F32 TerrainRender::smScreenError = 4.0f;
S32 TerrainRender::smTextureCacheSize = 512;
F32 TerrainRender::smScreenSize = 45.0f;
F32 TerrainRender::smFarDistance = 500.0f;
S32 TerrainRender::smDynamicTextureCount = 0;
S32 TerrainRender::smStaticTextureCount = 0;

namespace
{
   // The T() clears the object, and the walk relies on that: a null mid means an edge is not
   // split, and a ChunkEdge stamp of 0 means its border vertices are not computed. No destructor
   // is run for these objects.
   template <class T> T* frameAlloc()
   {
      void* memory = FrameAllocator::alloc(sizeof(T));
      if (!memory)
      {
         TerrainRender::smFrame.outOfMemory = true;
         return nullptr;
      }
      return new (memory) T();
   }

   // Heights are stored in 1/32 units, so 48 becomes 1.5. The walk passes coordinates from 0 up to
   // and including 256, the far border of a tile.
   F32 gridHeight(const TerrainFile& file, S32 x, S32 y)
   {
      return F32(file.height(U32(x), U32(y))) / 32.0f;
   }

   // Needs x, y and z already set. The distance goes in v, where the far clipping of the emission
   // step reads it. With fogVisible 400 and fogInvVisible 1/400, a vertex 100 units away gets fogS
   // 0.75.
   void setDistanceAndFog(TerrainVertex& v)
   {
      const TerrainRender::View& view = TerrainRender::smFrame.view;
      const F32 d = (Point3F(v.x, v.y, v.z) - view.camera).len();
      v.v = d;
      v.fogS = (view.fogVisible - d) * view.fogInvVisible;
      v.fogT = (v.z - view.fogBase) * view.fogInvRange;
   }
}

//------------------------------------------------------------------------------
// Start-up

void TerrainRender::init()
{
   // The defaults are assigned before the variables are registered, so running init again puts the
   // settings back to these values.
   smTexDetail = 0;
   smEnableDetails = true;
   smEnableEmbossBumps = true;
   smDynamicLights = true;
   smScreenError = 4.0f;
   smTextureCacheSize = 512;
   smScreenSize = 45.0f;
   smFarDistance = 500.0f;
   Con::addVariable("pref::Terrain::texDetail", TypeS32, &smTexDetail);
   Con::addVariable("pref::Terrain::enableDetails", TypeBool, &smEnableDetails);
   Con::addVariable("pref::Terrain::enableEmbossBumps", TypeBool, &smEnableEmbossBumps);
   Con::addVariable("pref::Terrain::dynamicLights", TypeBool, &smDynamicLights);
   Con::addVariable("pref::Terrain::screenError", TypeF32, &smScreenError);
   Con::addVariable("pref::Terrain::textureCacheSize", TypeS32, &smTextureCacheSize);
   Con::addVariable("screenSize", TypeF32, &smScreenSize);
   Con::addVariable("farDistance", TypeF32, &smFarDistance);
   Con::addVariable("Pelmor::dynamicTextureCount", TypeS32, &smDynamicTextureCount);
   Con::addVariable("Pelmor::staticTextureCount", TypeS32, &smStaticTextureCount);
   createWorkBitmap();

   TerrainRenderHooks hooks;
   hooks.flushCache = flushCache;
   hooks.invalidateRect = [](const RectI& rect)
   { invalidateRect(rect.point.x, rect.point.y, rect.extent.x, rect.extent.y); };
   hooks.renderBlock = renderBlock;
   TerrainBlock::setRenderHooks(&hooks);
}

//------------------------------------------------------------------------------
// Frame set-up

void TerrainRender::setupFrame(TerrainBlock* block, const View& view, SceneState* state)
{
   Frame& f = smFrame;
   f.block = block;
   f.state = state;
   f.view = view;
   // Shifted by the levels and multiplied by the squares within an S32: a wider square is drawn at
   // the widest that stays in it.
   f.squareSize = std::clamp(S32(block->getSquareSize()), -TerrainBlock::MaxSquareSize, TerrainBlock::MaxSquareSize);
   f.outOfMemory = false;
   // While no texture square is current, buildChunk returns without making a chunk.
   f.currentSquare = nullptr;
   const F32 w = view.worldToScreen;
   // One pixel spans d / w units at distance d, so this factor times d is the height error
   // tolerated there. With screenError 4 and w 800 it is 0.005, or half a unit at distance 100.
   // chooseLevel divides by it, hence the small floor in place of zero.
   f.screenErrorFactor = smScreenError < 0.001f ? 0.000001f : smScreenError / w;
   const S32 half = f.squareSize >> 1;
   // A square covers 64 pixels at the distance w * size / 64. With w 800 and squares of 8 that is
   // 100, less half a square, giving 96.
   f.detailDistance = w * F32(f.squareSize) / 64.0f - F32(half);
   // 2^zeroBumpScale as a float: any exponent a mission gives has one (an integer shift would not).
   f.bumpDistance = w * F32(f.squareSize) / std::ldexp(1.0f, block->getZeroBumpScale()) - F32(half);
}

void TerrainRender::buildFrame(TerrainBlock* block, const View& view, SceneState* state)
{
   setupFrame(block, view, state);
   // Must come before the walk, because traverseBlock builds its root light mask from the number
   // of lights in the table.
   TerrainLights::buildLightArray(*block);
   walkTiles();
}

void TerrainRender::walkTiles()
{
   PROFILE_SCOPE("TerrainRenderRecurse");
   Frame& f = smFrame;
   const TerrainFile& file = *f.block->getFile();
   const F32 b = F32(f.squareSize) * 256.0f;
   // Squares of size 0 cover nothing, and the tiles are counted by dividing by their width.
   if (b == 0.0f)
      return;
   // Tile ranges exclude their end, so a block that does not tile gets the single tile at the
   // origin.
   S32 xStart = 0, xEnd = 1, yStart = 0, yEnd = 1;
   if (f.block->isTiling())
   {
      const F32 far = f.view.farDistance;
      // Far beyond any sensible view the tile count is bounded around the camera's own tile, so a
      // huge far distance cannot exhaust the frame; a tile past 2^22 would overflow its square offset.
      const S32 most = 1 << 22;
      auto tile = [&](F32 v) { return Math::clampToInt(v, -most, most); };
      const S32 cx = tile(std::floor(f.view.camera.x / b)), cy = tile(std::floor(f.view.camera.y / b));
      // With tiles 2048 wide, the camera at x = 100 and a far distance of 500, the range runs from
      // floor(-0.195) = -1 to ceil(0.293) = 1, so tiles -1 and 0 are walked. The bounds around cx
      // allow at most 128 columns.
      xStart = std::max(tile(std::floor((f.view.camera.x - far) / b)), cx - 64);
      xEnd = std::min(tile(std::ceil((f.view.camera.x + far) / b)), cx + 64);
      yStart = std::max(tile(std::floor((f.view.camera.y - far) / b)), cy - 64);
      yEnd = std::min(tile(std::ceil((f.view.camera.y + far) / b)), cy + 64);
      // The range can be empty, for example with a far distance of 0 and the camera exactly on a
      // tile border, and bottoms[0] below needs at least one column.
      if (xEnd <= xStart || yEnd <= yStart)
         return;
   }
   f.firstTileOffset = Point2I(xStart * 256, yStart * 256);
   // The block repeats, so the corner where tiles meet takes the height of grid point (0, 0) in
   // whichever tile it is reached from.
   const F32 h0 = gridHeight(file, 0, 0);
   const S32 columns = xEnd - xStart;

   // Holds one edge per column: the bottom of the tile about to be walked there. Once that tile is
   // done its top edge takes the slot, ready for the row above.
   TerrainEdge** bottoms = static_cast<TerrainEdge**>(FrameAllocator::alloc(sizeof(TerrainEdge*) * U32(columns)));
   TerrainPoint* first = allocPoint(Point3F(F32(xStart) * b, F32(yStart) * b, h0));
   if (!bottoms || !first)
      return;
   TerrainPoint* previous = first;
   for (S32 i = 0; i < columns; i++)
   {
      TerrainPoint* next = allocPoint(Point3F(F32(xStart + i + 1) * b, F32(yStart) * b, h0));
      TerrainEdge* edge = frameAlloc<TerrainEdge>();
      if (!next || !edge)
         return;
      edge->p1 = previous;
      edge->p2 = next;
      bottoms[i] = edge;
      previous = next;
   }
   for (S32 j = yStart; j < yEnd; j++)
   {
      TerrainPoint* topLeft = allocPoint(Point3F(F32(xStart) * b, F32(j + 1) * b, h0));
      TerrainEdge* left = frameAlloc<TerrainEdge>();
      if (!topLeft || !left)
         return;
      // Vertical edges run toward lower y, so p1 is the upper corner. The lower one is the
      // existing point of the row below, not a copy, which keeps the two rows joined.
      left->p1 = topLeft;
      left->p2 = bottoms[0]->p1;
      for (S32 i = xStart; i < xEnd; i++)
      {
         TerrainEdge* bottom = bottoms[i - xStart];
         TerrainPoint* topRight = allocPoint(Point3F(F32(i + 1) * b, F32(j + 1) * b, h0));
         TerrainEdge* right = frameAlloc<TerrainEdge>();
         TerrainEdge* top = frameAlloc<TerrainEdge>();
         if (!topRight || !right || !top)
            return;
         right->p1 = topRight;
         right->p2 = bottom->p2;
         top->p1 = left->p1;
         top->p2 = topRight;
         f.tileSquareOffset = Point2I((i - xStart) * 256, (j - yStart) * 256);
         f.tileWorldOffset = Point2F(F32(i) * b, F32(j) * b);
         traverseBlock(top, right, bottom, left);
         if (f.outOfMemory)
         {
            trimCache();
            return;
         }
         // The edges are passed on with the splits this tile made, so the neighbours above and to
         // the right reuse the same midpoints.
         bottoms[i - xStart] = top;
         left = right;
      }
   }
   trimCache();
}

//------------------------------------------------------------------------------
// Culling

void TerrainRender::buildClipPlanes(View& view, const F64* frustum, const MatrixF& cameraToBlock, bool flip)
{
   // The far plane is dropped: the far limit is tested as a distance from the camera, in
   // traverseBlock and again when fans are clipped.
   PlaneF far;
   SGUtil::buildFrustumPlanes(frustum, cameraToBlock, cameraToBlock.getPosition(), far, view.planes[0], view.planes[1],
                              view.planes[2], view.planes[3]);
   view.planeCount = 4;
   if (flip)
      for (PlaneF& p : view.planes)
         p = PlaneF(-p.x, -p.y, -p.z, -p.d);
}

S32 TerrainRender::clipBox(const Point3F& min, const Point3F& max, U32 mask, F32 margin)
{
   // Returns -1 when the box lies outside one of the planes, otherwise the bits of the planes it
   // still crosses. A result of 0 means wholly inside those tested, so children need not test them
   // again.
   S32 result = 0;
   for (U32 i = 0; i < 4; i++)
   {
      if (!(mask & (1u << i)))
         continue;
      const PlaneF& p = smFrame.view.planes[i];
      // far is the corner furthest along the normal and near the one opposite. The margin loosens
      // rejection only: for the plane x = 10 facing higher x, a box from 0 to 8 with margin 8
      // gives 8 - 10 + 8 = 6 and is kept, while its near corner at 0 sets the bit.
      const Point3F far(p.x >= 0 ? max.x : min.x, p.y >= 0 ? max.y : min.y, p.z >= 0 ? max.z : min.z);
      const Point3F near(p.x >= 0 ? min.x : max.x, p.y >= 0 ? min.y : max.y, p.z >= 0 ? min.z : max.z);
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.d + margin <= 0.0f)
         return -1;
      if (p.x * near.x + p.y * near.y + p.z * near.z + p.d <= 0.0f)
         result |= S32(1u << i);
   }
   return result;
}

F32 TerrainRender::boxDistance(const Point3F& min, const Point3F& max)
{
   const Point3F& c = smFrame.view.camera;
   // An axis on which the camera lies within the box adds nothing, so a camera inside the box gets
   // distance 0. A camera at 3 beside a span of 5 to 9 gets 2.
   auto axis = [](F32 v, F32 lo, F32 hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
   return Point3F(axis(c.x, min.x, max.x), axis(c.y, min.y, max.y), axis(c.z, min.z, max.z)).len();
}

S32 TerrainRender::bitLength(S32 n)
{
   // 0 gives 0, 127 gives 7 and 128 gives 8. A negative number is read as unsigned and gives 32.
   S32 bits = 0;
   for (U32 v = U32(n); v; v >>= 1)
      bits++;
   return bits;
}

//------------------------------------------------------------------------------
// Points and edges

TerrainPoint* TerrainRender::allocPoint(const Point3F& pos)
{
   TerrainPoint* point = frameAlloc<TerrainPoint>();
   if (!point)
      return nullptr;
   point->vertex.x = pos.x;
   point->vertex.y = pos.y;
   point->vertex.z = pos.z;
   setDistanceAndFog(point->vertex);
   // Batch stamps start at 1, so 0 makes the first batch that uses the point append its vertex.
   point->stamp = 0;
   return point;
}

TerrainPoint* TerrainRender::allocGridPoint(S32 x, S32 y)
{
   const Frame& f = smFrame;
   // x and y count squares within the tile. Only the position is shifted by the tile's offset; the
   // height is looked up with the unshifted coordinates.
   return allocPoint(Point3F(F32(x * f.squareSize) + f.tileWorldOffset.x, F32(y * f.squareSize) + f.tileWorldOffset.y,
                             gridHeight(*f.block->getFile(), x, y)));
}

void TerrainRender::subdivideEdge(TerrainEdge* edge, const Point2I& mid, bool chunkEdges)
{
   // The square on the other side may have split this edge already. Keeping its midpoint and
   // children is what lets neighbours meet without a crack.
   if (edge->mid)
      return;
   TerrainPoint* point = allocGridPoint(mid.x, mid.y);
   if (!point)
      return;
   TerrainEdge* child1;
   TerrainEdge* child2;
   if (chunkEdges)
   {
      // A chunk edge takes the place of the square edge; the walk reads only p1 and p2 of it.
      child1 = reinterpret_cast<TerrainEdge*>(frameAlloc<ChunkEdge>());
      child2 = reinterpret_cast<TerrainEdge*>(frameAlloc<ChunkEdge>());
   }
   else
   {
      child1 = frameAlloc<TerrainEdge>();
      child2 = frameAlloc<TerrainEdge>();
   }
   if (!child1 || !child2)
      return;
   child1->p1 = edge->p1;
   child1->p2 = point;
   child2->p1 = point;
   child2->p2 = edge->p2;
   // Set only once both children exist, so a non-null mid promises usable children. After a failed
   // allocation the edge stays unsplit and outOfMemory stops the walk.
   edge->mid = point;
   edge->child1 = child1;
   edge->child2 = child2;
}

//------------------------------------------------------------------------------
// The walk

void TerrainRender::traverseBlock(TerrainEdge* top, TerrainEdge* right, TerrainEdge* bottom, TerrainEdge* left)
{
   Frame& f = smFrame;
   TerrainBlock& block = *f.block;
   const bool homeTile = f.tileWorldOffset.x == 0.0f && f.tileWorldOffset.y == 0.0f;
   const U32 lightCount = TerrainLights::getLightCount();
   const S32 texDetail = std::max(smTexDetail, 0);

   // Splitting a square pops one entry and pushes four, a net gain of three. The six splits from
   // level 8 to level 3 therefore peak at 1 + 6 * 3 = 19 entries.
   TerrainSquareEntry stack[MaxWalkDepth + 1];
   U32 depth = 0;
   TerrainSquareEntry& root = stack[depth++];
   root.clipMask = ((1u << f.view.planeCount) - 1) | FarClipBit;
   // Shifting a 32-bit value by 32 is undefined, so a full table gets its mask directly. Three
   // lights give 7.
   root.lightMask = lightCount >= 32 ? ~0u : (1u << lightCount) - 1;
   root.pos = Point2I(0, 0);
   root.level = 8;
   root.textureAssigned = false;
   root.edges[0] = top;
   root.edges[1] = right;
   root.edges[2] = bottom;
   root.edges[3] = left;

   while (depth > 0 && !f.outOfMemory)
   {
      // Taken as a copy because the pushes below overwrite this stack slot.
      const TerrainSquareEntry entry = stack[--depth];
      const GridSquare* g = block.findSquare(U32(entry.level), U32(entry.pos.x), U32(entry.pos.y));
      const S32 size = f.squareSize << entry.level;
      Point3F min(F32(entry.pos.x * f.squareSize) + f.tileWorldOffset.x,
                  F32(entry.pos.y * f.squareSize) + f.tileWorldOffset.y, F32(g->minHeight) / 32.0f);
      Point3F max(min.x + F32(size), min.y + F32(size), F32(g->maxHeight) / 32.0f);

      // Holes exist only in the tile at the origin; the repeated tiles are drawn solid. buildChunk
      // applies the same rule to its emptyMask.
      if ((g->flags & GridSquare::AllEmpty) && homeTile)
         continue;

      const F32 d = boxDistance(min, max);
      U32 mask = 0;
      // A mask of 0 means an ancestor was inside the side planes and clear of the far distance, so
      // the whole subtree skips these tests.
      if (entry.clipMask)
      {
         if (entry.clipMask & FarClipBit)
         {
            if (d >= f.view.farDistance)
               continue;
            // No point of the box is further away than d plus its height plus twice its width,
            // which exceeds its diagonal. At height 10, d 400 and width 32 that is 474, so with a
            // far distance of 500 the bit is dropped and the chunks below need no far clipping.
            if ((max.z - min.z) + d + 2.0f * F32(size) > f.view.farDistance)
               mask |= FarClipBit;
         }
         // The box grows up and down by the height error tolerated at its distance: with a factor
         // of 0.005, by 1 unit at d = 200.
         const F32 widen = d * f.screenErrorFactor;
         const S32 planes = clipBox(Point3F(min.x, min.y, min.z - widen), Point3F(max.x, max.y, max.z + widen),
                                    entry.clipMask & ~FarClipBit, F32(f.squareSize));
         if (planes < 0)
            continue;
         mask |= U32(planes);
      }

      bool assigned = entry.textureAssigned;
      if (!assigned && entry.level <= 6)
      {
         bool assign = false;
         // Forces the choice at the latest here. Even at detail 0 this catches level 2, so no
         // chunk is reached without a texture square having been requested for it or an ancestor.
         if (entry.level <= texDetail + 2)
            assign = true;
         else if (d > 0.001f)
         {
            // Clamped before the conversion: a view of almost no angle makes the size endless.
            const S32 pixels = Math::clampToInt(F32(size) / (d + F32(size) / 2.0f) * f.view.worldToScreen,
                                                S32_MIN, S32_MAX);
            // True up to 170 pixels, since 170 * 0.75 truncates to 127, which has 7 bits, while
            // 171 gives 128. A square 128 wide at d = 536 with worldToScreen 800 covers 128 / 600
            // * 800, truncated to 170, and is assigned.
            assign = bitLength(S32(F32(pixels) * 0.75f)) <= 7;
         }
         if (assign)
         {
            // Must happen before the children are pushed. The walk is depth-first, so this
            // subtree's chunks are built before any other texture square is requested.
            allocTextureSquare(entry.pos, entry.level);
            assigned = true;
         }
      }

      U32 lightMask = entry.lightMask;
      if (lightMask)
         lightMask = TerrainLights::testSquareLights(block, g, entry.level, entry.pos.x, entry.pos.y, lightMask,
                                                     f.tileWorldOffset);

      if (entry.level == 2)
      {
         const bool detail = smEnableDetails && d < f.detailDistance;
         const bool bump = smEnableEmbossBumps && d < f.bumpDistance;
         buildChunk(entry, d, lightMask, (mask & FarClipBit) != 0, detail, bump);
         continue;
      }

      const S32 half = (1 << entry.level) / 2;
      const S32 x = entry.pos.x, y = entry.pos.y;
      const S32 cx = x + half, cy = y + half;
      TerrainEdge* e[4];
      for (U32 i = 0; i < 4; i++)
         e[i] = static_cast<TerrainEdge*>(entry.edges[i]);
      // Splitting level 3 yields the level 2 edges, which buildChunk casts to ChunkEdge.
      // Neighbours share an edge at the same level, so both ask for the same kind.
      const bool chunkEdges = entry.level == 3;
      TerrainPoint* centre = allocGridPoint(cx, cy);
      subdivideEdge(e[0], Point2I(cx, y + 2 * half), chunkEdges);
      subdivideEdge(e[1], Point2I(x + 2 * half, cy), chunkEdges);
      subdivideEdge(e[2], Point2I(cx, y), chunkEdges);
      subdivideEdge(e[3], Point2I(x, cy), chunkEdges);
      TerrainEdgeBase* inner[4];
      for (U32 i = 0; i < 4; i++)
         inner[i] = chunkEdges ? static_cast<TerrainEdgeBase*>(frameAlloc<ChunkEdge>())
                               : static_cast<TerrainEdgeBase*>(frameAlloc<TerrainEdge>());
      // subdivideEdge reports failure only through outOfMemory, so this check has to precede the
      // first use of a mid or child.
      if (f.outOfMemory || !centre)
         break;
      // The inner edges keep the common direction: top and bottom halves run downward, left and
      // right halves toward higher x. Emission finds chunk corners and border vertices by p1 and
      // p2, so a reversed edge would twist the mesh.
      inner[0]->p1 = e[0]->mid;
      inner[0]->p2 = centre;
      inner[1]->p1 = centre;
      inner[1]->p2 = e[1]->mid;
      inner[2]->p1 = centre;
      inner[2]->p2 = e[2]->mid;
      inner[3]->p1 = e[3]->mid;
      inner[3]->p2 = centre;

      auto push = [&](S32 px, S32 py, TerrainEdgeBase* t, TerrainEdgeBase* r, TerrainEdgeBase* b, TerrainEdgeBase* l)
      {
         TerrainSquareEntry& child = stack[depth++];
         child.clipMask = mask;
         child.lightMask = lightMask;
         child.pos = Point2I(px, py);
         child.level = entry.level - 1;
         child.textureAssigned = assigned;
         child.edges[0] = t;
         child.edges[1] = r;
         child.edges[2] = b;
         child.edges[3] = l;
      };
      // Pushed in reverse so that they are visited lower-left, lower-right, upper-left, upper-right.
      push(cx, cy, e[0]->child2, e[1]->child1, inner[1], inner[0]);
      push(x, cy, e[0]->child1, inner[0], inner[3], e[3]->child1);
      push(cx, y, inner[1], e[1]->child2, e[2]->child2, inner[2]);
      push(x, y, inner[3], inner[2], e[2]->child1, e[3]->child2);
   }
}

void TerrainRender::chooseLevel(const U16 midpointError[3], F32 d, S32& level, F32& morph)
{
   // Starts from the finest level, which stands if the camera is closer than 1 unit or no coarser
   // level is acceptable.
   level = -1;
   morph = 0.0f;
   if (d < 1.0f)
      return;
   const F32 e = 1.0f / smFrame.screenErrorFactor;
   F32 w = 1000000.0f;
   for (S32 n = 2; n >= 0; n--)
   {
      // b is the distance from which level n's error is tolerable. With a factor of 0.005, errors
      // 16, 32 and 64 for levels 0 to 2 give 100, 200 and 400. At d = 350 the chunk is level 1
      // with morph (350 - 300) / 100 = 0.5, halfway to level 2.
      const F32 b = std::min(F32(midpointError[n]) / 32.0f * e, w);
      // A flat chunk has error 0, so b is 0 and it takes the coarsest level here, before the
      // division by b below.
      if (d >= b)
      {
         level = n;
         return;
      }
      if (d > 0.75f * b)
      {
         level = n - 1;
         morph = (d - 0.75f * b) / (0.25f * b);
         return;
      }
      // A finer level's limit is capped where the morph toward the coarser one begins, so a chunk
      // finishes one morph before it starts the next, even if the finer level has the larger
      // error.
      w = 0.75f * b;
   }
}

void TerrainRender::buildChunk(const TerrainSquareEntry& entry, F32 distance, U32 lightMask, bool farClip, bool detail,
                               bool bump)
{
   Frame& f = smFrame;
   TextureSquare* square = f.currentSquare;
   if (!square)
      return;
   TerrainChunk* chunk = frameAlloc<TerrainChunk>();
   if (!chunk)
      return;
   // There are 64 records to a row, one per 4 x 4 squares: position (12, 8) reads record 2 * 64 +
   // 3 = 131.
   const ChunkRecord& record = f.block->getFile()->chunkRecords[(entry.pos.y >> 2) * 64 + (entry.pos.x >> 2)];
   // Counted in squares across tiles. If the first tile is -1, the second has offsets 256 and
   // -256, which cancel. Emission derives vertex positions from this, as the tile offsets in
   // smFrame have moved on by then.
   chunk->globalX = f.tileSquareOffset.x + f.firstTileOffset.x + entry.pos.x;
   chunk->globalY = f.tileSquareOffset.y + f.firstTileOffset.y + entry.pos.y;
   chunk->x = entry.pos.x;
   chunk->y = entry.pos.y;
   chunk->lightMask = lightMask;
   chunk->next = square->chunks;
   square->chunks = chunk;
   chunk->textureSquare = square;

   for (U32 i = 0; i < 4; i++)
      chunk->edges[i] = static_cast<ChunkEdge*>(entry.edges[i]);
   // The chunk lies below its top edge and right of its left edge, hence B there and A on the
   // other two. A side left null has no visible chunk, and computeEdgeVertices then uses the
   // remaining one alone.
   chunk->edges[TerrainChunk::Top]->chunkB = chunk;
   chunk->edges[TerrainChunk::Left]->chunkB = chunk;
   chunk->edges[TerrainChunk::Right]->chunkA = chunk;
   chunk->edges[TerrainChunk::Bottom]->chunkA = chunk;

   const bool homeTile = f.tileWorldOffset.x == 0.0f && f.tileWorldOffset.y == 0.0f;
   chunk->emptyMask = record.emptyMask && homeTile ? record.emptyMask : 0;
   chunk->farClip = farClip;
   chunk->detail = detail;
   chunk->bump = bump;
   chooseLevel(record.midpointError, distance, chunk->level, chunk->morph);
}
