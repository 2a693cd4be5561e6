// The player's water effects on a client: the splash of a steep, fast plunge (and none when wading
// or slow), froth along the water line by speed, bubbles for a while after a splash, footstep puffs
// on terrain, and the sounds chosen for footsteps, landings and water entries.
#include <gtest/gtest.h>

#include <vector>

#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "player/playerSounds.h"
#include "audio/audioTestSupport.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialPropertyMap.h"
#include "playerTestWorld.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "water/waterBlock.h"

using namespace playerTestWorld;

namespace
{
   // Water block that can mark itself as a ghost, so a test can make a client-side block directly
   // instead of having it sent over the connection.
   class GhostWater : public WaterBlock
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   /// A ghost block of the box shape whose type says what a foot finds on it.
   class GhostGround : public TSStatic
   {
   public:
      // Call this before the block is added to the world, as the landing test does. The type is
      // ORed in, so the type bits the shape already has stay set.
      void become(U32 type)
      {
         mNetFlags |= IsGhost;
         mTypeMask |= type;
      }
   };

   // The hook is a plain function with no pointer to the test, so the positions it records go to
   // this global. It is cleared before each use, or splashes of an earlier case would be counted
   // again.
   std::vector<Point3F> gSplashes;
   void recordSplash(GameBaseData*, const MatrixF&, const Point3F& position)
   {
      gSplashes.push_back(position);
   }

   // Fixture with a connected client world, a lake, seeded particles and a splash hook that only
   // records. The tests set a player's velocity, last position or water coverage by hand and then
   // call one update method directly, so no simulation tick is needed.
   class PlayerWaterTest : public PlayerWorld
   {
   protected:
      void SetUp() override
      {
         PlayerWorld::SetUp();
         ParticleEngine::init();
         // A fixed seed makes the particles come out the same in every run.
         ParticleEngine::random.setSeed(1);
         // Client effects need a connection to a server.
         ASSERT_NO_FATAL_FAILURE(connect());
         // Starts from the hooks already in place and replaces makeSplash alone. The struct is a
         // member, so it lives as long as the test does.
         mHooks = ShapeBase::getHooks();
         mHooks.makeSplash = recordSplash;
         ShapeBase::setHooks(&mHooks);
         gSplashes.clear();

         // A lake whose surface is at z = 0.
         GhostWater* water = new GhostWater;
         water->makeGhost();
         MatrixF at(true);
         // The block reaches from this corner by its scale: x and y run from -50 to 50, and z from
         // -10 to -10 + 10 = 0. Tests that need dry ground therefore work at x = 100 or beyond.
         at.setPosition(Point3F(-50, -50, -10));
         water->setTransform(at);
         water->setScale(Point3F(100, 100, 10));
         keep(water);
      }
      void TearDown() override
      {
         OpenALShutdownDriver();
         ShapeBase::setHooks(nullptr);
         PlayerWorld::TearDown();
         // The particle engine goes last, the reverse of SetUp, so emitters the world still holds
         // are deleted while the engine exists.
         ParticleEngine::destroy();
      }

      PlayerData* makeWaterData()
      {
         PlayerData* data = makeData(false);
         data->splash = addDataBlock(new SplashData);
         return data;
      }

      // Builds a chain of particle data, emitter data and a registered emitter. The emitter data
      // names its particle by string, so the particle is registered under that name first.
      ParticleEmitter* makeEmitter()
      {
         ParticleData* particle = new ParticleData;
         // At 60 s no particle dies during a test, so the particle count equals the number emitted
         // so far.
         particle->lifetimeMS = 60000;
         EXPECT_TRUE(particle->assignDataBlockId() && particle->registerObjectWithName("WaterTestParticle"));
         Sim::getDataBlockGroup()->addObject(particle);
         ParticleEmitterData* data = new ParticleEmitterData;
         data->particleString = gStringTable->insert("WaterTestParticle");
         // One particle per 10 ms of emission; the froth and bubble counts below follow from this.
         data->ejectionPeriodMS = 10;
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->onNewDataBlock(data);
         EXPECT_TRUE(emitter->registerObject());
         return emitter;
      }

