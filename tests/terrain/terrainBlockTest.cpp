// The terrain block: placement and repetition, height and normal queries, empty-square runs, the
// ghost update with its CRC check, the script methods and the editing services.
#include <cmath>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "sceneGraph/sceneState.h"
#include "terrain/blender.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"
#include "terrainTestSupport.h"

namespace
{
   /// Heights: a ramp along x of 1 unit a square, with square (10, 20) lifted at one corner.
   F32 ramp(U32 x, U32 y)
   {
      return F32(x) + (x == 11 && y == 21 ? 8.0f : 0.0f);
   }
}

TEST_F(TerrainTest, BlockSitsCentredAndRepeats)
{
   saveTerrain("t/ramp.ter", ramp);
   TestTerrainBlock* block = addBlock("t/ramp.ter");
   ASSERT_NE(block, nullptr);
   EXPECT_EQ(block->getPosition(), Point3F(-1024, -1024, 0));
   EXPECT_TRUE(block->isGlobalBounds());
   EXPECT_NE(block->getFileCRC(), 0u);

   struct Case
   {
      Point2F pos;
      F32 height;
   };
   const Case cases[] = {
      { { 4, 4 }, 0.5f },         // square (0, 0)
      { { 2048 + 4, 4 }, 0.5f },  // the next repeat
      { { -2048 + 4, 4 }, 0.5f }, // and the one before
      { { 8 * 100 + 2, 7 }, 100.25f },
      { { 8 * 255 + 4, 4 }, 127.5f }, // square 255 runs from height 255 down to grid point 0
   };
   for (const Case& c : cases)
   {
      F32 height = -1.0f;
      ASSERT_TRUE(block->getHeight(c.pos, &height));
      EXPECT_NEAR(height, c.height, 1e-4f) << c.pos.x;
   }
   // World point (0, 0) is the corner of square (128, 128); only a server block named "Terrain" answers.
   EXPECT_STREQ(Con::executef("getTerrainHeight", "8 0"), "0");
   block->assignName("Terrain");
   EXPECT_STREQ(Con::executef("getTerrainHeight", "8 0"), "129");

   // Queued only when a zone that holds it is drawn (here none), or when an interior holding the
   // camera keeps the terrain drawn.
   for (const bool kept : { false, true })
   {
      SceneState state(nullptr, 1, -1, 1, -1, 1, 1, 500, RectI(0, 0, 64, 64), Point3F(0, 0, 50), MatrixF(true), 250,
                       500, ColorF(0.5f, 0.5f, 0.5f, 1), 0, nullptr, TextureHandle(), 1.0f);
      state.mTerrainOverride = kept;
      EXPECT_FALSE(block->queueRenderImages(&state, kept ? 2 : 1, 0, false));
      Vector<SceneRenderImage*> order;
      state.getDrawOrder(order);
      EXPECT_EQ(order.size(), kept ? 1u : 0u) << kept;
   }
}

TEST_F(TerrainTest, TheMissionsSquareSizeIsKeptSilently)
{
   saveTerrain("t/flat100.ter", [](U32, U32) { return 100.0f; });
   struct Case
   {
      S32 squareSize;
      S32 kept;
   };
   const Case cases[] = { { 8, 8 }, { 100000, 100000 }, { 0, 0 }, { -8, -8 } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.squareSize);
      TestTerrainBlock* block = new TestTerrainBlock;
      block->setFileName("t/flat100.ter");
      block->setSquareSize(c.squareSize);
      mBlocks.push_back(block);
      CapturedOutput output;
      ASSERT_TRUE(block->registerObject());
      EXPECT_TRUE(output.lines().empty()) << output.all();
      EXPECT_EQ(block->getSquareSize(), F32(c.kept));
      EXPECT_EQ(block->getPosition(), Point3F(-128.0f * F32(c.kept), -128.0f * F32(c.kept), 0));
      // Squares of size 0 place no point on the grid.
      F32 height = -1.0f;
      EXPECT_EQ(block->getHeight(Point2F(4, 4), &height), c.kept != 0);
      EXPECT_EQ(height, c.kept != 0 ? 100.0f : -1.0f);
   }
}

