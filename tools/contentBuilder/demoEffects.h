// The demo's particle textures, made at build time.
#pragma once

namespace DemoEffects
{
   /// Writes "smokePuff.png", a soft grey RGBA puff, "spark.png", a bright RGBA streak, and
   /// "flame0.png" to "flame3.png", the frames of an animated RGBA flame in the order a particle's
   /// animTexName lists them, "flash.png" (the explosion's glow), "splashRing.png" (a splash ring's
   /// foam) and "submerge0.png" and "submerge1.png" (the lake seen from below), into an existing
   /// directory; false (and a console error) when it cannot.
   bool writeAll(const char* directory);
   /// Writes the weather's RGBA textures: "rainDrops.png" (a 4 x 4 grid of drops), "rainSplash.png"
   /// (a 2 x 2 grid of splash frames), "lightningBolt.png", "lightningGlow.png" and
   /// "lightningFlash.png"; false (and a console error) when it cannot.
   bool writeWeather(const char* directory);
   /// Writes the ground cover's RGBA sprites, "grass.png" and "bush.png", their feet on the bottom
   /// row; false (and a console error) when it cannot.
   bool writeFoliage(const char* directory);
}
