// Code blocks: compiling, the compiled-script file (".dso", ".edso"), line tables, and "exec"/"compile".
//
// Compiled-script file, little-endian, every integer an unsigned 32-bit value unless said otherwise:
//
// | field                     | size            | content                                              |
// |---------------------------|-----------------|------------------------------------------------------|
// | version                   | 4               | 36                                                   |
// | global string table size  | 4               | S                                                    |
// | global strings            | S               | NUL-terminated entries at their offsets              |
// | function string size      | 4               | S2                                                   |
// | function strings          | S2              | as above                                             |
// | global float count        | 4               | N                                                    |
// | global floats             | 8 N             | IEEE 754 doubles                                     |
// | function float count      | 4               | M                                                    |
// | function floats           | 8 M             |                                                      |
// | code size                 | 4               | C code words                                         |
// | line-break pair count     | 4               | P                                                    |
// | code                      | C items         | a byte when the word is at most 254, else 0xFF and 4 |
// | line-break pairs          | 8 P             | {line, code position} in code order                  |
// | identifier count          | 4               | I                                                    |
// | identifiers               | I records       | offset in the global strings, count K, K positions   |
//
// Identifier words are 0 in the file; the reader interns each identifier's text and stores it at
// its positions. Nothing in the file is a pointer. The reader trusts nothing: every count is checked
// against the bytes left, every offset against its table, every position and jump target against
// the code's instruction layout, and every path through the code against the interpreter's stacks
// (CodeVerifier), before a block is accepted.

#include "console/script/codeBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/script/codeVerifier.h"

#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "console/core/scriptNumbers.h"
#include "console/core/variableDictionary.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

using namespace Compiler;

CodeBlock* CodeBlock::smCodeBlockList = nullptr;
CodeBlock* CodeBlock::smCurrentCodeBlock = nullptr;
ScriptDebugger* CodeBlock::smDebugger = nullptr;

void ScriptDebugger::setActive(bool active)
{
   mActive = active;
   if (CodeBlock::getDebugger() == this)
      gEvalState.setSlowCalls(ScriptEvalState::SlowForDebugger, active);
}

void CodeBlock::setDebugger(ScriptDebugger* debugger)
{
   smDebugger = debugger;
   gEvalState.setSlowCalls(ScriptEvalState::SlowForDebugger, debugger && debugger->isActive());
}

namespace
{
   const char* const EmptyText = "";
   constexpr U32 NoPosition = 0xFFFFFFFFu;

   //--- reading ---------------------------------------------------------------------------------------

   /// Reads from a stream while counting what is left, so that no count can ask for more memory
   /// than the file has bytes.
   class CheckedReader
   {
   public:
      explicit CheckedReader(Stream& stream) : mStream(stream)
      {
         U32 size = stream.getStreamSize();
         U32 position = stream.getPosition();
         mLeft = size > position ? size - position : 0;
      }

      bool u32(U32& value)
      {
         if (mLeft < 4 || !mStream.read(&value))
            return false;
         mLeft -= 4;
         return true;
      }
      bool u8(U8& value)
      {
         if (mLeft < 1 || !mStream.read(&value))
            return false;
         mLeft -= 1;
         return true;
      }
      bool bytes(U32 count, void* destination)
      {
         if (mLeft < count || (count && !mStream.read(count, destination)))
            return false;
         mLeft -= count;
         return true;
      }
      /// Whether `count` items of `itemSize` bytes can still be in the stream.
      bool fits(U32 count, U32 itemSize) const { return U64(count) * itemSize <= mLeft; }

   private:
      Stream& mStream;
      U32 mLeft;
   };

   /// A string table with one zero byte after it, so that every offset below the size reads a
   /// terminated text even when the last entry's spare bytes are not zero.
   bool readStringTable(CheckedReader& in, char*& table, U32& size)
   {
      if (!in.u32(size) || !in.fits(size, 1))
         return false;
      if (!size)
         return true;
      table = static_cast<char*>(kvMalloc(size + 1));
      table[size] = 0;
      return in.bytes(size, table);
   }

   bool readFloatTable(CheckedReader& in, F64*& table, U32& count)
   {
      if (!in.u32(count) || !in.fits(count, 8))
         return false;
      if (!count)
         return true;
      table = static_cast<F64*>(kvMalloc(count * sizeof(F64)));
      for (U32 i = 0; i < count; i++)
      {
         U64 bits;
         U32 low, high;
         if (!in.u32(low) || !in.u32(high))
            return false;
         bits = U64(low) | (U64(high) << 32);
         Memory::copy(&table[i], &bits, sizeof(bits));
      }
      return true;
   }

