// Code blocks: the compiled-script file byte for byte, its reader's checks, line tables, breakpoints, "exec".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/core/scriptFiles.h"
#include "console/objects/simBase.h"
#include "console/core/variableDictionary.h"
#include "console/consoleTestSupport.h"
#include "console/script/compiledFileBytes.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "support/scratchDirectory.h"

namespace
{
   // Whole compiled files are held as byte vectors. compileToBytes makes one from script text,
   // tests compare it with == or change a copy, and loadAndRun takes it back through the reader,
   // so a test can follow one file from text to result.
   typedef std::vector<U8> Bytes;

   // Takes the value apart from its lowest byte up, so the order in the file does not depend on
   // the machine: 70000 (0x11170) gives 70 11 01 00.
   void putU32(Bytes& out, U32 value)
   {
      for (U32 i = 0; i < 4; i++)
         out.push_back(U8(value >> (i * 8)));
   }

   /// The compiled-file form of a text, version word first.
   Bytes compileToBytes(const char* text, const char* fileName = "test/block.cs")
   {
      Compiler::CompileResult result;
      Compiler::compileText(text, fileName, Compiler::IdentFile, result);
      EXPECT_FALSE(result.syntaxError) << text;
      // Text without statements compiles to an empty result with no code. Compiling a null
      // statement list instead gives the lone RETURN that EmptyScriptFileIsExact expects; freeAll
      // comes first because the same result object is filled again.
      if (result.empty && !result.code)
      {
         result.freeAll();
         Compiler::compileStatements(nullptr, result);
      }
      // The stream writes into a fixed 1 MiB buffer, so a larger script would fail the write
      // checks below. Cutting the buffer to the stream position afterwards leaves exactly the
      // written bytes, which the == comparisons and the tests that look at the file's tail rely
      // on.
      Bytes buffer(1 << 20);
      MemStream stream(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(stream.write(U32(ConsoleScriptEngine::CompiledVersion)));
      EXPECT_TRUE(CodeBlock::writeCompiled(stream, result));
      buffer.resize(stream.getPosition());
      return buffer;
   }

   /// Reads bytes written by compileToBytes (after the version word) into a new block and, when
   /// that succeeds, runs its top-level code. Returns whether the block was accepted.
   bool loadAndRun(const Bytes& bytes, const char* fileName = "test/block.cs", std::string* result = nullptr)
   {
      // Without four bytes there is no version word to step over. Truncation tests therefore start
      // at length 4, where the reader itself has to refuse.
      if (bytes.size() < 4)
         return false;
      MemStream stream(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      U32 version = 0;
      // The version is read only to move the stream on; its value is not compared here.
      // CodeBlock::read expects to start at the word after it.
      stream.read(&version);
      CodeBlock* block = new CodeBlock;
      // This reference holds the block through read and exec and is dropped on both outcomes. A
      // block that declared functions can outlive it: CompiledFileRunsLikeTheSource still calls
      // cbtJoin and finds the block after this function has returned.
      block->incRefCount();
      bool ok = block->read(gStringTable->insert(fileName), stream);
      if (ok)
      {
         const char* ret = block->exec(0, fileName, nullptr, 0, nullptr, false, nullptr, -1);
         // The returned text is copied while the reference is still held, so the caller's string
         // does not depend on the block or on later script calls.
         if (result)
            *result = ret;
      }
      block->decRefCount();
      return ok;
   }

   // Installs the script engine before each test and removes it afterwards, so Con::evaluate and
   // Con::executef work inside the test bodies. ExecTest builds on this and has to call both
   // methods itself.
   class CodeBlockTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         CodeBlock::installScriptEngine();
      }
      void TearDown() override { CodeBlock::removeScriptEngine(); }
   };
}

TEST_F(CodeBlockTest, EmptyScriptFileIsExact)
{
   // The smallest file is 33 bytes: the version, four table counts, the code size and the pair
   // count make 28, then come one byte of code and the four-byte identifier count.
   Bytes expected;
   putU32(expected, 36);
   for (int i = 0; i < 4; i++)
      putU32(expected, 0);   // two string tables, two float tables
   putU32(expected, 1);      // code size: the final RETURN
   putU32(expected, 0);      // no line-break pairs
   expected.push_back(U8(Compiler::RETURN));
   putU32(expected, 0);      // no identifiers
   EXPECT_EQ(compileToBytes(""), expected);
   // A comment yields no statements, so it takes the same path as empty text and must not leave a
   // line-break pair or a string behind.
   EXPECT_EQ(compileToBytes("// only a comment\n"), expected);
}

