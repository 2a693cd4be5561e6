// Script grammar: the recursive-descent parser that builds the syntax tree from the scanner's tokens.
#pragma once

#include "console/script/ast.h"
#include "console/script/scanner.h"
#include "core/stringTable.h"

/// Parses the ".cs" language. Precedence, lowest first: "?:"; "||"; "&&"; "|"; "^"; "&"; "==" "!=";
/// "<" ">" "<=" ">="; "@" (NL, TAB, SPC) "$=" "!$="; "<<" ">>"; "+" "-"; "*" "/" "%"; unary
/// "-" "!" "~" "*"; "." (fields and methods). Binary operators and "?:" group to the left; an
/// assignment takes the whole expression after it. Tokens are read only when a decision needs
/// them, so a node takes the line the scanner stands on when the node is made.
///
/// The first syntax error abandons the parse; every complete top-level declaration before it is
/// already in the statement list (Compiler::appendStatement).
class ScriptParser
{
public:
   explicit ScriptParser(ScriptScanner& scanner);
   virtual ~ScriptParser() {}

   /// 0 success, 1 abandoned after a syntax error, 2 nesting too deep ("parser stack overflow").
   S32 parse();

   /// Nesting of statements and unary operands, and depth of expression trees, beyond which the
   /// parse stops with "parser stack overflow" instead of exhausting the machine stack.
   static constexpr U32 MaxNesting = 1000;
   static constexpr U32 MaxTreeDepth = 4000;

protected:
   /// An expression and whether it is a statement expression (call, object creation, assignment).
   struct Expr
   {
      ExprNode* node;
      bool statement;
      U32 depth;
   };

   struct AssignOperator
   {
      S32 op;
      ExprNode* expr;
      U32 depth;
   };

   // Tokens.
   const ScriptTokenValue& peek();
   ScriptTokenValue take();
   bool accept(S32 kind);
   ScriptTokenValue expect(S32 kind);
   [[noreturn]] void syntaxError();
   [[noreturn]] void stackOverflow();
   /// Reports a parser diagnostic ("parse error", "parser stack overflow").
   virtual void reportError(const char* message);

   // Dialect hooks.
   virtual StmtNode* parseStatement();
   virtual SlotAssignNode* parseFieldAssignment();
   /// What ends a field assignment or a sub-object (";" here).
   virtual void endStatement() { expect(';'); }
   /// The condition of "if", "while" and "switch" (in parentheses here).
   virtual ExprNode* parseCondition();
   /// What opens a block after its head ("{" here).
   virtual void openBlock() { expect('{'); }
   /// Whether an object's body follows (optional here, in braces).
   virtual bool openObjectBody() { return accept('{'); }
   /// The token that closes blocks ("}" here).
   virtual S32 blockEnd() const { return '}'; }
   /// What closes a package or datablock ("};" here).
   virtual void closeDeclaration()
   {
      expect('}');
      expect(';');
   }

   // Shared rules.
   StmtNode* parseDeclaration();
   StmtNode* parseFunction();
   StmtNode* parseDatablock();
   StmtNode* parseSwitch();
   /// The functions of a package body (one or more), each marked as the package's.
   StmtNode* parsePackageFunctions(StringTableEntry package);
   StmtNode* parseStatementList(S32 end1, S32 end2 = -1, S32 end3 = -1);
   /// A braced statement list or a single statement (the body of "if", "while", "do", "for").
   StmtNode* parseBody();
   /// An if statement with its "else if" branches.
   IfStmtNode* parseIfChain();
   IfStmtNode* parseCaseList();
   ExprNode* parseCaseValues();
   StringTableEntry parseParentOpt();
   ExprNode* parseClassName();
   void parseObjectHead(ExprNode*& className, ExprNode*& objectName, StringTableEntry& parent, ExprNode*& args);
   void parseObjectBody(SlotAssignNode*& slots, ObjectDeclNode*& objects);
   /// After "new": the object, its fields and sub-objects.
   ObjectDeclNode* parseObjectDeclaration();
   /// One or more field assignments.
   SlotAssignNode* parseFieldList();
   VarNode* parseParameters();
   /// A statement that begins with an expression; `seed` is an already read primary (or null).
   ExprNode* parseExpressionStatement(Expr* seed);

   Expr parseExpression();
   Expr parseBinary(U32 minPrecedence, Expr left);
   Expr parseUnary();
   Expr parsePrimary();
   Expr parsePostfix(Expr expr);
   Expr parseFieldTail(Expr object, StringTableEntry field, ExprNode* index, U32 indexDepth);
   ExprNode* parseIndexList(U32& depth);
   ExprNode* parseArgumentList(S32 close, U32& depth);
   bool isAssignOperator(S32 kind) const;
   AssignOperator parseAssignOperator();
   U32 checkDepth(U32 depth);

   struct NestingGuard
   {
      explicit NestingGuard(ScriptParser& parser);
      ~NestingGuard() { mParser.mNesting--; }
      ScriptParser& mParser;
   };

   ScriptScanner& mScanner;
   ScriptTokenValue mToken;
   bool mHaveToken = false;
   U32 mNesting = 0;
};

/// The syntax-error report of ".cs" text: message with file and line, context excerpt, "$ScriptError"
/// and "$ScriptErrorHash". Sets the compiler's syntax-error flag.
void reportScriptSyntaxError(const ScriptScanner& scanner, const char* message);

/// The compiler's entry points for one front end: `Parser` reading the tokens of `scanner()`, whose own
/// errors (an unclosed comment) go to `reporter`, or nowhere when it is null.
template <class Parser, ScriptScanner& (*scanner)(), void (*reporter)(const char*)> struct ParserFrontEnd
{
   static Compiler::FrontEnd make(const char* extension)
   {
      return { extension, getCurrentFile, getCurrentLine, parse, restart, setScanBuffer };
   }

   static const char* getCurrentFile() { return scanner().getCurrentFile(); }
   static S32 getCurrentLine() { return scanner().getCurrentLine(); }
   static void restart(void*) { scanner().restart(); }

   static void setScanBuffer(const char* text, const char* fileName)
   {
      scanner().setScanBuffer(text, fileName);
      scanner().setErrorReporter(reporter);
   }

   static S32 parse()
   {
      const char* file = scanner().getCurrentFile();
      Compiler::setSourcePosition(file ? gStringTable->insert(file) : nullptr, getCurrentLine);
      Parser parser(scanner());
      return parser.parse();
   }
};