   //--- writing ---------------------------------------------------------------------------------------

   bool writeFloats(Stream& stream, const F64* values, U32 count)
   {
      bool ok = stream.write(count);
      for (U32 i = 0; i < count && ok; i++)
      {
         U64 bits;
         Memory::copy(&bits, &values[i], sizeof(bits));
         ok = stream.write(U32(bits)) && stream.write(U32(bits >> 32));
      }
      return ok;
   }

   /// Locally numbered tag ids until the network layer installs its string table.
   U32 localTaggedString(const char* text)
   {
      static Vector<StringTableEntry> tags;
      StringTableEntry entry = gStringTable->insert(text, true);
      for (U32 i = 0; i < tags.size(); i++)
         if (tags[i] == entry)
            return i + 1;
      tags.push_back(entry);
      return tags.size();
   }
}

CodeBlock::TaggedStringHandler gTaggedStringHandler = localTaggedString;

void CodeBlock::setTaggedStringHandler(TaggedStringHandler handler)
{
   gTaggedStringHandler = handler ? handler : localTaggedString;
}

CodeBlock::TaggedStringHandler CodeBlock::getTaggedStringHandler()
{
   return gTaggedStringHandler;
}

//------------------------------------------------------------------------------
// Life

CodeBlock::CodeBlock()
{
   name = nullptr;
   modPath = gStringTable ? gStringTable->insert("") : EmptyText;
   globalStrings = nullptr;
   globalStringsSize = 0;
   functionStrings = nullptr;
   functionStringsSize = 0;
   globalFloats = nullptr;
   globalFloatCount = 0;
   functionFloats = nullptr;
   functionFloatCount = 0;
   codeSize = 0;
   code = nullptr;
   refCount = 0;
   lineBreakPairCount = 0;
   lineBreakPairs = nullptr;
   breakListSize = 0;
   breakList = nullptr;
   nextFile = nullptr;
}

CodeBlock::~CodeBlock()
{
   if (name)
   {
      removeFromCodeList();
      if (smDebugger)
         smDebugger->onCodeBlockUnloaded(this);
   }
   freeTables();
}

void CodeBlock::freeTables()
{
   kvFree(globalStrings);
   kvFree(functionStrings);
   kvFree(globalFloats);
   kvFree(functionFloats);
   kvFree(code);
   kvFree(lineBreakPairs);
   kvFree(breakList);
   globalStrings = functionStrings = nullptr;
   globalFloats = functionFloats = nullptr;
   code = nullptr;
   lineBreakPairs = breakList = nullptr;
   globalStringsSize = functionStringsSize = globalFloatCount = functionFloatCount = 0;
   codeSize = lineBreakPairCount = breakListSize = 0;
}

U32 CodeBlock::decRefCount()
{
   AssertFatal(refCount, "CodeBlock::decRefCount - no reference held");
   U32 count = --refCount;
   if (!count)
      delete this;
   return count;
}

void CodeBlock::addToCodeList()
{
   // A newer block of the same file replaces the older one in the list; the old one lives on while
   // something still holds it.
   for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile)
   {
      if ((*walk)->name == name)
      {
         CodeBlock* old = *walk;
         *walk = old->nextFile;
         old->nextFile = nullptr;
         break;
      }
   }
   nextFile = smCodeBlockList;
   smCodeBlockList = this;
}

void CodeBlock::removeFromCodeList()
{
   for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile)
   {
      if (*walk == this)
      {
         *walk = nextFile;
         nextFile = nullptr;
         return;
      }
   }
}

CodeBlock* CodeBlock::find(StringTableEntry blockName)
{
   for (CodeBlock* walk = smCodeBlockList; walk; walk = walk->nextFile)
      if (walk->name == blockName)
         return walk;
   return nullptr;
}

