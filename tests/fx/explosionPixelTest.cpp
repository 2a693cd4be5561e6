// Explosions, debris, splashes and the underwater overlay on Mesa through the game view: the
// fireball facing the viewer at two size keys and faded, a rock piece and its billboard half faded,
// a rock and a broken piece drawn at the detail manager's level, the splash's bands, and the overlay
// with one texture and with two.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "core/memStream.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "fxPixelView.h"
#include "testGround.h"
#include "fx/debris.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace explosionPixelTest
{
   /// Horizontal stripes of two colours, opaque.
   std::unique_ptr<GBitmap> stripes(ColorI a, ColorI b, U32 period)
   {
      // Row y takes colour b while y / period is even and a while it is odd. With a period of 4,
      // rows 0 to 3 are b, rows 4 to 7 are a, and so on. A period must be at least 1, as it
      // divides.
      auto bitmap = std::make_unique<GBitmap>(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            const ColorI& c = (y / period) % 2 ? a : b;
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = c.red;
            texel[1] = c.green;
            texel[2] = c.blue;
            // Alpha is fixed at 255, so whatever alpha a caller's ColorI carries has no effect.
            texel[3] = 255;
         }
      return bitmap;
   }

   /// The light map of a test ground: all red, or all green.
   struct GroundLight
   {
      // The lighting hooks are plain functions with no context argument, so the colour has to live
      // in a static. It outlives a test, which is why the test using it sets it before the first
      // frame.
      static inline bool green = false;

      static void texel(const SceneObject*, U32, U32, U8 rgb[3])
      {
         // 31 is full strength for a channel here: the ambient test expects texel (31, 0, 0) to be
         // sampled as ColorF(1, 0, 0, 1).
         rgb[0] = green ? 0 : 31;
         rgb[1] = green ? 31 : 0;
         rgb[2] = 0;
      }
      static bool lightMap(const SceneObject* terrain, AmbientTerrain& out)
      {
         // Objects other than the test's own ground are refused and `out` is left untouched, so
         // the colours sampled can only come from that ground.
         if (!dynamic_cast<const explosionWorld::TestGround*>(terrain))
            return false;
         out.getTexel = texel;
         return true;
      }
   };

   // Fixture that writes its own shapes and textures to disk, so the effects load them by name
   // through the normal resource path. Its helpers build registered datablocks and objects, and
   // measure the frames that are read back.
   class ExplosionPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         installShapeResources();
         ParticleEngine::init();
         // Fixed seeds make the random draws the same on each run; without them the frames could
         // not be compared with stored reference images.
         ParticleEngine::random.setSeed(1);
         Explosion::random.setSeed(0xdeadbeef);
         for (const char* name : { "fireball", "rock" })
         {
            std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture(name));
            ASSERT_TRUE(writePNGFile(*texture, std::string("fx/") + name + ".png"));
            std::unique_ptr<TSShape> shape(DemoShapes::make(name));
            // The stream writes into this fixed 1 MiB block. Only the first getPosition() bytes
            // are saved to the file, not the unused rest.
            std::vector<char> buffer(1 << 20);
            MemStream out(U32(buffer.size()), buffer.data());
            ASSERT_TRUE(shape->write(out));
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anything loads the shape.
            std::ofstream(std::string("fx/") + name + ".dts", std::ios::binary)
               .write(buffer.data(), std::streamsize(out.getPosition()));
         }
         ASSERT_TRUE(writePNGFile(*stripes(ColorI(40, 120, 255, 255), ColorI(220, 240, 255, 255), 4), "fx/ring.png"));
         ASSERT_TRUE(writePNGFile(*stripes(ColorI(0, 90, 160, 255), ColorI(0, 200, 120, 255), 8), "fx/water0.png"));
         ASSERT_TRUE(writePNGFile(*stripes(ColorI(200, 40, 40, 255), ColorI(250, 220, 60, 255), 2), "fx/water1.png"));
         // A fatal failure inside openView only returns from openView. This wrapper makes SetUp
         // stop as well, so no test body runs without a view.
         ASSERT_NO_FATAL_FAILURE(openView());
      }
      void TearDown() override
      {
         // The shapes' fog texture goes with the texture manager.
         tearDownScene(
            []()
            {
               TSShapeInstance::destroy();
               ParticleEngine::destroy();
            });
      }

      // Builds a datablock ready for use. `edit` runs before registration so that the checks made
      // on adding see the edited values, and preload comes last because it turns the names set by
      // `edit` into loaded resources. Failures are EXPECTs, since a function returning a value
      // cannot use ASSERT; the pointer comes back even then.
      template <class T, class Edit> T* dataBlock(Edit edit)
      {
         T* data = new T;
         edit(*data);
         // The && fixes the order: the id is assigned first, and registration is not tried if that
         // fails.
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(false, error)) << error;
         return data;
      }

      ExplosionData* fireballData()
      {
         // Two keys are in use: 0.6 at the start of the life and 1.6 at time 1, its end. Sizes in
         // between are interpolated, so half way through the fireball measures 1.1.
         return dataBlock<ExplosionData>(
            [](ExplosionData& d)
            {
               d.dtsFileName = gStringTable->insert("fx/fireball.dts");
               d.faceViewer = true;
               d.times[1] = 1.0f;
               d.sizes[0] = Point3F(0.6f, 0.6f, 0.6f);
               d.sizes[1] = Point3F(1.6f, 1.6f, 1.6f);
            });
      }

      // Position, normal and fade are set before registration because, without a delay, the
      // explosion goes off while it is being registered; values set later would miss the start. An
      // explosion deletes itself when its life ends, so the returned pointer is good only until
      // then.
      Explosion* explode(ExplosionData* data, F32 fade)
      {
         Explosion* explosion = new Explosion;
         explosion->setDataBlock(data);
         MatrixF at(true);
         at.setPosition(Point3F(0, 0, 0.5f));
         explosion->setTransform(at);
         explosion->setInitialState(Point3F(0, 0, 0.5f), Point3F(0, 0, 1), fade);
         EXPECT_TRUE(explosion->registerObject());
         return explosion;
      }

      /// A registered piece of `data` at rest at `at`.
      static Debris* pieceAt(DebrisData* data, const Point3F& at)
      {
         Debris* debris = new Debris;
         debris->setDataBlock(data);
         MatrixF transform(true);
         transform.setPosition(at);
         debris->setTransform(transform);
         debris->init(at, Point3F(0, 0, 0));
         // A failed registration is reported here but the pointer is still returned, so callers
         // assert isProperlyAdded() before they go on.
         EXPECT_TRUE(debris->registerObject());
         return debris;
      }

      // Mean of one channel (0 red, 1 green, 2 blue) over x0 <= x < x1 and y0 <= y < y1. The
      // rectangle must hold at least one pixel, as the count divides the sum.
      static F32 meanOf(const GBitmap& frame, S32 x0, S32 x1, S32 y0, S32 y1, U32 channel)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               sum += frame.getAddress(U32(x), U32(y))[channel];
         return F32(sum) / F32(count);
      }

      /// Pixels of the frame that differ from the grey background.
      static U32 drawnPixels(const GBitmap& frame)
      {
         U32 count = 0;
         for (U32 y = 0; y < FrameSize; y++)
            for (U32 x = 0; x < FrameSize; x++)
            {
               const U8* p = frame.getAddress(x, y);
               // The casts to signed keep a channel below 128 from wrapping. A channel from 120 to
               // 136 passes as background, which absorbs rounding in the renderer; 119 or 137
               // counts the pixel as drawn. Frames measured this way need the 128 grey clear
               // colour.
               if (std::abs(S32(p[0]) - 128) > 8 || std::abs(S32(p[1]) - 128) > 8 || std::abs(S32(p[2]) - 128) > 8)
                  count++;
            }
         return count;
      }
   };
}

