// What OpenAL Soft's wave-file driver writes: a tone's frequency, level, onset and length, a muted
// channel, 3D distance, a loop, and streamed WAV and Vorbis files (each shorter than the ring of
// buffers). The driver writes ahead of the clock by a varying amount, so the checks find the sounds
// in the recording by their stretches of sound and silence, not by when they were started; and each
// step waits for its time in the recording, not on the wall clock, which a loaded machine's mixer
// falls behind.
#include "audioTestSupport.h"

using namespace AudioTests;

namespace
{
   class AudioOutputTest : public AudioTest
   {
   protected:
      AudioSourceDescription positioned(F32 referenceDistance, F32 maxDistance, bool looping)
      {
         AudioSourceDescription desc = description(1.0f, looping);
         desc.is3D = true;
         desc.referenceDistance = referenceDistance;
         desc.maxDistance = maxDistance;
         return desc;
      }

      static MatrixF at(F32 x, F32 y, F32 z)
      {
         MatrixF transform(true);
         transform.setColumn(3, Point3F(x, y, z));
         return transform;
      }

      /// Runs the update every 125 ms of the recording until the sound is over (ten seconds of it at
      /// most), then records 100 ms more.
      void waitUntilDone(AudioHandle handle)
      {
         for (U32 i = 0; i < 80 && alxIsPlaying(handle); i++)
         {
            waitForRecording(125);
            alxUpdate();
         }
         playFor(100);
      }
   };
}

TEST_F(AudioOutputTest, ToneProfile)
{
   writeFile("tone.wav", makeWav(22050, 1, 16, 0.5f, 440, 0.5f));
   ASSERT_TRUE(startWaveDriver());
   playFor(100, false);
   const AudioSourceDescription desc = description();
   const AudioHandle handle = alxPlay(alxCreateSource(&desc, "tone.wav"));
   ASSERT_NE(handle, 0u);
   waitUntilDone(handle);
   const Recording recording = finishRecording();
   ASSERT_EQ(recording.rate, 44100u);

   const std::vector<Recording::Burst> bursts = recording.bursts();
   ASSERT_EQ(bursts.size(), 1u);
   const Recording::Burst tone = bursts[0];
   EXPECT_NEAR(tone.end - tone.start, 0.5f, 0.02f);
   EXPECT_NEAR(soxStat(mScratch.path("out.wav"), "Rough   frequency", tone.start + 0.05f, 0.4f), 440.0, 10.0);
   // A 0.5 sine has an RMS of 0.354; panned to the middle each speaker has less of it.
   const F32 level = recording.rms(tone.start + 0.05f, tone.end - 0.05f);
   EXPECT_GT(level, 0.1f);
   EXPECT_NEAR(F32(soxStat(mScratch.path("out.wav"), "RMS     amplitude", tone.start + 0.05f, 0.4f)), level, 0.05f);
   // The onset is sharp: full level within the first 10 ms.
   EXPECT_NEAR(recording.rms(tone.start, tone.start + 0.01f), level, 0.25f * level);
}

TEST_F(AudioOutputTest, MutedChannelFallsSilent)
{
   writeFile("tone.wav", makeWav(22050, 1, 16, 0.2f, 440, 0.5f));
   ASSERT_TRUE(startWaveDriver());
   const AudioSourceDescription desc = description(1.0f, true);
   const AudioHandle handle = alxPlay(alxCreateSource(&desc, "tone.wav"));
   playFor(400);
   alxSetChannelVolumeValue(0, 0.0f);
   alxUpdateChannelGains(0);
   playFor(600);
   EXPECT_TRUE(alxIsValidHandle(handle));
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts();
   ASSERT_EQ(bursts.size(), 1u);
   EXPECT_GT(bursts[0].end - bursts[0].start, 0.25f);
   EXPECT_GT(recording.rms(bursts[0].start + 0.05f, bursts[0].start + 0.2f), 0.1f);
   const F32 length = F32(recording.samples.size()) / F32(recording.rate);
   EXPECT_LT(bursts[0].end, length - 0.3f);
}

TEST_F(AudioOutputTest, DistanceAttenuatesInverselyAndCutsOffAtTheMaximum)
{
   writeFile("tone.wav", makeWav(22050, 1, 16, 0.3f, 440, 0.5f));
   ASSERT_TRUE(startWaveDriver());
   alxListenerTransform(MatrixF(true));
   // In front of the listener (OpenAL looks down -z), so both speakers hear it alike.
   const AudioSourceDescription oneShot = positioned(1.0f, 20.0f, false);
   const MatrixF two = at(0, 0, -2);
   const MatrixF four = at(0, 0, -4);
   waitUntilDone(alxPlay(alxCreateSource(&oneShot, "tone.wav", &two)));
   waitUntilDone(alxPlay(alxCreateSource(&oneShot, "tone.wav", &four)));
   // A loop that moves past its maximum distance is cut off at the next update.
   const AudioSourceDescription loop = positioned(1.0f, 20.0f, true);
   const MatrixF five = at(0, 0, -5);
   const AudioHandle looping = alxPlay(alxCreateSource(&loop, "tone.wav", &five));
   playFor(400);
   alxSourceTransform(looping, at(0, 0, -25));
   playFor(600);
   EXPECT_TRUE(alxIsValidHandle(looping));
   const Recording recording = finishRecording();

   const std::vector<Recording::Burst> bursts = recording.bursts(0.002f);
   ASSERT_EQ(bursts.size(), 3u);
   const F32 atTwo = recording.rms(bursts[0].start + 0.05f, bursts[0].end - 0.05f);
   const F32 atFour = recording.rms(bursts[1].start + 0.05f, bursts[1].end - 0.05f);
   ASSERT_GT(atFour, 0.0f);
   EXPECT_NEAR(atTwo / atFour, 2.0f, 0.1f);
   const F32 length = F32(recording.samples.size()) / F32(recording.rate);
   EXPECT_LT(bursts[2].end, length - 0.3f);
}