StringTableEntry CodeBlock::getCurrentFileName()
{
   return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

StringTableEntry CodeBlock::getCurrentRoot()
{
   return smCurrentCodeBlock ? smCurrentCodeBlock->modPath : EmptyText;
}

void CodeBlock::adopt(CompileResult& result)
{
   globalStrings = result.globalStrings;
   globalStringsSize = result.globalStringsSize;
   functionStrings = result.functionStrings;
   functionStringsSize = result.functionStringsSize;
   globalFloats = result.globalFloats;
   globalFloatCount = result.globalFloatCount;
   functionFloats = result.functionFloats;
   functionFloatCount = result.functionFloatCount;
   code = result.code;
   codeSize = result.codeSize;
   lineBreakPairs = result.lineBreakPairs;
   lineBreakPairCount = result.lineBreakPairCount;
   result.globalStrings = nullptr;
   result.functionStrings = nullptr;
   result.globalFloats = nullptr;
   result.functionFloats = nullptr;
   result.code = nullptr;
   result.lineBreakPairs = nullptr;
}

//------------------------------------------------------------------------------
// Lines and breakpoints

void CodeBlock::calcBreakList()
{
   // Each pair keeps the opcode it covers, so that a breakpoint can be taken out again.
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      U32 position = lineBreakPairs[i * 2 + 1];
      lineBreakPairs[i * 2] = lineBreakPairs[i * 2] * 256 + (U32(code[position]) & 0xFF);
   }

   // Gaps and runs of consecutive breakable lines, alternating, starting with a gap.
   auto walk = [this](U32* out) -> U32
   {
      U32 size = 0;
      S32 previous = -1;
      S32 run = 0;
      for (U32 i = 0; i < lineBreakPairCount; i++)
      {
         S32 line = S32(lineBreakPairs[i * 2] >> 8);
         if (line == previous + 1)
            run++;
         else
         {
            if (run)
            {
               if (out)
                  out[size] = U32(run);
               size++;
            }
            if (out)
               out[size] = U32(line - (previous > 0 ? previous : 0) - 1);
            size++;
            run = 1;
         }
         previous = line;
      }
      if (run)
      {
         if (out)
            out[size] = U32(run);
         size++;
      }
      return size;
   };

   kvFree(breakList);
   breakList = nullptr;
   breakListSize = walk(nullptr);
   if (breakListSize)
   {
      breakList = static_cast<U32*>(kvMalloc(breakListSize * sizeof(U32)));
      walk(breakList);
   }
   if (smDebugger && name)
      smDebugger->onCodeBlockLoaded(this);
}

void CodeBlock::findBreakLine(U32 ip, U32& line, U32& instruction) const
{
   line = 0;
   instruction = INVALID;
   if (!lineBreakPairCount)
      return;
   // Code after the last pair belongs to the last statement's line.
   if (ip < lineBreakPairs[1])
      return;

   // The last pair whose position is at most ip.
   U32 low = 0;
   U32 high = lineBreakPairCount - 1;
   while (low < high)
   {
      U32 middle = (low + high + 1) / 2;
      if (lineBreakPairs[middle * 2 + 1] <= ip)
         low = middle;
      else
         high = middle - 1;
   }
   U32 word = lineBreakPairs[low * 2];
   line = word >> 8;
   instruction = word & 0xFF;
}

const char* CodeBlock::getFileLine(U32 ip) const
{
   // "%s (%u)" cut to the buffer, without the formatter: objects pass it on every creation.
   static char buffer[256];
   U32 line, instruction;
   findBreakLine(ip, line, instruction);
   char digits[12];
   ScriptNumbers::formatUnsigned(digits, line);
   U32 length = 0;
   for (const char* part : { name ? name : "<input>", " (", static_cast<const char*>(digits), ")" })
   {
      U32 count = getMin(Str::length(part), U32(sizeof(buffer) - 1 - length));
      std::memcpy(buffer + length, part, count);
      length += count;
   }
   buffer[length] = 0;
   return buffer;
}

void CodeBlock::setAllBreaks()
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
      code[lineBreakPairs[i * 2 + 1]] = BREAKPOINT;
}

void CodeBlock::clearAllBreaks()
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
      code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
}

bool CodeBlock::setBreakLine(U32 line)
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if ((lineBreakPairs[i * 2] >> 8) == line)
      {
         code[lineBreakPairs[i * 2 + 1]] = BREAKPOINT;
         return true;
      }
   }
   return false;
}

bool CodeBlock::clearBreakLine(U32 line)
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if ((lineBreakPairs[i * 2] >> 8) == line)
      {
         code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
         return true;
      }
   }
   return false;
}

U32 CodeBlock::findFirstBreakLine(U32 line) const
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      U32 pairLine = lineBreakPairs[i * 2] >> 8;
      if (pairLine >= line)
         return pairLine;
   }
   return 0;
}

