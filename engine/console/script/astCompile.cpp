// Code generation from the syntax tree: one emit routine per node, run as a counting and a writing pass.
#include "console/script/ast.h"

#include <cmath>

#include "console/script/scanner.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

using namespace ScriptToken;

namespace Compiler
{
   /// Where code goes. The counting pass (precompile) only advances the position, fills the constant
   /// tables, counts line-break pairs and prints diagnostics; the writing pass (compile) stores words.
   ///
   /// Constants go to their tables in the counting pass, which keeps each offset or index it got in
   /// `constants`, in emit order; the writing pass emits the same sequence, so it takes them back in
   /// that order instead of looking every constant up again.
   class CodeEmitter
   {
   public:
      // A null code pointer selects the counting pass. The constants vector is held by reference:
      // the counting emitter fills it and the writing emitter reads it, so it must outlive both
      // and stay untouched between them.
      CodeEmitter(CodeWord* code, U32* pairs, U32 pairCapacity, Vector<U32>& constants)
         : mCode(code), mPairs(pairs), mPairCapacity(pairCapacity), mConstants(constants)
      {
      }

      bool counting() const { return mCode == nullptr; }
      U32 ip() const { return mIp; }
      U32 pairCount() const { return mPairCount; }

      void emit(U64 word)
      {
         // The position moves in both passes, so sizes and jump targets agree. The buffer is sized
         // from the counting pass, so a compile routine must emit the same number of words each
         // time.
         if (mCode)
            mCode[mIp] = word;
         mIp++;
      }

      void emitOp(U32 op) { emit(op); }

      /// An operand holding a 32-bit integer's bit pattern.
      void emitInt(S32 value) { emit(U64(U32(value))); }

      /// An operand that names a constant: the table's answer in the counting pass, the same answer
      /// again in the writing pass.
      template <class Add> void emitConstant(Add add)
      {
         if (!mCode)
         {
            // The callback runs only in this pass, so the constant tables no longer change once
            // writing starts.
            mConstants.push_back(add());
            mIp++;
            return;
         }
         AssertFatal(mConstantsUsed < mConstants.size(), "CodeEmitter: more constants than counted");
         mCode[mIp++] = mConstants[mConstantsUsed++];
      }

      void emitString(const char* text, bool tag)
      {
         // The table is looked up inside the callback, so the text goes to whichever table, global
         // or function, is current at this point of the counting pass.
         emitConstant([&] { return getCurrentStringTable().add(text, true, tag); });
      }
      void emitIntString(S32 value)
      {
         emitConstant([&] { return getCurrentStringTable().addIntString(value); });
      }
      void emitFloatString(F64 value)
      {
         emitConstant([&] { return getCurrentStringTable().addFloatString(value); });
      }
      void emitFloat(F64 value)
      {
         emitConstant([&] { return getCurrentFloatTable().add(value); });
      }
      U32 constantsUsed() const { return mConstantsUsed; }

      /// An identifier word. A compiled file names it by its text in the global string table, where
      /// the counting pass puts it in the order of first use (the table's layout); immediate code
      /// holds the interned name itself.
      void emitIdent(StringTableEntry name)
      {
         if (!mCode)
         {
            // A null name adds no text but still takes a word, so later positions stay the same in
            // both passes.
            if (name && getIdentMode() == IdentFile)
               getGlobalStringTable().add(name, false);
            mIp++;
            return;
         }
         if (getIdentMode() == IdentImmediate)
            mCode[mIp] = identToWord(name);
         else
         {
            // The word stays 0 in the code, and the name is recorded with its position in the
            // identifier table. A null name leaves the 0 without a record.
            mCode[mIp] = 0;
            if (name)
               getIdentTable().add(name, mIp);
         }
         mIp++;
      }

      void emitConversion(TypeReq from, TypeReq to)
      {
         // Equal types cost no word. Any other target, TypeReqNone included, has its opcode chosen
         // by conversionOp.
         if (from != to)
            emitOp(conversionOp(from, to));
      }

      /// A placeholder for a forward jump target; returns its position.
      U32 emitForward()
      {
         // This is the position of the operand word itself, not of the jump opcode before it, so
         // it can go straight to patch.
         U32 at = mIp;
         emit(0);
         return at;
      }

