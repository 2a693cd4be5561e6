// ScriptObject and ScriptGroup: linking their "class" and "superClass" namespaces, and their callbacks.
#include "console/objects/scriptObject.h"

#include "console/core/namespace.h"
#include "platform/platformAssert.h"
#include "core/stringTable.h"

// Links the namespaces through which scripted objects find their methods, and files class records
// into library groups. On registration an object gets a chain from the namespace of its engine
// class down through superClass, class and its own name; it keeps the lowest namespace reached and
// only then runs its script onAdd. On removal the script onRemove runs first, and ScriptObject
// then takes its links apart while ScriptGroup leaves them. Level names are handed on as interned
// pointers, so they must be interned without case beforehand.
IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);
IMPLEMENT_CONOBJECT(ScriptClass);

namespace
{
   const char* const ClassesDoc = "Script objects have the ability to inherit and have class information.";

   thread_local StringTable::Name tEmpty("");
   thread_local StringTable::Name tOnAdd("onAdd");
   thread_local StringTable::Name tOnRemove("onRemove");

   // Null and the empty text both mean an absent level: an unnamed object has a null name, an
   // unset class field the empty text.
   bool isSet(StringTableEntry text)
   {
      return text && *text;
   }
}

// The levels are interned already (fields of the string type and object names are interned without
// case), so their namespaces are found without interning them again.
namespace
{
   Namespace* rootNamespace(AbstractClassRep* root)
   {
      Namespace* ns = root->getNameSpace();
      return ns ? ns : Con::lookupNamespace(root->getClassName());
   }

   Namespace* levelNamespace(StringTableEntry level)
   {
#ifndef NDEBUG
      AssertFatal(gStringTable->insert(level) == level, "linkScriptClassChain: a level not interned without case");
#endif
      return Namespace::find(level);
   }
}

// With superClass "Base", no class and the name "Foo", the chain is root > Base > Foo and Foo's
// namespace is returned. With all three levels empty the root itself comes back.
Namespace* Sim::linkScriptClassChain(AbstractClassRep* root, StringTableEntry superClass, StringTableEntry className,
                                     StringTableEntry objectName)
{
   Namespace* parent = rootNamespace(root);
   for (StringTableEntry level : { superClass, className, objectName })
   {
      if (!isSet(level))
         continue;
      Namespace* child = levelNamespace(level);
      // A refused link leaves parent as it was, so the next level is tried against the last one
      // accepted.
      if (child->linkToParent(parent))
         parent = child;
   }
   return parent;
}

void Sim::unlinkScriptClassChain(AbstractClassRep* root, StringTableEntry superClass, StringTableEntry className,
                                 StringTableEntry objectName)
{
   // Undo the links from the bottom up; a level whose unlink is refused stays the lower end.
   Namespace* superNs = isSet(superClass) ? levelNamespace(superClass) : nullptr;
   Namespace* classNs = isSet(className) ? levelNamespace(className) : nullptr;
   Namespace* lower = nullptr;
   if (isSet(objectName))
   {
      lower = levelNamespace(objectName);
      // The name may hang from the class or, where the class was empty or refused, straight from
      // the superclass. A successful unlink moves lower up one level, and the next attempt starts
      // there.
      if (classNs && lower->unlinkFromParent(classNs))
         lower = classNs;
      if (superNs && lower->unlinkFromParent(superNs))
         lower = superNs;
   }
   else
   {
      lower = classNs;
      if (superNs)
      {
         if (!lower)
            lower = superNs;
         else if (lower->unlinkFromParent(superNs))
            lower = superNs;
      }
   }
   // lower is null when all three levels are empty: nothing was linked.
   if (lower)
      lower->unlinkFromParent(rootNamespace(root));
}

//------------------------------------------------------------------------------

ScriptObject::ScriptObject()
{
   mClassName = tEmpty.get();
   mSuperClassName = tEmpty.get();
}

void ScriptObject::declareFields()
{
   addGroup("Classes", ClassesDoc);
   addField("class", TypeString, Offset(mClassName, ScriptObject), "Class of object.");
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptObject), "Superclass of object.");
   endGroup("Classes");
}

bool ScriptObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // This replaces the plain class namespace that SimObject::onAdd sets, so it has to follow the
   // parent call. It also has to precede the callback, or an onAdd defined in a script class would
   // not be found.
   mNameSpace = Sim::linkScriptClassChain(ScriptObject::getStaticClassRep(), mSuperClassName, mClassName, getName());
   Con::executeMethod(this, tOnAdd);
   return true;
}

void ScriptObject::onRemove()
{
   // Called while the chain is still linked, so that an onRemove inherited from class or
   // superClass is reached.
   Con::executeMethod(this, tOnRemove);
   Sim::unlinkScriptClassChain(ScriptObject::getStaticClassRep(), mSuperClassName, mClassName, getName());
   Parent::onRemove();
}

//------------------------------------------------------------------------------

ScriptGroup::ScriptGroup()
{
   mClassName = tEmpty.get();
   mSuperClassName = tEmpty.get();
}

void ScriptGroup::declareFields()
{
   addGroup("Classes");
   addField("class", TypeString, Offset(mClassName, ScriptGroup));
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptGroup));
   endGroup("Classes");
}

bool ScriptGroup::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mNameSpace = Sim::linkScriptClassChain(ScriptGroup::getStaticClassRep(), mSuperClassName, mClassName, getName());
   Con::executeMethod(this, tOnAdd);
   return true;
}

void ScriptGroup::onRemove()
{
   Con::executeMethod(this, tOnRemove);
   Parent::onRemove();
}

//------------------------------------------------------------------------------

ScriptClass::ScriptClass()
{
   mLibraryName = tEmpty.get();
   mClassName = tEmpty.get();
}

void ScriptClass::declareFields()
{
   Parent::declareFields();
   addGroup("ClassLibrary", ClassesDoc);
   addField("libraryName", TypeString, Offset(mLibraryName, ScriptClass), "Class Library This Belongs to.");
   addField("className", TypeString, Offset(mClassName, ScriptClass), "Script Class Namespace this object defines.");
   endGroup("ClassLibrary");
}

bool ScriptClass::onAdd()
{
   // Looked up before the parent's onAdd, so that a missing group fails before this object is
   // marked as added.
   SimGroup* classGroup = Sim::getScriptClassGroup();
   if (!classGroup)
   {
      Con::errorf("ScriptClass::onAdd - No ScriptClassGroup found!");
      return false;
   }
   if (!Parent::onAdd())
      return false;

   if (!isSet(mLibraryName))
   {
      classGroup->addObject(this);
      return true;
   }

   classGroup->lock();
   SimGroup* library = nullptr;
   for (SimObject* member : *classGroup)
   {
      // Interned names are compared by pointer. A member that bears the name but is no group is
      // passed over and the search goes on.
      if (member->getInternalName() == mLibraryName)
         if ((library = dynamic_cast<SimGroup*>(member)) != nullptr)
            break;
   }
   // The lock covers the search only; it is given back before anything is added to the group.
   classGroup->unlock();

   if (!library)
   {
      library = new SimGroup;
      if (!library->registerObject())
      {
         Con::errorf("ScriptClass::onAdd - Unable to create non-existent Script ClassLibrary %s!", mLibraryName);
         delete library;
         return false;
      }
      // Interns the name, which lets the next ScriptClass of this library find the group by
      // pointer in the search above.
      library->setInternalName(mLibraryName);
      classGroup->addObject(library);
   }
   library->addObject(this);
   return true;
}
