// Projectiles: straight flight, the shooter ignored for the first ticks, unarmed hits flown through or
// bounced off, armed hits that call the datablock's onCollision and onExplode and delete the shot half
// a second later, lifetimes given in milliseconds, a fade over the lifetime after its delay, and a client that
// learns of an explosion it could not see.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "game/projectile.h"
#include "game/staticShape.h"
#include "gameplayTestWorld.h"
#include "platform/platformString.h"

namespace projectileTest
{
   using namespace gameplayTestWorld;

   /// What the effects seam was asked to show on the client.
   struct Shown
   {
      U32 explosions = 0;
      Point3F position = Point3F(0, 0, 0);
      U32 collideType = 0;
   };
   Shown gShown;

   bool recordExplosion(GameBaseData*, const Point3F& position, const Point3F&, U32 collideType)
   {
      gShown.explosions++;
      gShown.position = position;
      gShown.collideType = collideType;
      return true;
   }

   class ProjectileTest : public GameplayWorld
   {
   protected:
      ProjectileData* shot = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         gShown = Shown();
         Con::evaluate(R"(
            datablock ExplosionData(ShotBlast) { lifetimeMS = 100; };
            datablock ProjectileData(Shot) { lifetime = 1000; fadeDelay = 500; explosion = ShotBlast; };
            datablock ProjectileData(Lob : Shot) { isBallistic = true; armingDelay = 2000; bounceElasticity = 0.5; bounceFriction = 0.2; };
            datablock ProjectileData(Slug : Shot) { armingDelay = 2000; };
            function ProjectileData::onCollision(%db, %proj, %hit, %fade, %pos, %normal)
            {
               $T::collisions = $T::collisions @ %db.getName() SPC %hit SPC %fade SPC "|" SPC %pos SPC "|" SPC %normal @ ";";
            }
            function ProjectileData::onExplode(%db, %proj, %pos, %fade)
            {
               $T::explosions = $T::explosions @ %pos SPC "|" SPC %fade @ ";";
            }
            $T::collisions = "";
            $T::explosions = "";
         )",
                       false, "test/projectiles.cs");
         shot = dynamic_cast<ProjectileData*>(Sim::findObject("Shot"));
         ASSERT_NE(shot, nullptr) << output.all();
      }
      void TearDown() override
      {
         ShapeBase::setHooks(nullptr);
         GameplayWorld::TearDown();
      }

      Projectile* fire(const char* data, const Point3F& from, const Point3F& velocity, SimObject* source = nullptr)
      {
         Projectile* p = new Projectile;
         p->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(data)));
         char text[96];
         Str::format(text, sizeof(text), "%g %g %g", F64(from.x), F64(from.y), F64(from.z));
         p->setDataField(gStringTable->insert("initialPosition"), nullptr, text);
         Str::format(text, sizeof(text), "%g %g %g", F64(velocity.x), F64(velocity.y), F64(velocity.z));
         p->setDataField(gStringTable->insert("initialVelocity"), nullptr, text);
         if (source)
            p->setDataField(gStringTable->insert("sourceObject"), nullptr, Con::getIntArg(S32(source->getId())));
         return keep(p);
      }

      StaticShape* makeShape(const Point3F& at, const Point3F& scale, bool ghosted = true)
      {
         StaticShapeData* data = new StaticShapeData;
         data->shapeName = gStringTable->insert(BoxShape);
         addDataBlock(data);
         StaticShape* shape = new StaticShape;
         shape->setDataBlock(data);
         shape->setScale(scale);
         shape->setTransform(placed(at));
         if (!ghosted)
            shape->setNetFlags(shape->getNetFlags() & ~NetObject::Ghostable);
         return keep(shape);
      }

      static void ticks(Projectile* p, U32 count)
      {
         SimObjectPtr<Projectile> alive(p);
         for (U32 i = 0; i < count && alive; i++)
            p->processTick(nullptr);
      }
   };
}

using namespace projectileTest;

