// Mesh record (after its S32 type word); "16" and "8" mark values of the 16- and 8-bit parts:
//   checkpoint
//   S32 x 3        frameCount, materialFrameCount, sourceMesh (-1, or the slot whose arrays it shares)
//   F32 x 9        bounds (min, max), centre
//   S32            radius, truncated to a whole number
//   S32 v          vertex count; v x 3 F32 vertices (own arrays only)
//   S32 t          texture-coordinate count; t x 2 F32 (own arrays only)
//   F32 x 3v       normals (own arrays only)
//   8: v bytes     normal codes (own arrays only, version 22 and later; passed over)
//   S32 p          primitives; 16: p x {start, elementCount}; p x U32 material words
//   S32 i          indices; 16: i x U16
//   S32 c          collapse targets; 16: c x U16
//   S32, U32       verticesPerFrame, flags
//   checkpoint
// Counts are checked against what is left of their part before anything is copied; indices and
// material numbers are checked by validate() once the whole shape is read.
#include "ts/tsMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "ts/tsShapeAlloc.h"
#include "ts/tsSkinMesh.h"
#include "ts/tsSortedMesh.h"

namespace
{
   /// Codes 0 and 255 are fixed; the others spread over the sphere on a golden-angle spiral
   /// (code c at height 1 - 2(c + 0.5)/254 for c = 1..254, turned by c x 2.39996 radians).
   struct NormalTable
   {
      // One row for each value a U8 can hold, so a code needs no range check before it is used as
      // an index.
      Point3F rows[256];
      NormalTable()
      {
         rows[0].set(0.565061f, -0.270644f, -0.779396f);
         rows[255].set(0.194979f, -0.059120f, 0.979024f);
         for (S32 c = 1; c < 255; c++)
         {
            // The half step keeps the spiral off the exact poles: code 1 gets z = 1 - 1/254 =
            // 0.99606 and code 254 gets -0.99606, so r stays above zero.
            const F64 z = 1.0 - 2.0 * (F64(c - 1) + 0.5) / 254.0;
            const F64 r = std::sqrt(1.0 - z * z);
            const F64 a = F64(c) * 2.399963229728653;
            rows[c].set(F32(r * std::cos(a)), F32(r * std::sin(a)), F32(z));
         }
      }
   };

   // The table is built on the first call and kept; the language runs a function-local static's
   // initialisation once, even with several threads.
   const NormalTable& normalTable()
   {
      static const NormalTable table;
      return table;
   }

   void setBox(Box3F& box, const F32* v)
   {
      box.min.set(v[0], v[1], v[2]);
      box.max.set(v[3], v[4], v[5]);
   }
}

const Point3F& TSMesh::getEncodedNormal(U8 code)
{
   return normalTable().rows[code];
}

// Tries every row and keeps the largest dot product. A tie keeps the lower code, and a zero or NaN
// normal ends as code 0, because no later row compares greater.
U8 TSMesh::encodeNormal(const Point3F& normal)
{
   const NormalTable& table = normalTable();
   U32 best = 0;
   F32 bestDot = -1e30f;
   for (U32 c = 0; c < 256; c++)
   {
      const F32 dot = mDot(normal, table.rows[c]);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = c;
      }
   }
   return U8(best);
}

TSMesh::TSMesh()
{
   bounds.min.set(0.0f, 0.0f, 0.0f);
   bounds.max.set(0.0f, 0.0f, 0.0f);
}

// Bounds of one frame's vertices, or of the whole vertex array when frame is negative.
void TSMesh::computeBounds(const MatrixF& transform, Box3F& box, S32 frame, Point3F* centre, F32* outRadius) const
{
   S32 first = 0, count = vertices.count;
   if (frame >= 0)
   {
      // The product is taken in 64 bits and clamped, so a frame past the end gives an empty range,
      // not a bad pointer. With 10 vertices and 4 per frame, frame 2 covers vertices 8 and 9,
      // while frame 3 starts at 10 with count 0 and boundsOf returns a zero box.
      first = S32(std::min<S64>(S64(frame) * verticesPerFrame, vertices.count));
      count = std::min(verticesPerFrame, vertices.count - first);
   }
   boundsOf(vertices.address + first, count, transform, box, centre, outRadius);
}

