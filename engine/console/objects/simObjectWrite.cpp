// Object text: SimObject::write, writeFields and save.
//
// Saved file (text, every line ends in "\r\n"; an indent level is three spaces):
//   | lines                           | meaning                                             |
//   |---------------------------------|-----------------------------------------------------|
//   | any lines                       | kept from the old file, up to the begin marker      |
//   | //--- OBJECT WRITE BEGIN ---    | begin marker                                        |
//   | new Class(name) {               | the object; its name or nothing between the ()     |
//   |    field = "value";             | registered fields, one level in; arrays "f[i] = "   |
//   |       dynField = "value";       | dynamic fields, two levels in                       |
//   |       dyn["rest"] = "value";    | a dynamic field whose name is no plain identifier   |
//   |    <empty line, members>        | sets: their members one level in                    |
//   | };                              | end of the object                                   |
//   | //--- OBJECT WRITE END ---      | end marker                                          |
//   | any lines                       | kept from the old file, after its end marker        |
// Values are escaped (Con::expandEscape) and quoted. File names under $DocRoot are written as
// "./rest", under $ModRoot as "~/rest".
// The file is run to load it, and names come from scripts and peers: nothing but a plain
// identifier is written bare. Another object name is written quoted and escaped; another dynamic
// field name as an identifier start and the rest as a quoted index (the index is appended to the
// name when it is read back); a class or field name that cannot be written so is left out,
// silently.
#include "console/objects/simBase.h"

#include <cstdio>

#include "console/objects/simSet.h"

#include "console/core/consoleTypes.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

namespace
{
   const char* const BeginMarker = "//--- OBJECT WRITE BEGIN ---";
   const char* const EndMarker = "//--- OBJECT WRITE END ---";

   void writeText(Stream& stream, const char* text)
   {
      stream.write(Str::length(text), text);
   }

   void writeTabs(Stream& stream, U32 count)
   {
      for (U32 i = 0; i < count; i++)
         stream.write(3, "   ");
   }

   /// A copy of the first `length` characters of text.
   char* copyPrefix(const char* text, U32 length)
   {
      char* copy = static_cast<char*>(Memory::alloc(length + 1));
      Memory::copy(copy, text, length);
      copy[length] = 0;
      return copy;
   }

   /// The escaped text in quotes. The buffer is sized for the whole escaped text (an escape takes
   /// up to four bytes per character).
   void writeQuoted(Stream& stream, const char* text)
   {
      U32 size = Con::expandEscapeSize(text);
      char* escaped = static_cast<char*>(Memory::alloc(size));
      Con::expandEscape(escaped, size, text);
      writeText(stream, "\"");
      writeText(stream, escaped);
      writeText(stream, "\"");
      Memory::free(escaped);
   }

   /// The escaped value in quotes, then ";\r\n".
   void writeQuotedValue(Stream& stream, const char* value)
   {
      writeQuoted(stream, value);
      writeText(stream, ";\r\n");
   }

   /// A name an object body reads back as a field name: "datablock" is a keyword it takes as one.
   bool isFieldName(const char* name)
   {
      return Con::isPlainIdentifier(name) || !Str::compare(name, "datablock");
   }

   /// "new Class(name) {" at the indent; false, writing nothing, for a class name that is not a
   /// plain identifier.
   bool writeObjectStart(Stream& stream, U32 tabStop, SimObject* object)
   {
      const char* className = object->getClassName();
      // Written, it would make a file that does not load.
      if (!Con::isPlainIdentifier(className))
         return false;
      writeTabs(stream, tabStop);
      writeText(stream, "new ");
      writeText(stream, className);
      writeText(stream, "(");
      const char* name = object->getName();
      if (!name || Con::isPlainIdentifier(name))
         writeText(stream, name ? name : "");
      else
         writeQuoted(stream, name);
      writeText(stream, ") {\r\n");
      return true;
   }

