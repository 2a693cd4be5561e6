// Runs a fuzz target over saved inputs (files, or every file of a directory) without libFuzzer, so
// that the seed corpora and found crashes replay in the ordinary and sanitizer builds. One program
// holds many targets (each linking the whole engine on its own cost more than compiling it), each
// under a name of its own: "<program> <target> <input file or directory>...".
//
// "<program> --far[=<runs>] <target> <input>..." runs each input with far values written into it
// (forEachFar below; with a number, at most that many variants spread over the inputs), so that a
// target's own checks meet what a hostile sender can put in any field in every build, not first in
// a long fuzz run.
#include <algorithm>
#include <csignal>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzzSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define KAVREL_REPLAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KAVREL_REPLAY_SANITIZED 1
#endif
#endif
#ifdef KAVREL_REPLAY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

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
      std::fprintf(stderr, "usage: %s [--far[=<runs>]] <target> <input file or directory>...\ntargets:", program);
      for (const Target& target : Targets)
         std::fprintf(stderr, " %s", target.name);
      std::fprintf(stderr, "\n");
   }

   // The far variant running, kept where a failure's handler finds it: written to farFailurePath and
   // named on standard error, so that a failure replays as "<program> <target> <that file>".
   const std::vector<uint8_t>* gRunning = nullptr;
   char gRunningWhat[512] = "";
   std::string gFarFailurePath;

   void writeAll(int fd, const void* data, size_t size)
   {
      const char* at = static_cast<const char*>(data);
      while (size)
      {
         const ssize_t wrote = write(fd, at, size);
         if (wrote <= 0)
            return;
         at += wrote;
         size -= size_t(wrote);
      }
   }

   void saveRunning()
   {
      const std::vector<uint8_t>* running = gRunning;
      if (!running)
         return;
      gRunning = nullptr;
      const int fd = open(gFarFailurePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0)
      {
         writeAll(fd, running->data(), running->size());
         close(fd);
      }
      writeAll(2, gRunningWhat, std::strlen(gRunningWhat));
   }

   void onFailureSignal(int signal)
   {
      saveRunning();
      std::signal(signal, SIG_DFL);
      std::raise(signal);
   }

   void runInput(TestOneInput run, const std::vector<uint8_t>& bytes)
   {
      // An exactly sized copy, so that the sanitizers see a read past the input.
      std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size() ? bytes.size() : 1]);
      std::copy(bytes.begin(), bytes.end(), input.get());
      run(input.get(), bytes.size());
   }

   void runVariant(TestOneInput run, const std::vector<uint8_t>& bytes, const std::filesystem::path& seed, size_t bit,
                   const char* value)
   {
      std::snprintf(gRunningWhat, sizeof(gRunningWhat), "far variant failed: %s with %s at bit %zu, saved as %s\n",
                    seed.c_str(), value, bit, gFarFailurePath.c_str());
      gRunning = &bytes;
      runInput(run, bytes);
      gRunning = nullptr;
   }

   // Far values as 32 bits: floats of no number, endless, far, below the normal ones and 0, and the
   // largest counts of every width.
   constexpr uint32_t FarFloats[] = {
      0x7fc00000u, // no number
      0xffc00000u, // no number, sign set
      0x7f800000u, // endless
      0xff800000u, // endless, below
      0x5dde0b6bu, // 2e18
      0xddde0b6bu, // -2e18
      0x00000007u, // 1e-44
      0x00000000u,
   };
   constexpr uint32_t FarCounts[] = { 0xffffffffu, 0x7fffffffu };
   // The same as text, for inputs that are text: each number in turn is replaced by each.
   constexpr const char* FarTexts[] = { "nan",   "-nan",  "inf", "-inf",       "2e18",
                                        "-2e18", "1e-44", "0",   "4294967295", "-2147483648" };
   // Only so many bits of a target's inputs take far values, shared among them (each at least its
   // first 512 bits, at most 4096): the headers, counts and fields of a packet or a file's first
   // records, not every texel of a large file. A text's numbers are replaced within as many of its
   // first characters.
   constexpr size_t FarBitsPerTarget = 24576;
   constexpr size_t MinFarBits = 512;
   constexpr size_t MaxFarBits = 4096;

   uint32_t bitsAt(const std::vector<uint8_t>& bytes, size_t bit)
   {
      uint32_t value = 0;
      for (size_t i = 0; i < 32 && bit + i < bytes.size() * 8; i++)
         value |= uint32_t((bytes[(bit + i) >> 3] >> ((bit + i) & 7)) & 1) << i;
      return value;
   }

   void putBits(std::vector<uint8_t>& bytes, size_t bit, uint32_t value)
   {
      for (size_t i = 0; i < 32 && bit + i < bytes.size() * 8; i++)
      {
         const size_t at = bit + i;
         const uint8_t mask = uint8_t(1u << (at & 7));
         bytes[at >> 3] = uint8_t((value >> i) & 1 ? bytes[at >> 3] | mask : bytes[at >> 3] & ~mask);
      }
   }

   /// Bits that read as a float a writer puts in a field (not 0, of a size from 1e-9 to 1e10): where
   /// the far floats go. A far count goes at every bit, as any field's count may.
   bool plausibleFloat(uint32_t bits)
   {
      const uint32_t exponent = (bits >> 23) & 0xff;
      return exponent >= 97 && exponent <= 160;
   }

   bool isText(const std::vector<uint8_t>& bytes)
   {
      if (bytes.empty())
         return false;
      for (uint8_t c : bytes)
         if (c != '\n' && c != '\r' && c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
      return true;
   }

   /// One far variant of an input: where it goes and what is written there.
   struct FarVariant
   {
      size_t at;        ///< the bit, or in a text the number's first character
      size_t end;       ///< in a text, one past the number's last character
      uint32_t value;   ///< the bits written (not in a text)
      const char* text; ///< the text written, or null
   };

   /// Every far variant of the input, in order: each far count written at each bit of its first
   /// `bits` (in the bit stream's order: bit n is bit n % 8 of byte n / 8, a 32-bit value's low bit
   /// first, which at a byte boundary is a little-endian word), each far float where the bits read
   /// as a float a writer makes; in a text, each number replaced by each far text.
   template <class Visit> void forEachFar(const std::vector<uint8_t>& bytes, size_t bits, Visit visit)
   {
      if (isText(bytes))
      {
         for (size_t at = 0; at < std::min(bytes.size(), bits);)
         {
            const bool sign =
               (bytes[at] == '-' || bytes[at] == '+') && at + 1 < bytes.size() && std::isdigit(bytes[at + 1]);
            const bool starts = std::isdigit(bytes[at]) || sign;
            // A number that does not continue a name.
            if (!starts || (at > 0 && (std::isalnum(bytes[at - 1]) || bytes[at - 1] == '_' || bytes[at - 1] == '.')))
            {
               at++;
               continue;
            }
            size_t end = at + (sign ? 1 : 0);
            while (end < bytes.size() && (std::isdigit(bytes[end]) || bytes[end] == '.'))
               end++;
            if (end < bytes.size() && (bytes[end] == 'e' || bytes[end] == 'E'))
            {
               size_t exponent = end + 1;
               if (exponent < bytes.size() && (bytes[exponent] == '-' || bytes[exponent] == '+'))
                  exponent++;
               if (exponent < bytes.size() && std::isdigit(bytes[exponent]))
               {
                  end = exponent;
                  while (end < bytes.size() && std::isdigit(bytes[end]))
                     end++;
               }
            }
            for (const char* text : FarTexts)
               visit(FarVariant{ at, end, 0, text });
            at = end;
         }
         return;
      }
      for (size_t bit = 0; bit < std::min(bytes.size() * 8, bits); bit++)
      {
         const uint32_t old = bitsAt(bytes, bit);
         for (uint32_t value : FarCounts)
            if (value != old)
               visit(FarVariant{ bit, 0, value, nullptr });
         if (plausibleFloat(old))
            for (uint32_t value : FarFloats)
               visit(FarVariant{ bit, 0, value, nullptr });
      }
   }

   std::vector<uint8_t> makeVariant(const std::vector<uint8_t>& bytes, const FarVariant& far)
   {
      if (!far.text)
      {
         std::vector<uint8_t> variant = bytes;
         putBits(variant, far.at, far.value);
         return variant;
      }
      std::vector<uint8_t> variant(bytes.begin(), bytes.begin() + long(far.at));
      variant.insert(variant.end(), far.text, far.text + std::strlen(far.text));
      variant.insert(variant.end(), bytes.begin() + long(far.end), bytes.end());
      return variant;
   }

   /// Runs the input's far variants (the input as it is is the plain replay's): every one, or every
   /// `step`th of the target's (counted on from `index` across its inputs). Returns how many ran.
   size_t runFar(TestOneInput run, const std::vector<uint8_t>& bytes, const std::filesystem::path& seed, size_t bits,
                 size_t step, size_t& index)
   {
      size_t count = 0;
      forEachFar(bytes, bits,
                 [&](const FarVariant& far)
                 {
                    if (index++ % step != 0)
                       return;
                    char name[16];
                    if (!far.text)
                       std::snprintf(name, sizeof(name), "0x%08x", far.value);
                    const std::vector<uint8_t> variant = makeVariant(bytes, far);
                    runVariant(run, variant, seed, far.text ? far.at * 8 : far.at, far.text ? far.text : name);
                    count++;
                 });
      return count;
   }

   bool readFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes)
   {
      std::ifstream file(path, std::ios::binary);
      if (!file)
      {
         std::fprintf(stderr, "cannot read %s\n", path.c_str());
         return false;
      }
      bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      return true;
   }
}

