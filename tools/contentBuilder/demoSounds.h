// The demo's sounds, synthesised at build time so that every sound the demo plays is ours.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace DemoSounds
{
   /// Writes `values` (about -1 to 1) times `gain`, clipped, as 16-bit mono RIFF WAVE at `rate`;
   /// false when it cannot. For the other content makers' sounds.
   bool writeWave(const std::string& path, const std::vector<F64>& values, F64 gain, U32 rate);
   /// Writes "chime.wav" (the chat line's chime), "wind.wav" (the valley's ambient loop),
   /// "windmill.wav" (the sails' loop), "explosion.wav" (the turret shot's blast), the vehicles'
   /// "engine.wav" (the car's), "flyerEngine.wav", "hoverEngine.wav", "squeal.wav" and "jet.wav"
   /// loops and the player's "footSoft.wav", "footHard.wav", "landing.wav", "splash.wav" and
   /// "underwater.wav" (a loop) into a directory; false when it cannot.
   bool writeAll(const char* directory);
   /// Writes the weather's "rain.wav" (a loop), "strike.wav" and "thunder.wav" into a directory;
   /// false when it cannot.
   bool writeWeather(const char* directory);
}
