// TSShape: lookups, the post-load pass, bounds, hull accelerators, the index checks of a loaded
// shape, and the expansion of animated (".ifl") materials.
#include "ts/tsShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "collision/convex.h"
#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "math/matrixF.h"
#include "math/quaternionF.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsSkinMesh.h"

// Turns the raw tables of a loaded shape into data that can be walked, measured and collided with,
// and tears it all down again. The record tables are views into one memory block, so teardown
// destroys the meshes before it frees that block. init() must run after the tables have been
// filled with valid indexes: it relinks the hierarchy, derives the per-detail values, drops cached
// hulls and ends by finding the translucent objects through the material list. Collision hulls are
// built later, on the first request for a detail, and billboard renderers when an instance asks
// for them.
S32 TSShape::readVersion = -1;
S32 TSShape::smSkipLoadDLs = 0;
bool TSShape::smUseTriangles = false;

TSShape::TSShape()
{
   bounds.min.set(0.0f, 0.0f, 0.0f);
   bounds.max.set(0.0f, 0.0f, 0.0f);
}

TSShape::~TSShape()
{
   clearLoaded();
}

// Destructors are called by hand because the meshes live in the shape's memory block and are not
// deleted one by one. Slots are nulled afterwards, so a second call finds nothing to destroy.
void TSShape::destroyMeshes()
{
   for (S32 i = 0; i < meshes.count; i++)
   {
      TSMesh* mesh = meshes[i];
      // A slot past the end of meshTypes counts as a standard mesh, so it still gets its
      // destructor when the two tables differ in length.
      const U32 type = U32(i) < meshTypes.size() ? meshTypes[i] : U32(TSMesh::StandardMeshType);
      // Decal meshes hold only block arrays; the others own vectors.
      if (mesh && type != TSMesh::DecalMeshType)
         mesh->~TSMesh();
      meshes[i] = nullptr;
   }
}

// The order matters: mesh destructors need the block intact, so destroyMeshes() comes before the
// free.
void TSShape::clearLoaded()
{
   delete materialList;
   materialList = nullptr;
   for (TSLastDetail* billboard : billboardDetails)
      delete billboard;
   billboardDetails.clear();
   destroyMeshes();
   freeAccelerators();
   Memory::free(memoryBlock);
   memoryBlock = nullptr;
   // These arrays are views into the block just freed, so they are reset to null and zero to leave
   // no dangling pointers. Sequences, key tables and names are vectors with their own storage and
   // are not touched here.
   nodes = {};
   objects = {};
   decals = {};
   iflMaterials = {};
   objectStates = {};
   decalStates = {};
   subshapeFirstNode = subshapeFirstObject = subshapeFirstDecal = {};
   subshapeNodeCount = subshapeObjectCount = subshapeDecalCount = {};
   details = {};
   defaultRotations = {};
   defaultTranslations = {};
   subshapeFirstTranslucent = {};
   meshes = {};
   detailAlphaIn = detailAlphaOut = {};
}

// Ignores case, skips null entries and returns the first match, or -1 when there is none.
S32 TSShape::findName(const char* text) const
{
   for (U32 i = 0; i < names.size(); i++)
      if (names[i] && Str::compareNoCase(names[i], text) == 0)
         return S32(i);
   return -1;
}

// An existing name that differs only in case is reused: with "Hand" at index 3, adding "hand"
// returns 3 and keeps the old spelling. A new name is appended, so indexes already handed out stay
// valid.
S32 TSShape::addName(const char* text)
{
   const S32 found = findName(text);
   if (found >= 0)
      return found;
   AssertFatal(gStringTable, "TSShape::addName: no string table");
   names.push_back(gStringTable->insert(text));
   return S32(names.size() - 1);
}

namespace
{
   // Linear search for the first record with this name index. It is a template because nodes,
   // objects and details are block arrays while sequences are a Vector. Text has to go through
   // findName() first.
   template <class Array> S32 findByName(const Array& records, S32 nameIndex)
   {
      for (S32 i = 0; i < S32(records.size()); i++)
         if (records[i].nameIndex == nameIndex)
            return i;
      return -1;
   }
}

