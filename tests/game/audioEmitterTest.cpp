// Audio emitters and the ambient audio manager on OpenAL Soft's null driver: the ghost update's
// fields, the client's sound (endless loops, counted loops with gaps, edits that re-create or only
// adjust), and the outside fade, interior sound and power sounds of the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/audioBuffer.h"
#include "audio/audioDataBlocks.h"
#include "audio/audioTestSupport.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/ambientAudioManager.h"
#include "game/audioEmitter.h"
#include "platform/platformTimer.h"
#include "sim/collision.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace audioEmitterTest
{
   class TestEmitter : public AudioEmitter
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   /// A box the downward ray hits, standing for an interior through the manager's interior hook.
   class TestInterior : public SceneObject
   {
   public:
      TestInterior()
      {
         mTypeMask |= InteriorObjectType;
         mNetFlags |= IsGhost;
      }
      bool onAdd() override
      {
         if (!SceneObject::onAdd())
            return false;
         mObjBox = Box3F(-10, -10, -10, 10, 10, 10);
         updateWorldBox();
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         SceneObject::onRemove();
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         info->t = 0.5f;
         info->object = this;
         info->face = U32(surface);
         info->point = (start + end) * 0.5f;
         return true;
      }

      S32 surface = 0;
      AmbientInterior info;
   };

   Point3F gCamera(0, 0, 0);
   bool gHaveCamera = true;

   bool cameraPosition(Point3F* position)
   {
      *position = gCamera;
      return gHaveCamera;
   }

   bool describeInterior(SceneObject* object, S32, const Point3F&, AmbientInterior* out)
   {
      auto* interior = dynamic_cast<TestInterior*>(object);
      if (!interior)
         return false;
      *out = interior->info;
      return true;
   }

   /// Packs one update of the server object and reads it into the ghost.
   bool carry(AudioEmitter& server, TestEmitter& ghost, U32 mask)
   {
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      server.packUpdate(nullptr, mask, &out);
      BitStream in(buffer, out.getPosition() + 1);
      ghost.unpackUpdate(nullptr, &in);
      return in.isValid();
   }

   F32 gainOf(AudioHandle handle)
   {
      F32 gain = -1.0f;
      alxGetSourcef(handle, AL_GAIN_LINEAR, &gain);
      return gain;
   }

   class AudioEmitterTest : public ::testing::Test
   {
   protected:
      ScratchDirectory mScratch;
      std::vector<SimObject*> mObjects;

      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelAudioEmitter"));
         Sim::init();
         ResourceManager::create();
         Audio::registerExtensions();
         mScratch.writeFile("tone.wav", AudioTests::makeWav(22050, 1, 16, 0.05f, 440.0f));
         mScratch.writeFile("hum.wav", AudioTests::makeWav(22050, 1, 16, 0.5f, 220.0f));
         setenv("ALSOFT_DRIVERS", "null", 1);
         ASSERT_TRUE(alxInit());
         Con::evaluate("datablock AudioDescription(EmitterLoop3D) { volume = 0.8; isLooping = true; is3D = true; };"
                       "datablock AudioDescription(Emitter2D) { volume = 0.5; };"
                       "datablock AudioProfile(HumProfile) { filename = \"hum.wav\"; description = EmitterLoop3D; };"
                       "datablock AudioProfile(PowerDown) { filename = \"tone.wav\"; description = Emitter2D; };"
                       "datablock AudioProfile(PowerUp) { filename = \"tone.wav\"; description = Emitter2D; };",
                       false, "test/emitterData.cs");
         gCamera.set(0, 0, 0);
         gHaveCamera = true;
         AmbientAudioHooks hooks;
         hooks.getCameraPosition = cameraPosition;
         hooks.describeInterior = describeInterior;
         AmbientAudioManager::setHooks(&hooks);
      }

      void TearDown() override
      {
         for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
            (*it)->deleteObject();
         mObjects.clear();
         gAmbientAudioManager.reset();
         AmbientAudioManager::setHooks(nullptr);
         Con::evaluate("HumProfile.delete(); PowerDown.delete(); PowerUp.delete(); EmitterLoop3D.delete();"
                       "Emitter2D.delete();",
                       false, "test/emitterData.cs");
         OpenALShutdownDriver();
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      AudioEmitter* server(const char* fields)
      {
         Con::evaluate((std::string("$emitter = new AudioEmitter() { ") + fields + " };").c_str(), false,
                       "test/emitter.cs");
         auto* emitter = dynamic_cast<AudioEmitter*>(Sim::findObject(Con::getVariable("$emitter")));
         if (emitter)
            mObjects.push_back(emitter);
         return emitter;
      }

      /// The server emitter's ghost, carried by an initial update and added.
      TestEmitter* ghostOf(AudioEmitter& serverEmitter)
      {
         auto* ghost = new TestEmitter;
         ghost->makeGhost();
         EXPECT_TRUE(carry(serverEmitter, *ghost, AudioEmitter::InitialUpdateMask));
         EXPECT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         return ghost;
      }

      TestInterior* interior(F32 insideScale, bool alarm = false)
      {
         auto* object = new TestInterior;
         object->info.insideScale = insideScale;
         object->info.alarm = alarm;
         object->info.audioProfile = dynamic_cast<AudioProfile*>(Sim::findObject("HumProfile"));
         EXPECT_TRUE(object->registerObject());
         mObjects.push_back(object);
         return object;
      }
   };
}

