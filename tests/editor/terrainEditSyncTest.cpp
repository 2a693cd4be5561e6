// The pieces of an edited terrain that a server sends to joined clients: their wire form, built here
// bit by bit in the documented order, and what a client's copy of the terrain holds once they land.
#include "terrain/terrainTestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "editor/terrainEditSync.h"
#include "sim/netConnection.h"

namespace
{
   // The blocks under test are passed straight to `applyTo` and the connection is null, so this
   // number is never looked up as an object. It still can't be changed alone: the byte test below
   // spells it out as 0x05 in its expected bytes.
   constexpr U32 Ghost = 5;
   /// Tile 131: row 2, column 3, grid points x 12..15, y 8..11.
   constexpr U32 Tile = 2 * 64 + 3;

   // Writer and reader share one buffer but keep their own positions, so a test can pack and then
   // read back without rewinding. The buffer starts zeroed, which gives the unused bits of a last,
   // partly filled byte a known value. Both streams point into this object's own buffer, so pass
   // it by reference and don't copy it.
   struct Bits
   {
      U8 buffer[1500] = {};
      BitStream stream{ buffer, sizeof(buffer) };
      // This stream spans all 1500 bytes, so reading past the end of a short piece would not fail
      // here. The tests compare `stream.getCurPos()` with the expected length for that reason.
      BitStream read{ buffer, sizeof(buffer) }; ///< what `stream` wrote, from its start
   };

   /// Reads an event from the bits written so far.
   TerrainEditEvent* readBack(Bits& bits, bool* valid = nullptr)
   {
      // Rounds the bit count up to whole bytes: 410 bits of a height tile give 417 / 8 = 52.
      // Limiting the reader to the written bytes makes an event that reads too much run out of
      // data.
      const S32 used = (bits.stream.getCurPos() + 7) / 8;
      BitStream in(bits.buffer, used);
      // The caller owns the event and has to delete it.
      TerrainEditEvent* event = new TerrainEditEvent;
      // The error text is static and outlives a single read, so an earlier test's message would
      // otherwise count against this one.
      NetConnection::clearLastError();
      event->unpack(nullptr, &in);
      // Both signs are needed: the stream reports running out of bits, the error text reports a
      // refusal by the reader. They must be taken before the text is cleared again below.
      if (valid)
         *valid = in.isValid() && !NetConnection::getLastError()[0];
      NetConnection::clearLastError();
      return event;
   }

   // Gives each test two blocks loaded from the same flat terrain. Tests pack pieces from
   // `server`, or write them by hand, and apply them to `client`.
   class TerrainEditSyncTest : public TerrainTest
   {
   protected:
      void SetUp() override
      {
         TerrainTest::SetUp();
         // A height of 20 units is stored as 20 * 32 = 640, the value the tests expect at points
         // no piece has touched.
         saveTerrain("sync/flat.ter", [](U32, U32) { return 20.0f; });
         server = addBlock("sync/flat.ter");
         // Stops the setup before the next line asks a null block for its CRC.
         ASSERT_NE(server, nullptr);
         client = addBlock("sync/flat.ter", true, server->getFileCRC());
         ASSERT_NE(client, nullptr);
      }
      TerrainBlock* server = nullptr;
      TerrainBlock* client = nullptr;
   };
}

