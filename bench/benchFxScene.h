// What the benchmarks of client effects in a frame share: the client's scene with its resources,
// an object shown in it or not, quads drawn raw from arrays as the effects draw theirs, and a main
// that gives up without a GL device.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"

namespace Bench
{
   /// After openWindow: the object system, resources, bitmaps, textures, net strings, the scene
   /// graphs and the light manager.
   inline void startClientScene()
   {
      Con::installHooks();
      Sim::installObjectSystem();
      Sim::init();
      ResourceManager::create();
      installBitmapResources();
      TextureManager::create();
      NetStringTable::create();
      installSceneGraph();
      installLightManager();
      createSceneGraphs();
   }

   /// An object of the client's scene taken out of it and put back, so that a frame can go without it.
   class SceneToggle
   {
   public:
      explicit SceneToggle(SceneObject* object = nullptr) : mObject(object) {}
      void set(SceneObject* object) { mObject = object; }
      void show(bool shown)
      {
         if (shown == mShown)
            return;
         mShown = shown;
         if (shown)
            gClientSceneGraph->addObjectToScene(mObject);
         else
            gClientSceneGraph->removeObjectFromScene(mObject);
      }

   private:
      SceneObject* mObject;
      bool mShown = true; ///< registering put it in the scene
   };

   /// Textured quads from arrays (3 floats a corner, 2 texture coordinates, and 4 colour floats when
   /// `colors` is given, else white), blended over with `blendDst`, writing no depth.
   inline void drawRawQuads(GLuint texture, const std::vector<F32>& positions, const std::vector<F32>& uvs,
                            const std::vector<F32>* colors, GLenum blendDst)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, blendDst);
      glDepthMask(GL_FALSE);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, texture);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      if (colors)
      {
         glEnableClientState(GL_COLOR_ARRAY);
         glColorPointer(4, GL_FLOAT, 0, colors->data());
      }
      else
         glColor3f(1.0f, 1.0f, 1.0f);
      glVertexPointer(3, GL_FLOAT, 0, positions.data());
      glTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
      glDrawArrays(GL_QUADS, 0, GLsizei(positions.size() / 3));
      if (colors)
         glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
   }

   /// The benchmarks' main: `start`, then the runs; `failure` printed and 1 returned when start fails.
   inline int runFrameBenchmarks(int argc, char** argv, bool (*start)(), const char* failure)
   {
      benchmark::Initialize(&argc, argv);
      if (!start())
      {
         std::fprintf(stderr, "%s\n", failure);
         return 1;
      }
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      // The process ends here; the display and the scratch folder's files go with it.
      std::_Exit(0);
   }
}
