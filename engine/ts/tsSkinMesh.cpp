// Skin record, after the mesh record (arrays marked "own" are absent when the mesh shares them):
//   S32 r        rest vertices; r x 3 F32 rest positions, r x 3 F32 rest normals (own)
//   8: r bytes   normal codes (own, version 22 and later; passed over)
//   S32 b        bones; b x 16 F32 row-major rest-to-bone transforms (own)
//   S32 w        influences; w S32 vertex indices, w S32 bone indices, w F32 weights (own)
//   S32 n        nodes; n S32 shape node of each bone (own)
//   checkpoint
#include "ts/tsSkinMesh.h"

#include <cstdio>

#include "ts/tsShapeAlloc.h"

// Measures the rest positions. The frame argument goes unused, so the box is that of the unposed
// skin under transform.
void TSSkinMesh::computeBounds(const MatrixF& transform, Box3F& box, S32, Point3F* centre, F32* outRadius) const
{
   boundsOf(skinInitialVertices.address, skinInitialVertices.count, transform, box, centre, outRadius);
}

// Each count is read even when the mesh shares its arrays; decodeShared is then given the source's
// array and count from the registry. The reads follow the record's order, and leaving one out
// would put the later ones out of step.
bool TSSkinMesh::decode(TSMeshDecodeContext& context)
{
   // The base vertices of a skin point at the rest vertices read below.
   if (!decodeBase(context, true))
      return false;
   TSShapeAlloc& alloc = context.alloc;
   // Stays null for a mesh with its own arrays, hence the null and 0 fallbacks below.
   const TSMeshRegistryEntry* source = sourceMesh >= 0 ? &context.registry[sourceMesh] : nullptr;
   const bool kept = source && source->kept;

   const S32 r = alloc.get32();
   skinInitialVertices.set((Point3F*)decodeShared(context, r, 3, source ? source->initialVertices : nullptr,
                                                  source ? source->restCount : 0, kept),
                           r);
   skinInitialNormals.set((Point3F*)decodeShared(context, r, 3, source ? source->initialNormals : nullptr,
                                                 source ? source->restCount : 0, kept),
                          r);
   // The codes are present only in a record with its own arrays. A negative r must not reach the
   // cast: -1 would become a skip of 4294967295 bytes.
   if (sourceMesh < 0 && context.version >= 22)
      alloc.skip8(U32(std::max(r, 0)));
   const S32 b = alloc.get32();
   skinInitialTransforms.set((MatrixF*)decodeShared(context, b, 16, source ? source->initialTransforms : nullptr,
                                                    source ? source->boneCount : 0, kept),
                             b);
   // One count covers three parallel arrays: entry k of each gives the vertex, bone and weight of
   // influence k.
   const S32 w = alloc.get32();
   const S32 sourceW = source ? source->influenceCount : 0;
   skinVertexIndices.set((S32*)decodeShared(context, w, 1, source ? source->vertexIndices : nullptr, sourceW, kept), w);
   skinBoneIndices.set((S32*)decodeShared(context, w, 1, source ? source->boneIndices : nullptr, sourceW, kept), w);
   skinWeights.set((F32*)decodeShared(context, w, 1, source ? source->weights : nullptr, sourceW, kept), w);
   const S32 n = alloc.get32();
   skinNodeIndices.set(
      (S32*)decodeShared(context, n, 1, source ? source->nodeIndices : nullptr, source ? source->nodeCount : 0, kept),
      n);
   if (!alloc.checkGuards())
      return false;

   // Files before version 19 get their bounds from the rest positions just read, so this waits for
   // a pass with a destination and a mesh that is not skipped.
   if (context.version < 19 && alloc.hasDestination() && !context.skip)
   {
      MatrixF identity(true);
      computeBounds(identity, bounds, -1, &center, &radius);
   }

   // The assignments below follow this call so that they have the last word: the entry's vertices
   // and normals are the rest arrays, where a later mesh that names this slot as its source finds
   // them.
   registerArrays(context);
   TSMeshRegistryEntry& entry = context.registry[context.slot];
   entry.vertices = entry.initialVertices = skinInitialVertices.address;
   entry.normals = entry.initialNormals = skinInitialNormals.address;
   entry.vertexCount = entry.restCount = skinInitialVertices.count;
   entry.initialTransforms = skinInitialTransforms.address;
   entry.boneCount = skinInitialTransforms.count;
   entry.vertexIndices = skinVertexIndices.address;
   entry.boneIndices = skinBoneIndices.address;
   entry.weights = skinWeights.address;
   entry.influenceCount = skinVertexIndices.count;
   entry.nodeIndices = skinNodeIndices.address;
   entry.nodeCount = skinNodeIndices.count;
   return true;
}

// Mirrors decode: the counts go out in either case, the arrays only when the mesh owns them.
void TSSkinMesh::encode(TSBufferWriter& out) const
{
   encodeBase(out);
   out.write32(skinInitialVertices.count);
   if (sourceMesh < 0)
   {
      out.copy32(skinInitialVertices.address, 3 * skinInitialVertices.count);
      out.copy32(skinInitialNormals.address, 3 * skinInitialNormals.count);
      // Writes one byte for each normal. The reader passes over r bytes, the vertex count, so
      // there must be as many normals as vertices, which validate checks.
      for (const Point3F& normal : skinInitialNormals)
         out.write8(S8(encodeNormal(normal)));
   }
   out.write32(skinInitialTransforms.count);
   if (sourceMesh < 0)
      out.copy32(skinInitialTransforms.address, 16 * skinInitialTransforms.count);
   out.write32(skinVertexIndices.count);
   if (sourceMesh < 0)
   {
      out.copy32(skinVertexIndices.address, skinVertexIndices.count);
      out.copy32(skinBoneIndices.address, skinBoneIndices.count);
      out.copy32(skinWeights.address, skinWeights.count);
   }
   out.write32(skinNodeIndices.count);
   if (sourceMesh < 0)
      out.copy32(skinNodeIndices.address, skinNodeIndices.count);
   out.writeGuards();
}

bool TSSkinMesh::validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const
{
   if (!TSMesh::validate(materialCount, shape, message, size))
      return false;
   auto refuse = [&](const char* what)
   {
      std::snprintf(message, size, "%s", what);
      return false;
   };
   if (skinInitialNormals.count != skinInitialVertices.count)
      return refuse("skin rest normals do not match its rest vertices");
   for (S32 k = 0; k < skinVertexIndices.count; k++)
   {
      if (skinVertexIndices[k] < 0 || skinVertexIndices[k] >= skinInitialVertices.count)
         return refuse("a skin influence names a missing vertex");
      // Bones have a node list and a transform list with separate counts, and a bone must be in
      // both: with 4 transforms and 3 nodes, bone 3 is refused.
      if (skinBoneIndices[k] < 0 || skinBoneIndices[k] >= skinNodeIndices.count ||
          skinBoneIndices[k] >= skinInitialTransforms.count)
         return refuse("a skin influence names a missing bone");
   }
   // Unlike the node of an object, -1 is refused here: each bone must have a node.
   for (S32 node : skinNodeIndices)
      if (node < 0 || node >= shape.nodes.count)
         return refuse("a skin bone names a missing node");
   return true;
}
