// Opening a web page: the desktop's opener started with the address as its one argument.
#include "platform/platformWindow.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <vector>

#include "platformLinux/linuxPlatform.h"

extern char** environ;

namespace
{
   std::vector<pid_t> gOpeners;

   // The address goes to another program: only web addresses, and nothing that a shell or the
   // opener could read as more than one address.
   bool isWebAddress(const char* address)
   {
      if (strncasecmp(address, "http://", 7) != 0 && strncasecmp(address, "https://", 8) != 0)
         return false;
      U32 schemeLength = address[4] == ':' ? 7 : 8;
      if (!address[schemeLength])
         return false;
      for (const U8* p = reinterpret_cast<const U8*>(address); *p; p++)
         if (*p <= 0x20 || *p == 0x7F)
            return false;
      return true;
   }
}

bool Platform::openWebBrowser(const char* address)
{
   LinuxBrowser::reapChildren(false);
   if (!address || !isWebAddress(address))
      return false;

   char program[] = "xdg-open";
   std::vector<char> url(address, address + std::strlen(address) + 1);
   char* argv[] = { program, url.data(), nullptr };
   pid_t pid;
   int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
   // A start that failed is reported as one: true here would tell the script a page opened that did not.
   if (error != 0)
      return false;
   gOpeners.push_back(pid);
   return true;
}

void LinuxBrowser::reapChildren(bool wait)
{
   for (size_t i = 0; i < gOpeners.size();)
   {
      int status;
      pid_t done = waitpid(gOpeners[i], &status, wait ? 0 : WNOHANG);
      if (done == 0 || (done < 0 && errno == EINTR))
      {
         if (done == 0)
            i++;
         continue;
      }
      gOpeners.erase(gOpeners.begin() + long(i));
   }
}
