// Shape material list, after the base binary list (U8 1, U32 n, n length-prefixed names); v is
// the shape file version being read:
//   n x U32   flags                                      v > 1, else 3 (wrap S and T)
//   n x S32   reflectance maps, bump maps, detail maps    v > 4, else own index, -1, -1
//   n x S32   light maps                                 v >= 25, else -1
//   n x F32   detail scales                              v >= 12, else 1.0
//   n x F32   reflection amounts                         v >= 21, else 1.0
// Map indices outside the list are refused. Animated (".ifl") materials lose their names on reading.
#include "ts/tsMaterialList.h"

#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformString.h"
#include "ts/tsShape.h"

namespace
{
   template <class T> bool readArray(Stream& stream, Vector<T>& out, U32 n)
   {
      out.setSize(n);
      return n == 0 || stream.read(n * U32(sizeof(T)), out.address());
   }

   template <class T> void fillArray(Vector<T>& out, U32 n, T value)
   {
      out.setSize(n);
      for (U32 i = 0; i < n; i++)
         out[i] = value;
   }

   bool hasIflExtension(const char* name)
   {
      const char* dot = name ? std::strrchr(name, '.') : nullptr;
      return dot && Str::compareNoCase(dot, ".ifl") == 0;
   }
}

TSMaterialList::TSMaterialList(const TSMaterialList& other)
   : MaterialList(other), materialFlags(other.materialFlags), reflectanceMaps(other.reflectanceMaps),
     bumpMaps(other.bumpMaps), detailMaps(other.detailMaps), lightMaps(other.lightMaps),
     detailScales(other.detailScales), reflectionAmounts(other.reflectionAmounts)
{
   borrowedNames.setSize(materialNames.size());
   for (U32 i = 0; i < borrowedNames.size(); i++)
      borrowedNames[i] = false;
}

TSMaterialList::~TSMaterialList()
{
   TSMaterialList::free();
}

bool TSMaterialList::read(Stream& stream)
{
   free();
   if (!MaterialList::read(stream))
      return false;
   const U32 n = size();
   const S32 v = TSShape::readVersion;
   bool ok = true;
   if (v > 1)
      ok = readArray(stream, materialFlags, n);
   else
      fillArray(materialFlags, n, U32(MatWrapS | MatWrapT));
   if (v > 4)
      ok = ok && readArray(stream, reflectanceMaps, n) && readArray(stream, bumpMaps, n) &&
           readArray(stream, detailMaps, n);
   else
   {
      reflectanceMaps.setSize(n);
      for (U32 i = 0; i < n; i++)
         reflectanceMaps[i] = S32(i);
      fillArray(bumpMaps, n, -1);
      fillArray(detailMaps, n, -1);
   }
   if (v >= 25)
      ok = ok && readArray(stream, lightMaps, n);
   else
      fillArray(lightMaps, n, -1);
   if (v >= 12)
      ok = ok && readArray(stream, detailScales, n);
   else
      fillArray(detailScales, n, 1.0f);
   if (v >= 21)
      ok = ok && readArray(stream, reflectionAmounts, n);
   else
      fillArray(reflectionAmounts, n, 1.0f);
   borrowedNames.setSize(n);
   for (U32 i = 0; i < n; i++)
      borrowedNames[i] = false;
   if (!ok || stream.getStatus() != Stream::StreamOk)
   {
      free();
      return false;
   }

   for (U32 i = 0; i < n; i++)
   {
      for (const Vector<S32>* maps : { &reflectanceMaps, &bumpMaps, &detailMaps, &lightMaps })
         if ((*maps)[i] < -1 || (*maps)[i] >= S32(n))
         {
            // A hostile file's map index would read past the list when drawn.
            free();
            return false;
         }
      if (v < 16 && (materialFlags[i] & MatTranslucent))
         materialFlags[i] |= MatNeverEnvMap;
      if ((materialFlags[i] & MatIflMaterial) || (v < 6 && hasIflExtension(materialNames[i])))
      {
         kvFree(materialNames[i]);
         materialNames[i] = nullptr;
      }
   }
   return true;
}

bool TSMaterialList::write(Stream& stream) const
{
   // The base form refuses empty names, so an animated material (whose name was dropped) is
   // written under a placeholder that the reader drops again.
   stream.write(U8(1));
   stream.write(U32(size()));
   for (U32 i = 0; i < size(); i++)
   {
      const char* name = materialNames[i];
      stream.writeString(name && *name ? name : "animated.ifl");
   }
   const U32 n = size();
   stream.write(n * 4, materialFlags.address());
   stream.write(n * 4, reflectanceMaps.address());
   stream.write(n * 4, bumpMaps.address());
   stream.write(n * 4, detailMaps.address());
   stream.write(n * 4, lightMaps.address());
   stream.write(n * 4, detailScales.address());
   stream.write(n * 4, reflectionAmounts.address());
   return stream.getStatus() == Stream::StreamOk;
}

void TSMaterialList::load(U32 index, const char* path)
{
   if (index >= size())
      return;
   const U32 flags = getFlags(index);
   setTextureType((flags & MatNoMipMap)        ? NoMipTexture
                  : (flags & MatMipZeroBorder) ? BorderZeroedMipTexture
                                               : HeldMipTexture);
   MaterialList::load(index, path);
}

