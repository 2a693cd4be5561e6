// The goals of a self-driving player and the move that brings it towards them: shared by AIPlayer and AIGuard.
#pragma once

#include "game/moveManager.h"
#include "math/point.h"

/// Where a bot walks and what it faces. Each tick turns the goals and the bot's pose into one move:
/// the whole turn towards the aim point, the head pitched at an aimed target, and a walk towards the
/// destination that eases off in the last SlowdownDistance units.
class AIBot
{
public:
   enum MoveState
   {
      Stopped = 0,
      Moving = 1,
   };
   static constexpr F32 SlowdownDistance = 5.0f;
   static constexpr F32 MinMoveTolerance = 0.1f;

   /// What the move computation reports besides the move.
   struct Outcome
   {
      bool reached = false; ///< arrived within the tolerance; the bot stopped
      bool stuck = false;   ///< did not move since the last tick while walking; the caller calls back, then stops
   };

   /// The move for a bot whose eye is at `location`, with body yaw `yaw` and head pitch `headPitch`.
   /// `aimTarget` is the aimed object's point (null without an aim object).
   Outcome computeMove(const Point3F& location, F32 yaw, F32 headPitch, const Point3F* aimTarget, Move* move);

   void stop() { moveState = Stopped; }
   /// Walks to `goal`; the stuck test starts afresh.
   void setMoveDestination(const Point3F& goal, bool slowdown);
   /// Clamped to [0, 1].
   void setMoveSpeed(F32 speed);
   /// At least MinMoveTolerance.
   void setMoveTolerance(F32 tolerance);
   void setAimLocation(const Point3F& location);
   /// Forgets the aim location and the offset; the aim object is the caller's to clear.
   void clearAim();

   MoveState moveState = Stopped;
   F32 moveSpeed = 1.0f;      ///< fraction of full speed, 0 to 1
   F32 moveTolerance = 0.25f; ///< arrival distance on each horizontal axis
   Point3F moveDestination = Point3F(0.0f, 0.0f, 0.0f);
   Point3F lastLocation = Point3F(0.0f, 0.0f, 0.0f); ///< the eye at the last tick, for the stuck test
   bool lastLocationSet = false;                     ///< false until the first tick of a walk has stored lastLocation
   bool moveSlowdown = true;                         ///< ease off near the destination
   bool aimLocationSet = false;                      ///< aimLocation is a location set by script
   Point3F aimLocation = Point3F(0.0f, 0.0f, 0.0f);
   Point3F aimOffset = Point3F(0.0f, 0.0f, 0.0f); ///< added to the aim object's position
   bool targetInLOS = false;                      ///< the aim object was visible at the last test
};