S32 TSShape::findNode(S32 nameIndex) const
{
   return findByName(nodes, nameIndex);
}
S32 TSShape::findObject(S32 nameIndex) const
{
   return findByName(objects, nameIndex);
}
S32 TSShape::findDetail(S32 nameIndex) const
{
   return findByName(details, nameIndex);
}
S32 TSShape::findSequence(S32 nameIndex) const
{
   return findByName(sequences, nameIndex);
}

// Decal meshes share the slot table with ordinary meshes under a TSMesh pointer, so the recorded
// type is what permits the cast. A slot that is out of range or has another type gives null.
TSDecalMesh* TSShape::getDecalMesh(S32 slot) const
{
   if (slot < 0 || slot >= meshes.count || U32(slot) >= meshTypes.size() || meshTypes[slot] != TSMesh::DecalMeshType)
      return nullptr;
   return reinterpret_cast<TSDecalMesh*>(meshes[slot]);
}

//------------------------------------------------------------------------------

namespace
{
   /// Appends `item` to the list threaded through `nextOf` from `head`.
   void append(S32& head, S32 item, auto nextOf)
   {
      // Adding at the tail keeps each list in index order: if node 0 has children 2, 5 and 7, its
      // firstChild is 2 and nextSibling leads from 2 to 5 to 7, then -1. The walk ends only at a
      // negative link, so the links must be reset to -1 before the first append.
      if (head < 0)
      {
         head = item;
         return;
      }
      S32 at = head;
      while (nextOf(at) >= 0)
         at = nextOf(at);
      nextOf(at) = item;
   }
}

// Parent, node, object, subshape and mesh indexes are used here without range checks, so they must
// be valid before the call. Links and totals are reset before they are rebuilt, so running it
// again does not add to old results.
void TSShape::init()
{
   for (Node& node : nodes)
      node.firstObject = node.firstChild = node.nextSibling = -1;
   for (S32 j = 0; j < nodes.count; j++)
      if (nodes[j].parentIndex >= 0)
         append(nodes[nodes[j].parentIndex].firstChild, j, [&](S32 k) -> S32& { return nodes[k].nextSibling; });

   for (Object& object : objects)
      object.nextSibling = object.firstDecal = -1;
   for (S32 j = 0; j < objects.count; j++)
      if (objects[j].nodeIndex >= 0)
         append(nodes[objects[j].nodeIndex].firstObject, j, [&](S32 k) -> S32& { return objects[k].nextSibling; });

   for (Decal& decal : decals)
      decal.nextSibling = -1;
   for (S32 j = 0; j < decals.count; j++)
      if (decals[j].objectIndex >= 0)
         append(objects[decals[j].objectIndex].firstDecal, j, [&](S32 k) -> S32& { return decals[k].nextSibling; });

   // The scale bits grow with generality (uniform 1, aligned 2, arbitrary 4), so the maximum is
   // the most general kind in use: sequences with 1 and 4 give 4. Only the low three bits of
   // shapeFlags are replaced.
   U32 scaleKind = 0;
   for (const Sequence& sequence : sequences)
      scaleKind = std::max(scaleKind, sequence.flags & Sequence::AnyScale);
   shapeFlags = (shapeFlags & ~ScaleKindMask) | scaleKind;

   for (S32 l = 0; l < details.count; l++)
   {
      // The pair depends on what follows the detail. For sizes 100 (meshes), 50 (billboard) and
      // -1, the first gets 0.15 and 0.1 because a billboard is next, the second gets 0 and -1
      // because no detail of non-negative size follows, and the third gets 0 and 0.
      F32& in = detailAlphaIn[l];
      F32& out = detailAlphaOut[l];
      if (details[l].size < 0.0f)
         in = out = 0.0f;
      else if (l + 1 < details.count && details[l + 1].size >= 0.0f)
      {
         const bool billboardNext = details[l + 1].subshape < 0;
         in = billboardNext ? 0.15f : -1.0f;
         out = billboardNext ? 0.1f : -1.0f;
      }
      else
      {
         in = 0.0f;
         out = -1.0f;
      }
   }

   // Runs from coarse to fine so that a replacement carries down the chain. With smSkipLoadDLs at
   // 2, detail 1 takes the meshes of detail 2, then detail 0 takes them from detail 1. Going
   // upwards would give detail 0 the old meshes of detail 1.
   for (S32 l = std::min(smallestVisibleDetail, details.count) - 1; l >= 0; l--)
      if (l < smSkipLoadDLs && l + 1 < details.count)
      {
         details[l].subshape = details[l + 1].subshape;
         details[l].objectDetail = details[l + 1].objectDetail;
      }

   for (Detail& detail : details)
   {
      // Billboard details have no object range to sum and keep their stored count. The sum comes
      // after the redirection above, so a skipped detail counts the meshes it now uses.
      if (detail.subshape < 0)
         continue;
      detail.polyCount = 0;
      const S32 ss = detail.subshape;
      for (S32 o = subshapeFirstObject[ss]; o < subshapeFirstObject[ss] + subshapeObjectCount[ss]; o++)
         if (objects[o].meshCount > detail.objectDetail)
            if (const TSMesh* mesh = meshes[objects[o].firstMesh + detail.objectDetail])
               detail.polyCount += mesh->getNumPolys();
   }

   // Old hulls may describe meshes that have since changed, and the table holds the pointers
   // needed to free them, so they go before it is resized. Null marks a hull as not yet built for
   // getAccelerator().
   freeAccelerators();
   hullAccelerators.setSize(details.count);
   for (ConvexHullAccelerator*& accelerator : hullAccelerators)
      accelerator = nullptr;

   mergeVertexCount = 0;
   for (const Object& object : objects)
   {
      // The detail meshes of an object share one offset, and the object reserves room for its
      // largest. If one object has meshes with 10 and 6 collapse targets and the next has one with
      // 8, the offsets are 0, 0 and 10 and the total is 18.
      S32 largest = 0;
      for (S32 d = 0; d < object.meshCount; d++)
         if (TSMesh* mesh = meshes[object.firstMesh + d])
         {
            mesh->mergeVertexOffset = mergeVertexCount;
            largest = std::max(largest, mesh->collapseTargets.count);
         }
      mergeVertexCount += largest;
   }

   initMaterialList();
}

