// What every datablock pointer field's console type shares: its text and how text sets it.
#pragma once

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simDatablock.h"

namespace DataBlockPtrType
{
   /// The datablock's name, else its id; "" for none.
   const char* getText(const SimDataBlock* data);

   /// Sets the field at `dptr` to the named or numbered object when it is a `T`; otherwise clears
   /// it, with the message that names `className`.
   template <class T> void set(void* dptr, S32 argc, const char** argv, const char* className)
   {
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      T*& data = *static_cast<T**>(dptr);
      data = nullptr;
      if (!argv[0] || !argv[0][0])
         return;
      data = dynamic_cast<T*>(Sim::findObject(argv[0]));
      if (!data)
         Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], className);
   }
}
