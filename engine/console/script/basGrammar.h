// Grammar of ".bas" scripts: keyword-delimited blocks building the same syntax tree as ".cs" text.
#pragma once

#include "console/script/grammar.h"

/// Blocks close with "end"; statements end with zero or more ";"; conditions need no parentheses;
/// "for" takes three expressions separated by commas and "do". Expressions are those of ".cs".
/// A syntax error prints "%s Line: %d - Syntax error." (or "Syntax error in input." without a file).
class BasParser : public ScriptParser
{
public:
   explicit BasParser(ScriptScanner& scanner) : ScriptParser(scanner) {}

protected:
   void reportError(const char* message) override;
   StmtNode* parseStatement() override;
   void endStatement() override;
   ExprNode* parseCondition() override { return parseExpression().node; }
   void openBlock() override {}
   bool openObjectBody() override { return true; }
   S32 blockEnd() const override { return ScriptToken::rwEND; }
   void closeDeclaration() override { expect(ScriptToken::rwEND); }

private:
   bool startsExpression(S32 kind) const;
};
