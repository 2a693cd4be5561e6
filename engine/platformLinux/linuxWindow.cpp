// The main window through SDL2: start-up, the message pump, activation, mouse lock, clipboard, boxes.
#include "platform/platformWindow.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <strings.h>

#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platformInput.h"
#include "platform/platformProcess.h"
#include "platform/platformTimer.h"
#include "platform/winConsole.h"
#include "platformLinux/linuxPlatform.h"

S32 Platform::gBackgroundSleepTime = 3000;

namespace
{
   struct WindowState
   {
      bool videoReady = false;
      bool headless = true;
      bool noDisplayFound = false;
      SDL_Window* window = nullptr;
      bool fullScreen = false;
      bool windowCreated = false;
      bool windowActive = true;
      bool mouseLocked = false;
      bool justDeactivated = false;
      bool keyboardResetPending = false;
      char title[256] = "Quorvane Window";
      S32 width = 0;
      S32 height = 0;
      /// The main loop's bound on the next background wait: when its next tick or event is due.
      U32 backgroundWaitLimit = U32_MAX;
      bool windowlessMessages = true;
      Platform::VideoHooks video;
      std::string clipboard;
   };

   WindowState& ws()
   {
      static WindowState state;
      return state;
   }

   bool windowHasEnv(const char* name)
   {
      const char* value = std::getenv(name);
      return value && value[0];
   }

   void copyCut(char* dst, U32 size, const char* src)
   {
      std::strncpy(dst, src, size - 1);
      dst[size - 1] = 0;
   }

   void writeWindowBoxToStderr(const char* title, const char* message)
   {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n%s\n", title, message);
      std::fflush(stderr);
   }

   bool showMessageBox(const char* title, const char* message, bool retry)
   {
      char boxTitle[512];
      char boxText[1024];
      copyCut(boxTitle, sizeof(boxTitle), title ? title : "");
      copyCut(boxText, sizeof(boxText), message ? message : "");
      if (ws().videoReady)
         SDL_ShowCursor(SDL_ENABLE);

      if (!retry)
      {
         if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, boxTitle, boxText, ws().window) != 0)
            writeWindowBoxToStderr(boxTitle, boxText);
         return false;
      }
      const SDL_MessageBoxButtonData buttons[] = {
         { SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Retry" },
         { SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel" },
      };
      const SDL_MessageBoxData box = {
         SDL_MESSAGEBOX_INFORMATION, ws().window, boxTitle, boxText, 2, buttons, nullptr,
      };
      int chosen = 0;
      if (SDL_ShowMessageBox(&box, &chosen) != 0)
      {
         writeWindowBoxToStderr(boxTitle, boxText);
         return false;
      }
      return chosen == 1;
   }

   // What the cursor does follows the focus and the lock: free and shown without the focus,
   // hidden over an active window (the game draws its own), and held in relative mode while locked.
   void applyCursorClip()
   {
      WindowState& s = ws();
      if (!s.videoReady)
         return;
      if (!s.windowActive || !s.window)
      {
         SDL_SetRelativeMouseMode(SDL_FALSE);
         SDL_ShowCursor(SDL_ENABLE);
         return;
      }
      SDL_ShowCursor(SDL_DISABLE);
      if (s.mouseLocked)
         SDL_SetRelativeMouseMode(SDL_TRUE);
      else if (!Input::isDeviceActive(Input::MouseDevice))
         SDL_SetRelativeMouseMode(SDL_FALSE);
   }

   void setActive(bool active)
   {
      WindowState& s = ws();
      s.windowActive = active;
      void (*focusChanged)(bool) = Platform::getConsoleHooks().focusChanged;
      if (Game && Game->isRunning() && focusChanged)
         focusChanged(active);
      applyCursorClip();
      if (active && s.video.reactivate)
         s.video.reactivate();
      else if (!active && s.video.deactivate)
         s.video.deactivate();
      if (active)
      {
         s.justDeactivated = false;
         if (s.keyboardResetPending)
         {
            s.keyboardResetPending = false;
            LinuxInput::resetKeyboardState();
         }
         if (Game)
            Game->repaintWindow();
         Input::activate();
      }
      else
      {
         s.justDeactivated = true;
         s.keyboardResetPending = true;
         LinuxInput::releaseHeldButtons();
         Input::deactivate();
      }
   }

   void handleWindowEvent(const SDL_WindowEvent& event)
   {
      switch (event.event)
      {
         case SDL_WINDOWEVENT_FOCUS_GAINED:
            setActive(true);
            break;
         case SDL_WINDOWEVENT_FOCUS_LOST:
            setActive(false);
            break;
         case SDL_WINDOWEVENT_EXPOSED:
         case SDL_WINDOWEVENT_MOVED:
            if (Game)
               Game->repaintWindow();
            break;
         case SDL_WINDOWEVENT_SIZE_CHANGED:
            ws().width = event.data1;
            ws().height = event.data2;
            break;
         default:
            break;
      }
   }

   /// Drains SDL's queue; returns false when the quit message was met.
   bool pumpMessages()
   {
      SDL_Event event;
      while (SDL_PollEvent(&event))
      {
         if (event.type == SDL_QUIT)
         {
            QuitEvent quit;
            Platform::postEvent(quit);
            return false;
         }
         if (event.type == SDL_WINDOWEVENT)
         {
            // A window destroyed by a mode switch leaves its focus loss queued behind it: taken for
            // the new window's, it shut a full-screen device down and the focus coming back rebuilt
            // it, over and over. (Without a window there is none to confuse it with.)
            SDL_Window* current = ws().window;
            if (!current || event.window.windowID == SDL_GetWindowID(current))
               handleWindowEvent(event.window);
         }
         else
            LinuxInput::handleEvent(event);
      }
      return true;
   }

   bool startVideo()
   {
      WindowState& s = ws();
      const char* driver = std::getenv("SDL_VIDEODRIVER");
      bool display = windowHasEnv("DISPLAY") || windowHasEnv("WAYLAND_DISPLAY");
      bool offscreenDriver = driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
      s.headless = !display || offscreenDriver;

      // Without a display the window is drawn offscreen (Mesa's software rasteriser through EGL);
      // where that driver cannot start, SDL still runs its event queue and clipboard on its dummy one.
      if (!display && !(driver && driver[0]))
      {
         s.noDisplayFound = true;
         SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
         if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
         SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
      }
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
         return true;

      s.headless = true;
      s.noDisplayFound = true;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
      return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
   }
}

