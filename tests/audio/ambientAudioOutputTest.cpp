// What the ambient audio manager puts into OpenAL Soft's wave file with a placed interior: the
// interior's sound and the outside emitters at the depth the interior reports, one power-down sound
// on the switch to alarm, and the interior's reverb only while environmental audio is on. Each
// sound has a tone of its own; sox filters the recording into one file per tone.
#include "audioTestSupport.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "game/ambientAudioManager.h"
#include "game/audioEmitter.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "sceneGraph/sceneGraph.h"

using namespace AudioTests;

namespace ambientAudioOutputTest
{
   // Far apart, so that each band keeps one sound whole: below 300 Hz, 600 to 1600 Hz, above 2500 Hz.
   constexpr F32 HumHz = 150.0f;
   constexpr F32 PowerDownHz = 1000.0f;
   constexpr F32 WindHz = 4000.0f;

   /// Room 1 of three, whose east doorway (x = 20) opens to the outside: 7.5 from it, at x = 12.5,
   /// the interior puts the camera 0.75 inside.
   const Point3F Inside(12.5f, 5.0f, 5.0f);
   const Point3F Outside(-50.0f, 5.0f, 5.0f);

   Point3F gCamera = Outside;

   bool cameraPosition(Point3F* position)
   {
      *position = gCamera;
      return true;
   }

   std::string buildingFile()
   {
      Interior* level = InteriorBuilder::buildRooms(3);
      level->hasAlarmState = true;
      level->portals[1].zoneBack = 0;
      for (InteriorSurface& surface : level->surfaces)
         surface.surfaceFlags = 0; // every surface seen from inside
      level->buildDerivedTables();
      InteriorResource file;
      file.detailLevels.push_back(level);
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file.write(out));
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   template <class T> class Ghost : public T
   {
   public:
      Ghost() { this->mNetFlags |= NetObject::IsGhost; }
   };

   /// Packs an update of the server object and reads it into the ghost.
   template <class T> void carry(T& server, T& ghost, U32 mask)
   {
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      server.packUpdate(nullptr, mask, &out);
      BitStream in(buffer, out.getPosition() + 1);
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
   }

   class AmbientAudioOutputTest : public AudioTest
   {
   protected:
      std::vector<SimObject*> mObjects; ///< deleted last first

      void SetUp() override
      {
         AudioTest::SetUp();
         installInteriorResource();
         installSceneGraph();
         createSceneGraphs();
         installInteriorInstance();
         // The camera is the test's; interiors answer for themselves.
         AmbientAudioHooks hooks;
         hooks.getCameraPosition = cameraPosition;
         AmbientAudioManager::setHooks(&hooks);
         gCamera = Outside;
         writeFile("interiors/building.dif", buildingFile());
         writeFile("hum.wav", makeWav(22050, 1, 16, 0.5f, HumHz, 0.9f));
         writeFile("wind.wav", makeWav(22050, 1, 16, 0.5f, WindHz, 0.9f));
         writeFile("powerDown.wav", makeWav(22050, 1, 16, 0.15f, PowerDownHz, 0.9f));
         Con::evaluate("datablock AudioDescription(AmbientLoop) { isLooping = true; };"
                       "datablock AudioDescription(AmbientOnce) { isLooping = false; };"
                       "datablock AudioDescription(AmbientLoop3D) { isLooping = true; is3D = true;"
                       "   referenceDistance = 20; maxDistance = 200; };"
                       "datablock AudioProfile(BuildingHum) { filename = \"hum.wav\"; description = AmbientLoop; };"
                       "datablock AudioProfile(BuildingHum3D) { filename = \"hum.wav\"; description = AmbientLoop3D; };"
                       "datablock AudioProfile(BuildingPowerDown) { filename = \"powerDown.wav\";"
                       "   description = AmbientOnce; };"
                       "datablock AudioEnvironment(BuildingHall) { room = \"BATHROOM\"; };",
                       false, "test/ambientData.cs");
      }

