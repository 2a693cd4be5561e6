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

   TSSkinMesh() { meshFlags = SkinMeshType; }

   /// Measures the rest positions, whatever the frame.
   void computeBounds(const MatrixF& transform, Box3F& box, S32 frame = 0, Point3F* centre = nullptr,
                      F32* outRadius = nullptr) const override;
   bool decode(TSMeshDecodeContext& context) override;
   void encode(TSBufferWriter& out) const override;
   bool validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const override;
};
