// Fuzz target of the Theora player's Ogg, Theora and Vorbis header parsing and its decoder.
//
// Input: an Ogg file in memory. A file the player accepts has a picture within the size bound and
// decodes frame by frame (at most 32 here) without fault; a refused file leaves the player idle.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "gui/game/theoraTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   std::vector<uint8_t> bytes(data, data + size);
   TheoraTexture player;
   if (!player.setStream(new MemStream(U32(size), bytes.data(), true, false), "fuzz.ogv", false))
   {
      if (player.isReady())
         FuzzSupport::fail("ready after a refused file");
      return 0;
   }
   if (!player.getWidth() || player.getWidth() > TheoraTexture::MaxFrameSide || !player.getHeight() ||
       player.getHeight() > TheoraTexture::MaxFrameSide)
      FuzzSupport::fail("a picture size out of bounds");
   std::vector<U8> rgb;
   for (U32 i = 0; i < 32 && player.decodeNextFrame(); i++)
      player.copyFrame(rgb);
   player.copyFrame(rgb);
   if (rgb.size() != size_t(player.getWidth()) * player.getHeight() * 3)
      FuzzSupport::fail("a frame of the wrong size");
   return 0;
}
