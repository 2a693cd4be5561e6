// Script grammar: recursive descent with precedence climbing, building syntax-tree nodes as rules complete.
#include "console/script/grammar.h"

#include <cstring>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

using namespace ScriptToken;

namespace
{
   /// Unwinds the parse after a reported error.
   struct ParseAbort
   {
      // Becomes the return value of parse: 1 from syntaxError, 2 from stackOverflow.
      S32 code;
   };

   // Higher values bind tighter, and 0 means the token is no binary operator, which ends
   // parseBinary's loop. As opCONCAT has 9 and '+' has 11, a sum to the right of a concatenation
   // is grouped first.
   U32 binaryPrecedence(S32 kind)
   {
      switch (kind)
      {
         case opOR:
            return 2;
         case opAND:
            return 3;
         case '|':
            return 4;
         case '^':
            return 5;
         case '&':
            return 6;
         case opEQ:
         case opNE:
            return 7;
         case '<':
         case '>':
         case opLE:
         case opGE:
            return 8;
         case opCONCAT:
         case opSTREQ:
         case opSTRNE:
            return 9;
         case opSHL:
         case opSHR:
            return 10;
         case '+':
         case '-':
            return 11;
         case '*':
         case '/':
         case '%':
            return 12;
         default:
            return 0;
      }
   }

   // Lower than any value binaryPrecedence gives to an operator, so a whole "||" expression
   // becomes the test of a following '?'. It must stay above 0, which stands for no operator.
   constexpr U32 ConditionalPrecedence = 1;

   // Picks the node class by operator. Only the four basic arithmetic operators make float nodes;
   // '%', the shifts, the bitwise and logical operators and the numeric comparisons all reach the
   // default and become integer nodes. A concatenation also passes on the token's intValue.
   ExprNode* makeBinary(const ScriptTokenValue& op, ExprNode* left, ExprNode* right)
   {
      switch (op.kind)
      {
         case '+':
         case '-':
         case '*':
         case '/':
            return FloatBinaryExprNode::alloc(op.kind, left, right);
         case opSTREQ:
            return StreqExprNode::alloc(left, right, true);
         case opSTRNE:
            return StreqExprNode::alloc(left, right, false);
         case opCONCAT:
            return StrcatExprNode::alloc(left, right, op.intValue);
         default:
            return IntBinaryExprNode::alloc(op.kind, left, right);
      }
   }

   // Depth of a node standing over two subtrees: deeper(3, 5) is 6. A leaf counts as 1.
   U32 deeper(U32 a, U32 b)
   {
      return (a > b ? a : b) + 1;
   }

   /// Chains nodes in source order through `next`. It keeps the tail, so a long list is built without
   /// walking it again for every node.
   template <class Node> struct NodeList
   {
      Node* head = nullptr;
      StmtNode* tail = nullptr;

      // Accepts null, which an empty block yields, and a node that already heads a chain; the tail
      // then moves to the end of that chain. The head is cast without a check, so the first node
      // added must really be a Node.
      void add(StmtNode* node)
      {
         if (!node)
            return;
         if (tail)
            tail->next = node;
         else
            head = static_cast<Node*>(node);
         tail = node->getTail();
      }
   };

   //--- the ".cs" front end ----------------------------------------------------------------------------

   ScriptScanner& scriptScanner()
   {
      static ScriptScanner scanner(ScriptScanner::scriptDialect());
      return scanner;
   }

   void scannerReport(const char* message)
   {
      reportScriptSyntaxError(scriptScanner(), message);
   }

   // Goes up by one with every report that names a file, so two errors with identical text still
   // leave different values in $ScriptErrorHash.
   S32 gScriptErrorHash = 1000;
}

const Compiler::FrontEnd& Compiler::getScriptFrontEnd()
{
   static const FrontEnd frontEnd = ParserFrontEnd<ScriptParser, scriptScanner, scannerReport>::make("cs");
   return frontEnd;
}

//--- syntax-error report ----------------------------------------------------------------------------------

