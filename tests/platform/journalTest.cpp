// Journal recording and playback: the file's bytes, a round trip with journaled calls, damaged journals.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "support/printedLines.h"

namespace
{
   namespace fs = std::filesystem;

   /// Handlers that make journaled calls: the time handler asks "the outside world" for a
   /// number, the console handler for a text. Live values differ between runs, so a replay that
   /// shows the recorded ones has read them from the journal.
   class JournalGame : public GameInterface
   {
   public:
      // One line for each handled event, in dispatch order. Comparing a recording's list with its
      // replay's shows order, field values and journaled results at once.
      std::vector<std::string> seen;
      /// How many events had been seen at each start of a journal's run, and the numbers the
      /// starts asked for when they journal one.
      std::vector<size_t> runStarts;
      // Off by default, because a number journaled at the start takes four more bytes in the file
      // and uses up one live number.
      bool journalAtRunStart = false;
      std::vector<U32> runStartNumbers;
      U32 liveNumber = 1000;
      std::string liveText = "live";
      // The capacity passed to journalText, kept apart from the real allocation so that a test can
      // make a recorded text too long for it.
      U32 stringBuffer = 64;

      // In playback the journal's number replaces the live one in value. The live counter moves on
      // in every mode, so a result that came from it would differ from the recorded one.
      U32 journaledNumber()
      {
         U32 value = liveNumber++;
         // Read before the call, so that the check below goes by the mode the call began in, even
         // if a failed read ends playback during it.
         const bool playing = getJournalMode() == JournalPlayback;
         // A false result counts as a failure only in playback. While recording, or with no
         // journal, the live value stands.
         if (!journal(value) && playing)
            return 0;
         return value;
      }

      std::string journaledText()
      {
         // Takes the larger of the two sizes, so the copy below fits even when stringBuffer is
         // small. With stringBuffer 4 and "live", the allocation is 5 bytes: four letters and the
         // terminator.
         std::vector<char> buffer(getMax<size_t>(stringBuffer, liveText.size() + 1));
         std::memcpy(buffer.data(), liveText.c_str(), liveText.size() + 1);
         const bool playing = getJournalMode() == JournalPlayback;
         if (!journalText(buffer.data(), stringBuffer) && playing)
            return "<failed>";
         return buffer.data();
      }

      void processTimeEvent(TimeEvent* e) override
      {
         // The number is asked for while the event is being handled, so in the file it comes right
         // after this event's record and before the next event.
         seen.push_back("time " + std::to_string(e->elapsedTime) + " -> " + std::to_string(journaledNumber()));
      }
      void processConsoleEvent(ConsoleEvent* e) override
      {
         seen.push_back(std::string("console ") + e->data + " -> " + journaledText());
      }
      void processInputEvent(InputEvent* e) override
      {
         char text[128];
         std::snprintf(text, sizeof(text), "input %u %g %u %u %u %u %u %u", e->deviceInst, e->fValue, e->deviceType,
                       e->objType, e->ascii, e->objInst, e->action, e->modifier);
         seen.push_back(text);
      }
      void processMouseMoveEvent(MouseMoveEvent* e) override
      {
         seen.push_back("move " + std::to_string(e->xPos) + " " + std::to_string(e->yPos) + " " +
                        std::to_string(e->modifier));
      }
      void processPacketEvent(PacketEvent* e) override
      {
         // The first and last address bytes stand for the whole address: 192, 7 and port 28000
         // give "packet 192.7:28000", followed by each data byte in decimal.
         std::string text = "packet " + std::to_string(e->sourceAddress.netNum[0]) + "." +
                            std::to_string(e->sourceAddress.netNum[3]) + ":" + std::to_string(e->sourceAddress.port);
         for (U32 i = 0; i < e->getDataSize(); i++)
            text += " " + std::to_string(e->data[i]);
         seen.push_back(text);
      }
      void processTcpAcceptEvent(TcpAcceptEvent* e) override
      {
         seen.push_back("accept " + std::to_string(e->portTag) + " " + std::to_string(e->connectionTag) + " " +
                        std::to_string(e->address.port));
      }
      void processTcpReceiveEvent(TcpReceiveEvent* e) override
      {
         // The length is passed explicitly because the received bytes carry no terminator;
         // recordRun copies just the three letters of "GET".
         seen.push_back("receive " + std::to_string(e->tag) + " " + std::string(reinterpret_cast<char*>(e->data), e->getDataSize()));
      }
      void processTcpNotifyEvent(TcpNotifyEvent* e) override
      {
         seen.push_back("notify " + std::to_string(e->state) + " " + std::to_string(e->tag));
      }
      void processQuitEvent() override
      {
         seen.push_back("quit");
         setRunning(false);
      }
      void startJournalRun() override
      {
         // Stores a position in seen, so a test can tell between which two events the start fell.
         // The value 1 means one event had been handled before it.
         runStarts.push_back(seen.size());
         if (journalAtRunStart)
            runStartNumbers.push_back(journaledNumber());
      }