// Works in two passes, because the radius is measured from the middle of the finished box. That
// middle is not the average of the points. Everything is in the space after the transform, and
// centre and outRadius may be null.
void TSMesh::boundsOf(const Point3F* points, S32 count, const MatrixF& transform, Box3F& box, Point3F* centre,
                      F32* outRadius)
{
   if (count <= 0)
   {
      box.min.set(0.0f, 0.0f, 0.0f);
      box.max.set(0.0f, 0.0f, 0.0f);
      if (centre)
         centre->set(0.0f, 0.0f, 0.0f);
      if (outRadius)
         *outRadius = 0.0f;
      return;
   }
   // The box starts inside out so that the first point sets both corners; the empty case has to
   // return before this or the inverted box would escape.
   box.min.set(1e30f, 1e30f, 1e30f);
   box.max.set(-1e30f, -1e30f, -1e30f);
   for (S32 i = 0; i < count; i++)
   {
      Point3F p;
      transform.mulP(points[i], &p);
      box.min.setMin(p);
      box.max.setMax(p);
   }
   const Point3F mid = (box.min + box.max) * 0.5f;
   if (centre)
      *centre = mid;
   if (outRadius)
   {
      // Squared lengths are compared so that one square root at the end is enough.
      F32 largest = 0.0f;
      for (S32 i = 0; i < count; i++)
      {
         Point3F p;
         transform.mulP(points[i], &p);
         largest = std::max(largest, (p - mid).lenSquared());
      }
      *outRadius = std::sqrt(largest);
   }
}

// A strip of n elements counts n - 2 and a list n / 3, so a strip of 5 gives 3 and a list of 7
// gives 2. Strip triangles with repeated corners are counted here although getTriangles leaves
// them out, so the result is an upper limit for strips.
S32 TSMesh::getNumPolys() const
{
   S32 count = 0;
   for (const Primitive& prim : primitives)
      count += prim.isStrip() ? std::max(0, S32(prim.elementCount) - 2) : prim.elementCount / 3;
   return count;
}

// Stores the pointer, not the data, so the memory must outlive its use through this mesh. A key
// already present is refused and its first entry stays.
bool TSMesh::addVertexAttribute(U32 key, void* data, S32 count)
{
   if (findVertexAttribute(key))
      return false;
   vertexAttributes.push_back({ key, data, count });
   return true;
}

// The count is set to 0 when the key is missing, so a caller can loop on it without testing the
// pointer. Null alone does not prove absence, since an attribute may have been added with null
// data.
void* TSMesh::findVertexAttribute(U32 key, S32* count) const
{
   for (const VertexAttribute& attribute : vertexAttributes)
      if (attribute.key == key)
      {
         if (count)
            *count = attribute.count;
         return attribute.data;
      }
   if (count)
      *count = 0;
   return nullptr;
}

// Appends to out without clearing it, so a caller can gather several meshes in one list.
void TSMesh::getTriangles(Vector<U16>& out) const
{
   for (const Primitive& prim : primitives)
      getTriangles(prim, out);
}

// Does no range check: start plus elementCount must lie inside indices, which convertPrimitives
// and validate both test.
void TSMesh::getTriangles(const Primitive& prim, Vector<U16>& out) const
{
   const U16* idx = indices.address + prim.start;
   if (!prim.isStrip())
   {
      // One or two indices left over at the end of a list are ignored.
      for (S32 k = 0; k + 2 < prim.elementCount; k += 3)
         for (S32 j = 0; j < 3; j++)
            out.push_back(idx[k + j]);
      return;
   }
   if (prim.elementCount < 3)
      return;
   // Holds the last two corners in fixed slots and replaces them in turn, which keeps the winding
   // the same along the strip. Indices a b c d e give (a, b, c), (c, b, d), (c, d, e).
   U16 kept[2] = { idx[0], idx[1] };
   U32 older = 0;
   for (S32 k = 2; k < prim.elementCount; k++)
   {
      const U16 c = idx[k];
      // Triangles with a repeated corner, used to join strips, are dropped. The slot swap below
      // still runs for them; skipping it would flip the winding of the triangles that follow.
      if (kept[0] != kept[1] && kept[0] != c && kept[1] != c)
      {
         out.push_back(kept[0]);
         out.push_back(kept[1]);
         out.push_back(c);
      }
      kept[older] = c;
      older ^= 1;
   }
}

// Must agree with constructMesh type by type: decodeMesh reserves this many bytes and then
// constructs the object in them.
size_t TSMesh::objectSize(U32 type)
{
   switch (type)
   {
      case SkinMeshType:
         return sizeof(TSSkinMesh);
      case SortedMeshType:
         return sizeof(TSSortedMesh);
      default:
         return sizeof(TSMesh);
   }
}