void reportScriptSyntaxError(const ScriptScanner& scanner, const char* message)
{
   char text[1024];
   Str::copyN(text, message, sizeof(text) - 1);
   text[sizeof(text) - 1] = 0;
   // Set before the file is looked at, so that text without a file also counts as failed, although
   // its report ends after the single message below.
   Compiler::setSyntaxError(true);

   const char* file = scanner.getCurrentFile();
   if (!file)
   {
      Con::errorf(Con::Script, "%s", text);
      return;
   }
   S32 line = scanner.getCurrentLine();
   Con::errorf(Con::Script, "%s Line: %d - %s", file, line, text);

   // Context around the reader's position: back to a line break more than 256 characters before it,
   // on to a line break more than 256 characters after it (at most 512), the character at the
   // position between "##" markers.
   const char* source = scanner.getText();
   U32 length = scanner.getTextLength();
   U32 pos = scanner.getReaderPosition();
   U32 start = 0;
   // With the position at 1000, the search starts at 744 and walks back to the nearest line break,
   // then steps past it so that the excerpt begins at the start of a line. If no break is found,
   // it begins at the start of the text.
   if (pos > 256)
   {
      start = pos - 256;
      while (start > 0 && source[start] != '\n' && source[start] != '\r')
         start--;
      if (source[start] == '\n' || source[start] == '\r')
         start++;
   }
   // One past the last character of the excerpt. At the end of the text there is no character to
   // mark, so end equals pos and the markers come out as "####". Otherwise the loop can take in at
   // most 512 characters after the marked one.
   U32 end = pos < length ? pos + 1 : pos;
   while (end < length && end - pos <= 512)
   {
      if (end - pos > 256 && (source[end] == '\n' || source[end] == '\r'))
         break;
      end++;
   }

   static constexpr U32 ExcerptMax = 1015;
   char excerpt[ExcerptMax + 1];
   U32 used = 0;
   // Characters beyond ExcerptMax are dropped, which leaves the last byte of the buffer for the
   // terminator.
   auto put = [&](char c)
   {
      if (used < ExcerptMax)
         excerpt[used++] = c;
   };
   for (U32 i = start; i < pos; i++)
      put(source[i]);
   put('#');
   put('#');
   if (pos < length)
      put(source[pos]);
   put('#');
   put('#');
   for (U32 i = pos + 1; i < end; i++)
      put(source[i]);
   excerpt[used] = 0;
   // Turns a lone carriage return into a line feed and leaves "\r\n" pairs as they are. Looking at
   // i + 1 is in bounds for the last character too, because the terminator was written first.
   for (U32 i = 0; i < used; i++)
      if (excerpt[i] == '\r' && excerpt[i + 1] != '\n')
         excerpt[i] = '\n';

   Con::warnf(Con::Script, ">>> Advanced script error report.  Line %d.", line);
   Con::warnf(Con::Script, ">>> Some error context, with ## on sides of error halt:");
   Con::errorf(Con::Script, "%s", excerpt);
   Con::warnf(Con::Script, ">>> Error report complete.\n");

   // Messages pile up in $ScriptError, one line per report, until something else resets the
   // variable. The new value is built in its own buffer because it contains the old one.
   const char* previous = Con::getVariable("$ScriptError");
   // The extra 64 bytes cover the fixed text, the line number, the joining line break and the
   // terminator, which come to at most 36: 7 + 11 + 16 + 1 + 1.
   U32 size = Str::length(previous) + Str::length(file) + 64;
   char* value = static_cast<char*>(kvMalloc(size));
   if (previous[0])
      Str::format(value, size, "%s\n%s Line: %d - Syntax error.", previous, file, line);
   else
      Str::format(value, size, "%s Line: %d - Syntax error.", file, line);
   Con::setVariable("$ScriptError", value);
   kvFree(value);
   Con::setIntVariable("$ScriptErrorHash", gScriptErrorHash++);
}

//--- tokens -----------------------------------------------------------------------------------------------

ScriptParser::ScriptParser(ScriptScanner& scanner) : mScanner(scanner)
{
}

// Counts one level of parser recursion and aborts the parse beyond MaxNesting, before the real
// call stack runs out. When this constructor throws, the guard's destructor does not run and its
// level stays counted, which is why parse starts by setting the counter to zero.
ScriptParser::NestingGuard::NestingGuard(ScriptParser& parser) : mParser(parser)
{
   if (++mParser.mNesting > MaxNesting)
      mParser.stackOverflow();
}

// Holds one token of lookahead: the scanner advances only when the last token has been taken. The
// returned reference is to mToken itself, so its content changes with the next scan; code that
// needs a token for longer uses the copy from take.
const ScriptTokenValue& ScriptParser::peek()
{
   if (!mHaveToken)
   {
      mToken = mScanner.scan();
      // A literal with a malformed escape cannot be read: it stops the parse as a syntax error.
      if ((mToken.kind == STRING || mToken.kind == TAGGED_STRING) && mToken.badEscape)
         mToken.kind = ILLEGAL;
      mHaveToken = true;
   }
   return mToken;
}

ScriptTokenValue ScriptParser::take()
{
   peek();
   mHaveToken = false;
   return mToken;
}

