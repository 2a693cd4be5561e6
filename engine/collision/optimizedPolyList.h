// OptimizedPolyList: stores filled polygons with each distinct point and plane kept once.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class OptimizedPolyList : public AbstractPolyList
{
public:
   struct Poly
   {
      U32 plane; ///< index into the plane list
      SceneObject* object;
      U32 material;
      U32 vertexStart;
      U32 vertexCount;
      U32 surfaceKey;
   };

   /// A polygon on its own: its distinct points, and indices into them.
   struct ExtractedPoly
   {
      PlaneF plane;
      SceneObject* object = nullptr;
      U32 material = 0;
      U32 surfaceKey = 0;
      Vector<U32> indices;
      Vector<Point3F> points;
   };

   /// Points and planes closer than this on every component are the same.
   static constexpr F32 MergeTolerance = 0.01f;

   Vector<Poly> mPolyList;
   Vector<Point3F> mPoints;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPlaneList;

   OptimizedPolyList();
   ~OptimizedPolyList() override;

   void clear();
   void render();

   /// Appends polygon polyIndex to target, through target's transform and merging.
   void copyPolyToList(OptimizedPolyList* target, U32 polyIndex) const;
   void extractPoly(U32 polyIndex, ExtractedPoly& out) const;
   void addExtractedPoly(const ExtractedPoly& poly);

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

private:
   /// The index of a stored plane equal to p within the tolerance, else p appended (already in
   /// the list's space).
   U32 mergePlane(const PlaneF& p);
};
