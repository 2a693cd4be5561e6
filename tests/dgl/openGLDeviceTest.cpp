// The OpenGL display device on a real context: SDL's offscreen driver with Mesa's software rasteriser.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "dgl/openGLDevice.h"
#include "dgl/pixelTestSupport.h"
#include "platform/platformWindow.h"
#include "support/printedLines.h"

namespace
{
   // The fixture starts one window and context for the whole suite, so the tests share the device
   // and its state. A test that changes the mode therefore goes back to 640x480x32 in a window
   // before it ends, because others expect to start there.
   class OpenGLDeviceTest : public ::testing::Test
   {
   protected:
      static void SetUpTestSuite() { startOffscreenGL(); }
      static void TearDownTestSuite() { stopOffscreenGL(); }

      /// Clears the back buffer to a colour and reads one pixel of it back.
      static void clearAndRead(F32 r, F32 g, F32 b, U8 out[4])
      {
         glClearColor(r, g, b, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         glFinish();
         glPixelStorei(GL_PACK_ALIGNMENT, 1);
         // Zeroed first, so a read that fails leaves zeros and not the bytes of an earlier read,
         // and the checks for 255 then fail.
         std::memset(out, 0, 4);
         glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
      }

      // Clears twice with different colours, so that a buffer still holding the first one is
      // noticed: red must go from 255 to 0 and blue from 0 to 255. Green 0.5 is 127.5 in bytes,
      // which may round either way, hence the tolerance of 1.
      static void expectClearReadsBack()
      {
         U8 pixel[4];
         clearAndRead(1.0f, 0.5f, 0.0f, pixel);
         EXPECT_EQ(pixel[0], 255);
         EXPECT_NEAR(pixel[1], 128, 1);
         EXPECT_EQ(pixel[2], 0);
         clearAndRead(0.0f, 0.0f, 1.0f, pixel);
         EXPECT_EQ(pixel[0], 0);
         EXPECT_EQ(pixel[2], 255);
         // GL keeps an error until it is asked for, so this also catches one raised earlier in the
         // same context, for example during a mode switch.
         EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      }
   };
}

TEST_F(OpenGLDeviceTest, ActivatesWithTheModeAskedFor)
{
   DisplayDevice* device = Video::getCurrentDevice();
   ASSERT_NE(device, nullptr);
   EXPECT_STREQ(device->getName(), "OpenGL");
   EXPECT_FALSE(device->getModes().empty());
   S32 desktopWidth, desktopHeight, desktopBits;
   ASSERT_TRUE(Platform::getDesktopResolution(desktopWidth, desktopHeight, desktopBits));
   for (const Resolution& mode : device->getModes())
   {
      // No listed mode may be larger than the desktop in either direction.
      EXPECT_LE(mode.width, U32(desktopWidth));
      EXPECT_LE(mode.height, U32(desktopHeight));
      EXPECT_TRUE(mode.bpp == 16 || mode.bpp == 32);
   }
   EXPECT_EQ(Video::getResolution(), (Resolution{ 640, 480, 32 }));
   EXPECT_FALSE(DisplayDevice::fullScreenMode);
   EXPECT_STREQ(Con::getVariable("$pref::Video::displayDevice"), "OpenGL");
   // startOffscreenGL sets this same text before the device starts, so the check shows that the
   // preference still agrees with the mode in use once the device is active.
   EXPECT_STREQ(Con::getVariable("$pref::Video::resolution"), "640 480 32");
   EXPECT_TRUE(OpenGL::isLoaded());
}

TEST_F(OpenGLDeviceTest, ExtensionStateMatchesTheContext)
{
   const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
   ASSERT_NE(ext, nullptr);
   // The expected flags come from the driver's own extension string, so the test holds on any
   // driver, whichever extensions it offers.
   auto has = [&](const char* name) { return std::strstr(ext, name) != nullptr; };
   const GLExtensionState& s = gGLState;
   EXPECT_EQ(s.multitexture, has("GL_ARB_multitexture"));
   EXPECT_EQ(s.blendColor, has("GL_EXT_blend_color"));
   EXPECT_EQ(s.blendMinmax, has("GL_EXT_blend_minmax"));
   EXPECT_EQ(s.packedPixels, has("GL_EXT_packed_pixels"));
   EXPECT_EQ(s.compiledVertexArray, has("GL_EXT_compiled_vertex_array"));
   EXPECT_EQ(s.textureEnvCombine, has("GL_EXT_texture_env_combine"));
   EXPECT_EQ(s.fogCoord, has("GL_EXT_fog_coord"));
   EXPECT_EQ(s.textureCompression, has("GL_ARB_texture_compression"));
   EXPECT_EQ(s.s3tcCompression, has("GL_EXT_texture_compression_s3tc"));
   EXPECT_EQ(s.anisotropicFilter, has("GL_EXT_texture_filter_anisotropic"));
   EXPECT_EQ(s.palettedTexture, has("GL_EXT_paletted_texture"));
   // Either of the two extension names is enough to set this one flag.
   EXPECT_EQ(s.edgeClamp, has("GL_EXT_texture_edge_clamp") || has("GL_SGIS_texture_edge_clamp"));
   EXPECT_FALSE(s.isDirect3D);

   GLint units = 0;
   glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
   // Without multitexture the state must report one unit, and the value queried from GL is not
   // used.
   EXPECT_EQ(s.maxTextureUnits, s.multitexture ? units : 1);
   EXPECT_STREQ(Con::getVariable("$FogCoordSupported"), s.fogCoord ? "1" : "0");
   EXPECT_STREQ(Con::getVariable("$TextureCompressionSupported"), s.textureCompression ? "1" : "0");
   // Swap control is compared with its console variable only, not with the extension string.
   EXPECT_STREQ(Con::getVariable("$SwapIntervalSupported"), s.swapControl ? "1" : "0");

   // An extension that was found has its entry points bound to the driver, not the stubs.
   if (s.multitexture)
   {
      // Calls go through the active pointer; when it equals the library pointer they reach the
      // driver.
      EXPECT_EQ(reinterpret_cast<void*>(OpenGL::gTable.fn_glActiveTextureARB.active),
                reinterpret_cast<void*>(OpenGL::gTable.fn_glActiveTextureARB.library));
      // Selecting unit 1 and reading it back proves that the call has an effect. Unit 0 is
      // selected again afterwards because later tests use the same context.
      glActiveTextureARB(GL_TEXTURE0_ARB + 1);
      GLint active = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
      EXPECT_EQ(active, GLint(GL_TEXTURE0_ARB + 1));
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
}

TEST_F(OpenGLDeviceTest, AClearedFrameReadsBackAsItsColour)
{
   expectClearReadsBack();
   // Swapped only after the read, since the back buffer's contents are undefined after a swap.
   Video::swapBuffers();
}

TEST_F(OpenGLDeviceTest, ModeSwitchAndFullScreenToggleKeepTheContext)
{
   // Only the size changes here; the depth stays 32 and the window stays a window.
   ASSERT_TRUE(Video::setScreenMode(800, 600, 32, false));
   EXPECT_EQ(Video::getResolution(), (Resolution{ 800, 600, 32 }));
   expectClearReadsBack();

   DisplayDevice* device = Video::getCurrentDevice();
   ASSERT_TRUE(device->toggleFullScreen());
   EXPECT_TRUE(DisplayDevice::fullScreenMode);
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::fullScreen"));
   expectClearReadsBack();

   // The second toggle must lead back to a window, and drawing is checked after each direction.
   ASSERT_TRUE(device->toggleFullScreen());
   EXPECT_FALSE(DisplayDevice::fullScreenMode);
   expectClearReadsBack();

   // A depth change rebuilds window and context; the new context works too.
   ASSERT_TRUE(Video::setScreenMode(800, 600, 16, true));
   EXPECT_EQ(Video::getResolution().bpp, 16u);
   expectClearReadsBack();
   // Goes from 16 back to 32 bits, so the depth changes a second time, and leaves the mode that
   // the other tests start from.
   ASSERT_TRUE(Video::setScreenMode(640, 480, 32, false));
   expectClearReadsBack();
}

// A full reset says it deletes the context also when the preference keeps it, and a full-screen
// mode made on a new window still says it changes the display settings.
TEST_F(OpenGLDeviceTest, AFullResetIntoFullScreenSaysEachStep)
{
   ASSERT_TRUE(Video::setScreenMode(640, 480, 32, false));
   // Runs with the preference off and then on, so the shared preference is left on afterwards.
   for (bool deleteContext : { false, true })
   {
      Con::setBoolVariable("$pref::Video::deleteContext", deleteContext);
      {
         // A new capture for each pass, so lines printed in the first pass cannot satisfy the
         // checks of the second.
         PrintedLines printed;
         ASSERT_TRUE(Video::setScreenMode(800, 600, 16, true));
         EXPECT_TRUE(printed.contains("Deleting the rendering context...")) << deleteContext;
         EXPECT_TRUE(printed.contains("Destroying the window..."));
         EXPECT_TRUE(printed.contains("Changing the display settings to 800x600x16..."));
         EXPECT_TRUE(printed.contains("Creating a new full-screen window..."));
      }
      EXPECT_TRUE(DisplayDevice::fullScreenMode);
      expectClearReadsBack();
      // Back to 32 bits in a window, so that the next pass again changes the depth and needs the
      // full reset.
      ASSERT_TRUE(Video::setScreenMode(640, 480, 32, false));
   }
}

TEST_F(OpenGLDeviceTest, ReactivationBuildsAWorkingContext)
{
   PrintedLines printed;
   // The device and mode are the ones already in use, and the context is still rebuilt.
   ASSERT_TRUE(Video::setDevice("OpenGL", 640, 480, 32, false));
   // The old context was deleted with the textures released: they are said resurrected.
   EXPECT_TRUE(printed.contains("Killing the texture manager..."));
   EXPECT_TRUE(printed.contains("Resurrecting the texture manager..."));
   expectClearReadsBack();
}

TEST_F(OpenGLDeviceTest, DriverInfoIsVendorRendererVersionExtensions)
{
   std::string info = Video::getCurrentDevice()->getDriverInfo();
   size_t tabs = 0;
   for (char c : info)
      tabs += c == '\t';
   // Four fields are joined by three tabs.
   EXPECT_EQ(tabs, 3u);
   // A backward search from position 0 can match only at the start, so this tests that the text
   // begins with the vendor.
   EXPECT_EQ(info.rfind(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), 0), 0u);
}

TEST_F(OpenGLDeviceTest, SmallModesAreRefused)
{
   EXPECT_FALSE(Video::setScreenMode(400, 300, 32, false));
   // The refused request must leave the current mode as it was.
   EXPECT_EQ(Video::getResolution().width, 640u);
}

TEST_F(OpenGLDeviceTest, FullScreenModeIsTheNearestListed)
{
   // 1000x700 is not a listed mode, so the listed 1024x768 is taken and reported in its place.
   ASSERT_TRUE(Video::setScreenMode(1000, 700, 32, true));
   EXPECT_EQ(Video::getResolution(), (Resolution{ 1024, 768, 32 }));
   expectClearReadsBack();
   ASSERT_TRUE(Video::setScreenMode(640, 480, 32, false));
}

TEST_F(OpenGLDeviceTest, FocusLossInFullScreenDropsAndRestoresTheDevice)
{
   ASSERT_TRUE(Video::setScreenMode(800, 600, 32, true));
   // No waiting for input while the window is in the background.
   Platform::gBackgroundSleepTime = 0;
   // Queues a window event as if the system had sent it, then lets the platform handle it.
   auto sendFocus = [](Uint8 which)
   {
      SDL_Event event = {};
      event.type = SDL_WINDOWEVENT;
      event.window.event = which;
      // The window is looked up on every call, because a focus change in full screen can rebuild
      // it and an earlier id would no longer match.
      event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Platform::getWindowHandle()));
      SDL_PushEvent(&event);
      // SDL hands out events queued after its last pump on the next pass.
      Platform::process();
      Platform::process();
   };
   sendFocus(SDL_WINDOWEVENT_FOCUS_LOST);
   // Losing focus in full screen must leave no current context at all.
   EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
   sendFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
   ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
   expectClearReadsBack();
   // The rebuilt window's own focus notices change nothing more.
   SDL_GLContext context = SDL_GL_GetCurrentContext();
   sendFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
   // The same context handle means that the second notice did not start another rebuild.
   EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
   ASSERT_TRUE(Video::setScreenMode(640, 480, 32, false));
   // In a window focus changes leave the device alone.
   context = SDL_GL_GetCurrentContext();
   sendFocus(SDL_WINDOWEVENT_FOCUS_LOST);
   EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
   // Gives the focus back, so that the suite does not go on with the window in the background.
   sendFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
}