bool ScriptParser::accept(S32 kind)
{
   if (peek().kind != kind)
      return false;
   take();
   return true;
}

// On a mismatch the token is not consumed and the call does not return, since syntaxError throws.
// Callers can use the result without checking it.
ScriptTokenValue ScriptParser::expect(S32 kind)
{
   if (peek().kind != kind)
      syntaxError();
   return take();
}

void ScriptParser::syntaxError()
{
   reportError("parse error");
   throw ParseAbort{ 1 };
}

void ScriptParser::stackOverflow()
{
   reportError("parser stack overflow");
   throw ParseAbort{ 2 };
}

void ScriptParser::reportError(const char* message)
{
   reportScriptSyntaxError(mScanner, message);
}

// Limits the height of the tree, which is a separate matter from the parser's own nesting: "a + b
// + c + ..." is read in a loop with hardly any recursion, yet each operator puts another level on
// the tree that later passes have to descend.
U32 ScriptParser::checkDepth(U32 depth)
{
   if (depth > MaxTreeDepth)
      stackOverflow();
   return depth;
}

//--- declarations and statements --------------------------------------------------------------------------

S32 ScriptParser::parse()
{
   // An aborted parse can leave a token and a nesting count behind; both are dropped so that the
   // new text starts fresh.
   mHaveToken = false;
   mNesting = 0;
   try
   {
      // Each declaration is appended only once it is complete. After an error the statement list
      // therefore holds everything before the broken declaration and nothing of that one.
      while (peek().kind != End)
         Compiler::appendStatement(parseDeclaration());
      return 0;
   }
   catch (const ParseAbort& abort)
   {
      return abort.code;
   }
}

StmtNode* ScriptParser::parseDeclaration()
{
   switch (peek().kind)
   {
      case rwDEFINE:
         return parseFunction();
      case rwPACKAGE:
      {
         take();
         StringTableEntry name = expect(IDENTIFIER).ident;
         openBlock();
         StmtNode* list = parsePackageFunctions(name);
         closeDeclaration();
         return list;
      }
      default:
         return parseStatement();
   }
}

StmtNode* ScriptParser::parsePackageFunctions(StringTableEntry package)
{
   NodeList<StmtNode> list;
   // At least one function is required: in an empty package the first parseFunction finds no
   // rwDEFINE and reports an error.
   do
      list.add(parseFunction());
   while (peek().kind == rwDEFINE);
   // The package name is set in a second pass over the finished chain, as parseFunction knows
   // nothing of packages.
   for (StmtNode* walk = list.head; walk; walk = walk->next)
      walk->setPackage(package);
   return list.head;
}

// Returns null for an empty list. After a comma another VARIABLE must follow, so a trailing comma
// is a syntax error.
VarNode* ScriptParser::parseParameters()
{
   NodeList<VarNode> list;
   if (peek().kind != VARIABLE)
      return nullptr;
   for (;;)
   {
      StringTableEntry name = expect(VARIABLE).ident;
      // Reads the token after the name before the node is made. Nodes take their source line from
      // the scanner as they are created, so without this call a parameter followed by a line break
      // could get a different line.
      peek();
      list.add(VarNode::alloc(name, nullptr));
      if (!accept(','))
         return list.head;
   }
}

StmtNode* ScriptParser::parseFunction()
{
   NestingGuard guard(*this);
   expect(rwDEFINE);
   StringTableEntry name = expect(IDENTIFIER).ident;
   StringTableEntry nameSpace = nullptr;
   if (accept(opCOLONCOLON))
   {
      // The first identifier turns out to be the namespace only when "::" follows, so it is moved
      // over and the real name is read after it.
      nameSpace = name;
      name = expect(IDENTIFIER).ident;
   }
   expect('(');
   VarNode* parameters = parseParameters();
   expect(')');
   openBlock();
   StmtNode* body = parseStatementList(blockEnd());
   expect(blockEnd());
   return FunctionDeclStmtNode::alloc(name, nameSpace, parameters, body);
}

// Stops in front of the end token and leaves it for the caller to take. The end of the input is
// handled by parseStatement, where it starts no expression and so gives a syntax error for an
// unclosed block. An empty list is null.
StmtNode* ScriptParser::parseStatementList(S32 end1, S32 end2, S32 end3)
{
   NodeList<StmtNode> list;
   for (;;)
   {
      S32 kind = peek().kind;
      if (kind == end1 || kind == end2 || kind == end3)
         return list.head;
      list.add(parseStatement());
   }
}

