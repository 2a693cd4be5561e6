// Runs compiled code made from damaged files with a budget, so that loops and recursion that damage formed end.
#pragma once

#include "platform/platform.h"

class CodeBlock;

namespace ScriptRunGuard
{
   /// Whether every loop the block's code can form passes a line start: every backward jump lands on
   /// one and every function body starts with one. Only then can run() stop it.
   bool isStoppable(const CodeBlock& block);

   /// Runs the top-level code of a block the reader accepted, with every line start a breakpoint.
   /// Once `budget` breakpoints have been passed, a block that reaches another one has every
   /// instruction turned into RETURN, so each of its executions ends at its next instruction. False,
   /// with nothing run, when the block is not stoppable.
   bool run(CodeBlock& block, U32 budget);
}
