// The lighting models: each model's attenuation, reach and range at sample distances, the lookup
// by name and the script functions, and the lexel lighting's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "lighting/vgLightingModels.h"

namespace vgLightingModelsTest
{
   const char* const ModelNames[6] = {
      "VG - Original Stock (Rivudide Vodi)", "VG - Original Advanced (Rivudide Vodi)",
      "VG - Inverse Square (Rivudide Vodi)", "VG - Inverse Square Fast Falloff (Rivudide Vodi)",
      "VG - Near Linear (Rivudide Vodi)",    "VG - Near Linear Fast Falloff (Rivudide Vodi)",
   };

   /// A white point light of radius 10 at the origin, lit by the named model.
   LightInfo pointLight(const char* model, F32 radius = 10.0f)
   {
      LightInfo light;
      light.type = LightInfo::Point;
      light.color = ColorF(1.0f, 1.0f, 1.0f);
      light.radius = radius;
      light.lightingModelName = gStringTable->insert(model, true);
      return light;
   }

   /// A unit box whose nearest face lies `distance` along x from the origin.
   Box3F boxAt(F32 distance)
   {
      return Box3F(distance, -0.5f, -0.5f, distance + 1.0f, 0.5f, 0.5f);
   }
}

using namespace vgLightingModelsTest;

TEST(LightingModels, AttenuationReachAndRangeOfEachModel)
{
   struct Case
   {
      U32 model;
      F32 atten[4];    ///< at distances 0, 5, 10 and 20
      F32 coarseRange; ///< effectiveRange(true, false)
      F32 attenRange;  ///< effectiveRange(true, true)
      bool reaches[2]; ///< canLightBox of boxes 30 and 100 away
   };
   const Case cases[] = {
      { 0, { 1000000.0f, 4.0f, 1.0f, 0.25f }, 31.622776f, 31.622776f, { true, true } },
      { 1, { 1000000.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f }, 10.0f, 16.666666f, { false, false } },
      { 2, { 1.0f, 0.8f, 0.5f, 0.2f }, 30.0f, 30.0f, { true, true } },
      { 3, { 1.0f, 1.0f / 3.5f, 1.0f / 11.0f, 1.0f / 41.0f }, 9.486833f, 9.486833f, { true, false } },
      { 4, { 1.0f, 1.0f / 1.5f, 0.5f, 1.0f / 3.0f }, 90.0f, 90.0f, { true, true } },
      { 5, { 1.0f, 1.0f / 6.0f, 1.0f / 11.0f, 1.0f / 21.0f }, 9.0f, 9.0f, { true, true } },
   };
   const F32 distances[4] = { 0.0f, 5.0f, 10.0f, 20.0f };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(ModelNames[c.model]);
      LightInfo light = pointLight(ModelNames[c.model]);
      vgLightingModel* model = vgLightingModel::findModel(&light);
      ASSERT_EQ(model, vgLightingModel::getModel(c.model));
      model->setLight(&light);
      for (U32 i = 0; i < 4; i++)
         EXPECT_NEAR(model->attenuationAtPoint(&light, Point3F(distances[i], 0, 0)), c.atten[i], c.atten[i] * 1e-5f)
            << "at " << distances[i];
      EXPECT_NEAR(model->effectiveRange(true, false), c.coarseRange, 1e-4f);
      EXPECT_NEAR(model->effectiveRange(true, true), c.attenRange, 1e-4f);
      EXPECT_EQ(model->canLightBox(boxAt(30.0f)), c.reaches[0]);
      EXPECT_EQ(model->canLightBox(boxAt(100.0f)), c.reaches[1]);
      model->clearLight();
      EXPECT_FALSE(model->isActive());
   }
}

TEST(LightingModels, SunsAndZeroRadii)
{
   for (U32 i = 0; i < 6; i++)
   {
      SCOPED_TRACE(ModelNames[i]);
      LightInfo sun = pointLight(ModelNames[i]);
      sun.type = LightInfo::Vector;
      vgLightingModel* model = vgLightingModel::getModel(i);
      model->setLight(&sun);
      EXPECT_EQ(model->attenuationAtPoint(&sun, Point3F(50, 0, 0)), 0.5f);
      EXPECT_TRUE(model->canLightBox(boxAt(1e5f)));
      EXPECT_EQ(model->effectiveRange(false, true), 1000000.0f);
      model->clearLight();

      // No radius: no attenuation factors but the constant one of the near models.
      LightInfo flat = pointLight(ModelNames[i], 0.0f);
      model->setLight(&flat);
      const Point3F factors = model->attenuationFactors();
      EXPECT_EQ(factors.y, 0.0f);
      EXPECT_EQ(factors.z, 0.0f);
      EXPECT_EQ(model->attenuationAtPoint(&flat, Point3F(3, 0, 0)), i < 2 ? 1000000.0f : 1.0f);
      model->clearLight();
   }
}

