// Code checks before running: layout and operands in one walk, then the stacks by abstract interpretation.
#include "console/script/codeVerifier.h"

#include <bit>
#include <new>
#include <type_traits>

using namespace Compiler;

namespace
{
   // Marks "no frame or object open". It is not a code position, so it must be tested before
   // indexing the nests; nestDepth turns it into depth 0.
   constexpr U32 NoNest = 0xFFFFFFFFu;

   // One state and one nest are kept per code word, so their counts are 16-bit: every limit is far
   // below that, and a state past a limit fails at the instruction that made it.
   static_assert(MaxIntDepth < 0x8000 && MaxFloatDepth < 0x8000 && MaxSavedStarts < 0x8000 && MaxArgFrames < 0x8000 &&
                 MaxObjectNesting < 0x8000);

   /// The interpreter's stacks as seen at one instruction, on every path that reaches it.
   struct FlowState
   {
      U16 ints = 0;
      U16 floats = 0;
      U16 starts = 0;
      bool field = false;    // a field is selected (on every path)
      // Tells a record that some path has reached from one freshly made by WordRecords, whose zero
      // counts would otherwise look like a real state with empty stacks.
      bool seen = false;
      U32 frame = NoNest;  // position of the ARG_FRAME of the innermost open argument frame
      U32 object = NoNest; // position of the OBJ_CREATE of the innermost open object

      // The field flag is left out on purpose: paths may disagree about it, and reach then settles
      // for "not selected" instead of failing.
      bool sameStacks(const FlowState& other) const
      {
         return ints == other.ints && floats == other.floats && starts == other.starts && frame == other.frame &&
                object == other.object;
      }
   };

   /// An open argument frame or object, kept at the position of the instruction that opened it: the
   /// state at an instruction is the same on every path, so each such instruction opens one.
   struct Nest
   {
      // Position of the instruction that opened the enclosing frame or object, or NoNest for the
      // outermost one, so following parents walks the nesting outwards.
      U32 parent;
      U16 mark; // argument frames: the saved starts below the frame
      U16 depth;
   };

   /// A record per code word, in pages of 32 KB made at their first use rather than one array: the
   /// records of a large script then fit in the blocks its syntax tree gave back (64 KB each)
   /// instead of taking new memory, and the pages of words never reached are never made.
   template <class T> class WordRecords
   {
   public:
      explicit WordRecords(U32 size) : mPages((size >> PageShift) + 1)
      {
         mPages.setSize((size >> PageShift) + 1);
         // A null page means "not made yet", which is what operator[] tests and what lets the
         // destructor run over pages that were not used.
         for (T*& page : mPages)
            page = nullptr;
      }
      ~WordRecords()
      {
         for (T* page : mPages)
            Memory::free(page);
      }
      // Makes the page at its first use. A FlowState takes 16 bytes, so a page holds 2048 of them:
      // word 5000 lies in page 2 at slot 904. Pages do not move once made, so a reference stays
      // good while other records are created. The index is not checked against the size.
      T& operator[](U32 at)
      {
         T*& page = mPages[at >> PageShift];
         if (!page)
         {
            page = static_cast<T*>(Memory::alloc(sizeof(T) << PageShift));
            for (U32 i = 0; i < (1u << PageShift); i++)
               new (page + i) T();
         }
         return page[at & ((1u << PageShift) - 1)];
      }

      WordRecords(const WordRecords&) = delete;
      WordRecords& operator=(const WordRecords&) = delete;

   private:
      // The destructor frees pages without destroying records, hence the first condition. The
      // second makes the records per page a power of two, so the shift and mask in operator[] are
      // exact.
      static_assert(std::is_trivially_destructible_v<T> && (sizeof(T) & (sizeof(T) - 1)) == 0);
      static constexpr U32 PageShift = std::countr_zero(U32(32768 / sizeof(T)));
      Vector<T*> mPages;
   };
}

