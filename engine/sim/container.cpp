// The container's bins and membership, and its box queries and ray casts.
#include "sim/container.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/mathKernel.h"
#include "math/mathUtils.h"
#include "platform/conOutput.h"
#include "platform/profiler.h"
#include "sim/sceneObject.h"

Container gClientContainer;
Container gServerContainer;

U32 Container::smSequenceKey = 0;
U32 Container::smQueryDepth = 0;
ContainerCollisionHooks Container::smCollisionHooks;

namespace
{
   /// Marks a query under way; queries must not nest (they share the sequence key). Checked: a nested
   /// query would silently skip objects the outer one has stamped.
   struct QueryScope
   {
      explicit QueryScope(U32& depth) : mDepth(depth)
      {
         AssertFatal(mDepth == 0, "Container: a query was started inside another one");
         mDepth++;
      }
      ~QueryScope() { mDepth--; }
      U32& mDepth;
   };

   /// lo wrapped into 0..1024 (a value that rounds to 1024 stays just below it).
   F32 wrapCoord(F32 v)
   {
      // Below one wrap in size the remainder is v itself (fmod is exact and keeps the sign, -0 too);
      // NaN fails the test and goes through fmod.
      F32 c = std::fabs(v) < Container::WrapSize ? v : std::fmod(v, Container::WrapSize);
      if (c < 0.0f)
      {
         c += Container::WrapSize;
         if (c == Container::WrapSize)
            c = Container::WrapSize - 0.01f;
      }
      return c;
   }
}

Container::Container()
{
   mStart.next = &mEnd;
   mStart.prev = &mStart;
   mEnd.prev = &mStart;
   mEnd.next = &mEnd;
   mBins = new SceneObjectRef[BinsPerAxis * BinsPerAxis];
   std::memset(mBins, 0, sizeof(SceneObjectRef) * BinsPerAxis * BinsPerAxis);
   std::memset(&mOverflowBin, 0, sizeof(mOverflowBin));
}

Container::~Container()
{
   for (U32 b = 0; b < mRefs.getBlockCount(); b++)
   {
      const SceneObjectRef* block = mRefs.getBlock(b);
      for (U32 i = 0; i < RefsPerBlock; i++)
         if (SceneObject* object = block[i].object)
            Con::warnf("Error, a %s (%x) isn't properly out of the bins!", object->getClassName(),
                       U32(reinterpret_cast<uintptr_t>(object)));
   }
   // Objects still listed forget this container, so that they do not reach into it later.
   while (mStart.next != &mEnd)
   {
      SceneObject* object = static_cast<SceneObject*>(mStart.next);
      object->mContainer = nullptr;
      object->mBinRefHead = nullptr;
      object->mRestingIndex = -1;
      object->Link::unlink();
   }
   delete[] mBins;
}

void Container::setCollisionHooks(const ContainerCollisionHooks* hooks)
{
   smCollisionHooks = hooks ? *hooks : ContainerCollisionHooks();
}

//--- bins -----------------------------------------------------------------------------------------

void Container::getBinRange(F32 lo, F32 hi, U32& first, U32& last)
{
   if (!std::isfinite(lo) || !std::isfinite(hi))
   {
      // A box without a real extent is everywhere.
      first = 0;
      last = BinsPerAxis - 1;
      return;
   }
   if (hi - lo >= WrapSize)
   {
      first = U32(wrapCoord(lo) / BinSize);
      last = first + BinsPerAxis - 1;
      return;
   }
   const F32 cl = wrapCoord(lo);
   const F32 ch = wrapCoord(hi);
   first = U32(cl / BinSize);
   last = U32(ch / BinSize);
   if (lo != hi && cl >= ch)
      last += BinsPerAxis;
   // A span just short of the wrap reaches its first bin again from the other side: one
   // reference per bin is enough.
   if (last > first + BinsPerAxis - 1)
      last = first + BinsPerAxis - 1;
}

