// The script methods of class "SimObject".
#include "console/objects/simBase.h"

#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Binds script calls to a SimObject's C++ methods. The two numbers before a usage text are the
// least and most values of argc, which counts two leading entries before the script's own
// arguments, so those start at argv[2]. Most bodies forward to the object and convert the result.
// The lookups that can find nothing turn a null into a value script can use: an empty string, 0,
// -1 or false.
ConsoleMethod(SimObject, save, bool, 3, 4, "obj.save(fileName, <selectedOnly>)")
{
   // The flag is optional, so argc is tested before argv[3] is read; left out, it means false and
   // the whole object is written.
   bool selectedOnly = argc > 3 && Str::toBool(argv[3]);
   return object->save(argv[2], selectedOnly);
}

ConsoleMethod(SimObject, setName, void, 3, 3, "obj.setName(newName)")
{
   object->assignName(argv[2]);
}

ConsoleMethod(SimObject, getName, const char*, 2, 2, "obj.getName()")
{
   StringTableEntry name = object->getName();
   return name ? name : "";
}

ConsoleMethod(SimObject, getClassName, const char*, 2, 2, "obj.getClassName()")
{
   return object->getClassName();
}

ConsoleMethod(SimObject, getFieldValue, const char*, 3, 3, "obj.getFieldValue(fieldName);")
{
   // The null is the array index; SimObject::writeFields passes an element number as text there.
   return object->getDataField(gStringTable->insert(argv[2]), nullptr);
}

ConsoleMethod(SimObject, setFieldValue, bool, 4, 4, "obj.setFieldValue(fieldName,value);")
{
   object->setDataField(gStringTable->insert(argv[2]), nullptr, argv[3]);
   return true;
}

ConsoleMethod(SimObject, setInternalName, void, 3, 3, "string InternalName")
{
   object->setInternalName(argv[2]);
}

ConsoleMethod(SimObject, getInternalName, const char*, 2, 2, "getInternalName returns the objects internal name")
{
   StringTableEntry name = object->getInternalName();
   return name ? name : "";
}

ConsoleMethod(SimObject, dumpClassHierarchy, void, 2, 2, "obj.dumpClassHierarchy()")
{
   object->dumpClassHierarchy();
}

ConsoleMethod(SimObject, isMemberOfClass, bool, 3, 3,
              " isMemberOfClass(string classname) -- returns true if this object is a member of the specified "
              "class")
{
   // The walk starts at the object's own class and goes up through its parents, so the object's
   // own class name matches too. Case is ignored, and an unknown name runs to the null parent and
   // gives false.
   for (AbstractClassRep* rep = object->getClassRep(); rep; rep = rep->getParentClass())
      if (!Str::compareNoCase(rep->getClassName(), argv[2]))
         return true;
   return false;
}

ConsoleMethod(SimObject, getId, S32, 2, 2, "obj.getId()")
{
   return S32(object->getId());
}

ConsoleMethod(SimObject, getGroup, S32, 2, 2, "obj.getGroup()")
{
   SimGroup* group = object->getGroup();
   // -1 stands for an object that is in no group.
   return group ? S32(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2, "obj.delete()")
{
   object->deleteObject();
}

ConsoleMethod(SimObject, getDynamicFieldCount, S32, 2, 2, "obj.getDynamicFieldCount()")
{
   SimFieldDictionary* fields = object->getFieldDictionary();
   return fields ? S32(fields->getFieldCount()) : 0;
}

ConsoleMethod(SimObject, getDynamicField, const char*, 3, 3, "obj.getDynamicField(index)")
{
   SimFieldDictionary* fields = object->getFieldDictionary();
   // The count is cast to S32 to keep the comparison signed. With 3 fields, index 3 is refused
   // while -1 passes; with 0 fields, -1 would pass too, so the empty dictionary needs its own
   // test.
   S32 index = Str::toInt(argv[2]);
   // A negative index gives the first field; an object without fields has none to give.
   if (!fields || index >= S32(fields->getFieldCount()) || !fields->getFieldCount())
   {
      Con::warnf("Invalid dynamic field index passed to SimObject::getDynamicField!");
      return "";
   }

   SimFieldDictionaryIterator it(fields);
   // Index 2 takes two steps to the third field; a negative index takes none and stays on the
   // first.
   for (S32 i = 0; i < index; i++)
      ++it;
   SimFieldDictionary::Entry* entry = *it;
   char* buffer = Con::getReturnBuffer(256);
   Str::format(buffer, 256, "%s\t%s", entry->slotName, entry->text());
   return buffer;
}

ConsoleMethod(SimObject, dump, void, 2, 2, "obj.dump()")
{
   object->dump();
}

ConsoleMethod(SimObject, getType, S32, 2, 2, "obj.getType()")
{
   return S32(object->getType());
}

ConsoleMethod(SimObject, isMethod, bool, 3, 3, "obj.isMethod(string method name)")
{
   return object->isMethod(argv[2]);
}

ConsoleMethod(SimObject, isChildOfGroup, bool, 3, 3,
              " returns true, if we are in the specified simgroup - or a subgroup thereof")
{
   // Only an id is accepted here, not a name.
   SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[2]))));
   // The cast gives null for an object that is not a SimGroup, and the test keeps that null from
   // reaching isChildOfGroup.
   return group && object->isChildOfGroup(group);
}
