// Syntax tree of the script language: the nodes both front ends build and the compiler turns into code.
#pragma once

#include "console/script/compiler.h"

namespace Compiler
{
   // Forward declarations are enough because the nodes below handle these two types only by
   // reference and pointer, so changing the emitter does not make this header depend on its
   // definition.
   class CodeEmitter;
   struct LoopTargets;
}

/// Every node lives in the compiler arena (Compiler::consoleAlloc) and is never destroyed one by one;
/// make nodes with the static alloc functions. A node takes the parser's file and line when made.
///
/// Compilation is two passes over the same emit functions: a counting pass (the precompile: sizes,
/// constant tables, line-break pair count, diagnostics) and a writing pass (the compile), so the
/// sizes of the two agree by construction.
class StmtNode
{
public:
   // Intrusive link: a node can be in one chain at a time, and linking it into a second chain also
   // changes the first. Expressions inherit it, so a single head pointer such as the args of a
   // call can stand for a whole list. The link is typed StmtNode, so walking a list of a more
   // specific kind needs a downcast, which is valid only if nothing else was linked in.
   StmtNode* next = nullptr;
   // The one field here without an initializer; the constructor has to give it a value.
   S32 dbgLineNumber;

   StmtNode();

   /// Every node of one compilation comes from the text of one file, so a node keeps no file of its own.
   static StringTableEntry dbgFileName() { return Compiler::getSourceFile(); }

   /// Precompile (counting) or compile (writing) this statement.
   virtual void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop);
   // Does nothing by default, so a package name can be applied to every statement of a chain
   // without first checking its kind. Function declarations override it to keep the name.
   virtual void setPackage(StringTableEntry packageName) {}

   /// The last statement of the chain starting here.
   StmtNode* getTail();
   /// Allocation in the compiler arena.
   static void* operator new(std::size_t size);
   // Frees nothing, because the memory belongs to the arena. Since nodes are not destroyed one by
   // one, a node must not own anything that relies on a destructor: the heap buffer of a
   // std::vector member, for example, would leak.
   static void operator delete(void*) {}
};

// Holds no jump target of its own; what it needs to know about the enclosing loop comes in through
// the loop argument. A statement that contains others therefore has to hand the right LoopTargets
// down to them.
class BreakStmtNode : public StmtNode
{
public:
   static BreakStmtNode* alloc();
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

// Like break, it depends on the loop argument for its destination, so the node itself carries no
// state from the counting pass to the writing pass.
class ContinueStmtNode : public StmtNode
{
public:
   static ContinueStmtNode* alloc();
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

// An expression is also a statement, so a call or an assignment can stand directly in a block.
// Concrete expressions supply compile and getPreferredType and inherit the statement form.
class ExprNode : public StmtNode
{
public:
   /// The expression's code for the requested type.
   virtual void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) = 0;
   // A hint for a caller that is free to choose; compile must still deliver whatever type it is
   // asked for. TypeReqNone here means no preference, as with a variable, but passed to compile it
   // asks for no value. A caller that needs a value must therefore replace None with a real type
   // before passing the answer on.
   virtual Compiler::TypeReq getPreferredType() = 0;
   /// Statement form: the expression for type none, after a line-break pair.
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

class ReturnStmtNode : public StmtNode
{
public:
   ExprNode* expr = nullptr;
   static ReturnStmtNode* alloc(ExprNode* expr);
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

// Serves both a written if and one case of a switch. A switch with cases 1 and 2 is two of these
// nodes, the second being the elseBlock of the first with propagate set on the first, so rewriting
// the first also reaches the second.
class IfStmtNode : public StmtNode
{
public:
   ExprNode* testExpr = nullptr;
   StmtNode* ifBlock = nullptr;
   StmtNode* elseBlock = nullptr;
   bool integer = false;
   bool propagate = false;   // the else-block is the next case of a switch (rewritten with it)

   // The line is passed in because the blocks are arguments and so have been parsed already: by
   // now the parser's current line is past the start of the statement, and the debugger would show
   // the wrong line.
   static IfStmtNode* alloc(S32 lineNumber, ExprNode* testExpr, StmtNode* ifBlock, StmtNode* elseBlock,
                            bool propagate);
   /// Turns a switch's case chain into comparisons of the switch value with the case values.
   void propagateSwitchExpr(ExprNode* left, bool string);
   // Builds a single test from the value list of one case: for the values 1, 2 and 3 it holds when
   // left equals any of them. The string flag selects text comparison instead of numeric. One left
   // node serves the whole list, so its compilation must not depend on being used only once.
   static ExprNode* getSwitchOR(ExprNode* left, ExprNode* list, bool string);
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

// One node covers the loop forms. In for (%i = 0; %i < 3; %i++) the three header parts are
// initExpr, testExpr and endLoopExpr; the test runs four times and the end expression three times.
class LoopStmtNode : public StmtNode
{
public:
   ExprNode* testExpr = nullptr;
   ExprNode* initExpr = nullptr;
   ExprNode* endLoopExpr = nullptr;
   StmtNode* loopBlock = nullptr;
   // A do loop runs its body before the first test, so the body runs at least once even if the
   // test is false from the start.
   bool isDoLoop = false;
   bool integer = false;

   static LoopStmtNode* alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr, ExprNode* endLoopExpr,
                              StmtNode* loopBlock, bool isDoLoop);
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
};

//--- expressions ----------------------------------------------------------------------------------------

class BinaryExprNode : public ExprNode
{
public:
   S32 op = 0;   // the operator's token kind or character
   ExprNode* left = nullptr;
   ExprNode* right = nullptr;
};

class FloatBinaryExprNode : public BinaryExprNode
{
public:
   static FloatBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqFloat; }
};

class IntBinaryExprNode : public BinaryExprNode
{
public:
   // The type the operands are compiled for, kept apart from the unsigned result because the two
   // may differ: compared as integers, 1.5 < 1.7 would become 1 < 1 and be false.
   Compiler::TypeReq subType = Compiler::TypeReqUInt;
   U32 operand = 0;   // the opcode

   static IntBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
   // Returns nothing; it works from op and leaves its answer in subType and operand. It has to run
   // before either field is used, since operand is 0 until then.
   void getSubTypeOperand();
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqUInt; }
};

class StreqExprNode : public BinaryExprNode
{
public:
   // True for the equality test, false for its negation, so one node kind serves both operators.
   bool eq = true;
   static StreqExprNode* alloc(ExprNode* left, ExprNode* right, bool eq);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqUInt; }
};

class StrcatExprNode : public BinaryExprNode
{
public:
   // Goes between the two texts: with 32, a space, "a" and "b" give "a b".
   S32 appendChar = 0;   // 0: none
   static StrcatExprNode* alloc(ExprNode* left, ExprNode* right, S32 appendChar);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

// The nodes below keep an array index as one expression, so an index with several comma-separated
// parts has to be folded into one string. Each node joins two parts; an index of three parts takes
// two nested nodes.
class CommaCatExprNode : public BinaryExprNode
{
public:
   static CommaCatExprNode* alloc(ExprNode* left, ExprNode* right);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

class IntUnaryExprNode : public ExprNode
{
public:
   S32 op = 0;
   ExprNode* expr = nullptr;
   bool integer = false;
   static IntUnaryExprNode* alloc(S32 op, ExprNode* expr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqUInt; }
};

class FloatUnaryExprNode : public ExprNode
{
public:
   S32 op = 0;
   ExprNode* expr = nullptr;
   static FloatUnaryExprNode* alloc(S32 op, ExprNode* expr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqFloat; }
};

// A variable can hold any kind of value, hence no preferred type: the context decides. Function
// declarations also use these nodes for their parameter list.
class VarNode : public ExprNode
{
public:
   StringTableEntry varName = nullptr;
   ExprNode* arrayIndex = nullptr;
   static VarNode* alloc(StringTableEntry varName, ExprNode* arrayIndex);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqNone; }
};

class IntNode : public ExprNode
{
public:
   // Signed here, although the preferred type is unsigned: -1 converted to U32 is 4294967295.
   S32 value = 0;
   static IntNode* alloc(S32 value);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqUInt; }
};