// Finds, per subshape, the first object with a translucent primitive in any of its detail meshes.
void TSShape::initMaterialList()
{
   for (S32 ss = 0; ss < subshapeFirstTranslucent.count; ss++)
   {
      const S32 first = subshapeFirstObject[ss];
      const S32 end = first + subshapeObjectCount[ss];
      // The end of the range stands for "none found" and also keeps the loops running. With
      // objects 5 to 8 the entry starts at 9; a hit on object 7 stores 7, and both outer loops
      // stop because the entry no longer equals the end.
      subshapeFirstTranslucent[ss] = end;
      if (!materialList)
         continue;
      for (S32 o = first; o < end && subshapeFirstTranslucent[ss] == end; o++)
         for (S32 d = 0; d < objects[o].meshCount && subshapeFirstTranslucent[ss] == end; d++)
         {
            const TSMesh* mesh = meshes[objects[o].firstMesh + d];
            if (!mesh)
               continue;
            for (const TSMesh::Primitive& prim : mesh->primitives)
            {
               if (prim.materialWord & TSMesh::Primitive::NoMaterial)
                  continue;
               const U32 flags = materialList->getFlags(prim.materialWord & TSMesh::Primitive::MaterialMask);
               if ((flags & TSMaterialList::MatTranslucent) && !(flags & TSMaterialList::MatNotTranslucent))
               {
                  subshapeFirstTranslucent[ss] = o;
                  shapeFlags |= HasTranslucency;
                  break;
               }
            }
         }
   }
}

