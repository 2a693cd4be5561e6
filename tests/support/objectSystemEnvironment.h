// The console and object system that a test program starts once, as the program does at start-up.
#pragma once

#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/stringTable.h"

/// Register one per test program: ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment).
class ObjectSystemEnvironment : public ::testing::Environment
{
public:
   /// With `scripts`, the script engine too, for tests that evaluate script text.
   explicit ObjectSystemEnvironment(bool scripts = false) : mScripts(scripts) {}

   void SetUp() override
   {
      StringTable::create();
      Con::init();
      Con::installHooks();
      Sim::installObjectSystem();
      if (mScripts)
         CodeBlock::installScriptEngine();
   }
   void TearDown() override
   {
      if (mScripts)
         CodeBlock::removeScriptEngine();
      Sim::removeObjectSystem();
      Con::removeHooks();
      Con::shutdown();
   }

private:
   bool mScripts;
};
