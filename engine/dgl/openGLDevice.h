// The display device on the system's OpenGL driver, and the card profiles it applies.
#pragma once

#include "dgl/displayDevice.h"

class OpenGLDevice : public DisplayDevice
{
public:
   /// The probe: a device when the window layer can load GL, else null.
   static OpenGLDevice* create();

   OpenGLDevice();
   void initDevice() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   bool getGammaCorrection(F32& gamma) override;
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;

   /// The card profiles: runs the profile scripts, applies the first match, picks the quality
   /// script and the device preferences.
   static void profileSystem(const char* vendor, const char* renderer);
   /// Runs a script file through "eval"; a file that does not open is skipped silently.
   static void execScriptFile(const char* fileName);
   static void clearCardProfiles();
   static void clearOSCardProfiles();
   /// The card score of the extension flags (25 to 100).
   static U32 cardScore();
   /// The quality script for a score and a processor clock.
   static const char* qualityScript(U32 score, U32 processorMHz);

   /// The ramp of a gamma, the same for red, green and blue (3 × 256 values); and the gamma of
   /// a red ramp (false when no entry tells).
   static void fillGammaRamp(F32 gamma, U16* ramp);
   static bool gammaOfRamp(const U16* ramp, F32& gamma);

   static bool allowBitDepthChange;
   static bool profiledOnce;

   /// The names of the libraries this device loads.
   static const char* const GLLibraryName;
   static const char* const GLULibraryName;

private:
   /// Drops the rendering context (releasing the textures unless already released, which
   /// `released` tells); false when the context cannot be made not current.
   bool dropContext(const char* deletingText, bool honourDeletePref, bool& released);

   /// Listed sizes the display takes as a window only: full screen picks among the others.
   Vector<Resolution> windowOnlyModes;
   bool hasSavedGammaRamp = false;
   U16 savedGammaRamp[3 * 256] = {};
};