TEST_F(AudioOutputTest, LoopRepeatsUntilStopped)
{
   writeFile("short.wav", makeWav(22050, 1, 16, 0.1f, 440, 0.5f));
   ASSERT_TRUE(startWaveDriver());
   const AudioSourceDescription desc = description(1.0f, true);
   const AudioHandle handle = alxPlay(alxCreateSource(&desc, "short.wav"));
   playFor(600);
   alxStop(handle);
   playFor(300);
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts();
   ASSERT_EQ(bursts.size(), 1u);
   EXPECT_GT(bursts[0].end - bursts[0].start, 0.45f);
   const F32 length = F32(recording.samples.size()) / F32(recording.rate);
   EXPECT_LT(bursts[0].end, length - 0.2f);
}

TEST_F(AudioOutputTest, ShortStreamsPlayWhole)
{
   writeFile("speech.wav", makeWav(22050, 1, 16, 0.4f, 440, 0.5f));
   run("sox -n -r 22050 -c 1 '" + mScratch.path("music.ogg") + "' synth 0.6 sine 330 vol 0.5 2>&1");
   ASSERT_TRUE(startWaveDriver());
   const AudioSourceDescription desc = description(1.0f, false, true);
   const AudioHandle wav = alxCreateSource(&desc, "speech.wav");
   ASSERT_NE(wav, 0u);
   EXPECT_TRUE(wav & AudioHandleBits::Streaming);
   waitUntilDone(alxPlay(wav));
   const AudioHandle ogg = alxCreateSource(&desc, "music.ogg");
   ASSERT_NE(ogg, 0u);
   EXPECT_NEAR(alxGetStreamDuration(ogg), 0.6f, 0.01f);
   alxPlay(ogg);
   const F32 position = alxGetStreamPosition(ogg);
   EXPECT_GE(position, 0.0f);
   EXPECT_LE(position, 0.61f);
   waitUntilDone(ogg);
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts();
   ASSERT_EQ(bursts.size(), 2u);
   EXPECT_NEAR(bursts[0].end - bursts[0].start, 0.4f, 0.02f);
   EXPECT_NEAR(bursts[1].end - bursts[1].start, 0.6f, 0.02f);
}

TEST_F(AudioOutputTest, ReverbTailOnlyWithEnvironmentalAudio)
{
   writeFile("click.wav", makeWav(22050, 1, 16, 0.1f, 440, 0.5f));
   AudioEnvironment* bathroom = new AudioEnvironment;
   bathroom->mRoom = 3;
   ASSERT_TRUE(bathroom->registerObject());
   ASSERT_TRUE(startWaveDriver());
   alxSetEnvironment(bathroom);
   EXPECT_EQ(alxGetEnvironment(), bathroom);
   const AudioSourceDescription desc = positioned(1.0f, 50.0f, false);
   const MatrixF front = at(0, 0, -1);
   waitUntilDone(alxPlay(alxCreateSource(&desc, "click.wav", &front)));
   playFor(300);
   alxEnableEnvironmental(true);
   waitUntilDone(alxPlay(alxCreateSource(&desc, "click.wav", &front)));
   playFor(1200);
   const Recording recording = finishRecording();
   bathroom->deleteObject();
   // The dry sound ends with its samples; the wet one rings on.
   const std::vector<Recording::Burst> bursts = recording.bursts(0.05f);
   ASSERT_GE(bursts.size(), 2u);
   EXPECT_NEAR(bursts[0].end - bursts[0].start, 0.1f, 0.01f);
   EXPECT_LT(recording.rms(bursts[0].end + 0.03f, bursts[0].end + 0.25f), 0.0005f);
   EXPECT_GT(recording.rms(bursts[1].end + 0.03f, bursts[1].end + 0.25f), 0.005f);
}

TEST_F(AudioOutputTest, LongStreamsRefillWithoutGaps)
{
   // 96 kHz stereo: 1.5 s fills the ring of 16 buffers of 32 KB, so the rest comes by refills.
   writeFile("long.wav", makeWav(96000, 2, 16, 1.8f, 440, 0.5f));
   run("sox -n -r 96000 -c 2 '" + mScratch.path("long.ogg") + "' synth 1.8 sine 330 vol 0.5 2>&1");
   ASSERT_TRUE(startWaveDriver());
   const AudioSourceDescription desc = description(1.0f, false, true);
   waitUntilDone(alxPlay(alxCreateSource(&desc, "long.wav")));
   const AudioHandle ogg = alxPlay(alxCreateSource(&desc, "long.ogg"));
   playFor(500);
   EXPECT_GT(alxGetStreamPosition(ogg), 0.0f);
   waitUntilDone(ogg);
   const Recording recording = finishRecording();
   const std::vector<Recording::Burst> bursts = recording.bursts();
   ASSERT_EQ(bursts.size(), 2u);
   EXPECT_NEAR(bursts[0].end - bursts[0].start, 1.8f, 0.03f);
   EXPECT_NEAR(bursts[1].end - bursts[1].start, 1.8f, 0.03f);
}
