// Sources and handles on OpenAL Soft's null driver: the gain curve, creation thresholds, stealing,
// parked loops and their restart after 500 ms, properties kept for restarts.
#include <algorithm>

#include "audio/audioStreamSource.h"
#include "audioTestSupport.h"

using namespace AudioTests;

namespace
{
   // The time in milliseconds that the engine sees through fakeClock. It moves when a test adds to
   // it, so the 500 ms wait of a stolen loop is checked exactly and without sleeping.
   U32 gNow = 100000;
   U32 fakeClock()
   {
      return gNow;
   }

   // Starts the null driver and the fake clock for each test. The tests make sounds with create,
   // push them out of their slots or park them by volume, and read the outcome through handles and
   // the Audio counters.
   class AudioSourceTest : public AudioTest
   {
   protected:
      void SetUp() override
      {
         AudioTest::SetUp();
         ASSERT_TRUE(startNullDriver());
         writeFile("tone.wav", makeWav(22050, 1, 16, 1.0f, 440));
         // The variable outlives a test, so time added by an earlier one is taken back here.
         gNow = 100000;
         // Must follow AudioTest::SetUp, which resets the clock to null; the base TearDown removes
         // it again.
         Audio::setClock(fakeClock);
      }

      // Creates the sound without playing it and returns 0 when the engine refuses it. The
      // description's type field carries the channel number.
      AudioHandle create(F32 volume, bool looping = false, S32 channel = 0)
      {
         AudioSourceDescription desc = description(volume, looping);
         desc.type = channel;
         return alxCreateSource(&desc, "tone.wav");
      }

      // Sorted in ascending order, so a test can compare scores without knowing which sound landed
      // in which slot.
      std::vector<F32> slotScores()
      {
         std::vector<F32> scores;
         for (U32 i = 0; i < Audio::getSourceCount(); i++)
            scores.push_back(Audio::getSlotScore(i));
         std::sort(scores.begin(), scores.end());
         return scores;
      }
   };
}

// Needs no fixture, since the conversions run without a driver. Volumes outside 0 to 1 are
// clamped. Multiples of 1/128 are exact in F32, so the way back can be compared with EXPECT_EQ.
TEST(AudioGainCurve, MapsLinearVolumesBothWays)
{
   EXPECT_EQ(alxLinearToGain(0.0f), 0.0f);
   EXPECT_EQ(alxLinearToGain(-1.0f), 0.0f);
   EXPECT_EQ(alxLinearToGain(1.0f), 1.0f);
   EXPECT_EQ(alxLinearToGain(2.0f), 1.0f);
   EXPECT_FLOAT_EQ(alxLinearToGain(0.5f), 0.123f);
   // 0.999 is 127.87 steps of 1/128, just short of the last one, and must still give less than
   // full gain.
   EXPECT_FLOAT_EQ(alxLinearToGain(0.999f), 0.99f);
   EXPECT_FLOAT_EQ(alxLinearToGain(1.0f / 128.0f), 0.001f);
   EXPECT_EQ(alxGainToLinear(0.123f), 0.5f);
   EXPECT_EQ(alxGainToLinear(1.5f), 1.0f);
   EXPECT_EQ(alxGainToLinear(0.0f), 0.0f);
   // Each curve entry maps back to its own index.
   for (U32 i : { 1u, 10u, 40u, 63u, 65u, 100u, 127u })
      EXPECT_EQ(alxGainToLinear(alxLinearToGain(F32(i) / 128.0f)), F32(i) / 128.0f) << i;
}

TEST_F(AudioSourceTest, OneShotsAtOrBelowTheThresholdAreNotCreated)
{
   // The threshold itself is refused: 0.05 gives no handle, while 0.051 does.
   EXPECT_EQ(create(0.05f), 0u);
   const AudioHandle handle = create(0.051f);
   EXPECT_NE(handle, 0u);
   EXPECT_TRUE(alxIsValidHandle(handle));
   EXPECT_FALSE(alxIsPlaying(handle));
   EXPECT_EQ(alxPlay(handle), handle);
   EXPECT_TRUE(alxIsPlaying(handle));
   // Full volume is far above the threshold, so these two refusals come from the channel numbers.
   EXPECT_EQ(create(1.0f, false, 32), 0u);
   EXPECT_EQ(create(1.0f, false, -1), 0u);
}

