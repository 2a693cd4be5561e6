// Fuzz target of the editing tools driven by script: byte-coded operations on a menu bar (menus, items, checks, submenus, opening, choosing, accelerators) and on an inspector's dynamic fields (add, edit, rename, delete), deleting the bar and the inspected object midway.
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/frameAllocator.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fuzzSupport.h"
#include "gui/core/guiCanvas.h"
#include "gui/editor/guiInspector.h"
#include "gui/editor/guiInspectorDynamicField.h"
#include "gui/editor/guiInspectorTypes.h"
#include "gui/editor/guiMenuBar.h"
#include "platform/platformFont.h"
#include "support/testFonts.h"

namespace
{
   /// Texts and names the operations pick from: plain ones, the digit and separator cases, and
   /// names that script would read as more than a name.
   const char* const gToolWords[] = { "File",
                                      "file",
                                      "10",
                                      "3D",
                                      "-",
                                      "Open",
                                      "Recent",
                                      "a;b",
                                      "x = 1; quit(); //",
                                      "NewDynamicField",
                                      "colour",
                                      "COLOUR",
                                      "",
                                      "ctrl o",
                                      "\\n",
                                      "Default Value" };
   constexpr U32 ToolWordCount = sizeof(gToolWords) / sizeof(gToolWords[0]);

