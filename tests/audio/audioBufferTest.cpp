// Audio buffers: the WAV reader's cases (damaged and unusual files among them), Vorbis decoding with
// its down-mix, and the ".wav" to ".ogg" fallback.
#include "audioTestSupport.h"
#include "core/memStream.h"
#include "support/capturedOutput.h"

using namespace AudioTests;

namespace
{
   // Runs audio buffers at two levels. The reader cases and the six-channel test call parseWAV and
   // decodeOgg directly and look at the decoded samples; the others write or generate files, find
   // them by name and ask the buffer for its OpenAL buffer, which needs a running driver. WAV
   // input starts as a makeWav file, which is then patched at fixed header offsets or cut into
   // chunks and put together again by chunk and riff. The offsets hold only while makeWav writes a
   // 44-byte header: 12 bytes of RIFF header, a 24-byte "fmt " chunk, then "data".
   class AudioBufferTest : public AudioTest
   {
   };

   // Overwrites four bytes in place and never grows the string, so at + 4 must not pass its end.
   // The bytes go in host order, which matches WAV's little-endian fields on a little-endian
   // machine.
   void putU32(std::string& file, size_t at, U32 value)
   {
      std::memcpy(&file[at], &value, 4);
   }

   // Taking the file by value gives the stream a writable pointer to a private copy, which lives
   // until parsing is over.
   bool parse(std::string file, AudioSamples& samples)
   {
      MemStream stream(U32(file.size()), file.data(), true, false);
      return AudioBuffer::parseWAV(&stream, samples);
   }

   /// A chunk: id, size, bytes, and the pad byte of an odd size.
   std::string chunk(const char* id, const std::string& body)
   {
      // Copies exactly four characters, so an id must have at least that many.
      std::string out(id, 4);
      const U32 size = U32(body.size());
      out.append(reinterpret_cast<const char*>(&size), 4);
      out += body;
      // RIFF keeps chunks at even offsets, and the pad byte is not counted in the size: "abc"
      // gives size 3 but takes 8 + 3 + 1 = 12 bytes.
      if (size & 1)
         out += '\0';
      return out;
   }

   std::string riff(const std::string& chunks)
   {
      std::string out = "RIFF";
      // The 4 is for "WAVE", which the RIFF size covers; the eight bytes of "RIFF" and the size
      // itself are left out.
      const U32 size = U32(chunks.size() + 4);
      out.append(reinterpret_cast<const char*>(&size), 4);
      return out + "WAVE" + chunks;
   }
}

