// LangFile: reading and writing the language file, and the string table of one language.
//
// Language file: no header, no count, no terminator; entry i is string i, read to the end.
//
//   field    width     meaning
//   length   U8        0 to 255; longer strings are written cut to their first 255 bytes
//   text     length    the string's bytes, without a terminating zero
#include "i18n/langFile.h"

#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"

namespace
{
   char* copyText(const char* text)
   {
      return text ? Str::duplicate(text, __FILE__, __LINE__) : nullptr;
   }

   void freeText(char*& text)
   {
      if (text)
         Memory::freeTracked(text);
      text = nullptr;
   }
}

LangFile::LangFile(const char* langName) : mLangName(copyText(langName)), mLangFile(nullptr)
{
}

LangFile::~LangFile()
{
   freeTable();
   freeText(mLangName);
   freeText(mLangFile);
}

bool LangFile::load(const char* fileName)
{
   if (!gResourceManager)
      return false;
   Stream* stream = gResourceManager->openStream(fileName);
   if (!stream)
      return false;
   const bool loaded = load(stream);
   gResourceManager->closeStream(stream);
   return loaded;
}

bool LangFile::load(Stream* stream)
{
   freeTable();
   // Each entry takes at least its length byte, so the stream's size bounds the count.
   char text[Stream::MaxStringLength + 1];
   for (;;)
   {
      U8 length = 0;
      if (!stream->read(&length) || (length && !stream->read(U32(length), text)))
         break;
      text[length] = 0;
      addString(text);
   }
   return true;
}

bool LangFile::save(const char* fileName)
{
   if (mStringTable.empty() || !gResourceManager)
      return false;
   FileStream stream;
   if (!gResourceManager->openFileForWrite(stream, fileName))
      return false;
   const bool saved = save(&stream);
   stream.close();
   return saved;
}

bool LangFile::save(Stream* stream)
{
   if (mStringTable.empty())
      return false;
   // Each write's own result: a memory stream filled to its last byte is done, not failed.
   for (const char* text : mStringTable)
   {
      const U32 length = text ? getMin(Str::length(text), Stream::MaxStringLength) : 0;
      if (!stream->write(U8(length)) || (length && !stream->write(length, text)))
         return false;
   }
   return true;
}

U32 LangFile::addString(const char* text)
{
   mStringTable.push_back(copyText(text ? text : ""));
   return mStringTable.size() - 1;
}

void LangFile::setString(U32 index, const char* text)
{
   if (index >= mStringTable.size())
      mStringTable.setSize(index + 1); // the entries between are null
   freeText(mStringTable[index]);
   mStringTable[index] = copyText(text ? text : "");
}

const char* LangFile::getString(S32 index) const
{
   if (index < 0 || U32(index) >= mStringTable.size())
      return nullptr;
   return mStringTable[U32(index)];
}

void LangFile::freeTable()
{
   for (char*& text : mStringTable)
      freeText(text);
   mStringTable.clear();
}

void LangFile::setLangName(const char* langName)
{
   freeText(mLangName);
   mLangName = copyText(langName);
}

void LangFile::setLangFile(const char* langFile)
{
   freeText(mLangFile);
   mLangFile = copyText(langFile);
}

bool LangFile::activate()
{
   if (!mStringTable.empty())
      return true;
   if (mLangFile)
      return load(mLangFile) && !mStringTable.empty();
   return false;
}

void LangFile::deactivate()
{
   if (mLangFile && !mStringTable.empty())
      freeTable();
}
