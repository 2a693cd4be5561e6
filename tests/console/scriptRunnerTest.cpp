// Script-level tests: every tests/scripts/language/NAME.cs runs from source and from its compiled form, and
// both must print NAME.out. Set KAVREL_UPDATE_SCRIPT_OUTPUT=1 to rewrite the .out files from the source runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "console/consoleFunctions.h"
#include "console/simBase.h"
#include "consoleTestSupport.h"
#include "core/memStream.h"

namespace
{
   // Turns each script found on disk into one parameterised test that compares printed output with
   // a stored text. The directory is listed when the suite is instantiated, and the fixture then
   // links the builtins, installs the script engine and starts the sim if needed. Both ways of
   // running a script return their captured lines as one string, and both happen between a single
   // SetUp and TearDown.
   std::string scriptDirectory()
   {
      // tests/data need not exist: its parent is the tests directory.
      std::string data = KAVREL_TEST_DATA;
      // Swaps the last path component: "/src/tests/data" becomes "/src/tests/scripts/language".
      return data.substr(0, data.rfind('/')) + "/scripts/language";
   }

   std::vector<std::string> listScripts()
   {
      std::vector<std::string> names;
      if (DIR* dir = opendir(scriptDirectory().c_str()))
      {
         while (dirent* entry = readdir(dir))
         {
            std::string name = entry->d_name;
            // Requires more than three characters, so a file named just ".cs" is not taken as a
            // script with an empty name.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cs") == 0)
               names.push_back(name.substr(0, name.size() - 3));
         }
         closedir(dir);
      }
      // readdir promises no order; sorting keeps the test order stable.
      std::sort(names.begin(), names.end());
      return names;
   }

   // A file that cannot be opened reads as an empty string, so a missing .out file means that no
   // output is expected. Binary mode keeps line endings as stored.
   std::string readText(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
   }

   std::string joined(const CapturedOutput& output)
   {
      std::string text;
      for (const CapturedOutput::Line& line : output.lines())
         text += line.text + "\n";
      return text;
   }

   class ScriptRunnerTest : public ::testing::TestWithParam<std::string>
   {
   protected:
      void SetUp() override
      {
         Con::linkBuiltins();
         CodeBlock::installScriptEngine();
         // The sim may already be running; remembering who started it keeps TearDown from shutting
         // down one that this fixture did not start.
         if (!Sim::isActive())
         {
            Sim::init();
            mStartedSim = true;
         }
      }
      void TearDown() override
      {
         if (mStartedSim)
            Sim::shutdown();
         CodeBlock::uninstallScriptEngine();
      }

      /// The text run as a file compiled for immediate execution.
      static std::string runSource(const std::string& fileName, const std::string& text)
      {
         CapturedOutput output;
         Con::evaluate(text.c_str(), false, fileName.c_str());
         return joined(output);
      }

      /// The text compiled to the compiled-file form in memory, read back and run.
      static std::string runCompiled(const std::string& fileName, const std::string& text)
      {
         CapturedOutput output;
         StringTableEntry name = gStringTable->insert(fileName.c_str());
         Compiler::CompileResult result;
         Compiler::compileText(text.c_str(), name, Compiler::IdentFile, result);
         // The messages printed while compiling are the result here, so a script with a syntax
         // error can have an expected output too.
         if (result.syntaxError)
            return joined(output);
         // A script without statements may leave no code to write, so an empty statement list is
         // compiled in its place after the old result is released.
         if (result.empty && !result.code)
         {
            result.freeAll();
            Compiler::compileStatements(nullptr, result);
         }

         std::vector<U8> bytes(1 << 22);
         MemStream out(U32(bytes.size()), bytes.data());
         EXPECT_TRUE(CodeBlock::writeCompiled(out, result));
         // Limited to the bytes actually written, not the whole 4 MiB buffer.
         MemStream in(out.getPosition(), bytes.data(), true, false);
         CodeBlock* block = new CodeBlock;
         // Holds the block through read and exec; decRefCount gives the reference back even when
         // read fails.
         block->incRefCount();
         if (block->read(name, in))
            block->exec(0, name, nullptr, 0, nullptr, false, nullptr, -1);
         block->decRefCount();
         return joined(output);
      }

      bool mStartedSim = false;
   };
}

TEST_P(ScriptRunnerTest, PrintsItsExpectedOutput)
{
   const std::string base = scriptDirectory() + "/" + GetParam();
   const std::string text = readText(base + ".cs");
   // Both runs claim this same name, so messages that mention the file agree.
   const std::string fileName = "language/" + GetParam() + ".cs";

   const std::string fromSource = runSource(fileName, text);
   // Only the variable's presence matters, whatever its value, and nothing is compared in this
   // mode.
   if (std::getenv("KAVREL_UPDATE_SCRIPT_OUTPUT"))
   {
      std::ofstream(base + ".out", std::ios::binary) << fromSource;
      return;
   }
   const std::string expected = readText(base + ".out");
   EXPECT_EQ(fromSource, expected) << "from source";
   EXPECT_EQ(runCompiled(fileName, text), expected) << "from the compiled file";
}

// The script's name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Language, ScriptRunnerTest, ::testing::ValuesIn(listScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