class FloatNode : public ExprNode
{
public:
   F64 value = 0;
   static FloatNode* alloc(F64 value);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqFloat; }
};

class StrConstNode : public ExprNode
{
public:
   const char* str = nullptr;
   F64 fVal = 0;
   // Needed beside fVal because 0 is also a valid result, as for the text "0", and so cannot mark
   // a number that has not been worked out yet.
   bool fValComputed = false;
   bool tag = false;
   /// Keeps the text itself: the scanner's copy in the compiler arena, or a literal.
   static StrConstNode* alloc(const char* str, bool tag);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

class ConstantNode : public ExprNode
{
public:
   StringTableEntry value = nullptr;
   F64 fVal = 0;
   // Same scheme as in StrConstNode: fVal means nothing until this is true.
   bool fValComputed = false;
   static ConstantNode* alloc(StringTableEntry value);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

class ConditionalExprNode : public ExprNode
{
public:
   ExprNode* testExpr = nullptr;
   ExprNode* trueExpr = nullptr;
   ExprNode* falseExpr = nullptr;
   bool integer = false;
   static ConditionalExprNode* alloc(ExprNode* testExpr, ExprNode* trueExpr, ExprNode* falseExpr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   // Only the true branch is asked, so a choice between 1 and "x" prefers an unsigned integer
   // although the other branch prefers a string. Both branches must still be compiled for the same
   // type, because the code after them cannot tell which one ran. trueExpr must be set before this
   // is called.
   Compiler::TypeReq getPreferredType() override { return trueExpr->getPreferredType(); }
};

class AssignExprNode : public ExprNode
{
public:
   StringTableEntry varName = nullptr;
   ExprNode* expr = nullptr;
   ExprNode* arrayIndex = nullptr;
   // The type used for the assigned value, separate from the type the surrounding expression
   // requests of compile.
   Compiler::TypeReq subType = Compiler::TypeReqNone;
   static AssignExprNode* alloc(StringTableEntry varName, ExprNode* arrayIndex, ExprNode* expr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   // Passes on the answer of the right-hand side, None included: $a = $b has no preference because
   // $b has none. In a chained assignment the question travels down to the last value.
   Compiler::TypeReq getPreferredType() override { return expr->getPreferredType(); }
};

class AssignOpExprNode : public ExprNode
{
public:
   StringTableEntry varName = nullptr;
   ExprNode* expr = nullptr;
   ExprNode* arrayIndex = nullptr;
   S32 op = 0;
   // The opcode that belongs to op, which is only the operator's token. alloc receives op alone,
   // so this stays 0 until it is derived.
   U32 operand = 0;
   Compiler::TypeReq subType = Compiler::TypeReqNone;
   static AssignOpExprNode* alloc(StringTableEntry varName, ExprNode* arrayIndex, ExprNode* expr, S32 op);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override;
};

class TTagSetStmtNode : public StmtNode
{
public:
   StringTableEntry tag = nullptr;
   ExprNode* valueExpr = nullptr;
   ExprNode* stringExpr = nullptr;
   static TTagSetStmtNode* alloc(StringTableEntry tag, ExprNode* valueExpr, ExprNode* stringExpr);
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override {}
};

class TTagDerefNode : public ExprNode
{
public:
   ExprNode* expr = nullptr;
   static TTagDerefNode* alloc(ExprNode* expr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override;
};

class TTagExprNode : public ExprNode
{
public:
   StringTableEntry tag = nullptr;
   static TTagExprNode* alloc(StringTableEntry tag);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override {}
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqNone; }
};

class FuncCallExprNode : public ExprNode
{
public:
   StringTableEntry funcName = nullptr;
   StringTableEntry nameSpace = nullptr;
   ExprNode* args = nullptr;
   // alloc takes the dot flag rather than a call type, and that flag separates %obj.fn(1) from
   // fn(1). No field is set aside for the object before the dot, so it has to travel in args along
   // with the written arguments.
   U32 callType = Compiler::FunctionCall;
   static FuncCallExprNode* alloc(StringTableEntry funcName, StringTableEntry nameSpace, ExprNode* args,
                                  bool dot);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

class SlotAccessNode : public ExprNode
{
public:
   ExprNode* objectExpr = nullptr;
   ExprNode* arrayExpr = nullptr;
   StringTableEntry slotName = nullptr;
   static SlotAccessNode* alloc(ExprNode* objectExpr, ExprNode* arrayExpr, StringTableEntry slotName);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqNone; }
};

class SlotAssignNode : public ExprNode
{
public:
   ExprNode* objectExpr = nullptr;   // null: the object being created
   ExprNode* arrayExpr = nullptr;
   StringTableEntry slotName = nullptr;
   ExprNode* valueExpr = nullptr;
   static SlotAssignNode* alloc(ExprNode* objectExpr, ExprNode* arrayExpr, StringTableEntry slotName,
                                ExprNode* valueExpr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqString; }
};

class SlotAssignOpNode : public ExprNode
{
public:
   ExprNode* objectExpr = nullptr;
   ExprNode* arrayExpr = nullptr;
   StringTableEntry slotName = nullptr;
   S32 op = 0;
   U32 operand = 0;
   ExprNode* valueExpr = nullptr;
   Compiler::TypeReq subType = Compiler::TypeReqNone;
   // The slot name comes before the array index here, the reverse of SlotAccessNode::alloc and
   // SlotAssignNode::alloc.
   static SlotAssignOpNode* alloc(ExprNode* objectExpr, StringTableEntry slotName, ExprNode* arrayExpr, S32 op,
                                  ExprNode* valueExpr);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override;
};

class ObjectDeclNode : public ExprNode
{
public:
   ExprNode* classNameExpr = nullptr;
   StringTableEntry parentObject = nullptr;
   ExprNode* objectNameExpr = nullptr;
   ExprNode* argList = nullptr;
   // Head of the list of field assignments in the declaration's body. Their objectExpr is null, so
   // they are meaningful only while this object is being created.
   SlotAssignNode* slotDecls = nullptr;
   // First nested declaration, one level down; its siblings follow through next. A declaration
   // with two children thus has one pointer here and one link between the children.
   ObjectDeclNode* subObjects = nullptr;
   bool structDecl = false;   // a datablock

