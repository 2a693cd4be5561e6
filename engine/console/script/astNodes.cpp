// Syntax-tree nodes: construction in the compiler arena and the small helpers of the grammar.
#include "console/script/ast.h"

#include "console/script/scanner.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

using namespace Compiler;
using namespace ScriptToken;

//--- statements -------------------------------------------------------------------------------------------

StmtNode::StmtNode()
{
   // Takes the line the scanner has reached when the node is built, which for a statement spanning
   // several lines can be later than its first line. That is why if and loop nodes are given their
   // line explicitly.
   dbgLineNumber = getSourceLine();
}

void* StmtNode::operator new(std::size_t size)
{
   // Nodes come from the compiler's arena, so they are not deleted one by one and must not be used
   // after the arena is released.
   return consoleAlloc(U32(size));
}

StmtNode* StmtNode::getTail()
{
   StmtNode* walk = this;
   // Walks the whole chain, so the cost grows with its length. A node without a successor is its
   // own tail.
   while (walk->next)
      walk = walk->next;
   return walk;
}

BreakStmtNode* BreakStmtNode::alloc()
{
   return new BreakStmtNode();
}

ContinueStmtNode* ContinueStmtNode::alloc()
{
   return new ContinueStmtNode();
}

ReturnStmtNode* ReturnStmtNode::alloc(ExprNode* expr)
{
   ReturnStmtNode* node = new ReturnStmtNode();
   // May be null for a return without a value; compileStmt then emits only the RETURN.
   node->expr = expr;
   return node;
}

IfStmtNode* IfStmtNode::alloc(S32 lineNumber, ExprNode* testExpr, StmtNode* ifBlock, StmtNode* elseBlock,
                              bool propagate)
{
   IfStmtNode* node = new IfStmtNode();
   // Replaces the line taken by the constructor, which ran only after the blocks had been parsed.
   node->dbgLineNumber = lineNumber;
   node->testExpr = testExpr;
   node->ifBlock = ifBlock;
   node->elseBlock = elseBlock;
   // Says that elseBlock is the next case of the same switch; propagateSwitchExpr follows the
   // chain only while this is set.
   node->propagate = propagate;
   return node;
}

// Turns a case's list of values into one test. For the values 1, 2, 3 it builds (left == 1) ||
// ((left == 2) || (left == 3)). The left node is shared, not copied, so its code is emitted, and
// may run, once per comparison.
ExprNode* IfStmtNode::getSwitchOR(ExprNode* left, ExprNode* list, bool string)
{
   ExprNode* nextExpr = static_cast<ExprNode*>(list->next);
   // Text cases need StreqExprNode, because opEQ compares its operands as floats.
   ExprNode* test = string ? static_cast<ExprNode*>(StreqExprNode::alloc(left, list, true))
                           : static_cast<ExprNode*>(IntBinaryExprNode::alloc(opEQ, left, list));
   if (!nextExpr)
      return test;
   return IntBinaryExprNode::alloc(opOR, test, getSwitchOR(left, nextExpr, string));
}

void IfStmtNode::propagateSwitchExpr(ExprNode* left, bool string)
{
   for (IfStmtNode* walk = this; walk; )
   {
      // Until now testExpr held the bare list of case values, and it is replaced by the finished
      // test. Running this twice on a chain would wrap the tests again.
      walk->testExpr = getSwitchOR(left, walk->testExpr, string);
      // Stopping when propagate is clear leaves a default block, even one that starts with an if,
      // as it was written. The cast relies on propagate being set only when elseBlock is an if
      // node.
      walk = (walk->propagate && walk->elseBlock) ? static_cast<IfStmtNode*>(walk->elseBlock) : nullptr;
   }
}

