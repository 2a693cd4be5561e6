// Particles on Mesa through the game view: additive and inverse-alpha billboards with spin, quads
// along the velocity, an animated texture's frame, and an emitter node's smoke.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "fxPixelView.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"
#include "game/vgLightObject.h"

namespace particlePixelTest
{
   const Point3F Up(0, 0, 1);
   // Stands for both no wind and an emitter that does not move, so a particle's motion comes from
   // its own datablocks alone.
   const Point3F Still(0, 0, 0);

   /// A soft disc whose upper half is `top` and lower half `bottom`, so that its turn shows.
   std::unique_ptr<GBitmap> disc(ColorI top, ColorI bottom)
   {
      auto bitmap = std::make_unique<GBitmap>(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            // 15.5 is the middle of texels 0 to 31, so x = 0 maps to -1 and x = 31 to +1, and the
            // disc is centred exactly.
            const F32 dx = (F32(x) - 15.5f) / 15.5f, dy = (F32(y) - 15.5f) / 15.5f;
            // 1 at the centre, 0 on the rim and negative in the corners: at (0, 0) it is 1 - 1.414
            // = -0.414.
            const F32 edge = 1.0f - std::sqrt(dx * dx + dy * dy);
            const ColorI& c = y < 16 ? top : bottom;
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = c.red;
            texel[1] = c.green;
            texel[2] = c.blue;
            // Opaque until edge falls below about 0.64 (255 / 400), then fading to 0 at the rim.
            // Both ends are clamped before the cast, as a float outside 0 to 255 has no defined U8
            // value.
            texel[3] = U8(edge > 0.0f ? std::min(255.0f, edge * 400.0f) : 0.0f);
         }
      return bitmap;
   }

   // Fixture whose helpers build registered datablocks and emitters by hand, so that each test
   // controls where a particle is and how old it is when the frame is drawn.
   class ParticlePixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         ParticleEngine::init();
         // A fixed seed makes the engine's random choices repeat from run to run. The reference
         // images need that, and so does the test that expects two different kinds from one
         // emitter.
         ParticleEngine::random.setSeed(1);
         ParticleEngine::windVelocity = Still;
         // The textures have to be on disk before a test calls addParticle, which preloads its
         // datablock at once.
         ASSERT_TRUE(writePNGFile(*disc(ColorI(255, 80, 40, 255), ColorI(40, 220, 255, 255)), "fx/disc.png"));
         ASSERT_TRUE(writePNGFile(*disc(ColorI(255, 0, 0, 255), ColorI(255, 0, 0, 255)), "fx/frame0.png"));
         ASSERT_TRUE(writePNGFile(*disc(ColorI(0, 0, 255, 255), ColorI(0, 0, 255, 255)), "fx/frame1.png"));
         ASSERT_TRUE(writePNGFile(*disc(ColorI(230, 230, 230, 255), ColorI(200, 200, 200, 255)), "fx/smoke.png"));
         // A fatal assertion inside a helper only leaves that helper; this wrapper makes SetUp
         // stop as well.
         ASSERT_NO_FATAL_FAILURE(openView());
      }
      void TearDown() override { tearDownScene(ParticleEngine::destroy); }

      // The order matters: defaults first, then `edit` so that it can override them, then
      // registration and preload, which see the final values. `edit` is a plain function pointer,
      // so only lambdas without captures fit.
      ParticleData* addParticle(const char* texture, void (*edit)(ParticleData&))
      {
         ParticleData* data = new ParticleData;
         // Ten seconds, far beyond the 0.6 s that emitOne ages a particle at most, so none expires
         // before it is drawn.
         data->lifetimeMS = 10000;
         data->animTexName[0] = gStringTable->insert(texture);
         for (F32& size : data->sizes)
            size = 1.2f;
         edit(*data);
         // The id is assigned first, and a failure there skips registration. EXPECT is used
         // because ASSERT returns no value and cannot stand in a function that returns a pointer.
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(false, error)) << error;
         return data;
      }

      ParticleEmitterData* addEmitterData(ParticleData* particle, void (*edit)(ParticleEmitterData&))
      {
         ParticleEmitterData* data = new ParticleEmitterData;
         // The particle is named by its id, so it must already be registered, as addParticle
         // leaves it.
         data->particleString = gStringTable->insert(particle->getIdString());
         // Without ejection speed a particle stays about where it was emitted, which lets tests
         // sample fixed pixel windows. Tests that want motion set a speed in `edit`.
         data->ejectionVelocity = 0;
         data->velocityVariance = 0;
         edit(*data);
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         return data;
      }

      /// One particle of `data` at `at`, aged `seconds`.
      ParticleEmitter* emitOne(ParticleEmitterData* data, const Point3F& at, const Point3F& axis, F32 seconds)
      {
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->onNewDataBlock(data);
         EXPECT_TRUE(emitter->registerObject());
         // Start and end are the same point, and the interval is one ejection period, so exactly
         // one particle is due; the count is checked before ageing it.
         emitter->emitParticles(at, at, axis, Still, U32(data->ejectionPeriodMS));
         EXPECT_EQ(emitter->getParticleCount(), 1u);
         emitter->advanceTime(seconds);
         return emitter;
      }

      // Averages one channel over columns x0 to x1 - 1 and rows y0 to y1 - 1. The window must lie
      // inside the frame and hold a pixel: an empty one gives 0 / 0, which is no number and fails
      // comparisons.
      static F32 meanOf(const GBitmap& frame, S32 x0, S32 x1, S32 y0, S32 y1, U32 channel)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               sum += frame.getAddress(U32(x), U32(y))[channel];
         return F32(sum) / F32(count);
      }
   };
}

