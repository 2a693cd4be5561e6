// The audio tests' rig: a scratch folder with its own resource manager, OpenAL Soft on its null or
// wave-file driver or on a device the test steps, sounds written by the tests themselves or by sox,
// and what the wave driver wrote or the stepped device mixed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioDataBlocks.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/resManager.h"
#include "platform/platformTimer.h"
#include "platform/platformVideo.h"
#include "support/scratchDirectory.h"

namespace AudioTests
{
   /// A RIFF WAVE file of a sine (or silence when frequency is 0) in 8 or 16 bits.
   inline std::string makeWav(U32 rate, U32 channels, U32 bits, F32 seconds, F32 frequency, F32 amplitude = 0.5f)
   {
      const U32 frames = U32(rate * seconds);
      const U32 dataSize = frames * channels * bits / 8;
      std::string file;
      auto u32 = [&](U32 v) { file.append(reinterpret_cast<const char*>(&v), 4); };
      auto u16 = [&](U16 v) { file.append(reinterpret_cast<const char*>(&v), 2); };
      file += "RIFF";
      u32(36 + dataSize);
      file += "WAVEfmt ";
      u32(16);
      u16(1);
      u16(U16(channels));
      u32(rate);
      u32(rate * channels * bits / 8);
      u16(U16(channels * bits / 8));
      u16(U16(bits));
      file += "data";
      u32(dataSize);
      for (U32 f = 0; f < frames; f++)
      {
         const F32 value = amplitude * std::sin(2.0f * F32(M_PI) * frequency * F32(f) / F32(rate));
         for (U32 c = 0; c < channels; c++)
         {
            if (bits == 8)
               file += char(U8(128 + S32(value * 127.0f)));
            else
               u16(U16(S16(value * 32767.0f)));
         }
      }
      return file;
   }

   /// Runs a command; its standard output.
   inline std::string run(const std::string& command)
   {
      std::string out;
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return out;
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
         out.append(buffer, got);
      pclose(pipe);
      return out;
   }

   /// What sox's "stat" says of a file: one named figure ("RMS amplitude", "Rough frequency").
   inline F64 soxStat(const std::string& file, const char* figure, F32 from = 0.0f, F32 length = 0.0f)
   {
      const std::string trim = length > 0.0f ? " trim " + std::to_string(from) + " " + std::to_string(length) : "";
      const std::string text = run("sox '" + file + "' -n" + trim + " remix - stat 2>&1");
      const size_t at = text.find(figure);
      if (at == std::string::npos)
         return -1.0;
      const size_t colon = text.find(':', at);
      return std::atof(text.c_str() + colon + 1);
   }

   /// The samples of a 16-bit stereo WAV file the wave driver wrote, both channels summed to mono.
   struct Recording
   {
      U32 rate = 0;
      std::vector<F32> samples;

      bool load(const std::string& path)
      {
         const std::string data = ScratchDirectory::readFile(path);
         if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0)
            return false;
         U16 channels = 0, bits = 0;
         std::memcpy(&channels, data.data() + 22, 2);
         std::memcpy(&rate, data.data() + 24, 4);
         std::memcpy(&bits, data.data() + 34, 2);
         // The samples follow the "data" chunk header.
         const size_t at = data.find("data", 36);
         if (at == std::string::npos || bits != 16 || channels == 0)
            return false;
         const size_t start = at + 8;
         const size_t frames = (data.size() - start) / (2 * channels);
         samples.resize(frames);
         for (size_t f = 0; f < frames; f++)
         {
            F32 sum = 0;
            for (U32 c = 0; c < channels; c++)
            {
               S16 v;
               std::memcpy(&v, data.data() + start + (f * channels + c) * 2, 2);
               sum += F32(v) / 32768.0f;
            }
            samples[f] = sum / F32(channels);
         }
         return true;
      }

      /// Index of the first sample louder than the threshold, or -1.
      S64 onset(F32 threshold = 0.01f, size_t from = 0) const
      {
         for (size_t i = from; i < samples.size(); i++)
            if (std::fabs(samples[i]) > threshold)
               return S64(i);
         return -1;
      }

