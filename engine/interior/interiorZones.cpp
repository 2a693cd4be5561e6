// Interior zones: the zone of a point, the zones a box overlaps, the zones seen from a point
// through the portals, the per-frame portal traversal of a camera and the visible-surface pass.
#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "platform/platformAssert.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"

// Works out which zones of an interior are in view and which surfaces to draw. For a camera,
// setupTraversal prepares the matrices and traverseZones walks the portals, leaving a frustum and
// viewport per visible zone in zoneResults. traverseForState copies these into the scene state;
// prepareTraversal leaves them for an InteriorZoneVisitor, which setupActivePolyList asks when it
// fills the surface and fog lists. These statics are shared by every interior, so a new traversal
// or list overwrites the last, whose results must be used before then.
RectI Interior::travViewport;
// Left, right, bottom and top of the view, the order glFrustum takes. The rectangles in zoneRects
// are in the same units.
F64 Interior::travFrustum[4];
F64 Interior::travNearFar[2];
MatrixF Interior::travClipMatrix(true);
MatrixF Interior::travCameraToInterior(true);
Point3F Interior::travCameraPoint;
PlaneF Interior::travClipPlanes[5];
Vector<Interior::ZoneRect> Interior::zoneRects;
Vector<Interior::ZoneResult> Interior::zoneResults;
// Zones on the current portal path, without the one being walked. flood and traverseZone push a
// zone before entering a neighbour and pop it afterwards.
Vector<U32> Interior::zoneStack;

Vector<U16> Interior::activeSurfaces;
Vector<U16> Interior::envMapSurfaces;
bool Interior::fogActive = false;
Vector<F32> Interior::fogTexCoords;
Vector<U16> Interior::fogSurfaces;

namespace
{
   constexpr F32 ZonePlaneEpsilon = 0.005f;
   /// 1/255 in single precision: less fog than this is not drawn.
   constexpr F32 FogThreshold = 0.003921569f;

   /// +1 in front, -1 behind, 0 on the plane (epsilon 0.005), as the index uses the plane.
   S32 classify(const Interior& in, U32 planeIndex, const Point3F& p)
   {
      const F32 d = in.planes[Interior::planeIndexOf(planeIndex)].distToPlane(p);
      // Within the epsilon the side is 0 whichever way the index turns the plane; the walks read
      // that as standing in the portal.
      const S32 side = d >= ZonePlaneEpsilon ? 1 : (d <= -ZonePlaneEpsilon ? -1 : 0);
      return Interior::planeIsReversed(planeIndex) ? -side : side;
   }

   /// The points of a portal's fan.
   void fanPoints(const Interior& in, U32 fan, Vector<Point3F>& out)
   {
      const InteriorWindingRange& range = in.windingIndices[fan];
      out.clear();
      for (U32 i = 0; i < range.windingCount; i++)
         out.push_back(in.getPoint(in.windings[range.windingStart + i]));
   }

   bool onZoneStack(U32 zone)
   {
      for (U32 z : Interior::zoneStack)
         if (z == zone)
            return true;
      return false;
   }

   /// Scratch of the visible-zone flood: one polygon buffer per depth, reused between calls.
   struct FloodScratch
   {
      Vector<Vector<Point3F>> windings;
      Vector<Vector<PlaneF>> planeSets;
   };
   FloodScratch gFlood;

   /// Portal paths can multiply with every zone a file adds: a query walks at most this many
   /// zone visits, so that no file can stall a frame or a scoping pass.
   constexpr U32 MaxZoneVisits = 65536;
   U32 gZoneVisits = 0;

