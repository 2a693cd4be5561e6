// The demo car on Mesa: drawn by the game view with its front wheels steered, its tires at the level the
// detail manager holds for them, and its shadow on a flat ground with the tires in it. The view is the full 640 x 480 (shadow sizes are measured against that
// width), reduced to a small frame for the reference comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/gameConnection.h"
#include "gameViewPixelSupport.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "lighting/shadow.h"
#include "lighting/vgObjectShadows.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "vehicles/wheeledVehicle.h"

namespace wheeledVehiclePixelTest
{
   constexpr S32 ViewWidth = 640;
   constexpr S32 ViewHeight = 480;
   /// The frame compared with the reference: the view averaged over 4 x 4 blocks.
   constexpr S32 Reduction = 4;

   /// The shadows' tick count, stepped by each frame so that the smoothed light direction moves alike
   /// in every run.
   U32 gTicks = 1000;
   U32 testTicks()
   {
      return gTicks;
   }

   /// A car whose steering the test sets, as a move would.
   class SteeredCar : public WheeledVehicle
   {
      typedef WheeledVehicle Parent;

   public:
      DECLARE_CONOBJECT(SteeredCar);
      void steer(F32 angle) { mSteering.x = angle; }
      /// The tires' shapes, as a ghost makes them from the wheels in its update.
      void fitTireShapes()
      {
         for (Wheel& wheel : mWheels)
            if (wheel.tire && !wheel.tire->shape.isNull())
            {
               delete wheel.shapeInstance;
               wheel.shapeInstance = new TSShapeInstance(wheel.tire->shape, true);
            }
      }
   };
   IMPLEMENT_CONOBJECT(SteeredCar);

   /// The sun: the special light that shades, and a light that casts the shadows.
   class CarSun : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(CarSun);
      void registerLights(LightManager* manager, bool) override
      {
         manager->setSpecialLight(0, &light);
         manager->addLight(&light);
      }
      LightInfo light;
   };
   IMPLEMENT_CONOBJECT(CarSun);

   /// A flat grey ground that shadows fall on.
   class CarGround : public ClientTestBox
   {
   public:
      CarGround() { mTypeMask = TerrainObjectType; }
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState*, SceneRenderImage*) override
      {
         glDisable(GL_LIGHTING);
         glDisable(GL_TEXTURE_2D);
         glColor3f(0.7f, 0.7f, 0.7f);
         glBegin(GL_QUADS);
         glVertex3f(mObjBox.min.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.max.y, mObjBox.max.z);
         glVertex3f(mObjBox.min.x, mObjBox.max.y, mObjBox.max.z);
         glEnd();
      }
      bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
      {
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }
   };

   template <class T> T* clientDataBlock(T* data)
   {
      EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
      Sim::getDataBlockGroup()->addObject(data);
      char error[256] = "";
      EXPECT_TRUE(data->preload(false, error)) << error;
      return data;
   }

   class WheeledVehiclePixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         installLightManager();
         Sim::init();
         createSceneGraphs();
         for (const char* name : { "car", "tire" })
         {
            std::unique_ptr<TSShape> shape(DemoShapes::make(name));
            writeFile(path((std::string("shapes/") + name + ".dts").c_str()), ShapeTest::bytesOf(*shape));
         }
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
         Shadow::setGlobalShadowDetailLevel(1.0f);
         LightManager::smUseDynamicShadows = false;
         vgObjectShadows::setTickCountSource(testTicks);
         installVehicleShadows();

         sun = new CarSun;
         ASSERT_TRUE(sun->registerObject());
         Sim::getRootGroup()->addObject(sun);
         Sim::getLightSet()->addObject(sun);
         sun->light.type = LightInfo::Vector;
         sun->light.direction = VectorF(0.6f, -0.4f, -0.7f);
         sun->light.direction.normalize();
         sun->light.color = ColorF(0.9f, 0.9f, 0.8f);
         sun->light.ambient = ColorF(0.3f, 0.3f, 0.3f);
         ASSERT_TRUE(ClientTestBox::make<CarGround>(Box3F(Point3F(-10, -10, -0.2f), Point3F(10, 10, 0))));

         WheeledVehicleTire* tire = new WheeledVehicleTire;
         tire->shapeFile = gStringTable->insert("shapes/tire.dts");
         clientDataBlock(tire);
         WheeledVehicleSpring* spring = new WheeledVehicleSpring;
         spring->length = 0.5f;
         clientDataBlock(spring);
         WheeledVehicleData* data = new WheeledVehicleData;
         data->shapeName = gStringTable->insert("shapes/car.dts");
         data->maxSteeringAngle = 0.6f;
         clientDataBlock(data);

         car = new SteeredCar;
         car->setNetFlags(car->getNetFlags() | NetObject::IsGhost);
         car->setDataBlock(data);
         // On its tires, springs at full length: the hubs are 0.3 under its centre, the springs 0.5
         // long and the tires 0.4 in radius.
         MatrixF standing(true);
         standing.setPosition(Point3F(0.0f, 0.0f, 1.2f));
         car->setTransform(standing);
         ASSERT_TRUE(car->registerObject());
         Sim::getRootGroup()->addObject(car);
         ASSERT_EQ(car->getWheelCount(), 4);
         for (S32 i = 0; i < car->getWheelCount(); i++)
         {
            car->setWheelTire(i, tire);
            car->setWheelSpring(i, spring);
         }
         car->fitTireShapes();

         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(-4.0f, 6.0f, 2.5f), Point3F(0.0f, 0.5f, 0.0f), "640 480", &camera));
      }
      void TearDown() override
      {
         GameViewPixel::close(connection);
         removeVehicleShadows();
         Shadow::setGlobalShadowDetailLevel(1.0f);
         TSShapeInstance::smDetailAdjust = 1.0f;
         LightManager::smUseDynamicShadows = true;
         vgObjectShadows::setTickCountSource(nullptr);
         PixelTest::TearDown();
      }

      /// The view reduced by block averages: small enough for a reference image, and steady
      /// against single pixels of rasterisation.
      std::unique_ptr<GBitmap> renderView()
      {
         // The light direction moves a fifth of the way to the sun's per step: settled after 30.
         for (U32 i = 0; i < 30; i++)
         {
            gTicks += 100;
            glViewport(0, 0, ViewWidth, ViewHeight);
            glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gCanvas->renderFrame(false, false);
         }
         std::unique_ptr<GBitmap> full = readPixelsToBitmap(0, 0, ViewWidth, ViewHeight);
         auto small = std::make_unique<GBitmap>(ViewWidth / Reduction, ViewHeight / Reduction);
         for (S32 y = 0; y < ViewHeight / Reduction; y++)
            for (S32 x = 0; x < ViewWidth / Reduction; x++)
               for (S32 c = 0; c < 3; c++)
               {
                  U32 sum = 0;
                  for (S32 j = 0; j < Reduction; j++)
                     for (S32 i = 0; i < Reduction; i++)
                        sum += full->getAddress(U32(x * Reduction + i), U32(y * Reduction + j))[c];
                  small->getAddress(U32(x), U32(y))[c] = U8(sum / (Reduction * Reduction));
               }
         return small;
      }

      static U64 brightness(const GBitmap& frame)
      {
         U64 sum = 0;
         for (U32 y = 0; y < frame.getHeight(); y++)
            for (U32 x = 0; x < frame.getWidth(); x++)
               for (S32 c = 0; c < 3; c++)
                  sum += frame.getAddress(x, y)[c];
         return sum;
      }

      SteeredCar* car = nullptr;
      CarSun* sun = nullptr;
      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}

