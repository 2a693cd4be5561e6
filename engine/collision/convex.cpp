// Convex: the list-node pools, working and state lists, contact features and the box convex.
#include "collision/convex.h"

#include "collision/abstractPolyList.h"
#include "collision/gjk.h"
#include "core/dataChunker.h"
#include "sim/container.h"
#include "sim/sceneObject.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace
{
   /// Both node kinds come from one chunker; nodes go back to their free lists, never to it.
   DataChunker& nodeChunker()
   {
      static DataChunker chunker(16376);
      return chunker;
   }

   /// The box grown by `amount` on every side.
   Box3F grown(Box3F box, F32 amount)
   {
      box.min -= Point3F(amount);
      box.max += Point3F(amount);
      return box;
   }

   /// transform with scale applied first, and its inverse.
   void scaledPair(const MatrixF& transform, const Point3F& scale, MatrixF& toWorld, MatrixF& fromWorld)
   {
      toWorld = transform;
      toWorld.scale(scale);
      const Point3F held = SceneObject::invertibleScale(scale);
      if (held == scale)
      {
         fromWorld = toWorld;
         fromWorld.inverse();
         return;
      }
      // A flat side has no inverse (one over its determinant is infinite): the rigid part is
      // inverted alone and points are unscaled through the smallest side that has one.
      MatrixF rigid = transform;
      rigid.inverse();
      MatrixF unscale(true);
      unscale.scale(Point3F(1.0f / held.x, 1.0f / held.y, 1.0f / held.z));
      fromWorld.mul(unscale, rigid);
   }
}

//--- list nodes -----------------------------------------------------------------------------------

CollisionStateList CollisionStateList::sFreeList = { &CollisionStateList::sFreeList, &CollisionStateList::sFreeList,
                                                     nullptr };

void CollisionStateList::linkAfter(CollisionStateList* head)
{
   mPrev = head;
   mNext = head->mNext;
   head->mNext->mPrev = this;
   head->mNext = this;
}

void CollisionStateList::unlink()
{
   mPrev->mNext = mNext;
   mNext->mPrev = mPrev;
   mNext = mPrev = this;
}

CollisionStateList* CollisionStateList::alloc()
{
   CollisionStateList* node;
   if (!sFreeList.isEmpty())
   {
      node = sFreeList.mNext;
      node->unlink();
   }
   else
   {
      node = new (nodeChunker().alloc(sizeof(CollisionStateList))) CollisionStateList;
      node->mNext = node->mPrev = node;
   }
   node->mState = nullptr;
   return node;
}

void CollisionStateList::free()
{
   unlink();
   linkAfter(&sFreeList);
}

CollisionWorkingList CollisionWorkingList::sFreeList = {
   { &CollisionWorkingList::sFreeList, &CollisionWorkingList::sFreeList },
   { &CollisionWorkingList::sFreeList, &CollisionWorkingList::sFreeList },
   nullptr
};

void CollisionWorkingList::wLinkAfter(CollisionWorkingList* head)
{
   wLink.mPrev = head;
   wLink.mNext = head->wLink.mNext;
   head->wLink.mNext->wLink.mPrev = this;
   head->wLink.mNext = this;
}

void CollisionWorkingList::rLinkAfter(CollisionWorkingList* head)
{
   rLink.mPrev = head;
   rLink.mNext = head->rLink.mNext;
   head->rLink.mNext->rLink.mPrev = this;
   head->rLink.mNext = this;
}

void CollisionWorkingList::wUnlink()
{
   wLink.mPrev->wLink.mNext = wLink.mNext;
   wLink.mNext->wLink.mPrev = wLink.mPrev;
   wLink.mNext = wLink.mPrev = this;
}

void CollisionWorkingList::rUnlink()
{
   rLink.mPrev->rLink.mNext = rLink.mNext;
   rLink.mNext->rLink.mPrev = rLink.mPrev;
   rLink.mNext = rLink.mPrev = this;
}