//------------------------------------------------------------------------------

bool LinuxWindow::isVideoReady()
{
   return ws().videoReady;
}

bool LinuxWindow::isFullScreen()
{
   return ws().fullScreen;
}

namespace
{
   /// Keeps freed heap memory up to this size mapped instead of handing it back to the system.
   constexpr int HeapTrimThreshold = 64 * 1024 * 1024;
   /// Blocks up to this size come from the heap rather than from mappings of their own (the C
   /// library's largest).
   constexpr int HeapMapThreshold = 32 * 1024 * 1024;

   /// The software GL driver records each frame's draws in 64 KB blocks it frees once the frame is
   /// drawn (each change of texture state between draws adds 33 KB). With the C library's default
   /// trimming those blocks go back to the system each frame and are faulted in again on the next:
   /// that made 200 textured crates cost twenty times their drawing. Fixing the trim threshold also
   /// fixes the size above which blocks are mapped apart at 128 KB, and the driver takes a new 1 MB
   /// block for draw constants every few frames of lit draws, which then came mapped, cleared and
   /// faulted in each time: those stay in the heap too. A user's own malloc settings win.
   void keepHeapMapped()
   {
      const char* tunables = std::getenv("GLIBC_TUNABLES");
      if (!(tunables && std::strstr(tunables, "trim_threshold")) && !std::getenv("MALLOC_TRIM_THRESHOLD_"))
         mallopt(M_TRIM_THRESHOLD, HeapTrimThreshold);
      if (!(tunables && std::strstr(tunables, "mmap_threshold")) && !std::getenv("MALLOC_MMAP_THRESHOLD_"))
         mallopt(M_MMAP_THRESHOLD, HeapMapThreshold);
   }

   /// At most this often the heap's free memory is looked at, and above this much it goes back.
   constexpr U32 HeapGiveBackMs = 30000;
   constexpr std::size_t HeapGiveBackBytes = 32 * 1024 * 1024;

   /// The driver's frame memory follows the heaviest frame drawn so far (the valley seen whole from
   /// the flyer, the editors' panels): freed, it stays in the heap between blocks still in use or
   /// under the trim threshold, and the resident size kept every such peak (a long game rose from
   /// 267 to 288 MB while the heap's blocks in use stayed at 112 to 121 MB). Handing the free pages
   /// back now and then costs the next frame the faults of what it takes again.
   void giveBackFreeHeap()
   {
      static U32 last = Platform::getRealMilliseconds();
      const U32 now = Platform::getRealMilliseconds();
      if (now - last < HeapGiveBackMs)
         return;
      last = now;
      if (mallinfo2().fordblks > HeapGiveBackBytes)
         malloc_trim(0);
   }
}