      void patch(U32 at, U32 target)
      {
         // With no buffer there is nothing to fill in. The placeholder was already counted, so the
         // target's value never affects the size.
         if (mCode)
            mCode[at] = target;
      }

      void addBreakLine(S32 line)
      {
         // Pair n takes words 2n and 2n + 1, so the third pair fills words 4 and 5. The position
         // stored is that of the next word to be emitted, so this must be called before the
         // statement's first opcode.
         if (mPairs)
         {
            AssertFatal(mPairCount < mPairCapacity, "CodeEmitter: more line-break pairs than counted");
            mPairs[mPairCount * 2] = U32(line);
            mPairs[mPairCount * 2 + 1] = mIp;
         }
         mPairCount++;
      }

   private:
      CodeWord* mCode;
      U32* mPairs;
      U32 mPairCapacity;
      U32 mIp = 0;
      U32 mPairCount = 0;
      Vector<U32>& mConstants;
      U32 mConstantsUsed = 0;
   };

   /// The jumps of the innermost loop waiting for their targets.
   struct LoopTargets
   {
      // Both lists hold operand positions returned by emitForward. They are kept apart because a
      // break lands after the loop while a continue lands on its end expression and test.
      Vector<U32> breaks;
      Vector<U32> continues;
   };
}

using namespace Compiler;

namespace
{
   /// A float truncated to a 64-bit integer and kept to its low 32 bits, as an integer code word holds;
   /// values a 64-bit integer cannot hold give 0.
   S32 truncateToWord(F64 value)
   {
      // Written as a negated range check so that NaN, which fails both comparisons, also gives 0.
      // The bounds lie just inside the 64-bit limit of about 9.223e18, which keeps the cast below
      // defined.
      if (!(value > -9.2e18 && value < 9.2e18))
         return 0;
      // Going through U64 and U32 wraps instead of saturating: 4294967295.0 becomes 0xFFFFFFFF and
      // so -1, while 2.9 simply becomes 2.
      return S32(U32(U64(S64(value))));
   }

   /// The numeric reading of a text constant; warns when text that is not a number always gives 0.
   F64 textToNumber(const char* text, StringTableEntry file, S32 line)
   {
      F64 value = Str::toFloat(text);
      if (value != 0)
         return value;
      if (Str::compareNoCase(text, "true") == 0)
         return 1;
      // Only text that read as zero gets this far. "false" gives 0 quietly, and every other text
      // gives 0 with the warning.
      if (Str::compareNoCase(text, "false") != 0)
         Con::warnf("%s (%d): string always evaluates to 0.", messageFileName(file), line);
      return 0;
   }

   // Compiles the statements linked through next, in order; a null list emits nothing. A null loop
   // tells break and continue that they have no loop to leave.
   void compileList(StmtNode* list, CodeEmitter& out, LoopTargets* loop)
   {
      for (StmtNode* walk = list; walk; walk = walk->next)
         walk->compileStmt(out, loop);
   }

   /// The test of an if or a loop, as int when the test prefers int, else as float.
   bool compileTest(ExprNode* test, CodeEmitter& out)
   {
      // Text and untyped tests go the float way. The caller must pick the int or float form of its
      // jump from the returned flag, or the jump would test a value of the other kind.
      bool integer = test->getPreferredType() == TypeReqUInt;
      test->compile(out, integer ? TypeReqUInt : TypeReqFloat);
      return integer;
   }

   /// The variable of an assignment selected with create (name, or name and index text).
   void compileSelectCreate(CodeEmitter& out, StringTableEntry varName, ExprNode* arrayIndex)
   {
      if (!arrayIndex)
      {
         out.emitOp(VAR_SELECT_CREATE);
         out.emitIdent(varName);
         return;
      }
      // Name and index are joined with the same advance and rewind steps that StrcatExprNode uses,
      // so name x with index 3 selects by the single text x3.
      out.emitOp(PUSH_IDENT);
      out.emitIdent(varName);
      out.emitOp(STR_ADVANCE);
      arrayIndex->compile(out, TypeReqString);
      out.emitOp(STR_REWIND);
      out.emitOp(VAR_SELECT_ARRAY_CREATE);
   }
}

//--- statements -------------------------------------------------------------------------------------------

void StmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
}

void ExprNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   // The pair goes first so that it points at the expression's first word. TypeReqNone says the
   // value is unused: constants and plain reads then emit nothing, and other nodes convert their
   // result to none.
   out.addBreakLine(dbgLineNumber);
   compile(out, TypeReqNone);
}

void BreakStmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   if (!loop)
   {
      // Warning only while counting prints the message once. Both passes return without emitting,
      // so the sizes still match.
      if (out.counting())
         Con::warnf("%s (%d): break outside of loop... ignoring.", messageFileName(dbgFileName()), dbgLineNumber);
      return;
   }
   out.addBreakLine(dbgLineNumber);
   out.emitOp(JUMP);
   // The target is unknown until the loop body is done, so the operand is queued for
   // LoopStmtNode::compileStmt to patch.
   loop->breaks.push_back(out.emitForward());
}

void ContinueStmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   if (!loop)
   {
      if (out.counting())
         Con::warnf("%s (%d): continue outside of loop... ignoring.", messageFileName(dbgFileName()), dbgLineNumber);
      return;
   }
   out.addBreakLine(dbgLineNumber);
   out.emitOp(JUMP);
   // Queued apart from the breaks, since the loop patches it to the end expression and test rather
   // than past the loop.
   loop->continues.push_back(out.emitForward());
}

void ReturnStmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   out.addBreakLine(dbgLineNumber);
   // A return value is always compiled as text, which is the type FuncCallExprNode converts from
   // on the calling side.
   if (expr)
      expr->compile(out, TypeReqString);
   out.emitOp(RETURN);
}

void IfStmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   // An else-block that is a lone if (an "else if", a switch's next case) continues in this loop
   // rather than one call deeper per branch; the code is the same. Every branch ends with a jump to
   // the end of the whole chain.
   Vector<U32> endJumps;
   for (IfStmtNode* node = this; node;)
   {
      out.addBreakLine(node->dbgLineNumber);
      node->integer = compileTest(node->testExpr, out);
      out.emitOp(node->integer ? JUMP_IF_NOT_INT : JUMP_IF_NOT_FLOAT);
      // Taken when the test fails. It is patched further down, once the start of the else code or
      // the end of the statement is known.
      U32 elseJump = out.emitForward();
      compileList(node->ifBlock, out, loop);
      StmtNode* elseBlock = node->elseBlock;
      node = nullptr;
      if (elseBlock)
      {
         out.emitOp(JUMP);
         // For "if a A else if b B else C", A and B each queue a jump here and C falls through;
         // both jumps are patched to the end after the loop.
         endJumps.push_back(out.emitForward());
         // Patched after the jump has been emitted, so a failed test lands beyond it, on the first
         // word of the else code.
         out.patch(elseJump, out.ip());
         // Only an else-block of exactly one statement may continue the chain. If the if has
         // siblings, the whole list must be compiled, as following the if alone would drop them.
         node = elseBlock->next ? nullptr : dynamic_cast<IfStmtNode*>(elseBlock);
         if (!node)
            compileList(elseBlock, out, loop);
      }
      else
         out.patch(elseJump, out.ip());
   }
   for (U32 at : endJumps)
      out.patch(at, out.ip());
}

void LoopStmtNode::compileStmt(CodeEmitter& out, LoopTargets* outer)
{
   out.addBreakLine(dbgLineNumber);
   if (initExpr)
      initExpr->compile(out, TypeReqNone);

   // Worked out before any test is compiled, because a do loop emits its test only at the bottom.
   // compileTest makes the same choice on each call, so the flag fits both places.
   integer = testExpr->getPreferredType() == TypeReqUInt;
   U32 skipJump = 0;
   if (!isDoLoop)
   {
      // A loop that tests first gets its test twice, here and at the bottom, so each further round
      // costs a single conditional jump.
      compileTest(testExpr, out);
      out.emitOp(integer ? JUMP_IF_NOT_INT : JUMP_IF_NOT_FLOAT);
      skipJump = out.emitForward();
   }

   U32 loopStart = out.ip();
   // A fresh set per loop binds a break or continue in the body to this loop; the outer loop's
   // lists are not passed down.
   LoopTargets targets;
   compileList(loopBlock, out, &targets);

   // A continue lands here, so the end expression still runs before the test. Without an end
   // expression it lands on the test directly.
   U32 continueIp = out.ip();
   if (endLoopExpr)
      endLoopExpr->compile(out, TypeReqNone);
   compileTest(testExpr, out);
   out.emitOp(integer ? JUMP_IF_INT : JUMP_IF_FLOAT);
   // The backward target is already known, so it is emitted at once and needs no patch.
   out.emit(loopStart);

   U32 breakIp = out.ip();
   if (!isDoLoop)
      out.patch(skipJump, breakIp);
   for (U32 at : targets.breaks)
      out.patch(at, breakIp);
   for (U32 at : targets.continues)
      out.patch(at, continueIp);
}

