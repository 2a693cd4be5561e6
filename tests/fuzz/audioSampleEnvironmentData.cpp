// Fuzz target of the audio sample environment's wire form: values arrive within what their bits carry.
#include "audioDataBlockFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   using namespace AudioDataBlockFuzz;
   AudioSampleEnvironment block;
   unpack(block, data, size);
   inWireRange(block.mDirect, -10000, 1000, "direct");
   inWireRange(block.mDirectHF, -10000, 0, "direct HF");
   inWireRange(block.mRoom, -10000, 1000, "room");
   inRange(block.mObstruction, 0, 1, "obstruction");
   inRange(block.mOcclusionRoomRatio, 0, 10, "occlusion room ratio");
   inWireRange(block.mOutsideVolumeHF, -10000, 0, "outside volume HF");
   return 0;
}