TEST_F(CodeBlockTest, CodeWordsAbove254AreEscaped)
{
   // 254 is the largest word that fits in one byte. 0xFF marks a four-byte word, so 255 itself has
   // to be escaped too, or a reader would take it for the mark.
   for (U32 value : { 254u, 255u, 70000u })
   {
      std::string text = "$x = " + std::to_string(value) + ";";
      Bytes expected;
      putU32(expected, 36);
      // Table sizes are in bytes and include the terminating zero, so "$x" counts as 3.
      putU32(expected, 3);   // "$x"
      expected.insert(expected.end(), { '$', 'x', 0 });
      putU32(expected, 0);
      putU32(expected, 0);
      putU32(expected, 0);
      // The code size counts words, not bytes. It is 7 for all three values, though the code takes
      // 7 bytes for 254 and 11 for 255 and 70000.
      putU32(expected, 7);   // PUSH_INT v, VAR_SELECT_CREATE x, VAR_SAVE_INT, INT_DROP, RETURN
      putU32(expected, 1);
      expected.push_back(Compiler::PUSH_INT);
      if (value <= 254)
         expected.push_back(U8(value));
      else
      {
         expected.push_back(0xFF);
         putU32(expected, value);
      }
      expected.insert(expected.end(), { Compiler::VAR_SELECT_CREATE, 0, Compiler::VAR_SAVE_INT, Compiler::INT_DROP,
                                        Compiler::RETURN });
      // The file holds the plain line number. In a loaded block the same entry is shifted up by
      // eight bits, as the search through lineBreakPairs in LinesOfMessagesAndBreakpoints shows.
      putU32(expected, 1);   // line 1 at position 0
      putU32(expected, 0);
      // Positions count words from 0, operands included: PUSH_INT is 0, its value 1,
      // VAR_SELECT_CREATE 2 and the name operand 3. The operand itself is stored as 0, and the
      // table says which string belongs there.
      putU32(expected, 1);   // one identifier: offset 0, at position 3
      putU32(expected, 0);
      putU32(expected, 1);
      putU32(expected, 3);
      EXPECT_EQ(compileToBytes(text.c_str()), expected) << text;
   }
}

TEST_F(CodeBlockTest, IdentifiersDifferingInCaseShareOneRecord)
{
   Bytes bytes = compileToBytes("$Abc = 1; $aBC = 2; $abc = 3;");
   // The identifier table is the tail: count 1, offset 0, three positions.
   ASSERT_GE(bytes.size(), 24u);
   // One record with three positions is six words, 24 bytes. Had the spellings been kept apart
   // there would be three records, and these last 24 bytes would not begin with a count of 1. The
   // positions themselves are not compared.
   Bytes tail(bytes.end() - 24, bytes.end());
   Bytes expected;
   putU32(expected, 1);
   putU32(expected, 0);
   putU32(expected, 3);
   EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 12), expected);
}

TEST_F(CodeBlockTest, CompiledFileRunsLikeTheSource)
{
   const char* text = "function cbtJoin(%a, %b) { %s = %a @ \"-\" @ %b @ \" \" @ 2.5 * %b; return %s; }\n"
                      "$cbt::tag = 'a tag';\n"
                      "$cbt::list[1, \"two\"] = cbtJoin(\"x\", 4);\n"
                      "return $cbt::list1_two @ \"|\" @ (getSubStr($cbt::tag, 0, 1) $= \"\\x01\");\n";
   // cbtJoin("x", 4) joins "x", "-", 4, a space and 2.5 * 4 = 10. The two indices are joined with
   // an underscore into the name $cbt::list1_two, and the last part is 1 because a tagged string
   // starts with byte 1.
   std::string fromSource = Con::evaluate(text, false, "test/source.cs");
   EXPECT_EQ(fromSource, "x-4 10|1");
   std::string fromFile;
   ASSERT_TRUE(loadAndRun(compileToBytes(text), "test/compiled.cs", &fromFile));
   EXPECT_EQ(fromFile, fromSource);
   // Calling the function after loadAndRun has dropped its reference shows that code and strings
   // used by a declared function stay alive. 2.5 * 2 gives the 5.
   EXPECT_STREQ(Con::executef("cbtJoin", "p", "2"), "p-2 5");
   // A block read from a file knows its root directory.
   CodeBlock* block = CodeBlock::find(gStringTable->insert("test/compiled.cs"));
   ASSERT_NE(block, nullptr);
   EXPECT_STREQ(block->modPath, "test");
}

TEST_F(CodeBlockTest, EveryTruncationIsRefused)
{
   // The text is chosen to fill several sections of the file: strings, a function with a recursive
   // call, a jump and identifiers, so that cuts fall into different parts of the reader.
   Bytes bytes = compileToBytes("function cbtTrunc(%n) { if (%n > 1) return %n * cbtTrunc(%n - 1); return 1; }\n"
                                "$cbt::t = cbtTrunc(5) @ \"done\";\n");
   // The uncut file has to pass first; otherwise the refusals below could come from something
   // other than the missing bytes.
   ASSERT_TRUE(loadAndRun(bytes));
   CapturedOutput output;
   for (size_t length = 4; length < bytes.size(); length++)
   {
      Bytes cut(bytes.begin(), bytes.begin() + length);
      EXPECT_FALSE(loadAndRun(cut)) << "accepted a file cut at " << length;
   }
   EXPECT_NE(output.all().find("is damaged"), std::string::npos);
}


