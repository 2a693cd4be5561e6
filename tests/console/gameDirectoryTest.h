// Fixture for tests of script functions and classes that touch files: a scratch game directory as the working directory, with the resource manager and the object system running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/scriptFiles.h"
#include "console/script/codeBlock.h"
#include "console/objects/simBase.h"
#include "console/consoleTestSupport.h"
#include "core/resManager.h"
#include "support/scratchDirectory.h"

class GameDirectoryTest : public ::testing::Test, protected ScratchDirectory
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(createAndEnter("kavrelGame"));
      ResourceManager::create();
      Sim::init();
   }

   void TearDown() override
   {
      Sim::shutdown();
      ResourceManager::destroy();
      EXPECT_TRUE(leave());
      remove();
   }
};

/// The same with this interpreter installed as the console's script engine.
class ScriptGameDirectoryTest : public GameDirectoryTest
{
protected:
   void SetUp() override
   {
      GameDirectoryTest::SetUp();
      CodeBlock::installScriptEngine();
   }

   void TearDown() override
   {
      CodeBlock::removeScriptEngine();
      GameDirectoryTest::TearDown();
   }
};
