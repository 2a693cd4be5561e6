// Interior collision: ray casts through the BSP, the hulls inside a box as polygons or convexes,
// and the surfaces touching a box.
//
// Hull feature string (one per hull vertex, bytes):
//   n, n local vertex numbers            the points
//   m, m pairs (a, b) of point positions the edges
//   f, per face: k, local plane, A, B, k - 2 more corners: the fan (A, B, C1), (A, C1, C2), ...
// Hull poly-list string (bytes; U16 values high byte first):
//   U8 p, p plane mask bytes
//   U16 q, q point mask bytes
//   U8 s, per surface: U8 corners c, U8 mask, U8 local plane, c x U16 local point
#include "interior/interiorInstance.h"

#include <algorithm>
#include <cmath>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "interior/interior.h"
#include "math/mathScalar.h"
#include "sim/collision.h"

namespace
{
   // In walkRay a distance smaller than this on either side counts as lying on the plane. The box
   // splitting in clipFace and surfacesInBox compares with plain zero instead.
   constexpr F32 PlaneEpsilon = 0.005f;
   // The crossed value of a ray piece that no plane has split yet, so there is no plane to take a
   // hit normal from.
   constexpr U16 NoPlane = 0xFFFF;

   /// The tables of one hull set: the normal hulls or the vehicle hulls.
   struct HullTables
   {
      // The pointers borrow the interior's own tables, so a HullTables must not outlive the
      // interior.
      const Vector<InteriorHull>* hulls;
      // Entry hullStart + j is the point number of the hull's vertex j.
      const Vector<U32>* indices;
      const Vector<U8>* featureStrings;
      // Runs parallel to indices: the same hullStart + j gives the byte offset of that vertex's
      // feature string.
      const Vector<U32>* featureIndices;
      const Vector<U16>* polyPlanes;
      const Vector<U32>* polyPoints;
      const Vector<U8>* polyStrings;
      const Vector<InteriorPoint>* points;
   };

   HullTables hullTables(const Interior& in, bool vehicle)
   {
      // The braces fill HullTables by position, so both lists must keep the order of its fields.
      if (vehicle)
         return { &in.vehicleHulls,
                  &in.vehicleHullIndices,
                  &in.vehicleHullFeatureStrings,
                  &in.vehicleHullFeatureStringIndices,
                  &in.vehiclePolyListPlanes,
                  &in.vehiclePolyListPoints,
                  &in.vehiclePolyListStrings,
                  &in.vehiclePoints };
      return { &in.hulls,          &in.hullIndices,    &in.hullFeatureStrings, &in.hullFeatureStringIndices,
               &in.polyListPlanes, &in.polyListPoints, &in.polyListStrings,    &in.points };
   }

   /// Bytes of a string table read with every step checked against its end.
   struct CollisionByteReader
   {
      const Vector<U8>& bytes;
      U32 pos;
      // Once false it stays false, and further reads give 0 without moving. Callers may therefore
      // read several values in a row and test it once afterwards.
      bool ok = true;
      U32 u8()
      {
         if (pos >= bytes.size())
         {
            ok = false;
            return 0;
         }
         return bytes[pos++];
      }
      U32 u16()
      {
         // The high byte is read in its own statement because the order of two calls inside one
         // expression is not fixed. Bytes 1 and 44 give 256 + 44 = 300.
         const U32 hi = u8();
         return (hi << 8) | u8();
      }
   };

   Point3F pointOf(const InteriorPoint& p)
   {
      return Point3F(p.x, p.y, p.z);
   }

