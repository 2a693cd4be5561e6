// Bits put down by hand in the order a wire form lists them, for tests that check a writer's bytes
// against the listed order rather than against its own reader.
#pragma once

#include "core/bitStream.h"

struct HandBits
{
   BitStream& stream;
   void f32(F32 value) { stream.writeBits(32, &value); }
   void s32(S32 value) { stream.writeBits(32, &value); }
   void flag(bool value) { stream.writeFlag(value); }
   /// A datablock reference: a flag, then the id - 3 in 10 bits.
   void ref(U32 id)
   {
      flag(id != 0);
      if (id)
         stream.writeInt(id - 3, 10);
   }
};
