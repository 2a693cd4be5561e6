// Shared body of the audio datablock fuzz targets: unpack one datablock from hostile bits and check
// that every value is in what its wire form carries.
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

   /// A ranged integer arrives as min plus the bits its range takes, which may land past max: it
   /// stays within what those bits reach.
   inline void inWireRange(S32 value, S32 min, S32 max, const char* what)
   {
      S64 reach = 1;
      while (reach <= S64(max) - S64(min))
         reach *= 2;
      if (!(value >= min && S64(value) <= S64(min) + reach - 1))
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
