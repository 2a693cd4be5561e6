// TSDecalMesh: primitives painted over another mesh's vertices, with texture planes per decal frame.
#pragma once

#include "math/point.h"
#include "ts/tsMesh.h"

class TSDecalMesh
{
public:
   TSMesh* targetMesh = nullptr;
   TSBlockArray<TSMesh::Primitive> primitives;
   TSBlockArray<U16> indices;
   TSBlockArray<S32> frameStartPrimitive;
   TSBlockArray<Point4F> texGenS;
   TSBlockArray<Point4F> texGenT;
   S32 decalMaterial = 0;

   /// Reads the record into the block, or into a scratch record (null) when counting or skipping.
   static TSDecalMesh* decodeDecal(TSMeshDecodeContext& context, bool& ok);
   bool decode(TSMeshDecodeContext& context);
   void encode(TSBufferWriter& out) const;
   /// Frame starts and primitives within their tables; indices below the target's vertex count
   /// when a target is given.
   bool validate(const TSMesh* target, S32 materialCount, char* message, U32 size) const;
};
