// The demo's sounds, as 16-bit mono RIFF WAVE at 22050 Hz, shaped from noise and tones by filters
// and envelopes: a chime of two decaying sines, the valley's wind, the windmill's sails, the
// vehicles' engines, squeal and jet, an explosion, the player's steps, landing, splash and
// underwater loop, and the storm's rain and thunder. The loops but the jet's noise and the rain's
// hiss are periodic over their length, so that they repeat without a click.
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

   /// Scales a sound so that its loudest sample is 1.
   void normalise(std::vector<F64>& values)
   {
      F64 peak = 1e-9;
      for (F64 v : values)
         peak = std::max(peak, std::fabs(v));
      for (F64& v : values)
         v /= peak;
   }

   /// White noise from a seed, `length` samples.
   std::vector<F64> whiteNoise(size_t length, U32 seed)
   {
      Noise noise;
      noise.state += seed;
      std::vector<F64> out(length);
      for (F64& v : out)
         v = noise.next();
      return out;
   }

   /// A one-pole low pass: `smoothing` near 0 keeps only the lows, 1 passes everything.
   std::vector<F64> lowPass(const std::vector<F64>& in, F64 smoothing)
   {
      std::vector<F64> out(in.size());
      F64 a = 0;
      for (size_t i = 0; i < in.size(); i++)
         out[i] = a += (in[i] - a) * smoothing;
      return out;
   }

   /// What a low pass of `smoothing` takes away: the highs.
   std::vector<F64> highPass(const std::vector<F64>& in, F64 smoothing)
   {
      std::vector<F64> low = lowPass(in, smoothing), out(in.size());
      for (size_t i = 0; i < in.size(); i++)
         out[i] = in[i] - low[i];
      return out;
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
      // A step on grass or earth: a dull low thump and the brush of the grass under it.
      std::vector<F64> soft = thud(rate, 0.22, 0.05, 0.008, 28, 1);
      const std::vector<F64> brush = highPass(whiteNoise(soft.size(), 21), 0.3);
      for (size_t i = 0; i < soft.size(); i++)
      {
         const F64 t = F64(i) / rate;
         soft[i] = 0.7 * soft[i] + 0.5 * std::sin(2 * M_PI * 85 * t) * std::exp(-t * 35) +
                   0.12 * brush[i] * std::exp(-std::pow((t - 0.04) * 30, 2.0));
      }
      normalise(soft);
      // A step on stone or wood: a sharp click with the knock of the floor ringing briefly behind it.
      const size_t hardLength = size_t(rate * 0.16);
      const std::vector<F64> click = highPass(whiteNoise(hardLength, 22), 0.5);
      std::vector<F64> hard(hardLength);
      for (size_t i = 0; i < hardLength; i++)
      {
         const F64 t = F64(i) / rate;
         hard[i] = click[i] * std::exp(-t * 180) + 0.5 * std::sin(2 * M_PI * 420 * t) * std::exp(-t * 60) +
                   0.35 * std::sin(2 * M_PI * 150 * t) * std::exp(-t * 40);
      }
      normalise(hard);
      if (!writeWav(folder + "/footSoft.wav", toSamples(soft, 0.5), rate) ||
          !writeWav(folder + "/footHard.wav", toSamples(hard, 0.6), rate))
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
      // The splash: a burst of bright water noise that swells and drains away, with the drops and
      // bubbles after it, each a short tone whose pitch rises as a bubble's does.
      std::vector<F64> splash = highPass(thud(rate, 0.9, 0.6, 0.02, 6, 4), 0.08);
      Noise drops;
      drops.state += 40;
      for (S32 d = 0; d < 24; d++)
      {
         const F64 start = 0.05 + 0.6 * (0.5 + 0.5 * drops.next()), pitch = 700 + 500 * drops.next();
         const F64 loud = 0.25 + 0.2 * drops.next();
         for (size_t i = size_t(start * rate); i < splash.size() && i < size_t((start + 0.06) * rate); i++)
         {
            const F64 t = F64(i) / rate - start;
            splash[i] += loud * std::sin(2 * M_PI * (pitch + 6000 * t) * t) * std::exp(-t * 70);
         }
      }
      normalise(splash);
      if (!writeWav(folder + "/splash.wav", toSamples(splash, 0.6), rate))
         return false;
      // Under water: deep rumbling noise with a slow wobble, two seconds round.
      const size_t loopLength = rate * 2;
      std::vector<F64> underwater = windNoise(loopLength, 0.01);
      for (size_t i = 0; i < loopLength; i++)
         underwater[i] *= 0.7 + 0.3 * std::sin(2 * M_PI * 3 * F64(i) / loopLength);
      return writeWav(folder + "/underwater.wav", toSamples(underwater, 0.5), rate);
   }

   /// The vehicles' loops, each a whole number of its periods long so that it loops without a
   /// click: the car's engine, a tire's squeal, the jets' rush, the flyer's turbine and the
   /// hovercraft's fans.
   bool writeVehicleSounds(const std::string& folder, U32 rate)
   {
      // The car: a four-stroke's firing pulses 40 times a second, each a rich low buzz with a
      // burst of exhaust noise, over the crankshaft's hum.
      const size_t engineLength = rate;
      const std::vector<F64> exhaust = windNoise(engineLength, 0.25);
      std::vector<F64> engine(engineLength);
      for (size_t i = 0; i < engineLength; i++)
      {
         const F64 t = F64(i) / rate;
         const F64 phase = std::fmod(40.0 * t, 1.0);
         // Each firing rises over a twentieth of its period, so that it thuds rather than clicks.
         const F64 pulse = std::min(1.0, phase * 20.0) * std::exp(-phase * 6.0);
         F64 buzz = 0;
         for (S32 h = 1; h <= 6; h++)
            buzz += std::sin(2 * M_PI * 40 * h * t) / h;
         engine[i] = pulse * (0.5 * buzz + 0.5 * exhaust[i]) + 0.3 * std::sin(2 * M_PI * 20 * t);
      }
      normalise(engine);
      if (!writeWav(folder + "/engine.wav", toSamples(engine, 0.8), rate))
         return false;
      std::vector<F64> squeal(rate);
      for (size_t i = 0; i < squeal.size(); i++)
      {
         const F64 t = F64(i) / rate;
         squeal[i] = std::sin(2 * M_PI * 1800 * t + 3.0 * std::sin(2 * M_PI * 7 * t));
      }
      if (!writeWav(folder + "/squeal.wav", toSamples(squeal, 0.3), rate))
         return false;
      if (!writeWav(folder + "/jet.wav", toSamples(windNoise(rate * 2, 0.5), 0.6), rate))
         return false;
      // The flyer: a turbine's whine (with its octave, beating slowly) over the roar of its exhaust.
      const size_t turbineLength = rate * 2;
      std::vector<F64> turbine = windNoise(turbineLength, 0.08);
      for (size_t i = 0; i < turbineLength; i++)
      {
         const F64 t = F64(i) / rate;
         turbine[i] = 0.6 * turbine[i] + 0.25 * std::sin(2 * M_PI * 1100 * t) +
                      0.12 * std::sin(2 * M_PI * 2200 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t));
      }
      normalise(turbine);
      if (!writeWav(folder + "/flyerEngine.wav", toSamples(turbine, 0.7), rate))
         return false;
      // The hovercraft: the fans' blades passing 90 times a second, the air they drive and a slow
      // swell of the cushion under the skirt.
      const size_t hoverLength = rate * 2;
      std::vector<F64> hover = windNoise(hoverLength, 0.15);
      for (size_t i = 0; i < hoverLength; i++)
      {
         const F64 t = F64(i) / rate;
         const F64 blades =
            std::sin(2 * M_PI * 90 * t) + 0.5 * std::sin(2 * M_PI * 180 * t) + 0.25 * std::sin(2 * M_PI * 270 * t);
         hover[i] = (0.5 * hover[i] + 0.35 * blades) * (0.8 + 0.2 * std::sin(2 * M_PI * 1.0 * t));
      }
      normalise(hover);
      return writeWav(folder + "/hoverEngine.wav", toSamples(hover, 0.7), rate);
   }
}