   /// The hit in a solid leaf: point, normal and the surface under the point.
   bool solidLeafHit(Interior& in, U32 leafNumber, U16 crossed, const Point3F& s, const Point3F& e, RayInfo* info)
   {
      // The piece starts where the ray entered the leaf, so its start is the hit point. Point,
      // normal and face are written even when the answer is false, so info means something only
      // after a true result.
      info->point = s;
      if (crossed == NoPlane)
      {
         // The ray began in solid, so the normal points back along it. A piece of no length has no
         // direction to normalize and takes straight up instead.
         Point3F n = s == e ? Point3F(0.0f, 0.0f, 1.0f) : s - e;
         n.normalize();
         info->normal = n;
      }
      else
      {
         const PlaneF plane = in.getPlane(crossed);
         Point3F n = plane.getNormal();
         // The normal faces the side the ray came from.
         if (plane.distToPlane(e) >= PlaneEpsilon)
            n = -n;
         info->normal = n;
      }
      // Stays at this value when no surface lies under the point, for example when the ray began
      // in solid.
      info->face = U32(-1);
      const InteriorSolidLeaf& leaf = in.bspSolidLeaves[leafNumber];
      // Starts true only for a leaf that has surfaces, and survives only if they are all null
      // surfaces with flag 0x20. An ordinary surface or another null surface clears it.
      bool onlyPassThrough = leaf.surfaceCount > 0;
      bool found = false;
      for (U32 k = 0; k < leaf.surfaceCount; k++)
      {
         const U32 entry = in.solidLeafSurfaces[leaf.surfaceStart + k];
         if (entry & Interior::NullSurfaceBit)
         {
            if (!(in.nullSurfaces[entry & ~Interior::NullSurfaceBit].surfaceFlags & 0x20))
               onlyPassThrough = false;
            continue;
         }
         onlyPassThrough = false;
         const InteriorSurface& surface = in.surfaces[entry];
         // The first match wins. Both indices go through planeIndexOf, so that they are compared
         // by plane alone.
         if (found || crossed == NoPlane ||
             Interior::planeIndexOf(surface.planeIndex) != Interior::planeIndexOf(crossed))
            continue;
         U32 corners[Interior::MaxWindingPoints];
         U32 count = 0;
         in.fanFromSurface(surface, corners, count);
         const Point3F normal = in.getPlane(surface.planeIndex).getNormal();
         const InteriorPoint* points = in.points.address();
         bool inside = count >= 3;
         for (U32 i = 0; i < count && inside; i++)
         {
            const U32 next = i + 1 == count ? 0 : i + 1;
            const Point3F a = pointOf(points[corners[i]]), b = pointOf(points[corners[next]]);
            // The point is inside if it is on the inner side of each edge, seen along the normal;
            // a point on an edge counts. For the edge (0,0) to (1,0), an upward normal and the
            // point (0.5, 0.5), the product is 0.5, so it passes. This relies on the outline order
            // that fanFromSurface makes.
            inside = mDot(mCross(b - a, s - a), normal) >= 0.0f;
         }
         if (!inside)
            continue;
         found = true;
         info->face = entry;
         info->material = 0;
         const MaterialPropertyMap* properties =
            dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
         if (properties && in.materialList && surface.textureIndex < in.materialList->size())
         {
            const char* name = in.materialList->getMaterialName(surface.textureIndex);
            // A missing name, or a name without an entry, ends as material 0, the same as having
            // no property map.
            const S32 property = name ? properties->findEntryIndex(name) : -1;
            info->material = property < 0 ? 0 : U32(property);
         }
      }
      // Lighting rays go through a leaf made only of pass-through surfaces: the false result makes
      // walkRay carry on with the next piece.
      const bool lightingRay = Interior::lightingRayMode || SceneObject::isAmbientQuery();
      return !(lightingRay && onlyPassThrough);
   }

   /// What a walk reads at every node, looked up once per ray.
   struct RayWalk
   {
      Interior& in;
      // Points into rayNodes, so that table must be built before the walk and not change size
      // during it.
      const InteriorRayNode* nodes;
      U32 nodeCount;
      RayInfo* info;
   };

   /// A piece of the ray still to walk from a node or leaf.
   struct RayPiece
   {
      F32 s[3], e[3];
      U32 child; ///< node index or leaf encoding
      U32 depth; ///< nodes above it
      // Plane index of the split that made this piece's start point, or NoPlane if the start is
      // still that of the whole ray.
      U32 crossed;
   };