// Reads an expression that stands as a statement and refuses one without an effect: "foo();"
// passes, while "1 + 2;" and "(foo());" do not, because operators and parentheses clear the
// statement flag. With a seed, the first operand was already consumed by the caller and parsing
// goes on from its postfix part.
ExprNode* ScriptParser::parseExpressionStatement(Expr* seed)
{
   Expr expr;
   if (seed)
      expr = parseBinary(ConditionalPrecedence, parsePostfix(*seed));
   else
      expr = parseExpression();
   if (!expr.statement)
      syntaxError();
   return expr.node;
}

StmtNode* ScriptParser::parseBody()
{
   if (!accept('{'))
      return parseStatement();
   StmtNode* list = parseStatementList('}');
   expect('}');
   return list;
}

StmtNode* ScriptParser::parseStatement()
{
   // Blocks and the bodies of if and loops recurse through here, so this guard bounds how deep
   // statements can nest.
   NestingGuard guard(*this);
   const ScriptTokenValue& token = peek();
   switch (token.kind)
   {
      case rwIF:
         return parseIfChain();
      case rwWHILE:
      {
         S32 line = take().line;
         ExprNode* test = parseCondition();
         StmtNode* body = parseBody();
         return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, false);
      }
      case rwDO:
      {
         take();
         StmtNode* body = parseBody();
         // The loop's line is that of the closing "while", where the test stands, and not that of
         // "do". The grammar takes no ';' after the condition.
         S32 line = expect(rwWHILE).line;
         ExprNode* test = parseCondition();
         return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, true);
      }
      case rwFOR:
      {
         S32 line = take().line;
         expect('(');
         ExprNode* init = peek().kind == ';' ? nullptr : parseExpression().node;
         expect(';');
         ExprNode* test = peek().kind == ';' ? nullptr : parseExpression().node;
         expect(';');
         ExprNode* step = peek().kind == ')' ? nullptr : parseExpression().node;
         expect(')');
         StmtNode* body = parseBody();
         // A "for" without a test gets the constant 1 and runs until something inside leaves it. A
         // missing init or step stays null.
         if (!test)
            test = IntNode::alloc(1);
         return LoopStmtNode::alloc(line, init, test, step, body, false);
      }
      case rwDATABLOCK:
         return parseDatablock();
      case rwSWITCH:
      case rwSWITCHSTR:
         return parseSwitch();
      case rwBREAK:
      {
         take();
         if (accept(';'))
            return BreakStmtNode::alloc();
         // "break" as a constant starting an expression.
         Expr seed = { ConstantNode::alloc(gStringTable->insert("break")), false, 1 };
         ExprNode* expr = parseExpressionStatement(&seed);
         expect(';');
         return expr;
      }
      case rwCONTINUE:
         take();
         expect(';');
         return ContinueStmtNode::alloc();
      case rwRETURN:
      {
         take();
         if (accept(';'))
            return ReturnStmtNode::alloc(nullptr);
         ExprNode* value = parseExpression().node;
         expect(';');
         return ReturnStmtNode::alloc(value);
      }
      default:
      {
         ExprNode* expr = parseExpressionStatement(nullptr);
         expect(';');
         return expr;
      }
   }
}

// A datablock is built as an object declaration with its last argument true, and without
// constructor arguments or child objects. Class and object name must be plain identifiers here;
// they are wrapped in constant nodes because the declaration takes expressions. At least one field
// is required, since parseFieldList refuses an empty list.
StmtNode* ScriptParser::parseDatablock()
{
   expect(rwDATABLOCK);
   StringTableEntry className = expect(IDENTIFIER).ident;
   expect('(');
   StringTableEntry objectName = expect(IDENTIFIER).ident;
   StringTableEntry parent = parseParentOpt();
   expect(')');
   openBlock();
   SlotAssignNode* slots = parseFieldList();
   closeDeclaration();
   return ObjectDeclNode::alloc(ConstantNode::alloc(className), ConstantNode::alloc(objectName), nullptr, parent, slots,
                                nullptr, true);
}

ExprNode* ScriptParser::parseCondition()
{
   expect('(');
   ExprNode* condition = parseExpression().node;
   expect(')');
   return condition;
}

// Becomes a chain of if nodes, one per case. The list is never null, because parseCaseList insists
// on a first case, so a switch that is empty or has only a default is a syntax error.
StmtNode* ScriptParser::parseSwitch()
{
   bool string = take().kind == rwSWITCHSTR;
   ExprNode* value = parseCondition();
   openBlock();
   IfStmtNode* cases = parseCaseList();
   expect(blockEnd());
   // The cases were parsed with their values alone; only this call gives them the switched
   // expression and tells them whether to compare as strings.
   cases->propagateSwitchExpr(value, string);
   return cases;
}

