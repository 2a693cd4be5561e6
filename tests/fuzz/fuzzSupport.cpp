/*
 * Brings the engine state that fuzz targets need up once per process and holds their shared
 * helpers for input and checks. The set-up steps nest: script runs enter the scratch directory,
 * which starts the console, which starts the core, and each step has its own flag, so a target can
 * call its step for every input. Teardown sits in exit handlers that run in the reverse order of
 * their registration. Path arguments are resolved before this, while the starting working
 * directory still holds.
 */
#include "fuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/core/consoleLog.h"
#include "console/objects/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/textureManager.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"

namespace
{
   bool verbose()
   {
      // Read once, so changing the environment later has no effect.
      static const bool on = std::getenv("KAVREL_FUZZ_VERBOSE") != nullptr;
      return on;
   }

   void silentSink(Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char*, va_list) {}

   void stderrConsumer(U32, const char* text)
   {
      std::fprintf(stderr, "%s\n", text);
   }
}

namespace
{
   /// libFuzzer's flags whose value is a path, or a comma-separated list of paths.
   constexpr const char* PathFlags[] = { "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
                                         "-merge_control_file=", "-features_dir=",        "-seed_inputs=" };

   std::string absolutePath(const std::string& path)
   {
      // Empty values, rooted paths and values starting with '@' pass through untouched.
      if (path.empty() || path[0] == '/' || path[0] == '@')
         return path;
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(path, error);
      return error ? path : absolute.string();
   }