      /// Root mean square over a stretch of seconds.
      F32 rms(F32 fromSeconds, F32 toSeconds) const
      {
         const size_t a = std::min(samples.size(), size_t(fromSeconds * rate));
         const size_t b = std::min(samples.size(), size_t(toSeconds * rate));
         if (b <= a)
            return 0.0f;
         F64 sum = 0;
         for (size_t i = a; i < b; i++)
            sum += F64(samples[i]) * samples[i];
         return F32(std::sqrt(sum / F64(b - a)));
      }

      struct Burst
      {
         F32 start, end; ///< seconds
      };
      /// The stretches of sound: runs louder than the threshold, joined across quiet of less than 30 ms.
      std::vector<Burst> bursts(F32 threshold = 0.01f) const
      {
         std::vector<Burst> out;
         const size_t join = rate * 3 / 100;
         size_t lastLoud = 0;
         bool open = false;
         for (size_t i = 0; i < samples.size(); i++)
         {
            if (std::fabs(samples[i]) <= threshold)
               continue;
            if (open && i - lastLoud < join)
               out.back().end = F32(i) / F32(rate);
            else
            {
               out.push_back({ F32(i) / F32(rate), F32(i) / F32(rate) });
               open = true;
            }
            lastLoud = i;
         }
         return out;
      }

      /// Where a steady sound that starts at `from` (seconds) and plays at least 0.4 s stops, though
      /// what it left ringing goes on: the end of the first 20 ms stretch after its first 0.1 s below
      /// half its level over [from + 0.1, from + 0.4] (the stop lies within that stretch); -1 when
      /// the level never falls so.
      F32 stopOf(F32 from) const
      {
         const F32 half = 0.5f * rms(from + 0.1f, from + 0.4f);
         const F32 length = F32(samples.size()) / F32(rate);
         for (F32 t = from + 0.1f; t + 0.02f <= length; t += 0.005f)
            if (rms(t, t + 0.02f) < half)
               return t + 0.02f;
         return -1.0f;
      }