void FunctionDeclStmtNode::compileStmt(CodeEmitter& out, LoopTargets* loop)
{
   // From here on, string and float constants go to the function's tables. The switch back at the
   // end must be reached in both passes, or the statements that follow would use the wrong tables.
   setCurrentTablesToFunction(true);

   // Reset first because this routine runs once per pass; otherwise the second pass would double
   // the count.
   argc = 0;
   for (StmtNode* walk = args; walk; walk = walk->next)
      argc++;

   out.emitOp(FUNC_DECL);
   out.emitIdent(fnName);
   out.emitIdent(nameSpace);
   out.emitIdent(package);
   out.emit(stmts ? 1 : 0);
   // Patched to the first word after the body's closing RETURN, which is where the code following
   // the declaration begins.
   U32 endTarget = out.emitForward();
   out.emit(argc);
   for (StmtNode* walk = args; walk; walk = walk->next)
      out.emitIdent(static_cast<VarNode*>(walk)->varName);

   // The null loop keeps a break in the body from binding to a loop that surrounds the
   // declaration.
   compileList(stmts, out, nullptr);
   out.addBreakLine(dbgLineNumber);
   // Emitted even when the body already ends in a return, so no path can run on into the code
   // after the function.
   out.emitOp(RETURN);
   out.patch(endTarget, out.ip());

   setCurrentTablesToFunction(false);
}

//--- expressions ------------------------------------------------------------------------------------------

void FloatBinaryExprNode::compile(CodeEmitter& out, TypeReq type)
{
   // The right side is compiled first so that the left operand ends up on top. A call in the right
   // operand therefore runs before one in the left.
   right->compile(out, TypeReqFloat);
   left->compile(out, TypeReqFloat);
   U32 opcode = FLT_ADD;
   switch (op)
   {
      case '+': opcode = FLT_ADD; break;
      case '-': opcode = FLT_SUB; break;
      case '*': opcode = FLT_MUL; break;
      case '/': opcode = FLT_DIV; break;
      default: AssertFatal(false, "FloatBinaryExprNode: unknown operator"); break;
   }
   out.emitOp(opcode);
   out.emitConversion(TypeReqFloat, type);
}

void IntBinaryExprNode::compile(CodeEmitter& out, TypeReq type)
{
   if (op == opAND || op == opOR)
   {
      // The logical operators skip their right side once the left decides. In "0 && f()" the jump
      // is taken with the 0 kept as the result, and f is not called; otherwise the right side
      // supplies the result.
      left->compile(out, subType);
      out.emitOp(op == opAND ? JUMP_IF_NOT_KEEP : JUMP_IF_KEEP);
      U32 endJump = out.emitForward();
      right->compile(out, subType);
      out.patch(endJump, out.ip());
   }
   else
   {
      // Right before left, as for float arithmetic, so operators that depend on order, such as
      // modulo, shifts and less-than, find their operands in the expected places.
      right->compile(out, subType);
      left->compile(out, subType);
      out.emitOp(operand);
   }
   // The result is an integer even for comparisons, whose operands are compiled as floats.
   out.emitConversion(TypeReqUInt, type);
}

void StreqExprNode::compile(CodeEmitter& out, TypeReq type)
{
   left->compile(out, TypeReqString);
   // Ends the left text with a NUL and moves past it, so the right text is built separately and
   // the two can be compared.
   out.emitOp(STR_ADVANCE_NUL);
   right->compile(out, TypeReqString);
   out.emitOp(STR_COMPARE);
   if (!eq)
      out.emitOp(INT_NOT);
   out.emitConversion(TypeReqUInt, type);
}