U32 CodeBlock::getFunctionArgs(char* buffer, U32 size, U32 ip) const
{
   AssertFatal(size > 0, "CodeBlock::getFunctionArgs - empty buffer");
   buffer[0] = 0;
   typedef Operands::FUNC_DECL Decl;
   // ip is the name word, one after the opcode.
   const U32 params = ip + Decl::Words - Decl::Name;
   if (params > codeSize)
      return 0;
   U32 count = U32(code[ip + Decl::ParamCount - Decl::Name]);
   if (count > codeSize - params)
      return 0;
   for (U32 i = 0; i < count; i++)
   {
      StringTableEntry var = wordToIdent(code[params + i]);
      const char* shown = (var && var[0]) ? var + 1 : "JUNK";
      U32 used = Str::length(buffer);
      Str::format(buffer + used, size - used, "%svar %s", i ? ", " : "", shown);
   }
   return count;
}

//------------------------------------------------------------------------------
// Compiled-script files

bool CodeBlock::writeCompiled(Stream& stream, const CompileResult& result)
{
   bool ok = stream.write(result.globalStringsSize);
   ok = ok && stream.write(result.globalStringsSize, result.globalStrings);
   ok = ok && stream.write(result.functionStringsSize);
   ok = ok && stream.write(result.functionStringsSize, result.functionStrings);
   ok = ok && writeFloats(stream, result.globalFloats, result.globalFloatCount);
   ok = ok && writeFloats(stream, result.functionFloats, result.functionFloatCount);
   ok = ok && stream.write(result.codeSize) && stream.write(result.lineBreakPairCount);

   for (U32 i = 0; i < result.codeSize && ok; i++)
   {
      CodeWord word = result.code[i];
      // File mode leaves identifier words 0, so every word is a 32-bit value.
      AssertFatal(word <= 0xFFFFFFFFull, "CodeBlock::writeCompiled - a code word is not 32-bit");
      if (word <= 254)
         ok = stream.write(U8(word));
      else
         ok = stream.write(U8(0xFF)) && stream.write(U32(word));
   }
   for (U32 i = 0; i < result.lineBreakPairCount * 2 && ok; i++)
      ok = stream.write(result.lineBreakPairs[i]);

   ok = ok && stream.write(U32(result.identifiers.size()));
   for (const CompilerIdentTable::Record& record : result.identifiers)
   {
      ok = ok && stream.write(record.offset) && stream.write(U32(record.positions.size()));
      for (U32 position : record.positions)
         ok = ok && stream.write(position);
   }
   return ok;
}

bool CodeBlock::compile(const char* dsoName, StringTableEntry fileName, const char* script)
{
   CompileResult result;
   compileText(script, fileName, IdentFile, result);
   if (result.syntaxError)
      return false;
   // A text without statements still makes a file: its code is the final RETURN.
   if (result.empty && !result.code)
   {
      result.freeAll();
      compileStatements(nullptr, result);
   }
   if (result.sizeMismatch)
      Con::errorf("CodeBlock::compile - precompile size mismatch, a precompile/compile function pair is "
                  "probably mismatched.");

   // Replaced whole: another program may load this file while it is written.
   FileReplacement file;
   if (!file.open(dsoName))
      return false;
   FileStream& stream = file.stream();
   return stream.write(U32(ConsoleScriptEngine::CompiledVersion)) && writeCompiled(stream, result) &&
          file.commit();
}

