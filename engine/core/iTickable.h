// Objects that receive fixed 32 ms ticks outside the game's process lists (GUI controls among them).
#pragma once

#include "core/tVector.h"

class ITickable
{
public:
   static constexpr U32 TickMs = 32;
   static constexpr F32 TickSec = 0.032f;

   /// The fraction of a tick (0 to 1) still to come before the next one.
   virtual void interpolateTick(F32 delta) = 0;
   virtual void processTick() = 0;
   /// Every frame, whether or not this object processes ticks.
   virtual void advanceTime(F32 timeDelta) = 0;

   /// Joins the list of live tickables; the derived class decides whether it processes ticks.
   ITickable();
   virtual ~ITickable();

   ITickable(const ITickable&) = delete;
   ITickable& operator=(const ITickable&) = delete;

   virtual bool isProcessingTicks() const { return mProcessTick; }
   virtual void setProcessTicks(bool tick = true) { mProcessTick = tick; }

   /// Advances every tickable, in order of construction, by `elapsedMs`; true when a tick ran.
   static bool advanceTime(U32 elapsedMs);
   /// Milliseconds the tickables have been advanced in all.
   static U32 getCurrentTime();
   /// The clock moves on to the tick boundary it has already ticked up to, so that the ticks to
   /// come fall on the same advances whatever the time was before (a journal starts so).
   static void moveToTickBoundary();

private:
   static Vector<ITickable*>& getProcessList();

   bool mProcessTick = false;
};
