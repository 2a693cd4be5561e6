// Helpers of the shape tests: shapes written to bytes and read back, and table comparisons.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsSkinMesh.h"
#include "ts/tsSortedMesh.h"

namespace ShapeTest
{
   // Takes a shape to bytes with bytesOf() and back with readShape(), and compares two shapes with
   // expectSameTables(), which turns their tables into byte strings through raw() and
   // meshTables(). Equality of those tables is therefore bitwise: 0.0 and -0.0 differ, and padding
   // bytes would count too. Differences are reported as test failures and not returned, while a
   // refused read shows only in the pointer, which the caller has to check before use.
   typedef std::unique_ptr<TSShape> ShapePtr;

   inline std::string bytesOf(const TSShape& shape)
   {
      // The stream writes into this fixed buffer, so a shape must fit in 4 << 20 = 4194304 bytes;
      // the returned string is cut to what was written. A failed write is recorded but does not
      // stop the function, which then returns the bytes up to the stream's position.
      std::vector<char> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(shape.write(out));
      return std::string(buffer.data(), out.getPosition());
   }

   /// A shape read from bytes; null when refused.
   inline ShapePtr readShape(const std::string& bytes)
   {
      // The stream takes a pointer to non-const memory, so it gets a copy that lives until the
      // read is done.
      std::string copy = bytes;
      MemStream in(U32(copy.size()), copy.data(), true, false);
      return ShapePtr(TSShape::constructFromStream(&in));
   }

   template <class T> std::string raw(const T* data, S64 count)
   {
      // A count of zero or less gives an empty string without touching the pointer, which may then
      // be null.
      return count > 0 ? std::string(reinterpret_cast<const char*>(data), size_t(count) * sizeof(T)) : std::string();
   }

   /// Every table of a mesh as bytes, for comparing two meshes.
   inline std::string meshTables(const TSMesh* mesh, U32 type)
   {
      if (!mesh)
         return "null";
      if (type == TSMesh::DecalMeshType)
      {
         // The slot's pointer type is TSMesh, but the type argument says what it holds. A decal
         // mesh is handled whole here and returns before the TSMesh fields below are read.
         const TSDecalMesh* d = reinterpret_cast<const TSDecalMesh*>(mesh);
         return raw(d->primitives.address, d->primitives.count) + raw(d->indices.address, d->indices.count) +
                raw(d->frameStartPrimitive.address, d->frameStartPrimitive.count) +
                raw(d->texGenS.address, d->texGenS.count) + raw(d->texGenT.address, d->texGenT.count) +
                raw(&d->decalMaterial, 1);
      }
      // getTexCoords() fills this with the number of coordinates, so that call must come before
      // raw(tex, t).
      S32 t = 0;
      const Point2F* tex = mesh->getTexCoords(&t);
      std::string out = raw(&mesh->meshFlags, 1) + raw(&mesh->sourceMesh, 1) + raw(&mesh->frameCount, 1) +
                        raw(&mesh->materialFrameCount, 1) + raw(&mesh->verticesPerFrame, 1) +
                        raw(mesh->vertices.address, mesh->vertices.count) +
                        raw(mesh->normals.address, mesh->normals.count) + raw(tex, t) +
                        raw(mesh->primitives.address, mesh->primitives.count) +
                        raw(mesh->indices.address, mesh->indices.count) +
                        raw(mesh->collapseTargets.address, mesh->collapseTargets.count);
      // Skins and sorted meshes add their own tables to the common ones above; the static_cast
      // relies on the type passed in being the mesh's real one.
      if (type == TSMesh::SkinMeshType)
      {
         const TSSkinMesh* s = static_cast<const TSSkinMesh*>(mesh);
         out += raw(s->skinInitialVertices.address, s->skinInitialVertices.count) +
                raw(s->skinInitialNormals.address, s->skinInitialNormals.count) +
                raw(s->skinInitialTransforms.address, s->skinInitialTransforms.count) +
                raw(s->skinVertexIndices.address, s->skinVertexIndices.count) +
                raw(s->skinBoneIndices.address, s->skinBoneIndices.count) +
                raw(s->skinWeights.address, s->skinWeights.count) +
                raw(s->skinNodeIndices.address, s->skinNodeIndices.count);
      }
      if (type == TSMesh::SortedMeshType)
      {
         const TSSortedMesh* s = static_cast<const TSSortedMesh*>(mesh);
         out += raw(s->clusters.address, s->clusters.count) + raw(s->startCluster.address, s->startCluster.count) +
                raw(s->firstVertex.address, s->firstVertex.count) +
                raw(s->frameVertexCount.address, s->frameVertexCount.count) +
                raw(s->firstTexCoord.address, s->firstTexCoord.count) + raw(&s->alwaysWriteDepth, 1);
      }
      return out;
   }

