// Terrain collision: convex proxies of squares, triangles for poly lists, and the ray cast that
// walks the grid levels.
#include <algorithm>
#include <cmath>

#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "collision/polytope.h"
#include "core/dataChunker.h"
#include "math/mathUtils.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainCollision.h"

namespace
{
   /// The convex of one square, or of one of its two triangles when the square folds upward.
   class TerrainConvex : public Convex
   {
   public:
      TerrainConvex() { mType = TerrainConvexType; }

      Box3F getBoundingBox(const MatrixF&, const Point3F&) const override { return box; }
      Box3F getBoundingBox() const override { return box; }
      Point3F support(const VectorF& v) const override;
      void getFeatures(const MatrixF& toWorld, const VectorF& n, ConvexFeature* feature) override;
      void getPolyList(AbstractPolyList* list) override;
      /// Its points and normals are set as it is made and never after (an edit lets it go).
      const void* getGeometryKey() const override { return this; }

      TerrainConvex* square = nullptr;
      bool halfA = true;
      U8 split = 0;
      U32 squareId = 0;
      /// Pieces of 2^level squares a side meet a body that spans many squares; 0: one square.
      U8 level = 0;
      U32 material = 0;
      Point3F point[4];
      Point3F normal[2];
      Box3F box;

      struct Face
      {
         U32 normal;
         U32 vertex[3];
      };
      struct Shape
      {
         U32 vertexCount;
         U32 vertex[4]; ///< indices into point
         U32 edgeCount;
         U32 edge[3][2]; ///< into the vertex list
         U32 faceCount;
         Face face[2];
      };
      /// The vertices, edges and faces of this convex by the square's split and its half.
      const Shape& shape() const;
   };

   /// Every terrain convex of every block; what is left goes at exit.
   struct TerrainConvexList : Convex
   {
      ~TerrainConvexList() override { nukeList(); }
   };
   TerrainConvexList gTerrainConvexList;

   constexpr S32 MaxQuerySquares = 2048;
   /// Squares a side of one working-list query takes at most: a hull scaled past a world (a scale
   /// or rotation field of 2e18) would take millions, and every sub-step pairs with each. At 64 such
   /// a body costs some two ticks' time a tick; at 128, half a second.
   constexpr S32 MaxConvexSquares = 64;
   /// A body up to this many squares wide meets the squares themselves. Wider, their cost grows with
   /// its area: a body 16 squares wide takes 0.9 ms a tick of them, one 32 wide 4 ms, one 64 wide
   /// (the whole working list) 19 ms, and a crate scaled 1000 held a server at a third of real time.
   constexpr F64 SingleSquares = 16.0;
   /// A wider body meets pieces of 2^level squares a side, as many levels up as keep it within this
   /// many pieces across.
   constexpr F64 CoarseSquares = 8.0;
   /// Pieces as wide as floats go.
   constexpr U32 MaxPieceLevel = 120;
   /// A ray's tiles below this, times 256, count their squares in 64 bits.
   constexpr F32 MaxRayTile = 0x1p54f;
   /// Past this many tiles a square is narrower than a float's step in t near 1 (2^-24): the walk
   /// can no longer place a hit in one, and a level ray across a world of tiles (to a box held at its
   /// edge) would walk for hours.
   constexpr U64 MaxWalkTiles = U64(1) << 16;
   /// The tiles a ray walks at most while a budget stands; 0: all it crosses.
   U64 gRayTileBudget = 0;

   /// The square range and raw height band of a query box in block space; false when nothing can
   /// be under it.
   struct SquareQuery
   {
      S32 xs, xe, ys, ye;
      U32 zMin, zMax;
   };
}

const TerrainConvex::Shape& TerrainConvex::shape() const
{
   static const Shape shapes[2][3] = {
      {
         // Split clear: A = p0 p1 p3, B = p1 p2 p3.
         { 4, { 0, 1, 2, 3 }, 3, { { 0, 1 }, { 1, 2 }, { 1, 3 } }, 2, { { 0, { 0, 1, 3 } }, { 1, { 1, 2, 3 } } } },
         { 3, { 0, 1, 3 }, 1, { { 0, 1 } }, 1, { { 0, { 0, 1, 2 } } } },
         { 3, { 1, 2, 3 }, 2, { { 0, 1 }, { 2, 0 } }, 1, { { 1, { 0, 1, 2 } } } },
      },
      {
         // Split set: A = p0 p1 p2, B = p0 p2 p3.
         { 4, { 0, 1, 2, 3 }, 3, { { 0, 1 }, { 1, 2 }, { 0, 2 } }, 2, { { 0, { 0, 1, 2 } }, { 1, { 0, 2, 3 } } } },
         { 3, { 0, 1, 2 }, 2, { { 0, 1 }, { 1, 2 } }, 1, { { 0, { 0, 1, 2 } } } },
         { 3, { 0, 2, 3 }, 1, { { 0, 1 } }, 1, { { 1, { 0, 1, 2 } } } },
      },
   };
   return shapes[split ? 1 : 0][!square ? 0 : halfA ? 1 : 2];
}