TEST_F(CodeBlockTest, DamagedFilesAreRefusedOrRunSafely)
{
   // Every single-byte change is either refused or loads without touching memory outside the
   // block (the sanitizer build watches). Changes outside the code also run; damaged code that
   // passes the checks may loop for ever, so it is only loaded.
   // No loops: with its code intact, a run ends whatever its tables and identifiers say.
   Bytes bytes = compileToBytes("function cbtD(%a) { %x = %a @ \"s\"; if (%x $= \"1.5s\") %x = %x @ 1;"
                                " return %x; }\n$cbt::d = cbtD(1.5) @ 'tag' @ 2.5;\n");
   size_t codeBegin, codeEnd;
   // The search starts at 4, behind the version word. The range it gives is half open, as the test
   // against codeBegin and codeEnd below shows, and uses the same indices as bytes.
   findCodeBytes(bytes, 4, codeBegin, codeEnd);
   ASSERT_LT(codeBegin, codeEnd);
   CapturedOutput output;
   U32 refused = 0;
   for (size_t i = 4; i < bytes.size(); i++)
   {
      // The masks flip the lowest bit, the highest bit and all eight. None is zero, so the byte
      // differs every time: small changes move an offset by one, large ones turn a small count
      // into a huge one.
      for (U8 change : { U8(0x01), U8(0x80), U8(0xFF) })
      {
         Bytes damaged = bytes;
         damaged[i] ^= change;
         // The reader gets the data from byte 4 on, and the loop starts there as well, so the
         // version is neither changed nor read.
         MemStream stream(U32(damaged.size() - 4), damaged.data() + 4, true, false);
         CodeBlock* block = new CodeBlock;
         block->incRefCount();
         bool ok = block->read(gStringTable->insert("test/damaged.cs"), stream);
         if (!ok)
            refused++;
         else if (i < codeBegin || i >= codeEnd)
            block->exec(0, "test/damaged.cs", nullptr, 0, nullptr, false, nullptr, -1);
         block->decRefCount();
      }
   }
   EXPECT_GT(refused, 0u);
   // Damaged runs must not leave a call frame behind. One left-over frame would stay for every
   // later script, which is why the depth is checked once after all runs, together with a plain
   // evaluation.
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
   EXPECT_EQ(Con::evaluate("return 1 + 1;"), std::string("2"));
}

