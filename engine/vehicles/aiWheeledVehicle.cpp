// The AI car: the steering angle by the law of cosines, the move toward the goal, and the script
// operations and callbacks.
#include "vehicles/aiWheeledVehicle.h"

#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"

IMPLEMENT_CO_NETOBJECT_V1(AIWheeledVehicle);

namespace
{
   /// The horizontal distance.
   F32 flatDistance(const Point3F& a, const Point3F& b)
   {
      const F32 dx = a.x - b.x, dy = a.y - b.y;
      return std::sqrt(dx * dx + dy * dy);
   }

   /// Steering is left alone within this angle of the goal (degrees).
   constexpr F32 SteerDeadZoneDegrees = 5.0f;
   constexpr F32 MinMoveTolerance = 0.1f;
}

AIWheeledVehicle::AIWheeledVehicle() = default;

void AIWheeledVehicle::setMoveSpeed(F32 speed)
{
   // "nan" passes the clamp and would reach the move and the car's forces.
   mMoveSpeed = std::isnan(speed) ? 0.0f : Math::clamp(speed, 0.0f, 1.0f);
}

void AIWheeledVehicle::setMoveTolerance(F32 tolerance)
{
   mMoveTolerance = tolerance > MinMoveTolerance ? tolerance : MinMoveTolerance;
}

void AIWheeledVehicle::setMoveDestination(const Point3F& goal, bool slowdown)
{
   mMoveDestination = goal;
   mMoveSlowdown = slowdown;
   mMoveState = ModeMove;
   // A new trip starts without a stuck test against where the last one ended.
   mLastLocationSet = false;
}

void AIWheeledVehicle::callback(const char* name)
{
   if (mDataBlock)
      Con::executef(mDataBlock, name, Con::getIntArg(S32(getId())));
}

F32 AIWheeledVehicle::getSteeringAngle()
{
   const Point3F c = getWorldBox().getCenter();
   const Euler3F angles = getTransform().toEuler();
   const MatrixF turned(angles);
   const Box3F& box = mObjBox;
   Point3F front;
   turned.mulV(Point3F(box.getCenter().x, box.max.y, box.getCenter().z), &front);
   front += c;

   const F32 a = flatDistance(front, c);
   const F32 b = flatDistance(mMoveDestination, c);
   const F32 e = flatDistance(front, mMoveDestination);
   // A goal or a front at the centre has no angle (a division by zero), which, like any angle
   // without a cosine, counts as within the dead zone.
   const F32 angle = a > 0.0f && b > 0.0f ? std::acos((b * b + a * a - e * e) / (2.0f * a * b)) : NAN;

   if (Math::radToDeg(angle) >= SteerDeadZoneDegrees)
   {
      const Point3F right = MatrixF(Euler3F(-angles.x, -angles.y, -angles.z)).getRow(0);
      mSteerState = mDot(right, front - mMoveDestination) >= 0.0f ? SteerLeft : SteerRight;
   }
   else
      mSteerState = mLastSteer == 0.0f ? SteerNone : SteerRecentre;

   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   const F32 s = mSteering.x;
   // A limit of no number bounds nothing, as in the steering's clamp; min would steer by NaN.
   const F32 turn = std::isnan(max) ? angle : getMin(angle, max);
   switch (mSteerState)
   {
      case SteerLeft:
         mLastSteer = -turn - s;
         return mLastSteer;
      case SteerRight:
         mLastSteer = turn - s;
         return mLastSteer;
      case SteerRecentre:
         mLastSteer = 0.0f;
         return -s;
      default:
         return 0.0f;
   }
}

bool AIWheeledVehicle::getAIMove(Move* movePtr)
{
   Move& move = *movePtr;
   move = NullMove;
   if (mDisableMove)
   {
      mRigid.setAtRest();
      return true;
   }

   const Point3F location = getPosition();
   // Recorded before any callback, so that a new destination set by one starts afresh.
   const bool standing = mLastLocationSet && location == mLastLocation;
   mLastLocation = location;
   mLastLocationSet = true;
   if (mMoveState == ModeMove)
   {
      move.yaw = getSteeringAngle();
      const F32 dx = mMoveDestination.x - location.x;
      const F32 dy = mMoveDestination.y - location.y;
      if (std::fabs(dx) < mMoveTolerance && std::fabs(dy) < mMoveTolerance)
      {
         mMoveState = ModeStop;
         callback("onReachDestination");
      }
      else
      {
         F32 x, y;
         if (std::fabs(dx) < 0.000001f)
         {
            x = 0.0f;
            y = location.y > mMoveDestination.y ? -1.0f : 1.0f;
         }
         else if (std::fabs(dy) < 0.000001f)
         {
            x = location.x > mMoveDestination.x ? -1.0f : 1.0f;
            y = 0.0f;
         }
         else if (std::fabs(dx) > std::fabs(dy))
         {
            y = std::fabs(dy / dx);
            x = location.x > mMoveDestination.x ? -1.0f : 1.0f;
         }
         else
         {
            x = std::fabs(dx / dy);
            if (location.x > mMoveDestination.x)
               x = -x;
            y = 1.0f;
         }
         const F32 h = getTransform()(2, 1);
         const MatrixF turn(Euler3F(0.0f, 0.0f, -(h + move.yaw)));
         const Point3F d(x, y, 0.0f);
         const F32 localX = mDot(turn.getRow(0), d);
         const F32 localY = mDot(turn.getRow(1), d);

         F32 k = mMoveSpeed;
         const F32 dist = std::sqrt(dx * dx + dy * dy);
         if (mMoveSlowdown && dist < SlowdownDistance)
            k *= dist * (1.0f / SlowdownDistance);
         move.x = localX * k;
         move.y = localY * k;

         if (standing)
         {
            callback("onMoveStuck");
            mMoveState = ModeStop;
         }
      }
   }
   for (U32 i = 0; i < 6; i++)
      move.trigger[i] = getImageTriggerState(i);
   return true;
}

ConsoleMethod(AIWheeledVehicle, stop, void, 2, 2, "()Stop moving.")
{
   object->stop();
}

ConsoleMethod(AIWheeledVehicle, setMoveSpeed, void, 3, 3, "( float speed )Sets the move speed for an AI object.")
{
   object->setMoveSpeed(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(AIWheeledVehicle, setMoveTolerance, void, 3, 3, "(float speed)Sets the movetolerance")
{
   object->setMoveTolerance(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(AIWheeledVehicle, setMoveDestination, void, 3, 4,
              "(Point3F goal, bool slowDown=true)Tells the AI to move to the location provided.")
{
   Point3F goal(0.0f, 0.0f, 0.0f);
   // Missing numbers read 0.
   std::sscanf(argv[2], "%f %f %f", &goal.x, &goal.y, &goal.z);
   // A NaN on x or y, or infinities on both, make the move's direction |dx / dy| a NaN.
   if (std::isnan(goal.x) || std::isnan(goal.y) || (std::isinf(goal.x) && std::isinf(goal.y)))
      return;
   object->setMoveDestination(goal, argc > 3 ? Str::toBool(argv[3]) : true);
}

ConsoleMethod(AIWheeledVehicle, getMoveDestination, const char*, 2, 2, "()Returns the point the AI is set to move to.")
{
   const Point3F& goal = object->getMoveDestination();
   char* buffer = Con::getReturnBuffer(256);
   Str::format(buffer, 256, "%f %f %f", goal.x, goal.y, goal.z);
   return buffer;
}
