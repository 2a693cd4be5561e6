// Datablock references of the effect datablocks: the flag and 10-bit id on the wire, and the id a
// client received resolved to a datablock of the right class.
#pragma once

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"

namespace EffectDataRef
{
   /// A datablock's name for messages, "" without one.
   inline const char* nameOf(const SimObject* object)
   {
      return object && object->getName() ? object->getName() : "";
   }

   /// The datablock's id when there is one, else the id received (a datablock that came from the
   /// network and was sent on, as a demo recording does).
   inline void write(BitStream* stream, const SimObject* data, S32 receivedId)
   {
      const S32 id = data ? S32(data->getId()) : receivedId;
      if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast)))
         stream->writeInt(U32(id) - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   }

   /// The id read, 0 without the flag.
   inline S32 read(BitStream* stream)
   {
      return stream->readFlag() ? S32(stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst) : 0;
   }

   /// Fills `*slot` from `id` when it is empty and an id came; `message` (with the id) when the id
   /// names no `T`.
   template <class T> void resolve(T** slot, S32 id, const char* message)
   {
      if (*slot || id == 0)
         return;
      *slot = dynamic_cast<T*>(Sim::findObjectById(SimObjectId(id)));
      if (!*slot)
         Con::errorf(message, id);
   }
}
