// A terrain block's empty-square runs ghosted over a real connection pair that loses packets, beside
// ghosts that fill much of every packet: every run the server holds reaches the client, however
// many updates they take.
#include <gtest/gtest.h>

#include <vector>

#include "console/core/console.h"
#include "core/resManager.h"
#include "sim/netTestSupport.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

/// A ghost that changes every step and fills a good part of each packet, more urgent than the rest.
class PacketFillingObject : public NetObject
{
   typedef NetObject Parent;

public:
   PacketFillingObject() { mNetFlags |= Ghostable | ScopeAlways; }
   DECLARE_CONOBJECT(PacketFillingObject);
   F32 computeGhostPriority(CameraScopeQuery*, U32, U32) override { return 1.0f; }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      for (U32 i = 0; i < 100; i++)
         stream->write(U32(i));
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      for (U32 i = 0; i < 100; i++)
         stream->readInt(32);
   }
};
IMPLEMENT_CO_NETOBJECT_V1(PacketFillingObject);

namespace
{
   class TerrainRunsWireTest : public LocalPairTest
   {
   protected:
      ScratchDirectory scratch;
      TerrainBlock* block = nullptr;
      NetObject* scopeSource = nullptr;

      void SetUp() override
      {
         ASSERT_TRUE(scratch.createAndEnter("kavrelTerrainRunsWire"));
         ResourceManager::create();
         installTerrainResource();
         LocalPairTest::SetUp();
         ASSERT_NE(server, nullptr);
         TerrainFile* file = new TerrainFile;
         file->buildGridMap();
         ASSERT_TRUE(file->save("data/runs.ter"));
         delete file;
         server->enableGhostSending();
         client->enableGhostReceiving();
         scopeSource = new NetObject;
         ASSERT_TRUE(scopeSource->registerObject());
         server->setScopeObject(scopeSource);
      }
      void TearDown() override
      {
         if (block)
            block->deleteObject();
         for (auto& filler : fillers)
            filler->deleteObject();
         if (scopeSource)
            scopeSource->deleteObject();
         LocalPairTest::TearDown();
         ResourceManager::destroy();
         EXPECT_TRUE(scratch.leave());
      }

      std::vector<SimObjectPtr<PacketFillingObject>> fillers;

      void run(U32 ms)
      {
         for (U32 t = 0; t < ms; t += 16)
         {
            Platform::advanceTime(16);
            Sim::advanceTime(16);
            for (auto& filler : fillers)
               filler->markDirty(1);
            NetObject::propagateDirtyMasks();
            client->checkPacketSend(false);
            server->checkPacketSend(false);
         }
      }

      const TerrainBlock* clientBlock()
      {
         return dynamic_cast<TerrainBlock*>(client->resolveGhost(server->getGhostIndex(block)));
      }
   };

   S32 runAt(U32 i, U32 salt)
   {
      return S32(((i * 65 + salt) % 65000) | (1 << 16));
   }
}

TEST_F(TerrainRunsWireTest, EveryRunArrivesOverALossyWireAndAgainAfterTheRunsChange)
{
   Vector<S32> runs;
   for (U32 i = 0; i < 20000; i++)
      runs.push_back(runAt(i, 0));
   block = new TerrainBlock;
   block->setFileName("data/runs.ter");
   block->setEmptySquareRuns(runs);
   ASSERT_TRUE(block->registerObject());
   // Two ghosts that change all the time, more urgent than the block's runs by their own measure.
   for (U32 i = 0; i < 2; i++)
   {
      fillers.push_back(new PacketFillingObject);
      ASSERT_TRUE(fillers.back()->registerObject());
   }

   client->setSimulatedNetParams(0.3f, 0);
   server->setSimulatedNetParams(0.3f, 0);
   server->activateGhosting();
   run(60000);
   ASSERT_NE(clientBlock(), nullptr);
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(server->errors.empty());
   const auto expectRuns = [&](U32 salt, U32 count)
   {
      const Vector<S32>& got = clientBlock()->getEmptySquareRuns();
      ASSERT_EQ(got.size(), count);
      U32 wrong = 0;
      for (U32 i = 0; i < count; i++)
         wrong += got[i] != runAt(i, salt);
      EXPECT_EQ(wrong, 0u);
   };
   expectRuns(0, 20000);
   // All come, the block has nothing more to send: only the two others are updated.
   const S32 updates = Con::getIntVariable("$Stats::netGhostUpdates");
   run(2000);
   EXPECT_LE(Con::getIntVariable("$Stats::netGhostUpdates") - updates, 2 * 2000 / 16);

   // The editor's runs change: fewer and different ones replace them on the client.
   runs.clear();
   for (U32 i = 0; i < 12000; i++)
      runs.push_back(runAt(i, 7));
   block->setEmptySquareRuns(runs);
   block->markDirty(TerrainBlock::EmptySquaresMask);
   run(60000);
   expectRuns(7, 12000);
   EXPECT_TRUE(client->errors.empty());
}
