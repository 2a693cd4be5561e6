// The terrain renderer without GL: the walk's culling, level of detail and texture squares, and
// the chunk geometry's border vertices, morph, holes, far clipping and light triangles.
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "terrain/terrainLights.h"
#include "terrain/terrainRender.h"
#include "terrainTestSupport.h"

namespace
{
   constexpr F32 WorldToScreen = 320.0f; // a 90-degree view 640 pixels wide
   constexpr U32 LargeFrame = 64 * 1024 * 1024;

   F32 mound(U32 x, U32 y)
   {
      const F32 dx = F32(x) - 128.0f, dy = F32(y) - 128.0f;
      return 40.0f + 30.0f * std::cos(dx * 0.05f) * std::cos(dy * 0.07f) + 0.02f * F32((x * 7 + y * 13) % 11);
   }

   class TerrainRenderTest : public TerrainTest
   {
   protected:
      void SetUp() override
      {
         TerrainTest::SetUp();
         // Views over several tiles without culling take more than the game's 3 MB.
         if (FrameAllocator::isInitialized() && FrameAllocator::getHighWaterMark() < LargeFrame)
            FrameAllocator::destroy();
         if (!FrameAllocator::isInitialized())
            FrameAllocator::init(LargeFrame);
         mMark = FrameAllocator::getWaterMark();
         TerrainRender::init();
         TerrainLights::setLights(nullptr, 0);
      }
      void TearDown() override
      {
         TerrainRender::flushCache();
         FrameAllocator::setWaterMark(mMark);
         TerrainRender::init();
         TerrainTest::TearDown();
      }

      TestTerrainBlock* block(const std::function<F32(U32, U32)>& height, bool tile = false)
      {
         // Each block its own file: the resource manager keeps what it loaded under a name.
         const std::string name = "t/r" + std::to_string(mFiles++) + ".ter";
         saveTerrain(name.c_str(), height);
         return addBlock(name.c_str(), false, 0, tile);
      }

      static TerrainRender::View view(const Point3F& camera, F32 far = 100000.0f)
      {
         TerrainRender::View v;
         v.camera = camera;
         v.farDistance = far;
         v.planeCount = 0;
         v.worldToScreen = WorldToScreen;
         return v;
      }

      /// Every chunk of the frame with its texture square.
      static std::vector<TerrainChunk*> chunks()
      {
         std::vector<TerrainChunk*> out;
         for (TextureSquare* s = TerrainRender::getFrameSquares(); s && s->next; s = s->next)
            for (TextureSquare* c = s; c; c = c->chain)
               for (TerrainChunk* chunk = c->chunks; chunk; chunk = chunk->next)
                  out.push_back(chunk);
         return out;
      }

      static TerrainChunk* chunkAt(S32 gx, S32 gy)
      {
         for (TerrainChunk* c : chunks())
            if (c->globalX == gx && c->globalY == gy)
               return c;
         return nullptr;
      }

      U32 mMark = 0;
      U32 mFiles = 0;
   };

   std::map<S32, S32> levelsOf(const std::vector<TerrainChunk*>& list)
   {
      std::map<S32, S32> count;
      for (const TerrainChunk* c : list)
         count[c->level]++;
      return count;
   }
}

//------------------------------------------------------------------------------
// Traversal and level of detail

TEST_F(TerrainRenderTest, ACameraInsideASquareGetsTheFinestTextureSquaresAndLevel)
{
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   const F32 h = mound(64, 64);
   TerrainRender::buildFrame(b, view(Point3F(64 * 8 + 3, 64 * 8 + 3, h + 0.5f)));
   const std::vector<TerrainChunk*> all = chunks();
   EXPECT_EQ(all.size(), 4096u); // no culling: every chunk of the block
   TerrainChunk* under = chunkAt(64, 64);
   ASSERT_NE(under, nullptr);
   EXPECT_EQ(under->level, -1);
   EXPECT_EQ(under->morph, 0.0f);
   ASSERT_NE(under->textureSquare, nullptr);
   EXPECT_EQ(under->textureSquare->level, 2);
   // Far chunks share big texture squares; every chunk has one.
   for (const TerrainChunk* c : all)
      ASSERT_NE(c->textureSquare, nullptr);
   EXPECT_GT(chunkAt(252, 252)->textureSquare->level, 2);

   // A negative texture detail is taken as 0: the chunk under the camera still has a square.
   TerrainRender::flushCache();
   TerrainRender::smTexDetail = -5;
   TerrainRender::buildFrame(b, view(Point3F(64 * 8 + 3, 64 * 8 + 3, h + 0.5f)));
   ASSERT_NE(chunkAt(64, 64), nullptr);
   EXPECT_EQ(chunkAt(64, 64)->textureSquare->level, 2);
}

