// The video manager: the device choice by the allow and prefer preferences, resolution stepping,
// the mode list filters and gamma, over recording devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/script/codeBlock.h"
#include "dgl/displayDevice.h"
#include "platform/gameInterface.h"

namespace
{
   // Shared by every RecordingDevice, so one list holds activations and shutdowns of different
   // devices in the order they happened. SetUp clears it; FocusChangesSuspendAndResumeTheGame also
   // clears it between its rows.
   std::vector<std::string> gActivations;
   // Counts calls, not values. A test takes a snapshot after activation and compares against that,
   // so it needs no assumption about gamma calls made while the device was being activated.
   U32 gGammaSets = 0;
   /// What the game was told, in order.
   std::vector<std::string> gGameCalls;

   class RecordingGame : public GameInterface
   {
   public:
      void releaseTextures() override { gGameCalls.push_back("release"); }
      void restoreTextures() override { gGameCalls.push_back("restore"); }
      void suspendGameForVideoSwitch(bool clearRenderFlag) override
      {
         // The flag becomes part of the text, so comparing one vector checks both the order of the
         // calls and their argument.
         gGameCalls.push_back(clearRenderFlag ? "suspend, stop drawing" : "suspend");
      }
      void resumeGameAfterVideoSwitch() override { gGameCalls.push_back("resume"); }
   };

   class RecordingDevice : public DisplayDevice
   {
   public:
      // initDevice is virtual, but during construction the call resolves to this class's version,
      // so the mode list is filled before the device is installed.
      explicit RecordingDevice(const char* name, bool fails = false) : failsToActivate(fails)
      {
         deviceName = name;
         initDevice();
      }
      void initDevice() override
      {
         // The order matters to the stepping test: from 800x600 at 32 bits there are two more
         // 32-bit entries, then a 16-bit one that ends the walk. 640x480 stands in both depths so
         // that the depth filter has something to keep and something to drop.
         const Resolution modes[] = { { 640, 480, 16 },  { 640, 480, 32 },   { 800, 600, 32 },
                                      { 1024, 768, 32 }, { 1280, 1024, 32 }, { 1600, 1200, 16 } };
         for (const Resolution& m : modes)
            resolutionList.push_back(m);
      }
      bool activate(U32 w, U32 h, U32 bpp, bool fullScreen) override
      {
         // Logged before the outcome is known, so an attempt that fails still shows up.
         gActivations.push_back(std::string(deviceName) + " " + std::to_string(w) + "x" + std::to_string(h));
         return !failsToActivate && setScreenMode(w, h, bpp, fullScreen, true, false);
      }
      void shutdown() override { gActivations.push_back(std::string(deviceName) + " shut down"); }
      // Takes any mode without looking it up in resolutionList, so getRes reports exactly what
      // Video passed down.
      bool setScreenMode(U32 w, U32 h, U32 bpp, bool fullScreen, bool, bool) override
      {
         currentResolution = Resolution{ w, h, bpp };
         fullScreenMode = fullScreen;
         return true;
      }
      void swapBuffers() override {}
      const char* getDriverInfo() override { return ""; }
      bool getGammaCorrection(F32& gamma) override
      {
         gamma = 1.0f;
         return true;
      }
      bool setGammaCorrection(F32) override
      {
         gGammaSets++;
         return true;
      }
      bool setVerticalSync(bool) override { return false; }

   private:
      bool failsToActivate;
   };

   class VideoTest : public ::testing::Test
   {
   protected:
      // The two table tests of device choice also call SetUp and TearDown by hand for each row, on
      // top of the framework's own calls. Video::init thus runs twice before the first row and
      // Video::destroy twice after the last.
      void SetUp() override
      {
         Video::init();
         DisplayDevice::init();
         gActivations.clear();
         gGammaSets = 0;
         // These are statics and would otherwise carry gamma from one test into the next.
         Video::initialGamma = -1.0f;
         Video::gammaDelta = 0.0f;
         for (const char* name : { "$pref::Video::allowOpenGL", "$pref::Video::allowD3D", "$pref::Video::preferOpenGL",
                                   "$pref::Video::appliedPref", "$pref::Video::clipHigh", "$pref::Video::only16" })
            Con::setVariable(name, "");
         // Must differ from the 800x600 the tests pass to setDevice: the size in an activation
         // then tells whether the request was kept or redirected to the stored resolution.
         Con::setVariable("$pref::Video::resolution", "1024 768 32");
         Con::setVariable("$pref::Video::fullScreen", "");
      }
      void TearDown() override { Video::destroy(); }

