// The bots' move computation: aim, walk, arrival and the stuck test.
#include "ai/aiBot.h"

#include <cmath>

#include "math/mathScalar.h"

namespace
{
   constexpr F32 TwoPi = 2.0f * M_PI_F;
   constexpr F32 Tiny = 0.000001f;

   F32 sideOf(F32 d)
   {
      return d >= 0.0f ? 1.0f : -1.0f;
   }
}

void AIBot::setMoveDestination(const Point3F& goal, bool slowdown)
{
   moveDestination = goal;
   moveState = Moving;
   moveSlowdown = slowdown;
   // Else a bot that stood still before would be stuck on its first tick and never set off.
   lastLocationSet = false;
}

void AIBot::setMoveSpeed(F32 speed)
{
   moveSpeed = speed < 0.0f ? 0.0f : (speed > 1.0f ? 1.0f : speed);
   // "nan" passes the clamp and would reach the move and the player's velocity.
   if (std::isnan(moveSpeed))
      moveSpeed = 0.0f;
}

void AIBot::setMoveTolerance(F32 tolerance)
{
   moveTolerance = tolerance > MinMoveTolerance ? tolerance : MinMoveTolerance;
}

void AIBot::setAimLocation(const Point3F& location)
{
   aimLocationSet = true;
   aimLocation = location;
   aimOffset.set(0.0f, 0.0f, 0.0f);
}

void AIBot::clearAim()
{
   aimLocationSet = false;
   aimOffset.set(0.0f, 0.0f, 0.0f);
}

AIBot::Outcome AIBot::computeMove(const Point3F& location, F32 yaw, F32 headPitch, const Point3F* aimTarget, Move* move)
{
   *move = Move();
   Outcome outcome;

   // Aim: face the aim point (or the destination), pitch the head at a set aim, else level it.
   if (!aimTarget && !aimLocationSet && moveState != Moving)
      move->pitch = -headPitch;
   else
   {
      if (aimTarget)
         aimLocation = *aimTarget;
      else if (!aimLocationSet)
         aimLocation = moveDestination;
      const F32 dx = aimLocation.x - location.x, dy = aimLocation.y - location.y;
      if (std::fabs(dx) >= Tiny || std::fabs(dy) >= Tiny)
      {
         while (yaw > TwoPi)
            yaw -= TwoPi;
         while (yaw < -TwoPi)
            yaw += TwoPi;
         F32 turn = std::atan2(dx, dy) - yaw;
         if (turn < 0.0f)
            turn += TwoPi;
         else if (turn >= TwoPi)
            turn -= TwoPi;
         if (turn > M_PI_F)
            turn -= TwoPi;
         else if (turn < -M_PI_F)
            turn += TwoPi;
         move->yaw = turn;

         if (!aimTarget && !aimLocationSet)
            move->pitch = -headPitch;
         else
         {
            const F32 v = aimLocation.z - location.z;
            const F32 h = std::sqrt(dx * dx + dy * dy);
            const F32 pitch = std::atan2(h, v) - M_PI_F / 2.0f;
            if (std::fabs(pitch) > 0.01f)
               move->pitch = pitch - headPitch;
         }
      }
   }

   // Walk: a direction in world space whose larger axis is 1, turned into the frame the bot will
   // face once this move's turn is made.
   if (moveState == Moving)
   {
      const F32 dx = moveDestination.x - location.x, dy = moveDestination.y - location.y;
      if (std::fabs(dx) < moveTolerance && std::fabs(dy) < moveTolerance)
      {
         moveState = Stopped;
         outcome.reached = true;
      }
      else
      {
         F32 wx, wy;
         if (std::fabs(dx) < Tiny)
         {
            wx = 0.0f;
            wy = sideOf(dy);
         }
         else if (std::fabs(dy) < Tiny)
         {
            wx = sideOf(dx);
            wy = 0.0f;
         }
         else if (std::fabs(dx) > std::fabs(dy))
         {
            wx = sideOf(dx);
            wy = sideOf(dy) * std::fabs(dy / dx);
         }
         else
         {
            wy = sideOf(dy);
            wx = sideOf(dx) * std::fabs(dx / dy);
         }
         // The bot's right is (cos a, -sin a) and its forward (sin a, cos a) for a yaw a.
         const F32 a = yaw + move->yaw;
         const F32 c = std::cos(a), s = std::sin(a);
         move->x = wx * c - wy * s;
         move->y = wx * s + wy * c;

         F32 speed = moveSpeed;
         const F32 distance = std::sqrt(dx * dx + dy * dy);
         if (moveSlowdown && distance < SlowdownDistance)
            speed = moveSpeed * distance / SlowdownDistance;
         move->x *= speed;
         move->y *= speed;

         if (lastLocationSet && location.x == lastLocation.x && location.y == lastLocation.y &&
             location.z == lastLocation.z)
            outcome.stuck = true;
      }
   }
   lastLocation = location;
   lastLocationSet = true;
   return outcome;
}
