// Runs a fuzz target over saved inputs (files, or every file of a directory) without libFuzzer, so
// that the seed corpora and found crashes replay in the ordinary and sanitizer builds. One program
// holds many targets (each linking the whole engine on its own cost more than compiling it), each
// under a name of its own: "<program> <target> <input file or directory>...".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzzSupport.h"

// replayTargets.inc, written by the build for each replay program: KAVREL_FUZZ_TARGET(name) per target.
#define KAVREL_FUZZ_TARGET(name) extern "C" int kavrelFuzz_##name(const uint8_t* data, size_t size);
#include "replayTargets.inc"
#undef KAVREL_FUZZ_TARGET

namespace
{
   typedef int (*TestOneInput)(const uint8_t* data, size_t size);

   struct Target
   {
      const char* name;
      TestOneInput run;
   };

   constexpr Target Targets[] = {
#define KAVREL_FUZZ_TARGET(name) { #name, kavrelFuzz_##name },
#include "replayTargets.inc"
#undef KAVREL_FUZZ_TARGET
   };

   TestOneInput findTarget(const char* name)
   {
      for (const Target& target : Targets)
         if (std::strcmp(target.name, name) == 0)
            return target.run;
      return nullptr;
   }

   void usage(const char* program)
   {
      std::fprintf(stderr, "usage: %s <target> <input file or directory>...\ntargets:", program);
      for (const Target& target : Targets)
         std::fprintf(stderr, " %s", target.name);
      std::fprintf(stderr, "\n");
   }

   bool replayFile(TestOneInput run, const std::filesystem::path& path)
   {
      std::ifstream file(path, std::ios::binary);
      if (!file)
      {
         std::fprintf(stderr, "cannot read %s\n", path.c_str());
         return false;
      }
      std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

      // An exactly sized copy, so that the sanitizers see a read past the input.
      std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size() ? bytes.size() : 1]);
      std::copy(bytes.begin(), bytes.end(), input.get());
      std::printf("%s\n", path.c_str());
      std::fflush(stdout);
      run(input.get(), bytes.size());
      return true;
   }
}

int main(int argc, char** argv)
{
   TestOneInput run = argc >= 2 ? findTarget(argv[1]) : nullptr;
   if (argc < 3 || !run)
   {
      if (argc >= 2 && !run)
         std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
      usage(argv[0]);
      return 2;
   }

   // As libFuzzer does: the target's start makes the paths absolute before any input runs. It sees
   // the inputs only, as a libFuzzer program of the one target would.
   std::vector<char*> inputArgs;
   inputArgs.push_back(argv[0]);
   inputArgs.insert(inputArgs.end(), argv + 2, argv + argc);
   inputArgs.push_back(nullptr);
   int inputCount = int(inputArgs.size()) - 1;
   char** inputs = inputArgs.data();
   LLVMFuzzerInitialize(&inputCount, &inputs);
   std::vector<std::filesystem::path> arguments;
   for (int i = 1; i < inputCount; i++)
      arguments.push_back(inputs[i]);

   unsigned count = 0;
   for (const std::filesystem::path& path : arguments)
   {
      std::vector<std::filesystem::path> files;
      std::error_code error;
      if (std::filesystem::is_directory(path, error))
      {
         for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file())
               files.push_back(entry.path());
         std::sort(files.begin(), files.end());
      }
      else
         files.push_back(path);

      for (const auto& file : files)
      {
         if (!replayFile(run, file))
            return 1;
         count++;
      }
   }

   // A corpus that went missing must not pass as a clean run.
   if (!count)
   {
      std::fprintf(stderr, "no inputs found\n");
      return 1;
   }
   std::printf("%u inputs replayed\n", count);
   return 0;
}