namespace
{
   // With an address the object is built in the caller's memory and must not be deleted; with null
   // it comes from the heap and the caller has to delete it.
   TSMesh* constructMesh(U32 type, void* at)
   {
      switch (type)
      {
         case TSMesh::SkinMeshType:
            return at ? new (at) TSSkinMesh : new TSSkinMesh;
         case TSMesh::SortedMeshType:
            return at ? new (at) TSSortedMesh : new TSSortedMesh;
         default:
            return at ? new (at) TSMesh : new TSMesh;
      }
   }
}

// Judge the result by ok, not by the pointer. Null with ok true is returned for a null mesh, a
// skipped mesh or a run without a destination, and a mesh that fails while decoding in place is
// returned non-null with ok false.
TSMesh* TSMesh::decodeMesh(U32 type, TSMeshDecodeContext& context, bool& ok)
{
   ok = true;
   if (type == NullMeshType)
      return nullptr;
   if (type != StandardMeshType && type != SkinMeshType && type != SortedMeshType)
   {
      context.alloc.fail("unknown mesh type");
      ok = false;
      return nullptr;
   }
   // A run without a destination still calls reserve for the object, while a skipped mesh asks for
   // no space.
   const bool inPlace = context.alloc.hasDestination() && !context.skip;
   void* at = context.skip ? nullptr : context.alloc.reserve(objectSize(type));
   if (inPlace && !at)
   {
      ok = false;
      return nullptr;
   }
   // Even a mesh that will not be kept is decoded, since that moves the read position past its
   // record and fills the registry entry later meshes may share.
   TSMesh* mesh = constructMesh(type, inPlace ? at : nullptr);
   ok = mesh->decode(context);
   if (!inPlace)
   {
      delete mesh;
      return nullptr;
   }
   return mesh;
}

// Finds one array for this mesh: its own from the 32-bit part, or the source mesh's when
// sourceMesh is set. Returns null once the allocator has failed, so decodeBase can make several
// calls and test for failure once.
const void* TSMesh::decodeShared(TSMeshDecodeContext& context, S32 count, U32 wordsEach, const void* source,
                                 S32 sourceCount, bool sourceKept)
{
   TSShapeAlloc& alloc = context.alloc;
   if (alloc.failed())
      return nullptr;
   if (count < 0)
   {
      alloc.fail("negative array count");
      return nullptr;
   }
   if (sourceMesh < 0)
   {
      // The product is widened because a large count would wrap in 32 bits: 1431655766 x 3 would
      // become 2 and pass the test.
      if (U64(count) * wordsEach > alloc.left32())
      {
         alloc.fail("mesh array runs past its part");
         return nullptr;
      }
      return context.skip ? alloc.skip32(count * wordsEach) : alloc.copy32(count * wordsEach, true);
   }
   // A shorter count is accepted and uses the front of the source's array.
   if (count > sourceCount)
   {
      alloc.fail("a shared array is longer than its source");
      return nullptr;
   }
   // An array already kept in the shape is shared by pointer. If the source was skipped, its
   // pointer still refers to the stream, so the first kept mesh to use it makes a copy below.
   if (sourceKept || context.skip)
      return source;
   void* copy = alloc.copyIn(source, size_t(count) * wordsEach * 4);
   // Without a destination there is no copy to point at, so the source pointer is passed on and
   // this mesh's registry entry can still serve later ones.
   return alloc.hasDestination() ? copy : source;
}

