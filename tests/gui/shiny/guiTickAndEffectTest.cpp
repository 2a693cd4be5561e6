// Tick controls on the injected tick clock, the effect canvas's capture, ticks and window tracking, the vector-field control's drawing.
#include "gui/guiTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "dgl/gBitmap.h"
#include "gui/shiny/guiEffectCanvas.h"
#include "gui/utility/guiVectorFieldCtrl.h"
#include "platform/platformProcess.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxPlatform.h"
#include "support/printedLines.h"

namespace
{
   /// Counts its ticks.
   class CountingTickCtrl : public GuiTickCtrl
   {
   public:
      typedef GuiTickCtrl Parent;
      DECLARE_CONOBJECT(CountingTickCtrl);
      // Leaves the parent's processTick uncalled and only counts, so a test can read how many
      // ticks of the clock reached this control.
      void processTick() override { ticks++; }
      S32 ticks = 0;
   };
   // Registers the class with the console, without which the script's "new
   // CountingTickCtrl(Ticker)" could not create one.
   IMPLEMENT_CONOBJECT(CountingTickCtrl);

   /// Replaces the fixtures' canvas by an effect canvas under the same name.
   GuiEffectCanvas* makeEffectCanvas()
   {
      // The old canvas has to go first: its successor takes the same name, so that script such as
      // Canvas.setContent reaches the effect canvas.
      gCanvas->deleteObject();
      GuiEffectCanvas* canvas = new GuiEffectCanvas;
      canvas->registerObjectWithName("Canvas");
      // gCanvas points to the deleted canvas until this assignment; tests and helpers that go
      // through it work on the effect canvas from here on.
      gCanvas = canvas;
      return canvas;
   }
}

TEST_F(GuiTest, TickControlsTickOnlyWhenAsked)
{
   eval("new CountingTickCtrl(Ticker);");
   CountingTickCtrl* ticker = find<CountingTickCtrl>("Ticker");
   // Off at first: no ticks.
   ITickable::advanceTime(U32(100));
   EXPECT_EQ(ticker->ticks, 0);
   eval("Ticker.setProcessTicks();");
   EXPECT_TRUE(ticker->isProcessingTicks());
   // 32 ms a tick, the remainder carried.
   ITickable::advanceTime(U32(100));
   EXPECT_EQ(ticker->ticks, 3);
   ITickable::advanceTime(U32(30));
   // Three ticks cover 96 ms, and 30 ms alone are less than one tick, so the fourth tick comes
   // only because time from the earlier advances still counts.
   EXPECT_EQ(ticker->ticks, 4);
   eval("Ticker.setProcessTicks(false);");
   // This would be ten ticks, so an unchanged count shows that switching off takes effect and is
   // not merely late.
   ITickable::advanceTime(U32(320));
   EXPECT_EQ(ticker->ticks, 4);
   // The ticker pointer dangles from here on and must not be read. The 64 ms that follow are two
   // ticks, and the step passes if walking the tick list does not touch the deleted control.
   eval("Ticker.delete();");
   // A deleted control has left the tick list.
   ITickable::advanceTime(U32(64));
}

