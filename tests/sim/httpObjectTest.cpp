// TCP and HTTP objects fed through receive events: line splitting, the line cap, chunked bodies split anywhere, escaping and refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "sim/httpObject.h"
#include "sim/tcpObject.h"
#include "support/capturedOutput.h"

namespace
{
   std::vector<std::string> gHttpCalls;
}

// What scripts would define: every line and disconnect, in order (HTTP objects inherit them).
ConsoleMethod(TCPObject, onLine, void, 3, 3, "(line)")
{
   gHttpCalls.push_back("line " + std::string(argv[2]));
}

ConsoleMethod(TCPObject, onDisconnect, void, 2, 2, "")
{
   gHttpCalls.push_back("disconnect");
}

ConsoleMethod(TCPObject, onDNSFailed, void, 2, 2, "")
{
   gHttpCalls.push_back("dnsFailed");
}

namespace
{
   // Tags no descriptor has, so that closing them touches nothing.
   const char* const FakeTag = "1000000";
   const NetSocket ListenerTag = 1000001;

   /// What the listener's "onConnectRequest" makes of the connection offered: null takes none.
   TCPObject* (*gMakeAccepted)() = nullptr;
   TCPObject* gAccepted = nullptr;

   class TestListener : public TCPObject
   {
   public:
      void listenAs(NetSocket tag)
      {
         setSocketTag(tag);
         mLinkState = Listening;
      }
   };
}

ConsoleMethod(TCPObject, onConnectRequest, void, 4, 4, "(address, tag)")
{
   gHttpCalls.push_back("request " + std::string(argv[2]).substr(0, 12));
   if (!gMakeAccepted)
      return;
   TCPObject* accepted = gMakeAccepted();
   const char* tag[] = { argv[3] };
   if (accepted->takeNewArguments(1, tag) && accepted->registerObject())
      gAccepted = accepted;
   else
      delete accepted;
}

namespace
{

   class TcpObjectTest : public ::testing::Test
   {
   protected:
      TestListener* listener = nullptr;

      void SetUp() override
      {
         Sim::init();
         listener = new TestListener;
         ASSERT_TRUE(listener->registerObject());
         listener->listenAs(ListenerTag);
         gHttpCalls.clear();
      }
      void TearDown() override
      {
         listener->deleteObject();
         Sim::shutdown();
      }

      void offer()
      {
         TcpAcceptEvent event;
         event.portTag = U32(ListenerTag);
         event.connectionTag = U32(atoi(FakeTag));
         event.address.type = Net::IPAddress;
         event.address.netNum[0] = 127;
         event.address.netNum[3] = 1;
         event.address.port = 4000;
         TCPObject::processAcceptEvent(&event);
      }

      /// An object holding the connection the listener is offered, as a script would make it.
      template <class T> T* make()
      {
         gAccepted = nullptr;
         gMakeAccepted = []() -> TCPObject* { return new T; };
         offer();
         gMakeAccepted = nullptr;
         gHttpCalls.clear();
         T* object = dynamic_cast<T*>(gAccepted);
         EXPECT_NE(object, nullptr);
         return object;
      }

      void receive(const std::string& bytes)
      {
         for (size_t at = 0; at < bytes.size(); at += TcpReceiveEvent::MaxDataSize)
         {
            TcpReceiveEvent event;
            event.tag = U32(atoi(FakeTag));
            const size_t size = std::min(bytes.size() - at, size_t(TcpReceiveEvent::MaxDataSize));
            memcpy(event.data, bytes.data() + at, size);
            event.size = U16(TcpReceiveEvent::HeaderSize + size);
            TCPObject::processReceiveEvent(&event);
         }
      }

      void peerCloses()
      {
         TcpNotifyEvent event;
         event.state = TcpNotifyEvent::Disconnected;
         event.tag = U32(atoi(FakeTag));
         TCPObject::processNotifyEvent(&event);
      }
   };

   const std::vector<std::string> chunkedLines = { "line alpha", "line beta gamma", "line delta" };
   const std::string chunkedResponse = "HTTP/1.1 200 OK\r\n"
                                       "Content-Type: text/plain\r\n"
                                       "Transfer-Encoding: chunked\r\n"
                                       "\r\n"
                                       "b;ext=1\r\nalpha\nbeta \r\n"
                                       "9\r\ngamma\ndel\r\n"
                                       "3\r\nta\n\r\n"
                                       "0\r\n\r\n"
                                       "after the end\n";
}

TEST_F(TcpObjectTest, LinesSplitAcrossReadsAndAPendingLineBeforeTheDisconnect)
{
   TCPObject* object = make<TCPObject>();
   receive("hello\r\nwor");
   receive("ld\n");
   receive(std::string("nul\0ended\n", 10));
   receive("tail\r");
   EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "line hello", "line world", "line nul", "line ended" }));
   peerCloses();
   EXPECT_EQ(gHttpCalls.back(), "disconnect");
   EXPECT_EQ(gHttpCalls[gHttpCalls.size() - 2], "line tail");
   EXPECT_EQ(object->getSocketTag(), InvalidSocket);
   EXPECT_EQ(TCPObject::find(atoi(FakeTag)), nullptr);
   object->deleteObject();
}