using namespace audioEmitterTest;

TEST_F(AudioEmitterTest, GhostUpdateCarriesTheFieldsNotAtTheirDefaults)
{
   struct Case
   {
      const char* fields;
      U32 dirty; ///< what the ghost saw before its first update
   };
   const Case cases[] = {
      // The transform turns the cone to its second column, away from the default (0, 0, 1).
      { "fileName = \"tone.wav\";", AudioEmitter::Filename | AudioEmitter::Transform | AudioEmitter::ConeVector },
      { "fileName = \"tone.wav\"; volume = 0.25; is3D = false; type = 40; outsideAmbient = false;",
        AudioEmitter::Filename | AudioEmitter::Transform | AudioEmitter::Volume | AudioEmitter::Is3D |
           AudioEmitter::AudioType | AudioEmitter::OutsideAmbient },
      { "fileName = \"tone.wav\"; loopCount = 3; minLoopGap = 1000; maxLoopGap = 2000; ReferenceDistance = 4;",
        AudioEmitter::Filename | AudioEmitter::Transform | AudioEmitter::LoopCount | AudioEmitter::MinLoopGap |
           AudioEmitter::MaxLoopGap | AudioEmitter::ReferenceDistance | AudioEmitter::ConeVector },
      { "description = Emitter2D; fileName = \"tone.wav\"; volume = 0.25;",
        AudioEmitter::Description | AudioEmitter::Filename | AudioEmitter::Transform },
      { "profile = HumProfile; useProfileDescription = true; volume = 0.25;",
        AudioEmitter::Profile | AudioEmitter::UseProfileDescription | AudioEmitter::Transform },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.fields);
      AudioEmitter* emitter = server(c.fields);
      ASSERT_NE(emitter, nullptr);
      MatrixF at(true);
      at.setPosition(Point3F(5, 6, 7));
      emitter->setTransform(at);
      TestEmitter ghost;
      ghost.makeGhost();
      ASSERT_TRUE(carry(*emitter, ghost, AudioEmitter::InitialUpdateMask));
      EXPECT_EQ(ghost.getDirty(), c.dirty);
      EXPECT_EQ(ghost.getTransform().getPosition(), Point3F(5, 6, 7));
      EXPECT_STREQ(ghost.getFileName(), emitter->getFileName());
      const AudioSourceDescription& s = emitter->getOwnDescription();
      const AudioSourceDescription& g = ghost.getOwnDescription();
      if (!(c.dirty & (AudioEmitter::Description | AudioEmitter::Profile)))
      {
         EXPECT_EQ(g.volume, s.volume);
         EXPECT_EQ(g.is3D, s.is3D);
         EXPECT_EQ(g.loopCount, s.loopCount);
         EXPECT_EQ(g.minLoopGap, s.minLoopGap);
         EXPECT_EQ(g.maxLoopGap, s.maxLoopGap);
         EXPECT_EQ(g.referenceDistance, s.referenceDistance);
         EXPECT_EQ(g.type, 0) << "a type of 40 arrives as 0";
         EXPECT_EQ(ghost.isOutsideAmbient(), emitter->isOutsideAmbient());
      }
      else
         EXPECT_EQ(g.volume, 1.0f) << "the datablock carries the volume";
   }

   // Swapped gaps are put in order on the server.
   AudioEmitter* swapped = server("fileName = \"tone.wav\"; minLoopGap = 500; maxLoopGap = 200;");
   EXPECT_EQ(swapped->getOwnDescription().minLoopGap, 500);
   EXPECT_EQ(swapped->getOwnDescription().maxLoopGap, 500);
}

