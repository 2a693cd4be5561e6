// makeMovingPartDif <dif>: writes an interior file of one room and two one-room sub-objects, for the
// program tests that place a moving part (a pathed interior names a file's sub-object by its index).
#include <cstdio>

#include "core/fileStream.h"
#include "core/stringTable.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorRes.h"

int main(int argc, char** argv)
{
   if (argc != 2)
   {
      std::fprintf(stderr, "usage: makeMovingPartDif <dif>\n");
      return 2;
   }
   StringTable::create();
   bool ok = false;
   {
      InteriorResource file;
      file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
      file.subObjects.push_back(InteriorBuilder::buildRooms(1));
      file.subObjects.push_back(InteriorBuilder::buildRooms(1));
      FileStream out;
      ok = out.open(argv[1], FileStream::Write) && file.write(out);
   }
   StringTable::destroy();
   return ok ? 0 : 1;
}
