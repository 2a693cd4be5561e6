// Writing the version-25 ".dts" file: the layout is the one read in tsShapeRead, with every
// optional part of version 25 present (scale keys, ground frames) and no skin section.
#include "core/stream.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

namespace
{
   // T must consist of whole 4-byte fields, since it goes out as words: a 12-byte point counts as
   // 3.
   template <class T> void writeRecords(TSBufferWriter& out, const T* data, S32 count)
   {
      out.copy32(data, U32(count) * U32(sizeof(T) / 4));
   }

   // A rotation is four 16-bit parts, so 10 of them go out as 40 values.
   void writeQuaternions(TSBufferWriter& out, const QuaternionS16* data, U32 count)
   {
      out.copy16(data, count * 4);
   }
}

// The sections and the guards between them form a fixed sequence shared with the reader, so a
// change of order, count or guard here needs the same change in tsShapeRead.
void TSShape::encodeBuffers(TSBufferWriter& out) const
{
   // One count stands for all six subshape lists, one for both ground arrays and one for both
   // arbitrary scale arrays, so arrays that share a count must be equally long.
   for (S32 count :
        { nodes.count, objects.count, decals.count, subshapeFirstNode.count, iflMaterials.count,
          S32(keyRotations.size()), S32(keyTranslations.size()), S32(keyUniformScales.size()),
          S32(keyAlignedScales.size()), S32(keyArbitraryScaleFactors.size()), S32(groundTranslations.size()),
          objectStates.count, decalStates.count, S32(triggers.size()), details.count, meshes.count, S32(names.size()) })
      out.write32(count);
   out.write32(S32(smallestVisibleSize));
   out.write32(smallestVisibleDetail);
   out.writeGuards();

   out.writeF32(radius);
   out.writeF32(tubeRadius);
   const F32 box[9] = { center.x,     center.y,     center.z,     bounds.min.x, bounds.min.y,
                        bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z };
   out.copy32(box, 9);
   out.writeGuards();

   writeRecords(out, nodes.address, nodes.count);
   out.writeGuards();
   writeRecords(out, objects.address, objects.count);
   out.writeGuards();
   writeRecords(out, decals.address, decals.count);
   out.writeGuards();
   writeRecords(out, iflMaterials.address, iflMaterials.count);
   out.writeGuards();
   for (const TSBlockArray<S32>* list : { &subshapeFirstNode, &subshapeFirstObject, &subshapeFirstDecal })
      writeRecords(out, list->address, list->count);
   out.writeGuards();
   for (const TSBlockArray<S32>* list : { &subshapeNodeCount, &subshapeObjectCount, &subshapeDecalCount })
      writeRecords(out, list->address, list->count);
   out.writeGuards();

   writeQuaternions(out, defaultRotations.address, defaultRotations.count);
   writeRecords(out, defaultTranslations.address, defaultTranslations.count);
   // Translations come before rotations here, though the counts above name rotations first.
   writeRecords(out, keyTranslations.address(), keyTranslations.size());
   writeQuaternions(out, keyRotations.address(), keyRotations.size());
   out.writeGuards();
   writeRecords(out, keyUniformScales.address(), keyUniformScales.size());
   writeRecords(out, keyAlignedScales.address(), keyAlignedScales.size());
   writeRecords(out, keyArbitraryScaleFactors.address(), keyArbitraryScaleFactors.size());
   writeQuaternions(out, keyArbitraryScaleRotations.address(), keyArbitraryScaleRotations.size());
   out.writeGuards();
   writeRecords(out, groundTranslations.address(), groundTranslations.size());
   writeQuaternions(out, groundRotations.address(), groundRotations.size());
   out.writeGuards();
   writeRecords(out, objectStates.address, objectStates.count);
   out.writeGuards();
   writeRecords(out, decalStates.address, decalStates.count);
   out.writeGuards();
   writeRecords(out, triggers.address(), triggers.size());
   out.writeGuards();
   writeRecords(out, details.address, details.count);
   out.writeGuards();

   for (S32 m = 0; m < meshes.count; m++)
   {
      // An empty slot, or one past the end of meshTypes, becomes the null type, and then no body
      // follows the type word.
      const U32 type = meshes[m] && U32(m) < meshTypes.size() ? meshTypes[m] : U32(TSMesh::NullMeshType);
      out.write32(S32(type));
      if (type == TSMesh::DecalMeshType)
         getDecalMesh(m)->encode(out);
      else if (type != TSMesh::NullMeshType)
         meshes[m]->encode(out);
   }
   out.writeGuards();

   // Each name ends in a zero byte, so "ab" takes 3 bytes and a null name just 1, which keeps the
   // later names at their index.
   for (StringTableEntry name : names)
   {
      for (const char* c = name ? name : ""; *c; c++)
         out.write8(S8(*c));
      out.write8(0);
   }
   out.writeGuards();
}

bool TSShape::write(Stream& stream) const
{
   // Sequences are written with the version they will be read as.
   const S32 savedVersion = readVersion;
   readVersion = currentVersion;
   TSBufferWriter out;
   encodeBuffers(out);
   // The version fills the low half of the first word and the exporter version the high half: 25
   // with exporter 2 gives 0x00020019. The buffers are encoded before this word is written, but
   // reach the stream after it.
   bool ok = stream.write(U32(currentVersion) | (U32(exporterVersion & 0xFFFF) << 16)) && out.writeBuffer(stream);
   ok = ok && stream.write(U32(sequences.size()));
   for (const Sequence& sequence : sequences)
      ok = ok && sequence.write(stream, true);
   // A shape without a material list writes an empty one, so that the section is still there for
   // the reader.
   if (materialList)
      ok = ok && materialList->write(stream);
   else
      ok = ok && TSMaterialList().write(stream);
   // Put back after a failed write too: nothing above returns early, as a failure only turns ok
   // false and stops the later writes.
   readVersion = savedVersion;
   return ok && stream.getStatus() == Stream::StreamOk;
}
