// The camera spline: a path through knots of position, rotation and speed, walked by distance or time.
#pragma once

#include "core/tVector.h"
#include "math/point.h"
#include "math/quaternionF.h"

/// A path through a circular list of knots (circular for bookkeeping only: interpolation never
/// wraps from the last knot to the front). The parameter t runs from 0 at the front to size - 1 at
/// the last knot; its integer part picks a knot, its fraction the place towards the next one.
/// Callers keep t >= 0.
class CameraSpline
{
public:
   struct Knot
   {
      enum Type
      {
         Normal = 0,
         PositionOnly = 1, ///< its rotation is ignored: rotation is interpolated across it
         Kink = 2,         ///< the curve does not reach past it for its tangent
         NumTypes = 3,
      };
      enum Path
      {
         Linear = 0, ///< a straight segment to the next knot
         Spline = 1, ///< a Catmull-Rom segment to the next knot
         NumPaths = 2,
      };

      Knot() = default;
      Knot(const Point3F& position, const QuaternionF& rotation, F32 speed, Type type = Normal, Path path = Spline)
         : mPosition(position), mRotation(rotation), mSpeed(speed), mType(type), mPath(path)
      {
      }
      /// A copy is never linked into a list.
      Knot(const Knot& other)
         : mPosition(other.mPosition), mRotation(other.mRotation), mSpeed(other.mSpeed), mType(other.mType),
           mPath(other.mPath)
      {
      }
      Knot& operator=(const Knot&) = delete;

      Point3F mPosition = Point3F(0.0f, 0.0f, 0.0f);
      QuaternionF mRotation = QuaternionF(0.0f, 0.0f, 0.0f, 1.0f);
      F32 mSpeed = 0.0f; ///< world units per second along the path
      Type mType = Normal;
      Path mPath = Spline; ///< the segment to the next knot
      Knot* mPrev = nullptr;
      Knot* mNext = nullptr;
   };

   /// One sample of the path: a parameter and the path length from t = 0 up to it.
   struct TimeMapEntry
   {
      F32 mTime;
      F32 mDistance;
   };

   CameraSpline() = default;
   ~CameraSpline();
   CameraSpline(const CameraSpline&) = delete;
   CameraSpline& operator=(const CameraSpline&) = delete;

   bool isEmpty() const { return mFront == nullptr; }
   S32 size() const { return mSize; }
   Knot* front() const { return mFront; }
   Knot* back() const { return mFront ? mFront->mPrev : nullptr; }

   /// Takes ownership of the knot and links it at the end; the new size.
   S32 pushBack(Knot* knot);
   /// Links the knot at the front.
   S32 pushFront(Knot* knot);
   /// The knot `index` steps from the front (indices wrap); null when empty.
   Knot* getKnot(S32 index) const;
   /// Unlinks the knot and hands it back to the caller.
   Knot* removeKnot(Knot* knot);
   void removeAll();

   /// The knot at t into `result`: its position, and unless positionOnly its rotation and speed.
   /// Needs at least one knot.
   void value(F32 t, Knot* result, bool positionOnly = false);
   /// The path length up to t, and the t at a length, from the time map as it stands.
   F32 getDistance(F32 t) const;
   F32 getTime(F32 distance) const;
   /// t moved on by `milliseconds` at the knots' speed (backwards when negative); may pass the ends.
   F32 advanceTime(F32 t, S32 milliseconds);
   /// t moved on by a distance along the path; may pass the ends.
   F32 advanceDist(F32 t, F32 distance);

   const Vector<TimeMapEntry>& getTimeMap() const { return mTimeMap; }
   void buildTimeMap();

private:
   void markDirty() { mIsMapDirty = true; }

   Knot* mFront = nullptr;
   S32 mSize = 0;
   bool mIsMapDirty = true;
   Vector<TimeMapEntry> mTimeMap;
};
