// Script-level tests of the player: every NAME.cs of tests/scripts/player must print NAME.out.
// The scripts find the mannequin as "shapes/player.dts" and a block as "shapes/box.dts" on the
// server. Set KAVREL_UPDATE_SCRIPT_OUTPUT=1 to rewrite the .out files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "playerTestWorld.h"

namespace
{
   // Turns each script in a directory into one parameterised test case. The directory is found by
   // replacing the last path component of KAVREL_TEST_DATA, so "a/data" gives "a/scripts/player".
   // The sorted base names become both the parameters and the case names. Each case evaluates its
   // script in a fresh world and compares the captured lines, joined with newlines, with the
   // stored text.
   std::string scriptDirectory()
   {
      const std::string data = KAVREL_TEST_DATA;
      return data.substr(0, data.rfind('/')) + "/scripts/player";
   }

   std::vector<std::string> listScripts()
   {
      std::vector<std::string> names;
      // A directory that cannot be opened gives an empty list, and so no cases.
      if (DIR* dir = opendir(scriptDirectory().c_str()))
      {
         while (dirent* entry = readdir(dir))
         {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cs") == 0)
               names.push_back(name.substr(0, name.size() - 3));
         }
         closedir(dir);
      }
      std::sort(names.begin(), names.end());
      return names;
   }

   std::string readFile(const std::string& path)
   {
      // A file that cannot be opened reads as empty text, so a missing .out matches only a silent
      // script.
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
   }

   class PlayerScriptTest : public playerTestWorld::PlayerWorld, public ::testing::WithParamInterface<std::string>
   {
   protected:
      void SetUp() override
      {
         PlayerWorld::SetUp();
         registerTypeMaskVariables();
      }
   };
}

TEST_P(PlayerScriptTest, PrintsItsExpectedOutput)
{
   const std::string base = scriptDirectory() + "/" + GetParam();
   const std::string text = readFile(base + ".cs");
   // Drops what the set-up printed, so that only the script's lines are compared.
   output.clear();
   Con::evaluate(text.c_str(), false, ("scripts/" + GetParam() + ".cs").c_str());
   std::string printed;
   for (const CapturedOutput::Line& line : output.lines())
      printed += line.text + "\n";
   // Only the variable's presence counts: even "0" rewrites the file and skips the comparison.
   if (std::getenv("KAVREL_UPDATE_SCRIPT_OUTPUT"))
   {
      std::ofstream(base + ".out", std::ios::binary) << printed;
      return;
   }
   EXPECT_EQ(printed, readFile(base + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerScriptTest, ::testing::ValuesIn(listScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