// A view of almost no angle (a server's far FOV limits) has an endless screen scale: no square is
// few pixels wide, so each chunk's texture square is one of the finest levels, always assigned.
TEST_F(TerrainRenderTest, AnEndlessScreenScaleGivesTheFinestTextureSquares)
{
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   TerrainRender::View v = view(Point3F(1000, 1000, 200));
   v.worldToScreen = std::numeric_limits<F32>::infinity();
   TerrainRender::buildFrame(b, v);
   const std::vector<TerrainChunk*> all = chunks();
   EXPECT_EQ(all.size(), 4096u); // no culling: every chunk of the block
   for (const TerrainChunk* c : all)
   {
      ASSERT_NE(c->textureSquare, nullptr);
      EXPECT_EQ(c->textureSquare->level, TerrainRender::smTexDetail + 2);
   }
}

TEST_F(TerrainRenderTest, LevelsFollowTheMidpointErrorsAndTheScreenError)
{
   // Flat: every midpoint error is 0, so every chunk at distance 1 or more is at level 2.
   TestTerrainBlock* flat = block([](U32, U32) { return 10.0f; });
   ASSERT_NE(flat, nullptr);
   TerrainRender::buildFrame(flat, view(Point3F(1000, 1000, 30)));
   const std::map<S32, S32> flatLevels = levelsOf(chunks());
   EXPECT_EQ(flatLevels.size(), 1u);
   EXPECT_EQ(flatLevels.begin()->first, 2);

   // With a screen error below 0.001 a chunk takes the coarsest level whose error is 0.
   TerrainRender::flushCache();
   TestTerrainBlock* bumpy = block(mound);
   ASSERT_NE(bumpy, nullptr);
   TerrainRender::smScreenError = 0.0005f;
   TerrainRender::buildFrame(bumpy, view(Point3F(-500, -500, 200)));
   const TerrainFile& file = *bumpy->getFile();
   for (const TerrainChunk* c : chunks())
   {
      const ChunkRecord& r = file.chunkRecords[(c->y >> 2) * 64 + (c->x >> 2)];
      const S32 expected = r.midpointError[2] == 0 ? 2 : r.midpointError[1] == 0 ? 1 : r.midpointError[0] == 0 ? 0 : -1;
      ASSERT_EQ(c->level, expected) << c->x << "," << c->y;
   }

   // The default screen error: near chunks fine, far ones coarse, and a morph within 0..1.
   TerrainRender::flushCache();
   TerrainRender::smScreenError = 4.0f;
   TerrainRender::buildFrame(bumpy, view(Point3F(1024, 1024, mound(128, 128) - 0.01f)));
   std::map<S32, S32> levels = levelsOf(chunks());
   EXPECT_GT(levels.at(-1), 0);
   EXPECT_GT(levels.at(2), 0);
   for (const TerrainChunk* c : chunks())
      ASSERT_TRUE(c->morph >= 0.0f && c->morph <= 1.0f);
}

TEST_F(TerrainRenderTest, ChooseLevelMorphsWithinTheLastQuarterBeforeEachStep)
{
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   TerrainRender::buildFrame(b, view(Point3F(0, 0, 0))); // sets k = 4 / 320
   const U16 errors[3] = { 32, 64, 128 };                // 1, 2 and 4 units: steps at 80, 160 and 320
   struct Case
   {
      F32 d;
      S32 level;
      F32 morph;
   } cases[] = { { 0.5f, -1, 0.0f },  { 50.0f, -1, 0.0f }, { 70.0f, -1, 0.5f }, { 100.0f, 0, 0.0f },
                 { 140.0f, 0, 0.5f }, { 200.0f, 1, 0.0f }, { 280.0f, 1, 0.5f }, { 320.0f, 2, 0.0f } };
   for (const Case& c : cases)
   {
      S32 level;
      F32 morph;
      TerrainRender::chooseLevel(errors, c.d, level, morph);
      EXPECT_EQ(level, c.level) << c.d;
      EXPECT_NEAR(morph, c.morph, 1e-5f) << c.d;
   }
}

