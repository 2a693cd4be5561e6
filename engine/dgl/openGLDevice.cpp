// The OpenGL display device on the window layer's GL: probe, modes, activation, mode switches,
// gamma and swaps.
#include "dgl/openGLDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platformProcess.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

// Lists the display modes, makes the window and the GL context for a chosen mode, and handles
// gamma, vertical sync and swaps. Construction fills the mode list; activate then clears away any
// earlier context and window, loads the GL bindings and leaves the real work to setScreenMode,
// which later mode switches use too. The context pointer is shared at file scope, so one device
// can drop what another made. Textures must be released before a context goes and restored only
// once the next one is current.
bool OpenGLDevice::allowBitDepthChange = true;
bool OpenGLDevice::profiledOnce = false;
const char* const OpenGLDevice::GLLibraryName = "libGL.so.1";
const char* const OpenGLDevice::GLULibraryName = "libGLU.so.1";

namespace
{
   // The rendering context on the main window, shared by the devices; null when none.
   void* gContext = nullptr;

   // The zeros matter: setScreenMode tests for sizes and depths above 0, so values the platform
   // call leaves unset impose no desktop limit or depth.
   struct Desktop
   {
      S32 width = 0, height = 0, bpp = 0;
   };

   Desktop desktop()
   {
      Desktop d;
      Platform::getDesktopResolution(d.width, d.height, d.bpp);
      return d;
   }

   // Needs a current context. glGetString returns null without one, and a null string must not
   // reach %s, so that line is left out.
   void printDriverInfo()
   {
      Con::printf("OpenGL driver information:");
      if (const GLubyte* s = glGetString(GL_VENDOR))
         Con::printf("  Vendor: %s", reinterpret_cast<const char*>(s));
      if (const GLubyte* s = glGetString(GL_RENDERER))
         Con::printf("  Renderer: %s", reinterpret_cast<const char*>(s));
      if (const GLubyte* s = glGetString(GL_VERSION))
         Con::printf("  Version: %s", reinterpret_cast<const char*>(s));
   }

   // Turns a null answer into an empty string, so callers can pass the result straight to strcmp
   // and strlen.
   const char* glText(GLenum name)
   {
      const GLubyte* s = glGetString(name);
      return s ? reinterpret_cast<const char*>(s) : "";
   }

   // Writes the form that activate reads back with sscanf, such as "1024 768 32". Three ten-digit
   // numbers, two spaces and the terminator take 33 bytes, so 48 are enough.
   void setResolutionPref(U32 width, U32 height, U32 bpp)
   {
      char text[48];
      std::snprintf(text, sizeof(text), "%u %u %u", width, height, bpp);
      Con::setVariable("$pref::Video::resolution", text);
   }
}

OpenGLDevice* OpenGLDevice::create()
{
   OpenGL::unload();
   if (!OpenGL::load(GLLibraryName, GLULibraryName))
   {
      OpenGL::unload();
      return nullptr;
   }
   // The load was only a trial; activate loads the bindings again for real use.
   OpenGL::unload();
   return new OpenGLDevice();
}

OpenGLDevice::OpenGLDevice()
{
   initDevice();
}

void OpenGLDevice::initDevice()
{
   deviceName = "OpenGL";
   resolutionList.clear();
   windowOnlyModes.clear();
   Desktop d = desktop();
   S32 width, height, bpp;
   bool windowOnly = false;
   for (U32 i = 0; Platform::getDisplayMode(i, width, height, bpp, &windowOnly); i++)
   {
      // The size limit matches the one in setScreenMode, so no listed mode is refused there as too
      // small. With depth changes disallowed, only modes of the desktop's own depth stay.
      if (width < 480 || height < 360 || (bpp != 16 && bpp != 32) || (!allowBitDepthChange && bpp != d.bpp))
         continue;
      Resolution mode{ U32(width), U32(height), U32(bpp) };
      bool listed = false;
      for (const Resolution& r : resolutionList)
         listed = listed || r == mode;
      // The first report of a mode decides whether it is window only; a repeat is skipped before
      // its flag is looked at.
      if (listed)
         continue;
      resolutionList.push_back(mode);
      if (windowOnly)
         windowOnlyModes.push_back(mode);
   }
}

// The order is fixed: textures go while their context is still current, then the context is
// unbound, then deleted. `released` tells the caller to restore the textures later, and stays
// false if they were already released. On failure gContext is kept.
bool OpenGLDevice::dropContext(const char* deletingText, bool honourDeletePref, bool& released)
{
   released = false;
   if (!Video::texturesReleased)
   {
      Con::printf("Killing the texture manager...");
      if (Game)
         Game->releaseTextures();
      released = true;
   }
   Con::printf("Making the rendering context not current...");
   if (!Platform::glMakeCurrent(nullptr))
      return false;
   Con::printf("%s", deletingText);
   if (!honourDeletePref || Con::getBoolVariable("$pref::Video::deleteContext", true))
      Platform::glDeleteContext(gContext);
   // Cleared even when the preference keeps the context from being deleted, because setScreenMode
   // makes a new one only when this is null.
   gContext = nullptr;
   return true;
}

