// The partition tree shadow tests ask for candidates: where payloads are kept, and what a segment
// collects on its way through the nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lighting/volumePartitionTree.h"

namespace
{
   using Tree = vgBinaryVolumePartitionTree<char>;

   std::string collected(const Tree& tree, const Point3F& a, const Point3F& b)
   {
      std::vector<char> out;
      tree.query(a, b, out);
      return std::string(out.begin(), out.end());
   }
}

// Over (0, 0, 0)..(8, 4, 2) the root halves x at 4; each child halves y at 2. S reaches both sides of
// x = 4 and stays in the root; F and B reach both sides of y = 2 in the front and back child.
TEST(VolumePartitionTree, SegmentsCollectThePayloadsOfTheNodesTheyPass)
{
   Tree tree;
   tree.reset(Box3F(Point3F(0, 0, 0), Point3F(8, 4, 2)));
   tree.insert('S', Box3F(Point3F(3, 0, 0), Point3F(5, 1, 1)));
   tree.insert('F', Box3F(Point3F(6, 1, 0), Point3F(7, 3, 1)));
   tree.insert('B', Box3F(Point3F(1, 1, 0), Point3F(3, 3, 1)));

   struct Case
   {
      const char* what;
      Point3F a, b;
      const char* expected;
   };
   const Case cases[] = {
      { "across the root, front side first", Point3F(0.5f, 0.5f, 0.5f), Point3F(7.5f, 0.5f, 0.5f), "SFB" },
      { "the other way, front side first", Point3F(7.5f, 0.5f, 0.5f), Point3F(0.5f, 0.5f, 0.5f), "SFB" },
      { "front half only, past F's own box", Point3F(6, 0.5f, 0.5f), Point3F(7, 0.5f, 0.5f), "SF" },
      { "from outside, cut to the box", Point3F(-2, 0.5f, 0.5f), Point3F(2, 0.5f, 0.5f), "SB" },
      { "missing the box", Point3F(-5, 10, 10), Point3F(-4, 10, 10), "" },
   };
   for (const Case& c : cases)
      EXPECT_EQ(collected(tree, c.a, c.b), c.expected) << c.what;
}

TEST(VolumePartitionTree, RootKeepsClearOfItsParentAxis)
{
   // Not across x: the root halves y at 2, and S (y 0..1) goes to the back.
   Tree tree;
   tree.reset(Box3F(Point3F(0, 0, 0), Point3F(8, 4, 2)), 0);
   tree.insert('S', Box3F(Point3F(3, 0, 0), Point3F(5, 1, 1)));
   EXPECT_EQ(collected(tree, Point3F(0.5f, 3, 0.5f), Point3F(7.5f, 3, 0.5f)), "");
   EXPECT_EQ(collected(tree, Point3F(4, 0.5f, 0.5f), Point3F(4, 3.5f, 0.5f)), "S");

   // A box of no size never reaches both sides of a split; it still finds a node.
   tree.insert('P', Box3F(Point3F(1, 1, 1), Point3F(1, 1, 1)));
   EXPECT_EQ(collected(tree, Point3F(1, 0.5f, 1), Point3F(1, 1.5f, 1)), "SP");
}