      ShapeBaseHooks mHooks;
   };
}

TEST_F(PlayerWaterTest, OnlyASteepFastPlungeSplashes)
{
   PlayerData* data = makeWaterData();
   // A splash needs a crossing of z = 0 that is both fast and steep, and each false row lacks one
   // of these. Walking in crosses at a speed of only 0.5; running in is fast, but drops 1 for
   // every 10 forward, about 6 degrees; wading starts below the surface already; the last row does
   // not move at all.
   const struct
   {
      const char* what;
      Point3F velocity;
      Point3F last;
      Point3F now;
      bool splash;
   } cases[] = {
      { "jumping in at 10", Point3F(0, 0, -10), Point3F(0, 0, 1), Point3F(0, 0, -0.5f), true },
      { "diving at 45 degrees", Point3F(3, 0, -3), Point3F(-0.2f, 0, 0.2f), Point3F(0, 0, -0.2f), true },
      { "walking in slowly", Point3F(0, 0, -0.5f), Point3F(0, 0, 0.1f), Point3F(0, 0, -0.1f), false },
      { "running in flat", Point3F(10, 0, -1), Point3F(-0.2f, 0, 0.05f), Point3F(0, 0, -0.05f), false },
      { "wading, already in", Point3F(0, 0, -10), Point3F(0, 0, -0.2f), Point3F(0, 0, -0.5f), false },
      { "not moved", Point3F(0, 0, -10), Point3F(0, 0, -0.5f), Point3F(0, 0, -0.5f), false },
   };
   for (const auto& c : cases)
   {
      gSplashes.clear();
      PlayerProbe* player = makePlayer(data, c.now, true);
      player->mVelocity = c.velocity;
      player->mLastPos = c.last;
      // 10 is a marker: a splash sets the time back to 0, which starts the bubbles, and without a
      // splash it must stay untouched.
      player->mBubbleEmitterTime = 10.0f;
      player->updateSplash();
      ASSERT_EQ(gSplashes.size(), c.splash ? 1u : 0u) << c.what;
      if (c.splash)
      {
         // The splash belongs on the surface, not at the player: going from z = 1 to z = -0.5, it
         // appears at z = 0.
         EXPECT_NEAR(gSplashes[0].z, 0.0f, 1e-4f) << c.what;
         EXPECT_EQ(player->mBubbleEmitterTime, 0.0f) << c.what;
      }
      else
         EXPECT_EQ(player->mBubbleEmitterTime, 10.0f) << c.what;
   }

   // A splash on a mounted player would be the mount's.
   TestControlObject* boat = new TestControlObject;
   boat->setDataBlock(addDataBlock(new ShapeBaseData));
   keep(boat);
   PlayerProbe* rider = makePlayer(data, Point3F(0, 0, -0.5f), true);
   boat->mountObject(rider, 0);
   // Same velocity and positions as the first case above, which splashed, so being mounted is the
   // only difference.
   rider->mVelocity.set(0, 0, -10);
   rider->mLastPos.set(0, 0, 1);
   gSplashes.clear();
   rider->updateSplash();
   EXPECT_TRUE(gSplashes.empty());
}

