// The display-device base, the video manager and the "Video" script functions.
#include "dgl/displayDevice.h"

#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "dgl/openGLDevice.h"
#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

// Keeps the installed display devices and the one in use, and passes mode, gamma and buffer-swap
// requests from the engine and from scripts on to it. At start-up the devices found are installed,
// then setDevice is tried with the preferred name and mode and after that with fixed names.
// setDevice shuts down the device it replaces, settles the allow and prefer preferences, activates
// the chosen device and then brings back textures and gamma. The resolution and full-screen flag
// are static, so they outlive a change of device. Loss and return of focus come in through the
// platform hooks and are ignored while a guarded device call is running.
Resolution DisplayDevice::currentResolution;
bool DisplayDevice::fullScreenMode = false;

bool Video::inDeviceCall = false;
bool Video::texturesReleased = false;
// -1 marks a gamma that has not been read from a device yet; no correction is applied while it
// holds.
F32 Video::initialGamma = -1.0f;
F32 Video::gammaDelta = 0.0f;

namespace
{
   // Owns its devices: removeDevice and Video::destroy delete them, so a pointer taken from here
   // must not be kept past either call.
   Vector<DisplayDevice*> gDevices;
   DisplayDevice* gCurrentDevice = nullptr;
   bool gShutDownForFocus = false; // Video::deactivate shut the current device down

   // Video::inDeviceCall for the life of one call into a device.
   struct DeviceCall
   {
      // While the flag is set, Video::deactivate and Video::reactivate return at once, so a focus
      // change that a mode switch causes cannot shut down or rebuild the device in the middle of
      // that switch.
      DeviceCall() { Video::inDeviceCall = true; }
      ~DeviceCall() { Video::inDeviceCall = false; }
   };

   // Exact, case-sensitive match on the device's name; -1 when none is installed under it.
   S32 deviceIndex(const char* name)
   {
      for (U32 i = 0; i < gDevices.size(); i++)
         if (std::strcmp(gDevices[i]->getName(), name) == 0)
            return S32(i);
      return -1;
   }

   // Erasing moves later entries down, so indices found earlier no longer hold afterwards;
   // setDevice therefore finds its target again by name. The current pointer is cleared first so
   // that it never points at the deleted device.
   void removeDevice(S32 index)
   {
      DisplayDevice* device = gDevices[U32(index)];
      if (device == gCurrentDevice)
         gCurrentDevice = nullptr;
      gDevices.erase(U32(index));
      delete device;
   }

   /// "$pref::Video::resolution" as "%d %d %d" (a missing part keeps the current value).
   Resolution preferredResolution()
   {
      Resolution res = DisplayDevice::currentResolution;
      int w = 0, h = 0, b = 0;
      // The parts count only from the left: "1024 768" yields two, so the depth keeps its current
      // value. Empty text makes sscanf return EOF, which is negative, and nothing is replaced.
      int parts = std::sscanf(Con::getVariable("$pref::Video::resolution"), "%d %d %d", &w, &h, &b);
      if (parts >= 1 && w > 0)
         res.width = U32(w);
      if (parts >= 2 && h > 0)
         res.height = U32(h);
      if (parts >= 3 && b > 0)
         res.bpp = U32(b);
      return res;
   }

   // Starts setDevice over for another device. The mode comes from the preferences, so the size
   // and depth given to the outer call are dropped.
   bool redirect(const char* name)
   {
      Resolution res = preferredResolution();
      return Video::setDevice(name, res.width, res.height, res.bpp,
                              Con::getBoolVariable("$pref::Video::fullScreen", true));
   }

   void releaseTextures()
   {
      if (Game)
         Game->releaseTextures();
   }

   void restoreTextures()
   {
      if (Game)
         Game->restoreTextures();
   }

   void applyGamma(DisplayDevice* device)
   {
      if (Video::initialGamma != -1.0f)
         device->setGammaCorrection(Video::initialGamma + Video::gammaDelta);
   }
}

//--- DisplayDevice ------------------------------------------------------------------------------

