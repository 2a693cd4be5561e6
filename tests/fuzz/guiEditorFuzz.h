// Start-up shared by the GUI editor's fuzz targets: a window-less GUI with a font, and a fresh edited screen per input.
#pragma once

#include <cstdlib>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/frameAllocator.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fuzzSupport.h"
#include "gui/core/guiCanvas.h"
#include "gui/editor/guiEditCtrl.h"
#include "platform/platformFont.h"
#include "platform/platformString.h"
#include "support/testFonts.h"

namespace GuiEditorFuzz
{
   /// The GUI without a window: profiles with a real font and the canvas, made once.
   inline void startGui()
   {
      static bool started = false;
      if (started)
         return;
      started = true;
      FuzzSupport::initScriptRuns();
      Sim::installObjectSystem();
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
      if (!TextureManager::isCreated())
         TextureManager::create();
      useTestFonts();
      PlatformFont::setSourceEnabled(true);
      installFontResources();
      installBitmapResources();
      Con::setVariable("$GUI::fontCacheDirectory", "fonts");
      Con::evaluate(R"(
         new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; canKeyFocus = true; };
      )",
                    false);
      GuiCanvas* canvas = new GuiCanvas;
      if (!canvas->registerObjectWithName("Canvas"))
         FuzzSupport::fail("no canvas");
      gCanvas = canvas;
      Con::evaluate(R"(
         function FuzzEditor::onAddSelected(%this, %id) { $fuzzAdded++; }
         function FuzzEditor::onClearSelected(%this) { $fuzzCleared++; }
         Canvas.isMethod("onWake");
      )",
                    false);
      // The controls go while the script engine's method tables still live: they were made by the
      // calls above, and exit handlers run last first.
      std::atexit(
         []
         {
            gCanvas = nullptr;
            FuzzSupport::endScriptRun();
         });
   }

   /// A screen of a few nested controls (one locked) with the editor laid over it, awake on the
   /// canvas; the editor's callbacks count what they are told.
   inline GuiEditCtrl* makeScreen()
   {
      Con::evaluate(R"(
         new GuiControl(FuzzDesk) { extent = "640 480";
            new GuiControl(FuzzScreen) { extent = "640 480";
               new GuiControl() { position = "10 10"; extent = "100 80";
                  new GuiControl() { position = "5 5"; extent = "30 20"; };
                  new GuiControl() { position = "50 40"; extent = "30 20"; };
               };
               new GuiControl() { position = "200 100"; extent = "60 60"; };
               new GuiControl() { position = "300 300"; extent = "50 50"; locked = "true"; };
               new GuiTabBookCtrl() { position = "400 20"; extent = "200 150";
                  new GuiTabPageCtrl() { text = "A"; };
               };
            };
            new GuiEditCtrl(FuzzEditor) { extent = "640 480"; };
         };
         Canvas.setContent(FuzzDesk);
         FuzzEditor.setRoot(FuzzScreen);
      )",
                    false);
      GuiEditCtrl* editor = dynamic_cast<GuiEditCtrl*>(Sim::findObject("FuzzEditor"));
      if (!editor || !editor->isAwake())
         FuzzSupport::fail("no awake editor");
      return editor;
   }

   /// The editor's held pointers name live controls, and no selected control holds the add set.
   inline void checkEditor(GuiEditCtrl* editor)
   {
      for (GuiControl* control : editor->getSelection())
         if (!control || control->isDeleted())
            FuzzSupport::fail("a deleted control in the selection");
      if (GuiControl* set = editor->getCurrentAddSet())
         if (set->isDeleted())
            FuzzSupport::fail("a deleted add set");
      if (GuiControl* root = editor->getRootControl())
         if (root->isDeleted())
            FuzzSupport::fail("a deleted root");
   }

   /// Everything the input made goes, so that inputs do not pile up objects.
   inline void endScreen()
   {
      Con::evaluate("if (isObject(FuzzDesk)) FuzzDesk.delete(); if (isObject(guiClipboard)) guiClipboard.delete();",
                    false);
   }
}
