// The event records' layouts, the double queue and its dispatch, posting from other threads, and the seams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gameInterface.h"
#include "platform/platformProcess.h"
#include "platform/platformTimer.h"

namespace
{
   // Gives the distance in bytes from the start of an event to one of its fields, measured on a
   // live object. The field has to be a member of that same object, or the result means nothing.
   template <class Event, class Field> size_t offsetIn(const Event& event, const Field& field)
   {
      return size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&event));
   }

   /// Records every dispatched event as "type:detail" and can post from inside a handler.
   class RecordingGame : public GameInterface
   {
   public:
      std::vector<std::string> seen;
      // While this is set, a time event posts a follow-up from inside its handler, and so does
      // that follow-up once it is dispatched. A test clears the flag to end the chain.
      bool postFromHandler = false;

      void processInputEvent(InputEvent* e) override { seen.push_back("input:" + std::to_string(e->objInst)); }
      void processMouseMoveEvent(MouseMoveEvent* e) override
      {
         seen.push_back("move:" + std::to_string(e->xPos) + "," + std::to_string(e->yPos));
      }
      void processPacketEvent(PacketEvent* e) override { seen.push_back("packet:" + std::to_string(e->getDataSize())); }
      void processTimeEvent(TimeEvent* e) override
      {
         seen.push_back("time:" + std::to_string(e->elapsedTime));
         if (postFromHandler)
         {
            TimeEvent next;
            // One more than the event being handled, so the follow-up can be told apart in the
            // record: 10 leads to 11.
            next.elapsedTime = e->elapsedTime + 1;
            postEvent(next);
         }
      }
      void processQuitEvent() override
      {
         seen.push_back("quit");
         // Stops the game from inside the dispatch, which is what makes the events queued behind
         // the quit event get dropped.
         setRunning(false);
      }
      void processConsoleEvent(ConsoleEvent* e) override { seen.push_back(std::string("console:") + e->data); }
      void processTcpReceiveEvent(TcpReceiveEvent* e) override { seen.push_back("tcprecv:" + std::to_string(e->tag)); }
      void processTcpAcceptEvent(TcpAcceptEvent* e) override { seen.push_back("tcpaccept:" + std::to_string(e->connectionTag)); }
      void processTcpNotifyEvent(TcpNotifyEvent* e) override { seen.push_back("tcpnotify:" + std::to_string(e->state)); }
   };

   TimeEvent makeTimeEvent(U32 ms)
   {
      TimeEvent e;
      e.elapsedTime = ms;
      return e;
   }
}

// The offsets are written as numbers so that a reordered, added or resized field fails here. A
// default-constructed event must already carry its type and size, since posting relies on the
// size.
TEST(EventLayout, FieldsSitAtTheirOffsets)
{
   InputEvent input;
   EXPECT_EQ(input.type, InputEventType);
   // The last field is one byte at offset 21, so the fields end at 22 and padding to a multiple of
   // 4 gives 24.
   EXPECT_EQ(input.size, 24);
   EXPECT_EQ(offsetIn(input, input.deviceInst), 4u);
   EXPECT_EQ(offsetIn(input, input.fValue), 8u);
   EXPECT_EQ(offsetIn(input, input.deviceType), 12u);
   EXPECT_EQ(offsetIn(input, input.objType), 14u);
   EXPECT_EQ(offsetIn(input, input.ascii), 16u);
   EXPECT_EQ(offsetIn(input, input.objInst), 18u);
   EXPECT_EQ(offsetIn(input, input.action), 20u);
   EXPECT_EQ(offsetIn(input, input.modifier), 21u);

   MouseMoveEvent move;
   EXPECT_EQ(move.size, 16);
   EXPECT_EQ(offsetIn(move, move.xPos), 4u);
   EXPECT_EQ(offsetIn(move, move.yPos), 8u);
   EXPECT_EQ(offsetIn(move, move.modifier), 12u);

   PacketEvent packet;
   EXPECT_EQ(offsetIn(packet, packet.sourceAddress), 4u);
   EXPECT_EQ(offsetIn(packet, packet.data), 20u);
   EXPECT_EQ(offsetIn(packet.sourceAddress, packet.sourceAddress.netNum), 4u);
   EXPECT_EQ(offsetIn(packet.sourceAddress, packet.sourceAddress.nodeNum), 8u);
   EXPECT_EQ(offsetIn(packet.sourceAddress, packet.sourceAddress.port), 14u);
   // The size of an empty packet is its header alone: the address starts at 4 and takes 16 bytes,
   // its port being the last two at 14, so the data begins at 20.
   EXPECT_EQ(packet.size, 20);

   TimeEvent time;
   EXPECT_EQ(time.size, 8);
   EXPECT_EQ(offsetIn(time, time.elapsedTime), 4u);
   // An event without fields of its own is just the 4 bytes in front of the first field of the
   // others.
   EXPECT_EQ(QuitEvent().size, 4);

   ConsoleEvent console;
   EXPECT_EQ(offsetIn(console, console.data), 4u);
   EXPECT_EQ(console.size, 5); // the empty text and its terminator

   TcpReceiveEvent receive;
   EXPECT_EQ(offsetIn(receive, receive.tag), 4u);
   EXPECT_EQ(offsetIn(receive, receive.data), 8u);
   TcpAcceptEvent accept;
   // The address at offset 12 takes 16 bytes, which makes 28.
   EXPECT_EQ(accept.size, 28);
   EXPECT_EQ(offsetIn(accept, accept.portTag), 4u);
   EXPECT_EQ(offsetIn(accept, accept.connectionTag), 8u);
   EXPECT_EQ(offsetIn(accept, accept.address), 12u);
   TcpNotifyEvent notify;
   EXPECT_EQ(notify.size, 12);
   EXPECT_EQ(offsetIn(notify, notify.state), 4u);
   EXPECT_EQ(offsetIn(notify, notify.tag), 8u);

   EXPECT_EQ(MaxPlatformEventSize, 1520u);
}