void TSMaterialList::free()
{
   for (U32 i = 0; i < materialNames.size(); i++)
      if (i < borrowedNames.size() && borrowedNames[i])
         materialNames[i] = nullptr; // a frame's name shown by an animated slot
   materialFlags.clear();
   reflectanceMaps.clear();
   bumpMaps.clear();
   detailMaps.clear();
   lightMaps.clear();
   detailScales.clear();
   reflectionAmounts.clear();
   borrowedNames.clear();
   MaterialList::free();
}

U32 TSMaterialList::push(const char* name, U32 flags, S32 reflectanceMap, S32 bumpMap, S32 detailMap, F32 detailScale,
                         F32 reflectionAmount, S32 lightMap)
{
   // An animated material has no name of its own (its frames have).
   const U32 index = addMaterial((flags & MatIflMaterial) ? nullptr : name);
   materialFlags.push_back(flags);
   reflectanceMaps.push_back(reflectanceMap == -1 ? S32(index) : reflectanceMap);
   bumpMaps.push_back(bumpMap);
   detailMaps.push_back(detailMap);
   lightMaps.push_back(lightMap);
   detailScales.push_back(detailScale);
   reflectionAmounts.push_back(reflectionAmount);
   borrowedNames.push_back(false);
   return index;
}

void TSMaterialList::mapMaterial(U32 slot, U32 from)
{
   if (slot >= size() || from >= size() || slot == from)
      return;
   materialTextures[slot] = materialTextures[from];
   // An animated slot borrows the frame's name; any other slot owns a copy.
   const bool borrow = (materialFlags[slot] & MatIflMaterial) != 0;
   if (!borrow && !borrowedNames[slot])
      kvFree(materialNames[slot]);
   const char* name = materialNames[from];
   materialNames[slot] = borrow || !name ? const_cast<char*>(name) : Str::duplicate(name, __FILE__, __LINE__);
   borrowedNames[slot] = borrow;
}

//------------------------------------------------------------------------------
// ".ifl" files: one frame a line: optional blanks, the frame's texture name (its extension
// dropped), optionally blanks and a whole number of thirtieths of a second (missing or 0: 1).

namespace
{
   constexpr U32 MaxIflLine = 512;
   /// The longest animated material, in thirtieths of a second: a whole number, as its frames'
   /// durations are. A file naming more ends its list there rather than overflowing the total.
   constexpr S64 MaxIflTotal = 0x7FFFFFFF;

   /// The frame of one line: its name into `name` (empty when the line names only an extension),
   /// its duration; false for a blank line.
   bool parseIflLine(const char* line, char* name, U32 nameSize, S64& duration)
   {
      while (*line == ' ' || *line == '\t')
         line++;
      U32 length = 0;
      while (line[length] && line[length] != ' ' && line[length] != '\t' && line[length] != '\r')
         length++;
      if (length == 0)
         return false;
      U32 kept = 0;
      while (kept < length && line[kept] != '.' && kept + 1 < nameSize)
         kept++;
      std::memcpy(name, line, kept);
      name[kept] = '\0';
      duration = 1;
      const char* rest = line + length;
      while (*rest == ' ' || *rest == '\t')
         rest++;
      if (*rest >= '0' && *rest <= '9')
      {
         // Every digit counts; past the longest total the value only has to stay past it.
         S64 value = 0;
         for (; *rest >= '0' && *rest <= '9'; rest++)
            value = std::min(value * 10 + (*rest - '0'), MaxIflTotal + 1);
         duration = value > 0 ? value : 1;
      }
      return true;
   }
}

void TSShape::readIflFile(Stream& stream, IflMaterial& ifl, const char* /*fileName*/)
{
   S64 total = 0;
   while (stream.getStatus() == Stream::StreamOk)
   {
      char line[MaxIflLine + 1];
      stream.readLine(line, sizeof(line));
      if (stream.getStatus() != Stream::StreamOk && stream.getStatus() != Stream::StreamEOS)
         break;
      char frameName[MaxIflLine + 1];
      S64 duration = 1;
      if (!parseIflLine(line, frameName, sizeof(frameName), duration))
         continue;
      if (materialList->size() >= MaterialList::MaxMaterials || total + duration > MaxIflTotal)
         break;
      materialList->push(frameName, TSMaterialList::MatIflFrame, -1, -1, -1, 1.0f, 1.0f, -1);
      total += duration;
      iflFrameTimes.push_back(F32(total) * (1.0f / 30.0f));
      ifl.frameCount++;
   }
}

void TSShape::readIflMaterials(const char* path)
{
   if ((shapeFlags & IflFramesRead) || !materialList)
      return;
   for (IflMaterial& ifl : iflMaterials)
   {
      ifl.firstFrame = S32(materialList->size());
      ifl.firstFrameTime = S32(iflFrameTimes.size());
      ifl.frameCount = 0;

      char fileName[257];
      const char* name = getName(ifl.nameIndex);
      const S32 written = path && *path ? std::snprintf(fileName, sizeof(fileName), "%s/%s", path, name)
                                        : std::snprintf(fileName, sizeof(fileName), "%s", name);
      if (written < 0 || written >= S32(sizeof(fileName)))
      {
         ifl.firstFrame = ifl.materialSlot;
         continue;
      }
      for (char* c = fileName; *c; c++)
         if (*c == '\\')
            *c = '/';
      Stream* stream = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
      if (!stream || stream->getStatus() != Stream::StreamOk)
      {
         ifl.firstFrame = ifl.materialSlot;
         if (stream)
            gResourceManager->closeStream(stream);
         continue;
      }
      readIflFile(*stream, ifl, fileName);
      gResourceManager->closeStream(stream);
   }
   initMaterialList();
   shapeFlags |= IflFramesRead;
}