TEST_F(AudioEmitterTest, GhostPlaysAndEditsRecreateOrAdjust)
{
   AudioEmitter* endless = server("fileName = \"tone.wav\"; outsideAmbient = false;");
   TestEmitter* ghost = ghostOf(*endless);
   const AudioHandle handle = ghost->getAudioHandle();
   ASSERT_NE(handle, 0u);
   EXPECT_TRUE(handle & AudioHandleBits::Looping) << "one OpenAL loop";
   EXPECT_TRUE(alxIsPlaying(handle));
   EXPECT_EQ(ghost->getLoopEvent(), 0u) << "no loop events";

   // ReferenceDistance only adjusts the sound.
   endless->beforeInspectorApply();
   endless->setDataField(gStringTable->insert("ReferenceDistance"), nullptr, "7");
   endless->afterInspectorApply();
   EXPECT_EQ(endless->getDirty(), U32(AudioEmitter::ReferenceDistance));
   ASSERT_TRUE(carry(*endless, *ghost, AudioEmitter::DirtyUpdateMask));
   EXPECT_EQ(ghost->getAudioHandle(), handle);
   F32 reference = 0;
   alxGetSourcef(handle, AL_REFERENCE_DISTANCE, &reference);
   EXPECT_EQ(reference, 7.0f);

   // isLooping re-creates it.
   endless->beforeInspectorApply();
   endless->setDataField(gStringTable->insert("isLooping"), nullptr, "0");
   endless->afterInspectorApply();
   ASSERT_TRUE(carry(*endless, *ghost, AudioEmitter::DirtyUpdateMask));
   EXPECT_NE(ghost->getAudioHandle(), handle);
   EXPECT_FALSE(ghost->getAudioHandle() & AudioHandleBits::Looping);

   // A file the client cannot play is reported, and the emitter stays silent.
   CapturedOutput output;
   AudioEmitter* missing = server("fileName = \"nowhere.wav\";");
   TestEmitter* silent = ghostOf(*missing);
   EXPECT_EQ(silent->getAudioHandle(), 0u);
   EXPECT_TRUE(output.contains("AudioEmitter::update: failed to create source!"));
   EXPECT_TRUE(output.contains("AudioEmitter::onAdd: client failed initial update!"));
}

