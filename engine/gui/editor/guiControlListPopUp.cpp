/*
 * Fills the drop-down when the object is added to the console, walking the linked list of class
 * records and entering the classes that isListedClass accepts, then sorting them.
 */
#include "gui/editor/guiControlListPopUp.h"

IMPLEMENT_CONOBJECT(GuiControlListPopUp);

bool GuiControlListPopUp::isListedClass(const AbstractClassRep* rep)
{
   // The lookups run once, on the first call; without a GuiControl record nothing is listed.
   static const AbstractClassRep* const control = AbstractClassRep::findClassRep("GuiControl");
   static const AbstractClassRep* const canvas = AbstractClassRep::findClassRep("GuiCanvas");
   static const AbstractClassRep* const input = AbstractClassRep::findClassRep("GuiInputCtrl");
   return control && rep->isClass(control) && !(canvas && rep->isClass(canvas)) && !(input && rep->isClass(input));
}

bool GuiControlListPopUp::onAdd()
{
   if (!Parent::onAdd())
      return false;
   clear();
   for (const AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      if (isListedClass(rep))
         addEntry(rep->getClassName(), 0, 0);
   sort();
   return true;
}
