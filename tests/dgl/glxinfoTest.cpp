// The OpenGL display device on an X server (Xvfb): its extension report against glxinfo's, the
// modes it offers beside the server's one, and a switch to full screen that settles once.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "console/core/console.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "platform/platformWindow.h"

namespace
{
   constexpr const char* Xvfb = "/usr/bin/Xvfb";
   constexpr const char* Glxinfo = "/usr/bin/glxinfo";

   /// An X server of its own for the test, on a display number taken from the process id.
   class XServer
   {
   public:
      XServer()
      {
         display = 200 + S32(getpid() % 500);
         std::string name = ":" + std::to_string(display);
         pid = fork();
         if (pid == 0)
         {
            freopen("/dev/null", "w", stderr);
            execl(Xvfb, "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            std::_Exit(127);
         }
         std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
         struct stat info;
         // Up to half a minute: the server starts in a second, more on a loaded machine.
         for (S32 i = 0; i < 600 && stat(socket.c_str(), &info) != 0; i++)
            usleep(50000);
         ready = stat(socket.c_str(), &info) == 0;
      }
      ~XServer()
      {
         if (pid > 0)
         {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
         }
      }
      std::string name() const { return ":" + std::to_string(display); }

      bool ready = false;

   private:
      S32 display = 0;
      pid_t pid = -1;
   };

   /// The extensions glxinfo lists for the compatibility context ("OpenGL extensions:").
   std::set<std::string> glxinfoExtensions(const std::string& display)
   {
      std::string command = std::string(Glxinfo) + " -display " + display + " 2>/dev/null";
      FILE* pipe = popen(command.c_str(), "r");
      std::set<std::string> names;
      if (!pipe)
         return names;
      char line[4096];
      bool inSection = false;
      while (std::fgets(line, sizeof(line), pipe))
      {
         if (std::strncmp(line, "OpenGL extensions:", 18) == 0)
         {
            inSection = true;
            continue;
         }
         if (inSection && line[0] != ' ')
            break;
         if (!inSection)
            continue;
         std::stringstream words(line);
         std::string word;
         while (std::getline(words, word, ','))
         {
            size_t first = word.find_first_not_of(" \t\n");
            size_t last = word.find_last_not_of(" \t\n");
            if (first != std::string::npos)
               names.insert(word.substr(first, last - first + 1));
         }
      }
      pclose(pipe);
      return names;
   }
}

TEST(GlxinfoTest, ExtensionReportMatchesGlxinfo)
{
   if (access(Xvfb, X_OK) != 0 || access(Glxinfo, X_OK) != 0)
      GTEST_SKIP() << "Xvfb or glxinfo is not installed (scripts/install-deps.sh)";
   XServer server;
   ASSERT_TRUE(server.ready);
   setenv("DISPLAY", server.name().c_str(), 1);
   unsetenv("SDL_VIDEODRIVER");
   unsetenv("WAYLAND_DISPLAY");
   // The driver stays mapped so that its leaks at exit are attributed (see openGLDeviceTest.cpp).
   dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);

   Platform::init();
   Con::setVariable("$pref::Video::resolution", "640 480 32");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   Video::installVideo();
   Platform::initWindow(640, 480, "glxinfo test");
   DisplayDevice* device = Video::getCurrentDevice();
   ASSERT_NE(device, nullptr);
   // The X server's one mode is listed first (24-bit visuals count as 32 bits per pixel).
   ASSERT_FALSE(device->getModes().empty());
   EXPECT_EQ(device->getModes()[0], (Resolution{ 1280, 1024, 32 }));

   std::set<std::string> listed = glxinfoExtensions(server.name());
   ASSERT_GT(listed.size(), 20u);
   struct Flag
   {
      const char* name;
      bool found;
   };
   const GLExtensionState& s = gGLState;
   const Flag flags[] = {
      { "GL_ARB_multitexture", s.multitexture },
      { "GL_EXT_blend_color", s.blendColor },
      { "GL_EXT_blend_minmax", s.blendMinmax },
      { "GL_EXT_packed_pixels", s.packedPixels },
      { "GL_EXT_compiled_vertex_array", s.compiledVertexArray },
      { "GL_EXT_texture_env_combine", s.textureEnvCombine },
      { "GL_EXT_fog_coord", s.fogCoord },
      { "GL_ARB_texture_compression", s.textureCompression },
      { "GL_EXT_texture_compression_s3tc", s.s3tcCompression },
      { "GL_EXT_texture_filter_anisotropic", s.anisotropicFilter },
      { "GL_EXT_paletted_texture", s.palettedTexture },
      { "GL_NV_vertex_array_range", s.vertexArrayRange },
   };
   for (const Flag& flag : flags)
      EXPECT_EQ(flag.found, listed.count(flag.name) == 1) << flag.name;
   EXPECT_EQ(s.textureEnvAdd, listed.count("GL_ARB_texture_env_add") + listed.count("GL_EXT_texture_env_add") > 0);