TEST_F(TerrainTest, TrianglesFollowTheSplit)
{
   // Square (10, 20): x + y even, so its split is set; (11, 20) has it clear.
   saveTerrain("t/ramp.ter", ramp);
   TestTerrainBlock* block = addBlock("t/ramp.ter");
   ASSERT_NE(block, nullptr);
   ASSERT_TRUE(block->findSquare(0, 10, 20)->flags & GridSquare::DiagonalSplit);
   ASSERT_FALSE(block->findSquare(0, 11, 20)->flags & GridSquare::DiagonalSplit);
   struct Case
   {
      F32 fx, fy;
      U32 sx;
      F32 height;
      Point3F normal;
   };
   // Corner (11, 21) is 8 units up: the triangles touching it rise toward it, the others stay on the ramp.
   const Case cases[] = {
      { 0.5f, 0.5f, 10, 14.5f, Point3F(-9, 0, 8) },     // on the diagonal: the (0,0),(0,1),(1,1) triangle
      { 0.75f, 0.25f, 10, 12.75f, Point3F(-1, -8, 8) }, // fx > fy: (0,0),(1,0),(1,1)
      { 0.25f, 0.75f, 10, 12.25f, Point3F(-9, 0, 8) },  // fx < fy
      { 0.5f, 0.5f, 11, 15.5f, Point3F(7, 0, 8) },      // fx + fy = 1: (1,0),(1,1),(0,1)
      { 0.25f, 0.25f, 11, 13.25f, Point3F(-1, -8, 8) }, // (1,0),(0,0),(0,1)
   };
   for (const Case& c : cases)
   {
      const Point2F pos((F32(c.sx) + c.fx) * 8, (20 + c.fy) * 8);
      F32 height;
      Point3F normal;
      ASSERT_TRUE(block->getNormalAndHeight(pos, &normal, &height, false));
      EXPECT_NEAR(height, c.height, 1e-4f) << c.sx << " " << c.fx << " " << c.fy;
      EXPECT_NEAR(normal.x, c.normal.x, 1e-4f);
      EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
      EXPECT_NEAR(normal.z, c.normal.z, 1e-4f);
   }
}

TEST_F(TerrainTest, EmptySquareRuns)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 5.0f; });
   struct Case
   {
      std::vector<S32> runs;
      bool added;
   };
   const Case cases[] = {
      { { S32(300 | (4 << 16)) }, true },
      { { S32(65530 | (6 << 16)) }, true },
      { { S32(65530 | (10 << 16)) }, false },
   };
   for (const Case& c : cases)
   {
      CapturedOutput output;
      TestTerrainBlock* block = new TestTerrainBlock;
      mBlocks.push_back(block);
      block->setFileName("t/flat.ter");
      Vector<S32> runs;
      for (S32 r : c.runs)
         runs.push_back(r);
      block->setEmptySquareRuns(runs);
      EXPECT_EQ(block->registerObject(), c.added);
      EXPECT_EQ(output.contains("TerrainBlock::unpackEmpties: invalid entry."), !c.added);
      // A run past the last square leaves the squares it set before it.
      if (!c.added)
      {
         EXPECT_TRUE(block->getFile() && block->getFile()->isEmpty(255, 255));
      }
      if (block->isProperlyAdded())
         block->deleteObject();
      mBlocks.pop_back();
      if (!c.added)
         delete block;
   }
   // A ghost takes the runs its server holds: it is added, with the squares up to the last emptied
   // and none past it written, and nothing is reported.
   TestTerrainBlock* server = addBlock("t/flat.ter");
   ASSERT_NE(server, nullptr);
   for (S32 run : { S32(65530 | (10 << 16)), -1, -2 })
   {
      SCOPED_TRACE(run);
      CapturedOutput output;
      Vector<S32> runs;
      runs.push_back(run);
      TestTerrainBlock* ghost = new TestTerrainBlock;
      mBlocks.push_back(ghost);
      ghost->setFileName("t/flat.ter");
      ghost->makeGhost();
      ghost->setFileCRC(server->getFileCRC());
      ghost->setEmptySquareRuns(runs);
      ASSERT_TRUE(ghost->registerObject());
      EXPECT_FALSE(output.contains("TerrainBlock::unpackEmpties: invalid entry."));
      EXPECT_EQ(ghost->getEmptySquareRuns().size(), 1u);
      F32 height;
      EXPECT_FALSE(ghost->getHeight(Point2F(255 * 8 + 4, 255 * 8 + 4), &height));
      EXPECT_EQ(ghost->getHeight(Point2F(250 * 8 + 4, 255 * 8 + 4), &height), run < 0);
      EXPECT_TRUE(ghost->getHeight(Point2F(249 * 8 + 4, 255 * 8 + 4), &height));
   }

   // Holes: no height; the grid above them is all empty only when every square is.
   Vector<S32> runs;
   runs.push_back(S32(0 | (2 << 16)));
   runs.push_back(S32(256 | (2 << 16)));
   TestTerrainBlock* block = new TestTerrainBlock;
   mBlocks.push_back(block);
   block->setFileName("t/flat.ter");
   block->setEmptySquareRuns(runs);
   ASSERT_TRUE(block->registerObject());
   F32 height;
   EXPECT_FALSE(block->getHeight(Point2F(4, 4), &height));
   EXPECT_TRUE(block->getHeight(Point2F(2048 + 4, 4), &height) == false); // a query wraps onto the hole
   EXPECT_TRUE(block->getHeight(Point2F(20, 4), &height));
   EXPECT_TRUE(block->findSquare(1, 0, 0)->flags & GridSquare::AllEmpty);
   EXPECT_FALSE(block->findSquare(2, 0, 0)->flags & GridSquare::AllEmpty);
   EXPECT_EQ(block->getFile()->chunkRecords[0].emptyMask, 0x33);

   // Packing: one run a stretch, runs crossing rows; the scan stops at the 100th run, and the editor
   // is warned once.
   const char* const warning =
      "TerrainBlock::packEmptySquares: More than 100 run pairs encountered.  Extras will not persist.";
   TerrainFile* file = block->getFile();
   for (U32 i = 0; i < 65536; i++)
      file->squareFlags[i] &= U16(~TerrainFile::EmptySquare);
   for (U32 i = 0; i < 202; i += 2)
      file->squareFlags[i * 3] |= TerrainFile::EmptySquare;
   file->squareFlags[255] |= TerrainFile::EmptySquare;
   file->squareFlags[256] |= TerrainFile::EmptySquare;
   file->squareFlags[65535] |= TerrainFile::EmptySquare;
   {
      CapturedOutput output;
      block->packEmptySquares();
      U32 warnings = 0;
      for (const CapturedOutput::Line& line : output.lines())
         warnings += line.text == warning;
      EXPECT_EQ(warnings, 1u);
   }
   const Vector<S32>& packed = block->getEmptySquareRuns();
   ASSERT_EQ(packed.size(), 100u);
   EXPECT_EQ(packed[43], S32(255 | (2 << 16)));
   EXPECT_EQ(packed[99], S32(588 | (1 << 16)));
   EXPECT_TRUE(file->squareFlags[65535] & TerrainFile::EmptySquare); // still empty in memory
   {
      // The runs-only update, by hand: flag full clear, flag runs set, U32 100, the first 100 runs.
      U8 sent[1024], expected[1024];
      BitStream out(sent, sizeof(sent));
      block->packUpdate(nullptr, TerrainBlock::EmptySquaresMask, &out);
      BitStream hand(expected, sizeof(expected));
      hand.writeFlag(false);
      hand.writeFlag(true);
      hand.write(U32(100));
      for (U32 i = 0; i < 100; i++)
         hand.write(U32(packed[i]));
      hand.writeFlag(false); // no pieces follow
      ASSERT_EQ(out.getCurPos(), hand.getCurPos());
      EXPECT_EQ(std::memcmp(sent, expected, out.getPosition()), 0);
   }
   // 99 runs: all sent, no warning.
   file->squareFlags[65535] &= U16(~TerrainFile::EmptySquare);
   for (U32 i = 196; i < 202; i += 2)
      file->squareFlags[i * 3] &= U16(~TerrainFile::EmptySquare);
   {
      CapturedOutput output;
      block->packEmptySquares();
      EXPECT_EQ(block->getEmptySquareRuns().size(), 99u);
      EXPECT_FALSE(output.contains(warning));
   }
   // Exactly 100 runs: all kept, and the warning all the same.
   file->squareFlags[588] |= TerrainFile::EmptySquare;
   {
      CapturedOutput output;
      block->packEmptySquares();
      EXPECT_EQ(block->getEmptySquareRuns().size(), 100u);
      EXPECT_TRUE(output.contains(warning));
   }

   // The whole block empty needs two runs (a length of 65536 does not fit).
   for (U32 i = 0; i < 65536; i++)
      file->squareFlags[i] |= TerrainFile::EmptySquare;
   block->packEmptySquares();
   ASSERT_EQ(block->getEmptySquareRuns().size(), 2u);
   ASSERT_TRUE(block->unpackEmpties());
   EXPECT_TRUE(block->findSquare(8, 0, 0)->flags & GridSquare::AllEmpty);
}

