// The crosshair and shape-name displays over a game view of the world on Mesa: the health of the
// named crate the player aims at, and names that fade with distance and vanish beyond sight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "gameViewPixelSupport.h"
#include "game/gameConnection.h"
#include "game/staticShape.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace hudWorldPixelTest
{
   using ShapeTest::bytesOf;

   /// The player's body, as the crosshair wants its control object to be.
   class HudWorldPlayer : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(HudWorldPlayer);
      HudWorldPlayer() { mTypeMask |= PlayerObjectType; }
   };
   IMPLEMENT_CONOBJECT(HudWorldPlayer);

   constexpr S32 ViewSize = 96;

   /// Pixels of a region that are the names' green: green well above red and blue.
   struct GreenCount
   {
      U32 pixels = 0;
      U32 brightest = 0; ///< the largest green lead over red
   };
   GreenCount greenIn(const GBitmap& frame, const RectI& region)
   {
      GreenCount count;
      for (S32 y = region.point.y; y < region.point.y + region.extent.y; y++)
         for (S32 x = region.point.x; x < region.point.x + region.extent.x; x++)
         {
            const U8* p = frame.getAddress(U32(x), U32(y));
            if (p[1] > p[0] + 24 && p[1] > p[2] + 24)
            {
               count.pixels++;
               count.brightest = std::max(count.brightest, U32(p[1] - p[0]));
            }
         }
      return count;
   }

   class HudWorldPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         installLightManager();
         ownStrings = !gNetStringTable;
         if (ownStrings)
            NetStringTable::create();
         Sim::init();
         createSceneGraphs();
         std::unique_ptr<TSShape> shape(DemoShapes::make("crate"));
         writeFile(path("shapes/crate.dts"), bytesOf(*shape));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/crate.png"));
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));

         ASSERT_TRUE(GameViewPixel::addSun());

         crateData = new StaticShapeData;
         crateData->shapeName = gStringTable->insert("shapes/crate.dts");
         ASSERT_TRUE(crateData->assignDataBlockId() && crateData->registerObject());
         Sim::getDataBlockGroup()->addObject(crateData);
         char error[256] = "";
         ASSERT_TRUE(crateData->preload(false, error)) << error;

         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         gClientSceneGraph->setVisibleDistance(40.0f);
      }
      void TearDown() override
      {
         GameViewPixel::close(connection);
         if (ownStrings)
            NetStringTable::destroy();
         PixelTest::TearDown();
      }

      /// A crate ghost standing at `at`, named unless `name` is null, among the connection's ghosts.
      StaticShape* addCrate(const Point3F& at, const char* name)
      {
         StaticShape* crate = new StaticShape;
         // Names come from the server's object; this one is named before it becomes a ghost.
         if (name)
            crate->setShapeName(name);
         crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
         crate->setDataBlock(crateData);
         MatrixF transform(true);
         transform.setPosition(at);
         crate->setTransform(transform);
         EXPECT_TRUE(crate->registerObject());
         connection->addObject(crate);
         return crate;
      }

      /// The player's view from `eye` toward `target` with the two displays over it.
      void openView(const Point3F& eye, const Point3F& target)
      {
         ASSERT_NO_FATAL_FAILURE(GameViewPixel::open(connection, eye, target, "96 96", &player));
         Con::evaluate(R"(
            new GuiControlProfile(HudNameProfile) { fontType = "DejaVu Sans"; fontSize = 12; };
            View.add(new GuiCrossHairHud(CrossHair) { extent = "96 96"; damageRect = "40 4";
               damageOffset = "0 12"; });
            View.add(new GuiShapeNameHud(Names) { extent = "96 96"; profile = "HudNameProfile";
               showFill = false; showFrame = false; });
         )");
         ASSERT_NE(Sim::findObject("CrossHair"), nullptr);
         ASSERT_NE(Sim::findObject("Names"), nullptr);
      }

      std::unique_ptr<GBitmap> renderView() { return GameViewPixel::drawSquare(ViewSize); }

      bool ownStrings = false;
      StaticShapeData* crateData = nullptr;
      HudWorldPlayer* player = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}

