// Meshes as loaded: primitive conversion, polygon counts, bounds, every mesh record type through
// a file, arrays shared between details, and meshes passed over by the skip-detail preference.
#include <gtest/gtest.h>

#include <vector>

#include "core/contentTree.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeBuilder.h"

using namespace ShapeTest;

namespace
{
   typedef TSShapeBuilder::Mesh Mesh;
   constexpr U32 Strip = TSMesh::Primitive::Strip;
   constexpr U32 List = TSMesh::Primitive::Triangles;

   class MeshTest : public ContentTreeTest
   {
   protected:
      // The two settings changed here are static members of TSShape, so a value set by one test
      // would still hold in the next. They go back to false and 0 before the base class tears
      // down.
      void TearDown() override
      {
         TSShape::smUseTriangles = false;
         TSShape::smSkipLoadDLs = 0;
         ContentTreeTest::TearDown();
      }
   };

   /// A mesh of n vertices on a line with the given primitives over the given indices.
   Mesh lineMesh(S32 n, std::vector<TSMesh::Primitive> prims, std::vector<U16> indices)
   {
      Mesh mesh;
      for (S32 v = 0; v < n; v++)
      {
         // y alternates between 0 and 1, so three consecutive vertices never lie on one line and
         // form a real triangle. Vertex 3 comes out as (3, 1, 0).
         mesh.vertices.push_back(Point3F(F32(v), F32(v % 2), 0.0f));
         mesh.normals.push_back(Point3F(0, 0, 1));
         mesh.texCoords.push_back(Point2F(0, 0));
      }
      // All n vertices make up a single frame.
      mesh.verticesPerFrame = n;
      for (const auto& p : prims)
         mesh.primitives.push_back(p);
      for (U16 i : indices)
         mesh.indices.push_back(i);
      return mesh;
   }

   /// One object with the meshes given as its details, one material, one subshape.
   TSShapeBuilder shapeOf(const std::vector<Mesh>& meshes)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("thing", root, S32(meshes.size()));
      for (U32 d = 0; d < meshes.size(); d++)
      {
         // The object's meshes occupy consecutive slots from firstMesh, with detail d at firstMesh
         // + d. A sourceMesh set by the caller is copied as it stands, so it must already be a
         // slot number in the builder's table.
         b.meshes[b.objects[object].firstMesh + d] = meshes[d];
         // Sizes fall by one per detail (100, 99, 98), so the first mesh given is the finest.
         b.addDetail("detail", 0, S32(d), 100.0f - F32(d));
      }
      b.smallestVisibleDetail = S32(meshes.size()) - 1;
      b.addSubshape();
      return b;
   }

   TSMaterialList* materials(U32 count)
   {
      TSMaterialList* list = new TSMaterialList;
      for (U32 i = 0; i < count; i++)
         list->push("skin", TSMaterialList::MatWrapS);
      return list;
   }

   // Builds the shape, writes it to bytes and reads those back, so the result comes from the
   // reader and not the builder. The built shape is freed on return. The pointer is empty when the
   // reader refuses the bytes. Two materials by default make material indices 0 and 1 valid.
   ShapePtr roundTrip(const TSShapeBuilder& b, U32 materialCount = 2)
   {
      ShapePtr built(b.build(materials(materialCount)));
      return readShape(bytesOf(*built));
   }

   // Copies the indices into a vector so that a whole array can be compared, and printed on a
   // mismatch, in one expectation.
   std::vector<U16> indicesOf(const TSMesh* mesh)
   {
      return std::vector<U16>(mesh->indices.begin(), mesh->indices.end());
   }
}