Point3F TerrainConvex::support(const VectorF& v) const
{
   const Shape& s = shape();
   U32 best = s.vertex[0];
   F32 bestDot = mDot(point[best], v);
   for (U32 i = 1; i < s.vertexCount; i++)
   {
      const F32 d = mDot(point[s.vertex[i]], v);
      if (d > bestDot)
      {
         bestDot = d;
         best = s.vertex[i];
      }
   }
   return point[best];
}

void TerrainConvex::getFeatures(const MatrixF& toWorld, const VectorF&, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   const Shape& s = shape();
   const U32 base = feature->mVertexList.size();
   for (U32 i = 0; i < s.vertexCount; i++)
   {
      Point3F p;
      toWorld.mulP(point[s.vertex[i]], &p);
      feature->mVertexList.push_back(p);
   }
   for (U32 i = 0; i < s.edgeCount; i++)
   {
      ConvexFeature::Edge edge;
      edge.vertex[0] = base + s.edge[i][0];
      edge.vertex[1] = base + s.edge[i][1];
      feature->mEdgeList.push_back(edge);
   }
   for (U32 i = 0; i < s.faceCount; i++)
   {
      ConvexFeature::Face face;
      face.normal = normal[s.face[i].normal];
      for (U32 k = 0; k < 3; k++)
         face.vertex[k] = base + s.face[i].vertex[k];
      feature->mFaceList.push_back(face);
   }
}

void TerrainConvex::getPolyList(AbstractPolyList* list)
{
   list->setObjectTransform(&mObject->getTransform(), mObject->getScale());
   list->setCurrentObject(mObject);
   const Shape& s = shape();
   U32 base = 0;
   for (U32 i = 0; i < s.vertexCount; i++)
   {
      const U32 index = list->addPoint(point[s.vertex[i]]);
      if (i == 0)
         base = index;
   }
   for (U32 i = 0; i < s.faceCount; i++)
   {
      const Face& face = s.face[i];
      list->begin(0, face.normal);
      for (U32 k = 0; k < 3; k++)
         list->vertex(base + face.vertex[k]);
      list->plane(base + face.vertex[0], base + face.vertex[1], base + face.vertex[2]);
      list->end();
   }
}

//------------------------------------------------------------------------------

namespace
{
   /// `clampToBlock`: a terrain that does not tile has squares 0..255 only (the collision tree's
   /// squares are not clamped). `near`: a working-list query, cut to the squares round that point.
   bool prepareQuery(const TerrainBlock& block, const Box3F& worldBox, SquareQuery& q, bool clampToBlock = true,
                     const Point3F* near = nullptr, U32 level = 0)
   {
      // A box with a NaN bound (a script's "nan" centre) covers no square; its index would be undefined.
      for (U32 axis = 0; axis < 3; axis++)
         if (std::isnan(worldBox.min[axis]) || std::isnan(worldBox.max[axis]))
            return false;
      const GridSquare* top = block.findSquare(8, 0, 0);
      if (worldBox.max.z < -0.5f || worldBox.min.z > F32(top->maxHeight) / 32.0f)
         return false;
      const Point3F origin = block.getPosition();
      // Squares of size 0 cover nothing, and their indices would divide by it.
      if (block.getSquareSize() == 0.0f)
         return false;
      const F64 s = std::ldexp(F64(block.getSquareSize()), S32(level));
      const F32 zMin = worldBox.min.z * 32.0f, zMax = worldBox.max.z * 32.0f;
      q.zMin = zMin <= 0.0f ? 0u : U32(std::min(zMin, 65535.0f));
      q.zMax = zMax <= 0.0f ? 0u : U32(std::min(zMax, 65535.0f));
      // Clamped before the conversion: boxes of global objects reach 1e10.
      auto toSquare = [](F64 v) { return S32(std::clamp(v, -1e9, 1e9)); };
      q.xs = toSquare(std::floor((F64(worldBox.min.x) - origin.x) / s));
      q.xe = toSquare(std::ceil((F64(worldBox.max.x) - origin.x) / s));
      q.ys = toSquare(std::floor((F64(worldBox.min.y) - origin.y) / s));
      q.ye = toSquare(std::ceil((F64(worldBox.max.y) - origin.y) / s));
      if (clampToBlock && !block.isTiling())
      {
         q.xs = std::max(q.xs, 0);
         q.ys = std::max(q.ys, 0);
         const S32 end = level >= 8 ? 1 : 256 >> level;
         q.xe = std::min(q.xe, end);
         q.ye = std::min(q.ye, end);
      }
      // A body wider than 64 squares meets only the 64 a side round its position.
      if (near)
      {
         auto nearest = [](S32& start, S32& end, F64 at)
         {
            if (end - start <= MaxConvexSquares)
               return;
            const F64 first = std::isfinite(at) ? std::floor(at) - F64(MaxConvexSquares / 2) : F64(start);
            start = S32(std::clamp(first, F64(start), F64(end - MaxConvexSquares)));
            end = start + MaxConvexSquares;
         };
         nearest(q.xs, q.xe, (F64(near->x) - origin.x) / s);
         nearest(q.ys, q.ye, (F64(near->y) - origin.y) / s);
      }
      // A query over more than eight repeats of the block is no collision query; it is cut there
      // rather than walk billions of squares.
      q.xe = std::min(q.xe, q.xs + MaxQuerySquares);
      q.ye = std::min(q.ye, q.ys + MaxQuerySquares);
      return q.xs < q.xe && q.ys < q.ye;
   }