TEST_F(TerrainTest, AThousandHolesKeepTheFirstHundredRunsInTheFieldAndAFieldsRunsAllReachClients)
{
   saveTerrain("t/holes.ter", [](U32, U32) { return 3.0f; });
   TestTerrainBlock* server = addBlock("t/holes.ter");
   ASSERT_NE(server, nullptr);
   // 1,000 separate holes, as the editor's brush leaves them: every 65th square.
   TerrainFile* file = server->getFile();
   for (U32 i = 0; i < 1000; i++)
      file->squareFlags[i * 65] |= TerrainFile::EmptySquare;
   {
      CapturedOutput output;
      server->packEmptySquares();
      EXPECT_TRUE(output.contains(
         "TerrainBlock::packEmptySquares: More than 100 run pairs encountered.  Extras will not persist."));
   }
   ASSERT_EQ(server->getEmptySquareRuns().size(), 100u);
   EXPECT_EQ(server->getEmptySquareRuns()[99], S32((99 * 65) | (1 << 16)));

   // Saved: the mission field holds the first 100 runs.
   const std::string saved = server->getDataField(gStringTable->insert("emptySquares"), nullptr);

   // Joined: the client's block gets the same 100.
   U8 buffer[BitStream::MaxPacketDataSize];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, TerrainBlock::FullUpdateMask, &out);
   ASSERT_TRUE(out.isValid());
   BitStream in(buffer, S32(out.getPosition()) + 1);
   NetConnection::clearLastError();
   TestTerrainBlock* ghost = new TestTerrainBlock;
   mBlocks.push_back(ghost);
   ghost->makeGhost();
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid()) << NetConnection::getLastError();
   ASSERT_EQ(ghost->getEmptySquareRuns().size(), 100u);
   EXPECT_EQ(ghost->getEmptySquareRuns()[99], S32((99 * 65) | (1 << 16)));
   ASSERT_TRUE(ghost->registerObject());

   // Loaded again from the saved field: the same holes as the clients have.
   TestTerrainBlock* again = new TestTerrainBlock;
   mBlocks.push_back(again);
   again->setFileName("t/holes.ter");
   again->setDataField(gStringTable->insert("emptySquares"), nullptr, saved.c_str());
   ASSERT_TRUE(again->registerObject());
   ASSERT_EQ(again->getEmptySquareRuns().size(), 100u);
   F32 height;
   for (U32 i : { 0u, 99u, 100u, 500u, 999u })
   {
      const U32 square = i * 65;
      const Point2F inside(F32(square % 256) * 8 + 4, F32(square / 256) * 8 + 4);
      EXPECT_EQ(again->getHeight(inside, &height), i >= 100) << i;
      EXPECT_EQ(ghost->getHeight(inside, &height), i >= 100) << i;
      EXPECT_TRUE(again->getHeight(inside + Point2F(8, 0), &height)) << i;
   }

   // A mission field listing more: the server has every hole, and the update carries them all, 150
   // of them; more do not fit a packet, which carries as many as it holds, and the rest follow in
   // pieces of 320 runs, each in a slot of its own until the client has it, the slots taking the
   // next pieces as their own arrive. A lost update's slot bits come back and its pieces go again.
   auto run = [](U32 i) { return S32(((i * 65) % 65000) | (1 << 16)); };
   for (U32 listed : { 150u, 1000u, 20000u, 131072u })
   {
      SCOPED_TRACE(listed);
      std::string all;
      for (U32 i = 0; i < listed; i++)
         all += std::to_string(run(i)) + " ";
      TestTerrainBlock* wide = new TestTerrainBlock;
      mBlocks.push_back(wide);
      wide->setFileName("t/holes.ter");
      wide->setDataField(gStringTable->insert("emptySquares"), nullptr, all.c_str());
      ASSERT_TRUE(wide->registerObject());
      ASSERT_EQ(wide->getEmptySquareRuns().size(), listed);
      const U32 last = ((listed - 1) * 65) % 65000;
      EXPECT_FALSE(wide->getHeight(Point2F(F32(last % 256) * 8 + 4, F32(last / 256) * 8 + 4), &height));
      NetConnection conn;
      conn.enableGhostSending();
      BitStream sent(buffer, sizeof(buffer));
      U32 mask = wide->packUpdate(&conn, TerrainBlock::FullUpdateMask, &sent);
      ASSERT_TRUE(sent.isValid());
      EXPECT_EQ(mask, listed == 150 ? 0u : U32(TerrainBlock::MoreRunsMask));
      BitStream got(buffer, S32(sent.getPosition()) + 1);
      NetConnection::clearLastError();
      TestTerrainBlock* wideGhost = new TestTerrainBlock;
      mBlocks.push_back(wideGhost);
      wideGhost->makeGhost();
      wideGhost->unpackUpdate(nullptr, &got);
      ASSERT_TRUE(got.isValid()) << NetConnection::getLastError();
      const U32 first = wideGhost->getEmptySquareRuns().size();
      if (listed == 150)
         EXPECT_EQ(first, 150u);
      else
         EXPECT_TRUE(first > 150u && first * 4 < BitStream::MaxPacketDataSize) << first;
      // Each update delivered at once (nothing in flight), but every third lost.
      U32 updates = 0, lost = 0;
      for (; mask != 0 && updates < 4 * listed / TerrainBlock::RunsPerPiece + 10; updates++)
      {
         BitStream piece(buffer, sizeof(buffer));
         const U32 unsent = wide->packUpdate(&conn, mask, &piece);
         ASSERT_TRUE(piece.isValid());
         if (updates % 3 == 2)
         {
            mask |= unsent;
            lost++;
            continue;
         }
         mask = unsent;
         BitStream pieceIn(buffer, S32(piece.getPosition()) + 1);
         wideGhost->unpackUpdate(nullptr, &pieceIn);
         ASSERT_TRUE(pieceIn.isValid()) << NetConnection::getLastError();
      }
      EXPECT_EQ(mask, 0u);
      if (listed == 150)
         EXPECT_EQ(updates, 0u);
      else
         EXPECT_GT(lost, 0u);
      const Vector<S32>& runs = wideGhost->getEmptySquareRuns();
      ASSERT_EQ(runs.size(), listed);
      U32 wrong = 0;
      for (U32 i = 0; i < runs.size(); i++)
         wrong += runs[i] != run(i);
      EXPECT_EQ(wrong, 0u);
   }

   // A piece by hand: flag full clear, flag runs clear, flag piece, U32 total 700, U32 piece 2, runs
   // 640..699; flag none more. A client holding none takes the 700, the others (0, 0).
   Vector<S32> seven;
   for (U32 i = 0; i < 700; i++)
      seven.push_back(run(i));
   TestTerrainBlock* sender = new TestTerrainBlock;
   mBlocks.push_back(sender);
   sender->setEmptySquareRuns(seven);
   U8 expected[BitStream::MaxPacketDataSize] = {};
   std::memset(buffer, 0, sizeof(buffer));
   BitStream hand(expected, sizeof(expected));
   hand.writeFlag(false);
   hand.writeFlag(false);
   hand.writeFlag(true);
   hand.write(U32(700));
   hand.write(U32(2));
   for (U32 i = 640; i < 700; i++)
      hand.write(U32(seven[i]));
   hand.writeFlag(false);
   {
      // The server: slot 2 (mask bit 6) took piece 2 after pieces 0 and 1 took slots 0 and 1.
      NetConnection conn;
      conn.enableGhostSending();
      U8 scratch[BitStream::MaxPacketDataSize];
      BitStream full(scratch, 8);
      EXPECT_EQ(sender->packUpdate(&conn, TerrainBlock::EmptySquaresMask, &full), U32(TerrainBlock::MoreRunsMask));
      BitStream bind(scratch, sizeof(scratch));
      EXPECT_EQ(sender->packUpdate(&conn, TerrainBlock::MoreRunsMask, &bind), 0x78u);
      BitStream piece(buffer, sizeof(buffer));
      EXPECT_EQ(sender->packUpdate(&conn, 0x48, &piece), 0x8u);
      ASSERT_EQ(piece.getCurPos(), hand.getCurPos());
      EXPECT_EQ(std::memcmp(buffer, expected, piece.getPosition()), 0);
   }
   TestTerrainBlock pieceReader;
   BitStream pieceIn(expected, S32(hand.getPosition()) + 1);
   pieceReader.unpackUpdate(nullptr, &pieceIn);
   ASSERT_TRUE(pieceIn.isValid());
   ASSERT_EQ(pieceReader.getEmptySquareRuns().size(), 700u);
   EXPECT_EQ(pieceReader.getEmptySquareRuns()[639], 0);
   EXPECT_EQ(pieceReader.getEmptySquareRuns()[640], seven[640]);
   EXPECT_EQ(pieceReader.getEmptySquareRuns()[699], seven[699]);

   // Totals past the squares are taken, the runs held growing only with the pieces come (a total of
   // 4e9 holds 320); refused are a piece past the total, one past its packet's end, and one further
   // than the slots from the runs come, which no server sends.
   struct PieceCase
   {
      U32 total, piece, runs;
      bool taken;
      U32 held;
   };
   const PieceCase pieces[] = {
      { 131072, 0, 320, true, 320 },
      { 131072, 409, 320, false, 0 },
      { 131072, 28, 320, true, 29 * 320 },
      { 4000000000u, 0, 320, true, 320 },
      { 4000000000u, 12499999, 320, false, 0 },
      { 640, 2, 320, false, 0 },
      { 700, 2, 59, false, 0 },
      { 700, 2, 60, true, 700 },
      { 131072, 29, 320, false, 0 },
   };
   for (const PieceCase& c : pieces)
   {
      SCOPED_TRACE(testing::Message() << c.total << " " << c.piece);
      BitStream bad(expected, sizeof(expected));
      bad.writeFlag(false);
      bad.writeFlag(false);
      bad.writeFlag(true);
      bad.write(c.total);
      bad.write(c.piece);
      for (U32 i = 0; i < c.runs; i++)
         bad.write(U32(run(i)));
      bad.writeFlag(false);
      BitStream badIn(expected, S32(bad.getPosition()) + (c.runs == 59 ? 0 : 1));
      TestTerrainBlock badReader;
      NetConnection::clearLastError();
      badReader.unpackUpdate(nullptr, &badIn);
      EXPECT_EQ(badIn.isValid(), c.taken);
      EXPECT_EQ(badReader.getEmptySquareRuns().size(), c.held);
      if (c.taken)
         EXPECT_EQ(badReader.getEmptySquareRuns()[c.piece * 320], run(0));
      else
         EXPECT_STREQ(NetConnection::getLastError(),
                      "TerrainBlock: a piece of empty-square runs does not fit the update.");
   }
   NetConnection::clearLastError();
}

