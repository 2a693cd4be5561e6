// Fuzz target of the creator tree driven by script: byte-coded addGroup, addItem, getParent, getName,
// isGroup, clear and fileNameMatch with good, bad and huge ids, clicks anywhere with single and
// double counts, and the tree deleted midway.
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "editor/creatorTree.h"
#include "fuzzSupport.h"

namespace
{
   // No word holds a quote mark, so each stays inside the quoted argument it is pasted into.
   // "Shapes" and "shapes" differ only in case.
   const char* const gWords[] = { "Shapes",  "shapes", "",   "x = 1; quit(); //", "Sterrain_a",
                                  "terrain", "s",      "-1", "2147483647" };
   constexpr U32 WordCount = sizeof(gWords) / sizeof(gWords[0]);

   struct Reader
   {
      const uint8_t* data;
      size_t size;
      size_t at = 0;
      bool done() const { return at >= size; }
      // Past the end this gives 0 without moving on, so an operation cut short still gets all its
      // arguments: id "-2" and the word "Shapes".
      U8 byte() { return at < size ? data[at++] : 0; }
      const char* word() { return gWords[byte() % WordCount]; }
      /// Mostly small ids, sometimes far out of range.
      std::string id()
      {
         const U8 b = byte();
         // Odd bytes give the lowest S32, even ones a number too large for 32 bits: 251 gives
         // -2147483648, 250 gives 99999999999.
         if (b >= 250)
            return b & 1 ? "-2147483648" : "99999999999";
         // Ids run from -2 to 21, so byte 0 gives -2 and byte 249 gives 7.
         return std::to_string(S32(b % 24) - 2);
      }
   };

   void call(const std::string& script)
   {
      Con::evaluate(script.c_str(), false);
   }

   void step(Reader& in)
   {
      // Looked up by name in every step, since an earlier step may have deleted the tree and a
      // kept pointer would dangle.
      CreatorTree* tree = dynamic_cast<CreatorTree*>(Sim::findObject("FuzzTree"));
      const U8 op = in.byte() % 9;
      if (!tree)
      {
         // A step that finds no tree spends its one byte on making a new one; the operation it
         // coded is dropped.
         call("new CreatorTree(FuzzTree) {};");
         return;
      }
      const std::string target = "FuzzTree.";
      switch (op)
      {
         case 0:
            call(target + "addGroup(" + in.id() + ", \"" + in.word() + "\");");
            break;
         case 1:
            call(target + "addItem(" + in.id() + ", \"" + in.word() + "\", \"" + in.word() + "\");");
            break;
         case 2:
            call(target + "getParent(" + in.id() + "); FuzzTree.getName(" + in.id() + ");");
            break;
         case 3:
            call(target + "isGroup(" + in.id() + "); FuzzTree.getValue(" + in.id() + ");");
            break;
         case 4:
            call(target + "fileNameMatch(\"" + in.word() + "\", \"" + in.word() + "\", \"" + in.word() + "\");");
            break;
         case 5:
         case 6:
         {
            GuiEvent event;
            // x runs from -20 to 235 and y from -30 to 735 in steps of 3, so clicks also land left
            // of and above the origin.
            event.mousePoint.set(S32(in.byte()) - 20, S32(in.byte()) * 3 - 30);
            event.mouseClickCount = U8(op == 6 ? 2 : 1);
            tree->onMouseDown(event);
            tree->onMouseUp(event);
            call(target + "getSelected();");
            break;
         }
         case 7:
            call(target + "clear();");
            break;
         default:
            tree->deleteObject();
            break;
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static bool started = false;
   if (!started)
   {
      FuzzSupport::initScriptRuns();
      started = true;
   }
   if (size > 4096)
      return 0;
   Reader in{ data, size };
   call("new CreatorTree(FuzzTree) {};");
   for (U32 steps = 0; steps < 512 && !in.done(); steps++)
      step(in);
   // The last step may have deleted the tree. One still there goes now, so the next input starts
   // with an empty tree under the same name.
   if (SimObject* tree = Sim::findObject("FuzzTree"))
      tree->deleteObject();
   return 0;
}