      static void install(const std::vector<const char*>& names)
      {
         // The fixture keeps no pointer to the devices and deletes none of them. The order of the
         // names is the order getDisplayDeviceList reports.
         for (const char* name : names)
            Video::installDevice(new RecordingDevice(name));
      }

      static std::string deviceList()
      {
         const char* argv[] = { "getDisplayDeviceList" };
         return Con::executeFunction(1, argv);
      }

      // argv[0] is the function's name and is included in the count. The vector is taken by value
      // so that data() gives non-const access to the pointers.
      static std::string call(std::vector<const char*> argv)
      {
         return Con::executeFunction(S32(argv.size()), argv.data());
      }
   };
}

TEST_F(VideoTest, DeviceChoiceByPreferences)
{
   struct Case
   {
      std::vector<const char*> devices;
      const char* request;
      const char* allowOpenGL;
      const char* allowD3D;
      const char* preferOpenGL;
      const char* appliedPref;
      // Compared with the last entry of gActivations only.
      const char* activated;   // "" when nothing activates
      // Tab separated, in the order of installation; a name absent here but present in devices was
      // removed by setDevice.
      const char* devicesLeft; // after the call
   };
   // For example, OpenGL and D3D with allowOpenGL 0 and allowD3D 1: asking for OpenGL at 800x600
   // expects "D3D 1024x768", a redirect at the stored resolution, and a list of just "D3D", since
   // OpenGL was removed.
   const Case cases[] = {
      // This platform: OpenGL alone is chosen whatever the preferences say (a new user has none).
      { { "OpenGL" }, "OpenGL", "", "", "", "", "OpenGL 800x600", "OpenGL" },
      { { "OpenGL" }, "OpenGL", "0", "0", "0", "0", "OpenGL 800x600", "OpenGL" },
      { { "OpenGL", "Voodoo2" }, "OpenGL", "0", "0", "0", "0", "OpenGL 800x600", "OpenGL\tVoodoo2" },
      { { "OpenGL", "Voodoo2" }, "Voodoo2", "0", "0", "0", "0", "Voodoo2 800x600", "OpenGL\tVoodoo2" },
      // OpenGL not allowed beside D3D: the request goes to D3D at the stored resolution.
      { { "OpenGL", "D3D" }, "OpenGL", "0", "1", "1", "0", "D3D 1024x768", "D3D" },
      { { "OpenGL", "D3D", "Voodoo2" }, "Voodoo2", "0", "1", "1", "0", "Voodoo2 800x600", "D3D\tVoodoo2" },
      // D3D not allowed: a D3D request goes to OpenGL; any other removes D3D.
      { { "OpenGL", "D3D" }, "D3D", "1", "0", "1", "0", "OpenGL 1024x768", "OpenGL" },
      { { "OpenGL", "D3D" }, "OpenGL", "1", "0", "0", "0", "OpenGL 800x600", "OpenGL" },
      { { "D3D" }, "D3D", "0", "0", "0", "0", "", "D3D" },
      // Both allowed: OpenGL is redirected once to D3D unless preferred or already applied.
      { { "OpenGL", "D3D" }, "OpenGL", "1", "1", "0", "0", "D3D 1024x768", "OpenGL\tD3D" },
      { { "OpenGL", "D3D" }, "OpenGL", "1", "1", "1", "0", "OpenGL 800x600", "OpenGL\tD3D" },
      { { "OpenGL", "D3D" }, "OpenGL", "1", "1", "0", "1", "OpenGL 800x600", "OpenGL\tD3D" },
      { { "OpenGL", "D3D" }, "D3D", "1", "1", "0", "0", "D3D 800x600", "OpenGL\tD3D" },
      // An unknown name activates nothing.
      { { "OpenGL" }, "Glide", "1", "1", "1", "1", "", "OpenGL" },
   };
   for (const Case& c : cases)
   {
      // A row can remove devices, so each one starts from a fresh device list and an empty
      // activation log.
      SetUp();
      install(c.devices);
      Con::setVariable("$pref::Video::allowOpenGL", c.allowOpenGL);
      Con::setVariable("$pref::Video::allowD3D", c.allowD3D);
      Con::setVariable("$pref::Video::preferOpenGL", c.preferOpenGL);
      Con::setVariable("$pref::Video::appliedPref", c.appliedPref);
      bool result = Video::setDevice(c.request, 800, 600, 32, false);

      std::string where = std::string("request ") + c.request + " with " + std::to_string(c.devices.size()) +
                          " devices, prefs " + c.allowOpenGL + "/" + c.allowD3D + "/" + c.preferOpenGL + "/" +
                          c.appliedPref;
      std::string activated = gActivations.empty() ? "" : gActivations.back();
      EXPECT_EQ(activated, c.activated) << where;
      // setDevice must return true exactly when the row names an activation, so an empty string
      // means false.
      EXPECT_EQ(result, c.activated[0] != 0) << where;
      EXPECT_EQ(deviceList(), c.devicesLeft) << where;
      TearDown();
   }
}

