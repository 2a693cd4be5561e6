// GL through SDL2 on the main window: the GL library, contexts, swaps, display modes and gamma.
#include "platform/platformVideo.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/platformWindow.h"
#include "platformLinux/linuxPlatform.h"

namespace
{
   SDL_Window* window()
   {
      return static_cast<SDL_Window*>(Platform::getWindowHandle());
   }

   bool gLibraryLoaded = false;
   // Loading the GL library brings up the whole driver (EGL and, on Mesa's software rasteriser, its
   // compiler): the device's check that it loads, then its activation, paid that twice at start-up.
   // There is one GL library here, so the first load keeps a reference of its own until shutdown and
   // every later load finds it ready.
   bool gLibraryKept = false;

   // Standard sizes, offered up to the desktop's: a display that lists no modes (the offscreen
   // driver) takes any of them, and one that lists only a few (an X server with one mode) takes them
   // as windows, which the mode list must offer whatever size the window has now.
   struct VirtualMode
   {
      S32 width, height;
   };
   constexpr VirtualMode VirtualModes[] = { { 640, 480 },   { 800, 600 },   { 1024, 768 },
                                            { 1280, 1024 }, { 1600, 1200 }, { 1920, 1080 } };

   /// The standard sizes that fit the desktop: each at 16 and 32 bits when `bothDepths`, else at
   /// the desktop's depth.
   bool virtualMode(U32 index, bool bothDepths, S32& width, S32& height, S32& bitsPerPixel)
   {
      S32 desktopWidth, desktopHeight, desktopBits;
      if (!Platform::getDesktopResolution(desktopWidth, desktopHeight, desktopBits))
         return false;
      const U32 depths = bothDepths ? 2 : 1;
      U32 fitting = 0;
      for (const VirtualMode& mode : VirtualModes)
      {
         if (mode.width > desktopWidth || mode.height > desktopHeight)
            continue;
         if (index / depths == fitting++)
         {
            width = mode.width;
            height = mode.height;
            bitsPerPixel = bothDepths ? (index % 2 ? 32 : 16) : desktopBits;
            return true;
         }
      }
      return false;
   }

   // The GL stack keeps per-thread state in dynamic TLS. Unloaded at a device change and loaded
   // again, it leaves thread TLS entries pointing at unmapped blocks (the sanitizers' leak checker
   // crashes walking them) and its kept allocations unreachable; so every library loaded once a
   // context exists stays mapped for the life of the process, as it would be with one context.
   void pinLoadedLibraries()
   {
      dl_iterate_phdr(
         [](dl_phdr_info* info, size_t, void*)
         {
            if (info->dlpi_name && info->dlpi_name[0])
               dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
         },
         nullptr);
   }

   bool displayHasModes()
   {
      SDL_DisplayMode mode;
      for (S32 i = 0, n = SDL_GetNumDisplayModes(0); i < n; i++)
         if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            return true;
      return false;
   }
}

bool Platform::glLoadLibrary()
{
   if (gLibraryLoaded)
      return true;
   if (SDL_GL_LoadLibrary(nullptr) != 0)
      return false;
   if (!gLibraryKept && SDL_GL_LoadLibrary(nullptr) == 0)
      gLibraryKept = true;
   gLibraryLoaded = true;
   return true;
}

void LinuxGL::releaseLibrary()
{
   if (!gLibraryKept)
      return;
   SDL_GL_UnloadLibrary();
   gLibraryKept = false;
}

void Platform::glUnloadLibrary()
{
   if (!gLibraryLoaded)
      return;
   // SDL keeps the library while a GL window exists; the next window finds it loaded again.
   SDL_GL_UnloadLibrary();
   gLibraryLoaded = false;
}

void* Platform::glGetProcAddress(const char* name)
{
   return gLibraryLoaded ? SDL_GL_GetProcAddress(name) : nullptr;
}

