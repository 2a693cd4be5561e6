// DepthSortList: lazy front-to-back ordering with cuts, the depth partition and its debug drawing.
#include "collision/depthSortList.h"

#include "collision/convexBrush.h"
#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"

#include <algorithm>

namespace
{
   // Slack for the plane-side and depth comparisons of the ordering, so polygons that merely touch
   // a plane or meet at a depth are not treated as conflicting.
   constexpr F32 DepthTolerance = 0.01f;
   // A twentieth of DepthTolerance, so with unit normals a vertex that put a pair in conflict also
   // counts as strictly off the plane when that plane cuts.
   constexpr F32 CutTolerance = 0.0005f;
   // Polygons whose plane y is not below this face away or are nearly edge-on. cutByPoly divides
   // by plane.y and relies on their absence.
   constexpr F32 FacingBound = -0.05f;
}

bool DepthSortList::renderWithDepth = true;

DepthSortList::DepthSortList()
{
   mFrontIndices.reserve(256);
   mBackIndices.reserve(256);
   mSourcePieces.reserve(256);
   mRemainder.reserve(256);
   mDiscard.reserve(256);
}

DepthSortList::~DepthSortList() = default;

void DepthSortList::set(const MatrixF& viewTransform, const Point3F& size)
{
   setBaseMatrix(viewTransform);
   mNormal.set(0.0f, 1.0f, 0.0f);
   mExtent = size * 0.5f;
   const F32 hx = mExtent.x, hy = mExtent.y, hz = mExtent.z;
   mPlaneList.clear();
   // The six planes face out of the box, so a point inside gives zero or less for each. With hy =
   // 5, a point at y = 12 gives 12 - 10 = 2 on the far plane and is outside.
   mPlaneList.push_back(PlaneF(-1.0f, 0.0f, 0.0f, -hx));
   mPlaneList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -hx));
   mPlaneList.push_back(PlaneF(0.0f, -1.0f, 0.0f, 0.0f));
   mPlaneList.push_back(PlaneF(0.0f, 1.0f, 0.0f, -2.0f * hy));
   mPlaneList.push_back(PlaneF(0.0f, 0.0f, -1.0f, -hz));
   mPlaneList.push_back(PlaneF(0.0f, 0.0f, 1.0f, -hz));
}

void DepthSortList::clear()
{
   ClippedPolyList::clear();
   mPolyExtentsList.clear();
   mPolyIndexList.clear();
   // A negative base tells depthPartition that no order exists yet, so it sorts by depth before
   // fixing positions.
   mBase = -1;
   mMaxTouched = 0;
}

void DepthSortList::end()
{
   if (mPolyList.last().plane.y >= FacingBound)
   {
      dropLastPoly();
      return;
   }
   const U32 count = mPolyList.size();
   ClippedPolyList::end();
   // A changed count means the base class did not keep the polygon. Extents are added only for
   // kept ones, because mPolyExtentsList must match mPolyList index for index.
   if (mPolyList.size() != count)
      return;
   PolyExtents& extents = mPolyExtentsList.emplace_back();
   setExtents(count - 1, extents);
   mPolyIndexList.push_back(count - 1);
}

bool DepthSortList::getMapping(MatrixF* transform, Box3F* box)
{
   *transform = mMatrix;
   transform->inverse();
   box->min.set(-mExtent.x, 0.0f, -mExtent.z);
   box->max.set(mExtent.x, 2.0f * mExtent.y, mExtent.z);
   return true;
}

void DepthSortList::setExtents(U32 poly, PolyExtents& out) const
{
   const Poly& p = mPolyList[poly];
   // The inverted start values let the first vertex set every bound.
   out = { 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f };
   for (U32 i = 0; i < p.vertexCount; i++)
   {
      const Point3F v = vertexPoint(p, i);
      out.xMin = getMin(out.xMin, v.x);
      out.xMax = getMax(out.xMax, v.x);
      out.yMin = getMin(out.yMin, v.y);
      out.yMax = getMax(out.yMax, v.y);
      out.zMin = getMin(out.zMin, v.z);
      out.zMax = getMax(out.zMax, v.z);
   }
}

// Caches what the scan compares against. It must run again whenever another polygon takes this
// position or the one there is cut, or later tests use stale values.
void DepthSortList::setBase(S32 position)
{
   mBase = position;
   const U32 poly = mPolyIndexList[position];
   const Poly& p = mPolyList[poly];
   mCurrent.poly = poly;
   mCurrent.normal = p.plane.getNormal();
   // Points on the plane satisfy normal . p + d = 0, hence the sign change.
   mCurrent.k = -p.plane.d;
   mCurrent.extents = mPolyExtentsList[poly];
   mCurrent.depthLimit = mCurrent.extents.yMax;
}