void StrcatExprNode::compile(CodeEmitter& out, TypeReq type)
{
   left->compile(out, TypeReqString);
   if (appendChar)
   {
      out.emitOp(STR_ADVANCE_CHAR);
      // The cast to U8 comes first so that a negative character code is not sign-extended: -23 is
      // emitted as 233. An appendChar of 0 means a plain join and takes the other branch.
      out.emit(U32(U8(appendChar)));
   }
   else
      out.emitOp(STR_ADVANCE);
   right->compile(out, TypeReqString);
   out.emitOp(STR_REWIND);
   out.emitConversion(TypeReqString, type);
}

void CommaCatExprNode::compile(CodeEmitter& out, TypeReq type)
{
   // Checked only while counting, so the warning appears once; the code is the same either way.
   if (out.counting() && (type == TypeReqUInt || type == TypeReqFloat))
      Con::warnf("%s (%d): converting comma string to a number... probably wrong.", messageFileName(dbgFileName()),
                 dbgLineNumber);
   left->compile(out, TypeReqString);
   out.emitOp(STR_ADVANCE_COMMA);
   right->compile(out, TypeReqString);
   out.emitOp(STR_REWIND);
   out.emitConversion(TypeReqString, type);
}

void IntUnaryExprNode::compile(CodeEmitter& out, TypeReq type)
{
   TypeReq prefer = expr->getPreferredType();
   if (op == '!')
   {
      // Text is tested as a float, so "0.5" counts as true instead of being cut to 0 first. An
      // operand without a preference is tested as an integer.
      integer = !(prefer == TypeReqFloat || prefer == TypeReqString);
      expr->compile(out, integer ? TypeReqUInt : TypeReqFloat);
      out.emitOp(integer ? INT_NOT : FLT_NOT);
   }
   else
   {
      integer = true;
      expr->compile(out, TypeReqUInt);
      out.emitOp(INT_COMPLEMENT);
   }
   out.emitConversion(TypeReqUInt, type);
}

void FloatUnaryExprNode::compile(CodeEmitter& out, TypeReq type)
{
   expr->compile(out, TypeReqFloat);
   out.emitOp(FLT_NEG);
   out.emitConversion(TypeReqFloat, type);
}

void VarNode::compile(CodeEmitter& out, TypeReq type)
{
   // An unused read emits nothing, its index expression included.
   if (type == TypeReqNone)
      return;
   if (!arrayIndex)
   {
      // Reading uses the plain select opcodes, while the assignments go through the create forms
      // in compileSelectCreate.
      out.emitOp(VAR_SELECT);
      out.emitIdent(varName);
   }
   else
   {
      out.emitOp(PUSH_IDENT);
      out.emitIdent(varName);
      out.emitOp(STR_ADVANCE);
      arrayIndex->compile(out, TypeReqString);
      out.emitOp(STR_REWIND);
      out.emitOp(VAR_SELECT_ARRAY);
   }
   switch (type)
   {
      case TypeReqUInt: out.emitOp(VAR_LOAD_INT); break;
      case TypeReqFloat: out.emitOp(VAR_LOAD_FLT); break;
      default: out.emitOp(VAR_LOAD_STR); break;
   }
}

void IntNode::compile(CodeEmitter& out, TypeReq type)
{
   // The constant is converted while compiling, so it is pushed in the wanted type and needs no
   // conversion opcode. An unused constant emits nothing.
   switch (type)
   {
      case TypeReqUInt:
         out.emitOp(PUSH_INT);
         out.emitInt(value);
         break;
      case TypeReqFloat:
         out.emitOp(PUSH_FLT);
         out.emitFloat(F64(value));
         break;
      case TypeReqString:
         out.emitOp(PUSH_STR);
         out.emitIntString(value);
         break;
      default:
         break;
   }
}

void FloatNode::compile(CodeEmitter& out, TypeReq type)
{
   switch (type)
   {
      case TypeReqUInt:
         out.emitOp(PUSH_INT);
         out.emitInt(truncateToWord(value));
         break;
      case TypeReqFloat:
         out.emitOp(PUSH_FLT);
         out.emitFloat(value);
         break;
      case TypeReqString:
         out.emitOp(PUSH_STR);
         out.emitFloatString(value);
         break;
      default:
         break;
   }
}

