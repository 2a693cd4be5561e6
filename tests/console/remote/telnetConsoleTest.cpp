// The telnet console against real TCP clients over loopback: logins, evaluation, output, hostile input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/remote/loginGuard.h"
#include "console/remote/telnetConsole.h"
#include "console/remote/socketTestClient.h"
#include "support/printedLines.h"

namespace
{
   // Plain text: no zero byte, which a telnet client would show.
   const std::string Greeting = "Kavrel Telnet Remote Console\r\n\r\nEnter Password:";
   const std::string Retry = "Nope... try agian.\r\nEnter Password:";
   const std::string Goodbye = "Too many tries... cya.";

   std::string outputLine(const std::string& text)
   {
      return text + "\r\n";
   }

   class TelnetConsoleTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         CodeBlock::installScriptEngine();
         installGameEventSink();
         TelnetConsole::create();
         TelnetConsole::smFailureDelayMs = 20;
         mPort = findFreePort();
         Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "");
      }
      void TearDown() override
      {
         TelnetConsole::destroy();
         removeGameEventSink();
         CodeBlock::removeScriptEngine();
         TelnetConsole::smFailureDelayMs = 1000;
         TelnetConsole::smLoginTimeoutMs = 60000;
         Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "");
      }

      void step()
      {
         TelConsole->process();
         mGame.processEvents();
      }

      bool waitFor(SocketTestClient& client, const std::string& text)
      {
         return pumpUntil([this] { step(); }, { &client },
                          [&] { return client.received.find(text) != std::string::npos; });
      }

      bool waitClosed(SocketTestClient& client)
      {
         return pumpUntil([this] { step(); }, { &client }, [&] { return client.peerClosed; });
      }

      /// Connects, reads the greeting and gives the password; the greeting is consumed.
      void login(SocketTestClient& client, const std::string& password)
      {
         ASSERT_TRUE(client.connect(mPort));
         ASSERT_TRUE(waitFor(client, Greeting));
         EXPECT_EQ(client.received, Greeting);
         client.received.clear();
         client.send(password + "\r\n");
      }

      void loginFull(SocketTestClient& client, const std::string& password = "secret")
      {
         login(client, password);
         ASSERT_TRUE(waitFor(client, "\r\n% "));
         client.received.clear();
      }

      ConsoleEventGame mGame;
      U16 mPort = 0;
   };
}

TEST_F(TelnetConsoleTest, FullAccessEvaluatesLinesAndSeesConsoleOutput)
{
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "reader", false));
   SocketTestClient client;
   loginFull(client);

   client.send("echo(\"telnet says\" SPC 6 * 7);\n");
   ASSERT_TRUE(waitFor(client, outputLine("telnet says 42")));
   ASSERT_EQ(mGame.lines.size(), 1u);
   EXPECT_EQ(mGame.lines[0], "echo(\"telnet says\" SPC 6 * 7);");
   // Typed characters come back with the line end even without remote echo, then the prompt.
   EXPECT_EQ(client.received.find("echo(\"telnet says\" SPC 6 * 7);\r\n% "), 0u);

   // Backspace edits the line; carriage returns are ignored.
   client.received.clear();
   client.send("$telnetValue = 13\b4;\r\n");
   ASSERT_TRUE(waitFor(client, "% "));
   EXPECT_EQ(mGame.lines.back(), "$telnetValue = 14;");
   EXPECT_EQ(Con::getIntVariable("$telnetValue"), 14);
}

TEST_F(TelnetConsoleTest, WrongPasswordsAreRefusedAndTheThirdEndsTheConnection)
{
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "reader", false));
   SocketTestClient client;
   login(client, "guess1");
   ASSERT_TRUE(waitFor(client, Retry));
   client.received.clear();
   // A password is compared whole: neither a prefix nor a longer text will do.
   client.send("secre\n");
   ASSERT_TRUE(waitFor(client, Retry));
   client.received.clear();
   client.send("secretX\n");
   ASSERT_TRUE(waitClosed(client));
   EXPECT_EQ(client.received, Goodbye);
   // Nothing typed at the password prompt is echoed.
   EXPECT_EQ(client.received.find("secre"), std::string::npos);
   EXPECT_TRUE(mGame.lines.empty());
}

TEST_F(TelnetConsoleTest, LongPasswordsMustBeTypedWhole)
{
   const std::string password(40, 'p');
   ASSERT_TRUE(TelConsole->setParameters(mPort, password.c_str(), "", false));
   SocketTestClient client;
   login(client, password.substr(0, 32));
   ASSERT_TRUE(waitFor(client, Retry));
   client.received.clear();
   client.send(password + "\n");
   ASSERT_TRUE(waitFor(client, "% "));
}

