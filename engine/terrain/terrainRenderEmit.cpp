// Chunk geometry: the vertices and fans of one chunk at its level, with the border vertices its
// neighbours agree on, holes, fans clipped at the far distance and the triangles dynamic lights
// touch.
//
// Index list record (16-bit words):
//   type     GL_TRIANGLES (4) or GL_TRIANGLE_FAN (6)
//   count n
//   n vertex indices; a fan starts with its centre and repeats its first rim vertex last
#include <algorithm>
#include <cmath>

#include "core/frameAllocator.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainLights.h"
#include "terrain/terrainRender.h"

namespace
{
   TerrainVertex* gVertices = nullptr;
   U16* gIndices = nullptr;
   U32 gVertexCount = 0;
   U32 gIndexLength = 0;
   U32 gStamp = 0;
   LightTriangle* gLightTriangles = nullptr;

   /// A fan has at most 18 indices; clipping adds at most two vertices per rim edge, and a fan
   /// rewritten as triangles at most two triangles per rim edge.
   constexpr U32 ClipScratch = 128;

   const TerrainFile& file()
   {
      return *TerrainRender::smFrame.block->getFile();
   }

   F32 trueHeight(S32 x, S32 y)
   {
      return F32(file().height(U32(x), U32(y))) / 32.0f;
   }

   void setEmitDistanceAndFog(TerrainVertex& v)
   {
      const TerrainRender::View& view = TerrainRender::smFrame.view;
      const F32 d = (Point3F(v.x, v.y, v.z) - view.camera).len();
      v.v = d;
      v.fogS = (view.fogVisible - d) * view.fogInvVisible;
      v.fogT = (v.z - view.fogBase) * view.fogInvRange;
   }

   /// Halfway between two vertices: position, distance and fog coordinates averaged.
   TerrainVertex straightMid(const TerrainVertex& a, const TerrainVertex& b)
   {
      TerrainVertex m = {};
      m.x = (a.x + b.x) * 0.5f;
      m.y = (a.y + b.y) * 0.5f;
      m.z = (a.z + b.z) * 0.5f;
      m.fogS = (a.fogS + b.fogS) * 0.5f;
      m.fogT = (a.fogT + b.fogT) * 0.5f;
      m.v = (Point3F(m.x, m.y, m.z) - TerrainRender::smFrame.view.camera).len();
      return m;
   }

   /// A vertex at its true height moved by `morph` toward the straight line between a and b.
   TerrainVertex morphed(F32 x, F32 y, F32 z, F32 morph, const TerrainVertex& a, const TerrainVertex& b)
   {
      TerrainVertex v = {};
      v.x = x;
      v.y = y;
      v.z = z + morph * ((a.z + b.z) * 0.5f - z);
      setEmitDistanceAndFog(v);
      if (morph != 0.0f)
      {
         v.fogS += morph * ((a.fogS + b.fogS) * 0.5f - v.fogS);
         v.fogT += morph * ((a.fogT + b.fogT) * 0.5f - v.fogT);
      }
      return v;
   }

   U16 appendVertex(const TerrainVertex& v)
   {
      gVertices[gVertexCount] = v;
      return U16(gVertexCount++);
   }

   U16 pointIndex(TerrainPoint* p)
   {
      if (p->stamp != gStamp)
      {
         p->stamp = gStamp;
         p->index = appendVertex(p->vertex);
      }
      return U16(p->index);
   }

   /// A grid vertex of the chunk (offsets 0..4 from its corner) at height z.
   TerrainVertex gridVertex(const TerrainChunk* chunk, S32 i, S32 j, F32 z)
   {
      // The global position holds the chunk's tile: emission runs after the walk of every tile.
      const S32 size = TerrainRender::smFrame.squareSize;
      TerrainVertex v = {};
      // A far tile's square times the square size passes an S32.
      v.x = F32(S64(chunk->globalX + i) * size);
      v.y = F32(S64(chunk->globalY + j) * size);
      v.z = z;
      setEmitDistanceAndFog(v);
      return v;
   }