TEST_F(ProjectileTest, FlightArmingAndBouncesOnTheServer)
{
   // A wall across x = 10..11 and a floor below z = 0.
   makeBlock(Point3F(10, -20, -10), Point3F(11, 20, 20));
   makeBlock(Point3F(-50, -50, -10), Point3F(50, 50, 0));

   // Straight flight: 0.032 s of the velocity a tick.
   Projectile* straight = fire("Shot", Point3F(0, 0, 5), Point3F(-20, 0, 0));
   ticks(straight, 10);
   EXPECT_NEAR((straight->getCurrentPosition() - Point3F(-6.4f, 0, 5)).len(), 0.0f, 1e-3f);

   // Unarmed and not ballistic: through the wall as if it were not there.
   Projectile* slug = fire("Slug", Point3F(9, 0, 5), Point3F(50, 0, 0));
   ticks(slug, 3);
   EXPECT_FALSE(slug->isExploded());
   EXPECT_GT(slug->getCurrentPosition().x, 11.0f);

   // Unarmed and ballistic: off the floor mid-tick, the tick ends 0.05 above the contact with the
   // reflected, damped velocity; the rest of the tick is not flown.
   Projectile* lob = fire("Lob", Point3F(0, 0, 0.1f), Point3F(5, 0, -10));
   ticks(lob, 1);
   EXPECT_FALSE(lob->isExploded());
   const Point3F v = lob->getVelocity();
   // Fall first: vz = -10 - 0.31392; reflected up, tangential x damped by the friction.
   EXPECT_NEAR(v.z, 0.5f * (10.0f + 0.31392f), 1e-3f);
   EXPECT_NEAR(v.x, 0.5f * (5.0f - 0.2f * 5.0f), 1e-3f);
   const F32 hitShare = 0.1f / ((10.0f + 0.31392f) * 0.032f);
   EXPECT_NEAR(lob->getCurrentPosition().z, 0.05f, 1e-3f);
   EXPECT_NEAR(lob->getCurrentPosition().x, 5.0f * 0.032f * hitShare, 1e-3f);
   EXPECT_STREQ(Con::getVariable("T::collisions"), "");

   // Armed: the hit is reported and the shot explodes where it met the wall.
   Projectile* armed = fire("Shot", Point3F(8, 0, 5), Point3F(50, 0, 0));
   const SimObjectId armedId = armed->getId();
   ticks(armed, 2);
   ASSERT_TRUE(armed->isExploded());
   const std::string collision = Con::getVariable("T::collisions");
   EXPECT_NE(collision.find("Shot "), std::string::npos);
   EXPECT_NE(collision.find("| 10 0 5 | -1 0 0;"), std::string::npos) << collision;
   EXPECT_STREQ(Con::getVariable("T::explosions"), "9.99 0 5 | 1;");
   EXPECT_EQ(armed->getExplosionNormal(), Point3F(-1, 0, 0));
   EXPECT_TRUE(armed->getCollideType() & StaticObjectType);
   // The tick still ends where its ray ended, 9.6 + 1.6: the explosion is the hit point's alone.
   EXPECT_NEAR((armed->getCurrentPosition() - Point3F(11.2f, 0, 5)).len(), 0.0f, 1e-4f);
   EXPECT_NEAR((armed->getPosition() - Point3F(11.2f, 0, 5)).len(), 0.0f, 1e-4f);
   // Nothing more happens to it; the server deletes it half a second later.
   ticks(armed, 5);
   EXPECT_EQ(Con::getVariable("T::explosions"), std::string("9.99 0 5 | 1;"));
   Sim::advanceTime(Projectile::DeleteDelayMs - 10);
   EXPECT_NE(Sim::findObjectById(armedId), nullptr);
   Sim::advanceTime(20);
   EXPECT_EQ(Sim::findObjectById(armedId), nullptr);

   // Past its lifetime a shot goes without exploding.
   Projectile* lost = fire("Shot", Point3F(0, 0, 50), Point3F(0, 0, 10));
   const SimObjectId lostId = lost->getId();
   ticks(lost, U32(shot->lifetime));
   EXPECT_EQ(Sim::findObjectById(lostId), nullptr);
   EXPECT_EQ(Con::getVariable("T::explosions"), std::string("9.99 0 5 | 1;"));
}

TEST_F(ProjectileTest, AShotIsAddedAtItsTransformAndTakesItsFlightsPlaceInItsFirstTick)
{
   // Its first tick sets the transform to the end of that tick's flight from initialPosition.
   Projectile* p = new Projectile;
   p->setDataBlock(shot);
   p->setTransform(placed(Point3F(7, 8, 9)));
   p->setDataField(gStringTable->insert("initialPosition"), nullptr, "0 0 5");
   p->setDataField(gStringTable->insert("initialVelocity"), nullptr, "-20 0 0");
   keep(p);
   EXPECT_EQ(p->getPosition(), Point3F(7, 8, 9));
   EXPECT_EQ(p->getCurrentPosition(), Point3F(0, 0, 5));
   ticks(p, 1);
   EXPECT_NEAR((p->getPosition() - Point3F(-0.64f, 0, 5)).len(), 0.0f, 1e-5f);

   Projectile* unplaced = fire("Shot", Point3F(0, 0, 5), Point3F(-20, 0, 0));
   EXPECT_EQ(unplaced->getPosition(), Point3F(0, 0, 0));
}