TEST_F(AudioBufferTest, WavReaderCases)
{
   const std::string tone = makeWav(11025, 2, 8, 0.1f, 440);
   // 24 bytes are 8 of id and size and 16 of format fields.
   const std::string fmt = tone.substr(12, 24); // the "fmt " chunk of the tone
   const std::string data = tone.substr(36);    // its "data" chunk
   // The format and frequency are compared only when the file loads, so refused cases leave them
   // 0.
   struct Case
   {
      const char* what;
      std::string file;
      bool loads;
      S32 format;
      S32 frequency;
   };
   std::string bits24 = makeWav(22050, 1, 16, 0.1f, 440);
   // Offset 34 is the low byte of the bits per sample. The high byte is already 0, so one byte is
   // enough.
   bits24[34] = 24;
   std::string sixChannels = makeWav(22050, 1, 16, 0.1f, 440);
   sixChannels[22] = 6;
   std::string hugeData = makeWav(22050, 1, 16, 0.1f, 440);
   // Near the top of 32 bits, so that an end computed in 32 bits would wrap: 44 + 0xFFFFFFF0 gives
   // 28, which looks as if it were inside the file.
   putU32(hugeData, 40, 0xFFFFFFF0u);
   std::string hugeRiff = makeWav(22050, 1, 16, 0.1f, 440);
   putU32(hugeRiff, 4, 0xFFFFFFFFu);
   std::string zeroRiff = makeWav(22050, 1, 16, 0.1f, 440);
   putU32(zeroRiff, 4, 0);
   std::string noChannels = makeWav(22050, 1, 16, 0.1f, 440);
   noChannels[22] = 0;
   std::string zeroRate = makeWav(22050, 1, 16, 0.1f, 440);
   putU32(zeroRate, 24, 0);
   const Case cases[] = {
      { "stereo 8-bit at its own rate", tone, true, AL_FORMAT_STEREO8, 11025 },
      { "mono 16-bit", makeWav(22050, 1, 16, 0.1f, 440), true, AL_FORMAT_MONO16, 22050 },
      { "data before fmt", riff(data + fmt), false, 0, 0 },
      { "odd chunk with its pad byte before fmt and data", riff(chunk("junk", "abc") + fmt + data), true,
        AL_FORMAT_STEREO8, 11025 },
      { "smpl chunk skipped", riff(fmt + chunk("smpl", std::string(60, 'x')) + data), true, AL_FORMAT_STEREO8, 11025 },
      { "24-bit refused", bits24, false, 0, 0 },
      { "six channels refused", sixChannels, false, 0, 0 },
      { "data size past the end", hugeData, false, 0, 0 },
      { "RIFF size past the end still reads what is there", hugeRiff, true, AL_FORMAT_MONO16, 22050 },
      { "RIFF size too small for its chunks reads to the end", zeroRiff, true, AL_FORMAT_MONO16, 22050 },
      { "no channels is taken for stereo", noChannels, true, AL_FORMAT_STEREO16, 22050 },
      { "a rate of 0 is taken as read (OpenAL refuses it)", zeroRate, true, AL_FORMAT_MONO16, 0 },
      { "no data chunk", riff(fmt), false, 0, 0 },
      { "truncated header", std::string("RIFF\x10\0\0\0WA", 10), false, 0, 0 },
      { "empty", std::string(), false, 0, 0 },
   };
   for (const Case& c : cases)
   {
      // Fresh for each case, so that no samples of an earlier file can satisfy the checks.
      AudioSamples samples;
      EXPECT_EQ(parse(c.file, samples), c.loads) << c.what;
      if (c.loads)
      {
         EXPECT_EQ(samples.format, c.format) << c.what;
         EXPECT_EQ(samples.frequency, c.frequency) << c.what;
         EXPECT_FALSE(samples.data.empty()) << c.what;
      }
   }
}

// Every failure returns 0 and prints nothing; the source that asked for the buffer fails.
TEST_F(AudioBufferTest, UnplayableSoundsFailSilently)
{
   const std::string tone = makeWav(22050, 1, 16, 0.1f, 440);
   // Returns a patched copy and leaves the tone as it was. The byte count matters: four bytes
   // written at 22 for the channel count would also clear half of the sample rate at 24.
   auto changed = [&](size_t at, U32 value, U32 bytes)
   {
      std::string file = tone;
      std::memcpy(&file[at], &value, bytes);
      return file;
   };
   const struct
   {
      const char* name;
      std::string file;
   } files[] = {
      { "bits24.wav", changed(34, 24, 2) },
      { "six.wav", changed(22, 6, 2) },
      { "zeroRate.wav", changed(24, 0, 4) },
      { "adpcm.wav", changed(20, 2, 2) },
      { "dataFirst.wav", riff(tone.substr(36) + tone.substr(12, 24)) },
      { "noData.wav", riff(tone.substr(12, 24)) },
      { "longData.wav", changed(40, 0xFFFFFFF0u, 4) },
      { "notVorbis.ogg", "OggS but not really" },
   };
   for (const auto& f : files)
      writeFile(f.name, f.file);
   // Without a driver getALBuffer returns 0 for a good file too, and the checks below would prove
   // nothing.
   ASSERT_TRUE(startNullDriver());
   for (const auto& f : files)
   {
      CapturedOutput output;
      Resource<AudioBuffer> buffer = AudioBuffer::find(f.name);
      // The resource is found even though it cannot play; the failure shows only when the OpenAL
      // buffer is asked for.
      ASSERT_FALSE(buffer.isNull()) << f.name;
      EXPECT_EQ(buffer->getALBuffer(), 0u) << f.name;
      // The resource manager's own note of an extension it was given no reader for is not ours.
      for (const CapturedOutput::Line& line : output.lines())
         EXPECT_EQ(line.text.rfind("ResourceObject::construct", 0), 0u) << f.name << ": " << line.text;
   }
   // Streamed, the WAV files that cannot play are kept as streams that play nothing, as silently.
   const AudioSourceDescription streamed = description(1.0f, false, true);
   for (const char* name : { "bits24.wav", "six.wav", "zeroRate.wav" })
   {
      CapturedOutput output;
      const AudioHandle handle = alxCreateSource(&streamed, name);
      EXPECT_NE(handle, 0u) << name;
      alxPlay(handle);
      // One update between play and stop, so that output from servicing the stream is captured as
      // well.
      alxUpdate();
      alxStop(handle);
      for (const CapturedOutput::Line& line : output.lines())
         EXPECT_EQ(line.text.rfind("ResourceObject::construct", 0), 0u) << name << ": " << line.text;
   }
}

