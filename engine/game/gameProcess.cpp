// The tick steps of the server and the client.
#include "game/gameProcess.h"

#include "game/gameConnection.h"
#include "sim/netInterface.h"

ProcessList gServerProcessList;
ProcessList gClientProcessList;

bool ProcessList::advanceServerTime(U32 elapsed)
{
   const U32 target = (mLastTime + elapsed) & ~U32(TickMs - 1);
   const bool ticked = mLastTick != target;
   mLastTick = target;
   mLastTime += elapsed;
   return ticked;
}

bool ProcessList::advanceClientTime(U32 elapsed)
{
   const U32 newTime = mLastTime + elapsed;
   const U32 target = (newTime + TickMs - 1) & ~U32(TickMs - 1);
   const U32 ticks = (target - mLastTick) / TickMs;

   for (U32 i = 0; i < ticks; i++)
   {
      // A demo plays its recorded blocks up to the next move, one move per tick.
      GameConnection* conn = GameConnection::getConnectionToServer();
      if (conn && conn->isPlayingBack())
         do
         {
            if (!conn->processNextBlock())
               return true;
         } while (!conn->lastBlockWasMove());
      mLastTick += TickMs;
   }
   mTickRemainder = (TickMs - newTime % TickMs) % TickMs;
   mLastTime = newTime;
   return ticks != 0;
}

bool gameServerProcess(U32 delta)
{
   return gServerProcessList.advanceServerTime(delta);
}

bool gameClientProcess(U32 delta)
{
   const bool ticked = gClientProcessList.advanceClientTime(delta);
   if (GameConnection* conn = GameConnection::getConnectionToServer())
      conn->updateLagIcon();
   return ticked;
}

U32 gameTimeToNextTick(U32 idle)
{
   U32 wait = idle;
   if (NetConnection::getConnectionList() || (GNet && GNet->getPendingCount()))
      wait = getMin(wait, gServerProcessList.getServerTimeToTick());
   if (GameConnection::getConnectionToServer())
      wait = getMin(wait, gClientProcessList.getClientTimeToTick());
   return wait;
}
