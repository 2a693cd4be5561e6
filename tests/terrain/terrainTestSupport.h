// Terrain test helpers: the object system with a resource manager on a scratch folder, terrains
// made in memory, and blocks (server objects or ghosts) on them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/memStream.h"
#include "core/resManager.h"
#include "support/capturedOutput.h"
#include "support/objectSystemEnvironment.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

/// A terrain block that can be made a ghost before it is registered.
class TestTerrainBlock : public TerrainBlock
{
public:
   void makeGhost() { mNetFlags |= IsGhost; }
};

/// Each test in a fresh scratch folder with its own resource manager that reads ".ter" files.
class TerrainTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(mScratch.createAndEnter("kavrelTerrain"));
      Sim::init();
      ResourceManager::create();
      installTerrainResource();
   }
   void TearDown() override
   {
      for (TerrainBlock* block : mBlocks)
         if (block->isProperlyAdded())
            block->deleteObject();
         else
            delete block;
      mBlocks.clear();
      ResourceManager::destroy();
      Sim::shutdown();
      EXPECT_TRUE(mScratch.leave());
   }

   /// A terrain of heights h(x, y) (world units) and no materials, saved under the name.
   static TerrainFile* makeTerrain(const std::function<F32(U32, U32)>& height)
   {
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] = U16(height(x, y) * 32.0f);
      file->buildGridMap();
      return file;
   }
   static void saveTerrain(const char* name, const std::function<F32(U32, U32)>& height)
   {
      TerrainFile* file = makeTerrain(height);
      EXPECT_TRUE(file->save(name));
      delete file;
   }

   /// A registered block on the file; null when onAdd failed.
   TestTerrainBlock* addBlock(const char* fileName, bool ghost = false, U32 crc = 0, bool tile = true)
   {
      TestTerrainBlock* block = new TestTerrainBlock;
      block->setFileName(fileName);
      block->setTiling(tile);
      if (ghost)
      {
         block->makeGhost();
         block->setFileCRC(crc);
      }
      mBlocks.push_back(block);
      CapturedOutput output;
      if (!block->registerObject())
      {
         ADD_FAILURE() << "the block was not added: " << output.all();
         return nullptr;
      }
      return block;
   }

   static std::string fileBytes(const char* name) { return ScratchDirectory::readFile(name); }

   ScratchDirectory mScratch;
   std::vector<TerrainBlock*> mBlocks;
};