   /// A hole only at its own position: its repeated copies on a tiled terrain are solid.
   bool squarePasses(const TerrainBlock& block, const SquareQuery& q, S32 x, S32 y, const GridSquare*& square)
   {
      square = block.findSquare(0, U32(x) & 255, U32(y) & 255);
      if ((square->flags & GridSquare::AllEmpty) && x >= 0 && x < 256 && y >= 0 && y < 256)
         return false;
      return square->minHeight <= q.zMax && square->maxHeight >= q.zMin;
   }

   Point3F cornerPoint(const TerrainFile& file, F32 s, S32 x, S32 y)
   {
      return Point3F(F32(x) * s, F32(y) * s, F32(file.height(U32(x), U32(y))) / 32.0f);
   }

   /// The level of the pieces a body `width` wide meets on squares of size `s`.
   U32 pieceLevel(F32 width, F32 s)
   {
      const F64 span = F64(width) / F64(s);
      if (!(span > SingleSquares))
         return 0;
      return U32(std::min(std::ceil(std::log2(std::min(span, 1e300) / CoarseSquares)), F64(MaxPieceLevel)));
   }

   /// Corner (x, y) of the pieces of 2^level squares, in squares, and its height's grid point; a
   /// block that does not tile ends at 256.
   struct PieceCorner
   {
      F64 x, y;
      U32 gx, gy;
   };
   PieceCorner pieceCorner(S32 x, S32 y, U32 level, bool tile)
   {
      F64 cx = std::ldexp(F64(x), S32(level)), cy = std::ldexp(F64(y), S32(level));
      if (!tile)
      {
         cx = std::min(cx, 256.0);
         cy = std::min(cy, 256.0);
      }
      // At level 8 and above every corner is a multiple of the block's 256 squares.
      auto grid = [level](F64 c) { return level >= 8 ? 0u : U32(S64(c)) & 255; };
      return { cx, cy, grid(cx), grid(cy) };
   }

   Point3F unitCross(const Point3F& a, const Point3F& b)
   {
      Point3F n = mCross(a, b);
      n.normalize();
      return n;
   }
}