int main(int argc, char** argv)
{
   // --far, or --far=<runs>: at most that many far variants.
   const bool far = argc >= 2 && std::strncmp(argv[1], "--far", 5) == 0 && (argv[1][5] == 0 || argv[1][5] == '=');
   size_t farRuns = 0;
   if (far)
   {
      if (argv[1][5] == '=')
         farRuns = size_t(std::strtoull(argv[1] + 6, nullptr, 10));
      argv++;
      argc--;
   }
   TestOneInput run = argc >= 2 ? findTarget(argv[1]) : nullptr;
   if (far && run)
   {
      // In the folder the program starts in: the targets change theirs.
      gFarFailurePath = (std::filesystem::current_path() / (std::string("far-failure-") + argv[1])).string();
      std::signal(SIGABRT, onFailureSignal);
#ifdef KAVREL_REPLAY_SANITIZED
      // The sanitizers keep their own handlers of a fault, and end through this.
      __sanitizer_set_death_callback(saveRunning);
#else
      std::signal(SIGSEGV, onFailureSignal);
#endif
   }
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

   std::vector<std::filesystem::path> files;
   for (const std::filesystem::path& path : arguments)
   {
      std::vector<std::filesystem::path> found;
      std::error_code error;
      if (std::filesystem::is_directory(path, error))
      {
         for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file())
               found.push_back(entry.path());
         std::sort(found.begin(), found.end());
      }
      else
         found.push_back(path);
      files.insert(files.end(), found.begin(), found.end());
   }

   unsigned count = 0;
   size_t runs = 0;
   const size_t farBits = files.empty() ? 0 : std::clamp(FarBitsPerTarget / files.size(), MinFarBits, MaxFarBits);
   std::vector<std::vector<uint8_t>> contents;
   for (const auto& file : files)
   {
      contents.emplace_back();
      if (!readFile(file, contents.back()))
         return 1;
   }
   // With a budget, every step-th far variant of the target's runs, spread over all its inputs.
   size_t step = 1;
   if (far && farRuns)
   {
      size_t variants = 0;
      for (const auto& bytes : contents)
         forEachFar(bytes, farBits, [&](const FarVariant&) { variants++; });
      step = std::max<size_t>(1, (variants + farRuns - 1) / farRuns);
   }
   size_t index = 0;
   for (size_t i = 0; i < files.size(); i++)
   {
      std::printf("%s\n", files[i].c_str());
      std::fflush(stdout);
      if (far)
         runs += runFar(run, contents[i], files[i], farBits, step, index);
      else
         runInput(run, contents[i]);
      count++;
   }

   // A corpus that went missing must not pass as a clean run.
   if (!count)
   {
      std::fprintf(stderr, "no inputs found\n");
      return 1;
   }
   if (far)
      std::printf("%u inputs replayed with far values: %zu variants\n", count, runs);
   else
      std::printf("%u inputs replayed\n", count);
   return 0;
}