LoopStmtNode* LoopStmtNode::alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr,
                                  ExprNode* endLoopExpr, StmtNode* loopBlock, bool isDoLoop)
{
   LoopStmtNode* node = new LoopStmtNode();
   node->dbgLineNumber = lineNumber;
   // Must not be null, since compileStmt asks it for its type unconditionally. The init and end
   // expressions may be null and are then left out.
   node->testExpr = testExpr;
   node->initExpr = initExpr;
   node->endLoopExpr = endLoopExpr;
   node->loopBlock = loopBlock;
   node->isDoLoop = isDoLoop;
   return node;
}

FunctionDeclStmtNode* FunctionDeclStmtNode::alloc(StringTableEntry fnName, StringTableEntry nameSpace,
                                                  VarNode* args, StmtNode* stmts)
{
   FunctionDeclStmtNode* node = new FunctionDeclStmtNode();
   node->fnName = fnName;
   node->nameSpace = nameSpace;
   // The head of a list of variables linked through next. It is counted and its names are emitted
   // at compile time, so argc is not set here.
   node->args = args;
   node->stmts = stmts;
   return node;
}

TTagSetStmtNode* TTagSetStmtNode::alloc(StringTableEntry tag, ExprNode* valueExpr, ExprNode* stringExpr)
{
   TTagSetStmtNode* node = new TTagSetStmtNode();
   node->tag = tag;
   node->valueExpr = valueExpr;
   node->stringExpr = stringExpr;
   return node;
}

//--- expressions ------------------------------------------------------------------------------------------

FloatBinaryExprNode* FloatBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right)
{
   FloatBinaryExprNode* node = new FloatBinaryExprNode();
   node->op = op;
   node->left = left;
   node->right = right;
   return node;
}

IntBinaryExprNode* IntBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right)
{
   IntBinaryExprNode* node = new IntBinaryExprNode();
   node->op = op;
   node->left = left;
   node->right = right;
   // Must come after op is set, as the opcode and operand type are derived from it.
   node->getSubTypeOperand();
   return node;
}

void IntBinaryExprNode::getSubTypeOperand()
{
   // Integer operands are the default, and the comparisons switch to float so that fractions
   // count: 1.2 < 1.7 holds, whereas both sides cut to integers would be equal.
   subType = TypeReqUInt;
   switch (op)
   {
      case '^': operand = INT_XOR; break;
      case '%': operand = INT_MOD; break;
      case '&': operand = INT_AND; break;
      case '|': operand = INT_OR; break;
      case '<': operand = CMP_LT; subType = TypeReqFloat; break;
      case '>': operand = CMP_GT; subType = TypeReqFloat; break;
      case opGE: operand = CMP_GE; subType = TypeReqFloat; break;
      case opLE: operand = CMP_LE; subType = TypeReqFloat; break;
      case opEQ: operand = CMP_EQ; subType = TypeReqFloat; break;
      case opNE: operand = CMP_NE; subType = TypeReqFloat; break;
      // IntBinaryExprNode::compile emits jumps for the two logical operators and uses only their
      // subType, not this opcode.
      case opOR: operand = LOGIC_OR; break;
      case opAND: operand = LOGIC_AND; break;
      case opSHR: operand = INT_SHR; break;
      case opSHL: operand = INT_SHL; break;
      default: AssertFatal(false, "IntBinaryExprNode: unknown operator"); break;
   }
}

StreqExprNode* StreqExprNode::alloc(ExprNode* left, ExprNode* right, bool eq)
{
   StreqExprNode* node = new StreqExprNode();
   node->left = left;
   node->right = right;
   node->eq = eq;
   return node;
}

StrcatExprNode* StrcatExprNode::alloc(ExprNode* left, ExprNode* right, S32 appendChar)
{
   StrcatExprNode* node = new StrcatExprNode();
   node->left = left;
   node->right = right;
   // Zero means the two texts are joined with nothing in between.
   node->appendChar = appendChar;
   return node;
}

CommaCatExprNode* CommaCatExprNode::alloc(ExprNode* left, ExprNode* right)
{
   CommaCatExprNode* node = new CommaCatExprNode();
   node->left = left;
   node->right = right;
   return node;
}