// Checks the primitives, then either copies them as stored or rebuilds them. Rebuilding turns
// everything into triangle lists, or, when triangles are not wanted, drops the strips that are too
// short.
bool TSMesh::convertPrimitives(TSMeshDecodeContext& context, const U16* rawPrims, const U32* rawWords, S32 primCount,
                               const U16* rawIndices, S32 indexCount, bool allowTriangles)
{
   TSShapeAlloc& alloc = context.alloc;
   // Runs before the skip test, so skipped meshes are checked too. With 100 indices, start 98 and
   // count 3 reach 101 and are refused; the sum is made in 32 bits because two U16 values can pass
   // 65535.
   for (S32 p = 0; p < primCount; p++)
      if (S32(rawPrims[2 * p]) + S32(rawPrims[2 * p + 1]) > indexCount)
      {
         alloc.fail("a primitive runs past the indices");
         return false;
      }
   if (context.skip)
      return true;

   const bool toTriangles = allowTriangles && TSShape::smUseTriangles;
   bool plain = !toTriangles;
   // A single strip of fewer than three elements is enough to need the rebuilding path.
   for (S32 p = 0; plain && p < primCount; p++)
      plain = !((rawWords[p] & Primitive::KindMask) == Primitive::Strip && rawPrims[2 * p + 1] < 3);

   if (plain)
   {
      // Copied as stored: the common case, without scratch lists.
      Primitive* prims = static_cast<Primitive*>(alloc.reserve(sizeof(Primitive) * primCount));
      if (prims)
         for (S32 p = 0; p < primCount; p++)
            prims[p] = { rawPrims[2 * p], rawPrims[2 * p + 1], rawWords[p] };
      primitives.set(prims, primCount);
      indices.set(static_cast<U16*>(alloc.copyIn(rawIndices, sizeof(U16) * indexCount)), indexCount);
      return !alloc.failed();
   }

   Vector<Primitive> outPrims;
   Vector<U16> outIndices;
   for (S32 p = 0; p < primCount; p++)
   {
      const U16 start = rawPrims[2 * p];
      const U16 n = rawPrims[2 * p + 1];
      const U32 word = rawWords[p];
      const bool strip = (word & Primitive::KindMask) == Primitive::Strip;
      if (!toTriangles)
      {
         // Strips too short to hold a triangle are dropped.
         if (strip && n < 3)
            continue;
         // The start is taken from the new index list, because dropping earlier strips moves the
         // indices that follow.
         outPrims.push_back({ U16(outIndices.size()), n, word });
         for (U32 k = 0; k < n; k++)
            outIndices.push_back(rawIndices[start + k]);
         continue;
      }
      const U32 material = word & ~Primitive::KindMask;
      // Neighbouring primitives with the same material bits are merged into one list. Only
      // neighbours merge, so the drawing order is kept: a list of 6 followed by a strip of 5
      // without repeated corners becomes one primitive of 6 + 9 = 15 elements.
      if (outPrims.empty() || (outPrims.last().materialWord & ~Primitive::KindMask) != material)
         outPrims.push_back({ U16(outIndices.size()), 0, material });
      if (!strip)
      {
         for (U32 k = 0; k + 2 < n; k += 3)
            for (U32 j = 0; j < 3; j++)
               outIndices.push_back(rawIndices[start + k + j]);
      }
      else if (n >= 3)
      {
         // The same walk as in getTriangles, with the same winding and the same dropped triangles;
         // a change to one has to be made in the other.
         U16 kept[2] = { rawIndices[start], rawIndices[start + 1] };
         U32 older = 0;
         for (U32 k = 2; k < n; k++)
         {
            const U16 c = rawIndices[start + k];
            if (kept[0] != kept[1] && kept[0] != c && kept[1] != c)
            {
               outIndices.push_back(kept[0]);
               outIndices.push_back(kept[1]);
               outIndices.push_back(c);
            }
            kept[older] = c;
            older ^= 1;
         }
      }
      // Tested after each primitive because strips grow when unrolled (5 indices become up to 9).
      // It must come before the U16 casts below and the next primitive's start, which would
      // otherwise wrap.
      if (outIndices.size() > U32(MaxIndices))
      {
         alloc.fail("a mesh has too many triangles");
         return false;
      }
      // Measured from the primitive's start to the end of the list, so it is also right after a
      // merge.
      outPrims.last().elementCount = U16(outIndices.size() - outPrims.last().start);
   }
   primitives.set(static_cast<Primitive*>(alloc.copyIn(outPrims.address(), sizeof(Primitive) * outPrims.size())),
                  S32(outPrims.size()));
   indices.set(static_cast<U16*>(alloc.copyIn(outIndices.address(), sizeof(U16) * outIndices.size())),
               S32(outIndices.size()));
   return !alloc.failed();
}

