// The resource manager: loose files and zip members in one directory, case-insensitive lookup, mod paths, load/lock/purge, CRC, search, writing.
#include "core/contentTree.h"

#include <algorithm>
#include <memory>

#include "core/crc.h"
#include "core/findMatch.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   /// A resource that holds its file's text and counts how many exist.
   struct TextResource : public ResourceInstance
   {
      explicit TextResource(std::string t) : text(std::move(t)) { sLive++; sMade++; }
      ~TextResource() override { sLive--; }
      std::string text;
      static inline S32 sLive = 0;
      static inline S32 sMade = 0;
   };

   ResourceInstance* createText(Stream* stream)
   {
      std::string text(stream->getStreamSize(), '\0');
      if (!text.empty() && !stream->read(U32(text.size()), text.data()))
         return nullptr;
      return new TextResource(text);
   }

   /// The text of a file that does not start with "junk".
   ResourceInstance* createUnlessJunk(Stream* stream)
   {
      ResourceInstance* made = createText(stream);
      if (made && static_cast<TextResource*>(made)->text.rfind("junk", 0) == 0)
      {
         delete made;
         return nullptr;
      }
      return made;
   }

   class ResManagerTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         TextResource::sLive = TextResource::sMade = 0;
         for (const char* ext : { ".txt", ".cs", ".png", ".ter", ".dif", ".dts" })
            gResourceManager->registerExtension(ext, createText);
      }

      std::string readText(const char* fileName)
      {
         Stream* stream = gResourceManager->openStream(fileName);
         if (!stream)
            return "<missing>";
         std::string data = readAll(stream);
         gResourceManager->closeStream(stream);
         return data;
      }
   };
}