SceneObjectRefPool::~SceneObjectRefPool()
{
   for (SceneObjectRef* block : mBlocks)
      delete[] block;
}

void SceneObjectRefPool::addBlock()
{
   SceneObjectRef* block = new SceneObjectRef[RefsPerBlock];
   std::memset(block, 0, sizeof(SceneObjectRef) * RefsPerBlock);
   for (U32 i = 0; i < RefsPerBlock - 1; i++)
      block[i].nextInObj = &block[i + 1];
   block[RefsPerBlock - 1].nextInObj = mFreeRefs;
   mFreeRefs = block;
   mBlocks.push_back(block);
}

SceneObjectRef* SceneObjectRefPool::alloc()
{
   if (!mFreeRefs)
      addBlock();
   SceneObjectRef* ref = mFreeRefs;
   mFreeRefs = ref->nextInObj;
   ref->nextInObj = nullptr;
   return ref;
}

void SceneObjectRefPool::free(SceneObjectRef* ref)
{
   ref->object = nullptr;
   ref->nextInBin = nullptr;
   ref->prevInBin = nullptr;
   ref->zone = 0xFFFFFFFF; // no zone while free
   ref->nextInObj = mFreeRefs;
   mFreeRefs = ref;
}

void Container::insertIntoBins(SceneObject* object)
{
   U32 minX, maxX, minY, maxY;
   const Box3F& box = object->mWorldBox;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   insertIntoBins(object, minX, maxX, minY, maxY);
}

void Container::insertIntoBins(SceneObject* object, U32 minX, U32 maxX, U32 minY, U32 maxY)
{
   AssertFatal(!object->mBinRefHead, "Container::insertIntoBins: the object is already in the bins");
   mBinChanges++;
   object->mBinMinX = minX;
   object->mBinMaxX = maxX;
   object->mBinMinY = minY;
   object->mBinMaxY = maxY;

   auto pushFront = [object](SceneObjectRef& head, SceneObjectRef* ref)
   {
      ref->object = object;
      ref->nextInBin = head.nextInBin;
      ref->prevInBin = &head;
      if (head.nextInBin)
         head.nextInBin->prevInBin = ref;
      head.nextInBin = ref;
   };

   if ((maxX - minX + 1) < BinsPerAxis || ((maxY - minY + 1) < BinsPerAxis && !object->mGlobalBounds))
   {
      SceneObjectRef** tail = &object->mBinRefHead;
      for (U32 y = minY; y <= maxY; y++)
         for (U32 x = minX; x <= maxX; x++)
         {
            SceneObjectRef* ref = mRefs.alloc();
            pushFront(mBins[(y & 15) * BinsPerAxis + (x & 15)], ref);
            *tail = ref;
            tail = &ref->nextInObj;
         }
   }
   else
   {
      SceneObjectRef* ref = mRefs.alloc();
      pushFront(mOverflowBin, ref);
      object->mBinRefHead = ref;
   }
}

void Container::removeFromBins(SceneObject* object)
{
   mBinChanges++;
   SceneObjectRef* ref = object->mBinRefHead;
   while (ref)
   {
      SceneObjectRef* next = ref->nextInObj;
      ref->prevInBin->nextInBin = ref->nextInBin;
      if (ref->nextInBin)
         ref->nextInBin->prevInBin = ref->prevInBin;
      mRefs.free(ref);
      ref = next;
   }
   object->mBinRefHead = nullptr;
}

void Container::checkBins(SceneObject* object)
{
   noteChange(object);
   if (!object->mBinRefHead)
   {
      insertIntoBins(object);
      return;
   }
   U32 minX, maxX, minY, maxY;
   const Box3F& box = object->mWorldBox;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   if (minX != object->mBinMinX || maxX != object->mBinMaxX || minY != object->mBinMinY || maxY != object->mBinMaxY)
   {
      removeFromBins(object);
      insertIntoBins(object, minX, maxX, minY, maxY);
   }
}

