#include <gtest/gtest.h>

#include <cmath>

#include "math/sphere.h"

TEST(Sphere, TriangleCountsPerLevel)
{
   for (const U32 base : { 4u, 8u, 20u })
   {
      Sphere sphere(base);
      for (U32 level = 0; level <= 5; level++)
         EXPECT_EQ(sphere.getMesh(level)->numTriangles, base << (2 * level)) << base << " " << level;
      // Levels above 5 are level 5.
      EXPECT_EQ(sphere.getMesh(9), sphere.getMesh(5));
   }
   Sphere ico(Sphere::Icosahedron);
   EXPECT_EQ(ico.getMesh(2)->numTriangles, 320u);
   EXPECT_EQ(ico.getMesh(9)->numTriangles, 20480u);
}

TEST(Sphere, VerticesOnTheUnitSphereAndNormalsOutwardOrInward)
{
   for (const U32 base : { 4u, 8u, 20u })
   {
      Sphere sphere(base);
      // The tetrahedron's and octahedron's faces wind toward the centre, the icosahedron's away.
      const F32 side = base == 20 ? 1.0f : -1.0f;
      for (U32 level = 0; level <= 3; level++)
      {
         const Sphere::Mesh* mesh = sphere.getMesh(level);
         for (U32 i = 0; i < mesh->numTriangles; i++)
         {
            const Sphere::Triangle& t = mesh->triangles[i];
            for (const Point3F* c : { &t.c0, &t.c1, &t.c2 })
               EXPECT_NEAR(c->len(), 1.0f, 1e-5f);
            EXPECT_EQ(t.normal, mCross(t.c1 - t.c0, t.c2 - t.c0));
            const Point3F centre = (t.c0 + t.c1 + t.c2) / 3.0f;
            EXPECT_GT(side * mDot(t.normal, centre), 0.0f) << base << " " << level << " " << i;
         }
      }
   }
}

TEST(Sphere, SubdivisionOrder)
{
   Sphere sphere(Sphere::Octahedron);
   const Sphere::Triangle& first = sphere.getMesh(0)->triangles[0];
   const Sphere::Triangle* split = sphere.getMesh(1)->triangles;
   Point3F m01 = (first.c0 + first.c1) * 0.5f;
   m01.normalize();
   Point3F m02 = (first.c0 + first.c2) * 0.5f;
   m02.normalize();
   EXPECT_EQ(split[0].c0, first.c0);
   EXPECT_EQ(split[0].c1, m01);
   EXPECT_EQ(split[0].c2, m02);
   EXPECT_EQ(split[1].c1, first.c1);
   EXPECT_EQ(split[3].c2, first.c2);
}

TEST(Sphere, BaseMeshIsShared)
{
   Sphere* a = new Sphere(Sphere::Icosahedron);
   Sphere b(Sphere::Icosahedron);
   const Sphere::Mesh* level0 = a->getMesh(0);
   EXPECT_EQ(level0, b.getMesh(0));
   a->getMesh(3);
   delete a;
   ASSERT_EQ(b.getMesh(0)->numTriangles, 20u);
   EXPECT_NEAR(b.getMesh(0)->triangles[19].c2.len(), 1.0f, 1e-5f);
   EXPECT_EQ(b.getMesh(1)->numTriangles, 80u);
}