void DepthSortList::sortByDepth()
{
   // Stable, so equal depths keep their fill order on every run.
   std::stable_sort(mPolyIndexList.begin(), mPolyIndexList.end(),
                    [this](U32 a, U32 b) { return mPolyExtentsList[a].yMin < mPolyExtentsList[b].yMin; });
}

void DepthSortList::sort()
{
   // Least depth is only a first guess where depth ranges overlap; the loop then settles each
   // position by moving or cutting polygons.
   sortByDepth();
   mBase = -1;
   while (fixNextPosition())
      ;
}

// Looks for a proper edge crossing, then for an edge midpoint of a inside b, then for either
// centroid inside the other polygon. The first two use strict comparisons, so polygons that only
// share an edge do not overlap.
bool DepthSortList::overlapsInXZ(const Poly& a, const Poly& b) const
{
   // Edge P -> C has the normal (P.z - C.z, C.x - P.x) in x-z; q is strictly inside the edge
   // when n . q < n . P.
   struct Edge
   {
      F32 nx, nz, k;
      F32 side(const Point3F& q) const { return nx * q.x + nz * q.z - k; }
   };
   auto edgeOf = [](const Point3F& p, const Point3F& c)
   {
      // Inside is to the right of the edge with x to the right and z up. From (0, 0) to (1, 0) the
      // normal is (0, 1) and k is 0, so z = -1 gives -1, inside.
      const F32 nx = p.z - c.z, nz = c.x - p.x;
      return Edge{ nx, nz, nx * p.x + nz * p.z };
   };
   auto centroid = [this](const Poly& poly)
   {
      Point3F sum(0.0f);
      for (U32 i = 0; i < poly.vertexCount; i++)
         sum += vertexPoint(poly, i);
      return poly.vertexCount ? sum / F32(poly.vertexCount) : sum;
   };
   auto insideOrOnAll = [&](const Poly& poly, const Point3F& q)
   {
      for (U32 i = 0; i < poly.vertexCount; i++)
         if (edgeOf(vertexPoint(poly, (i + poly.vertexCount - 1) % poly.vertexCount), vertexPoint(poly, i)).side(q) >
             0.0f)
            return false;
      return true;
   };

   for (U32 i = 0; i < a.vertexCount; i++)
   {
      const Point3F a0 = vertexPoint(a, (i + a.vertexCount - 1) % a.vertexCount);
      const Point3F a1 = vertexPoint(a, i);
      const Edge edgeA = edgeOf(a0, a1);
      const Point3F mid = (a0 + a1) * 0.5f;
      bool midInside = true;
      for (U32 j = 0; j < b.vertexCount; j++)
      {
         const Point3F b0 = vertexPoint(b, (j + b.vertexCount - 1) % b.vertexCount);
         const Point3F b1 = vertexPoint(b, j);
         const Edge edgeB = edgeOf(b0, b1);
         const F32 sa0 = edgeB.side(a0), sa1 = edgeB.side(a1);
         const F32 sb0 = edgeA.side(b0), sb1 = edgeA.side(b1);
         if (((sa0 < 0.0f && sa1 > 0.0f) || (sa0 > 0.0f && sa1 < 0.0f)) &&
             ((sb0 < 0.0f && sb1 > 0.0f) || (sb0 > 0.0f && sb1 < 0.0f)))
            return true;
         if (edgeB.side(mid) >= 0.0f)
            midInside = false;
      }
      if (midInside)
         return true;
   }
   // Catches what the edge tests miss, such as identical polygons, whose edges never strictly
   // cross, or b lying wholly within a.
   return insideOrOnAll(a, centroid(b)) || insideOrOnAll(b, centroid(a));
}

