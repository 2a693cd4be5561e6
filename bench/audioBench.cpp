// The audio layer's cost per second of play: 16 moving 3D sounds, the listener set every frame
// (60 a second) and the audio update every 125 ms, on OpenAL Soft's null driver, beside the same
// calls with the driver stopped (every call answered by a stub).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "audio/openAL.h"
#include "benchSupport.h"
#include "core/resManager.h"

namespace
{
   const char* gToneName = "benchTone.wav";

   /// A one-second 440 Hz mono tone, written by hand so the benchmark needs no tools.
   void writeTone()
   {
      const U32 rate = 22050, frames = rate;
      FILE* file = std::fopen(gToneName, "wb");
      if (!file)
         return;
      auto u32 = [&](U32 v) { std::fwrite(&v, 4, 1, file); };
      auto u16 = [&](U16 v) { std::fwrite(&v, 2, 1, file); };
      std::fwrite("RIFF", 1, 4, file);
      u32(36 + frames * 2);
      std::fwrite("WAVEfmt ", 1, 8, file);
      u32(16);
      u16(1);
      u16(1);
      u32(rate);
      u32(rate * 2);
      u16(2);
      u16(16);
      std::fwrite("data", 1, 4, file);
      u32(frames * 2);
      for (U32 i = 0; i < frames; i++)
         u16(U16(S16(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate))));
      std::fclose(file);
   }

   void start(bool driver)
   {
      Bench::startEngine(Bench::Objects);
      if (!gResourceManager)
      {
         ResourceManager::create();
         Audio::registerExtensions();
         writeTone();
      }
      setenv("ALSOFT_DRIVERS", "null", 1);
      if (driver)
         alxInit();
      else
         OpenALShutdownDriver();
   }

   /// Where source `i` stands at `t` seconds.
   Point3F sourceAt(U32 i, F32 t)
   {
      return Point3F(F32(i) * 3.0f + std::sin(t + F32(i)), std::cos(t * 0.5f + F32(i)) * 10.0f, 0);
   }

   /// One simulated second: 60 frames of listener and source moves, an update every 125 ms.
   void playOneSecond(const AudioHandle* handles, U32 second)
   {
      for (U32 frame = 0; frame < 60; frame++)
      {
         const F32 t = F32(second * 60 + frame) / 60.0f;
         MatrixF camera(true);
         camera.setColumn(3, Point3F(std::sin(t) * 5.0f, std::cos(t) * 5.0f, 2.0f));
         alxListenerTransform(camera);
         for (U32 i = 0; i < 16; i++)
         {
            MatrixF transform(true);
            transform.setColumn(3, sourceAt(i, t));
            alxSourceTransform(handles[i], transform);
         }
         if (frame % 8 == 0 || frame == 59)
            alxUpdate();
      }
   }

   void run(benchmark::State& state, bool driver)
   {
      start(driver);
      AudioSourceDescription desc = AudioDescription().mDescription;
      desc.is3D = true;
      desc.isLooping = true;
      desc.referenceDistance = 2.0f;
      desc.maxDistance = 80.0f;
      AudioHandle handles[16];
      for (U32 i = 0; i < 16; i++)
      {
         MatrixF transform(true);
         transform.setColumn(3, Point3F(F32(i) * 3.0f, 0, 0));
         handles[i] = alxPlay(alxCreateSource(&desc, gToneName, &transform));
      }
      U32 second = 0;
      for (auto _ : state)
         playOneSecond(handles, second++);
      // On the driver every loop plays where the last frame put it; without it no sound was made,
      // and the calls were the stubs' alone.
      Bench::require(alxIsDriverStarted() == driver, "the driver is not as the case asks");
      const F32 last = F32((second - 1) * 60 + 59) / 60.0f;
      for (U32 i = 0; i < 16; i++)
      {
         if (!driver)
         {
            Bench::require(handles[i] == NULL_AUDIOHANDLE, "a sound made without the driver");
            continue;
         }
         Bench::require(alxIsPlaying(handles[i]), "a loop is not playing");
         F32 at[3] = { -1e9f, -1e9f, -1e9f };
         alxGetSourcefv(handles[i], AL_POSITION, at);
         const Point3F expected = sourceAt(i, last);
         Bench::require(std::fabs(at[0] - expected.x) < 1e-3f && std::fabs(at[1] - expected.y) < 1e-3f &&
                           std::fabs(at[2] - expected.z) < 1e-3f,
                        "a source is not where it was moved");
      }
      alxStopAll();
   }

   void nullDriver(benchmark::State& state)
   {
      run(state, true);
   }
   void stubs(benchmark::State& state)
   {
      run(state, false);
   }
}

BENCHMARK(nullDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(stubs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