CollisionWorkingList* CollisionWorkingList::alloc()
{
   CollisionWorkingList* node;
   if (sFreeList.wLink.mNext != &sFreeList)
   {
      node = sFreeList.wLink.mNext;
      node->wUnlink();
   }
   else
   {
      node = new (nodeChunker().alloc(sizeof(CollisionWorkingList))) CollisionWorkingList;
      node->wLink.mNext = node->wLink.mPrev = node;
      node->rLink.mNext = node->rLink.mPrev = node;
   }
   node->mConvex = nullptr;
   return node;
}

void CollisionWorkingList::free()
{
   Convex::sListChanges++;
   wUnlink();
   rUnlink();
   wLinkAfter(&sFreeList);
   // The last working list let go of it: its owner's list holds garbage to collect.
   if (mConvex && mConvex->mHead && mConvex->mReference.rLink.mNext == &mConvex->mReference)
      mConvex->mHead->mUnreferenced++;
}

//--- convex ---------------------------------------------------------------------------------------

U32 Convex::sReleases = 0;
U32 Convex::sListChanges = 0;
U32 Convex::sGeometryEpoch = 0;
bool Convex::sKeepPairResults = true;
U32 Convex::sKeptDistances = 0;
U32 Convex::sKeptContacts = 0;
U32 Convex::sPairsMeasured = 0;
// New convexes carry tag 0, so the first query must not use 0 or it would take them as visited.
U32 Convex::sTag = 0;

Convex::Convex() : mNext(this), mPrev(this)
{
   mList.mNext = mList.mPrev = &mList;
   mList.mState = nullptr;
   mWorking.wLink.mNext = mWorking.wLink.mPrev = &mWorking;
   mWorking.rLink.mNext = mWorking.rLink.mPrev = &mWorking;
   mWorking.mConvex = nullptr;
   mReference.wLink.mNext = mReference.wLink.mPrev = &mReference;
   mReference.rLink.mNext = mReference.rLink.mPrev = &mReference;
   mReference.mConvex = nullptr;
}

Convex::~Convex()
{
   // A list head going before its pieces: they no longer have a head to report garbage to.
   if (mNext != this && mNext->mHead == this)
      for (Convex* c = mNext; c != this; c = c->mNext)
         c->mHead = nullptr;
   unlink();
   while (!mList.isEmpty())
      delete mList.mNext->mState;
   while (mWorking.wLink.mNext != &mWorking)
      mWorking.wLink.mNext->free();
   while (mReference.rLink.mNext != &mReference)
      mReference.rLink.mNext->free();
}

void Convex::unlink()
{
   mPrev->mNext = mNext;
   mNext->mPrev = mPrev;
   mNext = mPrev = this;
}

const MatrixF& Convex::getTransform() const
{
   AssertFatal(mObject, "Convex::getTransform: no object");
   return mObject->getTransform();
}

const Point3F& Convex::getScale() const
{
   AssertFatal(mObject, "Convex::getScale: no object");
   return mObject->getScale();
}

Box3F Convex::getBoundingBox(const MatrixF& transform, const Point3F& scale) const
{
   Box3F box = mObject->getObjBox();
   box.min *= scale;
   box.max *= scale;
   transform.mul(box);
   return box;
}

Box3F Convex::getBoundingBox() const
{
   return mObject->getWorldBox();
}

Point3F Convex::support(const VectorF&) const
{
   return Point3F(0.0f);
}

void Convex::getFeatures(const MatrixF&, const VectorF&, ConvexFeature* feature)
{
   feature->object = nullptr;
}

void Convex::getPolyList(AbstractPolyList*)
{
}

void Convex::registerObject(Convex* convex)
{
   convex->mHead = this;
   // Unreferenced until a working list takes it.
   mUnreferenced++;
   convex->mPrev = this;
   convex->mNext = mNext;
   mNext->mPrev = convex;
   mNext = convex;
}

void Convex::addToWorkingList(Convex* convex)
{
   sListChanges++;
   CollisionWorkingList* node = CollisionWorkingList::alloc();
   node->wLinkAfter(&mWorking);
   node->rLinkAfter(&convex->mReference);
   node->mConvex = convex;
}

