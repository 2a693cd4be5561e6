// What world sounds put into OpenAL Soft's mix: a counted emitter loop's onsets and gaps, and a
// video's sound track from its start.
#include "audioTestSupport.h"
#include "core/bitStream.h"
#include "game/audioEmitter.h"
#include "support/capturedOutput.h"
#include "gui/game/theoraTexture.h"
#include "videoMaker.h"

using namespace AudioTests;

namespace worldAudioOutputTest
{
   class GhostEmitter : public AudioEmitter
   {
   public:
      GhostEmitter() { mNetFlags |= IsGhost; }
   };
}

using namespace worldAudioOutputTest;

TEST_F(AudioTest, CountedEmitterLoopGivesFourOnsetsWithGapsInRange)
{
   writeFile("blip.wav", makeWav(22050, 1, 16, 0.05f, 440.0f));
   ASSERT_TRUE(startSteppedDriver());
   Con::evaluate("$blipEmitter = new AudioEmitter() { fileName = \"blip.wav\"; is3D = false; loopCount = 3;"
                 "minLoopGap = 100; maxLoopGap = 200; };");
   SimObject* server = Sim::findObject(Con::getVariable("$blipEmitter"));
   ASSERT_NE(server, nullptr);
   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   static_cast<AudioEmitter*>(server)->packUpdate(nullptr, AudioEmitter::InitialUpdateMask, &out);
   BitStream in(buffer, out.getPosition() + 1);
   auto* ghost = new GhostEmitter;
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(ghost->registerObject());

   // The mixer and the sim step together, 10 ms at a time, with the audio update every 120 ms: each
   // loop starts in the mix at the end of the step in which the sim reached it. A loop waits while
   // its sound still plays: the steps last until the loop is over (half a minute at most).
   constexpr U32 Step = 10;
   U32 sinceUpdate = 120;
   for (U32 step = 0; step < 3000 && ghost->getLoopEvent(); step++)
   {
      if (sinceUpdate >= 120)
      {
         alxUpdate();
         sinceUpdate = 0;
      }
      ASSERT_TRUE(renderFor(Step));
      Sim::advanceTime(Step);
      sinceUpdate += Step;
   }
   EXPECT_EQ(ghost->getLoopsLeft(), 0);
   for (U32 t = 0; t < 200; t += Step)
      ASSERT_TRUE(renderFor(Step));
   ghost->deleteObject();
   server->deleteObject();
   const std::vector<Recording::Burst> bursts = mRendered.bursts(0.05f);
   ASSERT_EQ(bursts.size(), 4u);
   for (size_t i = 1; i < bursts.size(); i++)
   {
      const F32 gap = bursts[i].start - bursts[i - 1].start;
      // The sound and its gap, the next start up to a step late; a loop without its gap would be
      // 0.1 s short. (A millisecond of slack for the resampler's first samples.)
      EXPECT_GE(gap, 0.05f + 0.1f - 0.001f) << "onset " << i;
      EXPECT_LE(gap, 0.05f + 0.2f + 0.01f + 0.001f) << "onset " << i;
   }
}

TEST_F(AudioTest, VideoSoundTrackIsHeardFromItsStart)
{
   VideoMaker::Options options;
   options.frames = 4;
   options.fps = 10;
   options.audioSeconds = 0.6;
   options.toneHz = 440.0;
   ASSERT_TRUE(VideoMaker::write(mScratch.path("tone.ogv"), options));
   ASSERT_TRUE(startWaveDriver());
   {
      TheoraTexture player;
      ASSERT_TRUE(player.setFile("tone.ogv", true));
      ASSERT_TRUE(player.hasAudio());
      for (U32 t = 0; t < 5000 && player.isPlaying(); t += 20)
      {
         Platform::sleep(20);
         if (t % 120 == 0)
            alxUpdate();
      }
      EXPECT_FALSE(player.isPlaying());
   }
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts(0.05f);
   ASSERT_FALSE(bursts.empty());
   EXPECT_NEAR(bursts.back().end - bursts.front().start, 0.6f, 0.08f) << "the whole tone, from its start";
   EXPECT_NEAR(soxStat(mScratch.path("out.wav"), "Rough   frequency", bursts.front().start + 0.05f, 0.4f), 440.0, 10.0);
}

// A sound track longer than the source's 128 buffers hold: they are filled again as they play, and
// at its end nothing of an earlier piece is heard again. 10 s of 440 Hz whose last 0.5 s is 880 Hz.
TEST_F(AudioTest, LongVideoSoundTrackEndsOnItsOwnLastPiece)
{
   VideoMaker::Options options;
   options.frames = 4;
   options.fps = 10;
   options.audioSeconds = 10.0;
   options.toneHz = 440.0;
   options.endToneHz = 880.0;
   options.endToneSeconds = 0.5;
   ASSERT_TRUE(VideoMaker::write(mScratch.path("long.ogv"), options));
   ASSERT_TRUE(startWaveDriver());
   CapturedOutput output;
   {
      TheoraTexture player;
      ASSERT_TRUE(player.setFile("long.ogv", true));
      ASSERT_TRUE(player.hasAudio());
      // Ten seconds of sound; a loaded machine's mixer may take longer.
      for (U32 t = 0; t < 60000 && player.isPlaying(); t += 20)
      {
         Platform::sleep(20);
         player.getTime();
         if (t % 120 == 0)
            alxUpdate();
      }
      EXPECT_FALSE(player.isPlaying());
      player.getTime();
   }
   waitForRecording(200);
   // Every buffer the source plays was posted first: the timer misses only buffer 0, which the source
   // plays before its first buffer is queued and after its last has played, and -1, a failed query.
   for (const CapturedOutput::Line& line : output.lines())
      if (line.text.find("no last occurrence") != std::string::npos)
         EXPECT_TRUE(line.text == "MagicalQuillon::advancetime - no last occurrence for buffer 0 found!" ||
                     line.text == "MagicalQuillon::advancetime - no last occurrence for buffer -1 found!")
            << line.text;
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts(0.05f);
   ASSERT_FALSE(bursts.empty());
   EXPECT_NEAR(bursts.back().end - bursts.front().start, 10.0f, 0.08f) << "the whole track, and nothing after it";
   EXPECT_NEAR(soxStat(mScratch.path("out.wav"), "Rough   frequency", bursts.back().end - 0.3f, 0.25f), 880.0, 20.0);
   // The sound's last 40 ms: its own last piece, not one of 440 Hz played again.
   EXPECT_NEAR(soxStat(mScratch.path("out.wav"), "Rough   frequency", bursts.back().end - 0.045f, 0.04f), 880.0, 60.0);
}
