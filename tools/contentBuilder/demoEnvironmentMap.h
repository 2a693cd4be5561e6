// The shape viewer's environment map, "emap.bmp": a sky-to-ground gradient the shapes reflect.
#pragma once

namespace DemoEnvironmentMap
{
   /// Writes "emap.bmp" (64 x 64, 24-bit, uncompressed) into an existing directory; false on failure.
   bool write(const char* directory);
}
