// Shape files of version 18 and older hold everything in one sequential stream, after the header
// word; the reader rewrites it into the three-part buffer of the same version and decodes that.
// Counts are S32; "n x item" is a count and then that many items:
//   F32 x 11     radius, tube radius, centre, bounds
//   n x node     v < 17: S32 name, S32 parent, one byte; else S32 name, S32 parent
//   n x object   S32 name, mesh count, first mesh, node
//   n x decal    S32 name, mesh count, first mesh, object
//   n x ifl      S32 name, material slot
//   S32 n        subshapes: n first nodes, S32 ignored, n first objects, S32 ignored, n first decals
//   v < 16       n x S32 mesh slot list
//   v < 17       n x {S32 x 3} old key starts (node state, object state, decal state)
//   n x state    S16 x 4 rotation, F32 x 3 translation (the first node-count states: default pose)
//   n x {3 words} object states; n x S32 decal states; n x {U32, F32} triggers
//   n x detail   S32 name, subshape, object detail, F32 size
//   n x sequence the sequence record with its name index
//   n x mesh     S32 type, then the old mesh record of that type (below)
//   n x name     S32 length and its characters
//   S32          material list present; then the material list
//   n x skin     old mesh records of type 1; when n > 0: S32 d, d x S32 first skin of each detail
// Old mesh record: S32 frames, S32 material frames; n x vertex (F32 x 3); n x texture coordinate
// (F32 x 2); n x normal (F32 x 3); n x primitive (v > 17: S16 start, S16 count, U32 material; else
// three S32); n x index (v > 17 S16, else S32); S32 vertices per frame, U32 flags; then by type:
// skin: n x rest vertex, n x rest normal, n x bone transform (16 F32), n x vertex index, n x bone
// index, n x node index, n x weight; sorted: n x cluster (8 words), four S32 lists, one byte;
// decal: n x frame start, v > 16 two ignored S32 lists, S32 material.
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "core/stream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

class TSShapeOldReader
{
public:
   TSShapeOldReader(Stream& stream, TSShape& shape) : in(stream), shape(shape), v(TSShape::readVersion) {}

   bool read();

   TSBufferWriter out;
   Vector<S32> oldKeyStarts;

private:
   bool fail(const char* what)
   {
      if (!mError[0])
         std::snprintf(mError, sizeof(mError), "%s", what);
      return false;
   }
   U32 left() { return in.getStreamSize() - in.getPosition(); }
   S32 s32()
   {
      S32 value = 0;
      if (!in.read(&value))
         fail("the file ends early");
      return value;
   }
   /// A count whose items take at least `bytesEach` bytes of what is left.
   S32 count(U32 bytesEach, const char* what)
   {
      const S32 n = s32();
      if (n < 0 || U64(n) * bytesEach > left())
      {
         fail(what);
         return -1;
      }
      return n;
   }
   /// n 4-byte values from the stream into the 32-bit part.
   bool copy32(S32 n)
   {
      for (S32 i = 0; i < n; i++)
         out.write32(s32());
      return !mError[0];
   }
   bool copyCounted32(U32 wordsEach, const char* what)
   {
      const S32 n = count(4 * wordsEach, what);
      if (n < 0)
         return false;
      out.write32(n);
      return copy32(n * S32(wordsEach));
   }
   bool readMesh(U32 type);

   Stream& in;
   TSShape& shape;
   const S32 v;
   char mError[96] = {};
};

