// LangTable: languages with a current and a default one, the core table, the "I18N::" variable look-ups and the script interface.
#include "i18n/langTable.h"

#include "console/core/console.h"
#include "core/resManager.h"
#include "i18n/langFile.h"
#include "platform/platformString.h"

// Holds a set of languages and answers string requests from the current one, then from the
// default. Selecting a language activates it first, which loads its strings from its file if they
// are not in memory. Other code finds a table through a script variable that holds its object id,
// under a name built from a given name or from the running script's mod directory. One table can
// also serve as the core table, kept as a plain pointer that the table clears when it is removed
// or destroyed.
IMPLEMENT_CONOBJECT(LangTable);

namespace
{
   // The program's core table; cleared when that table goes away.
   LangTable* gCoreLangTable = nullptr;

   constexpr U32 VarNameSize = 256;
}

LangTable::LangTable() : mDefaultLang(-1), mCurrentLang(-1)
{
}

LangTable::~LangTable()
{
   // Repeats the check of onRemove for a table destroyed without having been removed.
   if (gCoreLangTable == this)
      gCoreLangTable = nullptr;
   for (LangFile* lang : mLangTable)
      delete lang;
}

void LangTable::onRemove()
{
   if (gCoreLangTable == this)
      gCoreLangTable = nullptr;
   Parent::onRemove();
}

S32 LangTable::addLanguage(LangFile* lang, const char* name)
{
   AssertFatal(lang, "LangTable::addLanguage - no language");
   if (name)
      lang->setLangName(name);
   mLangTable.push_back(lang);
   const S32 index = S32(mLangTable.size()) - 1;
   // Each setter leaves its index at -1 when the language cannot be activated, so the next
   // language added is tried in its place. The new language keeps its number either way.
   if (mDefaultLang == -1)
      setDefaultLanguage(index);
   if (mCurrentLang == -1)
      setCurrentLanguage(index);
   return index;
}

S32 LangTable::addLanguage(const char* fileName, const char* name)
{
   // Only the file's presence is tested here; its strings are read on activation.
   if (!gResourceManager || !gResourceManager->find(fileName))
      return -1;
   LangFile* lang = new LangFile(name);
   // The file must be set before the language is added, because adding may activate it at once and
   // activation loads from this file.
   lang->setLangFile(fileName);
   return addLanguage(lang, nullptr);
}

// An index past the end of the current language, or an entry without text, falls through to the
// default: with 10 current and 12 default strings, index 11 comes from the default. The pointer
// belongs to the language and is valid only while its strings stay loaded and unchanged.
const char* LangTable::getString(S32 index) const
{
   if (isLanguage(mCurrentLang))
      if (const char* text = mLangTable[U32(mCurrentLang)]->getString(index))
         return text;
   if (isLanguage(mDefaultLang) && mDefaultLang != mCurrentLang)
      return mLangTable[U32(mDefaultLang)]->getString(index);
   return nullptr;
}

U32 LangTable::getStringLength(S32 index) const
{
   const char* text = getString(index);
   return text ? Str::length(text) : 0;
}

void LangTable::setDefaultLanguage(S32 index)
{
   // Activation comes before any change, so a bad index or a file that fails to load leaves the
   // previous default in place.
   if (!isLanguage(index) || !mLangTable[U32(index)]->activate())
      return;
   if (isLanguage(mDefaultLang) && mDefaultLang != index)
      mLangTable[U32(mDefaultLang)]->deactivate();
   mDefaultLang = index;
}

void LangTable::setCurrentLanguage(S32 index)
{
   if (!isLanguage(index) || !mLangTable[U32(index)]->activate())
      return;
   const LangFile* lang = mLangTable[U32(index)];
   Con::printf("Language %s [%s] activated.", lang->getLangName() ? lang->getLangName() : "",
               lang->getLangFile() ? lang->getLangFile() : "");
   // The old language keeps its strings if it is the default, since getString falls back on them.
   // Otherwise deactivate frees them, provided a file is set to reload them from.
   if (isLanguage(mCurrentLang) && mCurrentLang != index && mCurrentLang != mDefaultLang)
   {
      LangFile* old = mLangTable[U32(mCurrentLang)];
      old->deactivate();
      Con::printf("Language %s [%s] deactivated.", old->getLangName() ? old->getLangName() : "",
                  old->getLangFile() ? old->getLangFile() : "");
   }
   mCurrentLang = index;
}

const char* LangTable::getLangName(S32 index) const
{
   return isLanguage(index) ? mLangTable[U32(index)]->getLangName() : nullptr;
}

const LangFile* LangTable::getLangFile(S32 index) const
{
   return isLanguage(index) ? mLangTable[U32(index)] : nullptr;
}

//------------------------------------------------------------------------------
// Variable names and look-ups