TEST_F(TerrainRenderTest, BumpDistanceDividesByTwoToTheZeroBumpScaleForAnyScale)
{
   // bump distance = W * squareSize / 2^zeroBumpScale - squareSize / 2, in floats.
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   const struct
   {
      const char* scale;
      F32 distance;
   } cases[] = { { "8", WorldToScreen * 8.0f / 256.0f - 4.0f },
                 { "-2", WorldToScreen * 8.0f * 4.0f - 4.0f },
                 { "31", WorldToScreen * 8.0f / 2147483648.0f - 4.0f },
                 { "40", WorldToScreen * 8.0f / 1099511627776.0f - 4.0f } };
   for (const auto& c : cases)
   {
      b->setDataField(gStringTable->insert("zeroBumpScale"), nullptr, c.scale);
      TerrainRender::buildFrame(b, view(Point3F(0, 0, 0)));
      EXPECT_FLOAT_EQ(TerrainRender::smFrame.bumpDistance, c.distance) << c.scale;
   }
}

TEST_F(TerrainRenderTest, TilesRepeatTheBlockWithHolesOnlyInTheHomeTile)
{
   TestTerrainBlock* b = block([](U32, U32) { return 5.0f; }, true);
   ASSERT_NE(b, nullptr);
   // An 8 x 8 hole (a whole level-3 square) and one empty square in another chunk.
   Vector<S32> runs;
   for (S32 row = 64; row < 72; row++)
      runs.push_back((row * 256 + 64) | 8 << 16);
   runs.push_back((100 * 256 + 100) | 1 << 16);
   b->setEmptySquareRuns(runs);
   ASSERT_TRUE(b->unpackEmpties());

   // Every copy of the hole lies 2048 units from the next, so the far distance reaches several.
   TerrainRender::buildFrame(b, view(Point3F(800, 800, 20), 2100.0f));
   std::map<std::pair<S32, S32>, S32> holeChunks; // tile -> chunks over the hole
   std::map<std::pair<S32, S32>, U32> partial;    // tile -> empty mask of chunk (100, 100)
   for (const TerrainChunk* c : chunks())
   {
      const std::pair<S32, S32> tile(S32(std::floor(c->globalX / 256.0)), S32(std::floor(c->globalY / 256.0)));
      if (c->x >= 64 && c->x < 72 && c->y >= 64 && c->y < 72)
         holeChunks[tile]++;
      if (c->x == 100 && c->y == 100)
         partial[tile] = c->emptyMask;
   }
   EXPECT_EQ(holeChunks.count({ 0, 0 }), 0u);
   EXPECT_EQ((holeChunks[{ 1, 0 }]), 4);
   EXPECT_EQ((holeChunks[{ 0, 1 }]), 4);
   EXPECT_EQ((partial[{ 0, 0 }]), 1u);
   ASSERT_EQ(partial.count({ 1, 0 }), 1u);
   EXPECT_EQ((partial[{ 1, 0 }]), 0u);

   // Neighbouring tiles share their border edges: a chunk on the tile border and the chunk
   // across it hold the same edge.
   TerrainChunk* inside = nullptr;
   TerrainChunk* across = nullptr;
   for (TerrainChunk* c : chunks())
   {
      if (c->globalX == 252 && c->globalY == 100)
         inside = c;
      if (c->globalX == 256 && c->globalY == 100)
         across = c;
   }
   ASSERT_TRUE(inside && across);
   EXPECT_EQ(inside->edges[TerrainChunk::Right], across->edges[TerrainChunk::Left]);

   // Every vertex a chunk emits lies on its own square, in its own tile.
   static TerrainVertex vertices[TerrainRender::MaxBatchVertices];
   static U16 indices[TerrainRender::MaxBatchIndices];
   U32 stamp = 0;
   for (TerrainChunk* c : chunks())
   {
      if (c->globalX < 256 || c->globalX >= 320 || c->globalY >= 64)
         continue;
      TerrainRender::beginBatch(vertices, indices, ++stamp);
      TerrainRender::emitChunk(c);
      for (U32 i = 0; i < TerrainRender::getVertexCount(); i++)
      {
         ASSERT_GE(vertices[i].x, F32(c->globalX * 8));
         ASSERT_LE(vertices[i].x, F32((c->globalX + 4) * 8));
         ASSERT_GE(vertices[i].y, F32(c->globalY * 8));
         ASSERT_LE(vertices[i].y, F32((c->globalY + 4) * 8));
      }
   }
   EXPECT_GT(stamp, 10u);
}

