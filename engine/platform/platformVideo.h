// The GL services the display devices use: the GL library, contexts, display modes, gamma.
#pragma once

#include "platform/types.h"

namespace Platform
{
   //--- libraries --------------------------------------------------------------------------------

   /// Loads the system GL library through the window layer (which must be started); false when
   /// there is none.
   bool glLoadLibrary();
   void glUnloadLibrary();
   /// An entry point of the loaded GL library (core or extension), null when missing.
   void* glGetProcAddress(const char* name);

   /// Any other shared library (GLU) by file name; null when it does not load.
   void* openLibrary(const char* name);
   void* getLibrarySymbol(void* library, const char* name);
   void closeLibrary(void* library);

   //--- the rendering context on the main window -------------------------------------------------

   /// The colour, depth and stencil bits of the windows created from now on (the format is the
   /// window's: X chooses it when the window is made).
   void glRequestFormat(S32 colorBits, S32 depthBits, S32 stencilBits);
   /// A fixed-function (compatibility) context on the main window; null on failure.
   void* glCreateContext();
   /// Null makes no context current.
   bool glMakeCurrent(void* context);
   void glDeleteContext(void* context);
   void glSwapBuffers();
   /// Whether the driver lets the swap interval be set; glSetSwapInterval's result.
   bool glHasSwapControl();
   bool glSetSwapInterval(S32 interval);
   /// The bits the current context really got.
   void glGetFormat(S32& colorBits, S32& depthBits, S32& stencilBits);

   //--- the display ------------------------------------------------------------------------------

   /// The modes the display reports, in its order, then the standard sizes that fit its desktop,
   /// which a window takes but full screen may not (`windowOnly` set for those); false past the
   /// last one.
   bool getDisplayMode(U32 index, S32& width, S32& height, S32& bitsPerPixel, bool* windowOnly = nullptr);
   /// Switches the display for the main window to width × height in full screen; false when
   /// the mode is rejected.
   bool setFullScreenMode(S32 width, S32 height, S32 bitsPerPixel);
   /// Back to the desktop's settings, the window in a window.
   void restoreDesktopMode();
   /// Places the window (its client area) at x, y with the given size, and shows it.
   bool setWindowGeometry(S32 x, S32 y, S32 width, S32 height);
   void showWindow();

   /// The window's gamma ramp, 3 × 256 values (red, green, blue).
   bool getGammaRamp(U16* ramp);
   bool setGammaRamp(const U16* ramp);
}
