// The remote debugger against real TCP front ends over loopback: login, commands, breakpoints, stepping.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/remote/loginGuard.h"
#include "console/remote/telnetDebugger.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
#include "console/remote/socketTestClient.h"
#include "support/printedLines.h"

namespace
{
   // Line numbers matter: the tests set breakpoints by them.
   const char* const SampleScript = "// debugger sample\n"             // 1
                                    "function dbgInner(%x)\n"          // 2
                                    "{\n"                              // 3
                                    "   %y = %x * 2;\n"                // 4
                                    "   return %y + 1;\n"              // 5
                                    "}\n"                              // 6
                                    "\n"                               // 7
                                    "function dbgOuter(%a)\n"          // 8
                                    "{\n"                              // 9
                                    "   %b = %a + 10;\n"               // 10
                                    "   %c = dbgInner(%b);\n"          // 11
                                    "   echo(\"outer got\" SPC %c);\n" // 12
                                    "   return %c + 100;\n"            // 13
                                    "}\n";                             // 14
   const char* const SampleName = "dbgtest/sample.cs";

   class TelnetDebuggerTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         CodeBlock::installScriptEngine();
         installGameEventSink();
         TelnetDebugger::create();
         mPort = findFreePort();
         ASSERT_TRUE(TelDebugger->setParameters(mPort, "dbgpass", false));
      }
      void TearDown() override
      {
         TelnetDebugger::destroy();
         removeGameEventSink();
         CodeBlock::removeScriptEngine();
         TelnetDebugger::smLoginTimeoutMs = 60000;
      }

      /// Compiles the sample as a named file block (its functions keep it loaded).
      void loadSample()
      {
         CodeBlock* block = new CodeBlock;
         block->compileExec(gStringTable->insert(SampleName), SampleScript, false, 0);
         ASSERT_NE(CodeBlock::find(gStringTable->insert(SampleName)), nullptr);
      }

      void step()
      {
         TelDebugger->process();
         mGame.processEvents();
      }

      bool waitFor(SocketTestClient& client, const std::string& text)
      {
         return pumpUntil([this] { step(); }, { &client },
                          [&] { return client.received.find(text) != std::string::npos; });
      }

      void login(SocketTestClient& client)
      {
         ASSERT_TRUE(client.connect(mPort));
         client.send("dbgpass\r\n");
         ASSERT_TRUE(waitFor(client, "PASS Connected.\r\n"));
         client.received.clear();
      }

      /// Sends a command and pumps until `reply` arrived; returns everything received.
      std::string command(SocketTestClient& client, const std::string& line, const std::string& reply)
      {
         client.received.clear();
         client.send(line + "\n");
         EXPECT_TRUE(waitFor(client, reply)) << line << " gave " << client.received;
         return client.received;
      }

      ConsoleEventGame mGame;
      U16 mPort = 0;
   };
}

TEST_F(TelnetDebuggerTest, LoginAndNothingBeforeThePassword)
{
   SocketTestClient client;
   ASSERT_TRUE(client.connect(mPort));
   for (U32 i = 0; i < 20; i++)
   {
      step();
      if (i == 10)
         Con::printf("secret console line");
      client.poll();
   }
   EXPECT_EQ(client.received, "");

   client.send("wrong\n");
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &client }, [&] { return client.peerClosed; }));
   EXPECT_EQ(client.received, "PASS WrongPassword.\r\n");

   SocketTestClient good;
   login(good);
   EXPECT_TRUE(TelDebugger->isConnected());
   Con::printf("visible line");
   ASSERT_TRUE(waitFor(good, "COUT visible line\r\n"));

   // A second front end is dropped at once.
   SocketTestClient second;
   ASSERT_TRUE(second.connect(mPort));
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &second }, [&] { return second.peerClosed; }));
   EXPECT_EQ(second.received, "");
   EXPECT_TRUE(TelDebugger->isConnected());
}

TEST_F(TelnetDebuggerTest, NoListeningWithoutAPassword)
{
   PrintedLines printed;
   EXPECT_FALSE(
      TelDebugger->setParameters(mPort, std::string(TelnetDebugger::MaxPasswordLength + 1, 'p').c_str(), false));
   EXPECT_FALSE(TelDebugger->setParameters(70000, "pass", false));
   EXPECT_FALSE(TelDebugger->setParameters(mPort, "", false));
   SocketTestClient client;
   EXPECT_FALSE(client.connect(mPort));
   // An address that is not this machine's: the listen fails.
   Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "192.0.2.1");
   EXPECT_FALSE(TelDebugger->setParameters(mPort, "other", false));
   Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "");
   EXPECT_EQ(printed.count(), 0u); // setting the parameters prints nothing
   ASSERT_TRUE(TelDebugger->setParameters(mPort, "other", false));
   EXPECT_TRUE(client.connect(mPort));
   SocketTestClient elsewhere;
   EXPECT_FALSE(elsewhere.connect(mPort, "127.0.0.2"));
}

