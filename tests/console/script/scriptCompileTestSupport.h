// Helpers shared by the script scanner, grammar and compiler tests: token lists, compiled words, captured output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/script/ast.h"
#include "console/script/compiler.h"
#include "console/script/scanner.h"
#include "core/stringTable.h"
#include "support/printedLines.h"

namespace scriptTest
{
   /// Every token of a text (End excluded).
   inline std::vector<ScriptTokenValue> scanAll(const char* text,
                                                const ScriptScanner::Dialect& dialect = ScriptScanner::scriptDialect())
   {
      ScriptScanner scanner(dialect);
      scanner.setScanBuffer(text, "scan.cs");
      std::vector<ScriptTokenValue> tokens;
      for (;;)
      {
         ScriptTokenValue token = scanner.scan();
         if (token.kind == ScriptToken::End)
            return tokens;
         tokens.push_back(token);
      }
   }

   inline std::vector<S32> kinds(const std::vector<ScriptTokenValue>& tokens)
   {
      std::vector<S32> result;
      for (const ScriptTokenValue& token : tokens)
         result.push_back(token.kind);
      return result;
   }

   /// The code words of a compilation, final RETURN included.
   inline std::vector<U64> words(const Compiler::CompileResult& result)
   {
      return std::vector<U64>(result.code, result.code + result.codeSize);
   }

   inline std::vector<U64> compileWords(const char* text, const char* fileName = "test.cs",
                                        Compiler::IdentMode mode = Compiler::IdentImmediate)
   {
      Compiler::CompileResult result;
      Compiler::compileText(text, fileName, mode, result);
      return words(result);
   }

   inline U64 ident(const char* name)
   {
      return Compiler::identToWord(gStringTable->insert(name));
   }

   /// The text at a byte offset of a compiled string block.
   inline std::string stringAt(const char* block, U32 offset)
   {
      return std::string(block + offset);
   }

   /// Makes the global string table the compiler interns into.
   class ScriptCompileTest : public ::testing::Test
   {
   protected:
      void SetUp() override { StringTable::create(); }
   };
}