TEST_F(MeshTest, StripsTooShortForATriangleAreDroppedOthersStayAsStored)
{
   // A strip of n indices gives n - 2 triangles, so the first one, with 2, gives none. Its indices
   // 0 and 1 go with it, leaving six. The strip and the list that remain hold one triangle each,
   // hence 2 polygons.
   ShapePtr shape = roundTrip(shapeOf(
      { lineMesh(8, { { 0, 2, Strip | 0 }, { 2, 3, Strip | 1 }, { 5, 3, List | 1 } }, { 0, 1, 2, 3, 4, 5, 6, 7 }) }));
   ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
   const TSMesh* mesh = shape->meshes[0];
   ASSERT_EQ(mesh->primitives.count, 2);
   EXPECT_TRUE(mesh->primitives[0].isStrip());
   EXPECT_EQ(mesh->primitives[0].elementCount, 3);
   EXPECT_EQ(indicesOf(mesh), (std::vector<U16>{ 2, 3, 4, 5, 6, 7 }));
   EXPECT_EQ(mesh->getNumPolys(), 2);
   EXPECT_EQ(shape->details[0].polyCount, 2);
}

TEST_F(MeshTest, WithUseTrianglesStripsOfOneMaterialMergeIntoOneListWithoutDegenerateTriangles)
{
   // Must be set before roundTrip, because the reading happens inside that call.
   TSShape::smUseTriangles = true;
   // Strip 0 1 2 3 becomes 0 1 2 and 2 1 3, the second with its first two corners swapped to keep
   // the winding. Strip 4 5 6 is one triangle, and 5 5 6 repeats a corner and is dropped. That
   // makes 9 indices for material 1. The list of material 0 stays a primitive of its own, starting
   // at 9.
   ShapePtr shape = roundTrip(
      shapeOf({ lineMesh(8, { { 0, 4, Strip | 1 }, { 4, 3, Strip | 1 }, { 7, 3, Strip | 1 }, { 10, 3, List | 0 } },
                         { 0, 1, 2, 3, 4, 5, 6, 5, 5, 6, 0, 1, 2 }) }));
   ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
   const TSMesh* mesh = shape->meshes[0];
   ASSERT_EQ(mesh->primitives.count, 2);
   EXPECT_EQ(mesh->primitives[0].materialWord, 1u);
   EXPECT_EQ(mesh->primitives[0].elementCount, 9);
   EXPECT_EQ(mesh->primitives[1].start, 9);
   EXPECT_EQ(indicesOf(mesh), (std::vector<U16>{ 0, 1, 2, 2, 1, 3, 4, 5, 6, 0, 1, 2 }));
}

TEST_F(MeshTest, PolygonCountsAndBounds)
{
   struct Case
   {
      TSMesh::Primitive prim;
      S32 polys;
   };
   // A list gives count / 3 rounded down, so 7 indices make 2 triangles. A strip gives count - 2,
   // so 6 make 4 and 3 make 1.
   const Case cases[] = {
      { { 0, 7, List }, 2 }, { { 0, 6, Strip }, 4 }, { { 0, 3, Strip }, 1 }, { { 0, 0, List }, 0 }
   };
   for (const Case& c : cases)
   {
      TSMesh mesh;
      TSMesh::Primitive prim = c.prim;
      mesh.primitives.set(&prim, 1);
      EXPECT_EQ(mesh.getNumPolys(), c.polys);
   }
   TSMesh empty;
   // The box, centre and radius start out non-zero, so the zeros expected below can only have been
   // written by computeBounds for a mesh without vertices.
   Box3F box;
   box.min.set(5, 5, 5);
   box.max.set(6, 6, 6);
   Point3F centre(1, 1, 1);
   F32 radius = 3.0f;
   empty.computeBounds(MatrixF(true), box, -1, &centre, &radius);
   EXPECT_EQ(box.min, Point3F(0, 0, 0));
   EXPECT_EQ(box.max, Point3F(0, 0, 0));
   EXPECT_EQ(centre, Point3F(0, 0, 0));
   EXPECT_EQ(radius, 0.0f);
}

