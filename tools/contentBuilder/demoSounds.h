// The demo's sounds, synthesised at build time so that every sound the demo plays is ours.
#pragma once

namespace DemoSounds
{
   /// Writes "chime.wav" (the chat line's chime), "wind.wav" (the valley's ambient loop) and
   /// "windmill.wav" (the sails' loop), and the vehicles' "engine.wav", "squeal.wav" and "jet.wav"
   /// loops into a directory; false when it cannot.
   bool writeAll(const char* directory);
}