void Convex::collectGarbage()
{
   // Nothing was let go of since the last time: a walk of the whole list would find nothing.
   if (mUnreferenced == 0)
      return;
   mUnreferenced = 0;
   for (Convex* c = mNext; c != this;)
   {
      Convex* next = c->mNext;
      if (c->mReference.rLink.mNext == &c->mReference)
         delete c;
      c = next;
   }
}

void Convex::nukeList()
{
   if (mNext != this)
      sReleases++;
   while (mNext != this)
      delete mNext;
}

namespace
{
   /// The objects of `object`'s container in `box` of the types in `mask`; none without a container.
   Vector<SceneObject*> convexObjectsIn(SceneObject* object, const Box3F& box, U32 mask)
   {
      Vector<SceneObject*> found;
      if (Container* container = object ? object->getContainer() : nullptr)
         container->findObjects(
            box, mask,
            [](SceneObject* each, void* key)
            {
               // Hulls scaled by an infinite side are no numbers: GJK and the contacts would be NaN.
               if (!SceneObject::isEndlessScale(each->getScale()))
                  static_cast<Vector<SceneObject*>*>(key)->push_back(each);
            },
            &found);
      return found;
   }
}

template <class Keep> void Convex::pruneWorkingList(Keep keep)
{
   sTag++;
   for (CollisionWorkingList* node = mWorking.wLink.mNext; node != &mWorking;)
   {
      CollisionWorkingList* next = node->wLink.mNext;
      Convex* other = node->mConvex;
      other->mTag = sTag;
      // A piece whose owner's scale became endless is freed, as its box of no numbers would be.
      if (!keep(other->getBoundingBox()) || other->getObject()->getCollisionCount() != 0 ||
          SceneObject::isEndlessScale(other->getObject()->getScale()))
         node->free();
      node = next;
   }
}

void Convex::updateWorkingList(const Box3F& box, U32 mask)
{
   pruneWorkingList([&](const Box3F& other) { return box.isOverlapped(other); });
   for (SceneObject* object : convexObjectsIn(mObject, box, mask))
      object->buildConvex(box, this);
}

void Convex::updateWorkingList(const Box3F* boxes, U32 count, U32 mask)
{
   if (count == 0)
      return;
   Box3F bound = boxes[0];
   for (U32 i = 1; i < count; i++)
   {
      bound.extend(boxes[i].min);
      bound.extend(boxes[i].max);
   }
   auto overlapsAny = [&](const Box3F& box)
   {
      if (!bound.isOverlapped(box))
         return false;
      for (U32 i = 0; i < count; i++)
         if (boxes[i].isOverlapped(box))
            return true;
      return false;
   };

   pruneWorkingList(overlapsAny);
   for (SceneObject* object : convexObjectsIn(mObject, bound, mask))
      for (U32 i = 0; i < count; i++)
         if (object->isGlobalBounds() || object->getWorldBox().isOverlapped(boxes[i]))
            object->buildConvex(boxes[i], this);
}

void Convex::refreshStateList(const MatrixF& transform, const Point3F& scale, const Point3F* displacement)
{
   Box3F box = grown(getBoundingBox(transform, scale), 1.0f);
   if (displacement)
   {
      Box3F moved = box;
      moved.min += *displacement;
      moved.max += *displacement;
      box.extend(moved.min);
      box.extend(moved.max);
   }

   sTag++;
   for (CollisionStateList* node = mList.mNext; node != &mList;)
   {
      CollisionStateList* next = node->mNext;
      CollisionState* state = node->mState;
      Convex* other = state->a == this ? state->b : state->a;
      other->mTag = sTag;
      if (!box.isOverlapped(other->getBoundingBox()))
      {
         // Deleting frees both nodes; the next may be the state's other node only when a convex
         // pairs with itself, which never happens.
         delete state;
      }
      node = next;
   }

   for (CollisionWorkingList* node = mWorking.wLink.mNext; node != &mWorking; node = node->wLink.mNext)
   {
      Convex* other = node->mConvex;
      if (other->mTag == sTag || !box.isOverlapped(other->getBoundingBox()))
         continue;
      GjkCollisionState* state = new GjkCollisionState;
      sListChanges++;
      state->set(this, other, transform, other->getTransform());
      state->mLista->linkAfter(&mList);
      state->mListb->linkAfter(&other->mList);
   }
}