   // Marks the zones seen from point through portals, depth first. planeSets[depth] bounds the
   // view through the openings passed so far: a portal's polygon is clipped to it, and the planes
   // through point and the edges of what is left bound the view into the next zone. The zone is
   // marked before the visit count is tested, so one reached at the limit still counts as seen.
   void flood(const Interior& in, U32 zone, const Point3F& point, U32 depth, bool* flags)
   {
      flags[zone] = true;
      if (++gZoneVisits > MaxZoneVisits)
         return;
      const InteriorZone& z = in.zones[zone];
      for (U32 k = 0; k < z.portalCount; k++)
      {
         const InteriorPortal& portal = in.portals[in.zonePortalList[z.portalStart + k]];
         const U32 other = portal.zoneFront == zone ? portal.zoneBack : portal.zoneFront;
         // Skipping zones on the path keeps a ring of portals from recursing deeper than the zone
         // count, by which the buffers are sized.
         if (other == zone || other >= in.zones.size() || onZoneStack(other))
            continue;
         // The point must be on this zone's side of the portal, 1 when the zone is in front and -1
         // when behind; from the other side the portal does not lead out of the zone.
         const S32 expected = portal.zoneFront == zone ? 1 : -1;
         const S32 side = classify(in, portal.planeIndex, point);
         // With the point in the portal's plane, the planes through it and the edges would all
         // fall into that plane and bound nothing, so the neighbour gets the current planes
         // unchanged.
         if (side == 0)
         {
            Interior::zoneStack.push_back(zone);
            gFlood.planeSets[depth + 1] = gFlood.planeSets[depth];
            flood(in, other, point, depth + 1, flags);
            Interior::zoneStack.pop_back();
            continue;
         }
         if (side != expected)
            continue;
         Interior::zoneStack.push_back(zone);
         for (U32 f = 0; f < portal.triFanCount; f++)
         {
            Vector<Point3F>& winding = gFlood.windings[depth];
            fanPoints(in, portal.triFanStart + f, winding);
            for (const PlaneF& plane : gFlood.planeSets[depth])
            {
               Interior::clipWindingToPlaneFront(winding, plane);
               if (winding.empty())
                  break;
            }
            if (winding.size() < 3)
               continue;
            // Refilled for each fan, so a neighbour is walked once per visible fan, each time with
            // that fan's tighter view.
            Vector<PlaneF>& next = gFlood.planeSets[depth + 1];
            next.clear();
            for (U32 i = 0; i < winding.size(); i++)
            {
               const Point3F& a = winding[i];
               const Point3F& b = winding[(i + 1) % winding.size()];
               // The plane through point, a and b. Seen from behind, a portal's edges run the
               // other way round, so the plane is then inverted to keep the opening on its
               // positive side, the side the clipper keeps.
               Point3F n = mCross(point - b, a - b);
               n.normalize();
               PlaneF plane(n.x, n.y, n.z, -mDot(b, n));
               if (expected == -1)
                  plane.invert();
               next.push_back(plane);
            }
            flood(in, other, point, depth + 1, flags);
         }
         Interior::zoneStack.pop_back();
      }
   }

   /// The projection a frustum gives, from the engine's camera space (x right, y forward, z up).
   MatrixF frustumProjection(const F64* f, F64 nearPlane, F64 farPlane, bool ortho)
   {
      const F64 l = f[0], r = f[1], b = f[2], t = f[3], n = nearPlane, fa = farPlane;
      MatrixF p(true);
      for (F32& v : p.m)
         v = 0.0f;
      if (ortho)
      {
         p.m[0] = F32(2 / (r - l));
         p.m[3] = F32(-(r + l) / (r - l));
         p.m[6] = F32(2 / (t - b));
         p.m[7] = F32(-(t + b) / (t - b));
         p.m[9] = F32(2 / (fa - n));
         p.m[11] = F32(-(fa + n) / (fa - n));
         p.m[15] = 1.0f;
      }
      else
      {
         // The rows give x, y, depth and w, with w the forward distance y. For near 1 and far 3
         // the depth row is 2y - 3: y = 1 gives -1 / 1 = -1, and y = 3 gives 3 / 3 = 1, the two
         // ends of the clip range.
         p.m[0] = F32(2 * n / (r - l));
         p.m[1] = F32(-(r + l) / (r - l));
         p.m[5] = F32(-(t + b) / (t - b));
         p.m[6] = F32(2 * n / (t - b));
         p.m[9] = F32((fa + n) / (fa - n));
         p.m[11] = F32(-2 * fa * n / (fa - n));
         p.m[13] = 1.0f;
      }
      return p;
   }

