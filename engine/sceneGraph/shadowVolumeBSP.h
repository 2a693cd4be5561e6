// ShadowVolumeBSP: a BSP tree of the shadow volumes that occluders cast from one directional light.
#pragma once

#include "core/dataChunker.h"
#include "core/tVector.h"
#include "math/planeF.h"

struct LightInfo;

/// Occluders go in nearest to the light first: a polygon reaching a lit region attaches its own
/// volume (planes through its edges along the light, closed by its plane); one falling inside a
/// volume is recorded as shadowed by it. Receivers are then tested or measured against the tree.
/// The front of every volume plane is the volume's inside: a missing front child means shadowed,
/// a missing back child lit.
class ShadowVolumeBSP
{
public:
   /// The user's surface record: the tree adds the volumes that shadow it. Records in mSurfaces
   /// belong to the tree.
   struct SurfaceInfo
   {
      virtual ~SurfaceInfo() = default;
      Vector<U32> mShadowVolumes;
   };

   struct SVNode
   {
      SVNode* front;
      SVNode* back;
      U32 planeIndex;
      U32 shadowVolume; ///< the volume this node belongs to
      SurfaceInfo* surface;
   };

   struct SVPoly
   {
      static constexpr U32 MaxPoints = 32;

      U32 numPoints;
      Point3F points[MaxPoints];
      PlaneF plane;
      SVNode* lastCapNode; ///< the volume end whose back side the polygon passed
      U32 shadowVolume;    ///< the polygon's own volume
      SVPoly* next;
      SurfaceInfo* target; ///< collects the volumes shadowing this polygon

      /// Appends a point; false (and nothing added) when the polygon is full.
      bool addPoint(const Point3F& p);
   };

   /// Polygon classes against a plane.
   enum Side
   {
      Front = 0,
      Back = 1,
      On = 2,
      Spanning = 3,
   };

   ShadowVolumeBSP();
   ~ShadowVolumeBSP();

   SVPoly* createPoly();
   SVPoly* copyPoly(const SVPoly& src);
   /// Frees the polygon and everything chained after it.
   void freePoly(SVPoly* poly);
   SVNode* createNode();
   /// Frees the node's subtree, then the node.
   void freeNode(SVNode* node);

   U32 addPlane(const PlaneF& plane);
   const PlaneF& getPlane(U32 index) const { return mPlanes[index]; }
   SVNode* getShadowVolume(U32 index) const { return mShadowVolumes[index]; }
   U32 getShadowVolumeCount() const { return mShadowVolumes.size(); }

   /// Builds the polygon's volume for a directional light; nothing for other lights.
   void buildPolyVolume(SVPoly* poly, const LightInfo* light);
   /// Filters the polygon (consumed) down from link; pass &mRoot.
   void insertPoly(SVNode** link, SVPoly* poly);
   /// True when some part of the polygon (consumed) lies inside a volume.
   bool testPoly(SVNode* node, SVPoly* poly);
   /// Chains the lit pieces of the polygon (consumed) onto *lit.
   void clipToLit(SVNode* node, SVPoly* poly, SVPoly** lit);
   /// Chains the pieces of the polygon (consumed) inside one volume onto *inside.
   void clipToVolume(SVNode* firstOfVolume, SVPoly* poly, SVPoly** inside);
   bool isPointInShadow(SVNode* node, const Point3F& p) const;

   /// Area of the polygon and of every polygon chained after it.
   F32 getPolyArea(const SVPoly* poly) const;
   /// The lit area of the polygon (consumed) below node.
   F32 getClippedSurfaceArea(SVNode* node, SVPoly* poly);
   /// The lit area of a chain of polygons (consumed) against each volume the record names.
   F32 getLitSurfaceArea(SVPoly* polys, const SurfaceInfo* volumes);
   /// Takes back every volume added since the first polygon with a target.
   void removeLastTargets();

   Side classifyPoly(const SVPoly* poly, const PlaneF& plane) const;
   /// Both pieces keep the plane, cap node, volume and target; consumes nothing.
   void splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** front, SVPoly** back);

   SVNode* mRoot = nullptr;
   Vector<SurfaceInfo*> mSurfaces;

private:
   static void addVolumeOnce(SurfaceInfo* surface, U32 volume);
   /// A copy of a volume's node chain.
   SVNode* copyVolume(U32 volume);
   void setMarkFromVolume(U32 volume);

   DataChunker mNodeChunker;
   DataChunker mPolyChunker;
   Vector<SVNode*> mShadowVolumes;
   Vector<PlaneF> mPlanes;
   SVNode* mFreeNodes = nullptr;
   SVPoly* mFreePolys = nullptr;
   Vector<SVNode*> mAttachNodes;
   SVNode* mFirstTargetVolume = nullptr;
};