// Reads the fields common to the mesh types. The 32-, 16- and 8-bit parts advance separately, so
// the reads within each part must keep this order and match encodeBase; a missed one shifts
// everything after it.
bool TSMesh::decodeBase(TSMeshDecodeContext& context, bool allowTriangles)
{
   TSShapeAlloc& alloc = context.alloc;
   if (!alloc.checkGuards())
      return false;
   frameCount = alloc.get32();
   materialFrameCount = alloc.get32();
   sourceMesh = alloc.get32();
   F32 box[9] = {};
   alloc.readInto32(box, 9);
   setBox(bounds, box);
   center.set(box[6], box[7], box[8]);
   radius = F32(alloc.get32());
   if (alloc.failed())
      return false;

   const TSMeshRegistryEntry* source = nullptr;
   if (sourceMesh >= 0)
   {
      // The source must be an earlier slot, so slot 5 may name 0 to 4 but not itself. The range is
      // tested first to keep the registry lookup in bounds. A negative sourceMesh means the mesh
      // has its own arrays and is stored as -1.
      if (sourceMesh >= context.slot || !context.registry[sourceMesh].filled)
      {
         alloc.fail("a mesh shares the arrays of a mesh not read before it");
         return false;
      }
      source = &context.registry[sourceMesh];
   }
   else
      sourceMesh = -1;

   const S32 v = alloc.get32();
   vertices.set((Point3F*)decodeShared(context, v, 3, source ? source->vertices : nullptr,
                                       source ? source->vertexCount : 0, source && source->kept),
                v);
   const S32 t = alloc.get32();
   const void* texCoords = decodeShared(context, t, 2, source ? source->texCoords : nullptr,
                                        source ? source->texCoordCount : 0, source && source->kept);
   // Normals use the vertex count v, having none of their own in the record, which is why the
   // source's vertexCount is the limit here.
   normals.set((Point3F*)decodeShared(context, v, 3, source ? source->normals : nullptr,
                                      source ? source->vertexCount : 0, source && source->kept),
               v);
   if (alloc.failed())
      return false;
   // A skipped mesh keeps its stream view too: later meshes may share it.
   addVertexAttribute(TexCoordAttribute, const_cast<void*>(texCoords), t);
   // The codes are not used, but their bytes must be passed over or the next mesh would read its
   // 8-bit values from the wrong place.
   if (sourceMesh < 0 && context.version >= 22 && !alloc.skip8(v))
      return false;

   // Each primitive takes two 16-bit values and one 32-bit word, so its count has to fit in both
   // parts.
   const S32 p = alloc.getCount16(2, "primitive");
   if (p > S32(alloc.left32()))
      alloc.fail("bad primitive count");
   // A negative count is raised to 0 before the cast, since U32(-1) would ask for 4294967295
   // values. The failure itself is caught by the test after the indices.
   const U16* rawPrims = static_cast<const U16*>(alloc.skip16(2 * U32(std::max(p, 0))));
   const U32* rawWords = static_cast<const U32*>(alloc.skip32(U32(std::max(p, 0))));
   const S32 i = alloc.getCount16(1, "index");
   if (i > MaxIndices)
      alloc.fail("a mesh has more than 65535 indices");
   const U16* rawIndices = static_cast<const U16*>(alloc.skip16(U32(std::max(i, 0))));
   if (alloc.failed() || !convertPrimitives(context, rawPrims, rawWords, p, rawIndices, i, allowTriangles))
      return false;

   const S32 c = alloc.getCount16(1, "collapse target");
   if (c < 0)
      return false;
   if (context.skip)
      alloc.skip16(c);
   else
      collapseTargets.set(static_cast<U16*>(alloc.copy16(c, true)), c);
   verticesPerFrame = alloc.get32();
   const U32 flags = U32(alloc.get32());
   // The type bits stay as they were before reading and the file's are masked off, so a record
   // cannot make the object claim another class; validate casts according to the type.
   meshFlags = (meshFlags & TypeMask) | (flags & ~TypeMask);
   if (!alloc.checkGuards())
      return false;

   // For these versions the stored box, centre and radius are replaced by ones measured over every
   // frame's vertices. This needs vertices in memory, hence the tests for a destination and for
   // skip.
   if (context.version < 19 && alloc.hasDestination() && !context.skip)
   {
      MatrixF identity(true);
      computeBounds(identity, bounds, -1, &center, &radius);
   }
   return true;
}

// Publishes this mesh's arrays for later slots. A mesh that shares arrays registers too, with its
// own counts, so sharing can pass through several meshes. With kept false, decodeShared copies the
// arrays before a kept mesh uses them.
void TSMesh::registerArrays(TSMeshDecodeContext& context) const
{
   TSMeshRegistryEntry& entry = context.registry[context.slot];
   entry = TSMeshRegistryEntry();
   entry.filled = true;
   entry.kept = !context.skip;
   entry.type = U8(getMeshType());
   entry.vertices = vertices.address;
   entry.vertexCount = vertices.count;
   entry.normals = normals.address;
   S32 t = 0;
   entry.texCoords = getTexCoords(&t);
   entry.texCoordCount = t;
}

