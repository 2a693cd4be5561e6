// ConvexBrush: building from planes, windings, poly lists, ray casts and debug drawing.
#include "collision/convexBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "dgl/glBinding.h"

namespace
{
   /// An edge of the convexity test: its two vertices (lower first) and the faces on either side.
   struct Edge
   {
      // An edge starts as New, and build accepts it only once it has become Convex; either other
      // state fails the brush.
      enum State
      {
         New = 0,
         Concave = 1,
         Convex = 2,
      };
      S32 state = New;
      U32 low = 0;
      U32 high = 0;
      // Indices into faces.mPolyList in the order the faces were met; -1 marks a side with no face
      // yet.
      S32 face[2] = { -1, -1 };
   };

   /// Cramer's rule; false when the planes meet in no single point.
   bool intersectPlanes(const PlaneF& a, const PlaneF& b, const PlaneF& c, Point3F* out)
   {
      const Point3F na = a.getNormal(), nb = b.getNormal(), nc = c.getNormal();
      const Point3F bc = mCross(nb, nc);
      // The triple product of the normals, near zero when two planes are parallel or all three run
      // along a common direction. The cutoff also keeps the division below from blowing up.
      const F32 det = mDot(na, bc);
      if (std::fabs(det) < 1e-7f)
         return false;
      // Planes satisfy n . p + d = 0, hence the negated d. For x = 2, y = 3 and z = 4 the d values
      // are -2, -3 and -4, the cross products are the three axes and det is 1, which gives (2, 3,
      // 4).
      const Point3F ca = mCross(nc, na), ab = mCross(na, nb);
      *out = (bc * -a.d + ca * -b.d + ab * -c.d) / det;
      return true;
   }

   void addUnique(Vector<U32>& list, U32 value)
   {
      if (!list.contains(value))
         list.push_back(value);
   }

   /// Fractions of the ray cast kept as numerator and denominator (denominator >= 0), so that no
   /// division happens until a hit is reported.
   struct Fraction
   {
      F32 num;
      F32 den;
      // Cross-multiplying keeps the order of the quotients because neither denominator is
      // negative: 3/4 against 1/2 compares 3 * 2 with 1 * 4. A 0/0 fraction is neither greater nor
      // less than another, so a ray lying in a plane moves neither end of the interval.
      bool greaterThan(const Fraction& o) const { return num * o.den > o.num * den; }
      bool lessThan(const Fraction& o) const { return num * o.den < o.num * den; }
   };

   // Indexed by the same corner number that CubeFaces holds.
   const F32 CubeColours[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 },
                                   { 1, 1, 0 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 } };
   // Corner numbers are bit codes: 4 is +x, 2 is +y and 1 is +z, the reverse of the bit order in
   // BoxConvex::getCorner. Neighbours in a row differ by one bit, so each line loop follows cube
   // edges and never a diagonal.
   const U32 CubeFaces[6][4] = { { 0, 2, 6, 4 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 },
                                 { 3, 2, 6, 7 }, { 7, 6, 4, 5 }, { 3, 7, 5, 1 } };
}

ConvexBrush::ConvexBrush() = default;

// The face, its TexGen and its light map start are appended together, so one face number indexes
// all three arrays. Keep them in step when adding or removing faces.
void ConvexBrush::appendFace(const PlaneF& plane, const PlaneF& sPlane, const PlaneF& tPlane, F32 scaleS, F32 scaleT,
                             S32 material)
{
   OptimizedPolyList::Poly& poly = faces.mPolyList.emplace_back();
   // The plane is stored by index because faces may share one; a face number must not be used as a
   // plane number.
   poly.plane = faces.addPlane(plane);
   poly.object = nullptr;
   poly.material = U32(material);
   // The vertex range stays empty until build fills it in.
   poly.vertexStart = 0;
   poly.vertexCount = 0;
   poly.surfaceKey = 0;
   TexGen& texGen = texGens.emplace_back();
   texGen.sPlane = sPlane;
   texGen.tPlane = tPlane;
   texGen.scaleS = scaleS;
   texGen.scaleT = scaleT;
   faceLightMaps.push_back(0);
}

void ConvexBrush::fail(S32 newStatus, const char* message)
{
   status = newStatus;
   // The message is interned because build passes text from a local buffer that is gone once it
   // returns.
   errorMessage = gStringTable->insert(message, true);
}