TEST_F(PlayerWaterTest, FrothGrowsWithSpeedAndStopsWhenStill)
{
   PlayerData* data = makeWaterData();
   const struct
   {
      F32 speed;
      // Bounds allow one particle either side of the computed count: speed 5 gives 150 ms of
      // emission, which at 10 ms each is 15 particles, and speed 10 gives 30. Speed 0.2 must give
      // none at all.
      U32 least, most;
   } cases[] = { { 0.2f, 0, 0 }, { 5.0f, 14, 16 }, { 10.0f, 29, 31 } };
   for (const auto& c : cases)
   {
      // Wading: the water line crosses the body.
      PlayerProbe* player = makePlayer(data, Point3F(0, 0, -1), true);
      ParticleEmitter* froth = makeEmitter();
      player->mSplashEmitter[0] = froth;
      player->mVelocity.set(c.speed, 0, 0);
      player->mLastWaterPos.set(-0.1f, 0, 0);
      // 0.1 s at 300 particles per second per unit of speed: 30 ms of emission per unit.
      player->updateFroth(0.1f);
      EXPECT_GE(froth->getParticleCount(), c.least) << c.speed;
      EXPECT_LE(froth->getParticleCount(), c.most) << c.speed;
      // The stored position lies on the water line, although the player itself is at z = -1.
      EXPECT_NEAR(player->mLastWaterPos.z, 0.0f, 1e-4f);
   }

   // Out of the water the froth's start follows the body.
   PlayerProbe* dry = makePlayer(data, Point3F(0, 0, 3), true);
   // Differs from the player's own position (0, 0, 3), so the check below shows that the last
   // position is what gets copied.
   dry->mLastPos.set(1, 2, 3);
   dry->updateFroth(0.1f);
   EXPECT_EQ(dry->mLastWaterPos, Point3F(1, 2, 3));
}

TEST_F(PlayerWaterTest, BubblesFollowASplashForTheirTimeOnly)
{
   PlayerProbe* player = makePlayer(makeWaterData(), Point3F(0, 0, -3), true);
   ParticleEmitter* bubbles = makeEmitter();
   player->mSplashEmitter[PlayerData::BubbleEmitter] = bubbles;
   player->mBubbleEmitterTime = 0.0f; // just splashed
   // The step from z = -2 to z = -3 lies wholly under water, so no surface crossing takes part
   // here.
   player->mLastPos.set(0, 0, -2);
   U32 counts[6];
   for (U32& count : counts)
   {
      player->updateFroth(0.1f);
      count = bubbles->getParticleCount();
   }
   // 0.4 s of bubbles: the fourth frame reaches the end.
   EXPECT_GT(counts[0], 0u);
   EXPECT_GT(counts[2], counts[1]);
   // Particles outlive the test, so an unchanged count means nothing more was emitted, not that
   // losses were made good.
   EXPECT_EQ(counts[4], counts[3]);
   EXPECT_EQ(counts[5], counts[3]);
}

TEST_F(PlayerWaterTest, SoundsByGroundWaterAndSpeed)
{
   const struct
   {
      // Ground sounds 0 to 3 are soft, hard, metal and snow. An index outside them, such as -1 or
      // 7, falls back to hard.
      S32 soundIndex;
      // Water overrides the ground: with the limit of 0.1 passed below, a coverage of 0.05 is a
      // shallow splash, 0.5 is wading and 1 is under water, whatever the sound index.
      F32 coverage;
      bool left;
      std::vector<S32> sounds;
   } steps[] = {
      { 0, 0.0f, true, { PlayerData::FootSoft } },
      { 1, 0.0f, true, { PlayerData::FootHard } },
      { 2, 0.0f, false, { PlayerData::FootMetal } },
      { 3, 0.0f, true, { PlayerData::FootSnow } },
      { -1, 0.0f, true, { PlayerData::FootHard } },
      { 7, 0.0f, true, { PlayerData::FootHard } },
      { 0, 0.05f, true, { PlayerData::FootShallowSplash } },
      { 2, 0.5f, false, { PlayerData::FootWading } },
      { 0, 1.0f, true, { PlayerData::FootUnderWater, PlayerData::FootBubbles } },
      { 0, 1.0f, false, {} },
   };
   for (const auto& s : steps)
   {
      // Room for two sounds, the largest result in the table. Under water only the left foot is
      // heard, with a step and bubbles; the right foot returns a count of 0 and leaves the array
      // unread.
      S32 out[2];
      const U32 count = PlayerSounds::footstep(s.soundIndex, s.coverage, 0.1f, s.left, out);
      EXPECT_EQ(std::vector<S32>(out, out + count), s.sounds) << s.soundIndex << " " << s.coverage << " " << s.left;
   }

   EXPECT_EQ(PlayerSounds::impact(0), PlayerData::ImpactSoft);
   EXPECT_EQ(PlayerSounds::impact(1), PlayerData::ImpactHard);
   EXPECT_EQ(PlayerSounds::impact(2), PlayerData::ImpactMetal);
   EXPECT_EQ(PlayerSounds::impact(3), PlayerData::ImpactSnow);
   // An index past the known materials sounds hard, as it does for footsteps.
   EXPECT_EQ(PlayerSounds::impact(4), PlayerData::ImpactHard);

   // Water entries with the default speeds 2 and 3.
   EXPECT_EQ(PlayerSounds::waterEntry(10.0f, 2.0f, 3.0f), PlayerData::ImpactWaterHard);
   // 2.5 lies between the two limits. Speeds exactly at 2 or 3 are not covered here.
   EXPECT_EQ(PlayerSounds::waterEntry(2.5f, 2.0f, 3.0f), PlayerData::ImpactWaterMedium);
   EXPECT_EQ(PlayerSounds::waterEntry(1.0f, 2.0f, 3.0f), PlayerData::ImpactWaterEasy);
}