TEST_F(TerrainRenderTest, FarSquaresAreDroppedAndCrossingOnesMarkedForClipping)
{
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   const Point3F camera(1024, 1024, 80);
   const F32 far = 300.0f;
   TerrainRender::buildFrame(b, view(camera, far));
   const std::vector<TerrainChunk*> all = chunks();
   ASSERT_GT(all.size(), 100u);
   ASSERT_LT(all.size(), 4096u);
   U32 clipped = 0;
   const TerrainFile& file = *b->getFile();
   for (const TerrainChunk* c : all)
   {
      // Every point of an unmarked chunk lies within the far distance.
      F32 nearest = 1e9f, farthest = 0.0f;
      for (S32 j = 0; j <= 4; j++)
         for (S32 i = 0; i <= 4; i++)
         {
            const Point3F p(F32((c->x + i) * 8), F32((c->y + j) * 8), file.height(c->x + i, c->y + j) / 32.0f);
            const F32 d = (p - camera).len();
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
         }
      ASSERT_LT(nearest, far + 1.0f);
      if (c->farClip)
         clipped++;
      else
         ASSERT_LE(farthest, far);
   }
   EXPECT_GT(clipped, 0u);
}

TEST_F(TerrainRenderTest, PlanesCullAndFlippedPlanesCullEverything)
{
   TestTerrainBlock* b = block(mound);
   ASSERT_NE(b, nullptr);
   // A camera at the block's centre looking along +y with a 90-degree view.
   const F64 frustum[6] = { -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0 };
   MatrixF cameraToBlock(true);
   cameraToBlock.setPosition(Point3F(1024, 1024, 100));
   TerrainRender::View v = view(Point3F(1024, 1024, 100));
   TerrainRender::buildClipPlanes(v, frustum, cameraToBlock, false);
   EXPECT_EQ(v.planeCount, 4u);
   TerrainRender::buildFrame(b, v);
   const std::vector<TerrainChunk*> seen = chunks();
   ASSERT_GT(seen.size(), 100u);
   ASSERT_LT(seen.size(), 4096u / 2);
   for (const TerrainChunk* c : seen)
      ASSERT_GE(c->y * 8 + 32 + 8, 1024) << "behind the camera";

   TerrainRender::flushCache();
   TerrainRender::View flipped = view(Point3F(1024, 1024, 100));
   TerrainRender::buildClipPlanes(flipped, frustum, cameraToBlock, true);
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(flipped.planes[i].x, -v.planes[i].x);
   // Negated, the planes hold the mirrored cone behind the camera.
   TerrainRender::buildFrame(b, flipped);
   ASSERT_GT(chunks().size(), 100u);
   for (const TerrainChunk* c : chunks())
      ASSERT_LE(c->y * 8 - 8, 1024) << "in front of the camera";
}

//------------------------------------------------------------------------------
// Chunk geometry

namespace
{
   class ChunkEmissionTest : public TerrainRenderTest
   {
   protected:
      void SetUp() override
      {
         TerrainRenderTest::SetUp();
         mBlock = block(mound);
         ASSERT_NE(mBlock, nullptr);
         TerrainRender::buildFrame(mBlock, view(Point3F(-3000, -3000, 500)));
         std::fill(std::begin(mIndices), std::end(mIndices), 0);
         TerrainRender::beginBatch(mVertices, mIndices, 1);
         TerrainRender::clearLightTriangles();
      }

