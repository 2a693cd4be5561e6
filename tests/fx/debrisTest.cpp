// Debris: the datablock's checks and wire form, lives, gravity and terminal velocity, bounces and
// what ends them, the live cap, and the pieces of destroyed shapes and shell casings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/bitStream.h"
#include "explosionWorld.h"
#include "game/staticShape.h"

using namespace explosionWorld;

namespace
{
   class DebrisTest : public ExplosionWorld
   {
   protected:
      /// Frames of `dt` until the piece has bounced `bounces` times or `frames` ran out; the
      /// frames it took.
      static U32 fly(Debris* debris, F32 dt, U32 frames)
      {
         U32 frame = 0;
         SimObjectPtr<Debris> alive(debris);
         while (frame < frames && alive && debris->getLifetime() > 0.0f)
         {
            debris->advanceTime(dt);
            debris->processTick(nullptr);
            frame++;
         }
         return frame;
      }
   };
}

TEST_F(DebrisTest, DatablockChecksWarnAndClamp)
{
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.minSpinSpeed = 20.0f;
         d.maxSpinSpeed = 10.0f;
         d.elasticity = 11.0f;
         d.lifetimeVariance = 5.0f;
         d.baseRadius = 0.0f;
         d.gravModifier = INFINITY;
         d.terminalVelocity = NAN;
      },
      "SpinningChunk");
   EXPECT_TRUE(printed("DebrisData(SpinningChunk)::onAdd: minSpinSpeed invalid"));
   EXPECT_FLOAT_EQ(data->minSpinSpeed, 9.0f);
   EXPECT_TRUE(printed("DebrisData(SpinningChunk)::onAdd: elasticity invalid"));
   EXPECT_FLOAT_EQ(data->elasticity, 0.2f);
   EXPECT_TRUE(printed("DebrisData(SpinningChunk)::onAdd: lifetimeVariance invalid"));
   EXPECT_FLOAT_EQ(data->lifetimeVariance, 0.0f);
   // No check holds the base radius, the gravity or the terminal velocity: each stands as set.
   EXPECT_FLOAT_EQ(data->baseRadius, 0.0f);
   EXPECT_EQ(data->gravModifier, INFINITY);
   EXPECT_TRUE(std::isnan(data->terminalVelocity));
}

TEST_F(DebrisTest, ValuesThatAreNoNumberStandAndThePieceStaysInAPlace)
{
   // A gravity, a launch speed and its variance, a base radius and a life variance that are no
   // number stand on the datablock; the piece keeps its creator's velocity and takes no step to no place.
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.gravModifier = NAN;
         d.velocity = NAN;
         d.velocityVariance = NAN;
         d.baseRadius = NAN;
         d.useRadiusMass = true;
         d.lifetime = 100.0f;
      });
   EXPECT_TRUE(std::isnan(data->gravModifier));
   EXPECT_TRUE(std::isnan(data->velocity));
   EXPECT_TRUE(std::isnan(data->velocityVariance));
   EXPECT_TRUE(std::isnan(data->baseRadius));
   EXPECT_TRUE(std::isnan(dataBlock<DebrisData>([](DebrisData& d) { d.lifetimeVariance = NAN; })->lifetimeVariance));
   Debris* debris = debrisAt(data, Point3F(0, 0, 100), Point3F(0, 0, -20));
   ASSERT_NE(debris, nullptr);
   EXPECT_EQ(debris->getVelocity(), Point3F(0, 0, -20));
   debris->advanceTime(0.1f);
   const Point3F at = debris->getRenderPosition();
   EXPECT_TRUE(at.isFinite());
   EXPECT_EQ(debris->getVelocity(), Point3F(0, 0, -20));
}

TEST_F(DebrisTest, AServersCopyStartsFromItsValuesAsSentAndMakesItsOwnChecks)
{
   // Values set once the server's datablock stood, which its add would have held: the client's
   // copy registers with them and, as any add does, warns of each it holds.
   DebrisData from;
   from.friction = 50.0f;
   from.elasticity = -20.0f;
   from.lifetime = INFINITY;
   from.numBounces = -1;
   from.minSpinSpeed = 20.0f;
   from.maxSpinSpeed = 10.0f;
   from.velocity = 4.0f;
   from.gravModifier = 7.0f;
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   from.packData(&out);
   BitStream in(buffer, sizeof(buffer));
   DebrisData* to = dataBlock<DebrisData>([&](DebrisData& d) { d.unpackData(&in); }, "SentChunk");
   ASSERT_TRUE(in.isValid());
   for (const char* what : { "friction", "elasticity", "lifetime", "numBounces", "minSpinSpeed" })
      EXPECT_EQ(countPrinted(std::string("DebrisData(SentChunk)::onAdd: ") + what + " invalid"), 1u) << what;
   EXPECT_FALSE(printed("DebrisData(SentChunk)::onAdd: maxSpinSpeed invalid"));
   EXPECT_EQ(to->friction, 0.2f);
   EXPECT_EQ(to->elasticity, 0.2f);
   EXPECT_EQ(to->lifetime, 3.0f);
   EXPECT_EQ(to->numBounces, 3);
   EXPECT_EQ(to->minSpinSpeed, 9.0f);
   EXPECT_EQ(to->maxSpinSpeed, 10.0f);
   // What the checks pass stays as sent.
   EXPECT_EQ(to->velocity, 4.0f);
   EXPECT_EQ(to->gravModifier, 7.0f);
}