TEST_F(PlayerWaterTest, LandingSoundsByWhatIsUnderfoot)
{
   PlayerData* data = makeData(false);
   const struct
   {
      U32 type;
      S32 sound;
   } grounds[] = { { VehicleObjectType, PlayerData::ImpactMetal }, { InteriorObjectType, PlayerData::ImpactHard } };
   // Starts beyond the lake's edge at x = 50 and moves on by 20 for each deck, so a player finds
   // only its own deck underfoot.
   F32 x = 100.0f;
   for (const auto& g : grounds)
   {
      GhostGround* deck = new GhostGround;
      // These decks are told apart by object type alone: a vehicle sounds of metal, an interior
      // hard.
      deck->become(g.type);
      deck->setShapeName(gameplayTestWorld::BoxShape);
      deck->setScale(Point3F(4, 4, 1));
      deck->setTransform(gameplayTestWorld::placed(Point3F(x, 0, -1)));
      keep(deck);
      PlayerProbe* player = makePlayer(data, Point3F(x, 0, 0), true);
      EXPECT_EQ(player->impactSoundIndex(), g.sound) << g.type;
      // In water no landing sounds.
      player->setWaterCoverage(0.5f);
      // -1 stands for no sound. The coverage was set by hand, since the player is outside the
      // lake, so the deck is still underfoot and the water alone silences the landing.
      EXPECT_EQ(player->impactSoundIndex(), -1);
      x += 20.0f;
   }
   // Nothing underfoot: nothing to hear.
   EXPECT_EQ(makePlayer(data, Point3F(-100, 0, 50), true)->impactSoundIndex(), -1);
}

