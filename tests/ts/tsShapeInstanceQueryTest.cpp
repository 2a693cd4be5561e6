// Shape instances answering the world: detail selection by size, distance and error; ray casts
// and poly lists over a collision detail under node transforms (with a property test of hull ray
// casts against testing every triangle); skin updates from bone transforms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/contentTree.h"
#include "demoShapes.h"
#include "shapeInstanceFixtures.h"
#include "triangleRay.h"
#include "sim/collision.h"
#include "ts/tsSkinMesh.h"

using namespace InstanceTest;

namespace
{
   class ShapeQueryTest : public ContentTreeTest
   {
   protected:
      void TearDown() override
      {
         TSShapeInstance::smSkipRenderDLs = 0;
         TSShapeInstance::destroy();
         ContentTreeTest::TearDown();
      }
   };

   /// Node-only shape with one detail per size.
   TSShape* makeDetails(std::initializer_list<F32> sizes, S32 smallestVisible, F32 smallestSize)
   {
      TSShapeBuilder b;
      b.addNode("root", -1, Point3F(0, 0, 0));
      b.addSubshape();
      S32 i = 0;
      for (F32 size : sizes)
      {
         char name[32];
         std::snprintf(name, sizeof(name), "detail%d", i++);
         b.addDetail(name, 0, 0, size);
      }
      b.smallestVisibleDetail = smallestVisible;
      b.smallestVisibleSize = smallestSize;
      return b.build();
   }