using namespace explosionPixelTest;

TEST_F(ExplosionPixelTest, TheFireballFacesTheViewerAtItsSizeKeys)
{
   ExplosionData* data = fireballData();
   Explosion* explosion = explode(data, 1.0f);
   ASSERT_TRUE(explosion->hasExploded());
   ASSERT_NE(explosion->getShapeInstance(), nullptr);
   std::unique_ptr<GBitmap> small = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*small, "explosionFireballSmall", DefaultTolerance));
   // Half its life later it has grown half way to the second key.
   for (U32 i = 0; i < 16; i++)
      explosion->processTick(nullptr);
   // The 16 ticks of 32 ms make 512 ms of game time; this call moves the frame-time side on by a
   // matching half second.
   explosion->advanceTime(0.5f);
   std::unique_ptr<GBitmap> grown = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*grown, "explosionFireballGrown", DefaultTolerance));
   // The size goes from 0.6 to about 1.1, so the area grows by (1.1 / 0.6)², about 3.4 times.
   // Asking for more than twice leaves room for the rough edges of a small picture.
   EXPECT_GT(drawnPixels(*grown), drawnPixels(*small) * 2);
   // Drawing the translucent fireball must not leave blending on for whatever is drawn next.
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(ExplosionPixelTest, AHalfFadedFireballShowsTheBackgroundThrough)
{
   explode(fireballData(), 0.5f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "explosionFireballFaded", DefaultTolerance));
   // The fireball's red over the grey: about half way between.
   const F32 red = meanOf(*frame, 30, 34, 30, 34, 0);
   // The mean covers the 4 by 4 pixels from 30 to 33. For a red of 255 at half fade it would be
   // near (255 + 128) / 2 = 191; an undrawn fireball leaves 128 and fails here, and an unfaded one
   // would fail the upper bound.
   EXPECT_GT(red, 160.0f);
   EXPECT_LT(red, 230.0f);
}

