// LangFile: the numbered strings of one language and the binary file they are kept in.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Stream;

/// One language: its strings by index, its name, and the file that can reload them.
class LangFile
{
public:
   explicit LangFile(const char* langName = nullptr);
   virtual ~LangFile();

   LangFile(const LangFile&) = delete;
   LangFile& operator=(const LangFile&) = delete;

   /// Through the resource manager; false when the file cannot be opened.
   bool load(const char* fileName);
   /// Replaces the table by the stream's entries, read to its end; an entry cut short by the end
   /// is not added.
   bool load(Stream* stream);
   /// False for an empty table or a file that cannot be created.
   bool save(const char* fileName);
   bool save(Stream* stream);

   /// Appends a copy; its index.
   U32 addString(const char* text);
   /// Stores a copy at the index, extending the table with null entries.
   void setString(U32 index, const char* text);
   /// Null for -1, an index past the end, or an entry without text.
   const char* getString(S32 index) const;
   U32 getNumStrings() const { return mStringTable.size(); }
   void freeTable();

   void setLangName(const char* langName);
   void setLangFile(const char* langFile);
   const char* getLangName() const { return mLangName; }
   const char* getLangFile() const { return mLangFile; }

   /// True when the table holds strings, else loads them from the language file when one is set.
   bool activate();
   /// Frees the strings when the language file can load them again.
   void deactivate();

private:
   Vector<char*> mStringTable; ///< owned; entries may be null
   char* mLangName;            ///< owned or null
   char* mLangFile;            ///< owned or null
};