TEST_F(VideoTest, OpenGLAloneIsChosenForEveryPreferenceCombination)
{
   // Four preferences with three values each make 3^4 = 81 cases, and the base-3 digits of bits
   // select them. For 32 the digits from the lowest are 2, 1, 0, 1: allowOpenGL "1", allowD3D "0",
   // preferOpenGL "", appliedPref "0".
   for (U32 bits = 0; bits < 81; bits++)
   {
      SetUp();
      install({ "OpenGL" });
      const char* values[] = { "", "0", "1" };
      Con::setVariable("$pref::Video::allowOpenGL", values[bits % 3]);
      Con::setVariable("$pref::Video::allowD3D", values[bits / 3 % 3]);
      Con::setVariable("$pref::Video::preferOpenGL", values[bits / 9 % 3]);
      Con::setVariable("$pref::Video::appliedPref", values[bits / 27 % 3]);
      EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false)) << bits;
      // An ASSERT, because the next line dereferences the pointer.
      ASSERT_NE(Video::getCurrentDevice(), nullptr);
      EXPECT_STREQ(Video::getCurrentDevice()->getName(), "OpenGL");
      TearDown();
   }
}

TEST_F(VideoTest, ResolutionStepping)
{
   install({ "OpenGL" });
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, true));
   EXPECT_EQ(call({ "nextResolution" }), "1");
   EXPECT_EQ(Video::getResolution(), (Resolution{ 1024, 768, 32 }));
   EXPECT_EQ(call({ "nextResolution" }), "1");
   EXPECT_EQ(Video::getResolution(), (Resolution{ 1280, 1024, 32 }));
   // The last entry has another depth: nothing more.
   EXPECT_EQ(call({ "nextResolution" }), "0");
   // The refused step left the mode at 1280x1024, so one step back lands on 1024x768.
   EXPECT_EQ(call({ "prevResolution" }), "1");
   EXPECT_EQ(Video::getResolution(), (Resolution{ 1024, 768, 32 }));

   // setRes keeps the depth for anything but 16 and 32.
   EXPECT_EQ(call({ "setRes", "800", "600", "24" }), "1");
   EXPECT_EQ(call({ "getRes" }), "800 600 32");
   // The list has no 800x600 entry at 16 bits; the switch succeeds because the recording device
   // accepts any mode.
   EXPECT_EQ(call({ "switchBitDepth" }), "1");
   EXPECT_EQ(call({ "getRes" }), "800 600 16");
}

TEST_F(VideoTest, SwitchBitDepthNeedsFullScreen)
{
   install({ "OpenGL" });
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   // In a window the call is refused and the depth stays at 32, as the next line checks.
   EXPECT_EQ(call({ "switchBitDepth" }), "0");
   EXPECT_EQ(call({ "getRes" }), "800 600 32");
   EXPECT_EQ(call({ "isFullScreen" }), "0");
   EXPECT_EQ(call({ "toggleFullScreen" }), "1");
   EXPECT_EQ(call({ "isFullScreen" }), "1");
}

TEST_F(VideoTest, ResolutionListFiltersArePermanent)
{
   install({ "OpenGL" });
   EXPECT_EQ(call({ "getResolutionList", "OpenGL" }),
             "640 480 16\t640 480 32\t800 600 32\t1024 768 32\t1280 1024 32\t1600 1200 16");
   Con::setBoolVariable("$pref::Video::clipHigh", true);
   EXPECT_EQ(call({ "getResolutionList", "OpenGL" }), "640 480 16\t640 480 32\t800 600 32\t1024 768 32");
   Con::setBoolVariable("$pref::Video::clipHigh", false);
   Con::setBoolVariable("$pref::Video::only16", true);
   // If clearing clipHigh had brought the large modes back, 1600 1200 16 would appear here too.
   EXPECT_EQ(call({ "getResolutionList", "OpenGL" }), "640 480 16");
   Con::setBoolVariable("$pref::Video::only16", false);
   EXPECT_EQ(call({ "getResolutionList", "OpenGL" }), "640 480 16");
   // A device that is not installed gives an empty list.
   EXPECT_EQ(call({ "getResolutionList", "D3D" }), "");
   EXPECT_EQ(call({ "isDeviceFullScreenOnly", "OpenGL" }), "0");
}

