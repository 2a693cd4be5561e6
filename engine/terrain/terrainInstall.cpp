// The terrain library's seams into the layers below it.
#include "terrain/terrainInstall.h"

#include "dgl/gBitmap.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

namespace
{
   // Serves as a scene graph hook and may be handed any object: one that is not a terrain, or a
   // terrain without its file, answers false.
   bool getTerrainHeight(SceneObject* object, const Point2F& point, F32* height)
   {
      TerrainBlock* block = dynamic_cast<TerrainBlock*>(object);
      return block && block->getFile() && block->getHeight(point, height);
   }

   // Handed out only by getTerrainLightMap, which has already checked the object's type and light
   // map, so the cast here needs no test. Coordinates wrap every 512 texels.
   void getLightMapTexel(const SceneObject* object, U32 x, U32 y, U8 rgb[3])
   {
      const GBitmap* lightMap = static_cast<const TerrainBlock*>(object)->getLightMap();
      const U16 texel = reinterpret_cast<const U16*>(lightMap->getBits())[(y & 511) * 512 + (x & 511)];
      // Undoes packLightTexel: three five-bit fields above the lowest bit, which carries no
      // colour. 0xF801 gives 0, 0, 31.
      rgb[0] = U8((texel >> 1) & 31);
      rgb[1] = U8((texel >> 6) & 31);
      rgb[2] = U8((texel >> 11) & 31);
   }

   bool getTerrainLightMap(const SceneObject* object, AmbientTerrain& out)
   {
      const TerrainBlock* block = dynamic_cast<const TerrainBlock*>(object);
      if (!block || !block->getLightMap())
         return false;
      out.squareSize = block->getSquareSize();
      out.translation = block->getPosition();
      out.getTexel = getLightMapTexel;
      return true;
   }

   bool getTerrainHeightRange(SceneObject* object, F32* minHeight, F32* maxHeight)
   {
      TerrainBlock* block = dynamic_cast<TerrainBlock*>(object);
      if (!block || !block->getFile())
         return false;
      // The coarsest level is a single record whose bounds cover the whole block, so no heights
      // have to be searched.
      const GridSquare* root = block->findSquare(TerrainFile::GridLevels - 1, 0, 0);
      *minHeight = F32(root->minHeight);
      *maxHeight = F32(root->maxHeight);
      return true;
   }
}

// The current hooks are fetched, changed and set again, so entries installed by other libraries
// keep their values.
void installTerrain()
{
   installTerrainResource();
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.getTerrainHeight = getTerrainHeight;
   hooks.getTerrainHeightRange = getTerrainHeightRange;
   SceneGraph::setEnvironmentHooks(&hooks);
   SceneLightingHooks lighting = SceneObject::getLightingHooks();
   lighting.getTerrainLightMap = getTerrainLightMap;
   SceneObject::setLightingHooks(&lighting);
   TerrainRender::init();
}

// Clears just the entries that installTerrain filled, after the renderer has shut down, so the
// scene no longer calls into the terrain.
void removeTerrain()
{
   TerrainRender::shutdown();
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.getTerrainHeight = nullptr;
   hooks.getTerrainHeightRange = nullptr;
   SceneGraph::setEnvironmentHooks(&hooks);
   SceneLightingHooks lighting = SceneObject::getLightingHooks();
   lighting.getTerrainLightMap = nullptr;
   SceneObject::setLightingHooks(&lighting);
}