TEST_F(AudioEmitterTest, CountedLoopPlaysFourTimesWithGapsInRange)
{
   AudioEmitter* counted = server("fileName = \"tone.wav\"; loopCount = 3; minLoopGap = 100; maxLoopGap = 200;");
   TestEmitter* ghost = ghostOf(*counted);
   ASSERT_NE(ghost->getAudioHandle(), 0u);
   EXPECT_FALSE(ghost->getAudioHandle() & AudioHandleBits::Looping) << "played once per loop";
   EXPECT_EQ(ghost->getLoopsLeft(), 3);
   EXPECT_NE(ghost->getLoopEvent(), 0u);

   // Sim time follows the wall clock, as the mixer does, so the tone has played out when its
   // loop event comes.
   U32 plays = 1;
   AudioHandle last = ghost->getAudioHandle();
   SimTime lastStart = Sim::getCurrentTime();
   U32 wall = Platform::getRealMilliseconds();
   // A start is seen up to one step late, so a measured gap may be short by the longest step. A
   // loop waits while its sound still plays, and a loaded machine's mixer runs late: the steps last
   // until the loop is over, for half a minute at most.
   U32 longestStep = 0;
   for (U32 step = 0; step < 6000 && ghost->getLoopEvent(); step++)
   {
      Platform::sleep(5);
      const U32 now = Platform::getRealMilliseconds();
      Sim::advanceTime(now - wall);
      longestStep = std::max(longestStep, now - wall);
      wall = now;
      if (ghost->getAudioHandle() != last)
      {
         const SimTime gap = Sim::getCurrentTime() - lastStart;
         EXPECT_GE(gap + longestStep, 50u + 100u) << "the sound's length and the shortest gap";
         last = ghost->getAudioHandle();
         lastStart = Sim::getCurrentTime();
         plays++;
      }
   }
   EXPECT_EQ(plays, 4u);
   EXPECT_EQ(ghost->getLoopsLeft(), 0);
   EXPECT_EQ(ghost->getLoopEvent(), 0u) << "no further loop";
}

TEST_F(AudioEmitterTest, ACountedLoopWhoseSourceCannotBeMadeKeepsItsChangesAndStartsAtTheNext)
{
   // Too quiet to be made: the update ends with the loop event posted and the changes kept, so the
   // next change, a louder volume, makes the sound at once and not at the next loop.
   AudioEmitter* quiet =
      server("fileName = \"tone.wav\"; loopCount = 3; minLoopGap = 5000; maxLoopGap = 5000; volume = 0.01;");
   auto* ghost = new TestEmitter;
   ghost->makeGhost();
   ASSERT_TRUE(carry(*quiet, *ghost, AudioEmitter::InitialUpdateMask));
   const U32 sent = ghost->getDirty();
   ASSERT_TRUE(ghost->registerObject());
   mObjects.push_back(ghost);
   EXPECT_EQ(ghost->getAudioHandle(), 0u);
   EXPECT_NE(ghost->getLoopEvent(), 0u);
   EXPECT_EQ(ghost->getDirty(), sent);

   quiet->beforeInspectorApply();
   quiet->setDataField(gStringTable->insert("volume"), nullptr, "0.8");
   quiet->afterInspectorApply();
   ASSERT_TRUE(carry(*quiet, *ghost, AudioEmitter::DirtyUpdateMask));
   EXPECT_NE(ghost->getAudioHandle(), 0u);
   EXPECT_TRUE(alxIsPlaying(ghost->getAudioHandle()));
   EXPECT_EQ(ghost->getDirty(), 0u);
}