bool DepthSortList::cutPoly(const Poly& poly, const Point3F& normal, F32 k, Poly& front, Poly& back)
{
   const U32 vertexCount = mVertexList.size();
   // The normal need not have unit length, so the tolerance is scaled by its squared length
   // instead of taking a root. With length 10, w = 0.004 is a distance of 0.0004 and counts as on
   // the plane.
   const F32 onPlane = normal.lenSquared() * CutTolerance * CutTolerance;
   auto sideOf = [&](const Point3F& v)
   {
      const F32 w = mDot(normal, v) - k;
      return w * w <= onPlane ? 0 : (w > 0.0f ? 1 : -1);
   };

   mFrontIndices.clear();
   mBackIndices.clear();
   bool anyFront = false, anyBack = false;
   // Starting from the last vertex makes the closing edge part of the walk.
   U32 previous = mIndexList[poly.vertexStart + poly.vertexCount - 1];
   S32 previousSide = sideOf(mVertexList[previous].point);
   for (U32 i = 0; i < poly.vertexCount; i++)
   {
      const U32 current = mIndexList[poly.vertexStart + i];
      const Point3F cur = mVertexList[current].point;
      const S32 side = sideOf(cur);
      if (previousSide * side < 0)
      {
         const Point3F prev = mVertexList[previous].point;
         // The ends lie strictly on opposite sides, so the divisor cannot be zero. With values 0
         // and 4 along the normal and k = 2, t is 0.5.
         const F32 t = (k - mDot(normal, prev)) / mDot(normal, cur - prev);
         Vertex made;
         made.point = prev + (cur - prev) * t;
         made.mask = 0;
         // Both parts share the new vertex by index, so the cut leaves no gap between them.
         mFrontIndices.push_back(mVertexList.size());
         mBackIndices.push_back(mVertexList.size());
         mVertexList.push_back(made);
      }
      // A vertex on the plane goes to both parts.
      if (side >= 0)
         mFrontIndices.push_back(current);
      if (side <= 0)
         mBackIndices.push_back(current);
      anyFront |= side > 0;
      anyBack |= side < 0;
      previous = current;
      previousSide = side;
   }

   // Both parts inherit the plane, material and flags; only their index ranges are replaced below.
   front = poly;
   back = poly;
   if (!mOneSidedCut && (mFrontIndices.size() < 3 || mBackIndices.size() < 3 || !anyFront || !anyBack))
   {
      // A refused cut takes back the vertices it made. The index list has not been touched yet.
      mVertexList.setSize(vertexCount);
      front.vertexCount = back.vertexCount = 0;
      return false;
   }
   // With one-sided cuts a side with no vertex strictly on it is empty.
   if (!anyFront)
      mFrontIndices.clear();
   if (!anyBack)
      mBackIndices.clear();
   // The parts get fresh index ranges at the end of the list, leaving the source polygon's range
   // intact for callers that still use it.
   front.vertexStart = mIndexList.size();
   front.vertexCount = mFrontIndices.size();
   mIndexList.merge(mFrontIndices);
   back.vertexStart = mIndexList.size();
   back.vertexCount = mBackIndices.size();
   mIndexList.merge(mBackIndices);
   return true;
}

// Puts the polygon at base + j first and shifts those before it up by one. With base 0 and j = 2,
// the order C, X, Q becomes Q, C, X.
void DepthSortList::movePoly(U32& j, bool& moved)
{
   const U32 q = mPolyIndexList[mBase + j];
   for (U32 i = mBase + j; i > U32(mBase); i--)
      mPolyIndexList[i] = mPolyIndexList[i - 1];
   mPolyIndexList[mBase] = q;
   setBase(mBase);
   mMaxTouched = getMax(mMaxTouched, S32(mBase + j));
   // The caller's loop adds one, so the scan resumes at base + 2. The former current polygon at
   // base + 1 was just compared with the new one.
   j = 1;
   moved = true;
}

void DepthSortList::resolvePair(U32& j, bool& moved)
{
   const U32 qIndex = mPolyIndexList[mBase + j];
   // Taken by value, because the cuts below append to mPolyList and may move its storage.
   const Poly c = mPolyList[mCurrent.poly];
   const Poly q = mPolyList[qIndex];
   const Point3F qNormal = q.plane.getNormal();
   const F32 qK = -q.plane.d;

   // If C is nowhere in front of Q's plane, or Q nowhere behind C's, putting Q first is enough.
   // After one move this shortcut is closed until a cut is made, since polygons that overlap in a
   // cycle would otherwise keep displacing each other.
   if (!moved)
   {
      bool cInFrontOfQ = false;
      for (U32 i = 0; i < c.vertexCount && !cInFrontOfQ; i++)
         cInFrontOfQ = mDot(qNormal, vertexPoint(c, i)) > qK + DepthTolerance;
      bool qBehindC = false;
      for (U32 i = 0; i < q.vertexCount && !qBehindC; i++)
         qBehindC = mDot(mCurrent.normal, vertexPoint(q, i)) < mCurrent.k - DepthTolerance;
      if (!cInFrontOfQ || !qBehindC)
      {
         movePoly(j, moved);
         return;
      }
   }

   Poly front, back;
   if (cutPoly(c, qNormal, qK, front, back))
   {
      // C's front part stays current; its back part follows it.
      const U32 cIndex = mCurrent.poly;
      mPolyList[cIndex] = front;
      setExtents(cIndex, mPolyExtentsList[cIndex]);
      mPolyList.push_back(back);
      setExtents(mPolyList.size() - 1, mPolyExtentsList.emplace_back());
      mPolyIndexList.insert(mBase + 1, mPolyList.size() - 1);
      setBase(mBase);
      // The insertion moved Q up one place, so this keeps j on Q and the loop's increment goes
      // past it.
      j += 1;
      mMaxTouched += 1;
      moved = false;
      return;
   }
   if (cutPoly(q, mCurrent.normal, mCurrent.k, front, back))
   {
      // Q's front part comes first and becomes current; the scan starts again.
      mPolyList.push_back(front);
      setExtents(mPolyList.size() - 1, mPolyExtentsList.emplace_back());
      mPolyList[qIndex] = back;
      setExtents(qIndex, mPolyExtentsList[qIndex]);
      mPolyIndexList.insert(mBase, mPolyList.size() - 1);
      setBase(mBase);
      // The loop's increment turns this into 1, so the new current polygon is compared with
      // everything after it, starting with C.
      j = 0;
      mMaxTouched += 1;
      moved = false;
      return;
   }
   // Neither cuts: move Q first, unless this step has already met too many such pairs.
   if (mUndecidable++ > 2 * (mPolyIndexList.size() - mBase))
      return;
   // Three such polygons could take turns at the front forever, hence the limit. With 5 positions
   // left, counts 0 to 10 still move; after that the pair keeps its order and the scan goes on.
   movePoly(j, moved);
}

