// What the effects' pixel tests share: a 64 x 64 view from a camera 2.2 units in front of the
// origin, seen through a client connection (client effects need one), with the lit scene around it.
#pragma once

#include <gtest/gtest.h>

#include "dgl/pixelTestSupport.h"
#include "game/gameViewPixelSupport.h"
#include "lighting/lightManager.h"
#include "support/testFonts.h"

namespace fxPixelView
{
   class FxPixelTest : public PixelTest
   {
   protected:
      /// Fonts, GL, the light manager, the object system and the scene graphs; the view comes after
      /// the test's own textures, with `openView`.
      void setUpScene()
      {
         useTestFonts();
         PixelTest::SetUp();
         installLightManager();
         Sim::init();
         createSceneGraphs();
      }

      void openView()
      {
         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(0.0f, -2.2f, 0.5f), Point3F(0, 0, 0.5f), "64 64", &camera));
      }

      /// Everything `setUpScene` and `openView` made, in reverse order; `beforeGL` runs once the
      /// object system is gone.
      void tearDownScene(void (*beforeGL)() = nullptr)
      {
         if (gCanvas)
            gCanvas->deleteObject();
         if (connection)
            connection->deleteObject();
         Sim::shutdown();
         destroySceneGraphs();
         removeLightManager();
         if (beforeGL)
            beforeGL();
         PixelTest::TearDown();
      }

      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}
