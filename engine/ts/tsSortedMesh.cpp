// Sorted record, after the mesh record (whose primitives stay exactly as stored):
//   S32 c          clusters; c x {S32 startPrimitive, S32 endPrimitive, F32 x 3 normal, F32 k,
//                  S32 frontCluster, S32 backCluster}
//   S32 n, n x S32 start cluster of each frame
//   S32 n, n x S32 first vertex of each frame
//   S32 n, n x S32 vertex count of each frame
//   S32 n, n x S32 first texture coordinate of each material frame
//   S32            alwaysWriteDepth (non-zero: true)
//   checkpoint
#include "ts/tsSortedMesh.h"

#include <cstdio>
#include <vector>

#include "ts/tsShapeAlloc.h"

namespace
{
   TSBlockArray<S32> decodeList(TSShapeAlloc& alloc, bool skip, const char* what)
   {
      TSBlockArray<S32> list;
      const S32 n = alloc.getCount32(1, what);
      if (n < 0)
         return list;
      if (skip)
         alloc.skip32(n);
      else
         list.set(static_cast<S32*>(alloc.copy32(n, true)), n);
      return list;
   }

   void encodeList(TSBufferWriter& out, const TSBlockArray<S32>& list)
   {
      out.write32(list.count);
      out.copy32(list.address, list.count);
   }
}

S32 TSSortedMesh::getNumPolys() const
{
   S32 count = 0;
   S32 c = clusters.count - 1;
   for (S32 visited = 0; c >= 0 && c < clusters.count && visited < clusters.count; visited++)
   {
      const Cluster& cluster = clusters[c];
      for (S32 p = cluster.startPrimitive; p < cluster.endPrimitive && p < primitives.count; p++)
         count += std::max(0, S32(primitives[p].elementCount) - 2);
      c = cluster.frontCluster;
   }
   return count;
}

bool TSSortedMesh::clusterChainLoops() const
{
   // Depth-first over the front and back successors: a successor still on the path is a loop.
   enum : U8 { Unseen, OnPath, Done };
   std::vector<U8> state(size_t(clusters.count), Unseen);
   std::vector<std::pair<S32, S32>> path; // cluster, successors tried
   for (S32 root = 0; root < clusters.count; root++)
   {
      if (state[size_t(root)] != Unseen)
         continue;
      state[size_t(root)] = OnPath;
      path.push_back({root, 0});
      while (!path.empty())
      {
         auto& [c, tried] = path.back();
         if (tried == 2)
         {
            state[size_t(c)] = Done;
            path.pop_back();
            continue;
         }
         const S32 next = tried++ == 0 ? clusters[c].frontCluster : clusters[c].backCluster;
         if (next < 0 || next >= clusters.count || state[size_t(next)] == Done)
            continue;
         if (state[size_t(next)] == OnPath)
            return true;
         state[size_t(next)] = OnPath;
         path.push_back({next, 0});
      }
   }
   return false;
}

bool TSSortedMesh::decode(TSMeshDecodeContext& context)
{
   if (!decodeBase(context, false))
      return false;
   TSShapeAlloc& alloc = context.alloc;
   const S32 c = alloc.getCount32(8, "cluster");
   if (c < 0)
      return false;
   if (context.skip)
      alloc.skip32(8 * c);
   else
      clusters.set(static_cast<Cluster*>(alloc.copy32(8 * c, true)), c);
   startCluster = decodeList(alloc, context.skip, "start cluster");
   firstVertex = decodeList(alloc, context.skip, "first vertex");
   frameVertexCount = decodeList(alloc, context.skip, "frame vertex");
   firstTexCoord = decodeList(alloc, context.skip, "first texture coordinate");
   alwaysWriteDepth = alloc.get32() != 0;
   if (!alloc.checkGuards())
      return false;
   registerArrays(context);
   return true;
}

void TSSortedMesh::encode(TSBufferWriter& out) const
{
   encodeBase(out);
   out.write32(clusters.count);
   out.copy32(clusters.address, 8 * clusters.count);
   encodeList(out, startCluster);
   encodeList(out, firstVertex);
   encodeList(out, frameVertexCount);
   encodeList(out, firstTexCoord);
   out.write32(alwaysWriteDepth ? 1 : 0);
   out.writeGuards();
}

bool TSSortedMesh::validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const
{
   if (!TSMesh::validate(materialCount, shape, message, size))
      return false;
   auto refuse = [&](const char* what)
   {
      std::snprintf(message, size, "%s", what);
      return false;
   };
   for (const Cluster& cluster : clusters)
   {
      if (cluster.startPrimitive < 0 || cluster.startPrimitive > cluster.endPrimitive ||
          cluster.endPrimitive > primitives.count)
         return refuse("a cluster names missing primitives");
      if (cluster.frontCluster >= clusters.count || cluster.backCluster >= clusters.count)
         return refuse("a cluster names a missing cluster");
   }
   for (S32 start : startCluster)
      if (start >= clusters.count)
         return refuse("a frame starts at a missing cluster");
   if (clusterChainLoops())
      return refuse("a cluster chain loops");
   if (firstVertex.count != frameVertexCount.count)
      return refuse("frame vertex lists differ in length");
   for (S32 f = 0; f < firstVertex.count; f++)
      if (firstVertex[f] < 0 || frameVertexCount[f] < 0 || S64(firstVertex[f]) + frameVertexCount[f] > vertices.count)
         return refuse("a frame runs past the vertices");
   S32 t = 0;
   getTexCoords(&t);
   for (S32 first : firstTexCoord)
      if (first < 0 || S64(first) + verticesPerFrame > t)
         return refuse("a material frame runs past the texture coordinates");
   return true;
}