   /// The crossing of the far distance on the segment from a to b, appended to the batch.
   U16 crossing(U16 a, U16 b)
   {
      const TerrainVertex& va = gVertices[a];
      const TerrainVertex& vb = gVertices[b];
      const F32 far = TerrainRender::smFrame.view.farDistance;
      const F32 span = vb.v - va.v;
      const F32 t = span != 0.0f ? (far - va.v) / span : 0.0f;
      TerrainVertex c = va;
      c.x += (vb.x - va.x) * t;
      c.y += (vb.y - va.y) * t;
      c.z += (vb.z - va.z) * t;
      c.fogS += (vb.fogS - va.fogS) * t;
      c.fogT += (vb.fogT - va.fogT) * t;
      c.v = far;
      return appendVertex(c);
   }

   void writeRecord(U16 type, const U16* indices, U32 count)
   {
      gIndices[gIndexLength++] = type;
      gIndices[gIndexLength++] = U16(count);
      for (U32 i = 0; i < count; i++)
         gIndices[gIndexLength++] = indices[i];
   }

   void writeFan(const TerrainChunk* chunk, const U16* indices, U32 count)
   {
      const U32 record = gIndexLength;
      writeRecord(TerrainRender::TriangleFan, indices, count);
      if (chunk->farClip)
         TerrainRender::clipFanToFar(record);
   }

   /// The border vertex indices of an edge from p1 to p2.
   U32 borderIndices(const ChunkEdge* edge, U16* out)
   {
      for (S32 i = 0; i < edge->state; i++)
         out[i] = U16(edge->firstIndex + U32(i));
      return U32(edge->state);
   }
}

void TerrainRender::beginBatch(TerrainVertex* vertices, U16* indices, U32 stamp)
{
   gVertices = vertices;
   gIndices = indices;
   gVertexCount = 0;
   gIndexLength = 0;
   gStamp = stamp;
}

void TerrainRender::clearLightTriangles()
{
   gLightTriangles = nullptr;
}

U32 TerrainRender::getVertexCount()
{
   return gVertexCount;
}

U32 TerrainRender::getIndexLength()
{
   return gIndexLength;
}

LightTriangle* TerrainRender::getLightTriangles()
{
   return gLightTriangles;
}