using namespace particlePixelTest;

TEST_F(ParticlePixelTest, AdditiveAndInverseAlphaBillboardsSpin)
{
   // Over the 0.5 s of age, 90 makes a turn of 45 and the other particle's -90 makes -45, so the
   // two discs turn opposite ways.
   ParticleData* glow = addParticle("fx/disc", [](ParticleData& d) { d.spinSpeed = 90; });
   ParticleData* shade = addParticle("fx/disc",
                                     [](ParticleData& d)
                                     {
                                        d.useInvAlpha = true;
                                        d.spinSpeed = -90;
                                     });
   emitOne(addEmitterData(glow, [](ParticleEmitterData&) {}), Point3F(-0.7f, 0, 0.5f), Up, 0.5f);
   emitOne(addEmitterData(shade, [](ParticleEmitterData&) {}), Point3F(0.7f, 0, 0.5f), Up, 0.5f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   // The reference covers the whole frame; the means below state what must be true of it, so they
   // still hold a newly recorded reference to the right blending and spin.
   EXPECT_TRUE(matchesReferenceImage(*frame, "particleBillboards", DefaultTolerance));
   // Additive brightens the grey in every channel; inverse alpha shows the texture's own colours,
   // its orange half turned up to the right by the negative spin.
   for (U32 c = 0; c < 3; c++)
      EXPECT_GT(meanOf(*frame, 18, 22, 28, 32, c), 140.0f) << c;
   // The halves are (255, 80, 40) and (40, 220, 255), so red and blue tell them apart: high red
   // with low blue is the orange half, and low red in the next window is the other.
   EXPECT_GT(meanOf(*frame, 42, 45, 27, 30, 0), 190.0f);
   EXPECT_LT(meanOf(*frame, 42, 45, 27, 30, 2), 100.0f);
   EXPECT_LT(meanOf(*frame, 38, 41, 32, 35, 0), 90.0f);
   // GL state outlives the draw, so blending left on would leak into whatever is drawn next.
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(ParticlePixelTest, OrientedQuadsLieAlongTheVelocity)
{
   // The disc's halves split across the direction: a vertical velocity splits it left and right.
   ParticleData* streak = addParticle("fx/disc", [](ParticleData& d) { d.useInvAlpha = true; });
   ParticleEmitterData* data = addEmitterData(streak,
                                              [](ParticleEmitterData& d)
                                              {
                                                 d.orientParticles = true;
                                                 d.orientOnVelocity = true;
                                                 // A cone of no width sends the particle straight
                                                 // along the axis, here Up, so the quad's direction
                                                 // is known.
                                                 d.thetaMax = 0;
                                                 // At speed 2 for 0.25 s it climbs 0.5 from the
                                                 // origin, to the height at which the other tests
                                                 // place their billboards.
                                                 d.ejectionVelocity = 2;
                                              });
   emitOne(data, Point3F(0, 0, 0), Up, 0.25f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "particleOrientedQuad", DefaultTolerance));
}

TEST_F(ParticlePixelTest, AnAnimatedParticleShowsTheFrameOfItsAge)
{
   ParticleData* flame = addParticle("fx/frame0",
                                     [](ParticleData& d)
                                     {
                                        // Set in `edit`, before preload, so that the frame count
                                        // checked below includes this second name.
                                        d.animTexName[1] = gStringTable->insert("fx/frame1");
                                        d.animateTexture = true;
                                        // Each frame lasts 0.5 s. At age 0.6 s, 0.6 x 2 = 1.2,
                                        // whose whole part picks frame 1, clear of the change at
                                        // 0.5 s.
                                        d.framesPerSec = 2;
                                        // Additive blending would keep the grey's own red of about
                                        // 128, and the check for red below 60 could not hold.
                                        d.useInvAlpha = true;
                                     });
   EXPECT_EQ(flame->numFrames, 2);
   emitOne(addEmitterData(flame, [](ParticleEmitterData&) {}), Point3F(0, 0, 0.5f), Up, 0.6f);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "particleAnimatedFrame", DefaultTolerance));
   EXPECT_GT(meanOf(*frame, 30, 34, 30, 34, 2), 200.0f); // frame 1, blue
   EXPECT_LT(meanOf(*frame, 30, 34, 30, 34, 0), 60.0f);
}

