// Script-level tests of the built-in functions: every tests/scripts/builtins/NAME.cs prints NAME.out, run from
// source and through "exec" (compiled, then loaded from its compiled file), each in a scratch game directory.
// Set KAVREL_UPDATE_SCRIPT_OUTPUT=1 to rewrite the .out files from the source runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "gameDirectoryTest.h"

namespace
{
   std::string scriptDirectory()
   {
      std::string data = KAVREL_TEST_DATA;
      return data.substr(0, data.rfind('/')) + "/scripts/builtins";
   }

   std::vector<std::string> listScripts()
   {
      std::vector<std::string> names;
      if (DIR* dir = opendir(scriptDirectory().c_str()))
      {
         while (dirent* entry = readdir(dir))
         {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cs") == 0)
               names.push_back(name.substr(0, name.size() - 3));
         }
         closedir(dir);
      }
      std::sort(names.begin(), names.end());
      return names;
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

   class BuiltinScriptTest : public GameDirectoryTest, public ::testing::WithParamInterface<std::string>
   {
   protected:
      void SetUp() override
      {
         GameDirectoryTest::SetUp();
         CodeBlock::installScriptEngine();
      }

      /// Runs the script in a fresh game directory, as evaluated text or through "exec".
      std::string run(const std::string& text, bool throughExec)
      {
         TearDown();
         SetUp();
         const std::string fileName = "scripts/" + GetParam() + ".cs";
         CapturedOutput output;
         if (throughExec)
         {
            // Exec'd from a script, as scripts load scripts: the file's locals live in that frame.
            writeFile(fileName, text);
            Con::evaluate(("exec(\"" + fileName + "\");").c_str(), false, "scripts/runner.cs");
         }
         else
         {
            Con::evaluate(text.c_str(), false, fileName.c_str());
         }
         return joined(output);
      }
   };
}

TEST_P(BuiltinScriptTest, PrintsItsExpectedOutput)
{
   const std::string base = scriptDirectory() + "/" + GetParam();
   const std::string text = readFile(base + ".cs");
   const std::string fromSource = run(text, false);
   if (std::getenv("KAVREL_UPDATE_SCRIPT_OUTPUT"))
   {
      std::ofstream(base + ".out", std::ios::binary) << fromSource;
      return;
   }
   const std::string expected = readFile(base + ".out");
   EXPECT_EQ(fromSource, expected) << "from source";
   EXPECT_EQ(run(text, true), expected) << "through exec";
   EXPECT_TRUE(exists("scripts/" + GetParam() + ".cs.dso"));
}

INSTANTIATE_TEST_SUITE_P(Builtins, BuiltinScriptTest, ::testing::ValuesIn(listScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