void* Platform::openLibrary(const char* name)
{
   return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* Platform::getLibrarySymbol(void* library, const char* name)
{
   return library ? dlsym(library, name) : nullptr;
}

void Platform::closeLibrary(void* library)
{
   if (library)
      dlclose(library);
}

//--- contexts ---------------------------------------------------------------------------------------

void Platform::glRequestFormat(S32 colorBits, S32 depthBits, S32 stencilBits)
{
   S32 channel = colorBits <= 16 ? 5 : 8;
   SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
   SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colorBits <= 16 ? 6 : 8);
   SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
   SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
   SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
   SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
   // The renderers draw with the fixed-function pipeline.
   SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void* Platform::glCreateContext()
{
   if (!window())
      return nullptr;
   SDL_GLContext context = SDL_GL_CreateContext(window());
   if (context)
      pinLoadedLibraries();
   return context;
}

bool Platform::glMakeCurrent(void* context)
{
   if (!context)
      return SDL_GL_MakeCurrent(window(), nullptr) == 0 || !window();
   return window() && SDL_GL_MakeCurrent(window(), static_cast<SDL_GLContext>(context)) == 0;
}

void Platform::glDeleteContext(void* context)
{
   if (context)
      SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void Platform::glSwapBuffers()
{
   if (window())
      SDL_GL_SwapWindow(window());
}

bool Platform::glHasSwapControl()
{
   return SDL_GL_GetCurrentContext() && SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
}

bool Platform::glSetSwapInterval(S32 interval)
{
   return SDL_GL_SetSwapInterval(interval) == 0;
}

void Platform::glGetFormat(S32& colorBits, S32& depthBits, S32& stencilBits)
{
   int r = 0, g = 0, b = 0, a = 0, d = 0, s = 0;
   SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
   SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
   SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
   SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
   SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d);
   SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &s);
   colorBits = r + g + b + a;
   depthBits = d;
   stencilBits = s;
}

//--- the display ----------------------------------------------------------------------------------

bool Platform::getDisplayMode(U32 index, S32& width, S32& height, S32& bitsPerPixel, bool* windowOnly)
{
   if (windowOnly)
      *windowOnly = false;
   if (!LinuxWindow::isVideoReady())
      return false;
   if (!displayHasModes())
      return virtualMode(index, true, width, height, bitsPerPixel);
   // The display's own modes, then the standard sizes (repeats are the caller's to drop).
   const S32 listed = SDL_GetNumDisplayModes(0);
   if (S32(index) >= listed)
   {
      if (windowOnly)
         *windowOnly = true;
      return virtualMode(index - U32(listed), false, width, height, bitsPerPixel);
   }
   SDL_DisplayMode mode;
   if (SDL_GetDisplayMode(0, S32(index), &mode) != 0)
      return false;
   width = mode.w;
   height = mode.h;
   // A 24-bit X visual keeps its pixels in 32-bit words.
   bitsPerPixel = S32(SDL_BYTESPERPIXEL(mode.format)) * 8;
   return true;
}

bool Platform::setFullScreenMode(S32 width, S32 height, S32 bitsPerPixel)
{
   (void)bitsPerPixel;
   SDL_Window* w = window();
   if (!w)
      return false;
   SDL_DisplayMode wanted = { 0, width, height, 0, nullptr };
   SDL_DisplayMode closest;
   SDL_DisplayMode* use = SDL_GetClosestDisplayMode(0, &wanted, &closest) ? &closest : &wanted;
   if (SDL_SetWindowDisplayMode(w, use) != 0)
      return false;
   SDL_SetWindowSize(w, width, height);
   return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
}

void Platform::restoreDesktopMode()
{
   if (SDL_Window* w = window())
      SDL_SetWindowFullscreen(w, 0);
}

bool Platform::setWindowGeometry(S32 x, S32 y, S32 width, S32 height)
{
   SDL_Window* w = window();
   if (!w)
      return false;
   SDL_SetWindowSize(w, width, height);
   SDL_SetWindowPosition(w, x, y);
   return true;
}

void Platform::showWindow()
{
   if (SDL_Window* w = window())
   {
      SDL_ShowWindow(w);
      SDL_RaiseWindow(w);
   }
}

bool Platform::getGammaRamp(U16* ramp)
{
   return window() && SDL_GetWindowGammaRamp(window(), ramp, ramp + 256, ramp + 512) == 0;
}

bool Platform::setGammaRamp(const U16* ramp)
{
   return window() && SDL_SetWindowGammaRamp(window(), ramp, ramp + 256, ramp + 512) == 0;
}
