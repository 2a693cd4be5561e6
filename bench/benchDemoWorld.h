// What the benchmarks on the demo valley share: the demo's shapes and terrain in a scratch folder,
// the terrain placed as the valley places it, and the ground height there.
#pragma once

#include <cstdio>
#include <filesystem>

#include "benchCheck.h"
#include "collision/containerCollision.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "ts/tsShape.h"

namespace Bench
{
   inline MatrixF placed(const Point3F& p)
   {
      MatrixF m(true);
      m.setPosition(p);
      return m;
   }

   /// After startEngine: /tmp/<folder>/shapes with the demo's shapes and the terrain file at
   /// `terrainFile` made the working folder, the resources that load them, the scene graphs, and the
   /// terrain block (8 units a square, its grid from -1024 -1024).
   inline TerrainBlock* loadDemoValley(const char* folder, const char* terrainFile)
   {
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / folder;
      std::filesystem::create_directories(dir / "shapes");
      std::filesystem::copy_file(terrainFile, dir / "shapes" / "demo.ter",
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::current_path(dir);
      Bench::require(DemoShapes::writeAll((dir / "shapes").c_str()), "the demo shapes written");
      ResourceManager::create();
      installShapeResources();
      installBitmapResources();
      installTerrainResource();
      installContainerCollision();
      gResourceManager->setModPaths("shapes");
      TextureManager::create();
      installSceneGraph();
      createSceneGraphs();

      TerrainBlock* terrain = new TerrainBlock;
      terrain->setFileName("shapes/demo.ter");
      Bench::require(terrain->registerObject(), "the demo terrain loaded");
      return terrain;
   }

   /// The terrain's height at world x, y.
   inline F32 groundAt(TerrainBlock* terrain, F32 x, F32 y)
   {
      F32 height = 0.0f;
      terrain->getHeight(Point2F(x + 1024.0f, y + 1024.0f), &height);
      return height;
   }
}