void DisplayDevice::init()
{
   currentResolution = Resolution();
   fullScreenMode = false;
}

bool DisplayDevice::setResolution(U32 width, U32 height, U32 bpp)
{
   return setScreenMode(width, height, bpp, fullScreenMode, false, true);
}

bool DisplayDevice::toggleFullScreen()
{
   return setScreenMode(currentResolution.width, currentResolution.height, currentResolution.bpp, !fullScreenMode,
                        false, true);
}

bool DisplayDevice::prevResolution()
{
   // Needed before the unsigned size() - 1 below, which would wrap round on an empty list.
   if (resolutionList.empty())
      return false;
   const Resolution& cur = currentResolution;
   // Searches from the end for the same depth, a width no larger and a different height. With
   // 640x480, 800x600 and 1024x768 at one depth and 1024x768 current, the last entry fails on its
   // equal height and 800x600 is taken. Entry 0 is never tested in the loop; it is what remains
   // when nothing matches, hence the depth check after it.
   U32 i = resolutionList.size() - 1;
   for (; i > 0; i--)
   {
      const Resolution& r = resolutionList[i];
      if (r.bpp == cur.bpp && r.width <= cur.width && r.height != cur.height)
         break;
   }
   const Resolution& chosen = resolutionList[i];
   // Goes through Video, so the change is made on the current device, whichever object this was
   // called on.
   return chosen.bpp == cur.bpp && Video::setResolution(chosen.width, chosen.height, chosen.bpp);
}

bool DisplayDevice::nextResolution()
{
   if (resolutionList.empty())
      return false;
   const Resolution& cur = currentResolution;
   U32 i = 0;
   // The mirror of prevResolution: it stops one short of the end, so the last entry is the
   // untested fallback. The result is the next larger mode only as far as the list runs in
   // ascending order.
   for (; i < resolutionList.size() - 1; i++)
   {
      const Resolution& r = resolutionList[i];
      if (r.bpp == cur.bpp && r.width >= cur.width && r.height != cur.height)
         break;
   }
   const Resolution& chosen = resolutionList[i];
   return chosen.bpp == cur.bpp && Video::setResolution(chosen.width, chosen.height, chosen.bpp);
}

void DisplayDevice::applyModeFilters()
{
   bool clipHigh = Con::getBoolVariable("$pref::Video::clipHigh");
   bool only16 = Con::getBoolVariable("$pref::Video::only16");
   // Runs backwards so that an erase moves only entries already checked. Either dimension is
   // enough to drop a mode: 1152x864 stays, 1280x720 goes for its width. The entries leave the
   // device's own list, so clearing the preference does not by itself bring them back.
   for (U32 i = resolutionList.size(); clipHigh && i-- > 0;)
      if (resolutionList[i].width > 1152 || resolutionList[i].height > 864)
         resolutionList.erase(i);
   for (U32 i = resolutionList.size(); only16 && i-- > 0;)
      if (resolutionList[i].bpp == 32)
         resolutionList.erase(i);
}

const char* DisplayDevice::getResolutionList()
{
   applyModeFilters();
   if (resolutionList.empty())
      return nullptr;
   // Room for one mode with its tab and terminator: "1920 1080 32" and the tab make 13 characters,
   // 14 with the terminator. Each entry is written over the terminator of the one before.
   const U32 entrySize = 15;
   char* text = Con::getReturnBuffer(resolutionList.size() * entrySize + 1);
   U32 length = 0;
   for (const Resolution& r : resolutionList)
      length += U32(std::snprintf(text + length, entrySize, "%u %u %u\t", r.width, r.height, r.bpp));
   // Turns the last tab into the terminator; the empty list has already returned, so length is
   // above zero here.
   text[length - 1] = '\0';
   return text;
}

void DisplayDevice::resetCanvas()
{
   Con::evaluate("resetCanvas();");
}

//--- Video --------------------------------------------------------------------------------------

void Video::init()
{
   destroy();
}

