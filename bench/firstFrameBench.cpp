// Time from process start to the first presented frame: a fresh process opens the window through the
// platform's window start-up, activates the OpenGL device, clears one frame and swaps it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "platform/platformWindow.h"

namespace
{
   constexpr const char* ChildFlag = "--first-frame";

   F64 monotonicSeconds()
   {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      return F64(now.tv_sec) + F64(now.tv_nsec) * 1e-9;
   }

   /// The measured process: writes the moment the first frame was presented to `fd`.
   int presentFirstFrame(int fd)
   {
      StringTable::create();
      Con::init();
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "800 600 32");
      Video::installVideo();
      Platform::initWindow(800, 600, "first frame");
      if (!Video::getCurrentDevice())
         return 1;
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      Video::swapBuffers();
      glFinish();
      F64 presented = monotonicSeconds();
      if (write(fd, &presented, sizeof(presented)) != ssize_t(sizeof(presented)))
         return 1;
      close(fd);
      // The rest of the shutdown is not part of the measurement.
      std::_Exit(0);
   }

   void firstFrame(benchmark::State& state)
   {
      for (auto _ : state)
      {
         int fds[2];
         if (pipe(fds) != 0)
         {
            state.SkipWithError("pipe failed");
            return;
         }
         F64 start = monotonicSeconds();
         pid_t child = fork();
         if (child == 0)
         {
            close(fds[0]);
            char fd[16];
            std::snprintf(fd, sizeof(fd), "%d", fds[1]);
            execl("/proc/self/exe", "bench_firstFrameBench", ChildFlag, fd, static_cast<char*>(nullptr));
            std::_Exit(127);
         }
         close(fds[1]);
         F64 presented = 0.0;
         bool got = read(fds[0], &presented, sizeof(presented)) == ssize_t(sizeof(presented));
         close(fds[0]);
         int status = 0;
         waitpid(child, &status, 0);
         if (!got)
         {
            state.SkipWithError("the child presented no frame (is SDL_VIDEODRIVER=offscreen set?)");
            return;
         }
         state.SetIterationTime(presented - start);
      }
   }
   BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}

int main(int argc, char** argv)
{
   if (argc == 3 && std::strcmp(argv[1], ChildFlag) == 0)
   {
      // Only the numbers are wanted on the terminal.
      std::fclose(stdout);
      return presentFirstFrame(std::atoi(argv[2]));
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