TEST_F(DebrisTest, WireFormRoundTrip)
{
   ParticleEmitterData* emitter = puffEmitter();
   ExplosionData* blast = dataBlock<ExplosionData>([](ExplosionData&) {});
   DebrisData from;
   from.textureName = gStringTable->insert("fx/chunk");
   from.shapeName = gStringTable->insert("shapes/rock.dts");
   from.emitterList[1] = emitter;
   from.explosion = blast;
   from.numBounces = 4;
   from.minSpinSpeed = -30.0f;
   from.maxSpinSpeed = 30.0f;
   from.explodeOnMaxBounce = true;
   from.fade = false;
   from.ignoreWater = false;
   from.terminalVelocity = 12.5f;
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   from.packData(&out);
   BitStream in(buffer, sizeof(buffer));
   DebrisData to;
   to.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_STREQ(to.textureName, "fx/chunk");
   EXPECT_STREQ(to.shapeName, "shapes/rock.dts");
   EXPECT_EQ(to.emitterIDList[0], 0);
   EXPECT_EQ(to.emitterIDList[1], S32(emitter->getId()));
   EXPECT_EQ(to.explosionId, S32(blast->getId()));
   EXPECT_EQ(to.numBounces, 4);
   EXPECT_EQ(to.minSpinSpeed, -30.0f);
   EXPECT_TRUE(to.explodeOnMaxBounce);
   EXPECT_FALSE(to.fade);
   EXPECT_FALSE(to.ignoreWater);
   EXPECT_EQ(to.terminalVelocity, 12.5f);
}

TEST_F(DebrisTest, LivesSpreadFromThreeVariancesBelowToOneAbove)
{
   // lifetime 3, variance 1: lives between 0 and 4 seconds, half of them below 2.
   DebrisData* data = dataBlock<DebrisData>(
      [](DebrisData& d)
      {
         d.lifetime = 3.0f;
         d.lifetimeVariance = 1.0f;
      });
   F32 shortest = 100.0f, longest = 0.0f;
   U32 belowTwo = 0;
   for (U32 i = 0; i < 200; i++)
   {
      Debris* debris = debrisAt(data, Point3F(0, 0, 10), Point3F(0, 0, 1));
      ASSERT_NE(debris, nullptr);
      shortest = std::min(shortest, debris->getLifetime());
      longest = std::max(longest, debris->getLifetime());
      belowTwo += debris->getLifetime() < 2.0f;
      debris->deleteObject();
   }
   EXPECT_GE(shortest, 0.0f);
   EXPECT_LT(shortest, 0.3f);
   EXPECT_LE(longest, 4.0f);
   EXPECT_GT(longest, 3.7f);
   EXPECT_GT(belowTwo, 60u);
   EXPECT_LT(belowTwo, 140u);

   // A piece with no life goes at the next tick.
   DebrisData* brief = dataBlock<DebrisData>([](DebrisData& d) { d.lifetime = 0.0f; });
   SimObjectPtr<Debris> debris = debrisAt(brief, Point3F(0, 0, 10), Point3F(0, 0, 1));
   ASSERT_TRUE(debris);
   debris->processTick(nullptr);
   EXPECT_FALSE(debris);
}

TEST_F(DebrisTest, TerminalVelocityStopsGravityForTheFrame)
{
   DebrisData* data = dataBlock<DebrisData>([](DebrisData& d) { d.terminalVelocity = 10.0f; });
   Debris* debris = debrisAt(data, Point3F(0, 0, 100), Point3F(0, 0, -20));
   ASSERT_NE(debris, nullptr);
   debris->advanceTime(0.1f);
   EXPECT_NEAR(debris->getVelocity().z, -10.0f, 1e-5f);
   EXPECT_NEAR(debris->getRenderPosition().z, 99.0f, 1e-4f);
   debris->advanceTime(0.1f);
   EXPECT_NEAR(debris->getVelocity().z, -10.0f - 0.981f, 1e-4f);
   // The render box and sphere went along with it, and the inverse takes it back to the origin.
   const Point3F at = debris->getRenderPosition();
   EXPECT_NEAR((debris->getRenderWorldBox().getCenter() - at).len(), 0.0f, 1e-4f);
   EXPECT_NEAR((debris->getRenderWorldSphere().center - at).len(), 0.0f, 1e-4f);
   Point3F origin;
   debris->getRenderWorldToObj().mulP(at, &origin);
   EXPECT_NEAR(origin.len(), 0.0f, 1e-4f);
}

