// Shadow volumes of square occluders under a light straight down: shadow tests, lit areas, targets.
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/shadowVolumeBSP.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
   struct Scene
   {
      ShadowVolumeBSP bsp;
      LightInfo light;

      Scene()
      {
         light.type = LightInfo::Vector;
         light.direction.set(0.0f, 0.0f, -1.0f);
      }

      ShadowVolumeBSP::SVPoly* poly(std::initializer_list<Point3F> points, const PlaneF& plane)
      {
         ShadowVolumeBSP::SVPoly* p = bsp.createPoly();
         for (const Point3F& point : points)
            p->addPoint(point);
         p->plane = plane;
         return p;
      }

      /// A square occluder of half size s centred on (cx, cy) at height z, facing away from the
      /// light, its volume built and inserted.
      void occlude(F32 cx, F32 cy, F32 z, F32 s, ShadowVolumeBSP::SurfaceInfo* target = nullptr)
      {
         ShadowVolumeBSP::SVPoly* p = poly({ Point3F(cx + s, cy - s, z), Point3F(cx - s, cy - s, z),
                                             Point3F(cx - s, cy + s, z), Point3F(cx + s, cy + s, z) },
                                           PlaneF(0.0f, 0.0f, -1.0f, z));
         p->target = target;
         bsp.buildPolyVolume(p, &light);
         ShadowVolumeBSP::SVPoly* copy = bsp.copyPoly(*p);
         bsp.freePoly(p);
         bsp.insertPoly(&bsp.mRoot, copy);
      }

      /// A floor receiver facing up.
      ShadowVolumeBSP::SVPoly* floor(F32 x0, F32 y0, F32 x1, F32 y1, F32 z)
      {
         return poly({ Point3F(x0, y0, z), Point3F(x1, y0, z), Point3F(x1, y1, z), Point3F(x0, y1, z) },
                     PlaneF(0.0f, 0.0f, 1.0f, -z));
      }
   };
}

TEST(ShadowVolumeBSP, OnlyDirectionalLightsBuildVolumes)
{
   Scene scene;
   scene.light.type = LightInfo::Point;
   ShadowVolumeBSP::SVPoly* p = scene.floor(0, 0, 1, 1, 0);
   scene.bsp.buildPolyVolume(p, &scene.light);
   EXPECT_EQ(scene.bsp.getShadowVolumeCount(), 0U);

   // A repeated point makes no side plane: four distinct edges and the cap.
   scene.light.type = LightInfo::Vector;
   ShadowVolumeBSP::SVPoly* q =
      scene.poly({ Point3F(1, -1, 0), Point3F(-1, -1, 0), Point3F(-1, -1, 0), Point3F(-1, 1, 0), Point3F(1, 1, 0) },
                 PlaneF(0.0f, 0.0f, -1.0f, 0.0f));
   scene.bsp.buildPolyVolume(q, &scene.light);
   ASSERT_EQ(scene.bsp.getShadowVolumeCount(), 1U);
   U32 nodes = 0;
   for (ShadowVolumeBSP::SVNode* n = scene.bsp.getShadowVolume(0); n; n = n->front)
      nodes++;
   EXPECT_EQ(nodes, 5U);
   scene.bsp.freePoly(p);
   scene.bsp.freePoly(q);
}