TEST_F(TerrainTest, GhostUpdateCarriesTheBlockAndChecksTheFile)
{
   saveTerrain("t/server.ter", ramp);
   saveTerrain("t/other.ter", [](U32, U32) { return 2.0f; });
   TestTerrainBlock* server = addBlock("t/server.ter");
   ASSERT_NE(server, nullptr);
   Vector<S32> runs;
   runs.push_back(S32(5 | (3 << 16)));
   server->setEmptySquareRuns(runs);
   server->setSquareSize(8);

   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, TerrainBlock::FullUpdateMask, &out);
   const U32 bytes = U32(out.getPosition()) + 1;

   struct Case
   {
      const char* clientFile;
      bool added;
   };
   const Case cases[] = { { "t/server.ter", true }, { "t/other.ter", false } };
   for (const Case& c : cases)
   {
      NetConnection::clearLastError();
      BitStream in(buffer, S32(bytes));
      TestTerrainBlock* ghost = new TestTerrainBlock;
      mBlocks.push_back(ghost);
      ghost->makeGhost();
      ghost->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(in.isValid());
      EXPECT_EQ(ghost->getFileCRC(), server->getFileCRC());
      EXPECT_EQ(ghost->getEmptySquareRuns().size(), 1u);
      ghost->setFileName(c.clientFile);
      EXPECT_EQ(ghost->registerObject(), c.added) << c.clientFile;
      if (!c.added)
         EXPECT_STREQ(NetConnection::getLastError(),
                      "Your terrain file doesn't match the version that is running on the server.");
      else
      {
         ASSERT_NE(ghost->getLightMap(), nullptr);
         F32 height;
         EXPECT_FALSE(ghost->getHeight(Point2F(6 * 8 + 1, 1), &height));
      }
   }

   // The server's square size is taken as sent, 0 too: the queries hold it where they divide by it.
   // One past what the drawing shifts within an S32 is taken too: the drawing holds its own copy.
   struct SizeCase
   {
      S32 sent, held;
   };
   const SizeCase sizes[] = { { 8, 8 }, { -8, -8 }, { 0, 0 }, { 8388608, 8388608 }, { -8388608, -8388608 } };
   for (const SizeCase& c : sizes)
   {
      SCOPED_TRACE(c.sent);
      NetConnection::clearLastError();
      server->setSquareSize(c.sent);
      BitStream sizeOut(buffer, sizeof(buffer));
      server->packUpdate(nullptr, TerrainBlock::FullUpdateMask, &sizeOut);
      BitStream sizeIn(buffer, S32(sizeOut.getPosition() + 1));
      TestTerrainBlock sizeReader;
      sizeReader.unpackUpdate(nullptr, &sizeIn);
      EXPECT_TRUE(sizeIn.isValid());
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(sizeReader.getSquareSize(), F32(c.held));
      EXPECT_EQ(sizeReader.getEmptySquareRuns().size(), 1u);
   }
   server->setSquareSize(8);

   // A bump scale is taken as the server holds it, whatever it is: the drawing holds its planes.
   for (F32 scale : { 0.0f, -1.0f, std::nanf(""), INFINITY, 1.0e-38f, 2.0e6f })
   {
      SCOPED_TRACE(scale);
      NetConnection::clearLastError();
      BitStream bumpOut(buffer, sizeof(buffer));
      bumpOut.writeFlag(true);
      bumpOut.write(U32(0));
      bumpOut.writeFlag(false);
      for (U32 i = 0; i < 3; i++)
         bumpOut.writeString("");
      bumpOut.write(scale);
      bumpOut.write(0.0f);
      bumpOut.write(S32(0));
      bumpOut.write(S32(8));
      bumpOut.write(U32(0));
      BitStream bumpIn(buffer, S32(bumpOut.getPosition() + 1));
      TestTerrainBlock bumpReader;
      bumpReader.unpackUpdate(nullptr, &bumpIn);
      EXPECT_TRUE(bumpIn.isValid());
      EXPECT_STREQ(NetConnection::getLastError(), "");
      if (std::isnan(scale))
         EXPECT_TRUE(std::isnan(bumpReader.getBumpScale()));
      else
         EXPECT_EQ(bumpReader.getBumpScale(), scale);
   }
   // One in an update cut short after it is not taken.
   BitStream cutOut(buffer, sizeof(buffer));
   cutOut.writeFlag(true);
   cutOut.write(U32(0));
   cutOut.writeFlag(false);
   for (U32 i = 0; i < 3; i++)
      cutOut.writeString("");
   cutOut.write(0.0f);
   BitStream cutIn(buffer, S32(cutOut.getPosition()));
   TestTerrainBlock cutReader;
   cutReader.unpackUpdate(nullptr, &cutIn);
   EXPECT_FALSE(cutIn.isValid());
   EXPECT_EQ(cutReader.getBumpScale(), 1.0f);
   NetConnection::clearLastError();

   // A runs-only update; and one whose count no packet can hold.
   BitStream runsOut(buffer, sizeof(buffer));
   server->packUpdate(nullptr, TerrainBlock::EmptySquaresMask, &runsOut);
   EXPECT_LT(runsOut.getPosition(), 12u);
   BitStream hostile(buffer, sizeof(buffer));
   hostile.writeFlag(false);
   hostile.writeFlag(true);
   hostile.write(U32(1000000));
   BitStream hostileIn(buffer, S32(hostile.getPosition() + 1));
   TestTerrainBlock reader;
   reader.unpackUpdate(nullptr, &hostileIn);
   EXPECT_FALSE(hostileIn.isValid());
   EXPECT_TRUE(reader.getEmptySquareRuns().empty());
}

