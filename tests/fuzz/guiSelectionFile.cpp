// Fuzz target of the GUI editor's selection file: any text without loops or function definitions loaded into a screen; the loaded controls join the add set, save and load again.
//
// The file is script, run by exec: a loop in it is the script engine's, not the reader's, so texts
// that could form one (loops, functions, nested runs) are left out.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "guiEditorFuzz.h"

namespace
{
   bool mayRun(std::string text)
   {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      for (const char* word : { "while", "for", "function", "exec", "eval", "call", "schedule", "package", "quit",
                                "compile", "setcontent", "delete" })
         if (text.find(word) != std::string::npos)
            return false;
      return true;
   }

   bool writeFile(const char* name, const std::string& text)
   {
      FileStream file;
      if (!gResourceManager->openFileForWrite(file, name))
         return false;
      file.write(U32(text.size()), text.data());
      return true;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GuiEditorFuzz::startGui();
   if (size > 0x10000)
      return 0;
   std::string text(reinterpret_cast<const char*>(data), size);
   text = text.substr(0, text.find('\0'));
   if (!mayRun(text) || !writeFile("fuzz/selection.gui", text))
      return 0;

   GuiEditCtrl* editor = GuiEditorFuzz::makeScreen();
   SimObjectPtr<GuiEditCtrl> held(editor);
   editor->loadSelection("fuzz/selection.gui");
   if (!held)
   {
      GuiEditorFuzz::endScreen();
      return 0;
   }
   GuiEditorFuzz::checkEditor(editor);
   GuiControl* set = editor->getCurrentAddSet();
   for (GuiControl* control : editor->getSelection())
   {
      if (control->getParent() != set)
         FuzzSupport::fail("a loaded control outside the add set");
      if (control->controlIsChild(set))
         FuzzSupport::fail("a loaded control holds the add set");
   }

   // What was loaded saves and loads back as as many controls.
   const U32 loaded = editor->getSelection().size();
   if (loaded > 0 && editor->saveSelection("fuzz/again.gui"))
   {
      editor->deleteSelection();
      editor->loadSelection("fuzz/again.gui");
      if (held && editor->getSelection().size() != loaded)
         FuzzSupport::fail("a saved selection loaded back with another count");
   }
   if (held)
   {
      editor->justify(5);
      editor->moveSelection(3, -3);
      GuiEditorFuzz::checkEditor(editor);
   }
   GuiEditorFuzz::endScreen();
   return 0;
}
