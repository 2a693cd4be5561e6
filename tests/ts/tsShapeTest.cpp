// The shape's post-load pass and lookups: hierarchy lists, skipped details, cross-fades,
// translucency, bounds, names and the hull accelerator.
#include <gtest/gtest.h>

#include <vector>

#include "core/contentTree.h"
#include "demoShapes.h"
#include "shapeTestSupport.h"
#include "support/capturedOutput.h"
#include "ts/tsShapeBuilder.h"

using namespace ShapeTest;

namespace
{
   class TSShapeTest : public ContentTreeTest
   {
   protected:
      void TearDown() override
      {
         TSShape::smSkipLoadDLs = 0;
         ContentTreeTest::TearDown();
      }
   };

   /// A unit quad of two triangles at height z, offset along x.
   TSShapeBuilder::Mesh quad(F32 x, F32 z, U32 material)
   {
      TSShapeBuilder::Mesh mesh;
      for (const auto& c : { Point2F(0, 0), Point2F(1, 0), Point2F(0, 1), Point2F(1, 1) })
      {
         mesh.vertices.push_back(Point3F(x + c.x, c.y, z));
         mesh.normals.push_back(Point3F(0, 0, 1));
         mesh.texCoords.push_back(c);
      }
      for (U16 i : { U16(0), U16(1), U16(2), U16(3) })
         mesh.indices.push_back(i);
      mesh.primitives.push_back({ 0, 4, TSMesh::Primitive::Strip | material });
      mesh.verticesPerFrame = 4;
      return mesh;
   }

   /// Everything added so far as one subshape with one detail, built.
   ShapePtr buildOneDetail(TSShapeBuilder& b)
   {
      b.addSubshape();
      b.addDetail("detail", 0, 0, 10.0f);
      return ShapePtr(b.build(new TSMaterialList));
   }

   /// `detailCount` details over one object (one quad per detail) and `objects` objects.
   TSShapeBuilder layered(S32 detailCount, const std::vector<U32>& objectMaterials)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      for (U32 o = 0; o < objectMaterials.size(); o++)
      {
         const S32 object = b.addObject("part", root, detailCount);
         for (S32 d = 0; d < detailCount; d++)
            b.meshes[b.objects[object].firstMesh + d] = quad(F32(o), 0.0f, objectMaterials[o]);
      }
      b.addSubshape();
      for (S32 d = 0; d < detailCount; d++)
         b.addDetail("detail", 0, d, 100.0f / F32(d + 1));
      b.smallestVisibleDetail = detailCount - 1;
      return b;
   }
}

TEST_F(TSShapeTest, InitLinksChildrenObjectsAndDecalsInIndexOrder)
{
   ShapePtr windmill(DemoShapes::make("windmill"));
   const S32 root = windmill->findNode(windmill->findName("root"));
   const S32 tower = windmill->findNode(windmill->findName("tower"));
   const S32 hub = windmill->findNode(windmill->findName("hub"));
   EXPECT_EQ(windmill->nodes[root].firstChild, tower);
   EXPECT_EQ(windmill->nodes[tower].firstChild, hub);
   EXPECT_EQ(windmill->nodes[hub].nextSibling, -1);
   const S32 sails = windmill->nodes[hub].firstObject;
   EXPECT_STREQ(windmill->getName(windmill->objects[sails].nameIndex), "sails");
   EXPECT_EQ(windmill->shapeFlags & TSShape::ScaleKindMask, 0u);
}

TEST_F(TSShapeTest, SkippedDetailsTakeTheFirstKeptLevelsSubshapeAndObjectDetail)
{
   struct Case
   {
      S32 skip;
      std::vector<S32> objectDetails;
   };
   const Case cases[] = {
      { 0, { 0, 1, 2, 3, 4, 5 } },
      { 2, { 2, 2, 2, 3, 4, 5 } },
      { 9, { 4, 4, 4, 4, 4, 5 } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.skip);
      TSShapeBuilder b = layered(6, { 0 });
      b.smallestVisibleDetail = 4;
      TSMaterialList* materials = new TSMaterialList;
      materials->push("paint", 0);
      ShapePtr built(b.build(materials));
      TSShape::smSkipLoadDLs = c.skip;
      ShapePtr shape = readShape(bytesOf(*built));
      TSShape::smSkipLoadDLs = 0;
      ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
      std::vector<S32> got;
      for (const TSShape::Detail& detail : shape->details)
         got.push_back(detail.objectDetail);
      EXPECT_EQ(got, c.objectDetails);
   }
}