      /// Plays back until the mode leaves playback; returns the number of steps taken.
      U32 playToEnd()
      {
         U32 steps = 0;
         // The cap of 1000 makes a playback that fails to end show up as a failed check instead of
         // a hanging test.
         while (getJournalMode() == JournalPlayback && steps < 1000)
         {
            playNextJournalEvent();
            steps++;
         }
         return steps;
      }
   };

   class JournalTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // The process id keeps test processes that run at the same time out of each other's
         // directories.
         mDir = fs::temp_directory_path() / ("kavrelJournal" + std::to_string(getpid()));
         fs::create_directories(mDir);
      }
      void TearDown() override { fs::remove_all(mDir); }

      std::string path(const char* name) const { return (mDir / name).string(); }

      std::vector<U8> readBytes(const std::string& file) const
      {
         // Binary mode keeps the bytes free of newline translation. A file that cannot be opened
         // gives an empty vector.
         std::ifstream in(file, std::ios::binary);
         return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      void writeBytes(const std::string& file, const std::vector<U8>& bytes) const
      {
         // Opening truncates, so a test can reuse one name for many journals. The stream closes on
         // return, which puts the bytes in the file before a playback opens it.
         std::ofstream out(file, std::ios::binary);
         out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      }

      fs::path mDir;
   };

   TimeEvent timeEvent(U32 ms)
   {
      TimeEvent e;
      e.elapsedTime = ms;
      return e;
   }

   ConsoleEvent consoleEvent(const char* text)
   {
      ConsoleEvent e;
      // The text and its terminator must fit in the event's data array; nothing here checks the
      // length.
      std::strcpy(e.data, text);
      // The size counts the header, the text and its terminator. For "x" that is 4 + 1 + 1 = 6,
      // the size the byte test expects in the record.
      e.size = U16(ConsoleEvent::HeaderSize + std::strlen(text) + 1);
      return e;
   }

   // One recorded run: two passes, the first of which dispatches several events whose handlers
   // make journaled calls.
   void recordRun(JournalGame& game)
   {
      // Four events wait for the first pass, so in the file the journaled results must fall
      // between the records: time, number, console, text, input, time, number.
      game.postEvent(timeEvent(16));
      game.postEvent(consoleEvent("echo(\"hi\");"));
      InputEvent key;
      key.deviceType = KeyboardDeviceType;
      key.objType = InputObjKey;
      key.objInst = KEY_A;
      key.ascii = 'a';
      key.action = InputActionMake;
      key.fValue = 0.5f;
      key.modifier = ModRightCtrl;
      game.postEvent(key);
      game.postEvent(timeEvent(17));
      game.processEvents();

      PacketEvent packet;
      packet.sourceAddress.netNum[0] = 192;
      packet.sourceAddress.netNum[3] = 7;
      packet.sourceAddress.port = 28000;
      // The values 250 to 254 do not fit in a signed byte, so a sign mix-up on the way through the
      // file would change the printed numbers.
      for (U8 i = 0; i < 5; i++)
         packet.data[i] = U8(250 + i);
      // Set by hand, since only the five filled bytes belong to the packet and the handler prints
      // as many as the size allows.
      packet.size = PacketEvent::HeaderSize + 5;
      game.postEvent(packet);
      TcpAcceptEvent accept;
      accept.portTag = 9;
      accept.connectionTag = 12;
      accept.address.port = 80;
      game.postEvent(accept);
      TcpReceiveEvent receive;
      receive.tag = 12;
      std::memcpy(receive.data, "GET", 3);
      receive.size = TcpReceiveEvent::HeaderSize + 3;
      game.postEvent(receive);
      MouseMoveEvent move;
      // A negative coordinate checks that the sign survives the round trip.
      move.xPos = -4;
      move.yPos = 300;
      move.modifier = ModLeftShift;
      game.postEvent(move);
      TcpNotifyEvent notify;
      notify.state = TcpNotifyEvent::Connected;
      notify.tag = 12;
      game.postEvent(notify);
      game.processEvents();
   }
}