      TerrainChunk* chunk(S32 x, S32 y, S32 level, F32 morph, U32 emptyMask = 0)
      {
         TerrainChunk* c = chunkAt(x, y);
         EXPECT_NE(c, nullptr);
         c->level = level;
         c->morph = morph;
         c->emptyMask = emptyMask;
         c->farClip = false;
         c->lightMask = 0;
         return c;
      }

      /// The records written since `from`: type and indices.
      std::vector<std::pair<U16, std::vector<U16>>> records(U32 from = 0) const
      {
         std::vector<std::pair<U16, std::vector<U16>>> out;
         for (U32 pos = from; pos < TerrainRender::getIndexLength();)
         {
            const U16 n = mIndices[pos + 1];
            out.push_back({ mIndices[pos], std::vector<U16>(mIndices + pos + 2, mIndices + pos + 2 + n) });
            pos += 2u + n;
         }
         return out;
      }

      static bool uses(const std::vector<std::pair<U16, std::vector<U16>>>& recs, U16 index)
      {
         for (const auto& r : recs)
            if (std::find(r.second.begin(), r.second.end(), index) != r.second.end())
               return true;
         return false;
      }

      F32 height(S32 x, S32 y) const { return mBlock->getFile()->height(x, y) / 32.0f; }

      TestTerrainBlock* mBlock = nullptr;
      TerrainVertex mVertices[TerrainRender::MaxBatchVertices];
      U16 mIndices[TerrainRender::MaxBatchIndices];
   };
}

TEST_F(ChunkEmissionTest, BorderVerticesOfNeighbouringLevels)
{
   struct Case
   {
      S32 left, right;
      F32 leftMorph, rightMorph;
      S32 state;
      bool quartersStraight;
      F32 midMorph; ///< how far the midpoint moves toward the straight line
   } cases[] = {
      { -1, 1, 0.0f, 0.5f, 3, true, 0.5f }, // the coarser level-1 chunk's morph moves the midpoint
      { -1, 0, 0.0f, 0.7f, 3, true, 0.0f }, // beside level 0 the midpoint keeps its true height
      { 0, 1, 0.3f, 0.25f, 1, true, 0.25f }, { -1, -1, 0.2f, 0.6f, 3, false, 0.0f },
      { 2, 2, 0.0f, 0.0f, 0, true, 0.0f }, // no border vertex
   };
   S32 x = 40;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.left << " beside " << c.right);
      TerrainChunk* a = chunk(x, 80, c.left, c.leftMorph);
      TerrainChunk* b = chunk(x + 4, 80, c.right, c.rightMorph);
      ChunkEdge* edge = a->edges[TerrainChunk::Right];
      ASSERT_EQ(edge, b->edges[TerrainChunk::Left]);
      const U32 before = TerrainRender::getIndexLength();
      TerrainRender::emitChunk(a);
      const auto aRecords = records(before);
      const U32 between = TerrainRender::getIndexLength();
      TerrainRender::emitChunk(b);
      const auto bRecords = records(between);
      EXPECT_EQ(edge->state, c.state);
      // The right edge runs down from (x + 4, 84).
      const TerrainVertex& p1 = edge->p1->vertex;
      const TerrainVertex& p2 = edge->p2->vertex;
      if (c.state >= 1)
      {
         const TerrainVertex& mid = edge->points[1];
         const F32 trueZ = height(x + 4, 82);
         EXPECT_NEAR(mid.z, trueZ + c.midMorph * ((p1.z + p2.z) / 2 - trueZ), 1e-4f);
         const U32 midIndex = edge->firstIndex + (c.state == 3 ? 1 : 0);
         EXPECT_TRUE(uses(aRecords, U16(midIndex)));
         EXPECT_TRUE(uses(bRecords, U16(midIndex)));
      }
      if (c.state == 3)
      {
         const TerrainVertex& q = edge->points[0];
         const TerrainVertex& mid = edge->points[1];
         if (c.quartersStraight)
            EXPECT_NEAR(q.z, (p1.z + mid.z) / 2, 1e-4f);
         else
         {
            const F32 trueZ = height(x + 4, 83);
            const F32 h = std::max(c.leftMorph, c.rightMorph);
            EXPECT_NEAR(q.z, trueZ + h * ((p1.z + mid.z) / 2 - trueZ), 1e-4f);
         }
         for (U32 k = 0; k < 3; k++)
         {
            EXPECT_TRUE(uses(aRecords, U16(edge->firstIndex + k)));
            EXPECT_TRUE(uses(bRecords, U16(edge->firstIndex + k)));
         }
      }
      x += 16;
   }
}