// Runs once: success and each failure both move status away from Unbuilt, so a later call returns
// false at once. The steps depend on each other: corners, then index ranges per face, then
// windings, and only then edges, which are read from neighbouring indices.
bool ConvexBrush::build()
{
   if (status != Unbuilt)
      return false;
   const U32 planeCount = faces.mPlaneList.size();
   // Four planes are the fewest that can enclose a volume, as in a tetrahedron.
   if (planeCount <= 3)
   {
      char buffer[512];
      std::snprintf(buffer, sizeof(buffer),
                    "This brush only has %u planes which is insufficent to create a convex volume. Possibly a "
                    "badly formatted .map?",
                    planeCount);
      fail(TooFewPlanes, buffer);
      return false;
   }

   // Vertices: every triple of planes, kept when on or behind every plane.
   Vector<Vector<U32>> planeVertices;
   planeVertices.setSize(planeCount);
   const PlaneF* planes = faces.mPlaneList.address();
   // Each triple is visited once. A box has 6 planes and 20 triples: 12 contain an opposite,
   // parallel pair and are rejected, and the other 8 give the corners. The work grows with the
   // fourth power of the plane count.
   for (U32 i = 0; i < planeCount; i++)
      for (U32 j = i + 1; j < planeCount; j++)
         for (U32 k = j + 1; k < planeCount; k++)
         {
            Point3F p;
            if (!intersectPlanes(planes[i], planes[j], planes[k], &p))
               continue;
            bool inside = true;
            // The triple's own planes are tested too; the tolerance absorbs the rounding that
            // leaves p slightly off them.
            for (U32 n = 0; n < planeCount && inside; n++)
               inside = planes[n].distToPlane(p) < PlaneEpsilon;
            if (!inside)
               continue;
            const U32 index = faces.addPoint(p);
            // Where more than three planes meet, as at a pyramid's apex, several triples yield the
            // same corner. A repeated index would count twice in the face and break its winding.
            addUnique(planeVertices[i], index);
            addUnique(planeVertices[j], index);
            addUnique(planeVertices[k], index);
         }

   // Each face takes its own plane's list: with duplicate planes, face n's position would read past the lists.
   faces.mIndexList.clear();
   bool badFace = false;
   for (OptimizedPolyList::Poly& poly : faces.mPolyList)
   {
      const Vector<U32>& list = planeVertices[poly.plane];
      poly.vertexStart = faces.mIndexList.size();
      poly.vertexCount = list.size();
      for (U32 index : list)
         faces.mIndexList.push_back(index);
      // Fewer than three corners means the plane merely touches the volume or misses it. The loop
      // still finishes, so every face has a valid range before the failure is reported.
      badFace = badFace || list.size() < 3;
   }
   if (badFace)
   {
      fail(BadFaces,
           "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.");
      return false;
   }

   Vector<U32> run, wound;
   for (OptimizedPolyList::Poly& poly : faces.mPolyList)
   {
      run.setSize(poly.vertexCount);
      for (U32 i = 0; i < poly.vertexCount; i++)
         run[i] = faces.mIndexList[poly.vertexStart + i];
      if (!createWinding(run, faces.mPlaneList[poly.plane], wound))
      {
         fail(BadWindings, "Unable to generate windings for some of the faces. This is often caused by having "
                           "brushes that are too thin.");
         return false;
      }
      // The sorted indices fit the same slots because createWinding succeeds only when it has
      // placed every index it was given.
      for (U32 i = 0; i < poly.vertexCount; i++)
         faces.mIndexList[poly.vertexStart + i] = wound[i];
   }

   // Every edge must join exactly two faces...
   Vector<Edge> edges;
   for (U32 f = 0; f < faces.mPolyList.size(); f++)
   {
      const OptimizedPolyList::Poly& poly = faces.mPolyList[f];
      for (U32 v = 0; v < poly.vertexCount; v++)
      {
         const U32 a = faces.mIndexList[poly.vertexStart + v];
         const U32 b = faces.mIndexList[poly.vertexStart + (v + 1) % poly.vertexCount];
         // Sorting the ends lets two faces that walk an edge in opposite directions find the same
         // entry. A cube's 24 face sides collapse into 12 edges this way.
         const U32 low = a < b ? a : b, high = a < b ? b : a;
         Edge* edge = nullptr;
         for (Edge& e : edges)
            if (e.low == low && e.high == high)
               edge = &e;
         if (!edge)
         {
            edge = &edges.emplace_back();
            edge->low = low;
            edge->high = high;
         }
         if (edge->face[0] == -1)
            edge->face[0] = S32(f);
         else if (edge->face[1] == -1)
            edge->face[1] = S32(f);
      }
   }
   for (const Edge& e : edges)
      if (e.face[1] == -1)
      {
         fail(NotClosedOrConcave, "There are missing faces on this brush. This is caused by having concave edges in "
                                  "the brush.");
         return false;
      }

   // ... and bend outward: the first face's other vertices lie behind the second face's plane.
   for (Edge& e : edges)
   {
      const OptimizedPolyList::Poly& first = faces.mPolyList[e.face[0]];
      const PlaneF& other = faces.mPlaneList[faces.mPolyList[e.face[1]].plane];
      for (U32 v = 0; v < first.vertexCount; v++)
      {
         // One vertex off the edge is enough, since a convex face lies wholly on one side of each
         // of its edges.
         const U32 index = faces.mIndexList[first.vertexStart + v];
         if (index == e.low || index == e.high)
            continue;
         // The vertex has to be clearly behind the plane. Two coplanar neighbours give a distance
         // near 0, which counts as Concave and fails the brush.
         e.state = other.distToPlane(faces.mPoints[index]) <= -PlaneEpsilon ? Edge::Convex : Edge::Concave;
         break;
      }
      if (e.state != Edge::Convex)
         fail(NotClosedOrConcave, "Found some concave edges on this brush.");
   }
   // The loop above does not stop at a bad edge, so its result is picked up here from status.
   if (status == NotClosedOrConcave)
      return false;

   computeBounds();
   if (status == Unbuilt)
      status = Built;
   return true;
}