void TerrainBlock::buildConvex(const Box3F& box, Convex* convex)
{
   const F32 s = F32(squareSize);
   const U32 level = s != 0.0f ? pieceLevel(convex->mBodyWidth, s) : 0;
   // Pieces of another size than the body's now (its scale changed) are let go of before the garbage
   // is collected.
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* w = head.wLink.mNext; w != &head;)
   {
      CollisionWorkingList* next = w->wLink.mNext;
      if (w->mConvex->getType() == TerrainConvexType && w->mConvex->getObject() == this &&
          static_cast<TerrainConvex*>(w->mConvex)->level != level)
         w->free();
      w = next;
   }
   gTerrainConvexList.collectGarbage();
   SquareQuery q;
   // Those nearest the querying body (or the box's centre): a float box that wide no longer knows
   // where its middle is.
   const Point3F at = convex->getObject() ? convex->getObject()->getPosition() : (box.min + box.max) * 0.5f;
   if (!getFile() || !prepareQuery(*this, box, q, true, &at, level))
      return;
   const TerrainFile& file = *getFile();
   const Point3F origin = getPosition();
   const U32 recordLevel = std::min(level, 8u);
   // The pieces the working list already holds, looked up rather than scanned for every piece:
   // a scan per piece grew with the square of a fast body's box. A piece is met once per call,
   // so the ones added below need not join.
   auto key = [](U32 pieceLevel, U32 id) { return (U64(pieceLevel) << 32) | id; };
   static Vector<U64> held;
   held.clear();
   for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      if (w->mConvex->getType() == TerrainConvexType)
      {
         const TerrainConvex* piece = static_cast<TerrainConvex*>(w->mConvex);
         held.push_back(key(piece->level, piece->squareId));
      }
   std::sort(held.begin(), held.end());
   for (S32 y = q.ys; y < q.ye; y++)
      for (S32 x = q.xs; x < q.xe; x++)
      {
         const PieceCorner c0 = pieceCorner(x, y, level, tile), c2 = pieceCorner(x + 1, y + 1, level, tile);
         // The piece's record: its heights' range, and whether it is a hole at its own position.
         const GridSquare* square = findSquare(recordLevel, c0.gx, c0.gy);
         const bool own = c0.x >= 0.0 && c0.x < 256.0 && c0.y >= 0.0 && c0.y < 256.0;
         if (((square->flags & GridSquare::AllEmpty) && own) || !(square->minHeight <= q.zMax && square->maxHeight >= q.zMin))
            continue;
         const U32 id = (U32(x) << 16) + (U32(y) & 0xFFFF);
         if (std::binary_search(held.begin(), held.end(), key(level, id)))
            continue;

         TerrainConvex* cp = new TerrainConvex;
         cp->mObject = this;
         cp->squareId = id;
         cp->level = U8(level);
         cp->material = squareFlags[TerrainFile::index(c0.gx, c0.gy)] >> TerrainFile::CollisionMaterialShift;
         cp->split = (findSquare(0, c0.gx, c0.gy)->flags & GridSquare::DiagonalSplit) ? 1 : 0;
         const F32 x0 = F32(c0.x * s), y0 = F32(c0.y * s), x1 = F32(c2.x * s), y1 = F32(c2.y * s);
         cp->box = Box3F(x0 + origin.x, y0 + origin.y, F32(square->minHeight) / 32.0f + origin.z, x1 + origin.x,
                         y1 + origin.y, F32(square->maxHeight) / 32.0f + origin.z);
         auto height = [&](U32 gx, U32 gy) { return F32(file.height(gx, gy)) / 32.0f; };
         Point3F* p = cp->point;
         p[0].set(x0, y0, height(c0.gx, c0.gy));
         p[1].set(x0, y1, height(c0.gx, c2.gy));
         p[2].set(x1, y1, height(c2.gx, c2.gy));
         p[3].set(x1, y0, height(c2.gx, c0.gy));
         bool folds;
         if (cp->split)
         {
            cp->normal[0] = unitCross(p[0] - p[1], p[2] - p[1]);
            cp->normal[1] = unitCross(p[2] - p[3], p[0] - p[3]);
            folds = mDot(p[3] - p[1], cp->normal[0]) > 0.0f;
         }
         else
         {
            cp->normal[0] = unitCross(p[3] - p[0], p[1] - p[0]);
            // Wound as the other triangle, so that it too faces up.
            cp->normal[1] = unitCross(p[1] - p[2], p[3] - p[2]);
            folds = mDot(p[2] - p[0], cp->normal[0]) > 0.0f;
         }
         gTerrainConvexList.registerObject(cp);
         convex->addToWorkingList(cp);
         if (folds)
         {
            TerrainConvex* other = new TerrainConvex;
            other->mObject = this;
            other->squareId = cp->squareId;
            other->level = cp->level;
            other->material = cp->material;
            other->split = cp->split;
            other->box = cp->box;
            for (U32 i = 0; i < 4; i++)
               other->point[i] = p[i];
            other->normal[0] = cp->normal[0];
            other->normal[1] = cp->normal[1];
            other->halfA = false;
            other->square = cp;
            cp->square = other;
            gTerrainConvexList.registerObject(other);
            convex->addToWorkingList(other);
         }
      }
}

void TerrainBlock::releaseConvexes()
{
   // Counted even with no hull to let go: a working set kept from before the edit would miss ground
   // raised into its box.
   Convex::sReleases++;
   for (Convex* c = gTerrainConvexList.getNext(); c != &gTerrainConvexList;)
   {
      Convex* next = c->getNext();
      if (c->getObject() == this)
         delete c;
      c = next;
   }
}

bool TerrainBlock::fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&)
{
   SquareQuery q;
   if (!getFile() || !prepareQuery(*this, box, q))
      return false;
   list->setObjectTransform(&getTransform(), getScale());
   list->setCurrentObject(this);
   const TerrainFile& file = *getFile();
   const F32 s = F32(squareSize);
   // Two rows of point indices, as wide as the box: no limit on the box's width.
   const U32 width = U32(q.xe - q.xs + 1);
   Vector<S32> rows;
   rows.setSize(width * 2);
   S32* row0 = rows.address();
   S32* row1 = row0 + width;
   for (U32 i = 0; i < width * 2; i++)
      row0[i] = -1;
   bool added = false;
   for (S32 y = q.ys; y < q.ye; y++)
   {
      for (S32 x = q.xs; x < q.xe; x++)
      {
         const GridSquare* square;
         if (!squarePasses(*this, q, x, y, square))
            continue;
         const U32 c = U32(x - q.xs);
         auto point = [&](S32* row, U32 column, S32 px, S32 py)
         {
            if (row[column] < 0)
               row[column] = S32(list->addPoint(cornerPoint(file, s, px, py)));
            return U32(row[column]);
         };
         const U32 p0 = point(row0, c, x, y), p1 = point(row1, c, x, y + 1), p2 = point(row1, c + 1, x + 1, y + 1),
                   p3 = point(row0, c + 1, x + 1, y);
         const bool split = (square->flags & GridSquare::DiagonalSplit) != 0;
         const U32 a[4] = { split ? p0 : p1, split ? p1 : p2, split ? p2 : p3, split ? p3 : p0 };
         const U32 material = squareFlags[TerrainFile::index(U32(x), U32(y))] >> TerrainFile::CollisionMaterialShift;
         const U32 key = ((((U32(x) & 255) << 16) | (U32(y) & 255)) << 1);
         list->begin(material, key);
         list->vertex(a[0]);
         list->vertex(a[1]);
         list->vertex(a[2]);
         list->plane(a[0], a[1], a[2]);
         list->end();
         list->begin(material, key + 1);
         list->vertex(a[0]);
         list->vertex(a[2]);
         list->vertex(a[3]);
         list->plane(a[0], a[2], a[3]);
         list->end();
         added = true;
      }
      // The upper row's points are the next row's lower ones.
      std::swap(row0, row1);
      for (U32 i = 0; i < width; i++)
         row1[i] = -1;
   }
   return added;
}