TEST_F(VideoTest, GammaReachesTheDeviceOncePerChange)
{
   install({ "OpenGL" });
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   U32 afterActivation = gGammaSets;
   call({ "videoSetGammaCorrection", "0.5" });
   call({ "videoSetGammaCorrection", "0.5" });
   // Both calls ask for 0.5, which leaves gammaDelta at its starting 0, so the device is not
   // called.
   EXPECT_EQ(gGammaSets, afterActivation);
   call({ "videoSetGammaCorrection", "0.2" });
   call({ "videoSetGammaCorrection", "0.2" });
   // 0.5 - 0.2 = 0.3 is a new delta and reaches the device once; the repeat changes nothing.
   EXPECT_EQ(gGammaSets, afterActivation + 1);
   EXPECT_FLOAT_EQ(Video::gammaDelta, 0.3f);
}

TEST_F(VideoTest, WithoutADeviceEveryOperationFails)
{
   EXPECT_FALSE(Video::setScreenMode(800, 600, 32, false));
   EXPECT_FALSE(Video::setResolution(800, 600, 32));
   // Without a device the result is a null pointer, not an empty list, so callers must test it.
   EXPECT_EQ(Video::getResolutionList(), nullptr);
   EXPECT_EQ(call({ "toggleFullScreen" }), "0");
   EXPECT_EQ(call({ "nextResolution" }), "0");
   EXPECT_EQ(call({ "getDisplayDeviceList" }), "");
}

TEST_F(VideoTest, FocusChangesSuspendAndResumeTheGame)
{
   RecordingGame game;
   install({ "OpenGL" });
   Con::setVariable("$pref::Video::allowOpenGL", "1");
   struct Case
   {
      bool fullScreen;
      bool inDeviceCall;
      std::vector<std::string> calls;
      std::vector<std::string> deviceCalls;
   };
   // Game and device calls go to separate logs, so a row fixes the order within each log but not
   // between the two.
   const Case cases[] = {
      // A window keeps its device: only input and drawing pause.
      { false, false, { "suspend", "resume" }, {} },
      { true,
        false,
        { "suspend, stop drawing", "release", "restore", "resume" },
        { "OpenGL shut down", "OpenGL 800x600" } },
      // The device's own window work changes the focus: nothing happens.
      { true, true, {}, {} },
   };
   for (const Case& c : cases)
   {
      ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, c.fullScreen));
      // Cleared after setDevice, whose own activation would otherwise be counted as part of the
      // focus change.
      gGameCalls.clear();
      gActivations.clear();
      Video::inDeviceCall = c.inDeviceCall;
      Video::deactivate();
      Video::reactivate();
      // Reset before the next row, since the flag is static and makes deactivate and reactivate do
      // nothing.
      Video::inDeviceCall = false;
      EXPECT_EQ(gGameCalls, c.calls) << c.fullScreen << c.inDeviceCall;
      EXPECT_EQ(gActivations, c.deviceCalls) << c.fullScreen << c.inDeviceCall;
   }
}

TEST_F(VideoTest, SetVideoInfoCallsTheScriptWithUnknownForMissingTexts)
{
   CodeBlock::installScriptEngine();
   // The result goes into a global variable, readable after the function returns. The bars keep
   // empty arguments visible.
   Con::evaluate("function setVideo(%a, %b, %c, %d, %e, %f) { $videoInfo = %a @ \"|\" @ %b @ \"|\" @ %c @ \"|\" @ %d "
                 "@ \"|\" @ %e @ \"|\" @ %f; }",
                 false, "test/video.cs");
   // Null becomes "unknown" while an empty string stays empty, which gives the two adjacent bars
   // before x.
   Video::setVideoInfo("GL", nullptr, "3", nullptr, "", "x");
   EXPECT_STREQ(Con::getVariable("$videoInfo"), "GL|unknown|3|unknown||x");
   CodeBlock::removeScriptEngine();
}