      void TearDown() override
      {
         for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
            (*it)->deleteObject();
         mObjects.clear();
         gAmbientAudioManager.reset();
         AmbientAudioManager::setHooks(nullptr);
         Con::evaluate("BuildingHum.delete(); BuildingHum3D.delete(); BuildingPowerDown.delete(); AmbientLoop.delete();"
                       "AmbientLoop3D.delete(); AmbientOnce.delete(); BuildingHall.delete();",
                       false, "test/ambientData.cs");
         removeInteriorInstance();
         destroySceneGraphs();
         removeSceneGraph();
         AudioTest::TearDown();
      }

      template <class T> T* made(const std::string& script)
      {
         Con::evaluate(("$made = " + script).c_str(), false, "test/ambient.cs");
         T* object = dynamic_cast<T*>(Sim::findObject(Con::getVariable("$made")));
         EXPECT_NE(object, nullptr) << script;
         if (object)
            mObjects.push_back(object);
         return object;
      }

      /// The client's copy of a server object, from its initial update.
      template <class T> Ghost<T>* ghostOf(T& server, U32 initialMask)
      {
         auto* ghost = new Ghost<T>;
         carry<T>(server, *ghost, initialMask);
         EXPECT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         return ghost;
      }

      /// The client step's audio: the listener at the camera, both updates every 125 ms of the
      /// recording (the checks compare stretches of it, which wall-clock sleeps do not bound).
      void runFor(U32 milliseconds)
      {
         for (U32 t = 0; t < milliseconds; t += 125)
         {
            MatrixF listener(true);
            listener.setPosition(gCamera);
            alxListenerTransform(listener);
            alxUpdate();
            gAmbientAudioManager.update();
            waitForRecording(125);
         }
      }

      /// One sound of the recording, cut out by sox with a band filter ("-300", "600-1600", "2500").
      Recording band(const char* name, const char* band)
      {
         const std::string path = mScratch.path(std::string(name) + ".wav");
         run("sox '" + mScratch.path("out.wav") + "' -b 16 '" + path + "' sinc " + band + " 2>&1");
         Recording recording;
         EXPECT_TRUE(recording.load(path)) << path;
         return recording;
      }
   };
}

using namespace ambientAudioOutputTest;

TEST_F(AmbientAudioOutputTest, InteriorDepthSetsTheLevelsAndAlarmPlaysThePowerDownOnce)
{
   ASSERT_TRUE(startWaveDriver());
   InteriorInstance* building =
      made<InteriorInstance>("new InteriorInstance() { interiorFile = \"interiors/building.dif\";"
                             "audioProfile = BuildingHum; };");
   ASSERT_NE(building, nullptr);
   Ghost<InteriorInstance>* buildingGhost = ghostOf(*building, 0xFFFFFFFF);
   AudioEmitter* wind =
      made<AudioEmitter>("new AudioEmitter() { fileName = \"wind.wav\"; is3D = false; volume = 0.8; };");
   ASSERT_NE(wind, nullptr);
   Ghost<AudioEmitter>* windGhost = ghostOf(*wind, AudioEmitter::InitialUpdateMask);
   ASSERT_NE(windGhost->getAudioHandle(), 0u);
   Con::evaluate("setPowerAudioProfiles(0, BuildingPowerDown);");

   // Outside, with the interior's sound at its own level for reference, played as the manager
   // plays it.
   runFor(250);
   const MatrixF at = buildingGhost->getTransform();
   const AudioHandle reference = alxPlayProfile(dynamic_cast<AudioProfile*>(Sim::findObject("BuildingHum")), &at);
   ASSERT_NE(reference, 0u);
   runFor(750);
   alxStop(reference);
   runFor(250);

   // Inside.
   gCamera = Inside;
   runFor(1000);
   EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScale(), 0.25f);
   EXPECT_EQ(gAmbientAudioManager.getInterior(), buildingGhost);

   // Alarm, carried to the client as the server switches it.
   building->setAlarmMode(true);
   carry<InteriorInstance>(*building, *buildingGhost, InteriorInstance::AlarmMask);
   ASSERT_TRUE(buildingGhost->getAlarmState());
   runFor(1000);
   (void)finishRecording();
   const Recording hum = band("hum", "-300"), powerDown = band("powerDown", "600-1600"),
                   windBand = band("wind", "2500");

   // The hum: the reference, then the interior's own sound until the alarm.
   const std::vector<Recording::Burst> hums = hum.bursts(0.02f);
   ASSERT_EQ(hums.size(), 2u);
   const F32 margin = 0.1f;
   const F32 humFull = hum.rms(hums[0].start + margin, hums[0].end - margin);
   // The step that enters starts the hum at its own level; the next one, a step later, sets its depth.
   // A loaded machine's mixer catches up in bursts that can carry the first step on past its 125 ms:
   // the level inside is read from the fourth step on.
   const F32 settled = 4 * 0.125f;
   const F32 humInside = hum.rms(hums[1].start + settled, hums[1].end - margin);
   ASSERT_GT(humFull, 0.05f);
   EXPECT_NEAR(humInside / humFull, alxLinearToGain(0.75f), 0.1f * alxLinearToGain(0.75f));

   // The wind over the same stretches: its own volume outside, a quarter of it inside (each
   // volume heard through the gain curve).
   const F32 windOutside = windBand.rms(hums[0].start + margin, hums[0].end - margin);
   const F32 windInside = windBand.rms(hums[1].start + settled, hums[1].end - margin);
   ASSERT_GT(windOutside, 0.05f);
   const F32 quarter = alxLinearToGain(0.8f * 0.25f) / alxLinearToGain(0.8f);
   EXPECT_NEAR(windInside / windOutside, quarter, 0.1f * quarter);

   // One power-down sound, where the hum stopped.
   std::vector<Recording::Burst> powerDowns = powerDown.bursts(0.02f);
   // The reference's start and stop click in every band; a sound lasts longer.
   std::erase_if(powerDowns, [](const Recording::Burst& b) { return b.end - b.start < 0.05f; });
   ASSERT_EQ(powerDowns.size(), 1u);
   // Within the step that switched: the stop and the play reach the real-time mixer as two calls,
   // and a loaded machine may mix between them (92 ms seen at load 20).
   EXPECT_NEAR(powerDowns[0].start, hums[1].end, 0.125f);
   EXPECT_NEAR(powerDowns[0].end - powerDowns[0].start, 0.15f, 0.03f);
}

