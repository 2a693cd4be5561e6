// TSSkinMesh: a mesh whose vertices follow several nodes by weight (its file record and data).
#pragma once

#include "ts/tsMesh.h"

class TSSkinMesh : public TSMesh
{
public:
   TSBlockArray<F32> skinWeights;
   TSBlockArray<S32> skinBoneIndices;
   TSBlockArray<S32> skinVertexIndices;
   TSBlockArray<S32> skinNodeIndices;
   TSBlockArray<MatrixF> skinInitialTransforms;
   TSBlockArray<Point3F> skinInitialVertices;
   TSBlockArray<Point3F> skinInitialNormals;

private:
   TSBlockArray<Point3F> loadedVertices, loadedNormals;
   bool skinned = false;

public:
   TSSkinMesh() { meshFlags = SkinMeshType; }
   ~TSSkinMesh() override { releaseSkin(); }

   /// The current vertices and normals from the node transforms of the render state, into the
   /// class-wide scratch that `vertices` and `normals` then point at. Valid until the next skin
   /// update; releaseSkin points them back at the loaded arrays (the scratch may move as it grows).
   void updateSkin();
   void releaseSkin();

   // Drawing, the fog pass and the shadow mask see the current pose, not the loaded arrays (which a
   // skin leaves empty: it has no vertices of its own).
   void render(S32 frame, S32 materialFrame, TSMaterialList* list) override;
   void renderFog(S32 frame, TSMaterialList* list) override;
   void renderShadow(S32 frame, const MatrixF& projection, S32 dim, U32* bits, TSMaterialList* list) override;
   bool fillPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey) override;
   bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildConvexHull() override;

   /// Measures the rest positions, whatever the frame.
   void computeBounds(const MatrixF& transform, Box3F& box, S32 frame = 0, Point3F* centre = nullptr,
                      F32* outRadius = nullptr) const override;
   bool decode(TSMeshDecodeContext& context) override;
   void encode(TSBufferWriter& out) const override;
   bool validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const override;
};
