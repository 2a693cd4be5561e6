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

   /// Draws a decal frame over the target's vertex frame, with texture coordinates from the
   /// frame's planes; nothing without target, planes or indices.
   void render(S32 frame, S32 decalFrame, TSMaterialList* list);
   /// The material state around the decals of a detail: no extra units, polygon offset toward the
   /// eye, and fading by fog (the fog mode becomes the separate-pass one while they draw).
   static void initDecalMaterials();
   static void resetDecalMaterials();
};
