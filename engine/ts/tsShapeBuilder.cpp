// TSShapeBuilder lays a shape's tables out in one block the way the reader does: a counting
// pass through TSShapeAlloc, then the copying pass into the allocated block.
#include "ts/tsShapeBuilder.h"

#include <cmath>
#include <new>

#include "core/stringTable.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShapeAlloc.h"
#include "ts/tsSkinMesh.h"

namespace
{
   // In the counting pass copyIn only adds the size and returns null, so the array is reset to
   // empty rather than left with a count and no data. In the copying pass it points at its own
   // region of the block.
   template <class T> void place(TSShapeAlloc& alloc, TSBlockArray<T>& out, const Vector<T>& from)
   {
      out.set(static_cast<T*>(alloc.copyIn(from.address(), sizeof(T) * from.size())), S32(from.size()));
      if (!alloc.hasDestination())
         out = {};
   }

   // Points at the source's data without reserving anything, so both arrays use the same memory in
   // the block. The count is clipped to what the source holds: asking for 10 of a source with 8
   // gives 8.
   template <class T> void share(TSBlockArray<T>& out, const TSBlockArray<T>& source, S32 count)
   {
      out.set(source.address, std::min(count, source.count));
   }
}

// Returns the index of an equal string if one was added before, so each distinct name is stored
// once and equal names compare equal by index. The match is case-sensitive.
S32 TSShapeBuilder::name(const char* text)
{
   for (U32 i = 0; i < names.size(); i++)
      if (!std::strcmp(names[i], text))
         return S32(i);
   names.push_back(gStringTable->insert(text));
   return S32(names.size() - 1);
}

// Scales the quaternion to length 32767 and truncates each part toward zero: (0, 0, 3, 4) has
// length 5 and scale 6553.4, giving (0, 0, 19660, 26213). The input need not be normalized; a zero
// quaternion becomes the identity, (0, 0, 0, 32767), instead of dividing by zero.
QuaternionS16 TSShapeBuilder::packRotation(F32 x, F32 y, F32 z, F32 w)
{
   const F32 length = std::sqrt(x * x + y * y + z * z + w * w);
   const F32 s = length > 0.0f ? 32767.0f / length : 0.0f;
   return { S16(x * s), S16(y * s), S16(z * s), S16(length > 0.0f ? w * s : 32767.0f) };
}

// Nodes, default translations and default rotations grow together, so the returned index is valid
// in all three.
S32 TSShapeBuilder::addNode(const char* nodeName, S32 parent, const Point3F& translation, const QuaternionS16& rotation)
{
   nodes.push_back({ name(nodeName), parent, -1, -1, -1 });
   defaultTranslations.push_back(translation);
   defaultRotations.push_back(rotation);
   return S32(nodes.size() - 1);
}

S32 TSShapeBuilder::addObject(const char* objectName, S32 node, S32 meshCount)
{
   // The first mesh index is taken before the table grows. Two objects with 2 and 3 meshes start
   // at meshes 0 and 2, and each owns a contiguous run.
   objects.push_back({ name(objectName), meshCount, S32(meshes.size()), node, -1, -1 });
   meshes.setSize(meshes.size() + meshCount);
   // One default state per object, so a new object's state has the same index as the object as
   // long as states are added only here.
   objectStates.push_back({ 1.0f, 0, 0 });
   return S32(objects.size() - 1);
}

S32 TSShapeBuilder::addDetail(const char* detailName, S32 subshape, S32 objectDetail, F32 size)
{
   details.push_back({ name(detailName), subshape, objectDetail, size, -1.0f, -1.0f, 0 });
   return S32(details.size() - 1);
}

// Closes a subshape over everything added since the previous call, so its nodes, objects and
// decals must be added first. With 3 nodes before the first call and 2 more before the second, the
// node ranges are first 0, count 3 and first 3, count 2.
void TSShapeBuilder::addSubshape()
{
   auto firstOf = [](const Vector<S32>& first, const Vector<S32>& count)
   { return first.empty() ? 0 : first.last() + count.last(); };
   // All three starts are worked out before anything is pushed, because firstOf reads the last
   // entry of both the first and the count table.
   const S32 firstNode = firstOf(subshapeFirstNode, subshapeNodeCount);
   const S32 firstObject = firstOf(subshapeFirstObject, subshapeObjectCount);
   const S32 firstDecal = firstOf(subshapeFirstDecal, subshapeDecalCount);
   subshapeFirstNode.push_back(firstNode);
   subshapeFirstObject.push_back(firstObject);
   subshapeFirstDecal.push_back(firstDecal);
   subshapeNodeCount.push_back(S32(nodes.size()) - firstNode);
   subshapeObjectCount.push_back(S32(objects.size()) - firstObject);
   subshapeDecalCount.push_back(S32(decals.size()) - firstDecal);
}

