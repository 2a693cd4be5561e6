// The 1-bit mask rasterizer: golden masks of triangles, spans across words, winding and degenerate
// strips, the byte expansions, and a mesh's shadow through a projection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ts/bitRender.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

namespace bitRenderTest
{
   using Prim = TSMesh::Primitive;

   struct Mask
   {
      explicit Mask(S32 size) : dim(size), bits(size_t(size * size / 32), 0u) {}
      bool at(S32 x, S32 y) const { return (bits[size_t(y * dim / 32 + (x >> 5))] >> (x & 31)) & 1; }
      bool empty() const
      {
         for (U32 w : bits)
            if (w)
               return false;
         return true;
      }
      /// The top-left corner as text, '#' for a set pixel.
      std::vector<std::string> corner(S32 rows, S32 columns) const
      {
         std::vector<std::string> out;
         for (S32 y = 0; y < rows; y++)
         {
            std::string row;
            for (S32 x = 0; x < columns; x++)
               row += at(x, y) ? '#' : '.';
            out.push_back(row);
         }
         return out;
      }
      S32 dim;
      std::vector<U32> bits;
   };

   void lists(const std::vector<U16>& indices, const std::vector<Point2I>& points, Mask& mask)
   {
      const Prim prim{ 0, U16(indices.size()), Prim::Triangles };
      BitRender::renderTriLists(&prim, 1, indices.data(), points.data(), mask.dim, mask.bits.data());
   }

   void strips(const std::vector<U16>& indices, const std::vector<Point2I>& points, Mask& mask)
   {
      const Prim prim{ 0, U16(indices.size()), Prim::Strip };
      BitRender::renderTriStrips(&prim, 1, indices.data(), points.data(), mask.dim, mask.bits.data());
   }

   const std::vector<Point2I> kTriangle = { { 2, 2 }, { 10, 2 }, { 2, 10 } };
}

using namespace bitRenderTest;

TEST(BitRender, TriangleFillsItsRowsAndTheOtherWindingNothing)
{
   Mask mask(32);
   lists({ 0, 1, 2 }, kTriangle, mask);
   const std::vector<std::string> golden = {
      "............", "............", "..#########.", "..########..", "..#######...", "..######....",
      "..#####.....", "..####......", "..###.......", "..##........", "..#.........", "............",
   };
   EXPECT_EQ(mask.corner(12, 12), golden);

   Mask reversed(32);
   lists({ 0, 2, 1 }, kTriangle, reversed);
   EXPECT_TRUE(reversed.empty());
}

TEST(BitRender, SpanAcrossTwoWordsSetsTheEndsOfBoth)
{
   // A flat triangle fills one row from its smallest to its largest x.
   Mask mask(64);
   lists({ 0, 1, 2 }, { { 30, 5 }, { 33, 5 }, { 31, 5 } }, mask);
   EXPECT_EQ(mask.bits[5 * 2], 0xC0000000u);
   EXPECT_EQ(mask.bits[5 * 2 + 1], 0x00000003u);
   mask.bits[5 * 2] = mask.bits[5 * 2 + 1] = 0;
   EXPECT_TRUE(mask.empty());
}

TEST(BitRender, StripsKeepTheirWindingAndSkipDegenerateTriangles)
{
   // Strip (p0, p1, p2) draws the list triangle (p0, p1, p2); the repeated index adds nothing.
   Mask list(32), strip(32), degenerate(32);
   lists({ 0, 1, 2 }, kTriangle, list);
   strips({ 0, 1, 2, 2 }, kTriangle, strip);
   EXPECT_EQ(strip.bits, list.bits);
   strips({ 0, 1, 1, 2 }, kTriangle, degenerate);
   EXPECT_TRUE(degenerate.empty());

   // A quad strip: both triangles face the same way and cover the square.
   Mask quad(32);
   strips({ 0, 1, 2, 3 }, { { 4, 4 }, { 12, 4 }, { 4, 12 }, { 12, 12 } }, quad);
   for (S32 y = 4; y <= 12; y++)
      for (S32 x = 4; x <= 12; x++)
         EXPECT_TRUE(quad.at(x, y)) << x << ", " << y;
}