void Platform::init()
{
   WindowState& s = ws();
   keepHeapMapped();
   WinConsole::create();

   s.videoReady = startVideo();
   LinuxProcess::installTerminateHandler();
   if (!s.headless)
      Platform::setMessageBoxHandler(showMessageBox);

   Input::init();
   LinuxInput::resetKeyboardState();
   S32 width, height, bits;
   getDesktopResolution(width, height, bits);
}

void Platform::shutdown()
{
   WindowState& s = ws();
   setMouseLock(false);
   Input::destroy();
   destroyWindow();
   LinuxGL::releaseLibrary();
   Platform::setMessageBoxHandler(nullptr);
   if (s.videoReady)
   {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      s.videoReady = false;
   }
   SDL_Quit();
   s.windowCreated = false;
   s.windowActive = true;
   LinuxInstanceLock::release();
   LinuxBrowser::reapChildren(false);
   WinConsole::destroy();
}

bool Platform::isHeadless()
{
   return ws().headless;
}

bool Platform::foundNoDisplay()
{
   return ws().noDisplayFound;
}

void Platform::setWindowlessMessages(bool read)
{
   ws().windowlessMessages = read;
}

namespace
{
   /// The sockets and the text console, the input that wakes a waiting loop.
   void inputWaitFds(std::vector<pollfd>& fds)
   {
      fds.clear();
      LinuxNet::appendWaitFds(fds);
      if (WinConsole* console = WinConsole::get(); console && console->getWaitFd() >= 0)
         fds.push_back({ console->getWaitFd(), POLLIN, 0 });
   }

   /// While another program is in front: waits for the window's messages, the sockets, the text
   /// console or a signal, at most `milliseconds`. A window event alone (SDL's own wait) would leave
   /// a hosted server's clients unanswered for the whole background sleep.
   void waitInBackground(U32 milliseconds)
   {
      const U32 start = Platform::getRealMilliseconds();
      std::vector<pollfd> fds;
      inputWaitFds(fds);
      const int windowFd = ws().window ? LinuxWindow::getConnectionFd(ws().window) : -1;
      if (windowFd >= 0)
         fds.push_back({ windowFd, POLLIN, 0 });
      // Without a descriptor of the window system its messages are looked for every few milliseconds.
      const U32 slice = windowFd >= 0 ? milliseconds : getMin(milliseconds, U32(10));
      for (;;)
      {
         // Messages already read off the connection (by GL, say) would not wake the poll.
         SDL_PumpEvents();
         if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return;
         const U32 waited = Platform::getRealMilliseconds() - start;
         if (waited >= milliseconds)
            return;
         const U32 wait = getMin(slice, milliseconds - waited);
         for (pollfd& fd : fds)
            fd.revents = 0;
         // A signal (the terminate request among them) ends the wait early with EINTR.
         if (poll(fds.data(), nfds_t(fds.size()), S32(getMin(wait, U32(S32_MAX)))) != 0)
            return;
      }
   }
}

void Platform::waitForInput(U32 milliseconds)
{
   // Kept between calls: an idle server waits here some fifty times a second.
   static std::vector<pollfd> fds;
   inputWaitFds(fds);
   // A signal (the terminate request among them) ends the wait early with EINTR.
   poll(fds.data(), nfds_t(fds.size()), S32(getMin(milliseconds, U32(S32_MAX))));
}

void Platform::limitBackgroundWait(U32 milliseconds)
{
   ws().backgroundWaitLimit = milliseconds;
}

void Platform::process()
{
   WindowState& s = ws();
   if (WinConsole* console = WinConsole::get())
      console->process();

   // The signal is taken whether or not it is needed here, so that one that came while the window
   // was open does not make a later windowless pass read the queue.
   const bool signalled = LinuxProcess::takeWindowSystemSignal();
   if (s.videoReady && (s.windowCreated || s.windowlessMessages || signalled))
      pumpMessages();

   const U32 backgroundWaitLimit = s.backgroundWaitLimit;
   s.backgroundWaitLimit = U32_MAX;
   if (s.windowCreated)
   {
      if (!s.windowActive && s.videoReady)
      {
         // Another program is in front: wait for input, for the main loop's next work, or for the
         // background sleep.
         const U32 sleep = gBackgroundSleepTime > 0 ? U32(gBackgroundSleepTime) : 0;
         waitInBackground(getMin(sleep, backgroundWaitLimit));
      }
      else if (!Game || Game->getJournalMode() != GameInterface::JournalPlayback)
         Platform::sleep(1);
   }

   Input::process();
   LinuxBrowser::reapChildren(false);
   giveBackFreeHeap();
}

