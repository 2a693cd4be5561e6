// The demo's synthesised sounds, read back by the engine's wave reader: short mono clips at 22050
// Hz; the loops join their end to their start without a click, the one-shots die away before they
// stop; a soft step sounds darker than a hard one, rain brighter than thunder, the car's engine
// lower than the flyer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audioBuffer.h"
#include "audio/openAL.h"
#include "core/memStream.h"
#include "demoSounds.h"
#include "support/scratchDirectory.h"

namespace
{
   class DemoSoundsTest : public ::testing::Test
   {
   protected:
      static void SetUpTestSuite()
      {
         ASSERT_TRUE(scratch.create("kavrelDemoSounds"));
         ASSERT_TRUE(DemoSounds::writeAll(scratch.path().c_str()));
         ASSERT_TRUE(DemoSounds::writeWeather(scratch.path().c_str()));
      }
      static void TearDownTestSuite() { scratch.remove(); }

      /// The samples of a written sound, as the engine reads them (empty when it cannot).
      static std::vector<S16> samples(const char* name)
      {
         std::string bytes = ScratchDirectory::readFile(scratch.path(std::string(name) + ".wav"));
         MemStream stream(U32(bytes.size()), bytes.data(), true, false);
         AudioSamples read;
         if (bytes.empty() || !AudioBuffer::parseWAV(&stream, read))
            return {};
         EXPECT_EQ(read.format, AL_FORMAT_MONO16) << name;
         EXPECT_EQ(read.frequency, 22050) << name;
         std::vector<S16> out(read.data.size() / 2);
         std::memcpy(out.data(), read.data.address(), out.size() * 2);
         return out;
      }

      /// Where in frequency a sound's energy sits, in Hz: the energy of its slope against its own
      /// (for a pure tone exactly its frequency).
      static F64 brightness(const std::vector<S16>& s)
      {
         F64 energy = 0, slope = 0;
         for (size_t i = 1; i < s.size(); i++)
         {
            energy += F64(s[i]) * F64(s[i]);
            slope += (F64(s[i]) - F64(s[i - 1])) * (F64(s[i]) - F64(s[i - 1]));
         }
         return energy > 0 ? std::sqrt(slope / energy) * 22050.0 / (2.0 * M_PI) : 0.0;
      }

      static ScratchDirectory scratch;
   };
   ScratchDirectory DemoSoundsTest::scratch;

   const char* const Loops[] = { "wind",   "windmill", "engine",     "flyerEngine", "hoverEngine",
                                 "squeal", "jet",      "underwater", "rain" };
   const char* const OneShots[] = { "chime",  "footSoft",  "footHard", "landing",
                                    "splash", "explosion", "strike",   "thunder" };

   TEST_F(DemoSoundsTest, EverySoundIsAShortAudibleMonoClip)
   {
      for (const char* const* list : { Loops, OneShots })
         for (size_t n = 0; n < (list == Loops ? std::size(Loops) : std::size(OneShots)); n++)
         {
            const std::vector<S16> s = samples(list[n]);
            ASSERT_GT(s.size(), 22050u / 20) << list[n];
            EXPECT_LE(s.size(), 22050u * 6) << list[n];
            S32 peak = 0;
            for (S16 v : s)
               peak = std::max(peak, std::abs(S32(v)));
            EXPECT_GT(peak, 8000) << list[n];
         }
   }

   TEST_F(DemoSoundsTest, LoopsJoinWithoutAClickAndOneShotsDieAway)
   {
      // Round the loop, the step from the last sample to the first is one like the clip's own
      // steps: within three times their root mean square.
      for (const char* name : Loops)
      {
         const std::vector<S16> s = samples(name);
         ASSERT_FALSE(s.empty()) << name;
         F64 steps = 0;
         for (size_t i = 1; i < s.size(); i++)
            steps += (F64(s[i]) - F64(s[i - 1])) * (F64(s[i]) - F64(s[i - 1]));
         const F64 typical = std::sqrt(steps / F64(s.size() - 1));
         EXPECT_LE(std::fabs(F64(s.front()) - F64(s.back())), 3.0 * typical) << name;
      }
      // A one-shot's last hundredth is near silence beside its loudest.
      for (const char* name : OneShots)
      {
         const std::vector<S16> s = samples(name);
         ASSERT_FALSE(s.empty()) << name;
         S32 peak = 0, tail = 0;
         for (size_t i = 0; i < s.size(); i++)
         {
            peak = std::max(peak, std::abs(S32(s[i])));
            if (i >= s.size() - s.size() / 100)
               tail = std::max(tail, std::abs(S32(s[i])));
         }
         EXPECT_LT(tail, peak / 10) << name;
      }
   }

   TEST_F(DemoSoundsTest, SoftIsDarkerThanHardAndRainBrighterThanThunder)
   {
      EXPECT_LT(brightness(samples("footSoft")) * 1.5, brightness(samples("footHard")));
      EXPECT_LT(brightness(samples("landing")) * 2.0, brightness(samples("footHard")));
      EXPECT_GT(brightness(samples("rain")), 5.0 * brightness(samples("thunder")));
      // The engines: the car's firing pulses low, the flyer's turbine whining high.
      EXPECT_LT(brightness(samples("engine")) * 3.0, brightness(samples("flyerEngine")));
   }
}
