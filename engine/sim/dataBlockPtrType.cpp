// The shared text of datablock pointer fields.
#include "sim/dataBlockPtrType.h"

#include "platform/platformString.h"

const char* DataBlockPtrType::getText(const SimDataBlock* data)
{
   if (!data)
      return "";
   if (const char* name = data->getName())
      return name;
   char* buffer = Con::getReturnBuffer(16);
   Str::format(buffer, 16, "%u", data->getId());
   return buffer;
}