TEST_F(TerrainEditSyncTest, AHeightTileLandsOnItsSixteenPointsAndNowhereElse)
{
   TerrainBlock* own = client;
   // Point (13, 9) is p = 5 in the tile. Being odd, it also receives the 0x80 flag, so the later
   // check proves that one flag bit is changed while another in the same word survives.
   own->getSquareFlags()[TerrainFile::index(13, 9)] |= TerrainFile::EmptySquare;
   Bits bits;
   bits.stream.writeInt(Ghost, 12);
   bits.stream.writeInt(TerrainEditEvent::HeightTile, 2);
   bits.stream.writeInt(Tile, 12);
   // Points run along x first, then y. For example p = 7 is grid point (15, 9) and carries height
   // 1007 and the byte 0x82: flag set, material 2.
   for (U32 p = 0; p < 16; p++)
   {
      bits.stream.writeInt(1000 + p, 16);                    // 31.25 units and up
      bits.stream.writeInt((p & 1 ? 0x80 : 0) | (p % 5), 8); // the flag bit on odd points
   }
   bool valid = false;
   TerrainEditEvent* event = readBack(bits, &valid);
   ASSERT_TRUE(valid);
   EXPECT_EQ(event->getKind(), U32(TerrainEditEvent::HeightTile));
   EXPECT_EQ(event->getTile(), Tile);
   event->applyTo(own);
   delete event;
   for (U32 p = 0; p < 16; p++)
   {
      const U32 at = TerrainFile::index(12 + p % 4, 8 + p / 4);
      EXPECT_EQ(own->getHeightMap()[at], U16(1000 + p)) << p;
      EXPECT_EQ(own->getBaseMaterialMap()[at], U8(p % 5)) << p;
      // The flags of a square hold other bits too, so only 0x80 is compared.
      EXPECT_EQ(own->getSquareFlags()[at] & 0x80, p & 1 ? 0x80 : 0) << p;
   }
   // The empty bit is the runs' to set, not the piece's.
   EXPECT_TRUE(own->getSquareFlags()[TerrainFile::index(13, 9)] & TerrainFile::EmptySquare);
   // The points beside the tile keep their height, and the grid's bounds take the new ones.
   EXPECT_EQ(own->getHeightMap()[TerrainFile::index(11, 8)], U16(20 * 32));
   // Points (11, 8) and (16, 11) sit just outside opposite edges of the tile, so a write shifted
   // or widened by one column shows up here.
   EXPECT_EQ(own->getHeightMap()[TerrainFile::index(16, 11)], U16(20 * 32));
   // The smallest square at (12, 8) has the corners p = 0, 1, 4 and 5, so its highest is 1005. It
   // would still say 640 if applying changed the heights without renewing the bounds.
   EXPECT_EQ(own->findSquare(0, 12, 8)->maxHeight, U16(1005));
   F32 height = 0.0f;
   // Squares are 8 units wide here, so (96, 64) is exactly grid point (12, 8) and no interpolation
   // enters the result.
   EXPECT_TRUE(own->getHeight(Point2F(12 * 8.0f, 8 * 8.0f), &height));
   EXPECT_FLOAT_EQ(height, 1000 / 32.0f);
}

TEST_F(TerrainEditSyncTest, AnAlphaTileFillsTheMapsOfItsMaskAndMakesAMissingOne)
{
   Bits bits;
   bits.stream.writeInt(Ghost, 12);
   bits.stream.writeInt(TerrainEditEvent::AlphaTile, 2);
   bits.stream.writeInt(Tile, 12);
   bits.stream.writeInt(0x5, 8); // maps 0 and 2
   // Only maps named in the mask are sent, lowest first, each with its sixteen points together.
   // Map 0 gets 0 to 15 and map 2 gets 200 to 215, so swapped or interleaved maps can't pass.
   for (U32 m : { 0u, 2u })
      for (U32 p = 0; p < 16; p++)
         bits.stream.writeInt(m * 100 + p, 8);
   bool valid = false;
   TerrainEditEvent* event = readBack(bits, &valid);
   ASSERT_TRUE(valid);
   TerrainFile* file = client->getFile();
   // The map has to be missing beforehand, or the test would not show that applying creates it.
   ASSERT_EQ(file->alphaMaps[2], nullptr);
   event->applyTo(client);
   delete event;
   ASSERT_NE(file->alphaMaps[2], nullptr);
   // A map the mask leaves out must not be created on the way to a higher one.
   EXPECT_EQ(file->alphaMaps[1], nullptr);
   for (U32 p = 0; p < 16; p++)
   {
      const U32 at = TerrainFile::index(12 + p % 4, 8 + p / 4);
      EXPECT_EQ(file->alphaMaps[0][at], U8(p));
      EXPECT_EQ(file->alphaMaps[2][at], U8(200 + p));
   }
   // The new map is zero outside the tile, seen at the point just left of it.
   EXPECT_EQ(file->alphaMaps[2][TerrainFile::index(11, 8)], 0);
}