TEST_F(CodeBlockTest, SpecificDamageIsRefusedWithAReason)
{
   // Hand-made files: header fields, then the code.
   auto makeFile = [](const Bytes& code, U32 codeSize, const Bytes& tail)
   {
      Bytes file;
      putU32(file, 36);
      putU32(file, 3);
      file.insert(file.end(), { 'a', 'b', 0 });
      putU32(file, 0);
      putU32(file, 1);   // one global float
      // The float table's eight bytes are the double 1.0 with its low word first. The zero after
      // them is the count of the empty function float table.
      putU32(file, 0);
      putU32(file, 0x3FF00000);
      putU32(file, 0);
      putU32(file, codeSize);
      putU32(file, 0);
      file.insert(file.end(), code.begin(), code.end());
      file.insert(file.end(), tail.begin(), tail.end());
      return file;
   };
   Bytes noIdents;
   putU32(noIdents, 0);

   struct Case
   {
      const char* what;
      // Each element is one byte of the file and one word of code, so no value here may be 255,
      // which would start an escaped word.
      Bytes code;
      // The identifier table that closes the file. In VAR_SELECT, 0, RETURN the name operand is
      // word 1, so identAt(1) fits, identAt(0) points at the opcode and identAt(7) lies past the
      // three words.
      Bytes tail;
      const char* refusal;   // the reason printed, or null when the file is accepted
   };
   // An identifier table with one record: string offset 0, used at the single given word position.
   auto identAt = [](U32 position)
   {
      Bytes t;
      putU32(t, 1);
      putU32(t, 0);
      putU32(t, 1);
      putU32(t, position);
      return t;
   };
   // Jump targets count words from 0. In "paths meet with different depths" word 6 is RETURN,
   // reached by the jump with no integer and by falling through with one. In "branches that agree"
   // the jump keeps its integer, so word 6 sees one on both paths. The growing loop returns to
   // word 0 with an extra integer, while JUMP_IF_INT takes it off first. In the last two cases the
   // function's end operand is 11 or 9: word 10 still belongs to the first body, and the second
   // body's last instruction is PUSH_INT.
   const std::vector<Case> cases = {
      { "fine", { Compiler::PUSH_STR, 0, Compiler::STR_DROP, Compiler::RETURN }, noIdents, nullptr },
      { "string offset past its table", { Compiler::PUSH_STR, 3, Compiler::STR_DROP, Compiler::RETURN },
        noIdents, "a string offset lies outside its table" },
      { "float index past its table", { Compiler::PUSH_FLT, 1, Compiler::FLT_DROP, Compiler::RETURN },
        noIdents, "a float index lies outside its table" },
      { "jump past the code", { Compiler::JUMP, 9, Compiler::RETURN },
        noIdents, "a jump target lies outside the code" },
      { "jump into an operand", { Compiler::JUMP, 1, Compiler::RETURN },
        noIdents, "a jump lands outside an instruction of its own code" },
      { "no final RETURN", { Compiler::PUSH_INT, 1, Compiler::INT_DROP }, noIdents, "the code does not end in RETURN" },
      { "missing variable name", { Compiler::VAR_SELECT, 0, Compiler::RETURN },
        noIdents, "a name operand has no identifier" },
      { "variable name given", { Compiler::VAR_SELECT, 0, Compiler::RETURN }, identAt(1), nullptr },
      { "identifier at an opcode", { Compiler::VAR_SELECT, 0, Compiler::RETURN },
        identAt(0), "an identifier position is not an identifier operand" },
      { "identifier past the code", { Compiler::VAR_SELECT, 0, Compiler::RETURN },
        identAt(7), "an identifier position is not an identifier operand" },
      { "unresolved function call stored as CALL", { Compiler::ARG_FRAME, Compiler::CALL, 0, 0, 0, Compiler::RETURN },
        identAt(2), "a bad call type" },
      { "breakpoint stored", { Compiler::BREAKPOINT, Compiler::RETURN }, noIdents, "a breakpoint in stored code" },
      { "pop from an empty stack", { Compiler::INT_DROP, Compiler::INT_DROP, Compiler::RETURN },
        noIdents, "an instruction takes more integers than the stack holds" },
      { "value left at the end", { Compiler::PUSH_INT, 1, Compiler::RETURN }, noIdents,
        "the code ends with values left on a stack" },
      // A word the identifier table does not list would be taken for a string's address.
      { "unlisted identifier word", { Compiler::VAR_SELECT, 200, Compiler::RETURN },
        noIdents, "an identifier word is not empty" },
      { "listed identifier word not empty", { Compiler::VAR_SELECT, 200, Compiler::RETURN },
        identAt(1), "an identifier word is not empty" },
      { "unlisted optional identifier",
        { Compiler::ARG_FRAME, Compiler::CALL_RESOLVE, 0, 77, 0, Compiler::STR_DROP, Compiler::RETURN },
        identAt(2), "an identifier word is not empty" },
      { "call with its frame", { Compiler::ARG_FRAME, Compiler::CALL_RESOLVE, 0, 0, 0, Compiler::STR_DROP, Compiler::RETURN },
        identAt(2), nullptr },
      { "call without a frame", { Compiler::CALL_RESOLVE, 0, 0, 0, Compiler::STR_DROP, Compiler::RETURN },
        identAt(1), "a call or object without an argument frame" },
      { "rewind without an advance", { Compiler::STR_REWIND, Compiler::RETURN },
        noIdents, "a string is rewound past its start" },
      { "rewind into an argument frame",
        { Compiler::ARG_FRAME, Compiler::STR_REWIND, Compiler::CALL_RESOLVE, 0, 0, 0, Compiler::RETURN },
        identAt(3), "a string is rewound past its start" },
      { "paths meet with different depths",
        { Compiler::PUSH_INT, 1, Compiler::JUMP_IF_INT, 6, Compiler::PUSH_INT, 2, Compiler::RETURN },
        noIdents, "paths meet with different stack depths" },
      { "branches that agree",
        { Compiler::PUSH_INT, 1, Compiler::JUMP_IF_NOT_KEEP, 6, Compiler::PUSH_INT, 2, Compiler::INT_DROP,
          Compiler::RETURN },
        noIdents, nullptr },
      { "field used before one is selected", { Compiler::FIELD_LOAD_STR, Compiler::RETURN },
        noIdents, "a field is used before one is selected" },
      { "object added outside its creation", { Compiler::PUSH_INT, 0, Compiler::OBJ_ADD, 1, Compiler::INT_DROP,
        Compiler::RETURN }, noIdents, "an object is added outside its creation" },
      { "object ended outside its creation", { Compiler::OBJ_END, 1, Compiler::RETURN },
        noIdents, "an object ends outside its creation" },
      { "loop that grows the stack", { Compiler::PUSH_INT, 1, Compiler::JUMP, 0, Compiler::RETURN }, noIdents,
        "paths meet with different stack depths" },
      { "loop that keeps the stack", { Compiler::PUSH_INT, 0, Compiler::JUMP_IF_INT, 0, Compiler::RETURN },
        noIdents, nullptr },
      { "jump into a function's body",
        { Compiler::JUMP, 10, Compiler::FUNC_DECL, 0, 0, 0, 1, 11, 0, Compiler::RETURN, Compiler::RETURN,
          Compiler::RETURN },
        identAt(3), "a jump lands outside an instruction of its own code" },
      { "function body falls out of its end",
        { Compiler::FUNC_DECL, 0, 0, 0, 1, 9, 0, Compiler::PUSH_INT, 1, Compiler::RETURN },
        identAt(1), "a function body does not end in RETURN" },
   };
   for (const Case& c : cases)
   {
      // Captured anew for each case, so a reason printed for an earlier one cannot satisfy the
      // search below.
      CapturedOutput output;
      // Accepted cases are also run, so each of them has to end. The accepted loop does because it
      // pushes 0 and its conditional jump is not taken.
      EXPECT_EQ(loadAndRun(makeFile(c.code, U32(c.code.size()), c.tail)), c.refusal == nullptr) << c.what;
      if (c.refusal)
      {
         EXPECT_NE(output.all().find("is damaged"), std::string::npos) << c.what;
         EXPECT_NE(output.all().find(c.refusal), std::string::npos) << c.what << ": " << output.all();
      }
   }

   // Counts larger than the file are refused before anything is allocated for them.
   Bytes huge;
   putU32(huge, 36);
   // A string table of almost 4 GiB is claimed in a file of eight bytes. The second file claims
   // 0x7FFFFFFF code words but holds one byte of code, and a word takes at least one byte.
   putU32(huge, 0xFFFFFFF0);
   EXPECT_FALSE(loadAndRun(huge));
   EXPECT_FALSE(loadAndRun(makeFile({ Compiler::RETURN }, 0x7FFFFFFF, noIdents)));
}

namespace
{
   // The handler is a plain function without a context argument, so its counter is shared here.
   // Tests set it before each run and can read from it how often the handler was called.
   U32 gNextTagId = 0;
   // Ignores the text and hands out a new id on every call, so adding the same tag twice would
   // show up as two different ids.
   U32 nextTagId(const char*)
   {
      return gNextTagId++;
   }
}

