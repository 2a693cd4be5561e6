// The server's and the client's tick steps: time in 32 ms ticks, and demo playback on the client.
#pragma once

#include "platform/types.h"

/// The tick clock of one side. The server runs behind the frame (its last tick is at or before its
/// time), the client ahead of it (its last tick is the next boundary at or after its time).
class ProcessList
{
public:
   enum
   {
      TickMs = 32,
   };

   /// Runs the server's ticks up to its time plus `elapsed`; true when at least one ran.
   bool advanceServerTime(U32 elapsed);
   /// Runs the client's ticks, playing back the server connection's demo, if any, tick by tick;
   /// true when at least one ran.
   bool advanceClientTime(U32 elapsed);

   U32 getLastTime() const { return mLastTime; }
   /// Milliseconds of advance until the server's next tick runs.
   U32 getServerTimeToTick() const { return TickMs - mLastTime % TickMs; }
   /// Milliseconds of advance until the client's next tick runs.
   U32 getClientTimeToTick() const { return mTickRemainder + 1; }
   U32 getLastTick() const { return mLastTick; }
   /// Milliseconds from the client's time to its next tick boundary.
   U32 getTickRemainder() const { return mTickRemainder; }

private:
   U32 mLastTime = 0;
   U32 mLastTick = 0;
   U32 mTickRemainder = 0;
};

extern ProcessList gServerProcessList;
extern ProcessList gClientProcessList;

/// The server's step of a time event; true when the server ticked.
bool gameServerProcess(U32 delta);
/// The client's step of a time event; true when the client ticked.
bool gameClientProcess(U32 delta);
/// Sim milliseconds until a time event runs a tick that has work: the server's while it has
/// connections (or attempts) to serve, the client's while it is connected to a server; `idle`
/// when neither has (their clocks catch up at the next time event).
U32 gameTimeToNextTick(U32 idle);