TEST_F(ChunkEmissionTest, MorphOneMatchesTheNextCoarserLevel)
{
   // Level 0 at morph 1: each quadrant centre lies on the spoke of the level-1 fan.
   TerrainChunk* c0 = chunk(20, 20, 0, 1.0f);
   TerrainRender::emitChunk(c0);
   const auto recs = records();
   ASSERT_EQ(recs.size(), 4u);
   const F32 centreZ = height(22, 22);
   const F32 cornerZ = height(20, 24);
   EXPECT_NEAR(mVertices[recs[0].second[0]].z, (cornerZ + centreZ) / 2, 1e-4f);

   // Level -1 at morph 1: the inner vertex above the centre lies on the level-0 rim edge from the
   // top midpoint to the centre.
   TerrainChunk* c1 = chunk(60, 60, -1, 1.0f);
   chunk(60, 64, -1, 0.0f);
   const U32 from = TerrainRender::getIndexLength();
   TerrainRender::emitChunk(c1);
   const auto fine = records(from);
   ASSERT_EQ(fine.size(), 4u);
   const std::vector<U16>& ul = fine[0].second; // centre, (60,64), (61,64), (62,64), (62,63), ...
   ASSERT_EQ(ul.size(), 10u);
   const TerrainVertex& topMid = mVertices[ul[3]];
   const TerrainVertex& inner = mVertices[ul[4]];
   const TerrainVertex& centre = mVertices[ul[5]];
   EXPECT_NEAR(topMid.x, 62 * 8, 1e-3f);
   EXPECT_NEAR(inner.y, 63 * 8, 1e-3f);
   EXPECT_NEAR(inner.z, (topMid.z + centre.z) / 2, 1e-4f);
}

TEST_F(ChunkEmissionTest, HolesByLevel)
{
   struct Case
   {
      S32 level;
      U32 emptyMask;
      std::vector<std::pair<U16, size_t>> shape; ///< type and index count of each record
   } cases[] = {
      { 2, 0x0001, { { TerrainRender::TriangleFan, 6 } } },
      { 1, 0xffff, { { TerrainRender::TriangleFan, 10 } } },
      { 0, 0x0001, { { 6, 6 }, { 6, 6 }, { 6, 6 }, { 6, 6 } } },
      { 0, 0x0033, { { 6, 6 }, { 6, 6 }, { 6, 6 } } },
      { -1, 0x0000, { { 6, 10 }, { 6, 10 }, { 6, 10 }, { 6, 10 } } },
      { -1, 0x0001, { { 6, 10 }, { 6, 10 }, { 6, 10 }, { 4, 18 } } },
      { -1, 0x0033, { { 6, 10 }, { 6, 10 }, { 6, 10 } } },
   };
   S32 x = 100;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "level " << c.level << " mask " << c.emptyMask);
      // Neighbours at the chunk's own level, so that the border vertices follow it.
      for (S32 dy = -4; dy <= 4; dy += 4)
         for (S32 dx = -4; dx <= 4; dx += 4)
            chunk(x + dx, 100 + dy, c.level, 0.0f);
      TerrainChunk* ch = chunk(x, 100, c.level, 0.0f, c.emptyMask);
      const U32 from = TerrainRender::getIndexLength();
      TerrainRender::emitChunk(ch);
      const auto recs = records(from);
      ASSERT_EQ(recs.size(), c.shape.size());
      for (size_t i = 0; i < recs.size(); i++)
      {
         EXPECT_EQ(recs[i].first, c.shape[i].first);
         EXPECT_EQ(recs[i].second.size(), c.shape[i].second);
      }
      x += 12;
   }
}