TEST_F(JournalTest, FileHoldsEventsAndResultsLittleEndianFieldByField)
{
   std::string file = path("bytes.jrn");
   {
      // The inner scope destroys the game, and with it ends the recording, before the file is read
      // back.
      JournalGame game;
      // Four different bytes, so any wrong byte order shows. The same holds for the elapsed time
      // below.
      game.liveNumber = 0xA1B2C3D4;
      game.liveText = "hi";
      ASSERT_TRUE(game.startJournalRecording(file.c_str()));
      game.postEvent(timeEvent(0x01020304));
      InputEvent key;
      key.deviceInst = 1;
      key.fValue = 1.0f;
      key.deviceType = KeyboardDeviceType;
      key.objType = InputObjKey;
      key.ascii = 'a';
      key.objInst = KEY_A;
      key.action = InputActionMake;
      key.modifier = ModLeftCtrl;
      game.postEvent(key);
      game.postEvent(consoleEvent("x"));
      game.processEvents();
   }
   // Each event starts with a 16-bit type and a 16-bit size that includes those four bytes.
   // Journaled results have no such header: a number is four bare bytes, a text is one length byte
   // and its letters without a terminator.
   std::vector<U8> expected = {
      3, 0, 8, 0, 0x04, 0x03, 0x02, 0x01,         // time event
      0xD4, 0xC3, 0xB2, 0xA1,                     // its handler's number
      0, 0, 24, 0, 1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 2, 0, 10, 0, 'a', 0, 33, 0, 1, 4, 0, 0, // input
      5, 0, 6, 0, 'x', 0,                         // console event
      2, 'h', 'i',                                // its handler's text
   };
   // Comparing the whole file also proves that nothing stands before the first record or after the
   // last result.
   EXPECT_EQ(readBytes(file), expected);
}