TEST_F(PlayerWaterTest, FootstepsOnTerrainRaiseAPuffOfTheGroundsColours)
{
   // Flat "grass" ground at z = 0 far from the lake, its material mapped to soft steps in dust colours.
   installTerrainResource();
   installBitmapResources();
   MaterialPropertyMap* map = new MaterialPropertyMap;
   keep(map, "MaterialPropertyMap");
   ASSERT_TRUE(map->isProperlyAdded());
   // The first three colour numbers are red, green and blue. The last two are alphas, and the
   // final 0.5 turns up below as the alpha of the puff's second colour.
   const char* mapping[] = { "grass", "sound: 0", "color: 0.6 0.5 0.3 1 0.5" };
   // The 3 is the number of strings in the mapping and has to change with them.
   map->addMapping(3, mapping);
   {
      GBitmap grass(256, 256);
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
         {
            U8* p = grass.getAddress(x, y);
            p[0] = 70;
            p[1] = 140;
            p[2] = 50;
         }
      // The stream closes at the end of this block, so the picture is complete on disk before a
      // terrain asks for it.
      FileStream out;
      ASSERT_TRUE(out.open("shapes/grass.png", FileStream::Write) && grass.writePNG(out));
   }
   {
      TerrainFile file;
      file.materialNames[0] = gStringTable->insert("grass");
      std::memset(file.ensureAlphaMap(0), 255, TerrainFile::SquareCount); // a save keeps covering materials only
      file.buildGridMap();
      ASSERT_TRUE(file.save("shapes/flat.ter"));
   }
   // The server's block tells the file's checksum, which its ghost must match.
   TerrainBlock* serverGround = new TerrainBlock;
   serverGround->setFileName("shapes/flat.ter");
   keep(serverGround);
   TerrainBlock* ground = new TerrainBlock;
   // The ghost flag has to be set before the block is added to the world, so that it is added as a
   // client object.
   ground->setNetFlags(ground->getNetFlags() | NetObject::IsGhost);
   ground->setFileName("shapes/flat.ter");
   ground->setFileCRC(serverGround->getFileCRC());
   keep(ground);
   ASSERT_TRUE(ground->isProperlyAdded()) << NetConnection::getLastError();
   // Index 0 is the single mapping added above. This confirms that the file's "grass" found it
   // before any step relies on it.
   ASSERT_EQ(ground->getMaterialPropertyIndex(0), 0);

   PlayerData* data = makeData(false,
                               [](PlayerData& d)
                               {
                                  d.decalOffset = 0.3f;
                                  d.footPuffNumParts = 7;
                               });
   const Point3F at(200, 200, 0);
   PlayerProbe* walker = makePlayer(data, at, true);
   walker->mVelocity.set(0, 5, 0);
   walker->setActionThread(PlayerData::RunForwardAnim, true);
   // Advances the animation in steps of 0.032 s, then lets the action thread act on it: 40 frames
   // are 1.28 s and 16 are about 0.5 s. The walker's position is never moved, so puffs must appear
   // close to where it stands.
   auto walk = [&](U32 frames)
   {
      for (U32 frame = 0; frame < frames; frame++)
      {
         walker->updateAnimation(0.032f);
         walker->updateActionThread();
      }
   };

   // Without a puff emitter each step says so and goes on.
   output.clear();
   walk(40);
   EXPECT_TRUE(output.contains("Could not register emitter for particle of class: "));

   // With one, each step leaves a puff of footPuffNumParts particles in the ground's colours.
   data->footPuffEmitter = makeEmitter()->getEmitterData();
   // Read after makeEmitter, so the search below starts past the objects that existed before these
   // steps.
   const U32 before = client->size();
   walk(16);
   ParticleEmitter* puff = nullptr;
   for (U32 i = before; i < client->size() && !puff; i++)
      puff = dynamic_cast<ParticleEmitter*>(client->at(i));
   ASSERT_NE(puff, nullptr);
   EXPECT_EQ(puff->getParticleCount(), 7u);
   EXPECT_NEAR(puff->getColors()[0].red, 0.6f, 1e-5f);
   EXPECT_NEAR(puff->getColors()[1].alpha, 0.5f, 1e-5f);
   EXPECT_EQ(puff->getColors()[2].alpha, 0.0f);
   // The mapping sets the first colours and lets the third fade to alpha 0; the fourth does not
   // take the ground's red of 0.6.
   EXPECT_EQ(puff->getColors()[3].red, 1.0f);
   for (const Particle* p = puff->getParticles(); p; p = p->next)
      EXPECT_LT((p->position - at).len(), 1.0f);

   // A hard landing here sounds soft, by the ground's first material.
   EXPECT_EQ(walker->impactSoundIndex(), PlayerData::ImpactSoft);
}

