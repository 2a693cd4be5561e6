// Water test helpers: a scratch folder with a resource manager that reads ".ter" files, both scene
// graphs, a terrain of a given shape and water blocks (server objects or ghosts) over it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sceneGraph/sceneGraph.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "water/waterBlock.h"

class TestWaterBlock : public WaterBlock
{
public:
   void makeGhost() { mNetFlags |= IsGhost; }
};

/// Packs a block and reads it into another; the stream must stay valid.
inline void sendUpdate(WaterBlock& from, WaterBlock& to)
{
   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   from.packUpdate(nullptr, 1, &out);
   BitStream in(buffer, S32(out.getPosition()));
   to.unpackUpdate(nullptr, &in);
   EXPECT_TRUE(in.isValid());
}

/// A bowl: height (world units) rising from 0 at the terrain's middle, one unit per square.
inline F32 bowlHeight(U32 x, U32 y)
{
   const S32 dx = S32(x) - 128, dy = S32(y) - 128;
   return F32(std::max(std::abs(dx), std::abs(dy)));
}

class WaterTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(mScratch.createAndEnter("kavrelWater"));
      Sim::init();
      ResourceManager::create();
      installTerrainResource();
      createSceneGraphs();
   }
   void TearDown() override
   {
      for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
         if ((*it)->isProperlyAdded())
            (*it)->deleteObject();
         else
            delete *it;
      mObjects.clear();
      destroySceneGraphs();
      ResourceManager::destroy();
      Sim::shutdown();
      EXPECT_TRUE(mScratch.leave());
   }

   /// A server terrain block of heights h(x, y) (world units).
   TerrainBlock* addTerrain(const std::function<F32(U32, U32)>& height)
   {
      TerrainFile file;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file.heightMap[TerrainFile::index(x, y)] = U16(height(x, y) * 32.0f);
      file.buildGridMap();
      EXPECT_TRUE(file.save("t/water.ter"));
      TerrainBlock* block = new TerrainBlock;
      block->setFileName("t/water.ter");
      mObjects.push_back(block);
      EXPECT_TRUE(block->registerObject());
      return block;
   }

   /// A registered server water block of the position and size.
   TestWaterBlock* addWater(const Point3F& position, const Point3F& scale,
                            const std::function<void(WaterBlock&)>& configure = {})
   {
      TestWaterBlock* water = new TestWaterBlock;
      MatrixF transform(true);
      transform.setPosition(position);
      water->setTransform(transform);
      water->setScale(scale);
      if (configure)
         configure(*water);
      mObjects.push_back(water);
      EXPECT_TRUE(water->registerObject());
      return water;
   }

   ScratchDirectory mScratch;
   std::vector<SimObject*> mObjects;
};