void CodeBlock::widenTagSlots(const CodeVerifier& verifier)
{
   struct Table
   {
      char*& strings;
      U32& size;
      CodeVerifier::SlotKind stringSlot;
      CodeVerifier::SlotKind tagSlot;
   };
   for (Table table : { Table{ globalStrings, globalStringsSize, CodeVerifier::SlotStringGlobal,
                               CodeVerifier::SlotTagGlobal },
                        Table{ functionStrings, functionStringsSize, CodeVerifier::SlotStringFunction,
                               CodeVerifier::SlotTagFunction } })
   {
      // A tag has room up to the next string the code refers to (or the end of the table); the
      // bytes between are free. Identifiers were read out of the table before any tag runs.
      std::vector<U32> referenced, tags;
      for (U32 i = 0; i < codeSize; i++)
      {
         CodeVerifier::SlotKind slot = verifier.getSlot(i);
         if (slot == table.stringSlot || slot == table.tagSlot)
            referenced.push_back(U32(code[i]));
         if (slot == table.tagSlot)
            tags.push_back(U32(code[i]));
      }
      std::sort(referenced.begin(), referenced.end());
      std::sort(tags.begin(), tags.end());
      tags.erase(std::unique(tags.begin(), tags.end()), tags.end());

      std::vector<U32> moving;
      for (U32 tag : tags)
      {
         auto next = std::upper_bound(referenced.begin(), referenced.end(), tag);
         U32 roomEnd = next == referenced.end() ? table.size : *next;
         if (roomEnd - tag < TagSlotSize)
            moving.push_back(tag);
      }
      if (moving.empty())
         continue;

      // Each moved tag keeps its whole text (the reader ends the table with a terminator).
      std::vector<U32> newOffsets;
      U32 wideSize = table.size;
      for (U32 tag : moving)
      {
         newOffsets.push_back(wideSize);
         wideSize += getMax(TagSlotSize, Str::length(table.strings + tag) + 1);
      }
      char* wider = static_cast<char*>(kvMalloc(wideSize + 1));
      Memory::copy(wider, table.strings, table.size);
      Memory::set(wider + table.size, 0, wideSize + 1 - table.size);
      for (U32 j = 0; j < moving.size(); j++)
         Memory::copy(wider + newOffsets[j], table.strings + moving[j], Str::length(table.strings + moving[j]));
      // Tags that shared an entry share its new slot.
      for (U32 i = 0; i < codeSize; i++)
      {
         if (verifier.getSlot(i) != table.tagSlot)
            continue;
         auto found = std::lower_bound(moving.begin(), moving.end(), U32(code[i]));
         if (found != moving.end() && *found == U32(code[i]))
            code[i] = newOffsets[U32(found - moving.begin())];
      }
      kvFree(table.strings);
      table.strings = wider;
      table.size = wideSize;
   }
}

bool CodeBlock::read(StringTableEntry fileName, Stream& stream, const char** damage)
{
   name = fileName;
   const char* failure = nullptr;
   U32 failurePosition = NoPosition;
   CheckedReader in(stream);
   CodeVerifier verifier;

   auto fail = [&](const char* reason) {
      failure = reason;
      return false;
   };
   auto failCheck = [&]() {
      failure = verifier.getReason();
      failurePosition = verifier.getPosition();
      return false;
   };

   auto load = [&]() -> bool
   {
      if (!readStringTable(in, globalStrings, globalStringsSize) ||
          !readStringTable(in, functionStrings, functionStringsSize))
         return fail("a string table is cut short");
      if (!readFloatTable(in, globalFloats, globalFloatCount) ||
          !readFloatTable(in, functionFloats, functionFloatCount))
         return fail("a float table is cut short");

      U32 size, pairs;
      if (!in.u32(size) || !in.u32(pairs))
         return fail("the code header is cut short");
      // Every word takes at least one byte and every pair eight.
      if (!size || !in.fits(size, 1) || !in.fits(pairs, 8))
         return fail("the code sizes do not fit the file");
      codeSize = size;
      code = static_cast<CodeWord*>(kvMalloc(size * sizeof(CodeWord)));
      for (U32 i = 0; i < size; i++)
      {
         U8 byte;
         if (!in.u8(byte))
            return fail("the code is cut short");
         U32 word = byte;
         if (byte == 0xFF && !in.u32(word))
            return fail("the code is cut short");
         code[i] = word;
      }
      lineBreakPairCount = pairs;
      if (pairs)
      {
         lineBreakPairs = static_cast<U32*>(kvMalloc(pairs * 2 * sizeof(U32)));
         for (U32 i = 0; i < pairs * 2; i++)
            if (!in.u32(lineBreakPairs[i]))
               return fail("the line table is cut short");
      }

      if (!verifier.checkLayout(code, size, tables()))
         return failCheck();
      widenTagSlots(verifier);

      U32 previous = 0;
      for (U32 i = 0; i < pairs; i++)
      {
         U32 position = lineBreakPairs[i * 2 + 1];
         if (position >= size || verifier.getSlot(position) != CodeVerifier::SlotInstruction || position < previous)
            return fail("a line entry does not name an instruction");
         if (lineBreakPairs[i * 2] >= (1u << 24))
            return fail("a line number is out of range");
         previous = position;
      }

      // Identifier words are 0 in a file: only the identifier table may fill them.
      for (U32 i = 0; i < size; i++)
      {
         CodeVerifier::SlotKind slot = verifier.getSlot(i);
         if ((slot == CodeVerifier::SlotIdent || slot == CodeVerifier::SlotIdentOpt) && code[i])
            return fail("an identifier word is not empty");
      }
      U32 identCount;
      if (!in.u32(identCount) || !in.fits(identCount, 8))
         return fail("the identifier table is cut short");
      for (U32 i = 0; i < identCount; i++)
      {
         U32 offset, count;
         if (!in.u32(offset) || !in.u32(count) || !in.fits(count, 4))
            return fail("the identifier table is cut short");
         StringTableEntry ident = gStringTable->insert(offset < globalStringsSize ? globalStrings + offset : "");
         for (U32 j = 0; j < count; j++)
         {
            U32 position;
            if (!in.u32(position))
               return fail("the identifier table is cut short");
            if (position >= size || (verifier.getSlot(position) != CodeVerifier::SlotIdent &&
                                     verifier.getSlot(position) != CodeVerifier::SlotIdentOpt))
               return fail("an identifier position is not an identifier operand");
            code[position] = identToWord(ident);
         }
      }
      if (!verifier.checkIdentsPresent() || !verifier.checkStacks(lineBreakPairs, pairs))
         return failCheck();
      stackUse = verifier.getStackUse();
      return true;
   };

   if (!load())
   {
      static char reason[256];
      if (failurePosition != NoPosition)
         Str::format(reason, sizeof(reason), "%s at code word %u", failure, failurePosition);
      else
         Str::format(reason, sizeof(reason), "%s", failure);
      if (damage)
         *damage = reason;
      else
         Con::errorf("CodeBlock::read - %s is damaged (%s); not loaded.", fileName ? fileName : "<stream>", reason);
      freeTables();
      name = nullptr;
      return false;
   }

   if (fileName)
   {
      if (const char* slash = Str::findChar(fileName, '/'))
         modPath = gStringTable->insertn(fileName, U32(slash - fileName), true);
      addToCodeList();
   }
   prepareCode();
   if (lineBreakPairCount)
      calcBreakList();
   return true;
}

