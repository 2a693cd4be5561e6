// Zip volumes made by Info-ZIP zip and python3 zipfile, read through the resource manager; damaged archives; the deflating writer.
#include "core/contentTree.h"

#include <map>

#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/zip/zipAggregate.h"
#include "core/zip/zipSubStream.h"

namespace
{
   class ZipTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         mBinary = makeContent(150000, 1);
         // The long run of one letter deflates to almost nothing, and its known bytes can be found
         // and altered in a stored archive.
         mText = std::string(20000, 'a') + "\nend of text\n";
         writeFile("src/art/big.bin", mBinary);
         writeFile("src/text.txt", mText);
         // An empty member is a case of its own: it has no data to inflate, and zip stores it even
         // when asked to deflate.
         writeFile("src/art/empty.dat", "");
         run("mkdir -p game");
      }

      /// Reads a member through the resource manager.
      std::string readMember(const char* fileName, U32 chunk = 1000)
      {
         // A missing member gives a marker text, because an empty string is the correct result for
         // an empty member. The stream goes back to the manager once it has been read.
         Stream* stream = gResourceManager->openStream(fileName);
         if (!stream)
            return "<missing>";
         std::string data = readAll(stream, chunk);
         gResourceManager->closeStream(stream);
         return data;
      }

      std::string mBinary;
      std::string mText;
   };

   // Reads a little-endian 16-bit value, as zip headers store them. The casts to U8 keep bytes
   // above 0x7F from being sign-extended into the high half.
   U16 u16At(const std::string& s, size_t at) { return U16(U8(s[at]) | (U8(s[at + 1]) << 8)); }
}

TEST_F(ZipTest, ArchivesOfInfoZipAndPythonReadByteExact)
{
   // Zipping from inside src makes the member names start at art/ and text.txt, without a src/
   // prefix.
   ASSERT_TRUE(run("cd src && zip -q -0 -r ../game/stored.zip art text.txt"));
   ASSERT_TRUE(run("cd src && zip -q -9 -r ../game/deflated.zip art text.txt"));
   ASSERT_TRUE(run("cd src && echo 'an archive comment' | zip -q -9 -r -z ../game/comment.zip art text.txt"));
   // Written to a pipe, zip cannot seek back and follows each member with a data descriptor.
   ASSERT_TRUE(run("cd src && zip -q -9 - art/big.bin text.txt art/empty.dat | cat > ../game/piped.zip"));
   // The quoted EOF stops the shell from expanding anything in the script. After C++ and Python
   // have each halved the backslashes, the member is named sub\back.txt; the 'art/' entry is a
   // bare directory record.
   ASSERT_TRUE(run("python3 - <<'EOF'\n"
                   "import zipfile\n"
                   "for name, method in (('pystored', zipfile.ZIP_STORED), ('pydeflated', zipfile.ZIP_DEFLATED)):\n"
                   "    with zipfile.ZipFile('game/' + name + '.zip', 'w', method) as z:\n"
                   "        z.write('src/art/big.bin', 'art/big.bin')\n"
                   "        z.write('src/text.txt', 'text.txt')\n"
                   "        z.write('src/art/empty.dat', 'art/empty.dat')\n"
                   "        z.writestr('sub\\\\back.txt', 'backslashes')\n"
                   "        z.writestr('art/', '')\n"
                   "EOF"));

   const std::string piped = readFile("game/piped.zip");
   // Guards the read of bytes 6 and 7 just below, the flag word of the first local header.
   ASSERT_GT(piped.size(), 8u);
   // Confirms that zip really wrote a data descriptor; otherwise the piped volume would test
   // nothing the others don't.
   EXPECT_TRUE(u16At(piped, 6) & ZipFormat::FlagDataDescriptor);

   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   // A mounted archive appears as a folder named after the file without its extension, so
   // stored.zip is reached as game/stored.
   for (const char* volume : {"stored", "deflated", "comment", "piped", "pystored", "pydeflated"})
   {
      SCOPED_TRACE(volume);
      const std::string base = std::string("game/") + volume;
      // Compared inside EXPECT_TRUE so that a mismatch does not print 150000 bytes of binary. The
      // second read uses larger chunks, since the result must not depend on how a caller splits
      // its reads.
      EXPECT_TRUE(readMember((base + "/art/big.bin").c_str()) == mBinary);
      EXPECT_TRUE(readMember((base + "/art/big.bin").c_str(), 4096) == mBinary);
      EXPECT_TRUE(readMember((base + "/text.txt").c_str()) == mText);
      // Looked up first, so that an empty read result is known to come from a member that exists.
      ResourceObject* empty = gResourceManager->find((base + "/art/empty.dat").c_str());
      ASSERT_NE(empty, nullptr);
      EXPECT_EQ(empty->flags, U32(ResourceObject::VolumeBlock));
      EXPECT_EQ(readMember((base + "/art/empty.dat").c_str()), "");
   }
   // The reader turns backslashes in stored names into forward slashes, so the member is found
   // under a normal path.
   EXPECT_EQ(readMember("game/pydeflated/sub/back.txt"), "backslashes");
   EXPECT_EQ(gResourceManager->find("game/pystored/art"), nullptr);   // directory entries are skipped
   EXPECT_TRUE(errors().empty()) << errors().front();

   // Every deflated member has flag 1 in the directory, every stored one 0.
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("game/deflated.zip"));
   // Members of size zero are compared with themselves, which excuses them: zip stores an empty
   // file whatever the level.
   for (const ZipAggregate::FileEntry& e : zip.getEntries())
      EXPECT_EQ(e.flags, e.fileSize ? U32(ZipAggregate::FileEntry::Compressed) : e.flags) << e.pFileName;
   // Opening another archive with the same object must replace the entries. Both archives hold
   // three files, so leftovers would make six; the art/ directory record is not counted either.
   ASSERT_TRUE(zip.open("game/stored.zip"));
   EXPECT_EQ(zip.getEntries().size(), 3u);
   for (const ZipAggregate::FileEntry& e : zip.getEntries())
      EXPECT_EQ(e.flags, U32(ZipAggregate::FileEntry::Uncompressed)) << e.pFileName;
}

