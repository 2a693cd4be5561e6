// Fuzz target of the script compiler: any text through both front ends, in both identifier modes.
//
// Besides not crashing, a compilation must agree with itself: both identifier modes make code of the
// same size, and what the compiled-file writer makes of a file-mode result the reader accepts again,
// word for word.
#include <string>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/script/codeVerifier.h"
#include "console/script/compiler.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzSupport.h"

namespace
{
   /// An upper bound of the compiled-file size of a result.
   U32 compiledSizeBound(const Compiler::CompileResult& result)
   {
      U64 size = 64 + U64(result.globalStringsSize) + result.functionStringsSize +
                 8ull * (result.globalFloatCount + result.functionFloatCount) + 5ull * result.codeSize +
                 8ull * result.lineBreakPairCount;
      for (const auto& record : result.identifiers)
         size += 8 + 4ull * record.positions.size();
      return U32(size);
   }

   void checkRoundTrip(const Compiler::CompileResult& result)
   {
      std::vector<U8> buffer(compiledSizeBound(result));
      MemStream out(U32(buffer.size()), buffer.data());
      if (!CodeBlock::writeCompiled(out, result))
         FuzzSupport::fail("the compiled-file writer failed");
      const U32 written = out.getPosition();

      MemStream in(written, buffer.data(), true, false);
      CodeBlock* block = new CodeBlock;
      block->incRefCount();
      if (!block->read(gStringTable->insert("fuzz/compiled.cs"), in))
         FuzzSupport::fail("the reader refused what the compiler wrote");
      if (in.getPosition() != written)
         FuzzSupport::fail("the reader left part of the compiled file unread");
      if (block->codeSize != result.codeSize)
         FuzzSupport::fail("the code read back differs in size");
      // Identifier words are 0 in a file-mode result; the reader fills them in. The reader moves
      // tags that the file gives too little room for, so a tag is compared by its text. The
      // interpreter's fused instructions are in memory only: fileWord gives the words as compiled.
      CodeVerifier verifier;
      CodeTables tables{ result.globalStringsSize, result.functionStringsSize, result.globalFloatCount,
                         result.functionFloatCount };
      if (!verifier.checkLayout(result.code, result.codeSize, tables))
         FuzzSupport::fail("the compiler's own code fails the layout check");
      for (U32 i = 0; i < result.codeSize; i++)
      {
         CodeVerifier::SlotKind slot = verifier.getSlot(i);
         if (slot == CodeVerifier::SlotTagGlobal || slot == CodeVerifier::SlotTagFunction)
         {
            bool global = slot == CodeVerifier::SlotTagGlobal;
            const char* wrote = (global ? result.globalStrings : result.functionStrings) + result.code[i];
            const char* read = (global ? block->globalStrings : block->functionStrings) + block->code[i];
            if (std::string(wrote) != read)
               FuzzSupport::fail("a tag read back differs");
         }
         else if (result.code[i] && block->fileWord(i) != result.code[i])
            FuzzSupport::fail("a code word read back differs");
      }
      FuzzSupport::probeLoadedBlock(*block);
      block->decRefCount();
   }

   void compileBoth(const Compiler::FrontEnd& frontEnd, const char* text, const char* fileName)
   {
      Compiler::CompileResult immediate;
      Compiler::compileText(frontEnd, text, fileName, Compiler::IdentImmediate, immediate);

      Compiler::CompileResult file;
      Compiler::compileText(frontEnd, text, fileName, Compiler::IdentFile, file);

      if (immediate.empty != file.empty || immediate.syntaxError != file.syntaxError ||
          immediate.codeSize != file.codeSize)
         FuzzSupport::fail("the identifier modes disagree");
      if (file.sizeMismatch || immediate.sizeMismatch)
         FuzzSupport::fail("the two compiler passes disagree on the code size");
      // A text with a syntax error is neither run nor written (the code of what was parsed before a
      // recovery need not be whole).
      if (!file.syntaxError)
         checkRoundTrip(file);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();

   // Script text ends at its first NUL, as text read from a file does.
   const std::string text(reinterpret_cast<const char*>(data), size);
   compileBoth(Compiler::getScriptFrontEnd(), text.c_str(), "fuzz/input.cs");
   compileBoth(Compiler::getBasFrontEnd(), text.c_str(), "fuzz/input.bas");
   // Evaluated text has no file name.
   compileBoth(Compiler::getScriptFrontEnd(), text.c_str(), nullptr);
   return 0;
}