// Returns false so that a check can fail and leave in one statement. The reason is kept as a
// pointer, so it must outlive the verifier's use of it; the callers here pass literals.
bool CodeVerifier::fail(const char* reason, U32 position)
{
   mReason = reason;
   mPosition = position;
   return false;
}

// Walks the words in order without following jumps, so code that no path reaches is checked too.
// It fills the slot and region tables that checkIdentsPresent and checkStacks read, so it must
// succeed before either is called.
bool CodeVerifier::checkLayout(const CodeWord* code, U32 size, const CodeTables& tables)
{
   mCode = code;
   mSize = size;
   mUse = StackUse();
   mSlots.setSize(size);
   mRegion.setSize(size);
   for (U32 i = 0; i < size; i++)
   {
      // Words start out as operands and the walk marks the others. A jump into the middle of an
      // instruction is thereby recognised afterwards.
      mSlots[i] = SlotOperand;
      mRegion[i] = 0;
   }
   if (!size)
      return fail("there is no code", 0);

   // Jumps may lead forward to words whose kind is not known yet, so they are collected and judged
   // after the walk.
   struct Jump
   {
      U32 from;
      U32 target;
      U32 region;
   };
   Vector<Jump> jumps;

   U32 ip = 0;
   // Region 0 is top-level code; function bodies get 1, 2 and so on in order of appearance.
   // functionEnd means something only while the region is not 0.
   U32 region = 0;
   U32 regions = 0;
   U32 functionEnd = 0;
   U32 lastOp = INVALID;
   U32 topLevelLastOp = INVALID;

   while (ip < size)
   {
      // The walk meets the end exactly, because an instruction reaching beyond it is refused
      // below. The word at the end belongs to top-level code again.
      if (region && ip == functionEnd)
      {
         if (lastOp != RETURN)
            return fail("a function body does not end in RETURN", ip);
         region = 0;
      }
      mSlots[ip] = SlotInstruction;
      mRegion[ip] = region;
      const U32 op = U32(code[ip]);
      const OpcodeInfo* info = opcodeInfo(op);
      // Breakpoints keep only an opcode's low byte, so an unknown word could turn into a real
      // instruction whose operands were never checked.
      if (!info)
         return fail("an unknown instruction", ip);
      if (op == BREAKPOINT)
         return fail("a breakpoint in stored code", ip);
      // Compares with the words left instead of adding to ip. With size 10 and ip 8 one word is
      // left, so an instruction with two operands fails.
      if (size - ip - 1 < info->operandCount)
         return fail("an instruction runs past the code", ip);
      if (region && ip + 1 + info->operandCount > functionEnd)
         return fail("an instruction runs past its function", ip);

      // Function bodies and top-level code index separate constant tables, so the same offset can
      // be valid in one and out of range in the other.
      const U32 stringSize = region ? tables.functionStringsSize : tables.globalStringsSize;
      const U32 floatCount = region ? tables.functionFloatCount : tables.globalFloatCount;
      U32 identCount = 0;
      for (U32 i = 0; i < info->operandCount; i++)
      {
         const U32 position = ip + 1 + i;
         const U32 value = U32(code[position]);
         switch (info->operands[i])
         {
            case OperandKind::Ident:
               mSlots[position] = SlotIdent;
               break;
            case OperandKind::IdentOpt:
               mSlots[position] = SlotIdentOpt;
               break;
            case OperandKind::IdentCount:
               // The names follow the fixed operands, so the count is held against the words left
               // after those. The subtraction cannot wrap, as the operands were already found to
               // fit.
               if (value > size - ip - info->operandCount - 1)
                  return fail("a parameter list runs past the code", ip);
               identCount = value;
               break;
            case OperandKind::Target:
               // This covers the range only; whether the target starts an instruction of the same
               // region is decided after the walk.
               if (value >= size)
                  return fail("a jump target lies outside the code", ip);
               jumps.push_back({ ip, value, region });
               break;
            case OperandKind::FunctionEnd:
               break;
            case OperandKind::Flag:
            case OperandKind::Int:
            case OperandKind::Char:
               break;
            case OperandKind::FloatIndex:
               if (value >= floatCount)
                  return fail("a float index lies outside its table", ip);
               break;
            case OperandKind::StringOffset:
               if (value >= stringSize)
                  return fail("a string offset lies outside its table", ip);
               mSlots[position] = region ? SlotStringFunction : SlotStringGlobal;
               break;
            case OperandKind::TagOffset:
               // A tag needs 7 bytes to itself: in a table of 20 bytes the last valid offset is
               // 13. The size is tested first because the subtraction would wrap for a smaller
               // table.
               if (stringSize < 7 || value > stringSize - 7)
                  return fail("a tagged string lies outside its table", ip);
               mSlots[position] = region ? SlotTagFunction : SlotTagGlobal;
               break;
            case OperandKind::FunctionCallType:
               if (value != FunctionCall)
                  return fail("a bad call type", ip);
               break;
            case OperandKind::MethodCallType:
               if (value != MethodCall && value != ParentCall)
                  return fail("a bad call type", ip);
               break;
         }
      }
      const U32 fixedEnd = ip + 1 + info->operandCount;
      for (U32 i = 0; i < identCount; i++)
         mSlots[fixedEnd + i] = SlotIdent;

      if (op == FUNC_DECL)
      {
         if (region)
            return fail("a function declared inside a function", ip);
         typedef Operands::FUNC_DECL Decl;
         const U32 bodyStart = fixedEnd + identCount;
         const U32 end = U32(code[ip + Decl::End]);
         // The body must have at least one word, and at least one word of top-level code must
         // follow it, since execution goes on at the end after the declaration.
         if (end <= bodyStart || end >= size)
            return fail("a function's end lies outside the code", ip);
         // Recorded as a jump of region 0, so the end must turn out to be the start of a top-level
         // instruction.
         jumps.push_back({ ip, end, 0 });
         topLevelLastOp = op;
         // A fresh number for each body keeps a jump from passing between two functions. The
         // FUNC_DECL itself was already marked with region 0.
         region = ++regions;
         functionEnd = end;
         lastOp = op;
         ip = bodyStart;
         continue;
      }
      lastOp = op;
      if (!region)
         topLevelLastOp = op;
      ip = fixedEnd;
   }

   if (region && functionEnd != size)
      return fail("a function runs past the code", ip);
   // Function bodies are left out of this test, so a RETURN inside the last function does not
   // count as the end of the top-level code.
   if (topLevelLastOp != RETURN)
      return fail("the code does not end in RETURN", size - 1);
   // Operand words keep region 0 whatever code they belong to, so the region says something only
   // together with the slot test.
   for (const Jump& jump : jumps)
      if (mSlots[jump.target] != SlotInstruction || mRegion[jump.target] != jump.region)
         return fail("a jump lands outside an instruction of its own code", jump.from);
   return true;
}

