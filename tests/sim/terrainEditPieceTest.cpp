// A terrain edit piece over a real connection pair: an honest one passes, one the client refuses ends
// the connection with the reason.
#include <gtest/gtest.h>

#include "core/resManager.h"
#include "editor/terrainEditSync.h"
#include "sim/netTestSupport.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace
{
   class TerrainEditPieceTest : public LocalPairTest
   {
   protected:
      ScratchDirectory scratch;
      TerrainBlock* block = nullptr;

      void SetUp() override
      {
         // Comes first because the terrain file below is saved under a relative path, which must
         // land in the scratch folder.
         ASSERT_TRUE(scratch.createAndEnter("kavrelTerrainPiece"));
         ResourceManager::create();
         installTerrainResource();
         LocalPairTest::SetUp();
         // Exists only to put a file on disk; the block then loads its own copy by name.
         TerrainFile* file = new TerrainFile;
         file->buildGridMap();
         ASSERT_TRUE(file->save("data/piece.ter"));
         delete file;
         block = new TerrainBlock;
         block->setFileName("data/piece.ter");
         ASSERT_TRUE(block->registerObject());
         // The record is static and so shared between tests; it is emptied here to start clean.
         TestConnection::calls.clear();
      }
      void TearDown() override
      {
         // Still null when SetUp stopped early, since TearDown runs even then. The block goes
         // before the connections and the resource manager.
         if (block)
            block->deleteObject();
         LocalPairTest::TearDown();
         ResourceManager::destroy();
         EXPECT_TRUE(scratch.leave());
      }

      void send()
      {
         EXPECT_TRUE(server->postNetEvent(new TerrainEditEvent(block, 5, TerrainEditEvent::NameList, 0)));
         pumpPair(client, server, 500);
      }
   };
}

TEST_F(TerrainEditPieceTest, ANameOutsideTheGameFolderEndsTheConnectionWithTheReason)
{
   TerrainFile* file = block->getFile();
   // A name inside the game's folder must pass without an error, which shows that the event itself
   // is accepted.
   file->materialNames[0] = gStringTable->insert("data/terrains/sand", true);
   send();
   EXPECT_TRUE(client->errors.empty());

   // Slot 0 keeps its good name, so this path, which climbs out of the folder, is the one change
   // that can cause the refusal.
   file->materialNames[1] = gStringTable->insert("../../prefs", true);
   send();
   ASSERT_EQ(client->errors.size(), 1u);
   EXPECT_EQ(client->errors[0], "TerrainEditEvent: a material name outside the game's folder.");
}