TEST_F(DebrisTest, BouncesEndInTheirBehaviour)
{
   ground(0.0f);
   ExplosionData* blast = dataBlock<ExplosionData>([](ExplosionData&) {});
   struct Case
   {
      S32 bounces;
      bool explode, stay;
      S32 bouncesToEnd;
   };
   for (const Case& c : { Case{ 2, true, false, 2 }, Case{ 0, true, false, 1 }, Case{ 2, false, true, 2 } })
   {
      DebrisData* data = dataBlock<DebrisData>(
         [&](DebrisData& d)
         {
            d.numBounces = c.bounces;
            d.explodeOnMaxBounce = c.explode;
            d.staticOnMaxBounce = c.stay;
            d.explosion = blast;
            d.elasticity = 0.8f;
            d.friction = 0.0f;
            d.lifetime = 100.0f;
         });
      Debris* debris = debrisAt(data, Point3F(0, 0, 2), Point3F(0, 0, 0));
      ASSERT_NE(debris, nullptr);
      SimObjectPtr<Debris> alive(debris);
      const size_t explosionsBefore = clientEffects<Explosion>().size();
      S32 bounced = 0;
      S32 left = debris->getBouncesLeft();
      for (U32 frame = 0; frame < 2000 && alive && debris->getLifetime() > 0.0f && !debris->isStatic(); frame++)
      {
         debris->advanceTime(0.01f);
         if (debris->getBouncesLeft() != left)
         {
            bounced++;
            left = debris->getBouncesLeft();
         }
         EXPECT_GE(debris->getRenderPosition().z, -0.01f);
      }
      EXPECT_EQ(bounced, c.bouncesToEnd) << c.bounces;
      EXPECT_EQ(clientEffects<Explosion>().size() - explosionsBefore, c.explode ? 1u : 0u);
      if (c.explode)
      {
         EXPECT_EQ(debris->getLifetime(), 0.0f);
         debris->processTick(nullptr);
         EXPECT_FALSE(alive);
      }
      else
      {
         EXPECT_TRUE(debris->isStatic());
         debris->deleteObject();
      }
   }
}

TEST_F(DebrisTest, LiveDebrisHasNoCapOfItsOwn)
{
   // Each piece ends at its life: three explosions of 600 pieces throw all 1800, and one more can
   // still be made.
   DebrisData* data = dataBlock<DebrisData>([](DebrisData&) {});
   ExplosionData* blast = dataBlock<ExplosionData>(
      [&](ExplosionData& d)
      {
         d.debrisList[0] = data;
         d.debrisNum = 600;
      });
   for (U32 i = 0; i < 3; i++)
      ASSERT_NE(explosionAt(blast, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(clientEffects<Debris>().size(), 1800u);
   EXPECT_NE(debrisAt(data, Point3F(0, 0, 5), Point3F(0, 0, 1)), nullptr);
   EXPECT_EQ(Debris::liveCount(), 1801u);
   EXPECT_FALSE(printed("Could not register debris"));
   for (Debris* piece : clientEffects<Debris>())
      piece->deleteObject();
}

TEST_F(DebrisTest, ADestroyedShapeThrowsOnePiecePerPart)
{
   StaticShapeData* data = new StaticShapeData;
   data->shapeName = gStringTable->insert(BoxShape);
   data->debrisShapeName = gStringTable->insert("shapes/crateDebris.dts");
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   char error[256] = "";
   ASSERT_TRUE(data->preload(false, error)) << error;
   // As ShapeBase::explode asks of the effects for a client copy of a destroyed crate.
   StaticShape shape;
   shape.setDataBlock(data);
   shape.setTransform(placed(Point3F(3, 0, 0)));
   ASSERT_NE(ShapeBase::getHooks().makeDebris, nullptr);
   ShapeBase::getHooks().makeDebris(&shape, Point3F(3, 0, 0.6f), Point3F(0, 0, 1));
   const std::vector<Debris*> pieces = clientEffects<Debris>();
   ASSERT_EQ(pieces.size(), 4u);
   // With no debris of its own the shape got a default kind, and keeps it.
   ASSERT_NE(dynamic_cast<DebrisData*>(data->debris), nullptr);
   for (Debris* piece : pieces)
   {
      EXPECT_EQ(piece->getDebrisData(), data->debris);
      EXPECT_NEAR(piece->getVelocity().len(), 1.0f, 1e-4f);
   }
   for (Debris* piece : pieces)
      piece->deleteObject();
}

TEST_F(DebrisTest, AnEjectedCasingFliesFromItsNode)
{
   DebrisData* casing =
      dataBlock<DebrisData>([](DebrisData& d) { d.shapeName = gStringTable->insert("shapes/casing.dts"); });
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   ASSERT_NE(hooks.ejectCasing, nullptr);
   hooks.ejectCasing(casing, placed(Point3F(1, 2, 3)), Point3F(0, 4, 1));
   const std::vector<Debris*> pieces = clientEffects<Debris>();
   ASSERT_EQ(pieces.size(), 1u);
   EXPECT_EQ(pieces[0]->getPosition(), Point3F(1, 2, 3));
   EXPECT_EQ(pieces[0]->getVelocity(), Point3F(0, 4, 1));
   // Something that is no debris kind throws nothing.
   hooks.ejectCasing(dataBlock<ExplosionData>([](ExplosionData&) {}), placed(Point3F(0, 0, 0)), Point3F(0, 0, 1));
   EXPECT_EQ(clientEffects<Debris>().size(), 1u);
}
