// The program's entry: hands the arguments to the one game interface.
#include "platform/gameInterface.h"

// The sanitizers' tracking of dynamic TLS blocks misreads the GL stack's (LLVM's) blocks on this C
// library and the leak checker then crashes walking them at exit; the blocks are not scanned.
extern "C" const char* __asan_default_options()
{
   return "intercept_tls_get_addr=0";
}

// Sanitizer builds: Mesa and SDL's loading of it keep a few allocations for the life of the
// process, which the leak checker would otherwise report at every exit after the window opened. Mesa's
// X connection helpers (libxcb-*) are among them; once unloaded, their block is named after whichever
// libxcb library now lies at its address. A block of the EGL driver, unloaded when the screen mode
// changes, is likewise named after the GL dispatch library that comes to lie there.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libdbus-1\n"
          "leak:libxcb\nleak:libGLdispatch\nleak:OpenGL::load\n";
}

int main(int argc, char** argv)
{
   return Game->main(argc, const_cast<const char**>(argv));
}
