// ConcretePolyList: stores every filled polygon unchanged.
#pragma once

#include "collision/polyRunList.h"

class ConcretePolyList : public PolyRunList<PolyListPoly, Point3F>
{
public:
   ConcretePolyList();
   ~ConcretePolyList() override;

   void render();

   // No polygons, not "always false": collision answering !isEmpty() would report polygons that are not there.
   bool isEmpty() const override { return mPolyList.empty(); }
   U32 addPoint(const Point3F& p) override;
   void end() override;
};
