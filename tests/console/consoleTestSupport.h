// Helpers for the console tests: a started console, captured output and a stand-in object system.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "core/stringTable.h"
#include "support/capturedOutput.h"

/// Calls a global script function with text arguments, callFunction({ "getWord", "a b", "1" }), the
/// built-ins linked in first.
std::string callFunction(const std::vector<std::string>& args);

/// Objects for tests: named, with a namespace and fields, handed to the console as SimObject*.
class FakeObjectSystem : public ConsoleObjectSystem
{
public:
   struct Object
   {
      U32 id;
      std::string name;
      std::string className;
      Namespace* ns = nullptr;
      std::map<std::string, std::string> fields;
   };

   FakeObjectSystem();
   ~FakeObjectSystem() override;

   SimObject* add(U32 id, const char* name, Namespace* ns = nullptr);
   Object& get(SimObject* object) { return *reinterpret_cast<Object*>(object); }

   SimObject* findObject(const char* nameOrId) override;
   Namespace* getNamespace(SimObject* object) override { return get(object).ns; }
   U32 getId(SimObject* object) override { return get(object).id; }
   StringTableEntry getName(SimObject* object) override;
   const char* getClassName(SimObject* object) override { return get(object).className.c_str(); }
   const char* getDataField(SimObject* object, StringTableEntry field, const char* index) override;

private:
   ConsoleObjectSystem* mPrevious;
   std::vector<Object*> mObjects;
};
