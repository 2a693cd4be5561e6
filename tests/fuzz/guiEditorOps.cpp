// Fuzz target of the GUI editor: byte-driven sequences of mouse, key and script operations, deleting the root, the add set and selected controls midway.
//
// Input: operations of three bytes each (operation, a, b) until the input ends.
#include <vector>

#include "guiEditorFuzz.h"

namespace
{
   /// Every control under the desk, the editor too, depth first.
   std::vector<SimObjectId> controlIds()
   {
      std::vector<SimObjectId> ids;
      SimSet* desk = dynamic_cast<SimSet*>(Sim::findObject("FuzzDesk"));
      // An earlier operation may have deleted the desk; the list is then empty and pick() returns
      // null.
      if (!desk)
         return ids;
      // The desk goes in by itself, since the iterator yields what is below it; index 0 is
      // therefore the desk.
      ids.push_back(desk->getId());
      for (SimSetIterator it(desk); *it; ++it)
         ids.push_back((*it)->getId());
      return ids;
   }

   // The list is rebuilt on each call because operations add and delete controls. The index wraps:
   // with ten ids, 23 picks ids[3]. The result may be null, the desk or the editor itself.
   GuiControl* pick(U8 index)
   {
      const std::vector<SimObjectId> ids = controlIds();
      if (ids.empty())
         return nullptr;
      return dynamic_cast<GuiControl*>(Sim::findObjectById(ids[index % ids.size()]));
   }

   // Scales two bytes to x from -40 to 725 and y from -20 to 490, so that points also fall outside
   // the 640 by 480 screen on every side.
   GuiEvent mouseEvent(U8 a, U8 b, U8 modifier)
   {
      GuiEvent event;
      event.mousePoint.set(S32(a) * 3 - 40, S32(b) * 2 - 20);
      event.modifier = modifier;
      event.mouseClickCount = 1;
      return event;
   }

   void run(GuiEditCtrl* editor, U8 operation, U8 a, U8 b)
   {
      char text[64];
      switch (operation % 20)
      {
         case 0:
            editor->onMouseDown(mouseEvent(a, b, 0));
            break;
         case 1:
            editor->onMouseDown(mouseEvent(a, b, ModLeftShift));
            break;
         case 2:
            // The bit varies among the bytes that reach this case: 22 (0x16) drags without shift,
            // 42 (0x2A) with it.
            editor->onMouseDragged(mouseEvent(a, b, operation & 0x20 ? ModShift : 0));
            break;
         case 3:
            editor->onMouseUp(mouseEvent(a, b, 0));
            break;
         case 4:
            editor->onRightMouseDown(mouseEvent(a, b, 0));
            break;
         case 5:
         {
            GuiEvent key;
            key.keyCode = a & 1 ? KEY_DELETE : KEY_BACKSPACE;
            key.modifier = b & 1 ? ModLeftCtrl : 0;
            editor->onKeyDown(key);
            break;
         }
         case 6:
            editor->select(pick(a));
            break;
         case 7:
            editor->selectControl(pick(a));
            break;
         case 8:
            editor->addSelection(pick(a));
            break;
         case 9:
            editor->removeSelection(pick(a));
            break;
         case 10:
            // Passes -1 to 7: a = 0 gives -1, a = 17 gives 7.
            editor->justify(S32(a % 9) - 1);
            break;
         case 11:
            editor->moveSelection(S32(a) - 128, S32(b) - 128);
            break;
         case 12:
            a & 1 ? editor->bringToFront() : editor->pushToBack();
            break;
         case 13:
            editor->deleteSelection();
            break;
         case 14:
            editor->selectAll();
            break;
         case 15:
            // Deletes the control directly, not through the editor, which may be holding it or be
            // the one deleted.
            if (GuiControl* control = pick(a))
               control->deleteObject();
            break;
         case 16:
            if (GuiControl* control = pick(a))
               editor->setRoot(control);
            break;
         case 17:
            editor->setCurrentAddSet(pick(a));
            break;
         case 18:
            // The longest text, with both numbers at 255, takes 61 characters and the terminator,
            // so it fits the 64 bytes; "return " is added outside this buffer.
            Str::format(text, sizeof(text), "new GuiControl() { position = \"%d %d\"; extent = \"20 20\"; };", a, b);
            if (GuiControl* control = dynamic_cast<GuiControl*>(
                   Sim::findObject(Con::evaluate((std::string("return ") + text).c_str(), false))))
               editor->addNewCtrl(control);
            break;
         default:
            if (editor->saveSelection("fuzz/ops.gui"))
               editor->loadSelection("fuzz/ops.gui");
            break;
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GuiEditorFuzz::startGui();
   if (size > 3 * 400)
      return 0;
   GuiEditCtrl* editor = GuiEditorFuzz::makeScreen();
   const SimObjectId editorId = editor->getId();
   // One or two bytes left over at the end are ignored.
   for (size_t at = 0; at + 3 <= size; at += 3)
   {
      editor = dynamic_cast<GuiEditCtrl*>(Sim::findObjectById(editorId));
      if (!editor)
         break;
      run(editor, data[at], data[at + 1], data[at + 2]);
      // The operation may have deleted the editor, so it is looked up again by id before use; null
      // here skips the check and ends the loop on the next pass.
      if ((editor = dynamic_cast<GuiEditCtrl*>(Sim::findObjectById(editorId))) != nullptr)
         GuiEditorFuzz::checkEditor(editor);
   }
   // Operations can stop between a press and its release, so a lock still held is let go while the
   // editor exists, before endScreen() deletes the desk.
   if (editor && editor->isMouseLocked())
      editor->mouseUnlock();
   GuiEditorFuzz::endScreen();
   return 0;
}
