// Scanner dialect of ".bas" scripts.
#include "console/script/basScanner.h"

using namespace ScriptToken;

namespace
{
   // Words that share a token are interchangeable to the parser: expect(rwDO) accepts "while %x
   // begin" as well as "while %x do".
   const ScriptScanner::Keyword kBasKeywords[] = {
      { "or", rwCASEOR },        { "break", rwBREAK },      { "return", rwRETURN },
      { "else", rwELSE },        { "while", rwWHILE },      { "if", rwIF },
      { "then", rwTHEN },        { "do", rwDO },            { "begin", rwDO },
      { "end", rwEND },          { "for", rwFOR },          { "cfor", rwCFOR },
      { "to", rwTO },            { "step", rwSTEP },        { "continue", rwCONTINUE },
      { "function", rwDEFINE },  { "sub", rwDEFINE },       { "new", rwNEW },
      { "datablock", rwDATABLOCK }, { "case", rwCASE },     { "switch$", rwSWITCHSTR },
      { "switch", rwSWITCH },    { "default", rwDEFAULT },  { "package", rwPACKAGE },
   };

   // The count follows the table, so a new keyword needs only its row. The three flags are
   // positional and must stay in the field order of Dialect.
   const ScriptScanner::Dialect kBasDialect = {
      kBasKeywords, U32(sizeof(kBasKeywords) / sizeof(kBasKeywords[0])), false, true, true,
   };
}

const ScriptScanner::Dialect& basDialect()
{
   return kBasDialect;
}