//--- change cells ---------------------------------------------------------------------------------

U32 Container::smCollisionOff = 0;

namespace
{
   /// The first and last cell (not yet wrapped) covering lo..hi; false when too far or wide.
   bool cellRange(F32 lo, F32 hi, S32& first, S32& last)
   {
      if (!(lo >= -1e6f && hi <= 1e6f && lo <= hi))
         return false;
      first = S32(std::floor(lo / Container::CellSize));
      last = S32(std::floor(hi / Container::CellSize));
      return last - first < S32(Container::CellsPerAxis);
   }
}

void Container::noteCellChange(const Box3F& box, bool global)
{
   S32 x0, x1, y0, y1;
   if (global || !cellRange(box.min.x, box.max.x, x0, x1) || !cellRange(box.min.y, box.max.y, y0, y1))
   {
      mGlobalChanges++;
      return;
   }
   for (S32 y = y0; y <= y1; y++)
      for (S32 x = x0; x <= x1; x++)
         mCellChanges[U32(y & S32(CellsPerAxis - 1)) * CellsPerAxis + U32(x & S32(CellsPerAxis - 1))]++;
}

bool Container::getCellStamp(const Box3F& box, U32* stamp) const
{
   S32 x0, x1, y0, y1;
   if (!cellRange(box.min.x, box.max.x, x0, x1) || !cellRange(box.min.y, box.max.y, y0, y1) || x1 - x0 > 8 ||
       y1 - y0 > 8)
      return false;
   // Counts only grow: an unchanged sum is unchanged counts.
   U32 sum = mGlobalChanges;
   for (S32 y = y0; y <= y1; y++)
      for (S32 x = x0; x <= x1; x++)
         sum += mCellChanges[U32(y & S32(CellsPerAxis - 1)) * CellsPerAxis + U32(x & S32(CellsPerAxis - 1))];
   *stamp = sum;
   return true;
}

//--- membership -----------------------------------------------------------------------------------

bool Container::addObject(SceneObject* object)
{
   AssertFatal(!object->mContainer, "Container::addObject: the object is already in a container");
   object->mContainer = this;
   object->linkAfter(&mStart);
   insertIntoBins(object);
   noteChange(object);
   noteCellChange(object->mWorldBox, object->mGlobalBounds);
   return true;
}

bool Container::removeObject(SceneObject* object)
{
   AssertFatal(object->mContainer == this, "Container::removeObject: the object is not in this container");
   removeResting(object);
   removeFromBins(object);
   object->mContainer = nullptr;
   object->unlink();
   noteChange(object);
   noteCellChange(object->mWorldBox, object->mGlobalBounds);
   // What leaned on it has lost its support.
   wakeResting(object->mWorldBox, object);
   return true;
}

//--- resting objects ------------------------------------------------------------------------------

void Container::addResting(SceneObject* object)
{
   AssertFatal(object->mContainer == this, "Container::addResting: the object is not in this container");
   if (object->mRestingIndex >= 0)
      return;
   object->mRestingIndex = S32(mResting.size());
   mResting.push_back(object);
}

void Container::removeResting(SceneObject* object)
{
   const S32 index = object->mRestingIndex;
   if (index < 0)
      return;
   AssertFatal(U32(index) < mResting.size() && mResting[index] == object, "Container::removeResting: a stale index");
   SceneObject* last = mResting.last();
   mResting[index] = last;
   last->mRestingIndex = index;
   mResting.pop_back();
   object->mRestingIndex = -1;
}

bool Container::isResting(const SceneObject* object) const
{
   return object->mRestingIndex >= 0 && object->mContainer == this;
}

namespace
{
   /// Whether lo..hi and a..b overlap on an axis that repeats every `wrap` (0: no repeat).
   bool spansMeet(F32 lo, F32 hi, F32 a, F32 b, F32 wrap)
   {
      if (wrap <= 0.0f)
         return lo <= b && a <= hi;
      if (hi - lo >= wrap || b - a >= wrap)
         return true;
      // a..b moved by whole periods to start at or after lo.
      const F32 shift = a - wrap * std::floor((a - lo) / wrap);
      return shift <= hi || shift - wrap + (b - a) >= lo;
   }
}