TEST(ShadowVolumeBSP, ReceiversUnderAnOccluderAreShadowedByItsArea)
{
   Scene scene;
   scene.occlude(0.0f, 0.0f, 10.0f, 1.0f);
   ShadowVolumeBSP& bsp = scene.bsp;
   struct Case
   {
      F32 x0, y0, x1, y1, z;
      bool shadowed;
      F32 litArea;
   } cases[] = {
      { -3, -3, 3, 3, 0, true, 32.0f }, // around the shadow: 36 less the 2 x 2 square
      { -0.5f, -0.5f, 0.5f, 0.5f, 0, true, 0.0f },
      { 5, 5, 7, 7, 0, false, 4.0f },     // beside it
      { -3, -3, 3, 3, 20, false, 36.0f }, // above the occluder
      { 0, 0, 3, 3, 0, true, 8.0f },      // a quarter of the shadow
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y0 << " " << c.z);
      EXPECT_EQ(bsp.testPoly(bsp.mRoot, scene.floor(c.x0, c.y0, c.x1, c.y1, c.z)), c.shadowed);
      EXPECT_NEAR(bsp.getClippedSurfaceArea(bsp.mRoot, scene.floor(c.x0, c.y0, c.x1, c.y1, c.z)), c.litArea, 1e-3f);
   }
   EXPECT_TRUE(bsp.isPointInShadow(bsp.mRoot, Point3F(0, 0, 0)));
   EXPECT_FALSE(bsp.isPointInShadow(bsp.mRoot, Point3F(0, 0, 11)));
   EXPECT_FALSE(bsp.isPointInShadow(bsp.mRoot, Point3F(2, 0, 0)));
}

TEST(ShadowVolumeBSP, AReceiverThroughTheCapKeepsItsPartAboveLit)
{
   Scene scene;
   scene.occlude(0.0f, 0.0f, 10.0f, 1.0f);
   // A wall in y = 0 from z = 5 to z = 15 inside the shadow's column: lit above the occluder.
   ShadowVolumeBSP::SVPoly* wall =
      scene.poly({ Point3F(-0.5f, 0, 5), Point3F(0.5f, 0, 5), Point3F(0.5f, 0, 15), Point3F(-0.5f, 0, 15) },
                 PlaneF(0.0f, -1.0f, 0.0f, 0.0f));
   EXPECT_NEAR(scene.bsp.getClippedSurfaceArea(scene.bsp.mRoot, wall), 5.0f, 1e-3f);
}

TEST(ShadowVolumeBSP, OccludersInsideAVolumeRecordItAndTargetsRollBack)
{
   Scene scene;
   ShadowVolumeBSP& bsp = scene.bsp;
   scene.occlude(0.0f, 0.0f, 10.0f, 2.0f);

   // A smaller occluder below the first lies wholly in its volume: recorded, nothing attached.
   auto* hidden = new ShadowVolumeBSP::SurfaceInfo;
   bsp.mSurfaces.push_back(hidden);
   scene.occlude(0.0f, 0.0f, 5.0f, 1.0f, hidden);
   ASSERT_EQ(hidden->mShadowVolumes.size(), 1U);
   EXPECT_EQ(hidden->mShadowVolumes[0], 0U);

   // One beside it attaches its own volume, which the roll-back takes away again.
   auto* beside = new ShadowVolumeBSP::SurfaceInfo;
   bsp.mSurfaces.push_back(beside);
   scene.occlude(10.0f, 0.0f, 5.0f, 1.0f, beside);
   EXPECT_TRUE(bsp.isPointInShadow(bsp.mRoot, Point3F(10, 0, 0)));
   bsp.removeLastTargets();
   EXPECT_TRUE(bsp.mSurfaces.empty());
   EXPECT_FALSE(bsp.isPointInShadow(bsp.mRoot, Point3F(10, 0, 0)));
   EXPECT_TRUE(bsp.isPointInShadow(bsp.mRoot, Point3F(0, 0, 0)));
   EXPECT_EQ(bsp.getShadowVolumeCount(), 1U);
}

TEST(ShadowVolumeBSP, LitAreaAgainstListedVolumes)
{
   Scene scene;
   scene.occlude(0.0f, 0.0f, 10.0f, 1.0f);
   scene.occlude(5.0f, 0.0f, 10.0f, 1.0f);
   ShadowVolumeBSP::SurfaceInfo both;
   both.mShadowVolumes.push_back(0);
   both.mShadowVolumes.push_back(1);
   // A strip from x = -2 to 7, y in [-1, 1]: 18 units, 8 of them under the two squares.
   EXPECT_NEAR(scene.bsp.getLitSurfaceArea(scene.floor(-2, -1, 7, 1, 0), &both), 10.0f, 1e-3f);
}
