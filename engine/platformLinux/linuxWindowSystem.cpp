// The window system under SDL's window: the connection its messages arrive on. Apart from the rest
// of the layer (and its unity build), since the X11 headers define names such as KeyCode and None.
#include "platformLinux/linuxPlatform.h"

#include <SDL_syswm.h>

int LinuxWindow::getConnectionFd(SDL_Window* window)
{
   SDL_SysWMinfo info;
   SDL_VERSION(&info.version);
   if (!window || !SDL_GetWindowWMInfo(window, &info))
      return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
   if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
      return ConnectionNumber(info.info.x11.display);
#endif
   return -1;
}