TEST_F(TerrainTest, ScriptMethodsSaveAndKeepScripts)
{
   saveTerrain("t/base.ter", ramp);
   TestTerrainBlock* block = addBlock("t/base.ter");
   ASSERT_NE(block, nullptr);
   const std::string id = block->getIdString();
   EXPECT_STREQ(Con::evaluatef("return %s.getSquareSize();", id.c_str()), "8");
   Con::evaluatef("%s.setTextureScript(\"paint it\");", id.c_str());
   EXPECT_STREQ(Con::evaluatef("return %s.getTextureScript();", id.c_str()), "paint it");
   struct Case
   {
      const char* name;
      const char* written;
   };
   const Case cases[] = { { "t/copy", "t/copy.ter" },
                          { "t/Copy2.TeR", "t/Copy2.TeR" },
                          { "t/copy3.dat", "t/copy3.dat.ter" } };
   for (const Case& c : cases)
   {
      EXPECT_STREQ(Con::evaluatef("return %s.save(\"%s\");", id.c_str(), c.name), "1") << c.name;
      EXPECT_TRUE(ScratchDirectory::exists(c.written)) << c.written;
   }
   EXPECT_STREQ(Con::evaluatef("return %s.save(\"../out\");", id.c_str()), "0");
   EXPECT_EQ(fileBytes("t/copy.ter").substr(0, 196609), fileBytes("t/base.ter").substr(0, 196609));
}

