// ExtrudedPolyList: the earliest contacts of a convex volume swept along a displacement.
#pragma once

#include "collision/abstractPolyList.h"
#include "sim/collision.h"
#include "collision/polyhedron.h"
#include "core/tVector.h"

/// Use: extrude, setVelocity (the same displacement), setCollisionList, the fill, then
/// clampCollisionTime. Each filled polygon is tested against every face that faces the motion
/// and forgotten; the attached list keeps only contacts at the earliest time found.
class ExtrudedPolyList : public AbstractPolyList
{
public:
   /// One bit per plane of the swept volume.
   typedef U64 PlaneMask;
   static constexpr U32 MaxPlanes = 64;

   struct Vertex
   {
      Point3F point;
      PlaneMask mask; ///< bit i set when the point lies outside swept plane i (a polygon's own points: or on it)
   };

   struct SweptFace
   {
      bool active;         ///< the face faces the motion
      PlaneF plane;        ///< the polyhedron's face plane
      F32 faceDot;         ///< plane normal . velocity
      PlaneMask planeMask; ///< the planes bounding the prism this face sweeps
      F32 polyDot;         ///< -(polygon normal . face normal), per polygon
      F32 time;            ///< fraction of the move at which the face meets the polygon
      Point3F point;
      F32 height; ///< highest z of the polygon's reached vertices
   };

   ExtrudedPolyList();
   ~ExtrudedPolyList() override;

   void extrude(const Polyhedron& polyhedron, const Point3F& displacement);
   void setVelocity(const Point3F& velocity);
   /// Attaches the list: count 0, t 2.0.
   void setCollisionList(CollisionList* list);
   /// Clamps t to [0, 1] when the list holds a contact.
   void clampCollisionTime();
   void render();

   const Vector<PlaneF>& getPlaneList() const { return mPlaneList; }
   const Vector<SweptFace>& getExtrudedFaces() const { return mExtrudedList; }

   bool isEmpty() const override;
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
   /// Appends a swept plane and its negation, always in pairs from an even index: the plane's bit
   /// (its negation's is the next), or 0 when the masks are full.
   PlaneMask addSweptPlanes(const PlaneF& plane);
   /// Whether face meets the current polygon; fills the face's time, point and height.
   bool testFace(SweptFace& face);
   /// Cuts the current polygon by the swept planes of cutMask; false when it is cut away, else
   /// its final run is mIndexList[runStart..end).
   bool clipToPrism(PlaneMask cutMask, U32& runStart);
   /// Drops the vertices and indices a face test appended.
   void restoreLists(U32 vertexCount, U32 indexCount);

   Vector<Vertex> mVertexList;
   Vector<U32> mIndexList;
   Vector<SweptFace> mExtrudedList;
   Vector<PlaneF> mPlaneList;
   VectorF mVelocity = VectorF(0.0f);
   VectorF mNormalVelocity = VectorF(0.0f);
   struct
   {
      PlaneF plane;
      SceneObject* object;
      U32 material;
   } mPoly = {};
   CollisionList* mCollisionList = nullptr;
   Vector<PlaneF> mPolyPlaneList;
};