bool DepthSortList::fixNextPosition()
{
   mBase += 1;
   if (mBase >= S32(mPolyIndexList.size()))
      return false;
   setBase(mBase);
   mUndecidable = 0;
   // depthPartition alternates these steps with cutByPoly, which turns one-sided cuts on; ordering
   // needs cuts that yield two real parts or fail.
   mOneSidedCut = false;
   bool moved = false;
   for (U32 j = 1; mBase + j < mPolyIndexList.size(); j++)
   {
      // Fetched anew on each pass, since resolvePair may reorder or grow the lists behind these
      // references.
      const Poly& q = mPolyList[mPolyIndexList[mBase + j]];
      const PolyExtents& e = mPolyExtentsList[mPolyIndexList[mBase + j]];
      const PolyExtents& cur = mCurrent.extents;
      // Past what moves and cuts have touched the order is by least depth, so nothing later can
      // reach the current polygon.
      if (S32(mBase + j) > mMaxTouched && e.yMin + DepthTolerance >= mCurrent.depthLimit)
         break;
      // Cheap rejection by bounds; boxes that only touch in x or z do not count.
      if (!(cur.xMin < e.xMax && e.xMin < cur.xMax && cur.zMin < e.zMax && e.zMin < cur.zMax))
         continue;
      // The pair is already in order unless Q reaches in front of C's plane and C reaches behind
      // Q's. Only then is the costlier overlap test run.
      bool qInFront = false;
      for (U32 i = 0; i < q.vertexCount && !qInFront; i++)
         qInFront = mDot(mCurrent.normal, vertexPoint(q, i)) > mCurrent.k + DepthTolerance;
      if (!qInFront)
         continue;
      const Poly& c = mPolyList[mCurrent.poly];
      bool cBehindQ = false;
      for (U32 i = 0; i < c.vertexCount && !cBehindQ; i++)
         cBehindQ = mDot(q.plane.getNormal(), vertexPoint(c, i)) < -q.plane.d - DepthTolerance;
      if (!cBehindQ)
         continue;
      if (!overlapsInXZ(c, q))
         continue;
      resolvePair(j, moved);
   }
   return true;
}