TEST_F(ProjectileTest, ABounceNeverCarriesTheShotThroughAWall)
{
   Con::evaluate("datablock ProjectileData(Skip : Lob) { bounceElasticity = 0.999; bounceFriction = 0; };", false,
                 "test/projectiles.cs");
   // A wall 0.2 thick across x = 10..10.2 standing on a floor whose top is z = 0.
   makeBlock(Point3F(10, -20, -10), Point3F(10.2f, 20, 20));
   makeBlock(Point3F(-50, -50, -10), Point3F(50, 50, 0));

   // Fast and low: the first tick meets the floor about 0.12 before the wall.
   const F32 fall = (5.0f + 0.31392f) * 0.032f; // drop over the first tick
   const F32 share = 0.1f / fall;               // of the tick, to the floor
   const F32 hitX = 10.0f - 0.12f;
   const F32 startX = hitX - 30.0f * 0.032f * share;
   Projectile* skip = fire("Skip", Point3F(startX, 0, 0.1f), Point3F(30, 0, -5));
   ticks(skip, 1);
   ASSERT_FALSE(skip->isExploded());
   // It waits 0.05 over the contact for the next tick.
   EXPECT_NEAR(skip->getCurrentPosition().x, hitX, 2e-3f);
   EXPECT_NEAR(skip->getCurrentPosition().z, 0.05f, 2e-3f);
   EXPECT_NEAR(skip->getVelocity().x, 30.0f * 0.999f, 1e-2f);
   // Then it meets the wall and comes back; it is never past the wall's near face.
   for (U32 t = 0; t < 20; t++)
   {
      ticks(skip, 1);
      ASSERT_LT(skip->getCurrentPosition().x, 10.0f) << "tick " << t;
   }
   EXPECT_LT(skip->getVelocity().x, 0.0f);
}

TEST_F(ProjectileTest, ShotsPassTheirShooterForSevenTicksOnly)
{
   // The shooter stands across the line of fire, 0.5 thick; the shot moves 0.16 a tick.
   StaticShape* shooter = makeShape(Point3F(0.8f, 0, 0), Point3F(1, 4, 10));
   Projectile* p = fire("Shot", Point3F(0, 0, 5), Point3F(5, 0, 0), shooter);
   EXPECT_EQ(p->getSourceObject(), shooter);
   ticks(p, 3);
   EXPECT_FALSE(p->isExploded()) << "hit its own shooter";

   // A slower shot that reaches the shooter after its seventh tick meets it.
   Projectile* late = fire("Shot", Point3F(-0.5f, 0, 5), Point3F(1, 0, 0), shooter);
   ticks(late, 8);
   EXPECT_FALSE(late->isExploded());
   EXPECT_EQ(late->getSourceObject(), nullptr);
   ticks(late, 20);
   EXPECT_TRUE(late->isExploded());
   EXPECT_NE(std::string(Con::getVariable("T::collisions")).find(std::to_string(shooter->getId())), std::string::npos);

   // After the seventh tick the field reads 0, with a shooter or without one.
   const StringTableEntry field = gStringTable->insert("sourceObject");
   const struct
   {
      SimObject* source;
      const char* before;
   } shots[] = { { shooter, nullptr }, { nullptr, "-1" } };
   for (const auto& c : shots)
   {
      Projectile* q = fire("Shot", Point3F(-0.5f, 0, 20), Point3F(1, 0, 0), c.source);
      const std::string before = c.before ? c.before : std::to_string(shooter->getId());
      ticks(q, 7);
      EXPECT_EQ(std::string(q->getDataField(field, nullptr)), before);
      ticks(q, 1);
      EXPECT_STREQ(q->getDataField(field, nullptr), "0") << before;
   }
}

