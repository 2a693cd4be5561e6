// Damaged compiled scripts: the compiled form of every tests/scripts script, changed in thousands of deterministic
// ways, is refused or loads and runs without harm (the sanitizer build watches every access).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/script/stringStack.h"
#include "console/core/variableDictionary.h"
#include "console/gameDirectoryTest.h"
#include "core/memStream.h"
#include "support/scriptRunGuard.h"
#include "console/script/compiledFileBytes.h"

namespace
{
   typedef std::vector<U8> Bytes;

   constexpr U32 MutantsPerScript = 240;
   /// Line starts one run may pass before its code is cut short.
   constexpr U32 RunBudget = 2000;

   std::vector<std::filesystem::path> listMutatedScripts()
   {
      std::string data = KAVREL_TEST_DATA;
      std::filesystem::path root = data.substr(0, data.rfind('/')) + "/scripts";
      std::vector<std::filesystem::path> scripts;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
         if (entry.is_regular_file() && entry.path().extension() == ".cs")
            scripts.push_back(entry.path());
      std::sort(scripts.begin(), scripts.end());
      return scripts;
   }

   /// The compiled-file form of a script after the version word; empty when it does not compile.
   Bytes compileScript(const std::string& text, StringTableEntry name)
   {
      Compiler::CompileResult result;
      Compiler::compileText(text.c_str(), name, Compiler::IdentFile, result);
      if (result.syntaxError || !result.code)
         return {};
      Bytes bytes(1 << 22);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(CodeBlock::writeCompiled(out, result));
      bytes.resize(out.getPosition());
      return bytes;
   }


   /// splitmix64: the same mutants on every run.
   class Random
   {
   public:
      explicit Random(U64 seed) : mState(seed) {}
      U32 next()
      {
         U64 z = (mState += 0x9E3779B97F4A7C15ull);
         z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
         z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
         return U32((z ^ (z >> 31)) >> 32);
      }
      U32 below(U32 limit) { return next() % limit; }

   private:
      U64 mState;
   };

   /// One damaged copy: single bits and bytes, runs of bytes, whole words set to edge values, several
   /// changes at once, a byte dropped or added. Half of the changes hit the code.
   Bytes mutate(const Bytes& original, size_t codeBegin, size_t codeEnd, Random& random)
   {
      static const U32 edgeWords[] = { 0, 1, 2, 7, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF };
      Bytes bytes = original;
      auto position = [&]() -> size_t {
         if (random.below(2) && codeEnd > codeBegin)
            return codeBegin + random.below(U32(codeEnd - codeBegin));
         return random.below(U32(bytes.size()));
      };
      const U32 changes = random.below(4) == 0 ? 2 + random.below(4) : 1;
      for (U32 change = 0; change < changes && !bytes.empty(); change++)
      {
         const size_t at = position();
         switch (random.below(7))
         {
            case 0:
               bytes[at] ^= U8(1u << random.below(8));
               break;
            case 1:
               bytes[at] = U8(random.next());
               break;
            case 2:
            {
               static const U8 edgeBytes[] = { 0, 1, 0x7F, 0x80, 0xFE, 0xFF };
               bytes[at] = edgeBytes[random.below(sizeof(edgeBytes))];
               break;
            }
            case 3:
               for (size_t i = at; i < std::min(bytes.size(), at + 2 + random.below(3)); i++)
                  bytes[i] = U8(random.next());
               break;
            case 4:
            {
               U32 word = edgeWords[random.below(sizeof(edgeWords) / sizeof(edgeWords[0]))];
               for (size_t i = 0; i < 4 && at + i < bytes.size(); i++)
                  bytes[at + i] = U8(word >> (i * 8));
               break;
            }
            case 5:
               bytes.erase(bytes.begin() + at);
               break;
            default:
               bytes.insert(bytes.begin() + at, U8(random.next()));
               break;
         }
      }
      return bytes;
   }

   typedef ScriptGameDirectoryTest CompiledMutationTest;
}

TEST_F(CompiledMutationTest, DamagedCompiledScriptsAreRefusedOrRunSafely)
{
   const std::vector<std::filesystem::path> scripts = listMutatedScripts();
   ASSERT_GT(scripts.size(), 10u);
   U32 mutants = 0, refused = 0, ran = 0;

   for (size_t s = 0; s < scripts.size(); s++)
   {
      // A fresh directory and object system per script keep what the runs make small.
      TearDown();
      SetUp();
      const std::string name = "scripts/" + scripts[s].stem().string() + ".cs";
      StringTableEntry fileName = gStringTable->insert(name.c_str());
      const Bytes original = compileScript(readFile(scripts[s].string()), fileName);
      if (original.empty())
         continue;
      size_t codeBegin, codeEnd;
      findCodeBytes(original, 0, codeBegin, codeEnd);

      for (U32 m = 0; m <= MutantsPerScript; m++)
      {
         // The first run is the intact file, which the checks must accept.
         Random random(U64(s) << 32 | m);
         const Bytes bytes = m ? mutate(original, codeBegin, codeEnd, random) : original;
         MemStream stream(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
         CodeBlock* block = new CodeBlock;
         block->incRefCount();
         const bool accepted = block->read(fileName, stream);
         if (!m)
            EXPECT_TRUE(accepted) << scripts[s] << " is refused intact";
         else
            mutants++;
         if (!accepted)
            refused++;
         else if (ScriptRunGuard::run(*block, RunBudget))
            ran++;
         block->decRefCount();
      }
      EXPECT_EQ(gEvalState.getStackDepth(), 0u) << scripts[s];
      EXPECT_EQ(getStringStack().getFrameCount(), 0u) << scripts[s];
   }
   std::printf("%u damaged files: %u refused, %u ran\n", mutants, refused, ran);
   EXPECT_GT(mutants, 4000u);
   EXPECT_GT(refused, mutants / 4);
   EXPECT_GT(ran, mutants / 10);
   EXPECT_EQ(Con::evaluate("return 1 + 1;"), std::string("2"));
}
