// Fuzz target of the interior file's records: the first byte picks the record (trigger, path,
// special node, game entity, dictionary, force field), the rest is the record. An accepted record writes
// itself and reads back to the same bytes.
#include <algorithm>
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/forceField.h"
#include "interior/interiorResObjects.h"

namespace
{
   template <class Record> void roundTrip(const uint8_t* data, size_t size)
   {
      MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
      Record record;
      if (!record.read(in))
         return;
      std::vector<U8> first(size + 1024);
      MemStream out(U32(first.size()), first.data());
      if (!record.write(out))
         FuzzSupport::fail("an accepted record could not be written");
      const U32 written = out.getPosition();
      MemStream again(written, first.data(), true, false);
      Record back;
      if (!back.read(again))
         FuzzSupport::fail("a written record was refused");
      std::vector<U8> second(first.size());
      MemStream out2(U32(second.size()), second.data());
      back.write(out2);
      if (out2.getPosition() != written || !std::equal(first.begin(), first.begin() + written, second.begin()))
         FuzzSupport::fail("a written record did not read back the same");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size < 1 || size > (1u << 20))
      return 0;
   switch (data[0] % 6)
   {
      case 0:
         roundTrip<InteriorTriggerRecord>(data + 1, size - 1);
         break;
      case 1:
         roundTrip<InteriorPathRecord>(data + 1, size - 1);
         break;
      case 2:
         roundTrip<InteriorSpecNodeRecord>(data + 1, size - 1);
         break;
      case 3:
         roundTrip<InteriorGameEntRecord>(data + 1, size - 1);
         break;
      case 4:
         roundTrip<InteriorDictionary>(data + 1, size - 1);
         break;
      default:
         roundTrip<ForceField>(data + 1, size - 1);
         break;
   }
   return 0;
}