TEST_F(TelnetDebuggerTest, CommandsFilesAndBreakLists)
{
   SocketTestClient client;
   login(client);
   EXPECT_EQ(command(client, "NOSUCH thing", "\r\n"), "DBGERR Invalid command!\r\n");
   // A word command is the whole line; no command starts with a blank.
   for (const char* line : { "CONTINUE now", "CONTINUE ", "  CONTINUE", "FILELIST ", " BRKCLRALL", " BRKCLR x.cs 3",
                             " EVAL t 0 1", "CEVAL ", "BRKCLR x.cs" })
      EXPECT_EQ(command(client, line, "\r\n"), "DBGERR Invalid command!\r\n") << line;
   // The others are matched by their pattern: the blank after the keyword may be missing.
   EXPECT_EQ(command(client, "EVALglued 0 1+1", "\r\n"), "EVALOUT glued 2\r\n");
   EXPECT_EQ(command(client, "BRKVARCLR$x", "\r\n"), "removeVariableBreakpoint\r\n");
   // A console text too long for the console event is not run, and not answered.
   EXPECT_EQ(command(client, "CEVAL $dbgLong = 1; //" + std::string(600, 'x') + "\nEVAL after 0 1", "\r\n"),
             "EVALOUT after 1\r\n");
   EXPECT_EQ(command(client, "BRKVARSET $x 1 true", "\r\n"), "addVariableBreakpoint\r\n");
   EXPECT_EQ(command(client, "BRKVARCLR $x", "\r\n"), "removeVariableBreakpoint\r\n");
   EXPECT_EQ(command(client, "BREAKLIST nothing.cs", "\r\n"), "DBGERR No such file!\r\n");

   // A breakpoint set before the file loads is bound when it loads, with LOAD first.
   command(client, "BRKSET dbgtest/sample.cs 10 false 0 true\nEVAL x 0 1", "EVALOUT x 1\r\n");
   client.received.clear();
   loadSample();
   ASSERT_TRUE(waitFor(client, "LOAD dbgtest/sample.cs\r\n"));

   std::string files = command(client, "FILELIST", "\r\n");
   EXPECT_EQ(files.rfind("FILELISTOUT ", 0), 0u);
   EXPECT_NE(files.find(" dbgtest/sample.cs"), std::string::npos);

   // The break list of the sample: gaps and runs of breakable lines.
   std::string list = command(client, "BREAKLIST dbgtest/sample.cs", "\r\n");
   EXPECT_EQ(list.rfind("BREAKLISTOUT dbgtest/sample.cs ", 0), 0u) << list;

   // A comment line moves to the next breakable one; past the end is refused.
   CodeBlock* block = CodeBlock::find(gStringTable->insert(SampleName));
   ASSERT_NE(block, nullptr);
   U32 moved = block->findFirstBreakLine(1);
   ASSERT_GT(moved, 1u);
   ASSERT_NE(moved, 10u);
   EXPECT_EQ(command(client, "BRKSET dbgtest/sample.cs 1 false 0 true", "\r\n"),
             "BRKMOV dbgtest/sample.cs 1 " + std::to_string(moved) + "\r\n");
   EXPECT_EQ(command(client, "BRKSET dbgtest/sample.cs 400 false 0 true", "\r\n"), "BRKCLR dbgtest/sample.cs 400\r\n");

   // A console line from the front end runs at the next event dispatch.
   client.received.clear();
   client.send("CEVAL $dbgCeval = 5 + 6;\n");
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &client }, [] { return Con::getIntVariable("$dbgCeval") == 11; }));
   client.send("CEVAL$dbgGlued = 7;\n");
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &client }, [] { return Con::getIntVariable("$dbgGlued") == 7; }));
   EXPECT_EQ(Con::getIntVariable("$dbgLong"), 0);

   // EVAL outside of a stop evaluates at global scope; an empty result comes back as "".
   EXPECT_EQ(command(client, "EVAL tag 0 $dbgCeval * 2", "\r\n"), "EVALOUT tag 22\r\n");
   EXPECT_EQ(command(client, "EVAL e 3 \"\"", "\r\n"), "EVALOUT e \"\"\r\n");
   EXPECT_EQ(command(client, "EVAL n 0 \"a\" NL \"b\"", "\r\n"), "EVALOUT n a b\r\n");
}