TEST_F(CodeBlockTest, TaggedStringsKeepEveryDigitOfTheirIds)
{
   // Ids at the five-digit edge and the largest: each constant becomes byte 1 and its whole id, run
   // from source and from a compiled file, and getTag reads the id back.
   const char* text = "%a = 'first tag'; %b = 'second';\n"
                      "return %a @ \"|\" @ getTag(%a) @ \"|\" @ %b @ \"|\" @ getTag(%b);\n";
   // 99999 gives the first tag five digits and the second six. 4294967294 gives the second tag
   // 4294967295, the largest U32; the counter then wraps to 0 and is set again before its next
   // use.
   for (U32 id : { 99999u, 100000u, 123456u, 4294967294u })
   {
      // For 99999 this is byte 1, "99999|99999|", byte 1 and "100000|100000". The order relies on
      // 'first tag' getting its id before 'second'.
      const std::string expected = "\x01" + std::to_string(id) + "|" + std::to_string(id) + "|\x01" +
                                   std::to_string(id + 1) + "|" + std::to_string(id + 1);
      CodeBlock::setTaggedStringHandler(nextTagId);
      gNextTagId = id;
      EXPECT_EQ(std::string(Con::evaluate(text, false, "test/tags.cs")), expected) << id;
      // The run from source has used up two ids, so the counter goes back. The expected ids also
      // show that compiling to bytes takes none: they are given out when the block is loaded.
      gNextTagId = id;
      std::string fromFile;
      ASSERT_TRUE(loadAndRun(compileToBytes(text), "test/tagsCompiled.cs", &fromFile));
      EXPECT_EQ(fromFile, expected) << id;
   }
   // The handler is set for the whole class, not for one block, so it is cleared or later tests
   // would draw ids from this counter.
   CodeBlock::setTaggedStringHandler(nullptr);
}

TEST_F(CodeBlockTest, TagsGivenSevenBytesByAFileTakeLongIdsWithoutTouchingTheirNeighbours)
{
   // Global strings: the tag "ab" in the 7 bytes a file may give it, then "after" right behind.
   Bytes file;
   putU32(file, 36);
   // "ab" and its padding fill offsets 0 to 6, so "after" begins at 7, the operand of PUSH_STR
   // below. Byte 1, ten digits and a terminating zero need 12 bytes; written in place, they would
   // run over "after".
   const char strings[] = { 'a', 'b', 0, 0, 0, 0, 0, 'a', 'f', 't', 'e', 'r', 0 };
   putU32(file, sizeof(strings));
   file.insert(file.end(), strings, strings + sizeof(strings));
   putU32(file, 0);
   putU32(file, 0);
   putU32(file, 0);
   const Bytes code = { Compiler::PUSH_TAG, 0, Compiler::PUSH_TAG, 0, Compiler::PUSH_STR, 7, Compiler::RETURN };
   putU32(file, U32(code.size()));
   putU32(file, 0);
   file.insert(file.end(), code.begin(), code.end());
   putU32(file, 0);

   CodeBlock::setTaggedStringHandler(nextTagId);
   gNextTagId = 1234567890;
   MemStream stream(U32(file.size()), file.data(), true, false);
   U32 version = 0;
   stream.read(&version);
   CodeBlock* block = new CodeBlock;
   block->incRefCount();
   ASSERT_TRUE(block->read(gStringTable->insert("test/narrowTag.cs"), stream));
   // RETURN gives back the string pushed last. An intact "after" shows that the long ids were not
   // written over it.
   EXPECT_STREQ(block->exec(0, "test/narrowTag.cs", nullptr, 0, nullptr, false, nullptr, -1), "after");
   // Both uses of the tag share one slot, added once.
   EXPECT_EQ(block->code[1], block->code[3]);
   // The literal is split because a hex escape takes every hex digit that follows; joined, the
   // id's digits would become part of the escape.
   EXPECT_STREQ(block->globalStrings + block->code[1], "\x01" "1234567890");
   EXPECT_EQ(gNextTagId, 1234567891u);
   block->decRefCount();
   CodeBlock::setTaggedStringHandler(nullptr);
}