void Container::wakeResting(const Box3F& box, const SceneObject* cause, F32 wrap)
{
   for (U32 i = 0; i < mResting.size();)
   {
      SceneObject* object = mResting[i];
      const Box3F& b = object->mWorldBox;
      const F32 r = RestingReach;
      if (object == cause || !spansMeet(box.min.z, box.max.z, b.min.z - r, b.max.z + r, 0.0f) ||
          !spansMeet(box.min.x, box.max.x, b.min.x - r, b.max.x + r, wrap) ||
          !spansMeet(box.min.y, box.max.y, b.min.y - r, b.max.y + r, wrap))
      {
         i++;
         continue;
      }
      // The last one moves into this place, and is looked at next.
      removeResting(object);
      object->onRestDisturbed(cause);
   }
}

U32 Container::getChangeStamp(U32 mask)
{
   mWatchedTypes |= mask;
   U32 stamp = 0;
   for (U32 bits = mask; bits; bits &= bits - 1)
      stamp += mTypeChanges[std::countr_zero(bits)];
   return stamp;
}

void Container::noteChange(const SceneObject* object)
{
   for (U32 bits = object->mTypeMask & mWatchedTypes; bits; bits &= bits - 1)
      mTypeChanges[std::countr_zero(bits)]++;
}

//--- box queries ----------------------------------------------------------------------------------

bool Container::stamp(SceneObject* object)
{
   if (object->mContainerSeqKey == smSequenceKey)
      return false;
   object->mContainerSeqKey = smSequenceKey;
   return true;
}

void Container::findObjects(const Box3F& box, U32 mask, FindCallback callback, void* key)
{
   AssertFatal(callback, "Container::findObjects: no callback");
   QueryScope scope(smQueryDepth);
   smSequenceKey++;

   // The next record is taken before the callback, which may take the object out of the bins.
   auto walk = [&](const SceneObjectRef& head)
   {
      for (SceneObjectRef* ref = head.nextInBin; ref;)
      {
         SceneObject* object = ref->object;
         ref = ref->nextInBin;
         if (!object || !stamp(object))
            continue;
         if ((object->mTypeMask & mask) && (object->mGlobalBounds || object->mWorldBox.isOverlapped(box)))
         {
            if (object->mCollisionCount == 0)
               callback(object, key);
            else
               smCollisionOff++;
         }
      }
   };

   U32 minX, maxX, minY, maxY;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   for (U32 y = minY; y <= maxY; y++)
      for (U32 x = minX; x <= maxX; x++)
         walk(getBin(x, y));
   walk(mOverflowBin);
}

void Container::findObjectsStill(const Box3F& box, U32 mask, FindCallback callback, void* key)
{
   U32 minX, maxX, minY, maxY;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   if (maxX - minX + 1 != BinsPerAxis || maxY - minY + 1 != BinsPerAxis)
   {
      findObjects(box, mask, callback, key);
      return;
   }
   AssertFatal(callback, "Container::findObjectsStill: no callback");
   QueryScope scope(smQueryDepth);
   smSequenceKey++;

   minX &= BinsPerAxis - 1;
   minY &= BinsPerAxis - 1;
   if (mWalkChanges != mBinChanges || mWalkX != minX || mWalkY != minY)
   {
      // findObjects' walk, keeping each object where the walk first meets it.
      mWalkOrder.clear();
      auto walk = [&](const SceneObjectRef& head)
      {
         for (const SceneObjectRef* ref = head.nextInBin; ref; ref = ref->nextInBin)
            if (SceneObject* object = ref->object; object && stamp(object))
               mWalkOrder.push_back(object);
      };
      for (U32 y = minY; y <= minY + BinsPerAxis - 1; y++)
         for (U32 x = minX; x <= minX + BinsPerAxis - 1; x++)
            walk(getBin(x, y));
      walk(mOverflowBin);
      mWalkChanges = mBinChanges;
      mWalkX = minX;
      mWalkY = minY;
   }

   const U32 changes = mBinChanges;
   for (SceneObject* object : mWalkOrder)
   {
      // Stamped as findObjects would (a rebuilt list is stamped already).
      object->mContainerSeqKey = smSequenceKey;
      if ((object->mTypeMask & mask) && (object->mGlobalBounds || object->mWorldBox.isOverlapped(box)))
      {
         if (object->mCollisionCount == 0)
            callback(object, key);
         else
            smCollisionOff++;
      }
      // A callback that moved objects between bins would leave the rest of the kept list stale.
      AssertFatal(mBinChanges == changes, "Container::findObjectsStill: the callback changed the bins");
   }
   (void)changes;
}

