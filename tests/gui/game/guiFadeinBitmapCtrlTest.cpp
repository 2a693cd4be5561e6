// The splash screen: the cover's alpha over time, done, the click callback, and the drawn fade.
#include "gui/guiTestSupport.h"

#include <utility>

#include "gui/game/guiFadeinBitmapCtrl.h"
#include "platform/platformWindow.h"

namespace
{
   U32 gSplashMs = 0;
   U32 splashClock()
   {
      return gSplashMs;
   }

   class FadeinBitmapTest : public GuiPixelTest
   {
   protected:
      void SetUp() override
      {
         GuiPixelTest::SetUp();
         gSplashMs = 50000;
         GuiFadeinBitmapCtrl::setClock(splashClock);
         ASSERT_TRUE(run("/usr/bin/convert -size 40x20 xc:white fadeSplash.png"));
         eval(R"(
            new GuiControlProfile(SplashProfile) { modal = true; canKeyFocus = true; };
            new GuiFadeinBitmapCtrl(IntroSplash) { profile = SplashProfile; bitmap = "fadeSplash.png"; extent = "40 20"; };
            function IntroSplash::click(%this) { $clicks++; }
            $clicks = 0;
            Canvas.setContent(IntroSplash);
            Canvas.cursorOff();
         )");
         splash = find<GuiFadeinBitmapCtrl>("IntroSplash");
      }
      void TearDown() override
      {
         GuiFadeinBitmapCtrl::setClock(nullptr);
         GuiPixelTest::TearDown();
      }
      /// The red channel of the splash's middle pixel after `elapsed` ms.
      U8 shownAt(U32 elapsed)
      {
         gSplashMs = 50000 + elapsed;
         gCanvas->renderFrame(false, false);
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         std::unique_ptr<GBitmap> frame = readPixelsToBitmap(20, height - 10, 1, 1);
         return frame->getAddress(0, 0)[0];
      }
      GuiFadeinBitmapCtrl* splash = nullptr;
   };
}

TEST_F(FadeinBitmapTest, FadesInWaitsAndFadesOut)
{
   struct Step
   {
      U32 elapsed;
      U8 low, high;
   };
   const Step steps[] = { { 0, 0, 2 },        { 500, 120, 135 }, { 1000, 253, 255 }, { 3000, 253, 255 },
                          { 3500, 120, 135 }, { 4000, 0, 2 },    { 9000, 0, 2 } };
   for (const Step& step : steps)
   {
      const U8 shown = shownAt(step.elapsed);
      EXPECT_GE(shown, step.low) << step.elapsed << " ms";
      EXPECT_LE(shown, step.high) << step.elapsed << " ms";
      EXPECT_EQ(splash->isDone(), step.elapsed >= 4000) << step.elapsed << " ms";
   }
   EXPECT_EQ(eval("return IntroSplash.done;"), "1");

   // The cover's alpha with the default times: the fade-in truncates 255 - elapsed / 1000 x 255
   // as a whole, the fade-out truncates (elapsed - 3000) x 255 / 1000.
   const std::pair<U32, U8> alphas[] = { { 0, 255 },  { 250, 191 }, { 500, 127 },  { 999, 0 },    { 1000, 0 },
                                         { 2999, 0 }, { 3250, 63 }, { 3500, 127 }, { 3999, 254 }, { 4000, 255 } };
   for (const auto& [elapsed, alpha] : alphas)
      EXPECT_EQ(splash->coverAlpha(elapsed), alpha) << elapsed << " ms";

   // Without a fade-out the bitmap stays visible once done.
   eval("IntroSplash.fadeoutTime = 0; IntroSplash.fadeinTime = -5;");
   EXPECT_EQ(splash->coverAlpha(2000), 255 - 255) << "negative times count as 0";
   EXPECT_TRUE(splash->isDone());

   // Every press is one click.
   eval("Canvas.cursorOn(); IntroSplash.makeFirstResponder(true);");
   click(10, 10);
   EXPECT_EQ(eval("return $clicks;"), "1");
   typeKey(KEY_SPACE, 0, ' ');
   EXPECT_EQ(eval("return $clicks;"), "2") << splash->isFirstResponder();
}