// `out` is left untouched when the detail is out of range or is a billboard. If no object has a
// mesh at this level, it comes back inverted, with min above max, so callers must allow for that.
void TSShape::computeBounds(S32 dl, Box3F& out) const
{
   if (dl < 0 || dl >= details.count)
      return;
   const S32 ss = details[dl].subshape;
   const S32 od = details[dl].objectDetail;
   if (ss < 0 || ss >= subshapeFirstNode.count)
      return;
   // Kept between calls to reuse its storage. It is shared by all shapes, so calls must not
   // overlap on several threads.
   static Vector<MatrixF> transforms;
   // A parent listed after its child reads an entry not built this call: never uninitialised memory.
   const U32 built = transforms.size();
   transforms.setSize(nodes.count);
   for (U32 k = built; k < transforms.size(); k++)
      transforms[k].identity();
   const S32 firstNode = subshapeFirstNode[ss];
   // Composes the default pose from the root down; a parent's transform has to be built before its
   // children use it. Dividing by 32767 undoes the 16-bit packing, so 32767 becomes 1.0.
   for (S32 n = firstNode; n < firstNode + subshapeNodeCount[ss]; n++)
   {
      const QuaternionS16& q = defaultRotations[n];
      QuaternionF rotation(q.x / 32767.0f, q.y / 32767.0f, q.z / 32767.0f, q.w / 32767.0f);
      MatrixF local;
      rotation.setMatrix(&local);
      local.setPosition(defaultTranslations[n]);
      const S32 parent = nodes[n].parentIndex;
      transforms[n] = parent < 0 ? local : transforms[parent] * local;
   }
   out.min.set(1e31f, 1e31f, 1e31f);
   out.max.set(-1e31f, -1e31f, -1e31f);
   const MatrixF identity(true);
   for (S32 o = subshapeFirstObject[ss]; o < subshapeFirstObject[ss] + subshapeObjectCount[ss]; o++)
   {
      const Object& object = objects[o];
      // An object with fewer detail levels than this one, or with an empty slot, adds nothing to
      // the box.
      if (object.meshCount <= od || !meshes[object.firstMesh + od])
         continue;
      Box3F box;
      meshes[object.firstMesh + od]->computeBounds(object.nodeIndex >= 0 ? transforms[object.nodeIndex] : identity, box,
                                                   0);
      out.min.setMin(box.min);
      out.max.setMax(box.max);
   }
}

// A shape without materials counts as a success. Texture type and clamping are set before load()
// so that they are in place when it runs.
bool TSShape::preloadMaterialList()
{
   if (!materialList)
      return true;
   materialList->setTextureType(HeldMipTexture);
   materialList->setClamp(true);
   const char* path = mSourceResource ? mSourceResource->path : "";
   return static_cast<MaterialList*>(materialList)->load(path ? path : "");
}

//------------------------------------------------------------------------------

void TSShape::freeAccelerators()
{
   // Hull convexes name their geometry by these hulls: one made later may take a freed one's place.
   if (!hullAccelerators.empty())
      Convex::sGeometryEpoch++;
   // There is one emit string per vertex, so vertexCount bounds the loop, and the strings are
   // freed before the array that points to them.
   for (ConvexHullAccelerator* accelerator : hullAccelerators)
   {
      if (!accelerator)
         continue;
      for (S32 v = 0; v < accelerator->vertexCount; v++)
         Memory::free(accelerator->emitStrings[v]);
      Memory::free(accelerator->emitStrings);
      Memory::free(accelerator->vertexList);
      Memory::free(accelerator->normalList);
      delete accelerator;
   }
   hullAccelerators.clear();
}

// Builds the hull on the first request and returns the cached one after that. The shape keeps
// ownership, and the pointer is good until freeAccelerators() runs. An index out of range gives
// null.
const TSShape::ConvexHullAccelerator* TSShape::getAccelerator(S32 detail)
{
   if (detail < 0 || detail >= details.count)
      return nullptr;
   if (hullAccelerators.size() < U32(details.count))
   {
      const U32 old = hullAccelerators.size();
      hullAccelerators.setSize(details.count);
      for (U32 i = old; i < hullAccelerators.size(); i++)
         hullAccelerators[i] = nullptr;
   }
   if (!hullAccelerators[detail])
      hullAccelerators[detail] = buildAccelerator(detail);
   return hullAccelerators[detail];
}