TEST_F(ProjectileTest, AShotWhosePlaceOrSpeedIsNoNumberOrEndlessIsAddedAndFlies)
{
   // Nothing in adding a shot looks at its numbers: it is added, flies and ends at its lifetime.
   for (const char* value : { "nan 0 0", "0 inf 0" })
      for (const char* field : { "initialPosition", "initialVelocity" })
      {
         SCOPED_TRACE(std::string(field) + " " + value);
         output.clear();
         Projectile* p = new Projectile;
         p->setDataBlock(shot);
         p->setDataField(gStringTable->insert(field), nullptr, value);
         ASSERT_TRUE(p->registerObject());
         const SimObjectId id = p->getId();
         for (S32 t = 0; t <= shot->lifetime; t++)
            if (Projectile* alive = dynamic_cast<Projectile*>(Sim::findObjectById(id)))
               alive->processTick(nullptr);
         EXPECT_EQ(Sim::findObjectById(id), nullptr);
         EXPECT_EQ(output.all().find("Projectile::onAdd"), std::string::npos) << output.all();
      }
}

TEST_F(ProjectileTest, TimesAreGivenInMillisecondsAndKeptInTicks)
{
   struct Case
   {
      const char* ms;
      S32 ticks;
      bool message;
   };
   const Case cases[] = { { "100", 3, false },
                          { "131040", 4095, false },
                          { "131071", 4095, false },
                          { "131072", 4095, true },
                          { "-64", 0, true } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.ms);
      output.clear();
      Con::evaluate((std::string("Shot.lifetime = ") + c.ms + ";").c_str(), false, "test/lifetime.cs");
      EXPECT_EQ(shot->lifetime, c.ticks);
      const std::string said = output.all();
      EXPECT_EQ(said.find("invalid value for lifetime: Scaled value must be between 0 and 4095") != std::string::npos,
                c.message)
         << said;
   }
   EXPECT_STREQ(Con::evaluate("return Shot.muzzleVelocity;", false, "test/lifetime.cs"), "50");
}

TEST_F(ProjectileTest, AGhostTakesABounceAsItsServerHoldsItAndPlaysOn)
{
   // The bounce block built by hand after the game base's two flags and the first two blocks' flags:
   // position and velocity as whole floats, taken as sent however far, fast, endless or no number
   // (the server's shot flies on them alike); the ghost then flies, fades and draws its trail.
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   struct Case
   {
      Point3F position, velocity;
   };
   for (const Case& c : { Case{ Point3F(1, 2, 3), Point3F(10, 0, 0) }, Case{ Point3F(3.0e38f, 0, 0), Point3F(0, 0, 0) },
                          Case{ Point3F(1, 2, 3), Point3F(0, 3.0e38f, 0) }, Case{ Point3F(1, 2, 3), Point3F(0, -inf, 0) },
                          Case{ Point3F(inf, 2, 3), Point3F(nan, 0, 0) } })
   {
      std::vector<U8> bytes(64);
      BitStream out(bytes.data(), S32(bytes.size()));
      for (U32 i = 0; i < 4; i++)
         out.writeFlag(false);
      out.writeFlag(true);
      for (U32 i = 0; i < 3; i++)
         out.write(c.position[i]);
      for (U32 i = 0; i < 3; i++)
         out.write(c.velocity[i]);
      Projectile* ghost = new Projectile;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      ghost->setDataBlock(shot);
      keep(ghost);
      BitStream in(bytes.data(), S32(bytes.size()));
      NetConnection::clearLastError();
      ghost->unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "") << c.position.x << " " << c.velocity.y;
      const auto same = [](const Point3F& got, const Point3F& want) {
         for (U32 i = 0; i < 3; i++)
            if (!(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))))
               return false;
         return true;
      };
      EXPECT_TRUE(same(ghost->getVelocity(), c.velocity));
      for (U32 t = 0; t < 4; t++)
      {
         ghost->processTick(nullptr);
         ghost->interpolateBetweenTicks(0.5f);
         ghost->advanceTime(0.032f);
      }
      NetConnection::clearLastError();
   }
}

TEST_F(ProjectileTest, AClientTakesTheScaleItsServerHolds)
{
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   for (const Point3F& scale : { Point3F(2, 3, 4), Point3F(nan, 1, 1), Point3F(1, -inf, 3.0e38f) })
   {
      ProjectileData sent;
      sent.scale = scale;
      std::vector<U8> bytes(1024);
      BitStream out(bytes.data(), S32(bytes.size()));
      sent.packData(&out);
      ProjectileData got;
      BitStream in(bytes.data(), S32(bytes.size()));
      got.unpackData(&in);
      for (U32 i = 0; i < 3; i++)
      {
         if (std::isnan(scale[i]))
            EXPECT_TRUE(std::isnan(got.scale[i])) << i;
         else
            EXPECT_EQ(got.scale[i], scale[i]) << i;
      }
   }
}

