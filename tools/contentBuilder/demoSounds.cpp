// The demo's sounds, as 16-bit mono RIFF WAVE at 22050 Hz: a chime of two decaying sines, the
// valley's wind, the windmill's sails and the player's steps, landing, splash and underwater loop.
// The loops are periodic over their length, so that they repeat without a click.
#include "demoSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/types.h"

namespace
{
   bool writeWav(const std::string& path, const std::vector<S16>& samples, U32 rate)
   {
      FILE* file = std::fopen(path.c_str(), "wb");
      if (!file)
         return false;
      const U32 dataSize = U32(samples.size() * 2);
      auto u32 = [&](U32 v) { std::fwrite(&v, 4, 1, file); };
      auto u16 = [&](U16 v) { std::fwrite(&v, 2, 1, file); };
      std::fwrite("RIFF", 1, 4, file);
      u32(36 + dataSize);
      std::fwrite("WAVEfmt ", 1, 8, file);
      u32(16);
      u16(1);
      u16(1);
      u32(rate);
      u32(rate * 2);
      u16(2);
      u16(16);
      std::fwrite("data", 1, 4, file);
      u32(dataSize);
      std::fwrite(samples.data(), 2, samples.size(), file);
      return std::fclose(file) == 0;
   }

   /// Noise from a fixed seed: the same bytes on every build.
   struct Noise
   {
      U32 state = 0x2545F491u;
      F64 next()
      {
         state = state * 1664525u + 1013904223u;
         return F64(state >> 8) / F64(1u << 23) - 1.0;
      }
   };

   /// Low-passed noise with `length` samples, the filter run over the clip twice so that its end
   /// flows into its start.
   std::vector<F64> windNoise(size_t length, F64 smoothing)
   {
      Noise noise;
      std::vector<F64> white(length);
      for (F64& v : white)
         v = noise.next();
      std::vector<F64> out(length);
      F64 a = 0, b = 0;
      for (int pass = 0; pass < 2; pass++)
         for (size_t i = 0; i < length; i++)
         {
            a += (white[i] - a) * smoothing;
            b += (a - b) * smoothing;
            out[i] = b;
         }
      F64 peak = 1e-9;
      for (F64 v : out)
         peak = std::max(peak, std::fabs(v));
      for (F64& v : out)
         v /= peak;
      return out;
   }

   std::vector<S16> toSamples(const std::vector<F64>& values, F64 gain)
   {
      std::vector<S16> samples(values.size());
      for (size_t i = 0; i < values.size(); i++)
         samples[i] = S16(std::clamp(values[i] * gain, -1.0, 1.0) * 32767);
      return samples;
   }
}

namespace
{
   /// A burst of noise low-passed by `smoothing`, rising in `attack` seconds and dying by `decay` per
   /// second, `seconds` long.
   std::vector<F64> thud(U32 rate, F64 seconds, F64 smoothing, F64 attack, F64 decay, U32 seed)
   {
      Noise noise;
      noise.state += seed;
      const size_t length = size_t(rate * seconds);
      std::vector<F64> out(length);
      F64 a = 0, b = 0;
      for (size_t i = 0; i < length; i++)
      {
         const F64 t = F64(i) / rate;
         a += (noise.next() - a) * smoothing;
         b += (a - b) * smoothing;
         out[i] = b * std::min(1.0, t / attack) * std::exp(-t * decay);
      }
      F64 peak = 1e-9;
      for (F64 v : out)
         peak = std::max(peak, std::fabs(v));
      for (F64& v : out)
         v /= peak;
      return out;
   }

   /// The player's sounds: a soft and a hard footstep, a heavy landing, a splash and the muffled
   /// loop heard under water (periodic over its length, like the other loops).
   bool writePlayerSounds(const std::string& folder, U32 rate)
   {
      if (!writeWav(folder + "/footSoft.wav", toSamples(thud(rate, 0.18, 0.05, 0.01, 30, 1), 0.5), rate) ||
          !writeWav(folder + "/footHard.wav", toSamples(thud(rate, 0.12, 0.35, 0.002, 45, 2), 0.6), rate))
         return false;
      // The landing: a low thump under the crunch of a hard step.
      std::vector<F64> landing = thud(rate, 0.4, 0.2, 0.003, 12, 3);
      for (size_t i = 0; i < landing.size(); i++)
      {
         const F64 t = F64(i) / rate;
         landing[i] = 0.5 * landing[i] + 0.6 * std::sin(2 * M_PI * 70 * t) * std::exp(-t * 14);
      }
      if (!writeWav(folder + "/landing.wav", toSamples(landing, 0.8), rate))
         return false;
      // The splash: bright noise that swells and drains away.
      if (!writeWav(folder + "/splash.wav", toSamples(thud(rate, 0.8, 0.6, 0.05, 5, 4), 0.6), rate))
         return false;
      // Under water: deep rumbling noise with a slow wobble, two seconds round.
      const size_t loopLength = rate * 2;
      std::vector<F64> underwater = windNoise(loopLength, 0.01);
      for (size_t i = 0; i < loopLength; i++)
         underwater[i] *= 0.7 + 0.3 * std::sin(2 * M_PI * 3 * F64(i) / loopLength);
      return writeWav(folder + "/underwater.wav", toSamples(underwater, 0.5), rate);
   }
}

