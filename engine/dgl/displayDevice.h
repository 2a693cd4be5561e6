// The display-device interface and the video manager that routes every screen operation to the
// active device.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

/// A display mode; text form "%d %d %d".
struct Resolution
{
   U32 width = 0;
   U32 height = 0;
   U32 bpp = 0;

   Resolution() = default;
   Resolution(U32 w, U32 h, U32 b) : width(w), height(h), bpp(b) {}
   bool operator==(const Resolution& other) const
   {
      return width == other.width && height == other.height && bpp == other.bpp;
   }
};

class DisplayDevice
{
public:
   DisplayDevice() = default;
   // Devices are owned and deleted through this class.
   virtual ~DisplayDevice() = default;

   virtual void initDevice() = 0;
   virtual bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) = 0;
   virtual void shutdown() = 0;
   virtual bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) = 0;
   virtual bool setResolution(U32 width, U32 height, U32 bpp);
   virtual bool toggleFullScreen();
   virtual void swapBuffers() = 0;
   virtual const char* getDriverInfo() = 0;
   virtual bool getGammaCorrection(F32& gamma) = 0;
   virtual bool setGammaCorrection(F32 gamma) = 0;
   virtual bool setVerticalSync(bool on) = 0;

   bool prevResolution();
   bool nextResolution();
   /// The modes as "w h bpp" joined by tabs in the console's return buffer; null when none.
   /// Applies "$pref::Video::clipHigh" and "$pref::Video::only16" to the list for good.
   const char* getResolutionList();

   const char* getName() const { return deviceName; }
   bool isFullScreenOnly() const { return fullScreenOnly; }
   const Vector<Resolution>& getModes() const { return resolutionList; }

   /// Resets the shared mode state; the platform calls it before the first device is set.
   static void init();
   static Resolution currentResolution;
   static bool fullScreenMode;

   /// "resetCanvas();" when a canvas exists to reset.
   static void resetCanvas();

protected:
   /// Removes the modes the clip and 16-bit preferences exclude (for good).
   void applyModeFilters();

   const char* deviceName = nullptr;
   Vector<Resolution> resolutionList;
   bool fullScreenOnly = false;
};

namespace Video
{
   void init();
   void destroy();
   bool installDevice(DisplayDevice* device);
   DisplayDevice* getDevice(const char* name);
   DisplayDevice* getCurrentDevice();
   bool setDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen);
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen);
   bool setResolution(U32 width, U32 height, U32 bpp);
   void deactivate();
   void reactivate();
   Resolution getResolution();
   const char* getResolutionList();
   void swapBuffers();
   bool getGammaCorrection(F32& gamma);
   bool setGammaCorrection(F32 gamma);
   bool setVerticalSync(bool on);
   /// Calls the script function "setVideo" with the six texts, "unknown" for each null one.
   void setVideoInfo(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f);

   /// Set around the calls that change a device's mode, so focus changes they cause are ignored.
   extern bool inDeviceCall;
   extern bool texturesReleased;
   extern F32 initialGamma;
   extern F32 gammaDelta;

   /// The start-up of the window: probes the devices (OpenGL is the only one on this platform)
   /// and sets the first mode from the preferences, falling back through the device names.
   void startup();
   /// Installs startup, deactivate and reactivate as the window's video hooks; removeVideo takes
   /// them out and destroys the devices.
   void installVideo();
   void removeVideo();
}