void Container::findObjects(const Polyhedron& polyhedron, U32 mask, FindCallback callback, void* key)
{
   if (!smCollisionHooks.polyhedronBounds)
      return;
   findObjects(smCollisionHooks.polyhedronBounds(polyhedron, 1e9f), mask, callback, key);
}

//--- ray casts ------------------------------------------------------------------------------------

void Container::testRay(SceneObject* object, const Point3F& start, const Point3F& end, RayInfo* info, F32& bestT,
                        bool rendered)
{
   // A flattened object has nothing to hit, and its space cannot be reached.
   if (object->mObjScale.x == 0.0f || object->mObjScale.y == 0.0f || object->mObjScale.z == 0.0f)
      return;
   const Point3F scale = object->getInvertibleScale();
   Point3F s, e;
   object->mWorldToObj.mulP(start, &s);
   object->mWorldToObj.mulP(end, &e);
   s.x /= scale.x;
   s.y /= scale.y;
   s.z /= scale.z;
   e.x /= scale.x;
   e.y /= scale.y;
   e.z /= scale.z;

   RayInfo scratch;
   const bool hit = rendered ? object->castRayRendered(s, e, &scratch) : object->castRay(s, e, &scratch);
   if (hit && scratch.t < bestT)
   {
      *info = scratch;
      if (!info->object)
         info->object = object;
      info->point.interpolate(start, end, scratch.t);
      bestT = scratch.t;
   }
}

void Container::castRayInBin(const SceneObjectRef& bin, const Point3F& start, const Point3F& end, U32 mask,
                             RayInfo* info, F32& bestT, bool anyGlobal)
{
   for (SceneObjectRef* ref = bin.nextInBin; ref; ref = ref->nextInBin)
   {
      SceneObject* object = ref->object;
      if (!stamp(object))
         continue;
      if (!(object->mTypeMask & mask) || object->mCollisionCount != 0)
         continue;
      if ((anyGlobal && object->mGlobalBounds) || MathUtils::intersectSegmentBox(object->mWorldBox, start, end))
         testRay(object, start, end, info, bestT, false);
   }
}

