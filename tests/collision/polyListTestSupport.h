// Shared fillers for the collector tests: polygons handed over as a filler would.
#pragma once

#include "collision/abstractPolyList.h"

#include <initializer_list>

namespace PolyListTest
{
   /// Adds the points and one polygon over them; its plane from the first three (winding says
   /// which way it faces: clockwise seen from the front).
   inline void addPolygon(AbstractPolyList& list, std::initializer_list<Point3F> points, U32 material = 0)
   {
      U32 indices[16];
      U32 n = 0;
      for (const Point3F& p : points)
         indices[n++] = list.addPoint(p);
      list.begin(material, 0);
      for (U32 i = 0; i < n; i++)
         list.vertex(indices[i]);
      if (n >= 3)
         list.plane(indices[0], indices[1], indices[2]);
      else
         list.plane(PlaneF(0.0f, 0.0f, 1.0f, 0.0f));
      list.end();
   }

   /// A square of half size s at height z facing up (+z).
   inline void addFloor(AbstractPolyList& list, F32 z, F32 s, U32 material = 0)
   {
      addPolygon(list, { Point3F(-s, s, z), Point3F(s, s, z), Point3F(s, -s, z), Point3F(-s, -s, z) }, material);
   }

   inline void useIdentity(AbstractPolyList& list)
   {
      const MatrixF identity(true);
      list.setObjectTransform(&identity, Point3F(1.0f));
   }
}