IfStmtNode* ScriptParser::parseIfChain()
{
   // "else if" continues the chain in this loop rather than one call deeper per branch; the tree
   // is the same: each branch's if is the else-block of the one before.
   IfStmtNode* first = nullptr;
   IfStmtNode* last = nullptr;
   for (;;)
   {
      S32 line = expect(rwIF).line;
      ExprNode* test = parseCondition();
      StmtNode* thenBlock = parseBody();
      IfStmtNode* node = IfStmtNode::alloc(line, test, thenBlock, nullptr, false);
      if (last)
         last->elseBlock = node;
      else
         first = node;
      last = node;
      if (!accept(rwELSE))
         return first;
      // Only an "if" directly after "else" extends the chain. Any other body, including a braced
      // one that starts with an "if", closes it.
      if (peek().kind != rwIF)
      {
         node->elseBlock = parseBody();
         return first;
      }
   }
}

ExprNode* ScriptParser::parseCaseValues()
{
   // The values become a chain of "||" nested to the right, which is as deep as there are values.
   Expr first = parseExpression();
   NodeList<ExprNode> list;
   list.add(first.node);
   U32 depth = first.depth;
   while (accept(rwCASEOR))
   {
      Expr next = parseExpression();
      // Every further value adds a level: three leaf values give 1, then deeper(1, 1) = 2, then
      // deeper(2, 1) = 3. A very long case list is therefore stopped by the depth limit.
      depth = checkDepth(deeper(depth, next.depth));
      list.add(next.node);
   }
   return list.head;
}

IfStmtNode* ScriptParser::parseCaseList()
{
   // One loop for all the cases, each case's node the else-block of the one before (chain flag set),
   // the default's statements the else-block of the last case.
   IfStmtNode* first = nullptr;
   IfStmtNode* last = nullptr;
   for (;;)
   {
      S32 line = expect(rwCASE).line;
      ExprNode* values = parseCaseValues();
      expect(':');
      // Statements of a case run up to the next case, the default or the end of the block, none of
      // which is taken here.
      StmtNode* statements = parseStatementList(rwCASE, rwDEFAULT, blockEnd());
      IfStmtNode* node = IfStmtNode::alloc(line, values, statements, nullptr, false);
      if (last)
      {
         last->elseBlock = node;
         // Set only where the else-block is another case. The last case keeps the flag off, so the
         // default's statements are not treated as a further case.
         last->propagate = true;
      }
      else
         first = node;
      last = node;
      if (accept(rwDEFAULT))
      {
         expect(':');
         // The default has to come last: a "case" after it is read as the start of a statement and
         // fails.
         node->elseBlock = parseStatementList(blockEnd());
         return first;
      }
      if (peek().kind != rwCASE)
         return first;
   }
}

//--- objects ----------------------------------------------------------------------------------------------

StringTableEntry ScriptParser::parseParentOpt()
{
   if (!accept(':'))
      return gStringTable->insert("");
   return expect(IDENTIFIER).ident;
}

// An identifier names the class directly; an expression in parentheses lets the script compute the
// name.
ExprNode* ScriptParser::parseClassName()
{
   if (peek().kind == IDENTIFIER)
      return ConstantNode::alloc(take().ident);
   expect('(');
   ExprNode* expr = parseExpression().node;
   expect(')');
   return expr;
}

void ScriptParser::parseObjectHead(ExprNode*& className, ExprNode*& objectName, StringTableEntry& parent,
                                   ExprNode*& args)
{
   className = parseClassName();
   expect('(');
   // The object name may be left out, which shows in the next token being one that can only follow
   // a name: "new Foo()", "new Foo(: Base)" or "new Foo(, 1)".
   S32 kind = peek().kind;
   if (kind == ':' || kind == ',' || kind == ')')
      objectName = StrConstNode::alloc("", false);
   else
      objectName = parseExpression().node;
   parent = parseParentOpt();
   args = nullptr;
   if (accept(','))
   {
      U32 depth = 0;
      // The list may be empty, so a comma directly before the closing parenthesis is accepted.
      args = parseArgumentList(')', depth);
   }
   expect(')');
}