TEST_F(TelnetDebuggerTest, OversizedInputAndBinaryGarbageDisconnect)
{
   SocketTestClient client;
   login(client);
   client.send(std::string("\0\0\r\nNO\0PE\n", 11));
   ASSERT_TRUE(waitFor(client, "DBGERR Invalid command!\r\n"));
   client.send(std::string(TelnetDebugger::MaxCommandLength, 'x'));
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &client }, [&] { return client.peerClosed; }));
   EXPECT_FALSE(TelDebugger->isConnected());

   // A half-open front end is dropped after the login time, and the next one is served.
   SocketTestClient silent;
   ASSERT_TRUE(silent.connect(mPort));
   TelnetDebugger::smLoginTimeoutMs = 50;
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &silent }, [&] { return silent.peerClosed; }));
   TelnetDebugger::smLoginTimeoutMs = 60000;
   SocketTestClient next;
   login(next);
}

TEST_F(TelnetDebuggerTest, IdleConnectionsNeverKeepTheFrontEndOut)
{
   TestClock clock;
   ClientCrowd idle;
   for (U32 i = 0; i < 2 * TelnetDebugger::MaxPendingLogins; i++)
   {
      ASSERT_TRUE(idle.connect(mPort, i % 2 ? "127.0.0.2" : "127.0.0.1"));
      step();
      clock.advance(1);
   }
   EXPECT_EQ(idle.pollOpen(), U32(TelnetDebugger::MaxPendingLogins));

   // One of them has typed half a password: the quieter ones make room before it.
   SocketTestClient* typing = idle.connect(mPort, "127.0.0.1");
   ASSERT_TRUE(typing);
   step();
   typing->send("dbgp");
   pumpSteps([this] { step(); }, {}, 20);
   clock.advance(1);
   SocketTestClient frontEnd;
   ASSERT_TRUE(frontEnd.connect(mPort));
   pumpSteps([this] { step(); }, { typing }, 20);
   EXPECT_FALSE(typing->peerClosed);
   frontEnd.send("dbgpass\n");
   ASSERT_TRUE(waitFor(frontEnd, "PASS Connected.\r\n"));
   EXPECT_TRUE(TelDebugger->isConnected());

   // Once a front end is in, the connections still waiting go, the half-typed one included.
   ASSERT_TRUE(pumpUntil([this] { step(); }, idle.all(), [&] { return idle.pollOpen() == 0; }));
   for (SocketTestClient* client : idle.all())
      EXPECT_EQ(client->received, "");
   Con::printf("front end still served");
   ASSERT_TRUE(waitFor(frontEnd, "COUT front end still served\r\n"));
}

TEST_F(TelnetDebuggerTest, WrongPasswordsAreThrottledButNeverStopAccepting)
{
   TestClock clock;
   // A drip of wrong passwords: the next connection is taken at once all the same.
   for (U32 i = 0; i < 3; i++)
   {
      SocketTestClient guesser;
      ASSERT_TRUE(guesser.connect(mPort));
      guesser.send("guess\n");
      ASSERT_TRUE(pumpUntil([this] { step(); }, { &guesser }, [&] { return guesser.peerClosed; }));
      EXPECT_EQ(guesser.received, "PASS WrongPassword.\r\n");
   }
   SocketTestClient first;
   login(first);
   TelDebugger->disconnect();

   // A flood over many connections, with time standing still: only what is left of the budget
   // is answered.
   ClientCrowd guessers;
   ASSERT_TRUE(guessers.guess(mPort, 6 * TelnetDebugger::MaxPendingLogins, "guess\n", [this] { step(); }));
   auto answered = [&]
   {
      U32 count = 0;
      for (SocketTestClient* guesser : guessers.all())
         count += guesser->received == "PASS WrongPassword.\r\n";
      return count;
   };
   pumpSteps([this] { step(); }, guessers.all(), 100);
   EXPECT_EQ(answered(), LoginGuard::smWrongBurst - 3);

   // The real front end is accepted and waits its turn behind the guesses already waiting.
   SocketTestClient frontEnd;
   ASSERT_TRUE(frontEnd.connect(mPort, "127.0.0.1", "127.0.0.4"));
   frontEnd.send("dbgpass\n");
   std::vector<SocketTestClient*> everyone = guessers.all();
   everyone.push_back(&frontEnd);
   U32 refills =
      clock.refillUntil([this] { step(); }, everyone, [&] { return frontEnd.received == "PASS Connected.\r\n"; },
                        TelnetDebugger::MaxPendingLogins);
   EXPECT_EQ(frontEnd.received, "PASS Connected.\r\n");
   // At most every other pending login was ahead of it, and then it needed a refill itself.
   EXPECT_LE(refills, U32(TelnetDebugger::MaxPendingLogins));
   EXPECT_EQ(answered(), LoginGuard::smWrongBurst - 3 + refills - 1);
   EXPECT_TRUE(TelDebugger->isConnected());
}

