// A drop-down of every GUI control class the program can create, for choosing the class of a new control.
#pragma once

#include "gui/controls/guiPopUpMenuCtrl.h"

class GuiControlListPopUp : public GuiPopUpMenuCtrl
{
   typedef GuiPopUpMenuCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiControlListPopUp);
   bool onAdd() override;

   /// Whether the class is a GuiControl that the editor may create: neither a canvas nor an input
   /// control, nor derived from one. Decided from the class records alone: creating an instance
   /// would run constructors that draw random numbers and so shift a seeded script's sequence.
   static bool isListedClass(const AbstractClassRep* rep);
};