bool DemoSounds::writeAll(const char* directory)
{
   const U32 rate = 22050;
   std::vector<S16> chime(rate * 3 / 10);
   for (size_t i = 0; i < chime.size(); i++)
   {
      const F64 t = F64(i) / rate;
      const F64 value = 0.5 * std::sin(2 * M_PI * 880 * t) * std::exp(-t * 12) +
                        0.3 * std::sin(2 * M_PI * 1320 * t) * std::exp(-t * 18);
      chime[i] = S16(value * 32767);
   }
   const std::string folder(directory);
   if (!writeWav(folder + "/chime.wav", chime, rate))
      return false;

   // Wind: soft noise that swells twice over six seconds.
   const size_t windLength = rate * 6;
   std::vector<F64> wind = windNoise(windLength, 0.04);
   for (size_t i = 0; i < windLength; i++)
      wind[i] *= 0.6 + 0.4 * std::sin(2 * M_PI * 2 * F64(i) / windLength);
   if (!writeWav(folder + "/wind.wav", toSamples(wind, 0.5), rate))
      return false;

   // The sails: four sweeps a turn (the shape's "spin" turns once in four seconds) over a low creak.
   const size_t sailLength = rate * 4;
   std::vector<F64> sails = windNoise(sailLength, 0.15);
   for (size_t i = 0; i < sailLength; i++)
   {
      const F64 phase = std::fmod(4.0 * F64(i) / sailLength, 1.0);
      const F64 sweep = std::exp(-std::pow((phase - 0.5) * 5.0, 2.0));
      const F64 creak =
         0.25 * std::sin(2 * M_PI * 55 * F64(i) / rate) * (0.5 + 0.5 * std::sin(2 * M_PI * F64(i) / sailLength));
      sails[i] = sails[i] * (0.15 + 0.85 * sweep) + creak;
   }
   if (!writeWav(folder + "/windmill.wav", toSamples(sails, 0.7), rate))
      return false;

   // The explosion: a burst of rough noise over a falling thump, dying away in a second and a half.
   const size_t blastLength = rate * 3 / 2;
   std::vector<F64> blast = windNoise(blastLength, 0.3);
   for (size_t i = 0; i < blastLength; i++)
   {
      const F64 t = F64(i) / rate;
      const F64 thump = std::sin(2 * M_PI * (70 - 30 * t) * t) * std::exp(-t * 4);
      blast[i] = blast[i] * std::exp(-t * 3.5) * 3.0 + 0.6 * thump;
   }
   if (!writeWav(folder + "/explosion.wav", toSamples(blast, 0.8), rate))
      return false;
   return writePlayerSounds(folder, rate);
}

bool DemoSounds::writeWeather(const char* directory)
{
   const U32 rate = 22050;
   const std::string folder(directory);

   // Rain: the hiss of fine noise (white less its low part), loop of four seconds.
   const size_t rainLength = rate * 4;
   const std::vector<F64> low = windNoise(rainLength, 0.3);
   Noise noise;
   std::vector<F64> rain(rainLength);
   for (size_t i = 0; i < rainLength; i++)
      rain[i] = noise.next() - low[i] * 0.8;
   if (!writeWav(folder + "/rain.wav", toSamples(rain, 0.25), rate))
      return false;

   // A strike: a sharp crack of noise dying within half a second.
   const size_t strikeLength = rate / 2;
   std::vector<F64> strike(strikeLength);
   for (size_t i = 0; i < strikeLength; i++)
      strike[i] = noise.next() * std::exp(-F64(i) / rate * 14.0);
   if (!writeWav(folder + "/strike.wav", toSamples(strike, 0.9), rate))
      return false;

   // Thunder: a low rumble that swells and rolls away over four seconds.
   const size_t thunderLength = rate * 4;
   std::vector<F64> thunder = windNoise(thunderLength, 0.01);
   for (size_t i = 0; i < thunderLength; i++)
   {
      const F64 t = F64(i) / rate;
      thunder[i] *= std::min(1.0, t * 6.0) * std::exp(-t * 0.9) * (0.7 + 0.3 * std::sin(2 * M_PI * 1.3 * t));
   }
   return writeWav(folder + "/thunder.wav", toSamples(thunder, 0.9), rate);
}