TEST_F(ExplosionPixelTest, ARockAndItsBillboardHalfFaded)
{
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.shapeName = gStringTable->insert("fx/rock.dts");
         d.textureName = gStringTable->insert("fx/fireball");
         d.render2D = true;
         // The short life is what fades the piece: with 0.5 s to live and no tick run yet, its
         // alpha is already 0.5.
         d.lifetime = 0.5f;
         d.gravModifier = 0.0f;
      });
   Debris* debris = pieceAt(data, Point3F(0, 0, 0.5f));
   ASSERT_TRUE(debris->isProperlyAdded());
   debris->setScale(Point3F(2, 2, 2));
   EXPECT_NEAR(debris->renderAlpha(), 0.5f, 1e-5f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "debrisRockHalfFaded", DefaultTolerance));
   EXPECT_GT(drawnPixels(*frame), 50u);
}

TEST_F(ExplosionPixelTest, ARockIsDrawnWhereItsLastTickLeftItAndTakesThisFramesPlaceForTheNext)
{
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.shapeName = gStringTable->insert("fx/rock.dts");
         d.lifetime = 5.0f;
         d.gravModifier = 0.0f;
      });
   // Its tick left it on the left; this frame's render place is on the right.
   Debris* rock = pieceAt(data, Point3F(-0.6f, 0, 0.5f));
   ASSERT_TRUE(rock->isProperlyAdded());
   rock->setScale(Point3F(2, 2, 2));
   MatrixF right(true);
   right.setPosition(Point3F(0.6f, 0, 0.5f));
   rock->setRenderTransform(right);
   // Drawn pixels in the picture's left and right halves (world x grows to the right).
   auto halves = [](const GBitmap& frame)
   {
      U32 left = 0, rightSide = 0;
      for (U32 y = 0; y < FrameSize; y++)
         for (U32 x = 0; x < FrameSize; x++)
         {
            const U8* p = frame.getAddress(x, y);
            // The conditional picks which counter to increment: columns below FrameSize / 2 go to
            // the left one, the rest to the right one.
            if (std::abs(S32(p[0]) - 128) > 8 || std::abs(S32(p[1]) - 128) > 8 || std::abs(S32(p[2]) - 128) > 8)
               (x < FrameSize / 2 ? left : rightSide)++;
         }
      return std::make_pair(left, rightSide);
   };
   // The temporary bitmap lives until the end of the full expression, so `halves` can read it by
   // reference.
   const auto first = halves(*GameViewPixel::drawSquare(FrameSize));
   EXPECT_GT(first.first, 50u);
   EXPECT_EQ(first.second, 0u);
   // Drawing the first frame moved the object itself to its render place. That is why the second
   // frame, with nothing set in between, shows the rock on the right.
   EXPECT_EQ(rock->getTransform().getPosition(), Point3F(0.6f, 0, 0.5f));
   const auto second = halves(*GameViewPixel::drawSquare(FrameSize));
   EXPECT_EQ(second.first, 0u);
   EXPECT_GT(second.second, 50u);
}