   void startGui()
   {
      FuzzSupport::initScriptRuns();
      Sim::installObjectSystem();
      // The allocator and the texture manager are made only if the set-up above has not already
      // done so.
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
      if (!TextureManager::isCreated())
         TextureManager::create();
      useTestFonts();
      PlatformFont::setSourceEnabled(true);
      installFontResources();
      installBitmapResources();
      installInspectorFieldEditors();
      Con::setVariable("$GUI::fontCacheDirectory", "fonts");
      // The default profile is declared here, once, before makeCanvas builds the first control.
      Con::evaluate(R"(
         new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; };
      )",
                    false);
   }

   /// A canvas of each input's own: what an input leaves on it goes with it, before the program
   /// ends (a GUI torn down after the console's tables would call into them).
   void makeCanvas()
   {
      GuiCanvas* canvas = new GuiCanvas;
      if (!canvas->registerObjectWithName("Canvas"))
         FuzzSupport::fail("no canvas");
      // Set before the script below runs, so code that reaches the canvas through the global and
      // script that uses its name meet the same object.
      gCanvas = canvas;
      // Screen is the parent that ensureObjects adds the bar and the inspector to, so it must
      // exist before the first step.
      Con::evaluate("new GuiControl(Screen) { extent = \"640 480\"; }; Canvas.setContent(Screen);", false);
   }

   /// Reads the input byte by byte; zero past its end.
   struct ToolOpReader
   {
      const uint8_t* data;
      size_t size;
      size_t at = 0;
      U32 next() { return at < size ? data[at++] : 0; }
      bool done() const { return at >= size; }
      // Returns the word with its quotes, ready to paste as a script argument. No word holds a
      // quote mark; the one with a backslash reaches script as the two characters \n, which script
      // reads as an escape.
      std::string word() { return std::string("\"") + gToolWords[next() % ToolWordCount] + "\""; }
      // Numbers run from -16 (byte 0) to 239 (byte 255), so indices, ids and flags also come
      // negative.
      std::string number() { return std::to_string(S32(next()) - 16); }
   };

   /// The bar, the inspector and its target, made anew when a step has deleted them.
   void ensureObjects()
   {
      // Each object is tested on its own, so one that survived keeps its menus, fields or
      // inspected target while a deleted one comes back empty. A new inspector shows nothing until
      // a later step calls inspect.
      Con::evaluate("if (!isObject(Bar)) { Screen.add(new GuiMenuBar(Bar) { extent = \"400 20\"; }); }"
                    "if (!isObject(Insp)) { Screen.add(new GuiInspector(Insp) { position = \"0 40\"; "
                    "extent = \"300 24\"; }); }"
                    "if (!isObject(Thing)) { new ScriptObject(Thing); }",
                    false);
   }

   // Null while there is no inspector or it has no such group. Callers ask again each time instead
   // of keeping the pointer, because steps in between may delete the inspector or change what it
   // shows.
   GuiInspectorDynamicGroup* dynamicGroup()
   {
      GuiInspector* inspector = dynamic_cast<GuiInspector*>(Sim::findObject("Insp"));
      return inspector ? dynamic_cast<GuiInspectorDynamicGroup*>(inspector->findGroup("Dynamic Fields")) : nullptr;
   }

   std::string dynamicRowId(U32 pick)
   {
      GuiInspectorDynamicGroup* group = dynamicGroup();
      // The empty group must be ruled out first, as the modulo below would divide by zero. With 3
      // rows, pick 7 takes row 1.
      if (!group || group->getRowCount() == 0)
         return "0";
      GuiInspectorField* row = group->getRow(pick % group->getRowCount());
      return row ? std::to_string(row->getId()) : "0";
   }

   // Picks a row as dynamicRowId does but returns the id of its delete button. A row of another
   // type, or one without a button, gives "0" just as a missing row does.
   std::string deleteButtonId(U32 pick)
   {
      GuiInspectorDynamicGroup* group = dynamicGroup();
      if (!group || group->getRowCount() == 0)
         return "0";
      auto* row = dynamic_cast<GuiInspectorDynamicField*>(group->getRow(pick % group->getRowCount()));
      return row && row->getDeleteButton() ? std::to_string(row->getDeleteButton()->getId()) : "0";
   }

   void stepTools(ToolOpReader& in)
   {
      ensureObjects();
      // Fetched after ensureObjects, which may have just made a new bar. Cases either fill the
      // script, run at the end of the step, or call the objects directly and leave it empty.
      GuiMenuBar* bar = dynamic_cast<GuiMenuBar*>(Sim::findObject("Bar"));
      std::string script;
      switch (in.next() % 24)
      {
         case 0:
            script = "Bar.addMenu(" + in.word() + ", " + in.number() + ");";
            break;
         case 1:
            script = "Bar.addMenuItem(" + in.word() + ", " + in.word() + ", " + in.number() + ", " + in.word() + ", " +
                     in.number() + ");";
            break;
         case 2:
            script = "Bar.removeMenu(" + in.word() + ");";
            break;
         case 3:
            script = "Bar.removeMenuItem(" + in.word() + ", " + in.word() + ");";
            break;
         case 4:
            script = "Bar.setMenuItemChecked(" + in.word() + ", " + in.word() + ", " + in.number() + ");";
            break;
         case 5:
            script = "Bar.setMenuItemVisible(" + in.word() + ", " + in.word() + ", " + in.number() + ");";
            break;
         case 6:
            // The menu and item words are drawn separately for the two calls, so they name the
            // same item only when the bytes agree; otherwise the submenu item is offered to an
            // item that this step did not turn into a submenu.
            script = "Bar.setMenuItemSubmenuState(" + in.word() + ", " + in.word() + ", 1); Bar.addSubmenuItem(" +
                     in.word() + ", " + in.word() + ", " + in.word() + ", " + in.number() + ");";
            break;
         case 7:
            script = "Bar.clearMenus();";
            break;
         case 8:
            script = "Bar.setMenuBitmapIndex(" + in.word() + ", " + in.number() + ", " + in.number() + ", 1);" +
                     "Bar.setMenuItemBitmap(" + in.word() + ", " + in.word() + ", " + in.number() + ");";
            break;
         case 9:
            // Presses a title: the layout first, as a frame would.
            if (bar && !bar->getMenus().empty())
            {
               bar->onPreRender();
               const GuiMenuBar::Menu* menu = bar->getMenus()[in.next() % bar->getMenus().size()].get();
               GuiEvent event;
               // One pixel inside the title's top left corner. The bounds are in the bar's own
               // coordinates while an event carries global ones, hence the conversion.
               event.mousePoint = bar->localToGlobalCoord(menu->bounds.point + Point2I(1, 1));
               // Only the press is sent, so a list it opens can stay open for later steps to use,
               // or to delete the bar under it.
               bar->onMouseDown(event);
            }
            break;
         case 10:
            // A row of the open list (or submenu list) is highlighted, then perhaps chosen.
            if (bar && bar->getMenuList())
            {
               // An odd byte takes the submenu list if one is open; in every other case the main
               // list is used.
               GuiMenuTextListCtrl* list =
                  (in.next() & 1) && bar->getSubmenuList() ? bar->getSubmenuList() : bar->getMenuList();
               // Rows run from -1 to 6, so both no row and rows past the end of a short list
               // occur.
               const S32 row = S32(in.next() % 8) - 1;
               list->onCellHighlighted(Point2I(0, row));
               // The main list is asked for again because highlighting a row may have changed
               // which lists are open. The selection goes to the main list even when the highlight
               // went to the submenu's.
               if (bar->getMenuList())
                  bar->getMenuList()->setSelectedCell(Point2I(0, row));
               // Half the time the list is left open with its selection, so that later steps run
               // against it.
               if (in.next() & 1)
                  bar->dismissMenu();
            }
            break;
         case 11:
            script = "Bar.clearSubmenuItems(" + in.word() + ", " + in.word() + ");";
            break;
         case 12:
            if (bar)
               bar->acceleratorKeyPress(in.next() % 6);
            break;
         case 13:
            // Sets the field on the object directly, not through the inspector, which may be
            // showing that object at the time.
            script = "Thing.setFieldValue(" + in.word() + ", " + in.word() + ");";
            break;
         case 14:
            script = "Insp.inspect(Thing);";
            break;
         case 15:
            if (GuiInspectorDynamicGroup* group = dynamicGroup())
               group->addDynamicField();
            break;
         case 16:
            // With no row to pick, the id is "0" and the call is still made, on that id. The next
            // two cases work the same way.
            script = dynamicRowId(in.next()) + ".renameField(" + in.word() + ");";
            break;
         case 17:
            script = dynamicRowId(in.next()) + ".apply(" + in.word() + ");";
            break;
         case 18:
            script = deleteButtonId(in.next()) + ".performClick();";
            break;
         case 19:
            // The inspector may still be showing this object. The next step makes a new Thing, but
            // the inspector is not pointed at it until inspect runs again.
            script = "Thing.delete();";
            break;
         case 20:
            // Its lists may be open at this point, and events it has posted may still be waiting.
            script = "Bar.delete();";
            break;
         case 21:
            // Simulation time moves only in this step and after the last one, so whatever the
            // other operations put off can stay pending across several steps, deletions among
            // them.
            Sim::advanceToTime(Sim::getCurrentTime() + 1);
            break;
         case 22:
            script = "Insp.uninspect();";
            break;
         default:
            script = "Insp.delete();";
            break;
      }
      // Empty when the case called the objects directly or found nothing to act on.
      if (!script.empty())
         Con::evaluate(script.c_str(), false);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static bool started = false;
   if (!started)
   {
      startGui();
      started = true;
   }
   if (size > 4096)
      return 0;
   // Made only after the size check, so an input turned away leaves no canvas behind.
   makeCanvas();
   ToolOpReader in{ data, size };
   for (U32 steps = 0; steps < 512 && !in.done(); steps++)
      stepTools(in);
   // Each input starts from nothing: the closed lists and rebuilds run, then everything goes.
   Sim::advanceToTime(Sim::getCurrentTime() + 1);
   // Thing is not a child of the screen and has to be deleted by itself; the bar and the inspector
   // were added to Screen and go with the canvas.
   Con::evaluate("if (isObject(Thing)) Thing.delete(); Canvas.delete();", false);
   if (Sim::findObject("Canvas") || Sim::findObject("Screen"))
      FuzzSupport::fail("the canvas outlived its input");
   // Runs what the deletions themselves posted, so that no event is carried into the next input.
   Sim::advanceToTime(Sim::getCurrentTime() + 1);
   return 0;
}
