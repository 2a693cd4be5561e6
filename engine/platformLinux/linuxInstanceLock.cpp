// The single-instance guard: an exclusive lock on a file named after the program, held until shutdown.
#include "platform/platformWindow.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platformLinux/linuxPlatform.h"

namespace
{
   std::vector<int> gLockFds;

   std::string lockPath(const char* name)
   {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      std::string directory = runtime && runtime[0] == '/' ? runtime : "/tmp";
      // The name becomes one file name: no separators, at most 511 characters.
      std::string file = "kavrel-";
      for (const char* p = name; *p && file.size() < 7 + 511; p++)
         file += (*p == '/' || U8(*p) < 0x20) ? '_' : *p;
      return directory + "/" + file + ".lock";
   }
}

bool Platform::excludeOtherInstances(const char* name)
{
   if (!name || !name[0])
      return false;
   // A lock taken by this process through another open file conflicts too: a second call fails.
   int fd = ::open(lockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
   if (fd < 0)
      return false;
   if (flock(fd, LOCK_EX | LOCK_NB) != 0)
   {
      ::close(fd);
      return false;
   }
   gLockFds.push_back(fd);
   return true;
}

void LinuxInstanceLock::release()
{
   for (int fd : gLockFds)
      ::close(fd);
   gLockFds.clear();
}
