// File download over a local connection: a missing file fetched, kept and found again; what a server refuses to send and a client refuses to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/resManager.h"
#include "platform/platformFile.h"
#include "platform/platformTimer.h"
#include "sim/netDownload.h"
#include "sim/netTestSupport.h"
#include "support/scratchDirectory.h"

/// A ghost-always object that needs a file: its ghost does not load while the file is missing.
class TestFileObject : public NetObject
{
   typedef NetObject Parent;

public:
   TestFileObject() { mNetFlags |= Ghostable | ScopeAlways; }
   DECLARE_CONOBJECT(TestFileObject);

   std::string fileName;
   static U32 smLoadsAfterDownload;

   bool onAdd() override
   {
      if (isGhost())
      {
         if (!gResourceManager->find(fileName.c_str()))
            return false;
         smLoadsAfterDownload += NetConnection::requireFilesFlag;
      }
      return Parent::onAdd();
   }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeString(fileName.c_str());
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      char name[256];
      stream->readString(name);
      fileName = name;
   }
};
U32 TestFileObject::smLoadsAfterDownload = 0;
IMPLEMENT_CO_NETOBJECT_V1(TestFileObject);

/// A ghost-always object that goes on without its file, as one does without a texture, and tells
/// the resource manager so.
class TestOptionalFileObject : public TestFileObject
{
   typedef TestFileObject Parent;

public:
   DECLARE_CONOBJECT(TestOptionalFileObject);

   bool hasFile = false;
   static U32 smAdds;

   bool onAdd() override
   {
      if (isGhost())
      {
         smAdds++;
         hasFile = gResourceManager->find(fileName.c_str()) != nullptr;
         if (!hasFile)
            gResourceManager->logLoadWithoutFile();
      }
      return NetObject::onAdd();
   }
};
U32 TestOptionalFileObject::smAdds = 0;
IMPLEMENT_CO_NETOBJECT_V1(TestOptionalFileObject);

/// A ghost-always object whose ghost loads only the version of its file that the server runs (by
/// CRC), as terrains and interiors do.
class TestCrcFileObject : public NetObject
{
   typedef NetObject Parent;

public:
   TestCrcFileObject() { mNetFlags |= Ghostable | ScopeAlways; }
   DECLARE_CONOBJECT(TestCrcFileObject);

   std::string fileName;
   U32 crc = 0;

   bool onAdd() override
   {
      if (isGhost())
      {
         U32 local = 0;
         if (!gResourceManager->find(fileName.c_str()) || !gResourceManager->getCrc(fileName.c_str(), local))
            return false;
         if (local != crc)
         {
            gResourceManager->fetchAgain(fileName.c_str());
            NetConnection::setLastError("Your file doesn't match the server's.");
            return false;
         }
      }
      return Parent::onAdd();
   }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeString(fileName.c_str());
      stream->write(crc);
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      char name[256];
      stream->readString(name);
      fileName = name;
      stream->read(&crc);
   }
};
IMPLEMENT_CO_NETOBJECT_V1(TestCrcFileObject);