TEST_F(TcpObjectTest, AConnectionIsTakenOnlyWhileOffered)
{
   // Outside the offer no object can take a socket by its number.
   TCPObject* stray = new TCPObject;
   const char* tag[] = { FakeTag };
   {
      CapturedOutput output;
      EXPECT_FALSE(stray->takeNewArguments(1, tag));
      EXPECT_EQ(output.all(), ""); // refused silently
   }
   delete stray;

   // An offer that no object takes leaves nothing behind; one that is taken is found by its tag.
   offer();
   EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "request IP:127.0.0.1" }));
   EXPECT_EQ(TCPObject::find(atoi(FakeTag)), nullptr);
   TCPObject* taken = make<TCPObject>();
   ASSERT_NE(taken, nullptr);
   EXPECT_EQ(TCPObject::find(atoi(FakeTag)), taken);
   EXPECT_EQ(taken->getLinkState(), U32(TCPObject::Connected));
   taken->deleteObject();
   EXPECT_EQ(TCPObject::find(atoi(FakeTag)), nullptr);
}

TEST_F(TcpObjectTest, AnEndlessLineIsRefused)
{
   TCPObject* object = make<TCPObject>();
   CapturedOutput output;
   receive("short\n" + std::string(TCPObject::MaxLineLength + 10, 'x') + "\nnever\n");
   EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "line short", "disconnect" }));
   EXPECT_NE(output.all().find("a line is longer than the limit; closing the connection."), std::string::npos);
   EXPECT_EQ(object->getSocketTag(), InvalidSocket);
   object->deleteObject();
}

// A connect the socket layer refuses leaves the object without a socket and prints nothing.
TEST_F(TcpObjectTest, ARefusedConnectPrintsNothing)
{
   TCPObject* object = new TCPObject;
   ASSERT_TRUE(object->registerObject());
   const std::string refused[] = { "ipx:00000000:000000000000:28000", "IPX:broadcast", "broadcast",
                                   "ip:Broadcast:28001", std::string(256, 'a') };
   for (const std::string& address : refused)
   {
      CapturedOutput output;
      object->connect(address.c_str());
      EXPECT_EQ(object->getSocketTag(), InvalidSocket) << address;
      EXPECT_TRUE(output.lines().empty()) << address << ": " << output.all();
   }
   EXPECT_TRUE(gHttpCalls.empty());
   object->deleteObject();
}

// A chunk size's letters past F count as digits 16 to 35: "1g" is a chunk of 32 bytes.
TEST_F(TcpObjectTest, ChunkSizeLettersPastFAreDigits)
{
   HTTPObject* object = make<HTTPObject>();
   CapturedOutput output;
   receive("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n1g\r\n" + std::string(31, 'x') + "\n\r\n0\r\n\r\n");
   EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "line " + std::string(31, 'x') }));
   EXPECT_EQ(object->getReadPhase(), U32(HTTPObject::ProcessingDone));
   EXPECT_EQ(output.all(), "");
   object->deleteObject();
}

// A port that cannot be listened on leaves the object without a socket; the object adds no message
// to the socket layer's.
TEST_F(TcpObjectTest, AListenThatFailsPrintsNothing)
{
   const int taken = socket(AF_INET, SOCK_STREAM, 0);
   ASSERT_GE(taken, 0);
   sockaddr_in address = {};
   address.sin_family = AF_INET;
   socklen_t size = sizeof(address);
   ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
   ASSERT_EQ(listen(taken, 1), 0);
   ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);

   TCPObject* object = new TCPObject;
   ASSERT_TRUE(object->registerObject());
   CapturedOutput output;
   Con::executef(object, "listen", std::to_string(ntohs(address.sin_port)).c_str());
   EXPECT_EQ(object->getSocketTag(), InvalidSocket);
   // The socket layer prints only its bind line, no "Connect error" for a failed bind.
   EXPECT_EQ(output.all(), "Binding server port to default IP");
   object->deleteObject();
   close(taken);
}

// An address that cannot stand in the request (a blank or a control character would write headers
// of its own) connects nowhere and prints nothing; the script hears "onDNSFailed" at the next sim
// step, as for a host that is not found. A new request before then takes its place.
TEST_F(TcpObjectTest, AnAddressThatCannotBeSentIsAHostNotFound)
{
   HTTPObject* object = new HTTPObject;
   ASSERT_TRUE(object->registerObject());
   CapturedOutput output;
   for (const char* address : { "exa mple.com:80", "host\r\nX-Injected: 1", "ip:" })
   {
      gHttpCalls.clear();
      Con::executef(object, "get", address, "/");
      EXPECT_EQ(object->getSocketTag(), InvalidSocket) << address;
      EXPECT_TRUE(gHttpCalls.empty()) << address;
      Sim::advanceTime(1);
      EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "dnsFailed" })) << address;
   }
   gHttpCalls.clear();
   Con::executef(object, "get", "bad host", "/");
   Con::executef(object, "get", "bad\thost", "/");
   Sim::advanceTime(1);
   EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "dnsFailed" }));
   EXPECT_EQ(output.all(), "");
   object->deleteObject();
}