TEST_F(AudioBufferTest, SixChannelVorbisIsMixedDownToStereo)
{
   run("sox -n -r 22050 -c 6 '" + mScratch.path("six.ogg") + "' synth 0.5 sine 440 2>&1");
   Stream* stream = gResourceManager->openStream("six.ogg");
   ASSERT_NE(stream, nullptr);
   AudioSamples samples;
   ASSERT_TRUE(AudioBuffer::decodeOgg(stream, samples));
   gResourceManager->closeStream(stream);
   EXPECT_EQ(samples.format, AL_FORMAT_STEREO16);
   EXPECT_EQ(samples.frequency, 22050);
   // Half a second is 11025 frames of two 16-bit channels: 11025 * 4 = 44100 bytes.
   EXPECT_EQ(samples.data.size(), 22050u / 2 * 4);
   // The tone survives the mix: the samples are not silent.
   S32 peak = 0;
   const S16* values = reinterpret_cast<const S16*>(samples.data.address());
   // Two bytes a sample, both channels in one pass. Widening to S32 comes before abs because
   // 32768, the size of the lowest S16, does not fit an S16.
   for (U32 i = 0; i < samples.data.size() / 2; i++)
      peak = std::max(peak, std::abs(S32(values[i])));
   EXPECT_GT(peak, 5000);
}

TEST_F(AudioBufferTest, MissingWavFallsBackToOggAndPlays)
{
   run("sox -n -r 22050 -c 1 '" + mScratch.path("chime.ogg") + "' synth 0.25 sine 660 2>&1");
   ASSERT_TRUE(startNullDriver());
   Resource<AudioBuffer> buffer = AudioBuffer::find("chime.wav");
   ASSERT_FALSE(buffer.isNull());
   // The buffer takes the name of the file it really read, which shows that the fallback happened.
   EXPECT_STREQ(buffer->getFileName(), "chime.ogg");
   const U32 alBuffer = buffer->getALBuffer();
   ASSERT_NE(alBuffer, 0u);
   EXPECT_NEAR(alxGetWaveLen(S32(alBuffer)), 250, 2);
   const AudioSourceDescription desc = description();
   const AudioHandle handle = alxPlay(alxCreateSource(&desc, "chime.wav"));
   EXPECT_TRUE(alxIsPlaying(handle));
   // Neither "nothing.wav" nor "nothing.ogg" exists, so the fallback also ends without a resource.
   EXPECT_EQ(AudioBuffer::find("nothing.wav").getObject(), nullptr);
}

TEST_F(AudioBufferTest, BufferBeforeTheDriverKeepsNoOpenALBuffer)
{
   writeFile("tone.wav", makeWav(22050, 1, 16, 0.1f, 440));
   Resource<AudioBuffer> buffer = AudioBuffer::find("tone.wav");
   ASSERT_FALSE(buffer.isNull());
   EXPECT_EQ(buffer->getALBuffer(), 0u);
   ASSERT_TRUE(startNullDriver());
   // The same buffer object is asked again: the earlier 0 was not remembered, so sounds found
   // before the driver starts can still play.
   EXPECT_NE(buffer->getALBuffer(), 0u);
}
