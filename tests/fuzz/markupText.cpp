// Fuzz target of the mark-up text reader: any text lays out in bounded lines whose atoms stay inside the text, hit tests answer, stripping keeps to the text.
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/frameAllocator.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fuzzSupport.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformFont.h"
#include "support/testFonts.h"

namespace
{
   // Set once by startMarkupGui and reused for every input; the script-made GUI objects are never
   // deleted here.
   GuiMLTextCtrl* gControl = nullptr;

   /// The GUI without a window: a profile with a real font, a canvas, one awake mark-up control.
   void startMarkupGui()
   {
      FuzzSupport::initScriptRuns();
      // Script lookups of objects by name.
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
         new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
         new GuiControlProfile(GuiMLTextProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
      )",
                    false);
      // The script below calls Canvas by name, so the canvas has to be registered under that name
      // first.
      GuiCanvas* canvas = new GuiCanvas;
      if (!canvas->registerObjectWithName("Canvas"))
         FuzzSupport::fail("no canvas");
      gCanvas = canvas;
      // Screen becomes the canvas content before ML joins it, so ML is added to a tree already on
      // show; the awake test below depends on this.
      Con::evaluate("new GuiControl(Screen) { extent = \"640 480\"; }; Canvas.setContent(Screen);"
                    "new GuiMLTextCtrl(ML) { extent = \"300 10\"; }; Screen.addGuiControl(ML);",
                    false);
      // The results of the script calls are dropped, so a script that failed to make ML shows up
      // here as a null pointer.
      gControl = dynamic_cast<GuiMLTextCtrl*>(Sim::findObject("ML"));
      if (!gControl || !gControl->isAwake())
         FuzzSupport::fail("no awake mark-up control");
   }

   // Reads the lines the last reflow left, so call it only after one.
   void checkLayout(GuiMLTextCtrl& ml)
   {
      const U32 length = ml.getTextBuffer().length();
      S32 y = 0;
      for (const GuiMLTextCtrl::Line& line : ml.getLines())
      {
         // Equal tops pass; only a line that starts above its predecessor, or above 0 for the
         // first, fails.
         if (line.y < y || line.height < 0)
            FuzzSupport::fail("lines out of order");
         y = line.y;
         // The end may equal the length: in a text of 10 units, a line at 10 with length 0 passes,
         // one at 8 with length 3 fails.
         if (line.firstUnit > length || line.firstUnit + line.length > length)
            FuzzSupport::fail("a line past the text");
         for (const GuiMLTextCtrl::Atom& atom : line.atoms)
            if (atom.firstUnit > length || atom.firstUnit + atom.length > length || atom.width < 0)
               FuzzSupport::fail("an atom past the text");
      }
      if (ml.getExtent().y < 0)
         FuzzSupport::fail("a negative height");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static bool started = false;
   if (!started)
   {
      startMarkupGui();
      started = true;
   }
   // A size of 1 is a valid input: a width and an empty text.
   if (size < 1 || size > 0x10000)
      return 0;
   // The first byte picks the width; the rest is the mark-up.
   const S32 width = 8 + S32(data[0]) * 2;
   const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
   // Cut at the first zero byte, as c_str() readers see it, so the size bound on stripping below
   // compares like with like. Without a zero, find gives npos and the whole text stays.
   const std::string terminated = text.substr(0, text.find('\0'));

   // Widths run from 8 (byte 0) to 518 (byte 255).
   gControl->resize(Point2I(0, 0), Point2I(width, 10));
   gControl->setText(terminated.c_str());
   gControl->reflow();
   checkLayout(*gControl);

   // Twenty points: left of, on, inside and right of the control, from above its top to below its
   // laid-out height.
   for (S32 x : { -5, 0, width / 2, width + 5 })
      for (S32 y : { -5, 0, 7, 30, gControl->getExtent().y + 5 })
      {
         gControl->atomAt(Point2I(x, y));
         const S32 index = gControl->textIndexAt(Point2I(x, y));
         // The length itself is allowed, as the place after the last character; the signed
         // comparison also lets a negative index pass.
         if (index > S32(gControl->getTextBuffer().length()))
            FuzzSupport::fail("a hit past the text");
      }
   gControl->setCursorPosition(S32(gControl->getTextBuffer().length() / 2));
   Point2I top, bottom;
   ColorI color;
   gControl->cursorGeometry(top, bottom, color);

   const std::string stripped = GuiMLTextCtrl::stripControlChars(terminated.c_str());
   // Stripping may lengthen a text, within a bound: 10 bytes may become at most 33, an empty text
   // at most 3.
   if (stripped.size() > terminated.size() * 3 + 3)
      FuzzSupport::fail("stripping grew the text");
   // The frame allocator lives on across inputs, so memory left taken by one would add up over the
   // run.
   if (FrameAllocator::getWaterMark() != 0)
      FuzzSupport::fail("the layout left frame memory taken");
   return 0;
}