TEST_F(MeshTest, EveryMeshTypeAndSharedArraysSurviveARoundTrip)
{
   Mesh standard = lineMesh(4, { { 0, 4, Strip | 0 } }, { 0, 1, 2, 3 });
   standard.collapseTargets.push_back(0);
   Mesh shared = standard;
   // Names slot 0 as the owner of the arrays. After reading, both meshes must point at the same
   // vertex memory, which the address comparison below checks.
   shared.sourceMesh = 0;
   Mesh sorted = lineMesh(4, { { 0, 3, List | 1 }, { 1, 3, List | 0 } }, { 0, 1, 2, 1, 2, 3 });
   sorted.type = TSMesh::SortedMeshType;
   sorted.clusters.push_back({ 0, 1, Point3F(0, 0, 1), 0.5f, 1, -1 });
   sorted.clusters.push_back({ 1, 2, Point3F(0, 1, 0), 0.0f, -1, -1 });
   sorted.startCluster.push_back(0);
   sorted.firstVertex.push_back(0);
   sorted.frameVertexCount.push_back(4);
   sorted.firstTexCoord.push_back(0);
   sorted.alwaysWriteDepth = true;
   // Built with no vertices because a skin keeps its own in initialVertices. The loop therefore
   // adds the texture coordinates too, and verticesPerFrame is set to 3 by hand afterwards.
   Mesh skin = lineMesh(0, { { 0, 3, Strip | 1 } }, { 0, 1, 2 });
   skin.type = TSMesh::SkinMeshType;
   for (S32 v = 0; v < 3; v++)
   {
      skin.initialVertices.push_back(Point3F(F32(v), 1, 2));
      skin.initialNormals.push_back(Point3F(0, 1, 0));
      skin.texCoords.push_back(Point2F(0.5f, F32(v)));
      skin.vertexIndices.push_back(v);
      // Each vertex has one influence: bone 0 at full weight, which nodeIndices maps to node 0,
      // the root.
      skin.boneIndices.push_back(0);
      skin.weights.push_back(1.0f);
   }
   skin.initialTransforms.push_back(MatrixF(true));
   skin.nodeIndices.push_back(0);
   skin.verticesPerFrame = 3;
   Mesh empty;
   empty.type = TSMesh::NullMeshType;

   TSShapeBuilder b = shapeOf({ standard, shared, sorted, skin, empty });
   // A decal over the object's finest mesh.
   b.decals.push_back({ b.name("mark"), 1, S32(b.meshes.size()), 0, -1 });
   Mesh decal;
   decal.type = TSMesh::DecalMeshType;
   decal.primitives.push_back({ 0, 3, Strip | 0 });
   for (U16 i : { U16(0), U16(1), U16(2) })
      decal.indices.push_back(i);
   decal.frameStartPrimitive.push_back(0);
   decal.texGenS.push_back(Point4F(1, 0, 0, 0.5f));
   decal.texGenT.push_back(Point4F(0, 1, 0, 0.25f));
   decal.decalMaterial = 1;
   // The decal record above took its mesh slot from the table's size, 5, before this push. Adding
   // another mesh in between would make it point at the wrong one.
   b.meshes.push_back(decal);
   b.decalStates.push_back({ 0 });
   // shapeOf added the subshape before the decal existed, so its decal count is set here.
   b.subshapeDecalCount[0] = 1;

   ShapePtr built(b.build(materials(2)));
   const std::string bytes = bytesOf(*built);
   ShapePtr back = readShape(bytes);
   ASSERT_TRUE(back) << ::testing::PrintToString(errors());
   expectSameTables(*built, *back);
   // Writing the shape that was read must give the same bytes again, which also covers stored data
   // that no expectation here names.
   EXPECT_EQ(bytesOf(*back), bytes);
   EXPECT_EQ(back->meshes[1]->vertices.address, back->meshes[0]->vertices.address);
   EXPECT_EQ(back->meshes[4], nullptr);
   EXPECT_EQ(back->meshTypes[4], TSMesh::NullMeshType);
   EXPECT_EQ(back->getDecalMesh(5)->texGenT[0].w, 0.25f);
   EXPECT_EQ(back->objects[0].firstDecal, 0);
}

