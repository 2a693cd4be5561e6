// PlaneExtractorPolyList: collects one plane per filled polygon, without repeats, into the caller's vector.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class PlaneExtractorPolyList : public AbstractPolyList
{
public:
   /// A new plane repeats an earlier one when their normals lie within about 20 degrees (dot above
   /// 0.93969) and their distances within DuplicateDistance.
   static constexpr F32 DuplicateNormalDot = 0.93969f;
   static constexpr F32 DuplicateDistance = 100.0f;

   Vector<Point3F> mVertexList;
   Vector<PlaneF> mPolyPlaneList;

   PlaneExtractorPolyList();
   ~PlaneExtractorPolyList() override;

   /// The vector that receives the planes; owned by the caller, attached before the fill.
   void setPlaneList(Vector<PlaneF>* planes) { mPlaneList = planes; }
   /// Empties the vertices and stored planes, not the attached vector.
   void clear();

   /// Always: the planes go to the caller's vector, and the list itself holds nothing of interest.
   bool isEmpty() const override { return true; }
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 v1, U32 v2, U32 v3) override;
   void plane(const PlaneF& p) override;
   void plane(U32 index) override;
   void vertex(U32) override {}
   void end() override;

protected:
   const PlaneF& getIndexedPlane(U32 index) override;

private:
   PlaneF& currentPlane();

   Vector<PlaneF>* mPlaneList = nullptr;
};