TEST_F(AudioSourceTest, MutedChannelRefusesOneShotsAndParksLoops)
{
   alxSetChannelVolumeValue(3, 0.0f);
   EXPECT_EQ(create(1.0f, false, 3), 0u);
   // A loop may become audible later, so it gets a valid handle even though its channel is silent;
   // the one-shot above was refused outright.
   const AudioHandle loop = create(1.0f, true, 3);
   ASSERT_NE(loop, 0u);
   EXPECT_TRUE(loop & AudioHandleBits::Looping);
   EXPECT_FALSE(loop & AudioHandleBits::Hidden);
   EXPECT_EQ(Audio::getInactiveLoopCount(), 1u);
   EXPECT_TRUE(alxIsValidHandle(loop));
   EXPECT_FALSE(alxIsPlaying(loop));
   // A parked loop holds no OpenAL source, and -1 says so.
   EXPECT_EQ(alxFindSource(loop), -1);
   // The handle is the same sound with the looping and not-started bits changed, not the streaming bit.
   EXPECT_TRUE(alxIsValidHandle(loop ^ AudioHandleBits::NotStarted));
   EXPECT_FALSE(alxIsValidHandle(loop ^ AudioHandleBits::Streaming));
}

TEST_F(AudioSourceTest, StealingTakesTheLowestScoreStrictlyBelow)
{
   // Slots 0 and 2 tie for the lowest score and slot 1 is slightly higher. The newcomer at 0.4
   // could beat all three, so the test shows which one is picked: the first of the lowest, slot 0.
   const F32 volumes[16] = { 0.3f, 0.35f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f,
                             0.9f, 0.9f,  0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f };
   AudioHandle handles[16];
   for (U32 i = 0; i < 16; i++)
      ASSERT_NE(handles[i] = create(volumes[i]), 0u);
   const AudioHandle louder = create(0.4f);
   ASSERT_NE(louder, 0u);
   EXPECT_FALSE(alxIsValidHandle(handles[0]));
   EXPECT_TRUE(alxIsValidHandle(handles[1]));
   EXPECT_TRUE(alxIsValidHandle(handles[2]));
   // The handles are compared under the Compare mask, so state bits outside it do not matter.
   EXPECT_EQ(Audio::getSlotHandle(0) & AudioHandleBits::Compare, louder & AudioHandleBits::Compare);
   // Equal to the lowest score: nothing is stolen.
   EXPECT_EQ(create(0.3f), 0u);
   EXPECT_TRUE(alxIsValidHandle(handles[2]));
}

TEST_F(AudioSourceTest, TwentyOneShotsKeepTheSixteenLoudest)
{
   std::vector<F32> volumes;
   // 7 and 20 share no factor, so (i * 7) % 20 takes each value from 0 to 19 once, in mixed order:
   // 0, 7, 14, 1 and so on. The volumes run from 0.1 to 0.86, all above the creation threshold.
   for (U32 i = 0; i < 20; i++)
      volumes.push_back(0.1f + 0.04f * F32((i * 7) % 20));
   for (F32 volume : volumes)
      alxPlay(create(volume));
   std::sort(volumes.begin(), volumes.end());
   // Drops the four quietest, 0.1, 0.14, 0.18 and 0.22, so 0.26 is the lowest score expected to
   // remain.
   const std::vector<F32> loudest(volumes.begin() + 4, volumes.end());
   const std::vector<F32> scores = slotScores();
   ASSERT_EQ(scores.size(), 16u);
   for (U32 i = 0; i < 16; i++)
      EXPECT_FLOAT_EQ(scores[i], loudest[i]);
}