//------------------------------------------------------------------------------
// Immediate compilation

const char* CodeBlock::compileExec(StringTableEntry fileName, const char* script, bool noCalls, S32 setFrame)
{
   incRefCount();
   CompileResult result;
   compileText(script, fileName, IdentImmediate, result);

   // After a syntax error (already reported) the complete statements before it still run.
   if (result.empty)
   {
      decRefCount();
      return EmptyText;
   }
   if (result.sizeMismatch)
      Con::warnf("precompile size mismatch");

   adopt(result);
   // The compiler's own code gets the same checks as a file's, so that the interpreter can rely on
   // them for every block; a failure is a compiler fault, never run.
   CodeVerifier verifier;
   if (!verifier.checkLayout(code, codeSize, tables()) || !verifier.checkIdentsPresent() ||
       !verifier.checkStacks(lineBreakPairs, lineBreakPairCount))
   {
      decRefCount();
      return EmptyText;
   }
   stackUse = verifier.getStackUse();
   name = fileName;
   if (name)
      addToCodeList();
   // Every block gets real line numbers, also evaluated text without a file name.
   prepareCode();
   if (lineBreakPairCount)
      calcBreakList();

   const char* ret = exec(0, fileName, nullptr, 0, nullptr, noCalls, nullptr, setFrame);
   decRefCount();
   return ret;
}

//------------------------------------------------------------------------------
// What "exec" and "compile" use

bool CodeBlock::compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script)
{
   CodeBlock* block = new CodeBlock;
   block->incRefCount();
   bool ok = block->compile(codeFileName, fileName, script);
   block->decRefCount();
   // A compiled file left from an older text must not run in place of one that does not compile.
   if (!ok && Platform::isFile(codeFileName))
      Platform::fileDelete(codeFileName);
   return ok;
}

bool CodeBlock::execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage)
{
   CodeBlock* block = new CodeBlock;
   block->incRefCount();
   bool ok = block->read(fileName, stream, damage);
   if (ok)
      block->exec(0, fileName, nullptr, 0, nullptr, noCalls, nullptr, 0);
   block->decRefCount();
   return ok;
}

bool CodeBlock::compileExecFile(StringTableEntry fileName, const char* script, bool noCalls)
{
   CodeBlock* block = new CodeBlock;
   block->compileExec(fileName, script, noCalls, 0);
   return true;
}
