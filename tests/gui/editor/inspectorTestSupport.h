// The inspector tests' fixture: a sheet on the canvas, its profiles, and an object with every kind of field.
#pragma once

#include <string>

#include "audio/audioDataBlocks.h"
#include "console/objects/simBase.h"
#include "gui/editor/guiInspector.h"
#include "gui/guiTestSupport.h"
#include "math/color.h"

/// Fields of every editor kind, in groups "Look", "Files" and "LOOK" (the same group in other
/// letters) and one ungrouped field; it counts its inspector-apply hooks.
class InspectorTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   DECLARE_CONOBJECT(InspectorTestObject);
   static void declareFields();
   void beforeInspectorApply() override { beforeApplies++; }
   void afterInspectorApply() override { afterApplies++; }

   S32 count = 0;
   ColorI tint = ColorI(1, 2, 3, 255);
   ColorF shine = ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   bool shown = true;
   S32 mode = 0;
   StringTableEntry picture = nullptr;
   AudioDescription* sound = nullptr;
   F32 scale[3] = { 1.0f, 1.0f, 1.0f };
   S32 beforeApplies = 0;
   S32 afterApplies = 0;
};

/// An inspector "Insp" 300 wide at the canvas's top left, its profiles, the field editors named in
/// the console types, and the object "Thing".
class InspectorTest : public GuiTest
{
protected:
   void SetUp() override;
   void TearDown() override;

   /// The row of that name in any group of the inspector, or null.
   GuiInspectorField* row(const char* name);
   std::string groupCaptions();
   /// Console lines printed while running `script`.
   std::string printed(const std::string& script);

   GuiInspector* inspector = nullptr;
   InspectorTestObject* thing = nullptr;
};