TEST_F(CodeBlockTest, LinesOfMessagesAndBreakpoints)
{
   CapturedOutput output;
   Con::evaluate("$cbt::l = 1;\n\n$cbt::l = cbtNoSuch();\n", false, "test/lines.cs");
   EXPECT_TRUE(output.contains("test/lines.cs (3): Unable to find function cbtNoSuch")) << output.all();
   output.clear();
   Con::evaluate("$cbt::l = 1;\n$cbt::l = cbtNoSuch();");
   EXPECT_TRUE(output.contains("<input> (2): Unable to find function cbtNoSuch")) << output.all();

   // Notes the line of each stop and returns at once, so the script goes on and its result can be
   // checked as well.
   struct Recorder : public ScriptDebugger
   {
      std::vector<U32> lines;
      void executionStopped(CodeBlock*, U32 line) override { lines.push_back(line); }
   } recorder;

   Con::evaluate("function cbtBreak(%a)\n{\n   %b = %a * 2;\n   return %b + 1;\n}\n", false, "test/break.cs");
   CodeBlock* block = CodeBlock::find(gStringTable->insert("test/break.cs"));
   ASSERT_NE(block, nullptr);
   EXPECT_EQ(block->findFirstBreakLine(2), 3u);
   // The engine keeps a pointer to this local object, so the debugger has to be set back to null
   // before the test returns.
   CodeBlock::setDebugger(&recorder);
   EXPECT_TRUE(block->setBreakLine(4));
   EXPECT_FALSE(block->setBreakLine(2));
   // 5 * 2 + 1 is 11: the instruction under the breakpoint still has to run after the stop.
   EXPECT_STREQ(Con::executef("cbtBreak", "5"), "11");
   EXPECT_EQ(recorder.lines, std::vector<U32>{ 4 });
   block->setAllBreaks();
   EXPECT_STREQ(Con::executef("cbtBreak", "1"), "3");
   block->clearAllBreaks();
   EXPECT_STREQ(Con::executef("cbtBreak", "2"), "5");
   // Line 4 from the single breakpoint, then lines 3 and 4 (the return ends the call).
   EXPECT_EQ(recorder.lines, (std::vector<U32>{ 4, 3, 4 }));

   // A line that starts with a call of computed numbers (made without the string stack in memory).
   recorder.lines.clear();
   Con::evaluate("function cbtHalf(%x) { return %x / 2; }\nfunction cbtNumbers(%a)\n{\n   %c = cbtHalf(%a + 1);\n"
                 "   return %c @ cbtHalf(%a * 3, %a);\n}\n",
                 false, "test/numbers.cs");
   CodeBlock* numbers = CodeBlock::find(gStringTable->insert("test/numbers.cs"));
   ASSERT_NE(numbers, nullptr);
   // The line's first instruction is the call's argument frame, which runs as a different opcode.
   U32 lineStart = 0;
   for (U32 i = 0; i < numbers->lineBreakPairCount; i++)
      if ((numbers->lineBreakPairs[i * 2] >> 8) == 4)
         lineStart = numbers->lineBreakPairs[i * 2 + 1];
   // fileWord gives the instruction as the file stores it, code the one that runs. Anything that
   // compares or restores instructions has to know which of the two it holds.
   EXPECT_EQ(numbers->fileWord(lineStart), Compiler::ARG_FRAME);
   EXPECT_NE(numbers->code[lineStart], Compiler::ARG_FRAME);
   EXPECT_TRUE(numbers->setBreakLine(4));
   // (5 + 1) / 2 is 3 and 5 * 3 / 2 is 7.5, joined to "37.5". The second argument of the last call
   // has no parameter and does not change the result.
   EXPECT_STREQ(Con::executef("cbtNumbers", "5"), "37.5");
   numbers->clearAllBreaks();
   // Without the breakpoint, 1.5 and 3 join to "1.53". This run shows that clearing put a working
   // instruction back, and the single recorded line that no stop was left.
   EXPECT_STREQ(Con::executef("cbtNumbers", "2"), "1.53");
   EXPECT_EQ(recorder.lines, std::vector<U32>{ 4 });
   CodeBlock::setDebugger(nullptr);

   char args[256];
   Con::evaluate("function cbtArgs(%first, %second) { return 1; }", false, "test/args.cs");
   CodeBlock* argsBlock = CodeBlock::find(gStringTable->insert("test/args.cs"));
   ASSERT_NE(argsBlock, nullptr);
   // Returns the number of parameters and writes their names without the percent sign, each behind
   // "var ".
   EXPECT_EQ(argsBlock->getFunctionArgs(args, sizeof(args), 1), 2u);
   EXPECT_STREQ(args, "var first, var second");
}

//------------------------------------------------------------------------------
// "exec" and "compile" on real files

namespace
{
   // Adds a scratch directory as working directory, so relative paths such as game/main.cs name
   // real files there, and a resource manager for "exec" to find them.
   class ExecTest : public CodeBlockTest, protected ScratchDirectory
   {
   protected:
      void SetUp() override
      {
         CodeBlockTest::SetUp();
         ASSERT_TRUE(createAndEnter("kavrelExec"));
         // A manager that already exists is used as it is. Only one created here is destroyed in
         // TearDown, since others may still need theirs.
         mOwnManager = !gResourceManager;
         if (mOwnManager)
            ResourceManager::create();
      }
      void TearDown() override
      {
         // Undoes SetUp in reverse: the engine goes before the manager it may use, and the
         // directory is left before it is removed.
         CodeBlockTest::TearDown();
         if (mOwnManager)
            ResourceManager::destroy();
         EXPECT_TRUE(leave());
         remove();
      }

      static Bytes readBytes(const std::string& path)
      {
         const std::string text = readFile(path);
         return Bytes(text.begin(), text.end());
      }

      // False until SetUp gets past creating the directory. If that fails, TearDown still runs and
      // must not destroy a manager it did not make.
      bool mOwnManager = false;
   };
}

TEST_F(ExecTest, ExecCompilesThenLoadsTheCompiledFile)
{
   writeFile("game/main.cs", "$exec::runs = $exec::runs + 1; $exec::root = $Con::Root; $exec::file = $Con::File;\n"
                             "function execHelper() { return \"helped\"; }\n");
   CapturedOutput output;
   Con::setIntVariable("$exec::runs", 0);
   EXPECT_STREQ(Con::evaluate("return exec(\"game/main.cs\");"), "1");
   EXPECT_TRUE(output.contains("Compiling game/main.cs...")) << output.all();
   EXPECT_TRUE(output.contains("Loading compiled script game/main.cs.")) << output.all();
   EXPECT_TRUE(exists("game/main.cs.dso"));
   Bytes compiled = readBytes("game/main.cs.dso");
   ASSERT_GE(compiled.size(), 4u);
   // The version word is stored lowest byte first, so 36 is the first byte.
   EXPECT_EQ(compiled[0], 36);
   EXPECT_STREQ(Con::getVariable("$exec::root"), "game");
   EXPECT_STREQ(Con::getVariable("$exec::file"), "game/main.cs");
   EXPECT_STREQ(Con::executef("execHelper"), "helped");

   // The compiled file is current: it is loaded without compiling.
   output.clear();
   EXPECT_STREQ(Con::evaluate("return exec(\"game/main.cs\");"), "1");
   EXPECT_FALSE(output.contains("Compiling game/main.cs...")) << output.all();
   EXPECT_STREQ(Con::getVariable("$exec::runs"), "2");

   // "compile" writes the same bytes.
   std::remove("game/main.cs.dso");
   EXPECT_STREQ(Con::evaluate("return compile(\"game/main.cs\");"), "1");
   EXPECT_EQ(readBytes("game/main.cs.dso"), compiled);
}

