// A car the server drives: steers toward a destination, slows near it, and tells its datablock's
// script when it arrives or stands stuck.
#pragma once

#include "vehicles/wheeledVehicle.h"

class AIWheeledVehicle : public WheeledVehicle
{
   typedef WheeledVehicle Parent;

public:
   enum MoveState
   {
      ModeStop,
      ModeMove,
   };
   enum SteerState
   {
      SteerNone,
      SteerLeft,
      SteerRight,
      SteerRecentre,
   };
   /// Within this distance of the goal the speed falls with the distance.
   static constexpr F32 SlowdownDistance = 5.0f;

   AIWheeledVehicle();
   DECLARE_CONOBJECT(AIWheeledVehicle);

   bool getAIMove(Move* move) override;

   void stop() { mMoveState = ModeStop; }
   void setMoveSpeed(F32 speed);
   void setMoveTolerance(F32 tolerance);
   void setMoveDestination(const Point3F& goal, bool slowdown);
   const Point3F& getMoveDestination() const { return mMoveDestination; }
   S32 getMoveState() const { return mMoveState; }
   F32 getMoveSpeed() const { return mMoveSpeed; }
   F32 getMoveTolerance() const { return mMoveTolerance; }
   bool getMoveSlowdown() const { return mMoveSlowdown; }
   S32 getSteerState() const { return mSteerState; }

   /// The steering change toward the destination this tick (radians), and the steer state it chose.
   F32 getSteeringAngle();

private:
   void callback(const char* name);

   S32 mMoveState = ModeStop;
   F32 mMoveSpeed = 1.0f;
   F32 mMoveTolerance = 0.25f;
   Point3F mMoveDestination = Point3F(0.0f);
   /// Where the last AI move found the car; the same place again means it is stuck.
   Point3F mLastLocation = Point3F(0.0f);
   bool mLastLocationSet = false;
   bool mMoveSlowdown = true;
   S32 mSteerState = SteerNone;
   F32 mLastSteer = 0.0f;
};