//------------------------------------------------------------------------------
// Collision BSP: the solid below the surface, for the collision test tool's polytope. A null child
// is empty space; leaves are solid and carry the square's material.

namespace
{
   struct BSPBuilder
   {
      const TerrainBlock& block;
      const TerrainFile& file;
      DataChunker* chunker;
      SquareQuery q;
      Point3F origin;
      F32 s;

      BSPNode* node(U32 value, const PlaneF& plane, BSPNode* front, BSPNode* back)
      {
         BSPNode* n = static_cast<BSPNode*>(chunker->alloc(sizeof(BSPNode)));
         n->value = value;
         n->plane = plane;
         n->front = front;
         n->back = back;
         return n;
      }

      Point3F corner(S32 x, S32 y) const { return cornerPoint(file, s, x, y) + origin; }

      /// A triangle's plane, facing up: above it is empty, below it `below`.
      BSPNode* surface(const Point3F& a, const Point3F& b, const Point3F& c, BSPNode* below)
      {
         Point3F n = mCross(b - a, c - a);
         if (n.z < 0.0f)
            n = -n;
         n.normalize();
         return node(0, PlaneF(n.x, n.y, n.z, -mDot(n, a)), nullptr, below);
      }

      BSPNode* square(S32 x, S32 y)
      {
         const GridSquare* square;
         if (!squarePasses(block, q, x, y, square))
            return nullptr;
         const U32 material =
            block.getFile()->squareFlags[TerrainFile::index(U32(x), U32(y))] >> TerrainFile::CollisionMaterialShift;
         BSPNode* solid = node(material, PlaneF(0, 0, 1, 0), nullptr, nullptr);
         // Closed below only when the query reaches under the square's lowest point.
         if (!(F32(q.zMin) - 0.5f > F32(square->minHeight)))
         {
            const F32 bottom = F32(square->minHeight) / 32.0f - 0.5f + origin.z;
            solid = node(0, PlaneF(0, 0, -1, bottom), nullptr, solid);
         }
         const Point3F p0 = corner(x, y), p1 = corner(x, y + 1), p2 = corner(x + 1, y + 1), p3 = corner(x + 1, y);
         const bool split = (square->flags & GridSquare::DiagonalSplit) != 0;
         // The triangle on the diagonal plane's front (fx > fy, or fx + fy > 1) and the one behind.
         const Point3F* front[3] = { &p0, &p3, &p2 };
         const Point3F* back[3] = { &p0, &p1, &p2 };
         PlaneF diagonal(0.70710678f, -0.70710678f, 0.0f, 0.0f);
         if (!split)
         {
            front[0] = &p1, front[1] = &p2, front[2] = &p3;
            back[0] = &p0, back[1] = &p1, back[2] = &p3;
            diagonal = PlaneF(0.70710678f, 0.70710678f, 0.0f, 0.0f);
            diagonal.d = -(diagonal.x * p3.x + diagonal.y * p3.y);
         }
         else
            diagonal.d = -(diagonal.x * p0.x + diagonal.y * p0.y);
         BSPNode* backSurface = surface(*back[0], *back[1], *back[2], solid);
         const Point3F& fourth = split ? p3 : p2;
         if (std::fabs(backSurface->plane.distToPlane(fourth)) < 1e-4f)
            return backSurface;
         return node(0, diagonal, surface(*front[0], *front[1], *front[2], solid), backSurface);
      }

      /// Columns, then rows, halved by axis planes at square borders.
      BSPNode* build(S32 xs, S32 xe, S32 ys, S32 ye)
      {
         if (xe - xs > 1)
         {
            const S32 m = (xs + xe) / 2;
            BSPNode* right = build(m, xe, ys, ye);
            BSPNode* left = build(xs, m, ys, ye);
            if (!right && !left)
               return nullptr;
            return node(0, PlaneF(1, 0, 0, -(F32(m) * s + origin.x)), right, left);
         }
         if (ye - ys > 1)
         {
            const S32 m = (ys + ye) / 2;
            BSPNode* upper = build(xs, xe, m, ye);
            BSPNode* lower = build(xs, xe, ys, m);
            if (!upper && !lower)
               return nullptr;
            return node(0, PlaneF(0, 1, 0, -(F32(m) * s + origin.y)), upper, lower);
         }
         return square(xs, ys);
      }
   };
}

CollisionBSPNode* TerrainBlock::buildCollisionBSP(DataChunker* chunker, const Box3F& box, const SphereF&)
{
   if (!getFile())
      return nullptr;
   BSPBuilder builder{ *this, *getFile(), chunker, {}, getPosition(), F32(squareSize) };
   if (!prepareQuery(*this, box, builder.q, false))
      return nullptr;
   // The tool's boxes are small; a huge one would build a huge tree.
   if (S64(builder.q.xe - builder.q.xs) * S64(builder.q.ye - builder.q.ys) > 64 * 64)
      return nullptr;
   return reinterpret_cast<CollisionBSPNode*>(builder.build(builder.q.xs, builder.q.xe, builder.q.ys, builder.q.ye));
}

