// TSSortedMesh: translucent geometry drawn in a view-dependent cluster order (its record and data;
// its drawing lives with the other meshes' in tsMeshRender.cpp).
#pragma once

#include "ts/tsMesh.h"

class TSSortedMesh : public TSMesh
{
public:
   struct Cluster
   {
      S32 startPrimitive;
      S32 endPrimitive; ///< one past the last
      Point3F normal;
      F32 k;
      S32 frontCluster;
      S32 backCluster;
   };

   TSBlockArray<Cluster> clusters;
   TSBlockArray<S32> startCluster;
   TSBlockArray<S32> firstVertex;
   TSBlockArray<S32> frameVertexCount;
   TSBlockArray<S32> firstTexCoord;
   bool alwaysWriteDepth = false;

   TSSortedMesh() { meshFlags = SortedMeshType; }

   /// Polygons along the front chain from the last cluster (a cycle stops after every cluster).
   S32 getNumPolys() const override;
   /// Walks the clusters from the frame's start cluster in the order the eye asks for.
   void render(S32 frame, S32 materialFrame, TSMaterialList* list) override;
   bool fillPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey) override;
   bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildConvexHull() override;
   bool decode(TSMeshDecodeContext& context) override;
   void encode(TSBufferWriter& out) const override;
   bool validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const override;
   /// Whether some front or back successor leads back to a cluster already on the way.
   bool clusterChainLoops() const;
};