bool DemoSounds::writeWave(const std::string& path, const std::vector<F64>& values, F64 gain, U32 rate)
{
   return writeWav(path, toSamples(values, gain), rate);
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

   if (!writeVehicleSounds(folder, rate))
      return false;

   // The explosion: a sharp crack, then the roar of rough noise darkening as it dies, over a deep
   // thump that falls in pitch, gone in a second and a half.
   const size_t blastLength = rate * 3 / 2;
   const std::vector<F64> crack = highPass(whiteNoise(blastLength, 30), 0.3);
   const std::vector<F64> roar = windNoise(blastLength, 0.3), rumble = windNoise(blastLength, 0.03);
   std::vector<F64> blast(blastLength);
   for (size_t i = 0; i < blastLength; i++)
   {
      const F64 t = F64(i) / rate;
      const F64 thump = std::sin(2 * M_PI * (60 - 25 * t) * t) * std::exp(-t * 4);
      const F64 darken = std::exp(-t * 3.0);
      blast[i] = crack[i] * std::exp(-t * 60) * 1.5 +
                 (roar[i] * darken + rumble[i] * (1 - darken)) * std::exp(-t * 2.5) + 0.7 * thump;
   }
   normalise(blast);
   if (!writeWav(folder + "/explosion.wav", toSamples(blast, 0.9), rate))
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
   // Drops striking near by: short ticks at random, wrapped round the loop's end.
   for (S32 d = 0; d < 160; d++)
   {
      const size_t at = size_t((0.5 + 0.5 * noise.next()) * F64(rainLength));
      const F64 pitch = 2500 + 1500 * noise.next(), loud = 0.6 + 0.4 * noise.next();
      for (size_t k = 0; k < size_t(rate / 100); k++)
         rain[(at + k) % rainLength] +=
            loud * std::sin(2 * M_PI * pitch * F64(k) / rate) * std::exp(-F64(k) / rate * 400);
   }
   if (!writeWav(folder + "/rain.wav", toSamples(rain, 0.25), rate))
      return false;

   // A strike: a sharp crack of noise dying within half a second.
   const size_t strikeLength = rate / 2;
   std::vector<F64> strike(strikeLength);
   for (size_t i = 0; i < strikeLength; i++)
      strike[i] = noise.next() * std::exp(-F64(i) / rate * 14.0);
   if (!writeWav(folder + "/strike.wav", toSamples(strike, 0.9), rate))
      return false;

   // Thunder: a crackle as the bolt strikes, then a low rumble that rolls on in three swells and
   // dies away over four seconds.
   const size_t thunderLength = rate * 4;
   std::vector<F64> thunder = windNoise(thunderLength, 0.01);
   const std::vector<F64> crackle = lowPass(whiteNoise(thunderLength, 50), 0.4);
   for (size_t i = 0; i < thunderLength; i++)
   {
      const F64 t = F64(i) / rate;
      F64 rolls = 0;
      for (const F64 at : { 0.3, 1.1, 2.0 })
         rolls += std::exp(-std::pow((t - at) * 2.5, 2.0));
      thunder[i] = thunder[i] * std::min(1.0, t * 6.0) * std::exp(-t * 0.7) * (0.4 + 0.6 * rolls) +
                   0.5 * crackle[i] * std::exp(-t * 9.0);
   }
   normalise(thunder);
   return writeWav(folder + "/thunder.wav", toSamples(thunder, 0.9), rate);
}