TEST_F(AudioSourceTest, StolenLoopRestartsAfterHalfASecond)
{
   const AudioHandle loop = create(0.5f, true);
   ASSERT_NE(loop, 0u);
   alxPlay(loop);
   EXPECT_TRUE(alxIsPlaying(loop));
   std::vector<AudioHandle> shots;
   // The loop already holds one of the 16 slots. Fifteen shots fill the rest, and the sixteenth
   // steals from the loop, whose 0.5 is the lowest score.
   for (U32 i = 0; i < 16; i++)
      shots.push_back(alxPlay(create(0.9f)));
   EXPECT_FALSE(alxIsPlaying(loop));
   EXPECT_TRUE(alxIsValidHandle(loop));
   EXPECT_EQ(Audio::getCulledLoopCount(), 1u);

   // Frees a slot, since the loop at 0.5 could not steal one from shots at 0.9.
   alxStop(shots[3]);
   // A slot is free now, but 400 ms is still short of the wait, so the loop must stay culled.
   gNow += 400;
   alxUpdate();
   EXPECT_EQ(Audio::getCulledLoopCount(), 1u);
   EXPECT_FALSE(alxIsPlaying(loop));
   // Brings the total to exactly 500 ms, which already counts as long enough.
   gNow += 100;
   alxUpdate();
   EXPECT_EQ(Audio::getCulledLoopCount(), 0u);
   EXPECT_TRUE(alxIsPlaying(loop));
}

TEST_F(AudioSourceTest, ParkedLoopAtScoreOneTenthStaysParked)
{
   // Muting the channel makes create park the loop although every slot is free.
   alxSetChannelVolumeValue(0, 0.0f);
   const AudioHandle loop = create(0.1f, true);
   ASSERT_NE(loop, 0u);
   alxSetChannelVolumeValue(0, 1.0f);
   alxPlay(loop);
   // Well past the 500 ms wait and with free slots, so the score of 0.1 is what keeps the loop
   // parked.
   gNow += 1000;
   alxUpdate();
   EXPECT_FALSE(alxIsPlaying(loop));
   EXPECT_EQ(Audio::getCulledLoopCount(), 1u);
}

TEST_F(AudioSourceTest, LinearGainAboveOneIsKeptButClampedForOpenAL)
{
   const AudioHandle handle = alxPlay(create(1.0f));
   alxSourcef(handle, AL_GAIN_LINEAR, 2.0f);
   F32 linear = 0;
   alxGetSourcef(handle, AL_GAIN_LINEAR, &linear);
   EXPECT_EQ(linear, 2.0f);
   F32 gain = 0;
   // Asks OpenAL directly, because alxGetSourcef reports the engine's own linear value, which
   // stays at 2.0.
   AL::alGetSourcef(ALuint(alxFindSource(handle)), AL_GAIN, &gain);
   EXPECT_EQ(gain, 1.0f);
   // A channel change reaches the playing sound at once.
   alxSetChannelVolumeValue(0, 0.0f);
   alxUpdateChannelGains(0);
   AL::alGetSourcef(ALuint(alxFindSource(handle)), AL_GAIN, &gain);
   EXPECT_EQ(gain, 0.0f);
   // Muting silences a one-shot that already plays but does not remove it; a new one on this
   // channel would be refused.
   EXPECT_TRUE(alxIsValidHandle(handle));
}

TEST_F(AudioSourceTest, ParkedLoopKeepsItsSettingsAndStoppedRecordsAreReused)
{
   // The channel stays muted throughout, so the loop never gets an OpenAL source, and the settings
   // below must be stored in and read from its own record.
   alxSetChannelVolumeValue(0, 0.0f);
   const AudioHandle loop = create(0.8f, true);
   MatrixF transform(true);
   // Column 3 of the matrix holds the position.
   transform.setColumn(3, Point3F(1, 2, 3));
   alxSourceTransform(loop, transform);
   alxSourcef(loop, AL_PITCH, 1.5f);
   F32 x = 0, y = 0, z = 0, pitch = 0;
   alxGetSource3f(loop, AL_POSITION, &x, &y, &z);
   alxGetSourcef(loop, AL_PITCH, &pitch);
   EXPECT_EQ(Point3F(x, y, z), Point3F(1, 2, 3));
   EXPECT_EQ(pitch, 1.5f);
   S32 looping = 0;
   alxGetSourcei(loop, AL_LOOPING, &looping);
   EXPECT_EQ(looping, 1);

   // Stopping moves the loop's record from the list to the pool. The next create takes it from
   // there, so the pool drops from 1 to 0 while the list returns to 1.
   alxStopAll();
   EXPECT_EQ(Audio::getLoopListSize(), 0u);
   EXPECT_EQ(Audio::getLoopPoolSize(), 1u);
   EXPECT_FALSE(alxIsValidHandle(loop));
   create(0.8f, true);
   EXPECT_EQ(Audio::getLoopPoolSize(), 0u);
   EXPECT_EQ(Audio::getLoopListSize(), 1u);
}

