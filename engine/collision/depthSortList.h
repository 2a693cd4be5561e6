// DepthSortList: the polygons in a view box, ordered nearest first and cut where needed, and the
// partition of a source polygon over them.
#pragma once

#include "collision/clippedPolyList.h"

/// The view transform is the base matrix, so filled points arrive in view space: y is depth (0 at
/// the near face, growing away), x and z span the view. A polygon faces the viewer when its normal
/// has y < 0; "in front of" a plane is the side its normal points to.
class DepthSortList : public ClippedPolyList
{
public:
   struct PolyExtents
   {
      F32 xMin, xMax, yMin, yMax, zMin, zMax;
   };

   /// Whether the debug drawing writes depth (the collision test object's switch).
   static bool renderWithDepth;

   DepthSortList();
   ~DepthSortList() override;

   /// The view box of size `size` in front of the view: -hx..hx, 0..2hy, -hz..hz.
   void set(const MatrixF& viewTransform, const Point3F& size);
   void clear();

   /// The whole order, nearest first.
   void sort();
   /// Fixes the next order position; false when every position is done.
   bool fixNextPosition();
   /// The pieces of the source polygon (view space) lying over each collected polygon, in order,
   /// lifted onto that polygon's plane; stops at polygons that block (poly flag bit 0).
   void depthPartition(const Point3F* sourceVerts, U32 count, Vector<Poly>& partition, Vector<Point3F>& partitionVerts);
   void render();

   const Vector<U32>& getOrder() const { return mPolyIndexList; }
   const Vector<PolyExtents>& getExtents() const { return mPolyExtentsList; }

   void end() override;
   bool getMapping(MatrixF* transform, Box3F* box) override;

private:
   struct CurrentPolygon
   {
      U32 poly;
      Point3F normal;
      F32 k;          ///< on the plane: normal . p = k
      F32 depthLimit; ///< the polygon's largest y
      PolyExtents extents;
   };

   void setExtents(U32 poly, PolyExtents& out) const;
   void setBase(S32 position);
   void sortByDepth();
   bool overlapsInXZ(const Poly& a, const Poly& b) const;
   /// Cuts by the plane n . p = k; see the source for the one-sided rule.
   bool cutPoly(const Poly& poly, const Point3F& normal, F32 k, Poly& front, Poly& back);
   /// Resolves the pair (current, order[base + j]); j is where the scan continues from.
   void resolvePair(U32& j, bool& moved);
   void movePoly(U32& j, bool& moved);
   /// Cuts one source piece by the collected polygon p; see depthPartition.
   void cutByPoly(const Poly& piece, const Poly& p, Vector<Poly>& outside, Vector<Poly>& partition,
                  Vector<Point3F>& partitionVerts);
   Point3F vertexPoint(const Poly& poly, U32 i) const { return mVertexList[mIndexList[poly.vertexStart + i]].point; }

   Vector<PolyExtents> mPolyExtentsList;
   Vector<U32> mPolyIndexList; ///< the order
   Point3F mExtent = Point3F(0.0f); ///< half the view box; zero until set
   S32 mBase = -1;             ///< the last order position known final
   CurrentPolygon mCurrent = {};
   S32 mMaxTouched = 0; ///< the furthest position a move or cut has reached since clear

   // Scratch of one sort step or partition.
   Vector<U32> mFrontIndices;
   Vector<U32> mBackIndices;
   Vector<Poly> mSourcePieces;
   Vector<Poly> mRemainder;
   Vector<Poly> mDiscard;
   U32 mUndecidable = 0;
   bool mOneSidedCut = false;
};
