// Fuzz target of the audio environment's wire form: values arrive within what their bits carry.
#include "audioDataBlockFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   using namespace AudioDataBlockFuzz;
   AudioEnvironment block;
   // The result is ignored, so the checks also run after a failed read; input over the packet
   // limit is never unpacked and leaves the constructor's values to be checked.
   unpack(block, data, size);
   inRange(F32(block.mRoom), 0, AudioEnvironment::NumRooms - 1, "room");
   if (!block.mUseRoom)
   {
      // The span of 10000 needs 14 bits, so anything up to -10000 + 16383 = 6383 passes, not just
      // values up to 0.
      inWireRange(block.mRoomHF, -10000, 0, "room HF");
      inWireRange(block.mReflections, -10000, 10000, "reflections");
      inWireRange(block.mReverb, -10000, 2000, "reverb");
      inWireRange(block.mRoomVolume, -10000, 0, "room volume");
      inRange(block.mDecayTime, 0.1f, 20.0f, "decay time");
      inRange(block.mReflectionsDelay, 0.0f, 0.3f, "reflections delay");
      inRange(block.mEnvironmentSize, 1.0f, 100.0f, "environment size");
      inRange(block.mAirAbsorption, -100.0f, 0.0f, "air absorption");
   }
   return 0;
}