CollisionState* Convex::findClosestState(const MatrixF& transform, const Point3F& scale, F32 dontCareDist)
{
   refreshStateList(transform, scale, nullptr);
   MatrixF a2w, w2a;
   scaledPair(transform, scale, a2w, w2a);

   CollisionState* best = nullptr;
   F32 bestDist = 1e30f;
   for (CollisionStateList* node = mList.mNext; node != &mList; node = node->mNext)
   {
      CollisionState* state = node->mState;
      if (state->b == this)
         state->swap();
      MatrixF b2w, w2b;
      state->bPair(state->b->getTransform(), state->b->getScale(), b2w, w2b);
      sPairsMeasured++;
      const F32 dist = state->distance(a2w, b2w, dontCareDist, &w2a, &w2b);
      if (dist < bestDist)
      {
         bestDist = dist;
         best = state;
      }
   }
   return bestDist < dontCareDist ? best : nullptr;
}

bool Convex::getCollisionInfo(const MatrixF& transform, const Point3F& scale, CollisionList* list, F32 tolerance)
{
   AssertFatal(list, "Convex::getCollisionInfo: no list");
   MatrixF a2w, w2a;
   scaledPair(transform, scale, a2w, w2a);
   for (CollisionStateList* node = mList.mNext; node != &mList; node = node->mNext)
   {
      CollisionState* state = node->mState;
      if (state->b == this)
         state->swap();
      if (state->mDist > tolerance)
         continue;

      MatrixF b2w, w2b;
      state->bPair(state->b->getTransform(), state->b->getScale(), b2w, w2b);
      // Overlapping convexes leave no separating vector to pick the facing features by (what the
      // distance query leaves behind points anywhere): the line between the two boxes' centres
      // stands in.
      VectorF between = state->mDistvec;
      if (!(state->mDist > 0.0f) || !(between.lenSquared() > 1e-12f))
         between = getBoundingBox(transform, scale).getCenter() - state->b->getBoundingBox().getCenter();
      VectorF towardsB;
      w2a.mulV(-between, &towardsB);
      VectorF towardsA;
      w2b.mulV(between, &towardsA);
      if (state->takeKeptContacts(a2w, b2w, towardsB, towardsA, tolerance, list))
         continue;

      // Two features emptied for each pair, as new ones would be: their storage outlives the
      // pairs, where two fresh ones cost six allocations and six frees a pair.
      static thread_local ConvexFeature fa, fb;
      fa.reset();
      fb.reset();
      getFeatures(a2w, towardsB, &fa);
      state->b->getFeatures(b2w, towardsA, &fb);
      const U32 first = list->count;
      fa.collide(fb, list, tolerance);
      state->keepContacts(a2w, b2w, towardsB, towardsA, tolerance, list, first);
   }
   return list->count != 0;
}

void Convex::renderStates()
{
   for (CollisionStateList* node = mList.mNext; node != &mList; node = node->mNext)
      if (node->mState->a == this)
         node->mState->render();
}

//--- collision state ------------------------------------------------------------------------------

CollisionState::CollisionState() = default;

CollisionState::~CollisionState()
{
   Convex::sListChanges++;
   if (mLista)
      mLista->free();
   if (mListb)
      mListb->free();
}

bool CollisionState::pairKey(PairKey* key) const
{
   key->a = a;
   key->b = b;
   key->geometryA = a->getGeometryKey();
   key->geometryB = b->getGeometryKey();
   key->epoch = Convex::sGeometryEpoch;
   return key->geometryA && key->geometryB;
}

