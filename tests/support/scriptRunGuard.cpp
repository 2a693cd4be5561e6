// Budgeted runs of damaged compiled code: breakpoints count line starts, a spent budget ends every execution.
#include "support/scriptRunGuard.h"

#include "console/script/codeBlock.h"

using namespace Compiler;

namespace
{
   /// The file opcode at an instruction start, seen through a breakpoint set there and through the
   /// interpreter's in-memory opcodes (fileWord).
   U32 originalOpcode(const CodeBlock& block, U32 ip)
   {
      U32 op = U32(block.fileWord(ip));
      if (op == BREAKPOINT)
      {
         U32 line;
         block.findBreakLine(ip, line, op);
      }
      return op;
   }

   /// Calls visit(ip, info) for every instruction of code the reader accepted.
   template <class Visit> void forEachInstruction(const CodeBlock& block, Visit visit)
   {
      U32 ip = 0;
      while (ip < block.codeSize)
      {
         const OpcodeInfo* info = opcodeInfo(originalOpcode(block, ip));
         if (!info)
            return;
         visit(ip, *info);
         U32 next = ip + 1 + info->operandCount;
         if (info->number == FUNC_DECL)
            next += U32(block.code[ip + Operands::FUNC_DECL::ParamCount]);
         ip = next;
      }
   }

   bool isLineStart(const CodeBlock& block, U32 position)
   {
      for (U32 i = 0; i < block.lineBreakPairCount; i++)
         if (block.lineBreakPairs[i * 2 + 1] == position)
            return true;
      return false;
   }

   class BudgetDebugger : public ScriptDebugger
   {
   public:
      explicit BudgetDebugger(U32 budget) : mBudget(budget) {}

      void executionStopped(CodeBlock* block, U32) override
      {
         if (++mStops <= mBudget)
            return;
         // Every line start, and the opcode a breakpoint there stands for, becomes RETURN. Line starts
         // have empty stacks, so each execution of the block ends cleanly at its next one, and every
         // loop and every function body passes one.
         for (U32 i = 0; i < block->lineBreakPairCount; i++)
         {
            block->code[block->lineBreakPairs[i * 2 + 1]] = RETURN;
            block->lineBreakPairs[i * 2] = (block->lineBreakPairs[i * 2] & ~0xFFu) | RETURN;
         }
      }

   private:
      U32 mBudget;
      U32 mStops = 0;
   };
}

bool ScriptRunGuard::isStoppable(const CodeBlock& block)
{
   bool stoppable = true;
   forEachInstruction(block, [&](U32 ip, const OpcodeInfo& info) {
      if (info.number == FUNC_DECL)
      {
         const U32 body = ip + Operands::FUNC_DECL::Words + U32(block.code[ip + Operands::FUNC_DECL::ParamCount]);
         stoppable = stoppable && isLineStart(block, body);
      }
      for (U32 i = 0; i < info.operandCount; i++)
      {
         const U32 target = U32(block.code[ip + 1 + i]);
         if (info.operands[i] == OperandKind::Target && target <= ip)
            stoppable = stoppable && isLineStart(block, target);
      }
   });
   return stoppable;
}

bool ScriptRunGuard::run(CodeBlock& block, U32 budget)
{
   if (!isStoppable(block))
      return false;
   BudgetDebugger debugger(budget);
   ScriptDebugger* previous = CodeBlock::getDebugger();
   CodeBlock::setDebugger(&debugger);
   block.setAllBreaks();
   block.exec(0, block.name, nullptr, 0, nullptr, false, nullptr, -1);
   CodeBlock::setDebugger(previous);
   return true;
}
