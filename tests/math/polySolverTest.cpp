#include <gtest/gtest.h>

#include <vector>

#include "math/polySolver.h"

namespace
{
   struct Case
   {
      std::vector<F32> coefficients;
      std::vector<F32> roots;
   };

   std::vector<F32> solve(const std::vector<F32>& c)
   {
      F32 roots[4] = { 99, 99, 99, 99 };
      U32 count = 0;
      switch (c.size())
      {
         case 3: count = Math::solveQuadratic(c[0], c[1], c[2], roots); break;
         case 4: count = Math::solveCubic(c[0], c[1], c[2], c[3], roots); break;
         case 5: count = Math::solveQuartic(c[0], c[1], c[2], c[3], c[4], roots); break;
      }
      // Entries beyond the count are not written.
      for (U32 i = count; i < 4; i++)
         EXPECT_EQ(roots[i], 99.0f);
      return std::vector<F32>(roots, roots + count);
   }

   void expectRoots(const std::vector<F32>& coefficients, const std::vector<F32>& expected)
   {
      const std::vector<F32> roots = solve(coefficients);
      ASSERT_EQ(roots.size(), expected.size()) << "degree " << coefficients.size() - 1 << ", first root "
                                               << (roots.empty() ? 0.0f : roots[0]);
      for (size_t i = 0; i < roots.size(); i++)
         EXPECT_NEAR(roots[i], expected[i], 2e-3f) << "root " << i;
   }
}

TEST(PolySolver, Quadratic)
{
   const Case cases[] = {
      { { 1, -3, 2 }, { 1, 2 } },
      { { 1, 2, 1 }, { -1 } },       // double root
      { { 1, 0, 1 }, {} },           // no real root
      { { 0, 2, -4 }, { 2 } },       // linear
      { { 0, 0, 5 }, {} },
      { { 1e-9f, 1, -1 }, { 1 } },   // a leading coefficient below 1e-8 counts as zero
      { { -2, 0, 8 }, { -2, 2 } },
      // Single precision: 1.2f * 1.2f rounds to 4 * 0.36f, so the discriminant is exactly zero.
      { { 1, 1.2f, 0.36f }, { -0.6f } },
   };
   for (const Case& c : cases)
      expectRoots(c.coefficients, c.roots);
}

TEST(PolySolver, Cubic)
{
   const Case cases[] = {
      { { 1, -6, 11, -6 }, { 1, 2, 3 } },
      { { 1, 0, 0, 0 }, { 0 } },             // triple root at 0
      { { 1, -3, 3, -1 }, { 1 } },           // triple root at 1
      { { 1, -4, 5, -2 }, { 1, 2 } },        // double root at 1
      { { 0, 1, -3, 2 }, { 1, 2 } },         // falls back to the quadratic
      { { 1, 0, 1, 0 }, { 0 } },             // one real root, two complex
      { { 2, -4, 2, -4 }, { 2 } },           // 2 (x - 2)(x^2 + 1)
      { { -1, 0, 7, -6 }, { -3, 1, 2 } },
   };
   for (const Case& c : cases)
      expectRoots(c.coefficients, c.roots);
}

TEST(PolySolver, Quartic)
{
   const Case cases[] = {
      { { 1, 0, -5, 0, 4 }, { -2, -1, 1, 2 } },
      { { 1, -10, 35, -50, 24 }, { 1, 2, 3, 4 } },
      { { 1, -11, 41, -61, 30 }, { 1, 2, 3, 5 } },  // q < 0
      { { 1, -3, 3, -3, 2 }, { 1, 2 } },            // (x - 1)(x - 2)(x^2 + 1)
      { { 1, 0, 2, 0, 1 }, {} },                    // (x^2 + 1)^2
      { { 1, 0, 1, 0, 5 }, {} },
      { { 1, 0, -2, 0, 1 }, { -1, -1, 1, 1 } },     // double roots at -1 and 1
      { { 1, 0, -1, 0, 0 }, { -1, 0, 0, 1 } },      // r = 0: the cubic's roots and 0
      { { 0, 1, -6, 11, -6 }, { 1, 2, 3 } },        // falls back to the cubic
      { { 2, -20, 70, -100, 48 }, { 1, 2, 3, 4 } },
      // (x + 1)^2 (x + 2)^2: the cube root's exponent 0.3333333 puts the resolvent's smallest root a
      // hair below -1/4, so 2z - p is negative beyond the zero band, and only that root is tried.
      { { 1, 6, 13, 12, 4 }, {} },
   };
   for (const Case& c : cases)
      expectRoots(c.coefficients, c.roots);
}