TEST_F(TerrainEditSyncTest, TheNamesLandOnceTheirRunHasSettled)
{
   const char* const names[8] = { "sand", "grass", "", "snow", "", "", "", "" };
   Bits bits;
   bits.stream.writeInt(Ghost, 12);
   bits.stream.writeInt(TerrainEditEvent::NameList, 2);
   // A name's slot is given only by its place in the list, so empty names are written as well and
   // there are always eight strings.
   for (const char* name : names)
      bits.stream.writeString(name);
   bool valid = false;
   TerrainEditEvent* event = readBack(bits, &valid);
   ASSERT_TRUE(valid);
   CapturedOutput output;
   event->applyTo(client);
   // The event is gone before the names land, so the delayed change can't depend on it staying
   // alive.
   delete event;
   const TerrainFile* file = client->getFile();
   // Applying alone changes nothing yet; the names appear only after simulated time has moved on.
   EXPECT_EQ(file->materialNames[0], nullptr);
   Sim::advanceTime(1000);
   ASSERT_NE(file->materialNames[0], nullptr);
   // Names are interned without regard to case: the first test to intern one ("Grass") sets its case.
   EXPECT_STRCASEEQ(file->materialNames[0], "sand");
   EXPECT_STRCASEEQ(file->materialNames[1], "grass");
   EXPECT_STRCASEEQ(file->materialNames[3], "snow");
   // An empty slot may be either null or an empty string, and null is tested first so it is never
   // dereferenced.
   EXPECT_TRUE(file->materialNames[2] == nullptr || !file->materialNames[2][0]);
}

TEST_F(TerrainEditSyncTest, AServerBlocksPiecesPackInTheDocumentedOrder)
{
   TerrainFile* file = server->getFile();
   for (U32 p = 0; p < 16; p++)
   {
      const U32 at = TerrainFile::index(12 + p % 4, 8 + p / 4);
      file->heightMap[at] = U16(3000 + 7 * p);
      // Runs through 0 to 7 twice, covering the full range of the three material bits.
      file->baseMaterialMap[at] = U8(p & 7);
      file->squareFlags[at] = U16(file->squareFlags[at] | (p == 4 ? 0x80 : 0));
   }
   std::memset(file->ensureAlphaMap(1), 33, TerrainFile::SquareCount);
   file->materialNames[1] = gStringTable->insert("rock", true);

   // The ghost index, the kind and (for tiles) the tile, in front of every piece.
   auto packed = [&](Bits& bits, U32 kind, U32 tile) -> BitStream&
   {
      // Packs one piece, checks its header and hands back the reader standing on the first payload
      // bit. The returned stream lives inside `bits`, which must therefore outlast it.
      TerrainEditEvent(server, Ghost, kind, tile).pack(nullptr, &bits.stream);
      BitStream& in = bits.read;
      EXPECT_EQ(in.readInt(12), Ghost);
      EXPECT_EQ(in.readInt(2), kind);
      if (kind == TerrainEditEvent::HeightTile || kind == TerrainEditEvent::AlphaTile)
      {
         EXPECT_EQ(in.readInt(12), tile);
      }
      return in;
   };
   Bits heights;
   BitStream& in = packed(heights, TerrainEditEvent::HeightTile, Tile);
   for (U32 p = 0; p < 16; p++)
   {
      EXPECT_EQ(in.readInt(16), 3000 + 7 * p) << p;
      // Point 4 reads 0x84 while point 12, with the same material, reads 0x04, so the flag is told
      // apart from the material.
      EXPECT_EQ(in.readInt(8), (p & 7) | (p == 4 ? 0x80u : 0u)) << p;
   }
   EXPECT_EQ(heights.stream.getCurPos(), 12 + 2 + 12 + 16 * 24);

   Bits alphas;
   BitStream& a = packed(alphas, TerrainEditEvent::AlphaTile, Tile);
   EXPECT_EQ(a.readInt(8), 0x2u); // the one map the file has
   for (U32 p = 0; p < 16; p++)
      EXPECT_EQ(a.readInt(8), 33u);
   EXPECT_EQ(alphas.stream.getCurPos(), 12 + 2 + 12 + 8 + 16 * 8);

   Bits names;
   BitStream& n = packed(names, TerrainEditEvent::NameList, 0);
   char read[256];
   for (U32 m = 0; m < 8; m++)
   {
      n.readString(read);
      EXPECT_STREQ(read, m == 1 ? "rock" : "") << m;
   }

   Bits rebuild;
   packed(rebuild, TerrainEditEvent::RebuildGrid, 0);
   EXPECT_EQ(rebuild.stream.getCurPos(), 12 + 2);
}