namespace
{
   /// A front end on its own thread: the main thread is held inside the debugger while stopped.
   struct FrontEnd
   {
      SocketTestClient client;
      std::vector<std::string> transcript; ///< every line received, in order
      std::atomic<int> phase{ 0 };

      /// Records lines up to the first that starts with prefix (console lines are passed over
      /// unless asked for); empty after a wait of about ten seconds.
      std::string expectLine(const char* prefix)
      {
         for (;;)
         {
            std::string line = client.readLine();
            if (line.empty())
               return std::string();
            transcript.push_back(line);
            if (line.rfind(prefix, 0) == 0)
               return line;
         }
      }

      /// Until the main thread is done: records everything and lets any further stop run on, so
      /// that a wrong stop fails the test instead of holding it for ever.
      void serveUntilDone()
      {
         while (phase.load() != Done)
         {
            client.poll();
            size_t end;
            while ((end = client.received.find("\r\n")) != std::string::npos)
            {
               std::string line = client.received.substr(0, end);
               client.received.erase(0, end + 2);
               transcript.push_back(line);
               if (line.rfind("BREAK", 0) == 0)
                  say("CONTINUE");
            }
            if (client.peerClosed)
               return;
            Platform::sleep(1);
         }
      }

      /// Logs in, sends the commands (breakpoints) and waits until the debugger has read them
      /// all, then lets the main thread run (phase 1). False when it cannot connect.
      bool start(U16 port, std::initializer_list<const char*> commands)
      {
         if (!client.connect(port))
            return false;
         say("dbgpass");
         expectLine("PASS");
         for (const char* command : commands)
            say(command);
         say("EVAL ready 0 1");
         expectLine("EVALOUT ready");
         phase = 1;
         return true;
      }

      static constexpr int Done = 99;

      void say(const std::string& line) { client.send(line + "\r\n"); }
   };
}

TEST_F(TelnetDebuggerTest, BreakReadTheStackStepEvaluateAndContinue)
{
   loadSample();
   FrontEnd front;
   std::thread thread(
      [&front, this]
      {
         if (!front.start(mPort, { "BRKSET dbgtest/sample.cs 10 false 0 true" }))
            return;

         front.expectLine("BREAK"); // line 10
         front.say("EVAL a 0 %a * 3");
         front.expectLine("EVALOUT a");
         front.say("STEPOVER");
         front.expectLine("RUNNING");
         front.expectLine("BREAK"); // line 11
         front.say("STEPIN");
         front.expectLine("RUNNING");
         front.expectLine("BREAK"); // line 4, in dbgInner
         front.say("EVAL x 0 %x");
         front.expectLine("EVALOUT x");
         front.say("EVAL b 1 %b");
         front.expectLine("EVALOUT b");
         front.say("EVAL far 99 %b");
         front.expectLine("EVALOUT far");
         front.say("STEPOUT");
         front.expectLine("RUNNING");
         front.expectLine("BREAK"); // line 12, back in dbgOuter
         front.say("CONTINUE");
         front.expectLine("RUNNING");
         front.expectLine("COUT outer got 31");
         front.phase = 2;

         // Stepping over a call stops on the next line of the same function; stepping out of the
         // outermost frame runs to the end.
         front.expectLine("BREAK"); // line 10
         front.say("STEPOVER");
         front.expectLine("BREAK"); // line 11
         front.say("STEPOVER");
         front.expectLine("BREAK"); // line 12
         front.say("STEPOUT");
         front.expectLine("COUT outer got 3");
         front.serveUntilDone();
      });

   ASSERT_TRUE(pumpUntil([this] { step(); }, {}, [&] { return front.phase.load() != 0; }));
   EXPECT_STREQ(Con::executef("dbgOuter", "5"), "131");
   if (pumpUntil([this] { step(); }, {}, [&] { return front.phase.load() == 2; }))
   {
      EXPECT_STREQ(Con::executef("dbgOuter", "-9"), "103");
   }
   front.phase = FrontEnd::Done;
   thread.join();

   const std::vector<std::string> expected = {
      "PASS Connected.",
      "EVALOUT ready 1",
      "BREAK dbgtest/sample.cs 10 dbgOuter",
      "EVALOUT a 15",
      "RUNNING",
      "BREAK dbgtest/sample.cs 11 dbgOuter",
      "RUNNING",
      "BREAK dbgtest/sample.cs 4 dbgInner dbgtest/sample.cs 11 dbgOuter",
      "EVALOUT x 15",
      "EVALOUT b 15",
      "EVALOUT far 15",
      "RUNNING",
      "BREAK dbgtest/sample.cs 12 dbgOuter",
      "RUNNING",
      "COUT outer got 31",
      "BREAK dbgtest/sample.cs 10 dbgOuter",
      "RUNNING",
      "BREAK dbgtest/sample.cs 11 dbgOuter",
      "RUNNING",
      "BREAK dbgtest/sample.cs 12 dbgOuter",
      "RUNNING",
      "COUT outer got 3",
   };
   EXPECT_EQ(front.transcript, expected);
}