   /// Walks pieces front to back: the near part of a split ray is walked first, the far part
   /// waits on a stack (or, when that is full, the near part is walked by a nested call). The
   /// piece being walked stays in locals, which the compiler keeps in registers.
   bool walkRay(const RayWalk& w, const RayPiece& first)
   {
      // Each nested call has its own stack of this size, so a deep tree costs one recursion per
      // full stack and no heap memory.
      constexpr U32 Capacity = 64;
      RayPiece stack[Capacity];
      U32 top = 0;
      F32 sx = first.s[0], sy = first.s[1], sz = first.s[2];
      F32 ex = first.e[0], ey = first.e[1], ez = first.e[2];
      U32 child = first.child, depth = first.depth, crossed = first.crossed;
      // Takes the end point and depth from the current locals, so it must run before the end is
      // moved to the crossing.
      auto save = [&](U32 laterChild, U32 laterCrossed, F32 x, F32 y, F32 z)
      {
         RayPiece& later = stack[top++];
         later.s[0] = x, later.s[1] = y, later.s[2] = z;
         later.e[0] = ex, later.e[1] = ey, later.e[2] = ez;
         later.child = laterChild, later.depth = depth, later.crossed = laterCrossed;
      };
      // False means nothing is waiting: the ray is used up without a hit.
      auto resume = [&]
      {
         if (top == 0)
            return false;
         const RayPiece& later = stack[--top];
         sx = later.s[0], sy = later.s[1], sz = later.s[2];
         ex = later.e[0], ey = later.e[1], ez = later.e[2];
         child = later.child, depth = later.depth, crossed = later.crossed;
         return true;
      };
      for (;;)
      {
         if (child & InteriorRayNode::Leaf)
         {
            // The low 16 bits are the leaf number. An empty leaf, or a solid one that solidLeafHit
            // lets through, falls on to the next waiting piece. Since pieces come front to back,
            // the first accepted hit ends the walk.
            if ((child & InteriorRayNode::Solid) &&
                solidLeafHit(w.in, child & 0xFFFF, U16(crossed), Point3F(sx, sy, sz), Point3F(ex, ey, ez), w.info))
               return true;
            if (!resume())
               return false;
            continue;
         }
         // The validated tree has no cycle: no path is longer than the node count.
         if (depth > w.nodeCount)
         {
            if (!resume())
               return false;
            continue;
         }
         const InteriorRayNode& node = w.nodes[child];
         const PlaneF& plane = node.plane;
         const F32 ds = plane.x * sx + plane.y * sy + plane.z * sz + plane.d;
         const F32 de = plane.x * ex + plane.y * ey + plane.z * ez + plane.d;
         depth++;
         U32 side;
         bool split = false;
         // Side 1 is the front child, side 0 the back one. Only an end at least the epsilon beyond
         // the other side splits the ray: ds = 2 with de = -1 splits, while de = -0.003 keeps the
         // whole piece in front.
         if (ds >= PlaneEpsilon)
            split = !(de > -PlaneEpsilon), side = 1;
         else if (ds <= -PlaneEpsilon)
            split = !(de < PlaneEpsilon), side = 0;
         else if (de >= PlaneEpsilon)
            side = 1;
         else if (de <= -PlaneEpsilon)
            side = 0;
         else
         {
            // A ray lying in the plane tests no solid leaf hanging directly from it: the back
            // subtree, then the front one.
            const U32 back = node.children[0], front = node.children[1];
            if (back & InteriorRayNode::Leaf)
            {
               // The back child is a leaf and is passed over; the front is walked only if it is a
               // node, otherwise the next waiting piece is taken.
               if (!(front & InteriorRayNode::Leaf))
                  child = front;
               else if (!resume())
                  return false;
               continue;
            }
            if (!(front & InteriorRayNode::Leaf))
            {
               if (top == Capacity)
               {
                  const RayPiece now = { { sx, sy, sz }, { ex, ey, ez }, back, depth, crossed };
                  if (walkRay(w, now))
                     return true;
                  child = front;
                  continue;
               }
               // Both subtrees get the whole piece with the same crossed plane, since nothing was
               // cut.
               save(front, crossed, sx, sy, sz);
            }
            child = back;
            continue;
         }
         if (!split)
         {
            child = node.children[side];
            continue;
         }
         // ds and de lie on opposite sides: the crossing is where the distance is zero; the near
         // part ends there, the far part starts there.
         const F32 t = ds / (ds - de);
         const F32 xx = sx + (ex - sx) * t, xy = sy + (ey - sy) * t, xz = sz + (ez - sz) * t;
         const U32 nearChild = node.children[side], farChild = node.children[side ^ 1];
         if (top == Capacity)
         {
            const RayPiece now = { { sx, sy, sz }, { xx, xy, xz }, nearChild, depth, crossed };
            if (walkRay(w, now))
               return true;
            // The near part gave no hit, so this call goes on with the far part: it starts at the
            // crossing, keeps the old end and remembers this plane for the normal.
            sx = xx, sy = xy, sz = xz;
            child = farChild, crossed = node.planeIndex;
            continue;
         }
         // Saved first, while ex, ey and ez still hold the far end. The near part then keeps its
         // old crossed plane, because its start has not moved.
         save(farChild, node.planeIndex, xx, xy, xz);
         ex = xx, ey = xy, ez = xz;
         child = nearChild;
      }
   }

   bool boxesOverlap(const InteriorHull& h, const Box3F& box)
   {
      // Boxes that only touch count as overlapping.
      return h.minX <= box.max.x && h.maxX >= box.min.x && h.minY <= box.max.y && h.maxY >= box.min.y &&
             h.minZ <= box.max.z && h.maxZ >= box.min.z;
   }

