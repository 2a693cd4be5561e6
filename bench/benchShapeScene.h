// The scene the shape-drawing benchmarks start from: a window, the object system, textures, shapes,
// the scene graphs with their light managers, and the demo crate written to the scratch folder.
#pragma once

#include <cstdio>
#include <memory>

#include "benchWindow.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "game/staticShape.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace Bench
{
   /// shapes/crate.dts and its texture, from the demo's shape builder.
   inline bool writeCrate()
   {
      std::unique_ptr<TSShape> shape(DemoShapes::make("crate"));
      FileStream out;
      if (!shape || !out.open("shapes/crate.dts", FileStream::Write) || !shape->write(out))
         return false;
      out.close();
      std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
      FileStream png;
      return texture && png.open("shapes/crate.png", FileStream::Write) && texture->writePNG(png);
   }

   /// Everything up to an empty lit scene without fog, in a scratch folder named after the bench.
   inline bool startShapeScene(const char* scratchName, const char* title, S32 width, S32 height)
   {
      if (!enterScratchFolder(scratchName, "shapes") || !openWindow(title, width, height))
         return false;
      Sim::installObjectSystem();
      Sim::init();
      ResourceManager::create();
      installBitmapResources();
      TextureManager::create();
      installShapeResources();
      TSShapeInstance::init();
      installSceneGraph();
      installLightManager();
      createSceneGraphs();
      if (!writeCrate())
         return false;
      TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
      return true;
   }

   /// The crate's datablock, registered and loaded; null (the error printed) when it fails.
   inline StaticShapeData* makeCrateData()
   {
      StaticShapeData* data = new StaticShapeData;
      data->shapeName = gStringTable->insert("shapes/crate.dts");
      if (!data->assignDataBlockId() || !data->registerObject())
         return nullptr;
      Sim::getDataBlockGroup()->addObject(data);
      char error[256] = "";
      if (!data->preload(false, error))
      {
         std::fprintf(stderr, "%s\n", error);
         return nullptr;
      }
      return data;
   }
}