//--- the window ---------------------------------------------------------------------------------

void Platform::setVideoHooks(const VideoHooks& hooks)
{
   ws().video = hooks;
}

const Platform::VideoHooks& Platform::getVideoHooks()
{
   return ws().video;
}

void Platform::initWindow(S32 width, S32 height, const char* title)
{
   Con::printf("Video Init:");
   WindowState& s = ws();
   s.windowCreated = true;
   setWindowTitle(title);
   s.width = width;
   s.height = height;
   if (s.video.startup)
      s.video.startup();
}

void* Platform::createWindow(S32 width, S32 height, bool fullScreen)
{
   WindowState& s = ws();
   if (!s.videoReady)
      return nullptr;
   destroyWindow();

   Uint32 flags = SDL_WINDOW_OPENGL | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
   s.window = SDL_CreateWindow(s.title, 0, 0, width, height, flags);
   // A driver without GL (headless) still gets a window for its events.
   if (!s.window && s.headless)
      s.window = SDL_CreateWindow(s.title, 0, 0, width, height, flags & ~Uint32(SDL_WINDOW_OPENGL));
   if (!s.window)
      return nullptr;
   s.fullScreen = fullScreen;
   s.width = width;
   s.height = height;
   applyCursorClip();
   return s.window;
}

void Platform::destroyWindow()
{
   WindowState& s = ws();
   if (!s.window)
      return;
   SDL_DestroyWindow(s.window);
   s.window = nullptr;
   s.fullScreen = false;
}

void* Platform::getWindowHandle()
{
   return ws().window;
}

bool Platform::isWindowCreated()
{
   return ws().windowCreated;
}

bool Platform::isWindowActive()
{
   return ws().windowActive;
}

void Platform::setWindowTitle(const char* title)
{
   if (!title || !title[0])
      return;
   WindowState& s = ws();
   copyCut(s.title, sizeof(s.title), title);
   if (s.window)
      SDL_SetWindowTitle(s.window, s.title);
}

const char* Platform::getWindowTitle()
{
   return ws().title;
}

void Platform::getWindowSize(S32& width, S32& height)
{
   width = ws().width;
   height = ws().height;
}

void Platform::setWindowSize(S32 width, S32 height)
{
   ws().width = width;
   ws().height = height;
}

bool Platform::getDesktopResolution(S32& width, S32& height, S32& bitsPerPixel)
{
   width = height = bitsPerPixel = 0;
   SDL_DisplayMode mode;
   if (!ws().videoReady || SDL_GetDesktopDisplayMode(0, &mode) != 0)
      return false;
   width = mode.w;
   height = mode.h;
   // A 24-bit X visual keeps its pixels in 32-bit words.
   bitsPerPixel = S32(SDL_BYTESPERPIXEL(mode.format)) * 8;
   return true;
}

void Platform::minimizeWindow()
{
   if (ws().window)
      SDL_MinimizeWindow(ws().window);
}

void Platform::setMouseLock(bool locked)
{
   ws().mouseLocked = locked;
   applyCursorClip();
}

bool Platform::isMouseLocked()
{
   return ws().mouseLocked;
}

void Platform::enableIme()
{
   if (ws().videoReady)
      SDL_StartTextInput();
}

void Platform::disableIme()
{
   if (ws().videoReady)
      SDL_StopTextInput();
}

//--- clipboard ----------------------------------------------------------------------------------

const char* Platform::getClipboard()
{
   std::string& copy = ws().clipboard;
   copy.clear();
   if (!ws().videoReady || !SDL_HasClipboardText())
      return copy.c_str();
   if (char* text = SDL_GetClipboardText())
   {
      copy = text;
      SDL_free(text);
   }
   return copy.c_str();
}

bool Platform::setClipboard(const char* text)
{
   if (!text || !ws().videoReady)
      return false;
   return SDL_SetClipboardText(text) == 0;
}