TEST_F(JournalTest, RecordingWithNothingPostedIsEmpty)
{
   std::string file = path("empty.jrn");
   {
      JournalGame game;
      ASSERT_TRUE(game.startJournalRecording(file.c_str()));
      EXPECT_EQ(game.getJournalMode(), GameInterface::JournalRecord);
      game.processEvents();
   }
   EXPECT_TRUE(fs::exists(file));
   // Zero bytes means that neither starting a recording nor a pass over an empty queue writes
   // anything.
   EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(JournalTest, ReplayRepeatsTheRecordedRunOneEventPerStep)
{
   std::string file = path("run.jrn");
   std::vector<std::string> recorded;
   {
      JournalGame game;
      game.liveText = "recorded";
      ASSERT_TRUE(game.startJournalRecording(file.c_str()));
      recordRun(game);
      // Copied out here because the game ends with this scope.
      recorded = game.seen;
   }
   // Four events from the first pass of recordRun and five from the second.
   ASSERT_EQ(recorded.size(), 9u);
   EXPECT_EQ(recorded[0], "time 16 -> 1000");
   EXPECT_EQ(recorded[1], "console echo(\"hi\"); -> recorded");
   // The counter moves only when a time event asks for a number, so the second time event gets
   // 1001 although two other events came between.
   EXPECT_EQ(recorded[3], "time 17 -> 1001");

   JournalGame replay;
   // Live values that differ from the recorded ones, so equal lists can only come from the
   // journal.
   replay.liveNumber = 5;
   replay.liveText = "live";
   ASSERT_TRUE(replay.startJournalPlayback(file.c_str(), false));
   PrintedLines printed;
   for (size_t i = 0; i < recorded.size(); i++)
   {
      replay.playNextJournalEvent();
      ASSERT_EQ(replay.seen.size(), i + 1) << "one event per step";
   }
   EXPECT_EQ(replay.seen, recorded);
   // Playing the last event does not end playback. The end is noticed by the next step, which
   // finds no further record.
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
   replay.playNextJournalEvent();
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
   EXPECT_TRUE(replay.isRunning());
   EXPECT_EQ(printed.count(), 0u) << "a journal that ends between events is no error";
}

// What a run did before its journal (a title screen left open) must not shape what follows: the game
// restarts its generators and clocks once, right before the first event of the recording and of the
// replay, not when the script function asks (in the middle of a pass whose rest the journal lacks).
// What the start journals replays too.
TEST_F(JournalTest, TheGameStartsItsRunRightBeforeTheFirstJournalEvent)
{
   std::string file = path("start.jrn");
   std::vector<std::string> recorded;
   {
      JournalGame game;
      game.journalAtRunStart = true;
      // This event comes before the journal and takes number 1000, so the start journals 1001 and
      // the events after it get 1002 to 1004.
      game.postEvent(timeEvent(3));
      game.processEvents();
      ASSERT_TRUE(game.startJournalRecording(file.c_str()));
      EXPECT_TRUE(game.runStarts.empty());
      game.processEvents();
      EXPECT_TRUE(game.runStarts.empty()) << "no event, no start yet";
      game.postEvent(timeEvent(4));
      game.postEvent(timeEvent(5));
      game.processEvents();
      game.postEvent(timeEvent(6));
      game.processEvents();
      // Still a single entry after a second pass with events: the start happens once per journal,
      // not once per pass.
      EXPECT_EQ(game.runStarts, std::vector<size_t>{ 1 });
      EXPECT_EQ(game.runStartNumbers, std::vector<U32>{ 1001 });
      recorded = game.seen;
   }
   JournalGame replay;
   replay.journalAtRunStart = true;
   replay.liveNumber = 50;
   replay.postEvent(timeEvent(7));
   replay.processEvents();
   ASSERT_TRUE(replay.startJournalPlayback(file.c_str(), false));
   EXPECT_TRUE(replay.runStarts.empty());
   // Three events and the step that finds the end. The start takes no step of its own; it runs
   // inside the step of the first event.
   EXPECT_EQ(replay.playToEnd(), 4u);
   EXPECT_EQ(replay.runStarts, std::vector<size_t>{ 1 });
   EXPECT_EQ(replay.runStartNumbers, std::vector<U32>{ 1001 });
   ASSERT_EQ(replay.seen.size(), 4u);
   // The first entries are left out because they predate the journal and differ: "time 3 -> 1000"
   // against "time 7 -> 50".
   EXPECT_EQ(std::vector<std::string>(replay.seen.begin() + 1, replay.seen.end()),
             std::vector<std::string>(recorded.begin() + 1, recorded.end()));
}

TEST_F(JournalTest, PlaybackTakesOnlyQuitFromOutside)
{
   std::string file = path("quit.jrn");
   {
      JournalGame game;
      game.startJournalRecording(file.c_str());
      game.postEvent(timeEvent(1));
      game.processEvents();
   }
   JournalGame replay;
   replay.startJournalPlayback(file.c_str(), false);
   replay.postEvent(timeEvent(99));
   InputEvent key;
   replay.postEvent(key);
   // Both posted events are refused, and the pass does not take the journal's own event either;
   // that is the work of playNextJournalEvent.
   EXPECT_EQ(replay.processEvents(), 0u);
   replay.postEvent(QuitEvent());
   EXPECT_EQ(replay.processEvents(), 1u);
   EXPECT_FALSE(replay.isRunning());
}

TEST_F(JournalTest, BreakFlagEndsTheLoopAtTheEnd)
{
   std::string file = path("break.jrn");
   {
      JournalGame game;
      game.startJournalRecording(file.c_str());
      game.postEvent(timeEvent(3));
      game.processEvents();
   }
   JournalGame replay;
   replay.startJournalPlayback(file.c_str(), true);
   replay.playToEnd();
   // The single entry shows that the loop was ended without processQuitEvent, which would have
   // added "quit".
   EXPECT_EQ(replay.seen.size(), 1u);
   EXPECT_FALSE(replay.isRunning());
}

TEST_F(JournalTest, MissingFileEndsPlaybackAtOnce)
{
   JournalGame replay;
   EXPECT_FALSE(replay.startJournalPlayback(path("missing.jrn").c_str(), false));
   // A failed start still enters playback, and the first step then leaves it, so a caller that
   // ignores the result ends up with the journal off.
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
   EXPECT_EQ(replay.playToEnd(), 1u);
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
   EXPECT_TRUE(replay.isRunning());
}

TEST_F(JournalTest, DamagedRecordsAreSkippedOrEndPlaybackWithoutAMessage)
{
   const std::vector<U8> goodTime = { 3, 0, 8, 0, 7, 0, 0, 0, 42, 0, 0, 0 }; // event and its number
   const std::vector<U8> nextTime = { 3, 0, 8, 0, 5, 0, 0, 0, 43, 0, 0, 0 };
   // Builds a zero-filled record whose size field matches its real length. The size includes the
   // four header bytes and must be at least 4, or the resize would cut the header; the case with
   // size 3 is therefore written out by hand.
   auto record = [](U16 type, U16 size)
   {
      std::vector<U8> bytes = { U8(type), U8(type >> 8), U8(size), U8(size >> 8) };
      bytes.resize(size, 0);
      return bytes;
   };
   // The sizes sit at the edges: a record of 3076 bytes can still be read and passed over, while
   // 3077 ends playback. What can be read whole but not dispatched is skipped; what leaves the
   // reader without a known next position ends playback.
   struct Case
   {
      const char* name;
      std::vector<U8> tail; // after one good event
      // Matters only for the last case, where a text of 10 letters meets a capacity of 4.
      U32 stringBuffer;
      bool skipped; // the record is passed over and the next event plays; else playback ends there
   } cases[] = {
      { "cut header", { 3, 0 }, 64, false },
      { "cut body", { 3, 0, 8, 0, 1, 2 }, 64, false },
      { "size below the header", { 4, 0, 3, 0 }, 64, false },
      { "size beyond the record buffer", record(9, 3077), 64, false },
      { "unknown type as large as the record buffer", record(9, 3076), 64, true },
      { "unknown type", { 9, 0, 8, 0, 0, 0, 0, 0 }, 64, true },
      { "packet one byte too long", record(2, 1521), 64, true },
      { "input shorter than its event", record(0, 20), 64, true },
      { "console text without terminator", { 5, 0, 8, 0, 'a', 'b', 'c', 'd' }, 64, true },
      { "cut call result", { 3, 0, 8, 0, 7, 0, 0, 0, 1, 2 }, 64, false },
      { "cut string result", { 5, 0, 6, 0, 'x', 0, 9, 'a', 'b' }, 64, false },
      { "string longer than its buffer",
        { 5, 0, 6, 0, 'x', 0, 10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' },
        4,
        false },
   };
   for (const Case& c : cases)
   {
      for (bool journalBreak : { false, true })
      {
         SCOPED_TRACE(std::string(c.name) + (journalBreak ? " with break" : ""));
         std::string file = path("damaged.jrn");
         std::vector<U8> bytes = goodTime;
         bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
         // Only skipped records get a following event. Added to a cut record, these bytes would
         // fill the gap and it would no longer be cut.
         if (c.skipped)
            bytes.insert(bytes.end(), nextTime.begin(), nextTime.end());
         writeBytes(file, bytes);

         JournalGame replay;
         replay.stringBuffer = c.stringBuffer;
         PrintedLines printed;
         ASSERT_TRUE(replay.startJournalPlayback(file.c_str(), journalBreak));
         replay.playToEnd();
         // Only a lower bound, because the count depends on the case. A cut header adds no entry,
         // but a cut call result is met inside a handler, which can still add its line with 0 or
         // "<failed>".
         ASSERT_GE(replay.seen.size(), 1u);
         EXPECT_EQ(replay.seen[0], "time 7 -> 42");
         if (c.skipped)
         {
            // Exactly two entries: the skipped record reached no handler, and reading went on at
            // the right byte.
            ASSERT_EQ(replay.seen.size(), 2u);
            EXPECT_EQ(replay.seen[1], "time 5 -> 43");
         }
         EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
         EXPECT_EQ(printed.count(), 0u);
         // The break flag works the same whether playback ends between events or on a damaged
         // record.
         EXPECT_EQ(replay.isRunning(), !journalBreak);
      }
   }
}

TEST_F(JournalTest, AFixedSizeRecordLongerThanItsEventIsReadWholeAndDispatched)
{
   // A time record of 12 bytes: its elapsed time in its first 4 body bytes, 4 more after it.
   const std::vector<U8> bytes = { 3, 0, 12, 0, 6, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 44, 0, 0, 0,
                                   3, 0, 8, 0, 5, 0, 0, 0, 43, 0, 0, 0 };
   const std::string file = path("long.jrn");
   writeBytes(file, bytes);
   JournalGame replay;
   PrintedLines printed;
   ASSERT_TRUE(replay.startJournalPlayback(file.c_str(), false));
   replay.playToEnd();
   ASSERT_EQ(replay.seen.size(), 2u);
   // The number 44 lies behind the four extra bytes. A reader that took only the 8 bytes a time
   // event needs would return 0xEEEEEEEE here and read the next header from the wrong place.
   EXPECT_EQ(replay.seen[0], "time 6 -> 44");
   EXPECT_EQ(replay.seen[1], "time 5 -> 43");
   EXPECT_EQ(printed.count(), 0u);
}