TEST_F(TSShapeTest, CrossFadeParametersFollowTheNextDetail)
{
   TSShapeBuilder b = layered(3, { 0 });
   b.details[2].subshape = -1;
   b.details[2].objectDetail = 0;
   b.addDetail("hidden", 0, 0, -1.0f);
   ShapePtr shape(b.build(new TSMaterialList));
   const F32 in[] = { -1.0f, 0.15f, 0.0f, 0.0f };
   const F32 out[] = { -1.0f, 0.1f, -1.0f, 0.0f };
   for (S32 d = 0; d < 4; d++)
   {
      EXPECT_EQ(shape->detailAlphaIn[d], in[d]) << d;
      EXPECT_EQ(shape->detailAlphaOut[d], out[d]) << d;
   }
   EXPECT_EQ(shape->details[0].polyCount, 2);
}

TEST_F(TSShapeTest, FirstTranslucentObjectOfEachSubshape)
{
   struct Case
   {
      U32 flags;
      S32 firstTranslucent;
      bool hasTranslucency;
   };
   const Case cases[] = {
      { 0, 3, false },
      { TSMaterialList::MatTranslucent, 1, true },
      { TSMaterialList::MatTranslucent | 0x20000000u, 3, false },
   };
   for (const Case& c : cases)
   {
      TSMaterialList* materials = new TSMaterialList;
      materials->push("solid", 0);
      materials->push("glass", c.flags);
      ShapePtr shape(layered(1, { 0, 1, 1 }).build(materials));
      EXPECT_EQ(shape->subshapeFirstTranslucent[0], c.firstTranslucent);
      EXPECT_EQ((shape->shapeFlags & TSShape::HasTranslucency) != 0, c.hasTranslucency);
   }
}

TEST_F(TSShapeTest, NamesAreFoundWithoutRegardToCase)
{
   ShapePtr box(DemoShapes::make("box"));
   EXPECT_EQ(box->findName("ROOT"), box->findName("root"));
   EXPECT_GE(box->findName("Root"), 0);
   EXPECT_EQ(box->findName("nothing"), -1);
   EXPECT_EQ(box->findNode(-1), -1);
   EXPECT_EQ(box->findDetail(box->findName("collision-1")), 3);
   EXPECT_EQ(box->findSequence(box->findName("root")), -1);
}

TEST_F(TSShapeTest, BoundsOfADetailFollowTheDefaultPose)
{
   ShapePtr windmill(DemoShapes::make("windmill"));
   Box3F box;
   windmill->computeBounds(0, box);
   EXPECT_NEAR(box.max.z, 7.0f, 1e-3f); // a sail tip above the hub at 5
   EXPECT_NEAR(box.min.x, -2.0f, 1e-3f);
   Box3F untouched;
   untouched.min.set(7, 7, 7);
   untouched.max.set(8, 8, 8);
   windmill->computeBounds(-1, untouched);
   EXPECT_EQ(untouched.min.x, 7.0f);
}

TEST_F(TSShapeTest, AcceleratorMergesSharedVerticesAndListsEachVertexsNeighbourhood)
{
   // Two quads meeting along x = 1 share two vertices.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   for (S32 o = 0; o < 2; o++)
   {
      const S32 object = b.addObject("half", root, 1);
      b.meshes[b.objects[object].firstMesh] = quad(F32(o), 0.0f, 0);
   }
   ShapePtr shape = buildOneDetail(b);
   const TSShape::ConvexHullAccelerator* accelerator = shape->getAccelerator(0);
   ASSERT_NE(accelerator, nullptr);
   EXPECT_EQ(accelerator->vertexCount, 6);
   EXPECT_EQ(shape->getAccelerator(0), accelerator);
   EXPECT_EQ(shape->getAccelerator(-1), nullptr);
   // Every face is coplanar, so each vertex's string holds all four faces and six vertices, and
   // every edge of those faces: the six around the outside, the shared one and the two diagonals.
   const U16* string = reinterpret_cast<const U16*>(accelerator->emitStrings[0]);
   EXPECT_EQ(string[0], 6);
   const U16 edges = string[1 + 6];
   EXPECT_EQ(edges, 9);
   EXPECT_EQ(string[1 + 6 + 1 + 2 * edges], 4);
   // Face normals are those of the three-point planes through the corners: (0, 1, 2) of the strip
   // gives (p0 - p1) x (p2 - p1), straight down, whatever side the hull lies on.
   for (S32 f = 0; f < 4; f++)
   {
      EXPECT_NEAR(accelerator->normalList[f].x, 0.0f, 1e-6f) << f;
      EXPECT_NEAR(accelerator->normalList[f].y, 0.0f, 1e-6f) << f;
      EXPECT_NEAR(accelerator->normalList[f].z, -1.0f, 1e-6f) << f;
   }
}

