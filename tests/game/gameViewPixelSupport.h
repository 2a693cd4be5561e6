// The game view that the game's pixel tests draw through: an observer shape controlled by a client
// connection, shown by a GameTSCtrl on a canvas of its own, and the world's teardown after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "ts/tsShapeInstance.h"

namespace GameViewPixel
{
   /// The sun, a member of the light set (defined in gameViewPixelSupport.cpp). Its class name must not
   /// be one of the engine's, or the two classes fight over one script namespace.
   class PixelSun : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(PixelSun);
      void registerLights(LightManager* manager, bool) override { manager->setSpecialLight(0, &light); }
      LightInfo light;
   };

   /// The client's end of a local game connection, made one without a server.
   class ClientConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   /// Draws before every shape of a frame (as the sky does) and moves each record of the detail
   /// manager to its candidate of one step: what a manager held to its polygon budget would do
   /// between queueing and drawing. Place its box in the view.
   class DetailStepProbe : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(DetailStepProbe);
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         mLastStateKey = stateKey;
         if (state->isObjectRendered(this))
            state->insertObjectImage(this, false, SceneRenderImage::SortSky);
         return false;
      }
      void renderObject(SceneState*, SceneRenderImage*) override
      {
         if (step < 0)
            return;
         gDetailManager->applyCandidate(U32(step));
         applied++;
      }
      S32 step = -1; ///< the candidate step taken, none when negative
      U32 applied = 0;
   };

   /// The pale sun the game pixel tests draw under, from above and behind the camera, registered
   /// in the root group and the light set.
   inline PixelSun* addSun()
   {
      PixelSun* sun = new PixelSun;
      if (!sun->registerObject())
         return nullptr;
      Sim::getRootGroup()->addObject(sun);
      Sim::getLightSet()->addObject(sun);
      sun->light.type = LightInfo::Vector;
      sun->light.direction = VectorF(-0.3f, 0.5f, -0.8f);
      sun->light.direction.normalize();
      sun->light.color = ColorF(0.9f, 0.9f, 0.8f);
      sun->light.ambient = ColorF(0.3f, 0.3f, 0.3f);
      return sun;
   }

   /// Makes a shape without a shape (of class Camera) at `eye`, looking at `target`, as the control
   /// object of `connection` (already a connection to the server), and shows the game view of
   /// `viewExtent` on a 640 x 480 screen. Call through ASSERT_NO_FATAL_FAILURE.
   template <class Camera> void open(GameConnection* connection, const Point3F& eye, const Point3F& target,
                                     const char* viewExtent, Camera** camera)
   {
      ShapeBaseData* cameraData = new ShapeBaseData;
      ASSERT_TRUE(cameraData->assignDataBlockId() && cameraData->registerObject());
      Sim::getDataBlockGroup()->addObject(cameraData);
      *camera = new Camera;
      (*camera)->setDataBlock(cameraData);
      (*camera)->setTransform(lookAt(eye, target));
      ASSERT_TRUE((*camera)->registerObject());
      Sim::getRootGroup()->addObject(*camera);
      connection->setControlObject(*camera);

      Con::evaluate((std::string(R"(
         new GuiControlProfile(GuiDefaultProfile) {};
         new GuiControl(Screen) { extent = "640 480";
            new GameTSCtrl(View) { position = "0 0"; extent = ")") +
                     viewExtent + R"("; };
         };
      )")
                       .c_str());
      GuiCanvas* canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObjectWithName("Canvas"));
      gCanvas = canvas;
      Con::evaluate("Canvas.setContent(Screen); Canvas.cursorOff();");
   }

   /// Deletes the canvas and `connection` (may be null) and shuts down the objects, scene graphs,
   /// light manager and shapes the view used.
   inline void close(SimObject* connection)
   {
      if (gCanvas)
         gCanvas->deleteObject();
      if (connection)
         connection->deleteObject();
      Sim::shutdown();
      destroySceneGraphs();
      removeLightManager();
      removeSceneGraph();
      TSShapeInstance::destroy();
   }

   /// Draws the canvas over grey and reads back the `size` square at the window's top left.
   inline std::unique_ptr<GBitmap> drawSquare(S32 size)
   {
      glViewport(0, 0, 640, 480);
      glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gCanvas->renderFrame(false, false);
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      return readPixelsToBitmap(0, height - size, size, size);
   }
}