// Checks both ends of runs of constants, such as KEY_0 to KEY_9 as 23 to 32 and KEY_A to KEY_Z as
// 33 to 58. A constant inserted in the middle moves the later ones and fails here.
TEST(EventLayout, NumberingOfKeysModifiersAndTypes)
{
   struct Case
   {
      U32 actual;
      U32 expected;
   } cases[] = {
      { KEY_BACKSPACE, 1 }, { KEY_ESCAPE, 9 }, { KEY_HELP, 22 }, { KEY_0, 23 }, { KEY_9, 32 },
      { KEY_A, 33 }, { KEY_Z, 58 }, { KEY_TILDE, 59 }, { KEY_SLASH, 69 }, { KEY_NUMPAD0, 70 },
      { KEY_NUMPAD9, 79 }, { KEY_MULTIPLY, 80 }, { KEY_DIVIDE, 85 }, { KEY_NUMPADENTER, 86 },
      { KEY_F1, 87 }, { KEY_F12, 98 }, { KEY_F24, 110 }, { KEY_NUMLOCK, 111 }, { KEY_RSHIFT, 118 },
      { KEY_MENU, 121 }, { KEY_OEM_102, 128 }, { KEY_BUTTON0, 256 }, { KEY_BUTTON2, 258 },
      { KEY_POV_UP, 518 }, { KEY_POV_RIGHT, 521 }, { KEY_POV2_UP, 532 }, { KEY_POV2_RIGHT, 535 },
      { InputObjXAxis, 523 }, { InputObjZAxis, 525 }, { InputObjSlider, 529 },
      { ModLeftShift, 1 }, { ModRightShift, 2 }, { ModLeftCtrl, 4 }, { ModRightCtrl, 8 },
      { ModLeftAlt, 16 }, { ModRightAlt, 32 }, { TcpNotifyEventType, 8 },
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.actual, c.expected);
}

TEST(GameInterface, DispatchesEachPassInPostingOrderAndLaterPostsNextPass)
{
   RecordingGame game;
   // Constructing a game is enough to make it the one the global Game points to.
   EXPECT_EQ(Game, &game);

   ConsoleEvent console;
   std::strcpy(console.data, "echo(1);");
   // The default size covers an empty text, so it has to be raised by hand for the text to be
   // copied whole: the header, 8 characters and the terminator.
   console.size = U16(ConsoleEvent::HeaderSize + std::strlen(console.data) + 1);
   MouseMoveEvent move;
   // A negative position and one above 65535 show that the coordinates are signed and wider than
   // 16 bits.
   move.xPos = -3;
   move.yPos = 70000;
   TcpNotifyEvent notify;
   notify.state = TcpNotifyEvent::Disconnected;

   game.postFromHandler = true;
   game.postEvent(makeTimeEvent(10));
   game.postEvent(console);
   game.postEvent(move);
   game.postEvent(notify);

   // Returns 4 although the time handler posts a fifth event during this pass. That one goes to
   // the queue for the next pass, so a handler that keeps posting can't hold a pass open.
   EXPECT_EQ(game.processEvents(), 4u);
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "time:10", "console:echo(1);", "move:-3,70000", "tcpnotify:4" }));

   // The handler's own post waits for the next pass.
   game.postFromHandler = false;
   game.seen.clear();
   EXPECT_EQ(game.processEvents(), 1u);
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "time:11" }));
   // The flag was off while "time:11" was handled, so nothing new was posted.
   EXPECT_EQ(game.processEvents(), 0u);
}

TEST(GameInterface, CopiesOnlyTheEventsSize)
{
   RecordingGame game;
   PacketEvent packet;
   packet.data[0] = 0xAB;
   // Header plus one byte: a single byte of the packet's data belongs to the event, and
   // getDataSize gives 1 on the other side.
   packet.size = PacketEvent::HeaderSize + 1;
   game.postEvent(packet);
   packet.data[0] = 0; // the queue holds its own copy
   game.processEvents();
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "packet:1" }));
}

TEST(GameInterface, DropsEventsWhileNotRunning)
{
   RecordingGame game;
   game.postEvent(QuitEvent());
   game.postEvent(makeTimeEvent(5));
   // Both events are counted because both leave the queue, but the time event behind the quit
   // event doesn't reach its handler.
   EXPECT_EQ(game.processEvents(), 2u);
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "quit" }));
   EXPECT_FALSE(game.isRunning());
}

