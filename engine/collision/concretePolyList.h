// ConcretePolyList: stores every filled polygon unchanged.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class ConcretePolyList : public AbstractPolyList
{
public:
   struct Poly
   {
      PlaneF plane;
      SceneObject* object;
      U32 material;
      U32 vertexStart;
      U32 vertexCount;
      U32 surfaceKey;
   };

   Vector<Poly> mPolyList;
   Vector<Point3F> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPolyPlaneList;

   ConcretePolyList();
   ~ConcretePolyList() override;

   void clear();
   void render();

   bool isEmpty() const override { return mPolyList.empty(); }
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 v1, U32 v2, U32 v3) override;
   void plane(const PlaneF& p) override;
   void plane(U32 index) override;
   void vertex(U32 vi) override;
   void end() override;

protected:
   const PlaneF& getIndexedPlane(U32 index) override;
};