TEST_F(AudioEmitterTest, AmbientFadeInsideAnInteriorAndPowerSounds)
{
   AudioEmitter* outside = server("fileName = \"hum.wav\"; volume = 0.8;");
   TestEmitter* ghost = ghostOf(*outside);
   ASSERT_EQ(gAmbientAudioManager.getEmitterCount(), 1u);
   ASSERT_NE(ghost->getAudioHandle(), 0u);

   // Over open ground.
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getOutsideScale(), 1.0f);
   EXPECT_FLOAT_EQ(gainOf(ghost->getAudioHandle()), 0.8f);

   // Deep inside: the interior's hum at 0.75, outside emitters at 0.25 of their level.
   Con::evaluate("setPowerAudioProfiles(PowerUp, PowerDown);");
   TestInterior* building = interior(0.75f);
   gAmbientAudioManager.update();
   EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScale(), 0.25f);
   EXPECT_EQ(gAmbientAudioManager.getInterior(), building);
   ASSERT_NE(gAmbientAudioManager.getInteriorHandle(), 0u);
   // The step that enters starts the hum at its profile's own level; the next one sets its depth.
   EXPECT_NEAR(gainOf(gAmbientAudioManager.getInteriorHandle()), 0.8f, 1e-5f);
   gAmbientAudioManager.update();
   EXPECT_NEAR(gainOf(gAmbientAudioManager.getInteriorHandle()), 0.75f, 1e-5f);
   EXPECT_NEAR(gainOf(ghost->getAudioHandle()), 0.8f * 0.25f, 1e-5f);

   // Alarm: the hum stops and the power-down sound plays once.
   building->info.alarm = true;
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);
   const AudioHandle powerDown = gAmbientAudioManager.getPowerHandle();
   EXPECT_NE(powerDown, 0u);
   gAmbientAudioManager.update();
   EXPECT_TRUE(gAmbientAudioManager.getPowerHandle() == powerDown || gAmbientAudioManager.getPowerHandle() == 0u)
      << "not played again";
   EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);

   // Back to normal: power up, then the hum again once that has ended.
   building->info.alarm = false;
   gAmbientAudioManager.update();
   EXPECT_NE(gAmbientAudioManager.getPowerHandle(), powerDown);
   // However late a loaded machine's mixer ends the power-up sound (half a minute at most).
   for (U32 i = 0; i < 3000 && !gAmbientAudioManager.getInteriorHandle(); i++)
   {
      Platform::sleep(10);
      gAmbientAudioManager.update();
   }
   EXPECT_NE(gAmbientAudioManager.getInteriorHandle(), 0u);

   // A surface marked outside: full outside, no interior sound.
   building->info.outsideSurface = true;
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getOutsideScale(), 1.0f);
   EXPECT_EQ(gAmbientAudioManager.getInterior(), nullptr);
   EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);
   EXPECT_FLOAT_EQ(gainOf(ghost->getAudioHandle()), 0.8f);

   // Without a camera nothing changes and the interior sound is stopped.
   building->info.outsideSurface = false;
   gAmbientAudioManager.update();
   EXPECT_NE(gAmbientAudioManager.getInteriorHandle(), 0u);
   gHaveCamera = false;
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);
   EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScale(), 0.25f);
}

TEST_F(AudioEmitterTest, AGhostUpdatesTransformIsTakenAsSentAndHeldOnlyWhereNotFinite)
{
   struct Case
   {
      const char* name;
      F32 values[6]; ///< position, then the rotation's x y z
      Point3F held;
   };
   // A quaternion part of 1e20 makes matrix entries beyond floats: held finite. An infinite
   // coordinate is taken as sent, as is a far one.
   const Case cases[] = {
      { "at 5 6 7", { 5, 6, 7, 0, 0, 0 }, Point3F(5, 6, 7) },
      { "a rotation part of 1e20", { 5, 6, 7, 1e20f, 0, 0 }, Point3F(5, 6, 7) },
      { "at -inf", { -INFINITY, 6, 7, 0, 0, 0 }, Point3F(-INFINITY, 6, 7) },
      { "at 1e30", { 1e30f, 6, 7, 0, 0, 0 }, Point3F(1e30f, 6, 7) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      TestEmitter ghost;
      ghost.makeGhost();
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false);
      out.writeFlag(true);
      for (F32 value : c.values)
         out.write(value);
      out.writeFlag(false);
      for (U32 field = 0; field < 18; field++)
         out.writeFlag(false);
      out.writeInt(0, 8);
      BitStream in(buffer, S32(out.getPosition()));
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      MatrixF turn = ghost.getTransform();
      turn.setPosition(Point3F(0, 0, 0));
      EXPECT_TRUE(SceneObject::isFiniteTransform(turn));
      EXPECT_EQ(ghost.getTransform().getPosition(), c.held);
   }
   NetConnection::clearLastError();
}