// Checks packing and unpacking separately against literal bytes. A change made alike to both sides
// would still pass a round trip but fails here.
TEST_F(TerrainEditSyncTest, AnAlphaTilesBytesAreItsFieldsInOrderLowBitFirst)
{
   // Ghost 5 (12 bits), kind 1 (2), tile 131 (12), mask 0x01 (8): 0x420D005 in 34 bits; then map 0's
   // sixteen alphas 3p from bit 34 on, each under 64 so byte 4 + p holds 3p shifted up by two.
   const U8 wire[21] = {
      0x05, 0xD0, 0x20, 0x04, 0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120, 132, 144, 156, 168, 180, 0
   };
   std::memset(server->getFile()->ensureAlphaMap(0), 0, TerrainFile::SquareCount);
   for (U32 p = 0; p < 16; p++)
      server->getFile()->alphaMaps[0][TerrainFile::index(12 + p % 4, 8 + p / 4)] = U8(3 * p);
   Bits bits;
   TerrainEditEvent(server, Ghost, TerrainEditEvent::AlphaTile, Tile).pack(nullptr, &bits.stream);
   EXPECT_EQ(bits.stream.getCurPos(), 162);
   // The 162 bits fill 21 bytes with six bits to spare; those compare equal because the buffer
   // started at zero.
   EXPECT_EQ(std::vector<U8>(bits.buffer, bits.buffer + sizeof(wire)), std::vector<U8>(wire, wire + sizeof(wire)));

   U8 copy[sizeof(wire)];
   std::memcpy(copy, wire, sizeof(wire));
   BitStream in(copy, sizeof(copy));
   TerrainEditEvent event;
   NetConnection::clearLastError();
   event.unpack(nullptr, &in);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   // The reader must stop on the same bit as the writer, leaving the six spare bits unread.
   EXPECT_EQ(in.getCurPos(), 162);
   event.applyTo(client);
   ASSERT_NE(client->getFile()->alphaMaps[0], nullptr);
   for (U32 p = 0; p < 16; p++)
      EXPECT_EQ(client->getFile()->alphaMaps[0][TerrainFile::index(12 + p % 4, 8 + p / 4)], U8(3 * p)) << p;

   // The rebuild is the ghost and the kind alone: 5 | 3 << 12.
   Bits rebuild;
   TerrainEditEvent(server, Ghost, TerrainEditEvent::RebuildGrid, 0).pack(nullptr, &rebuild.stream);
   EXPECT_EQ(rebuild.stream.getCurPos(), 14);
   EXPECT_EQ(rebuild.buffer[0], 0x05);
   EXPECT_EQ(rebuild.buffer[1], 0x30);
}

