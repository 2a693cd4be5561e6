// The heads-up display controls: bar, clock, fade and needle arithmetic, and on Mesa the health bar
// of the controlled player, the crosshair's target health and the speedometer's needle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/gameConnection.h"
#include "game/guiCrossHairHud.h"
#include "game/guiHealthBarHud.h"
#include "game/shapeBase.h"
#include "math/mathScalar.h"
#include "platform/platformTimer.h"
#include "support/testFonts.h"

namespace hudControlsTest
{
   /// A shape that the HUD takes for a player.
   class HudPlayer : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(HudPlayer);
      HudPlayer() { mTypeMask |= PlayerObjectType; }
   };
   IMPLEMENT_CONOBJECT(HudPlayer);

   /// A shape that the HUD takes for a vehicle.
   class HudVehicle : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(HudVehicle);
      HudVehicle() { mTypeMask |= VehicleObjectType; }
   };
   IMPLEMENT_CONOBJECT(HudVehicle);

   /// The client's connection to its server, made without a server.
   class HudConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   template <class T> T* find(const char* name)
   {
      return dynamic_cast<T*>(Sim::findObject(name));
   }

   /// The red pixels (red above half, green below a quarter) of the frame within [x0, x1] x [y0, y1].
   S32 redPixels(const GBitmap& frame, U32 x0, U32 y0, U32 x1, U32 y1)
   {
      S32 count = 0;
      for (U32 y = y0; y <= y1; y++)
         for (U32 x = x0; x <= x1; x++)
            if (frame.getAddress(x, y)[0] > 128 && frame.getAddress(x, y)[1] < 64)
               count++;
      return count;
   }

   /// The pixels of one row whose green channel is above half.
   S32 greenRun(const GBitmap& frame, U32 y)
   {
      S32 count = 0;
      for (U32 x = 0; x < frame.getWidth(); x++)
         if (frame.getAddress(x, y)[1] > 128 && frame.getAddress(x, y)[0] < 64)
            count++;
      return count;
   }

   class HudControlsPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         Sim::init();
         ShapeBaseData* data = new ShapeBaseData;
         data->maxEnergy = 50.0f;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         player = new HudPlayer;
         player->setDataBlock(data);
         ASSERT_TRUE(player->registerObject());
         Sim::getRootGroup()->addObject(player);
         connection = new HudConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         connection->setControlObject(player);
         Con::evaluate(R"(
            new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 12; };
            new GuiHealthBarHud(Health) { position = "8 28"; extent = "48 8"; };
            new GuiCrossHairHud(CrossHair) { extent = "64 64"; };
            new GuiClockHud(Clock) { position = "4 20"; extent = "56 24"; };
            new GuiGenericBarHud(Bar) { extent = "100 20"; };
         )");
      }
      void TearDown() override
      {
         if (connection)
            connection->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// The control drawn alone at its own place over a black frame.
      std::unique_ptr<GBitmap> render(GuiControl* control)
      {
         beginFrame();
         control->onRender(control->getPosition(), control->getBounds());
         return readFrame();
      }

      HudPlayer* player = nullptr;
      HudConnection* connection = nullptr;
   };
}

using namespace hudControlsTest;