void Container::castRayWalk(const Point3F& a, const Point3F& b, const Point3F& start, const Point3F& end, U32 mask,
                            RayInfo* info, F32& bestT)
{
   // The segment is walked from A in spans that end on bin boundaries, each visiting the bins of
   // its own x bin and of the segment's y over it: exactly the bins the segment crosses. (A walk
   // in whole wraps with a count of spans per wrap loses the part of a wrap begun off a boundary,
   // and the first span of a start on a negative boundary.) Past 16 wraps, or where coordinates
   // are too large for a span to advance, every bin is visited once instead.
   const F32 dx = b.x - a.x;
   auto yAt = [&](F32 x)
   {
      F32 f = dx > 0.0f ? (x - a.x) / dx : 0.0f;
      if (f > 1.0f)
         f = 1.0f;
      return a.y + (b.y - a.y) * f;
   };
   if (dx <= WrapSize * F32(BinsPerAxis))
   {
      F32 s0 = a.x;
      bool advanced = true;
      while (s0 < b.x)
      {
         F32 s1 = (std::floor(s0 / BinSize) + 1.0f) * BinSize;
         if (!(s1 > s0))
         {
            advanced = false;
            break;
         }
         if (s1 > b.x)
            s1 = b.x;
         const U32 x = U32(wrapCoord((s0 + s1) * 0.5f) / BinSize);
         const F32 y0 = yAt(s0);
         const F32 y1 = yAt(s1);
         U32 minY, maxY;
         getBinRange(getMin(y0, y1), getMax(y0, y1), minY, maxY);
         for (U32 y = minY; y <= maxY; y++)
            castRayInBin(getBin(x, y), start, end, mask, info, bestT, false);
         s0 = s1;
      }
      if (advanced)
         return;
   }
   for (U32 y = 0; y < BinsPerAxis; y++)
      for (U32 x = 0; x < BinsPerAxis; x++)
         castRayInBin(getBin(x, y), start, end, mask, info, bestT, false);
}

bool Container::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info)
{
   AssertFatal(info, "Container::castRay: no ray info");
   PROFILE_SCOPE("ContainerCastRay");
   QueryScope scope(smQueryDepth);
   smSequenceKey++;
   // A segment without real ends crosses nothing.
   if (!start.isFinite() || !end.isFinite())
      return false;

   F32 bestT = 2.0f;
   for (SceneObjectRef* ref = mOverflowBin.nextInBin; ref; ref = ref->nextInBin)
   {
      SceneObject* object = ref->object;
      if (stamp(object) && (object->mTypeMask & mask) && object->mCollisionCount == 0)
         testRay(object, start, end, info, bestT, false);
   }

   const Point3F& a = start.x <= end.x ? start : end;
   const Point3F& b = start.x <= end.x ? end : start;
   U32 minX, maxX, minY, maxY;
   getBinRange(a.x, b.x, minX, maxX);
   getBinRange(getMin(a.y, b.y), getMax(a.y, b.y), minY, maxY);

   if (std::fabs(b.x - a.x) < WrapSize && minX == maxX)
   {
      for (U32 y = minY; y <= maxY; y++)
         castRayInBin(getBin(minX, y), start, end, mask, info, bestT, true);
   }
   else if (std::fabs(b.y - a.y) < WrapSize && minY == maxY)
   {
      for (U32 x = minX; x <= maxX; x++)
         castRayInBin(getBin(x, minY), start, end, mask, info, bestT, true);
   }
   else
      castRayWalk(a, b, start, end, mask, info, bestT);

   if (bestT == 2.0f)
      return false;

   SceneObject* hit = info->object;
   AssertFatal(hit, "Container::castRay: a hit without an object");
   // The normal as a plane through the origin would turn it: only its direction is kept, so the
   // plane's point is not carried along.
   const Point3F scale = hit->getInvertibleScale();
   Point3F normal(info->normal.x / scale.x, info->normal.y / scale.y, info->normal.z / scale.z);
   // Brought to a largest part of 1: over a side near 0 the squares of the length overflow.
   const F32 largest = std::max({ std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z) });
   if (largest > 0.0f && std::isfinite(largest))
      normal /= largest;
   hit->mObjToWorld.mulV(normal);
   MathKernel::normalizePoint3F(&normal);
   info->normal = normal;
   return true;
}

bool Container::castRayRendered(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info)
{
   AssertFatal(info, "Container::castRayRendered: no ray info");
   if (!start.isFinite() || !end.isFinite())
      return false;
   F32 bestT = 2.0f;
   for (Link* link = mStart.next; link != &mEnd; link = link->next)
   {
      SceneObject* object = static_cast<SceneObject*>(link);
      if ((object->mTypeMask & mask) && object->mCollisionCount == 0)
         testRay(object, start, end, info, bestT, true);
   }
   return bestT != 2.0f;
}