TEST_F(ZipTest, DeflatedMembersSeekAndEnd)
{
   ASSERT_TRUE(run("cd src && zip -q -9 -r ../game/deflated.zip art"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Stream* stream = gResourceManager->openStream("game/deflated/art/big.bin");
   ASSERT_NE(stream, nullptr);
   ASSERT_TRUE(stream->hasCapability(Stream::StreamRead));
   EXPECT_FALSE(stream->hasCapability(Stream::StreamWrite));

   char buf[100];
   // A deflated member has no direct access, so reaching 120000 means inflating everything before
   // it.
   ASSERT_TRUE(stream->setPosition(120000));
   ASSERT_TRUE(stream->read(100, buf));
   EXPECT_EQ(std::string(buf, 100), mBinary.substr(120000, 100));
   ASSERT_TRUE(stream->setPosition(5));   // backwards: inflation restarts
   ASSERT_TRUE(stream->read(100, buf));
   EXPECT_EQ(std::string(buf, 100), mBinary.substr(5, 100));
   // One byte past the end is refused; the seek below then has to work normally after that
   // failure.
   EXPECT_FALSE(stream->setPosition(U32(mBinary.size()) + 1));

   ASSERT_TRUE(stream->setPosition(U32(mBinary.size()) - 10));
   // A read past the end delivers what is left and reports it.
   EXPECT_FALSE(stream->read(100, buf));
   // The 10 bytes that were left are in the buffer although the read of 100 returned false, so
   // callers must look at the status to tell a short read from a broken one.
   EXPECT_EQ(std::string(buf, 10), mBinary.substr(mBinary.size() - 10));
   EXPECT_EQ(stream->getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(stream->read(1, buf));
   gResourceManager->closeStream(stream);
}

TEST_F(ZipTest, EncryptedMembersAreRefused)
{
   ASSERT_TRUE(run("cd src && zip -q -P secret ../game/locked.zip text.txt"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   // The volume itself mounts; it is the opening of the encrypted member that fails, with a
   // printed reason.
   EXPECT_EQ(gResourceManager->openStream("game/locked/text.txt"), nullptr);
   EXPECT_TRUE(errorPrinted("encrypted"));
}

TEST_F(ZipTest, LongNamesDoNotOverflow)
{
   // These must match the names the Python script builds, as the lookups below use them. The
   // 300-character name has to work in full, while the 2000-character one is dropped.
   const std::string name300(300, 'n');
   const std::string name2000(2000, 'm');
   ASSERT_TRUE(run("python3 - <<'EOF'\n"
                   "import zipfile\n"
                   "with zipfile.ZipFile('game/names.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "    z.writestr('d/' + 'n' * 300, 'three hundred')\n"
                   "    z.writestr('m' * 2000, 'two thousand')\n"
                   "    z.writestr('../escape.txt', 'out')\n"
                   "    z.writestr('ok.txt', 'fine')\n"
                   "EOF"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_EQ(readMember(("game/names/d/" + name300).c_str()), "three hundred");
   EXPECT_EQ(gResourceManager->find(("game/names/" + name2000).c_str()), nullptr);
   // This member is the last in the archive, so it also shows that an unusable name skips one
   // entry and does not end the reading of the directory.
   EXPECT_EQ(readMember("game/names/ok.txt"), "fine");
   EXPECT_TRUE(errorPrinted("unusable name"));
}

TEST_F(ZipTest, DamagedArchivesFailCleanly)
{
   ASSERT_TRUE(run("cd src && zip -q -9 -r ../good.zip art text.txt"));
   const std::string good = readFile("good.zip");
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("good.zip"));
   // Points into the entries owned by zip, so that object must stay open and unchanged while the
   // pointer is used.
   const ZipAggregate::FileEntry* big = nullptr;
   for (const ZipAggregate::FileEntry& e : zip.getEntries())
   {
      // Entries carry only the last part of the path, so art/big.bin is listed as big.bin.
      if (std::string(e.pFileName) == "big.bin")
         big = &e;
   }
   ASSERT_NE(big, nullptr);
   const size_t bigHeader = big->fileOffset;
   // The data follows the 30 fixed bytes of the local header, the name and the extra field, whose
   // lengths are at offsets 26 and 28. They are read from the file because the extra field's
   // length depends on the tool.
   const size_t bigData = bigHeader + 30 + u16At(good, bigHeader + 26) + u16At(good, bigHeader + 28);
   // Searched from the back because the end record closes the archive, and the same four bytes
   // could occur earlier in compressed data.
   const size_t endRecord = good.rfind(std::string("PK\x05\x06", 4));
   ASSERT_NE(endRecord, std::string::npos);
   // The end record keeps the start of the central directory at offset 16, as a little-endian
   // 32-bit value.
   const U32 directoryOffset = U32(U8(good[endRecord + 16])) | (U32(U8(good[endRecord + 17])) << 8) |
                               (U32(U8(good[endRecord + 18])) << 16) | (U32(U8(good[endRecord + 19])) << 24);
   // The central record of big.bin.
   size_t bigCentral = good.find("big.bin", directoryOffset);
   ASSERT_NE(bigCentral, std::string::npos);
   // Steps back from the match to the start of the record: 46 fixed bytes, then the 4 characters
   // of "art/" that precede the matched part.
   bigCentral -= 46 + 4;   // the name is "art/big.bin"

   // Returns an altered copy, so each case has exactly one fault. Overwriting the same number of
   // bytes keeps the length, and with it the other offsets, valid.
   auto patch = [&](size_t at, const std::string& bytes) {
      std::string copy = good;
      copy.replace(at, bytes.size(), bytes);
      return copy;
   };
   struct Case
   {
      const char* label;
      std::string archive;
      bool opens;   ///< the directory still reads; big.bin then fails to open or read
      bool reported = true; ///< an error is printed; a local header the stream cannot use gives null silently
   };
   // Strings with zero bytes need their explicit length, or they would end at the first one. The
   // directory offset becomes 65520, the record count 48 in both of its fields, and the
   // uncompressed size 524288 or 16 in place of 150000. Three 0xFF bytes at the start of the data
   // select a block type that deflate reserves, so inflation fails at once, while the patch at
   // 2000 lets some output through first. Cutting the member moves the directory away from its
   // recorded offset.
   const Case cases[] = {
      { "truncated", good.substr(0, good.size() / 2), false },
      { "end record cut", good.substr(0, good.size() - 5), false },
      { "directory offset", patch(endRecord + 16, std::string("\xF0\xFF\x00\x00", 4)), false },
      { "directory size", patch(endRecord + 12, std::string("\xFF\xFF\x00\x00", 4)), false },
      { "record count", patch(endRecord + 8, std::string("\x30\x00\x30\x00", 4)), false },
      { "local header offset", patch(bigCentral + 42, std::string("\x01\x00\x00\x00", 4)), true },
      { "compressed size", patch(bigCentral + 20, std::string("\x00\x00\x00\x7F", 4)), true },
      { "local header method", patch(bigHeader + 8, std::string("\x0C\x00", 2)), true, false },
      { "local header encrypted", patch(bigHeader + 6, std::string("\x01\x00", 2)), true, false },
      { "uncompressed size larger", patch(bigCentral + 24, std::string("\x00\x00\x08\x00", 4)), true },
      { "uncompressed size smaller", patch(bigCentral + 24, std::string("\x10\x00\x00\x00", 4)), true },
      { "deflate data", patch(bigData + 2000, std::string(64, '\x5A')), true },
      { "deflate data at start", patch(bigData, std::string("\xFF\xFF\xFF", 3)), true },
      { "member cut short", good.substr(0, bigData + 5000) + good.substr(directoryOffset), false },
   };

   U32 index = 0;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.label);
      clearErrors();
      // A folder of its own for each case, so that no volume from an earlier one is mounted again.
      const std::string dir = "damaged" + std::to_string(index++);
      writeFile(dir + "/vol.zip", c.archive);
      const bool accepted = gResourceManager->setModPaths(dir.c_str());
      // Mounting succeeds even when the archive inside is refused; the damage shows only in the
      // printed errors and the failed lookups.
      ASSERT_TRUE(accepted);

      ZipAggregate damaged;
      // Opened a second time without the manager, to learn directly whether the directory was
      // accepted. This attempt must print nothing itself, since exactly one error is expected
      // below.
      const bool opened = damaged.open((dir + "/vol.zip").c_str());
      EXPECT_EQ(opened, c.opens);
      if (!opened)
      {
         // One line for the refused archive, the resource manager's own.
         ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
         EXPECT_EQ(errors().front(), "Error opening zip (" + dir + "/vol.zip), need to handle this better...");
         EXPECT_EQ(gResourceManager->find((dir + "/vol/art/big.bin").c_str()), nullptr);
         continue;
      }

      // Both outcomes are allowed here: some damage is noticed on opening, some only while
      // inflating.
      Stream* stream = gResourceManager->openStream((dir + "/vol/art/big.bin").c_str());
      if (stream)
      {
         // Whatever the directory claims cannot be read in full.
         std::vector<char> all(stream->getStreamSize() + 1);
         EXPECT_FALSE(stream->read(stream->getStreamSize(), all.data()));
         // The status must agree with the failed read, so that a caller checking either one
         // notices the damage.
         EXPECT_NE(stream->getStatus(), Stream::StreamOk);
         gResourceManager->closeStream(stream);
      }
      EXPECT_EQ(!errors().empty(), c.reported) << (errors().empty() ? "" : errors().front());
      if (!c.reported)
      {
         // A case without a message has to fail at opening, otherwise the caller would get no sign
         // of the damage.
         EXPECT_EQ(stream, nullptr);
      }
      // The other members of a damaged volume still read.
      if (std::string(c.label) != "member cut short")
      {
         // Checked after the failure on big.bin, so a broken member must not disturb the volume
         // for its neighbours.
         EXPECT_TRUE(readMember((dir + "/vol/text.txt").c_str()) == mText);
      }
   }
}

// Stored members are checked against their CRC-32 like deflated ones, and still seek directly.
TEST_F(ZipTest, StoredMembersAreCheckedAndSeek)
{
   ASSERT_TRUE(run("cd src && zip -q -0 -r ../game/stored.zip art text.txt"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_TRUE(readMember("game/stored/art/big.bin") == mBinary);

   Stream* stream = gResourceManager->openStream("game/stored/art/big.bin");
   ASSERT_NE(stream, nullptr);
   char byte = 0;
   // Jumps far ahead, then back, reading a single byte each time. Such partial reads must succeed
   // although the checksum of the whole member cannot have been verified by them.
   ASSERT_TRUE(stream->setPosition(100000));
   ASSERT_TRUE(stream->read(1, &byte));
   EXPECT_EQ(byte, mBinary[100000]);
   ASSERT_TRUE(stream->setPosition(10));
   ASSERT_TRUE(stream->read(1, &byte));
   EXPECT_EQ(byte, mBinary[10]);
   gResourceManager->closeStream(stream);

   std::string archive = readFile("game/stored.zip");
   // Works because the member is stored: its text appears unchanged in the archive, and 64 letters
   // are enough to find it.
   const size_t at = archive.find(mText.substr(0, 64));
   ASSERT_NE(at, std::string::npos);
   // Position 100 lies well within the 20000 letters. Sizes, headers and offsets stay correct, so
   // only the checksum can reveal the change.
   archive[at + 100] = 'b';
   writeFile("game/stored.zip", archive);
   // Mounts the folder again so that the manager reads the rewritten archive.
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   clearErrors();
   stream = gResourceManager->openStream("game/stored/text.txt");
   ASSERT_NE(stream, nullptr);
   std::vector<char> all(stream->getStreamSize());
   // The read asks for exactly the member's size, and still fails: reaching the last byte
   // completes the checksum, and the mismatch turns the result into an I/O error.
   EXPECT_FALSE(stream->read(U32(all.size()), all.data()));
   EXPECT_EQ(stream->getStatus(), Stream::StreamIOError);
   EXPECT_TRUE(errorPrinted("does not match its CRC-32"));
   gResourceManager->closeStream(stream);
   U32 crc = 0;
   // Asking for the checksum of the altered member fails as well, instead of handing out a value
   // that does not fit the data.
   EXPECT_FALSE(gResourceManager->getCrc("game/stored/text.txt", crc));
}

// A member is read whole only up to the preference's limit, whatever it claims.
TEST_F(ZipTest, WholeReadsStopAtTheLoadLimit)
{
   ASSERT_TRUE(run("cd src && zip -q -9 -r ../game/pack.zip art text.txt"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   // The limit is a static member shared by the whole program, so the old value is kept and put
   // back at the end.
   const U32 previous = ResourceManager::smMaxLoadSize;
   // Lies between the two members: big.bin has 150000 bytes and must be refused, text.txt has
   // 20013 and must load.
   ResourceManager::smMaxLoadSize = 100000;
   clearErrors();
   Stream* stream = gResourceManager->openStream("game/pack/art/big.bin");
   ASSERT_NE(stream, nullptr);
   U32 size = 0;
   // The refusal depends on the uncompressed size, and the message names the caller through the
   // third argument. The stream remains the caller's to close.
   EXPECT_EQ(ResourceManager::readWhole(stream, "game/pack/art/big.bin", "test", &size), nullptr);
   EXPECT_TRUE(errorPrinted("test: game/pack/art/big.bin is too large to load (150000 bytes, the limit is 100000)"));
   gResourceManager->closeStream(stream);

   stream = gResourceManager->openStream("game/pack/text.txt");
   ASSERT_NE(stream, nullptr);
   char* text = ResourceManager::readWhole(stream, "game/pack/text.txt", "test", &size);
   ASSERT_NE(text, nullptr);
   // Built from the returned size, so the comparison does not depend on a terminator. The buffer
   // belongs to the caller and goes back through Memory::free.
   EXPECT_EQ(std::string(text, size), mText);
   Memory::free(text);
   gResourceManager->closeStream(stream);
   ResourceManager::smMaxLoadSize = previous;
}

TEST_F(ZipTest, WriteStreamIsRawDeflate)
{
   const std::string data = makeContent(5 * 1024 * 1024, 7);
   {
      FileStream out;
      ASSERT_TRUE(out.open("deflated.raw", FileStream::Write));
      ZipSubWStream deflater;
      ASSERT_TRUE(deflater.attachStream(&out));
      EXPECT_FALSE(deflater.hasCapability(Stream::StreamRead));
      char c;
      // A read on the writing stream fails with an illegal-call status but must not spoil it,
      // since the writes below have to succeed.
      EXPECT_FALSE(deflater.read(1, &c));
      EXPECT_EQ(deflater.getStatus(), Stream::StreamIllegalCall);
      // Chunks of uneven sizes, one of them larger than the 2 MB output block.
      size_t at = 0;
      for (size_t chunk : {size_t(1), size_t(4095), size_t(3 * 1024 * 1024)})
      {
         ASSERT_TRUE(deflater.write(U32(chunk), data.data() + at));
         at += chunk;
      }
      // The rest after 1 + 4095 + 3 MiB: 5242880 - 3149824 = 2093056 bytes.
      ASSERT_TRUE(deflater.write(U32(data.size() - at), data.data() + at));
      // Must come before the file is closed, because it writes out what the deflater still holds
      // along with the end of the deflate stream.
      EXPECT_TRUE(deflater.finish());
      out.close();
   }
   writeFile("original.bin", data);
   // Window bits of -15 make zlib expect raw deflate with no header or checksum. The eof flag is
   // set only once the final block has been seen, so an unfinished stream fails even if its bytes
   // match so far.
   EXPECT_TRUE(run("python3 -c \"import zlib,sys; d=zlib.decompressobj(-15); "
                   "out=d.decompress(open('deflated.raw','rb').read()); "
                   "sys.exit(0 if d.eof and out == open('original.bin','rb').read() else 1)\""));

   // And our own reader inflates it back.
   FileStream in;
   ASSERT_TRUE(in.open("deflated.raw", FileStream::Read));
   ZipSubRStream inflater;
   ASSERT_TRUE(inflater.attachStream(&in));
   // Raw deflate does not record its lengths, so both sizes have to be supplied after attaching
   // and before the first read. In an archive they come from the directory.
   inflater.setUncompressedSize(U32(data.size()));
   inflater.setCompressedSize(in.getStreamSize());
   EXPECT_TRUE(readAll(&inflater, 65536) == data);
}

TEST_F(ZipTest, NotAZipFile)
{
   // One file is long but has no end record anywhere; the other is shorter than the 22 bytes the
   // smallest end record takes.
   writeFile("game/fake.zip", std::string(5000, 'x'));
   writeFile("game/tiny.zip", "PK");
   writeFile("game/real.txt", "text");
   EXPECT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_TRUE(errorPrinted("Error opening zip"));
   // A bad archive must not hide the ordinary files beside it, so the scan of the folder has to go
   // on.
   EXPECT_NE(gResourceManager->find("game/real.txt"), nullptr);
}

TEST_F(ZipTest, LevelsNestingCommentsAndLargeMembersReadByteExact)
{
   // Nested folders, members over 1 MiB (one that barely deflates, one that deflates to a few KiB)
   // and small ones beside them.
   struct Member
   {
      std::string name;
      std::string data;
   };
   std::string repeated;
   // Builds a little over 3 MiB of nearly identical rows. The changing number keeps the text from
   // being one repeated line, which leaves the compression levels something to differ on.
   while (repeated.size() < 3 * 1024 * 1024)
      repeated += "row " + std::to_string(repeated.size() % 977) + " of a long and very repetitive table\n";
   // The one-byte member is made from a count and a character, because a literal holding only a
   // zero byte would convert to an empty string.
   const Member members[] = {
      {"deep/a/b/c/huge.bin", makeContent(1536 * 1024 + 7, 3)},
      {"deep/a/b/c/d/repeated.txt", repeated},
      {"deep/a/b/small.txt", "small\n"},
      {"deep/a/one.bin", std::string(1, '\0')},
      {"deep/top.dat", makeContent(70000, 4)},
   };
   for (const Member& m : members)
      writeFile("src/" + m.name, m.data);

   struct Case
   {
      const char* volume;
      std::string command;
   };
   // python3 zipfile with directory records, member comments and an archive comment.
   auto pythonCase = [](const char* volume, const char* level) {
      // The volume name and level reach the script as arguments. The archive comment is 16
      // characters times 40, so 640 bytes follow the end record and the reader has to search back
      // for it. Writing each folder adds directory records, and the member comments lengthen the
      // central records the reader must step over.
      return Case{volume, std::string("python3 - ") + volume + " " + level + " <<'EOF'\n"
                          "import zipfile, os, sys\n"
                          "level = int(sys.argv[2])\n"
                          "method = zipfile.ZIP_STORED if level == 0 else zipfile.ZIP_DEFLATED\n"
                          "with zipfile.ZipFile('game/' + sys.argv[1] + '.zip', 'w', method, compresslevel=level) as z:\n"
                          "    z.comment = b'archive comment ' * 40\n"
                          "    for root, dirs, files in sorted(os.walk('src/deep')):\n"
                          "        z.write(root, os.path.relpath(root, 'src'))\n"
                          "        for f in sorted(files):\n"
                          "            path = os.path.join(root, f)\n"
                          "            info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, 'src'))\n"
                          "            info.compress_type = method\n"
                          "            info.comment = b'member comment for ' + f.encode()\n"
                          "            z.writestr(info, open(path, 'rb').read(), compresslevel=level)\n"
                          "EOF"};
   };
   // -D leaves out directory records, and -n stores the listed suffixes while deflating the rest,
   // so zipMixed holds both methods in one archive. The other zip and Python volumes cover storing
   // and several levels.
   const Case cases[] = {
      {"zip0", "cd src && zip -q -0 -r ../game/zip0.zip deep"},
      {"zip1", "cd src && zip -q -1 -r ../game/zip1.zip deep"},
      {"zip6", "cd src && zip -q -6 -r ../game/zip6.zip deep"},
      {"zip9comment", "cd src && echo 'levels and folders' | zip -q -9 -r -z ../game/zip9comment.zip deep"},
      {"zipNoFolders", "cd src && zip -q -5 -D -r ../game/zipNoFolders.zip deep"},
      {"zipMixed", "cd src && zip -q -9 -n .bin:.dat -r ../game/zipMixed.zip deep"},
      pythonCase("py0", "0"),
      pythonCase("py1", "1"),
      pythonCase("py9", "9"),
   };
   // All archives must exist before the folder is mounted, since it is mounted just once for every
   // volume.
   for (const Case& c : cases)
      ASSERT_TRUE(run(c.command)) << c.volume;

   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   std::map<std::string, U32> repeatedSize;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.volume);
      for (const Member& m : members)
      {
         SCOPED_TRACE(m.name);
         const std::string fileName = std::string("game/") + c.volume + "/" + m.name;
         // Read in chunks of 1000 bytes and then of 1 MiB. The large chunk takes the small members
         // in one request and still needs several for the two biggest.
         EXPECT_TRUE(readMember(fileName.c_str()) == m.data);
         EXPECT_TRUE(readMember(fileName.c_str(), 1 << 20) == m.data);
      }
      // A folder is not a resource, whether or not the archive has a record for it.
      EXPECT_EQ(gResourceManager->find((std::string("game/") + c.volume + "/deep/a").c_str()), nullptr);

      ZipAggregate zip;
      ASSERT_TRUE(zip.open((std::string("game/") + c.volume + ".zip").c_str()));
      // Only the five files count, so volumes with directory records and the one without must give
      // the same number.
      EXPECT_EQ(zip.getEntries().size(), std::size(members));
      for (const ZipAggregate::FileEntry& e : zip.getEntries())
      {
         // Remembers the packed size per volume, to compare the levels after the loop.
         if (std::string(e.pFileName) == "repeated.txt")
            repeatedSize[c.volume] = e.compressedSize;
      }
   }
   EXPECT_TRUE(errors().empty()) << errors().front();

   // The levels really differ: stored is whole, level 1 packs less than level 9.
   EXPECT_EQ(repeatedSize["zip0"], repeated.size());
   EXPECT_EQ(repeatedSize["py0"], repeated.size());
   // Compared within one tool each time, since the two need not pack alike. The archive comment
   // does not matter, as the size is that of the member alone.
   EXPECT_GT(repeatedSize["zip1"], repeatedSize["zip9comment"]);
   EXPECT_GT(repeatedSize["py1"], repeatedSize["py9"]);
}