TSShape::ConvexHullAccelerator* TSShape::buildAccelerator(S32 dl)
{
   ConvexHullAccelerator* accelerator = new ConvexHullAccelerator;
   const S32 ss = details[dl].subshape;
   const S32 od = details[dl].objectDetail;
   // A billboard detail has no meshes, so its accelerator stays empty, with zero vertices and null
   // lists. It is still cached, so it is not built again.
   if (ss < 0)
      return accelerator;

   // Feature of every mesh of the detail at frame 0, without node transforms.
   ConvexFeature feature;
   const MatrixF identity(true);
   for (S32 o = subshapeFirstObject[ss]; o < subshapeFirstObject[ss] + subshapeObjectCount[ss]; o++)
   {
      const Object& object = objects[o];
      TSMesh* mesh = object.meshCount > od ? meshes[object.firstMesh + od] : nullptr;
      if (!mesh)
         continue;
      if (mesh->getMeshType() != TSMesh::SkinMeshType)
      {
         mesh->getFeatures(0, identity, VectorF(0.0f, 0.0f, 1.0f), &feature);
         continue;
      }
      // A skin holds no vertices of its own between updates: its rest positions make its part of the
      // hull, which would otherwise be empty.
      TSSkinMesh* skin = static_cast<TSSkinMesh*>(mesh);
      // Saves just a pointer and a count, so no vertices are copied. They must be put back after
      // getFeatures(), or the skin would go on using its rest positions as its current ones.
      const TSBlockArray<Point3F> loaded = skin->vertices;
      skin->vertices = skin->skinInitialVertices;
      skin->getFeatures(0, identity, VectorF(0.0f, 0.0f, 1.0f), &feature);
      skin->vertices = loaded;
   }
   const Vector<Point3F>& points = feature.mVertexList;
   Vector<S32> faces; // three corners each
   Vector<Point3F> faceNormals;
   for (const ConvexFeature::Face& face : feature.mFaceList)
   {
      faceNormals.push_back(face.normal);
      for (U32 j = 0; j < 3; j++)
         faces.push_back(S32(face.vertex[j]));
   }

   // Merge exactly equal vertices; drop the ones no face uses.
   Vector<S32> remap;
   // Each entry goes through three states: -2 for unused, -1 for used by a face, then the index in
   // `kept`. If points 0 and 2 are equal and point 1 is unused, the map ends as 0, -2, 0 and one
   // vertex is kept.
   remap.setSize(points.size());
   for (S32& r : remap)
      r = -2;
   for (S32 corner : faces)
      remap[corner] = -1;
   Vector<Point3F> kept;
   for (U32 v = 0; v < points.size(); v++)
   {
      if (remap[v] == -2)
         continue;
      S32 found = -1;
      for (U32 k = 0; k < kept.size() && found < 0; k++)
         if (kept[k].x == points[v].x && kept[k].y == points[v].y && kept[k].z == points[v].z)
            found = S32(k);
      if (found < 0)
      {
         found = S32(kept.size());
         kept.push_back(points[v]);
      }
      remap[v] = found;
   }
   // No corner can pick up -2 here, since each point named by a face was marked as used above.
   for (S32& corner : faces)
      corner = remap[corner];

   const S32 faceCount = S32(faceNormals.size());
   accelerator->vertexCount = S32(kept.size());
   // Room for at least one element is requested, so an empty hull never asks for a zero-sized
   // block.
   accelerator->vertexList = static_cast<Point3F*>(Memory::alloc(sizeof(Point3F) * std::max<U32>(kept.size(), 1)));
   accelerator->normalList = static_cast<Point3F*>(Memory::alloc(sizeof(Point3F) * std::max(faceCount, 1)));
   accelerator->emitStrings = static_cast<U8**>(Memory::alloc(sizeof(U8*) * std::max<U32>(kept.size(), 1)));
   if (!kept.empty())
      std::memcpy(accelerator->vertexList, kept.address(), sizeof(Point3F) * kept.size());
   if (faceCount)
      std::memcpy(accelerator->normalList, faceNormals.address(), sizeof(Point3F) * faceCount);

   // Emit strings: the faces around a vertex (and the coplanar faces next to them), their
   // distinct vertices and edges, as positions in the string's own vertex list. Entries are
   // 16-bit so that details with more than 256 vertices or faces do not wrap.
   for (S32 v = 0; v < accelerator->vertexCount; v++)
   {
      Vector<S32> faceSet;
      Vector<bool> inSet;
      inSet.setSize(faceCount);
      for (S32 f = 0; f < faceCount; f++)
      {
         inSet[f] = faces[3 * f] == v || faces[3 * f + 1] == v || faces[3 * f + 2] == v;
         if (inSet[f])
            faceSet.push_back(f);
      }
      // The set grows during this pass, so a face is also compared with coplanar faces added
      // earlier in it. Normals count as equal above a dot product of 0.999, about 2.6 degrees for
      // unit normals.
      for (S32 f = 0; f < faceCount; f++)
      {
         if (inSet[f])
            continue;
         for (U32 k = 0; k < faceSet.size(); k++)
            if (mDot(faceNormals[f], faceNormals[faceSet[k]]) > 0.999f)
            {
               inSet[f] = true;
               faceSet.push_back(f);
               break;
            }
      }
      Vector<S32> vertexList;
      // Returns where a hull vertex sits in this string's list, adding it if it is new. The loop
      // below registers every corner of the face set, so later calls only look up and the vertex
      // count written first stays correct.
      auto position = [&](S32 vertex)
      {
         for (U32 k = 0; k < vertexList.size(); k++)
            if (vertexList[k] == vertex)
               return S32(k);
         vertexList.push_back(vertex);
         return S32(vertexList.size() - 1);
      };
      for (S32 f : faceSet)
         for (S32 j = 0; j < 3; j++)
            position(faces[3 * f + j]);
      Vector<S32> edges;
      for (S32 f : faceSet)
         for (S32 j = 0; j < 3; j++)
         {
            // Ordering the ends makes the shared edge of two neighbouring faces compare equal,
            // whichever way each face runs along it.
            S32 a = faces[3 * f + j], b = faces[3 * f + (j + 1) % 3];
            if (a > b)
               std::swap(a, b);
            bool seen = false;
            for (U32 k = 0; k < edges.size() && !seen; k += 2)
               seen = edges[k] == a && edges[k + 1] == b;
            if (!seen)
            {
               edges.push_back(a);
               edges.push_back(b);
            }
         }
      // Entries are U16 despite the name and the U8 pointer they are stored under. For coplanar
      // faces 0 1 2 and 2 1 3, the string has 1 + 4 entries for vertices, 1 + 10 for five edges
      // and 1 + 8 for two faces: 25 entries, or 50 bytes.
      Vector<U16> bytes;
      bytes.push_back(U16(vertexList.size()));
      for (S32 vertex : vertexList)
         bytes.push_back(U16(vertex));
      bytes.push_back(U16(edges.size() / 2));
      for (S32 vertex : edges)
         bytes.push_back(U16(position(vertex)));
      bytes.push_back(U16(faceSet.size()));
      for (S32 f : faceSet)
      {
         bytes.push_back(U16(f));
         for (S32 j = 0; j < 3; j++)
            bytes.push_back(U16(position(faces[3 * f + j])));
      }
      U8* string = static_cast<U8*>(Memory::alloc(bytes.size() * sizeof(U16)));
      std::memcpy(string, bytes.address(), bytes.size() * sizeof(U16));
      accelerator->emitStrings[v] = string;
   }
   return accelerator;
}