   // Started in /w, "a,/b" becomes "/w/a,/b"; a list without a comma takes a single pass, and
   // empty entries keep their commas.
   std::string absolutePathList(const std::string& list)
   {
      std::string result;
      size_t start = 0;
      for (;;)
      {
         const size_t comma = list.find(',', start);
         result += absolutePath(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
         if (comma == std::string::npos)
            return result;
         result += ',';
         start = comma + 1;
      }
   }

   std::string absoluteArgument(const std::string& argument)
   {
      if (argument.empty() || argument[0] != '-')
         return absolutePath(argument);
      // rfind at position 0 is a prefix test. Flags outside the table, such as "-runs=5", come
      // back unchanged.
      for (const char* flag : PathFlags)
         if (argument.rfind(flag, 0) == 0)
            return flag + absolutePathList(argument.substr(std::strlen(flag)));
      return argument;
   }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   // Kept for the life of the program: libFuzzer holds on to the vector it is given.
   static std::vector<std::string> texts;
   static std::vector<char*> pointers;
   texts.clear();
   pointers.clear();
   for (int i = 0; i < *argc; i++)
      texts.push_back(i == 0 ? std::string((*argv)[0]) : absoluteArgument((*argv)[i]));
   // Pointers are taken only once texts is full, because a growing vector moves its strings and
   // would leave earlier pointers dangling.
   for (std::string& text : texts)
      pointers.push_back(text.data());
   // argv ends with a null pointer that argc does not count.
   pointers.push_back(nullptr);
   *argv = pointers.data();
   return 0;
}

void FuzzSupport::initCore()
{
   static bool done = false;
   if (done)
      return;
   done = true;
   StringTable::create();
   if (!verbose())
   {
      Platform::ConsoleHooks hooks;
      hooks.output = silentSink;
      Platform::setConsoleHooks(hooks);
   }
}

void FuzzSupport::initConsole()
{
   static bool done = false;
   if (done)
      return;
   done = true;
   initCore();
   // The console installs its own sink, which passes lines only to its consumers and its buffer.
   Con::init();
   Con::installHooks();
   Con::gLogBufferEnabled = false;
   if (verbose())
      Con::addConsumer(stderrConsumer);
}

void FuzzSupport::enterScratchDirectory()
{
   static bool done = false;
   if (done)
      return;
   done = true;
   initConsole();
   // A writable array, since mkdtemp replaces the X characters in place.
   char directory[] = "/tmp/kavrelFuzzXXXXXX";
   if (!mkdtemp(directory) || chdir(directory) != 0)
      fail("no scratch directory");
   ResourceManager::create();
   // Constructed before the handler is registered, so it is destroyed only after the handler has
   // used it.
   static std::string scratch = directory;
   std::atexit([] {
      ResourceManager::destroy();
      std::error_code error;
      std::filesystem::remove_all(scratch, error);
   });
}

void FuzzSupport::initTextures()
{
   // Tests the managers themselves instead of a flag, so one made by enterScratchDirectory is
   // kept. A target needing both calls that first, as it creates its manager without checking.
   if (!gResourceManager)
      ResourceManager::create();
   if (!TextureManager::isCreated())
      TextureManager::create();
}

void FuzzSupport::initScriptRuns()
{
   static bool done = false;
   if (done)
      return;
   done = true;
   // Files that damaged scripts write land in a directory of their own.
   enterScratchDirectory();
   Sim::init();
   CodeBlock::installScriptEngine();
   // Functions that inputs declared hold their blocks until the script engine lets them go (before
   // the resource manager goes: exit handlers run last first).
   std::atexit([] {
      CodeBlock::removeScriptEngine();
      Sim::shutdown();
   });
}

void FuzzSupport::endScriptRun()
{
   Sim::shutdown();
   Sim::init();
}

NetAddress FuzzSupport::sourceAddress(uint8_t last)
{
   NetAddress a = {};
   a.type = Net::IPAddress;
   a.netNum[0] = 10;
   a.netNum[3] = last;
   a.port = 28000;
   return a;
}

bool FuzzSupport::nextDatagram(const uint8_t* data, size_t size, size_t& at, uint8_t& control, PacketEvent& event)
{
   if (at + 2 > size)
      return false;
   control = data[at];
   const size_t length = data[at + 1];
   at += 2;
   // at is no larger than size here, so the subtraction cannot wrap. On this failure the two
   // header bytes are already consumed and control is set.
   if (length > size - at || length > PacketEvent::MaxPacketDataSize)
      return false;
   std::memcpy(event.data, data + at, length);
   // The size counts the event's header too. For input 01 03 AA BB CC, control is 1, three bytes
   // are copied and at moves from 0 to 5.
   event.size = uint16_t(PacketEvent::HeaderSize + length);
   at += length;
   return true;
}

void FuzzSupport::fail(const char* why)
{
   std::fprintf(stderr, "fuzz check failed: %s\n", why);
   std::abort();
}

void FuzzSupport::probeLoadedBlock(CodeBlock& block)
{
   U32 line, instruction;
   block.findBreakLine(0, line, instruction);
   // The last instruction, the first and an offset far past the end cover the edges of the search;
   // the answers are not compared with anything.
   block.findBreakLine(block.codeSize - 1, line, instruction);
   block.findBreakLine(0xFFFFFFFFu, line, instruction);
   block.getFileLine(block.codeSize / 2);

   // Copied before any breakpoint is set, as the reference for the comparison at the end.
   std::vector<CodeBlock::CodeWord> before(block.code, block.code + block.codeSize);
   block.setAllBreaks();
   block.clearAllBreaks();
   for (U32 i = 0; i < block.lineBreakPairCount; i++)
   {
      U32 pairLine = block.lineBreakPairs[i * 2] >> 8;
      block.findBreakLine(block.lineBreakPairs[i * 2 + 1], line, instruction);
      block.setBreakLine(pairLine);
      block.findFirstBreakLine(pairLine);
      block.clearBreakLine(pairLine);
   }
   block.findFirstBreakLine(0);
   block.findFirstBreakLine(0xFFFFFFFFu);
   for (U32 i = 0; i < block.codeSize; i++)
   {
      if (block.code[i] != before[i])
      {
         // Widened so that the format fits whatever the width of a code word.
         std::fprintf(stderr, "code word %u was %llu, is %llu\n", i, (unsigned long long)before[i],
                      (unsigned long long)block.code[i]);
         fail("breakpoints set and cleared changed the code");
      }
   }
}