   static ObjectDeclNode* alloc(ExprNode* classNameExpr, ExprNode* objectNameExpr, ExprNode* argList,
                                StringTableEntry parentObject, SlotAssignNode* slotDecls,
                                ObjectDeclNode* subObjects, bool structDecl);
   // Handles one declaration of the tree; root tells the outermost one from those nested in it.
   // With two children that makes one call with root true and two with it false.
   void compileSubObject(Compiler::CodeEmitter& out, bool root);
   void compile(Compiler::CodeEmitter& out, Compiler::TypeReq type) override;
   Compiler::TypeReq getPreferredType() override { return Compiler::TypeReqUInt; }
};

class FunctionDeclStmtNode : public StmtNode
{
public:
   StringTableEntry fnName = nullptr;
   VarNode* args = nullptr;
   StmtNode* stmts = nullptr;
   StringTableEntry nameSpace = nullptr;
   // Not an alloc argument: it stays null unless setPackage is called on the finished node, which
   // must happen before the counting pass so that both passes see the same name.
   StringTableEntry package = nullptr;
   // Number of parameters in the args chain, 3 for function f(%a, %b, %c). It must be kept in step
   // if the chain is changed.
   U32 argc = 0;

   static FunctionDeclStmtNode* alloc(StringTableEntry fnName, StringTableEntry nameSpace, VarNode* args,
                                      StmtNode* stmts);
   void compileStmt(Compiler::CodeEmitter& out, Compiler::LoopTargets* loop) override;
   void setPackage(StringTableEntry packageName) override { package = packageName; }
};
