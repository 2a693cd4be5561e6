// The light-map builders on their own: lexels against the lighting models, sampling quality,
// smoothing and the saturating merge.
#include <gtest/gtest.h>

#include <cstring>

#include "dgl/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/vgLightingModels.h"

namespace lightMapTest
{
   /// A 4 x 4 square facing up at z = 0, lexels one unit apart from (0.5, 0.5).
   vgPlanarLightMap* makeSquare(U32 side = 4)
   {
      Vector<vgPlanarLightMap::Vertex> vertices;
      const F32 s = F32(side);
      for (const Point3F& p : { Point3F(0, 0, 0), Point3F(0, s, 0), Point3F(s, s, 0), Point3F(s, 0, 0) })
         vertices.push_back({ p, Point3F(0, 0, 1) });
      auto* map = new vgPlanarLightMap(side, side, nullptr, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), vertices);
      map->origin = Point3D(0.5, 0.5, 0);
      map->stepS = Point3D(1, 0, 0);
      map->stepT = Point3D(0, 1, 0);
      map->setupSurface();
      return map;
   }

   /// What the light's model gives at a point on the square, diffuse plus ambient.
   ColorF modelAt(LightInfo& light, const Point3F& p)
   {
      vgLightingModel* model = vgLightingModel::findModel(&light);
      model->setLight(&light);
      model->prepareLexelLighting();
      ColorF diffuse(0, 0, 0, 1), ambient(0, 0, 0, 1);
      Point3F vector;
      model->lightLexel(p, Point3F(0, 0, 1), &diffuse, &ambient, &vector);
      model->clearLight();
      ColorF sum(0, 0, 0, 0);
      if (diffuse.red > 0.0039215f || diffuse.green > 0.0039215f || diffuse.blue > 0.0039215f)
         sum += diffuse;
      if (ambient.red > 0.0039215f || ambient.green > 0.0039215f || ambient.blue > 0.0039215f)
         sum += ambient;
      return sum;
   }

   struct LightCase
   {
      const char* name;
      LightInfo light;
   };

   LightInfo makeLight(LightInfo::Type type, const Point3F& pos, const Point3F& direction)
   {
      LightInfo light;
      light.type = type;
      light.pos = pos;
      light.direction = direction;
      light.color = ColorF(0.6f, 0.4f, 0.2f, 1);
      light.ambient = ColorF(0.1f, 0.1f, 0.1f, 1);
      light.radius = 8;
      light.spotAngle = 120;
      return light;
   }

   TEST(LightMap, LexelsMatchTheLightingModel)
   {
      LightCase cases[] = {
         { "static point", makeLight(LightInfo::StaticPoint, Point3F(1, 1, 3), Point3F(0, 0, 1)) },
         { "static spot", makeLight(LightInfo::StaticSpot, Point3F(2, 2, 3), Point3F(0, 0, 1)) },
         { "sun", makeLight(LightInfo::Vector, Point3F(0, 0, 0), Point3F(0.3f, 0.2f, -0.9f)) },
      };
      for (LightCase& c : cases)
      {
         c.light.direction.normalize();
         vgPlanarLightMap* map = makeSquare();
         map->processLight(&c.light);
         EXPECT_TRUE(map->isLit()) << c.name;
         for (U32 y = 0; y < 4; y++)
            for (U32 x = 0; x < 4; x++)
            {
               const ColorF expected = modelAt(c.light, Point3F(x + 0.5f, y + 0.5f, 0));
               const ColorF& got = map->lexel(x, y);
               EXPECT_NEAR(got.red, expected.red, 1e-5f) << c.name << " " << x << "," << y;
               EXPECT_NEAR(got.blue, expected.blue, 1e-5f) << c.name << " " << x << "," << y;
            }
         delete map;
      }
   }

   TEST(LightMap, InnerAndBorderRecordsWithProbes)
   {
      vgPlanarLightMap* map = makeSquare();
      // The fan's diagonal runs through four lexel centres: those fail the edge margin and are
      // border lexels; the rest are inner, beside four probes (one centroid and a corner for
      // the first triangle, three corners for the last).
      ASSERT_EQ(map->getBorderRecords().size(), 4u);
      for (const auto& record : map->getBorderRecords())
         EXPECT_EQ(record.column, record.row);
      U32 probes = 0;
      for (const auto& record : map->getInnerRecords())
         probes += record.probe;
      EXPECT_EQ(map->getInnerRecords().size(), 12u + probes);
      EXPECT_EQ(probes, 4u);
      delete map;
   }

   TEST(LightMap, SaturatedLexelsAndProbesAtTheirLexelAreSkipped)
   {
      // Every record is lit by a light over the middle; a record is skipped when its lexel is
      // already at 1 in red, green and blue. Probes take lexel (0, 0), which here is also the
      // border record on the diagonal: 4 border, 12 inner and 4 probes make 20 records.
      struct Case
      {
         const char* name;
         ColorF origin;
         U32 lit;
      };
      const Case cases[] = {
         { "nothing stored", ColorF(0, 0, 0, 0), 20 },
         { "origin saturated", ColorF(1, 1, 1, 0), 15 },
         { "origin past saturation", ColorF(1.5f, 2, 1, 0), 15 },
         { "one channel below 1", ColorF(1, 0.99f, 1, 0), 20 },
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         LightInfo light = makeLight(LightInfo::StaticPoint, Point3F(2, 2, 3), Point3F(0, 0, 1));
         vgPlanarLightMap* map = makeSquare();
         ASSERT_EQ(map->getInnerRecords().size() + map->getBorderRecords().size(), 20u);
         map->lexel(0, 0) = c.origin;
         const U32 before = LightingStatistics::current.interiorLexelDiffuseCount;
         map->processLight(&light);
         EXPECT_EQ(LightingStatistics::current.interiorLexelDiffuseCount - before, c.lit);
         delete map;
      }
   }

   TEST(LightMap, QualityOneComputesEveryOtherLexelAndReplicates)
   {
      const S32 saved = LightManager::smLightingProfileQuality;
      LightManager::smLightingProfileQuality = 1;
      vgPlanarLightMap* map = makeSquare(5);
      U32 lexels = 0;
      for (const auto& list : { map->getInnerRecords(), map->getBorderRecords() })
         for (const auto& record : list)
            lexels += !record.probe;
      EXPECT_EQ(lexels, 9u);
      LightInfo light = makeLight(LightInfo::StaticPoint, Point3F(0, 0, 2), Point3F(0, 0, 1));
      map->processLight(&light);
      map->replicateQuality();
      for (U32 y = 0; y < 5; y++)
         for (U32 x = 0; x < 5; x++)
            EXPECT_EQ(map->lexel(x, y).red, map->lexel(x & ~1u, y & ~1u).red) << x << "," << y;
      delete map;
      LightManager::smLightingProfileQuality = saved;
   }

   TEST(LightMap, SmoothingWeightsAndSmallMaps)
   {
      vgPlanarLightMap small(2, 2, nullptr, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), {});
      small.lexel(1, 0) = ColorF(1, 0.5f, 0.25f, 1);
      small.smooth();
      EXPECT_EQ(small.lexel(1, 0).green, 0.5f);
      EXPECT_EQ(small.lexel(0, 0).green, 0.0f);

      vgPlanarLightMap grid(3, 3, nullptr, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), {});
      grid.lexel(1, 0) = ColorF(1, 1, 1, 0); // an edge neighbour
      grid.lexel(0, 0) = ColorF(1, 0, 0, 0); // a corner
      grid.smooth();
      EXPECT_NEAR(grid.lexel(1, 1).red, 0.225f, 1e-6f);
      EXPECT_NEAR(grid.lexel(1, 1).green, 0.125f, 1e-6f);
      EXPECT_NEAR(grid.lexel(1, 1).alpha, 1.0f, 1e-6f);
      EXPECT_EQ(grid.lexel(0, 0).red, 1.0f);
   }

   TEST(LightMap, MergeAddsAndSaturates)
   {
      vgPlanarLightMap map(2, 1, nullptr, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), {});
      map.lexel(0, 0) = ColorF(0.5f, 0.1f, 0, 1);
      map.lexel(1, 0) = ColorF(2.0f, 0, 0, 1);
      GBitmap bitmap(4, 4, false, RGB);
      std::memset(bitmap.getWritableBits(), 200, 4 * 4 * 3);
      map.mergeIntoBitmap(&bitmap, -1, 2); // the first lexel falls off the bitmap
      const U8* row = bitmap.getBits() + 2 * 4 * 3;
      EXPECT_EQ(row[0], 255);
      EXPECT_EQ(row[1], 200);
      EXPECT_EQ(row[3], 200);
      EXPECT_EQ(bitmap.getBits()[0], 200);
   }
}
