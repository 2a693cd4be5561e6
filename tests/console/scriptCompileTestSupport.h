// Helpers shared by the script scanner, grammar and compiler tests: token lists, compiled words, captured output.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "console/ast.h"
#include "console/compiler.h"
#include "console/scanner.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"

namespace scriptTest
{
   struct Line
   {
      Con::ConsoleLogLevel level;
      std::string text;
   };

   /// Collects every printed line while alive.
   class OutputCapture
   {
   public:
      OutputCapture()
      {
         lines().clear();
         mPrevious = Con::getOutputSink();
         Con::setOutputSink(&OutputCapture::sink);
      }
      ~OutputCapture() { Con::setOutputSink(mPrevious); }

      static std::vector<Line>& lines()
      {
         static std::vector<Line> captured;
         return captured;
      }

      /// Number of lines equal to text (any level).
      static int count(const std::string& text)
      {
         int n = 0;
         for (const Line& line : lines())
            n += line.text == text;
         return n;
      }

      static bool containsSubstring(const std::string& text)
      {
         for (const Line& line : lines())
            if (line.text.find(text) != std::string::npos)
               return true;
         return false;
      }

   private:
      static void sink(Con::ConsoleLogLevel level, Con::ConsoleLogEntryType, const char* format, va_list args)
      {
         char buffer[4096];
         vsnprintf(buffer, sizeof(buffer), format, args);
         lines().push_back({ level, buffer });
      }

      Con::OutputSink mPrevious;
   };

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
