// The render object on Mesa through the game view: its square facing the camera and turned 45
// degrees (narrower by the turn), one full turn in 4 s of game time and none while the game clock
// stands, the colour field not changing the drawn colour; and its ghost update.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/bitStream.h"
#include "fxPixelView.h"
#include "fx/fxRenderObject.h"
#include "platform/platformTimer.h"

namespace renderObjectPixelTest
{
   /// Red on the left half, blue on the right, opaque.
   std::unique_ptr<GBitmap> halves()
   {
      auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGBA);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
         {
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = x < 8 ? 255 : 0;
            texel[1] = 0;
            texel[2] = x < 8 ? 0 : 255;
            texel[3] = 255;
         }
      return bitmap;
   }

   class RenderObjectPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         ASSERT_TRUE(writePNGFile(*halves(), "fx/halves.png"));
         ASSERT_NO_FATAL_FAILURE(openView());
      }
      void TearDown() override { tearDownScene(); }

      /// A server object's client copy, made from its update.
      fxRenderObject* ghostOf(fxRenderObject& server)
      {
         std::vector<U8> buffer(1500);
         BitStream out(buffer.data(), S32(buffer.size()));
         server.packUpdate(nullptr, 0xFFFFFFFF, &out);
         fxRenderObject* ghost = new fxRenderObject;
         ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
         BitStream in(buffer.data(), out.getPosition());
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
         EXPECT_TRUE(ghost->registerObject());
         Sim::getRootGroup()->addObject(ghost);
         return ghost;
      }

      /// A square of edge 2 at the view's centre turning `speed` degrees a second.
      fxRenderObject* place(F32 speed)
      {
         fxRenderObject server;
         server.mQuadSize = 2.0f;
         server.mQuadRotateSpeed = speed;
         server.mTextureName = gStringTable->insert("fx/halves");
         server.mObjColor = ColorI(0, 255, 0, 255);
         MatrixF at(true);
         at.setPosition(Point3F(0, 0, 0.5f));
         server.setTransform(at);
         return ghostOf(server);
      }

      /// The columns of the middle row that show red, and those that show blue.
      static void columns(const GBitmap& frame, U32& red, U32& blue)
      {
         red = blue = 0;
         for (U32 x = 0; x < U32(FrameSize); x++)
         {
            const U8* p = frame.getAddress(x, FrameSize / 2);
            red += p[0] > 200 && p[2] < 60;
            blue += p[2] > 200 && p[0] < 60;
         }
      }
   };
}

using namespace renderObjectPixelTest;

TEST_F(RenderObjectPixelTest, TheSquareFacesTheCameraAndTurnsAboutItsUpAxis)
{
   fxRenderObject* object = place(0.0f);
   ASSERT_TRUE(object->getTexture());
   EXPECT_FLOAT_EQ(object->getObjBox().max.x, 1.0f);
   std::unique_ptr<GBitmap> facing = GameViewPixel::drawSquare(FrameSize);
   EXPECT_FLOAT_EQ(object->getSpinAngle(), 0.0f);
   EXPECT_TRUE(matchesReferenceImage(*facing, "renderObjectFacing", DefaultTolerance));

   object->mQuadRotateSpeed = 45.0f;
   Platform::advanceTime(1000);
   std::unique_ptr<GBitmap> turned = GameViewPixel::drawSquare(FrameSize);
   EXPECT_FLOAT_EQ(object->getSpinAngle(), 45.0f);
   EXPECT_TRUE(matchesReferenceImage(*turned, "renderObjectTurned45", DefaultTolerance));
   // Facing: both halves alike, in the texture's own colours (the colour field tints nothing).
   // Turned: the square narrower, its far (blue) half more than its near one.
   U32 red = 0, blue = 0, turnedRed = 0, turnedBlue = 0;
   columns(*facing, red, blue);
   columns(*turned, turnedRed, turnedBlue);
   EXPECT_GT(red, 12u);
   EXPECT_NEAR(F32(red), F32(blue), 1.0f);
   EXPECT_LT(turnedRed + turnedBlue, (red + blue) * 0.85f);
   EXPECT_GT(turnedRed + turnedBlue, (red + blue) * 0.5f);
   EXPECT_LT(turnedBlue, turnedRed);
}

TEST_F(RenderObjectPixelTest, OneTurnInFourSecondsOfGameTimeAndNoneWhileTheClockStands)
{
   fxRenderObject* object = place(90.0f);
   object->advanceSpin();
   const F32 start = object->getSpinAngle();
   for (U32 second = 0; second < 4; second++)
   {
      Platform::advanceTime(1000);
      object->advanceSpin();
   }
   EXPECT_FLOAT_EQ(object->getSpinAngle() - start, 360.0f);
   // A paused game's clock stands: frames drawn meanwhile do not turn it.
   GameViewPixel::drawSquare(FrameSize);
   const F32 paused = object->getSpinAngle();
   GameViewPixel::drawSquare(FrameSize);
   object->advanceSpin();
   EXPECT_FLOAT_EQ(object->getSpinAngle(), paused);
}

TEST_F(RenderObjectPixelTest, WithoutATextureNothingTurns)
{
   fxRenderObject server;
   fxRenderObject* object = ghostOf(server);
   EXPECT_FALSE(object->getTexture());
   Platform::advanceTime(1000);
   object->advanceSpin();
   EXPECT_FLOAT_EQ(object->getSpinAngle(), 0.0f);
   EXPECT_FLOAT_EQ(object->getObjBox().max.z, 2.5f) << "the default edge of 5";

   // An edge changed on the server: the client's box follows with the next update.
   server.mQuadSize = 8.0f;
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server.packUpdate(nullptr, 0x1, &out);
   BitStream in(buffer.data(), out.getPosition());
   object->unpackUpdate(nullptr, &in);
   EXPECT_FLOAT_EQ(object->getObjBox().max.z, 4.0f);
   EXPECT_FLOAT_EQ(object->getObjBox().max.y, 0.5f);
}

TEST_F(RenderObjectPixelTest, ATextureNameOutsideTheGameLoadsNothing)
{
   fxRenderObject server;
   server.mTextureName = gStringTable->insert("../fx/halves");
   fxRenderObject* object = ghostOf(server);
   EXPECT_FALSE(object->getTexture());
}
