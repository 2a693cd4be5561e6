// The camera spline: Catmull-Rom and straight segments through knots, and a time map that turns
// parameters into path lengths and back without integrating at run time.
#include "game/cameraSpline.h"

#include <cmath>

#include "console/core/console.h"
#include "math/mathKernel.h"

namespace
{
   /// Samples per knot interval when the time map is built.
   const F32 MapStep = 0.05f;
   const F32 DefaultEpsilon = 0.9f;
}

CameraSpline::~CameraSpline()
{
   removeAll();
}

S32 CameraSpline::pushBack(Knot* knot)
{
   AssertFatal(knot && !knot->mNext && !knot->mPrev, "CameraSpline::pushBack - a knot already linked");
   if (!mFront)
   {
      mFront = knot;
      knot->mNext = knot->mPrev = knot;
   }
   else
   {
      Knot* last = mFront->mPrev;
      knot->mPrev = last;
      knot->mNext = mFront;
      last->mNext = knot;
      mFront->mPrev = knot;
   }
   markDirty();
   return ++mSize;
}

S32 CameraSpline::pushFront(Knot* knot)
{
   const S32 count = pushBack(knot);
   mFront = knot;
   return count;
}

CameraSpline::Knot* CameraSpline::getKnot(S32 index) const
{
   Knot* knot = mFront;
   if (!knot)
      return nullptr;
   // Indices wrap: only the remainder walks.
   for (S32 i = index % mSize; i > 0; i--)
      knot = knot->mNext;
   return knot;
}

CameraSpline::Knot* CameraSpline::removeKnot(Knot* knot)
{
   AssertFatal(knot && knot->mNext, "CameraSpline::removeKnot - a knot not in the list");
   if (knot->mNext == knot)
      mFront = nullptr;
   else
   {
      knot->mPrev->mNext = knot->mNext;
      knot->mNext->mPrev = knot->mPrev;
      if (knot == mFront)
         mFront = knot->mNext;
   }
   knot->mNext = knot->mPrev = nullptr;
   mSize--;
   markDirty();
   return knot;
}

void CameraSpline::removeAll()
{
   while (mFront)
      delete removeKnot(mFront);
   mSize = 0;
}

void CameraSpline::value(F32 t, Knot* result, bool positionOnly)
{
   AssertFatal(mFront, "CameraSpline::value - an empty spline");
   // Out of the path's range the nearest end: past it the knot index would wrap round to the start, and
   // a parameter that is not a number has no index at all.
   F32 whole = std::floor(t);
   F32 s = t - whole;
   if (!(whole >= 0.0f))
      whole = s = 0.0f;
   else if (whole > F32(mSize - 1))
   {
      whole = F32(mSize - 1);
      s = 0.0f;
   }
   const S32 i = S32(whole);
   Knot* k1 = getKnot(i);
   Knot* k2 = k1->mNext != mFront ? k1->mNext : k1;

   if (k1->mPath == Knot::Spline)
   {
      Knot* k0 = (k1->mType == Knot::Kink || k1 == mFront) ? k1 : k1->mPrev;
      Knot* k3 = k2->mType == Knot::Kink ? k2 : (k2->mNext != mFront ? k2->mNext : k2);
      result->mPosition.x =
         MathKernel::catmullRom(s, k0->mPosition.x, k1->mPosition.x, k2->mPosition.x, k3->mPosition.x);
      result->mPosition.y =
         MathKernel::catmullRom(s, k0->mPosition.y, k1->mPosition.y, k2->mPosition.y, k3->mPosition.y);
      result->mPosition.z =
         MathKernel::catmullRom(s, k0->mPosition.z, k1->mPosition.z, k2->mPosition.z, k3->mPosition.z);
   }
   else
      result->mPosition = k1->mPosition + (k2->mPosition - k1->mPosition) * s;

   if (positionOnly)
      return;
   buildTimeMap();

   // Rotation and speed follow the distance between the nearest knots that carry a rotation.
   Knot* a = k1;
   Knot* b = k2;
   S32 start = i;
   S32 end = k2 == k1 ? i : i + 1;
   while (a->mType == Knot::PositionOnly && a != mFront)
   {
      a = a->mPrev;
      start--;
   }
   while (b->mType == Knot::PositionOnly && b != mFront->mPrev)
   {
      b = b->mNext;
      end++;
   }
   if (start == end)
   {
      result->mRotation = a->mRotation;
      result->mSpeed = a->mSpeed;
      return;
   }
   const F32 d = getDistance(t);
   const F32 ds = getDistance(F32(start));
   const F32 de = getDistance(F32(end));
   if (ds == de)
   {
      result->mRotation = b->mRotation;
      result->mSpeed = b->mSpeed;
      return;
   }
   const F32 f = (d - ds) / (de - ds);
   result->mRotation.slerp(a->mRotation, b->mRotation, f);
   result->mSpeed = (1.0f - f) * a->mSpeed + f * b->mSpeed;
}