IntUnaryExprNode* IntUnaryExprNode::alloc(S32 op, ExprNode* expr)
{
   IntUnaryExprNode* node = new IntUnaryExprNode();
   node->op = op;
   node->expr = expr;
   return node;
}

FloatUnaryExprNode* FloatUnaryExprNode::alloc(S32 op, ExprNode* expr)
{
   FloatUnaryExprNode* node = new FloatUnaryExprNode();
   node->op = op;
   node->expr = expr;
   return node;
}

VarNode* VarNode::alloc(StringTableEntry varName, ExprNode* arrayIndex)
{
   VarNode* node = new VarNode();
   node->varName = varName;
   // Null for a plain variable; otherwise compile appends the index text to the name.
   node->arrayIndex = arrayIndex;
   return node;
}

IntNode* IntNode::alloc(S32 value)
{
   IntNode* node = new IntNode();
   node->value = value;
   return node;
}

FloatNode* FloatNode::alloc(F64 value)
{
   FloatNode* node = new FloatNode();
   node->value = value;
   return node;
}

StrConstNode* StrConstNode::alloc(const char* str, bool tag)
{
   StrConstNode* node = new StrConstNode();
   // Only the pointer is kept, so the text must stay valid until both compile passes are done.
   node->str = str;
   node->tag = tag;
   return node;
}

ConstantNode* ConstantNode::alloc(StringTableEntry value)
{
   ConstantNode* node = new ConstantNode();
   node->value = value;
   return node;
}

ConditionalExprNode* ConditionalExprNode::alloc(ExprNode* testExpr, ExprNode* trueExpr, ExprNode* falseExpr)
{
   ConditionalExprNode* node = new ConditionalExprNode();
   node->testExpr = testExpr;
   node->trueExpr = trueExpr;
   node->falseExpr = falseExpr;
   return node;
}

AssignExprNode* AssignExprNode::alloc(StringTableEntry varName, ExprNode* arrayIndex, ExprNode* expr)
{
   AssignExprNode* node = new AssignExprNode();
   node->varName = varName;
   node->arrayIndex = arrayIndex;
   // The type to store is not chosen here, because it can depend on what the surrounding
   // expression asks for; compile settles it.
   node->expr = expr;
   return node;
}

namespace
{
   // The opcode and operand type of a compound assignment's operator.
   void assignOpcode(S32 op, U32& operand, TypeReq& subType)
   {
      // The arithmetic operators work on floats, while modulo, the bitwise operators and the
      // shifts override this with integers. So "x += 1" loads and saves x as a float, and "x %= 3"
      // as an integer.
      subType = TypeReqFloat;
      switch (op)
      {
         case '+': operand = FLT_ADD; break;
         case '-': operand = FLT_SUB; break;
         case '*': operand = FLT_MUL; break;
         case '/': operand = FLT_DIV; break;
         case '%': operand = INT_MOD; subType = TypeReqUInt; break;
         case '&': operand = INT_AND; subType = TypeReqUInt; break;
         case '|': operand = INT_OR; subType = TypeReqUInt; break;
         case '^': operand = INT_XOR; subType = TypeReqUInt; break;
         case opSHL: operand = INT_SHL; subType = TypeReqUInt; break;
         case opSHR: operand = INT_SHR; subType = TypeReqUInt; break;
         default: AssertFatal(false, "assignOpcode: unknown operator"); break;
      }
   }
}

AssignOpExprNode* AssignOpExprNode::alloc(StringTableEntry varName, ExprNode* arrayIndex, ExprNode* expr, S32 op)
{
   AssignOpExprNode* node = new AssignOpExprNode();
   node->varName = varName;
   node->arrayIndex = arrayIndex;
   node->expr = expr;
   node->op = op;
   // Fills in the opcode and type once, so compile can emit the load, the operation and the save
   // without looking at op again.
   assignOpcode(op, node->operand, node->subType);
   return node;
}