// Trims the piece by each edge of p in turn, collecting what falls outside, until only the part
// over p is left.
void DepthSortList::cutByPoly(const Poly& piece, const Poly& p, Vector<Poly>& outside, Vector<Poly>& partition,
                              Vector<Point3F>& partitionVerts)
{
   mOneSidedCut = true;
   const U32 indexCount = mIndexList.size();
   const U32 vertexCount = mVertexList.size();
   const U32 outsideCount = outside.size();

   Poly s = piece;
   for (U32 i = 0; i < p.vertexCount && s.vertexCount; i++)
   {
      const Point3F a = vertexPoint(p, (i + p.vertexCount - 1) % p.vertexCount);
      const Point3F b = vertexPoint(p, i);
      // The vertical plane through the edge; its front is outside the polygon.
      const Point3F normal(a.z - b.z, 0.0f, b.x - a.x);
      Poly front, back;
      cutPoly(s, normal, mDot(normal, a), front, back);
      if (front.vertexCount)
         outside.push_back(front);
      s = back;
   }
   if (!s.vertexCount)
   {
      // Nothing lay over p, so the fragments are undone and the piece is handed on whole.
      // Otherwise every polygon missed would split the source further.
      mIndexList.setSize(indexCount);
      mVertexList.setSize(vertexCount);
      outside.setSize(outsideCount);
      outside.push_back(piece);
      return;
   }

   Poly& over = partition.emplace_back(s);
   over.plane = p.plane;
   over.object = p.object;
   over.material = p.material;
   over.surfaceKey = p.surfaceKey;
   over.polyFlags = p.polyFlags;
   // From here vertexStart counts directly into partitionVerts, not into mIndexList as for the
   // collected polygons.
   over.vertexStart = partitionVerts.size();
   for (U32 i = 0; i < s.vertexCount; i++)
   {
      Point3F v = vertexPoint(s, i);
      // Solves the plane equation for y, keeping x and z. For the plane (0.6, -0.8, 0, 4) at x =
      // 2, y is -(1.2 + 4) / -0.8 = 6.5.
      v.y = -(p.plane.x * v.x + p.plane.z * v.z + p.plane.d) / p.plane.y;
      partitionVerts.push_back(v);
   }
}

void DepthSortList::depthPartition(const Point3F* sourceVerts, U32 count, Vector<Poly>& partition,
                                   Vector<Point3F>& partitionVerts)
{
   AssertFatal(sourceVerts && count >= 3, "DepthSortList::depthPartition: no source polygon");
   // Sorting again once positions are fixed would undo their moves.
   if (mBase < 0)
      sortByDepth();

   // The source shares the vertex and index lists so cutPoly can work on it, but it never enters
   // mPolyList or the order.
   Poly source = {};
   source.vertexStart = mIndexList.size();
   source.vertexCount = count;
   for (U32 i = 0; i < count; i++)
   {
      mIndexList.push_back(mVertexList.size());
      mVertexList.push_back(Vertex{ sourceVerts[i], 0 });
   }
   mSourcePieces.clear();
   mSourcePieces.push_back(source);
   mRemainder.clear();
   mDiscard.clear();

   // Positions are fixed only as they are reached, so polygons hidden behind a fully covered
   // source are never ordered.
   for (U32 i = 0; !mSourcePieces.empty() && (S32(i) < mBase || fixNextPosition()); i++)
   {
      // A sort step may have cut polygons: take the polygon by value.
      const Poly p = mPolyList[mPolyIndexList[i]];
      const bool blocks = p.polyFlags & 1;
      // A blocking polygon uses up the source over it, and only the outside parts go on. For
      // others the outside parts are dropped and the source stays whole for the polygons behind.
      Vector<Poly>& outside = blocks ? mRemainder : mDiscard;
      const Vector<Poly> pieces = mSourcePieces;
      for (const Poly& piece : pieces)
         cutByPoly(piece, p, outside, partition, partitionVerts);
      if (blocks)
      {
         mSourcePieces = mRemainder;
         mRemainder.clear();
      }
   }
}

void DepthSortList::render()
{
   glPushMatrix();
   glPushAttrib(GL_DEPTH_BUFFER_BIT);
   // The collected points are in view space, so the inverse base matrix brings them back for
   // drawing.
   MatrixF toWorld = mBaseMatrix;
   toWorld.inverse();
   dgl::multMatrix(toWorld);

   // The array is read straight from mVertexList, so the list must not grow before the draws
   // finish.
   glVertexPointer(3, GL_FLOAT, sizeof(Vertex), mVertexList.address());
   glEnableClientState(GL_VERTEX_ARRAY);
   glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
   glEnable(GL_BLEND);
   glEnable(GL_DEPTH_TEST);
   glDepthMask(renderWithDepth ? GL_TRUE : GL_FALSE);
   glDisable(GL_CULL_FACE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Setting $only to an order position draws just that polygon; the default of -1 draws all.
   const S32 only = Con::getIntVariable("$only", -1);
   for (U32 j = 0; j < mPolyIndexList.size(); j++)
      if (only < 0 || only == S32(j))
      {
         const Poly& poly = mPolyList[mPolyIndexList[j]];
         glDrawElements(GL_POLYGON, poly.vertexCount, GL_UNSIGNED_INT, mIndexList.address() + poly.vertexStart);
      }
   glDisable(GL_BLEND);
   glDisableClientState(GL_VERTEX_ARRAY);

   wireCube(mExtent, Point3F(0.0f, 0.5f * mExtent.y, 0.0f));
   glPopAttrib();
   glPopMatrix();
}