using namespace hudWorldPixelTest;

TEST_F(HudWorldPixelTest, CrossHairShowsTheHealthOfTheNamedShapeAimedAt)
{
   StaticShape* target = addCrate(Point3F(0.0f, 4.0f, 0.0f), "Target");
   addCrate(Point3F(3.0f, 4.0f, 0.0f), nullptr);
   ASSERT_NO_FATAL_FAILURE(openView(Point3F(0.0f, 0.0f, 0.6f), Point3F(0.0f, 4.0f, 0.6f)));
   Con::evaluate("Names.setVisible(false);");

   // The bar's row: the frame's top at the centre's 48 + 12, the fill one pixel in, 39 wide at most.
   constexpr U32 FillRow = 61;
   struct Case
   {
      const char* what;
      Point3F aim;
      F32 damage;
      U32 fill;
   };
   const Case cases[] = {
      { "the named crate, half damaged", Point3F(0.0f, 4.0f, 0.6f), 0.5f, 19 },
      { "the named crate, unhurt", Point3F(0.0f, 4.0f, 0.6f), 0.0f, 39 },
      { "the crate without a name", Point3F(3.0f, 4.0f, 0.6f), 0.5f, 0 },
      { "the empty sky", Point3F(0.0f, 4.0f, 5.0f), 0.5f, 0 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      target->setDamageLevel(c.damage);
      player->setTransform(lookAt(Point3F(0.0f, 0.0f, 0.6f), c.aim));
      std::unique_ptr<GBitmap> frame = renderView();
      U32 fill = 0;
      for (U32 x = 0; x < U32(ViewSize); x++)
      {
         const U8* p = frame->getAddress(x, FillRow);
         fill += p[1] > 200 && p[0] < 60 && p[2] < 60 ? 1 : 0;
      }
      EXPECT_EQ(fill, c.fill);
   }

   target->setDamageLevel(0.5f);
   player->setTransform(lookAt(Point3F(0.0f, 0.0f, 0.6f), Point3F(0.0f, 4.0f, 0.6f)));
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "hudWorldCrossHairHalfHealth", DefaultTolerance));

   // Seen from behind the player (third person) the crosshair draws no bar.
   connection->setFirstPerson(false);
   MatrixF camera;
   ASSERT_TRUE(connection->getControlCameraTransform(1.0f, &camera));
   ASSERT_FALSE(connection->isFirstPerson());
   frame = renderView();
   EXPECT_EQ(greenIn(*frame, RectI(0, FillRow - 2, ViewSize, 6)).pixels, 0u);
}

TEST_F(HudWorldPixelTest, ShapeNamesFadeWithDistance)
{
   // Visible distance 40, fading from a tenth of it: the near name is solid, the far one at about
   // a quarter, and the one past the visible distance (left of the far one) is not drawn.
   addCrate(Point3F(-1.0f, 3.0f, 0.0f), "Near");
   addCrate(Point3F(7.0f, 30.0f, 0.0f), "Far");
   addCrate(Point3F(-10.0f, 45.0f, 0.0f), "Gone");
   ASSERT_NO_FATAL_FAILURE(openView(Point3F(0.0f, 0.0f, 1.5f), Point3F(0.0f, 10.0f, 1.0f)));
   Con::evaluate("CrossHair.setVisible(false);");

   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "hudWorldNamesByDistance", DefaultTolerance));

   // The near crate stands left of the view's middle, the far one right of it.
   const GreenCount nearName = greenIn(*frame, RectI(0, 0, ViewSize / 2, ViewSize));
   const GreenCount farName = greenIn(*frame, RectI(ViewSize / 2, 0, ViewSize / 2, ViewSize));
   EXPECT_GT(nearName.pixels, 10u);
   EXPECT_GT(farName.pixels, 5u);
   // Green's lead over red: 255 for the solid name; over the grey, 255 x 0.28 for the faint one.
   EXPECT_GE(nearName.brightest, 240u);
   EXPECT_NEAR(F32(farName.brightest), 71.0f, 20.0f);
}