const char* sanitiseVarName(const char* varName, char* buffer, U32 bufferSize)
{
   // The prefix takes six characters and the terminator one, so the minimum of 10 leaves room for
   // three characters of the name.
   if (!varName || bufferSize < 10)
   {
      if (buffer && bufferSize)
         buffer[0] = 0;
      return nullptr;
   }
   Str::copy(buffer, "I18N::");
   U32 length = Str::length(buffer);
   for (const char* c = varName; *c && length < bufferSize - 1; c++)
   {
      // The name "my mod--2" gives "I18N::my_mod_2". Different names can therefore share one
      // variable, such as "my mod" and "my-mod". Looking back one character is valid from the
      // start because the prefix is already in the buffer.
      if (Str::isAlnum(*c))
         buffer[length++] = *c;
      else if (buffer[length - 1] != '_')
         buffer[length++] = '_';
   }
   buffer[length] = 0;
   return buffer;
}

const char* sanitiseVarName(char* buffer, U32 bufferSize)
{
   const char* fileName = Con::getScriptEngine() ? Con::getScriptEngine()->getCurrentFileName() : nullptr;
   // The mod directory is what precedes the first slash: a script "common/ui/main.cs" gives
   // "common" and so the variable "I18N::common".
   const char* slash = fileName ? Str::findChar(fileName, '/') : nullptr;
   if (!slash)
   {
      Con::errorf("Illegal CodeBlock path detected in sanitiseVarName() (no mod directory): %s",
                  fileName ? fileName : "");
      if (buffer && bufferSize)
         buffer[0] = 0;
      return nullptr;
   }
   char modName[VarNameSize];
   // The copy takes no terminator from the path, so one is added; a directory name over 255
   // characters is cut.
   const U32 length = getMin(U32(slash - fileName), U32(sizeof(modName) - 1));
   Memory::copy(modName, fileName, length);
   modName[length] = 0;
   return sanitiseVarName(modName, buffer, bufferSize);
}

namespace
{
   LangTable* tableOfVariable(const char* varName)
   {
      // Null arrives here when sanitiseVarName has refused the name.
      if (!varName)
         return nullptr;
      // An unset variable reads as 0, which is rejected like any id below 1. The lookup is
      // repeated on every call, so an id whose object is gone gives null, not an old pointer.
      const S32 id = Con::getIntVariable(varName, 0);
      LangTable* table = nullptr;
      return id > 0 && Sim::findObject(SimObjectId(id), table) ? table : nullptr;
   }
}

LangTable* getLangTable(const char* name)
{
   char varName[VarNameSize];
   return tableOfVariable(sanitiseVarName(name, varName, sizeof(varName)));
}

LangTable* getModLangTable()
{
   char varName[VarNameSize];
   return tableOfVariable(sanitiseVarName(varName, sizeof(varName)));
}

const char* getCoreString(S32 index)
{
   return gCoreLangTable ? gCoreLangTable->getString(index) : nullptr;
}

LangTable* getCoreLangTable()
{
   return gCoreLangTable;
}

// The pointer is borrowed, not owned; null leaves the program without a core table.
void setCoreLangTable(LangTable* table)
{
   gCoreLangTable = table;
}

//------------------------------------------------------------------------------
// Script interface

namespace
{
   /// A copy in a console return buffer; the empty string for null.
   const char* returnCopy(const char* text)
   {
      if (!text)
         return "";
      // The text belongs to a language that may unload it, so the script gets its own copy,
      // terminator included.
      const U32 size = Str::length(text) + 1;
      char* result = Con::getReturnBuffer(size);
      Memory::copy(result, text, size);
      return result;
   }
}

ConsoleFunction(getCoreLangTable, S32, 1, 1, "")
{
   // 0 stands for no core table.
   return gCoreLangTable ? S32(gCoreLangTable->getId()) : 0;
}

ConsoleFunction(setCoreLangTable, void, 2, 2, "(LangTable)")
{
   LangTable* table = nullptr;
   // When the lookup fails, the previous core table stays in use.
   if (Sim::findObject(argv[1], table))
      gCoreLangTable = table;
   else
      Con::errorf("setCoreLangTable - Unable to find LanTable '%s'", argv[1]);
}

ConsoleMethod(LangTable, addLanguage, S32, 3, 4, "(string filename, [string languageName])")
{
   char fileName[1024];
   // The script's path is expanded first because addLanguage looks the file up by the name it is
   // given; a failure returns -1, as an unknown file does.
   if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[2]))
      return -1;
   return object->addLanguage(fileName, argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(LangTable, getString, const char*, 3, 3, "(string filename)")
{
   // The argument is read as a string index.
   return returnCopy(object->getString(Str::toInt(argv[2])));
}

ConsoleMethod(LangTable, setDefaultLanguage, void, 3, 3, "(int language)")
{
   object->setDefaultLanguage(Str::toInt(argv[2]));
}

ConsoleMethod(LangTable, setCurrentLanguage, void, 3, 3, "(int language)")
{
   // A refused language is not reported to the script; getCurrentLanguage afterwards shows whether
   // the switch took place.
   object->setCurrentLanguage(Str::toInt(argv[2]));
}

ConsoleMethod(LangTable, getCurrentLanguage, S32, 2, 2, "()")
{
   // -1 until a language has been activated as the current one.
   return object->getCurrentLanguage();
}

ConsoleMethod(LangTable, getLangName, const char*, 3, 3, "(int language)")
{
   return returnCopy(object->getLangName(Str::toInt(argv[2])));
}

ConsoleMethod(LangTable, getNumLang, S32, 2, 2, "()")
{
   return object->getNumLang();
}