   // The window on X draws too.
   glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   U8 pixel[4] = {};
   glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
   EXPECT_EQ(pixel[1], 255);
   EXPECT_EQ(pixel[0], 0);
   Video::swapBuffers();

   Video::removeVideo();
   OpenGL::unload();
   Platform::shutdown();
}

TEST(XDisplayModesTest, TheStandardSizesStayOfferedBesideTheServersModeWhateverSizeTheWindowTakes)
{
   if (access(Xvfb, X_OK) != 0)
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
   XServer server;
   ASSERT_TRUE(server.ready);
   setenv("DISPLAY", server.name().c_str(), 1);
   unsetenv("SDL_VIDEODRIVER");
   unsetenv("WAYLAND_DISPLAY");
   dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);

   Platform::init();
   Con::setVariable("$pref::Video::resolution", "800 600 32");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   Video::installVideo();
   Platform::initWindow(800, 600, "modes test");
   DisplayDevice* device = Video::getCurrentDevice();
   ASSERT_NE(device, nullptr);
   // The server has one mode, 1280 x 1024: a window takes any smaller size, and the list offered
   // only the server's mode, so that a size was offered only while the window had it.
   // Full screen keeps to the server's mode: a smaller size asked for gets the nearest it has.
   struct Step
   {
      Resolution asked;
      bool fullScreen;
      Resolution given;
   };
   const Step steps[] = { { { 1280, 1024, 32 }, true, { 1280, 1024, 32 } },
                          { { 800, 600, 32 }, false, { 800, 600, 32 } },
                          { { 1024, 768, 32 }, false, { 1024, 768, 32 } },
                          { { 800, 600, 32 }, true, { 1280, 1024, 32 } },
                          { { 640, 480, 32 }, false, { 640, 480, 32 } } };
   for (const Step& step : steps)
   {
      SCOPED_TRACE(std::to_string(step.asked.width) + (step.fullScreen ? " full screen" : " window"));
      EXPECT_TRUE(Video::setScreenMode(step.asked.width, step.asked.height, step.asked.bpp, step.fullScreen));
      EXPECT_EQ(Video::getResolution(), step.given);
      const char* list = Video::getResolutionList();
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(std::string(list), "1280 1024 32\t640 480 32\t800 600 32\t1024 768 32");
   }

   Video::removeVideo();
   OpenGL::unload();
   Platform::shutdown();
}

TEST(XFullScreenTest, ASwitchToFullScreenSettlesOnce)
{
   if (access(Xvfb, X_OK) != 0)
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
   XServer server;
   ASSERT_TRUE(server.ready);
   setenv("DISPLAY", server.name().c_str(), 1);
   unsetenv("SDL_VIDEODRIVER");
   unsetenv("WAYLAND_DISPLAY");
   dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);

   Platform::init();
   Con::setVariable("$pref::Video::resolution", "1024 768 32");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   // Safe mode makes every change to or from full screen a new window, as a depth change does.
   Con::setBoolVariable("$pref::Video::safeModeOn", true);
   Video::installVideo();
   Platform::initWindow(1024, 768, "full screen test");
   const S32 backgroundSleep = Platform::gBackgroundSleepTime;
   Platform::gBackgroundSleepTime = 10;
   auto pump = []
   {
      for (S32 i = 0; i < 20; i++)
         Platform::process();
   };
   // The window takes the focus; the switch destroys it, and its loss of the focus, queued behind
   // it, shut the new full-screen device down, and the focus coming back made a new window, again
   // and again.
   pump();
   ASSERT_TRUE(Video::setScreenMode(1280, 1024, 32, true));
   void* window = Platform::getWindowHandle();
   ASSERT_NE(window, nullptr);
   pump();
   Platform::gBackgroundSleepTime = backgroundSleep;
   EXPECT_TRUE(Platform::isWindowActive());
   EXPECT_EQ(Platform::getWindowHandle(), window);
   EXPECT_TRUE(DisplayDevice::fullScreenMode);
   EXPECT_EQ(Video::getResolution(), (Resolution{ 1280, 1024, 32 }));

   Con::setBoolVariable("$pref::Video::safeModeOn", false);
   Video::removeVideo();
   OpenGL::unload();
   Platform::shutdown();
}