// A text constant used as a number: its numeric value, read once, pushed as an integer or a float.
static void emitTextAsNumber(CodeEmitter& out, TypeReq type, const char* text, F64& value, bool& computed,
                             StringTableEntry fileName, S32 line)
{
   // The value and flag live in the node, so the text is read, and a possible warning printed,
   // once, although both passes come here and a loop test is compiled twice per pass.
   if (!computed)
   {
      value = textToNumber(text, fileName, line);
      computed = true;
   }
   if (type == TypeReqUInt)
   {
      out.emitOp(PUSH_INT);
      out.emitInt(truncateToWord(value));
   }
   else
   {
      out.emitOp(PUSH_FLT);
      out.emitFloat(value);
   }
}

// "*" before an operand (a tag dereference) has no meaning of its own here; it gives its operand's
// value, as any operand must: emitting nothing left the operator around it a value short.
void TTagDerefNode::compile(CodeEmitter& out, TypeReq type)
{
   expr->compile(out, type);
}

// Passing on the operand's preference lets an enclosing operator choose the same type as if the
// operand stood alone.
TypeReq TTagDerefNode::getPreferredType()
{
   return expr->getPreferredType();
}

void StrConstNode::compile(CodeEmitter& out, TypeReq type)
{
   if (type == TypeReqString)
   {
      out.emitOp(tag ? PUSH_TAG : PUSH_STR);
      out.emitString(str, tag);
      return;
   }
   if (type != TypeReqNone)
      emitTextAsNumber(out, type, str, fVal, fValComputed, dbgFileName(), dbgLineNumber);
}

void ConstantNode::compile(CodeEmitter& out, TypeReq type)
{
   if (type == TypeReqString)
   {
      // As text, the constant goes out as an identifier word instead of an entry in the current
      // string table.
      out.emitOp(PUSH_IDENT);
      out.emitIdent(value);
      return;
   }
   if (type != TypeReqNone)
      emitTextAsNumber(out, type, value, fVal, fValComputed, dbgFileName(), dbgLineNumber);
}

void ConditionalExprNode::compile(CodeEmitter& out, TypeReq type)
{
   integer = compileTest(testExpr, out);
   out.emitOp(integer ? JUMP_IF_NOT_INT : JUMP_IF_NOT_FLOAT);
   U32 falseJump = out.emitForward();
   // Both branches are compiled to the caller's type, so the value has one type whichever branch
   // runs and no conversion is needed where they meet.
   trueExpr->compile(out, type);
   out.emitOp(JUMP);
   U32 endJump = out.emitForward();
   out.patch(falseJump, out.ip());
   falseExpr->compile(out, type);
   out.patch(endJump, out.ip());
}

void AssignExprNode::compile(CodeEmitter& out, TypeReq type)
{
   subType = expr->getPreferredType();
   // With no preference on the right side the caller's type decides, and an assignment used as a
   // statement, where neither has one, stores text.
   if (subType == TypeReqNone)
      subType = type;
   if (subType == TypeReqNone)
      subType = TypeReqString;

   // The value comes before the variable is selected, because its own code may select other
   // variables and would replace the selection.
   expr->compile(out, subType);
   if (!arrayIndex)
   {
      out.emitOp(VAR_SELECT_CREATE);
      out.emitIdent(varName);
   }
   else
   {
      // A text value would be overwritten while the name and index are joined, so it is set aside
      // first and brought back by STR_TERMINATE_REWIND. Integers and floats need no such step.
      if (subType == TypeReqString)
         out.emitOp(STR_ADVANCE);
      compileSelectCreate(out, varName, arrayIndex);
      if (subType == TypeReqString)
         out.emitOp(STR_TERMINATE_REWIND);
   }
   switch (subType)
   {
      case TypeReqUInt: out.emitOp(VAR_SAVE_INT); break;
      case TypeReqFloat: out.emitOp(VAR_SAVE_FLT); break;
      default: out.emitOp(VAR_SAVE_STR); break;
   }
   out.emitConversion(subType, type);
}

void AssignOpExprNode::compile(CodeEmitter& out, TypeReq type)
{
   // The right side goes first and the variable's old value is loaded on top of it, giving the
   // same operand order as the binary operators. The selection stays in force for the save.
   expr->compile(out, subType);
   compileSelectCreate(out, varName, arrayIndex);
   out.emitOp(subType == TypeReqFloat ? VAR_LOAD_FLT : VAR_LOAD_INT);
   out.emitOp(operand);
   out.emitOp(subType == TypeReqFloat ? VAR_SAVE_FLT : VAR_SAVE_INT);
   out.emitConversion(subType, type);
}