TEST_F(TelnetDebuggerTest, ConditionsPassCountsAndClearOnHit)
{
   loadSample();
   FrontEnd front;
   std::thread thread(
      [&front, this]
      {
         // Every second time %x is above 5; a clear-on-hit breakpoint in the caller fires once.
         if (!front.start(mPort,
                          { "BRKSET dbgtest/sample.cs 4 false 2 %x > 5", "BRKSET dbgtest/sample.cs 13 true 0 true" }))
            return;
         for (int stop = 0; stop < 3; stop++)
         {
            front.expectLine("BREAK");
            front.say("EVAL v 0 %x SPC %c");
            front.expectLine("EVALOUT v");
            if (stop == 2)
               front.say("BRKCLR dbgtest/sample.cs 4");
            front.say("CONTINUE");
            front.expectLine("RUNNING");
         }
         front.serveUntilDone();
      });

   ASSERT_TRUE(pumpUntil([this] { step(); }, {}, [&] { return front.phase.load() != 0; }));
   for (const char* value : { "1", "6", "7", "8", "9" })
      Con::executef("dbgInner", value);
   Con::executef("dbgOuter", "0");
   // Both breakpoints are gone now: the one at line 13 cleared itself, the front end cleared 4.
   Con::executef("dbgOuter", "0");
   front.phase = FrontEnd::Done;
   thread.join();

   std::vector<std::string> stops;
   for (const std::string& line : front.transcript)
      if (line.rfind("BREAK", 0) == 0 || line.rfind("EVALOUT v", 0) == 0)
         stops.push_back(line);
   const std::vector<std::string> expected = {
      "BREAK dbgtest/sample.cs 4 dbgInner",
      "EVALOUT v 7 ",
      "BREAK dbgtest/sample.cs 4 dbgInner",
      "EVALOUT v 9 ",
      // dbgOuter(0) calls dbgInner(10): the fifth hit above 5, not a stop; then line 13 once.
      "BREAK dbgtest/sample.cs 13 dbgOuter",
      "EVALOUT v  21",
   };
   EXPECT_EQ(stops, expected);
}

TEST_F(TelnetDebuggerTest, AFrontEndThatLeavesWhileStoppedLetsExecutionRunOn)
{
   loadSample();
   FrontEnd front;
   std::thread thread(
      [&front, this]
      {
         if (!front.start(mPort, { "BRKSET dbgtest/sample.cs 4 false 0 true" }))
            return;
         front.expectLine("BREAK");
         front.client.abort();
         front.serveUntilDone();
      });
   ASSERT_TRUE(pumpUntil([this] { step(); }, {}, [&] { return front.phase.load() != 0; }));
   EXPECT_STREQ(Con::executef("dbgInner", "2"), "5");
   front.phase = FrontEnd::Done;
   thread.join();
   EXPECT_FALSE(TelDebugger->isConnected());
   // Its breakpoints went with it.
   EXPECT_STREQ(Con::executef("dbgInner", "3"), "7");
}