using namespace wheeledVehiclePixelTest;

TEST_F(WheeledVehiclePixelTest, FrontWheelsSteeredTurnTheirTiresOnly)
{
   std::unique_ptr<GBitmap> straight = renderView();
   car->steer(0.3f);
   std::unique_ptr<GBitmap> steered = renderView();
   EXPECT_TRUE(matchesReferenceImage(*steered, "wheeledVehicleSteered", DefaultTolerance));
   EXPECT_NE(brightness(*straight), brightness(*steered));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WheeledVehiclePixelTest, ShadowHoldsTheTires)
{
   LightManager::smUseDynamicShadows = true;
   std::unique_ptr<GBitmap> withTires = renderView();
   EXPECT_TRUE(matchesReferenceImage(*withTires, "wheeledVehicleShadow", DefaultTolerance));
   // Without the vehicles' hook the body's shadow alone: less of the ground is dark.
   removeVehicleShadows();
   vgObjectShadows::resetSweep();
   std::unique_ptr<GBitmap> bodyOnly = renderView();
   EXPECT_LT(brightness(*withTires), brightness(*bodyOnly));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WheeledVehiclePixelTest, TiresDrawTheDetailTheDetailManagerHoldsForThem)
{
   GameViewPixel::DetailStepProbe* probe =
      ClientTestBox::make<GameViewPixel::DetailStepProbe>(Box3F(-0.1f, 0.4f, 0.4f, 0.1f, 0.6f, 0.6f));
   ASSERT_NE(probe, nullptr);
   // The body and each tire are recorded, at their smallest visible level (1) at this distance:
   // 156 triangles of the body, 48 of each tire.
   std::unique_ptr<GBitmap> plain = renderView();
   EXPECT_EQ(gDetailManager->getRecords().size(), 5u);
   EXPECT_EQ(gDetailManager->getPolyCount(), 156 + 4 * 48);
   for (S32 i = 0; i < car->getWheelCount(); i++)
      EXPECT_EQ(car->getWheel(i).shapeInstance->getCurrentDetail(), 1) << i;
   car->setHidden(true);
   std::unique_ptr<GBitmap> hidden = renderView();
   car->setHidden(false);
   ASSERT_NE(brightness(*plain), brightness(*hidden));

   // From the smallest visible level the policy {0, 0, 2} offers that level twice, then none. At
   // none the tires are not drawn either (the distance rule would draw them at level 1).
   struct Case
   {
      S32 step;
      S32 detail;
      S32 polys;
      const GBitmap* frame;
   };
   const Case cases[] = {
      { 1, 1, 156 + 4 * 48, plain.get() },
      { 2, -1, 0, hidden.get() },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.step);
      probe->step = c.step;
      std::unique_ptr<GBitmap> frame = renderView();
      EXPECT_EQ(gDetailManager->getPolyCount(), c.polys);
      EXPECT_EQ(car->getShapeInstance()->getCurrentDetail(), c.detail);
      for (S32 i = 0; i < car->getWheelCount(); i++)
         EXPECT_EQ(car->getWheel(i).shapeInstance->getCurrentDetail(), c.detail) << i;
      EXPECT_EQ(brightness(*frame), brightness(*c.frame));
   }
}