void TerrainRender::computeEdgeVertices(ChunkEdge* edge, S32 startX, S32 startY, S32 stepX, S32 stepY)
{
   const TerrainChunk* a = edge->chunkA;
   const TerrainChunk* b = edge->chunkB;
   S32 f, g;
   F32 h;
   if (!a || !b)
   {
      const TerrainChunk* one = a ? a : b;
      f = g = one->level;
      h = one->morph;
   }
   else
   {
      f = std::min(a->level, b->level);
      g = std::max(a->level, b->level);
      if (a->level == b->level)
         h = std::max(a->morph, b->morph);
      else
         h = a->level > b->level ? a->morph : b->morph;
   }
   if (f == 2)
   {
      edge->state = 0;
      return;
   }
   const TerrainVertex& p1 = edge->p1->vertex;
   const TerrainVertex& p2 = edge->p2->vertex;
   TerrainVertex& mid = edge->points[1];
   if (g == 2)
      mid = straightMid(p1, p2);
   else
      mid = morphed((p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f, trueHeight(startX + 2 * stepX, startY + 2 * stepY),
                    g == 1 ? h : 0.0f, p1, p2);
   if (f >= 0)
   {
      edge->state = 1;
      return;
   }
   edge->state = 3;
   if (g != -1)
   {
      edge->points[0] = straightMid(p1, mid);
      edge->points[2] = straightMid(mid, p2);
      return;
   }
   edge->points[0] =
      morphed((p1.x + mid.x) * 0.5f, (p1.y + mid.y) * 0.5f, trueHeight(startX + stepX, startY + stepY), h, p1, mid);
   edge->points[2] = morphed((mid.x + p2.x) * 0.5f, (mid.y + p2.y) * 0.5f,
                             trueHeight(startX + 3 * stepX, startY + 3 * stepY), h, mid, p2);
}

void TerrainRender::emitChunk(TerrainChunk* chunk)
{
   const U32 firstRecord = gIndexLength;
   const S32 x = chunk->x, y = chunk->y;
   // Start and step of each edge's p1 toward its p2: top, right, bottom, left.
   const S32 starts[4][4] = { { x, y + 4, 1, 0 }, { x + 4, y + 4, 0, -1 }, { x, y, 1, 0 }, { x, y + 4, 0, -1 } };
   for (U32 i = 0; i < 4; i++)
   {
      ChunkEdge* edge = chunk->edges[i];
      if (edge->stamp == gStamp)
         continue;
      if (edge->stamp == 0)
         computeEdgeVertices(edge, starts[i][0], starts[i][1], starts[i][2], starts[i][3]);
      if (edge->state)
      {
         edge->firstIndex = gVertexCount;
         // State 1 keeps its midpoint in the middle slot.
         if (edge->state == 1)
            appendVertex(edge->points[1]);
         else
            for (U32 k = 0; k < 3; k++)
               appendVertex(edge->points[k]);
      }
      edge->stamp = gStamp;
   }
   ChunkEdge* const* e = chunk->edges;
   const U16 topLeft = pointIndex(e[TerrainChunk::Top]->p1);
   const U16 topRight = pointIndex(e[TerrainChunk::Top]->p2);
   const U16 bottomRight = pointIndex(e[TerrainChunk::Bottom]->p2);
   const U16 bottomLeft = pointIndex(e[TerrainChunk::Bottom]->p1);
   const TerrainVertex centreVertex = gridVertex(chunk, 2, 2, trueHeight(x + 2, y + 2));
   const U16 centre = appendVertex(centreVertex);

   U16 border[4][3];
   U32 borderCount[4];
   for (U32 i = 0; i < 4; i++)
      borderCount[i] = borderIndices(e[i], border[i]);

   if (chunk->level >= 1)
   {
      U16 fan[18];
      U32 n = 0;
      fan[n++] = centre;
      fan[n++] = topLeft;
      for (U32 k = 0; k < borderCount[0]; k++)
         fan[n++] = border[0][k];
      fan[n++] = topRight;
      for (U32 k = 0; k < borderCount[1]; k++)
         fan[n++] = border[1][k];
      fan[n++] = bottomRight;
      for (U32 k = borderCount[2]; k-- > 0;)
         fan[n++] = border[2][k];
      fan[n++] = bottomLeft;
      for (U32 k = borderCount[3]; k-- > 0;)
         fan[n++] = border[3][k];
      fan[n++] = topLeft;
      writeFan(chunk, fan, n);
   }
   else
   {
      // The 5 x 5 grid of the chunk; the levels fill what they use.
      constexpr U16 None = 0xFFFF;
      U16 grid[5][5];
      for (auto& column : grid)
         std::fill(column, column + 5, None);
      grid[0][4] = topLeft;
      grid[4][4] = topRight;
      grid[4][0] = bottomRight;
      grid[0][0] = bottomLeft;
      grid[2][2] = centre;
      // Border vertices by their grid offsets along each edge from p1.
      const S32 along[4][2] = { { 1, 0 }, { 0, -1 }, { 1, 0 }, { 0, -1 } };
      const S32 origin[4][2] = { { 0, 4 }, { 4, 4 }, { 0, 0 }, { 0, 4 } };
      for (U32 i = 0; i < 4; i++)
         for (U32 k = 0; k < borderCount[i]; k++)
         {
            const S32 step = borderCount[i] == 1 ? 2 : S32(k) + 1;
            grid[origin[i][0] + along[i][0] * step][origin[i][1] + along[i][1] * step] = border[i][k];
         }
      // Quadrant centres and their chunk corners: upper-left, upper-right, lower-right, lower-left.
      const S32 quad[4][2] = { { 1, 3 }, { 3, 3 }, { 3, 1 }, { 1, 1 } };
      const U16 corners[4] = { topLeft, topRight, bottomRight, bottomLeft };
      const U32 quadEmpty[4] = { 0x3300, 0xcc00, 0x00cc, 0x0033 };
      for (U32 q = 0; q < 4; q++)
      {
         const F32 h = trueHeight(x + quad[q][0], y + quad[q][1]);
         const F32 m = chunk->level == 0 ? chunk->morph : 0.0f;
         const F32 z = h + m * ((gVertices[corners[q]].z + centreVertex.z) * 0.5f - h);
         grid[quad[q][0]][quad[q][1]] = appendVertex(gridVertex(chunk, quad[q][0], quad[q][1], z));
      }
      if (chunk->level == -1)
      {
         // Inner vertices, each morphing toward its edge midpoint and the centre.
         const S32 inner[4][2] = { { 2, 3 }, { 3, 2 }, { 2, 1 }, { 1, 2 } };
         const S32 mids[4][2] = { { 2, 4 }, { 4, 2 }, { 2, 0 }, { 0, 2 } };
         for (U32 i = 0; i < 4; i++)
         {
            const F32 h = trueHeight(x + inner[i][0], y + inner[i][1]);
            const F32 midZ = gVertices[grid[mids[i][0]][mids[i][1]]].z;
            const F32 z = h + chunk->morph * ((midZ + centreVertex.z) * 0.5f - h);
            grid[inner[i][0]][inner[i][1]] = appendVertex(gridVertex(chunk, inner[i][0], inner[i][1], z));
         }
      }
      // The eight neighbours of a quadrant centre clockwise from the upper-left; each quadrant's
      // rim starts at its chunk corner.
      const S32 ring[8][2] = { { -1, 1 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 } };
      const U32 ringStart[4] = { 0, 2, 4, 6 };
      for (U32 q = 0; q < 4; q++)
      {
         const U32 empty = chunk->emptyMask & quadEmpty[q];
         if (empty == quadEmpty[q])
            continue;
         const S32 qx = quad[q][0], qy = quad[q][1];
         U16 rim[9];
         U32 n = 0;
         if (chunk->level == 0)
         {
            // Corner, the first outer side to its midpoint, the chunk centre, the second outer
            // side from its midpoint back to the corner.
            for (U32 k = 0; k < 8; k++)
            {
               const S32* r = ring[(ringStart[q] + k) & 7];
               const S32 gx = qx + r[0], gy = qy + r[1];
               const bool onBorder = gx == 0 || gx == 4 || gy == 0 || gy == 4;
               if ((onBorder && grid[gx][gy] != None) || (gx == 2 && gy == 2))
                  rim[n++] = grid[gx][gy];
            }
         }
         else
            for (U32 k = 0; k < 8; k++)
            {
               const S32* r = ring[(ringStart[q] + k) & 7];
               rim[n++] = grid[qx + r[0]][qy + r[1]];
            }
         rim[n++] = rim[0];
         const U16 qc = grid[qx][qy];
         if (chunk->level == 0 || !empty)
         {
            U16 fan[11];
            fan[0] = qc;
            for (U32 k = 0; k < n; k++)
               fan[k + 1] = rim[k];
            writeFan(chunk, fan, n + 1);
            continue;
         }
         // Some squares empty: the two triangles at the outer corner of each square left.
         U16 list[24];
         U32 count = 0;
         for (U32 k = 0; k < 8; k += 2)
         {
            const S32* r = ring[(ringStart[q] + k) & 7];
            const S32 column = qx + (r[0] < 0 ? -1 : 0);
            const S32 row = qy + (r[1] < 0 ? -1 : 0);
            if (chunk->emptyMask & (1u << (4 * row + column)))
               continue;
            const U16 before = rim[(k + 7) & 7], corner = rim[k], after = rim[k + 1];
            const U16 tris[6] = { qc, before, corner, qc, corner, after };
            for (U16 index : tris)
               list[count++] = index;
         }
         if (count)
            writeRecord(Triangles, list, count);
      }
   }

   // Light triangles for the dynamic-light pass.
   if (!smDynamicLights || !chunk->lightMask)
      return;
   for (U32 light = 0; light < TerrainLights::MaxLights; light++)
   {
      if (!(chunk->lightMask & (1u << light)))
         continue;
      for (U32 pos = firstRecord; pos < gIndexLength;)
      {
         const U16 type = gIndices[pos];
         const U32 n = gIndices[pos + 1];
         const U16* idx = gIndices + pos + 2;
         auto add = [&](U16 a, U16 b, U16 c)
         {
            LightTriangle* t = static_cast<LightTriangle*>(FrameAllocator::alloc(sizeof(LightTriangle)));
            if (!t)
               return;
            const U16 corners[3] = { a, b, c };
            for (U32 k = 0; k < 3; k++)
               t->corners[k].pos = Point3F(gVertices[corners[k]].x, gVertices[corners[k]].y, gVertices[corners[k]].z);
            t->textureSquare = chunk->textureSquare;
            t->next = gLightTriangles;
            gLightTriangles = t;
            projectLight(t, light);
         };
         if (type == TriangleFan)
            for (U32 k = 1; k + 1 < n; k++)
               add(idx[0], idx[k], idx[k + 1]);
         else
            for (U32 k = 0; k + 2 < n; k += 3)
               add(idx[k], idx[k + 1], idx[k + 2]);
         pos += 2 + n;
      }
   }
}

void TerrainRender::clipFanToFar(U32 recordPos)
{
   const F32 far = smFrame.view.farDistance;
   const U32 n = gIndices[recordPos + 1];
   U16 fan[ClipScratch];
   std::copy(gIndices + recordPos + 2, gIndices + recordPos + 2 + n, fan);
   auto within = [&](U16 i) { return gVertices[i].v <= far; };
   const U16 c = fan[0];
   U16 out[ClipScratch];
   U32 count = 0;
   if (within(c))
   {
      bool allWithin = true;
      for (U32 k = 1; k < n; k++)
         allWithin = allWithin && within(fan[k]);
      if (allWithin)
         return;
      out[count++] = c;
      // The rim without its closing repeat.
      for (U32 k = 1; k + 1 < n; k++)
      {
         const U16 p = fan[k], q = fan[k + 1];
         out[count++] = within(p) ? p : crossing(c, p);
         if (within(p) != within(q))
            out[count++] = crossing(p, q);
      }
      out[count++] = out[1];
      gIndexLength = recordPos;
      writeRecord(TriangleFan, out, count);
      return;
   }
   for (U32 k = 2; k < n; k++)
   {
      const U16 p = fan[k - 1], q = fan[k];
      const bool pin = within(p), qin = within(q);
      if (!pin && !qin)
         continue;
      if (pin && !qin)
      {
         const U16 r = crossing(p, q), sp = crossing(c, p);
         const U16 t[3] = { p, r, sp };
         std::copy(t, t + 3, out + count);
         count += 3;
      }
      else if (!pin && qin)
      {
         const U16 sq = crossing(c, q), r = crossing(p, q);
         const U16 t[3] = { q, sq, r };
         std::copy(t, t + 3, out + count);
         count += 3;
      }
      else
      {
         const U16 sq = crossing(c, q), sp = crossing(c, p);
         const U16 t[6] = { sq, sp, p, q, sq, p };
         std::copy(t, t + 6, out + count);
         count += 6;
      }
   }
   gIndexLength = recordPos;
   if (count)
      writeRecord(Triangles, out, count);
}

void TerrainRender::projectLight(LightTriangle* triangle, U32 light)
{
   const TerrainLightInfo& info = TerrainLights::getLights()[light];
   triangle->lit = false;
   const Point3F& a = triangle->corners[0].pos;
   const Point3F& b = triangle->corners[1].pos;
   const Point3F& c = triangle->corners[2].pos;
   Point3F n = mCross(c - b, a - b);
   if (n.lenSquared() < 0.0000001f)
      return;
   n.normalize();
   const F32 t = mDot(info.pos - b, n);
   const F32 radius = info.radius;
   if (std::fabs(t) >= radius)
      return;
   const F32 r = std::sqrt(radius * radius - t * t);
   const Point3F p = info.pos - n * t;
   Point3F axisA(-n.z, 0.0f, n.x);
   Point3F axisB = mCross(axisA, n);
   // A vertical face has a degenerate first axis; any axis in its plane serves.
   if (axisA.lenSquared() < 1e-12f)
   {
      axisA = Point3F(0.0f, 1.0f, 0.0f);
      axisB = mCross(axisA, n);
   }
   axisA.normalize();
   axisB.normalize();
   triangle->colour[0] = info.colour[0];
   triangle->colour[1] = info.colour[1];
   triangle->colour[2] = info.colour[2];
   triangle->colour[3] = (radius - std::fabs(t)) / radius;
   for (auto& corner : triangle->corners)
   {
      corner.u = (mDot(corner.pos - p, axisA) / r + 1.0f) * 0.5f;
      corner.v = (mDot(corner.pos - p, axisB) / r + 1.0f) * 0.5f;
   }
   triangle->lit = true;
}