void Video::destroy()
{
   // The current device is shut down while it still exists, and only then are all devices deleted.
   if (gCurrentDevice)
   {
      DeviceCall call;
      gCurrentDevice->shutdown();
   }
   for (DisplayDevice* device : gDevices)
      delete device;
   gDevices.clear();
   gCurrentDevice = nullptr;
   gShutDownForFocus = false;
}

bool Video::installDevice(DisplayDevice* device)
{
   if (!device)
      return false;
   // Ownership passes to the list here; the caller must not delete the device afterwards.
   gDevices.push_back(device);
   return true;
}

DisplayDevice* Video::getDevice(const char* name)
{
   S32 index = deviceIndex(name);
   return index < 0 ? nullptr : gDevices[U32(index)];
}

DisplayDevice* Video::getCurrentDevice()
{
   return gCurrentDevice;
}

bool Video::setDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen)
{
   S32 requested = deviceIndex(name);
   S32 openGL = deviceIndex("OpenGL");
   S32 d3d = deviceIndex("D3D");
   if (requested < 0)
   {
      Con::warnf("\"%s\" display device not found!", name);
      return false;
   }
   DisplayDevice* target = gDevices[U32(requested)];
   if (gCurrentDevice && gCurrentDevice != target)
   {
      Con::printf("Deactivating the previous display device...");
      // Textures go while the old device is still running, because shutting it down comes next.
      releaseTextures();
      // Stays set if the activation below fails, so a later successful setDevice still restores
      // the textures.
      texturesReleased = true;
      gCurrentDevice->shutdown();
   }

   // OpenGL is forbidden only in favour of an installed D3D device: without one, a new user's
   // default (allowOpenGL false) would take the OpenGL device away and leave nothing to activate.
   bool isOpenGL = requested == openGL;
   bool isD3D = requested == d3d;
   if (openGL >= 0 && d3d >= 0 && !Con::getBoolVariable("$pref::Video::allowOpenGL"))
   {
      // A request for the forbidden device is turned over to D3D. The nested call then has D3D as
      // its target and reaches the removal below, so the redirect does not repeat.
      if (isOpenGL)
         return redirect("D3D");
      removeDevice(openGL);
   }
   else if (d3d >= 0 && !Con::getBoolVariable("$pref::Video::allowD3D"))
   {
      // The same pattern the other way round: the nested call asks for OpenGL and removes D3D. If
      // OpenGL is not installed, that call warns and returns false.
      if (isD3D)
         return redirect("OpenGL");
      removeDevice(d3d);
   }
   else if (d3d >= 0 && isOpenGL && !Con::getBoolVariable("$pref::Video::preferOpenGL") &&
            !Con::getBoolVariable("$pref::Video::appliedPref"))
   {
      // Set before the redirect so that the preference for D3D overrides an OpenGL request only
      // once; with the flag set, a later request for OpenGL is honoured.
      Con::setBoolVariable("$pref::Video::appliedPref", true);
      return redirect("D3D");
   }
   else
      Con::setBoolVariable("$pref::Video::appliedPref", true);

   Con::printf("Activating the %s display device...", name);
   target = getDevice(name);
   gCurrentDevice = target;
   bool activated;
   {
      DeviceCall call;
      activated = target->activate(width, height, bpp, fullScreen);
   }
   if (!activated)
      return false;

   if (texturesReleased)
   {
      restoreTextures();
      texturesReleased = false;
   }
   // The first successful activation records the gamma found there as the base; later ones reuse
   // it, so the script's offset is never added on top of an already corrected value.
   if (initialGamma == -1.0f)
      target->getGammaCorrection(initialGamma);
   applyGamma(target);
   DisplayDevice::resetCanvas();
   return true;
}

bool Video::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   if (!gCurrentDevice)
      return false;
   DeviceCall call;
   return gCurrentDevice->setScreenMode(width, height, bpp, fullScreen, false, true);
}

bool Video::setResolution(U32 width, U32 height, U32 bpp)
{
   if (!gCurrentDevice)
      return false;
   // Zero stands for "keep the current depth"; the setRes script function relies on this.
   if (bpp == 0)
      bpp = DisplayDevice::currentResolution.bpp;
   DeviceCall call;
   return gCurrentDevice->setResolution(width, height, bpp);
}