bool CollisionState::takeKeptContacts(const MatrixF& a2w, const MatrixF& b2w, const VectorF& towardsB,
                                      const VectorF& towardsA, F32 tolerance, CollisionList* list) const
{
   const KeptContacts& kept = mKeptContacts[std::less<const Convex*>()(a, b) ? 0 : 1];
   PairKey key;
   // The contacts are those of the features facing the two directions at the two transforms, and
   // the features are the geometry's: the same bits in make the same contacts. Made on a list they
   // did not fill, they are made whole on any list they do not fill either.
   if (!Convex::sKeepPairResults || !kept.valid || !pairKey(&key) || !(key == kept.key) ||
       list->count + kept.contacts.size() >= U32(CollisionList::MaxCollisions) ||
       std::memcmp(&a2w, &kept.a2w, sizeof(MatrixF)) != 0 || std::memcmp(&b2w, &kept.b2w, sizeof(MatrixF)) != 0 ||
       std::memcmp(&towardsB, &kept.towardsB, sizeof(VectorF)) != 0 ||
       std::memcmp(&towardsA, &kept.towardsA, sizeof(VectorF)) != 0 ||
       std::memcmp(&tolerance, &kept.tolerance, sizeof(F32)) != 0)
      return false;
   for (const Collision& c : kept.contacts)
      list->collision[list->count++] = c;
   Convex::sKeptContacts++;
   return true;
}

void CollisionState::keepContacts(const MatrixF& a2w, const MatrixF& b2w, const VectorF& towardsB,
                                  const VectorF& towardsA, F32 tolerance, const CollisionList* list,
                                  U32 first)
{
   KeptContacts& kept = mKeptContacts[std::less<const Convex*>()(a, b) ? 0 : 1];
   kept.valid = Convex::sKeepPairResults && list->count < U32(CollisionList::MaxCollisions) && pairKey(&kept.key);
   if (!kept.valid)
      return;
   kept.a2w = a2w;
   kept.b2w = b2w;
   kept.towardsB = towardsB;
   kept.towardsA = towardsA;
   kept.tolerance = tolerance;
   kept.contacts.clear();
   for (U32 i = first; i < list->count; i++)
      kept.contacts.push_back(list->collision[i]);
}

void CollisionState::bPair(const MatrixF& transform, const Point3F& scale, MatrixF& toWorld, MatrixF& fromWorld)
{
   // An inverse for every pair and query, mostly of a body that has not moved: the same bits in
   // give the same pair out.
   if (!mBPairKept || std::memcmp(&transform, &mBTransform, sizeof(MatrixF)) != 0 ||
       std::memcmp(&scale, &mBScale, sizeof(Point3F)) != 0)
   {
      mBTransform = transform;
      mBScale = scale;
      scaledPair(mBTransform, mBScale, mBToWorld, mBFromWorld);
      mBPairKept = true;
   }
   toWorld = mBToWorld;
   fromWorld = mBFromWorld;
}

//--- contact features -----------------------------------------------------------------------------

namespace
{
   bool listFull(const CollisionList* list)
   {
      return list->count >= U32(CollisionList::MaxCollisions);
   }

   Collision& appendCollision(CollisionList* list)
   {
      Collision& c = list->collision[list->count++];
      c = Collision();
      return c;
   }
}

void ConvexFeature::reset()
{
   mVertexList.clear();
   mEdgeList.clear();
   mFaceList.clear();
   material = 0;
   object = nullptr;
}

void ConvexFeature::collide(ConvexFeature& other, CollisionList* list, F32 tolerance)
{
   for (const Point3F& v : mVertexList)
      other.testVertex(v, list, false, tolerance);
   const U32 before = list->count;
   for (const Point3F& v : other.mVertexList)
      testVertex(v, list, true, tolerance);
   for (U32 i = before; i < list->count; i++)
   {
      list->collision[i].object = other.object;
      list->collision[i].material = other.material;
   }
   if (mEdgeList.empty() || other.mEdgeList.empty())
      return;
   // Edge pairs farther apart than the tolerance along an axis fail the distance test too; this
   // threshold keeps a margin over the rounding of that test (see edgeThreshold). The test's "no
   // closest points" (1e10) passes tolerances above 1e5: from 1000 up no pair is skipped.
   const F32 threshold = tolerance < 1000.0f ? edgeThreshold(other, tolerance) : std::numeric_limits<F32>::infinity();
   static thread_local Vector<Box3F> boxes;
   boxes.clear();
   for (const Edge& edge : other.mEdgeList)
   {
      Box3F box(other.mVertexList[edge.vertex[0]], other.mVertexList[edge.vertex[0]]);
      box.extend(other.mVertexList[edge.vertex[1]]);
      boxes.push_back(box);
   }
   for (const Edge& edge : mEdgeList)
      other.testEdgeWithin(this, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], list, tolerance, boxes,
                           threshold);
}

