// The index checks run on every shape once its file is read: every record must name entries that
// exist, so that nothing later has to check again.
#include <algorithm>
#include <cstdio>

#include "console/core/console.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

namespace
{
   // Tests a single index: a count of 5 takes 0 to 4, and -1 passes only where allowNone marks the
   // link as optional.
   bool inTable(S32 index, S32 count, bool allowNone)
   {
      return (allowNone && index == -1) || (index >= 0 && index < count);
   }

   // Tests a run of entries. The sum is 64-bit, so large 32-bit values cannot wrap round to a
   // small one. With size 10, first 6 and count 4 pass, first 7 and count 4 fail, and an empty run
   // may start at 10.
   bool rangeInside(S64 first, S64 count, S64 size)
   {
      return first >= 0 && count >= 0 && first + count <= size;
   }

   // end() serves as one past the highest member, so with 10 nodes a set whose highest member is 9
   // passes.
   bool setInside(const TSIntegerSet& set, S32 count)
   {
      return set.end() <= count;
   }
}

// Stops at the first bad record. An index or range is tested before a later step uses it to reach
// into another table, so a new check belongs after the ones it relies on.
bool TSShape::validate(bool report) const
{
   char message[160] = {};
   auto refuse = [&](const char* format, S32 index)
   {
      if (report)
         Con::errorf("Error: bad shape file (%s %d).", format, index);
      return false;
   };
   const S32 nameCount = S32(names.size());
   // Instances keep per-node and per-object membership in 192-member sets.
   if (nodes.count > S32(TSIntegerSet::MAX) || objects.count > S32(TSIntegerSet::MAX))
      return refuse("too many nodes or objects", std::max(nodes.count, objects.count));
   for (S32 i = 0; i < nodes.count; i++)
      if (!inTable(nodes[i].nameIndex, nameCount, true) || !inTable(nodes[i].parentIndex, nodes.count, true))
         return refuse("bad node", i);
   // A parent chain that comes back to itself would make the walks down the tree endless.
   for (S32 i = 0; i < nodes.count; i++)
   {
      // A chain without a loop reaches -1 within nodes.count steps, so a parent still set after
      // that many proves a loop. With two nodes naming each other, node 0 starts at parent 1,
      // steps to 0, then to 1, and is refused.
      S32 parent = nodes[i].parentIndex;
      for (S32 steps = 0; parent >= 0 && steps < nodes.count; steps++)
         parent = nodes[parent].parentIndex;
      if (parent >= 0)
         return refuse("bad node", i);
   }
   for (S32 i = 0; i < objects.count; i++)
   {
      const Object& object = objects[i];
      if (!inTable(object.nameIndex, nameCount, true) || !inTable(object.nodeIndex, nodes.count, true) ||
          !rangeInside(object.firstMesh, object.meshCount, meshes.count))
         return refuse("bad object", i);
      for (S32 m = object.firstMesh; m < object.firstMesh + object.meshCount; m++)
         if (meshes[m] && meshTypes[m] == TSMesh::DecalMeshType)
            return refuse("an object holds a decal mesh, object", i);
   }
   for (S32 i = 0; i < decals.count; i++)
   {
      const Decal& decal = decals[i];
      if (!inTable(decal.nameIndex, nameCount, true) || !inTable(decal.objectIndex, objects.count, true) ||
          !rangeInside(decal.firstMesh, decal.meshCount, meshes.count))
         return refuse("bad decal", i);
      // Together with the object test above, this keeps a mesh from being held by both an object
      // and a decal.
      for (S32 m = decal.firstMesh; m < decal.firstMesh + decal.meshCount; m++)
         if (meshes[m] && meshTypes[m] != TSMesh::DecalMeshType)
            return refuse("a decal holds an object mesh, decal", i);
   }
   // Without a material list the count is 0, so any animated material is refused below.
   const S32 materialCount = materialList ? S32(materialList->size()) : 0;
   for (S32 i = 0; i < iflMaterials.count; i++)
      if (!inTable(iflMaterials[i].nameIndex, nameCount, false) ||
          !inTable(iflMaterials[i].materialSlot, materialCount, false))
         return refuse("bad animated material", i);
   for (S32 ss = 0; ss < subshapeFirstNode.count; ss++)
      if (!rangeInside(subshapeFirstNode[ss], subshapeNodeCount[ss], nodes.count) ||
          !rangeInside(subshapeFirstObject[ss], subshapeObjectCount[ss], objects.count) ||
          !rangeInside(subshapeFirstDecal[ss], subshapeDecalCount[ss], decals.count))
         return refuse("bad subshape", ss);
   for (S32 i = 0; i < details.count; i++)
   {
      const Detail& detail = details[i];
      // A negative subshape is accepted, and objectDetail is then not looked at.
      if (!inTable(detail.nameIndex, nameCount, true) || detail.subshape >= subshapeFirstNode.count ||
          (detail.subshape >= 0 && detail.objectDetail < 0))
         return refuse("bad detail", i);
   }
   if (objectStates.count < objects.count || decalStates.count < decals.count)
      return refuse("missing default states, object count", objects.count);
   if (smallestVisibleDetail < -1 || smallestVisibleDetail > details.count)
      return refuse("bad smallest visible detail", smallestVisibleDetail);

   for (U32 i = 0; i < sequences.size(); i++)
   {
      const Sequence& s = sequences[i];
      const S64 kf = s.keyframeCount;
      S64 scaleKeys = 0;
      // The first flag found set picks the table. With none set scaleKeys stays 0, so a sequence
      // that scales nodes over one or more keyframes is refused.
      if (s.flags & Sequence::ScaleUniform)
         scaleKeys = keyUniformScales.size();
      else if (s.flags & Sequence::ScaleAligned)
         scaleKeys = keyAlignedScales.size();
      else if (s.flags & Sequence::ScaleArbitrary)
         scaleKeys = std::min(keyArbitraryScaleRotations.size(), keyArbitraryScaleFactors.size());
      // An object in several of these sets still has one run of states, so the union is counted.
      // Visibility {0, 1} and frame {1, 2} make 3 objects, and 5 keyframes then need 15 states
      // from baseObjectState on.
      TSIntegerSet objectSet = s.visibilitySet;
      objectSet.insertAll(s.frameSet);
      objectSet.insertAll(s.materialFrameSet);
      // A base index is tested only when its set has members, so an unused one may hold anything.
      // Four rotating nodes, 10 keyframes and baseRotation 20 need 60 entries in keyRotations. The
      // first ground frame and first trigger are tested even when their count is 0.
      const bool ok =
         kf >= 0 && inTable(s.nameIndex, nameCount, true) && setInside(s.rotationSet, nodes.count) &&
         setInside(s.translationSet, nodes.count) && setInside(s.scaleSet, nodes.count) &&
         setInside(objectSet, objects.count) && setInside(s.decalSet, decals.count) &&
         setInside(s.iflSet, iflMaterials.count) &&
         (s.rotationSet.count() == 0 || rangeInside(s.baseRotation, kf * s.rotationSet.count(), keyRotations.size())) &&
         (s.translationSet.count() == 0 ||
          rangeInside(s.baseTranslation, kf * s.translationSet.count(), keyTranslations.size())) &&
         (s.scaleSet.count() == 0 || rangeInside(s.baseScale, kf * s.scaleSet.count(), scaleKeys)) &&
         (objectSet.count() == 0 || rangeInside(s.baseObjectState, kf * objectSet.count(), objectStates.count)) &&
         (s.decalSet.count() == 0 || rangeInside(s.baseDecalState, kf * s.decalSet.count(), decalStates.count)) &&
         rangeInside(s.firstGroundFrame, s.groundFrameCount,
                     std::min(groundTranslations.size(), groundRotations.size())) &&
         rangeInside(s.firstTrigger, s.triggerCount, triggers.size());
      if (!ok)
         return refuse("bad sequence", S32(i));
   }

   for (S32 m = 0; m < meshes.count; m++)
   {
      if (!meshes[m])
         continue;
      if (meshTypes[m] == TSMesh::DecalMeshType)
      {
         // The decal lies on its object's mesh of the same detail.
         const TSMesh* target = nullptr;
         // The place of m in the decal's range picks the mesh in the object's range: with a decal
         // starting at 8 and an object at 3, mesh 10 lies on mesh 5, if the object has more than 2
         // meshes. If several decals cover m, the last one decides.
         for (const Decal& decal : decals)
            if (m >= decal.firstMesh && m < decal.firstMesh + decal.meshCount && decal.objectIndex >= 0)
            {
               const Object& object = objects[decal.objectIndex];
               const S32 d = m - decal.firstMesh;
               target = d < object.meshCount && meshTypes[object.firstMesh + d] != TSMesh::DecalMeshType
                           ? meshes[object.firstMesh + d]
                           : nullptr;
            }
         if (!getDecalMesh(m)->validate(target, materialCount, message, sizeof(message)))
            return false;
      }
      else if (!meshes[m]->validate(materialCount, *this, message, sizeof(message)))
         return false;
   }
   return true;
}