TEST_F(ChunkEmissionTest, FansBeyondTheFarDistanceAreDroppedOrCutToTriangles)
{
   // The camera over the chunk's top-left corner: the corner within the far distance, the centre
   // beyond it.
   TerrainChunk* c = chunk(140, 140, 1, 0.0f);
   chunk(140, 144, 1, 0.0f);
   chunk(136, 140, 1, 0.0f);
   chunk(144, 140, 1, 0.0f);
   chunk(140, 136, 1, 0.0f);
   const F32 far = 12.0f;
   TerrainRender::smFrame.view.farDistance = far;
   TerrainRender::smFrame.view.camera = Point3F(140 * 8, 144 * 8, height(140, 144));
   // The distances were stored when the points were made; recompute them for this camera.
   for (U32 i = 0; i < 4; i++)
      for (TerrainPoint* p : { c->edges[i]->p1, c->edges[i]->p2 })
         p->vertex.v = (Point3F(p->vertex.x, p->vertex.y, p->vertex.z) - TerrainRender::smFrame.view.camera).len();
   c->farClip = true;
   TerrainRender::emitChunk(c);
   auto recs = records();
   ASSERT_EQ(recs.size(), 1u);
   EXPECT_EQ(recs[0].first, TerrainRender::Triangles);
   ASSERT_EQ(recs[0].second.size() % 3, 0u);
   ASSERT_GT(recs[0].second.size(), 0u);
   for (U16 i : recs[0].second)
      EXPECT_LE(mVertices[i].v, far + 1e-3f);

   // The whole chunk beyond: nothing is left of it.
   TerrainRender::beginBatch(mVertices, mIndices, 2);
   TerrainRender::smFrame.view.farDistance = 0.5f;
   TerrainRender::smFrame.view.camera = Point3F(-1000, -1000, 0);
   TerrainChunk* gone = chunk(180, 180, 2, 0.0f);
   gone->farClip = true;
   TerrainRender::emitChunk(gone);
   EXPECT_EQ(TerrainRender::getIndexLength(), 0u);

   // Centre within, part of the rim beyond: still a fan, its new rim vertices at the far distance.
   TerrainRender::beginBatch(mVertices, mIndices, 3);
   TerrainChunk* fan = chunk(200, 200, 2, 0.0f);
   TerrainRender::smFrame.view.camera = Point3F(202 * 8, 202 * 8, height(202, 202));
   TerrainRender::smFrame.view.farDistance = 20.0f;
   for (U32 i = 0; i < 4; i++)
      for (TerrainPoint* p : { fan->edges[i]->p1, fan->edges[i]->p2 })
         p->vertex.v = (Point3F(p->vertex.x, p->vertex.y, p->vertex.z) - TerrainRender::smFrame.view.camera).len();
   fan->farClip = true;
   TerrainRender::emitChunk(fan);
   recs = records();
   ASSERT_EQ(recs.size(), 1u);
   EXPECT_EQ(recs[0].first, TerrainRender::TriangleFan);
   EXPECT_EQ(recs[0].second.front(), recs[0].second.front());
   EXPECT_EQ(recs[0].second[1], recs[0].second.back());
   for (U16 i : recs[0].second)
      EXPECT_LE(mVertices[i].v, 20.0f + 1e-3f);
}

TEST_F(ChunkEmissionTest, LightTrianglesAreLitOnlyWhereTheSphereReachesThePlane)
{
   const F32 z = height(82, 82);
   const TerrainLightInfo lights[2] = { { Point3F(82 * 8, 82 * 8, z + 2.0f), 6.0f, { 1.0f, 0.5f, 0.25f } },
                                        { Point3F(82 * 8, 82 * 8, z + 500.0f), 6.0f, { 1.0f, 1.0f, 1.0f } } };
   TerrainLights::setLights(lights, 2);
   TerrainChunk* c = chunk(80, 80, 2, 0.0f);
   c->lightMask = 3;
   TerrainRender::emitChunk(c);
   U32 lit = 0, unlit = 0;
   for (LightTriangle* t = TerrainRender::getLightTriangles(); t; t = t->next)
   {
      EXPECT_EQ(t->textureSquare, c->textureSquare);
      if (!t->lit)
      {
         unlit++;
         continue;
      }
      lit++;
      EXPECT_EQ(t->colour[0], 1.0f);
      EXPECT_GT(t->colour[3], 0.0f);
      EXPECT_LT(t->colour[3], 1.0f);
   }
   EXPECT_EQ(lit, 4u);   // the fan's four triangles under the near light
   EXPECT_EQ(unlit, 4u); // the high light misses every plane
}