TEST_F(ProjectileTest, LightColoursAreSentAsTheLowSevenBitsOfTheirTruncatedScale)
{
   // Each channel goes as the low 7 bits of trunc(c x 127) and reads back as those bits / 127.
   ProjectileData sent;
   sent.hasLight = true;
   sent.hasWaterLight = true;
   sent.lightColor = ColorF(1.5f, -0.25f, 0.5f, 1.0f);      // 190, -31, 63
   sent.waterLightColor = ColorF(2.0f, -1.0f, 0.75f, 1.0f); // 254, -127, 95
   std::vector<U8> bytes(1024);
   BitStream out(bytes.data(), S32(bytes.size()));
   sent.packData(&out);
   ProjectileData got;
   BitStream in(bytes.data(), S32(bytes.size()));
   got.unpackData(&in);
   EXPECT_FLOAT_EQ(got.lightColor.red, 62.0f / 127.0f);
   EXPECT_FLOAT_EQ(got.lightColor.green, 97.0f / 127.0f);
   EXPECT_FLOAT_EQ(got.lightColor.blue, 63.0f / 127.0f);
   EXPECT_FLOAT_EQ(got.waterLightColor.red, 126.0f / 127.0f);
   EXPECT_FLOAT_EQ(got.waterLightColor.green, 1.0f / 127.0f);
   EXPECT_FLOAT_EQ(got.waterLightColor.blue, 95.0f / 127.0f);
}

TEST_F(ProjectileTest, AGhostRefusesAnExplosionWithANormalOfNoDirection)
{
   // The explosion block built by hand after the game base's two flags and the first block's flag:
   // position, normal as whole floats and the hit's type. A far place is held and plays on; a
   // normal is a hit's, of length 1 on the server.
   for (const auto& [position, normal, refused] : { std::tuple{ Point3F(1.0e30f, 0, 0), Point3F(0, 0, 1), false },
                                                    std::tuple{ Point3F(1, 2, 3), Point3F(0, 1.0e30f, 0), true } })
   {
      std::vector<U8> bytes(64);
      BitStream out(bytes.data(), S32(bytes.size()));
      for (U32 i = 0; i < 3; i++)
         out.writeFlag(false);
      out.writeFlag(true);
      for (U32 i = 0; i < 3; i++)
         out.write(position[i]);
      for (U32 i = 0; i < 3; i++)
         out.write(normal[i]);
      out.write(U32(0));
      Projectile ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      BitStream in(bytes.data(), S32(bytes.size()));
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), refused ? "Invalid packet Projectile::unpackUpdate()" : "")
         << position.x;
      NetConnection::clearLastError();
   }
}

TEST_F(ProjectileTest, AGhostFadesByItsLifetimeAfterItsFadeDelay)
{
   Projectile* ghost = new Projectile;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(shot);
   keep(ghost);
   std::vector<F32> fades;
   for (S32 t = 0; t < shot->lifetime; t++)
   {
      ghost->processTick(nullptr);
      ghost->interpolateBetweenTicks(0.0f);
      fades.push_back(ghost->getFadeValue());
   }
   // fades[i] is seen at tick i + 1: 1 up to the fade delay, then 1 - (tick - fadeDelay) / lifetime.
   const F32 lifetime = F32(shot->lifetime);
   EXPECT_EQ(fades[size_t(shot->fadeDelay) - 1], 1.0f);
   EXPECT_NEAR(fades[size_t(shot->fadeDelay)], 1.0f - 1.0f / lifetime, 1e-6f);
   EXPECT_NEAR(fades[size_t(shot->fadeDelay) + 1], 1.0f - 2.0f / lifetime, 1e-6f);
   EXPECT_NEAR(fades.back(), 1.0f - F32(shot->lifetime - shot->fadeDelay) / lifetime, 1e-6f);
   // 1000 ms of life and 500 of delay are 31 and 15 ticks: at its last tick the shot is at 15/31.
   EXPECT_NEAR(fades.back(), 15.0f / 31.0f, 1e-6f);
   for (size_t i = 1; i < fades.size(); i++)
      EXPECT_LE(fades[i], fades[i - 1]);
}