bool TSShapeOldReader::readMesh(U32 type)
{
   out.writeGuards();
   out.write32(s32()); // frames
   out.write32(s32()); // material frames
   out.write32(-1);
   for (S32 i = 0; i < 10; i++)
      out.write32(0); // bounds, centre and radius are measured at decode
   const S32 vertices = count(12, "bad vertex count");
   if (vertices < 0)
      return false;
   out.write32(vertices);
   copy32(3 * vertices);
   if (!copyCounted32(2, "bad texture coordinate count"))
      return false;
   const S32 normals = count(12, "bad normal count");
   if (normals != vertices)
      return fail("normals do not match the vertices");
   copy32(3 * normals);
   const S32 primitives = count(v > 17 ? 8 : 12, "bad primitive count");
   if (primitives < 0)
      return false;
   out.write32(primitives);
   for (S32 p = 0; p < primitives; p++)
   {
      S16 start = 0, elements = 0;
      if (v > 17)
      {
         in.read(&start);
         in.read(&elements);
      }
      else
      {
         start = S16(s32());
         elements = S16(s32());
      }
      out.write16(start);
      out.write16(elements);
      out.write32(s32());
   }
   const S32 indices = count(v > 17 ? 2 : 4, "bad index count");
   if (indices < 0)
      return false;
   out.write32(indices);
   for (S32 i = 0; i < indices; i++)
   {
      S16 index = 0;
      if (v > 17)
         in.read(&index);
      else
         index = S16(s32());
      out.write16(index);
   }
   out.write32(0); // collapse targets
   out.write32(s32());
   out.write32(s32());
   out.writeGuards();

   if (type == TSMesh::SkinMeshType)
   {
      const S32 rest = count(12, "bad skin vertex count");
      if (rest < 0)
         return false;
      out.write32(rest);
      copy32(3 * rest);
      if (count(12, "bad skin normal count") != rest)
         return fail("skin normals do not match its vertices");
      copy32(3 * rest);
      if (!copyCounted32(16, "bad bone count"))
         return false;
      const S32 influences = count(4, "bad influence count");
      if (influences < 0)
         return false;
      out.write32(influences);
      copy32(influences);
      if (count(4, "bad bone index count") != influences)
         return fail("bone indices do not match the influences");
      copy32(influences);
      // Weights come after the node indices in the old record and before them in the new one.
      const S32 nodes = count(4, "bad skin node count");
      Vector<S32> nodeIndices;
      for (S32 i = 0; i < nodes; i++)
         nodeIndices.push_back(s32());
      if (count(4, "bad weight count") != influences)
         return fail("weights do not match the influences");
      copy32(influences);
      out.write32(std::max(nodes, 0));
      for (S32 node : nodeIndices)
         out.write32(node);
   }
   else if (type == TSMesh::SortedMeshType)
   {
      if (!copyCounted32(8, "bad cluster count"))
         return false;
      for (S32 list = 0; list < 4; list++)
         if (!copyCounted32(1, "bad sorted list"))
            return false;
      U8 alwaysWriteDepth = 0;
      in.read(&alwaysWriteDepth);
      out.write32(alwaysWriteDepth ? 1 : 0);
   }
   else if (type == TSMesh::DecalMeshType)
   {
      if (!copyCounted32(1, "bad decal frame count"))
         return false;
      for (S32 list = 0; v > 16 && list < 2; list++)
      {
         const S32 n = count(4, "bad decal list");
         if (n < 0)
            return false;
         in.setPosition(in.getPosition() + U32(n) * 4);
      }
      out.write32(s32());
   }
   if (type != TSMesh::StandardMeshType)
      out.writeGuards();
   return !mError[0];
}