      /// Seconds of sound louder than the threshold, from the first to the last such sample.
      F32 soundingSeconds(F32 threshold = 0.01f) const
      {
         const S64 first = onset(threshold);
         if (first < 0)
            return 0.0f;
         S64 last = first;
         for (size_t i = size_t(first); i < samples.size(); i++)
            if (std::fabs(samples[i]) > threshold)
               last = S64(i);
         return F32(last - first) / F32(rate);
      }
   };

   /// Each test in a scratch folder with a resource manager on it; the object system and the
   /// script engine are started once per program.
   class AudioTest : public ::testing::Test
   {
   protected:
      ScratchDirectory mScratch;
      /// What startSteppedDriver's device has mixed so far.
      Recording mRendered;

      static void SetUpTestSuite()
      {
         static bool started = false;
         if (started)
            return;
         started = true;
         StringTable::create();
         Con::init();
         Con::installHooks();
         Sim::installObjectSystem();
         CodeBlock::installScriptEngine();
      }

      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelAudio"));
         Sim::init();
         ResourceManager::create();
         Audio::registerExtensions();
         Audio::setClock(nullptr);
         OpenAL::setLibraryName(nullptr);
      }

      void TearDown() override
      {
         OpenALShutdownDriver();
         Audio::setClock(nullptr);
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      /// OpenAL Soft on its null driver.
      bool startNullDriver()
      {
         setenv("ALSOFT_DRIVERS", "null", 1);
         return alxInit();
      }

      /// OpenAL Soft writing 16-bit stereo at 44100 Hz into the scratch folder's "out.wav".
      bool startWaveDriver()
      {
         const std::string conf = mScratch.path("alsoft.conf");
         ScratchDirectory::writeFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                           "frequency = 44100\nhrtf = false\n[wave]\nfile = " +
                                              mScratch.path("out.wav") + "\n");
         setenv("ALSOFT_CONF", conf.c_str(), 1);
         setenv("ALSOFT_DRIVERS", "wave", 1);
         return alxInit();
      }

      /// OpenAL Soft on a loopback device (tests/audio/steppedOpenAL.cc) that mixes only as renderFor
      /// asks, 16-bit stereo at 44100 Hz: what a test does lands exactly as far into the mix as its
      /// steps put it, however slowly a loaded machine runs them.
      bool startSteppedDriver()
      {
         // Its own settings, not a configuration an earlier test named.
         const std::string conf = mScratch.path("alsoft.conf");
         ScratchDirectory::writeFile(conf, "[general]\nhrtf = false\n");
         setenv("ALSOFT_CONF", conf.c_str(), 1);
         OpenAL::setLibraryName(KAVREL_STEPPED_OPENAL);
         mRendered = Recording();
         mRendered.rate = SteppedRate;
         return alxInit();
      }

      static constexpr U32 SteppedRate = 44100;

      /// Mixes the next `milliseconds` on startSteppedDriver's device into mRendered (both channels
      /// summed to mono, as Recording::load reads a file); false when the driver is not running.
      bool renderFor(U32 milliseconds)
      {
         if (!alxIsDriverStarted())
            return false;
         // The engine holds the library while its driver runs; this handle only finds the entry.
         void* library = Platform::openLibrary(KAVREL_STEPPED_OPENAL);
         auto render =
            library ? reinterpret_cast<bool (*)(short*, int)>(Platform::getLibrarySymbol(library, "steppedRender"))
                    : nullptr;
         const U32 frames = SteppedRate * milliseconds / 1000;
         std::vector<short> mix(size_t(frames) * 2);
         const bool rendered = render && render(mix.data(), int(frames));
         if (library)
            Platform::closeLibrary(library);
         if (!rendered)
            return false;
         for (U32 f = 0; f < frames; f++)
            mRendered.samples.push_back((F32(mix[f * 2]) / 32768.0f + F32(mix[f * 2 + 1]) / 32768.0f) / 2.0f);
         return true;
      }

      /// The bytes of sound a second in startWaveDriver's format.
      static constexpr std::uintmax_t BytesPerSecond = 44100 * 2 * 2;

      /// How many bytes the wave driver has written so far (0 before it starts).
      std::uintmax_t recordedBytes() const
      {
         std::error_code error;
         const std::uintmax_t size = std::filesystem::file_size(mScratch.path("out.wav"), error);
         return error ? std::uintmax_t(0) : size;
      }

      /// How much sound the wave driver has written so far, in milliseconds: the mixer's own clock.
      U32 recordedMilliseconds() const { return U32(recordedBytes() * 1000 / BytesPerSecond); }

      /// Waits until the wave driver has written `milliseconds` more of sound, and at least that long:
      /// each step of a test then lasts as long in the recording as asked, even when a loaded machine
      /// holds the mixer back and it catches up later. The file lags the mix by the driver's write
      /// buffer, a few tens of milliseconds.
      void waitForRecording(U32 milliseconds)
      {
         const std::uintmax_t target = recordedBytes() + BytesPerSecond * milliseconds / 1000;
         // A stalled driver fails the test's checks instead of hanging it.
         for (U32 waited = 0; waited < milliseconds || (recordedBytes() < target && waited < 60000); waited += 5)
            Platform::sleep(5);
      }

      /// Stops the driver (which closes the file) and reads the recording back.
      Recording finishRecording()
      {
         OpenALShutdownDriver();
         Recording recording;
         EXPECT_TRUE(recording.load(mScratch.path("out.wav")));
         return recording;
      }

      void writeFile(const std::string& name, const std::string& content)
      {
         ScratchDirectory::writeFile(mScratch.path(name), content);
      }

      /// Lets the wave driver record `milliseconds` more, with the audio update every 125 ms of the
      /// recording as the client runs it: what a test does next lands that far into the recording,
      /// however late a loaded machine's mixer runs.
      void playFor(U32 milliseconds, bool update = true)
      {
         for (U32 t = 0; t < milliseconds; t += 125)
         {
            if (update)
               alxUpdate();
            waitForRecording(std::min<U32>(125, milliseconds - t));
         }
      }

      static AudioSourceDescription description(F32 volume = 1.0f, bool looping = false, bool streaming = false)
      {
         AudioDescription defaults;
         AudioSourceDescription desc = defaults.mDescription;
         desc.volume = volume;
         desc.isLooping = looping;
         desc.isStreaming = streaming;
         return desc;
      }
   };
}
