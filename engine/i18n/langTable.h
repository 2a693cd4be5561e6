// LangTable: a script object grouping the languages of a game, with the current and the default one, and the look-ups by variable name.
#pragma once

#include "console/objects/simBase.h"
#include "core/tVector.h"

class LangFile;

/// Languages by number; strings come from the current language, else from the default one.
class LangTable : public SimObject
{
   typedef SimObject Parent;

public:
   LangTable();
   ~LangTable() override;

   DECLARE_CONOBJECT(LangTable);

   void onRemove() override;

   /// Takes ownership; a given name replaces the file's. The first language becomes default and
   /// current. Its index.
   S32 addLanguage(LangFile* lang, const char* name = nullptr);
   /// A language whose strings load from the file when activated; -1 when the resource manager
   /// does not know the file.
   S32 addLanguage(const char* fileName, const char* name = nullptr);

   const char* getString(S32 index) const;
   U32 getStringLength(S32 index) const;

   void setDefaultLanguage(S32 index);
   void setCurrentLanguage(S32 index);
   S32 getDefaultLanguage() const { return mDefaultLang; }
   S32 getCurrentLanguage() const { return mCurrentLang; }
   S32 getNumLang() const { return S32(mLangTable.size()); }
   /// The language's name; null outside the languages.
   const char* getLangName(S32 index) const;
   const LangFile* getLangFile(S32 index) const;

private:
   bool isLanguage(S32 index) const { return index >= 0 && index < S32(mLangTable.size()); }

   Vector<LangFile*> mLangTable; ///< owned
   S32 mDefaultLang;             ///< -1 when none
   S32 mCurrentLang;             ///< -1 when none
};

/// "I18N::" and the name with each run of characters other than letters and digits made one
/// "_", cut to the buffer; null (and an empty buffer) for a null name or a buffer under 10.
const char* sanitiseVarName(const char* varName, char* buffer, U32 bufferSize);
/// The same for the mod directory of the script being executed; null with an error when its file
/// name has no directory.
const char* sanitiseVarName(char* buffer, U32 bufferSize);
/// The table whose object id the variable of that name holds; null when it holds none.
LangTable* getLangTable(const char* name);
/// The table of the running script's mod directory.
LangTable* getModLangTable();
/// The core table's string; null without a core table.
const char* getCoreString(S32 index);
/// The program's core table, or null.
LangTable* getCoreLangTable();
void setCoreLangTable(LangTable* table);
