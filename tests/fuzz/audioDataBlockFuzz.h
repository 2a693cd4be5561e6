// Shared body of the audio datablock fuzz targets: unpack one datablock from hostile bits and check
// that every value is back in its range.
#pragma once

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"

namespace AudioDataBlockFuzz
{
   inline void start()
   {
      FuzzSupport::initConsole();
      static bool installed = false;
      if (!installed)
      {
         Sim::installObjectSystem();
         Sim::init();
         installed = true;
      }
   }

   inline void inRange(F32 value, F32 min, F32 max, const char* what)
   {
      if (!(value >= min && value <= max))
         FuzzSupport::fail(what);
   }

   template <class T> bool unpack(T& block, const uint8_t* data, size_t size)
   {
      start();
      if (size > BitStream::MaxPacketDataSize)
         return false;
      BitStream stream(const_cast<uint8_t*>(data), S32(size));
      block.unpackData(&stream);
      return stream.isValid();
   }
}