TEST_F(ExecTest, AFunctionSeesItsFileEvenAfterTheFileVariablesWereDeleted)
{
   writeFile("game/fileVars.cs", "function fileVarsSeen() { return $Con::File SPC $Con::Root; }\n");
   EXPECT_STREQ(Con::evaluate("return exec(\"game/fileVars.cs\");"), "1");
   EXPECT_STREQ(Con::executef("fileVarsSeen"), "game/fileVars.cs game");
   // Deleted, they are made again where the next call into the file sets them.
   Con::evaluate("deleteVariables(\"$Con::File\"); deleteVariables(\"$Con::Root\");");
   EXPECT_STREQ(Con::getVariable("$Con::File"), "");
   EXPECT_STREQ(Con::executef("fileVarsSeen"), "game/fileVars.cs game");
   EXPECT_STREQ(Con::getVariable("$Con::File"), "game/fileVars.cs");
}

TEST_F(ExecTest, ACallIntoAFileSetsItsFileVariablesAgainAfterAScriptChangedThem)
{
   writeFile("game/fileVarsSet.cs", "function fileVarsSetSeen() { return $Con::File SPC $Con::Root; }\n"
                                    "function fileVarsSetOther() { $Con::File = \"elsewhere\"; $Con::Root = \"nowhere\"; }\n");
   EXPECT_STREQ(Con::evaluate("return exec(\"game/fileVarsSet.cs\");"), "1");
   // The second pass starts with variables that a call has already repaired once, so a file that
   // set them only the first time would fail here.
   for (int i = 0; i < 2; i++)
   {
      EXPECT_STREQ(Con::executef("fileVarsSetSeen"), "game/fileVarsSet.cs game");
      Con::executef("fileVarsSetOther");
      // The change outlives the function that made it. The variables are set on entry to a call
      // into the file, not when it returns.
      EXPECT_STREQ(Con::getVariable("$Con::File"), "elsewhere");
      EXPECT_STREQ(Con::getVariable("$Con::Root"), "nowhere");
      EXPECT_STREQ(Con::executef("fileVarsSetSeen"), "game/fileVarsSet.cs game");
      EXPECT_STREQ(Con::getVariable("$Con::File"), "game/fileVarsSet.cs");
      EXPECT_STREQ(Con::getVariable("$Con::Root"), "game");
   }
}

TEST_F(ExecTest, SyntaxErrorsRunTheStatementsBeforeThemButNoOlderCompiledFile)
{
   writeFile("game/broken.cs", "$exec::broken = \"old\";\n");
   EXPECT_STREQ(Con::evaluate("return exec(\"game/broken.cs\");"), "1");
   EXPECT_STREQ(Con::getVariable("$exec::broken"), "old");

   // A newer source with an error after a complete statement.
   writeFile("game/broken.cs", "$exec::broken = \"new\";\n$exec::other = ;\n");
   // Both files may have been written within the same second. Dating the compiled file back makes
   // the source clearly newer, so "exec" has to compile again.
   std::system("touch -d '2000-01-01' game/broken.cs.dso");
   CapturedOutput output;
   // The "0" is what shows that the older compiled file was not used: running it would also leave
   // "old" in the variable, but "exec" would return "1".
   EXPECT_STREQ(Con::evaluate("return exec(\"game/broken.cs\");"), "0");
   EXPECT_STREQ(Con::getVariable("$exec::broken"), "old");
   EXPECT_NE(output.all().find("game/broken.cs Line: 2"), std::string::npos) << output.all();

   // Run from source, the complete statements before the error run: without compiled files, in
   // mission files and in evaluated text.
   Con::setBoolVariable("$Scripts::ignoreDSOs", true);
   EXPECT_STREQ(Con::evaluate("return exec(\"game/broken.cs\");"), "1");
   // Set back at once, as the variable applies to every later "exec".
   Con::setBoolVariable("$Scripts::ignoreDSOs", false);
   EXPECT_STREQ(Con::getVariable("$exec::broken"), "new");
   // Each way of running writes its own word, so a value left by the previous one cannot pass for
   // success.
   writeFile("game/broken.mis", "$exec::broken = \"mission\";\n$exec::other = ;\n");
   EXPECT_STREQ(Con::evaluate("return exec(\"game/broken.mis\");"), "1");
   EXPECT_STREQ(Con::getVariable("$exec::broken"), "mission");
   Con::evaluate("$exec::broken = \"eval\"; $exec::other = ;");
   EXPECT_STREQ(Con::getVariable("$exec::broken"), "eval");
}

TEST_F(ExecTest, DamagedCompiledFileIsRefused)
{
   Bytes compiled = compileToBytes("$exec::damaged = 1; function execDamaged() { return 5; }\n");
   // The missing six bytes come from the identifier table at the end. The code before it is whole,
   // and still none of it may run, so the variable keeps its "0".
   compiled.resize(compiled.size() - 6);
   // There is no game/damaged.cs beside it, so nothing can be compiled in its place and the
   // refusal is final.
   writeFile("game/damaged.cs.dso", std::string(compiled.begin(), compiled.end()));

   Con::setVariable("$exec::damaged", "0");
   CapturedOutput output;
   EXPECT_STREQ(Con::evaluate("exec(\"game/damaged.cs\"); return $exec::damaged;"), "0");
   EXPECT_NE(output.all().find("CodeBlock::read - game/damaged.cs is damaged"), std::string::npos) << output.all();
}

