// Runs a fuzz target over saved inputs (files, or every file of a directory) without libFuzzer, so
// that the seed corpora and found crashes replay in the ordinary and sanitizer builds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzzSupport.h"

namespace
{
   bool replayFile(const std::filesystem::path& path)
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
      LLVMFuzzerTestOneInput(input.get(), bytes.size());
      return true;
   }
}

int main(int argc, char** argv)
{
   if (argc < 2)
   {
      std::fprintf(stderr, "usage: %s <input file or directory>...\n", argv[0]);
      return 2;
   }

   // As libFuzzer does: the target's start makes the paths absolute before any input runs.
   LLVMFuzzerInitialize(&argc, &argv);
   std::vector<std::filesystem::path> arguments;
   for (int i = 1; i < argc; i++)
      arguments.push_back(argv[i]);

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
         if (!replayFile(file))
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