// Runs once to count and once to copy. The copying pass must never need more room than the
// counting pass reserved, so an array added to one path has to be added to the other as well.
void TSShapeBuilder::layout(TSShape& shape, TSShapeAlloc& alloc) const
{
   place(alloc, shape.nodes, nodes);
   place(alloc, shape.objects, objects);
   place(alloc, shape.decals, decals);
   place(alloc, shape.iflMaterials, iflMaterials);
   place(alloc, shape.objectStates, objectStates);
   place(alloc, shape.decalStates, decalStates);
   place(alloc, shape.subshapeFirstNode, subshapeFirstNode);
   place(alloc, shape.subshapeFirstObject, subshapeFirstObject);
   place(alloc, shape.subshapeFirstDecal, subshapeFirstDecal);
   place(alloc, shape.subshapeNodeCount, subshapeNodeCount);
   place(alloc, shape.subshapeObjectCount, subshapeObjectCount);
   place(alloc, shape.subshapeDecalCount, subshapeDecalCount);
   place(alloc, shape.details, details);
   place(alloc, shape.defaultRotations, defaultRotations);
   place(alloc, shape.defaultTranslations, defaultTranslations);
   const S32 subshapes = S32(subshapeFirstNode.size());
   // These three tables only get space, since the builder has no values for them; in the block
   // they start as zeros from allocateShapeMemory.
   shape.subshapeFirstTranslucent.set(static_cast<S32*>(alloc.reserve(sizeof(S32) * subshapes)), subshapes);
   shape.detailAlphaIn.set(static_cast<F32*>(alloc.reserve(sizeof(F32) * details.size())), S32(details.size()));
   shape.detailAlphaOut.set(static_cast<F32*>(alloc.reserve(sizeof(F32) * details.size())), S32(details.size()));

   // Null while counting, so entries may be written only in the copying pass.
   TSMesh** table = static_cast<TSMesh**>(alloc.reserve(sizeof(TSMesh*) * meshes.size()));
   shape.meshes.set(table, S32(meshes.size()));
   for (U32 m = 0; m < meshes.size(); m++)
   {
      const Mesh& in = meshes[m];
      // The slot stays null because the block was cleared when it was allocated.
      if (in.type == TSMesh::NullMeshType)
         continue;
      if (in.type == TSMesh::DecalMeshType)
      {
         void* at = alloc.reserve(sizeof(TSDecalMesh));
         // While counting there is no memory to construct in, so the scratch object takes the
         // place calls and both passes make the same reservations.
         TSDecalMesh scratch;
         TSDecalMesh* decal = at ? new (at) TSDecalMesh : &scratch;
         place(alloc, decal->primitives, in.primitives);
         place(alloc, decal->indices, in.indices);
         place(alloc, decal->frameStartPrimitive, in.frameStartPrimitive);
         place(alloc, decal->texGenS, in.texGenS);
         place(alloc, decal->texGenT, in.texGenT);
         decal->decalMaterial = in.decalMaterial;
         // The table holds TSMesh pointers, so a decal is stored through a cast; the types that
         // build copies into meshTypes tell the entries apart.
         if (table)
            table[m] = reinterpret_cast<TSMesh*>(decal);
         continue;
      }
      void* at = alloc.reserve(TSMesh::objectSize(in.type));
      // Sharing can't be decided here because the mesh table doesn't exist yet, so the count
      // assumes that nothing is shared. Five S32 values, 20 bytes, are counted as 36, and the
      // copying pass then uses that much or less.
      if (!at)
      {
         // Counting: every array's size (shared or not) with room for its alignment.
         for (size_t bytes :
              { sizeof(Point3F) * in.vertices.size(), sizeof(Point3F) * in.normals.size(),
                sizeof(Point2F) * in.texCoords.size(), sizeof(Point3F) * in.initialVertices.size(),
                sizeof(Point3F) * in.initialNormals.size(), sizeof(MatrixF) * in.initialTransforms.size(),
                sizeof(S32) * in.vertexIndices.size(), sizeof(S32) * in.boneIndices.size(),
                sizeof(F32) * in.weights.size(), sizeof(S32) * in.nodeIndices.size() })
            alloc.reserve(bytes + TSShapeAlloc::RegionAlign);
         for (size_t bytes :
              { sizeof(TSMesh::Primitive) * in.primitives.size(), sizeof(U16) * in.indices.size(),
                sizeof(U16) * in.collapseTargets.size(), sizeof(TSSortedMesh::Cluster) * in.clusters.size(),
                sizeof(S32) * in.startCluster.size(), sizeof(S32) * in.firstVertex.size(),
                sizeof(S32) * in.frameVertexCount.size(), sizeof(S32) * in.firstTexCoord.size() })
            alloc.reserve(bytes + TSShapeAlloc::RegionAlign);
         continue;
      }
      // Constructed inside the block, so the mesh must not be deleted on its own.
      TSMesh* mesh = in.type == TSMesh::SkinMeshType     ? new (at) TSSkinMesh
                     : in.type == TSMesh::SortedMeshType ? static_cast<TSMesh*>(new (at) TSSortedMesh)
                                                         : new (at) TSMesh;
      table[m] = mesh;
      // The type bits come from the type alone; any that were set in the flags are masked out.
      mesh->meshFlags = in.type | (in.flags & ~TSMesh::TypeMask);
      mesh->sourceMesh = in.sourceMesh;
      mesh->frameCount = in.frameCount;
      mesh->materialFrameCount = in.materialFrameCount;
      mesh->verticesPerFrame = in.verticesPerFrame;
      // Only meshes with a lower index are in the table by now. A source that comes later, or is a
      // null mesh, reads as null, and this mesh then gets its own copies.
      const TSMesh* source = in.sourceMesh >= 0 ? table[in.sourceMesh] : nullptr;
      Point2F* texCoords = nullptr;
      S32 texCount = 0;
      if (source)
      {
         share(mesh->vertices, source->vertices, S32(in.vertices.size()));
         share(mesh->normals, source->normals, S32(in.vertices.size()));
         S32 sourceTex = 0;
         // The const is dropped only to store the pointer as an attribute; the coordinates still
         // belong to the source mesh.
         texCoords = const_cast<Point2F*>(source->getTexCoords(&sourceTex));
         texCount = std::min(sourceTex, S32(in.texCoords.size()));
      }
      else
      {
         place(alloc, mesh->vertices, in.vertices);
         place(alloc, mesh->normals, in.normals);
         texCoords = static_cast<Point2F*>(alloc.copyIn(in.texCoords.address(), sizeof(Point2F) * in.texCoords.size()));
         texCount = S32(in.texCoords.size());
      }
      mesh->addVertexAttribute(TSMesh::TexCoordAttribute, texCoords, texCount);
      // Primitives, indices and collapse targets are copied for each mesh, even when its vertices
      // are shared.
      place(alloc, mesh->primitives, in.primitives);
      place(alloc, mesh->indices, in.indices);
      place(alloc, mesh->collapseTargets, in.collapseTargets);
      if (in.type == TSMesh::SkinMeshType)
      {
         TSSkinMesh* skin = static_cast<TSSkinMesh*>(mesh);
         // Skin tables can be shared only with another skin. A skin whose source is a plain mesh
         // shares the vertices but copies its own skin tables.
         const TSSkinMesh* sourceSkin =
            source && source->getMeshType() == TSMesh::SkinMeshType ? static_cast<const TSSkinMesh*>(source) : nullptr;
         if (sourceSkin)
         {
            share(skin->skinInitialVertices, sourceSkin->skinInitialVertices, S32(in.initialVertices.size()));
            share(skin->skinInitialNormals, sourceSkin->skinInitialNormals, S32(in.initialNormals.size()));
            share(skin->skinInitialTransforms, sourceSkin->skinInitialTransforms, S32(in.initialTransforms.size()));
            share(skin->skinVertexIndices, sourceSkin->skinVertexIndices, S32(in.vertexIndices.size()));
            share(skin->skinBoneIndices, sourceSkin->skinBoneIndices, S32(in.boneIndices.size()));
            share(skin->skinWeights, sourceSkin->skinWeights, S32(in.weights.size()));
            share(skin->skinNodeIndices, sourceSkin->skinNodeIndices, S32(in.nodeIndices.size()));
         }
         else
         {
            place(alloc, skin->skinInitialVertices, in.initialVertices);
            place(alloc, skin->skinInitialNormals, in.initialNormals);
            place(alloc, skin->skinInitialTransforms, in.initialTransforms);
            place(alloc, skin->skinVertexIndices, in.vertexIndices);
            place(alloc, skin->skinBoneIndices, in.boneIndices);
            place(alloc, skin->skinWeights, in.weights);
            place(alloc, skin->skinNodeIndices, in.nodeIndices);
         }
      }
      if (in.type == TSMesh::SortedMeshType)
      {
         TSSortedMesh* sorted = static_cast<TSSortedMesh*>(mesh);
         place(alloc, sorted->clusters, in.clusters);
         place(alloc, sorted->startCluster, in.startCluster);
         place(alloc, sorted->firstVertex, in.firstVertex);
         place(alloc, sorted->frameVertexCount, in.frameVertexCount);
         place(alloc, sorted->firstTexCoord, in.firstTexCoord);
         sorted->alwaysWriteDepth = in.alwaysWriteDepth;
      }
      const MatrixF identity(true);
      // Comes after the arrays are set, and is reached only in the copying pass.
      mesh->computeBounds(identity, mesh->bounds, -1, &mesh->center, &mesh->radius);
   }
}