bool OpenGLDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   Con::printf("Activating the OpenGL display device...");
   bool texturesWereReleased = false, releasedSilently = false;
   if (gContext && !dropContext("Deleting the rendering context ...", false, texturesWereReleased))
      return false;
   else if (Game && !Video::texturesReleased)
   {
      // Textures made before the first context (fonts and bitmaps of scripts run before the window
      // opened) would have no GL names: they are made again, unsaid, once the context exists.
      Game->releaseTextures();
      releasedSilently = true;
   }
   if (Platform::getWindowHandle())
   {
      Con::printf("Destroying the window...");
      Platform::destroyWindow();
   }

   // The bindings must be in place before setScreenMode, which calls GL as soon as its context is
   // current.
   OpenGL::unload();
   if (!OpenGL::load(GLLibraryName, GLULibraryName))
      return false;
   // The profiling before the first switch exists for one other system's drivers.
   profiledOnce = true;

   // forceIt is true because the window is gone by now: an unchanged size and depth would
   // otherwise return early without making a new one.
   if (!setScreenMode(width, height, bpp, fullScreen || fullScreenOnly, true, false))
      return false;

   hasSavedGammaRamp = Platform::getGammaRamp(savedGammaRamp);
   printDriverInfo();
   if (texturesWereReleased)
      Con::printf("Resurrecting the texture manager...");
   if ((texturesWereReleased || releasedSilently) && Game)
      Game->restoreTextures();

   // Extensions can be queried only with a current context, so this has to follow setScreenMode.
   OpenGL::initExtensions();
   Con::setVariable("$pref::Video::displayDevice", "OpenGL");

   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
   // Profiling runs when the vendor or renderer differs from the stored pair, as after a change of
   // graphics card, unless it is disabled.
   if (!Con::getBoolVariable("$DisableSystemProfiling") &&
       !(std::strcmp(vendor, Con::getVariable("$pref::Video::profiledVendor")) == 0 &&
         std::strcmp(renderer, Con::getVariable("$pref::Video::profiledRenderer")) == 0))
   {
      profileSystem(vendor, renderer);
      applyModeFilters();
      // Starting from the current mode means that fields sscanf cannot read keep their present
      // values: "800 600" changes the size and leaves the depth.
      Resolution r = currentResolution;
      std::sscanf(Con::getVariable("$pref::Video::resolution"), "%u %u %u", &r.width, &r.height, &r.bpp);
      setScreenMode(r.width, r.height, r.bpp, Con::getBoolVariable("$pref::Video::fullScreen", true), false, false);
   }

   // Applied here as well, since the first setScreenMode ran before initExtensions.
   if (gGLState.swapControl)
      setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync"));
   Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
   return true;
}