F32 ConvexFeature::edgeThreshold(const ConvexFeature& other, F32 tolerance) const
{
   // The distance test's value for a pair of points on the two edges is off the true squared
   // distance by less than 10 u S^2 (u = 2^-24, S = |p0 - q0| + |p1 - p0| + |q1 - q0|, at most
   // 3 sqrt 3 L for L the largest extent of both features' vertices), and its points by u S. A
   // gap of tolerance + (L + tolerance) / 32 leaves (L / 32)^2 - 2u S^2 > 1e-3 L^2 - 2e-5 L^2
   // over tolerance^2: the test rejects every such pair.
   // A NaN, made from an infinite coordinate, makes the distance test pass (every comparison with it
   // fails): no skipping then.
   constexpr F32 none = std::numeric_limits<F32>::infinity();
   Box3F all(mVertexList[0], mVertexList[0]);
   for (const Point3F& v : mVertexList)
   {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
         return none;
      all.extend(v);
   }
   for (const Point3F& v : other.mVertexList)
   {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
         return none;
      all.extend(v);
   }
   const F32 extent = getMax(getMax(all.max.x - all.min.x, all.max.y - all.min.y), all.max.z - all.min.z);
   if (!(extent < 1e9f))
      return none;
   return tolerance + (extent + tolerance) * 0.03125f;
}

void ConvexFeature::testVertex(const Point3F& v, CollisionList* list, bool flip, F32 tolerance)
{
   for (const Face& face : mFaceList)
   {
      if (listFull(list))
         return;
      const Point3F& k0 = mVertexList[face.vertex[0]];
      const Point3F& k1 = mVertexList[face.vertex[1]];
      const Point3F& k2 = mVertexList[face.vertex[2]];
      const F32 distance = mDot(v - k0, face.normal);
      if (distance < -tolerance || distance > tolerance)
         continue;
      // Over the triangle, strictly: a point on an edge between two triangles meets neither.
      if (!(mDot(v - k0, mCross(face.normal, k1 - k0)) < 0.0f && mDot(v - k1, mCross(face.normal, k2 - k1)) < 0.0f &&
            mDot(v - k2, mCross(face.normal, k0 - k2)) < 0.0f))
         continue;
      const VectorF normal = flip ? -face.normal : face.normal;
      Collision& c = appendCollision(list);
      c.object = object;
      c.material = material;
      c.point = v;
      c.normal = normal;
      c.distance = distance;
   }
}

void ConvexFeature::testEdge(ConvexFeature* other, const Point3F& start, const Point3F& end, CollisionList* list,
                             F32 tolerance)
{
   for (const Edge& edge : mEdgeList)
   {
      if (listFull(list))
         return;
      Point3F onEdge, onMine;
      const F32 sq =
         edgePairDistanceSquared(start, end, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], onEdge, onMine);
      if (sq > tolerance * tolerance)
         continue;
      addEdgeContact(other, sq, onEdge, onMine, list);
   }
}

void ConvexFeature::testEdgeWithin(ConvexFeature* other, const Point3F& start, const Point3F& end, CollisionList* list,
                                   F32 tolerance, const Vector<Box3F>& boxes, F32 threshold)
{
   const Point3F lo(getMin(start.x, end.x), getMin(start.y, end.y), getMin(start.z, end.z));
   const Point3F hi(getMax(start.x, end.x), getMax(start.y, end.y), getMax(start.z, end.z));
   for (U32 i = 0; i < mEdgeList.size(); i++)
   {
      if (listFull(list))
         return;
      const Box3F& box = boxes[i];
      if (box.min.x - hi.x > threshold || lo.x - box.max.x > threshold || box.min.y - hi.y > threshold ||
          lo.y - box.max.y > threshold || box.min.z - hi.z > threshold || lo.z - box.max.z > threshold)
         continue;
      const Edge& edge = mEdgeList[i];
      Point3F onEdge, onMine;
      const F32 sq =
         edgePairDistanceSquared(start, end, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], onEdge, onMine);
      if (sq > tolerance * tolerance)
         continue;
      addEdgeContact(other, sq, onEdge, onMine, list);
   }
}

