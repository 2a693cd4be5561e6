// The shape constructor datablock: sequence files merged into the base shape at preload, and the
// datablock's wire form. File names come from scripts and servers, so only names inside the game
// tree are opened.
#include "ts/tsShapeConstructor.h"

#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "platform/platformString.h"

// Turns a datablock's list of sequence files into animations on a shared shape. The script fields
// are packed and unpacked for the wire in the same order, and preload then loads the base shape
// through the resource manager and imports each listed file in slot order. The merge changes the
// shape itself, which everyone using that resource shares, so the record that it is complete sits
// on the shape and not on the datablock.
IMPLEMENT_CO_DATABLOCK_V1(TSShapeConstructor);

namespace
{
   bool isEmpty(StringTableEntry text)
   {
      return !text || !text[0];
   }

   bool isBlank(char c)
   {
      return c == ' ' || c == '\t';
   }
}

void TSShapeConstructor::declareFields()
{
   Parent::declareFields();
   addGroup("Media");
   addField("baseShape", TypeFilename, Offset(baseShape, TSShapeConstructor));
   endGroup("Media");

   addGroup("Sequences");
   // Static storage keeps the generated names alive after this call returns. The longest,
   // "sequence126", takes 11 characters and a terminator of the 16 bytes.
   static char names[MaxSequences][16];
   for (U32 i = 0; i < MaxSequences; i++)
   {
      std::snprintf(names[i], sizeof(names[i]), "sequence%u", i);
      addField(names[i], TypeFilename, U32(Offset(sequences, TSShapeConstructor) + i * sizeof(StringTableEntry)));
   }
   endGroup("Sequences");
}

bool TSShapeConstructor::onAdd()
{
   return Parent::onAdd();
}

bool TSShapeConstructor::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (isEmpty(baseShape) || !ResourceManager::isValidWriteFileName(baseShape))
      return false;
   shape = gResourceManager->load(baseShape);
   if (shape.isNull())
      return false;
   TSShape* target = shape.getObject();
   // Another datablock with the same base shape stops here: once the shape counts as merged, its
   // own sequence list is not read.
   if (target->sequencesMerged)
      return true;

   bool missing = false;
   for (U32 i = 0; i < MaxSequences && !isEmpty(sequences[i]); i++)
   {
      char entry[1024];
      std::snprintf(entry, sizeof(entry), "%s", sequences[i]);
      const char* space = std::strchr(entry, ' ');
      const char* tab = std::strchr(entry, '\t');
      // The file name ends at the first blank of either kind. In "run.dsq fast" the space is at 7
      // and there is no tab, so fileName becomes "run.dsq" and the rest, "fast", is the new name.
      const char* cut = space && tab ? (space < tab ? space : tab) : (space ? space : tab);
      char fileName[1024];
      std::snprintf(fileName, sizeof(fileName), "%.*s", S32(cut ? cut - entry : std::strlen(entry)), entry);

      Stream* stream =
         ResourceManager::isValidWriteFileName(fileName) ? gResourceManager->openStream(fileName) : nullptr;
      if (!stream || stream->getStatus() != Stream::StreamOk)
      {
         if (stream)
            gResourceManager->closeStream(stream);
         Str::format(errorBuffer, 256, "Missing sequence %s for %s", entry, baseShape);
         // A missing file does not end the loop, but it keeps the merged flag unset, so a later
         // preload goes through the list again.
         missing = true;
         continue;
      }
      if (!target->importSequences(*stream) || stream->getStatus() != Stream::StreamOk)
      {
         gResourceManager->closeStream(stream);
         Str::format(errorBuffer, 256, "Load sequence %s failed for %s", entry, baseShape);
         return false;
      }
      gResourceManager->closeStream(stream);

      if (cut && !target->sequences.empty())
      {
         // The name starts after the later of the first space and the first tab.
         const char* from = space && tab ? (space > tab ? space : tab) : cut;
         while (isBlank(*from))
            from++;
         // Blanks with nothing after them name the sequence "".
         target->sequences.last().nameIndex = target->addName(from);
      }
   }
   if (!missing)
      target->sequencesMerged = true;
   return !missing;
}

void TSShapeConstructor::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(baseShape ? baseShape : "", 255);
   U32 count = 0;
   for (StringTableEntry entry : sequences)
      count += !isEmpty(entry);
   // Seven bits cover a full list of 127. The count must equal the number of strings written
   // below, because the reader takes exactly that many.
   stream->writeInt(count, 7);
   for (StringTableEntry entry : sequences)
      if (!isEmpty(entry))
         stream->writeString(entry, 255);
}

void TSShapeConstructor::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   baseShape = stream->readSTString();
   // Seven bits: at most 127, the number of entries there are.
   const U32 count = stream->readInt(7);
   // Slots past the count are overwritten too, so nothing from an earlier unpack remains.
   for (U32 i = 0; i < MaxSequences; i++)
      sequences[i] = i < count ? stream->readSTString() : gStringTable->insert("");
   if (!stream->isValid())
   {
      Con::errorf("TSShapeConstructor::unpackData - bad datablock");
      baseShape = gStringTable->insert("");
      for (StringTableEntry& entry : sequences)
         entry = gStringTable->insert("");
   }
}
