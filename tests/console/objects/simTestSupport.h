// Helpers for the object-system tests: a running object system per test and small object factories.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

/// Starts the object system for each test and shuts it down after (which deletes every object in
/// the tree).
class SimTest : public ::testing::Test
{
protected:
   void SetUp() override { Sim::init(); }
   void TearDown() override { Sim::shutdown(); }

   static StringTableEntry ste(const char* text) { return gStringTable->insert(text); }

   /// A registered object of class T in the root group (or the given group).
   template <class T = SimObject> T* make(const char* name = nullptr, SimGroup* group = nullptr)
   {
      T* object = new T;
      if (name)
         object->assignName(name);
      EXPECT_TRUE(object->registerObject());
      (group ? group : Sim::getRootGroup())->addObject(object);
      return object;
   }

   /// Calls a script method of an object with text arguments.
   template <class... Args> static std::string call(SimObject* object, const char* method, Args... args)
   {
      return Con::executef(object, method, args...);
   }

   /// Calls a global script function with text arguments.
   template <class... Args> static std::string exec(const char* name, Args... args)
   {
      return Con::executef(name, args...);
   }

   static std::string idText(SimObject* object) { return std::to_string(object->getId()); }
};