TEST_F(TelnetConsoleTest, ListenOnlyReadsButCannotEvaluate)
{
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "reader", false));
   SocketTestClient reader;
   login(reader, "reader");
   ASSERT_TRUE(waitFor(reader, "\r\nConnected.\r\n"));
   reader.received.clear();

   reader.send("$listenOnlyTried = 1;\n");
   ASSERT_TRUE(waitFor(reader, "\r\n"));
   Con::printf("for every reader");
   ASSERT_TRUE(waitFor(reader, outputLine("for every reader")));
   EXPECT_TRUE(mGame.lines.empty());
   EXPECT_EQ(Con::getIntVariable("$listenOnlyTried"), 0);

   // An empty line is no listen-only password when that password is empty.
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", false));
   ASSERT_TRUE(waitClosed(reader)); // its password is gone
   SocketTestClient empty;
   login(empty, "");
   ASSERT_TRUE(waitFor(empty, Retry));
}

TEST_F(TelnetConsoleTest, NoListeningWithoutAPasswordAndOnlyOnLoopback)
{
   EXPECT_FALSE(TelConsole->setParameters(mPort, "", "", false));
   EXPECT_FALSE(TelConsole->isListening());
   SocketTestClient client;
   EXPECT_FALSE(client.connect(mPort));

   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", false));
   EXPECT_TRUE(client.connect(mPort, "127.0.0.1"));
   // Bound to 127.0.0.1, not to every address: 127.0.0.2 is local too but not listened on.
   SocketTestClient other;
   EXPECT_FALSE(other.connect(mPort, "127.0.0.2"));

   const std::string tooLong(TelnetConsole::MaxPasswordLength + 1, 'x');
   EXPECT_FALSE(TelConsole->setParameters(mPort, tooLong.c_str(), "", false));
   EXPECT_FALSE(TelConsole->isListening());

   // A setting names another address; opening the port there prints nothing, nor does a failed open.
   PrintedLines printed;
   Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "127.0.0.2");
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", false));
   EXPECT_TRUE(other.connect(mPort, "127.0.0.2"));
   Con::setVariable("$Pref::Net::RemoteConsoleBindAddress", "192.0.2.1");
   ASSERT_TRUE(TelConsole->setParameters(0, "secret", "", false));
   EXPECT_FALSE(TelConsole->setParameters(mPort, "secret", "", false));
   EXPECT_EQ(printed.count(), 0u);
}

TEST_F(TelnetConsoleTest, NewPasswordsOnTheSamePortTakeEffect)
{
   ASSERT_TRUE(TelConsole->setParameters(mPort, "old", "", false));
   SocketTestClient oldSession;
   loginFull(oldSession, "old");

   ASSERT_TRUE(TelConsole->setParameters(mPort, "new", "", false));
   ASSERT_TRUE(waitClosed(oldSession));

   SocketTestClient client;
   login(client, "old");
   ASSERT_TRUE(waitFor(client, Retry));
   client.received.clear();
   client.send("new\n");
   ASSERT_TRUE(waitFor(client, "% "));

   // Port 0 stops listening but keeps the session.
   ASSERT_TRUE(TelConsole->setParameters(0, "new", "", false));
   EXPECT_FALSE(TelConsole->isListening());
   client.received.clear();
   client.send("echo(\"still here\");\n");
   ASSERT_TRUE(waitFor(client, outputLine("still here")));
}

TEST_F(TelnetConsoleTest, HostileClientsLeaveOthersServed)
{
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", true));

   // Half-open: connects and never says anything.
   SocketTestClient silent;
   ASSERT_TRUE(silent.connect(mPort));
   // Vanishes with a reset right after connecting.
   SocketTestClient vanishing;
   ASSERT_TRUE(vanishing.connect(mPort));
   ASSERT_TRUE(waitFor(vanishing, Greeting));
   vanishing.abort();
   // Binary garbage at the password prompt.
   SocketTestClient garbage;
   ASSERT_TRUE(garbage.connect(mPort));
   std::string noise;
   for (U32 i = 0; i < 3000; i++)
      noise += char((i * 131 + 7) & 0xFF);
   garbage.send(noise);

   // Logged in, an oversized line keeps its first 511 characters.
   SocketTestClient good;
   loginFull(good);
   const std::string longLine = "$longLine = \"" + std::string(600, 'a') + "\";";
   good.send(longLine + "\n");
   ASSERT_TRUE(pumpUntil([this] { step(); }, { &good }, [this] { return !mGame.lines.empty(); }));
   EXPECT_EQ(mGame.lines[0], longLine.substr(0, TelnetConsole::MaxLineLength));

   // Binary garbage from a logged-in client, zero bytes included.
   good.send(std::string("\x01\x02\0\xff\xfe junk\n", 11));
   good.send("echo(\"served\");\n");
   ASSERT_TRUE(waitFor(good, outputLine("served")));
   EXPECT_TRUE(silent.isOpen());
}

