// The process lists: ordering by process-after links, the tick of every object, the server's and the client's time.
#include "game/gameProcess.h"

#include <typeinfo>

#include "audio/audio.h"
#include "console/objects/simBase.h"
#include "core/iTickable.h"
#include "game/ambientAudioManager.h"
#include "game/collisionTest.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "math/matrixF.h"
#include "platform/platformAssert.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"
#include "sim/netInterface.h"

ProcessList gServerProcessList(true);
ProcessList gClientProcessList(false);

namespace
{
   GameProcessHooks gProcessHooks;
   U32 gLastAudioUpdate = 0;
}

void setGameProcessHooks(const GameProcessHooks& hooks)
{
   gProcessHooks = hooks;
}

const GameProcessHooks& getGameProcessHooks()
{
   return gProcessHooks;
}

//--- ring links --------------------------------------------------------------------------------------

void ProcessLink::unlinkFromProcessList()
{
   mProcessNext->mProcessPrev = mProcessPrev;
   mProcessPrev->mProcessNext = mProcessNext;
   mProcessNext = mProcessPrev = this;
}

void ProcessLink::linkBefore(ProcessLink* member)
{
   unlinkFromProcessList();
   mProcessNext = member;
   mProcessPrev = member->mProcessPrev;
   mProcessPrev->mProcessNext = this;
   member->mProcessPrev = this;
}

void ProcessLink::linkAfter(ProcessLink* member)
{
   unlinkFromProcessList();
   mProcessPrev = member;
   mProcessNext = member->mProcessNext;
   mProcessNext->mProcessPrev = this;
   member->mProcessNext = this;
}

void ProcessLink::joinProcessLists(ProcessLink* member)
{
   // This ring's last link is the one before this; the ring goes in between member's previous and member.
   ProcessLink* last = mProcessPrev;
   ProcessLink* before = member->mProcessPrev;
   before->mProcessNext = this;
   mProcessPrev = before;
   last->mProcessNext = member;
   member->mProcessPrev = last;
}

//--- the list ----------------------------------------------------------------------------------------

ProcessList::ProcessList(bool isServer) : mIsServer(isServer)
{
}

void ProcessList::setTimes(U32 lastTime, U32 lastTick, U32 orderTag)
{
   mLastTime = lastTime;
   mLastTick = lastTick;
   mOrderTag = orderTag;
   mTickRemainder = 0;
}

void ProcessList::moveToTickBoundary()
{
   // A client has ticked up to there already; a server lets the part of a tick before it go
   // unticked, so that a list on a boundary and one just past it tick alike from here on.
   mLastTime = (mLastTime + TickMs - 1) & ~U32(TickMs - 1);
   mLastTick = mLastTime;
   mTickRemainder = 0;
}

GameBase* ProcessList::first() const
{
   return mHead.mProcessNext == &mHead ? nullptr : static_cast<GameBase*>(mHead.mProcessNext);
}

GameBase* ProcessList::next(GameBase* object) const
{
   ProcessLink* link = static_cast<ProcessLink*>(object)->mProcessNext;
   return link == &mHead ? nullptr : static_cast<GameBase*>(link);
}

void ProcessList::addObject(GameBase* object)
{
   object->linkBefore(&mHead);
}

void ProcessList::orderObjects()
{
   if (++mOrderTag == 0)
      mOrderTag = 1;

   // The objects move to a temporary ring and come back one by one, each after its chain.
   ProcessLink list;
   list.linkBefore(mHead.mProcessNext);
   mHead.unlinkFromProcessList();

   while (list.mProcessNext != &list)
   {
      GameBase* object = static_cast<GameBase*>(list.mProcessNext);
      object->mProcessTag = mOrderTag;
      object->unlinkFromProcessList();
      if (!object->mAfterObject)
      {
         object->linkBefore(&mHead);
         continue;
      }
      // The chain's deepest object not yet placed in this pass goes first.
      GameBase* chain = object;
      GameBase* after;
      while ((after = chain->mAfterObject.get()) != nullptr && after->mProcessTag != mOrderTag)
      {
         after->mProcessTag = mOrderTag;
         after->unlinkFromProcessList();
         after->linkBefore(chain);
         chain = after;
      }
      chain->joinProcessLists(&mHead);
   }
   mDirty = false;
}

void ProcessList::advanceObjects()
{
   PROFILE_START("AdvanceObjects");
   // Objects made during the tick link at the tail of the head's ring and tick from the next one.
   ProcessLink list;
   list.linkBefore(mHead.mProcessNext);
   mHead.unlinkFromProcessList();

   while (list.mProcessNext != &list)
   {
      GameBase* object = static_cast<GameBase*>(list.mProcessNext);
      object->linkBefore(&mHead);

      // A script run by the tick may delete the object; it dies when its tick returns.
      object->hold();
      GameConnection* client = object->getControllingClient();
      if ((object->getTypeMask() & GameBaseObjectType) && client && client->getControlObject() == object)
      {
         Move* moves;
         U32 count;
         client->getMoveList(&moves, &count);
         U32 done = 0;
         while (done < count && !object->isDeleted() && object->getControllingClient() == client)
            object->processTick(&moves[done++]);
         client->clearMoves(done);
      }
      else if (object->isTickEnabled())
         object->processTick(nullptr);
      object->release();
   }
   PROFILE_END();
}