// Each row writes a piece by hand, optionally cuts it to its first bytes, and expects `unpack` to
// leave an error. No event is applied, so this covers the reader alone.
TEST(TerrainEditEventReader, RefusesEveryDamagedOrHostilePiece)
{
   typedef std::function<void(BitStream&)> Writer;
   auto header = [](BitStream& s, U32 kind)
   {
      s.writeInt(Ghost, 12);
      s.writeInt(kind, 2);
      if (kind == TerrainEditEvent::HeightTile || kind == TerrainEditEvent::AlphaTile)
         s.writeInt(Tile, 12);
   };
   // A `badPoint` of 99 matches none of the sixteen points and gives a clean piece, used both for
   // the rows that are only cut and for the good case at the end. The inner lambda captures by
   // value because it outlives this call's parameters.
   auto heights = [&](U32 badPoint, U32 badByte) -> Writer
   {
      return [=](BitStream& s)
      {
         header(s, TerrainEditEvent::HeightTile);
         for (U32 p = 0; p < 16; p++)
         {
            s.writeInt(500, 16);
            s.writeInt(p == badPoint ? badByte : 0x81, 8);
         }
      };
   };
   auto names = [&](std::vector<const char*> list) -> Writer
   {
      return [=](BitStream& s)
      {
         header(s, TerrainEditEvent::NameList);
         for (const char* name : list)
            s.writeString(name);
      };
   };
   // The name lists keep only pointers, so this string must live until the last case has run.
   const std::string longName(200, 'x');
   struct Case
   {
      const char* what;
      Writer write;
      S32 keepBytes; ///< the bytes the client gets; -1 all that were written
   };
   // Cuts are in bytes while fields are in bits. Twelve bytes are 96 bits; after the 26-bit header
   // the third height point occupies bits 74 to 97, so it loses its last two. Two bytes end two
   // bits into the tile index.
   const Case cases[] = {
      { "a material index past the three bits", heights(7, 0x08), -1 },
      { "a material byte's bit 6", heights(0, 0x40), -1 },
      { "a material byte of all ones", heights(15, 0xFF), -1 },
      { "heights cut in the third of sixteen points", heights(99, 0), 12 },
      { "cut inside the ghost index", heights(99, 0), 1 },
      { "cut inside the tile index", heights(99, 0), 2 },
      { "an alpha tile without its mask", [&](BitStream& s) { header(s, TerrainEditEvent::AlphaTile); }, -1 },
      { "an alpha mask of two maps with one map's alphas",
        [&](BitStream& s)
        {
           header(s, TerrainEditEvent::AlphaTile);
           // The mask promises maps 0 and 7 but only one map follows. The piece ends at bit 162 of
           // 168, and six spare bits can't pass for another alpha.
           s.writeInt(0x81, 8);
           for (U32 p = 0; p < 16; p++)
              s.writeInt(9, 8);
        },
        -1 },
      { "three names of eight", names({ "sand", "grass", "rock" }), -1 },
      { "a long name cut short", names({ "sand", longName.c_str(), "", "", "", "", "", "" }), 12 },
      { "a name up the tree", names({ "sand", "../prefs", "", "", "", "", "", "" }), -1 },
      { "a name up the tree inside a path", names({ "data/../../x", "", "", "", "", "", "", "" }), -1 },
      { "an absolute name", names({ "", "", "", "", "", "", "", "/etc/hostname" }), -1 },
      { "a name with a drive", names({ "c:sand", "", "", "", "", "", "", "" }), -1 },
      { "a name with a backslash", names({ "data\\sand", "", "", "", "", "", "", "" }), -1 },
      { "a rebuild cut in its kind", [&](BitStream& s) { header(s, TerrainEditEvent::RebuildGrid); }, 1 },
   };
   for (const Case& c : cases)
   {
      Bits bits;
      c.write(bits.stream);
      const S32 written = (bits.stream.getCurPos() + 7) / 8;
      ASSERT_TRUE(bits.stream.isValid()) << c.what;
      // Catches a row whose cut is no shorter than the piece, which would test an undamaged one.
      // The -1 of an uncut row passes too.
      ASSERT_TRUE(c.keepBytes < written) << c.what;
      BitStream in(bits.buffer, c.keepBytes < 0 ? written : c.keepBytes);
      TerrainEditEvent event;
      // Without this, the message left by one row could satisfy the next.
      NetConnection::clearLastError();
      event.unpack(nullptr, &in);
      // The prefix ties the refusal to the event's own checks rather than to an error from
      // elsewhere.
      EXPECT_NE(std::string(NetConnection::getLastError()).find("TerrainEditEvent: "), std::string::npos)
         << c.what << ": " << NetConnection::getLastError();
      NetConnection::clearLastError();
   }
   // The same pieces whole and clean are read.
   for (const Writer& good : { heights(99, 0), names({ "sand", "data/grass", "", "", "", "", "", "" }) })
   {
      Bits bits;
      good(bits.stream);
      BitStream in(bits.buffer, (bits.stream.getCurPos() + 7) / 8);
      TerrainEditEvent event;
      NetConnection::clearLastError();
      event.unpack(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
   }
}
