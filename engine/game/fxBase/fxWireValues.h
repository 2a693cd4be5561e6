// Small pieces the light and effect objects share when they send their settings and hold what a
// server sends them to values their drawing can use.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "core/stringTable.h"

namespace fxWire
{
   /// Channel times at or below this make every channel step at once; a time of 0 would stall it.
   constexpr F32 MinChannelTime = 0.1f;

   /// `value` held to [low, high]; `fallback` when it is not a number or infinite.
   inline F32 finiteIn(F32 value, F32 low, F32 high, F32 fallback)
   {
      return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
   }

   /// A channel's time from a server as given; one that is not a number would make the channel's
   /// rate one too, and takes the smallest time instead.
   inline F32 channelTime(F32 time)
   {
      return std::isnan(time) ? MinChannelTime : time;
   }

   /// The keys of an animation channel: one letter a key.
   inline U32 keyCount(StringTableEntry keys)
   {
      return keys ? U32(std::strlen(keys)) : 0;
   }

   /// A whole byte for a switch, 1 or 0 (these formats spend a byte where a flag would do).
   inline void writeByte(BitStream* stream, bool value)
   {
      stream->write(U8(value ? 1 : 0));
   }

   /// A switch written by writeByte: any byte but 0 is on; off when the stream ran out.
   inline bool readByte(BitStream* stream)
   {
      U8 value = 0;
      stream->read(&value);
      return value != 0;
   }
}
