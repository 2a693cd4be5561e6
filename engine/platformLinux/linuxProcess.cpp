// Process control: quit requests, immediate exit, message boxes and the debugger break.
#include "platform/platformProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

#include "platform/event.h"
#include "platform/platformAssert.h"
#include "platformLinux/linuxPlatform.h"

namespace
{
   /// How long a program that was asked to terminate has to quit through its main loop.
   constexpr unsigned TerminateGraceSeconds = 5;
   struct sigaction gWindowSystemTerminate;
   struct sigaction gWindowSystemInterrupt;
   volatile sig_atomic_t gTerminateSignals = 0;
   /// Set when the window system's handler has queued a quit message (see takeWindowSystemSignal).
   volatile sig_atomic_t gWindowSystemSignal = 0;

   bool isPlainHandler(const struct sigaction& action)
   {
      return !(action.sa_flags & SA_SIGINFO) && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
   }

   void reinstall(int signal, void (*handler)(int))
   {
      // The window system's handler may have put itself back in place of this one.
      struct sigaction own = {};
      own.sa_handler = handler;
      sigemptyset(&own.sa_mask);
      sigaction(signal, &own, nullptr);
   }

   void endProcess(int)
   {
      _exit(128 + SIGTERM);
   }

   // Only async-signal-safe calls here.
   void onTerminate(int signal)
   {
      if (gTerminateSignals)
         _exit(128 + signal);
      gTerminateSignals = 1;
      alarm(TerminateGraceSeconds);
      if (isPlainHandler(gWindowSystemTerminate))
         gWindowSystemTerminate.sa_handler(signal);
      gWindowSystemSignal = 1;
      reinstall(SIGTERM, onTerminate);
   }

   // Only async-signal-safe calls here.
   void onInterrupt(int signal)
   {
      if (isPlainHandler(gWindowSystemInterrupt))
         gWindowSystemInterrupt.sa_handler(signal);
      gWindowSystemSignal = 1;
      reinstall(SIGINT, onInterrupt);
   }

   bool gQuitRequested = false;
   U32 gQuitExitCode = 0;
   S32 gExitStatus = 0;
   Platform::MessageBoxHandler gBoxHandler = nullptr;

   bool hasEnv(const char* name)
   {
      const char* value = std::getenv(name);
      return value && value[0];
   }

   // A box may wait for a person only where one can see it: never in CI or without a display.
   bool canShowBox()
   {
      return gBoxHandler && !std::getenv("CI") && (hasEnv("DISPLAY") || hasEnv("WAYLAND_DISPLAY"));
   }

   void writeBoxToStderr(const char* title, const char* message)
   {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n%s\n", title ? title : "", message ? message : "");
      std::fflush(stderr);
   }

   bool debuggerAttached()
   {
      FILE* status = std::fopen("/proc/self/status", "r");
      if (!status)
         return false;
      char line[256];
      long tracer = 0;
      while (std::fgets(line, sizeof(line), status))
      {
         if (std::strncmp(line, "TracerPid:", 10) == 0)
         {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
         }
      }
      std::fclose(status);
      return tracer != 0;
   }
}

void LinuxProcess::installTerminateHandler()
{
   // The interrupt keeps the window system's meaning (a quit message); it is only noted.
   struct sigaction previous = {};
   if (sigaction(SIGINT, nullptr, &previous) == 0 && isPlainHandler(previous) && previous.sa_handler != onInterrupt)
   {
      gWindowSystemInterrupt = previous;
      reinstall(SIGINT, onInterrupt);
   }

   if (sigaction(SIGTERM, nullptr, &previous) != 0)
      return;
   // With no handler, the signal's default action ends the program at once already.
   if (!isPlainHandler(previous) || previous.sa_handler == onTerminate)
      return;
   gWindowSystemTerminate = previous;
   struct sigaction alarmAction = {};
   alarmAction.sa_handler = endProcess;
   sigemptyset(&alarmAction.sa_mask);
   sigaction(SIGALRM, &alarmAction, nullptr);
   reinstall(SIGTERM, onTerminate);
}

bool LinuxProcess::takeWindowSystemSignal()
{
   if (!gWindowSystemSignal)
      return false;
   gWindowSystemSignal = 0;
   return true;
}

namespace Platform
{

void postQuitMessage(U32 exitCode)
{
   // The quit event carries no status: a failure's code would otherwise end the program with 0.
   if (exitCode)
      gExitStatus = S32(exitCode);
   if (hasEventSink())
   {
      QuitEvent event;
      postEvent(event);
      return;
   }
   gQuitRequested = true;
   gQuitExitCode = exitCode;
}

bool isQuitRequested()
{
   return gQuitRequested;
}

U32 getQuitExitCode()
{
   return gQuitExitCode;
}

void clearQuitRequest()
{
   gQuitRequested = false;
   gQuitExitCode = 0;
}

void setExitStatus(S32 status)
{
   gExitStatus = status;
}

S32 getExitStatus()
{
   return gExitStatus;
}

void forceShutdown(S32 exitCode)
{
   std::fflush(nullptr);
   _exit(exitCode);
}

void messageBoxOk(const char* title, const char* message)
{
   if (canShowBox())
      gBoxHandler(title, message, false);
   else
      writeBoxToStderr(title, message);
}

bool messageBoxRetry(const char* title, const char* message)
{
   if (canShowBox())
      return gBoxHandler(title, message, true);
   writeBoxToStderr(title, message);
   return false;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
   gBoxHandler = handler;
}

void debugBreak()
{
   if (debuggerAttached())
      std::raise(SIGTRAP);
}

}

bool Platform::getSecureRandom(void* buffer, U32 size)
{
   U8* out = static_cast<U8*>(buffer);
   while (size > 0)
   {
      ssize_t got = getrandom(out, size, 0);
      if (got < 0)
      {
         if (errno == EINTR)
            continue;
         return false;
      }
      out += got;
      size -= U32(got);
   }
   return true;
}
