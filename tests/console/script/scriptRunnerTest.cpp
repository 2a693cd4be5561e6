// Script-level tests: every NAME.cs of tests/scripts/language, builtins and objects must print NAME.out when run
// from source and from its compiled form read back from memory; builtins and objects also through "exec"
// (compiled to its file, then loaded from it). Each run starts in a fresh scratch game directory.
// Set KAVREL_UPDATE_SCRIPT_OUTPUT=1 to rewrite the .out files from the source runs.
// Nothing advances sim time while a script runs, so scripts that schedule calls drive it themselves with
// testAdvanceSimTime(ms), and read it with testSimTime().
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "platform/platformString.h"
#include "console/gameDirectoryTest.h"

ConsoleFunction(testAdvanceSimTime, void, 2, 2, "testAdvanceSimTime(ms) Runs the sim events due within ms.")
{
   Sim::advanceTime(SimTime(Str::toInt(argv[1])));
}

ConsoleFunction(testSimTime, S32, 1, 1, "testSimTime() The current sim time in ms.")
{
   return S32(Sim::getCurrentTime());
}

namespace
{
   struct Script
   {
      const char* folder;     ///< under tests/scripts
      const char* runAs;      ///< the folder its file name claims when run
      bool throughExec;       ///< also exec'd from a script
      std::string name;
   };

   // Printed by gtest when a case fails.
   [[maybe_unused]] void PrintTo(const Script& script, std::ostream* out)
   {
      *out << script.folder << "/" << script.name;
   }

   std::string scriptDirectory(const char* folder)
   {
      // tests/data need not exist: its parent is the tests directory.
      std::string data = KAVREL_TEST_DATA;
      return data.substr(0, data.rfind('/')) + "/scripts/" + folder;
   }

   std::vector<Script> listScripts(const char* folder, const char* runAs, bool throughExec)
   {
      std::vector<Script> scripts;
      if (DIR* dir = opendir(scriptDirectory(folder).c_str()))
      {
         while (dirent* entry = readdir(dir))
         {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cs") == 0)
               scripts.push_back({ folder, runAs, throughExec, name.substr(0, name.size() - 3) });
         }
         closedir(dir);
      }
      std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) { return a.name < b.name; });
      return scripts;
   }

   /// The printed lines, without the progress lines of "exec".
   std::string joined(const CapturedOutput& output)
   {
      std::string text;
      for (const CapturedOutput::Line& line : output.lines())
      {
         if (line.text.rfind("Compiling ", 0) == 0 || line.text.rfind("Loading compiled script ", 0) == 0)
            continue;
         text += line.text + "\n";
      }
      return text;
   }

   class ScriptRunnerTest : public ScriptGameDirectoryTest, public ::testing::WithParamInterface<Script>
   {
   protected:
      std::string fileName() const { return std::string(GetParam().runAs) + "/" + GetParam().name + ".cs"; }

      /// Starts again in a fresh game directory, so no run sees what an earlier one left.
      void restart()
      {
         TearDown();
         SetUp();
      }

      /// The text run as a file compiled for immediate execution.
      std::string runSource(const std::string& text)
      {
         restart();
         CapturedOutput output;
         Con::evaluate(text.c_str(), false, fileName().c_str());
         return joined(output);
      }

      /// The text compiled to the compiled-file form in memory, read back and run.
      std::string runCompiled(const std::string& text)
      {
         restart();
         CapturedOutput output;
         StringTableEntry name = gStringTable->insert(fileName().c_str());
         Compiler::CompileResult result;
         Compiler::compileText(text.c_str(), name, Compiler::IdentFile, result);
         if (result.syntaxError)
            return joined(output);
         if (result.empty && !result.code)
         {
            result.freeAll();
            Compiler::compileStatements(nullptr, result);
         }

         std::vector<U8> bytes(1 << 22);
         MemStream out(U32(bytes.size()), bytes.data());
         EXPECT_TRUE(CodeBlock::writeCompiled(out, result));
         MemStream in(out.getPosition(), bytes.data(), true, false);
         CodeBlock* block = new CodeBlock;
         block->incRefCount();
         if (block->read(name, in))
            block->exec(0, name, nullptr, 0, nullptr, false, nullptr, -1);
         block->decRefCount();
         return joined(output);
      }

      /// The text written to its file and exec'd from a script, as scripts load scripts: the file's locals live
      /// in that frame.
      std::string runThroughExec(const std::string& text)
      {
         restart();
         CapturedOutput output;
         writeFile(fileName(), text);
         Con::evaluate(("exec(\"" + fileName() + "\");").c_str(), false, "scripts/runner.cs");
         return joined(output);
      }
   };
}

TEST_P(ScriptRunnerTest, PrintsItsExpectedOutput)
{
   const std::string base = scriptDirectory(GetParam().folder) + "/" + GetParam().name;
   const std::string text = readFile(base + ".cs");

   const std::string fromSource = runSource(text);
   if (std::getenv("KAVREL_UPDATE_SCRIPT_OUTPUT"))
   {
      std::ofstream(base + ".out", std::ios::binary) << fromSource;
      return;
   }
   const std::string expected = readFile(base + ".out");
   EXPECT_EQ(fromSource, expected) << "from source";
   EXPECT_EQ(runCompiled(text), expected) << "from the compiled file";
   if (GetParam().throughExec)
   {
      EXPECT_EQ(runThroughExec(text), expected) << "through exec";
      EXPECT_TRUE(exists(fileName() + ".dso"));
   }
}

INSTANTIATE_TEST_SUITE_P(Language, ScriptRunnerTest, ::testing::ValuesIn(listScripts("language", "language", false)),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Builtins, ScriptRunnerTest, ::testing::ValuesIn(listScripts("builtins", "scripts", true)),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Objects, ScriptRunnerTest, ::testing::ValuesIn(listScripts("objects", "scripts", true)),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });
