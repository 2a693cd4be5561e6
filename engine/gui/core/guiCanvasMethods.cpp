// The script interface of the canvas: "createCanvas", "setCanvasTitle" and the methods of "GuiCanvas".
#include "console/core/console.h"
#include "dgl/displayDevice.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

namespace
{
   /// The control named by a script argument; the console error when it names none.
   GuiControl* controlArgument(const char* method, const char* text)
   {
      // The cast rejects a failed lookup and an object of another class alike. A null return means
      // the message below has been printed, so the caller only has to stop.
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(text));
      if (!control)
         Con::printf("%s(): Invalid control: %s", method, text);
      return control;
   }
}

ConsoleFunctionGroupBegin(CanvasFunctions, "Functions creating and titling the window's canvas.");

// The refusals that need no window come first, so a second canvas or a blocked second instance
// ends here before Platform::initWindow runs. After a true return the canvas belongs to gCanvas.
bool GuiCanvas::createMainCanvas(GuiCanvas* canvas, const char* title, const char* caller)
{
   if (gCanvas)
   {
      Con::errorf("%s: the canvas already exists.", caller);
      delete canvas;
      return false;
   }
   // Another running instance: false, and the game's scripts decide what follows.
   if (isInstanceGuardOn() && !Platform::excludeOtherInstances("KavrelTest"))
   {
      delete canvas;
      return false;
   }
   // The video start-up reads the size from "$pref::Video::resolution" (800 x 600 by default).
   Platform::initWindow(800, 600, title);
   DisplayDevice* device = Video::getCurrentDevice();
   // The tests run left to right, so the canvas is registered only once a display device with a
   // resolution list exists.
   if (!device || !device->getResolutionList() || !canvas->registerObjectWithName("Canvas"))
   {
      delete canvas;
      return false;
   }
   // Set here only after the registration has succeeded, so this function never leaves gCanvas
   // pointing at a canvas it has deleted.
   gCanvas = canvas;
   return true;
}

ConsoleFunction(createCanvas, bool, 2, 2,
                "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   return GuiCanvas::createMainCanvas(new GuiCanvas, argv[1], "createCanvas");
}

ConsoleFunction(setCanvasTitle, void, 2, 2, "(string windowTitle)")
{
   Platform::setWindowTitle(argv[1]);
}

ConsoleFunctionGroupEnd(CanvasFunctions);

// Every method acts on the one canvas, whichever object it is called on.

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2, "Get the GuiControl which is being used as the content.")
{
   GuiControl* content = gCanvas ? gCanvas->getContentControl() : nullptr;
   // Nothing found is -1 here, while getMouseControl below answers 0.
   return content ? S32(content->getId()) : -1;
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "(GuiControl ctrl)Set the content of the canvas.")
{
   // An empty name is ignored without a message and a wrong one is reported by controlArgument; in
   // both cases the present content stays.
   if (!gCanvas || !argv[2][0])
      return;
   if (GuiControl* control = controlArgument(argv[0], argv[2]))
      gCanvas->setContentControl(control);
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4, "(GuiControl ctrl, int layer)")
{
   if (!gCanvas)
      return;
   // argc also counts the method name and the object, so 4 means that a layer was given. Without
   // one the dialog goes to layer 0.
   if (GuiControl* control = controlArgument(argv[0], argv[2]))
      gCanvas->pushDialogControl(control, argc == 4 ? Str::toInt(argv[3]) : 0);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3, "(GuiControl ctrl=NULL)")
{
   if (!gCanvas)
      return;
   // A wrong name pops nothing. With no argument the call clears layer 0 through popDialogLayer
   // and does not use the null default of popDialogControl.
   if (argc == 3)
   {
      if (GuiControl* control = controlArgument(argv[0], argv[2]))
         gCanvas->popDialogControl(control);
   }
   else
      gCanvas->popDialogLayer(0);
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3, "(int layer)")
{
   if (gCanvas)
      gCanvas->popDialogLayer(argc == 3 ? Str::toInt(argv[2]) : 0);
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2, "")
{
   if (gCanvas)
      gCanvas->setCursorON(true);
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "")
{
   if (gCanvas)
      gCanvas->setCursorON(false);
}

ConsoleMethod(GuiCanvas, setCursor, void, 3, 3, "(bool visible)")
{
   if (!gCanvas)
      return;
   // An empty name takes the default cursor away, while an unknown one further down leaves the
   // present cursor in place.
   if (!argv[2][0])
   {
      gCanvas->setCursor(nullptr);
      return;
   }
   GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject(argv[2]));
   if (!cursor)
   {
      Con::printf("%s is not a valid cursor.", argv[2]);
      return;
   }
   gCanvas->setCursor(cursor);
}

ConsoleMethod(GuiCanvas, renderFront, void, 3, 3, "(bool enable)")
{
   if (gCanvas)
      gCanvas->setRenderFront(Str::toBool(argv[2]));
}

ConsoleMethod(GuiCanvas, showCursor, void, 2, 2, "")
{
   if (gCanvas)
      gCanvas->showCursor(true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 2, 2, "")
{
   if (gCanvas)
      gCanvas->showCursor(false);
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "")
{
   return gCanvas && gCanvas->isCursorON();
}

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "Force canvas to redraw.")
{
   if (gCanvas)
      gCanvas->paint();
}

ConsoleMethod(GuiCanvas, reset, void, 2, 2, "Reset the update regions for the canvas.")
{
   if (gCanvas)
      gCanvas->resetUpdateRegions();
}

ConsoleMethod(GuiCanvas, getCursorPos, const char*, 2, 2, "Get the current position of the cursor.")
{
   const Point2I pos = gCanvas ? gCanvas->getCursorPos() : Point2I(0, 0);
   // Two 32-bit numbers take at most 11 characters each; with the space and the terminator that
   // makes 24, so 32 bytes are enough.
   char* buffer = Con::getReturnBuffer(32);
   Str::format(buffer, 32, "%d %d", pos.x, pos.y);
   return buffer;
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4, "(Point2I pos)")
{
   if (!gCanvas)
      return;
   // Scripts may pass one text, "10 20" (argc 3), or two numbers, 10 and 20 (argc 4). Starting
   // from zero keeps a coordinate defined when the scan finds no number for it.
   Point2I pos(0, 0);
   if (argc == 4)
      pos.set(Str::toInt(argv[2]), Str::toInt(argv[3]));
   else
      Str::scan(argv[2], "%d %d", &pos.x, &pos.y);
   // Script values can be any size, so they are clamped before the canvas adds its own position to
   // them.
   gCanvas->setCursorPos(Gui::clampPosition(pos));
}

ConsoleMethod(GuiCanvas, getMouseControl, S32, 2, 2, "Gets the gui control under the mouse.")
{
   GuiControl* control = gCanvas ? gCanvas->getMouseControl() : nullptr;
   return control ? S32(control->getId()) : 0;
}