bool TSShapeOldReader::read()
{
   if (!in.hasCapability(Stream::StreamPosition))
      return fail("the stream cannot tell its size");
   for (S32 i = 0; i < 15; i++)
      out.write32(0); // counts, set below
   out.writeGuards();
   copy32(11);
   out.writeGuards();

   const S32 nodes = count(v < 17 ? 9 : 8, "bad node count");
   if (nodes < 0)
      return false;
   for (S32 n = 0; n < nodes; n++)
   {
      out.write32(s32());
      out.write32(s32());
      for (S32 k = 0; k < 3; k++)
         out.write32(-1);
      U8 ignored;
      if (v < 17)
         in.read(&ignored);
   }
   out.writeGuards();
   const S32 objects = count(16, "bad object count");
   for (S32 o = 0; o < objects; o++)
   {
      copy32(4);
      out.write32(-1);
      out.write32(-1);
   }
   out.writeGuards();
   const S32 decals = count(16, "bad decal count");
   for (S32 d = 0; d < decals; d++)
   {
      copy32(4);
      out.write32(-1);
   }
   out.writeGuards();
   const S32 ifls = count(8, "bad animated material count");
   for (S32 i = 0; i < ifls; i++)
   {
      copy32(2);
      for (S32 k = 0; k < 3; k++)
         out.write32(0);
   }
   out.writeGuards();
   const S32 subshapes = count(12, "bad subshape count");
   if (objects < 0 || decals < 0 || ifls < 0 || subshapes < 0)
      return false;
   Vector<S32> firsts[3];
   for (S32 kind = 0; kind < 3; kind++)
   {
      for (S32 s = 0; s < subshapes; s++)
         firsts[kind].push_back(s32());
      if (kind < 2)
         s32();
   }
   for (S32 kind = 0; kind < 3; kind++)
      for (S32 first : firsts[kind])
         out.write32(first);
   out.writeGuards();
   const S32 totals[3] = { nodes, objects, decals };
   for (S32 kind = 0; kind < 3; kind++)
      for (S32 s = 0; s < subshapes; s++)
      {
         // Counted in 64 bits: the firsts are the file's; the decoder refuses what does not fit.
         const S64 count = S64(s + 1 < subshapes ? firsts[kind][s + 1] : totals[kind]) - firsts[kind][s];
         out.write32(count >= S32_MIN && count <= S32_MAX ? S32(count) : -1);
      }
   out.writeGuards();

   if (v < 16 && !copyCounted32(1, "bad mesh slot list"))
      return false;
   if (v < 17)
   {
      const S32 starts = count(12, "bad old key start count");
      for (S32 i = 0; i < 3 * starts; i++)
         oldKeyStarts.push_back(s32());
   }

   const S32 states = count(20, "bad node state count");
   if (states < nodes)
      return fail("fewer node states than nodes");
   Vector<QuaternionS16> rotations;
   Vector<Point3F> translations;
   rotations.setSize(states);
   translations.setSize(states);
   for (S32 i = 0; i < states; i++)
      if (!in.read(8, &rotations[i]) || !in.read(12, &translations[i]))
         return fail("the file ends in the node states");
   out.copy16(rotations.address(), 4 * nodes);
   out.copy32(translations.address(), 3 * nodes);
   out.copy32(translations.address() + nodes, 3 * (states - nodes));
   out.copy16(rotations.address() + nodes, 4 * (states - nodes));
   out.writeGuards();

   const S32 objectStates = count(12, "bad object state count");
   copy32(3 * std::max(objectStates, 0));
   out.writeGuards();
   const S32 decalStates = count(4, "bad decal state count");
   if (objectStates < 0 || decalStates < 0)
      return false;
   if (v < 14)
      for (S32 d = 0; d < decals; d++)
         out.write32(-1);
   copy32(decalStates);
   out.writeGuards();
   const S32 triggers = count(8, "bad trigger count");
   copy32(2 * std::max(triggers, 0));
   out.writeGuards();
   const S32 details = count(16, "bad detail count");
   if (triggers < 0 || details < 0)
      return false;
   S32 smallestSize = 0, smallestDetail = 0;
   for (S32 d = 0; d < details; d++)
   {
      copy32(3);
      F32 size = 0.0f;
      in.read(&size);
      out.writeF32(size);
      out.writeF32(-1.0f);
      out.writeF32(-1.0f);
      out.write32(0);
      // The size is the file's float: only one that truncates to a whole number is counted.
      if (size > -1.0f && size < 2147483648.0f)
      {
         smallestSize = S32(size);
         smallestDetail = d;
      }
   }
   out.writeGuards();

   const S32 sequences = count(40, "bad sequence count");
   if (sequences < 0)
      return false;
   shape.sequences.setSize(sequences);
   for (TSShape::Sequence& sequence : shape.sequences)
   {
      sequence = TSShape::Sequence();
      S32 firstKeyframe = 0;
      if (!sequence.read(in, true, &firstKeyframe))
         return fail("bad sequence");
   }

   const S32 meshes = count(4, "bad mesh count");
   for (S32 m = 0; m < meshes && !mError[0]; m++)
   {
      const U32 type = U32(s32());
      out.write32(S32(type));
      if (type > TSMesh::NullMeshType)
         return fail("unknown mesh type");
      if (type != TSMesh::NullMeshType && !readMesh(type))
         return false;
   }
   out.writeGuards();
   const S32 names = count(4, "bad name count");
   for (S32 n = 0; n < names && !mError[0]; n++)
   {
      const S32 length = count(1, "bad name length");
      for (S32 c = 0; c < length; c++)
      {
         S8 ch = 0;
         in.read(&ch);
         if (ch == 0)
            return fail("a name holds a zero byte");
         out.write8(ch);
      }
      out.write8(0);
   }
   out.writeGuards();
   if (meshes < 0 || names < 0 || mError[0])
      return false;

   if (s32() != 0)
   {
      shape.materialList = new TSMaterialList;
      if (!shape.materialList->read(in))
         return fail("bad material list");
      if (shape.exporterVersion < 116)
         for (U32 i = 0; i < shape.materialList->size(); i++)
         {
            const U32 flags = shape.materialList->getFlags(i);
            if ((flags & TSMaterialList::MatTranslucent) &&
                !(flags & (TSMaterialList::MatWrapS | TSMaterialList::MatWrapT)))
               shape.materialList->setFlags(i, flags | TSMaterialList::MatMipZeroBorder);
         }
   }

   // Skins: their per-detail tables come after them in the old file and before them in the buffer.
   const S32 skins = count(4, "bad skin count");
   if (skins < 0)
      return false;
   // The skin records follow the per-detail tables and their checkpoint in the buffer.
   TSBufferWriter skinRecords;
   skinRecords.startGuardsAt(out.nextGuard() + 1);
   std::swap(out, skinRecords);
   for (S32 s = 0; s < skins && !mError[0]; s++)
      readMesh(TSMesh::SkinMeshType);
   std::swap(out, skinRecords);
   Vector<S32> firstSkin;
   firstSkin.setSize(details);
   for (S32& first : firstSkin)
      first = 0;
   if (skins > 0)
   {
      const S32 listed = count(4, "bad skin detail count");
      for (S32 d = 0; d < listed && !mError[0]; d++)
      {
         const S32 first = s32();
         // Each detail's count below is the next first minus this one.
         if (first < 0 || first > skins)
            fail("bad skin detail index");
         else if (d < details)
            firstSkin[d] = first;
      }
   }
   if (mError[0])
      return false;
   for (S32 d = 0; d < details; d++)
      out.write32(skins > 0 ? firstSkin[d] : 0);
   for (S32 d = 0; d < details; d++)
      out.write32(skins > 0 ? (d + 1 < details ? firstSkin[d + 1] : skins) - firstSkin[d] : 0);
   out.writeGuards();
   out.appendParts(skinRecords);
   out.startGuardsAt(skinRecords.nextGuard());
   out.writeGuards();

   const S32 countWords[15] = { nodes,    objects,      decals,        subshapes,
                                ifls,     states,       objectStates,  decalStates + (v < 14 ? decals : 0),
                                triggers, details,      meshes,        skins,
                                names,    smallestSize, smallestDetail };
   for (S32 i = 0; i < 15; i++)
      out.set32(U32(i), countWords[i]);
   return true;
}

bool TSShape::readOldShape(Stream& stream)
{
   Con::printf("... Shape with old version.");
   TSShapeOldReader reader(stream, *this);
   if (!reader.read())
      return false;
   const S32 v = readVersion;
   if (v < 17)
   {
      if (reader.oldKeyStarts.size() < sequences.size() * 3)
         return false;
      for (U32 i = 0; i < sequences.size(); i++)
         setOldKeyBases(sequences[i], &reader.oldKeyStarts[i * 3]);
   }
   if (!materialList)
      materialList = new TSMaterialList;
   const TSBufferWriter& out = reader.out;
   if (!decodeBuffersAndInit(reinterpret_cast<const U8*>(out.part32().address()), out.part32().size(),
                             reinterpret_cast<const U8*>(out.part16().address()), out.part16().size(),
                             out.part8().address(), out.part8().size(), false))
      return false;
   if (v < 17)
   {
      for (const Sequence& sequence : sequences)
         transposeOldKeys(sequence);
      init();
   }
   return true;
}
