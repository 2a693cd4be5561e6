// The terrain library's seams into the layers below it.
#include "terrain/terrainInstall.h"

#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"

namespace
{
   bool getTerrainHeight(SceneObject* object, const Point2F& point, F32* height)
   {
      TerrainBlock* block = dynamic_cast<TerrainBlock*>(object);
      return block && block->getFile() && block->getHeight(point, height);
   }

   bool getTerrainHeightRange(SceneObject* object, F32* minHeight, F32* maxHeight)
   {
      TerrainBlock* block = dynamic_cast<TerrainBlock*>(object);
      if (!block || !block->getFile())
         return false;
      const GridSquare* root = block->findSquare(TerrainFile::GridLevels - 1, 0, 0);
      *minHeight = F32(root->minHeight) / 32.0f;
      *maxHeight = F32(root->maxHeight) / 32.0f;
      return true;
   }
}

void installTerrain()
{
   installTerrainResource();
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.getTerrainHeight = getTerrainHeight;
   hooks.getTerrainHeightRange = getTerrainHeightRange;
   SceneGraph::setEnvironmentHooks(&hooks);
}

void removeTerrain()
{
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.getTerrainHeight = nullptr;
   hooks.getTerrainHeightRange = nullptr;
   SceneGraph::setEnvironmentHooks(&hooks);
}