TEST(HudControlsArithmetic, BarsGrowFromTheirSide)
{
   struct Case
   {
      const char* what;
      RectI rect;
      bool flipped;
      RectI expected;
   };
   const Case cases[] = {
      { "wide grows from the left", RectI(10, 20, 100, 20), false, RectI(10, 20, 37, 20) },
      { "wide flipped grows from the right", RectI(10, 20, 100, 20), true, RectI(73, 20, 37, 20) },
      { "tall grows upward", RectI(10, 20, 20, 100), false, RectI(10, 83, 20, 37) },
      { "tall flipped grows downward", RectI(10, 20, 20, 100), true, RectI(10, 20, 20, 37) },
      { "square counts as tall", RectI(0, 0, 10, 10), false, RectI(0, 7, 10, 3) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      const RectI bar = HudDraw::barRect(c.rect, 0.375f, c.flipped);
      EXPECT_EQ(bar.point, c.expected.point);
      EXPECT_EQ(bar.extent, c.expected.extent);
   }
   // The pulse: 0 at whole periods, the peak at half periods.
   EXPECT_FLOAT_EQ(HudDraw::pulse(3000, 1000, 1.0f), 0.0f);
   EXPECT_FLOAT_EQ(HudDraw::pulse(3500, 1000, 1.0f), 1.0f);
   EXPECT_FLOAT_EQ(HudDraw::pulse(3750, 1000, 0.8f), 0.4f);
   EXPECT_FLOAT_EQ(HudDraw::pulse(3750, 0, 1.0f), 0.0f);
}

TEST(HudControlsArithmetic, ClockShowsMinutesAndSeconds)
{
   struct Case
   {
      F32 seconds;
      const char* text;
   };
   const Case cases[] = { { 75.0f, "01:15" }, { 76.0f, "01:16" }, { 3725.0f, "02:05" }, { 0.9f, "00:00" } };
   for (const Case& c : cases)
   {
      char text[16];
      GuiClockHud::formatTime(c.seconds, text, sizeof(text));
      EXPECT_STREQ(text, c.text) << c.seconds;
   }
   // The clock reads the time set at once and runs on with the virtual clock.
   GuiClockHud clock;
   clock.setTime(75.0f);
   EXPECT_NEAR(clock.getTime(), 75.0f, 0.001f);
   Platform::advanceTime(1000);
   EXPECT_NEAR(clock.getTime(), 76.0f, 0.001f);
}

TEST(HudControlsArithmetic, GenericBarGlidesAndClamps)
{
   GuiGenericBarHud bar;
   bar.setTarget(1.0f);
   for (S32 frame = 0; frame < 10; frame++)
      bar.glide(32);
   EXPECT_NEAR(bar.getDisplayed(), 0.2f + 0.32f, 1e-5f);
   for (S32 frame = 0; frame < 15; frame++)
      bar.glide(32);
   EXPECT_FLOAT_EQ(bar.getDisplayed(), 1.0f); // 0.8 seconds in, never past the target

   bar.setValue("0.5");
   EXPECT_FLOAT_EQ(bar.getDisplayed(), 0.5f);
   EXPECT_STREQ(bar.getValue(), "0.500000");
   bar.setTarget(5.0f);
   EXPECT_FLOAT_EQ(bar.getTarget(), 1.0f);
   bar.setTarget(-3.0f);
   EXPECT_FLOAT_EQ(bar.getTarget(), 0.0f);

   bar.setMinValue(2.0f);
   EXPECT_FLOAT_EQ(bar.getMaxValue(), 2.0f);
   EXPECT_FLOAT_EQ(bar.getTarget(), 2.0f);
   EXPECT_FLOAT_EQ(bar.getDisplayed(), 2.0f);
   bar.setMaxValue(-1.0f);
   EXPECT_FLOAT_EQ(bar.getMinValue(), -1.0f);
   EXPECT_FLOAT_EQ(bar.getTarget(), -1.0f);
}

TEST(HudControlsArithmetic, NamesFadeAndNeedlesTurn)
{
   struct Case
   {
      F32 dist, opacity;
   };
   // Visible distance 500, fading from a tenth of it.
   for (const Case& c : { Case{ 10.0f, 1.0f }, Case{ 50.0f, 1.0f }, Case{ 275.0f, 0.5f }, Case{ 500.0f, 0.0f } })
      EXPECT_NEAR(GuiShapeNameHud::fadeOpacity(c.dist, 50.0f, 500.0f), c.opacity, 1e-5f) << c.dist;

   // The cosine is compared with half the view in radians: a 90-degree view gives pi / 4 = 0.785,
   // and names show within about 38.2 degrees of its direction.
   const F32 limit = GuiShapeNameHud::viewLimit(90.0f);
   EXPECT_NEAR(limit, 0.7853982f, 1e-6f);
   EXPECT_GE(std::cos(Math::degToRad(38.0f)), limit);
   EXPECT_LT(std::cos(Math::degToRad(38.5f)), limit);
   EXPECT_LT(std::cos(Math::degToRad(40.0f)), limit);
   EXPECT_LT(std::cos(Math::degToRad(44.9f)), limit);

   GuiSpeedometerHud dial;
   EXPECT_FLOAT_EQ(dial.needleAngle(0.0f), 200.0f);
   EXPECT_FLOAT_EQ(dial.needleAngle(50.0f), 100.0f);
   EXPECT_FLOAT_EQ(dial.needleAngle(150.0f), 0.0f);
}

TEST_F(HudControlsPixelTest, HealthBarFollowsDamageAndEnergy)
{
   GuiHealthBarHud* health = find<GuiHealthBarHud>("Health");
   ASSERT_NE(health, nullptr);
   struct Case
   {
      const char* what;
      F32 damage, energy;
      bool displayEnergy;
      F32 value;
      S32 green; ///< a row's green pixels: trunc(value x 48) of bar from the left, and the frame's sides
   };
   const Case cases[] = {
      { "unhurt", 0.0f, 0.0f, false, 1.0f, 48 },
      { "a quarter damage", 0.25f, 0.0f, false, 0.75f, 36 + 1 },
      { "dead", 1.0f, 0.0f, false, 0.0f, 2 },
      { "half energy", 0.5f, 25.0f, true, 0.5f, 24 + 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      player->setDamageLevel(c.damage);
      player->setEnergyLevel(c.energy);
      Con::setBoolVariable("$hudEnergy", c.displayEnergy);
      Con::evaluate("Health.displayEnergy = $hudEnergy;");
      std::unique_ptr<GBitmap> frame = render(health);
      EXPECT_FLOAT_EQ(health->getBarValue(), c.value);
      EXPECT_EQ(greenRun(*frame, 32), c.green);
   }

   player->setDamageLevel(0.25f);
   Con::evaluate("Health.displayEnergy = false;");
   std::unique_ptr<GBitmap> frame = render(health);
   EXPECT_TRUE(matchesReferenceImage(*frame, "hudHealthBarQuarterDamage", DefaultTolerance));

   // Without a controlled player nothing is drawn, not even the frame.
   connection->setControlObject(nullptr);
   frame = render(health);
   EXPECT_EQ(greenRun(*frame, 28), 0);
   EXPECT_EQ(greenRun(*frame, 32), 0);
}

TEST_F(HudControlsPixelTest, CrossHairDrawsItsTargetsHealth)
{
   GuiCrossHairHud* crossHair = find<GuiCrossHairHud>("CrossHair");
   ASSERT_NE(crossHair, nullptr);
   struct Case
   {
      F32 damage;
      S32 fill; ///< the fill's width inside the frame
   };
   // The frame is 50 wide, its left edge 25 left of the point; the fill one pixel in, 49 at most.
   for (const Case& c : { Case{ 0.25f, 36 }, Case{ 0.97f, 2 }, Case{ 0.99f, 0 }, Case{ 1.0f, 0 } })
   {
      SCOPED_TRACE(c.damage);
      beginFrame();
      crossHair->drawTargetDamage(Point2I(32, 20), c.damage, 1.0f);
      std::unique_ptr<GBitmap> frame = readFrame();
      EXPECT_EQ(greenRun(*frame, 22), c.fill);
      if (c.fill > 0)
      {
         EXPECT_GT(frame->getAddress(8, 22)[1], 128);
      }
      // The orange frame's top edge.
      const U8* top = frame->getAddress(20, 20);
      EXPECT_GT(top[0], 200);
      EXPECT_NEAR(top[1], 153, 2);
   }
}

TEST_F(HudControlsPixelTest, ClockAndBarAnswerScripts)
{
   Con::evaluate("Clock.setTime(75);");
   GuiClockHud* clock = find<GuiClockHud>("Clock");
   ASSERT_NE(clock, nullptr);
   // The profile loads its font while a control holds it.
   GuiControlProfile* profile = find<GuiControlProfile>("GuiDefaultProfile");
   ASSERT_NE(profile, nullptr);
   clock->setControlProfile(profile);
   profile->incRefCount();
   std::unique_ptr<GBitmap> frame = render(clock);
   profile->decRefCount();
   EXPECT_TRUE(matchesReferenceImage(*frame, "hudClockAt0115", DefaultTolerance));
   EXPECT_NEAR(std::stof(Con::evaluate("return Clock.getTime();")), 75.0f, 0.01f);

   struct Case
   {
      const char* script;
      F32 result;
   };
   const Case cases[] = {
      { "Bar.fill(5); return Bar.getValue();", 1.0f },
      { "Bar.drainTo(-3); return Bar.getValue();", 0.0f },
      { "Bar.setValue(0.4); return Bar.getValue();", 0.4f },
      { "Bar.setMinValue(2); return Bar.getMaxValue();", 2.0f },
      { "Bar.setFillSpeed(3); return Bar.getFillSpeed();", 3.0f },
      { "Bar.setPulseRate(1000); return Bar.getPulseRate();", 1000.0f },
   };
   for (const Case& c : cases)
      EXPECT_NEAR(std::stof(Con::evaluate(c.script)), c.result, 1e-5f) << c.script;

   // The range is now 2..2: the bar draws empty, only the frame's left side crosses a row (the
   // 100-wide bar runs past the 64-pixel frame).
   GuiGenericBarHud* bar = find<GuiGenericBarHud>("Bar");
   ASSERT_NE(bar, nullptr);
   frame = render(bar);
   EXPECT_EQ(greenRun(*frame, 10), 1);
   // Half of 0..2 fills the left half of the 100 x 20 bar.
   Con::evaluate("Bar.setMinValue(0); Bar.setValue(1);");
   frame = render(bar);
   EXPECT_EQ(greenRun(*frame, 10), 50);
}

TEST_F(HudControlsPixelTest, SpeedometerNeedlePivotsByItsOwnPositionAndLeavesBlendingOn)
{
   HudVehicle* vehicle = new HudVehicle;
   vehicle->setDataBlock(player->getDataBlock());
   ASSERT_TRUE(vehicle->registerObject());
   Sim::getRootGroup()->addObject(vehicle);
   connection->setControlObject(vehicle);
   // A 16-pixel dial at (4, 4) inside a parent at (30, 30); at rest the needle lies at minAngle, 0.
   Con::evaluate(R"(
      new GuiControl(DialParent) { position = "30 30"; extent = "34 34";
         new GuiSpeedometerHud(Dial) { position = "4 4"; extent = "16 16"; minAngle = 0; maxAngle = 0;
            length = 6; width = 2; tail = 3; };
      };
   )");
   GuiSpeedometerHud* dial = find<GuiSpeedometerHud>("Dial");
   ASSERT_NE(dial, nullptr);
   beginFrame();
   // Drawn where the canvas draws it: at the parent's position plus its own.
   dial->onRender(Point2I(34, 34), RectI(0, 0, FrameSize, FrameSize));
   const bool blending = glIsEnabled(GL_BLEND);
   const bool texturing = glIsEnabled(GL_TEXTURE_2D);
   std::unique_ptr<GBitmap> frame = readFrame();
   // The pivot is the dial's centre (8, 8) moved by its own position (4, 4), not by the render
   // offset: the needle's outline runs from x 12 - 3 to 12 + 6 and y 12 - 2 to 12 + 2.
   EXPECT_GT(redPixels(*frame, 7, 8, 20, 16), 10);
   EXPECT_EQ(redPixels(*frame, 36, 36, 52, 52), 0);
   EXPECT_EQ(redPixels(*frame, 21, 0, FrameSize - 1, FrameSize - 1), 0);
   EXPECT_TRUE(blending);
   EXPECT_FALSE(texturing);
   connection->setControlObject(player);
   vehicle->deleteObject();
   Con::evaluate("DialParent.delete();");
}