// The builder is left unchanged, and each call allocates a new shape with its own memory block.
TSShape* TSShapeBuilder::build(TSMaterialList* materialList) const
{
   TSShape* shape = new TSShape;
   TSShapeAlloc alloc;
   // There are no streams to read, as layout only reserves and copies in. The last argument drops
   // any destination, which makes this the counting pass.
   alloc.startReading(nullptr, 0, nullptr, 0, nullptr, 0, true);
   layout(*shape, alloc);
   shape->memoryBlock = alloc.allocateShapeMemory();
   // Passing false keeps the block just allocated as the destination while the position returns to
   // zero, so this pass copies.
   alloc.startReading(nullptr, 0, nullptr, 0, nullptr, 0, false);
   layout(*shape, alloc);

   shape->meshTypes.setSize(meshes.size());
   for (U32 m = 0; m < meshes.size(); m++)
      shape->meshTypes[m] = U8(meshes[m].type);
   for (const char* text : names)
      shape->names.push_back(text);
   // Sequences, keys, ground frames and triggers are held in the shape's own containers, not in
   // the block, so layout doesn't count them.
   shape->sequences = sequences;
   shape->keyRotations = keyRotations;
   shape->keyTranslations = keyTranslations;
   shape->keyUniformScales = keyUniformScales;
   shape->keyAlignedScales = keyAlignedScales;
   shape->keyArbitraryScaleRotations = keyArbitraryScaleRotations;
   shape->keyArbitraryScaleFactors = keyArbitraryScaleFactors;
   shape->groundRotations = groundRotations;
   shape->groundTranslations = groundTranslations;
   shape->triggers = triggers;
   // Works on the shape's copies, after the assignment above.
   for (TSShape::Sequence& sequence : shape->sequences)
      sequence.computeDirtyFlags();
   shape->materialList = materialList;
   shape->smallestVisibleDetail = smallestVisibleDetail;
   shape->smallestVisibleSize = smallestVisibleSize;
   shape->exporterVersion = exporterVersion;
   shape->fileVersion = TSShape::currentVersion;
   shape->objectMergeSlots.setSize(objects.size());
   for (S32& slot : shape->objectMergeSlots)
      slot = -1;
   shape->envMapHalfDetails = true;
   // Called once the tables are filled, and before computeBounds is asked about a detail.
   shape->init();

   // Bounds of the finest visible detail in the default pose.
   Box3F box;
   // A shape without a visible detail keeps this zero box.
   box.min.set(0.0f, 0.0f, 0.0f);
   box.max.set(0.0f, 0.0f, 0.0f);
   // Details with a negative subshape are skipped and the first other one is used, so it is the
   // finest only when details were added from finest to coarsest.
   for (S32 d = 0; d < shape->details.count; d++)
      if (shape->details[d].subshape >= 0)
      {
         shape->computeBounds(d, box);
         break;
      }
   // A minimum above the maximum means that no point was gathered; the box collapses to the origin
   // so that the center and radii below come out as zero.
   if (box.min.x > box.max.x)
      box.min = box.max = Point3F(0.0f, 0.0f, 0.0f);
   shape->bounds = box;
   // A box from (-1, -2, 0) to (3, 2, 2) has center (1, 0, 1) and radius 3, the distance to its
   // corner. The tube radius leaves out z: the length of (2, 2), about 2.83.
   shape->center = (box.min + box.max) * 0.5f;
   shape->radius = (box.max - shape->center).len();
   shape->tubeRadius = Point2F(box.max.x - shape->center.x, box.max.y - shape->center.y).len();
   return shape;
}