TEST(GameInterface, PostingFromOtherThreadsLosesNothing)
{
   constexpr U32 Threads = 4;
   constexpr U32 PerThread = 2000;

   // Every event arrives once, and each thread's events in the order that thread posted them.
   struct CheckingGame : GameInterface
   {
      // The last number accepted from each thread. The posters count from 1, so the initial 0
      // makes 1 the first number expected.
      U32 last[Threads] = {};
      U32 total = 0;
      bool inOrder = true;
      void processInputEvent(InputEvent* e) override
      {
         // A float holds whole numbers of this size exactly, so 1 to 2000 survive the trip through
         // fValue.
         U32 value = U32(e->fValue);
         // The range check comes first and keeps a damaged deviceInst from indexing past the
         // array. The handler runs on the thread that calls processEvents, so these counters need
         // no lock.
         if (e->deviceInst >= Threads || value != last[e->deviceInst] + 1)
            inOrder = false;
         else
            last[e->deviceInst] = value;
         total++;
      }
   } game;

   std::vector<std::thread> posters;
   for (U32 t = 0; t < Threads; t++)
      posters.emplace_back([t] {
         for (U32 i = 1; i <= PerThread; i++)
         {
            InputEvent e;
            // The thread's number travels in deviceInst and picks the counter its events are
            // checked against.
            e.deviceInst = t;
            e.fValue = F32(i);
            Game->postEvent(e);
         }
      });

   // Drain while the posters run, so that swaps and posts interleave.
   U32 dispatched = 0;
   // Runs until all 4 * 2000 = 8000 events have been counted, however they are spread over the
   // passes.
   while (dispatched < Threads * PerThread)
      dispatched += game.processEvents();
   for (std::thread& poster : posters)
      poster.join();

   EXPECT_EQ(dispatched, Threads * PerThread);
   EXPECT_EQ(game.total, Threads * PerThread);
   EXPECT_TRUE(game.inOrder);
   // An empty queue at the end shows that no event was queued twice.
   EXPECT_EQ(game.processEvents(), 0u);
}

namespace
{
   // Shared by the two clock tests below. It is advanced and not reset, which is fine because they
   // look at differences.
   U64 gFakeClock = 0;
   U64 readFakeClock() { return gFakeClock; }
}

TEST(GameInterface, TimeAndQuitRequestsBecomeEvents)
{
   RecordingGame game;
   installGameEventSink();
   // The clock is installed before it is advanced, so the step of 25 falls between installing and
   // process, and arrives as "time:25".
   TimeManager::setClock(readFakeClock, 1000);
   gFakeClock += 25;
   TimeManager::process();
   TimeManager::setClock(nullptr, 0);

   Platform::postQuitMessage(0);
   // With the sink installed the quit message went to the game's queue and is not kept as a
   // pending request as well.
   EXPECT_FALSE(Platform::isQuitRequested());

   game.processEvents();
   // The sink belongs to the whole program, so it is removed again; the next test depends on its
   // absence.
   removeGameEventSink();
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "time:25", "quit" }));
}

TEST(GameInterface, WithoutTheSinkNothingReachesTheGame)
{
   RecordingGame game;
   // The game is registered, so the empty queue below is due to the missing sink and not to a
   // missing game.
   EXPECT_EQ(Game, &game);
   TimeManager::setClock(readFakeClock, 1000);
   gFakeClock += 25;
   TimeManager::process();
   TimeManager::setClock(nullptr, 0);
   EXPECT_EQ(game.processEvents(), 0u);

   Platform::postQuitMessage(3);
   // Without a sink the platform keeps the request itself. It has to be cleared, or later tests
   // would start with a quit pending.
   EXPECT_TRUE(Platform::isQuitRequested());
   Platform::clearQuitRequest();
}

// A handler may run a pass of its own, as a nested event loop does, without the outer pass losing
// its place or repeating an event.
TEST(GameInterface, HandlerThatProcessesEventsItselfDispatchesEachOnce)
{
   struct NestingGame : RecordingGame
   {
      void processTimeEvent(TimeEvent* e) override
      {
         RecordingGame::processTimeEvent(e);
         // Just the event with value 1 starts a nested pass, so handling 3 inside it doesn't nest
         // any further.
         if (e->elapsedTime == 1)
         {
            postEvent(makeTimeEvent(3));
            processEvents();
         }
      }
   } game;
   game.postEvent(makeTimeEvent(1));
   game.postEvent(makeTimeEvent(2));
   // The outer pass holds 1 and 2. While 1 is handled, 3 is posted and dispatched by the nested
   // pass, then the outer pass goes on to 2. The outer count is 2 because 3 belongs to the nested
   // call's own result.
   EXPECT_EQ(game.processEvents(), 2u);
   EXPECT_EQ(game.seen, (std::vector<std::string>{ "time:1", "time:3", "time:2" }));
   EXPECT_EQ(game.processEvents(), 0u);
}
