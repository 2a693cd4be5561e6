// Script compiler: instruction layouts, conversions, constant and identifier tables, line-break pairs.
#include "console/script/scriptCompileTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "platform/platformString.h"

using namespace Compiler;
using namespace scriptTest;

namespace
{
   /// One expected code word: a plain value, an identifier, or a string / float operand checked by its
   /// text / value in the global tables.
   struct W
   {
      // The kind decides which member counts: Word reads word, Ident and Str read text, Flt reads
      // value. The factories below start from W(0) and overwrite kind, so word stays 0 in the
      // other three kinds.
      enum Kind { Word, Ident, Str, Flt } kind;
      U64 word;
      std::string text;
      F64 value;

      W(U64 w) : kind(Word), word(w), value(0) {}
      // Plain literals such as 5 or ' ' pick this overload. A negative int would be sign-extended
      // to 64 bits by the cast.
      W(int w) : kind(Word), word(U64(w)), value(0) {}
      W(CompiledInstructions op) : kind(Word), word(U64(op)), value(0) {}
      W(CallType type) : kind(Word), word(U64(type)), value(0) {}
      static W id(const char* name) { W w(0); w.kind = Ident; w.text = name; return w; }
      static W str(const char* text) { W w(0); w.kind = Str; w.text = text; return w; }
      static W flt(F64 value) { W w(0); w.kind = Flt; w.value = value; return w; }
   };

   // The tests spell out whole instruction streams, so jump operands in the lists are absolute
   // word positions counted from 0.
   class ScriptCompilerTest : public ScriptCompileTest
   {
   protected:
      // Compiles in immediate mode and compares word by word. An ASSERT here ends only this
      // helper; the calling test goes on with its next check. String and float operands are looked
      // up in the global tables, so constants inside function bodies need a different check.
      void expectCode(const char* text, const std::vector<W>& expected)
      {
         CompileResult result;
         compileText(text, "t.cs", IdentImmediate, result);
         ASSERT_FALSE(result.syntaxError) << text;
         // The sizes must agree before the loop, because expected is indexed by positions of the
         // compiled code.
         ASSERT_EQ(result.codeSize, expected.size()) << text;
         for (U32 i = 0; i < result.codeSize; i++)
         {
            const W& w = expected[i];
            U64 got = result.code[i];
            switch (w.kind)
            {
               case W::Word:
                  EXPECT_EQ(got, w.word) << text << " word " << i;
                  break;
               case W::Ident:
                  EXPECT_EQ(got, ident(w.text.c_str())) << text << " word " << i;
                  break;
               case W::Str:
                  // The operand is a byte offset into the string block. The bound is asserted
                  // first, so that a wrong operand is reported instead of being used to read past
                  // the table.
                  ASSERT_LT(got, result.globalStringsSize) << text << " word " << i;
                  EXPECT_EQ(stringAt(result.globalStrings, U32(got)), w.text) << text << " word " << i;
                  break;
               case W::Flt:
                  ASSERT_LT(got, result.globalFloatCount) << text << " word " << i;
                  // Here the operand is an index into the float table, not a byte offset, and the
                  // value must match exactly.
                  EXPECT_EQ(result.globalFloats[got], w.value) << text << " word " << i;
                  break;
            }
         }
      }
   };

   W id(const char* name) { return W::id(name); }
   W str(const char* text) { return W::str(text); }
   W flt(F64 value) { return W::flt(value); }
}

TEST_F(ScriptCompilerTest, ConversionOpcodes)
{
   EXPECT_EQ(conversionOp(TypeReqString, TypeReqUInt), U32(STR_TO_INT));
   EXPECT_EQ(conversionOp(TypeReqString, TypeReqFloat), U32(STR_TO_FLT));
   EXPECT_EQ(conversionOp(TypeReqString, TypeReqNone), U32(STR_DROP));
   EXPECT_EQ(conversionOp(TypeReqFloat, TypeReqUInt), U32(FLT_TO_INT));
   EXPECT_EQ(conversionOp(TypeReqFloat, TypeReqString), U32(FLT_TO_STR));
   EXPECT_EQ(conversionOp(TypeReqFloat, TypeReqNone), U32(FLT_DROP));
   EXPECT_EQ(conversionOp(TypeReqUInt, TypeReqFloat), U32(INT_TO_FLT));
   EXPECT_EQ(conversionOp(TypeReqUInt, TypeReqString), U32(INT_TO_STR));
   EXPECT_EQ(conversionOp(TypeReqUInt, TypeReqNone), U32(INT_DROP));
   // Nothing can be made from a missing value, so converting from TypeReqNone yields the INVALID
   // opcode.
   EXPECT_EQ(conversionOp(TypeReqNone, TypeReqString), U32(INVALID));
   // These numbers pin the opcode numbering: adding or removing an opcode ahead of one of them
   // shifts it and fails here.
   EXPECT_EQ(U32(INVALID), 80u);
   EXPECT_EQ(U32(ARG_FRAME), 78u);
   EXPECT_EQ(U32(PUSH_INT), 63u);
}