//------------------------------------------------------------------------------
// Ray cast

namespace
{
   struct RaySegment
   {
      F32 sx, sy, sz, ex, ey, ez; ///< x and y in block units (one a tile), z in world units
      F32 x(F32 t) const { return sx + t * (ex - sx); }
      F32 y(F32 t) const { return sy + t * (ey - sy); }
      F32 z(F32 t) const { return sz + t * (ez - sz); }
   };

   /// The stretch [tIn, tOut] of the ray outside which every record of the walk is passed by, its
   /// heights wholly above `hi` or below `lo` of the block's highest and lowest points (the ray's
   /// heights only grow, or only fall, with t, as floats too); false when that is all of it.
   bool groundStretch(const RaySegment& r, F32 lo, F32 hi, F32& tIn, F32& tOut)
   {
      tIn = 0.0f;
      tOut = 1.0f;
      const F32 dz = r.ez - r.sz;
      if (dz == 0.0f)
         return r.sz > lo && r.sz < hi;
      // Strictly beyond the band at the stretch's ends: a record met there is decided by its other end
      // alone, as it would be from the tile's own start.
      const bool down = dz < 0.0f;
      auto before = [&](F32 t) { return down ? r.z(t) > hi : r.z(t) < lo; };
      auto after = [&](F32 t) { return down ? r.z(t) < lo : r.z(t) > hi; };
      auto crossing = [&](F32 height) { return F32(std::clamp((F64(height) - r.sz) / dz, 0.0, 1.0)); };
      F32 t = crossing(down ? hi : lo);
      for (F32 back = 0x1p-24f; t > 0.0f && !before(t); back *= 2.0f)
         t = std::max(0.0f, t - std::max(back, t * 0x1p-20f));
      if (t > 0.0f)
      {
         if (t >= 1.0f)
            return false;
         tIn = t;
      }
      t = crossing(down ? lo : hi);
      for (F32 ahead = 0x1p-24f; t < 1.0f && !after(t); ahead *= 2.0f)
         t = std::min(1.0f, t + std::max(ahead, t * 0x1p-20f));
      if (t < 1.0f)
      {
         if (t <= tIn)
            return false;
         tOut = t;
      }
      return true;
   }

   struct RayRecord
   {
      F32 tMin, tMax;
      S64 x, y; ///< squares, unwrapped
      U32 level;
   };

   /// The crossing of the plane n . p + d = 0; 1e20 when the ray runs parallel to it.
   F32 crossing(const RaySegment& r, const Point3F& n, F32 d)
   {
      const F32 denominator = n.x * (r.ex - r.sx) + n.y * (r.ey - r.sy) + n.z * (r.ez - r.sz);
      if (denominator == 0.0f)
         return 1e20f;
      return -(n.x * r.sx + n.y * r.sy + n.z * r.sz + d) / denominator;
   }

   /// The two triangles of a square against the ray; the hit's t and plane normal.
   bool hitSquare(const TerrainFile& file, const RaySegment& r, const RayRecord& rec, bool split, F32& t,
                  Point3F& normal)
   {
      const F32 k = 1.0f / 256.0f;
      const U32 x = U32(rec.x), y = U32(rec.y);
      const F32 h00 = file.height(x, y) / 32.0f, h10 = file.height(x + 1, y) / 32.0f;
      const F32 h01 = file.height(x, y + 1) / 32.0f, h11 = file.height(x + 1, y + 1) / 32.0f;
      Point3F nA, nB, nD, at;
      if (split)
      {
         nA.set(h00 - h10, h10 - h11, k);
         nB.set(h01 - h11, h00 - h01, k);
         nD.set(1.0f, -1.0f, 0.0f);
         at.set(F32(rec.x) * k, F32(rec.y) * k, h00);
      }
      else
      {
         nA.set(h01 - h11, h10 - h11, k);
         nB.set(h00 - h10, h00 - h01, k);
         nD.set(1.0f, 1.0f, 0.0f);
         at.set(F32(rec.x + 1) * k, F32(rec.y) * k, h10);
      }
      const F32 dA = -mDot(nA, at), dB = -mDot(nB, at), dD = -mDot(nD, at);
      const F32 tA = crossing(r, nA, dA), tB = crossing(r, nB, dB), tD = crossing(r, nD, dD);
      const F32 sS = nD.x * r.sx + nD.y * r.sy + dD;
      const F32 sE = nD.x * r.ex + nD.y * r.ey + dD;
      auto within = [&](F32 tt) { return tt >= rec.tMin && tt <= rec.tMax; };
      if (sS >= 0.0f && sE >= 0.0f)
      {
         if (!within(tA))
            return false;
         t = tA;
         normal = nA;
         return true;
      }
      if (sS < 0.0f && sE < 0.0f)
      {
         if (!within(tB))
            return false;
         t = tB;
         normal = nB;
         return true;
      }
      const bool startOnA = sS >= 0.0f;
      const F32 tNear = startOnA ? tA : tB, tFar = startOnA ? tB : tA;
      if (tNear >= rec.tMin && tNear != 0.0f && tNear <= tD && tNear <= rec.tMax)
      {
         t = tNear;
         normal = startOnA ? nA : nB;
         return true;
      }
      if (tFar >= tD && within(tFar))
      {
         t = tFar;
         normal = startOnA ? nB : nA;
         return true;
      }
      return false;
   }
}