TEST_F(MeshTest, SkippedFinestDetailLeavesANullSlotAndItsSharersGetACopy)
{
   Mesh finest = lineMesh(4, { { 0, 4, Strip | 0 } }, { 0, 1, 2, 3 });
   Mesh coarse = finest;
   coarse.sourceMesh = 0;
   // Cutting the strip from 4 indices to 3 leaves one triangle against the finest mesh's two, so
   // polygon counts tell the details apart.
   coarse.primitives[0].elementCount = 3;
   TSShapeBuilder b = shapeOf({ finest, coarse, coarse });
   // Makes a chain: slot 2 borrows from slot 1, which itself borrows from slot 0.
   b.meshes[2].sourceMesh = 1;
   ShapePtr built(b.build(materials(1)));
   const std::string bytes = bytesOf(*built);

   ShapePtr kept = readShape(bytes);
   ASSERT_TRUE(kept);
   EXPECT_EQ(kept->meshes[1]->vertices.address, kept->meshes[0]->vertices.address);

   // Set only after the first read, so the same bytes are loaded once with every detail and once
   // without the finest.
   TSShape::smSkipLoadDLs = 1;
   ShapePtr skipped = readShape(bytes);
   ASSERT_TRUE(skipped) << ::testing::PrintToString(errors());
   // The skipped mesh keeps its slot as null, so the slot numbers of the others do not shift.
   EXPECT_EQ(skipped->meshes[0], nullptr);
   ASSERT_NE(skipped->meshes[1], nullptr);
   // Slot 1 must now hold the four vertices itself, although its source was passed over, and slot
   // 2 shares them from slot 1.
   EXPECT_EQ(skipped->meshes[1]->vertices.count, 4);
   EXPECT_EQ(skipped->meshes[1]->vertices[3], Point3F(3, 1, 0));
   EXPECT_EQ(skipped->meshes[2]->vertices.address, skipped->meshes[1]->vertices.address);
   // Detail 0 now draws what detail 1 draws.
   EXPECT_EQ(skipped->details[0].objectDetail, 1);
   // One triangle is the coarse strip's 3 - 2. The skipped mesh would have given 2.
   EXPECT_EQ(skipped->details[0].polyCount, 1);
}

TEST_F(MeshTest, MeshesNamingMissingVerticesMaterialsOrLaterSlotsAreRefused)
{
   struct Case
   {
      const char* what;
      Mesh mesh;
      U32 materials;
      const char* message;
   };
   // Each mesh here is sound but for one thing. This one uses index 3 where the vertices run from
   // 0 to 2.
   Mesh badIndex = lineMesh(3, { { 0, 3, Strip | 0 } }, { 0, 1, 3 });
   Mesh badMaterial = lineMesh(3, { { 0, 3, Strip | 5 } }, { 0, 1, 2 });
   // Start 1 plus 3 elements reaches 4, one past the three indices.
   Mesh badPrimitive = lineMesh(3, { { 1, 3, Strip | 0 } }, { 0, 1, 2 });
   Mesh badFrames = lineMesh(3, { { 0, 3, Strip | 0 } }, { 0, 1, 2 });
   // Two frames of 3 vertices need 6, and the mesh has 3.
   badFrames.frameCount = 2;
   Mesh badCollapse = lineMesh(3, { { 0, 3, Strip | 0 } }, { 0, 1, 2 });
   badCollapse.collapseTargets.push_back(9);
   const Case cases[] = {
      { "index", badIndex, 1, "outside its frame" },
      { "material", badMaterial, 1, "missing material" },
      { "primitive", badPrimitive, 1, "runs past the indices" },
      { "frames", badFrames, 1, "run past the vertices" },
      { "collapse", badCollapse, 1, "collapse target" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      // Errors are cleared for each case, so the check below sees only what this read reported.
      clearErrors();
      EXPECT_FALSE(roundTrip(shapeOf({ c.mesh }), c.materials));
      // Nothing is reported for a mesh.
      EXPECT_TRUE(errors().empty()) << c.message << ": " << ::testing::PrintToString(errors());
   }
}