// Settles the size and depth first, returns early if nothing would change, then replaces or
// adjusts the display mode, window and context in that order. The mode actually set can therefore
// differ from the one asked for.
bool OpenGLDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
   bool safe = Con::getBoolVariable("$pref::Video::safeModeOn");
   Desktop d = desktop();
   if (!fullScreen)
   {
      if (fullScreenOnly)
      {
         Con::warnf("OpenGLDevice::setScreenMode - device or desktop color depth does not allow windowed mode!");
         fullScreen = true;
      }
      else if (d.width > 0 && (width >= U32(d.width) || height >= U32(d.height)))
      {
         Con::warnf("OpenGLDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed mode!");
         if (!resolutionList.empty())
         {
            // Searches from the end of the list for a mode smaller than the desktop on both sides,
            // stopping at entry 0 at the latest. On a 1920x1080 desktop with 800x600, 1280x720 and
            // 1920x1080 listed, it takes 1280x720.
            U32 i = resolutionList.size() - 1;
            while (i > 0 && !(resolutionList[i].width < U32(d.width) && resolutionList[i].height < U32(d.height)))
               i--;
            width = resolutionList[i].width;
            height = resolutionList[i].height;
            bpp = resolutionList[i].bpp;
         }
      }
   }
   if (width < 480 || height < 360)
   {
      Con::warnf("OpenGLDevice::setScreenMode -- can't go smaller than 480x360!");
      return false;
   }

   if (fullScreen)
   {
      if (fullScreenOnly && bpp != 16)
         bpp = 32;
      // The exact mode, else the nearest listed one (first on ties), among those the display takes
      // in full screen.
      S32 best = -1;
      U32 bestDistance = ~0u;
      for (U32 i = 0; i < resolutionList.size(); i++)
      {
         const Resolution& r = resolutionList[i];
         bool windowOnly = false;
         for (const Resolution& w : windowOnlyModes)
            windowOnly = windowOnly || w == r;
         if (windowOnly)
            continue;
         // A different depth costs only 1, so it mainly decides between equal sizes. For
         // 1000x700x32, 1024x768x32 scores 68 + 24 = 92, the same size in 16 bits 93, and
         // 800x600x32 300. The signed casts keep the differences from wrapping.
         U32 distance =
            U32(std::abs(S32(r.height) - S32(height)) + std::abs(S32(r.width) - S32(width))) + (r.bpp != bpp ? 1 : 0);
         if (distance < bestDistance)
         {
            best = S32(i);
            bestDistance = distance;
         }
      }
      // With no full-screen mode listed, the requested values go on unchanged.
      if (best >= 0)
      {
         width = resolutionList[U32(best)].width;
         height = resolutionList[U32(best)].height;
         bpp = resolutionList[U32(best)].bpp;
      }
   }
   else if (d.bpp > 0)
      bpp = U32(d.bpp);

   // Compared after the adjustments above, so a request that resolves to the present mode succeeds
   // without touching the window.
   if (!forceIt && width == currentResolution.width && height == currentResolution.height &&
       bpp == currentResolution.bpp && fullScreen == fullScreenMode)
      return true;

   Con::printf("Setting screen mode to %ux%ux%u (%s)...", width, height, bpp, fullScreen ? "fs" : "w");

   // A window keeps the pixel format it was created with, so a new depth needs a new window and
   // context. Safe mode also rebuilds them for every switch except window to window.
   bool needReset = bpp != currentResolution.bpp || (safe && (fullScreen != fullScreenMode || fullScreen));
   bool texturesWereReleased = false;
   if (needReset)
   {
      if (gContext && !dropContext("Deleting the rendering context...", true, texturesWereReleased))
         return false;
      if (Platform::getWindowHandle())
      {
         Con::printf("Destroying the window...");
         Platform::destroyWindow();
      }
   }
   else if (fullScreen != fullScreenMode)
      Con::printf("Changing the window style...");

   if (fullScreen)
      Con::printf("Changing the display settings to %ux%ux%u...", width, height, bpp);
   // Here a display mode belongs to a window: without one the switch is made by creating the
   // window full screen below.
   if (fullScreen && Platform::getWindowHandle())
   {
      if (!Platform::setFullScreenMode(S32(width), S32(height), S32(bpp)))
      {
         fullScreenMode = false;
         Con::setBoolVariable("$pref::Video::fullScreen", false);
         Platform::restoreDesktopMode();
         Con::errorf("OpenGLDevice::setScreenMode - ChangeDisplaySettings failed.");
         Platform::messageBoxOk("Display Change Failed", "The specified mode is not supported by this device.");
         return false;
      }
      fullScreenMode = true;
   }
   else if (!fullScreen && fullScreenMode)
   {
      Con::printf("Changing to the desktop display settings (%dx%dx%d)...", d.width, d.height, d.bpp);
      Platform::restoreDesktopMode();
      fullScreenMode = false;
   }

   bool newWindow = false;
   if (!Platform::getWindowHandle())
   {
      Con::printf("Creating a new %swindow...", fullScreen ? "full-screen " : "");
      // The format must be requested before the window exists, because it is chosen at creation.
      Platform::glRequestFormat(S32(bpp), 24, 8);
      if (!Platform::createWindow(S32(width), S32(height), fullScreen))
         return false;
      newWindow = true;
      // Creating the window has itself made the full-screen switch, so the flag is set here when
      // the branch above was skipped for want of a window.
      fullScreenMode = fullScreen;
   }
   Con::setBoolVariable("$pref::Video::fullScreen", fullScreenMode);

   if (!fullScreen)
   {
      // Centres the window: 1280x720 on a 1920x1080 desktop goes to (320, 180). A side at least as
      // long as the desktop's starts at 0, not at a negative position.
      S32 x = d.width > S32(width) ? (d.width - S32(width)) / 2 : 0;
      S32 y = d.height > S32(height) ? (d.height - S32(height)) / 2 : 0;
      if (!Platform::setWindowGeometry(x, y, S32(width), S32(height)))
      {
         Con::errorf("OpenGLDevice::setScreenMode\nSetWindowPos failed trying to move the window to (%d,%d) and "
                     "size it to %ux%u.",
                     x, y, width, height);
         return false;
      }
   }

   // A switch that keeps the depth normally keeps the context too, and its textures with it.
   if (!gContext)
   {
      Con::printf("Creating a new rendering context...");
      gContext = Platform::glCreateContext();
      if (!gContext)
         return false;
      Con::printf("Making the new rendering context current...");
      if (!Platform::glMakeCurrent(gContext))
         return false;
      if (newWindow)
      {
         S32 color, depth, stencil;
         Platform::glGetFormat(color, depth, stencil);
         Con::printf("Pixel format set:");
         Con::printf("  %d color bits, %d depth bits, %d stencil bits", color, depth, stencil);
      }
      // Uploads are tightly packed rows.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // Restoring uploads textures, so it waits until the context is current and the row alignment
      // is set.
      if (texturesWereReleased)
      {
         Con::printf("Resurrecting the texture manager...");
         if (Game)
            Game->restoreTextures();
      }
   }
   // GL's default alignment is 4, which would read a 9-byte row of three RGB pixels as 12 bytes
   // and skew the image.
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   if (newWindow && gGLState.swapControl)
      setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync"));

   // Recorded only once everything above has succeeded; a failed switch leaves the old resolution
   // and its preference in place.
   currentResolution = Resolution(width, height, bpp);
   Platform::setWindowSize(S32(width), S32(height));
   setResolutionPref(width, height, bpp);
   Platform::showWindow();

   if (repaint)
      resetCanvas();
   return true;
}