TEST_F(ParticlePixelTest, ALitParticleTakesTheRedOfALightAndAnUnlitOneKeepsItsColour)
{
   GBitmap white(16, 16);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         for (U32 c = 0; c < 3; c++)
            white.getAddress(x, y)[c] = 255;
   ASSERT_TRUE(writePNGFile(white, "common/lighting/whiteNoAlpha.png"));
   ParticleData* lit = addParticle("fx/smoke",
                                   [](ParticleData& d)
                                   {
                                      d.useInvAlpha = true;
                                      d.allowLighting = true;
                                   });
   ParticleData* unlit = addParticle("fx/smoke", [](ParticleData& d) { d.useInvAlpha = true; });
   // Both kinds in one emitter: the lighting switch follows each particle.
   ParticleEmitterData* data = addEmitterData(lit, [](ParticleEmitterData&) {});
   // Appended straight to the list of the registered datablock, and before the emitter below is
   // given it, so both kinds are there to choose from.
   data->particleDataBlocks.push_back(unlit);

   vgLightObjectData* lightData = new vgLightObjectData;
   // Pure red: the smoke texture is a neutral grey, so any gap between red and blue in the frame
   // comes from this light.
   lightData->colour = ColorF(1.0f, 0.0f, 0.0f, 1.0f);
   // The light hangs 2 above the particles and 0.7 to the side, about 2.1 away, well within this
   // reach.
   lightData->radius = 6.0f;
   ASSERT_TRUE(lightData->assignDataBlockId() && lightData->registerObject());
   Sim::getDataBlockGroup()->addObject(lightData);
   vgLightObject* light = new vgLightObject;
   // The flag is set before registration, so the object counts as a client's copy from the moment
   // it is added.
   light->setNetFlags(light->getNetFlags() | NetObject::IsGhost);
   light->setDataBlock(lightData);
   MatrixF above(true);
   above.setPosition(Point3F(0, 0, 2.5f));
   light->setTransform(above);
   ASSERT_TRUE(light->registerObject());
   Sim::getRootGroup()->addObject(light);

   // Seed 1 picks the lit kind first, then the unlit one (checked below by their datablocks).
   ParticleEmitter* emitter = new ParticleEmitter;
   emitter->onNewDataBlock(data);
   ASSERT_TRUE(emitter->registerObject());
   // Two calls of one particle each, at different places, so that each kind can be sampled on its
   // own.
   emitter->emitParticles(Point3F(-0.7f, 0, 0.5f), Point3F(-0.7f, 0, 0.5f), Up, Still, 100);
   emitter->emitParticles(Point3F(0.7f, 0, 0.5f), Point3F(0.7f, 0, 0.5f), Up, Still, 100);
   ASSERT_EQ(emitter->getParticleCount(), 2u);
   emitter->advanceTime(0.1f);
   emitter->processTick(nullptr); // the world box around the particles, for the light's choice
   // The list starts with the newest particle: the head is the second one, emitted at x = 0.7, and
   // its `next` is the first, at x = -0.7.
   const ParticleData* left = emitter->getParticles()->next->dataBlock;
   const ParticleData* right = emitter->getParticles()->dataBlock;
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "particleLitAndUnlit", DefaultTolerance));
   // Columns 20 and 42 are where x = -0.7 and x = 0.7 land. Swapping them by kind keeps the checks
   // right in either order; only the same kind twice fails, at the assertion below.
   const S32 litX = left == lit ? 20 : 42;
   const S32 unlitX = left == lit ? 42 : 20;
   ASSERT_NE(left, right);
   // Red is compared with blue inside the same window, so the check does not depend on how bright
   // the smoke is. The unlit particle must stay neutral to within 12.
   EXPECT_GT(meanOf(*frame, litX - 2, litX + 2, 30, 34, 0), meanOf(*frame, litX - 2, litX + 2, 30, 34, 2) + 40.0f);
   EXPECT_NEAR(meanOf(*frame, unlitX - 2, unlitX + 2, 30, 34, 0), meanOf(*frame, unlitX - 2, unlitX + 2, 30, 34, 2),
               12.0f);
   EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(ParticlePixelTest, AnEmitterNodesSmokeRises)
{
   ParticleData* smoke = addParticle("fx/smoke",
                                     [](ParticleData& d)
                                     {
                                        d.useInvAlpha = true;
                                        d.lifetimeMS = 1500;
                                        // Negative gravity pushes the smoke upwards, while the
                                        // drag below slows it.
                                        d.gravityCoefficient = -0.1f;
                                        d.dragCoefficient = 0.5f;
                                        const F32 sizes[4] = { 0.2f, 0.6f, 1.0f, 1.0f };
                                        for (U32 i = 0; i < 4; i++)
                                        {
                                           d.sizes[i] = sizes[i];
                                           // Tinted by 0.4, the texture's 200 to 230 becomes 80 to
                                           // 92, darker than the grey background of 128.
                                           d.colors[i] = ColorF(0.4f, 0.4f, 0.4f, 0.7f);
                                        }
                                        // These two overrides have to follow the loop, which gives
                                        // each key the same colour. Alpha then runs 0.7, 0.5, 0,
                                        // so the smoke has faded out by its last key.
                                        d.colors[1].alpha = 0.5f;
                                        d.colors[2] = ColorF(0.6f, 0.6f, 0.6f, 0.0f);
                                        d.times[1] = 0.5f;
                                        d.times[2] = 1.0f;
                                     });
   ParticleEmitterData* emitterData = addEmitterData(smoke,
                                                     [](ParticleEmitterData& d)
                                                     {
                                                        // Longer than the 50 ms steps below, so time left
                                                        // over from one step has to count towards the next.
                                                        // Over 1500 ms about 25 particles are due.
                                                        d.ejectionPeriodMS = 60;
                                                        d.ejectionVelocity = 1.0f;
                                                        d.velocityVariance = 0.2f;
                                                        d.thetaMax = 15;
                                                     });
   ParticleEmitterNodeData* nodeData = new ParticleEmitterNodeData;
   ASSERT_TRUE(nodeData->assignDataBlockId() && nodeData->registerObject());
   Sim::getDataBlockGroup()->addObject(nodeData);
   ParticleEmitterNode* node = new ParticleEmitterNode;
   node->setNetFlags(node->getNetFlags() | NetObject::IsGhost);
   node->setDataBlock(nodeData);
   // Set by name with the datablock's id as text, and before registration, since the loop below
   // relies on the node having its emitter.
   node->setDataField(gStringTable->insert("emitter"), nullptr, emitterData->getIdString());
   MatrixF at(true);
   at.setPosition(Point3F(0, 0, -0.6f));
   node->setTransform(at);
   ASSERT_TRUE(node->registerObject());
   Sim::getRootGroup()->addObject(node);
   // 30 steps of 0.05 s make 1.5 s, one full particle lifetime, so the plume holds smoke of every
   // age.
   for (U32 frame = 0; frame < 30; frame++)
   {
      node->advanceTime(0.05f);
      // The emitter is an object of its own and is stepped by hand with the same time as its node.
      node->getEmitter()->advanceTime(0.05f);
   }
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "particleNodeSmoke", DefaultTolerance));
   // Darker than the grey above the node, where the smoke rises; the grey where none goes.
   EXPECT_LT(meanOf(*frame, 28, 36, 30, 44, 0), 120.0f);
   // A corner far from the plume: it shows that the darkening above is the smoke's and not a
   // change of the whole frame.
   EXPECT_NEAR(meanOf(*frame, 0, 6, 0, 6, 0), 128.0f, 3.0f);
}