TEST_F(ExplosionPixelTest, ARockAndABrokenPieceDrawTheDetailTheDetailManagerHoldsForThem)
{
   DebrisData* rockData = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.shapeName = gStringTable->insert("fx/rock.dts");
         d.lifetime = 5.0f;
         d.gravModifier = 0.0f;
      });
   DebrisData* pieceData = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.lifetime = 5.0f;
         d.gravModifier = 0.0f;
      });
   // Places a piece that is already registered, at rest and at double scale, so that the rock and
   // the broken piece differ only in where their shape comes from.
   auto place = [](Debris* debris, const Point3F& at)
   {
      MatrixF transform(true);
      transform.setPosition(at);
      debris->setTransform(transform);
      debris->init(at, Point3F(0, 0, 0));
      debris->setScale(Point3F(2, 2, 2));
   };
   // A whole rock on the left, and on the right a piece broken from another (its one object).
   Debris* rock = new Debris;
   rock->setDataBlock(rockData);
   ASSERT_TRUE(rock->registerObject());
   place(rock, Point3F(-0.6f, 0, 0.5f));
   TSShapeInstance* source = new TSShapeInstance(rockData->shape, true);
   Vector<TSPartInstance*> parts;
   TSPartInstance::breakShape(source, 0, parts, nullptr, nullptr, 0);
   ASSERT_EQ(parts.size(), 1u);
   Debris* piece = new Debris;
   // pieceData names no shape, so the part handed over here is all the piece has to draw; it is
   // given before registration.
   piece->setPartInstance(parts[0]);
   piece->setDataBlock(pieceData);
   // The part still belongs to the shape instance it was broken from, so the piece is counted as
   // one of that instance's users. The test does not delete `source` itself.
   source->incDebrisRefCount();
   ASSERT_TRUE(piece->registerObject());
   place(piece, Point3F(0.6f, 0, 0.5f));
   // The probe's small box lies between the two pieces, at x from -0.1 to 0.1. Its `step` is what
   // the frames below change to move the detail manager through its policy.
   GameViewPixel::DetailStepProbe* probe =
      ClientTestBox::make<GameViewPixel::DetailStepProbe>(Box3F(-0.1f, -0.1f, 0.4f, 0.1f, 0.1f, 0.6f));
   ASSERT_NE(probe, nullptr);

   // Both are recorded at the rock's one level, with its polygons each.
   const S32 polys = rockData->shape->details[0].polyCount;
   std::unique_ptr<GBitmap> plain = GameViewPixel::drawSquare(FrameSize);
   EXPECT_EQ(gDetailManager->getRecords().size(), 2u);
   EXPECT_EQ(gDetailManager->getPolyCount(), 2 * polys);
   const U32 drawn = drawnPixels(*plain);
   EXPECT_GT(drawn, 50u);

   // The policy {0, 0, 2} keeps a shape's only level for two steps, then offers none: at step 2
   // neither is drawn, where the distance rule would draw both.
   probe->step = 1;
   std::unique_ptr<GBitmap> kept = GameViewPixel::drawSquare(FrameSize);
   EXPECT_EQ(gDetailManager->getPolyCount(), 2 * polys);
   // The exact pixel count of the first frame is expected, since step 1 must still draw the same
   // level at the same place.
   EXPECT_EQ(drawnPixels(*kept), drawn);
   probe->step = 2;
   std::unique_ptr<GBitmap> none = GameViewPixel::drawSquare(FrameSize);
   EXPECT_EQ(gDetailManager->getPolyCount(), 0);
   EXPECT_EQ(drawnPixels(*none), 0u);
}

TEST_F(ExplosionPixelTest, AFlyingRockTakesTheAmbientColourOfTheGroundUnderItEveryFrame)
{
   // The hooks are copied, one entry is replaced in the copy, and the saved set is put back at the
   // end. The hooks are static to SceneObject, so a replaced entry would otherwise carry over into
   // later tests.
   const SceneLightingHooks saved = SceneObject::getLightingHooks();
   SceneLightingHooks hooks = saved;
   hooks.getTerrainLightMap = GroundLight::lightMap;
   SceneObject::setLightingHooks(&hooks);
   GroundLight::green = false;
   explosionWorld::TestGround* ground = new explosionWorld::TestGround;
   ASSERT_TRUE(ground->registerObject());
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.shapeName = gStringTable->insert("fx/rock.dts");
         d.lifetime = 5.0f;
         d.gravModifier = 0.0f;
      });
   Debris* rock = pieceAt(data, Point3F(0, 0, 0.5f));
   ASSERT_TRUE(rock->isProperlyAdded());

   // The picture is not looked at; the frame is drawn because drawing is what samples the ground's
   // light.
   GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(rock->getAmbientLighting().valid);
   EXPECT_EQ(rock->getAmbientLighting().sampled, ColorF(1, 0, 0, 1));
   // The ground under it is now lit green: the next frame samples it again.
   GroundLight::green = true;
   GameViewPixel::drawSquare(FrameSize);
   // Neither the rock nor the ground has moved between the frames, so a sample kept from the first
   // one would still be red here.
   EXPECT_EQ(rock->getAmbientLighting().sampled, ColorF(0, 1, 0, 1));

   rock->deleteObject();
   ground->deleteObject();
   SceneObject::setLightingHooks(&saved);
}