TEST(BitRender, ExpansionsToBytes)
{
   Mask mask(32);
   mask.bits[5 * 1] = 1u << 5; // pixel (5, 5)
   mask.bits[0] = 1u << 7;     // pixel (7, 0): the first row is cleared, its neighbours below see it
   std::vector<U8> plain(32 * 32), smooth(32 * 32);
   BitRender::bitTo8Bit(mask.bits.data(), plain.data(), 32);
   EXPECT_EQ(plain[5 * 32 + 5], 255);
   EXPECT_EQ(plain[7], 255);
   EXPECT_EQ(plain[5 * 32 + 6], 0);

   BitRender::bitTo8BitSmoothed(mask.bits.data(), smooth.data(), 32);
   auto at = [&](S32 x, S32 y) { return S32(smooth[size_t(y * 32 + x)]); };
   EXPECT_EQ(at(5, 5), 0x33);
   EXPECT_EQ(at(4, 5), 0x22);
   EXPECT_EQ(at(6, 5), 0x22);
   EXPECT_EQ(at(5, 4), 0x22);
   EXPECT_EQ(at(5, 6), 0x22);
   EXPECT_EQ(at(4, 4), 0x11);
   EXPECT_EQ(at(6, 6), 0x11);
   EXPECT_EQ(at(7, 5), 0);
   EXPECT_EQ(at(7, 0), 0);
   EXPECT_EQ(at(7, 1), 0x22);
   EXPECT_EQ(at(8, 1), 0x11);

   // A full mask gives 0xFF inside, and the rows run on into each other at their ends.
   Mask full(32);
   for (U32& w : full.bits)
      w = 0xFFFFFFFFu;
   BitRender::bitTo8BitSmoothed(full.bits.data(), smooth.data(), 32);
   EXPECT_EQ(at(0, 5), 0xFF);
   EXPECT_EQ(at(31, 5), 0xFF);
   EXPECT_EQ(at(10, 31), 0);
}

TEST(BitRender, MeshShadowThroughAProjectionAndNoneWhenTranslucent)
{
   // A square over x -1..1 and z 0..2, projected onto 32 x 32 pixels by rows 0 and 2.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("square", root, 1);
   TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
   for (const Point3F& v : { Point3F(-1, 0, 0), Point3F(-1, 0, 2), Point3F(1, 0, 0), Point3F(1, 0, 2) })
   {
      mesh.vertices.push_back(v);
      mesh.normals.push_back(Point3F(0, -1, 0));
      mesh.texCoords.push_back(Point2F(0, 0));
   }
   for (U16 i : { U16(0), U16(1), U16(2), U16(3) })
      mesh.indices.push_back(i);
   mesh.primitives.push_back({ 0, 4, Prim::Strip | 0 });
   mesh.verticesPerFrame = 4;
   b.addSubshape();
   b.addDetail("detail64", 0, 0, 64.0f);
   std::unique_ptr<TSShape> shape(b.build(nullptr));
   TSMesh* built = shape->meshes[0];
   ASSERT_TRUE(built);

   MatrixF projection(true);
   projection[0] = 12.0f;
   projection[3] = 16.0f;
   projection[8] = 0.0f;
   // Rows count down from the top, as a view from -y with z up: the square's winding faces it.
   projection[10] = -12.0f;
   projection[11] = 28.0f;
   TSMaterialList solid, glass;
   solid.push("wood", 0);
   glass.push("glass", TSMaterialList::MatTranslucent);

   Mask mask(32);
   built->renderShadow(0, projection, 32, mask.bits.data(), &solid);
   // x -1..1 -> 4..28, z 0..2 -> 28..4.
   S32 set = 0;
   for (S32 y = 0; y < 32; y++)
      for (S32 x = 0; x < 32; x++)
      {
         const bool inside = x >= 4 && x <= 28 && y >= 4 && y <= 28;
         set += mask.at(x, y);
         if (!inside)
         {
            EXPECT_FALSE(mask.at(x, y)) << x << ", " << y;
         }
      }
   EXPECT_EQ(set, 25 * 25);

   Mask none(32);
   built->renderShadow(0, projection, 32, none.bits.data(), &glass);
   EXPECT_TRUE(none.empty());

   // Through an instance the node's transform comes first: half a unit along x is 6 pixels.
   TSShapeInstance instance(shape.get(), false);
   instance.animate();
   MatrixF moved(true);
   moved.setColumn(3, Point3F(0.5f, 0, 0));
   instance.setNodeTransform(0, moved);
   Mask shifted(32);
   instance.renderShadow(0, projection, 32, shifted.bits.data());
   for (S32 y = 4; y <= 28; y++)
   {
      EXPECT_FALSE(shifted.at(9, y)) << y;
      EXPECT_TRUE(shifted.at(10, y)) << y;
      EXPECT_TRUE(shifted.at(31, y)) << y; // clamped to the mask's edge
   }
}