namespace
{
   std::string bytes(U32 size, U32 seed)
   {
      std::string data(size, '\0');
      for (U32 i = 0; i < size; i++)
         data[i] = char((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
      return data;
   }

   std::string readResource(const char* name)
   {
      Stream* stream = gResourceManager->openStream(name);
      if (!stream)
         return "<missing>";
      std::string data(stream->getStreamSize(), '\0');
      stream->read(U32(data.size()), data.data());
      gResourceManager->closeStream(stream);
      return data;
   }

   bool mentions(const CapturedOutput& output, const std::string& text)
   {
      return output.all().find(text) != std::string::npos;
   }

   /// Two machines in one process: each end has its own game directory and resource manager,
   /// made current while that end reads what arrives.
   class NetDownloadTest : public LocalPairTest
   {
   protected:
      ScratchDirectory scratch;
      ResourceManager* serverFiles = nullptr;
      ResourceManager* clientFiles = nullptr;

      void SetUp() override
      {
         ASSERT_TRUE(scratch.createAndEnter("kavrelDownload"));
         std::filesystem::create_directories("server/srv");
         std::filesystem::create_directories("client");
         for (ResourceManager** files : { &serverFiles, &clientFiles })
         {
            *files = new ResourceManager;
            gResourceManager = *files;
            NetDownload::install();
         }
         LocalPairTest::SetUp();
         // Connection messages reach a client that keeps a ghost table.
         server->enableGhostSending();
         client->enableGhostReceiving();
         TestConnection::calls.clear();
         asClient();
      }
      void TearDown() override
      {
         asClient();
         LocalPairTest::TearDown();
         Con::setBoolVariable("$NetConnection::neverUploadFiles", false);
         Con::setBoolVariable("$NetConnection::neverDownloadFiles", false);
         std::filesystem::current_path(scratch.path());
         delete serverFiles;
         delete clientFiles;
         gResourceManager = nullptr;
         scratch.leave();
      }

      void asServer()
      {
         std::filesystem::current_path(scratch.path("server"));
         gResourceManager = serverFiles;
      }
      void asClient()
      {
         std::filesystem::current_path(scratch.path("client"));
         gResourceManager = clientFiles;
      }
      /// Each end reads what the other sends in its own directory.
      void pump(U32 ms)
      {
         for (U32 t = 0; t < ms; t += 16)
         {
            Platform::advanceTime(16);
            // The sim's timed events are the server's (a changed file's next look), with its files.
            asServer();
            Sim::advanceTime(16);
            client->checkPacketSend(false);
            asClient();
            server->checkPacketSend(false);
         }
      }
      /// The server's files, written and scanned as the mod path "srv".
      void serveFiles(const std::vector<std::pair<std::string, std::string>>& files)
      {
         asServer();
         for (const auto& [name, data] : files)
            ScratchDirectory::writeFile(name, data);
         ASSERT_TRUE(gResourceManager->setModPaths("srv"));
         asClient();
      }
      bool done() const
      {
         return std::find(TestConnection::calls.begin(), TestConnection::calls.end(), "downloads done") !=
                TestConnection::calls.end();
      }
   };
}

TEST_F(NetDownloadTest, MissingFilesAreFetchedKeptAndFoundUnderTheirNames)
{
   // 126 bytes are two full chunks, 127 need a third; 5000 bytes outrun the chunks kept in flight.
   const std::string a = bytes(126, 1), b = bytes(127, 2), c = bytes(5000, 3);
   for (const char* name : { "srv/data/a.png", "srv/data/b.dts", "srv/data/absent.png", "srv/sound/c.wav" })
      client->addMissingFile(name);
   serveFiles({ { "srv/data/a.png", a }, { "srv/data/b.dts", b }, { "srv/sound/c.wav", c } });
   CapturedOutput output;
   client->sendNextFileDownloadRequest();
   EXPECT_TRUE(mentions(output, "Sending request for file srv/data/a.png"));
   EXPECT_TRUE(mentions(output, "Sending request for file srv/sound/c.wav"));

   client->setSimulatedNetParams(0.2f, 0);
   server->setSimulatedNetParams(0.2f, 0);
   pump(60000);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(done());
   EXPECT_EQ(client->getMissingFileCount(), 0u);
   EXPECT_EQ(client->getFilesDownloaded(), 3u);
   EXPECT_TRUE(mentions(output, "Sending file 'srv/data/a.png'."));
   EXPECT_TRUE(mentions(output, "No such file 'srv/data/absent.png'."));
   EXPECT_TRUE(mentions(output, "Saving file srv/sound/c.wav."));

   // Kept in the download folder, never beside the game's own files, and found under their names.
   EXPECT_EQ(ScratchDirectory::readFile("downloads/srv/data/b.dts"), b);
   EXPECT_FALSE(Platform::isFile("srv/data/a.png"));
   EXPECT_EQ(readResource("srv/data/a.png"), a);
   EXPECT_EQ(readResource("srv/data/b.dts"), b);
   EXPECT_EQ(readResource("srv/sound/c.wav"), c);
   // Also after a restart.
   delete clientFiles;
   clientFiles = gResourceManager = new ResourceManager;
   NetDownload::install();
   EXPECT_EQ(readResource("srv/data/a.png"), a);

   // Present now, so never asked for again.
   TestConnection::calls.clear();
   output.clear();
   client->addMissingFile("srv/data/a.png");
   client->sendNextFileDownloadRequest();
   EXPECT_FALSE(mentions(output, "Sending request"));
   EXPECT_TRUE(done());
}

// No asset is empty: kept, an empty download would be found, fail to load and be refused for good.
TEST_F(NetDownloadTest, EmptyFilesAreNeitherSentNorKept)
{
   serveFiles({ { "srv/empty.png", "" } });
   CapturedOutput output;
   client->addMissingFile("srv/empty.png");
   client->sendNextFileDownloadRequest();
   pump(2000);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(done());
   EXPECT_TRUE(mentions(output, "Refused to send file 'srv/empty.png': empty.")) << output.all();
   EXPECT_FALSE(Platform::isFile("downloads/srv/empty.png"));
}

TEST_F(NetDownloadTest, ServerRefusesFilesOutsideItsAssets)
{
   serveFiles({ { "srv/data/ok.png", "ok" },
                { "srv/main.cs", "echo();" },
                { "srv/main.cs.dso", "x" },
                { "srv/data/\x01\x02.png", "c" },
                { "srv/data/\x7f.png", "d" } });
   // Inside the tree but not scanned, outside the mod paths, or among downloads.
   asServer();
   ScratchDirectory::writeFile("srv/later.png", "late");
   ScratchDirectory::writeFile("other/x.png", "x");
   ScratchDirectory::writeFile("downloads/srv/d.png", "d");
   const char* refused[] = { "../x.png",
                             "/etc/passwd",
                             "srv/../srv/data/ok.png",
                             "srv/main.cs",
                             "srv/main.cs.dso",
                             "srv/later.png",
                             "other/x.png",
                             "downloads/srv/d.png",
                             "srv\\data\\ok.png",
                             "",
                             "srv/data/\x01\x02.png",
                             "srv/data/a\x1b[2J.png",
                             "srv/data/\x7f.png" };
   for (const char* name : refused)
   {
      CapturedOutput output;
      EXPECT_FALSE(server->beginUpload(name)) << name;
      // The client's name, escaped: a terminal escape in it does not reach the operator's screen.
      char shown[256];
      Con::escapeControlChars(shown, sizeof(shown), name);
      EXPECT_TRUE(mentions(output, std::string("Refused to send file '") + shown + "'")) << name << output.all();
   }
   {
      CapturedOutput output;
      EXPECT_FALSE(server->beginUpload("srv/data/a\x1b[2J.png"));
      EXPECT_EQ(output.all().find('\x1b'), std::string::npos) << output.all();
   }
   CapturedOutput output;
   EXPECT_TRUE(server->beginUpload("srv/data/ok.png"));
   asClient();
   EXPECT_TRUE(mentions(output, "Sending file 'srv/data/ok.png'."));
}

TEST_F(NetDownloadTest, ClientRefusesToKeepUnsafeNames)
{
   CapturedOutput output;
   for (const char* name : { "../x.png", "/etc/passwd", "srv/foo.cs", "srv/foo.dso", "srv/gui/a.gui", "srv/a.mis",
                             "srv/\x01\x02.png", "srv/tab\there.png", "srv/\x7f.png" })
      client->addMissingFile(name);
   client->sendNextFileDownloadRequest();
   EXPECT_TRUE(mentions(output, "Not requesting file '../x.png'"));
   EXPECT_TRUE(mentions(output, "Not requesting file 'srv/foo.cs'"));
   EXPECT_TRUE(mentions(output, "Not requesting file 'srv/\x01\x02.png'"));
   EXPECT_FALSE(mentions(output, "Sending request"));
   EXPECT_EQ(client->getMissingFileCount(), 0u);
   EXPECT_TRUE(done());
}

TEST(NetDownloadNames, DataFilesOnlyWithinTheTree)
{
   struct Case
   {
      const char* name;
      bool valid;
   };
   const Case cases[] = {
      { "srv/interiors/room.map", true }, { "srv/interiors/ROOM.MAP", true }, { "srv/room.map.cs", false },
      { "../room.map", false },           { "srv/room.mapx", false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(NetDownload::isValidDownloadName(c.name), c.valid) << c.name;
}

TEST_F(NetDownloadTest, FileRequestsFromAServerAreRefused)
{
   // A client never sends its files.
   ScratchDirectory::writeFile("srv/data/ok.png", "ok");
   ASSERT_TRUE(gResourceManager->setModPaths("srv"));
   CapturedOutput output;
   EXPECT_FALSE(client->beginUpload("srv/data/ok.png"));
   EXPECT_TRUE(mentions(output, "Refused to send file 'srv/data/ok.png'"));

   // And a request arriving at a client ends the connection.
   AbstractClassRep* rep = AbstractClassRep::findClassRep("FileDownloadRequestEvent");
   ASSERT_NE(rep, nullptr);
   server->postNetEvent(dynamic_cast<NetEvent*>(rep->create()));
   pump(500);
   ASSERT_FALSE(client->errors.empty());
   EXPECT_EQ(client->errors[0], "Invalid Packet.");
}

TEST_F(NetDownloadTest, AnnouncedSizesAndChunksAreChecked)
{
   // Larger than the cap: the connection fails.
   client->addMissingFile("srv/big.png");
   server->sendConnectionMessage(NetConnection::FileDownloadSizeMessage, NetDownload::MaxFileSize + 1);
   pump(500);
   ASSERT_EQ(client->errors.size(), 1u);
   // Without a full stop of its own: the connection's error line ends with one.
   EXPECT_EQ(client->errors[0], "File download too large: 16777217 bytes (at most 16777216)");

   // A chunk past the announced size, or with nothing announced.
   U8 data[63] = {};
   NetConnection::clearLastError();
   client->setDownloadSize(10);
   client->storeChunk(data, 8);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   client->storeChunk(data, 3);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid file chunk from server.");

   NetConnection::clearLastError();
   TestConnection* fresh = new TestConnection;
   ASSERT_TRUE(fresh->registerObject());
   fresh->storeChunk(data, 5);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid file chunk from server.");
   NetConnection::clearLastError();
   fresh->addMissingFile("srv/a.png");
   fresh->storeChunk(data, 5);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid file chunk from server.");
   fresh->deleteObject();
   NetConnection::clearLastError();
}

TEST_F(NetDownloadTest, RequestsCarryAtMostThirtyOneFiles)
{
   for (int i = 0; i < 40; i++)
      client->addMissingFile(("srv/f" + std::to_string(i) + ".png").c_str());
   serveFiles({ { "srv/keep.png", "k" } });
   CapturedOutput output;
   client->sendNextFileDownloadRequest();
   EXPECT_TRUE(mentions(output, "Sending request for file srv/f30.png"));
   EXPECT_FALSE(mentions(output, "Sending request for file srv/f31.png"));
   // The server has none of them: each is dropped, then the rest are asked for.
   pump(3000);
   EXPECT_TRUE(mentions(output, "Sending request for file srv/f39.png"));
   EXPECT_EQ(client->getMissingFileCount(), 0u);
   EXPECT_TRUE(done());
}

TEST_F(NetDownloadTest, SwitchesToNeverSendOrFetch)
{
   client->addMissingFile("srv/a.png");
   Con::setBoolVariable("$NetConnection::neverDownloadFiles", true);
   CapturedOutput output;
   client->sendNextFileDownloadRequest();
   EXPECT_FALSE(mentions(output, "Sending request"));
   EXPECT_TRUE(done());

   Con::setBoolVariable("$NetConnection::neverDownloadFiles", false);
   Con::setBoolVariable("$NetConnection::neverUploadFiles", true);
   TestConnection::calls.clear();
   serveFiles({ { "srv/a.png", "a" } });
   client->addMissingFile("srv/a.png");
   client->sendNextFileDownloadRequest();
   pump(2000);
   // Every path is answered as absent, so the client stops asking.
   EXPECT_FALSE(mentions(output, "Sending file"));
   EXPECT_TRUE(done());
   EXPECT_EQ(client->getMissingFileCount(), 0u);
   EXPECT_FALSE(Platform::isFile("downloads/srv/a.png"));
}

TEST_F(NetDownloadTest, GhostAlwaysObjectsWaitForTheirFiles)
{
   serveFiles({ { "srv/data/tex.png", bytes(300, 4) } });
   asServer();
   TestFileObject* object = new TestFileObject;
   object->fileName = "srv/data/tex.png";
   ASSERT_TRUE(object->registerObject());
   TestFileObject::smLoadsAfterDownload = 0;
   server->activateGhosting();
   asClient();
   CapturedOutput output;
   pump(3000);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(mentions(output, "Sending request for file srv/data/tex.png"));
   EXPECT_TRUE(server->isGhostingActive());
   EXPECT_EQ(TestFileObject::smLoadsAfterDownload, 1u);
   TestFileObject* ghost = dynamic_cast<TestFileObject*>(client->resolveGhost(server->getGhostIndex(object)));
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->fileName, "srv/data/tex.png");
   object->deleteObject();
}

TEST_F(NetDownloadTest, AnObjectWhoseFileNobodyHasFailsTheConnection)
{
   serveFiles({ { "srv/data/other.png", "x" } });
   asServer();
   TestFileObject* object = new TestFileObject;
   object->fileName = "srv/data/nowhere.png";
   ASSERT_TRUE(object->registerObject());
   server->activateGhosting();
   asClient();
   CapturedOutput output;
   pump(3000);
   EXPECT_TRUE(mentions(output, "No such file 'srv/data/nowhere.png'."));
   ASSERT_EQ(client->errors.size(), 1u);
   EXPECT_EQ(client->errors[0], "Invalid packet.");
   EXPECT_FALSE(server->isGhostingActive());
   object->deleteObject();
}

TEST_F(NetDownloadTest, AnObjectThatWentWithoutAFileIsAddedAgainWithItOnceItCameOrWithoutItWhenNoneCame)
{
   const struct
   {
      const char* what;
      bool served;
      U32 adds; ///< of the ghost
   } cases[] = {
      { "the server lacks it too: added without it after the pass that brought nothing", false, 2 },
      { "the server has it: added again with it", true, 2 },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      serveFiles({ { c.served ? "srv/data/opt.png" : "srv/data/other.png", bytes(200, 9) } });
      asServer();
      TestOptionalFileObject* object = new TestOptionalFileObject;
      object->fileName = "srv/data/opt.png";
      ASSERT_TRUE(object->registerObject());
      TestOptionalFileObject::smAdds = 0;
      server->activateGhosting();
      asClient();
      CapturedOutput output;
      pump(3000);
      EXPECT_TRUE(client->errors.empty());
      EXPECT_TRUE(mentions(output, "Sending request for file srv/data/opt.png"));
      EXPECT_TRUE(server->isGhostingActive());
      EXPECT_EQ(TestOptionalFileObject::smAdds, c.adds);
      auto* ghost = dynamic_cast<TestOptionalFileObject*>(client->resolveGhost(server->getGhostIndex(object)));
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->hasFile, c.served);
      asServer();
      server->resetGhosting();
      object->deleteObject();
      asClient();
   }
}

namespace
{
   size_t countOf(const std::string& text, const std::string& what)
   {
      size_t count = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
         count++;
      return count;
   }
}

TEST_F(NetDownloadTest, AKeptDownloadThatDiffersFromTheServersIsFetchedAgainOnceAndTheGamesOwnFilesNever)
{
   const std::string served = bytes(3000, 5), older = bytes(2000, 6);
   serveFiles({ { "srv/data/tex.png", served } });
   asServer();
   U32 servedCrc = 0;
   ASSERT_TRUE(gResourceManager->getCrc("srv/data/tex.png", servedCrc));
   const struct
   {
      const char* what;
      const char* ownFile; // the client's own copy in its game tree, or null
      const char* kept;    // a copy another server sent, or null
      U32 crc;             // what the server says it runs
      bool joins;
      const char* downloaded; // the download folder's copy afterwards
   } cases[] = {
      { "a copy another server sent is replaced", nullptr, "kept", servedCrc, true, "served" },
      { "a server whose file is not what it runs: fetched once, then refused", nullptr, "kept", servedCrc ^ 1, false,
        "served" },
      { "the game's own file is never replaced", "own", nullptr, servedCrc, false, nullptr },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      asClient();
      std::filesystem::remove_all("downloads");
      std::filesystem::remove_all("srv");
      delete clientFiles;
      clientFiles = gResourceManager = new ResourceManager;
      NetDownload::install();
      if (c.ownFile)
         ScratchDirectory::writeFile("srv/data/tex.png", older);
      if (c.kept)
         ScratchDirectory::writeFile("downloads/srv/data/tex.png", older);
      client->errors.clear();

      asServer();
      TestCrcFileObject* object = new TestCrcFileObject;
      object->fileName = "srv/data/tex.png";
      object->crc = c.crc;
      ASSERT_TRUE(object->registerObject());
      server->activateGhosting();
      asClient();
      CapturedOutput output;
      pump(4000);
      asClient();
      EXPECT_EQ(countOf(output.all(), "Sending request for file srv/data/tex.png"), c.ownFile ? 0u : 1u)
         << output.all();
      if (c.joins)
      {
         EXPECT_TRUE(client->errors.empty());
         EXPECT_NE(client->resolveGhost(server->getGhostIndex(object)), nullptr);
      }
      else
      {
         ASSERT_EQ(client->errors.size(), 1u);
         EXPECT_EQ(client->errors[0], "Your file doesn't match the server's.");
      }
      if (c.downloaded)
      {
         EXPECT_EQ(ScratchDirectory::readFile("downloads/srv/data/tex.png"), served);
      }
      else
      {
         EXPECT_FALSE(Platform::isFile("downloads/srv/data/tex.png"));
      }
      if (c.ownFile)
      {
         EXPECT_EQ(ScratchDirectory::readFile("srv/data/tex.png"), older);
      }
      asServer();
      server->resetGhosting();
      object->deleteObject();
      // A new connection may fetch again.
      asClient();
      gResourceManager->forgetFetchedAgain();
   }
}

TEST_F(NetDownloadTest, AFileCutShortWhileItIsSentIsSentAgainFromTheNewFile)
{
   const std::string first = bytes(40000, 7), second = bytes(3000, 8);
   serveFiles({ { "srv/data/ground.ter", first } });
   client->addMissingFile("srv/data/ground.ter");
   client->sendNextFileDownloadRequest();
   CapturedOutput output;
   pump(150);
   ASSERT_FALSE(done());
   // Written again in place, shorter, while the first chunks are on their way.
   asServer();
   ScratchDirectory::writeFile("srv/data/ground.ter", second);
   asClient();
   pump(20000);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(server->errors.empty());
   EXPECT_TRUE(done()) << output.all();
   EXPECT_FALSE(mentions(output, "sending it again")) << output.all();
   EXPECT_EQ(ScratchDirectory::readFile("downloads/srv/data/ground.ter"), second);
}

TEST_F(NetDownloadTest, AFileGoneWhileItIsSentEndsTheConnectionWithTheReason)
{
   serveFiles({ { "srv/data/ground.ter", bytes(40000, 9) } });
   client->addMissingFile("srv/data/ground.ter");
   client->sendNextFileDownloadRequest();
   CapturedOutput output;
   pump(150);
   ASSERT_FALSE(done());
   asServer();
   ScratchDirectory::writeFile("srv/data/ground.ter", "");
   std::filesystem::remove("srv/data/ground.ter");
   asClient();
   // Gone is what a rewrite looks like for a moment too: the server looks again for 20 seconds
   // (40 looks half a second apart) before it lets the client go.
   pump(5000);
   asServer();
   EXPECT_TRUE(server->errors.empty());
   asClient();
   pump(20000);
   EXPECT_FALSE(done());
   ASSERT_EQ(server->errors.size(), 1u) << output.all();
   EXPECT_EQ(server->errors[0],
             "The server could not send the file srv/data/ground.ter: it changed while it was sent.");
}

namespace
{
   /// What the loading screen is told: "path received size" per call.
   std::vector<std::string> gChunkCalls;
}

ConsoleFunction(onFileChunkReceived, void, 4, 4, "(path, received, size)")
{
   gChunkCalls.push_back(std::string(argv[1]) + " " + argv[2] + " " + argv[3]);
}

// Told after each chunk that leaves the file incomplete: 126 bytes once at 63, 127 bytes at 63 and 126.
TEST_F(NetDownloadTest, TheLoadingScreenIsToldOfEachChunkButTheLast)
{
   serveFiles({ { "srv/data/a.png", bytes(126, 1) }, { "srv/data/b.dts", bytes(127, 2) } });
   gChunkCalls.clear();
   client->addMissingFile("srv/data/a.png");
   client->addMissingFile("srv/data/b.dts");
   client->sendNextFileDownloadRequest();
   pump(5000);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(done());
   EXPECT_EQ(gChunkCalls,
             (std::vector<std::string>{ "srv/data/a.png 63 126", "srv/data/b.dts 63 127", "srv/data/b.dts 126 127" }));
}

namespace
{
   class NetDownloadStallTest : public NetDownloadTest
   {
   protected:
      /// The server sends for `serverMs`, then nothing more; the client's stall check runs each
      /// half second, as the net interface's sweep does (more often than it).
      void serverStopsAfter(U32 serverMs, bool announced)
      {
         serveFiles({ { "srv/data/big.ter", bytes(40000, 10) } });
         gChunkCalls.clear();
         client->addMissingFile("srv/data/big.ter");
         client->sendNextFileDownloadRequest();
         pump(serverMs);
         // The loading screen is told the file and its size with each chunk, from the first on.
         EXPECT_EQ(!gChunkCalls.empty(), announced);
         if (announced)
         {
            EXPECT_EQ(gChunkCalls.front(), "srv/data/big.ter 63 40000");
         }
         for (U32 t = 0; t < 29000; t += 500)
         {
            Platform::advanceTime(500);
            client->checkPacketSend(false);
            EXPECT_FALSE(client->checkDownloadStall(Platform::getVirtualMilliseconds())) << t;
         }
         EXPECT_TRUE(client->errors.empty());
         Platform::advanceTime(1500);
         EXPECT_TRUE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
         ASSERT_EQ(client->errors.size(), 1u);
         EXPECT_EQ(client->errors[0],
                   "The server stopped sending the file srv/data/big.ter: nothing arrived for 30 seconds");
         // Said once.
         Platform::advanceTime(5000);
         EXPECT_FALSE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
      }
   };
}

// A server that stops sending a file would hold the client in loading for ever: with no new chunk
// for 30 s (the preference's default) the client ends the join with a sentence naming the file.
TEST_F(NetDownloadStallTest, AServerThatSendsNothingAfterTheRequestEndsTheJoinNamingTheFile)
{
   EXPECT_EQ(NetConnection::smDownloadStallTimeout, 30000);
   EXPECT_EQ(Con::getIntVariable("$pref::Net::DownloadStallTimeout"), 30000);
   serverStopsAfter(0, false);
}

TEST_F(NetDownloadStallTest, AServerThatStopsPartWayThroughAFileEndsTheJoinNamingIt)
{
   serverStopsAfter(300, true);
}

// A slow server is not a dead one: a chunk within the limit, every time, keeps the join going; the
// limit comes from the preference.
TEST_F(NetDownloadStallTest, AChunkWithinTheLimitKeepsTheJoinGoing)
{
   Con::setIntVariable("$pref::Net::DownloadStallTimeout", 3000);
   client->addMissingFile("srv/data/big.ter");
   client->sendNextFileDownloadRequest();
   client->setDownloadSize(200);
   U8 data[63] = {};
   for (int i = 0; i < 3; i++)
   {
      Platform::advanceTime(2900);
      EXPECT_FALSE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
      client->storeChunk(data, 63);
   }
   Platform::advanceTime(3100);
   EXPECT_TRUE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
   Con::setIntVariable("$pref::Net::DownloadStallTimeout", 30000);
   ASSERT_EQ(client->errors.size(), 1u);
   EXPECT_EQ(client->errors[0], "The server stopped sending the file srv/data/big.ter: nothing arrived for 3 seconds");
   NetConnection::clearLastError();
}

namespace
{
   /// What the loading screen is told of the rate: "path bytesPerSecond minRate windowBytesPerSecond"
   /// per call.
   std::vector<std::string> gRateCalls;
}

ConsoleFunction(onFileDownloadRate, void, 5, 5, "(path, bytesPerSecond, minRate, windowBytesPerSecond)")
{
   gRateCalls.push_back(std::string(argv[1]) + " " + argv[2] + " " + argv[3] + " " + argv[4]);
}

// A server that drips a file keeps within the stall limit, and would hold the join for ever: a
// download must bring $pref::Net::DownloadMinRate bytes a second (256 unless set) over its last 30
// whole seconds, else the join ends with a sentence naming the file and the rate. A slow start or one
// slow moment is not a slow server. The stall check runs each half second (the sweep: 1.5 s).
TEST_F(NetDownloadStallTest, ADownloadBelowTheLeastRateOverItsWindowEndsTheJoinNamingTheFileAndTheRate)
{
   EXPECT_EQ(NetConnection::smDownloadMinRate, 256);
   EXPECT_EQ(Con::getIntVariable("$pref::Net::DownloadMinRate"), 256);
   struct Case
   {
      const char* what;
      S32 minRate;
      U32 gapMs;                // between chunks
      U32 chunkBytes;           // in each
      U32 silentFrom, silentTo; // ms after the request with no chunks
      U32 endsAtMs;             // when the join ends (0: never within runMs)
      const char* rate;         // as the sentence gives it
      U32 firstRate;            // told the script after the first second: the bytes of that second
      U32 rateAt45;             // told at 45 s when it runs so long: the bytes of the seconds 40 to 44, over 5
      U32 windowAt45;           // and the window's: the bytes of the seconds 15 to 44, over 30
   };
   const U32 runMs = 100000;
   const Case cases[] = {
      // 1 byte in the seconds 0 to 29 (at 29 s): the join ends at 30 s.
      { "a byte every 29 seconds", 256, 29000, 1, 0, 0, 30000, "0.0", 0, 0, 0 },
      // Chunks at 250, 500, ... ms: 119 of them (7,497 bytes) before 30 s.
      { "a trickle just under the floor", 256, 250, 63, 0, 0, 30000, "249.9", 3 * 63, 0, 0 },
      { "a trickle just over it (315 bytes a second)", 256, 200, 63, 0, 0, 0, nullptr, 4 * 63, 5 * 63, 5 * 63 },
      { "a slow start: nothing for 15 s, then 1,260 bytes a second", 256, 50, 63, 0, 15000, 0, nullptr, 0, 20 * 63,
        20 * 63 },
      // The last seconds show nothing; the window still holds 25 seconds of 1,260 bytes.
      { "one slow moment: nothing for 20 s at 40 s", 256, 50, 63, 40000, 60000, 0, nullptr, 19 * 63, 0,
        25 * 20 * 63 / 30 },
      // 10 bytes every 5 s from 5 s: 50 bytes in the seconds 0 to 29.
      { "a drip with the floor set higher", 1000, 5000, 10, 0, 0, 30000, "1.7", 0, 0, 0 },
      { "a drip with the floor off", 0, 29000, 1, 0, 0, 0, nullptr, 0, 0, 0 },
   };
   client->addMissingFile("srv/data/big.ter");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Con::setIntVariable("$pref::Net::DownloadMinRate", c.minRate);
      client->errors.clear();
      gRateCalls.clear();
      client->sendNextFileDownloadRequest();
      client->setDownloadSize(1000000);
      static const U8 data[63] = {};
      U32 endedAt = 0;
      std::string toldAt45;
      for (U32 t = 50; t <= runMs && !endedAt; t += 50)
      {
         Platform::advanceTime(50);
         if (t % c.gapMs == 0 && (t < c.silentFrom || t >= c.silentTo))
            client->storeChunk(data, c.chunkBytes);
         if (t % 500 == 0 && client->checkDownloadStall(Platform::getVirtualMilliseconds()))
            endedAt = t;
         if (t == 45000 && !gRateCalls.empty())
            toldAt45 = gRateCalls.back();
      }
      EXPECT_EQ(endedAt, c.endsAtMs);
      if (c.endsAtMs)
      {
         ASSERT_EQ(client->errors.size(), 1u);
         EXPECT_EQ(client->errors[0], std::string("The server sends the file srv/data/big.ter too slowly: ") + c.rate +
                                         " bytes a second over the last 30 seconds (at least " +
                                         std::to_string(c.minRate) +
                                         " needed: set $pref::Net::DownloadMinRate lower to wait longer)");
      }
      else
      {
         EXPECT_TRUE(client->errors.empty());
         EXPECT_EQ(toldAt45, "srv/data/big.ter " + std::to_string(c.rateAt45) + " " + std::to_string(c.minRate) + " " +
                                std::to_string(c.windowAt45));
         // Ended by the stall limit: the next case's request starts a download afresh.
         Platform::advanceTime(31000);
         EXPECT_TRUE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
      }
      ASSERT_FALSE(gRateCalls.empty());
      // After the first second the window is that second.
      EXPECT_EQ(gRateCalls.front(), "srv/data/big.ter " + std::to_string(c.firstRate) + " " +
                                       std::to_string(c.minRate) + " " + std::to_string(c.firstRate));
   }
   Con::setIntVariable("$pref::Net::DownloadMinRate", 256);
   NetConnection::clearLastError();
}

// A map may name thousands of textures the server has none of: each name is answered with an empty
// chunk, and no bytes come while it does. Those answers are no slow file: the least rate judges only
// the seconds a file is on its way, so a long run of answers neither ends the join nor counts as slow
// seconds for the file after it, which is judged from its announcement on. Each answer comes within
// the stall limit, which alone judges the waits between them.
TEST_F(NetDownloadStallTest, AnswersThatTheServerLacksTheFilesAreNoSlowDownload)
{
   struct Case
   {
      const char* what;
      U32 names; // answered as lacking, one every answerGapMs
      U32 answerGapMs;
      U32 fileGapMs;   // then a file announced, a chunk every fileGapMs (0: no file)
      U32 chunkBytes;  // in each
      U32 endsAfterMs; // after the file's announcement (0: never)
      const char* rate;
   };
   const Case cases[] = {
      { "200 answers over 50 s", 200, 250, 0, 0, 0, nullptr },
      // 63 bytes in each of the file's seconds 1 to 29.
      { "62 answers over 31 s, then a file under the floor", 62, 500, 1000, 63, 30000, "60.9" },
      { "62 answers over 31 s, then a file over the floor", 62, 500, 50, 63, 0, nullptr },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Con::setIntVariable("$pref::Net::DownloadMinRate", 256);
      client->errors.clear();
      TestConnection::calls.clear();
      for (U32 i = 0; i < c.names; i++)
         client->addMissingFile(("srv/data/t" + std::to_string(i) + ".png").c_str());
      if (c.fileGapMs)
         client->addMissingFile("srv/data/big.ter");
      client->sendNextFileDownloadRequest();
      static const U8 data[63] = {};
      U32 answered = 0, announcedAt = 0, endedAt = 0;
      for (U32 t = 50; t <= 200000 && !endedAt && !done(); t += 50)
      {
         Platform::advanceTime(50);
         if (answered < c.names && t % c.answerGapMs == 0)
         {
            client->storeChunk(data, 0);
            // As the server's message that none of the request's files is sent.
            if (++answered % NetDownload::MaxRequestFiles == 0 || answered == c.names)
               client->sendNextFileDownloadRequest();
            if (answered == c.names && c.fileGapMs)
            {
               client->setDownloadSize(1000000);
               announcedAt = t;
            }
         }
         else if (announcedAt && (t - announcedAt) % c.fileGapMs == 0)
            client->storeChunk(data, c.chunkBytes);
         if (t % 500 == 0 && client->checkDownloadStall(Platform::getVirtualMilliseconds()))
            endedAt = t;
      }
      EXPECT_EQ(answered, c.names);
      if (c.endsAfterMs)
      {
         EXPECT_EQ(endedAt - announcedAt, c.endsAfterMs);
         ASSERT_EQ(client->errors.size(), 1u);
         EXPECT_EQ(client->errors[0], std::string("The server sends the file srv/data/big.ter too slowly: ") + c.rate +
                                         " bytes a second over the last 30 seconds (at least 256 needed: set "
                                         "$pref::Net::DownloadMinRate lower to wait longer)");
      }
      else
      {
         EXPECT_EQ(endedAt, 0u);
         EXPECT_TRUE(client->errors.empty()) << (client->errors.empty() ? "" : client->errors[0]);
         if (!c.fileGapMs)
         {
            EXPECT_TRUE(done());
         }
         else
         {
            // Ended by the stall limit: the next case starts a download afresh.
            Platform::advanceTime(31000);
            EXPECT_TRUE(client->checkDownloadStall(Platform::getVirtualMilliseconds()));
         }
      }
   }
   NetConnection::clearLastError();
}

// An honest server starts a file again at most three times (it changed while it was sent); one that
// starts it again without end is let go with a sentence naming the file. A new request counts afresh.
TEST_F(NetDownloadTest, AServerThatRestartsAFileWithoutEndEndsTheJoinNamingIt)
{
   gChunkCalls.clear();
   NetConnection::clearLastError();
   client->addMissingFile("srv/data/loop.ter");
   for (U32 request = 0; request < 2; request++)
   {
      client->sendNextFileDownloadRequest();
      for (U32 i = 0; i < 4; i++)
      {
         client->setDownloadSize(5000);
         EXPECT_STREQ(NetConnection::getLastError(), "") << request << " " << i;
      }
   }
   // A size alone tells the loading screen nothing: it hears of a file with its first chunk.
   EXPECT_TRUE(gChunkCalls.empty());
   client->setDownloadSize(5000);
   EXPECT_STREQ(NetConnection::getLastError(),
                "The server started the file srv/data/loop.ter over 4 times without finishing it");
   NetConnection::clearLastError();
}

// A file whose CRC the mission announced (a terrain, an interior) replaced on disk while the server
// runs: sent, every visitor would download it and then refuse it. It is not sent; the visitor is let
// go with a sentence naming the file, and the host's console says nothing of it. The announced bytes
// back on disk are sent as before.
TEST_F(NetDownloadTest, AFileChangedSinceItsCrcWasAnnouncedIsNotSentAndTheVisitorIsToldWhy)
{
   const char* const name = "srv/data/ground.ter";
   const std::string loaded = bytes(3000, 11), copied = bytes(3000, 12);
   serveFiles({ { name, loaded } });
   asServer();
   U32 crc = 0;
   ASSERT_TRUE(gResourceManager->getCrc(name, crc));
   NetDownload::setAnnouncedCrc(name, crc);
   ScratchDirectory::writeFile(name, copied);
   asClient();
   gChunkCalls.clear();
   CapturedOutput output;
   const std::string reason = "The server's file srv/data/ground.ter changed since its mission was loaded; the host "
                              "must load the mission again.";
   for (U32 visitor = 1; visitor <= 2; visitor++)
   {
      SCOPED_TRACE(visitor);
      client->addMissingFile(name);
      client->sendNextFileDownloadRequest();
      pump(3000);
      ASSERT_EQ(server->errors.size(), visitor) << output.all();
      EXPECT_EQ(server->errors.back(), reason);
      EXPECT_EQ(countOf(output.all(), "changed"), 0u) << output.all();
      // Nothing of it travelled.
      EXPECT_TRUE(gChunkCalls.empty());
      EXPECT_FALSE(Platform::isFile("downloads/srv/data/ground.ter"));
      client->storeChunk(nullptr, 0); // the next visitor's request starts afresh
   }

   // The announced bytes are back: sent, and refused again should they change again.
   asServer();
   ScratchDirectory::writeFile(name, loaded);
   asClient();
   client->addMissingFile(name);
   client->sendNextFileDownloadRequest();
   pump(3000);
   EXPECT_EQ(server->errors.size(), 2u);
   EXPECT_TRUE(done());
   EXPECT_EQ(ScratchDirectory::readFile("downloads/srv/data/ground.ter"), loaded);
   asServer();
   ScratchDirectory::writeFile(name, copied);
   asClient();
   std::filesystem::remove_all("downloads");
   delete clientFiles;
   clientFiles = gResourceManager = new ResourceManager;
   NetDownload::install();
   client->addMissingFile(name);
   client->sendNextFileDownloadRequest();
   pump(3000);
   ASSERT_EQ(server->errors.size(), 3u) << output.all();
   EXPECT_EQ(server->errors.back(), reason);
   EXPECT_EQ(countOf(output.all(), "changed"), 0u) << output.all();
   NetDownload::setAnnouncedCrc(name, NetDownload::NoCrc);
}
