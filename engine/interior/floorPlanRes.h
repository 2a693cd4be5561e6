// FloorPlanResource: a small binary file of planes, points, point lists and areas, read and
// written directly (no file extension is registered for it).
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/planeF.h"
#include "math/point.h"

class Stream;

class FloorPlanResource : public ResourceInstance
{
public:
   static constexpr U32 FileVersion = 0;
   static constexpr U32 FillWord = 0x00D0BD0B;

   struct Area
   {
      U16 pointCount;
      U32 pointStart;
      U32 planeIndex;
      bool operator==(const Area&) const = default;
   };

   bool read(Stream& stream);
   bool write(Stream& stream) const;
   /// A floor plan read from the stream; null when it is refused.
   static FloorPlanResource* create(Stream& stream);

   Vector<PlaneF> mPlaneTable;
   Vector<Point3F> mPointTable;
   Vector<U32> mPointLists;
   Vector<Area> mAreas;
};