   /// Expects two shapes to hold equal tables.
   inline void expectSameTables(const TSShape& a, const TSShape& b)
   {
      // EXPECT lets one run report each table that differs; ASSERT is kept for the counts and
      // pointers that later steps rely on.
      EXPECT_EQ(raw(a.nodes.address, a.nodes.count), raw(b.nodes.address, b.nodes.count));
      EXPECT_EQ(raw(a.objects.address, a.objects.count), raw(b.objects.address, b.objects.count));
      EXPECT_EQ(raw(a.decals.address, a.decals.count), raw(b.decals.address, b.decals.count));
      EXPECT_EQ(raw(a.iflMaterials.address, a.iflMaterials.count), raw(b.iflMaterials.address, b.iflMaterials.count));
      EXPECT_EQ(raw(a.objectStates.address, a.objectStates.count), raw(b.objectStates.address, b.objectStates.count));
      EXPECT_EQ(raw(a.decalStates.address, a.decalStates.count), raw(b.decalStates.address, b.decalStates.count));
      EXPECT_EQ(raw(a.details.address, a.details.count), raw(b.details.address, b.details.count));
      EXPECT_EQ(raw(a.defaultRotations.address, a.defaultRotations.count),
                raw(b.defaultRotations.address, b.defaultRotations.count));
      EXPECT_EQ(raw(a.defaultTranslations.address, a.defaultTranslations.count),
                raw(b.defaultTranslations.address, b.defaultTranslations.count));
      EXPECT_EQ(raw(a.subshapeFirstObject.address, a.subshapeFirstObject.count),
                raw(b.subshapeFirstObject.address, b.subshapeFirstObject.count));
      EXPECT_EQ(raw(a.subshapeObjectCount.address, a.subshapeObjectCount.count),
                raw(b.subshapeObjectCount.address, b.subshapeObjectCount.count));
      EXPECT_EQ(raw(a.keyRotations.address(), a.keyRotations.size()),
                raw(b.keyRotations.address(), b.keyRotations.size()));
      EXPECT_EQ(raw(a.keyTranslations.address(), a.keyTranslations.size()),
                raw(b.keyTranslations.address(), b.keyTranslations.size()));
      EXPECT_EQ(raw(a.triggers.address(), a.triggers.size()), raw(b.triggers.address(), b.triggers.size()));
      // The loop indexes both lists by a's size, so the counts must agree first. ASSERT returns
      // from this helper only; a caller that must stop as well needs ASSERT_NO_FATAL_FAILURE
      // around the call.
      ASSERT_EQ(a.sequences.size(), b.sequences.size());
      for (U32 i = 0; i < a.sequences.size(); i++)
      {
         const TSShape::Sequence& x = a.sequences[i];
         const TSShape::Sequence& y = b.sequences[i];
         // Sequences are matched on the fields named here; durations, priorities and the other
         // sets are not compared.
         EXPECT_EQ(x.nameIndex, y.nameIndex);
         EXPECT_EQ(x.flags, y.flags);
         EXPECT_EQ(x.keyframeCount, y.keyframeCount);
         EXPECT_EQ(x.baseRotation, y.baseRotation);
         EXPECT_EQ(x.firstTrigger, y.firstTrigger);
         EXPECT_TRUE(x.rotationSet == y.rotationSet);
      }
      ASSERT_EQ(a.names.size(), b.names.size());
      for (U32 i = 0; i < a.names.size(); i++)
         EXPECT_STREQ(a.names[i], b.names[i]);
      ASSERT_EQ(a.meshes.count, b.meshes.count);
      for (S32 m = 0; m < a.meshes.count; m++)
      {
         EXPECT_EQ(a.meshTypes[m], b.meshTypes[m]) << "mesh " << m;
         // Each side is read by its own type, so unequal types, already reported above, still give
         // matching casts.
         EXPECT_EQ(meshTables(a.meshes[m], a.meshTypes[m]), meshTables(b.meshes[m], b.meshTypes[m])) << "mesh " << m;
      }
      // Passes when both lists exist or both are null, so testing a's alone is enough below.
      ASSERT_EQ(!a.materialList, !b.materialList);
      if (a.materialList)
      {
         ASSERT_EQ(a.materialList->size(), b.materialList->size());
         // Materials are compared by number and flags, not by name.
         EXPECT_EQ(raw(a.materialList->materialFlags.address(), a.materialList->size()),
                   raw(b.materialList->materialFlags.address(), b.materialList->size()));
      }
   }
}