void TerrainBlock::reportHit(RayInfo* info, const Point3F& start, const Point3F& end, F32 t, const Point3F& normal)
{
   info->object = this;
   info->t = t;
   info->normal = normal;
   info->point = start + (end - start) * t;
   info->material = 0;
}

bool TerrainBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   return castRayBlock(start, end, info, false);
}

bool TerrainBlock::castRayBlock(const Point3F& start, const Point3F& end, RayInfo* info, bool collideEmpty)
{
   const TerrainFile* file = getFile();
   if (!file)
      return false;
   const F32 blockSize = 256.0f * F32(squareSize);
   if (start.x == end.x && start.y == end.y)
   {
      if (start.z == end.z)
         return false;
      if (!tile && (start.x < 0.0f || start.y < 0.0f || start.x >= blockSize || start.y >= blockSize))
         return false;
      Point3F normal;
      F32 height;
      if (!getNormalAndHeight(Point2F(start.x, start.y), &normal, &height, true))
         return false;
      const F32 t = (height - start.z) / (end.z - start.z);
      if (t < 0.0f || t > 1.0f)
         return false;
      reportHit(info, start, end, t, normal);
      return true;
   }

   // Tiles and squares are counted in 64 bits: only a ray whose tile (times 256, in squares) leaves
   // them, or that is not finite, hits nothing; its height is never counted.
   for (F32 v : { start.x, start.y, end.x, end.y })
      if (!(std::fabs(v / blockSize) < MaxRayTile))
         return false;
   const RaySegment r = {
      start.x / blockSize, start.y / blockSize, start.z, end.x / blockSize, end.y / blockSize, end.z
   };
   S64 tileX = S64(std::floor(r.sx)), tileY = S64(std::floor(r.sy));
   const S64 stepX = r.ex >= r.sx ? 1 : -1, stepY = r.ey >= r.sy ? 1 : -1;
   const F32 dx = r.ex - r.sx, dy = r.ey - r.sy;
   // The crossing of the tile's next boundary along each axis, from the tile itself.
   auto crossingX = [&] { return dx != 0.0f ? (F32(tileX + (stepX > 0 ? 1 : 0)) - r.sx) / dx : 1e20f; };
   auto crossingY = [&] { return dy != 0.0f ? (F32(tileY + (stepY > 0 ? 1 : 0)) - r.sy) / dy : 1e20f; };
   F32 nextX = crossingX(), nextY = crossingY();
   F32 tMin = 0.0f;
   // Every tile the segment can cross, even with rounding at the boundaries: the walk ends there
   // where crossings too close for a float to part would hold its t.
   U64 maxTiles = U64(std::fabs(F64(dx)) + std::fabs(F64(dy))) + 4;
   // Where the ray lies wholly above the ground's highest point or below its lowest, every record
   // is passed by: a ray across millions of tiles high over the ground (an occlusion test to a box
   // at the world's edge) starts its walk where it can meet the ground and ends it past there.
   const GridSquare* whole = findSquare(8, 0, 0);
   F32 tIn, tOut;
   if (!groundStretch(r, F32(whole->minHeight) / 32.0f, F32(whole->maxHeight) / 32.0f, tIn, tOut))
      return false;
   if (tIn > 0.0f)
   {
      // The tile the whole walk would be in at tIn, and the t it entered it at: the walk takes the
      // crossings of each axis in order (they never fall as the tile moves on), so it has taken
      // every one up to tIn and none after. Searched from its own entry, the tile is met as the
      // whole walk meets it; a search begun at tIn itself can start in a square the ray has left.
      const S64 startX = tileX, startY = tileY;
      auto enter = [&](S64& at, S64 start, S64 step, F32 d, auto crossing)
      {
         if (d == 0.0f)
            return 0.0f;
         // Binary search for the steps taken: the least whose crossing lies past tIn.
         S64 lo = 0, hi = S64(std::fabs(F64(d))) + 2;
         while (lo < hi)
         {
            const S64 mid = lo + (hi - lo) / 2;
            at = start + mid * step;
            if (crossing() > tIn)
               hi = mid;
            else
               lo = mid + 1;
         }
         if (lo == 0)
         {
            at = start;
            return 0.0f;
         }
         at = start + (lo - 1) * step;
         const F32 taken = crossing();
         at = start + lo * step;
         return taken;
      };
      const F32 enteredX = enter(tileX, startX, stepX, dx, crossingX);
      const F32 enteredY = enter(tileY, startY, stepY, dy, crossingY);
      tMin = std::max(enteredX, enteredY);
      nextX = crossingX();
      nextY = crossingY();
   }
   maxTiles = std::min(maxTiles, gRayTileBudget != 0 ? gRayTileBudget : MaxWalkTiles);

   constexpr U32 StackSize = 64;
   RayRecord stack[StackSize];
   for (U64 tileStep = 0; tileStep < maxTiles; tileStep++)
   {
      const F32 tMax = std::min(1.0f, std::min(nextX, nextY));
      const F32 from = tMin;
      if (tile || (tileX == 0 && tileY == 0))
      {
         // Start from the smallest record that holds the segment's squares in this tile (short
         // rays skip most levels); a margin keeps squares the rounding might hide.
         auto squareRange = [](F32 a, F32 b, S64 tileOrigin, S32& lo, S32& hi)
         {
            lo = S32(std::clamp(S64(std::floor(std::min(a, b) * 256.0f - 1e-3f)) - tileOrigin, S64(0), S64(255)));
            hi = S32(std::clamp(S64(std::floor(std::max(a, b) * 256.0f + 1e-3f)) - tileOrigin, S64(0), S64(255)));
         };
         S32 x0, x1, y0, y1;
         squareRange(r.x(from), r.x(tMax), tileX * 256, x0, x1);
         squareRange(r.y(from), r.y(tMax), tileY * 256, y0, y1);
         U32 startLevel = 0;
         while (startLevel < 8 &&
                ((x0 >> startLevel) != (x1 >> startLevel) || (y0 >> startLevel) != (y1 >> startLevel)))
            startLevel++;
         U32 depth = 0;
         stack[depth++] = { from, tMax, tileX * 256 + ((x0 >> startLevel) << startLevel),
                            tileY * 256 + ((y0 >> startLevel) << startLevel), startLevel };
         while (depth)
         {
            const RayRecord rec = stack[--depth];
            const GridSquare* square = findSquare(rec.level, U32(rec.x) & 255, U32(rec.y) & 255);
            const F32 z0 = r.z(rec.tMin), z1 = r.z(rec.tMax);
            const F32 lo = F32(square->minHeight) / 32.0f, hi = F32(square->maxHeight) / 32.0f;
            if (!((z0 > lo || z1 > lo) && (z0 < hi || z1 < hi)))
               continue;
            if (!collideEmpty && (square->flags & GridSquare::AllEmpty) && rec.x >= 0 && rec.x < 256 && rec.y >= 0 &&
                rec.y < 256)
               continue;
            if (rec.level == 0)
            {
               F32 t;
               Point3F normal;
               if (!hitSquare(*file, r, rec, (square->flags & GridSquare::DiagonalSplit) != 0, t, normal))
                  continue;
               normal.z *= blockSize;
               normal.normalize();
               reportHit(info, start, end, t, normal);
               return true;
            }
            const S32 half = 1 << (rec.level - 1);
            const F32 X = F32(rec.x + half) / 256.0f, Y = F32(rec.y + half) / 256.0f;
            F32 tX = dx != 0.0f ? (X - r.sx) / dx : 1e20f;
            F32 tY = dy != 0.0f ? (Y - r.sy) / dy : 1e20f;
            if (tX < rec.tMin)
               tX = 1e20f;
            if (tY < rec.tMin)
               tY = 1e20f;
            const S32 cx = r.x(rec.tMin) > X ? half : 0, cy = r.y(rec.tMin) > Y ? half : 0;
            const S32 ox = half - cx, oy = half - cy;
            const U32 level = rec.level - 1;
            auto push = [&](S32 px, S32 py, F32 a, F32 b)
            {
               if (depth < StackSize)
                  stack[depth++] = { a, b, rec.x + px, rec.y + py, level };
            };
            if (tX > rec.tMax && tY > rec.tMax)
               push(cx, cy, rec.tMin, rec.tMax);
            else if (tX < tY)
            {
               if (tY <= rec.tMax)
                  push(ox, oy, tY, rec.tMax);
               push(ox, cy, tX, std::min(tY, rec.tMax));
               push(cx, cy, rec.tMin, tX);
            }
            else if (tY < tX)
            {
               if (tX <= rec.tMax)
                  push(ox, oy, tX, rec.tMax);
               push(cx, oy, tY, std::min(tX, rec.tMax));
               push(cx, cy, rec.tMin, tY);
            }
            else
            {
               push(ox, oy, tX, rec.tMax);
               push(cx, cy, rec.tMin, tX);
            }
         }
      }
      if (tMax >= 1.0f || tMax >= tOut)
         break;
      tMin = tMax;
      const bool alongX = !(nextY < nextX), alongY = !(nextX < nextY);
      if (alongX)
      {
         tileX += stepX;
         nextX = crossingX();
      }
      if (alongY)
      {
         tileY += stepY;
         nextY = crossingY();
      }
   }
   return false;
}

TerrainRays::TileBudget::TileBudget(U64 tiles) : mBefore(gRayTileBudget)
{
   gRayTileBudget = tiles;
}

TerrainRays::TileBudget::~TileBudget()
{
   gRayTileBudget = mBefore;
}