TEST_F(ScriptCompilerTest, StringPlusNumberWarnsOnceAndAddsFloats)
{
   PrintedLines capture;
   // The right operand comes first, so 1.0 is pushed before the text. The constant "abc" is turned
   // into 0.0 while compiling, which is why no STR_TO_FLT appears.
   expectCode("$x = \"abc\" + 1;", { PUSH_FLT, flt(1.0), PUSH_FLT, flt(0.0), FLT_ADD, VAR_SELECT_CREATE, id("$x"),
                                     VAR_SAVE_FLT, FLT_DROP, RETURN });
   EXPECT_EQ(capture.occurrences("t.cs (1): string always evaluates to 0."), 1);

   // Text evaluated without a file name has a null name, which prints as the formatter's "(null)".
   PrintedLines evaluated;
   compileWords("$x = \"abc\" + 1;", nullptr);
   EXPECT_EQ(evaluated.occurrences("(null) (1): string always evaluates to 0."), 1);

   // "true" reads as 1 and "false" as 0 without a warning.
   PrintedLines quiet;
   // The words are matched without regard to case. The right operand "false" gives the first push,
   // 0.0, and "TRUE" the second, 1.0.
   expectCode("$x = \"TRUE\" + \"false\";", { PUSH_FLT, flt(0.0), PUSH_FLT, flt(1.0), FLT_ADD, VAR_SELECT_CREATE,
                                              id("$x"), VAR_SAVE_FLT, FLT_DROP, RETURN });
   EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(ScriptCompilerTest, ForStepConcatenationDropsItsString)
{
   // The loop test is emitted twice: at 6, where failure jumps to the RETURN at 30, and at 22
   // after the step, where success jumps back to 14. The body is empty, so 14 is already the step.
   // The step leaves a string, so it must be discarded with STR_DROP and not with a number's drop.
   expectCode("for ($i = 0; $i < 3; $i @ \"x\") {}",
              { PUSH_INT, 0, VAR_SELECT_CREATE, id("$i"), VAR_SAVE_INT, INT_DROP,
                PUSH_FLT, flt(3.0), VAR_SELECT, id("$i"), VAR_LOAD_FLT, CMP_LT, JUMP_IF_NOT_INT, 30,
                VAR_SELECT, id("$i"), VAR_LOAD_STR, STR_ADVANCE, PUSH_STR, str("x"), STR_REWIND, STR_DROP,
                PUSH_FLT, flt(3.0), VAR_SELECT, id("$i"), VAR_LOAD_FLT, CMP_LT, JUMP_IF_INT, 14,
                RETURN });
}

TEST_F(ScriptCompilerTest, TwoIndexVariableName)
{
   // Numeric indices are pushed as text, since they become part of the variable's name. Each of
   // the two advances needs its own STR_REWIND to join the pieces, and VAR_SELECT_ARRAY then takes
   // the name from the string stack instead of from an operand.
   expectCode("$y = $a[1, 2];", { PUSH_IDENT, id("$a"), STR_ADVANCE, PUSH_STR, str("1"), STR_ADVANCE_COMMA,
                                  PUSH_STR, str("2"), STR_REWIND, STR_REWIND, VAR_SELECT_ARRAY, VAR_LOAD_STR,
                                  VAR_SELECT_CREATE, id("$y"), VAR_SAVE_STR, STR_DROP, RETURN });
}

TEST_F(ScriptCompilerTest, BreakAndContinueOutsideALoopAreIgnored)
{
   PrintedLines capture;
   CompileResult result;
   compileText("break;\ncontinue;\n", "t.cs", IdentImmediate, result);
   // Both statements are dropped without code or line-break pairs, leaving just the final RETURN.
   // The text still held statements, so empty is false below, unlike for a text made of comments
   // alone.
   EXPECT_EQ(words(result), (std::vector<U64>{ RETURN }));
   EXPECT_EQ(result.lineBreakPairCount, 0u);
   EXPECT_FALSE(result.empty);
   EXPECT_EQ(capture.occurrences("t.cs (1): break outside of loop... ignoring."), 1);
   EXPECT_EQ(capture.occurrences("t.cs (2): continue outside of loop... ignoring."), 1);
}

TEST_F(ScriptCompilerTest, RightOperandFirstForBinaryOperators)
{
   // g() is called before f(), so the left value ends up on top for FLT_SUB. Each call result is a
   // string and is converted right after its call, before the other operand is evaluated.
   expectCode("$x = f() - g();", { ARG_FRAME, CALL_RESOLVE, id("g"), 0, FunctionCall, STR_TO_FLT,
                                   ARG_FRAME, CALL_RESOLVE, id("f"), 0, FunctionCall, STR_TO_FLT, FLT_SUB,
                                   VAR_SELECT_CREATE, id("$x"), VAR_SAVE_FLT, FLT_DROP, RETURN });
   // "&&" evaluates left to right and skips the right operand.
   expectCode("$x = $a && $b;", { VAR_SELECT, id("$a"), VAR_LOAD_INT, JUMP_IF_NOT_KEEP, 8, VAR_SELECT, id("$b"),
                                  VAR_LOAD_INT, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP, RETURN });
   // When $a is true, the jump goes to 7, the VAR_SELECT_CREATE, and the kept value of $a is what
   // gets assigned. Otherwise PUSH_INT 1 supplies the result.
   expectCode("$x = $a || 1;", { VAR_SELECT, id("$a"), VAR_LOAD_INT, JUMP_IF_KEEP, 7, PUSH_INT, 1,
                                 VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP, RETURN });
}

TEST_F(ScriptCompilerTest, FunctionDeclarations)
{
   CompileResult result;
   compileText("function f() {}", "t.cs", IdentImmediate, result);
   // Word 4 is 0 for an empty body and 1 for one with statements. Word 5 is the position just past
   // the function, here 8, and word 6 is the parameter count, followed by the parameter names. The
   // RETURN at 7 closes the function and the one at 8 closes the file.
   EXPECT_EQ(words(result), (std::vector<U64>{ FUNC_DECL, ident("f"), 0, 0, 0, 8, 0, RETURN, RETURN }));
   ASSERT_EQ(result.lineBreakPairCount, 1u);
   // Pairs hold a line and then a code position, so index 1 is the position of the only pair: 7,
   // the function's closing RETURN.
   EXPECT_EQ(result.lineBreakPairs[1], 7u);

   // Three RETURNs follow: the statement's at 12, the one that closes every body at 13, and the
   // file's at 14. The function's end operand therefore reads 14.
   expectCode("function Ns::f(%a, %b) { return %a; }",
              { FUNC_DECL, id("f"), id("Ns"), 0, 1, 14, 2, id("%a"), id("%b"), VAR_SELECT, id("%a"), VAR_LOAD_STR,
                RETURN, RETURN, RETURN });
}

TEST_F(ScriptCompilerTest, FunctionBodiesUseTheFunctionTables)
{
   CompileResult result;
   // Each 2.5 is an operand of @ and is stored as text, so it reaches a string table and not a
   // float table.
   compileText("$g = \"glob\" @ 2.5; function f() { $h = \"fun\" @ 2.5; return 1.5 + 2; }", "t.cs", IdentImmediate,
               result);
   ASSERT_NE(result.functionStrings, nullptr);
   EXPECT_EQ(stringAt(result.functionStrings, 0), "fun");
   EXPECT_EQ(stringAt(result.functionStrings, 4), "2.5");
   // "fun" takes bytes 0 to 3 with its terminator and "2.5" bytes 4 to 7, which makes 8.
   EXPECT_EQ(result.functionStringsSize, 8u);
   ASSERT_EQ(result.functionFloatCount, 2u);
   // 2.0 precedes 1.5 because the right operand of + is compiled first.
   EXPECT_EQ(result.functionFloats[0], 2.0);
   EXPECT_EQ(result.functionFloats[1], 1.5);
   EXPECT_EQ(result.globalFloatCount, 0u);

   // The global strings hold the global constants; a compiled file's also every identifier, in the
   // order of first use (immediate code holds the interned names themselves).
   auto globalStrings = [](const CompileResult& compiled)
   {
      // Steps from one terminator to the next. This works only for tables without tagged strings,
      // whose slots can be longer than their text.
      std::vector<std::string> global;
      for (U32 offset = 0; offset < compiled.globalStringsSize;
           offset += U32(std::string(compiled.globalStrings + offset).size()) + 1)
         global.push_back(compiled.globalStrings + offset);
      return global;
   };
   EXPECT_EQ(globalStrings(result), (std::vector<std::string>{ "glob", "2.5" }));
   compileText("$g = \"glob\" @ 2.5; function f() { $h = \"fun\" @ 2.5; return 1.5 + 2; }", "t.cs", IdentFile, result);
   // $h occurs only inside the function, yet its name goes to the global table; the function table
   // is for constants.
   EXPECT_EQ(globalStrings(result), (std::vector<std::string>{ "glob", "2.5", "$g", "f", "$h" }));
}

TEST_F(ScriptCompilerTest, ConstantLayouts)
{
   expectCode("$x = 5;", { PUSH_INT, 5, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP, RETURN });
   expectCode("$x = 2.5;", { PUSH_FLT, flt(2.5), VAR_SELECT_CREATE, id("$x"), VAR_SAVE_FLT, FLT_DROP, RETURN });
   expectCode("$x = \"s\";", { PUSH_STR, str("s"), VAR_SELECT_CREATE, id("$x"), VAR_SAVE_STR, STR_DROP, RETURN });
   expectCode("$x = Foo;", { PUSH_IDENT, id("Foo"), VAR_SELECT_CREATE, id("$x"), VAR_SAVE_STR, STR_DROP, RETURN });
   // The minus is not folded into the constant: 1.0 is pushed as a float and negated at run time.
   expectCode("$x = -1;", { PUSH_FLT, flt(1.0), FLT_NEG, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_FLT, FLT_DROP, RETURN });
   // % works on integers, so 7.9 is cut to 7 while compiling. The right operand 2 is again pushed
   // first.
   expectCode("$x = 7.9 % 2;", { PUSH_INT, 2, PUSH_INT, 7, INT_MOD, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT,
                                 INT_DROP, RETURN });
   // The value must arrive as the unsigned 4294967295. Taken as a signed 32-bit -1, it would widen
   // to a word with all 64 bits set.
   expectCode("$x = 0xFFFFFFFF | 0;", { PUSH_INT, 0, PUSH_INT, U64(0xFFFFFFFFu), INT_OR, VAR_SELECT_CREATE, id("$x"),
                                        VAR_SAVE_INT, INT_DROP, RETURN });
   // Arguments are passed as strings, so numeric constants are stored as text at once and need no
   // conversion when the call runs.
   expectCode("f(5, 2.5);", { ARG_FRAME, PUSH_STR, str("5"), ARG_PUSH, PUSH_STR, str("2.5"), ARG_PUSH, CALL_RESOLVE,
                              id("f"), 0, FunctionCall, STR_DROP, RETURN });

   // A tagged string reserves room for byte 1, a ten-digit id and the terminator.
   CompileResult result;
   compileText("$x = 'ab';", "t.cs", IdentImmediate, result);
   EXPECT_EQ(words(result), (std::vector<U64>{ PUSH_TAG, 0, VAR_SELECT_CREATE, ident("$x"), VAR_SAVE_STR, STR_DROP,
                                                RETURN }));
   // The text alone would need 3 bytes; the size comes from the reserved slot.
   EXPECT_EQ(result.globalStringsSize, 12u);
}

TEST_F(ScriptCompilerTest, OperatorLayouts)
{
   // The constant is already 0.0 when negated. FLT_NOT consumes a float but leaves an integer,
   // hence VAR_SAVE_INT and INT_DROP.
   expectCode("$x = !\"abc\";", { PUSH_FLT, flt(0.0), FLT_NOT, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP,
                                  RETURN });
   expectCode("$x = !$y;", { VAR_SELECT, id("$y"), VAR_LOAD_INT, INT_NOT, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT,
                             INT_DROP, RETURN });
   expectCode("$x = ~$y;", { VAR_SELECT, id("$y"), VAR_LOAD_INT, INT_COMPLEMENT, VAR_SELECT_CREATE, id("$x"),
                             VAR_SAVE_INT, INT_DROP, RETURN });
   // String operators compile the left operand first, the reverse of arithmetic, because the right
   // text is built after it on the string stack. $= and !$= differ only in the trailing INT_NOT.
   expectCode("$x = $a $= \"b\";", { VAR_SELECT, id("$a"), VAR_LOAD_STR, STR_ADVANCE_NUL, PUSH_STR, str("b"),
                                     STR_COMPARE, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP, RETURN });
   expectCode("$x = $a !$= \"b\";", { VAR_SELECT, id("$a"), VAR_LOAD_STR, STR_ADVANCE_NUL, PUSH_STR, str("b"),
                                      STR_COMPARE, INT_NOT, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_INT, INT_DROP,
                                      RETURN });
   expectCode("$x = $a SPC 1;", { VAR_SELECT, id("$a"), VAR_LOAD_STR, STR_ADVANCE_CHAR, ' ', PUSH_STR, str("1"),
                                  STR_REWIND, VAR_SELECT_CREATE, id("$x"), VAR_SAVE_STR, STR_DROP, RETURN });
   // Both branches must leave the same type for the shared code at 11, so the 2 becomes the string
   // "2". A false test jumps to 9, and the true branch jumps over the other one to 11.
   expectCode("$x = $a ? \"t\" : 2;", { VAR_SELECT, id("$a"), VAR_LOAD_FLT, JUMP_IF_NOT_FLOAT, 9, PUSH_STR, str("t"),
                                        JUMP, 11, PUSH_STR, str("2"), VAR_SELECT_CREATE, id("$x"), VAR_SAVE_STR,
                                        STR_DROP, RETURN });
   // Comparisons take float operands and leave an integer, so the variable is saved as an integer.
   expectCode("$x = 1 < 2;", { PUSH_FLT, flt(2.0), PUSH_FLT, flt(1.0), CMP_LT, VAR_SELECT_CREATE, id("$x"),
                               VAR_SAVE_INT, INT_DROP, RETURN });
}

TEST_F(ScriptCompilerTest, AssignmentLayouts)
{
   // $a -= 2 computes $a - 2: the variable is loaded last, on top.
   expectCode("$a -= 2;", { PUSH_FLT, flt(2.0), VAR_SELECT_CREATE, id("$a"), VAR_LOAD_FLT, FLT_SUB, VAR_SAVE_FLT,
                            FLT_DROP, RETURN });
   expectCode("$a[1] |= 4;", { PUSH_INT, 4, PUSH_IDENT, id("$a"), STR_ADVANCE, PUSH_STR, str("1"), STR_REWIND,
                               VAR_SELECT_ARRAY_CREATE, VAR_LOAD_INT, INT_OR, VAR_SAVE_INT, INT_DROP, RETURN });
   // An integer value does not sit on the string stack, so the array name can be built without
   // moving it out of the way.
   expectCode("$a[1] = 5;", { PUSH_INT, 5, PUSH_IDENT, id("$a"), STR_ADVANCE, PUSH_STR, str("1"), STR_REWIND,
                              VAR_SELECT_ARRAY_CREATE, VAR_SAVE_INT, INT_DROP, RETURN });
   // Here the value shares the string stack with the name. The extra STR_ADVANCE protects it while
   // "$a" and "1" are joined, and STR_TERMINATE_REWIND brings it back on top before the save.
   // Without that pair the name would overwrite the value.
   expectCode("$a[1] = \"s\";", { PUSH_STR, str("s"), STR_ADVANCE, PUSH_IDENT, id("$a"), STR_ADVANCE, PUSH_STR,
                                  str("1"), STR_REWIND, VAR_SELECT_ARRAY_CREATE, STR_TERMINATE_REWIND, VAR_SAVE_STR,
                                  STR_DROP, RETURN });
   // The index is pushed before the object and stays below it. Once OBJ_SELECT and FIELD_SELECT
   // have used the object, STR_TERMINATE_REWIND exposes the index for FIELD_SELECT_ARRAY.
   expectCode("$x = %o.f[1];", { PUSH_STR, str("1"), STR_ADVANCE, VAR_SELECT, id("%o"), VAR_LOAD_STR, OBJ_SELECT,
                                 FIELD_SELECT, id("f"), STR_TERMINATE_REWIND, FIELD_SELECT_ARRAY, FIELD_LOAD_STR,
                                 VAR_SELECT_CREATE, id("$x"), VAR_SAVE_STR, STR_DROP, RETURN });
   // A plain field assignment stores text, so the constant 1 is pushed as "1".
   expectCode("%o.f = 1;", { PUSH_STR, str("1"), STR_ADVANCE, VAR_SELECT, id("%o"), VAR_LOAD_STR, OBJ_SELECT,
                             FIELD_SELECT, id("f"), STR_TERMINATE_REWIND, FIELD_SAVE_STR, STR_DROP, RETURN });
   // A compound assignment computes in floats instead. The 3.0 is pushed first and the field
   // loaded last, the same order as for variables; only the index travels over the string stack.
   expectCode("%o.f[2] += 3;", { PUSH_FLT, flt(3.0), PUSH_STR, str("2"), STR_ADVANCE, VAR_SELECT, id("%o"),
                                 VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT, id("f"), STR_TERMINATE_REWIND,
                                 FIELD_SELECT_ARRAY, FIELD_LOAD_FLT, FLT_ADD, FIELD_SAVE_FLT, FLT_DROP, RETURN });
   // The object is pushed as the first argument, ahead of the written ones. The method is called
   // with CALL, where plain functions use CALL_RESOLVE.
   expectCode("%o.m(1);", { ARG_FRAME, VAR_SELECT, id("%o"), VAR_LOAD_STR, ARG_PUSH, PUSH_STR, str("1"), ARG_PUSH,
                            CALL, id("m"), 0, MethodCall, STR_DROP, RETURN });
}

TEST_F(ScriptCompilerTest, ObjectLayouts)
{
   // PUSH_INT 0 is emitted once, for the outermost object only. Own fields are set before OBJ_ADD
   // and nested objects follow it. The last operand of OBJ_CREATE is the first position past that
   // object's OBJ_END: 39 for Baz, 41 for Foo. The operand of OBJ_ADD and OBJ_END is 1 for the
   // outermost object and 0 for a nested one.
   expectCode("new Foo(bar) { x = 1; new Baz(); };",
              { PUSH_INT, 0, ARG_FRAME, PUSH_IDENT, id("Foo"), ARG_PUSH, PUSH_IDENT, id("bar"), ARG_PUSH,
                OBJ_CREATE, id(""), 0, 41,
                PUSH_STR, str("1"), STR_ADVANCE, OBJ_SELECT_NEW, FIELD_SELECT, id("x"), STR_TERMINATE_REWIND,
                FIELD_SAVE_STR, STR_DROP,
                OBJ_ADD, 1,
                ARG_FRAME, PUSH_IDENT, id("Baz"), ARG_PUSH, PUSH_STR, str(""), ARG_PUSH, OBJ_CREATE, id(""), 0, 39,
                OBJ_ADD, 0, OBJ_END, 0,
                OBJ_END, 1, INT_DROP, RETURN });
   // A datablock uses the same layout with the second operand of OBJ_CREATE set to 1. The first
   // operand names the parent and is the empty identifier when there is none.
   expectCode("datablock D(N : P) { f = 1; };",
              { PUSH_INT, 0, ARG_FRAME, PUSH_IDENT, id("D"), ARG_PUSH, PUSH_IDENT, id("N"), ARG_PUSH,
                OBJ_CREATE, id("P"), 1, 26,
                PUSH_STR, str("1"), STR_ADVANCE, OBJ_SELECT_NEW, FIELD_SELECT, id("f"), STR_TERMINATE_REWIND,
                FIELD_SAVE_STR, STR_DROP, OBJ_ADD, 1, OBJ_END, 1, INT_DROP, RETURN });
}

TEST_F(ScriptCompilerTest, ControlFlowLayouts)
{
   // A false test jumps to 13, the start of the else branch; the first branch ends with a jump to
   // 19, past it. Each unused call result is dropped inside its own branch.
   expectCode("if ($a) f(); else g();",
              { VAR_SELECT, id("$a"), VAR_LOAD_FLT, JUMP_IF_NOT_FLOAT, 13, ARG_FRAME, CALL_RESOLVE, id("f"), 0, 0,
                STR_DROP, JUMP, 19, ARG_FRAME, CALL_RESOLVE, id("g"), 0, 0, STR_DROP, RETURN });
   // break jumps to 28, just past the loop, and continue to 20, the second copy of the test, which
   // returns to the body at 8. Statements after a break are still compiled, as the unreachable
   // continue shows.
   expectCode("while ($i < 3) { $i++; break; continue; }",
              { PUSH_FLT, flt(3.0), VAR_SELECT, id("$i"), VAR_LOAD_FLT, CMP_LT, JUMP_IF_NOT_INT, 28,
                PUSH_FLT, flt(1.0), VAR_SELECT_CREATE, id("$i"), VAR_LOAD_FLT, FLT_ADD, VAR_SAVE_FLT, FLT_DROP,
                JUMP, 28, JUMP, 20,
                PUSH_FLT, flt(3.0), VAR_SELECT, id("$i"), VAR_LOAD_FLT, CMP_LT, JUMP_IF_INT, 8, RETURN });
   // The body runs before the test, so the test is emitted once, at the end, and jumps back to 0.
   expectCode("do { f(); } while ($a)",
              { ARG_FRAME, CALL_RESOLVE, id("f"), 0, 0, STR_DROP, VAR_SELECT, id("$a"), VAR_LOAD_FLT, JUMP_IF_FLOAT, 0,
                RETURN });
   // An absent test is the integer 1.
   expectCode("for (;;) break;", { PUSH_INT, 1, JUMP_IF_NOT_INT, 10, JUMP, 10, PUSH_INT, 1, JUMP_IF_INT, 4, RETURN });
}

TEST_F(ScriptCompilerTest, LineBreakPairs)
{
   CompileResult result;
   compileText("foo();\n\nif (1)\n{\n bar();\n}\nfunction f()\n{\n return;\n}\n", "t.cs", IdentImmediate, result);
   // lineBreakPairCount counts pairs, so the array holds twice as many numbers.
   std::vector<U32> pairs(result.lineBreakPairs, result.lineBreakPairs + result.lineBreakPairCount * 2);
   EXPECT_EQ(pairs, (std::vector<U32>{ 1, 0, 3, 6, 5, 10, 9, 23, 10, 24 }));
   EXPECT_EQ(result.codeSize, 26u);
}

TEST_F(ScriptCompilerTest, FileModeIdentifierTable)
{
   CompileResult result;
   compileText("$a = 1; $A = 2; $b = $a;", "t.cs", IdentFile, result);
   // In file mode the code holds 0 wherever an identifier belongs; the identifier table lists
   // those positions, so that the names can be put in later. Here they are 3, 9, 13 and 16.
   EXPECT_EQ(words(result), (std::vector<U64>{ PUSH_INT, 1, VAR_SELECT_CREATE, 0, VAR_SAVE_INT, INT_DROP,
                                                PUSH_INT, 2, VAR_SELECT_CREATE, 0, VAR_SAVE_INT, INT_DROP,
                                                VAR_SELECT, 0, VAR_LOAD_STR, VAR_SELECT_CREATE, 0, VAR_SAVE_STR,
                                                STR_DROP, RETURN }));
   // $a and $A differ only in case and share one record, which keeps the spelling seen first.
   ASSERT_EQ(result.identifiers.size(), 2u);
   // The identifier seen last comes first; later positions follow the first one, newest first.
   EXPECT_EQ(stringAt(result.globalStrings, result.identifiers[0].offset), "$b");
   EXPECT_EQ(std::vector<U32>(result.identifiers[0].positions.begin(), result.identifiers[0].positions.end()),
             (std::vector<U32>{ 16 }));
   EXPECT_EQ(stringAt(result.globalStrings, result.identifiers[1].offset), "$a");
   EXPECT_EQ(std::vector<U32>(result.identifiers[1].positions.begin(), result.identifiers[1].positions.end()),
             (std::vector<U32>{ 3, 13, 9 }));

   // Every word fits the 32 bits of a compiled file.
   const char* script = "function Ns::f(%a) { %o = new Foo(x) { y = 1.5; }; return %o.y @ 'tag' @ f(-1); }"
                        "$x = 0xFFFFFFFF; switch$ ($x) { case \"a\": Ns::f(1); }";
   compileText(script, "t.cs", IdentFile, result);
   EXPECT_FALSE(result.syntaxError);
   for (U32 i = 0; i < result.codeSize; i++)
      EXPECT_LE(result.code[i], 0xFFFFFFFFull) << i;
}

TEST_F(ScriptCompilerTest, EmptyTextGivesOneReturn)
{
   CompileResult result;
   // The return value is false when there is nothing to run, even though a valid code block with
   // one RETURN is still produced.
   EXPECT_FALSE(compileText("// nothing\n", "t.cs", IdentFile, result));
   EXPECT_TRUE(result.empty);
   EXPECT_EQ(words(result), (std::vector<U64>{ RETURN }));
   EXPECT_EQ(result.lineBreakPairCount, 0u);
   EXPECT_EQ(result.globalStringsSize, 0u);
   EXPECT_EQ(result.globalFloatCount, 0u);
}

TEST_F(ScriptCompilerTest, EveryNodeKindCompilesToItsCountedSize)
{
   // The compile asserts that both passes agree; this text reaches every node kind in several types.
   const char* script =
      "function A::b(%x, $y) { for (%i = 0; %i < 3; %i++) { if (%i == 1) continue; else if (%i) break; }\n"
      "  while (%x) { %x--; } do { %x = %x @ 1; } while (%x !$= \"\")\n"
      "  switch (%x) { case 1 or 2: f(); default: g(); }\n"
      "  switch$ (%x) { case \"a\": h(); }\n"
      "  %r = %x ? -%x : !%x; %r = ~%x ^ 3 & 4 | 5 << 1 >> 2 % 3; %r = %x $= 'tag';\n"
      "  %o.f[1, 2] = 1; %o.f <<= 2; %o.g = { 1, 2.5, \"c\" }; %r = %o.f[2] + %o.g;\n"
      "  $a[%i] = $a[%i + 1] NL $b TAB $c SPC $d;\n"
      "  %n = new (%cls)(%name : Parent, 1, 2) { a = 1; datablock = 2; c[3] = 4; new Sub(); };\n"
      "  Parent::b(%x); %o.m(1, 2.5, \"s\"); return %x * 2.5 / 3 - 1 + true; }\n"
      "package P { function q() { return; } };\n"
      "datablock Data(Name : Base) { f = *%x; };\n"
      "$z = 1.5; $z = \"1\" + Foo;\n";
   for (IdentMode mode : { IdentImmediate, IdentFile })
   {
      // Created anew for each mode, so lines printed by the first compile are not counted against
      // the second.
      PrintedLines capture;
      CompileResult result;
      EXPECT_TRUE(compileText(script, "all.cs", mode, result));
      EXPECT_FALSE(result.syntaxError);
      // Only lines of error level fail the test; other output from this text is let through.
      for (const PrintedLines::Line& line : capture.lines())
         if (line.level == Con::Error)
            ADD_FAILURE() << line.text;
      EXPECT_FALSE(result.sizeMismatch);
      EXPECT_GT(result.codeSize, 100u);
      EXPECT_EQ(result.code[result.codeSize - 1], U64(RETURN));
   }
}

namespace
{
   /// The tables as first written, a search over the entries in order: the layout the indexed tables
   /// must keep.
   struct ReferenceStrings
   {
      struct Entry
      {
         std::string text;
         U32 start;
         bool tag;
      };
      std::vector<Entry> entries;
      U32 total = 0;

      // The case rule belongs to the call and not to the stored entry, and the earliest match
      // wins. After "aB" is added at 0, a caseless "AB" also returns 0, while a case-sensitive
      // "AB" gets a new entry at 3. Tagged and plain strings are kept apart even when their texts
      // are equal.
      U32 add(const std::string& text, bool caseSensitive, bool tag)
      {
         for (const Entry& entry : entries)
            if (entry.tag == tag && (caseSensitive ? entry.text == text
                                                   : Str::compareNoCase(entry.text.c_str(), text.c_str()) == 0))
               return entry.start;
         entries.push_back({ text, total, tag });
         // A tag takes at least the fixed slot and more when its text is longer: with 7 bytes,
         // "ab" takes 7 and "name1234" takes 9.
         total += std::max<U32>(U32(text.size()) + 1, tag ? Compiler::FileTagSlotSize : 0);
         return entries.back().start;
      }
   };

   struct ReferenceFloats
   {
      std::vector<F64> values;
      U32 add(F64 value)
      {
         // The comparison is by value, so -0.0 shares the entry of an earlier 0.0, while NaN
         // equals nothing, itself included, and gets a new entry every time.
         for (U32 i = 0; i < values.size(); i++)
            if (values[i] == value)
               return i;
         values.push_back(value);
         return U32(values.size() - 1);
      }
   };

   /// A name from a small alphabet in both cases, so that equal texts, texts equal without case and
   /// distinct texts all come up often; one in eight is longer and mostly new, to grow the tables.
   std::string randomName(std::mt19937& random)
   {
      static const char letters[] = "aAbB_";
      std::string name;
      if (random() % 8 == 0)
         return "name" + std::to_string(random() % 5000);
      U32 length = 1 + random() % 3;
      for (U32 i = 0; i < length; i++)
         name += letters[random() % 5];
      return name;
   }
}

TEST_F(ScriptCompilerTest, TablesKeepTheFirstAddedLayout)
{
   // The fixed seed repeats the same sequence on every run, so the index in a failure message
   // leads back to the same input.
   std::mt19937 random(12345);
   // The compiled-file layout, whose tags get the format's 7 bytes.
   setIdentMode(IdentFile);

   CompilerStringTable strings;
   ReferenceStrings referenceStrings;
   for (U32 i = 0; i < 10000; i++)
   {
      std::string text = randomName(random);
      bool caseSensitive = random() % 2;
      bool tag = random() % 3 == 0;
      // Asserted rather than expected, since after one wrong offset the two layouts drift apart
      // and later mismatches say nothing new.
      ASSERT_EQ(strings.add(text.c_str(), caseSensitive, tag), referenceStrings.add(text, caseSensitive, tag))
         << i << " " << text;
   }
   ASSERT_EQ(strings.getTotalSize(), referenceStrings.total);
   ASSERT_EQ(strings.getEntryCount(), referenceStrings.entries.size());
   // The built block belongs to the caller, who releases it with kvFree; the same holds for the
   // float block further down.
   char* block = strings.build();
   for (const ReferenceStrings::Entry& entry : referenceStrings.entries)
      EXPECT_EQ(stringAt(block, entry.start), entry.text);
   kvFree(block);

   CompilerFloatTable floats;
   ReferenceFloats referenceFloats;
   // Values where equality is delicate: both zeros, NaN, the infinities, a huge number and the
   // smallest subnormal. 1.5 and -1.5 also come up among the ordinary values.
   const F64 specials[] = { 0.0, -0.0, 1.5, -1.5, NAN, INFINITY, -INFINITY, 1e300, 5e-324 };
   for (U32 i = 0; i < 10000; i++)
   {
      // Three values in four are multiples of 1/8 from -1250 to 1249.875, which a double holds
      // exactly, so repeats compare equal.
      F64 value = random() % 4 ? F64(S32(random() % 20000) - 10000) / 8 : specials[random() % 9];
      ASSERT_EQ(floats.add(value), referenceFloats.add(value)) << i << " " << value;
   }
   ASSERT_EQ(floats.getCount(), referenceFloats.values.size());
   F64* values = floats.build();
   // Compared as bytes because == would reject equal NaN entries and could not tell 0.0 from -0.0.
   EXPECT_EQ(0, std::memcmp(values, referenceFloats.values.data(), referenceFloats.values.size() * sizeof(F64)));
   kvFree(values);

   // Identifiers: the one seen last first; per identifier its first position, then the others newest
   // first. Names interned with case kept, so that the table itself must match them without case.
   resetTables();
   CompilerIdentTable idents;
   std::vector<std::pair<StringTableEntry, std::vector<U32>>> referenceIdents;
   for (U32 position = 0; position < 10000; position++)
   {
      StringTableEntry name = gStringTable->insert(randomName(random).c_str(), true);
      idents.add(name, position);
      auto seen = std::find_if(referenceIdents.begin(), referenceIdents.end(), [&](const auto& record) {
         return Str::compareNoCase(record.first, name) == 0;
      });
      // A new name goes to the front of the list, while a repeated one keeps its place and only
      // gains a position. Positions 4, 9 and 20 of one name end up as 4, 20, 9.
      if (seen == referenceIdents.end())
         referenceIdents.insert(referenceIdents.begin(), { name, { position } });
      else
         seen->second.insert(seen->second.begin() + 1, position);
   }
   Vector<CompilerIdentTable::Record> records = idents.getRecords();
   ASSERT_EQ(records.size(), referenceIdents.size());
   for (U32 i = 0; i < records.size(); i++)
   {
      // Interned names are compared by pointer, so the record must keep the very spelling that was
      // added first.
      EXPECT_EQ(records[i].name, referenceIdents[i].first) << i;
      // Adding a text that is already in the global table returns its existing offset, so this
      // call works as a lookup.
      EXPECT_EQ(records[i].offset, getGlobalStringTable().add(referenceIdents[i].first, false)) << i;
      EXPECT_EQ(std::vector<U32>(records[i].positions.begin(), records[i].positions.end()), referenceIdents[i].second)
         << i;
   }
   strings.reset();
   idents.reset();
   freeArena();
}