SlotAssignNode* ScriptParser::parseFieldAssignment()
{
   ScriptTokenValue name = take();
   // The keyword is allowed as a field name, and its text is interned here because the token is
   // not an identifier. Callers have checked that the token is one of these two kinds.
   StringTableEntry field = name.kind == rwDATABLOCK ? gStringTable->insert("datablock") : name.ident;
   ExprNode* index = nullptr;
   if (name.kind == IDENTIFIER && accept('['))
   {
      U32 depth = 0;
      index = parseIndexList(depth);
      expect(']');
   }
   expect('=');
   ExprNode* value = parseExpression().node;
   endStatement();
   // The object is null because the field belongs to the object being declared, unlike the
   // assignments made in parseFieldTail.
   return SlotAssignNode::alloc(nullptr, index, field, value);
}

SlotAssignNode* ScriptParser::parseFieldList()
{
   if (peek().kind != IDENTIFIER && peek().kind != rwDATABLOCK)
      syntaxError();
   NodeList<SlotAssignNode> slots;
   while (peek().kind == IDENTIFIER || peek().kind == rwDATABLOCK)
      slots.add(parseFieldAssignment());
   return slots.head;
}

// Fields come first, then child objects. A field after a child ends the loop and fails at the
// caller's expect for the block end. Both parts may be absent and are then null.
void ScriptParser::parseObjectBody(SlotAssignNode*& slots, ObjectDeclNode*& objects)
{
   slots = nullptr;
   if (peek().kind == IDENTIFIER || peek().kind == rwDATABLOCK)
      slots = parseFieldList();
   NodeList<ObjectDeclNode> list;
   while (peek().kind == rwNEW)
   {
      // Child objects recurse from here through parseObjectDeclaration without passing
      // parseStatement or parseUnary, so their nesting has to be counted in this place.
      NestingGuard guard(*this);
      take();
      ObjectDeclNode* object = parseObjectDeclaration();
      endStatement();
      list.add(object);
   }
   objects = list.head;
}

// Starts after "new", which both callers have already consumed. The body is optional: without one,
// slots and objects stay null.
ObjectDeclNode* ScriptParser::parseObjectDeclaration()
{
   ExprNode* className;
   ExprNode* objectName;
   StringTableEntry parent;
   ExprNode* args;
   parseObjectHead(className, objectName, parent, args);
   SlotAssignNode* slots = nullptr;
   ObjectDeclNode* objects = nullptr;
   if (openObjectBody())
   {
      parseObjectBody(slots, objects);
      expect(blockEnd());
   }
   return ObjectDeclNode::alloc(className, objectName, args, parent, slots, objects, false);
}

//--- expressions ------------------------------------------------------------------------------------------

ScriptParser::Expr ScriptParser::parseExpression()
{
   return parseBinary(ConditionalPrecedence, parseUnary());
}

// Extends left with operators of at least minPrecedence. The right operand is read with the
// precedence one higher, which groups equal operators to the left: in "1 - 2 - 3" the inner call
// gets minimum 12, sees '-' with 11 and returns 2, so the loop builds (1 - 2) first. In "1 + 2 *
// 3" the inner call accepts '*' with 12 and returns the product.
ScriptParser::Expr ScriptParser::parseBinary(U32 minPrecedence, Expr left)
{
   for (;;)
   {
      const ScriptTokenValue& token = peek();
      if (token.kind == '?')
      {
         if (ConditionalPrecedence < minPrecedence)
            return left;
         take();
         // The middle operand is a whole expression: nesting there recurses, so it counts.
         Expr middle;
         {
            NestingGuard guard(*this);
            middle = parseExpression();
         }
         expect(':');
         // With the minimum raised to 2, the last operand stops before another '?'. The loop then
         // takes the finished conditional as the test of the next one, so "a ? b : c ? d : e"
         // groups as "(a ? b : c) ? d : e".
         Expr right = parseBinary(ConditionalPrecedence + 1, parseUnary());
         U32 depth = checkDepth(deeper(left.depth, deeper(middle.depth, right.depth)));
         left = { ConditionalExprNode::alloc(left.node, middle.node, right.node), false, depth };
         continue;
      }
      U32 precedence = binaryPrecedence(token.kind);
      if (!precedence || precedence < minPrecedence)
         return left;
      // Taken as a copy, because reading the right operand overwrites the lookahead token that the
      // reference above points to.
      ScriptTokenValue op = take();
      Expr right = parseBinary(precedence + 1, parseUnary());
      U32 depth = checkDepth(deeper(left.depth, right.depth));
      left = { makeBinary(op, left.node, right.node), false, depth };
   }
}