TEST_F(TerrainTest, EditingServices)
{
   saveTerrain("t/edit.ter", [](U32, U32) { return 0.0f; });
   TestTerrainBlock* block = addBlock("t/edit.ter");
   ASSERT_NE(block, nullptr);
   TerrainFile* file = block->getFile();

   struct HeightCase
   {
      F32 height;
      U16 raw;
   };
   for (const HeightCase& c : { HeightCase{ 2047.99f, 65535 }, HeightCase{ 10.01f, 320 }, HeightCase{ 5000.0f, 65535 },
                                HeightCase{ -3.0f, 0 } })
   {
      block->setHeight(Point2I(256 + 3, -1), c.height);
      EXPECT_EQ(file->height(3, 255), c.raw) << c.height;
   }
   block->setHeight(Point2I(40, 40), 100.0f);
   block->updateGrid(Point2I(40, 40), Point2I(40, 40));
   EXPECT_EQ(block->findSquare(0, 39, 39)->maxHeight, 3200);
   EXPECT_EQ(block->findSquare(0, 41, 41)->maxHeight, 0);
   for (U32 level = 1; level < TerrainFile::GridLevels; level++)
      EXPECT_EQ(block->findSquare(level, 40, 40)->maxHeight, 3200) << level;

   // Material slots: found, added in the first free slot, or -1 when all eight are used.
   EXPECT_EQ(block->getMaterialAlphaIndex("grass"), 0);
   EXPECT_EQ(block->getMaterialAlphaIndex("GRASS"), 0);
   EXPECT_EQ(block->getMaterialAlphaIndex("rock"), 1);
   EXPECT_NE(file->alphaMaps[1], nullptr);
   // A new name is a case-insensitive entry: an earlier spelling serves.
   const StringTableEntry spelled = gStringTable->insert("TerrainSlotNAME");
   EXPECT_EQ(block->getMaterialAlphaIndex("terrainslotname"), 2);
   EXPECT_EQ(file->materialNames[2], spelled);
   for (U32 i = 3; i < 8; i++)
      EXPECT_EQ(block->getMaterialAlphaIndex(("m" + std::to_string(i)).c_str()), S32(i));
   EXPECT_EQ(block->getMaterialAlphaIndex("ninth"), -1);

   // Five materials painted on one square keep the four strongest.
   const U8 strengths[5] = { 50, 10, 40, 30, 20 };
   for (U32 k = 0; k < 4; k++)
   {
      U8 alphas[8] = {};
      for (U32 m = 0; m < 5; m++)
         alphas[m] = strengths[m];
      block->setMaterialAlphas(Point2I(60 + (k & 1), 60 + (k >> 1)), alphas);
   }
   block->updateGridMaterials(Point2I(60, 60), Point2I(61, 61));
   const U16 flags = block->findSquare(0, 60, 60)->flags;
   EXPECT_EQ((flags >> 3) & 0x1F, 0x1Du); // materials 0, 2, 3, 4
   U8 alphas[8];
   block->getMaterialAlphas(Point2I(60, 60), alphas);
   EXPECT_EQ(alphas[1], 0);
   EXPECT_EQ(alphas[0], 50);
   EXPECT_TRUE(block->findSquare(1, 60, 60)->flags & (0x8 << 4));

   // Names set all at once are case-insensitive entries too; the slots after them are freed.
   const StringTableEntry setSpelled = gStringTable->insert("TerrainSetNAME");
   const char* names[2] = { "terrainsetname", "other" };
   block->setMaterialNames(2, names);
   EXPECT_EQ(file->materialNames[0], setSpelled);
   EXPECT_EQ(file->materialNames[2], nullptr);
}

