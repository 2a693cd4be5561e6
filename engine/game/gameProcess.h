// The server's and the client's process lists: time in 32 ms ticks, the objects in process-after order, demo playback on the client.
#pragma once

#include "platform/types.h"

class GameBase;

/// The links of one member of a process list's ring. An object in no list links to itself.
class ProcessLink
{
public:
   ProcessLink() = default;
   ProcessLink(const ProcessLink&) = delete;
   ProcessLink& operator=(const ProcessLink&) = delete;

   /// Leaves the ring, linking to itself.
   void unlinkFromProcessList();
   /// Enters right before `member` (before a list's head: at its tail).
   void linkBefore(ProcessLink* member);
   void linkAfter(ProcessLink* member);
   /// Splices the whole ring of this link in front of `member`, this link first.
   void joinProcessLists(ProcessLink* member);
   bool isLinked() const { return mProcessNext != this; }

   ProcessLink* mProcessNext = this;
   ProcessLink* mProcessPrev = this;
};

/// The tick clock and the ring of one side's game objects. The server runs behind the frame (its
/// last tick is at or before its time), the client ahead of it (its last tick is the next boundary
/// at or after its time) and interpolates back between ticks.
class ProcessList
{
public:
   enum
   {
      TickMs = 32,
   };

   explicit ProcessList(bool isServer);

   /// Appends the object at the tail; it ticks from the next tick on.
   void addObject(GameBase* object);
   /// Re-orders the ring so that every object follows the object it was told to process after.
   void orderObjects();
   /// One tick of every object, with its moves for an object a client controls.
   void advanceObjects();
   /// Runs the server's ticks up to its time plus `elapsed`; true when at least one ran.
   bool advanceServerTime(U32 elapsed);
   /// Runs the client's ticks, playing back the server connection's demo tick by tick, then
   /// interpolates and advances every object; true when at least one tick ran.
   bool advanceClientTime(U32 elapsed);
   /// Whether the list has members.
   bool hasObjects() const { return mHead.isLinked(); }
   void markDirty() { mDirty = true; }
   bool isDirty() const { return mDirty; }

   U32 getLastTime() const { return mLastTime; }
   /// Milliseconds of advance until the server's next tick runs.
   U32 getServerTimeToTick() const { return TickMs - mLastTime % TickMs; }
   /// Milliseconds of advance until the client's next tick runs.
   U32 getClientTimeToTick() const { return mTickRemainder + 1; }
   U32 getLastTick() const { return mLastTick; }
   /// Milliseconds from the client's time to its next tick boundary.
   U32 getTickRemainder() const { return mTickRemainder; }
   U32 getOrderTag() const { return mOrderTag; }
   bool isServer() const { return mIsServer; }
   /// The first member (null when empty) and the member after one (null at the end).
   GameBase* first() const;
   GameBase* next(GameBase* object) const;

   /// The list's time moves on to the next tick boundary, counted as ticked, so that the ticks to
   /// come fall on the same advances whatever the time was before: a journal's recording and its
   /// replay start so.
   void moveToTickBoundary();
   /// Tests: the clocks and the order tag set as given.
   void setTimes(U32 lastTime, U32 lastTick, U32 orderTag);

private:
   ProcessLink mHead;      ///< the ring's sentinel, not an object
   U32 mOrderTag = 0;      ///< the tag of the latest ordering pass
   U32 mLastTick = 0;      ///< ms of the last tick boundary processed, a multiple of 32
   U32 mLastTime = 0;      ///< the list's current time, ms
   U32 mTickRemainder = 0; ///< client: ms from mLastTime to the next boundary
   bool mIsServer;
   bool mDirty = false; ///< a process-after link changed since the last ordering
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

/// Seams for what the client step calls that lives above the game framework; each does nothing
/// until its subsystem installs it.
struct GameProcessHooks
{
   /// The shape viewer's thread controls (editors).
   void (*showUpdateThreadControls)(U32 elapsed) = nullptr;
   /// The audio listener at the camera; null: alxListenerTransform.
   void (*setListenerTransform)(const void* cameraMatrix) = nullptr;
   /// The audio update and the ambient audio, every 125 ms or more; null: alxUpdate and the
   /// ambient audio manager's update.
   void (*updateAudio)() = nullptr;
};
void setGameProcessHooks(const GameProcessHooks& hooks);
const GameProcessHooks& getGameProcessHooks();