// A filled table makes later calls return at once, so the renderers stay bound to the instance
// that made them.
void TSShape::setupBillboardDetails(TSShapeInstance* instance)
{
   if (!billboardDetails.empty())
      return;
   // A hostile file's grids could ask for gigabytes of pictures: past the bound none are taken.
   U64 bytes = 0;
   for (S32 i = 0; i < details.count; i++)
   {
      if (details[i].subshape >= 0)
         continue;
      // For a billboard detail, objectDetail is not a mesh level but a packed word holding the
      // grid, the detail to picture and the picture size.
      TSLastDetail::Grid grid;
      S32 detail = 0, dimension = 0;
      TSLastDetail::unpack(U32(details[i].objectDetail), grid, detail, dimension);
      grid.numEquatorSteps = std::max(grid.numEquatorSteps, 1u);
      // Four bytes per pixel, summed over all billboards in 64 bits so that large grids cannot
      // wrap the total. The check comes before the renderer is made.
      bytes += U64(grid.pictureCount()) * U64(dimension) * U64(dimension) * 4u;
      if (bytes > TSLastDetail::MaxPictureBytes)
      {
         for (TSLastDetail* billboard : billboardDetails)
            delete billboard;
         billboardDetails.clear();
         return;
      }
      // Pads with nulls so that the table is indexed by detail. It ends at the last billboard:
      // with one at detail 2 of 5, the size is 3, so readers must check the size as well as for
      // null.
      while (billboardDetails.size() < U32(i + 1))
         billboardDetails.push_back(nullptr);
      billboardDetails[i] = new TSLastDetail(instance, grid, detail, dimension);
   }
}