TEST_F(ProjectileTest, AClientLearnsOfAnExplosionItCouldNotSee)
{
   // The wall is the server's alone: the client's copy of the shot flies on until told.
   StaticShape* wall = makeShape(Point3F(20, 0, 0), Point3F(1, 20, 20), false);
   ASSERT_NE(wall, nullptr);
   ShapeBaseHooks hooks;
   hooks.makeProjectileExplosion = recordExplosion;
   ShapeBase::setHooks(&hooks);
   StaticShape* shooter = makeShape(Point3F(-5, 0, 0), Point3F(1, 1, 1));
   shooter->setScopeAlways();
   connect();
   for (U32 t = 0; t < 500; t += 16)
      step();
   ASSERT_NE(ghostOf<StaticShape>(shooter), nullptr);

   Projectile* p = fire("Shot", Point3F(0, 0, 5), Point3F(30, 0, 0), shooter);
   p->setDataField(gStringTable->insert("sourceSlot"), nullptr, "1");
   p->setScopeAlways();
   SimObjectPtr<Projectile> shotOnServer(p);
   SimObjectPtr<Projectile> ghost;
   for (U32 t = 0; t < 2000 && !(ghost && ghost->isExploded()); t += 16)
   {
      step();
      if (!ghost && shotOnServer)
      {
         ghost = ghostOf<Projectile>(shotOnServer);
         if (ghost)
         {
            // The client knows who fired it (by its copy of the shooter) and from which slot.
            EXPECT_NE(ghost->getSourceObject(), nullptr);
            EXPECT_EQ(ghost->getSourceObject(), ghostOf<StaticShape>(shooter));
            EXPECT_EQ(ghost->getSourceSlot(), 1);
         }
      }
   }
   ASSERT_TRUE(ghost);
   EXPECT_TRUE(ghost->isExploded());
   ASSERT_TRUE(shotOnServer);
   EXPECT_TRUE(shotOnServer->isExploded());
   EXPECT_EQ(ghost->getExplosionPosition(), shotOnServer->getExplosionPosition());
   EXPECT_EQ(gShown.explosions, 1u);
   EXPECT_NEAR((gShown.position - Point3F(19.49f, 0, 5)).len(), 0.0f, 0.02f);
   EXPECT_TRUE(gShown.collideType & StaticShapeObjectType);

   // Half a second on the server deletes the shot, and the client loses its copy.
   for (U32 t = 0; t < 1500 && ghost; t += 16)
      step();
   EXPECT_FALSE(shotOnServer);
   EXPECT_FALSE(ghost);
   EXPECT_EQ(gShown.explosions, 1u);
}

TEST_F(ProjectileTest, AReceivedReferenceNamingADatablockOfAnotherClassStaysEmpty)
{
   // A client's datablock names its references by id; an id of another class of datablock is
   // refused as a script's name of one would be.
   Con::evaluate("datablock SplashData(ShotRing) { numSegments = 4; };", false, "test/ring.cs");
   SimObject* blast = Sim::findObject("ShotBlast");
   SimObject* ring = Sim::findObject("ShotRing");
   ASSERT_TRUE(blast && ring) << output.all();
   ProjectileData* received = new ProjectileData;
   received->explosionId = S32(ring->getId());
   received->waterExplosionId = S32(blast->getId());
   received->splashId = S32(blast->getId());
   received->particleEmitterId = S32(ring->getId());
   received->particleWaterEmitterId = S32(shot->getId());
   output.clear();
   addDataBlock(received);
   EXPECT_EQ(received->explosion, nullptr);
   EXPECT_EQ(received->waterExplosion, blast);
   EXPECT_EQ(received->splash, nullptr);
   EXPECT_EQ(received->particleEmitter, nullptr);
   EXPECT_EQ(received->particleWaterEmitter, nullptr);
   const struct
   {
      const char* field;
      SimObject* named;
   } refused[] = {
      { "explosion", ring }, { "splash", blast }, { "particleEmitter", ring }, { "particleWaterEmitter", shot }
   };
   for (const auto& r : refused)
      EXPECT_TRUE(output.contains(std::string("ProjectileData::onAdd: Invalid packet, bad datablockId(") + r.field +
                                  "): " + std::to_string(r.named->getId())))
         << output.all();
   EXPECT_FALSE(output.contains("bad datablockId(waterExplosion)")) << output.all();
}