TEST_F(GuiTest, AnEffectCanvasWhileAnotherInstanceRunsIsRefusedWithoutAWord)
{
   // This process holds the single-instance lock, as another copy of the program would; the game's
   // scripts decide what a refusal means, so the function says nothing and ends nothing.
   gCanvas->deleteObject();
   // With no canvas left, the "0" expected below cannot come from the rule that only one canvas
   // may exist, which gives the same answer.
   gCanvas = nullptr;
   namespace fs = std::filesystem;
   // A directory of the test's own stands in for the user's runtime directory. The path is made
   // absolute because XDG_RUNTIME_DIR has to be an absolute path.
   const fs::path runtime = fs::absolute("runtime");
   fs::create_directories(runtime);
   // Copies the value, because the pointer from getenv may not survive a later setenv. The
   // optional keeps an unset variable apart from one set to an empty string.
   const auto saved = [](const char* name) -> std::optional<std::string>
   {
      const char* value = std::getenv(name);
      return value ? std::optional<std::string>(value) : std::nullopt;
   };
   const std::optional<std::string> oldRuntime = saved("XDG_RUNTIME_DIR"), oldAllow = saved("KAVREL_ALLOW_INSTANCES");
   setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
   // A setting in the environment of whoever runs the tests must not decide the result, so the
   // variable and the script preference are both put in a known state before the lock is taken.
   unsetenv("KAVREL_ALLOW_INSTANCES");
   eval("$pref::Gui::allowOtherInstances = false;");
   ASSERT_TRUE(Platform::excludeOtherInstances("KavrelTest"));
   {
      PrintedLines printed;
      EXPECT_EQ(eval("return createEffectCanvas(\"Second\");"), "0");
      EXPECT_EQ(gCanvas, nullptr);
      EXPECT_EQ(printed.count(), 0u);
      EXPECT_FALSE(Platform::isQuitRequested());
      EXPECT_EQ(Platform::getExitStatus(), 0);
   }
   // The tests share one process, so the lock is given back here, while XDG_RUNTIME_DIR still
   // names the directory it was taken under.
   LinuxInstanceLock::release();
   const auto restore = [](const char* name, const std::optional<std::string>& value)
   {
      // A variable that was unset before is removed again; setting it to an empty string would
      // make getenv report it as present.
      if (value)
         setenv(name, value->c_str(), 1);
      else
         unsetenv(name);
   };
   restore("XDG_RUNTIME_DIR", oldRuntime);
   restore("KAVREL_ALLOW_INSTANCES", oldAllow);
}

TEST_F(GuiTest, EffectCanvasRunsItsEffectForAHundredAndOneTicks)
{
   GuiEffectCanvas* canvas = makeEffectCanvas();
   // Only one canvas may exist.
   EXPECT_EQ(eval("return createEffectCanvas(\"Second\");"), "0");
   canvas->setProcessTicks(true);
   // Five ticks with no capture asked for: ticking alone neither starts the effect nor requests a
   // frame.
   ITickable::advanceTime(U32(32 * 5));
   EXPECT_FALSE(canvas->isEffectActive());
   EXPECT_FALSE(canvas->isRefreshRequested());

   // The request comes before the frame, and the effect is expected to be active only once that
   // frame has been rendered.
   canvas->requestCapture();
   canvas->renderFrame(false, false);
   ASSERT_TRUE(canvas->isEffectActive());
   for (int tick = 0; tick < GuiEffectCanvas::EffectTicks; tick++)
   {
      ITickable::advanceTime(U32(32));
      EXPECT_TRUE(canvas->isRefreshRequested()) << tick;
      // Rendering takes back the refresh request, so the check on the next pass sees a request
      // made by that tick and not one left over.
      canvas->renderFrame(false, false);
      EXPECT_FALSE(canvas->isRefreshRequested());
   }
   EXPECT_TRUE(canvas->isEffectActive());
   // The loop's EffectTicks ticks leave the effect running; this one more ends it, which is why
   // the count below stands at EffectTicks + 1.
   ITickable::advanceTime(U32(32));
   EXPECT_FALSE(canvas->isEffectActive());
   EXPECT_EQ(canvas->getEffectTicks(), GuiEffectCanvas::EffectTicks + 1);
   // A new content starts the count again.
   eval("new GuiControl(Screen); Canvas.setContent(Screen);");
   EXPECT_EQ(canvas->getEffectTicks(), 0);
}

// Adds nothing to GuiPixelTest; it only gives the tests below a suite name of their own.
class GuiEffectPixelTest : public GuiPixelTest
{
};

TEST_F(GuiEffectPixelTest, EffectCanvasFollowsTheWindowSizeOnce)
{
   GuiEffectCanvas* canvas = makeEffectCanvas();
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   canvas->renderFrame(false, false);
   const S32 rebuilt = canvas->getResizeCount();
   // A window of 640 by 480 already fits the canvas and needs no rebuild, while one of 800 by 600,
   // say, needs exactly one.
   EXPECT_EQ(rebuilt, Point2I(width, height) == Point2I(640, 480) ? 0 : 1);
   canvas->renderFrame(false, false);
   EXPECT_EQ(canvas->getResizeCount(), rebuilt);
}