TEST_F(AudioEmitterTest, AGhostTakesVolumesDistancesConesLoopCountsAndTypesAsSent)
{
   // The server's fields hold any of these; only the gaps and a type above 31 are corrected.
   const F32 nan = std::nanf("");
   struct Case
   {
      const char* name;
      F32 volume, referenceDistance, maxDistance, outsideVolume;
      S32 coneInsideAngle;
      S32 loopCount;
      S32 type, heldType;
   };
   const Case cases[] = {
      { "volume 2, a cone of 720 degrees, -5 loops, type -3", 2.0f, -1.0f, 1.0e30f, -2.0f, 720, -5, -3, -3 },
      { "loudness and distances that are no number, type 32", nan, nan, nan, nan, -30, 3, 32, 0 },
      { "type 31", 0.5f, 1.0f, 100.0f, 1.0f, 360, 0, 31, 31 },
   };
   auto same = [](F32 got, F32 sent) { return std::isnan(sent) ? std::isnan(got) : got == sent; };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      TestEmitter ghost;
      ghost.makeGhost();
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false);
      out.writeFlag(false);
      for (U32 field = 0; field < 4; field++)
         out.writeFlag(false);
      out.writeFlag(true);
      out.write(c.volume);
      for (U32 field = 0; field < 2; field++)
         out.writeFlag(false);
      out.writeFlag(true);
      out.write(c.referenceDistance);
      out.writeFlag(true);
      out.write(c.maxDistance);
      out.writeFlag(true);
      out.write(c.coneInsideAngle);
      out.writeFlag(false);
      out.writeFlag(true);
      out.write(c.outsideVolume);
      out.writeFlag(false);
      out.writeFlag(true);
      out.write(c.loopCount);
      for (U32 field = 0; field < 2; field++)
         out.writeFlag(false);
      out.writeFlag(true);
      out.write(c.type);
      out.writeFlag(false);
      out.writeInt(0, 8);
      BitStream in(buffer, S32(out.getPosition()));
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_STREQ(NetConnection::getLastError(), "");
      const AudioSourceDescription& d = ghost.getOwnDescription();
      EXPECT_TRUE(same(d.volume, c.volume)) << d.volume;
      EXPECT_TRUE(same(d.referenceDistance, c.referenceDistance)) << d.referenceDistance;
      EXPECT_TRUE(same(d.maxDistance, c.maxDistance)) << d.maxDistance;
      EXPECT_TRUE(same(d.coneOutsideVolume, c.outsideVolume)) << d.coneOutsideVolume;
      EXPECT_EQ(d.coneInsideAngle, c.coneInsideAngle);
      EXPECT_EQ(d.loopCount, c.loopCount);
      EXPECT_EQ(d.type, c.heldType);
   }
   NetConnection::clearLastError();
}

TEST_F(AudioEmitterTest, AnAdjustmentEndsAtAProfileWithoutADescriptionAndKeepsItsChangeBits)
{
   // The sound plays by its profile's description; once that profile has none, a moved emitter's
   // update places the sound and ends there, its change bits left as they were.
   AudioEmitter* emitter = server("profile = HumProfile; useProfileDescription = true;");
   ASSERT_NE(emitter, nullptr);
   TestEmitter* ghost = ghostOf(*emitter);
   const AudioHandle handle = ghost->getAudioHandle();
   ASSERT_NE(handle, 0u);
   ASSERT_EQ(ghost->getDirty(), 0u);
   auto* profile = dynamic_cast<AudioProfile*>(Sim::findObject("HumProfile"));
   ASSERT_NE(profile, nullptr);
   AudioDescription* description = profile->mDescriptionObject;
   profile->mDescriptionObject = nullptr;
   MatrixF moved(true);
   moved.setPosition(Point3F(3, 4, 5));
   emitter->setTransform(moved);
   const bool carried = carry(*emitter, *ghost, AudioEmitter::TransformUpdateMask);
   profile->mDescriptionObject = description;
   ASSERT_TRUE(carried);
   EXPECT_EQ(ghost->getAudioHandle(), handle);
   EXPECT_EQ(ghost->getDirty(), U32(AudioEmitter::Transform));
   F32 x = 0, y = 0, z = 0;
   alxGetSource3f(handle, AL_POSITION, &x, &y, &z);
   EXPECT_EQ(Point3F(x, y, z), Point3F(3, 4, 5));
}