// Prefix operators bind tighter than any binary operator and looser than postfix access, so "-a.b"
// negates the field. Every expression begins with this call, which makes its guard count nested
// parentheses, arguments, indices and assigned values as well.
ScriptParser::Expr ScriptParser::parseUnary()
{
   NestingGuard guard(*this);
   S32 kind = peek().kind;
   if (kind == '-' || kind == '!' || kind == '~' || kind == '*')
   {
      take();
      Expr operand = parseUnary();
      ExprNode* node;
      if (kind == '-')
         node = FloatUnaryExprNode::alloc('-', operand.node);
      else if (kind == '*')
         node = TTagDerefNode::alloc(operand.node);
      else
         node = IntUnaryExprNode::alloc(kind, operand.node);
      return { node, false, checkDepth(operand.depth + 1) };
   }
   return parsePostfix(parsePrimary());
}

// Plain '=' is left out because the callers treat it on their own. Each operator listed here needs
// its case in parseAssignOperator, which otherwise hands on operator 0.
bool ScriptParser::isAssignOperator(S32 kind) const
{
   switch (kind)
   {
      case opPLUSPLUS:
      case opMINUSMINUS:
      case opPLASN:
      case opMIASN:
      case opMLASN:
      case opDVASN:
      case opMODASN:
      case opANDASN:
      case opXORASN:
      case opORASN:
      case opSLASN:
      case opSRASN:
         return true;
      default:
         return false;
   }
}

ScriptParser::AssignOperator ScriptParser::parseAssignOperator()
{
   S32 kind = take().kind;
   // Increment and decrement become "+= 1" and "-= 1" and read no operand.
   if (kind == opPLUSPLUS || kind == opMINUSMINUS)
      return { kind == opPLUSPLUS ? '+' : '-', FloatNode::alloc(1), 1 };
   S32 op = 0;
   switch (kind)
   {
      case opPLASN:
         op = '+';
         break;
      case opMIASN:
         op = '-';
         break;
      case opMLASN:
         op = '*';
         break;
      case opDVASN:
         op = '/';
         break;
      case opMODASN:
         op = '%';
         break;
      case opANDASN:
         op = '&';
         break;
      case opXORASN:
         op = '^';
         break;
      case opORASN:
         op = '|';
         break;
      case opSLASN:
         op = opSHL;
         break;
      case opSRASN:
         op = opSHR;
         break;
      default:
         break;
   }
   Expr value = parseExpression();
   return { op, value.node, value.depth };
}

// Several indices are joined into one expression nested to the left: "[1, 2, 3]" gives ((1, 2),
// 3), a level deeper for each comma. At least one index is needed, so "[]" is a syntax error.
ExprNode* ScriptParser::parseIndexList(U32& depth)
{
   Expr first = parseExpression();
   ExprNode* list = first.node;
   depth = first.depth;
   while (accept(','))
   {
      Expr next = parseExpression();
      depth = checkDepth(deeper(depth, next.depth));
      list = CommaCatExprNode::alloc(list, next.node);
   }
   return list;
}

// Chains the arguments through next and leaves the closing token to the caller. An empty list
// gives null and depth 0.
ExprNode* ScriptParser::parseArgumentList(S32 close, U32& depth)
{
   depth = 0;
   if (peek().kind == close)
      return nullptr;
   ExprNode* list = nullptr;
   ExprNode* tail = nullptr;
   for (;;)
   {
      Expr arg = parseExpression();
      // The chain counts as one level per argument: three leaf arguments give 2, 3 and then 4. The
      // limit is not tested here; the call and field rules apply checkDepth to the result.
      depth = deeper(depth, arg.depth);
      if (tail)
         tail->next = arg.node;
      else
         list = arg.node;
      tail = arg.node;
      if (!accept(','))
         return list;
   }
}