// Relies on the slots marked by checkLayout. Optional names may be zero and are passed over. The
// whole word is tested, as an identifier in memory is a pointer and not a 32-bit value.
bool CodeVerifier::checkIdentsPresent()
{
   for (U32 i = 0; i < mSize; i++)
      if (mSlots[i] == SlotIdent && !mCode[i])
         return fail("a name operand has no identifier", i);
   return true;
}

// Follows the paths from position 0 with a work list, carrying stack depths instead of values. An
// instruction is queued when first reached and once more if its field flag is lost, so loops in
// the script still come to an end. Opcodes and targets are used without further tests, which needs
// a successful checkLayout.
bool CodeVerifier::checkStacks(const U32* lineBreakPairs, U32 pairCount)
{
   const CodeWord* const code = mCode;
   WordRecords<FlowState> states(mSize);
   WordRecords<Nest> nests(mSize);
   Vector<U32> work;

   auto nestDepth = [&](U32 at) -> U32 { return at == NoNest ? 0 : nests[at].depth; };

   // Brings a path's state to an instruction: the first path sets it; the others must agree.
   auto reach = [&](U32 target, const FlowState& state, U32 from) -> bool
   {
      FlowState& known = states[target];
      if (!known.seen)
      {
         known = state;
         known.seen = true;
         work.push_back(target);
         return true;
      }
      if (!known.sameStacks(state))
         return fail("paths meet with different stack depths", from);
      // The flag can change from true to false but not back. The instruction is queued again
      // because later ones may have been accepted on the strength of the selected field.
      if (known.field && !state.field)
      {
         known.field = false;
         work.push_back(target);
      }
      return true;
   };

   // Top-level code starts with empty stacks. The first arrival at a position cannot fail, so the
   // result is not looked at.
   reach(0, FlowState(), 0);
   while (work.size())
   {
      const U32 ip = work.last();
      work.pop_back();
      // A copy, since reach may change this same record when an instruction leads back to itself.
      const FlowState before = states[ip];
      const U32 op = U32(code[ip]);
      const OpcodeInfo& info = *opcodeInfo(op);
      const StackEffect& effect = info.stack;
      const U32 next = ip + 1 + info.operandCount;
      auto operand = [&](U32 position) { return U32(code[ip + position]); };

      FlowState after = before;
      // Tested before the subtraction, because the 16-bit count would wrap. An instruction taking
      // 2 integers and giving 1 fails with 1 held, and leaves 2 when 3 are held.
      if (after.ints < effect.intIn)
         return fail("an instruction takes more integers than the stack holds", ip);
      after.ints += effect.intOut - effect.intIn;
      if (after.floats < effect.floatIn)
         return fail("an instruction takes more floats than the stack holds", ip);
      after.floats += effect.floatOut - effect.floatIn;
      // A string may not be rewound into an argument frame's saved start.
      const U32 floor = before.frame == NoNest ? 0 : nests[before.frame].mark + 1;
      // If 2 starts were saved when the frame opened, the mark is 2 and the floor 3, so an
      // instruction that takes one start needs at least 4.
      if (after.starts < floor + effect.startsIn)
         return fail("a string is rewound past its start", ip);
      after.starts += effect.startsOut - effect.startsIn;

      bool fallsThrough = true;
      switch (effect.flow)
      {
         case Flow::Next:
            break;
         case Flow::Jump:
            fallsThrough = false;
            if (!reach(operand(Operands::JUMP::Target), after, ip))
               return false;
            break;
         case Flow::Branch:
            if (!reach(operand(Operands::JUMP_IF_INT::Target), after, ip))
               return false;
            break;
         case Flow::BranchKeep:
         {
            // The tested integer stays on the stack only when the jump is taken: with one integer
            // before, the target sees 1 and the next instruction 0.
            FlowState kept = after;
            kept.ints++;
            if (!reach(operand(Operands::JUMP_IF_KEEP::Target), kept, ip))
               return false;
            break;
         }
         case Flow::End:
            fallsThrough = false;
            // Code must leave every stack as it found it, with no argument frame or object still
            // open.
            if (after.ints || after.floats || after.starts || after.frame != NoNest || after.object != NoNest)
               return fail("the code ends with values left on a stack", ip);
            break;
         case Flow::Declare:
         {
            typedef Operands::FUNC_DECL Decl;
            fallsThrough = false;
            // The body is examined from an empty state, as its stack use is counted on its own,
            // while the declaring code goes on at the end with its state unchanged. Parameter
            // names lie between: with next at 17 and 3 parameters the body starts at 20.
            if (!reach(next + operand(Decl::ParamCount), FlowState(), ip) || !reach(operand(Decl::End), after, ip))
               return false;
            break;
         }
         case Flow::OpenFrame:
            // The mark is taken from before the instruction, so it leaves out the start this frame
            // saves. A second visit differs in the field flag alone and writes the same record.
            nests[ip] = { before.frame, before.starts, U16(nestDepth(before.frame) + 1) };
            after.frame = ip;
            break;
         case Flow::Call:
         case Flow::CreateObject:
            if (before.frame == NoNest)
               return fail("a call or object without an argument frame", ip);
            // The call gives up the whole frame: the saved starts fall back to the count from
            // before it opened, and the enclosing frame becomes the innermost again.
            after.starts = nests[before.frame].mark;
            after.frame = nests[before.frame].parent;
            if (effect.flow == Flow::CreateObject)
            {
               // The failure path leaves before the object is opened below, so it arrives with the
               // frame closed and the outer object still current.
               if (!reach(operand(Operands::OBJ_CREATE::FailTarget), after, ip))
                  return false;
               nests[ip] = { before.object, 0, U16(nestDepth(before.object) + 1) };
               after.object = ip;
            }
            break;
         case Flow::AddObject:
         {
            if (before.object == NoNest)
               return fail("an object is added outside its creation", ip);
            FlowState failed = after;
            failed.object = nests[before.object].parent;
            // A failed add goes to the target named by the OBJ_CREATE that opened the object, not
            // by this instruction. The object is closed on that path, so its stacks must agree
            // with those of a failed creation.
            if (!reach(U32(code[before.object + Operands::OBJ_CREATE::FailTarget]), failed, ip))
               return false;
            // Done after the failure state was copied, so the extra integer exists only where the
            // add succeeded.
            if (!operand(Operands::OBJ_ADD::PlaceAtRoot))
               after.ints++;
            break;
         }
         case Flow::EndObject:
            if (before.object == NoNest)
               return fail("an object ends outside its creation", ip);
            after.object = nests[before.object].parent;
            // Whether an integer is taken depends on the operand, which the fixed stack effect
            // cannot express, so the underflow test is repeated here.
            if (!operand(Operands::OBJ_END::KeepId))
            {
               if (!after.ints)
                  return fail("an instruction takes more integers than the stack holds", ip);
               after.ints--;
            }
            break;
         case Flow::SelectNewObject:
            if (before.object == NoNest)
               return fail("a new object's field outside its creation", ip);
            break;
         case Flow::SelectField:
            after.field = true;
            break;
         case Flow::UseField:
            // If a path without a selected field arrives later, reach clears the flag and queues
            // this instruction again, and the test fails then.
            if (!before.field)
               return fail("a field is used before one is selected", ip);
            break;
         case Flow::Breakpoint:
            return fail("a breakpoint in stored code", ip);
      }

      if (after.ints > MaxIntDepth || after.floats > MaxFloatDepth || after.starts > MaxSavedStarts ||
          nestDepth(after.frame) > MaxArgFrames || nestDepth(after.object) > MaxObjectNesting)
         return fail("the code needs more stack than the interpreter has", ip);
      // Keeps the peak over the instructions reached, function bodies included, so one set of
      // figures covers any execution of the block.
      mUse.ints = getMax(mUse.ints, U32(after.ints));
      mUse.floats = getMax(mUse.floats, U32(after.floats));
      mUse.starts = getMax(mUse.starts, U32(after.starts));
      mUse.frames = getMax(mUse.frames, nestDepth(after.frame));
      mUse.objects = getMax(mUse.objects, nestDepth(after.object));

      if (fallsThrough)
      {
         // Equal regions keep a body from running on into the top-level code behind it, and
         // top-level code from entering a body without a declaration.
         if (next >= mSize || mRegion[next] != mRegion[ip])
            return fail("the code runs past the end of its function", ip);
         if (!reach(next, after, ip))
            return false;
      }
   }

   // Runs after the work list is empty, when the states are final. The second value of a pair is
   // the code position; the first is not examined.
   for (U32 i = 0; i < pairCount; i++)
   {
      const U32 position = lineBreakPairs[i * 2 + 1];
      if (position >= mSize || mSlots[position] != SlotInstruction)
         return fail("a line entry does not name an instruction", position);
      const FlowState& state = states[position];
      // A line in code that no path reaches has no state and passes. A selected field is allowed,
      // as sameStacks does not compare it.
      if (state.seen && !state.sameStacks(FlowState()))
         return fail("a line starts with values on a stack", position);
   }
   return true;
}