void OpenGLDevice::shutdown()
{
   Con::printf("Shutting down the OpenGL display device...");
   if (gContext)
   {
      // Put back only if activate managed to read the original ramp.
      if (hasSavedGammaRamp)
         Platform::setGammaRamp(savedGammaRamp);
      Con::printf("Making the GL rendering context not current...");
      Platform::glMakeCurrent(nullptr);
      if (Con::getBoolVariable("$pref::Video::deleteContext", true))
      {
         Con::printf("Deleting the GL rendering context...");
         Platform::glDeleteContext(gContext);
      }
      gContext = nullptr;
   }
   if (fullScreenMode)
   {
      Desktop d = desktop();
      Con::printf("Restoring the desktop display settings (%dx%dx%d)...", d.width, d.height, d.bpp);
      Platform::restoreDesktopMode();
   }
}

void OpenGLDevice::swapBuffers()
{
   OpenGL::gSwapBuffers.active();
}

const char* OpenGLDevice::getDriverInfo()
{
   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
   const char* version = glText(GL_VERSION);
   const char* extensions = glText(GL_EXTENSIONS);
   // The 4 covers three tabs and the terminator.
   U32 size = U32(std::strlen(vendor) + std::strlen(renderer) + std::strlen(version) + std::strlen(extensions)) + 4;
   char* text = Con::getReturnBuffer(size);
   std::snprintf(text, size, "%s\t%s\t%s\t%s", vendor, renderer, version, extensions);
   return text;
}

// Index 256 is never reached, so at gamma 1 the last entry is 65279, not 65535. Fractions are cut
// off: entry 128 is 32767 at gamma 1 and 16383 at gamma 2.
void OpenGLDevice::fillGammaRamp(F32 gamma, U16* ramp)
{
   for (U32 i = 0; i < 256; i++)
      ramp[i] = ramp[256 + i] = ramp[512 + i] = U16(std::pow(F64(i) / 256.0, F64(gamma)) * 65535.0);
}

// Inverts fillGammaRamp by averaging log(value) / log(position) over the first 256 entries, the
// red ones. Entry 128 holding 16383 gives log(0.25) / log(0.5), about 2.
bool OpenGLDevice::gammaOfRamp(const U16* ramp, F32& gamma)
{
   F64 sum = 0.0;
   U32 count = 0;
   for (U32 i = 1; i < 256; i++)
   {
      // Entries at either limit may be clipped and say nothing about the curve; the logarithm of 0
      // is not finite either.
      if (ramp[i] == 0 || ramp[i] == 65535)
         continue;
      sum += std::log(F64(ramp[i]) / 65535.0) / std::log(F64(i) / 256.0);
      count++;
   }
   // Every entry was at a limit: gamma is left untouched, and there is no division by zero.
   if (!count)
      return false;
   gamma = F32(sum / count);
   return true;
}

bool OpenGLDevice::getGammaCorrection(F32& gamma)
{
   U16 ramp[3 * 256];
   return Platform::getGammaRamp(ramp) && gammaOfRamp(ramp, gamma);
}

bool OpenGLDevice::setGammaCorrection(F32 gamma)
{
   U16 ramp[3 * 256];
   fillGammaRamp(gamma, ramp);
   return Platform::setGammaRamp(ramp);
}

bool OpenGLDevice::setVerticalSync(bool on)
{
   // Without swap control the platform call is not made and the result is false. Interval 1 waits
   // for a vertical retrace at each swap, 0 does not.
   return gGLState.swapControl && Platform::glSetSwapInterval(on ? 1 : 0);
}