   /// The frustum rectangle of a fan after clipping to the view; false when nothing is left.
   bool fanRectangle(const Interior& in, U32 fan, Interior::ZoneRect& out)
   {
      static Vector<Point3F> winding;
      fanPoints(in, fan, winding);
      for (const PlaneF& plane : Interior::travClipPlanes)
      {
         Interior::clipWindingToPlaneFront(winding, plane);
         if (winding.empty())
            return false;
      }
      F64 minX = 1e10, minY = 1e10, maxX = -1e10, maxY = -1e10;
      for (const Point3F& p : winding)
      {
         Point4F clip(p.x, p.y, p.z, 1.0f);
         Interior::travClipMatrix.mul(clip);
         // A point at the camera itself projects anywhere: the whole view.
         const F64 w = std::fabs(clip.w) < 1e-6f ? 1e-6 : clip.w;
         const F64 x = clip.x / w, y = clip.y / w;
         minX = std::min(minX, x), maxX = std::max(maxX, x);
         minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
      // The clipper keeps points up to 0.005 behind a plane, and these can project just outside
      // the view; the clamp holds the rectangle within the frustum.
      minX = std::clamp(minX, -1.0, 1.0), maxX = std::clamp(maxX, -1.0, 1.0);
      minY = std::clamp(minY, -1.0, 1.0), maxY = std::clamp(maxY, -1.0, 1.0);
      const F64* f = Interior::travFrustum;
      // Maps -1..1 to frustum units: with left -2 and right 2, -0.5 becomes -2 + 4 * 0.25 = -1 and
      // 0.5 becomes 1, so x is -1 and w is 2.
      out.x = f[0] + (f[1] - f[0]) * (minX + 1) / 2;
      out.w = f[0] + (f[1] - f[0]) * (maxX + 1) / 2 - out.x;
      out.y = f[2] + (f[3] - f[2]) * (minY + 1) / 2;
      out.h = f[2] + (f[3] - f[2]) * (maxY + 1) / 2 - out.y;
      out.seen = true;
      return true;
   }

   /// Rectangle lists of the traversal, one per depth, kept between frames.
   Vector<Vector<Interior::ZoneRect>> gRectLists;

   // Records zone as seen through rects, then follows its portals. rects must not be empty, as its
   // first entry seeds the merge. The merged rectangle is for the stored result alone; portals are
   // tested against the single ones, so two narrow openings do not let through what lies between
   // them.
   void traverseZone(const Interior& in, const Vector<Interior::ZoneRect>& rects, U32 zone, U32 depth)
   {
      PROFILE_SCOPE("InteriorTraverseZone");
      Interior::ZoneRect merged = rects[0];
      for (const Interior::ZoneRect& r : rects)
      {
         const F64 x0 = std::min(merged.x, r.x), y0 = std::min(merged.y, r.y);
         const F64 x1 = std::max(merged.x + merged.w, r.x + r.w), y1 = std::max(merged.y + merged.h, r.y + r.h);
         // The merge is a bounding box: x 0, w 2 and x 5, w 1 give x 0, w 6.
         merged = { x0, y0, x1 - x0, y1 - y0, true };
      }
      Interior::ZoneRect& stored = Interior::zoneRects[zone];
      if (!stored.seen)
         stored = merged;
      else
      {
         const F64 x0 = std::min(merged.x, stored.x), y0 = std::min(merged.y, stored.y);
         const F64 x1 = std::max(merged.x + merged.w, stored.x + stored.w);
         const F64 y1 = std::max(merged.y + merged.h, stored.y + stored.h);
         stored = { x0, y0, x1 - x0, y1 - y0, true };
      }
      // Tested after the rectangle is stored, so a zone reached at the limit is still drawn, but
      // the walk goes no further through it.
      if (++gZoneVisits > MaxZoneVisits)
         return;

      const InteriorZone& z = in.zones[zone];
      for (U32 k = 0; k < z.portalCount; k++)
      {
         const InteriorPortal& portal = in.portals[in.zonePortalList[z.portalStart + k]];
         const U32 other = portal.zoneFront == zone ? portal.zoneBack : portal.zoneFront;
         if (other == zone || other >= in.zones.size() || onZoneStack(other))
            continue;
         const S32 expected = portal.zoneFront == zone ? 1 : -1;
         const S32 side = classify(in, portal.planeIndex, Interior::travCameraPoint);
         if (side == 0)
         {
            Interior::zoneStack.push_back(zone);
            traverseZone(in, rects, other, depth + 1);
            Interior::zoneStack.pop_back();
            continue;
         }
         if (side != expected)
            continue;
         // Deeper calls read this list while filling those below it; it is cleared for the next
         // portal once they have returned.
         Vector<Interior::ZoneRect>& kept = gRectLists[depth + 1];
         kept.clear();
         for (U32 f = 0; f < portal.triFanCount; f++)
         {
            Interior::ZoneRect fanRect;
            if (!fanRectangle(in, portal.triFanStart + f, fanRect))
               continue;
            for (const Interior::ZoneRect& r : rects)
            {
               // The overlap of the fan with one incoming rectangle: 0 to 4 against 3 to 6 leaves
               // 3 to 4. Rectangles that merely touch give width 0 and are dropped.
               const F64 x0 = std::max(fanRect.x, r.x), x1 = std::min(fanRect.x + fanRect.w, r.x + r.w);
               const F64 y0 = std::max(fanRect.y, r.y), y1 = std::min(fanRect.y + fanRect.h, r.y + r.h);
               if (x1 - x0 > 0 && y1 - y0 > 0)
                  kept.push_back({ x0, y0, x1 - x0, y1 - y0, true });
            }
         }
         if (kept.empty())
            continue;
         Interior::zoneStack.push_back(zone);
         traverseZone(in, kept, other, depth + 1);
         Interior::zoneStack.pop_back();
      }
   }

   /// A zone's frustum widened to whole pixels of the current viewport, and those pixels.
   void snapToPixels(const Interior::ZoneRect& rect, Interior::ZoneResult& out)
   {
      const F64 vx = Interior::travViewport.point.x, vy = Interior::travViewport.point.y;
      const F64 vw = Interior::travViewport.extent.x, vh = Interior::travViewport.extent.y;
      const F64 fl = Interior::travFrustum[0], fr = Interior::travFrustum[1];
      const F64 fb = Interior::travFrustum[2], ft = Interior::travFrustum[3];
      F64 zl = rect.x, zr = rect.x + rect.w, zb = rect.y, zt = rect.y + rect.h;

      // The edges in pixels, then rounded outwards so that no partly covered column is lost. In a
      // viewport 100 wide at 0 over a frustum from -1 to 1, a left edge of -0.495 falls at 25.25
      // and becomes 25; a right edge of 0.492 falls at 74.6 and becomes 75.
      const F64 rawL = vx + vw * (zl - fl) / (fr - fl);
      const F64 rawR = vx + vw - vw * (fr - zr) / (fr - fl);
      const F64 L = std::max(std::floor(rawL), vx);
      F64 R = std::min(std::ceil(rawR), vx + vw);
      if (R - L <= 1)
         R = L + 1;
      const F64 B = (zr - zl) / vw;
      zl -= B * (rawL - L);
      zr += B * (R - rawR);

      // Viewport rows count downwards, so the top edge is measured from the frustum's top.
      const F64 rawT = vy + vh * (ft - zt) / (ft - fb);
      const F64 rawB = vy + vh - vh * (zb - fb) / (ft - fb);
      const F64 T = std::max(std::floor(rawT), vy);
      F64 Bm = std::min(std::ceil(rawB), vy + vh);
      if (Bm - T <= 1)
         Bm = T + 1;
      const F64 C = (zt - zb) / vh;
      zt += C * (rawT - T);
      zb -= C * (Bm - rawB);

      out.rendered = true;
      out.frustum[0] = zl, out.frustum[1] = zr, out.frustum[2] = zb, out.frustum[3] = zt;
      out.viewport = RectI(S32(L), S32(T), S32(R - L), S32(Bm - T));
   }

   void traverseZones(const Interior& in, S32 startZone, bool mirrored)
   {
      PROFILE_SCOPE("InteriorZoneTraversal");
      Vector<Interior::ZoneResult>& results = Interior::zoneResults;
      // A start outside the zone list, such as the -1 zoneOfPoint gives for solid, gives the walk
      // nowhere to begin, so each zone is drawn with the whole view. The caller must already have
      // sized zoneResults to the zones.
      if (startZone < 0 || U32(startZone) >= in.zones.size())
      {
         for (Interior::ZoneResult& r : results)
         {
            r.rendered = true;
            std::copy(Interior::travFrustum, Interior::travFrustum + 4, r.frustum);
            r.viewport = Interior::travViewport;
         }
         return;
      }
      Interior::zoneRects.setSize(in.zones.size());
      for (Interior::ZoneRect& r : Interior::zoneRects)
         r.seen = false;
      for (Interior::ZoneResult& r : results)
         r.rendered = false;

      const F64 frustum[6] = { Interior::travFrustum[0], Interior::travFrustum[1], Interior::travFrustum[2],
                               Interior::travFrustum[3], Interior::travNearFar[0], Interior::travNearFar[1] };
      PlaneF* planes = Interior::travClipPlanes;
      SGUtil::buildFrustumPlanes(frustum, Interior::travCameraToInterior, Interior::travCameraPoint, planes[0],
                                 planes[1], planes[2], planes[3], planes[4]);
      // A mirrored view reverses handedness and with it the facing of planes 1 to 4. They are
      // turned back, or the clipper would throw away what is in view; plane 0 stays as built.
      if (mirrored)
         for (U32 i = 1; i < 5; i++)
            planes[i].invert();
      Interior::zoneStack.clear();
      gZoneVisits = 0;

      // A path never enters a zone twice: a list per zone and one more never move under the walk.
      if (gRectLists.size() < in.zones.size() + 2)
         gRectLists.setSize(in.zones.size() + 2);
      Vector<Interior::ZoneRect>& first = gRectLists[0];
      first.clear();
      const F64* f = Interior::travFrustum;
      first.push_back({ f[0], f[2], f[1] - f[0], f[3] - f[2], true });
      traverseZone(in, first, U32(startZone), 0);

      for (U32 i = 0; i < in.zones.size(); i++)
         if (Interior::zoneRects[i].seen)
            snapToPixels(Interior::zoneRects[i], results[i]);
   }

   /// Steps 1 and 2 of both traversals: the view and the matrices into interior space.
   void setupTraversal(SceneState* state, const ZoneState& source, const MatrixF& transform, const Point3F& scale)
   {
      Interior::travViewport = source.viewport;
      std::copy(source.frustum, source.frustum + 4, Interior::travFrustum);
      Interior::travNearFar[0] = state->getNearPlane();
      Interior::travNearFar[1] = state->getFarPlane();

      // The projection glFrustum (or glOrtho) would give, taken straight from the frustum.
      const MatrixF projection =
         frustumProjection(Interior::travFrustum, Interior::travNearFar[0], Interior::travNearFar[1], dgl::isOrtho());
      MatrixF toCamera;
      // A point of the interior is scaled first, then placed, then viewed, so the factors are
      // multiplied on in the opposite order.
      toCamera.mul(state->getModelview(), transform);
      toCamera.scale(scale);
      Interior::travClipMatrix.mul(projection, toCamera);
      Interior::travCameraToInterior = toCamera;
      // The scale makes this more than a rotation and a shift, so it takes the full inverse.
      Interior::travCameraToInterior.fullInverse();
      Interior::travCameraToInterior.mulP(Point3F(0.0f, 0.0f, 0.0f), &Interior::travCameraPoint);
   }
}

// Zone 0 is answered by the scene zone the interior stands in. In mode 0 the others come from the
// scene state, zone 1 being zoneRangeStart itself; in other modes they come from zoneResults,
// which holds the latest traversal of whichever interior ran it.
bool InteriorZoneVisitor::isZoneRendered(U32 zone) const
{
   if (zone == 0)
      return state->getZoneState(baseZone).render;
   if (mode == 0)
      return state->getZoneState(zoneRangeStart + zone - 1).render;
   return zone < Interior::zoneResults.size() && Interior::zoneResults[zone].rendered;
}

// Walks the tree from node 0 down to a leaf. The result is -1 without a tree, in solid and in a
// leaf without a zone, which the traversals take to mean that everything may be seen.
S32 Interior::zoneOfPoint(const Point3F& p) const
{
   if (bspNodes.empty())
      return -1;
   U32 index = 0;
   // The validated tree has no cycle; the bound keeps a damaged one from looping.
   for (U32 steps = 0; steps <= bspNodes.size(); steps++)
   {
      const InteriorBSPNode& node = bspNodes[index];
      F32 d = planes[planeIndexOf(node.planeIndex)].distToPlane(p);
      if (planeIsReversed(node.planeIndex))
         d = -d;
      // A point on the plane goes to the front child, even when the plane is reversed, since -0.0f
      // >= 0.0f holds.
      const U32 child = d >= 0.0f ? node.frontIndex : node.backIndex;
      if (isBSPLeafIndex(child))
      {
         if (isBSPSolidLeaf(child))
            return -1;
         const U32 leaf = getBSPLeafNumber(child);
         return leaf == NoZone ? -1 : S32(leaf);
      }
      index = child;
   }
   return -1;
}

// Lists the interior zones a box touches and returns whether it also touches the outside.
// transform takes the box into interior space, and zoneList needs room for every zone. A box that
// reaches no zone, or an interior without a tree, counts as outside.
bool Interior::scanZones(const Box3F& box, const MatrixF& transform, U16* zoneList, U32& count) const
{
   count = 0;
   if (!bspNodes.empty())
   {
      Point3F c;
      transform.mulP(box.getCenter(), &c);
      const Point3F half = box.getExtents() * 0.5f;
      const Point3F ax = transform.getColumn(0) * half.x;
      const Point3F ay = transform.getColumn(1) * half.y;
      const Point3F az = transform.getColumn(2) * half.z;

      // Front child first: a straddled node's back child waits on the stack below its front child,
      // so the zones come out front to back.
      static Vector<U32> stack;
      stack.clear();
      stack.push_back(0);
      U32 visits = 0;
      while (!stack.empty() && visits++ < 8 * bspNodes.size() + 16)
      {
         const U32 index = stack.back();
         stack.pop_back();
         if (isBSPLeafIndex(index))
         {
            if (isBSPSolidLeaf(index))
               continue;
            const U32 zone = getBSPLeafNumber(index);
            if (zone == NoZone || zone >= zones.size())
               continue;
            bool listed = false;
            for (U32 i = 0; i < count && !listed; i++)
               listed = zoneList[i] == zone;
            if (!listed)
               zoneList[count++] = U16(zone);
            continue;
         }
         const InteriorBSPNode& node = bspNodes[index];
         const PlaneF& plane = planes[planeIndexOf(node.planeIndex)];
         const Point3F n = plane.getNormal();
         // Half the box's extent along the plane's normal. With half sizes 1, 2 and 3, no rotation
         // and the normal (0, 0, 1), it is 3: a centre 3 in front puts the box wholly in front,
         // while at 2 it straddles and both children are visited.
         const F32 r = std::fabs(mDot(n, ax)) + std::fabs(mDot(n, ay)) + std::fabs(mDot(n, az));
         const F32 s = plane.distToPlane(c);
         S32 side = s >= r ? 1 : (s <= -r ? -1 : 0);
         if (planeIsReversed(node.planeIndex))
            side = -side;
         if (side <= 0)
            stack.push_back(node.backIndex);
         if (side >= 0)
            stack.push_back(node.frontIndex);
      }
   }
   if (count == 0)
      return true;
   bool outside = false;
   // Zone 0 is reported by the return value and taken off the list: 2, 0, 5 becomes 2, 5. The last
   // entry fills the gap, so i stays to test it, and the front-to-back order may be lost.
   for (U32 i = 0; i < count;)
      if (zoneList[i] == 0)
      {
         zoneList[i] = zoneList[--count];
         outside = true;
      }
      else
         i++;
   return outside;
}

// flags needs an entry per zone, cleared by the caller, because the walk sets entries and never
// resets one. The result tells whether zone 0, the outside, is seen.
bool Interior::markVisibleZones(S32 startZone, const Point3F& point, bool* flags) const
{
   if (startZone < 0 || U32(startZone) >= zones.size())
   {
      for (U32 i = 0; i < zones.size(); i++)
         flags[i] = true;
      return true;
   }
   zoneStack.clear();
   // A path never visits a zone twice, so it is at most a zone count deep: sized once here, the
   // buffers never move under the recursion.
   if (gFlood.planeSets.size() < zones.size() + 1)
   {
      gFlood.windings.setSize(zones.size() + 1);
      gFlood.planeSets.setSize(zones.size() + 1);
   }
   // No planes at depth 0: the query looks in every direction from the point, and the first
   // portals are taken unclipped.
   gFlood.planeSets[0].clear();
   gZoneVisits = 0;
   flood(*this, U32(startZone), point, 0, flags);
   return flags[0];
}

// Cuts a polygon in place to the part in front of the plane. Points within the epsilon count as on
// the plane and are kept, but a polygon with no point clearly in front is emptied, even if it lies
// in the plane. Callers test for the empty result.
void Interior::clipWindingToPlaneFront(Vector<Point3F>& points, const PlaneF& plane)
{
   static Vector<Point3F> out;
   static Vector<S32> sides;
   const U32 count = points.size();
   sides.setSize(count);
   bool anyFront = false;
   for (U32 i = 0; i < count; i++)
   {
      const F32 d = plane.distToPlane(points[i]);
      sides[i] = d >= ZonePlaneEpsilon ? 1 : (d <= -ZonePlaneEpsilon ? -1 : 0);
      anyFront |= sides[i] == 1;
   }
   if (!anyFront)
   {
      points.clear();
      return;
   }
   out.clear();
   for (U32 i = 0; i < count; i++)
   {
      const U32 j = (i + 1) % count;
      const Point3F& c = points[i];
      const Point3F& n = points[j];
      if (sides[i] >= 0)
         out.push_back(c);
      // An edge from front to behind, or back again, crosses the plane.
      if ((sides[i] == 1 && sides[j] == -1) || (sides[i] == -1 && sides[j] == 1))
      {
         const F32 dc = plane.distToPlane(c), dn = plane.distToPlane(n);
         // The ends lie at least 0.005 from the plane on opposite sides, so the divisor cannot be
         // 0. With dc = 3 and dn = -1 the cut is 3 / 4 of the way from c to n.
         out.push_back(c + (n - c) * (dc / (dc - dn)));
      }
   }
   points = out;
}

bool Interior::traverseForState(SceneState* state, U32 baseZone, S32 startZone, U32 zoneRangeStart,
                                const MatrixF& transform, const Point3F& scale, bool modifyBaseState,
                                bool useBaseFrustum, bool mirrored)
{
   // The view comes from the base state if that is to be changed or used, otherwise from the zone
   // the interior stands in. setupTraversal copies it before anything is written back, so the base
   // state can be overwritten below.
   const ZoneState& source =
      modifyBaseState || useBaseFrustum ? state->getBaseZoneState() : state->getZoneState(baseZone);
   setupTraversal(state, source, transform, scale);
   if (zones.empty())
      return false;
   zoneResults.setSize(zones.size());
   traverseZones(*this, startZone, mirrored);

   // Starts at 1 because zone 0, the outside, has no scene zone in the range; its result goes to
   // the base state and the return value.
   for (U32 i = 1; i < zones.size(); i++)
   {
      const U32 sceneZone = zoneRangeStart + i - 1;
      if (sceneZone >= state->getNumZones())
         continue;
      ZoneState& zs = state->getZoneState(sceneZone);
      zs.render = zoneResults[i].rendered;
      if (zs.render)
      {
         std::copy(zoneResults[i].frustum, zoneResults[i].frustum + 4, zs.frustum);
         zs.viewport = zoneResults[i].viewport;
         // The frustum has changed, so clip planes made from the old one no longer hold.
         zs.clipPlanesValid = false;
      }
   }
   if (modifyBaseState && zoneResults[0].rendered)
   {
      ZoneState& base = state->getBaseZoneState();
      std::copy(zoneResults[0].frustum, zoneResults[0].frustum + 4, base.frustum);
      base.viewport = zoneResults[0].viewport;
      base.clipPlanesValid = false;
   }
   return zoneResults[0].rendered;
}

// Unlike traverseForState, this writes nothing to the scene state: the results stay in zoneResults
// until the next traversal of any interior.
void Interior::prepareTraversal(SceneState* state, U32 baseZone, S32 startZone, const MatrixF& transform,
                                const Point3F& scale, bool mirrored)
{
   PROFILE_SCOPE("InteriorPrepTempRender");
   AssertFatal(!zones.empty(), "Interior::prepareTraversal: a detail level without zones");
   setupTraversal(state, state->getZoneState(baseZone), transform, scale);
   zoneResults.setSize(zones.size());
   traverseZones(*this, startZone, mirrored);
}

bool Interior::useFogCoordinates()
{
   return gGLState.fogCoord && !gRendererPrefs.disableEXTFogCoord &&
          !Con::getBoolVariable("$pref::Interior::TexturedFog", false);
}

void Interior::setupActivePolyList(InteriorZoneVisitor& visitor, SceneState* state, const Point3F& camera,
                                   const Point3F& forwardAxis, const Point3F& upAxis, F32 zOffset, const Point3F& scale)
{
   PROFILE_SCOPE("InteriorSetupActivePolyList");
   activeSurfaces.clear();
   envMapSurfaces.clear();
   fogSurfaces.clear();
   fogTexCoords.clear();
   fogActive = false;
   if (zones.empty())
      return;

   // The surfaces of the rendered zones, each once and ascending, with the camera's side of
   // every plane they stand on.
   static Vector<U16> sides;
   static Vector<bool> listed;
   sides.setSize(planes.size());
   listed.setSize(surfaces.size());
   std::fill(sides.begin(), sides.end(), U16(0));
   std::fill(listed.begin(), listed.end(), false);
   PROFILE_START("ISAPL_Merge");
   for (U32 i = 0; i < zones.size(); i++)
   {
      const InteriorZone& zone = zones[i];
      if (zone.surfaceCount == 0 || !visitor.isZoneRendered(i))
         continue;
      for (U32 k = 0; k < zone.planeCount; k++)
      {
         const U16 plane = zonePlanes[zone.planeStart + k];
         const U32 index = planeIndexOf(plane);
         // Holds 0x8000 when the camera is in front of the plane as stored, or on it. Planes of
         // zones not drawn keep 0.
         sides[index] = planes[index].distToPlane(camera) >= 0.0f ? 0x8000 : 0;
      }
      for (U32 k = 0; k < zone.surfaceCount; k++)
         listed[zoneSurfaces[zone.surfaceStart + k]] = true;
   }
   for (U32 s = 0; s < surfaces.size(); s++)
   {
      if (!listed[s])
         continue;
      const U16 planeIndex = surfaces[s].planeIndex;
      // A surface faces the camera when the bits differ: not reversed (0) with the camera in front
      // (0x8000), or reversed with the camera behind (0). Equal bits mean that its back is turned,
      // and it is left out.
      if ((planeIndex & PlaneReversed) != sides[planeIndexOf(planeIndex)])
         activeSurfaces.push_back(U16(s));
   }
   PROFILE_END();

   // The most fog any corner of the bounds gets.
   const Point3F q(std::clamp(camera.x, boundingBox.min.x, boundingBox.max.x),
                   std::clamp(camera.y, boundingBox.min.y, boundingBox.max.y),
                   std::clamp(camera.z, boundingBox.min.z, boundingBox.max.z));
   const Point3F v = (q - camera) * scale;
   // The distance from the camera to the nearest point of the bounds. It is 0 with the camera
   // inside, where no direction can be taken from v and the forward axis stands in.
   const F32 F = v.len();
   Point3F g = F == 0.0f ? forwardAxis : v;
   g.normalize();
   const Point3F gScaled(g.x / scale.x, g.y / scale.y, g.z / scale.z);
   const PlaneF P(gScaled.x, gScaled.y, gScaled.z, -mDot(q, g));
   const F32 cameraHeight = state->getCameraPosition().z;
   F32 M = 0.0f;
   for (U32 k = 0; k < 8; k++)
   {
      const Point3F corner((k & 1) ? boundingBox.max.x : boundingBox.min.x,
                           (k & 2) ? boundingBox.max.y : boundingBox.min.y,
                           (k & 4) ? boundingBox.max.z : boundingBox.min.z);
      // At scale 1, with the camera 10 straight in front of bounds 20 deep, F is 10 and the plane
      // adds 0 for the near corners and 20 for the far ones, so fog is looked up at distances 10
      // and 30. Heights are relative to the camera.
      M = std::max(
         M, state->getHazeAndFog(F + std::fabs(P.distToPlane(corner)), mDot(upAxis, corner) + zOffset - cameraHeight));
   }
   PROFILE_START("ISAPL_Setup");
   const bool envMaps = gGLState.multitexture && !gRendererPrefs.disableARBMultitexture &&
                        InteriorInstance::smShowEnvironmentMaps && envMapCount;
   if (preparedForRender && envMaps)
      for (U16 s : activeSurfaces)
         if (surfaces[s].textureIndex < envMapTextures.size() && envMapTextures[surfaces[s].textureIndex])
            envMapSurfaces.push_back(s);
   // Below the threshold the method ends here without working out fog values, so fogActive must be
   // checked before they are used.
   fogActive = M >= FogThreshold;
   PROFILE_END();
   if (!fogActive)
      return;

   fogTexCoords.setSize(points.size() * 2);
   std::fill(fogTexCoords.begin(), fogTexCoords.end(), 0.0f);
   static Vector<bool> done;
   done.setSize(points.size());
   std::fill(done.begin(), done.end(), false);
   const bool coordinates = useFogCoordinates();
   const SceneGraph* graph = gClientSceneGraph;
   const F32 visible = graph ? graph->getVisibleDistance() * SceneGraph::smVisibleDistanceMod : 0.0f;
   for (U16 s : activeSurfaces)
   {
      const InteriorSurface& surface = surfaces[s];
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const U32 index = windings[surface.windingStart + k];
         // Neighbouring surfaces share points; each point is worked out once.
         if (done[index])
            continue;
         done[index] = true;
         const Point3F p = getPoint(index);
         const F32 dz = mDot(upAxis, p) + zOffset;
         // Stored in the interior's own points, so for two instances of one interior the values
         // are those of the latest setup.
         if (coordinates)
            points[index].fogCoord = state->getHazeAndFog(std::fabs(P.distToPlane(p)) + F, dz - cameraHeight);
         else if (graph)
         {
            // Falls as the distance grows: with 100 visible, an inverse of 0.01, F = 10 and a
            // point 20 beyond the plane, it is 70 * 0.01 = 0.7. Without a scene graph both
            // coordinates keep the 0 filled in above.
            fogTexCoords[index * 2] = (visible - F - P.distToPlane(p)) * graph->getInvVisibleDistance();
            fogTexCoords[index * 2 + 1] = (dz - graph->getHeightRangeBase()) * graph->getInvHeightRange();
         }
      }
   }
}