// Registers after decodeBase has succeeded, so a failed mesh is not offered as a source.
bool TSMesh::decode(TSMeshDecodeContext& context)
{
   if (!decodeBase(context, true))
      return false;
   registerArrays(context);
   return true;
}

// Writes the layout decodeBase reads, in the same order. A mesh that shares arrays still writes
// its vertex and texture-coordinate counts, because the reader checks them against the source, but
// leaves out the data.
void TSMesh::encodeBase(TSBufferWriter& out) const
{
   out.writeGuards();
   out.write32(frameCount);
   out.write32(materialFrameCount);
   out.write32(sourceMesh);
   const F32 box[9] = { bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y,
                        bounds.max.z, center.x,     center.y,     center.z };
   out.copy32(box, 9);
   // Measured from the file's vertices, the radius may pass the integers or be no number at all.
   out.write32(radius == radius ? S32(std::clamp(radius, -2147483520.0f, 2147483520.0f)) : 0);
   out.write32(vertices.count);
   if (sourceMesh < 0)
      out.copy32(vertices.address, 3 * vertices.count);
   S32 t = 0;
   const Point2F* texCoords = getTexCoords(&t);
   out.write32(t);
   if (sourceMesh < 0)
   {
      out.copy32(texCoords, 2 * t);
      out.copy32(normals.address, 3 * normals.count);
      // One code is written per vertex, as the reader passes over exactly that many; a vertex
      // without a normal gets the code nearest to +Z.
      for (S32 k = 0; k < vertices.count; k++)
         out.write8(S8(encodeNormal(k < normals.count ? normals[k] : Point3F(0.0f, 0.0f, 1.0f))));
   }
   out.write32(primitives.count);
   for (const Primitive& prim : primitives)
   {
      // The cast keeps the bit pattern: 40000 goes out as -25536 and reads back as 40000 in a U16.
      out.write16(S16(prim.start));
      out.write16(S16(prim.elementCount));
   }
   for (const Primitive& prim : primitives)
      out.writeU32(prim.materialWord);
   out.write32(indices.count);
   out.copy16(indices.address, indices.count);
   out.write32(collapseTargets.count);
   out.copy16(collapseTargets.address, collapseTargets.count);
   out.write32(verticesPerFrame);
   out.writeU32(meshFlags & ~TypeMask);
   out.writeGuards();
}

void TSMesh::encode(TSBufferWriter& out) const
{
   encodeBase(out);
}

// Stops at the first broken rule and writes its reason to message, cut to size bytes. The order
// matters: negative counts are ruled out before they are used as limits.
bool TSMesh::validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const
{
   auto refuse = [&](const char* what)
   {
      std::snprintf(message, size, "%s", what);
      return false;
   };
   if (frameCount < 0 || materialFrameCount < 0 || verticesPerFrame < 0)
      return refuse("negative frame or vertex count");
   // A skin mesh is measured against its initial vertices and needs room for one frame; other
   // meshes need room for all frames, so 3 frames of 40 need 120 vertices.
   const S64 vertexRoom =
      getMeshType() == SkinMeshType ? static_cast<const TSSkinMesh*>(this)->skinInitialVertices.count : vertices.count;
   if (getMeshType() == SkinMeshType ? verticesPerFrame > vertexRoom : S64(frameCount) * verticesPerFrame > vertexRoom)
      return refuse("vertex frames run past the vertices");
   S32 t = 0;
   getTexCoords(&t);
   if (S64(materialFrameCount) * verticesPerFrame > t && getMeshType() != SkinMeshType)
      return refuse("texture frames run past the texture coordinates");
   // Indices count from the start of a frame. Together with the room check this keeps every
   // frame's lookups inside the array: index 39 in frame 2 of 40 vertices is vertex 119 of 120.
   for (U16 index : indices)
      if (index >= verticesPerFrame)
         return refuse("an index names a vertex outside its frame");
   for (U16 target : collapseTargets)
      if (target >= verticesPerFrame)
         return refuse("a collapse target names a vertex outside its frame");
   for (const Primitive& prim : primitives)
   {
      if (S32(prim.start) + prim.elementCount > indices.count)
         return refuse("a primitive runs past the indices");
      // The material number is tested only when the primitive is not marked as having no material.
      if (!(prim.materialWord & Primitive::NoMaterial) &&
          S32(prim.materialWord & Primitive::MaterialMask) >= materialCount)
         return refuse("a primitive names a missing material");
   }
   return true;
}
