// Part instances: the split of a node tree by the shatter and break chances, dropped empty parts
// and the parts' bounds.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>

#include "shapeTestSupport.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

namespace tsPartInstanceTest
{
   /// The nodes of `b` with a unit triangle object on each named node, in one subshape.
   TSShape* makeShape(TSShapeBuilder& b, std::initializer_list<std::pair<const char*, S32>> objects)
   {
      for (const auto& [name, node] : objects)
      {
         const S32 object = b.addObject(name, node, 1);
         TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
         for (const Point3F& v : { Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1) })
         {
            mesh.vertices.push_back(v);
            mesh.normals.push_back(Point3F(0, -1, 0));
            mesh.texCoords.push_back(Point2F(0, 0));
         }
         for (U16 i : { U16(0), U16(1), U16(2) })
            mesh.indices.push_back(i);
         mesh.primitives.push_back({ 0, 3, TSMesh::Primitive::Triangles | TSMesh::Primitive::NoMaterial });
         mesh.verticesPerFrame = 3;
      }
      b.addSubshape();
      b.addDetail("detail64", 0, 0, 64.0f);
      return b.build(nullptr);
   }

   /// root (A) with children one (B, C) and two (D); one has a child three (E). Each object is a
   /// unit triangle at its node, which stands 2 units along x per level.
   TSShape* makeTree()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 one = b.addNode("one", root, Point3F(2, 0, 0));
      const S32 two = b.addNode("two", root, Point3F(0, 2, 0));
      const S32 three = b.addNode("three", one, Point3F(2, 0, 0));
      return makeShape(b, { { "A", root }, { "B", one }, { "C", one }, { "D", two }, { "E", three } });
   }

   /// Each part as the names of its objects ("A", "BC", ...), in part order.
   std::vector<std::string> describe(const TSShapeInstance& instance, const Vector<TSPartInstance*>& parts)
   {
      std::vector<std::string> out;
      for (const TSPartInstance* part : parts)
      {
         std::string names;
         for (const TSShapeInstance::MeshObjectInstance* object : part->meshObjects)
            names += char('A' + (object - instance.meshObjects.address()));
         out.push_back(names);
      }
      return out;
   }

   class PartInstanceTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         mShape.reset(makeTree());
         mInstance = std::make_unique<TSShapeInstance>(mShape.get(), false);
         mInstance->animate();
         TSPartInstance::random().setSeed();
      }

      void TearDown() override
      {
         clearParts();
         mInstance.reset();
         mShape.reset();
      }

      void clearParts()
      {
         for (TSPartInstance* part : mParts)
            delete part;
         mParts.clear();
      }

      std::vector<std::string> split(const F32* shatter, const F32* brk, S32 depth)
      {
         clearParts();
         TSPartInstance::breakShape(mInstance.get(), 0, mParts, shatter, brk, depth);
         return describe(*mInstance, mParts);
      }

      std::unique_ptr<TSShape> mShape;
      std::unique_ptr<TSShapeInstance> mInstance;
      Vector<TSPartInstance*> mParts;
   };
}

using namespace tsPartInstanceTest;

TEST_F(PartInstanceTest, SplitByShatterAndBreakChances)
{
   typedef std::vector<std::string> Parts;
   const F32 never[] = { 0.0f }, always[] = { 1.0f };
   const F32 joinThenShatter[] = { 0.0f, 1.0f }, neverBreak[] = { 0.0f, 0.0f };
   // Without shatter chances every object is a part of its own.
   EXPECT_EQ(split(nullptr, nullptr, 1), (Parts{ "A", "B", "C", "E", "D" }));
   // Never shattering nor breaking: one part from the top (the draw is >= 0, never < 0).
   EXPECT_EQ(split(never, never, 1), (Parts{ "ABCED" }));
   // Always shattering.
   EXPECT_EQ(split(always, nullptr, 1), (Parts{ "A", "B", "C", "E", "D" }));
   // Depth 2: the top joins (a part of its own objects), its descendants use the second chances.
   EXPECT_EQ(split(joinThenShatter, neverBreak, 2), (Parts{ "A", "B", "C", "E", "D" }));
   const F32 joinThenJoin[] = { 0.0f, 0.0f }, breakBelow[] = { 0.0f, 1.0f };
   // Below the top every node joins but breaks off into a part of its own; the last entries
   // hold for every deeper level.
   EXPECT_EQ(split(joinThenJoin, breakBelow, 2), (Parts{ "A", "BC", "E", "D" }));

   // Even chances: every object lands in exactly one part, whatever the draws.
   const F32 half[] = { 0.5f };
   std::string all;
   for (const std::string& part : split(half, half, 1))
      all += part;
   std::multiset<char> objects(all.begin(), all.end());
   EXPECT_EQ(objects, (std::multiset<char>{ 'A', 'B', 'C', 'D', 'E' }));
}

TEST_F(PartInstanceTest, InvisibleObjectsLeaveNoPartAndPartsHaveBounds)
{
   mInstance->meshObjects[0].visibility = 0.0f; // A
   EXPECT_EQ(split(nullptr, nullptr, 1), (std::vector<std::string>{ "B", "C", "E", "D" }));
   const F32 never[] = { 0.0f };
   EXPECT_EQ(split(never, never, 1), (std::vector<std::string>{ "BCED" }));

   // E's triangle stands at x 4..5, z 0..1 (two levels of 2 along x).
   split(nullptr, nullptr, 1);
   ASSERT_EQ(mParts.size(), 4u);
   const TSPartInstance& e = *mParts[2];
   EXPECT_NEAR(e.bounds.min.x, 4.0f, 1e-5f);
   EXPECT_NEAR(e.bounds.max.x, 5.0f, 1e-5f);
   EXPECT_NEAR(e.bounds.max.z, 1.0f, 1e-5f);
   EXPECT_NEAR(e.center.x, 4.5f, 1e-5f);
   EXPECT_NEAR(e.radius, std::sqrt(0.5f), 1e-5f);
   EXPECT_EQ(mParts[0]->getPolyCount(0), 1);
   EXPECT_EQ(mParts[0]->getPolyCount(1), 0);
}

// A parent may come after its child: the walk still goes down every child.
TEST_F(PartInstanceTest, AChildListedBeforeItsParentIsSplitToo)
{
   TSShapeBuilder b;
   b.addNode("root", -1, Point3F(0, 0, 0));
   b.addNode("low", 2, Point3F(2, 0, 0));
   b.addNode("high", 0, Point3F(0, 2, 0));
   std::unique_ptr<TSShape> shape(makeShape(b, { { "A", 0 }, { "B", 1 }, { "C", 2 } }));
   TSShapeInstance instance(shape.get(), false);
   instance.animate();
   Vector<TSPartInstance*> parts;
   TSPartInstance::breakShape(&instance, 0, parts, nullptr, nullptr, 1);
   // root (A), its child high (C), high's child low (B).
   EXPECT_EQ(describe(instance, parts), (std::vector<std::string>{ "A", "C", "B" }));
   for (TSPartInstance* part : parts)
      delete part;
}