TypeReq AssignOpExprNode::getPreferredType()
{
   // Reporting the type the operation already works in lets an enclosing expression take the
   // result without a conversion.
   return subType;
}

TTagDerefNode* TTagDerefNode::alloc(ExprNode* expr)
{
   TTagDerefNode* node = new TTagDerefNode();
   node->expr = expr;
   return node;
}

TTagExprNode* TTagExprNode::alloc(StringTableEntry tag)
{
   TTagExprNode* node = new TTagExprNode();
   node->tag = tag;
   return node;
}

FuncCallExprNode* FuncCallExprNode::alloc(StringTableEntry funcName, StringTableEntry nameSpace, ExprNode* args,
                                          bool dot)
{
   FuncCallExprNode* node = new FuncCallExprNode();
   node->funcName = funcName;
   node->nameSpace = nameSpace;
   node->args = args;
   // The dot decides first, so a method call stays one whatever its namespace. Otherwise a
   // namespace of Parent, in any letter case, makes a parent call, and a null or other namespace
   // gives a function call.
   if (dot)
      node->callType = MethodCall;
   else if (nameSpace && Str::compareNoCase(nameSpace, "Parent") == 0)
      node->callType = ParentCall;
   else
      node->callType = FunctionCall;
   return node;
}

SlotAccessNode* SlotAccessNode::alloc(ExprNode* objectExpr, ExprNode* arrayExpr, StringTableEntry slotName)
{
   SlotAccessNode* node = new SlotAccessNode();
   // Null inside an object body, where the field belongs to the object being built. A null
   // arrayExpr means a field without an index.
   node->objectExpr = objectExpr;
   node->arrayExpr = arrayExpr;
   node->slotName = slotName;
   return node;
}

SlotAssignNode* SlotAssignNode::alloc(ExprNode* objectExpr, ExprNode* arrayExpr, StringTableEntry slotName,
                                      ExprNode* valueExpr)
{
   SlotAssignNode* node = new SlotAssignNode();
   node->objectExpr = objectExpr;
   node->arrayExpr = arrayExpr;
   node->slotName = slotName;
   node->valueExpr = valueExpr;
   return node;
}

// Here slotName comes before arrayExpr, the reverse of SlotAssignNode::alloc, so take care when
// changing one call into the other.
SlotAssignOpNode* SlotAssignOpNode::alloc(ExprNode* objectExpr, StringTableEntry slotName, ExprNode* arrayExpr,
                                          S32 op, ExprNode* valueExpr)
{
   SlotAssignOpNode* node = new SlotAssignOpNode();
   node->objectExpr = objectExpr;
   node->arrayExpr = arrayExpr;
   node->slotName = slotName;
   node->op = op;
   node->valueExpr = valueExpr;
   assignOpcode(op, node->operand, node->subType);
   return node;
}

TypeReq SlotAssignOpNode::getPreferredType()
{
   return subType;
}

ObjectDeclNode* ObjectDeclNode::alloc(ExprNode* classNameExpr, ExprNode* objectNameExpr, ExprNode* argList,
                                      StringTableEntry parentObject, SlotAssignNode* slotDecls,
                                      ObjectDeclNode* subObjects, bool structDecl)
{
   ObjectDeclNode* node = new ObjectDeclNode();
   node->classNameExpr = classNameExpr;
   node->objectNameExpr = objectNameExpr;
   node->argList = argList;
   // A missing parent is replaced by an interned string, so emitIdent has a name to record instead
   // of leaving a bare zero word.
   node->parentObject = parentObject ? parentObject : gStringTable->insert("");
   // The field assignments and the sub-objects are separate lists linked through next, and either
   // may be null. compileSubObject runs through all fields before the first sub-object, whatever
   // their order in the source.
   node->slotDecls = slotDecls;
   node->subObjects = subObjects;
   node->structDecl = structDecl;
   return node;
}