void ConvexBrush::computeBounds()
{
   // Starts inside out so that the first point sets both ends. Without points the box stays
   // inverted.
   bounds = Box3F(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
   for (const Point3F& p : faces.mPoints)
      for (U32 axis = 0; axis < 3; axis++)
      {
         bounds.min[axis] = std::min(bounds.min[axis], p[axis]);
         bounds.max[axis] = std::max(bounds.max[axis], p[axis]);
      }
}

// Divides the geometry by the factor, which must not be zero. Each call works on the current
// coordinates, so calls accumulate: 2 and then 4 leave an eighth of the size.
void ConvexBrush::setScale(F32 factor)
{
   scaleFactor = factor;
   for (Point3F& p : faces.mPoints)
      p /= factor;
   // Uniform scaling leaves normals alone and changes only the offset: with factor 2, the plane x
   // = 4 goes from d = -4 to d = -2, matching its points.
   for (PlaneF& plane : faces.mPlaneList)
      plane.d /= factor;
   computeBounds();
}

// Sorts the corners of one convex face by angle around their average, starting from the last
// index. True means that out holds every index once; on false it holds only the part that could be
// ordered.
bool ConvexBrush::createWinding(const Vector<U32>& indices, const PlaneF& plane, Vector<U32>& out)
{
   out.clear();
   if (indices.size() < 3)
      return false;
   Vector<U32> left = indices;
   Point3F centre(0.0f, 0.0f, 0.0f);
   for (U32 index : left)
      centre += faces.mPoints[index];
   centre /= F32(left.size());
   const Point3F normal = plane.getNormal();

   out.push_back(left.last());
   left.pop_back();
   while (!left.empty())
   {
      const Point3F& w = faces.mPoints[out.last()];
      // Only points on the far side of the plane through w and the normal are candidates, so the
      // loop turns one way; of those the one nearest w in angle comes next.
      const PlaneF side(w, centre, centre + normal);
      Point3F dir = w - centre;
      dir.normalize();
      S32 best = -1;
      F32 bestDot = -1e10f;
      for (U32 i = 0; i < left.size(); i++)
      {
         const Point3F& a = faces.mPoints[left[i]];
         if (side.distToPlane(a) < PlaneEpsilon)
            continue;
         Point3F toA = a - centre;
         toA.normalize();
         // Both vectors have unit length, so the largest dot product is the smallest angle. In a
         // regular hexagon the candidates at 60 and 120 degrees score 0.5 and -0.5, and the one at
         // 60 wins.
         const F32 d = mDot(toA, dir);
         if (d > bestDot)
         {
            bestDot = d;
            best = S32(i);
         }
      }
      // No remaining point lies far enough to the turning side, as can happen when the face is
      // very thin.
      if (best < 0)
         break;
      out.push_back(left[best]);
      left.erase(U32(best));
   }
   if (left.empty())
      return true;
   // A single leftover can only go between the last point and the first, so it needs no angle
   // test.
   if (left.size() == 1)
   {
      out.push_back(left[0]);
      return true;
   }
   Con::errorf("ConvexBrush::createWinding(): was unable to find the next winding point");
   // Numbering runs on through both loops: first the points already ordered, then those left over.
   U32 n = 0;
   for (U32 index : out)
   {
      const Point3F& p = faces.mPoints[index];
      Con::printf("   point %u (%g, %g, %g)", n++, p.x, p.y, p.z);
   }
   for (U32 index : left)
   {
      const Point3F& p = faces.mPoints[index];
      Con::printf("   point %u (%g, %g, %g)", n++, p.x, p.y, p.z);
   }
   return false;
}

// Sends each face to the list through transform. A face with too few vertices is reported and
// skipped, and the result is still true; false means there was no geometry at all, as before
// build.
bool ConvexBrush::getPolyList(AbstractPolyList* list)
{
   if (faces.mPoints.empty() || faces.mPolyList.empty())
   {
      Con::errorf("ConvexBrush::getPolyList(): no verts or faces");
      return false;
   }
   PlaneTransformer planeTransformer;
   // Unit scale matches the points below, which go through the matrix alone.
   planeTransformer.set(transform, Point3F(1.0f, 1.0f, 1.0f));
   for (U32 f = 0; f < faces.mPolyList.size(); f++)
   {
      const OptimizedPolyList::Poly& poly = faces.mPolyList[f];
      if (poly.vertexCount < 3)
      {
         Con::errorf("ConvexBrush::getPolyList(): ran into a face with less than 3 verts");
         continue;
      }
      list->begin(0, f);
      for (U32 v = 0; v < poly.vertexCount; v++)
      {
         Point3F p;
         transform.mulP(faces.mPoints[faces.mIndexList[poly.vertexStart + v]], &p);
         // The list hands out its own indices, so the brush's point numbers cannot be passed on.
         list->vertex(list->addPoint(p));
      }
      PlaneF plane;
      planeTransformer.transform(faces.mPlaneList[poly.plane], plane);
      list->plane(list->addPlane(plane));
      list->end();
   }
   return true;
}

// Clips the ray against each plane in turn, raising the entry fraction and lowering the exit
// fraction. It hits if an entry plane was found and the entry never passes the exit.
bool ConvexBrush::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (status == Excluded)
      return false;
   MatrixF toBrush = transform;
   toBrush.inverse();
   Point3F s, e;
   toBrush.mulP(start, &s);
   toBrush.mulP(end, &e);
   // The scale is undone after the matrix, in brush space. Both steps are affine, so a fraction
   // along this segment is the same fraction along the original ray.
   s = Point3F(s.x / scale.x, s.y / scale.y, s.z / scale.z);
   e = Point3F(e.x / scale.x, e.y / scale.y, e.z / scale.z);

   // The interval is slightly wider than 0 to 1, so a ray starting exactly on a plane, at fraction
   // 0, still registers as entering.
   Fraction enter = { -0.01f, 1.0f };
   Fraction leave = { 1.01f, 1.0f };
   S32 enterPlane = -1;
   bool hit = false;
   for (U32 i = 0; i < faces.mPlaneList.size(); i++)
   {
      const PlaneF& plane = faces.mPlaneList[i];
      const F32 sd = plane.distToPlane(s);
      const F32 ed = plane.distToPlane(e);
      if (sd * ed > 0.0f)
      {
         // Wholly in front of one plane means outside the brush; wholly behind it, the plane does
         // not limit the ray.
         if (sd > 0.0f)
            return false;
         continue;
      }
      // The distances do not share a sign here, so the denominator is the sum of their sizes: sd =
      // 3 and ed = -1 give 3/4.
      const Fraction t = { std::fabs(sd), std::fabs(sd - ed) };
      // A start on the plane counts as in front of it.
      if (sd >= 0.0f)
      {
         if (t.greaterThan(enter))
         {
            if (t.greaterThan(leave))
               return false;
            enter = t;
            enterPlane = S32(i);
            hit = true;
         }
      }
      else if (t.lessThan(leave))
      {
         if (t.lessThan(enter))
            return false;
         leave = t;
      }
   }
   // With no entry plane the ray started behind all the planes it crossed, so a cast from inside
   // the brush reports no hit.
   if (!hit)
      return false;
   if (info)
   {
      // The denominator cannot be zero, because a 0/0 fraction never passes the comparison that
      // sets enter.
      info->t = enter.num / enter.den;
      // This normal is the stored plane's, in brush space.
      info->normal = faces.mPlaneList[enterPlane].getNormal();
      // The first face on the plane supplies the material; if no face uses it, info->material
      // keeps its old value.
      for (const OptimizedPolyList::Poly& poly : faces.mPolyList)
         if (poly.plane == U32(enterPlane))
         {
            info->material = poly.material;
            break;
         }
   }
   return true;
}