TEST_F(TelnetConsoleTest, IdleConnectionsNeverKeepAClientOut)
{
   TestClock clock;
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", false));
   SocketTestClient session;
   loginFull(session);

   // Three times as many idle connections as there are pending places, from three addresses:
   // every one is taken, the quietest making room.
   const char* const sources[] = { "127.0.0.1", "127.0.0.2", "127.0.0.3" };
   ClientCrowd idle;
   for (const char* source : sources)
      for (U32 i = 0; i < TelnetConsole::MaxPendingLogins; i++)
      {
         SocketTestClient* client = idle.connect(mPort, source);
         ASSERT_TRUE(client);
         ASSERT_TRUE(waitFor(*client, Greeting));
         clock.advance(1);
      }
   // No address holds more than its share, and what an address keeps is its newest.
   EXPECT_EQ(idle.pollOpen(), U32(TelnetConsole::MaxPendingLogins));
   for (U32 source = 0; source < 3; source++)
   {
      U32 open = 0;
      for (U32 i = 0; i < TelnetConsole::MaxPendingLogins; i++)
      {
         bool closed = idle.all()[source * TelnetConsole::MaxPendingLogins + i]->peerClosed;
         EXPECT_TRUE(!closed || open == 0) << "source " << source << " connection " << i;
         open += !closed;
      }
      EXPECT_GE(open, 1u);
      EXPECT_LE(open, U32(TelnetConsole::MaxPendingPerAddress));
   }

   // A client from yet another address, and one from a crowded address, both get in.
   SocketTestClient stranger;
   ASSERT_TRUE(stranger.connect(mPort, "127.0.0.1", "127.0.0.4"));
   ASSERT_TRUE(waitFor(stranger, Greeting));
   stranger.send("secret\n");
   SocketTestClient neighbour;
   ASSERT_TRUE(neighbour.connect(mPort, "127.0.0.1", "127.0.0.2"));
   ASSERT_TRUE(waitFor(neighbour, Greeting));
   neighbour.send("secret\n");
   ASSERT_TRUE(waitFor(stranger, "% "));
   ASSERT_TRUE(waitFor(neighbour, "% "));
   EXPECT_EQ(idle.pollOpen(), U32(TelnetConsole::MaxPendingLogins - 2));

   // Logins that never finish end after the login time; sessions stay.
   clock.advance(TelnetConsole::smLoginTimeoutMs);
   ASSERT_TRUE(pumpUntil([this] { step(); }, idle.all(), [&] { return idle.pollOpen() == 0; }));
   session.received.clear();
   session.send("echo(\"still served\");\n");
   ASSERT_TRUE(waitFor(session, outputLine("still served")));
}

TEST_F(TelnetConsoleTest, WrongPasswordsAreThrottledOverAllConnections)
{
   TestClock clock;
   TelnetConsole::smFailureDelayMs = 0;
   ASSERT_TRUE(TelConsole->setParameters(mPort, "secret", "", false));
   SocketTestClient session;
   loginFull(session);

   // Guessers on many connections, three guesses each, from two addresses, while time stands still.
   ClientCrowd guessers;
   ASSERT_TRUE(guessers.guess(mPort, 3 * TelnetConsole::MaxPendingLogins, "guess1\nguess2\nguess3\n",
                              [this] { step(); }));
   auto answered = [&] {
      U32 count = 0;
      for (SocketTestClient* guesser : guessers.all())
      {
         for (size_t at = 0; (at = guesser->received.find("Nope", at)) != std::string::npos; at++)
            count++;
         count += guesser->received.find(Goodbye) != std::string::npos;
      }
      return count;
   };
   pumpSteps([this] { step(); }, guessers.all(), 200);
   EXPECT_EQ(answered(), LoginGuard::smWrongBurst);

   // The session logged in before keeps working while the guessers wait.
   session.send("echo(\"session unaffected\");\n");
   ASSERT_TRUE(waitFor(session, outputLine("session unaffected")));

   // A client with the right password waits its turn behind the guesses already waiting, which
   // the refilling budget answers one at a time.
   SocketTestClient client;
   ASSERT_TRUE(client.connect(mPort, "127.0.0.1", "127.0.0.4"));
   client.send("secret\n");
   std::vector<SocketTestClient*> everyone = guessers.all();
   everyone.push_back(&client);
   U32 refills = clock.refillUntil([this] { step(); }, everyone,
                                   [&] { return client.received.find("% ") != std::string::npos; },
                                   TelnetConsole::MaxPendingLogins);
   EXPECT_NE(client.received.find("% "), std::string::npos);
   // At most every other pending login was ahead of it, and then it needed a refill itself.
   EXPECT_LE(refills, U32(TelnetConsole::MaxPendingLogins));
   // Each refill before its own answered one guess; the right password cost nothing, so the
   // guess behind it may have used that last refill.
   EXPECT_GE(answered(), LoginGuard::smWrongBurst + refills - 1);
   EXPECT_LE(answered(), LoginGuard::smWrongBurst + refills);
}