TEST_F(AmbientAudioOutputTest, InteriorReverbOnlyWithEnvironmentalAudio)
{
   ASSERT_TRUE(startWaveDriver());
   InteriorInstance* building =
      made<InteriorInstance>("new InteriorInstance() { interiorFile = \"interiors/building.dif\";"
                             "audioProfile = BuildingHum3D; audioEnvironment = BuildingHall; };");
   ASSERT_NE(building, nullptr);
   Ghost<InteriorInstance>* buildingGhost = ghostOf(*building, 0xFFFFFFFF);
   gCamera = Inside;

   // The hum, placed in the world, stops at each switch to alarm: dry with environmental audio
   // off, ringing on with it on.
   for (bool environmental : { false, true })
   {
      alxEnableEnvironmental(environmental);
      building->setAlarmMode(false);
      carry<InteriorInstance>(*building, *buildingGhost, InteriorInstance::AlarmMask);
      runFor(500);
      EXPECT_EQ(alxGetEnvironment(), Sim::findObject("BuildingHall"));
      building->setAlarmMode(true);
      carry<InteriorInstance>(*building, *buildingGhost, InteriorInstance::AlarmMask);
      runFor(1000);
   }
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts(0.02f);
   ASSERT_GE(bursts.size(), 2u);
   // The dry hum ends where its burst does. The wet one's burst runs on into its tail (which may dip
   // below the threshold and come back): it stops where its level falls. A loaded machine's mixer
   // catches up in bursts, so the two hums need not last as long in the recording; each end is read
   // from the recording itself.
   const F32 dryEnd = bursts[0].end;
   const F32 wetEnd = recording.stopOf(bursts[1].start);
   ASSERT_GT(wetEnd, bursts[1].start) << "the wet hum stops within the recording";
   EXPECT_LT(recording.rms(dryEnd + 0.03f, dryEnd + 0.5f), 0.0005f);
   EXPECT_GT(recording.rms(wetEnd + 0.03f, wetEnd + 0.5f), 0.005f);
   EXPECT_NEAR(F32(soxStat(mScratch.path("out.wav"), "Rough   frequency", wetEnd + 0.03f, 0.4f)), HumHz, 20.0f)
      << "the tail is the hum's";
}