// The direction is compared with untransformed points, so it must be in brush space, while the
// result has been moved by transform. On a tie the earlier point wins; without points the result
// is the transformed origin.
Point3F ConvexBrush::support(const VectorF& direction) const
{
   Point3F best(0.0f, 0.0f, 0.0f);
   F32 bestDot = -1e30f;
   for (const Point3F& p : faces.mPoints)
   {
      const F32 d = mDot(p, direction);
      if (d > bestDot)
      {
         bestDot = d;
         best = p;
      }
   }
   transform.mulP(best);
   return best;
}

bool ConvexBrush::debugRenderFace(U32 face, bool useLightMap)
{
   if (face >= faces.mPolyList.size())
   {
      Con::errorf("ConvexBrush::debugRenderFace(): face is outside range");
      return false;
   }
   const OptimizedPolyList::Poly& poly = faces.mPolyList[face];
   if (poly.vertexCount <= 2)
      return false;
   const TexGen& texGen = texGens[face];
   const PlaneF& plane = faces.mPlaneList[poly.plane];
   const U32* winding = faces.mIndexList.address() + poly.vertexStart;
   // Makes the binds below act on the second texture unit. The early returns come before this, so
   // none of them leaves that unit active.
   if (useLightMap)
      glActiveTextureARB(GL_TEXTURE1_ARB);
   // Draws the winding as a fan around its first vertex, which a convex face allows; five vertices
   // make three triangles.
   for (U32 tri = 0; tri + 2 < poly.vertexCount; tri++)
   {
      // Each triangle has its own light map, counted from the face's first: a start of 7 and three
      // triangles use 7, 8 and 9.
      const U32 lightMap = faceLightMaps[face] + tri;
      const bool hasLightMap = useLightMap && lightMap < lightMaps.size();
      // Binding has to happen before glBegin, as OpenGL does not allow it between glBegin and
      // glEnd.
      if (hasLightMap)
         glBindTexture(GL_TEXTURE_2D, lightMaps[lightMap].glName);
      glBegin(GL_TRIANGLES);
      glNormal3f(plane.x, plane.y, plane.z);
      const U32 corners[3] = { winding[0], winding[tri + 1], winding[tri + 2] };
      for (U32 corner : corners)
      {
         const Point3F& p = faces.mPoints[corner];
         glMultiTexCoord2fARB(GL_TEXTURE0_ARB, texGen.sPlane.distToPlane(p), texGen.tPlane.distToPlane(p));
         if (hasLightMap)
         {
            Point3F lp;
            // Light map planes are measured in the space of lightMapTransform, unlike the base
            // texture's, which take the brush point directly.
            lightMapTransform.mulP(p, &lp);
            glMultiTexCoord2fARB(GL_TEXTURE1_ARB, lightMaps[lightMap].sPlane.distToPlane(lp),
                                 lightMaps[lightMap].tPlane.distToPlane(lp));
         }
         glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
   }
   if (useLightMap)
      glActiveTextureARB(GL_TEXTURE0_ARB);
   return true;
}

void wireCube(const Point3F& halfExtents, const Point3F& center)
{
   // Culling stays off after the call; a caller that needs it must enable it again.
   glDisable(GL_CULL_FACE);
   for (const auto& face : CubeFaces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 corner : face)
      {
         // Turns the corner's bits into signs: corner 6 is 4 + 2, giving (1, 1, -1).
         const Point3F unit(corner & 4 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 1 ? 1.0f : -1.0f);
         glColor3f(CubeColours[corner][0], CubeColours[corner][1], CubeColours[corner][2]);
         glVertex3f(unit.x * halfExtents.x + center.x, unit.y * halfExtents.y + center.y,
                    unit.z * halfExtents.z + center.z);
      }
      glEnd();
   }
}