void Video::deactivate()
{
   if (inDeviceCall)
      return;
   // The game is suspended on any focus loss, but the device is given up only in full-screen mode;
   // a windowed one keeps running.
   if (Game)
      Game->suspendGameForVideoSwitch(DisplayDevice::fullScreenMode);
   if (gCurrentDevice && DisplayDevice::fullScreenMode)
   {
      DeviceCall call;
      releaseTextures();
      gCurrentDevice->shutdown();
      Platform::minimizeWindow();
      gShutDownForFocus = true;
   }
}

void Video::reactivate()
{
   if (inDeviceCall)
      return;
   // Focus notices arrive queued, after the device call that caused them: the new window's own
   // focus notice must not rebuild the device again, so only a device that focus loss shut down
   // comes back.
   if (gCurrentDevice && DisplayDevice::fullScreenMode && gShutDownForFocus)
   {
      gShutDownForFocus = false;
      DeviceCall call;
      const Resolution& r = DisplayDevice::currentResolution;
      gCurrentDevice->activate(r.width, r.height, r.bpp, true);
      // Textures can be loaded again only once the device is active, so this must follow activate.
      restoreTextures();
      applyGamma(gCurrentDevice);
   }
   if (Game)
      Game->resumeGameAfterVideoSwitch();
}

Resolution Video::getResolution()
{
   return DisplayDevice::currentResolution;
}

const char* Video::getResolutionList()
{
   // Null both without a device and when the device has no modes left, so callers must check it.
   return gCurrentDevice ? gCurrentDevice->getResolutionList() : nullptr;
}

void Video::swapBuffers()
{
   if (gCurrentDevice)
      gCurrentDevice->swapBuffers();
}

bool Video::getGammaCorrection(F32& gamma)
{
   return gCurrentDevice && gCurrentDevice->getGammaCorrection(gamma);
}

bool Video::setGammaCorrection(F32 gamma)
{
   return gCurrentDevice && gCurrentDevice->setGammaCorrection(gamma);
}

bool Video::setVerticalSync(bool on)
{
   return gCurrentDevice && gCurrentDevice->setVerticalSync(on);
}

void Video::setVideoInfo(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f)
{
   // The game may define the function; without it there is nothing to tell.
   if (!Con::isFunction("setVideo"))
      return;
   // Replaces missing texts so that the script function gets six readable arguments.
   auto known = [](const char* text) { return text ? text : "unknown"; };
   Con::executef("setVideo", known(a), known(b), known(c), known(d), known(e), known(f));
}

void Video::startup()
{
   init();
   if (OpenGLDevice* openGL = OpenGLDevice::create())
   {
      Con::printf("   Accelerated OpenGL display device detected.");
      installDevice(openGL);
   }
   else
      Con::printf("   Accelerated OpenGL display device not detected.");
   // The GL-on-Direct3D wrapper and the Voodoo2 board's driver exist only for another system.
   Con::printf("   Accelerated D3D device not detected.");
   Con::printf("   Voodoo 2 display device not detected.");
   Con::printf("%s", "");

   DisplayDevice::init();
   // Parts missing from the preference keep these values: "1024" alone gives 1024x600 at 16 bits.
   U32 width = 800, height = 600, bpp = 16;
   char resolution[64];
   std::snprintf(resolution, sizeof(resolution), "%s", Con::getVariable("$pref::Video::resolution"));
   if (char* w = Str::tokenize(resolution, " x"))
   {
      width = U32(Str::toInt(w));
      if (char* h = Str::tokenize(nullptr, " x"))
      {
         height = U32(Str::toInt(h));
         if (char* rest = Str::tokenize(nullptr, ""))
            bpp = U32(Str::toInt(rest));
      }
   }
   bool fullScreen = Con::getBoolVariable("$pref::Video::fullScreen");
   const char* preferred = Con::getVariable("$pref::Video::displayDevice");
   if (preferred[0] && setDevice(preferred, width, height, bpp, fullScreen))
      return;
   // Tried in this order until one activates; a name that is not installed only logs a warning and
   // returns false.
   for (const char* name : { "OpenGL", "D3D", "Voodoo2" })
      if (setDevice(name, width, height, bpp, fullScreen))
         return;
}

