// Fuzz target of the debugger's source view: any bytes open as a file whose lines hold no line breaks or tabs; a match lies inside its row, and search, hover and drawing a selection kept from another file read nothing past the rows.
#include <string>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "gui/editor/dbgFileView.h"
#include "guiEditorFuzz.h"

namespace
{
   DbgFileView* gView = nullptr;

   /// After a search that matched (the find line and selection of another file are kept until then).
   void checkMatch(DbgFileView& view)
   {
      const S32 row = view.getFindLine();
      if (row < 0 || row >= view.getLineCount())
         FuzzSupport::fail("a match past the last line");
      if (view.getSelectionStart() < 0 || view.getSelectionEnd() > S32(std::string(view.getLineText(row)).size()))
         FuzzSupport::fail("a match past its row");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GuiEditorFuzz::startGui();
   if (!gView)
   {
      Con::evaluate(R"(
         new GuiControl(SourceScreen) { extent = "640 480";
            new GuiControl(SourceHolder) { extent = "400 200";
               new DbgFileView(FuzzSource);
            };
         };
         Canvas.setContent(SourceScreen);
      )",
                    false);
      gView = dynamic_cast<DbgFileView*>(Sim::findObject("FuzzSource"));
      if (!gView || !gView->isAwake())
         FuzzSupport::fail("no awake source view");
   }
   if (size > 0x40000)
      return 0;
   // Each input is a new file name: opening the name shown does nothing.
   static U32 inputs = 0;
   char name[64];
   Str::format(name, sizeof(name), "fuzz/source%u.cs", inputs++ % 2);
   {
      FileStream file;
      if (!gResourceManager->openFileForWrite(file, name))
         return 0;
      file.write(U32(size), data);
   }
   gView->openFile(name);
   for (S32 row = 0; row < gView->getLineCount(); row++)
      for (const char* c = gView->getLineText(row); *c; c++)
         if (*c == '\n' || *c == '\r' || *c == '\t')
            FuzzSupport::fail("a line break or tab kept in a row");

   const std::string text(reinterpret_cast<const char*>(data), size);
   const S32 lines = gView->getLineCount();
   gView->setBreakPosition(1);
   gView->setBreakPosition(lines);
   gView->setBreak(lines, true);
   gView->setCurrentLine(size ? S32(data[0]) % (lines + 2) - 1 : 0, true);
   for (size_t at = 0; at + 4 <= size && at < 64; at += 4)
   {
      if (gView->findString(text.substr(at, 3).c_str()))
         checkMatch(*gView);
      gView->hoverAt(Point2I(S32(data[at]) * 8, S32(data[at + 1]) * 2));
      gView->findCharacter(S32(data[at + 2]) % (lines + 1), S32(data[at + 3]) * 40);
   }
   if (gView->findString("a"))
      checkMatch(*gView);
   return 0;
}