TEST_F(ResManagerTest, LooseFilesAndZipMembersInOneDirectory)
{
   // A folder name no other test spells otherwise: the string table keeps a name's first spelling,
   // and the full names listed below show it.
   writeFile("mixed/a.cs", "loose a");
   writeFile("zipsrc/a.cs", "zipped a");
   writeFile("zipsrc/b.cs", "zipped b");
   writeFile("packsrc/art/x.png", "x in pack");
   run("mkdir -p mods");
   ASSERT_TRUE(run("cd zipsrc && zip -q ../mixed.zip a.cs b.cs"));
   ASSERT_TRUE(run("cd packsrc && zip -q -r ../mods/pack.zip art"));

   ASSERT_TRUE(gResourceManager->setModPaths("mixed;mods"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "mixed;mods");
   EXPECT_EQ(readText("mixed/a.cs"), "loose a");   // the loose file wins
   EXPECT_EQ(readText("mixed/b.cs"), "zipped b");
   EXPECT_EQ(readText("mods/pack/art/x.png"), "x in pack");
   EXPECT_EQ(gResourceManager->getSize("mixed/b.cs"), 8u);
   EXPECT_EQ(gResourceManager->find("mixed/b.cs")->flags, U32(ResourceObject::VolumeBlock));
   EXPECT_EQ(gResourceManager->find("mixed/a.cs")->flags, U32(ResourceObject::File));

   // Search over full names.
   const char* fullName = nullptr;
   std::vector<std::string> found;
   for (ResourceObject* obj = gResourceManager->findMatch("mixed/*.cs", &fullName); obj;
        obj = gResourceManager->findMatch("mixed/*.cs", &fullName, obj))
      found.push_back(fullName);
   std::sort(found.begin(), found.end());
   EXPECT_EQ(found, (std::vector<std::string>{"mixed/a.cs", "mixed/b.cs"}));
   EXPECT_NE(gResourceManager->findMatchMultiExprs("*.gui *.png", &fullName), nullptr);
   EXPECT_STREQ(fullName, "mods/pack/art/x.png");

   FindMatch matches("*.CS", 10);
   EXPECT_EQ(gResourceManager->findMatches(&matches), 2);
}

TEST_F(ResManagerTest, LookupsIgnoreCase)
{
   writeFile("Data/Foo.PNG", "foo");
   writeFile("Data/Sub/Late.TXT", "late");
   ASSERT_TRUE(gResourceManager->setModPaths("Data"));
   ResourceObject* obj = gResourceManager->find("data/foo.png");
   ASSERT_NE(obj, nullptr);
   EXPECT_EQ(obj, gResourceManager->find("DATA/FOO.png"));
   EXPECT_EQ(readText("data/foo.png"), "foo");

   // A file that appears after the scan is found on disk under any letter case.
   writeFile("Data/Sub/New.Txt", "new");
   EXPECT_EQ(readText("data/sub/new.txt"), "new");
   EXPECT_EQ(gResourceManager->find("data/sub/new.txt"), gResourceManager->find("DATA/SUB/NEW.TXT"));
   // Lookups never leave the game tree.
   writeFile("outside.txt", "outside");
   EXPECT_EQ(gResourceManager->find("Data/../outside.txt"), nullptr);
   EXPECT_EQ(gResourceManager->find((path() + "/outside.txt").c_str()), nullptr);
}

TEST_F(ResManagerTest, ModPathsWithoutAnUsableOneKeepTheDirectory)
{
   writeFile("base/x.txt", "x");
   writeFile("base/sub/s.txt", "s");
   writeFile(".svn/y.txt", "y");
   // Not a zip volume: the path of that name is no directory either.
   writeFile("broken.zip", "not a zip");
   ASSERT_TRUE(gResourceManager->setModPaths("base"));
   ResourceObject* x = gResourceManager->find("base/x.txt");
   ASSERT_NE(x, nullptr);

   for (const char* bad : { "missing", ".svn", "../base", "/tmp", "", "base/sub", ".", "broken" })
   {
      clearErrors();
      EXPECT_FALSE(gResourceManager->setModPaths(bad)) << bad;
      // An empty list names no path.
      EXPECT_EQ(errorPrinted(std::string("setModPaths: invalid mod path directory name: '") + bad + "'"), *bad != 0)
         << bad;
      if (std::string(bad) == "broken")
      {
         EXPECT_TRUE(errorPrinted("/broken.zip), need to handle this better..."));
      }
      EXPECT_STREQ(gResourceManager->getModPaths(), "base");
      EXPECT_EQ(gResourceManager->find("base/x.txt"), x);
      EXPECT_EQ(readText("base/x.txt"), "x");
   }

   // A mix keeps the usable paths only; a directory deeper down is not one.
   writeFile("other/z.txt", "z");
   clearErrors();
   EXPECT_TRUE(gResourceManager->setModPaths("missing;base/sub;other"));
   EXPECT_TRUE(errorPrinted("setModPaths: invalid mod path directory name: 'base/sub'"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "other");
   EXPECT_NE(gResourceManager->find("other/z.txt"), nullptr);
   const char* fullName = nullptr;
   EXPECT_EQ(gResourceManager->findMatch("*/s.txt", &fullName), nullptr);
}

TEST_F(ResManagerTest, NestedModPathIsTakenThroughItsZipOnly)
{
   writeFile("packsrc2/art/y.txt", "y in pack");
   writeFile("nest/deep/loose.txt", "loose");
   ASSERT_FALSE(gResourceManager->setModPaths("nest/deep"));
   EXPECT_TRUE(errorPrinted("setModPaths: invalid mod path directory name: 'nest/deep'"));
   ASSERT_TRUE(run("cd packsrc2 && zip -q -r ../nest/deep.zip art"));

   // "nest/deep" is a directory, but only its zip "nest/deep.zip" makes it a mod path.
   ASSERT_TRUE(gResourceManager->setModPaths("nest/deep"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "nest/deep");
   EXPECT_EQ(readText("nest/deep/art/y.txt"), "y in pack");
}

TEST_F(ResManagerTest, LoadLockAndPurge)
{
   writeFile("game/a.txt", "alpha");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   ResourceObject* first = gResourceManager->load("game/a.txt");
   ResourceObject* second = gResourceManager->load("GAME/A.TXT");
   ASSERT_NE(first, nullptr);
   EXPECT_EQ(first, second);
   EXPECT_EQ(TextResource::sMade, 1);
   EXPECT_EQ(first->lockCount, 2);
   {
      Resource<TextResource> handle = first;   // takes over one lock
      Resource<TextResource> copy = handle;
      EXPECT_EQ(first->lockCount, 3);
      EXPECT_EQ(copy->text, "alpha");
   }
   EXPECT_EQ(first->lockCount, 1);
   gResourceManager->unlock(second);
   EXPECT_TRUE(first->isOnPurgeList());
   EXPECT_NE(first->mInstance, nullptr);

   // Locked again: the same instance comes back off the purge list.
   Resource<TextResource> again = gResourceManager->load("game/a.txt");
   EXPECT_FALSE(first->isOnPurgeList());
   EXPECT_EQ(TextResource::sMade, 1);
   again = nullptr;

   gResourceManager->purgeAll();
   EXPECT_EQ(TextResource::sLive, 0);
   EXPECT_EQ(gResourceManager->find("game/a.txt"), first);

   // Instances added in memory: without an extra lock they are purged with their entry.
   EXPECT_TRUE(gResourceManager->add("game/made.txt", new TextResource("made")));
   EXPECT_TRUE(gResourceManager->add("game/kept.txt", new TextResource("kept"), true));
   TextResource* twice = new TextResource("twice");
   EXPECT_FALSE(gResourceManager->add("game/kept.txt", twice));
   delete twice;
   gResourceManager->purgeAll();
   EXPECT_EQ(gResourceManager->find("game/made.txt"), nullptr);
   ResourceObject* kept = gResourceManager->find("game/kept.txt");
   ASSERT_NE(kept, nullptr);
   EXPECT_NE(kept->mInstance, nullptr);

   // No reader for the extension: the load fails and leaves the entry unlocked.
   writeFile("game/unknown.xyz", "?");
   EXPECT_EQ(gResourceManager->load("game/unknown.xyz"), nullptr);
   EXPECT_TRUE(errorPrinted("NULL resource create function for 'unknown.xyz'"));
   EXPECT_EQ(gResourceManager->find("game/unknown.xyz")->lockCount, 0);
}

// Terrains, interiors and shapes, which the network checks, get their CRC on every load; other
// files only when asked.
TEST_F(ResManagerTest, CrcOfTerrainsInteriorsAndShapesAlwaysOfOthersOnRequest)
{
   const std::string content = makeContent(20000, 3);
   for (const char* name : { "game/land.ter", "game/hall.dif", "game/crate.DTS", "game/pic.png" })
      writeFile(name, content);
   ASSERT_TRUE(run("cd game && zip -q -9 ../packed.zip pic.png hall.dif && mv ../packed.zip ."));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   const U32 expected = calculateCRC(content.data(), S32(content.size()));

   for (const char* name : { "game/land.ter", "game/hall.dif", "game/crate.DTS", "game/packed/hall.dif" })
   {
      ResourceObject* obj = gResourceManager->load(name);
      ASSERT_NE(obj, nullptr) << name;
      EXPECT_EQ(obj->crc, expected) << name;
      if (Str::compare(name, "game/land.ter") != 0)
         gResourceManager->unlock(obj);
   }
   ResourceObject* png = gResourceManager->load("game/pic.png");
   EXPECT_EQ(png->crc, 0xFFFFFFFFu);
   gResourceManager->unlock(png);
   png = gResourceManager->load("game/pic.png", true);
   EXPECT_EQ(png->crc, expected);
   gResourceManager->unlock(png);

   // The standard CRC-32 is the complement: check against python's zlib.
   writeFile("expected.txt", std::to_string(~expected));
   EXPECT_TRUE(run("python3 -c \"import zlib; import sys; "
                   "sys.exit(0 if zlib.crc32(open('game/pic.png','rb').read()) == int(open('expected.txt').read()) else 1)\""));

   U32 crc = 0;
   EXPECT_TRUE(gResourceManager->getCrc("game/packed/pic.png", crc));
   EXPECT_EQ(crc, expected);
   EXPECT_FALSE(gResourceManager->getCrc("game/land.ter", crc));   // locked
}

TEST_F(ResManagerTest, WriteNamesStayInsideTheTree)
{
   struct Case { const char* name; bool valid; bool opens; };
   const Case cases[] = {
      { "client/prefs.cs", true, true },
      { "client/deep/er/x.cs", true, true },
      { "prefs.cs", true, false },      // no directory
      { "nodir/deeper/", true, false }, // the folders are made, then a directory does not open
      { "/abs/x.cs", false, false },
      { "c:/x.cs", false, false },
      { "../x.cs", false, false },
      { "client/../../x.cs", false, false },
      { "client/..", false, false },
      { "client\\x.cs", false, false },
      { "", false, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(ResourceManager::isValidWriteFileName(c.name), c.valid);
      FileStream stream;
      clearErrors();
      EXPECT_EQ(gResourceManager->openFileForWrite(stream, c.name), c.opens);
      EXPECT_TRUE(errors().empty()) << "a refused name is refused silently";
      if (c.opens)
      {
         stream.writeLine("written");
         stream.close();
         EXPECT_EQ(readFile(c.name), "written\r\n");
         ResourceObject* obj = gResourceManager->find(c.name);
         ASSERT_NE(obj, nullptr);
         EXPECT_EQ(obj->flags, U32(ResourceObject::File));
      }
   }
   EXPECT_FALSE(Platform::isFile("../x.cs"));
   EXPECT_TRUE(Platform::isDirectory("nodir/deeper"));
}

TEST_F(ResManagerTest, MissingFilesAreLogged)
{
   ASSERT_TRUE(run("mkdir -p game"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Vector<char*> list;
   EXPECT_FALSE(gResourceManager->getMissingFileList(list));
   gResourceManager->setMissingFileLogging(true);
   EXPECT_EQ(gResourceManager->find("game/none.dts"), nullptr);
   EXPECT_EQ(gResourceManager->find("game/none.dts"), nullptr);
   EXPECT_EQ(gResourceManager->find("game/other.png"), nullptr);
   ASSERT_TRUE(gResourceManager->getMissingFileList(list));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(list[0], "game/none.dts");
   EXPECT_STREQ(list[1], "game/other.png");
   EXPECT_FALSE(gResourceManager->getMissingFileList(list));
   for (char* name : list)
      kvFree(name);
   gResourceManager->setMissingFileLogging(false);
}

TEST_F(ResManagerTest, SearchNamesEntriesWithoutADirectory)
{
   // Top-level files become entries with no directory part; their names must still be whole.
   writeFile("top.cs", "top");
   writeFile("game/inner.cs", "inner");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   ASSERT_NE(gResourceManager->find("top.cs"), nullptr);
   char buffer[7];
   EXPECT_STREQ(gResourceManager->find("top.cs")->getFullPath(buffer, sizeof(buffer)), "top.cs");

   std::vector<std::string> found;
   const char* fullName = nullptr;
   for (ResourceObject* obj = gResourceManager->findMatch("*.cs", &fullName); obj;
        obj = gResourceManager->findMatch("*.cs", &fullName, obj))
      found.push_back(fullName);
   std::sort(found.begin(), found.end());
   EXPECT_EQ(found, (std::vector<std::string>{"game/inner.cs", "top.cs"}));

   FindMatch matches("top.*", 10);
   ASSERT_EQ(gResourceManager->findMatches(&matches), 1);
   EXPECT_STREQ(matches.getMatches()[0], "top.cs");
}

TEST_F(ResManagerTest, ModPathListIsCutAt511Characters)
{
   ASSERT_TRUE(run("mkdir -p gam gamelong game ui"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   std::string list;
   for (int i = 0; i < 254; i++)
      list += "x;";
   list += "gamelong";
   // Cut at 511 characters the last name is "gam".
   EXPECT_TRUE(gResourceManager->setModPaths(list.c_str()));
   EXPECT_STREQ(gResourceManager->getModPaths(), "gam");
   EXPECT_FALSE(errorPrinted("longer than"));

   clearErrors();
   EXPECT_TRUE(gResourceManager->setModPaths(("ui;" + std::string(600, 'a')).c_str()));
   EXPECT_STREQ(gResourceManager->getModPaths(), "ui");
   EXPECT_TRUE(errorPrinted("setModPaths: invalid mod path directory name: '" + std::string(508, 'a') + "'"));
}

TEST_F(ResManagerTest, DownloadedFilesAreFoundUnderTheirOwnNames)
{
   writeFile("base/own.png", "own");
   writeFile("downloads/base/got.png", "downloaded");
   writeFile("downloads/base/own.png", "shadow");
   writeFile("downloads/base/run.cs", "echo(1);");
   ASSERT_TRUE(gResourceManager->setModPaths("base"));
   EXPECT_EQ(gResourceManager->find("base/got.png"), nullptr);

   gResourceManager->setDownloadDirectory("downloads", [](const char* name) {
      const char* dot = Str::findLastChar(name, '.');
      return dot && Str::compareNoCase(dot, ".png") == 0;
   });
   EXPECT_EQ(readText("base/got.png"), "downloaded");
   EXPECT_EQ(gResourceManager->find("base/got.png")->flags, U32(ResourceObject::File | ResourceObject::Downloaded));
   // Never in place of the game's own file, never a name the filter refuses.
   EXPECT_EQ(readText("base/own.png"), "own");
   EXPECT_EQ(gResourceManager->find("base/run.cs"), nullptr);
   EXPECT_EQ(gResourceManager->findInIndex("base/never.png"), nullptr);

   // A folder outside the tree is refused.
   gResourceManager->setDownloadDirectory("../elsewhere", [](const char*) { return true; });
   EXPECT_EQ(gResourceManager->getDownloadDirectory(), nullptr);
   gResourceManager->setDownloadDirectory(nullptr, nullptr);
}

TEST_F(ResManagerTest, ADownloadThatDoesNotLoadIsFetchedAgainOnceThenRemovedHoweverItIsRead)
{
   // A ".png" that is not a picture gives no instance.
   gResourceManager->registerExtension(".png", createUnlessJunk);
   writeFile("base/own.png", "own");
   ASSERT_TRUE(gResourceManager->setModPaths("base"));
   gResourceManager->setDownloadDirectory("downloads", [](const char*) { return true; });
   const auto logged = []
   {
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      std::vector<std::string> names;
      for (char* name : missing)
      {
         names.emplace_back(name);
         kvFree(name);
      }
      return names;
   };
   const struct
   {
      const char* what;
      const char* name;
      bool (*read)(const char* fileName);
   } readers[] = {
      { "shared (load)", "base/shared.png",
        [](const char* name)
        {
           ResourceObject* obj = gResourceManager->load(name);
           gResourceManager->unlock(obj);
           return obj != nullptr;
        } },
      { "a fresh instance (loadInstance, as textures are read)", "base/fresh.png",
        [](const char* name)
        {
           std::unique_ptr<ResourceInstance> instance(gResourceManager->loadInstance(name));
           return instance != nullptr;
        } },
   };
   for (const auto& reader : readers)
   {
      SCOPED_TRACE(reader.what);
      const std::string kept = std::string("downloads/") + reader.name;
      const std::vector<std::string> asked = { reader.name };
      gResourceManager->forgetFetchedAgain();
      gResourceManager->setMissingFileLogging(true);
      writeFile(kept, "junk from a server");
      clearErrors();
      // Found but not loaded: logged to be fetched again while a connection collects what it lacks.
      EXPECT_FALSE(reader.read(reader.name));
      EXPECT_FALSE(errorPrinted(std::string("The downloaded file ") + reader.name + " does not load."));
      EXPECT_EQ(logged(), asked);
      EXPECT_TRUE(gResourceManager->isFetchAgain(reader.name));
      EXPECT_TRUE(exists(kept));
      // Fetched again, and junk again: removed, so that the next server is asked for it.
      writeFile(kept, "junk once more");
      gResourceManager->fetchedAgain(reader.name);
      EXPECT_FALSE(reader.read(reader.name));
      EXPECT_FALSE(exists(kept));
      logged();
      EXPECT_EQ(gResourceManager->find(reader.name), nullptr);
      EXPECT_EQ(logged(), asked);
      // A good copy reads.
      writeFile(kept, "a picture");
      EXPECT_TRUE(reader.read(reader.name));
      gResourceManager->setMissingFileLogging(false);
   }
   // The game's own file that does not load is never removed.
   writeFile("base/mine.png", "junk of the game's own");
   EXPECT_EQ(gResourceManager->loadInstance("base/mine.png"), nullptr);
   EXPECT_EQ(gResourceManager->load("base/mine.png"), nullptr);
   EXPECT_TRUE(exists("base/mine.png"));
   gResourceManager->setDownloadDirectory(nullptr, nullptr);
}

TEST_F(ResManagerTest, ASharedFolderLookFindsAndLogsWhatTheDiskHoldsReadingEachFolderOnce)
{
   writeFile("base/keep.txt", "keep");
   ASSERT_TRUE(gResourceManager->setModPaths("base"));
   // Written after the scan: found only on disk.
   writeFile("base/Art/Late.PNG", "late");
   writeFile("base/Twin/a.txt", "upper twin");
   writeFile("base/twin/b.txt", "lower twin");
   writeFile("downloads/base/art/got.png", "downloaded");
   gResourceManager->setDownloadDirectory("downloads", [](const char* name) {
      const char* dot = Str::findLastChar(name, '.');
      return dot && Str::compareNoCase(dot, ".png") == 0;
   });
   gResourceManager->setMissingFileLogging(true);

   gResourceManager->beginSharedFolderLook();
   const U32 readingsBefore = gResourceManager->getSharedFolderReadings();
   struct Case
   {
      const char* name;
      const char* text; ///< null: missing
   };
   // A file is found under any letter case of its parts; of two folders differing only in case, the
   // first by byte order ("Twin").
   const Case cases[] = {
      { "base/art/late.png", "late" },         { "BASE/ART/LATE.png", "late" },
      { "base/art/none.png", nullptr },         { "base/nofolder/none.png", nullptr },
      { "nomod/none.png", nullptr },            { "base/art/got.png", "downloaded" },
      { "base/TWIN/a.txt", "upper twin" },     { "base/keep.txt", "keep" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ResourceObject* obj = gResourceManager->find(c.name);
      EXPECT_EQ(obj != nullptr, c.text != nullptr);
      if (c.text)
         EXPECT_EQ(readText(c.name), c.text);
   }
   // A thousand misses in one folder read it, its parents and the download folder's copies once.
   for (int i = 0; i < 1000; i++)
      EXPECT_EQ(gResourceManager->find(("base/art/m" + std::to_string(i) + ".png").c_str()), nullptr);
   EXPECT_GE(gResourceManager->getSharedFolderReadings() - readingsBefore, 1u);
   EXPECT_LE(gResourceManager->getSharedFolderReadings() - readingsBefore, 12u);

   // A file written through the manager during the look is found by the next lookup.
   EXPECT_EQ(gResourceManager->find("base/art/written.png"), nullptr);
   FileStream stream;
   ASSERT_TRUE(gResourceManager->openFileForWrite(stream, "base/art/written.png"));
   ASSERT_TRUE(stream.write(U32(7), "written"));
   stream.close();
   EXPECT_EQ(readText("base/art/written.png"), "written");
   gResourceManager->endSharedFolderLook();

   // Every miss logged, in order, as without the look.
   Vector<char*> list;
   ASSERT_TRUE(gResourceManager->getMissingFileList(list));
   ASSERT_EQ(list.size(), 1000u + 4u);
   EXPECT_STREQ(list[0], "base/art/none.png");
   EXPECT_STREQ(list[1], "base/nofolder/none.png");
   EXPECT_STREQ(list[2], "nomod/none.png");
   EXPECT_STREQ(list[3], "base/art/m0.png");
   EXPECT_STREQ(list[1003], "base/art/written.png");
   for (char* name : list)
      kvFree(name);
   gResourceManager->setMissingFileLogging(false);
   gResourceManager->setDownloadDirectory(nullptr, nullptr);
}
