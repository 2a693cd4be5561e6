// What the Linux window, input and process files share among themselves (not for use above the platform).
#pragma once

#include <poll.h>

#include <vector>

#include <SDL.h>

#include "platform/types.h"

namespace LinuxWindow
{
   /// Whether SDL's video (and with it its event queue) runs.
   bool isVideoReady();
   /// The window was created for full screen.
   bool isFullScreen();
   /// The descriptor of the window system's connection that its messages arrive on (X11's), or -1
   /// where there is none to wait on.
   int getConnectionFd(SDL_Window* window);
}

namespace LinuxGL
{
   /// Lets go of the GL library's reference kept since its first load (at shutdown).
   void releaseLibrary();
}

namespace LinuxInput
{
   /// Turns one SDL keyboard, text, mouse, joystick or game-controller event into InputEvents.
   void handleEvent(const SDL_Event& event);
   /// The window lost the focus: a break for every mouse button still held (unless the raw
   /// mouse is active).
   void releaseHeldButtons();
   /// Forgets which keys and buttons are down and reads the caps-lock state again.
   void resetKeyboardState();
}

namespace LinuxNet
{
   /// The sockets a waiting main loop watches: the game port, every watched TCP socket (for
   /// writing too while connecting or while output waits) and the plain sockets of their owners.
   void appendWaitFds(std::vector<pollfd>& fds);
}

namespace LinuxBrowser
{
   /// Reaps finished opener processes; with wait, waits for every one of them.
   void reapChildren(bool wait);
}

namespace LinuxInstanceLock
{
   void release();
}

namespace LinuxProcess
{
   /// Called once the window system has put its own terminate handler in place (it turns the
   /// signal into a quit message for the main loop): a program too busy to read its messages,
   /// such as one running a script's endless loop, then still ends a few seconds after the
   /// signal, and at once on a second one.
   void installTerminateHandler();
   /// True once after a terminate or interrupt signal reached the window system's handler: its
   /// quit message waits in the window system's queue.
   bool takeWindowSystemSignal();
}