void Video::installVideo()
{
   // Only registers the callbacks; no device is created until the platform calls startup.
   Platform::VideoHooks hooks;
   hooks.startup = startup;
   hooks.deactivate = deactivate;
   hooks.reactivate = reactivate;
   Platform::setVideoHooks(hooks);
}

void Video::removeVideo()
{
   // The hooks are cleared first, so no focus notice can reach the devices while they are being
   // destroyed.
   Platform::setVideoHooks(Platform::VideoHooks());
   destroy();
}

//--- script functions ---------------------------------------------------------------------------

namespace
{
   /// A mode change of the current device; false without one.
   bool callCurrentDevice(bool (DisplayDevice::*operation)())
   {
      DisplayDevice* device = Video::getCurrentDevice();
      if (!device)
         return false;
      DeviceCall call;
      return (device->*operation)();
   }
}

ConsoleFunctionGroupBegin(Video, "Video control functions.");

ConsoleFunction(setDisplayDevice, bool, 2, 6,
                "( string deviceName, int width, int height=NULL, int bpp=NULL, bool fullScreen=NULL )"
                "Attempt to set the screen mode using as much information as is provided.")
{
   // Arguments left out fall back to the current mode: a name and a width alone change the width
   // and keep height, depth and full-screen state.
   Resolution r = DisplayDevice::currentResolution;
   U32 width = argc > 2 ? U32(Str::toInt(argv[2])) : r.width;
   U32 height = argc > 3 ? U32(Str::toInt(argv[3])) : r.height;
   U32 bpp = argc > 4 ? U32(Str::toInt(argv[4])) : r.bpp;
   bool fullScreen = argc > 5 ? Str::toBool(argv[5]) : DisplayDevice::fullScreenMode;
   return Video::setDevice(argv[1], width, height, bpp, fullScreen);
}

ConsoleFunction(setScreenMode, bool, 5, 5, "( int width, int height, int bpp, bool fullScreen )")
{
   return Video::setScreenMode(U32(Str::toInt(argv[1])), U32(Str::toInt(argv[2])), U32(Str::toInt(argv[3])),
                               Str::toBool(argv[4]));
}

ConsoleFunction(toggleFullScreen, bool, 1, 1, "")
{
   return callCurrentDevice(&DisplayDevice::toggleFullScreen);
}

ConsoleFunction(isFullScreen, bool, 1, 1, "Is the game running full-screen?")
{
   return DisplayDevice::fullScreenMode;
}

ConsoleFunction(switchBitDepth, bool, 1, 1, "Switch between 16 or 32 bits. Only works in full screen.")
{
   if (!DisplayDevice::fullScreenMode)
   {
      Con::warnf("Can only switch bit depth in full-screen mode!");
      return false;
   }
   Resolution r = DisplayDevice::currentResolution;
   // A depth other than 16 switches to 16.
   return Video::setResolution(r.width, r.height, r.bpp == 16 ? 32 : 16);
}

ConsoleFunction(prevResolution, bool, 1, 1, "Switch to previous resolution.")
{
   return callCurrentDevice(&DisplayDevice::prevResolution);
}

ConsoleFunction(nextResolution, bool, 1, 1, "Switch to next resolution.")
{
   return callCurrentDevice(&DisplayDevice::nextResolution);
}

ConsoleFunction(getRes, const char*, 1, 1, "Get the width, height, and bitdepth of the screen.")
{
   char* text = Con::getReturnBuffer(16);
   Resolution r = DisplayDevice::currentResolution;
   std::snprintf(text, 16, "%u %u %u", r.width, r.height, r.bpp);
   return text;
}

