// MaterialList: reading and writing the binary and text lists, and the ".dml" resource.
//
// Binary form (inside shape and building files):
//   U8          1         marks the binary form; any other first byte starts the text form
//   U32         count     number of names
//   count ×     string    a length byte and that many characters (a missing name has length 0)
//
// Text form (".dml" files):
//   line        name      one name per line, "\r\n" or "\n", at most MaxLineLength characters
//   line        ""        an empty line (or the end of the stream) ends the list
// A first byte of 0 is an empty list. Names read in either form keep only the part after their
// last '/' or '\'.
#include "dgl/materialList.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/textureManager.h"
#include "platform/platformString.h"

namespace
{
   char* copyName(const char* name)
   {
      return name ? Str::duplicate(name, __FILE__, __LINE__) : nullptr;
   }

   const char* baseNameOf(const char* name)
   {
      const char* base = name;
      for (const char* c = name; *c; c++)
         if (*c == '/' || *c == '\\')
            base = c + 1;
      return base;
   }

   ResourceInstance* createMaterialList(Stream* stream)
   {
      MaterialList* list = new MaterialList;
      if (list->readText(*stream))
         return list;
      delete list;
      return nullptr;
   }
}

MaterialList::MaterialList() = default;

MaterialList::MaterialList(U32 count, const char** names)
{
   set(count, names);
}

MaterialList::MaterialList(const MaterialList& other)
   : materialTextures(other.materialTextures), clamp(other.clamp), textureType(other.textureType)
{
   materialNames.reserve(other.materialNames.size());
   for (const char* name : other.materialNames)
      materialNames.push_back(copyName(name));
}

MaterialList::~MaterialList()
{
   MaterialList::free();
}

void MaterialList::set(U32 count, const char** names)
{
   free();
   materialNames.reserve(count);
   for (U32 i = 0; i < count; i++)
      addMaterial(names[i]);
}

void MaterialList::load(U32 index, const char* path)
{
   if (index >= materialNames.size())
      return;
   TextureObject* current = materialTextures[index].getObject();
   const char* name = materialNames[index];
   if ((current && current->bitmap) || !name || !*name)
      return;

   char textureName[MaxTextureNameLength + 1];
   const bool withPath = path && *path;
   // A name cut to the buffer would load another texture.
   if (Str::length(name) + (withPath ? Str::length(path) + 1 : 0) > MaxTextureNameLength)
   {
      Con::errorf("MaterialList::load - texture name too long: %s/%s", withPath ? path : "", name);
      return;
   }
   if (withPath)
      Str::format(textureName, sizeof(textureName), "%s/%s", path, name);
   else
      Str::copy(textureName, name);

   TextureObject* loaded = TextureManager::loadTexture(textureName, textureType, clamp);
   if (loaded != current)
      materialTextures[index] = TextureHandle(loaded);
}

bool MaterialList::load(const char* path)
{
   bool all = true;
   for (U32 i = 0; i < materialNames.size(); i++)
   {
      load(i, path);
      const char* name = materialNames[i];
      all &= !name || !*name || bool(materialTextures[i]);
   }
   return all;
}

void MaterialList::free()
{
   for (char* name : materialNames)
      kvFree(name);
   materialNames.clear();
   materialTextures.clear();
}

void MaterialList::clearTextures()
{
   for (TextureHandle& texture : materialTextures)
      texture.unlock();
}

U32 MaterialList::addMaterial(const char* name)
{
   return addMaterial(TextureHandle(), name);
}

U32 MaterialList::addMaterial(const TextureHandle& texture, const char* name)
{
   materialNames.push_back(copyName(name));
   materialTextures.push_back(texture);
   return materialNames.size() - 1;
}

U32 MaterialList::addMaterial(const char* name, GBitmap* bitmap, TextureHandleType type, bool clampIt)
{
   return addMaterial(TextureHandle(TextureManager::createTexture(name, bitmap, type, clampIt)), name);
}

void MaterialList::addMaterialBaseName(const char* name)
{
   addMaterial(baseNameOf(name));
}

//------------------------------------------------------------------------------

bool MaterialList::write(Stream& stream) const
{
   stream.write(U8(1));
   stream.write(U32(materialNames.size()));
   for (const char* name : materialNames)
      stream.writeString(name);
   return stream.getStatus() == Stream::StreamOk;
}

bool MaterialList::read(Stream& stream)
{
   free();
   U8 first;
   if (stream.read(&first) && first != 1)
      return readText(stream, first);

   U32 count;
   if (!stream.read(&count))
      return false;
   // Names are appended as they are read: the file's end (an empty name) bounds the list.
   for (U32 i = 0; i < count; i++)
   {
      char name[256];
      stream.readString(name);
      if (name[0] == 0)
         return false;
      addMaterialBaseName(name);
   }
   return stream.getStatus() == Stream::StreamOk;
}

bool MaterialList::readText(Stream& stream)
{
   U8 first = 0;
   if (!stream.read(&first))
   {
      free();
      return stream.getStatus() == Stream::StreamEOS;
   }
   return readText(stream, first);
}

bool MaterialList::readText(Stream& stream, U8 firstByte)
{
   free();
   if (firstByte == 0)
      return true;

   // The first line is the byte already taken and the rest of its line; a line end taken
   // as that byte makes the first line empty (not a name beginning with a line end).
   char line[MaxLineLength + 1];
   bool firstLine = true;
   for (;;)
   {
      if (firstLine && firstByte == '\n')
         break;
      if (firstLine && firstByte != '\r')
      {
         line[0] = char(firstByte);
         stream.readLine(line + 1, sizeof(line) - 1);
      }
      else
         stream.readLine(line, sizeof(line));
      firstLine = false;
      if (line[0] == 0)
         break;
      addMaterialBaseName(line);
      if (stream.getStatus() != Stream::StreamOk)
         break;
   }
   return stream.getStatus() == Stream::StreamOk || stream.getStatus() == Stream::StreamEOS;
}

bool MaterialList::writeText(Stream& stream) const
{
   for (const char* name : materialNames)
      stream.writeLine(name ? name : "");
   stream.writeLine("");
   return stream.getStatus() == Stream::StreamOk;
}

void installMaterialListResource()
{
   AssertFatal(gResourceManager, "installMaterialListResource: no resource manager");
   gResourceManager->registerExtension(".dml", createMaterialList);
}