TEST(LightingModels, LookupByNameAndScriptFunctions)
{
   EXPECT_EQ(vgLightingModel::getModelCount(), 6u);
   for (U32 i = 0; i < 6; i++)
      EXPECT_STREQ(vgLightingModel::getModel(i)->getName(), ModelNames[i]);
   EXPECT_EQ(vgLightingModel::findModel(static_cast<const char*>(nullptr)), vgLightingModel::getModel(0));
   EXPECT_EQ(vgLightingModel::findModel(""), vgLightingModel::getModel(0));
   EXPECT_EQ(vgLightingModel::findModel("VG - Near Linear"), vgLightingModel::getModel(0));
   EXPECT_EQ(vgLightingModel::findModel(ModelNames[4]), vgLightingModel::getModel(4));

   EXPECT_STREQ(Con::evaluate("return vgLightingModelCount();"), "6");
   EXPECT_STREQ(Con::evaluate("return vgLightingModelName(0);"), ModelNames[0]);
   EXPECT_STREQ(Con::evaluate("return vgLightingModelName(5);"), ModelNames[5]);
   EXPECT_STREQ(Con::evaluate("return vgLightingModelName(6);"), "");
   EXPECT_STREQ(Con::evaluate("return vgLightingModelName(-1);"), "");
}

TEST(LightingModels, LexelLightingEdges)
{
   const ColorF unset(-1.0f, -1.0f, -1.0f, -1.0f);
   vgLightingModel* stock = vgLightingModel::getModel(0);
   vgLightingModel* inverse = vgLightingModel::getModel(2);

   // A point light exactly at the lexel gives no light, unless it has double-sided ambient.
   LightInfo light = pointLight(ModelNames[2]);
   ColorF diffuse = unset, ambient = unset;
   Point3F vector;
   inverse->setLight(&light);
   inverse->prepareLexelLighting();
   inverse->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_EQ(diffuse.red, -1.0f);
   EXPECT_EQ(ambient.red, -1.0f);
   light.doubleSidedAmbient = true;
   light.localAmbientAmount = 0.5f;
   inverse->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_EQ(diffuse.red, -1.0f);
   EXPECT_NEAR(ambient.red, 0.5f, 1e-6f);
   inverse->clearLight();
   // Under Advanced the zero light vector normalises to (0, 0, 1), as every vector does: a lexel
   // facing up is lit at full strength.
   LightInfo hard = pointLight(ModelNames[1]);
   vgLightingModel* hardModel = vgLightingModel::getModel(1);
   hardModel->setLight(&hard);
   hardModel->prepareLexelLighting();
   diffuse = ambient = unset;
   hardModel->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_NEAR(diffuse.red, 1.0f, 1e-6f);
   EXPECT_NEAR(ambient.red, 0.0f, 1e-6f);
   EXPECT_EQ(vector, Point3F(0, 0, 1));
   hardModel->clearLight();

   // A sun's ambient: its own under the GL models, colour x local share under Advanced.
   LightInfo sun = pointLight(ModelNames[0]);
   sun.type = LightInfo::Vector;
   sun.direction.set(0, 0, -1);
   sun.ambient = ColorF(0.2f, 0.3f, 0.4f);
   sun.localAmbientAmount = 0.25f;
   stock->setLight(&sun);
   stock->prepareLexelLighting();
   stock->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_NEAR(ambient.green, 0.3f, 1e-6f);
   EXPECT_NEAR(diffuse.red, 0.75f, 1e-6f);
   stock->clearLight();
   vgLightingModel* advanced = vgLightingModel::getModel(1);
   advanced->setLight(&sun);
   advanced->prepareLexelLighting();
   advanced->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_NEAR(ambient.green, 0.25f, 1e-6f);
   advanced->clearLight();

   // A static spot of 90 degrees pointing down from z = 1: full on its axis, nothing at its edge.
   LightInfo spot = pointLight(ModelNames[2], 100.0f);
   spot.type = LightInfo::StaticSpot;
   spot.pos.set(0, 0, 1);
   spot.direction.set(0, 0, 1);
   inverse->setLight(&spot);
   inverse->prepareLexelLighting();
   diffuse = unset;
   inverse->lightLexel(Point3F(0, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_NEAR(diffuse.red, 1.0f / 1.0001f, 1e-5f);
   diffuse = unset;
   inverse->lightLexel(Point3F(1, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_LE(diffuse.red, 1e-5f); // spot factor 0, or cut off outright
   diffuse = unset;
   inverse->lightLexel(Point3F(0.5f, 0, 0), Point3F(0, 0, 1), &diffuse, &ambient, &vector);
   EXPECT_GT(diffuse.red, 0.0f); // inside the cone, partly faded
   EXPECT_LT(diffuse.red, 0.9f);
   inverse->clearLight();
}