   /// The length of the start of a dynamic field name that can stand bare before a quoted index
   /// holding the rest: a plain identifier that is no registered field of the object (the index
   /// would then select an element of that field). 0 when there is none.
   U32 dynamicFieldHead(SimObject* object, const char* name)
   {
      U32 length = 0;
      while (name[length] && (Str::isAlnum(name[length]) || name[length] == '_'))
         length++;
      for (; length; length--)
      {
         if (!Con::isPlainIdentifier(name, length))
            continue;
         char* head = copyPrefix(name, length);
         const bool registered = object->findField(gStringTable->insert(head)) != nullptr;
         Memory::free(head);
         if (!registered)
            return length;
      }
      return 0;
   }

   /// The whole file in memory, split into lines without their ends; empty when it cannot be read.
   struct OldFile
   {
      char* text = nullptr;
      Vector<const char*> lines;

      ~OldFile() { Memory::free(text); }

      void read(const char* fileName)
      {
         FileStream stream;
         if (!Platform::isFile(fileName) || !stream.open(fileName, FileStream::Read))
            return;
         U32 size = stream.getStreamSize();
         text = static_cast<char*>(Memory::alloc(size + 1));
         if (!stream.read(size, text))
            size = 0;
         text[size] = 0;

         char* line = text;
         for (char* c = text; c < text + size; c++)
         {
            if (*c != '\n')
               continue;
            *c = 0;
            if (c > line && c[-1] == '\r')
               c[-1] = 0;
            lines.push_back(line);
            line = c + 1;
         }
         if (line < text + size)
         {
            if (text[size - 1] == '\r')
               text[size - 1] = 0;
            lines.push_back(line);
         }
      }
   };
}

bool SimObject::writeField(StringTableEntry fieldName, const char* value)
{
   return value && *value;
}

void SimObject::write(Stream& stream, U32 tabStop, U32 flags)
{
   if ((flags & SelectedOnly) && !isSelected())
      return;
   if (!writeObjectStart(stream, tabStop, this))
      return;
   writeFields(stream, tabStop + 1);
   writeTabs(stream, tabStop);
   writeText(stream, "};\r\n");
}

void SimSet::write(Stream& stream, U32 tabStop, U32 flags)
{
   MutexLock lock(mMutex);
   // Selected members of an unselected set stand at the set's level.
   if ((flags & SelectedOnly) && !isSelected())
   {
      for (SimObject* member : mObjectList)
         member->write(stream, tabStop, flags);
      return;
   }

   if (!writeObjectStart(stream, tabStop, this))
      return;
   writeFields(stream, tabStop + 1);
   if (mObjectList.size())
   {
      writeText(stream, "\r\n");
      for (SimObject* member : mObjectList)
         member->write(stream, tabStop + 1, flags);
   }
   writeTabs(stream, tabStop);
   writeText(stream, "};\r\n");
}

void SimObject::writeFields(Stream& stream, U32 tabStop)
{
   // The roots are copied: reading fields may run script code that changes them.
   const char* docRootValue = Con::getVariable("$DocRoot");
   const char* modRootValue = Con::getVariable("$ModRoot");
   char* docRoot = copyPrefix(docRootValue, Str::length(docRootValue));
   char* modRoot = copyPrefix(modRootValue, Str::length(modRootValue));
   U32 docRootLength = Str::length(docRoot);
   U32 modRootLength = Str::length(modRoot);

   if (AbstractClassRep* rep = getClassRep())
   {
      for (const AbstractClassRep::Field& field : rep->getFieldList())
      {
         if (field.type < 0)
            continue;
         // Written, it would make a file that does not load.
         if (!isFieldName(field.pFieldname))
            continue;
         for (S32 j = 0; j < field.elementCount; j++)
         {
            char index[16];
            Str::format(index, sizeof(index), "%d", j);
            const char* value = getDataField(field.pFieldname, index);
            if (!writeField(field.pFieldname, value))
               continue;

            // The value's text may be scratch that the next read reuses.
            char* text = copyPrefix(value, Str::length(value));
            const char* written = text;
            char* relative = nullptr;
            if (field.type == TypeFilename)
            {
               // The root's last character ('/') stays: "data/missions/a.ter" becomes "./a.ter".
               if (docRootLength && !Str::compareNNoCase(text, docRoot, docRootLength))
               {
                  U32 restLength = Str::length(text + docRootLength - 1);
                  relative = static_cast<char*>(Memory::alloc(restLength + 2));
                  relative[0] = '.';
                  Memory::copy(relative + 1, text + docRootLength - 1, restLength + 1);
                  written = relative;
               }
               else if (modRootLength && !Str::compareNNoCase(text, modRoot, modRootLength))
               {
                  U32 restLength = Str::length(text + modRootLength - 1);
                  relative = static_cast<char*>(Memory::alloc(restLength + 2));
                  relative[0] = '~';
                  Memory::copy(relative + 1, text + modRootLength - 1, restLength + 1);
                  written = relative;
               }
            }

            writeTabs(stream, tabStop);
            writeText(stream, field.pFieldname);
            if (field.elementCount != 1)
            {
               writeText(stream, "[");
               writeText(stream, index);
               writeText(stream, "]");
            }
            writeText(stream, " = ");
            writeQuotedValue(stream, written);
            Memory::free(relative);
            Memory::free(text);
         }
      }
   }

   Memory::free(docRoot);
   Memory::free(modRoot);

   if (mCanSaveFieldDictionary && mFieldDictionary)
      mFieldDictionary->writeFields(this, stream, tabStop);
}