void FuncCallExprNode::compile(CodeEmitter& out, TypeReq type)
{
   // Opens this call's own argument list, so a call nested inside an argument collects its
   // arguments separately.
   out.emitOp(ARG_FRAME);
   for (StmtNode* walk = args; walk; walk = walk->next)
   {
      static_cast<ExprNode*>(walk)->compile(out, TypeReqString);
      out.emitOp(ARG_PUSH);
   }
   // Plain function calls get their own opcode, while method and parent calls share the other.
   // Both are followed by the same three operands.
   out.emitOp(callType == FunctionCall ? CALL_RESOLVE : CALL);
   out.emitIdent(funcName);
   out.emitIdent(nameSpace);
   out.emit(callType);
   out.emitConversion(TypeReqString, type);
}

// A field's index text, pushed before its object when the field has one.
static void emitFieldIndex(CodeEmitter& out, ExprNode* arrayExpr)
{
   if (arrayExpr)
   {
      arrayExpr->compile(out, TypeReqString);
      // Moves past the index text so that the object's text can be built behind it;
      // emitFieldSelect later rewinds to it.
      out.emitOp(STR_ADVANCE);
   }
}

// Selects the object (none inside an object body: the one being built), then its field, with the
// index pushed by emitFieldIndex.
static void emitFieldSelect(CodeEmitter& out, ExprNode* objectExpr, StringTableEntry slotName, ExprNode* arrayExpr)
{
   if (objectExpr)
   {
      objectExpr->compile(out, TypeReqString);
      out.emitOp(OBJ_SELECT);
   }
   else
      out.emitOp(OBJ_SELECT_NEW);
   out.emitOp(FIELD_SELECT);
   out.emitIdent(slotName);
   // Must be given the same arrayExpr as emitFieldIndex. The rewind here undoes the advance made
   // there, and one without the other would leave the string stack out of step.
   if (arrayExpr)
   {
      out.emitOp(STR_TERMINATE_REWIND);
      out.emitOp(FIELD_SELECT_ARRAY);
   }
}

void SlotAccessNode::compile(CodeEmitter& out, TypeReq type)
{
   if (type == TypeReqNone)
      return;
   emitFieldIndex(out, arrayExpr);
   emitFieldSelect(out, objectExpr, slotName, arrayExpr);
   switch (type)
   {
      case TypeReqUInt: out.emitOp(FIELD_LOAD_INT); break;
      case TypeReqFloat: out.emitOp(FIELD_LOAD_FLT); break;
      default: out.emitOp(FIELD_LOAD_STR); break;
   }
}

void SlotAssignNode::compile(CodeEmitter& out, TypeReq type)
{
   // The value, then the index, then the object are put on the string stack, and they come off in
   // reverse: emitFieldSelect returns to the index, and the last rewind returns to the value.
   valueExpr->compile(out, TypeReqString);
   out.emitOp(STR_ADVANCE);
   emitFieldIndex(out, arrayExpr);
   emitFieldSelect(out, objectExpr, slotName, arrayExpr);
   out.emitOp(STR_TERMINATE_REWIND);
   out.emitOp(FIELD_SAVE_STR);
   out.emitConversion(TypeReqString, type);
}

void SlotAssignOpNode::compile(CodeEmitter& out, TypeReq type)
{
   // The value is a number here, so it needs no advance or rewind around the field selection.
   valueExpr->compile(out, subType);
   emitFieldIndex(out, arrayExpr);
   emitFieldSelect(out, objectExpr, slotName, arrayExpr);
   out.emitOp(subType == TypeReqFloat ? FIELD_LOAD_FLT : FIELD_LOAD_INT);
   out.emitOp(operand);
   out.emitOp(subType == TypeReqFloat ? FIELD_SAVE_FLT : FIELD_SAVE_INT);
   out.emitConversion(subType, type);
}

