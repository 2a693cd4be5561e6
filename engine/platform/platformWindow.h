// The main window and its message pump, mouse lock, clipboard, web browser, settings and instance guard.
#pragma once

#include "platform/types.h"

namespace Platform
{
   //--- start-up and the per-pass step ---------------------------------------------------------

   /// Starts the window system (headless without a display: no DISPLAY or WAYLAND_DISPLAY, or
   /// SDL_VIDEODRIVER offscreen or dummy; message boxes then go to standard error), creates the
   /// text console (disabled) and starts input. Called by the library start-up.
   void init();
   /// Releases the mouse, input, the window, the instance guard and the text console.
   void shutdown();
   /// One pass of the platform loop: the text console's input, the window's messages (which
   /// become events; the quit message becomes a QuitEvent), a short sleep (a longer wait for
   /// input while another program is in front), then the input devices. Called once per main-loop
   /// pass.
   void process();
   /// True when the program runs without a display.
   bool isHeadless();
   /// True when the program found no display and was not told which video driver to use
   /// (SDL_VIDEODRIVER): a window it opens is drawn offscreen, where nobody sees it.
   bool foundNoDisplay();
   /// Whether a pass without a window reads the window system's messages (on by default). The
   /// main loop turns it off: a windowless program (a dedicated server) gets nothing there but the
   /// quit message of a terminate or interrupt signal, and the queue is read after such a signal
   /// only. Reading it each pass polled SDL's device monitors and joysticks 48 times a second.
   void setWindowlessMessages(bool read);
   /// For a loop without a window (a dedicated server), which would otherwise spin: blocks until
   /// the game port, a TCP socket or the text console has input, a signal arrives, or
   /// `milliseconds` pass.
   void waitForInput(U32 milliseconds);

   /// "pref::backgroundSleepTime": the longest wait of a pass while another program is in
   /// front (default 3000 ms); the start-up binds it. That wait also ends when the window has
   /// messages, when a socket or the text console has input, and when the limit below runs out.
   extern S32 gBackgroundSleepTime;
   /// The main loop's bound on the next pass's wait while another program is in front: the time
   /// until its next tick or scheduled event is due. It holds for the next `process` only.
   void limitBackgroundWait(U32 milliseconds);

   //--- the window -----------------------------------------------------------------------------

   /// Prints "Video Init:", stores the title and size, marks the window as set up and calls the
   /// video start-up hook, which picks the display device.
   void initWindow(S32 width, S32 height, const char* title);
   /// What the video manager installs: the start-up of the window, and what the window does when
   /// the program loses and regains the focus.
   struct VideoHooks
   {
      void (*startup)() = nullptr;
      void (*deactivate)() = nullptr;
      void (*reactivate)() = nullptr;
   };
   void setVideoHooks(const VideoHooks& hooks);
   const VideoHooks& getVideoHooks();

   /// The main window for the display devices: an OpenGL-capable window of the stored title.
   /// Null on failure. The window is the platform's; destroyWindow releases it.
   void* createWindow(S32 width, S32 height, bool fullScreen);
   void destroyWindow();
   /// The SDL window, or null.
   void* getWindowHandle();
   bool isWindowCreated();
   bool isWindowActive();

   /// Ignored when null or empty; cut to 255 characters.
   void setWindowTitle(const char* title);
   const char* getWindowTitle();
   void getWindowSize(S32& width, S32& height);
   void setWindowSize(S32 width, S32 height);
   /// Width, height and bits per pixel of the desktop; false when unknown.
   bool getDesktopResolution(S32& width, S32& height, S32& bitsPerPixel);
   void minimizeWindow();

   /// Locks the mouse to the window: while locked and active the cursor is hidden and motion is
   /// posted as x and y axis moves instead of cursor moves.
   void setMouseLock(bool locked);
   bool isMouseLocked();

   /// Text input (the character events of keys and composed text) on and off.
   void enableIme();
   void disableIme();

   /// The keyboard modifier state (EventModifier bits) that key events carry.
   void setModifierKeys(U8 modifiers);
   U8 getModifierKeys();

   //--- clipboard, web browser, settings, instance guard ---------------------------------------

   /// The clipboard's text, "" when it holds none; valid until the next call.
   const char* getClipboard();
   /// False for a null text or when the clipboard cannot be set.
   bool setClipboard(const char* text);

   /// Starts the desktop's opener ("xdg-open") with the address as its one argument. Only
   /// http:// and https:// addresses without blanks or control characters are taken; returns
   /// whether the opener started.
   bool openWebBrowser(const char* address);

   /// Small named settings kept in "settings" under $XDG_CONFIG_HOME/kavrel (or
   /// ~/.config/kavrel). Names are letters, digits, '_', '.', ':' and '-'; values one line.
   bool readSetting(const char* name, char* value, U32 valueSize);
   bool writeSetting(const char* name, const char* value);
   /// The "Korean" setting, non-zero.
   bool isKoreanBuild();

   /// Takes a lock file named after `name` for the life of the process; false when another
   /// process holds it (or it cannot be made).
   bool excludeOtherInstances(const char* name);
}
