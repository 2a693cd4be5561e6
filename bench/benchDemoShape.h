// A demo shape written where a bench's scene looks for it, and the server's ticks counted while
// the bench runs its scene.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchCheck.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "game/gameProcess.h"
#include "ts/tsShape.h"

namespace Bench
{
   /// shapes/<name>.dts under `dir`, from the demo's shape builder; the bench ends if it is not made.
   inline void writeDemoShape(const std::filesystem::path& dir, const char* name)
   {
      std::unique_ptr<TSShape> shape(DemoShapes::make(name));
      std::vector<char> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      require(shape && shape->write(out), (std::string("the demo shape ") + name + " written").c_str());
      std::ofstream(dir / "shapes" / (std::string(name) + ".dts"), std::ios::binary)
         .write(buffer.data(), std::streamsize(out.getPosition()));
   }

   /// The server's ticks since it was made: one a 32 ms step (the list counts them in ms).
   struct TickCount
   {
      U32 before = gServerProcessList.getLastTick();
      void require(U64 steps) const
      {
         Bench::require(gServerProcessList.getLastTick() - before == U32(steps * 32), "the server did not tick");
      }
      /// One tick an iteration of the case's timing.
      void require(const benchmark::State& state) const { require(U64(state.iterations())); }
   };
}