TEST_F(TcpObjectTest, ChunkedBodySplitAnywhere)
{
   for (size_t cut = 0; cut <= chunkedResponse.size(); cut++)
   {
      gHttpCalls.clear();
      HTTPObject* object = make<HTTPObject>();
      receive(chunkedResponse.substr(0, cut));
      receive(chunkedResponse.substr(cut));
      EXPECT_EQ(gHttpCalls, chunkedLines) << "cut at " << cut;
      EXPECT_EQ(object->getReadPhase(), U32(HTTPObject::ProcessingDone));
      object->deleteObject();
   }
}

TEST_F(TcpObjectTest, PlainBodyEndsWithTheConnection)
{
   // The status line is not read: whatever the first line holds, the headers follow it.
   for (const char* status : { "HTTP/1.0 200 OK", "SMTP ready", "" })
   {
      gHttpCalls.clear();
      HTTPObject* object = make<HTTPObject>();
      receive(std::string(status) + "\r\nContent-Length: 12\r\n\r\nfirst\nsecond");
      EXPECT_EQ(object->getReadPhase(), U32(HTTPObject::ProcessingBody)) << status;
      peerCloses();
      EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "line first", "line second", "disconnect" })) << status;
      object->deleteObject();
   }
}

TEST_F(TcpObjectTest, BrokenResponsesAreRefused)
{
   struct Case
   {
      std::string response;
      const char* error;
   };
   std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
   for (U32 i = 0; i <= HTTPObject::MaxHeaderLines; i++)
      manyHeaders += "X-Filler: 1\r\n";
   const Case cases[] = {
      { manyHeaders + "\r\nbody\n", "the response has too many header lines" },
      { "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nzzzzzz\r\nbody\r\n", "bad chunk size in the response" },
      { "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n7fffffff\r\nbody\r\n", "bad chunk size in the response" },
   };
   for (const Case& c : cases)
   {
      gHttpCalls.clear();
      CapturedOutput output;
      HTTPObject* object = make<HTTPObject>();
      receive(c.response);
      EXPECT_NE(output.all().find(std::string(c.error) + "; closing the connection."), std::string::npos)
         << output.all();
      EXPECT_EQ(gHttpCalls, (std::vector<std::string>{ "disconnect" }));
      EXPECT_EQ(object->getSocketTag(), InvalidSocket);
      object->deleteObject();
   }
}

TEST(HttpObjectText, EscapingChunkSizesAndHostHeaders)
{
   char out[64];
   const std::pair<const char*, const char*> escapes[] = {
      { "/path?a b&c", "/path?a%20b%26c" },
      { "/p?q=1:2/x", "/p?q=1:2/x" },
      { "\"#$%'+-_~", "%22%23%24%25%27%2B%2D%5F%7E" },
      { "\x7f\x01\xc3\xa9", "\x7f%01%C3%A9" },
   };
   for (const auto& e : escapes)
   {
      HTTPObject::escape(e.first, out, sizeof(out));
      EXPECT_STREQ(out, e.second);
   }
   // Cut at whole escapes: "a %2" never appears.
   EXPECT_EQ(HTTPObject::escape("a   ", out, 6), 4u);
   EXPECT_STREQ(out, "a%20");

   const std::pair<const char*, S64> sizes[] = {
      { "1a", 26 },
      { "0", 0 },
      { "1A;name=value", 26 },
      { "10 ", 16 },
      { "1000000", 16 * 1024 * 1024 },
      { "1000001", -1 },
      { "FFFFFFFFFFFF", -1 },
      // Reading stops at the first character that is no letter or digit; G to Z are digits 16 to 35.
      { "g", 16 },
      { "1g", 32 },
      { "zz", 35 * 16 + 35 },
      { "1-2", 1 },
      { "", 0 },
      { ";1", 0 },
   };
   for (const auto& s : sizes)
   {
      U32 size = 12345;
      EXPECT_EQ(HTTPObject::parseChunkSize(s.first, &size), s.second >= 0) << s.first;
      if (s.second >= 0)
      {
         EXPECT_EQ(size, U32(s.second)) << s.first;
      }
   }

   const std::pair<const char*, const char*> hosts[] = {
      { "IP:example.com:8080", "example.com:8080" },
      { "example.com:80", "example.com" },
      { "127.0.0.1", "127.0.0.1" },
      { "bad host", nullptr },
      { "evil\r\nX: y", nullptr },
      { "", nullptr },
   };
   for (const auto& h : hosts)
   {
      std::string host;
      EXPECT_EQ(HTTPObject::hostHeader(h.first, &host), h.second != nullptr) << h.first;
      if (h.second)
      {
         EXPECT_EQ(host, h.second);
      }
   }
}