TEST_F(PlayerWaterTest, UnderwaterLoopsPlayWhileSubmergedAndAlive)
{
   Audio::registerExtensions();
   Audio::setClock(nullptr);
   OpenAL::setLibraryName(nullptr);
   // The null driver plays without a sound device. It must be chosen before alxInit, which opens
   // the device.
   setenv("ALSOFT_DRIVERS", "null", 1);
   if (!alxInit())
      GTEST_SKIP() << "no OpenAL";
   ScratchDirectory::writeFile("shapes/loop.wav", AudioTests::makeWav(22050, 1, 16, 0.5f, 220.0f));
   Con::evaluate(
      "datablock AudioDescription(WaterLoop) { isLooping = true; is3D = true; };"
      "datablock AudioProfile(WaterLoopProfile) { filename = \"shapes/loop.wav\"; description = WaterLoop; };",
      false, "test/water.cs");
   AudioProfile* loop = dynamic_cast<AudioProfile*>(Sim::findObject("WaterLoopProfile"));
   ASSERT_NE(loop, nullptr);
   PlayerData* data = makeData(false);
   // Both loops share one profile, so only their handles tell them apart; that is why the handles
   // are compared with each other below.
   data->sound[PlayerData::MoveBubbles] = loop;
   data->sound[PlayerData::WaterBreath] = loop;

   PlayerProbe* diver = makePlayer(data, Point3F(0, 0, -5), true);
   // Coverage is set by hand because no tick runs to work it out from the lake.
   diver->setWaterCoverage(1.0f);
   diver->mVelocity.set(2, 0, 0);
   diver->updateWaterSounds(0.03f);
   // Copies of the handles, since the player clears its own when a loop stops and the old ones are
   // still needed to ask whether the sound really ended.
   const AudioHandle bubbles = diver->getMoveBubbleHandle(), breath = diver->getWaterBreathHandle();
   EXPECT_NE(bubbles, NULL_AUDIOHANDLE);
   EXPECT_NE(breath, NULL_AUDIOHANDLE);
   EXPECT_NE(bubbles, breath);
   // Started once, then kept.
   diver->updateWaterSounds(0.03f);
   EXPECT_EQ(diver->getMoveBubbleHandle(), bubbles);
   EXPECT_EQ(diver->getWaterBreathHandle(), breath);

   // Still: the bubbles of moving stop, the breath goes on.
   diver->mVelocity.set(0.5f, 0, 0);
   diver->updateWaterSounds(0.03f);
   EXPECT_EQ(diver->getMoveBubbleHandle(), NULL_AUDIOHANDLE);
   EXPECT_FALSE(alxIsPlaying(bubbles));
   EXPECT_EQ(diver->getWaterBreathHandle(), breath);

   // Surfacing, or dying, stops both.
   diver->mVelocity.set(2, 0, 0);
   // Starts the moving bubbles again, so that surfacing has both loops to stop.
   diver->updateWaterSounds(0.03f);
   // Even 0.95 ends the loops, so being almost covered is not enough.
   diver->setWaterCoverage(0.95f);
   diver->updateWaterSounds(0.03f);
   EXPECT_EQ(diver->getMoveBubbleHandle(), NULL_AUDIOHANDLE);
   EXPECT_EQ(diver->getWaterBreathHandle(), NULL_AUDIOHANDLE);
   EXPECT_FALSE(alxIsPlaying(breath));
   // Goes back under and checks that the breath restarts; otherwise the handles would already be
   // null and the damage state would prove nothing.
   diver->setWaterCoverage(1.0f);
   diver->updateWaterSounds(0.03f);
   EXPECT_NE(diver->getWaterBreathHandle(), NULL_AUDIOHANDLE);
   diver->setDamageState(ShapeBase::Disabled);
   diver->updateWaterSounds(0.03f);
   EXPECT_EQ(diver->getMoveBubbleHandle(), NULL_AUDIOHANDLE);
   EXPECT_EQ(diver->getWaterBreathHandle(), NULL_AUDIOHANDLE);

   // A player that goes takes its loops with it.
   PlayerProbe* swimmer = makePlayer(data, Point3F(5, 0, -5), true);
   swimmer->setWaterCoverage(1.0f);
   // The swimmer was given no velocity, so the breath is the loop to follow here.
   swimmer->updateWaterSounds(0.03f);
   const AudioHandle swimmerBreath = swimmer->getWaterBreathHandle();
   ASSERT_TRUE(alxIsPlaying(swimmerBreath));
   swimmer->deleteObject();
   EXPECT_FALSE(alxIsPlaying(swimmerBreath));
}
