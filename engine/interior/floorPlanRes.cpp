// The floor-plan file.
//
// Layout (little-endian):
//   field            width                 meaning
//   version          U32                   0
//   fill             3 x U32               0x00D0BD0B each when written; not read
//   planes           U32 n, n x 4 F32      x, y, z, d
//   points           U32 n, n x 3 F32
//   point lists      U32 n, n x U32
//   areas            U32 n, n x {U16, U32, U32}
//
// A damaged table prints the assertion's text as a console error and refuses the file: as an
// assertion it would end the program on a damaged file.
#include "interior/floorPlanRes.h"

#include "console/core/console.h"
#include "core/stream.h"

namespace
{
   /// Reads a counted table; the count is bounded by the bytes left.
   template <class T, class Fn>
   bool readPlanTable(Stream& stream, Vector<T>& table, U32 elementBytes, const char* label, Fn&& element)
   {
      U32 n = 0;
      if (!stream.read(&n))
         return false;
      // A count past the file's end fails at the first element that is not there, before anything
      // is allocated for it.
      const U32 left = stream.getStreamSize() - stream.getPosition();
      if (U64(n) * elementBytes > left)
      {
         Con::errorf("math vec read error (%s) on elem %d", label, S32(left / elementBytes));
         return false;
      }
      table.setSize(n);
      for (U32 i = 0; i < n; i++)
         if (!element(table[i]))
         {
            Con::errorf("math vec read error (%s) on elem %d", label, i);
            return false;
         }
      return true;
   }

   template <class T, class Fn> bool writeTable(Stream& stream, const Vector<T>& table, const char* label, Fn&& element)
   {
      if (!stream.write(U32(table.size())))
         return false;
      for (U32 i = 0; i < table.size(); i++)
         if (!element(table[i]))
         {
            Con::errorf("math vec write error (%s) on elem %d", label, i);
            return false;
         }
      return true;
   }
}

bool FloorPlanResource::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version) || version != FileVersion)
      return false;
   U32 fill = 0;
   for (U32 i = 0; i < 3; i++)
      stream.read(&fill);
   return readPlanTable(stream, mPlaneTable, 16, "FLR: mPlaneTable",
                    [&](PlaneF& p)
                    { return stream.read(&p.x) && stream.read(&p.y) && stream.read(&p.z) && stream.read(&p.d); }) &&
          readPlanTable(stream, mPointTable, 12, "FLR: mPointTable",
                    [&](Point3F& p) { return stream.read(&p.x) && stream.read(&p.y) && stream.read(&p.z); }) &&
          readPlanTable(stream, mPointLists, 4, "FLR: mPointLists", [&](U32& v) { return stream.read(&v); }) &&
          readPlanTable(stream, mAreas, 10, "FLR: mAreas",
                    [&](Area& a) {
                       return stream.read(&a.pointCount) && stream.read(&a.pointStart) && stream.read(&a.planeIndex);
                    }) &&
          stream.getStatus() == Stream::StreamOk;
}

bool FloorPlanResource::write(Stream& stream) const
{
   bool all = stream.write(FileVersion);
   for (U32 i = 0; i < 3; i++)
      all = all && stream.write(FillWord);
   return all &&
          writeTable(stream, mPlaneTable, "FLR: mPlaneTable",
                     [&](const PlaneF& p)
                     { return stream.write(p.x) && stream.write(p.y) && stream.write(p.z) && stream.write(p.d); }) &&
          writeTable(stream, mPointTable, "FLR: mPointTable",
                     [&](const Point3F& p) { return stream.write(p.x) && stream.write(p.y) && stream.write(p.z); }) &&
          writeTable(stream, mPointLists, "FLR: mPointLists", [&](U32 v) { return stream.write(v); }) &&
          writeTable(stream, mAreas, "FLR: mAreas",
                     [&](const Area& a) {
                        return stream.write(a.pointCount) && stream.write(a.pointStart) && stream.write(a.planeIndex);
                     });
}

FloorPlanResource* FloorPlanResource::create(Stream& stream)
{
   FloorPlanResource* plan = new FloorPlanResource;
   if (plan->read(stream))
      return plan;
   delete plan;
   return nullptr;
}
