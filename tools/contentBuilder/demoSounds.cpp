// The demo's sounds: a chime of two decaying sines, as 16-bit mono RIFF WAVE at 22050 Hz.
#include "demoSounds.h"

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
   return writeWav(std::string(directory) + "/chime.wav", chime, rate);
}