   Box3F hullBox(const InteriorHull& h)
   {
      return Box3F(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ));
   }

   //--- surfacesInBox: a convex polytope split down the tree --------------------------------------

   /// A convex polytope as its faces; only its vertices are read.
   struct Polytope
   {
      Vector<Vector<Point3F>> faces;
      // A solid leaf reports only surfaces lying in one of these planes.
      Vector<U16> planeStack; ///< planes that cut the polytope on its way down
      U32 node;
   };

   void polytopeFromBox(const Box3F& box, Polytope& out)
   {
      // Bit 0 of a corner number picks max x, bit 1 max y and bit 2 max z, so corner 6 is (min x,
      // max y, max z). Neighbours in a row differ in one bit, which makes the row a ring around
      // the face; clipFace needs that because it walks from corner to corner.
      static const U8 faceCorners[6][4] = { { 0, 2, 6, 4 }, { 1, 5, 7, 3 }, { 0, 4, 5, 1 },
                                            { 2, 3, 7, 6 }, { 0, 1, 3, 2 }, { 4, 6, 7, 5 } };
      out.faces.setSize(6);
      for (U32 f = 0; f < 6; f++)
      {
         out.faces[f].clear();
         for (U8 c : faceCorners[f])
            out.faces[f].push_back(Point3F((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                           (c & 4) ? box.max.z : box.min.z));
      }
   }

   /// The part of a face on one side of the plane (sign +1 or -1), no epsilon; crossing points
   /// also go to `cut`.
   void clipFace(const Vector<Point3F>& face, const PlaneF& plane, F32 sign, Vector<Point3F>& out, Vector<Point3F>& cut)
   {
      // Run with sign +1 and then -1 it gives the two halves of the face. A corner exactly on the
      // plane goes to both.
      out.clear();
      for (U32 i = 0; i < face.size(); i++)
      {
         const Point3F& c = face[i];
         const Point3F& n = face[(i + 1) % face.size()];
         const F32 dc = plane.distToPlane(c) * sign, dn = plane.distToPlane(n) * sign;
         if (dc >= 0.0f)
            out.push_back(c);
         if (dc == 0.0f)
            cut.push_back(c);
         // Both tests are strict, so a corner at distance zero, already added above, does not
         // produce a second point. With dc = 1 and dn = -3 the crossing is a quarter of the way
         // from c to n.
         if ((dc > 0.0f && dn < 0.0f) || (dc < 0.0f && dn > 0.0f))
         {
            const Point3F x = c + (n - c) * (dc / (dc - dn));
            out.push_back(x);
            cut.push_back(x);
         }
      }
   }

   /// The polygon closing a cut: the cut points in order around the plane normal.
   void capFrom(Vector<Point3F>& cut, const PlaneF& plane, Vector<Point3F>& cap)
   {
      cap.clear();
      for (const Point3F& p : cut)
      {
         bool dup = false;
         // Neighbouring faces share an edge, so the same cut point arrives from both. Points
         // closer than about a millionth of a unit are merged.
         for (const Point3F& q : cap)
            dup |= (p - q).lenSquared() < 1e-12f;
         if (!dup)
            cap.push_back(p);
      }
      // The plane only touched a corner or an edge, so there is no polygon to close.
      if (cap.size() < 3)
      {
         cap.clear();
         return;
      }
      Point3F centre(0.0f, 0.0f, 0.0f);
      for (const Point3F& p : cap)
         centre += p;
      centre /= F32(cap.size());
      Point3F u = cap[0] - centre;
      u.normalize();
      // u and v span the cutting plane, with u towards the first point. Sorting by angle around
      // the centre gives a proper outline because the section of a convex body is convex. Four
      // points at 0, 90, 180 and -90 degrees come out as -90, 0, 90, 180.
      const Point3F v = mCross(plane.getNormal(), u);
      std::sort(cap.begin(), cap.end(),
                [&](const Point3F& a, const Point3F& b)
                {
                   return std::atan2(mDot(a - centre, v), mDot(a - centre, u)) <
                          std::atan2(mDot(b - centre, v), mDot(b - centre, u));
                });
   }
}

void Interior::fanFromSurface(const InteriorSurface& surface, U32* pointIndices, U32& count) const
{
   // Position j of the fan order is a corner when bit j of the mask is set.
   count = 0;
   // Limits the corners to MaxWindingPoints, the size callers give their arrays.
   const U32 n = std::min(surface.windingCount, MaxWindingPoints);
   const U32* winding = windings.address() + surface.windingStart;
   const U32 mask = surface.fanMask;
   U32 j = 0;
   // j counts places in the fan order, not in the winding. It must advance for skipped places too,
   // or later mask bits would apply to the wrong corner.
   auto take = [&](U32 i)
   {
      if (mask & (1u << j))
         pointIndices[count++] = winding[i];
      j++;
   };
   if (n > 0)
      take(0);
   for (U32 i = 1; i < n; i += 2)
      take(i);
   // The odd places went up one side of the strip; the even ones come back down the other, giving
   // an outline. Six points are taken as 0, 1, 3, 5, 4, 2. With n = 0 the subtraction wraps and
   // the cast gives -2, so the loop does not run.
   for (S32 i = S32((n - 1) & ~1u); i >= 2; i -= 2)
      take(U32(i));
}