TEST_F(TerrainTest, MaterialTexturesAreFoundBesideTheTerrain)
{
   installBitmapResources();
   TerrainFile* file = makeTerrain([](U32, U32) { return 1.0f; });
   file->materialNames[0] = gStringTable->insert("rock", true);
   file->materialNames[1] = gStringTable->insert("lost", true);
   std::memset(file->ensureAlphaMap(0), 255, 65536);
   file->ensureAlphaMap(1)[TerrainFile::index(200, 200)] = 1; // a save keeps only covering materials
   ASSERT_TRUE(file->save("t/textured.ter"));
   delete file;
   GBitmap rock(16, 16, false, RGB);
   std::memset(rock.getWritableBits(), 90, 16 * 16 * 3);
   FileStream stream;
   ASSERT_TRUE(gResourceManager->openFileForWrite(stream, "t/rock.png"));
   ASSERT_TRUE(rock.writePNG(stream));
   stream.close();

   TestTerrainBlock* server = addBlock("t/textured.ter");
   ASSERT_NE(server, nullptr);
   // A ghost with no server object in this process refuses to play without every texture.
   CapturedOutput output;
   TestTerrainBlock* ghost = new TestTerrainBlock;
   mBlocks.push_back(ghost);
   ghost->makeGhost();
   ghost->setFileName("t/textured.ter");
   ghost->setFileCRC(server->getFileCRC());
   EXPECT_FALSE(ghost->registerObject());
   EXPECT_TRUE(output.contains("Missing terrain texture: t/lost"));
   EXPECT_STREQ(server->getFile()->materialNames[0], "t/rock");

   // The server's own editing rebuilds them without failing.
   EXPECT_TRUE(server->rebuildMaterialTextures());
   ASSERT_NE(server->getBlender(), nullptr);
   EXPECT_EQ(server->getBlender()->getMaterialCount(), 2);
   // The file's grey 90 shows through the blend at unchanged light: 90 keeps 88 in five bits.
   std::vector<U16> light(512 * 512, U16(16 << 11 | 16 << 6 | 16 << 1 | 1));
   std::vector<U16> levels[8];
   U16* out[8];
   for (U32 l = 0; l < 8; l++)
   {
      levels[l].resize((128 >> l) * (128 >> l));
      out[l] = levels[l].data();
   }
   server->getBlender()->blend(40, 40, 3, *server->getFile(), light.data(), out);
   EXPECT_EQ(levels[0][77], U16(11 << 11 | 11 << 6 | 11 << 1 | 1));
}