   /// A triangle-list mesh from points and triangles, each turned so its hull normal faces outward
   /// (away from the centre).
   TSShapeBuilder::Mesh convexMesh(const std::vector<Point3F>& points, const std::vector<std::array<U16, 3>>& tris)
   {
      TSShapeBuilder::Mesh mesh;
      Point3F centre(0, 0, 0);
      for (const Point3F& p : points)
         centre += p / F32(points.size());
      for (const Point3F& p : points)
      {
         mesh.vertices.push_back(p);
         mesh.normals.push_back(Point3F(0, 0, 1));
         mesh.texCoords.push_back(Point2F(0, 0));
      }
      for (auto t : tris)
      {
         const Point3F& a = points[t[0]];
         Point3F n = mCross(points[t[2]] - a, points[t[1]] - a);
         if (mDot(n, a - centre) < 0.0f)
            std::swap(t[1], t[2]);
         for (U16 i : t)
            mesh.indices.push_back(i);
      }
      mesh.primitives.push_back({ 0, U16(mesh.indices.size()), TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = S32(points.size());
      return mesh;
   }

   /// One object "Col-1" on the root node holding the mesh, in a detail "Collision-1".
   TSShape* collisionShape(const TSShapeBuilder::Mesh& mesh)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("Col-1", root, 1);
      b.meshes[b.objects[object].firstMesh] = mesh;
      b.addSubshape();
      b.addDetail("Collision-1", 0, 0, -1.0f);
      return b.build();
   }

   /// The first triangle hit along the segment (t in 0..1), triangles grown by `slack` in
   /// barycentric terms (negative shrinks them); false when none.
   bool referenceRay(const TSMesh& mesh, const Point3F& start, const Point3F& end, F32 slack, F32& bestT)
   {
      Vector<U16> tris;
      mesh.getTriangles(tris);
      return ShapeTest::crossesTriangles(mesh, tris, start, end, slack, bestT);
   }
}

TEST_F(ShapeQueryTest, DetailBySizeAndDistance)
{
   ShapePtr shape(makeDetails({ 128.0f, 64.0f, 16.0f, -1.0f }, 2, 16.0f));
   TSShapeInstance inst(shape.get(), false);
   struct Case
   {
      F32 size;
      S32 level;
      F32 intra;
   };
   for (const Case& c : { Case{ 16.0f, -1, 0.0f }, Case{ 300.0f, 0, 1.0f }, Case{ 192.0f, 0, 0.5f },
                          Case{ 100.0f, 1, 0.5625f }, Case{ 20.0f, 2, 1.0f / 12.0f }, Case{ 64.0f, 2, 1.0f } })
   {
      EXPECT_EQ(inst.selectDetailBySize(c.size), c.level) << c.size;
      EXPECT_EQ(inst.getCurrentDetail(), c.level) << c.size;
      EXPECT_NEAR(inst.getCurrentIntraDetail(), c.intra, 1e-5f) << c.size;
   }
   // A level that still fits is kept across frames.
   inst.setCurrentDetail(2, 0.0f);
   for (F32 size : { 40.0f, 60.0f, 17.0f })
      EXPECT_EQ(inst.selectDetailBySize(size), 2);
   // Levels of negative size are never chosen by size: below the last positive one it stays.
   shape->smallestVisibleSize = 5.0f;
   EXPECT_EQ(inst.selectDetailBySize(10.0f), 2);
   EXPECT_EQ(inst.getCurrentIntraDetail(), 0.0f);
   // Far away the smallest visible level is drawn, never nothing.
   shape->smallestVisibleSize = 16.0f;
   EXPECT_EQ(inst.selectDetailByDistance(1e7f), 2);

   // Near-equal neighbouring sizes give intra 1.
   ShapePtr close(makeDetails({ 64.005f, 64.0f, 8.0f }, 2, 8.0f));
   TSShapeInstance closeInst(close.get(), false);
   EXPECT_EQ(closeInst.selectDetailBySize(64.003f), 1);
   EXPECT_EQ(closeInst.getCurrentIntraDetail(), 1.0f);
}

TEST_F(ShapeQueryTest, SkipRenderLimitsTheFinestLevels)
{
   ShapePtr shape(makeDetails({ 200.0f, 150.0f, 100.0f, 50.0f, 25.0f, 10.0f }, 5, 10.0f));
   TSShapeInstance inst(shape.get(), false);
   TSShapeInstance::smSkipRenderDLs = 2;
   EXPECT_EQ(inst.selectDetailBySize(500.0f), 2);
   EXPECT_EQ(inst.getCurrentIntraDetail(), 1.0f);
   EXPECT_EQ(inst.selectDetailBySize(30.0f), 4);
   inst.setCurrentDetail(0, 0.3f);
   EXPECT_EQ(inst.getCurrentDetail(), 2);
   EXPECT_EQ(inst.getCurrentIntraDetail(), 1.0f);
}

TEST_F(ShapeQueryTest, DetailByErrorTakesTheCoarsestAcceptable)
{
   ShapePtr shape(makeDetails({ 100.0f, 50.0f, 10.0f }, 2, 10.0f));
   const F32 errors[] = { 0.0f, 0.1f, 0.5f };
   for (S32 i = 0; i < 3; i++)
   {
      shape->details[i].levelError = errors[i];
      shape->details[i].errorLimit = 1.0f;
   }
   TSShapeInstance inst(shape.get(), false);
   struct Case
   {
      F32 tolerance;
      S32 level;
      F32 intra;
   };
   for (const Case& c :
        { Case{ 200.0f, 2, 0.0f }, Case{ 3.0f, 1, 0.5f }, Case{ 6.0f, 2, 0.9894737f }, Case{ 0.0f, 0, 1.0f } })
   {
      EXPECT_EQ(inst.selectDetailByError(c.tolerance), c.level) << c.tolerance;
      EXPECT_NEAR(inst.getCurrentIntraDetail(), c.intra, 1e-5f) << c.tolerance;
   }
}

TEST_F(ShapeQueryTest, RaysHitTheRotatedCrate)
{
   ShapePtr crate(DemoShapes::make("crate"));
   TSShapeInstance inst(crate.get(), false);
   const S32 collision = crate->findDetail(crate->findName("Collision-1"));
   ASSERT_GE(collision, 0);
   // The crate box: centre (0, 0, 0.6), half extents (0.8, 0.6, 0.6); turned a quarter about Z and
   // raised by 1, its half extents along x and y swap and its centre is (0, 0, 1.6).
   inst.setNodeAnimationState(0, TSShapeInstance::NodeHandControlled);
   inst.setNodeTransform(0, turnMatrix(Point3F(0, 0, 1), Pi * 0.5f, Point3F(0, 0, 1)));
   inst.animate(collision);

   struct Case
   {
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
   };
   const Case cases[] = {
      { Point3F(5, 0, 1.6f), Point3F(-5, 0, 1.6f), true, 0.44f, Point3F(1, 0, 0) },
      { Point3F(0, -5, 1.6f), Point3F(0, 5, 1.6f), true, 0.42f, Point3F(0, -1, 0) },
      { Point3F(0.1f, 0.1f, 5), Point3F(0.1f, 0.1f, -5), true, 0.28f, Point3F(0, 0, 1) },
      { Point3F(0.7f, 5, 1.6f), Point3F(0.7f, -5, 1.6f), false, 0, Point3F() }, // beside it
      { Point3F(0, 0, 1.6f), Point3F(5, 0, 1.6f), false, 0, Point3F() },        // from inside
      { Point3F(5, 0, 1.6f), Point3F(1, 0, 1.6f), false, 0, Point3F() },        // stops short
   };
   for (const Case& c : cases)
   {
      RayInfo info;
      EXPECT_EQ(inst.castRay(c.start, c.end, &info, collision), c.hit) << c.start.x << " " << c.start.y;
      EXPECT_EQ(inst.castRay(c.start, c.end, nullptr, collision), c.hit);
      if (!c.hit)
         continue;
      EXPECT_NEAR(info.t, c.t, 1e-5f);
      EXPECT_NEAR((info.normal - c.normal).len(), 0.0f, 1e-5f);
      const Point3F expected = c.start + (c.end - c.start) * c.t;
      EXPECT_NEAR((info.point - expected).len(), 0.0f, 1e-4f);
   }

   // Its poly list: 12 triangles, every point on the moved box.
   ConcretePolyList list;
   EXPECT_TRUE(inst.fillPolyList(&list, collision));
   EXPECT_EQ(list.mPolyList.size(), 12u);
   for (const Point3F& p : list.mVertexList)
   {
      EXPECT_NEAR(std::fabs(p.x), 0.6f, 1e-5f);
      EXPECT_NEAR(std::fabs(p.y), 0.8f, 1e-5f);
      EXPECT_NEAR(std::fabs(p.z - 1.6f), 0.6f, 1e-5f);
   }
   EXPECT_EQ(list.getTransformMatrix(), MatrixF(true));

   // An invisible object never collides.
   inst.meshObjects[1].visibility = 0.0f;
   RayInfo info;
   EXPECT_FALSE(inst.castRay(cases[0].start, cases[0].end, &info, collision));
   ConcretePolyList empty;
   EXPECT_FALSE(inst.fillPolyList(&empty, collision));
   EXPECT_TRUE(empty.isEmpty());
   EXPECT_FALSE(inst.castRay(cases[0].start, cases[0].end, &info, -1));
}

TEST_F(ShapeQueryTest, HullRayCastsEqualTestingEveryTriangle)
{
   std::mt19937 random(1234);
   std::uniform_real_distribution<F32> unit(-1.0f, 1.0f);
   S32 compared = 0, hits = 0;
   for (S32 shapeIndex = 0; shapeIndex < 40; shapeIndex++)
   {
      // A prism of 3 to 8 sides, scaled, turned and moved at random: face planes stay far apart.
      const S32 sides = 3 + shapeIndex % 6;
      const F32 radius = 0.5f + 0.5f * (unit(random) + 1.0f);
      const F32 height = 0.3f + (unit(random) + 1.0f);
      std::vector<Point3F> points;
      for (S32 k = 0; k < sides; k++)
         for (F32 z : { -height, height })
         {
            const F32 a = F32(k) * 2.0f * Pi / F32(sides);
            points.push_back(Point3F(radius * std::cos(a), radius * std::sin(a), z));
         }
      MatrixF place(Euler3F(unit(random) * Pi, unit(random) * Pi, unit(random) * Pi));
      place.setPosition(Point3F(unit(random), unit(random), unit(random)));
      for (Point3F& p : points)
         place.mulP(p);
      std::vector<std::array<U16, 3>> tris;
      for (S32 k = 0; k < sides; k++)
      {
         const U16 b0 = U16(2 * k), t0 = U16(2 * k + 1), b1 = U16(2 * ((k + 1) % sides)),
                   t1 = U16(2 * ((k + 1) % sides) + 1);
         tris.push_back({ b0, b1, t1 });
         tris.push_back({ b0, t1, t0 });
         if (k >= 2)
         {
            tris.push_back({ 0, U16(2 * (k - 1)), U16(2 * k) });
            tris.push_back({ 1, U16(2 * (k - 1) + 1), U16(2 * k + 1) });
         }
      }
      ShapePtr shape(collisionShape(convexMesh(points, tris)));
      TSShapeInstance inst(shape.get(), false);
      const TSMesh& mesh = *shape->meshes[0];
      for (S32 r = 0; r < 100; r++)
      {
         Point3F start(unit(random), unit(random), unit(random));
         start.normalize();
         start *= 6.0f;
         const Point3F end = Point3F(unit(random), unit(random), unit(random)) * 2.0f - start * 0.1f;
         F32 grown = 0, shrunk = 0;
         const bool refGrown = referenceRay(mesh, start, end, 1e-3f, grown);
         const bool refShrunk = referenceRay(mesh, start, end, -1e-3f, shrunk);
         if (refGrown != refShrunk || (refGrown && std::fabs(grown - shrunk) > 1e-5f))
            continue; // grazes an edge: either answer is right
         RayInfo info;
         const bool hit = inst.castRay(start, end, &info, 0);
         ASSERT_EQ(hit, refShrunk) << "shape " << shapeIndex << " ray " << r;
         compared++;
         if (!hit)
            continue;
         hits++;
         EXPECT_NEAR(info.t, shrunk, 1e-4f) << "shape " << shapeIndex << " ray " << r;
         EXPECT_NEAR(info.normal.len(), 1.0f, 1e-4f);
         EXPECT_LT(mDot(info.normal, end - start), 0.0f);
      }
   }
   EXPECT_GT(compared, 3800);
   EXPECT_GT(hits, 500);
}

TEST_F(ShapeQueryTest, SkinVerticesAreWeightedBoneSums)
{
   ShapePtr flag(DemoShapes::make("flag"));
   TSShapeInstance inst(flag.get(), false);
   TSThread* wave = inst.addThread();
   inst.setSequence(wave, 0, 0.2f);
   inst.animate(0);
   const S32 cloth = flag->findObject(flag->findName("cloth"));
   TSSkinMesh* skin = static_cast<TSSkinMesh*>(flag->meshes[flag->objects[cloth].firstMesh]);
   inst.setStatics(0, 1.0f, nullptr);
   skin->updateSkin();
   // Each rest vertex is placed by every bone that holds it, through the bone's initial transform
   // (rest space into the bone's) and then the bone node's transform, scaled by its weight.
   ASSERT_EQ(skin->vertices.count, skin->skinInitialVertices.count);
   std::vector<Point3F> expected(size_t(skin->skinInitialVertices.count), Point3F(0, 0, 0));
   std::vector<F32> held(expected.size(), 0.0f);
   for (S32 i = 0; i < skin->skinWeights.count; i++)
   {
      const S32 v = skin->skinVertexIndices[i], bone = skin->skinBoneIndices[i];
      Point3F inBone, placed;
      skin->skinInitialTransforms[bone].mulP(skin->skinInitialVertices[v], &inBone);
      inst.getNodeTransform(skin->skinNodeIndices[bone]).mulP(inBone, &placed);
      expected[size_t(v)] += placed * skin->skinWeights[i];
      held[size_t(v)] += skin->skinWeights[i];
   }
   for (S32 v = 0; v < skin->skinInitialVertices.count; v++)
   {
      EXPECT_NEAR(held[size_t(v)], 1.0f, 1e-5f) << v;
      EXPECT_NEAR((skin->vertices[v] - expected[size_t(v)]).len(), 0.0f, 1e-5f) << v;
   }
   // The cloth's bones stand a third of its width apart from the pole at (0, 0, 3) and swing about
   // z: a vertex at the pole stays there, one on a bone's joint follows that bone's node.
   const S32 bones[3] = { flag->findNode(flag->findName("clothInner")), flag->findNode(flag->findName("clothOuter")),
                          flag->findNode(flag->findName("clothTip")) };
   S32 checked = 0;
   for (S32 v = 0; v < skin->skinInitialVertices.count; v++)
   {
      const Point3F rest = skin->skinInitialVertices[v];
      const F32 joint = rest.x * 1.5f;
      if (std::fabs(joint - std::round(joint)) > 1e-4f || std::round(joint) > 2.0f)
         continue;
      const Point3F node = inst.getNodeTransform(bones[S32(std::round(joint))]).getPosition();
      EXPECT_NEAR((skin->vertices[v] - (node + Point3F(0, 0, rest.z - 3.0f))).len(), 0.0f, 1e-4f) << v;
      checked++;
   }
   EXPECT_GT(checked, 10);
   EXPECT_GT((inst.getNodeTransform(bones[2]).getPosition() - Point3F(4.0f / 3.0f, 0, 3)).len(), 0.01f);
   // The skin's ray cast finds nothing; its poly list uses the current pose.
   EXPECT_FALSE(skin->castRay(0, Point3F(1, -5, 2.5f), Point3F(1, 5, 2.5f), nullptr));
   inst.clearStatics();
   skin->releaseSkin();
}

TEST_F(ShapeQueryTest, SkinKeepsRestPoseAndShortNormals)
{
   // Node 1 turns half a turn about X; bone 0 is the identity root.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   b.addNode("flip", root, Point3F(0, 0, 0), turn(Point3F(1, 0, 0), Pi));
   b.addNode("tilt", root, Point3F(0, 0, 0), turn(Point3F(1, 0, 0), Pi * 0.5f));
   const S32 object = b.addObject("skin", root, 1);
   TSShapeBuilder::Mesh& skin = b.meshes[b.objects[object].firstMesh];
   skin.type = TSMesh::SkinMeshType;
   for (S32 v = 0; v < 3; v++)
   {
      skin.initialVertices.push_back(Point3F(F32(v) + 1.0f, 2.0f, 3.0f));
      skin.initialNormals.push_back(Point3F(0, 0, 1));
      skin.texCoords.push_back(Point2F(0, 0));
   }
   for (S32 bone = 0; bone < 3; bone++)
   {
      skin.initialTransforms.push_back(MatrixF(true));
      skin.nodeIndices.push_back(bone);
   }
   // v0: bone 0 alone; v1: half root, half flipped (normals cancel); v2: half root, half tilted.
   const S32 influences[][3] = { { 0, 0, 100 }, { 1, 0, 50 }, { 1, 1, 50 }, { 2, 0, 50 }, { 2, 2, 50 } };
   for (const auto& in : influences)
   {
      skin.vertexIndices.push_back(in[0]);
      skin.boneIndices.push_back(in[1]);
      skin.weights.push_back(F32(in[2]) / 100.0f);
   }
   skin.indices = { 0, 1, 2 };
   skin.primitives.push_back({ 0, 3, TSMesh::Primitive::Triangles | 0 });
   skin.verticesPerFrame = 3;
   b.addSubshape();
   b.addDetail("detail8", 0, 0, 8.0f);
   ShapePtr shape(b.build());
   TSShapeInstance inst(shape.get(), false);
   TSSkinMesh* mesh = static_cast<TSSkinMesh*>(shape->meshes[0]);
   const Point3F* loaded = mesh->vertices.address;
   inst.setStatics(0, 1.0f, nullptr);
   mesh->updateSkin();
   EXPECT_EQ(mesh->vertices[0], Point3F(1, 2, 3));
   EXPECT_EQ(mesh->normals[0], Point3F(0, 0, 1));
   EXPECT_NEAR(mesh->normals[1].len(), 0.0f, 1e-4f);
   EXPECT_NEAR(mesh->normals[2].len(), 1.0f, 1e-4f);
   EXPECT_NEAR(mesh->normals[2].z, std::sqrt(0.5f), 1e-3f);

   // Its poly list is the current pose: v1 half way between (2, 2, 3) and its flip (2, -2, -3).
   ConcretePolyList list;
   inst.clearStatics();
   EXPECT_TRUE(inst.fillPolyList(&list, 0));
   ASSERT_EQ(list.mVertexList.size(), 3u);
   EXPECT_NEAR(list.mVertexList[1].len(), 2.0f, 1e-4f);
   EXPECT_EQ(mesh->vertices.address, loaded);
}

TEST_F(ShapeQueryTest, CollapseVerticesBlendTowardTheirTargetsWhileStaticsHold)
{
   // Four vertices on a line; the last two collapse: vertex 2 onto vertex 0, vertex 3 onto vertex 2
   // (itself collapsing, so onto its unblended place).
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("strip", root, 1);
   TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
   for (S32 v = 0; v < 4; v++)
   {
      mesh.vertices.push_back(Point3F(F32(v), 0, 0));
      mesh.normals.push_back(Point3F(0, 0, 1));
      mesh.texCoords.push_back(Point2F(F32(v), 0));
   }
   mesh.indices = { 0, 1, 2, 3 };
   mesh.primitives.push_back({ 0, 4, TSMesh::Primitive::Strip | 0 });
   mesh.collapseTargets = { 0, 2 };
   mesh.verticesPerFrame = 4;
   b.addSubshape();
   b.addDetail("detail8", 0, 0, 8.0f);
   ShapePtr shape(b.build());
   TSShapeInstance inst(shape.get(), false);
   TSMesh* m = shape->meshes[0];
   struct Case
   {
      F32 intra;
      F32 x2, x3;
   };
   for (const Case& c : { Case{ 1.0f, 2.0f, 3.0f }, Case{ 0.0f, 0.0f, 2.0f }, Case{ 0.25f, 0.5f, 2.25f } })
   {
      inst.setStatics(0, c.intra, nullptr);
      EXPECT_FLOAT_EQ(m->vertices[2].x, c.x2) << c.intra;
      EXPECT_FLOAT_EQ(m->vertices[3].x, c.x3) << c.intra;
      EXPECT_FLOAT_EQ(m->getTexCoords()[3].x, c.x3) << c.intra;
      EXPECT_EQ(TSShapeInstance::smRenderState.nodeTransforms, inst.nodeTransforms.address());
      inst.clearStatics();
      EXPECT_EQ(m->vertices[2].x, 2.0f);
      EXPECT_EQ(m->vertices[3].x, 3.0f);
      EXPECT_EQ(TSShapeInstance::smRenderState.nodeTransforms, nullptr);
   }
}

TEST_F(ShapeQueryTest, MeshQueriesOnStripsFramesAndFeatures)
{
   // Frame 0: a flat unit quad at z 0; frame 1: two corners raised, folding it into two new planes.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("Col-1", root, 1);
   TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
   const Point3F frames[2][4] = { { Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(1, 1, 0) },
                                  { Point3F(0, 0, 1), Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(1, 1, 1) } };
   for (const auto& frame : frames)
      for (const Point3F& p : frame)
      {
         mesh.vertices.push_back(p);
         mesh.normals.push_back(Point3F(0, 0, 1));
      }
   for (S32 v = 0; v < 4; v++)
      mesh.texCoords.push_back(Point2F(0, 0));
   // (0 1 1 2 3): the strip's triangles with a repeated index add nothing; (1 2 3) remains.
   mesh.indices = { 0, 1, 2, 3, 0, 1, 1, 2, 3 };
   mesh.primitives.push_back({ 0, 4, TSMesh::Primitive::Strip | 0 });
   mesh.frameCount = 2;
   mesh.verticesPerFrame = 4;
   TSShapeBuilder::Mesh stripOnly = mesh;
   stripOnly.primitives.clear();
   stripOnly.primitives.push_back({ 4, 5, TSMesh::Primitive::Strip | 0 });
   b.addSubshape();
   b.addDetail("Collision-1", 0, 0, -1.0f);
   ShapePtr shape(b.build());
   TSMesh& quad = *shape->meshes[0];

   ASSERT_TRUE(quad.buildConvexHull());
   // Frame 0 gave one plane, frame 1 two: frame 0's block repeats its last plane.
   EXPECT_EQ(quad.planesPerFrame, 2);
   ASSERT_EQ(quad.hullNormals.size(), 4u);
   EXPECT_EQ(quad.hullNormals[0], quad.hullNormals[1]);
   EXPECT_NE(quad.hullNormals[2], quad.hullNormals[3]);

   ConcretePolyList list;
   U32 key = 0;
   EXPECT_TRUE(quad.fillPolyList(1, &list, key));
   EXPECT_EQ(key, 2u);
   EXPECT_EQ(list.mVertexList.size(), 4u);
   EXPECT_EQ(list.mVertexList[3], Point3F(1, 1, 1));

   ConvexFeature feature;
   quad.getFeatures(0, MatrixF(true), VectorF(0, 0, 1), &feature);
   EXPECT_EQ(feature.mVertexList.size(), 4u);
   EXPECT_EQ(feature.mFaceList.size(), 2u);
   EXPECT_EQ(feature.mEdgeList.size(), 5u); // four sides and the shared diagonal

   F32 best = -1e9f;
   Point3F bestPoint;
   quad.support(1, Point3F(0, 0, 1), &best, &bestPoint); // the first of two at height 1
   EXPECT_EQ(bestPoint, Point3F(0, 0, 1));
   EXPECT_EQ(best, 1.0f);
   quad.support(0, Point3F(0, 0, 1), &best, &bestPoint); // nothing beats 1 in frame 0
   EXPECT_EQ(bestPoint, Point3F(0, 0, 1));

   TSShapeBuilder c = b;
   c.meshes[c.objects[object].firstMesh] = stripOnly;
   ShapePtr strip(c.build());
   ConcretePolyList stripList;
   key = 0;
   strip->meshes[0]->fillPolyList(0, &stripList, key);
   EXPECT_EQ(stripList.mPolyList.size(), 1u);
   EXPECT_EQ(key, 1u);
}
