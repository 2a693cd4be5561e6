// Shape files of version 18 and older.
#include "console/core/console.h"
#include "ts/tsShape.h"

bool TSShape::readOldShape(Stream& stream)
{
   Con::printf("... Shape with old version.");
   Con::errorf("Error: shape files of version %d are not read.", readVersion);
   return false;
}