void SimFieldDictionary::writeFields(SimObject* object, Stream& stream, U32 tabStop)
{
   Vector<Entry*> list;
   collectVisible(object, list, false);
   for (Entry* entry : list)
   {
      if (!object->writeField(entry->slotName, entry->text()))
         continue;
      const char* name = entry->slotName;
      const U32 head = isFieldName(name) ? Str::length(name) : dynamicFieldHead(object, name);
      // Written, it would make a file that does not load.
      if (!head)
         continue;
      writeTabs(stream, tabStop + 1);
      if (!name[head])
         writeText(stream, name);
      else
      {
         char* bare = copyPrefix(name, head);
         writeText(stream, bare);
         Memory::free(bare);
         writeText(stream, "[");
         writeQuoted(stream, name + head);
         writeText(stream, "]");
      }
      writeText(stream, " = ");
      writeQuotedValue(stream, entry->text());
   }
}

bool SimObject::save(const char* fileName, bool selectedOnly)
{
   if (!fileName || !*fileName)
      return false;

   // Only where the resource manager writes: inside the game tree, never its root.
   if (!gResourceManager || !ResourceManager::isValidWriteFileName(fileName))
      return false;
   char resolvedName[1024];
   Platform::resolvePathCase(fileName, resolvedName, sizeof(resolvedName));
   if (resolvedName[0])
      fileName = resolvedName;

   OldFile oldFile;
   oldFile.read(fileName);

   // Written beside the old file and renamed over it, so that a failed save leaves it whole.
   FileReplacement file;
   if (!file.open(fileName))
      return false;
   FileStream& stream = file.stream();

   const char* lastSlash = Str::findLastChar(fileName, '/');
   const char* firstSlash = Str::findChar(fileName, '/');
   char* docRoot = copyPrefix(fileName, lastSlash ? U32(lastSlash - fileName) + 1 : 0);
   char* modRoot = copyPrefix(fileName, firstSlash ? U32(firstSlash - fileName) + 1 : 0);
   Con::setVariable("$DocRoot", docRoot);
   Con::setVariable("$ModRoot", modRoot);
   Memory::free(docRoot);
   Memory::free(modRoot);

   U32 line = 0;
   for (; line < oldFile.lines.size(); line++)
   {
      if (!Str::compare(oldFile.lines[line], BeginMarker))
         break;
      writeText(stream, oldFile.lines[line]);
      writeText(stream, "\r\n");
   }
   writeText(stream, BeginMarker);
   writeText(stream, "\r\n");

   write(stream, 0, selectedOnly ? U32(SelectedOnly) : 0);

   writeText(stream, EndMarker);
   writeText(stream, "\r\n");
   for (; line < oldFile.lines.size(); line++)
      if (!Str::compare(oldFile.lines[line], EndMarker))
      {
         line++;
         break;
      }
   for (; line < oldFile.lines.size(); line++)
   {
      writeText(stream, oldFile.lines[line]);
      writeText(stream, "\r\n");
   }

   Con::setVariable("$DocRoot", "");
   Con::setVariable("$ModRoot", "");

   // A write that fails after the file opened (a full disk) keeps the old file and gives false: a
   // failure reported as success otherwise.
   return file.commit();
}