TEST_F(GuiEffectPixelTest, VectorFieldControlAddsFaintGreen)
{
   // Two squares of 40 by 40 lie side by side, white from x = 0 and black from x = 40, each wholly
   // covered by a vector-field control.
   eval(R"(
      new GuiControlProfile(WhiteProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiControl() { profile = WhiteProfile; position = "0 0"; extent = "40 40";
            new GuiVectorFieldCtrl(OverWhite) { position = "0 0"; extent = "40 40"; }; };
         new GuiControl() { profile = BlackProfile; position = "40 0"; extent = "40 40";
            new GuiVectorFieldCtrl(OverBlack) { position = "0 0"; extent = "40 40"; }; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   // The script sets no field, so the control must have come by one on its own before anything is
   // drawn.
   ASSERT_NE(find<GuiVectorFieldCtrl>("OverWhite")->getVectorField(), nullptr);
   gCanvas->renderFrame(false, false);
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   // The read starts from the window's bottom edge, so height - 40 selects the top 40 rows; at a
   // height of 480 that is y = 440.
   std::unique_ptr<GBitmap> frame = readPixelsToBitmap(0, height - 40, 80, 40);
   // The two samples are the middles of the squares: x = 20 in the white one and x = 60 in the
   // black one.
   const U8* white = frame->getAddress(20, 20);
   const U8* black = frame->getAddress(60, 20);
   // White stays white (green saturates); black turns dark green.
   EXPECT_GE(white[1], 250);
   EXPECT_LE(black[0], 5);
   // The lower bound shows that something was drawn over the black, the upper one that it is faint
   // and not full green.
   EXPECT_GE(black[1], 5);
   EXPECT_LE(black[1], 140);
   EXPECT_LE(black[2], 5);
}

namespace
{
   /// A small tree of fills, a border, text and a button on the current canvas; one frame of it, read back.
   std::unique_ptr<GBitmap> renderSampleTree(GuiSession& session)
   {
      // One test runs this script twice, so the profiles are made only the first time, while a
      // Screen left from the earlier run is deleted and built anew.
      session.eval(R"(
         if (!isObject(FillProfile))
         {
            new GuiControlProfile(FillProfile) { opaque = true; fillColor = "40 90 160 255"; border = 1;
               borderColor = "250 200 20 255"; fontColor = "255 255 255 255"; };
            new GuiControlProfile(RedProfile) { opaque = true; fillColor = "200 30 30 255"; };
         }
         if (isObject(Screen))
            Screen.delete();
         new GuiControl(Screen) { extent = "640 480";
            new GuiControl() { profile = FillProfile; position = "4 4"; extent = "120 50";
               new GuiTextCtrl() { profile = FillProfile; position = "6 6"; extent = "100 20"; text = "Kavrel"; }; };
            new GuiControl() { profile = RedProfile; position = "130 10"; extent = "30 30"; };
            new GuiButtonCtrl() { profile = FillProfile; position = "4 60"; extent = "80 24"; text = "Join"; };
         };
         Canvas.setContent(Screen);
         Canvas.cursorOff();
      )");
      gCanvas->renderFrame(false, false);
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      // These 176 by 96 pixels from the window's top left hold the whole tree, which reaches x =
      // 160 at the red square and y = 84 at the button.
      return readPixelsToBitmap(0, height - 96, 176, 96);
   }
}

TEST_F(GuiEffectPixelTest, EffectCanvasWithoutAnEffectDrawsLikeThePlainCanvas)
{
   // The plain frame must be taken first, because makeEffectCanvas deletes the plain canvas.
   const std::unique_ptr<GBitmap> plain = renderSampleTree(*this);
   makeEffectCanvas();
   const std::unique_ptr<GBitmap> effect = renderSampleTree(*this);
   // Both sizes must agree before the memcmp, whose byte count comes from the plain frame alone.
   ASSERT_EQ(plain->getWidth(), effect->getWidth());
   ASSERT_EQ(plain->getHeight(), effect->getHeight());
   const U32 bytes = plain->getWidth() * plain->getHeight() * plain->getBytesPerPixel();
   // Something was drawn at all: the red square is there.
   const U8* red = plain->getAddress(145, 25);
   // The sample (145, 25) lies in the square from 130 to 159 and 10 to 39, filled with 200 30 30.
   // Without it, two blank frames would also compare equal.
   EXPECT_GE(red[0], 190);
   EXPECT_LE(red[1], 40);
   EXPECT_EQ(std::memcmp(plain->getAddress(0, 0), effect->getAddress(0, 0), bytes), 0);
}
