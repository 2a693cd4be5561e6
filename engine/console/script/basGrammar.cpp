// Grammar of ".bas" scripts: the statement level; expressions come from the ".cs" parser.
#include "console/script/basGrammar.h"

#include "console/script/basScanner.h"
#include "console/core/console.h"
#include "core/stringTable.h"

using namespace ScriptToken;

namespace
{
   // Built on the first call and then shared by every parse of this dialect, so scanner state
   // carries over between parses unless it is reset.
   ScriptScanner& basScanner()
   {
      static ScriptScanner scanner(basDialect());
      return scanner;
   }
}

const Compiler::FrontEnd& Compiler::getBasFrontEnd()
{
   static const FrontEnd frontEnd = ParserFrontEnd<BasParser, basScanner, nullptr>::make("bas");
   return frontEnd;
}

void BasParser::reportError(const char* message)
{
   // The flag is set before printing, whether or not a file name is known. The message argument is
   // not printed; the output is one of two fixed texts.
   Compiler::setSyntaxError(true);
   const char* file = mScanner.getCurrentFile();
   if (file)
      Con::errorf(Con::Script, "%s Line: %d - Syntax error.", file, mScanner.getCurrentLine());
   else
      Con::errorf(Con::Script, "Syntax error in input.");
}

void BasParser::endStatement()
{
   // Takes a whole run such as ";;;", because parseStatement has no case for ';' and would hand a
   // leftover one to the expression parser.
   while (accept(';'))
      ;
}

// Lets "return" tell a value from a bare return by the next token alone. In "return end" the token
// is not listed, so there is no value; in "return foo()" the identifier starts one.
bool BasParser::startsExpression(S32 kind) const
{
   switch (kind)
   {
      case '(':
      case '-':
      case '!':
      case '~':
      case '*':
      case INTEGER:
      case FLOAT:
      case STRING:
      case TAGGED_STRING:
      case TAG:
      case IDENTIFIER:
      case VARIABLE:
      case rwNEW:
      case rwBREAK:
         return true;
      default:
         return false;
   }
}

StmtNode* BasParser::parseStatement()
{
   NestingGuard guard(*this);
   switch (peek().kind)
   {
      case rwIF:
      {
         S32 line = take().line;
         ExprNode* test = parseCondition();
         expect(rwTHEN);
         // Stops at either keyword without consuming it. An "if" nested in the else part needs its
         // own "end": "if a then x(); else if b then y(); end end".
         StmtNode* thenBlock = parseStatementList(rwELSE, rwEND);
         StmtNode* elseBlock = nullptr;
         if (accept(rwELSE))
            elseBlock = parseStatementList(rwEND);
         expect(rwEND);
         return IfStmtNode::alloc(line, test, thenBlock, elseBlock, false);
      }
      case rwWHILE:
      {
         S32 line = take().line;
         ExprNode* test = parseCondition();
         expect(rwDO);
         StmtNode* body = parseStatementList(rwEND);
         expect(rwEND);
         // The same node as "for", with null for the missing init and step expressions.
         return LoopStmtNode::alloc(line, nullptr, test, nullptr, body, false);
      }
      case rwFOR:
      {
         S32 line = take().line;
         // All three expressions are parsed unconditionally, so none may be left out.
         ExprNode* init = parseExpression().node;
         expect(',');
         ExprNode* test = parseExpression().node;
         expect(',');
         ExprNode* step = parseExpression().node;
         expect(rwDO);
         StmtNode* body = parseStatementList(rwEND);
         expect(rwEND);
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
         if (peek().kind == '.')
         {
            // The keyword is already consumed, so its text is passed on as a ready-made first
            // operand; "break.foo()" then parses as an expression on the name "break".
            Expr seed = { ConstantNode::alloc(gStringTable->insert("break")), false, 1 };
            ExprNode* expr = parseExpressionStatement(&seed);
            endStatement();
            return expr;
         }
         endStatement();
         return BreakStmtNode::alloc();
      }
      case rwCONTINUE:
         take();
         endStatement();
         return ContinueStmtNode::alloc();
      case rwRETURN:
      {
         take();
         // As ";" is optional, a bare return directly followed by an identifier or variable takes
         // that as its value.
         ExprNode* value = startsExpression(peek().kind) ? parseExpression().node : nullptr;
         endStatement();
         return ReturnStmtNode::alloc(value);
      }
      default:
      {
         ExprNode* expr = parseExpressionStatement(nullptr);
         endStatement();
         return expr;
      }
   }
}