F32 CameraSpline::getDistance(F32 t) const
{
   // A map not built yet holds one entry: its second would be read past the end.
   if (mSize <= 1 || mTimeMap.size() < 2)
      return 0.0f;
   U32 j = 1;
   while (j < mTimeMap.size() - 1 && mTimeMap[j].mTime < t)
      j++;
   const TimeMapEntry& lo = mTimeMap[j - 1];
   const TimeMapEntry& hi = mTimeMap[j];
   return (t - lo.mTime) / (hi.mTime - lo.mTime) * (hi.mDistance - lo.mDistance) + lo.mDistance;
}

F32 CameraSpline::getTime(F32 distance) const
{
   // As in getDistance: a map of one entry has no second.
   if (mSize <= 1 || mTimeMap.size() < 2)
      return 0.0f;
   U32 j = 1;
   while (j < mTimeMap.size() - 1 && mTimeMap[j].mDistance < distance)
      j++;
   const TimeMapEntry& lo = mTimeMap[j - 1];
   const TimeMapEntry& hi = mTimeMap[j];
   if (hi.mDistance == lo.mDistance)
      return hi.mTime;
   return (distance - lo.mDistance) / (hi.mDistance - lo.mDistance) * (hi.mTime - lo.mTime) + lo.mTime;
}

F32 CameraSpline::advanceTime(F32 t, S32 milliseconds)
{
   buildTimeMap();
   Knot knot;
   value(t, &knot);
   return getTime(getDistance(t) + F32(milliseconds) * 0.001f * knot.mSpeed);
}

F32 CameraSpline::advanceDist(F32 t, F32 distance)
{
   buildTimeMap();
   return getTime(getDistance(t) + distance);
}

void CameraSpline::buildTimeMap()
{
   if (!mIsMapDirty)
      return;
   // Cleared first: value() below asks for positions only and never comes back here.
   mIsMapDirty = false;
   mTimeMap.clear();
   mTimeMap.reserve(U32(3 * mSize));
   mTimeMap.push_back({ 0.0f, 0.0f });
   if (!mFront)
      return;

   Knot previous, lastAdded;
   value(0.0f, &previous, true);
   lastAdded.mPosition = previous.mPosition;
   F32 length = 0.0f;
   const F32 epsilon = Con::getFloatVariable("CameraSpline::epsilon", DefaultEpsilon);
   const F32 last = F32(mSize - 1);
   F32 t = 0.0f;
   F32 lastT = 0.0f;
   while (t < last)
   {
      t = getMin(t + MapStep, last);
      Knot current;
      value(t, &current, true);
      length += (current.mPosition - previous.mPosition).len();
      const F32 segment = (current.mPosition - lastAdded.mPosition).len();
      // The chord from the last stored sample against the whole length from the start.
      if (segment / length < epsilon || t == last || std::floor(t) != std::floor(lastT))
      {
         mTimeMap.push_back({ t, length });
         lastAdded.mPosition = current.mPosition;
      }
      previous.mPosition = current.mPosition;
      lastT = t;
   }
}
