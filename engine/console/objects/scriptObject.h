// Script objects: objects and groups whose methods come from script-defined "class" and "superClass"
// namespaces, and class records filed into class libraries.
#pragma once

#include "console/objects/simSet.h"

namespace Sim
{
   /// Links root > superClass > class > objectName, leaving out each empty level and each level
   /// whose link is refused; the namespace at the bottom of the chain. The root is the namespace
   /// of the class root names.
   Namespace* linkScriptClassChain(AbstractClassRep* root, StringTableEntry superClass, StringTableEntry className,
                                   StringTableEntry objectName);
   /// Undoes that chain from the bottom up.
   void unlinkScriptClassChain(AbstractClassRep* root, StringTableEntry superClass, StringTableEntry className,
                               StringTableEntry objectName);
}

/// An object whose method chain is ScriptObject > superClass > class > its name.
class ScriptObject : public SimObject
{
   typedef SimObject Parent;

public:
   ScriptObject();

   DECLARE_CONOBJECT(ScriptObject);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;

   StringTableEntry getScriptClass() const { return mClassName; }
   StringTableEntry getScriptSuperClass() const { return mSuperClassName; }

private:
   StringTableEntry mClassName;
   StringTableEntry mSuperClassName;
};

/// A group whose method chain is ScriptGroup > superClass > class > its name. Its links stay
/// after it is gone.
class ScriptGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   ScriptGroup();

   DECLARE_CONOBJECT(ScriptGroup);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;

private:
   StringTableEntry mClassName;
   StringTableEntry mSuperClassName;
};

/// Files itself into "ScriptClassGroup", inside the group of its library when it names one.
class ScriptClass : public SimObject
{
   typedef SimObject Parent;

public:
   ScriptClass();

   DECLARE_CONOBJECT(ScriptClass);
   static void declareFields();

   bool onAdd() override;

private:
   StringTableEntry mLibraryName;
   StringTableEntry mClassName;
};