TEST_F(AudioSourceTest, WaveLengthAndStreamQuestionsOfABufferSound)
{
   const AudioHandle handle = create(1.0f);
   Resource<AudioBuffer> buffer = AudioBuffer::find("tone.wav");
   ASSERT_FALSE(buffer.isNull());
   // This overload takes an OpenAL buffer name, not a sound handle, and answers in milliseconds.
   EXPECT_EQ(alxGetWaveLen(S32(buffer->getALBuffer())), 1000);
   EXPECT_EQ(alxGetWaveLen(-1), 0);
   // A buffer sound has no stream, which both stream questions answer with -1.
   EXPECT_EQ(alxGetStreamPosition(handle), -1.0f);
   EXPECT_EQ(alxGetStreamDuration(handle), -1.0f);
}

TEST_F(AudioSourceTest, HandleNumbersWrapToOneNeverZero)
{
   // One below the highest 28-bit number, so the first sound gets 0x0FFFFFFF and the second has to
   // wrap. It gets 1, since 0 means that no sound was created. The mask in the checks removes the
   // flag bits above the number.
   Audio::setLastHandleNumber(0x0FFFFFFE);
   EXPECT_EQ(create(1.0f) & 0x0FFFFFFF, 0x0FFFFFFFu);
   EXPECT_EQ(create(1.0f) & 0x0FFFFFFF, 1u);
   EXPECT_EQ(create(1.0f) & 0x0FFFFFFF, 2u);
}

TEST(AudioStreamFactory, ChoosesTheStreamByName)
{
   struct Case
   {
      const char* name;
      const char* kind; ///< "mixed", "wav", "vorbis" or null
   };
   // The mixed stream is chosen by its whole name, the others by extension, and case is ignored
   // throughout. "ogg" without a dot is no extension, while a bare ".ogg" is.
   const Case cases[] = {
      { "oggMixedStream", "mixed" }, { "OGGMIXEDSTREAM", "mixed" }, { "music.OGG", "vorbis" },
      { "speech.Wav", "wav" },       { "tune.mp3", nullptr },       { "ogg", nullptr },
      { ".ogg", "vorbis" },
   };
   for (const Case& c : cases)
   {
      AudioStreamSource* stream = createAudioStreamSource(c.name);
      const char* kind = !stream                                       ? nullptr
                         : dynamic_cast<OggMixedStreamSource*>(stream) ? "mixed"
                         : dynamic_cast<WavStreamSource*>(stream)      ? "wav"
                         : dynamic_cast<VorbisStreamSource*>(stream)   ? "vorbis"
                                                                       : "other";
      if (c.kind)
         EXPECT_STREQ(kind, c.kind) << c.name;
      else
         EXPECT_EQ(kind, nullptr) << c.name;
      // The factory hands ownership to the caller; deleting null for the unknown names does
      // nothing.
      delete stream;
   }
}

TEST_F(AudioSourceTest, MixedStreamTakesAndQueuesBuffers)
{
   const AudioSourceDescription desc = description(1.0f, false, true);
   const AudioHandle handle = alxCreateSource(&desc, "oggMixedStream");
   ASSERT_NE(handle, 0u);
   OggMixedStreamSource* stream = dynamic_cast<OggMixedStreamSource*>(alxFindStreamSource(handle));
   ASSERT_NE(stream, nullptr);
   EXPECT_EQ(alxGetStreamDuration(handle), 1.0f);
   const U32 buffer = stream->takeFreeBuffer();
   ASSERT_NE(buffer, 0u);
   const std::vector<S16> silence(2048, 0);
   // The size is in bytes: 2048 samples of 2 bytes are 4096, about 93 ms at 22050 Hz.
   AL::alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * 2), 22050);
   EXPECT_TRUE(stream->queueBuffer(buffer));
   // A queued buffer belongs to the stream until it has been played, so it must not be handed out
   // again.
   EXPECT_NE(stream->takeFreeBuffer(), buffer);
   EXPECT_EQ(alxPlay(handle), handle);
   EXPECT_TRUE(alxIsPlaying(handle));
   alxStop(handle);
   // Stopping detaches the stream from the handle, so the stream pointer is not used after this
   // point.
   EXPECT_EQ(alxFindStreamSource(handle), nullptr);
}
