/*
 * Lets tests call script functions by name and swap in their own object system. The constructor of
 * FakeObjectSystem installs it in the console and its destructor puts back the previous one, so
 * nested instances must end in reverse order. The SimObject pointers it hands out are really its
 * own Object records: they may only go back through get() and die with it.
 */
#include "console/consoleTestSupport.h"

#include <gtest/gtest.h>

#include "console/core/scriptFiles.h"
#include "console/objects/simBase.h"
#include "platform/platformString.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   ::testing::Environment* const gConsoleEnvironment =
      ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);
}

std::string callFunction(const std::vector<std::string>& args)
{
   // The pointers borrow from args, so they hold for this call only.
   std::vector<const char*> argv;
   for (const std::string& arg : args)
      argv.push_back(arg.c_str());
   return Con::executeFunction(S32(argv.size()), argv.data());
}

FakeObjectSystem::FakeObjectSystem() : mPrevious(Con::getObjectSystem())
{
   Con::setObjectSystem(this);
}

FakeObjectSystem::~FakeObjectSystem()
{
   // Restored first, so the console no longer points here while the objects are deleted.
   Con::setObjectSystem(mPrevious);
   for (Object* object : mObjects)
      delete object;
}

SimObject* FakeObjectSystem::add(U32 id, const char* name, Namespace* ns)
{
   Object* object = new Object;
   object->id = id;
   object->name = name ? name : "";
   object->ns = ns;
   mObjects.push_back(object);
   return reinterpret_cast<SimObject*>(object);
}

SimObject* FakeObjectSystem::findObject(const char* nameOrId)
{
   for (Object* object : mObjects)
      if (object->name == nameOrId || std::to_string(object->id) == nameOrId)
         return reinterpret_cast<SimObject*>(object);
   return nullptr;
}

StringTableEntry FakeObjectSystem::getName(SimObject* object)
{
   const std::string& name = get(object).name;
   return name.empty() ? nullptr : gStringTable->insert(name.c_str());
}

const char* FakeObjectSystem::getDataField(SimObject* object, StringTableEntry field, const char* index)
{
   auto& fields = get(object).fields;
   // Field names match in any case; index is ignored.
   for (auto& [name, value] : fields)
      if (!Str::compareNoCase(name.c_str(), field))
         return value.c_str();
   return "";
}