// A damaged compiled file newer than its source (cut short, or with code sizes that do not fit the
// file) is ignored like an old one: the source is compiled again, the compiled file written anew.
TEST_F(ExecTest, DamagedCompiledFileNewerThanItsSourceIsCompiledAgain)
{
   writeFile("game/again.cs", "$exec::again = $exec::again + 1; function execAgain() { return 7; }\n");
   Con::setVariable("$exec::again", "0");
   ASSERT_STREQ(Con::evaluate("return exec(\"game/again.cs\");"), "1");
   const Bytes good = readBytes("game/again.cs.dso");
   ASSERT_GE(good.size(), 24u);

   // The code size word: after the version, the two string tables and the two float tables.
   auto u32At = [&](size_t at)
   { return U32(good[at]) | U32(good[at + 1]) << 8 | U32(good[at + 2]) << 16 | U32(good[at + 3]) << 24; };
   // Steps over the tables by their own sizes: string tables count bytes, float tables count
   // doubles of eight bytes each. Each step also skips the four-byte size word.
   size_t at = 4;
   at += 4 + u32At(at);     // global strings
   at += 4 + u32At(at);     // function strings
   at += 4 + 8 * u32At(at); // global floats
   at += 4 + 8 * u32At(at); // function floats
   const size_t codeSizeAt = at;
   ASSERT_LT(codeSizeAt + 8, good.size());

   struct Damage
   {
      const char* what;
      Bytes bytes;
   };
   // The second cut ends at codeSizeAt + 6, halfway through the pair count, so the header itself
   // is incomplete.
   std::vector<Damage> damages = { { "cut at the end", Bytes(good.begin(), good.end() - 6) },
                                   { "cut in the middle", Bytes(good.begin(), good.begin() + codeSizeAt + 6) },
                                   { "code size too large", good },
                                   { "line pairs too many", good } };
   // Offsets 3 and 7 are the high bytes of the code size and the pair count. 0x7F asks for more
   // than two thousand million words. 0x40000000 pairs of two four-byte words come to 2^33 bytes,
   // which no longer fits in 32 bits, so the check has to hold without such a product wrapping.
   damages[2].bytes[codeSizeAt + 3] = 0x7F;
   damages[3].bytes[codeSizeAt + 7] = 0x40;

   // Starts at 1 for the "exec" above. Each damage adds two runs, one compiled anew and one
   // loaded, so a script run twice or not at all breaks the count.
   S32 runs = 1;
   for (const Damage& damage : damages)
   {
      SCOPED_TRACE(damage.what);
      writeFile("game/again.cs.dso", std::string(damage.bytes.begin(), damage.bytes.end()));
      // With the source dated back, the damaged file counts as current. Without this, its age
      // alone could cause the compiling and the damage would go unnoticed.
      std::system("touch -d '2000-01-01' game/again.cs");
      CapturedOutput output;
      EXPECT_STREQ(Con::evaluate("return exec(\"game/again.cs\");"), "1");
      EXPECT_EQ(Con::getIntVariable("$exec::again"), ++runs);
      EXPECT_STREQ(Con::executef("execAgain"), "7");
      EXPECT_EQ(output.all().find("damaged DSO"), std::string::npos) << output.all();
      EXPECT_TRUE(output.contains("Compiling game/again.cs...")) << output.all();
      // The reader's complaint, seen in DamagedCompiledFileIsRefused, must not appear: the damage
      // has to be noticed before the file is used, while compiling again is still possible.
      EXPECT_EQ(output.all().find("CodeBlock::read"), std::string::npos) << output.all();
      EXPECT_EQ(readBytes("game/again.cs.dso"), good);

      // Written anew, it is loaded as it is the next time.
      output.clear();
      EXPECT_STREQ(Con::evaluate("return exec(\"game/again.cs\");"), "1");
      EXPECT_EQ(Con::getIntVariable("$exec::again"), ++runs);
      EXPECT_EQ(output.all().find("Compiling"), std::string::npos) << output.all();
      EXPECT_EQ(output.all().find("damaged"), std::string::npos) << output.all();
   }
}

TEST_F(ExecTest, MissionFilesAreNeverCompiled)
{
   writeFile("game/level.mis", "$exec::mission = 3;\n");
   EXPECT_STREQ(Con::evaluate("return exec(\"game/level.mis\");"), "1");
   EXPECT_STREQ(Con::getVariable("$exec::mission"), "3");
   // The name follows the pattern of game/main.cs.dso, so a compiled mission file would show up
   // here.
   EXPECT_FALSE(exists("game/level.mis.dso"));
}

TEST_F(CodeBlockTest, CodeDeeperThanTheStacksIsRefusedBeforeItRuns)
{
   // Every argument of a pending call holds a saved start of the string stack.
   std::string call = "cbtNoSuchFunction(0";
   // The call starts with one argument and the loop adds MaxSavedStarts more, which is exactly one
   // above the limit.
   for (U32 i = 0; i < Compiler::MaxSavedStarts; i++)
      call += ", 1";
   call += ")";
   CapturedOutput output;
   // The first assignment is a complete statement, yet it does not run either. Unlike a syntax
   // error, code that is too deep turns down the whole text.
   EXPECT_EQ(Con::evaluate(("$cbt::deep = 1; $cbt::deep = " + call + ";").c_str()), std::string(""));
   EXPECT_EQ(output.all().find("refused"), std::string::npos) << output.all();
   // Nothing of the text ran.
   EXPECT_STRNE(Con::getVariable("$cbt::deep"), "1");
   // The refusal must leave the engine usable, and ordinary nesting has to stay well within the
   // limit.
   EXPECT_EQ(Con::evaluate("return 1 + (1 + (1));"), std::string("3"));
}