TEST_F(TSShapeTest, ASkinsHullIsMadeOfItsRestPositions)
{
   // A skin keeps no vertices of its own between updates: its hull comes from where it rests.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("skin", root, 1);
   TSShapeBuilder::Mesh& skin = b.meshes[b.objects[object].firstMesh];
   skin.type = TSMesh::SkinMeshType;
   for (const Point3F& p : { Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 1, 0) })
   {
      skin.initialVertices.push_back(p);
      skin.initialNormals.push_back(Point3F(0, 0, 1));
      skin.texCoords.push_back(Point2F(0, 0));
      skin.vertexIndices.push_back(S32(skin.initialVertices.size() - 1));
      skin.boneIndices.push_back(0);
      skin.weights.push_back(1.0f);
   }
   for (U16 i : { U16(0), U16(1), U16(2) })
      skin.indices.push_back(i);
   skin.primitives.push_back({ 0, 3, TSMesh::Primitive::Strip | 0 });
   skin.initialTransforms.push_back(MatrixF(true));
   skin.nodeIndices.push_back(root);
   skin.verticesPerFrame = 3;
   ShapePtr shape = buildOneDetail(b);
   const TSShape::ConvexHullAccelerator* hull = shape->getAccelerator(0);
   ASSERT_NE(hull, nullptr);
   ASSERT_EQ(hull->vertexCount, 3);
   EXPECT_EQ(hull->vertexList[1], Point3F(1, 0, 0));
   EXPECT_EQ(hull->vertexList[2], Point3F(0, 1, 0));
}

TEST_F(TSShapeTest, TheDemoBoxsHullListsTheTwelveEdgesAroundEachCorner)
{
   ShapePtr box(DemoShapes::make("box"));
   const S32 collision = box->findDetail(box->findName("Collision-1"));
   ASSERT_GE(collision, 0);
   const TSShape::ConvexHullAccelerator* hull = box->getAccelerator(collision);
   ASSERT_NE(hull, nullptr);
   ASSERT_EQ(hull->vertexCount, 8);
   const Point3F centre(0.0f, 0.0f, 0.5f);
   for (S32 v = 0; v < hull->vertexCount; v++)
   {
      SCOPED_TRACE(v);
      // The three sides meeting at a corner: their seven corners, their twelve edges (nine box
      // edges and the three sides' diagonals) and their six triangles.
      const U16* string = reinterpret_cast<const U16*>(hull->emitStrings[v]);
      ASSERT_EQ(string[0], 7);
      const U16 edges = string[1 + 7];
      EXPECT_EQ(edges, 12);
      const U16* faces = string + 1 + 7 + 1 + 2 * edges;
      ASSERT_EQ(faces[0], 6);
      for (U32 f = 0; f < 6; f++)
      {
         // The box is wound clockwise, so the three-point planes face out.
         const U16 face = faces[1 + 4 * f];
         const Point3F corner = hull->vertexList[string[1 + faces[2 + 4 * f]]];
         EXPECT_GT(mDot(hull->normalList[face], corner - centre), 0.0f);
         EXPECT_NEAR(hull->normalList[face].len(), 1.0f, 1e-5f);
      }
   }
}

TEST_F(TSShapeTest, BillboardPicturesPastTheBoundAreNotTakenAndNothingIsSaid)
{
   // A hostile file's grid: 127 steps round, 63 up and down, pictures of 255 pixels (over 4 GB of
   // pictures). No renderer is made (none would need the instance), and nothing is printed.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("part", root, 1);
   b.meshes[b.objects[object].firstMesh] = quad(0.0f, 0.0f, 0);
   b.addSubshape();
   b.addDetail("detail", 0, 0, 10.0f);
   const U32 packed = 127u | (63u << 7) | (255u << 23);
   b.addDetail("bb", -1, S32(packed), 2.0f);
   ShapePtr shape(b.build(new TSMaterialList));
   CapturedOutput output;
   shape->setupBillboardDetails(nullptr);
   EXPECT_TRUE(shape->billboardDetails.empty());
   EXPECT_TRUE(output.lines().empty()) << output.all();
}
