// ShadowVolumeBSP: building, inserting into and querying the shadow volume tree.
#include "sceneGraph/shadowVolumeBSP.h"

#include "platform/platformAssert.h"
#include "sceneGraph/lightInfo.h"

#include <cmath>
#include <new>

namespace
{
   // Distances of this size or more count as in front or behind; nearer points count as on the
   // plane.
   constexpr F32 OnPlaneTolerance = 0.005f;
   constexpr U32 ChunkSize = 16376;
   /// The light direction is stretched so the side planes are well conditioned for short edges.
   constexpr F32 LightDirectionScale = 10.0f;
}

bool ShadowVolumeBSP::SVPoly::addPoint(const Point3F& p)
{
   // Clipping a convex polygon can add a point per cut; past the fixed size the outline is cut
   // short rather than written out of bounds.
   AssertWarn(numPoints < MaxPoints, "ShadowVolumeBSP: polygon point limit reached");
   // The assertion only warns, so this check is what keeps the write inside the array.
   if (numPoints >= MaxPoints)
      return false;
   points[numPoints++] = p;
   return true;
}

ShadowVolumeBSP::ShadowVolumeBSP() : mNodeChunker(ChunkSize), mPolyChunker(ChunkSize)
{
}

ShadowVolumeBSP::~ShadowVolumeBSP()
{
   // Surfaces are deleted one by one because they are owned here; polygons and nodes are placed in
   // the chunkers' memory and are not deleted singly.
   for (SurfaceInfo* surface : mSurfaces)
      delete surface;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::createPoly()
{
   // A recycled polygon still holds its old points; the zero count hides them, and the fields
   // below are reset to the same values as for a new one.
   SVPoly* poly;
   if (mFreePolys)
   {
      poly = mFreePolys;
      mFreePolys = poly->next;
   }
   else
      poly = new (mPolyChunker.alloc(sizeof(SVPoly))) SVPoly;
   poly->numPoints = 0;
   poly->plane.set(0.0f, 0.0f, 1.0f, 0.0f);
   poly->lastCapNode = nullptr;
   poly->shadowVolume = 0;
   poly->next = nullptr;
   poly->target = nullptr;
   return poly;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::copyPoly(const SVPoly& src)
{
   SVPoly* poly = createPoly();
   *poly = src;
   // The assignment also copied the source's links. They are cleared so that freeing the copy does
   // not free the source's list; target and shadow volume stay.
   poly->lastCapNode = nullptr;
   poly->next = nullptr;
   return poly;
}

// Frees the whole list that starts at poly, and accepts null. A polygon that is to be freed alone
// must have a null next.
void ShadowVolumeBSP::freePoly(SVPoly* poly)
{
   while (poly)
   {
      SVPoly* next = poly->next;
      poly->next = mFreePolys;
      mFreePolys = poly;
      poly = next;
   }
}

ShadowVolumeBSP::SVNode* ShadowVolumeBSP::createNode()
{
   SVNode* node;
   if (mFreeNodes)
   {
      node = mFreeNodes;
      mFreeNodes = node->front;
   }
   else
      node = new (mNodeChunker.alloc(sizeof(SVNode))) SVNode;
   *node = SVNode{ nullptr, nullptr, 0, 0, nullptr };
   return node;
}

void ShadowVolumeBSP::freeNode(SVNode* node)
{
   if (!node)
      return;
   // Both subtrees go first, because front is reused below as the link of the free list.
   freeNode(node->front);
   freeNode(node->back);
   node->back = nullptr;
   node->front = mFreeNodes;
   mFreeNodes = node;
}

U32 ShadowVolumeBSP::addPlane(const PlaneF& plane)
{
   mPlanes.push_back(plane);
   return mPlanes.size() - 1;
}

// The result is On only if no point is beyond the tolerance: distances of 0.1 and 0.003 give
// Front. A polygon without points also gives On.
ShadowVolumeBSP::Side ShadowVolumeBSP::classifyPoly(const SVPoly* poly, const PlaneF& plane) const
{
   bool front = false;
   bool back = false;
   for (U32 i = 0; i < poly->numPoints; i++)
   {
      const F32 dist = plane.distToPlane(poly->points[i]);
      if (dist >= OnPlaneTolerance)
         front = true;
      else if (dist <= -OnPlaneTolerance)
         back = true;
   }
   if (front && back)
      return Spanning;
   return front ? Front : (back ? Back : On);
}

// The source polygon is left as it is and must be freed by the caller. Both pieces inherit its
// plane, target and shadow volume, so they stay usable for insertion.
void ShadowVolumeBSP::splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** front, SVPoly** back)
{
   SVPoly* pieces[2] = { createPoly(), createPoly() };
   for (SVPoly* piece : pieces)
   {
      piece->plane = poly->plane;
      piece->lastCapNode = poly->lastCapNode;
      piece->shadowVolume = poly->shadowVolume;
      piece->target = poly->target;
   }
   auto sideOf = [&](const Point3F& p)
   {
      const F32 dist = plane.distToPlane(p);
      return dist >= OnPlaneTolerance ? 1 : (dist <= -OnPlaneTolerance ? -1 : 0);
   };
   for (U32 i = 0; i < poly->numPoints; i++)
   {
      const Point3F& p = poly->points[i];
      const Point3F& q = poly->points[(i + 1) % poly->numPoints];
      const S32 side = sideOf(p);
      // A point on the plane goes into both pieces, which closes both outlines there without a
      // computed crossing.
      if (side >= 0)
         pieces[0]->addPoint(p);
      if (side <= 0)
         pieces[1]->addPoint(p);
      const S32 nextSide = sideOf(q);
      // True only if p and q lie strictly on opposite sides. With distances 3 and -1 the divisor
      // is -4 and t is 0.75.
      if (side * nextSide < 0)
      {
         const F32 denom = mDot(plane.getNormal(), q - p);
         const F32 t = denom == 0.0f ? 1e20f : -plane.distToPlane(p) / denom;
         const Point3F crossing = p + (q - p) * t;
         pieces[0]->addPoint(crossing);
         pieces[1]->addPoint(crossing);
      }
   }
   *front = pieces[0];
   *back = pieces[1];
}

// Builds a chain of nodes linked by front: one plane per edge along the light direction, then the
// polygon's own plane. A point in front of all of them is in shadow. A triangle with three
// distinct corners gives four nodes.
void ShadowVolumeBSP::buildPolyVolume(SVPoly* poly, const LightInfo* light)
{
   AssertFatal(light, "ShadowVolumeBSP::buildPolyVolume: no light");
   if (light->type != LightInfo::Vector)
      return;
   const VectorF dir = light->direction * LightDirectionScale;
   const U32 volume = mShadowVolumes.size();
   // The slot is reserved first because chain stores the first node in it.
   mShadowVolumes.push_back(nullptr);

   SVNode* last = nullptr;
   auto chain = [&](const PlaneF& plane)
   {
      SVNode* node = createNode();
      node->planeIndex = addPlane(plane);
      node->shadowVolume = volume;
      if (last)
         last->front = node;
      else
         mShadowVolumes[volume] = node;
      last = node;
   };
   for (U32 i = 0; i < poly->numPoints; i++)
   {
      const Point3F& a = poly->points[i];
      const Point3F& b = poly->points[(i + 1) % poly->numPoints];
      // Equal neighbours give a zero cross product, from which no plane can be made.
      if (a == b)
         continue;
      chain(PlaneF(b, mCross(a - b, dir)));
   }
   // The polygon's own plane must come last: insertPoly takes a node without a front child as the
   // cap of its volume.
   chain(poly->plane);
   poly->shadowVolume = volume;
}

void ShadowVolumeBSP::addVolumeOnce(SurfaceInfo* surface, U32 volume)
{
   if (surface && !surface->mShadowVolumes.contains(volume))
      surface->mShadowVolumes.push_back(volume);
}

// The tree gets nodes of its own, since insertion hangs back children on them. The stored chain
// must stay free of these for the functions that clip against a single volume; planes are shared
// by index.
ShadowVolumeBSP::SVNode* ShadowVolumeBSP::copyVolume(U32 volume)
{
   SVNode* first = nullptr;
   SVNode* last = nullptr;
   for (const SVNode* src = mShadowVolumes[volume]; src; src = src->front)
   {
      SVNode* node = createNode();
      node->planeIndex = src->planeIndex;
      node->shadowVolume = src->shadowVolume;
      node->surface = src->surface;
      if (last)
         last->front = node;
      else
         first = node;
      last = node;
   }
   return first;
}

void ShadowVolumeBSP::setMarkFromVolume(U32 volume)
{
   // Only the first mark counts until removeLastTargets clears it, because everything from that
   // volume on is removed together.
   if (!mFirstTargetVolume && volume < mShadowVolumes.size())
      mFirstTargetVolume = mShadowVolumes[volume];
}

// Takes over the polygon: it is freed or passed on in every branch. The link is the address of the
// child pointer, so an empty place can be filled directly.
void ShadowVolumeBSP::insertPoly(SVNode** link, SVPoly* poly)
{
   SVNode* node = *link;
   if (!node)
   {
      // A lit region: the polygon's volume starts here.
      AssertFatal(poly->shadowVolume < mShadowVolumes.size(), "ShadowVolumeBSP::insertPoly: polygon without volume");
      *link = copyVolume(poly->shadowVolume);
      // The copy carries the same plane index and volume number as the stored chain, so either can
      // serve as the mark.
      if (poly->target && !mFirstTargetVolume)
         mFirstTargetVolume = *link;
      // The polygon has arrived behind a cap without meeting another volume, so its shadow is
      // recorded for the surface of that cap.
      if (poly->lastCapNode)
         addVolumeOnce(poly->lastCapNode->surface, poly->shadowVolume);
      freePoly(poly);
      return;
   }

   const PlaneF& plane = mPlanes[node->planeIndex];
   const Side side = classifyPoly(poly, plane);
   SVPoly* frontPiece = nullptr;
   SVPoly* backPiece = nullptr;
   if (side == Spanning)
   {
      splitPoly(poly, plane, &frontPiece, &backPiece);
      freePoly(poly);
   }
   else if (side == Back)
      backPiece = poly;
   else
      frontPiece = poly;

   if (frontPiece)
   {
      if (!node->front)
      {
         // Inside this volume: shadowed by it.
         if (frontPiece->target)
            setMarkFromVolume(frontPiece->shadowVolume);
         // With no front child this is the last plane of the volume, so the piece lies inside all
         // of them. It adds nothing to the tree, and only its target remembers the volume.
         addVolumeOnce(frontPiece->target, node->shadowVolume);
         freePoly(frontPiece);
      }
      else
         insertPoly(&node->front, frontPiece);
   }
   if (backPiece)
   {
      // This node is about to get its first back child from a target. It is remembered before the
      // insertion, so that removeLastTargets can cut that branch off again.
      if (backPiece->target && !node->surface && !node->back)
      {
         setMarkFromVolume(backPiece->shadowVolume);
         mAttachNodes.push_back(node);
      }
      if (!node->front)
         backPiece->lastCapNode = node;
      insertPoly(&node->back, backPiece);
   }
}

// Returns true as soon as any part of the polygon lies in shadow. The polygon is freed on every
// path, so the caller must not use it afterwards; node must not be null.
bool ShadowVolumeBSP::testPoly(SVNode* node, SVPoly* poly)
{
   const Side side = classifyPoly(poly, mPlanes[node->planeIndex]);
   if (side == Front || side == On)
   {
      if (!node->front)
      {
         freePoly(poly);
         return true;
      }
      return testPoly(node->front, poly);
   }
   if (side == Back)
   {
      if (!node->back)
      {
         freePoly(poly);
         return false;
      }
      return testPoly(node->back, poly);
   }
   // A spanning polygon has a part in front, and in front of the last plane means in shadow, so no
   // split is needed.
   if (!node->front)
   {
      freePoly(poly);
      return true;
   }
   SVPoly* frontPiece;
   SVPoly* backPiece;
   splitPoly(poly, mPlanes[node->planeIndex], &frontPiece, &backPiece);
   freePoly(poly);
   if (testPoly(node->front, frontPiece))
   {
      // The back piece is no longer needed once the front piece is in shadow, but it must still go
      // back to the free list.
      freePoly(backPiece);
      return true;
   }
   if (!node->back)
   {
      freePoly(backPiece);
      return false;
   }
   return testPoly(node->back, backPiece);
}

// Adds the lit pieces to the list in lit and frees the shadowed ones. The polygon must not be the
// head of a longer list, since its next pointer is overwritten.
void ShadowVolumeBSP::clipToLit(SVNode* node, SVPoly* poly, SVPoly** lit)
{
   auto toFront = [&](SVPoly* piece)
   {
      if (node->front)
         clipToLit(node->front, piece, lit);
      else
         freePoly(piece);
   };
   auto toBack = [&](SVPoly* piece)
   {
      if (node->back)
         clipToLit(node->back, piece, lit);
      else
      {
         piece->next = *lit;
         *lit = piece;
      }
   };
   // A polygon on the plane goes to the back here, while insertPoly and testPoly send it to the
   // front. A surface lying in the plane of a cap is thus not shadowed by it.
   const Side side = classifyPoly(poly, mPlanes[node->planeIndex]);
   if (side == Front)
      toFront(poly);
   else if (side == Back || side == On)
      toBack(poly);
   else
   {
      SVPoly* frontPiece;
      SVPoly* backPiece;
      splitPoly(poly, mPlanes[node->planeIndex], &frontPiece, &backPiece);
      freePoly(poly);
      toFront(frontPiece);
      toBack(backPiece);
   }
}

// The counterpart of clipToLit for a single volume: follows the front links only and keeps what
// lies in front of, or on, every plane.
void ShadowVolumeBSP::clipToVolume(SVNode* node, SVPoly* poly, SVPoly** inside)
{
   for (; node; node = node->front)
   {
      const PlaneF& plane = mPlanes[node->planeIndex];
      const Side side = classifyPoly(poly, plane);
      // Wholly behind one plane means outside the volume, so the list in inside stays unchanged.
      if (side == Back)
      {
         freePoly(poly);
         return;
      }
      if (side == Spanning)
      {
         SVPoly* frontPiece;
         SVPoly* backPiece;
         splitPoly(poly, plane, &frontPiece, &backPiece);
         freePoly(poly);
         freePoly(backPiece);
         poly = frontPiece;
      }
   }
   poly->next = *inside;
   *inside = poly;
}

bool ShadowVolumeBSP::isPointInShadow(SVNode* node, const Point3F& p) const
{
   const F32 dist = mPlanes[node->planeIndex].distToPlane(p);
   if (dist >= OnPlaneTolerance)
      return node->front ? isPointInShadow(node->front, p) : true;
   if (dist <= -OnPlaneTolerance)
      return node->back ? isPointInShadow(node->back, p) : false;
   // A point within the tolerance is tried on both sides, and shadow on either side decides.
   if (!node->front || isPointInShadow(node->front, p))
      return true;
   return node->back ? isPointInShadow(node->back, p) : false;
}

// Sums the areas of a whole list. For a unit square in the plane z = 0 the cross products add up
// to (0, 0, 2), and half of that is 1. The absolute value makes the winding direction irrelevant;
// the plane's normal must have unit length.
F32 ShadowVolumeBSP::getPolyArea(const SVPoly* poly) const
{
   F32 area = 0.0f;
   for (; poly; poly = poly->next)
   {
      Point3F sum(0.0f);
      for (U32 i = 0; i < poly->numPoints; i++)
         sum += mCross(poly->points[i], poly->points[(i + 1) % poly->numPoints]);
      area += std::fabs(mDot(poly->plane.getNormal(), sum)) * 0.5f;
   }
   return area;
}

F32 ShadowVolumeBSP::getClippedSurfaceArea(SVNode* node, SVPoly* poly)
{
   SVPoly* lit = nullptr;
   clipToLit(node, poly, &lit);
   const F32 area = getPolyArea(lit);
   freePoly(lit);
   return area;
}

F32 ShadowVolumeBSP::getLitSurfaceArea(SVPoly* polys, const SurfaceInfo* volumes)
{
   // A volume's node chain has no back children, so clipping to its lit part keeps what lies
   // outside that one volume.
   for (U32 volume : volumes->mShadowVolumes)
   {
      // Each volume clips what the previous ones left lit, so regions covered by several volumes
      // are taken away only once. The polygons passed in are used up.
      SVPoly* lit = nullptr;
      while (polys)
      {
         SVPoly* next = polys->next;
         // Detached before clipping, because freePoly would otherwise free the rest of the list as
         // well.
         polys->next = nullptr;
         clipToLit(mShadowVolumes[volume], polys, &lit);
         polys = next;
      }
      polys = lit;
   }
   const F32 area = getPolyArea(polys);
   freePoly(polys);
   return area;
}

// Takes the tree back to its state before the first target. This relies on planes and volumes
// being appended in order, so that those of the targets form the end of both lists.
void ShadowVolumeBSP::removeLastTargets()
{
   if (!mRoot || !mFirstTargetVolume)
      return;
   // The mark may be the head of a stored chain that is freed below, so its values are read first.
   const U32 markVolume = mFirstTargetVolume->shadowVolume;
   // If the marked volume is number 3 and its first plane has index 14, planes 0 to 13 and volumes
   // 0 to 2 remain.
   mPlanes.setSize(mFirstTargetVolume->planeIndex);
   for (U32 v = markVolume; v < mShadowVolumes.size(); v++)
      freeNode(mShadowVolumes[v]);
   mShadowVolumes.setSize(markVolume);
   // A root that belongs to the marked volume, with no attach nodes, means that the tree was
   // started by a target, so all of it goes.
   if (mAttachNodes.empty() && mRoot->shadowVolume == markVolume)
   {
      freeNode(mRoot);
      mRoot = nullptr;
   }
   else
      for (SVNode* node : mAttachNodes)
      {
         // These nodes had no back child before the targets came, so the whole back branch can be
         // removed.
         freeNode(node->back);
         node->back = nullptr;
      }
   mAttachNodes.clear();
   for (SurfaceInfo* surface : mSurfaces)
      delete surface;
   mSurfaces.clear();
   mFirstTargetVolume = nullptr;
}
