// Fuzz target of the compiled-script (".dso") reader: a whole file, version word first, as "exec" reads it.
//
// A file the reader accepts must also stand up to the line-table queries the debugger makes, and run:
// the reader's checks are what the interpreter relies on. Loops that damage formed are cut short by a
// budget of line starts.
#include "console/core/console.h"
#include "console/script/codeBlock.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzSupport.h"
#include "support/scriptRunGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initScriptRuns();
   if (size > 0xFFFFFFFFu)
      return 0;

   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   U32 version = 0;
   if (!stream.read(&version) || version != ConsoleScriptEngine::CompiledVersion)
      return 0;

   CodeBlock* block = new CodeBlock;
   block->incRefCount();
   if (block->read(gStringTable->insert("fuzz/block.cs"), stream))
   {
      if (!block->codeSize || stream.getPosition() > size)
         FuzzSupport::fail("an accepted block has no code or was read past its end");
      FuzzSupport::probeLoadedBlock(*block);
      if (ScriptRunGuard::run(*block, 2000))
         FuzzSupport::endScriptRun();
   }
   block->decRefCount();
   return 0;
}