void ConvexFeature::addEdgeContact(ConvexFeature* other, F32 sq, const Point3F& onEdge, const Point3F& onMine,
                                   CollisionList* list)
{
   F32 dist = std::sqrt(sq);
   if (containsPoint(onEdge) || other->containsPoint(onMine))
      dist = -dist;
   const VectorF normal = std::fabs(dist) >= 1e-8f ? (onEdge - onMine) / dist : VectorF(0.0f, 0.0f, 0.0f);
   Collision& c = appendCollision(list);
   c.object = object;
   c.material = material;
   c.point = onEdge;
   c.normal = normal;
   c.distance = dist;
}

bool ConvexFeature::containsPoint(const Point3F& p) const
{
   for (const Face& face : mFaceList)
      if (mDot(p - mVertexList[face.vertex[0]], face.normal) > 0.0f)
         return false;
   return true;
}

F32 edgePairDistanceSquared(const Point3F& p0, const Point3F& p1, const Point3F& q0, const Point3F& q1, Point3F& onP,
                            Point3F& onQ)
{
   // In doubles: the expansion below subtracts terms of the edges' lengths and offsets squared, and
   // in floats edges a thousand units long lost the distance (a crate on a board 2000 wide found
   // edge contacts of no distance and no normal, and sank into it). Each value is worked out only
   // once the early returns before its first use are passed: most pairs leave at the first or
   // second test.
   using V = F64[3];
   const auto dot = [](const V& u, const V& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
   const V d1 = { F64(p1.x) - p0.x, F64(p1.y) - p0.y, F64(p1.z) - p0.z };
   const V d2 = { F64(q1.x) - q0.x, F64(q1.y) - q0.y, F64(q1.z) - q0.z };
   const F64 a = dot(d1, d1);
   const F64 e = dot(d2, d2);
   const F64 b = -dot(d1, d2);
   const F64 denom = std::fabs(a * e - b * b);
   if (denom < 0.00001)
      return 1e10f;
   const V r = { F64(p0.x) - q0.x, F64(p0.y) - q0.y, F64(p0.z) - q0.z };
   const F64 c = dot(r, d1);
   const F64 w = -dot(r, d2);
   F64 s = w * b - c * e;
   if (s < 0.0 || s > denom)
      return 1e10f;
   F64 t = b * c - w * a;
   if (t < 0.0 || t > denom)
      return 1e10f;
   const F64 f = dot(r, r);
   s /= denom;
   t /= denom;
   onP.set(F32(p0.x + d1[0] * s), F32(p0.y + d1[1] * s), F32(p0.z + d1[2] * s));
   onQ.set(F32(q0.x + d2[0] * t), F32(q0.y + d2[1] * t), F32(q0.z + d2[2] * t));
   return F32(std::fabs(t * (b * s + t * e + 2.0 * w) + s * (b * t + s * a + 2.0 * c) + f));
}

//--- box convex -----------------------------------------------------------------------------------

namespace
{
   /// Corners of each face in order, the face's normal column and its sign.
   struct BoxFace
   {
      U32 corner[4];
      U32 column;
      F32 sign;
   };
   constexpr BoxFace BoxFaces[6] = {
      { { 0, 4, 5, 1 }, 1, -1.0f }, { { 0, 2, 6, 4 }, 0, -1.0f }, { { 3, 7, 6, 2 }, 1, 1.0f },
      { { 3, 1, 5, 7 }, 0, 1.0f },  { { 0, 1, 3, 2 }, 2, -1.0f }, { { 4, 6, 7, 5 }, 2, 1.0f },
   };
   /// Per corner: its three edge partners, and the faces through (n0, n1), (n0, n2), (n1, n2).
   struct BoxCorner
   {
      U32 neighbour[3];
      U32 face[3];
   };
   constexpr BoxCorner BoxCorners[8] = {
      { { 1, 2, 4 }, { 4, 0, 1 } }, { { 0, 3, 5 }, { 4, 0, 3 } }, { { 0, 3, 6 }, { 4, 1, 2 } },
      { { 1, 2, 7 }, { 4, 3, 2 } }, { { 0, 5, 6 }, { 0, 1, 5 } }, { { 1, 4, 7 }, { 0, 3, 5 } },
      { { 2, 4, 7 }, { 1, 2, 5 } }, { { 3, 5, 6 }, { 3, 2, 5 } },
   };
}

Point3F BoxConvex::getCorner(U32 k) const
{
   return mCenter + Point3F(k & 1 ? mSize.x : -mSize.x, k & 2 ? mSize.y : -mSize.y, k & 4 ? mSize.z : -mSize.z);
}

Point3F BoxConvex::support(const VectorF& v) const
{
   return mCenter +
          Point3F(v.x >= 0.0f ? mSize.x : -mSize.x, v.y >= 0.0f ? mSize.y : -mSize.y, v.z >= 0.0f ? mSize.z : -mSize.z);
}

void BoxConvex::getFeatures(const MatrixF& mat, const VectorF& n, ConvexFeature* cf)
{
   cf->material = 0;
   cf->object = mObject;
   const U32 corner = (n.x >= 0.0f ? 1 : 0) | (n.y >= 0.0f ? 2 : 0) | (n.z >= 0.0f ? 4 : 0);
   VectorF normal = n;
   normal.normalize();
   const Point3F cornerPoint = getCorner(corner);
   const F32 d = -mDot(normal, cornerPoint);
   const BoxCorner& table = BoxCorners[corner];
   U32 onPlane[3];
   U32 count = 0;
   for (U32 i = 0; i < 3; i++)
   {
      const F32 dist = mDot(normal, getCorner(table.neighbour[i])) + d;
      if (dist > -0.1f && dist < 0.1f)
         onPlane[count++] = i;
   }

   const U32 base = cf->mVertexList.size();
   auto addVertex = [&](U32 k)
   {
      Point3F p;
      mat.mulP(getCorner(k), &p);
      cf->mVertexList.push_back(p);
   };
   if (count == 3)
      return;
   if (count == 2)
   {
      const U32 face = table.face[onPlane[0] + onPlane[1] - 1]; // (0,1) -> 0, (0,2) -> 1, (1,2) -> 2
      const BoxFace& f = BoxFaces[face];
      for (U32 k : f.corner)
         addVertex(k);
      for (U32 i = 0; i < 4; i++)
         cf->mEdgeList.push_back(ConvexFeature::Edge{ { base + i, base + (i + 1) % 4 } });
      const VectorF faceNormal = mat.getColumn(f.column) * f.sign;
      cf->mFaceList.push_back(ConvexFeature::Face{ faceNormal, { base, base + 1, base + 2 } });
      cf->mFaceList.push_back(ConvexFeature::Face{ faceNormal, { base, base + 2, base + 3 } });
      return;
   }
   addVertex(corner);
   if (count == 1)
   {
      addVertex(table.neighbour[onPlane[0]]);
      cf->mEdgeList.push_back(ConvexFeature::Edge{ { base, base + 1 } });
   }
}

void BoxConvex::getPolyList(AbstractPolyList* list)
{
   list->setObjectTransform(&getTransform(), getScale());
   list->setCurrentObject(mObject);
   U32 indices[8];
   for (U32 k = 0; k < 8; k++)
      indices[k] = list->addPoint(getCorner(k));
   for (U32 face = 0; face < 6; face++)
   {
      const BoxFace& f = BoxFaces[face];
      list->begin(0, face);
      for (U32 k : f.corner)
         list->vertex(indices[k]);
      list->plane(indices[f.corner[0]], indices[f.corner[1]], indices[f.corner[2]]);
      list->end();
   }
}

const MatrixF& OrthoBoxConvex::getTransform() const
{
   mOrthoMatrixCache.setPosition(Convex::getTransform().getPosition());
   return mOrthoMatrixCache;
}
