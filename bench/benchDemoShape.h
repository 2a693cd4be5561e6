// A demo shape written where a bench's scene looks for it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchCheck.h"
#include "core/memStream.h"
#include "demoShapes.h"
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
}