ConsoleFunction(setRes, bool, 3, 4, "( int width, int height, int bpp=NULL )")
{
   U32 bpp = argc > 3 ? U32(Str::toInt(argv[3])) : 0;
   // Any other depth, such as 24, becomes 0, which Video::setResolution replaces with the current
   // one.
   if (bpp != 16 && bpp != 32)
      bpp = 0;
   return Video::setResolution(U32(Str::toInt(argv[1])), U32(Str::toInt(argv[2])), bpp);
}

ConsoleFunction(getDesktopResolution, const char*, 1, 1, "Get the width, height, and bitdepth of the screen.")
{
   S32 w, h, b;
   Platform::getDesktopResolution(w, h, b);
   char* text = Con::getReturnBuffer(40);
   // Three signed 32-bit numbers take at most 11 characters each; with two spaces and the
   // terminator that is 36, within the 40 bytes.
   std::snprintf(text, 40, "%d %d %d", w, h, b);
   return text;
}

ConsoleFunction(getDisplayDeviceList, const char*, 1, 1, "")
{
   // One byte for the terminator, then each name plus a tab. "OpenGL" and "D3D" give 1 + 7 + 4 =
   // 12 where 11 are used, as the first name has no tab before it.
   U32 size = 1;
   for (DisplayDevice* device : gDevices)
      size += U32(std::strlen(device->getName())) + 1;
   char* text = Con::getReturnBuffer(size);
   text[0] = '\0';
   for (U32 i = 0; i < gDevices.size(); i++)
   {
      if (i)
         std::strcat(text, "\t");
      std::strcat(text, gDevices[i]->getName());
   }
   return text;
}

ConsoleFunction(getResolutionList, const char*, 2, 2, "")
{
   DisplayDevice* device = Video::getDevice(argv[1]);
   if (!device)
   {
      Con::warnf("\"%s\" display device not found!", argv[1]);
      return "";
   }
   // Asking for the list also applies the mode filters to that device. A null list becomes empty
   // text for the script.
   const char* list = device->getResolutionList();
   return list ? list : "";
}

ConsoleFunction(getVideoDriverInfo, const char*, 1, 1, "")
{
   DisplayDevice* device = Video::getCurrentDevice();
   return device ? device->getDriverInfo() : "";
}

ConsoleFunction(isDeviceFullScreenOnly, bool, 2, 2, "( string deviceName )")
{
   DisplayDevice* device = Video::getDevice(argv[1]);
   if (!device)
   {
      Con::warnf("\"%s\" display device not found!", argv[1]);
      return false;
   }
   return device->isFullScreenOnly();
}

ConsoleFunction(videoSetGammaCorrection, void, 2, 2, "setGammaCorrection(gamma);")
{
   F32 gamma = F32(Str::toFloat(argv[1]));
   // Clamps to 0-1; the negated comparison also sends NaN to 0.
   if (gamma > 1.0f)
      gamma = 1.0f;
   else if (!(gamma > 0.0f))
      gamma = 0.0f;
   // The setting 0.5 is neutral and higher values lower the correction: 0.75 gives -0.25, so a
   // base of 1.0 becomes 0.75.
   F32 delta = 0.5f - gamma;
   if (delta == Video::gammaDelta)
      return;
   DisplayDevice* device = Video::getCurrentDevice();
   // Without a base gamma there is nothing to offset yet. The marker is put back in case the
   // failed read changed it, and the offset is kept for setDevice to apply once a device supplies
   // the base.
   if (Video::initialGamma == -1.0f && !(device && device->getGammaCorrection(Video::initialGamma)))
   {
      Video::initialGamma = -1.0f;
      Video::gammaDelta = delta;
      return;
   }
   // The base may be known from an earlier device while none is current; then the offset is only
   // stored.
   if (device)
      device->setGammaCorrection(Video::initialGamma + delta);
   Video::gammaDelta = delta;
}

ConsoleFunction(setVerticalSync, bool, 2, 2, "setVerticalSync( bool f )")
{
   return Video::setVerticalSync(Str::toBool(argv[1]));
}

ConsoleFunction(minimizeWindow, void, 1, 1, "minimizeWindow() - Minimize the game window")
{
   Platform::minimizeWindow();
}

ConsoleFunctionGroupEnd(Video);