bool Interior::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (bspNodes.empty())
      return false;
   // Tables put together by hand may not have their derived tables yet.
   if (rayNodes.size() != bspNodes.size())
      buildRayNodes();
   // Taken after the build above, since building may move the table. The walk starts at node 0,
   // the root.
   const RayWalk walk = { *this, rayNodes.address(), U32(rayNodes.size()), info };
   const RayPiece whole = { { start.x, start.y, start.z }, { end.x, end.y, end.z }, 0, 0, NoPlane };
   if (!walkRay(walk, whole))
      return false;
   const Point3F dir = end - start;
   const F32 length = dir.len();
   // The hit's place along the whole ray, 0 at start and 1 at end. A hit 4 units along a ray of
   // length 10 gives 40 / 100 = 0.4. A ray of almost no length gets 0 rather than a division by
   // nearly zero.
   info->t = length < 0.000001f ? 0.0f : mDot(info->point - start, dir) / (length * length);
   return true;
}

bool Interior::findHullsInBox(const Box3F& box, Vector<U16>& hullsOut)
{
   hullsOut.clear();
   if (hulls.empty())
      return false;
   // A hull can sit in several bins, so each query has its own tag to mark the hulls it has seen.
   // Before the count would pass 0xFFFF the tags are cleared and it restarts at 1; otherwise an
   // old tag could equal a new one and hide a hull. Because queries write these tags, two must not
   // run at once.
   if (hullSearchTag == 0 || hullSearchTag == 0xFFFF)
   {
      for (InteriorHull& h : hulls)
         h.searchTag = 0;
      hullSearchTag = 1;
   }
   else
      hullSearchTag++;

   // The bins divide only x and y; height is checked later, by boxesOverlap.
   const F32 sizeX = boundingBox.len_x() / NumCoordBins, sizeY = boundingBox.len_y() / NumCoordBins;
   auto binRange = [](F32 lo, F32 hi, F32 boundsMin, F32 boundsMax, F32 size, S32& first, S32& last)
   {
      // A flat bounding box has no usable bin size, so the whole range is searched.
      if (!(size > 0.0f))
      {
         first = 0, last = NumCoordBins;
         return;
      }
      // Clamped before the conversion: a box edge of no number or endless has no integer bin.
      first = Math::clampToInt(std::floor((std::max(lo, boundsMin) - boundsMin) / size), 0, S32(NumCoordBins));
      // last is exclusive. With bins of 10 starting at 0, a box from 12 to 25 gives first = 1 and
      // last = 3, so bins 1 and 2. A box wholly outside the bounds gives an empty range.
      last = Math::clampToInt(std::ceil((std::min(hi, boundsMax) - boundsMin) / size), 0, S32(NumCoordBins));
   };
   S32 x0, x1, y0, y1;
   binRange(box.min.x, box.max.x, boundingBox.min.x, boundingBox.max.x, sizeX, x0, x1);
   binRange(box.min.y, box.max.y, boundingBox.min.y, boundingBox.max.y, sizeY, y0, y1);
   for (S32 i = x0; i < x1; i++)
      for (S32 j = y0; j < y1; j++)
      {
         const InteriorCoordBin& bin = coordBins[i * NumCoordBins + j];
         for (U32 k = 0; k < bin.binCount; k++)
         {
            const U16 h = coordBinIndices[bin.binStart + k];
            if (h >= hulls.size() || hulls[h].searchTag == hullSearchTag)
               continue;
            // Marked before the box test, so a hull that misses is not tested again from another
            // bin.
            hulls[h].searchTag = hullSearchTag;
            if (boxesOverlap(hulls[h], box))
               hullsOut.push_back(h);
         }
      }
   return !hullsOut.empty();
}

bool Interior::findVehicleHullsInBox(const Box3F& box, Vector<U16>& hullsOut) const
{
   hullsOut.clear();
   // Vehicle hulls have no bins here, so they are all tested in turn. No tags are needed, which
   // lets this method be const.
   for (U32 h = 0; h < vehicleHulls.size(); h++)
      if (boxesOverlap(vehicleHulls[h], box))
         hullsOut.push_back(U16(h));
   return !hullsOut.empty();
}