TEST_F(ExplosionPixelTest, SplashBands)
{
   SplashData* data = dataBlock<SplashData>(
      [](SplashData& d)
      {
         d.textureName[0] = gStringTable->insert("fx/ring");
         d.numSegments = 16;
         d.velocity = 3.0f;
         d.ejectionAngle = 30.0f;
         d.startRadius = 0.2f;
         d.texWrap = 2.0f;
      });
   Splash* splash = new Splash;
   splash->onNewDataBlock(data);
   MatrixF at(true);
   at.setPosition(Point3F(0, 0, 0));
   splash->setTransform(at);
   // As with the explosion, the starting state goes in before registration.
   splash->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1), 1.0f);
   ASSERT_TRUE(splash->registerObject());
   // Twelve steps of 0.05 s make 0.6 s, long enough for several rings to be thrown and spread; a
   // single step of 0.6 s would not exercise the same frame by frame growth.
   for (U32 frame = 0; frame < 12; frame++)
      splash->advanceTime(0.05f);
   EXPECT_GE(splash->getRings().size(), 3u);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "splashBands", DefaultTolerance));
   // Additive bands brighten the grey.
   EXPECT_GT(drawnPixels(*frame), 100u);
   // Starting from GL_FALSE means a query that writes nothing fails the check. The depth mask
   // matters beyond this draw, because glClear also leaves the depth buffer alone while writes are
   // off.
   GLboolean depthWrites = GL_FALSE;
   glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
   EXPECT_TRUE(depthWrites);
}

TEST_F(ExplosionPixelTest, UnderwaterOverlayWithOneTextureAndWithTwo)
{
   TextureHandle first("fx/water0", HeldMipTexture, false);
   TextureHandle second("fx/water1", HeldMipTexture, false);
   ASSERT_TRUE(first);
   ASSERT_TRUE(second);

   // Without a texture nothing is drawn, and GL is left as after a pass with textures.
   beginFrame(ColorI(128, 128, 128, 255));
   // Two empty handles take the path without textures; the state checks that follow hold it to the
   // same clean-up as a real pass.
   UnderwaterOverlay::render(TextureHandle(), TextureHandle());
   std::unique_ptr<GBitmap> nothing = readFrame();
   EXPECT_EQ(drawnPixels(*nothing), 0u);
   GLboolean depthWrites = GL_FALSE;
   glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
   EXPECT_TRUE(depthWrites);
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   GLint mode = 0;
   glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
   EXPECT_EQ(mode, GL_REPLACE);

   // The matrix stack depths are noted before both textured passes and compared after them. A push
   // without its pop would leave the wrong matrix on top, and GL guarantees only two levels for
   // the projection stack, so a leak overflows it quickly.
   GLint projectionDepth = 0, modelviewDepth = 0;
   glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
   glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
   beginFrame(ColorI(128, 128, 128, 255));
   UnderwaterOverlay::render(first, TextureHandle());
   std::unique_ptr<GBitmap> one = readFrame();
   EXPECT_TRUE(matchesReferenceImage(*one, "underwaterOverlayOne", DefaultTolerance));
   // Both stripe colours have a red of 0, far from the grey, so a pixel still near 128 in all
   // channels would mean the overlay missed part of the frame.
   EXPECT_EQ(drawnPixels(*one), U32(FrameSize * FrameSize));

   // The frame is cleared again so that the second picture shows both textures over plain grey,
   // not over the first overlay.
   beginFrame(ColorI(128, 128, 128, 255));
   UnderwaterOverlay::render(first, second);
   std::unique_ptr<GBitmap> two = readFrame();
   EXPECT_TRUE(matchesReferenceImage(*two, "underwaterOverlayTwo", DefaultTolerance));
   GLint projectionAfter = 0, modelviewAfter = 0;
   glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionAfter);
   glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewAfter);
   EXPECT_EQ(projectionAfter, projectionDepth);
   EXPECT_EQ(modelviewAfter, modelviewDepth);
}
