// Fixture for tests of script functions and classes that touch files: a scratch game directory as the working directory, with the resource manager and the object system running.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/consoleFunctions.h"
#include "console/simBase.h"
#include "consoleTestSupport.h"
#include "core/resManager.h"

class GameDirectoryTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      Con::linkBuiltins();
      char pattern[] = "/tmp/kavrelGameXXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      mRoot = pattern;
      char cwd[4096];
      ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
      mPreviousDir = cwd;
      ASSERT_EQ(chdir(mRoot.c_str()), 0);
      ResourceManager::create();
      Sim::init();
   }

   void TearDown() override
   {
      Sim::shutdown();
      ResourceManager::destroy();
      EXPECT_EQ(chdir(mPreviousDir.c_str()), 0);
      std::system(("rm -rf '" + mRoot + "'").c_str());
   }

   static void writeFile(const std::string& path, const std::string& content)
   {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos)
         std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
      std::ofstream out(path, std::ios::binary);
      out << content;
   }

   static std::string readFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
   }

   static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

   /// Calls a global script function with text arguments.
   static std::string call(const std::vector<std::string>& args)
   {
      std::vector<const char*> argv;
      for (const std::string& arg : args)
         argv.push_back(arg.c_str());
      return Con::executeFunction(S32(argv.size()), argv.data());
   }

   std::string mRoot;
   std::string mPreviousDir;
};