namespace wheeledVehiclePixelTest
{
   /// The mask of a shadow cast straight down: the silhouette seen from above, 2 x radius wide around
   /// the shadow's centre, its columns along world x.
   struct MaskFromAbove
   {
      const GBitmap* mask;
      Point3F centre;
      F32 pixelsPerMetre;

      /// Metres along world y that the silhouette covers on the column over world x.
      F32 coveredAlongY(F32 x) const
      {
         const S32 size = S32(mask->getWidth());
         const S32 column = S32(std::floor(size * 0.5f + (x - centre.x) * pixelsPerMetre));
         if (column < 0 || column >= size)
            return -1.0f;
         // The smoothed mask is 0xBB or more inside the silhouette's edge, 0x44 at most outside.
         S32 covered = 0;
         for (S32 row = 0; row < size; row++)
            covered += *mask->getAddress(U32(column), U32(row)) >= 0x80;
         return F32(covered) / pixelsPerMetre;
      }
   };
}

TEST_F(WheeledVehiclePixelTest, ShadowDrawsTheTiresAtTheVehiclesScale)
{
   // Straight down, the silhouette is the car seen from above: the body at the car's scale (4 long
   // bumper to bumper, 0.98 wide each side), and the tires at their hubs (x = +-1.1, y = +-1.3 in the
   // car, not scaled) at the car's scale too: a tire 0.4 in radius covers 0.8 x scale along y (its
   // twelve sides at least 0.97 of that). Below 1 the tires stand clear of the body and inside the
   // mask. At the test's distance a tire is too small on screen for a silhouette detail of its own:
   // the detail adjustment brings it near.
   sun->light.direction = VectorF(0.0f, 0.0f, -1.0f);
   LightManager::smUseDynamicShadows = true;
   TSShapeInstance::smDetailAdjust = 4.0f;
   for (F32 scale : { 0.8f, 0.9f })
   {
      SCOPED_TRACE(scale);
      car->setScale(Point3F(scale, scale, scale));
      // A fresh shadow, whose silhouette is drawn at its first frame.
      for (vgObjectShadows* record : vgObjectShadows::getLiveRecords())
         record->clearAll();
      renderView();
      ASSERT_EQ(vgObjectShadows::getLiveRecords().size(), 1u);
      const Shadow* shadow = vgObjectShadows::getLiveRecords()[0]->findShadow(&sun->light);
      ASSERT_TRUE(shadow && shadow->getShadowBitmap());
      Point3F centre = car->getShape()->center * scale;
      car->getRenderTransform().mulP(centre);
      const MaskFromAbove mask = { shadow->getShadowBitmap(), centre,
                                   F32(shadow->getShadowBitmap()->getWidth()) / (2.0f * shadow->getRadius()) };
      // Three pixels for the edges' rasterisation.
      const F32 tolerance = 3.0f / mask.pixelsPerMetre;
      EXPECT_NEAR(mask.coveredAlongY(0.0f), 4.0f * scale, tolerance);
      // Both left tires, on a column beyond the body's side.
      const F32 tires = mask.coveredAlongY(-(1.1f + 0.075f * scale));
      EXPECT_GE(tires, 2.0f * 0.97f * 0.8f * scale - tolerance);
      EXPECT_LE(tires, 2.0f * 0.8f * scale + tolerance);
   }
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