bool Interior::fillPolyList(AbstractPolyList* list, const Box3F& box, const MatrixF& worldToObject,
                            const Point3F& scale)
{
   MatrixF matrix = worldToObject;
   Box3F query = box;
   MatrixF mapping;
   Box3F mappedBox;
   // A list with its own mapping replaces matrix and box together, as the box is given in the
   // space that the mapping starts from.
   if (list->getMapping(&mapping, &mappedBox))
      matrix = mapping, query = mappedBox;

   Point3F c;
   matrix.mulP(query.getCenter(), &c);
   // The scale is divided out after the matrix, because points are scaled before they are placed
   // in the world.
   c = Point3F(c.x / scale.x, c.y / scale.y, c.z / scale.z);
   const Point3F size = query.getExtents();
   Point3F e;
   for (U32 row = 0; row < 3; row++)
   {
      const F32* m = &matrix.m[row * 4];
      // The absolute values of a matrix row give the turned box's reach along that axis. At scale
      // 1, a box of 4 by 2 turned a quarter about z reaches 2 in x and 4 in y. Whole extents are
      // used here and halves further down, so this search gathers candidates and the oriented test
      // narrows them.
      e[row] = (std::fabs(m[0]) * size.x + std::fabs(m[1]) * size.y + std::fabs(m[2]) * size.z) / scale[row];
   }
   // Kept between calls to reuse its memory, so one fill must finish before another begins.
   static Vector<U16> found;
   if (!findHullsInBox(Box3F(c - e, c + e), found))
      return false;

   // Keeps the rotation but takes the centre with the scale already divided out, to match the hull
   // boxes.
   MatrixF oriented = matrix;
   oriented.setPosition(c);
   const Point3F half = query.getExtents() * 0.5f;
   const Point3F halfScaled(half.x / scale.x, half.y / scale.y, half.z / scale.z);
   for (U16 h : found)
   {
      const InteriorHull& hull = hulls[h];
      if (!hullBox(hull).overlapsOrientedBox(halfScaled, oriented))
         continue;
      if (skipStaticMeshHulls && hull.staticMesh)
         continue;
      for (U32 k = 0; k < hull.surfaceCount; k++)
      {
         const U32 entry = hullSurfaceIndices[hull.surfaceStart + k];
         U32 corners[MaxWindingPoints];
         U32 count = 0;
         U16 planeIndex;
         // Null surfaces collide as well. Their winding is taken in stored order, while ordinary
         // surfaces need fanFromSurface to turn the strip into an outline.
         if (entry & NullSurfaceBit)
         {
            const InteriorNullSurface& ns = nullSurfaces[entry & ~NullSurfaceBit];
            planeIndex = ns.planeIndex;
            count = std::min(ns.windingCount, MaxWindingPoints);
            for (U32 i = 0; i < count; i++)
               corners[i] = windings[ns.windingStart + i];
         }
         else
         {
            planeIndex = surfaces[entry].planeIndex;
            fanFromSurface(surfaces[entry], corners, count);
         }
         list->begin(0, planeIndex);
         for (U32 i = 0; i < count; i++)
            list->vertex(list->addPoint(getPoint(corners[i])));
         list->plane(getPlane(planeIndex));
         list->end();
      }
   }
   return !list->isEmpty();
}

bool Interior::surfacesInBox(Vector<S32>& out, const Box3F& box) const
{
   if (bspNodes.empty())
      return false;
   static Vector<bool> surfaceSeen;
   // Cleared for each call, so a surface is added once per call even if several leaves name it.
   // Entries already in out are kept and not compared.
   surfaceSeen.setSize(surfaces.size());
   std::fill(surfaceSeen.begin(), surfaceSeen.end(), false);
   const U32 firstOut = out.size();

   Vector<Polytope> pending;
   pending.increment();
   polytopeFromBox(box, pending.last());
   pending.last().node = 0;
   Vector<Point3F> cut, cap;
   U32 visits = 0;
   // Caps the work: a tree of 100 nodes allows 6464 visits, and pieces still pending after that
   // are dropped.
   while (!pending.empty() && visits++ < 64 * bspNodes.size() + 64)
   {
      // Copied before the pop, because the pop destroys the entry and later pushes may move the
      // array.
      Polytope part = pending.last();
      pending.pop_back();
      const InteriorBSPNode& node = bspNodes[part.node];
      const PlaneF plane = getPlane(node.planeIndex);
      bool anyFront = false, anyBack = false;
      for (const Vector<Point3F>& face : part.faces)
         for (const Point3F& p : face)
         {
            const F32 d = plane.distToPlane(p);
            anyFront |= d > 0.0f;
            anyBack |= d < 0.0f;
         }

      // Hands a piece to a child: a node is queued, an empty leaf ends the piece, and a solid leaf
      // reports its surfaces.
      auto toChild = [&](Polytope& polytope, U32 child)
      {
         if (!isBSPLeafIndex(child))
         {
            polytope.node = child;
            pending.push_back(polytope);
            return;
         }
         if (!isBSPSolidLeaf(child))
            return;
         const InteriorSolidLeaf& leaf = bspSolidLeaves[getBSPLeafNumber(child)];
         for (U32 k = 0; k < leaf.surfaceCount; k++)
         {
            const U32 entry = solidLeafSurfaces[leaf.surfaceStart + k];
            if (entry & NullSurfaceBit)
               continue;
            const U32 planeOf = planeIndexOf(surfaces[entry].planeIndex);
            // Reaching the leaf is not enough: the surface's plane must also have cut the box on
            // the way down.
            for (U16 cutPlane : polytope.planeStack)
               if (planeIndexOf(cutPlane) == planeOf && !surfaceSeen[entry])
               {
                  surfaceSeen[entry] = true;
                  out.push_back(S32(entry));
               }
         }
      };

      // An uncut piece moves on whole and the plane is not added to its stack, so a box that
      // merely touches a plane does not count as cut by it. A piece lying entirely in the plane
      // goes to the front.
      if (!(anyFront && anyBack))
      {
         toChild(part, anyBack ? node.backIndex : node.frontIndex);
         continue;
      }
      Polytope front, back;
      front.planeStack = part.planeStack;
      front.planeStack.push_back(node.planeIndex);
      back.planeStack = front.planeStack;
      cut.clear();
      for (const Vector<Point3F>& face : part.faces)
      {
         front.faces.increment();
         clipFace(face, plane, 1.0f, front.faces.last(), cut);
         // A face on the other side, or touching the plane only at a corner or edge, leaves fewer
         // than three points and is dropped.
         if (front.faces.last().size() < 3)
            front.faces.pop_back();
         back.faces.increment();
         // The front pass has already collected the cut points; the back pass would only add them
         // again.
         Vector<Point3F> ignored;
         clipFace(face, plane, -1.0f, back.faces.last(), ignored);
         if (back.faces.last().size() < 3)
            back.faces.pop_back();
      }
      capFrom(cut, plane, cap);
      // Both halves must be closed. An edge where two caps meet belongs to no face of the original
      // box, so without the caps a later plane would miss its crossings there.
      if (!cap.empty())
      {
         front.faces.push_back(cap);
         back.faces.push_back(cap);
      }
      toChild(front, node.frontIndex);
      toChild(back, node.backIndex);
   }
   return out.size() > firstOut;
}

