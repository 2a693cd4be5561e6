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
//   |    <empty line, members>        | sets: their members one level in                    |
//   | };                              | end of the object                                   |
//   | //--- OBJECT WRITE END ---      | end marker                                          |
//   | any lines                       | kept from the old file, after its end marker        |
// Values are escaped (Con::expandEscape) and quoted. File names under $DocRoot are written as
// "./rest", under $ModRoot as "~/rest".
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

   /// "new Class(name) {" at the indent.
   void writeObjectStart(Stream& stream, U32 tabStop, SimObject* object)
   {
      writeTabs(stream, tabStop);
      writeText(stream, "new ");
      writeText(stream, object->getClassName());
      writeText(stream, "(");
      writeText(stream, object->getName() ? object->getName() : "");
      writeText(stream, ") {\r\n");
   }

   /// The escaped value in quotes, then ";\r\n". The buffer is sized for the whole escaped text
   /// (an escape takes up to four bytes per character).
   void writeQuotedValue(Stream& stream, const char* value)
   {
      U32 size = Con::expandEscapeSize(value);
      char* escaped = static_cast<char*>(Memory::alloc(size));
      Con::expandEscape(escaped, size, value);
      writeText(stream, "\"");
      writeText(stream, escaped);
      writeText(stream, "\";\r\n");
      Memory::free(escaped);
   }

   /// A copy of the first `length` characters of text.
   char* copyPrefix(const char* text, U32 length)
   {
      char* copy = static_cast<char*>(Memory::alloc(length + 1));
      Memory::copy(copy, text, length);
      copy[length] = 0;
      return copy;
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
   writeObjectStart(stream, tabStop, this);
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

   writeObjectStart(stream, tabStop, this);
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
      writeTabs(stream, tabStop + 1);
      writeText(stream, entry->slotName);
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
   {
      Con::errorf("SimObject::save - refused to write %s", fileName);
      return false;
   }
   char resolvedName[1024];
   Platform::resolvePathCase(fileName, resolvedName, sizeof(resolvedName));
   if (resolvedName[0])
      fileName = resolvedName;

   OldFile oldFile;
   oldFile.read(fileName);

   // Written beside the old file and renamed over it, so that a failed save leaves it whole.
   FileReplacement file;
   if (!file.open(fileName))
   {
      Con::errorf("SimObject::save - could not write %s", fileName);
      return false;
   }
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

   if (!file.commit())
   {
      Con::errorf("SimObject::save - could not write %s", fileName);
      return false;
   }
   return true;
}
