// The demo's particle textures, made at build time.
#pragma once

namespace DemoEffects
{
   /// Writes "smokePuff.png", a soft grey RGBA puff, and "spark.png", a bright RGBA streak, into an
   /// existing directory; false (and a console error) when it cannot.
   bool writeAll(const char* directory);
}
