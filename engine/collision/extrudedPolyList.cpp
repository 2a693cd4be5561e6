// ExtrudedPolyList: the swept volume, the per-polygon face tests and the contact bookkeeping.
#include "collision/extrudedPolyList.h"

#include <bit>

#include "platform/platformAssert.h"

#include "dgl/glBinding.h"

namespace
{
   constexpr F32 FaceDotEpsilon = 0.0001f;
   constexpr F32 SameTimeTolerance = 0.0001f;
}

ExtrudedPolyList::ExtrudedPolyList()
{
   mVertexList.reserve(64);
   mIndexList.reserve(128);
   mPlaneList.reserve(64);
   mPolyPlaneList.reserve(64);
}

ExtrudedPolyList::~ExtrudedPolyList() = default;

ExtrudedPolyList::PlaneMask ExtrudedPolyList::addSweptPlanes(const PlaneF& plane)
{
   if (mPlaneList.size() >= MaxPlanes)
      return 0;
   mPlaneList.push_back(plane);
   mPlaneList.push_back(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
   return PlaneMask(1) << (mPlaneList.size() - 2);
}

void ExtrudedPolyList::extrude(const Polyhedron& pt, const Point3F& vector)
{
   mIndexList.clear();
   mVertexList.clear();
   mPlaneList.clear();
   mPolyPlaneList.clear();
   mExtrudedList.setSize(pt.planeList.size());

   for (U32 i = 0; i < pt.planeList.size(); i++)
   {
      SweptFace& face = mExtrudedList[i];
      const PlaneF& plane = pt.planeList[i];
      const F32 faceDot = mDot(plane.getNormal(), vector);
      face.active = faceDot > FaceDotEpsilon;
      if (!face.active)
         continue;
      face.plane = plane;
      face.faceDot = faceDot;
      // Only the back plane is in the face's mask: it cuts away what lies behind the face.
      face.planeMask = addSweptPlanes(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
   }

   // A plane through each edge of a facing face, parallel to the motion, and its negation: the
   // sides of the prisms the two faces sweep.
   for (const Polyhedron::Edge& edge : pt.edgeList)
   {
      SweptFace& face0 = mExtrudedList[edge.face[0]];
      SweptFace& face1 = mExtrudedList[edge.face[1]];
      if (!face0.active && !face1.active)
         continue;
      const Point3F& a = pt.pointList[edge.vertex[0]];
      const Point3F& b = pt.pointList[edge.vertex[1]];
      Point3F normal = mCross(vector, b - a);
      normal.normalize();
      const PlaneF side(normal.x, normal.y, normal.z, -mDot(normal, a));
      const PlaneMask bit = addSweptPlanes(side);
      face0.planeMask |= bit;
      face1.planeMask |= bit << 1;
   }
}

void ExtrudedPolyList::setVelocity(const Point3F& velocity)
{
   mVelocity = velocity;
   if (velocity.isZero())
   {
      mNormalVelocity.zero();
      clearInterestNormal();
   }
   else
   {
      mNormalVelocity = velocity;
      mNormalVelocity.normalize();
      setInterestNormal(mNormalVelocity);
   }
}

void ExtrudedPolyList::setCollisionList(CollisionList* list)
{
   AssertFatal(list, "ExtrudedPolyList::setCollisionList: no list");
   mCollisionList = list;
   mCollisionList->count = 0;
   mCollisionList->t = 2.0f;
}

void ExtrudedPolyList::clampCollisionTime()
{
   if (mCollisionList && mCollisionList->count)
      mCollisionList->t = getMin(getMax(mCollisionList->t, 0.0f), 1.0f);
}

bool ExtrudedPolyList::isEmpty() const
{
   AssertFatal(mCollisionList, "ExtrudedPolyList::isEmpty: no collision list attached");
   return mCollisionList->count == 0;
}

U32 ExtrudedPolyList::addPoint(const Point3F& p)
{
   Vertex v;
   v.point = transformPoint(p);
   // A point exactly on a swept plane counts as outside it: a surface lying in a face's own plane
   // is behind the face, not met.
   // Plane i + 1 is plane i negated, and negation commutes with every rounding: its distance is
   // this one's negated (a zero's sign aside, which neither test sees).
   const U32 planeCount = getMin(mPlaneList.size(), U32(sizeof(PlaneMask) * 8));
   const PlaneF* planes = mPlaneList.address();
   v.mask = 0;
   for (U32 i = 0; i < planeCount; i += 2)
   {
      const F32 dist = planes[i].distToPlane(v.point);
      v.mask |= (PlaneMask(dist >= 0.0f) << i) | (PlaneMask(dist <= 0.0f) << (i + 1));
   }
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

U32 ExtrudedPolyList::addPlane(const PlaneF& plane)
{
   mPolyPlaneList.push_back(transformPlane(plane));
   return mPolyPlaneList.size() - 1;
}

void ExtrudedPolyList::begin(U32 material, U32)
{
   mPoly.object = mCurrObject;
   mPoly.material = material;
   mIndexList.clear();
}

void ExtrudedPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   mPoly.plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void ExtrudedPolyList::plane(const PlaneF& p)
{
   mPoly.plane = transformPlane(p);
}

void ExtrudedPolyList::plane(U32 index)
{
   mPoly.plane = mPolyPlaneList[index];
}

void ExtrudedPolyList::vertex(U32 vi)
{
   mIndexList.push_back(vi);
}

bool ExtrudedPolyList::clipToPrism(PlaneMask cutMask, U32& runStart)
{
   // The polygon is cut by each plane of cutMask in ascending order, as PolyClip::clipRuns does; a
   // made vertex's mask holds only the planes still to cut, the only bits the face test reads.
   runStart = 0;
   U32 runEnd = mIndexList.size();
   while (cutMask)
   {
      const U32 i = U32(std::countr_zero(cutMask));
      const PlaneMask bit = PlaneMask(1) << i;
      cutMask &= ~bit;
      const PlaneF& plane = mPlaneList[i];
      const PlaneF* planes = mPlaneList.address();
      // A cut adds at most one vertex an edge and keeps at most every vertex: with room for that
      // the lists stay where they are while they are read.
      const U32 runLength = runEnd - runStart;
      mVertexList.reserve(mVertexList.size() + runLength);
      mIndexList.reserve(mIndexList.size() + 2 * runLength);
      const Vertex* vertices = mVertexList.address();
      const U32* indices = mIndexList.address();
      const U32 newStart = mIndexList.size();
      U32 previous = indices[runEnd - 1];
      for (U32 k = runStart; k < runEnd; k++)
      {
         const U32 current = indices[k];
         const Vertex p = vertices[previous];
         const Vertex c = vertices[current];
         if ((p.mask ^ c.mask) & bit)
         {
            const Point3F delta = c.point - p.point;
            const F32 t = -plane.distToPlane(p.point) / mDot(plane.getNormal(), delta);
            Vertex made;
            made.point = p.point + delta * t;
            made.mask = 0;
            for (PlaneMask rest = cutMask; rest; rest &= rest - 1)
            {
               const U32 j = U32(std::countr_zero(rest));
               made.mask |= PlaneMask(planes[j].distToPlane(made.point) > 0.0f) << j;
            }
            mIndexList.push_back(mVertexList.size());
            mVertexList.push_back(made);
         }
         if (!(c.mask & bit))
            mIndexList.push_back(current);
         previous = current;
      }
      if (mIndexList.size() - newStart < 3)
         return false;
      runStart = newStart;
      runEnd = mIndexList.size();
   }
   return true;
}

void ExtrudedPolyList::restoreLists(U32 vertexCount, U32 indexCount)
{
   // Cut back without setSize, which would hand the storage back and make the next clip grow it again.
   mVertexList.decrement(mVertexList.size() - vertexCount);
   mIndexList.decrement(mIndexList.size() - indexCount);
}

bool ExtrudedPolyList::testFace(SweptFace& face)
{
   const U32 vertexCount = mVertexList.size();
   const U32 indexCount = mIndexList.size();

   PlaneMask orMask = 0;
   PlaneMask andMask = ~PlaneMask(0);
   const Vertex* vertices = mVertexList.address();
   const U32* indices = mIndexList.address();
   // The polygon's indices are checked here; the clip's and the loops' after it are its own or these.
   for (U32 i = 0; i < indexCount; i++)
   {
      AssertFatal(indices[i] < vertexCount, "Vector: index out of range");
      const PlaneMask mask = vertices[indices[i]].mask & face.planeMask;
      orMask |= mask;
      andMask &= mask;
   }
   if (indexCount == 0 || andMask)
      return false;

   U32 runStart = 0;
   if (orMask && !clipToPrism(orMask & ~andMask, runStart))
   {
      restoreLists(vertexCount, indexCount);
      return false;
   }

   // The clip may have moved the lists.
   vertices = mVertexList.address();
   indices = mIndexList.address();
   const U32 runEnd = mIndexList.size();
   const F32 faceDot = face.faceDot;
   F32 least = 1e30f;
   F32 height = -1e30f;
   Point3F point(0.0f);
   for (U32 i = runStart; i < runEnd; i++)
   {
      const Point3F& p = vertices[indices[i]].point;
      const F32 dist = face.plane.distToPlane(p);
      if (dist <= least)
      {
         least = getMax(dist, 0.0f);
         point = p;
      }
      if (dist < faceDot)
         height = getMax(height, p.z);
   }
   const F32 firstLeast = least;

   // Stepping each vertex a little along the polygon's normal catches a face already touching it.
   const F32 step = getMin(0.2f * faceDot, 0.01f);
   const Point3F stepVector = mPoly.plane.getNormal() * step;
   for (U32 i = runStart; i < runEnd; i++)
   {
      const Point3F& p = vertices[indices[i]].point;
      const F32 dist = face.plane.distToPlane(p + stepVector);
      if (dist <= least)
      {
         least = getMax(dist, 0.0f);
         point = p;
      }
   }

   restoreLists(vertexCount, indexCount);

   if (firstLeast >= faceDot)
      return false;
   const F32 t1 = firstLeast / faceDot;
   const F32 t2 = least / faceDot;
   face.time = getMax(t2, t1 - 0.1f);
   face.height = height;
   face.point = point;
   return true;
}

void ExtrudedPolyList::end()
{
   AssertFatal(mCollisionList, "ExtrudedPolyList::end: no collision list attached");
   if (mDot(mPoly.plane.getNormal(), mNormalVelocity) > 0.0f ||
       mCollisionList->count >= U32(CollisionList::MaxCollisions))
      return;

   // Faces turned towards the polygon first; only when none meets it, the others.
   S32 best = -1;
   for (U32 pass = 0; pass < 2 && best < 0; pass++)
      for (U32 i = 0; i < mExtrudedList.size(); i++)
      {
         SweptFace& face = mExtrudedList[i];
         if (!face.active)
            continue;
         if (pass == 0)
            face.polyDot = -mDot(mPoly.plane.getNormal(), face.plane.getNormal());
         const bool turned = face.polyDot > 0.0f;
         if (turned != (pass == 0) || !testFace(face))
            continue;
         if (best < 0 || face.polyDot > mExtrudedList[best].polyDot)
            best = S32(i);
      }
   if (best < 0)
      return;

   const SweptFace& face = mExtrudedList[best];
   CollisionList& list = *mCollisionList;
   if (face.time > list.t + SameTimeTolerance || face.time >= 1.0f)
      return;
   if (face.time >= list.t - SameTimeTolerance)
      list.maxHeight = getMax(list.maxHeight, face.height);
   else
   {
      list.t = face.time;
      list.count = 0;
      list.maxHeight = face.height;
   }
   Collision& collision = list.collision[list.count++];
   collision = Collision();
   collision.object = mPoly.object;
   collision.material = mPoly.material;
   collision.point = face.point;
   collision.normal = mPoly.plane.getNormal();
   collision.face = U32(best);
   collision.faceDot = face.polyDot;
}

const PlaneF& ExtrudedPolyList::getIndexedPlane(U32 index)
{
   return mPolyPlaneList[index];
}

void ExtrudedPolyList::render()
{
   if (!mCollisionList)
      return;
   glColor3f(1.0f, 1.0f, 0.0f);
   glBegin(GL_LINES);
   for (U32 i = 0; i < mCollisionList->count; i++)
   {
      const Collision& c = mCollisionList->collision[i];
      const Point3F tip = c.point + c.normal;
      glVertex3f(c.point.x, c.point.y, c.point.z);
      glVertex3f(tip.x, tip.y, tip.z);
   }
   glEnd();
}