// The flag in each result says whether the expression may stand alone as a statement: calls,
// assignments and "new" may, plain values may not. The token is a copy, so its name or text is
// still there after later tokens were scanned.
ScriptParser::Expr ScriptParser::parsePrimary()
{
   ScriptTokenValue token = take();
   switch (token.kind)
   {
      case '(':
      {
         Expr inner = parseExpression();
         expect(')');
         // Parentheses leave no node of their own; they only clear the statement flag.
         return { inner.node, false, inner.depth };
      }
      case INTEGER:
         return { IntNode::alloc(token.intValue), false, 1 };
      case FLOAT:
         return { FloatNode::alloc(token.floatValue), false, 1 };
      case STRING:
         return { StrConstNode::alloc(token.str, false), false, 1 };
      case TAGGED_STRING:
         return { StrConstNode::alloc(token.str, true), false, 1 };
      case rwBREAK:
         return { ConstantNode::alloc(gStringTable->insert("break")), false, 1 };
      case TAG:
         return { TTagExprNode::alloc(token.ident), false, 1 };
      case rwNEW:
      {
         ObjectDeclNode* object = parseObjectDeclaration();
         return { object, true, 1 };
      }
      case IDENTIFIER:
      {
         if (accept('('))
         {
            U32 depth;
            ExprNode* args = parseArgumentList(')', depth);
            expect(')');
            return { FuncCallExprNode::alloc(token.ident, nullptr, args, false), true, checkDepth(depth + 1) };
         }
         if (accept(opCOLONCOLON))
         {
            StringTableEntry name = expect(IDENTIFIER).ident;
            expect('(');
            U32 depth;
            ExprNode* args = parseArgumentList(')', depth);
            expect(')');
            // The identifier before "::" is the namespace, so it goes into the second argument and
            // the one after it becomes the function name.
            return { FuncCallExprNode::alloc(name, token.ident, args, false), true, checkDepth(depth + 1) };
         }
         return { ConstantNode::alloc(token.ident), false, 1 };
      }
      case VARIABLE:
      {
         ExprNode* index = nullptr;
         U32 depth = 0;
         if (accept('['))
         {
            index = parseIndexList(depth);
            expect(']');
         }
         S32 next = peek().kind;
         if (next == '=')
         {
            take();
            // Assignment is read as part of the operand, and its value is a whole expression. It
            // thus reaches as far right as it can: "1 + $a = 2 + 3" adds 1 to the result of "$a =
            // 2 + 3", and "$a = $b = 1" assigns $b first.
            Expr value = parseExpression();
            return { AssignExprNode::alloc(token.ident, index, value.node), true,
                     checkDepth(deeper(depth, value.depth)) };
         }
         if (isAssignOperator(next))
         {
            AssignOperator op = parseAssignOperator();
            return { AssignOpExprNode::alloc(token.ident, index, op.expr, op.op), true,
                     checkDepth(deeper(depth, op.depth)) };
         }
         return { VarNode::alloc(token.ident, index), false, depth + 1 };
      }
      default:
         // Put the token back so that the report stands on it.
         mToken = token;
         mHaveToken = true;
         syntaxError();
   }
}

// Handles a chain such as "a.b.c()" from left to right, each result becoming the object of the
// next step. As this is a loop, long chains do not use up nesting but do add depth.
ScriptParser::Expr ScriptParser::parsePostfix(Expr expr)
{
   while (peek().kind == '.')
   {
      take();
      StringTableEntry name = expect(IDENTIFIER).ident;
      if (accept('('))
      {
         U32 depth;
         ExprNode* args = parseArgumentList(')', depth);
         expect(')');
         // The object is the call's first argument.
         expr.node->next = args;
         expr = { FuncCallExprNode::alloc(name, nullptr, expr.node, true), true,
                  checkDepth(deeper(expr.depth, depth)) };
         continue;
      }
      ExprNode* index = nullptr;
      U32 indexDepth = 0;
      if (accept('['))
      {
         index = parseIndexList(indexDepth);
         expect(']');
      }
      expr = parseFieldTail(expr, name, index, indexDepth);
   }
   return expr;
}

ScriptParser::Expr ScriptParser::parseFieldTail(Expr object, StringTableEntry field, ExprNode* index, U32 indexDepth)
{
   // Not yet checked against the limit; each return below does so once the depth of the assigned
   // value is known.
   U32 depth = deeper(object.depth, indexDepth);
   S32 next = peek().kind;
   if (next == '=')
   {
      take();
      if (accept('{'))
      {
         U32 listDepth;
         ExprNode* values = parseArgumentList('}', listDepth);
         // An empty "{}" has no first value to assign, so it is refused.
         if (!values)
            syntaxError();
         expect('}');
         depth = checkDepth(deeper(depth, listDepth));
         // Only the first value is assigned; the others are parsed and never compiled.
         values->next = nullptr;
         return { SlotAssignNode::alloc(object.node, index, field, values), true, depth };
      }
      Expr value = parseExpression();
      return { SlotAssignNode::alloc(object.node, index, field, value.node), true,
               checkDepth(deeper(depth, value.depth)) };
   }
   if (isAssignOperator(next))
   {
      AssignOperator op = parseAssignOperator();
      // This node takes the field before the index, while the two other slot nodes take the index
      // first.
      return { SlotAssignOpNode::alloc(object.node, field, index, op.op, op.expr), true,
               checkDepth(deeper(depth, op.depth)) };
   }
   return { SlotAccessNode::alloc(object.node, index, field), false, checkDepth(depth) };
}
