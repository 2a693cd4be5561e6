// Script-level tests of the world layer: every NAME.cs of tests/scripts/sim must print NAME.out.
// The script sees the server container holding TestSceneBox objects. Set
// KAVREL_UPDATE_SCRIPT_OUTPUT=1 to rewrite the .out files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/script/codeBlock.h"
#include "sim/sceneTestSupport.h"
#include "support/capturedOutput.h"

namespace
{
   // Cuts the last component off KAVREL_TEST_DATA and puts the script folder beside it: a value of
   // "/x/tests/data" gives "/x/tests/scripts/sim".
   std::string scriptDirectory()
   {
      const std::string data = KAVREL_TEST_DATA;
      return data.substr(0, data.rfind('/')) + "/scripts/sim";
   }

   std::vector<std::string> listScripts()
   {
      std::vector<std::string> names;
      if (DIR* dir = opendir(scriptDirectory().c_str()))
      {
         while (dirent* entry = readdir(dir))
         {
            const std::string name = entry->d_name;
            // The size test comes first so that the subtraction cannot wrap; it also leaves out a
            // file named just ".cs", whose test name would be empty.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cs") == 0)
               names.push_back(name.substr(0, name.size() - 3));
         }
         closedir(dir);
      }
      // readdir promises no order, so sorting keeps the order of the tests the same on every
      // machine.
      std::sort(names.begin(), names.end());
      return names;
   }

   std::string readFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
   }

   class SceneScriptTest : public ::testing::TestWithParam<std::string>
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         CodeBlock::installScriptEngine();
         registerTypeMaskVariables();
      }
      void TearDown() override
      {
         gServerContainer.cleanupSearchVectors();
         CodeBlock::removeScriptEngine();
         Sim::shutdown();
      }
   };
}

TEST_P(SceneScriptTest, PrintsItsExpectedOutput)
{
   const std::string base = scriptDirectory() + "/" + GetParam();
   const std::string text = readFile(base + ".cs");
   std::string printed;
   {
      CapturedOutput output;
      Con::evaluate(text.c_str(), false, ("scripts/" + GetParam() + ".cs").c_str());
      for (const CapturedOutput::Line& line : output.lines())
         printed += line.text + "\n";
   }
   // Being set is enough, whatever the value, even 0. The test then writes the file and passes
   // without comparing.
   if (std::getenv("KAVREL_UPDATE_SCRIPT_OUTPUT"))
   {
      std::ofstream(base + ".out", std::ios::binary) << printed;
      return;
   }
   // An .out file that cannot be opened reads as empty text, so a new script that prints anything
   // fails until its output is written.
   EXPECT_EQ(printed, readFile(base + ".out"));
}

// The script's base name becomes the test's name, so it may hold only letters, digits and
// underscores, and no two may be equal.
INSTANTIATE_TEST_SUITE_P(Sim, SceneScriptTest, ::testing::ValuesIn(listScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