//------------------------------------------------------------------------------
// The hull convex

Box3F InteriorConvex::getBoundingBox(const MatrixF& transform, const Point3F& scale) const
{
   // Scale comes first, along the hull's own axes, and only then the transform.
   Box3F scaled(box.min * scale, box.max * scale);
   transform.mul(scaled);
   return scaled;
}

Box3F InteriorConvex::getBoundingBox() const
{
   return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

/// The hull's position among its vertices farthest along v (the first of equals).
static U32 supportVertex(const Interior& in, const HullTables& t, const InteriorHull& hull, const VectorF& v)
{
   // A hull without vertices also gives 0, so callers check hullCount before using the result.
   U32 best = 0;
   F32 bestDot = -1e30f;
   for (U32 j = 0; j < hull.hullCount; j++)
   {
      const F32 d = mDot(pointOf((*t.points)[(*t.indices)[hull.hullStart + j]]), v);
      if (d > bestDot)
         bestDot = d, best = j;
   }
   return best;
}

Point3F InteriorConvex::support(const VectorF& v) const
{
   const HullTables t = hullTables(*interior, hullId < 0);
   // A negative hullId means a vehicle hull, numbered by its complement: -1 is hull 0 and -3 is
   // hull 2. That keeps vehicle hull 0 distinct from normal hull 0.
   const InteriorHull& hull = (*t.hulls)[hullId < 0 ? ~hullId : hullId];
   if (hull.hullCount == 0)
      return Point3F(0.0f, 0.0f, 0.0f);
   // The point is in the interior's own space; neither transform nor scale is applied.
   return pointOf((*t.points)[(*t.indices)[hull.hullStart + supportVertex(*interior, t, hull, v)]]);
}

void InteriorConvex::getFeatures(const MatrixF& transform, const VectorF& v, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   const HullTables t = hullTables(*interior, hullId < 0);
   const InteriorHull& hull = (*t.hulls)[hullId < 0 ? ~hullId : hullId];
   if (hull.hullCount == 0)
      return;
   const U32 j = supportVertex(*interior, t, hull, v);
   CollisionByteReader r{ *t.featureStrings, (*t.featureIndices)[hull.hullStart + j] };
   // The feature may already hold vertices. Positions in the string count from 0, so base is added
   // wherever they become list indices.
   const U32 base = feature->mVertexList.size();
   const U32 n = r.u8();
   for (U32 i = 0; i < n && r.ok; i++)
   {
      const U32 local = r.u8();
      // A bad vertex number ends the whole read: with ok false, the edge and face loops below do
      // not run either.
      if (local >= hull.hullCount)
         r.ok = false;
      if (!r.ok)
         break;
      Point3F p;
      transform.mulP(pointOf((*t.points)[(*t.indices)[hull.hullStart + local]]), &p);
      feature->mVertexList.push_back(p);
   }
   const U32 added = feature->mVertexList.size() - base;
   const U32 m = r.u8();
   for (U32 i = 0; i < m && r.ok; i++)
   {
      const U32 a = r.u8(), b = r.u8();
      // Only vertices added by this call may be named. A pair out of range is skipped, but its two
      // bytes are already read, so the next pair stays in step.
      if (r.ok && a < added && b < added)
         feature->mEdgeList.push_back(ConvexFeature::Edge{ { base + a, base + b } });
   }
   const U32 f = r.u8();
   for (U32 i = 0; i < f && r.ok; i++)
   {
      const U32 k = r.u8();
      r.u8(); // the local plane: every face takes the plane through its own corners
      U32 a = r.u8(), b = r.u8();
      for (U32 c = 2; c < k && r.ok; c++)
      {
         const U32 next = r.u8();
         if (!r.ok || a >= added || b >= added || next >= added)
            break;
         const Point3F& p0 = feature->mVertexList[base + a];
         const Point3F& p1 = feature->mVertexList[base + b];
         const Point3F& p2 = feature->mVertexList[base + next];
         // Built from the transformed corners, so the normal is in the same space as the vertices.
         PlaneF plane(p0, p1, p2);
         feature->mFaceList.push_back(ConvexFeature::Face{ plane.getNormal(), { base + a, base + b, base + next } });
         // A stays fixed while B moves on, so a face with k = 4 gives two triangles, (A, B, C1)
         // and (A, C1, C2).
         b = next;
      }
   }
}

void InteriorConvex::getPolyList(AbstractPolyList* list)
{
   // Set before any plane or point is added, as those are passed in the interior's own space.
   list->setObjectTransform(&mObject->getTransform(), mObject->getScale());
   list->setCurrentObject(mObject);
   const bool vehicle = hullId < 0;
   const HullTables t = hullTables(*interior, vehicle);
   const InteriorHull& hull = (*t.hulls)[vehicle ? ~hullId : hullId];
   CollisionByteReader r{ *t.polyStrings, hull.polyListStringStart };

   const U32 planeCount = r.u8();
   U32 firstPlane = 0, mask = 0;
   for (U32 i = 0; i < planeCount && r.ok; i++)
   {
      const U32 planeMask = r.u8();
      if (!r.ok || hull.polyListPlaneStart + i >= t.polyPlanes->size())
         return;
      const U16 index = (*t.polyPlanes)[hull.polyListPlaneStart + i];
      if (Interior::planeIndexOf(index) >= interior->planes.size())
         return;
      const U32 listIndex = list->addPlane(interior->getPlane(index));
      if (i == 0)
         firstPlane = listIndex;
      // Collects the mask bits of the planes the list cares about; points and surfaces sharing no
      // bit with it are left out. With plane masks 1, 2 and 4 and interest only in the second,
      // mask is 2: a surface with mask 3 is kept, one with 4 is skipped.
      if (list->isInterestedInPlane(listIndex))
         mask |= planeMask;
   }
   static Vector<U32> pointIndex;
   const U32 pointCount = r.u16();
   pointIndex.setSize(pointCount);
   for (U32 i = 0; i < pointCount && r.ok; i++)
   {
      const U32 pointMask = r.u8();
      // Marks a point not given to the list, so that a surface using it is rejected below.
      pointIndex[i] = ~0u;
      if (!r.ok || !(pointMask & mask))
         continue;
      if (hull.polyListPointStart + i >= t.polyPoints->size())
         return;
      const U32 point = (*t.polyPoints)[hull.polyListPointStart + i];
      if (point >= t.points->size())
         return;
      pointIndex[i] = list->addPoint(pointOf((*t.points)[point]));
   }
   const U32 surfaceCount = r.u8();
   // The corner count is a single byte, at most 255, so it fits.
   U32 corners[256];
   for (U32 i = 0; i < surfaceCount && r.ok; i++)
   {
      const U32 count = r.u8(), surfaceMask = r.u8(), localPlane = r.u8();
      bool usable = (surfaceMask & mask) != 0 && localPlane < planeCount;
      // Reads through to the last corner even when the surface is already unusable, so the reader
      // ends at the start of the next one.
      for (U32 c = 0; c < count; c++)
      {
         const U32 local = r.u16();
         corners[c] = local;
         // The range test must come first, since it guards the lookup in pointIndex.
         usable &= local < pointCount && pointIndex[local] != ~0u;
      }
      if (!r.ok || !usable)
         continue;
      list->begin(0, (*t.polyPlanes)[hull.polyListPlaneStart + localPlane]);
      for (U32 c = 0; c < count; c++)
         list->vertex(pointIndex[corners[c]]);
      // Counts on the list having numbered the planes consecutively from firstPlane. begin above
      // takes the interior's plane index instead.
      list->plane(firstPlane + localPlane);
      list->end();
   }
}