void ObjectDeclNode::compileSubObject(CodeEmitter& out, bool root)
{
   out.emitOp(ARG_FRAME);
   // The class name and object name are always the first two arguments; the constructor's own
   // arguments follow them.
   classNameExpr->compile(out, TypeReqString);
   out.emitOp(ARG_PUSH);
   objectNameExpr->compile(out, TypeReqString);
   out.emitOp(ARG_PUSH);
   for (StmtNode* walk = argList; walk; walk = walk->next)
   {
      static_cast<ExprNode*>(walk)->compile(out, TypeReqString);
      out.emitOp(ARG_PUSH);
   }
   out.emitOp(OBJ_CREATE);
   out.emitIdent(parentObject);
   out.emit(structDecl ? 1 : 0);
   // Patched past OBJ_END, so taking it skips the fields, the OBJ_ADD and all sub-objects of this
   // object.
   U32 failJump = out.emitForward();
   for (StmtNode* walk = slotDecls; walk; walk = walk->next)
      static_cast<ExprNode*>(walk)->compile(out, TypeReqNone);
   // Comes after the field assignments and before the sub-objects, so an object has its fields set
   // and is added before its children are created.
   out.emitOp(OBJ_ADD);
   out.emit(root ? 1 : 0);
   for (StmtNode* walk = subObjects; walk; walk = walk->next)
      static_cast<ObjectDeclNode*>(walk)->compileSubObject(out, false);
   out.emitOp(OBJ_END);
   out.emit((root || structDecl) ? 1 : 0);
   out.patch(failJump, out.ip());
}

void ObjectDeclNode::compile(CodeEmitter& out, TypeReq type)
{
   // Pushed once for the whole tree, ahead of the root object's code; nested objects go through
   // compileSubObject directly and push none.
   out.emitOp(PUSH_INT);
   out.emit(0);
   compileSubObject(out, true);
   out.emitConversion(TypeReqUInt, type);
}

//--- driver -----------------------------------------------------------------------------------------------

void Compiler::compileStatements(StmtNode* list, CompileResult& result)
{
   // Starts from empty tables, so offsets and entry counts belong to this compilation alone.
   resetTables();

   // Precompile: sizes, constants, pair count.
   Vector<U32> constants;
   CodeEmitter counter(nullptr, nullptr, 0, constants);
   compileList(list, counter, nullptr);
   setCurrentTablesToFunction(false);
   // The extra word is the closing RETURN, which is stored directly after the writing pass instead
   // of being emitted.
   U32 codeSize = counter.ip() + 1;
   U32 pairCount = counter.pairCount();
   // Taken between the passes, to check afterwards that writing added no strings.
   U32 globalStrings = getGlobalStringTable().getEntryCount();
   U32 functionStrings = getFunctionStringTable().getEntryCount();

   result.codeSize = codeSize;
   result.lineBreakPairCount = pairCount;
   result.code = static_cast<CodeWord*>(kvMalloc(codeSize * sizeof(CodeWord)));
   // Two words per pair, line and position. With no pairs the pointer stays null.
   result.lineBreakPairs = pairCount ? static_cast<U32*>(kvMalloc(pairCount * 2 * sizeof(U32))) : nullptr;

   // Compile.
   CodeEmitter writer(result.code, result.lineBreakPairs, pairCount, constants);
   compileList(list, writer, nullptr);
   setCurrentTablesToFunction(false);
   result.code[writer.ip()] = RETURN;

   // Each total of the writing pass is held against the counting pass; unused constants or new
   // strings also count as a mismatch. The flag is kept in the result, so callers can test it too.
   result.sizeMismatch = writer.ip() + 1 != codeSize || writer.pairCount() != pairCount ||
                         writer.constantsUsed() != constants.size() ||
                         getGlobalStringTable().getEntryCount() != globalStrings ||
                         getFunctionStringTable().getEntryCount() != functionStrings;
   AssertFatal(!result.sizeMismatch, "compileStatements: precompile and compile disagree");

   result.globalStrings = getGlobalStringTable().build();
   result.globalStringsSize = getGlobalStringTable().getTotalSize();
   result.functionStrings = getFunctionStringTable().build();
   result.functionStringsSize = getFunctionStringTable().getTotalSize();
   result.globalFloats = getGlobalFloatTable().build();
   result.globalFloatCount = getGlobalFloatTable().getCount();
   result.functionFloats = getFunctionFloatTable().build();
   result.functionFloatCount = getFunctionFloatTable().getCount();
   // Read only after the writing pass, since that is the pass that records identifier positions.
   result.identifiers = getIdentTable().getRecords();
}