bool ProcessList::advanceServerTime(U32 elapsed)
{
   PROFILE_START("AdvanceServerTime");
   if (mDirty)
      orderObjects();
   const U32 target = (mLastTime + elapsed) & ~U32(TickMs - 1);
   const U32 ticks = (target - mLastTick) / TickMs;
   while (mLastTick != target)
   {
      advanceObjects();
      mLastTick += TickMs;
   }
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
      {
         // The clients are all of the one class on a server: an exact type is the same answer as
         // the cross-cast through the connection's two bases, without the walk every loop pass.
         GameConnection* conn = typeid(*member) == typeid(GameConnection) ? static_cast<GameConnection*>(member)
                                                                          : dynamic_cast<GameConnection*>(member);
         if (conn)
            conn->addMoveCredit(ticks);
      }
   mLastTime += elapsed;
   PROFILE_END();
   return ticks != 0;
}

bool ProcessList::advanceClientTime(U32 elapsed)
{
   PROFILE_START("AdvanceClientTime");
   if (mDirty)
      orderObjects();
   const U32 newTime = mLastTime + elapsed;
   const U32 target = (newTime + TickMs - 1) & ~U32(TickMs - 1);
   const U32 ticks = (target - mLastTick) / TickMs;

   GameConnection* conn = GameConnection::getConnectionToServer();
   if (conn && conn->isBacklogged())
   {
      mLastTick = target;
      mLastTime = newTime;
      PROFILE_END();
      return false;
   }
   GameBase* control = conn && conn->areMovesPending() ? conn->getControlObject() : nullptr;

   bool skipReset = mTickRemainder != 0 && ticks == 0 && !control;
   if (mTickRemainder != 0 && !skipReset)
      for (GameBase* object = first(); object; object = next(object))
         if (object->isTickEnabled())
            object->interpolateBetweenTicks(0.0f);

   if (ticks != 0)
   {
      while (mLastTick != target)
      {
         // A demo plays its recorded blocks up to the next move, one move per tick.
         if (conn && conn->isPlayingBack())
         {
            SimObjectPtr<GameConnection> watch = conn;
            do
            {
               if (!conn->processNextBlock() || !watch)
               {
                  PROFILE_END();
                  return true;
               }
            } while (!conn->lastBlockWasMove());
         }
         if (conn)
            conn->collectMove(mLastTick);
         advanceObjects();
         mLastTick += TickMs;
      }
   }
   else if (control)
   {
      Move* moves;
      U32 count;
      conn->getMoveList(&moves, &count);
      for (U32 i = 0; i < count; i++)
         control->processTick(&moves[i]);
      conn->clearMoves(count);
   }

   mTickRemainder = (TickMs - newTime % TickMs) % TickMs;
   const F32 delta = F32(mTickRemainder) / F32(TickMs);
   for (GameBase* object = first(); object; object = next(object))
      if (object->isTickEnabled())
         object->interpolateBetweenTicks(delta);
   const F32 seconds = F32(elapsed) * 0.001f;
   for (GameBase* object = first(); object; object = next(object))
      object->advanceTime(seconds);

   mLastTime = newTime;
   PROFILE_END();
   return ticks != 0;
}

//--- the time event's steps --------------------------------------------------------------------------

bool gameServerProcess(U32 delta)
{
   return gServerProcessList.advanceServerTime(delta);
}

bool gameClientProcess(U32 delta)
{
   if (gProcessHooks.showUpdateThreadControls)
      gProcessHooks.showUpdateThreadControls(delta);
   ITickable::advanceTime(delta);
   const bool ticked = gClientProcessList.advanceClientTime(delta);

   GameConnection* conn = GameConnection::getConnectionToServer();
   MatrixF camera;
   if (conn && conn->getControlCameraTransform(0.0f, &camera))
   {
      if (gProcessHooks.setListenerTransform)
         gProcessHooks.setListenerTransform(&camera);
      else
         alxListenerTransform(camera);
      if (gCollisionTest)
         gCollisionTest->collide(camera);
   }
   if (conn)
      conn->updateLagIcon();

   const U32 now = Platform::getRealMilliseconds();
   if (now - gLastAudioUpdate > 124)
   {
      if (gProcessHooks.updateAudio)
         gProcessHooks.updateAudio();
      else
      {
         alxUpdate();
         gAmbientAudioManager.update();
      }
      gLastAudioUpdate = now;
   }
   return ticked;
}

U32 gameTimeToNextTick(U32 idle)
{
   U32 wait = idle;
   if (NetConnection::getConnectionList() || (GNet && GNet->getPendingCount()) || gServerProcessList.hasObjects())
      wait = getMin(wait, gServerProcessList.getServerTimeToTick());
   if (GameConnection::getConnectionToServer())
      wait = getMin(wait, gClientProcessList.getClientTimeToTick());
   return wait;
}
