// Part instances: the random split of a shape's node tree into fragments, and their drawing.
#include "ts/tsPartInstance.h"

#include <algorithm>

#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"

// Breaks a shape instance's node tree at random into parts and draws each part through the
// instance it came from. breakShape walks the tree with breakNode, which creates parts and fills
// them through addObject; it then drops the empty parts and bounds the rest. A part holds pointers
// into the source's mesh and decal object vectors, so those vectors must not move their elements
// while the part lives. Selecting a detail stores the intra detail that render later uses, and
// until then it is 1.
MRandomR250& TSPartInstance::random()
{
   // One generator serves the splits of every source, so the outcome of a break also depends on
   // how many chances earlier breaks have drawn.
   static MRandomR250 generator;
   return generator;
}

TSPartInstance::TSPartInstance(TSShapeInstance* source) : sourceShape(source)
{
}

TSPartInstance::TSPartInstance(TSShapeInstance* source, S32 objectIndex) : sourceShape(source)
{
   addObject(objectIndex);
}

void TSPartInstance::addObject(S32 objectIndex)
{
   // The same index is used on the shape's own objects below, so meshObjects must run parallel to
   // them.
   if (objectIndex < 0 || objectIndex >= S32(sourceShape->meshObjects.size()))
      return;
   TSShapeInstance::MeshObjectInstance& object = sourceShape->meshObjects[objectIndex];
   // Visibility is tested once, at the time of the break: an object hidden now stays out of the
   // part, and its decals with it.
   if (object.visibility < 0.01f)
      return;
   meshObjects.push_back(&object);
   const TSShape* shape = sourceShape->getShape();
   // The decal chain ends within the decal table (a decal names the next one; at most all).
   S32 d = shape->objects[objectIndex].firstDecal;
   for (S32 steps = 0; d >= 0 && d < S32(sourceShape->decalObjects.size()) && steps < shape->decals.count; steps++)
   {
      // A hidden decal is skipped, but the walk goes on to its siblings.
      if (sourceShape->decalObjects[d].frame >= 0)
         decalObjects.push_back(&sourceShape->decalObjects[d]);
      d = shape->decals[d].nextSibling;
   }
}

void TSPartInstance::breakShape(TSShapeInstance* source, S32 subshape, Vector<TSPartInstance*>& parts,
                                const F32* probShatter, const F32* probBreak, S32 probDepth)
{
   const TSShape* shape = source->getShape();
   if (subshape < 0 || subshape >= shape->subshapeFirstNode.count)
      return;
   const U32 firstNew = parts.size();
   const S32 root = shape->subshapeFirstNode[subshape];
   if (root >= 0 && root < shape->nodes.count)
      breakNode(source, nullptr, root, parts, probShatter, probBreak, probDepth);
   // Closes the gaps in place and keeps the order; parts that were in the vector before this call
   // are not touched. With firstNew 2 and new parts A, empty, B, the empty one is deleted, B moves
   // from 4 to 3 and the size becomes 4.
   U32 kept = firstNew;
   for (U32 i = firstNew; i < parts.size(); i++)
   {
      if (parts[i]->meshObjects.empty())
      {
         delete parts[i];
         continue;
      }
      parts[kept++] = parts[i];
   }
   parts.setSize(kept);
   // Bounds wait until the walk is over, because a part goes on gaining objects from child nodes.
   for (U32 i = firstNew; i < parts.size(); i++)
      parts[i]->computeBounds();
}

void TSPartInstance::breakNode(TSShapeInstance* source, TSPartInstance* current, S32 node,
                               Vector<TSPartInstance*>& parts, const F32* probShatter, const F32* probBreak,
                               S32 probDepth)
{
   const TSShape* shape = source->getShape();
   const F32 shatter = probShatter ? *probShatter : 1.0f;
   const F32 brk = probBreak ? *probBreak : 1.0f;
   // This node's chances were read above, so the step affects only its children. With probDepth 3,
   // depths 0, 1 and 2 use entries 0, 1 and 2, and depth 3 uses entry 2 again.
   if (probDepth > 1 && probShatter && probBreak)
   {
      probShatter++;
      probBreak++;
      probDepth--;
   }
   const TSShape::Node& n = shape->nodes[node];
   // No parent chain loops (checked at load), so the walks below end.
   if (probShatter && random().randF() >= shatter)
   {
      // The node joins a part, a new one when the break chance says so or there is none.
      bool start = !probBreak || !current;
      // The chance is drawn even when a new part is already certain, so the number of draws does
      // not depend on current.
      if (probBreak && random().randF() < brk)
         start = true;
      if (start)
      {
         // Replaces only this call's pointer: the node's subtree follows the new part, while its
         // siblings still join the old one.
         current = new TSPartInstance(source);
         parts.push_back(current);
      }
      for (S32 o = n.firstObject; o >= 0 && o < shape->objects.count; o = shape->objects[o].nextSibling)
         current->addObject(o);
      for (S32 child = n.firstChild; child >= 0 && child < shape->nodes.count; child = shape->nodes[child].nextSibling)
         breakNode(source, current, child, parts, probShatter, probBreak, probDepth);
      return;
   }
   // The node shatters: each of its objects a part of its own; the children start afresh.
   for (S32 o = n.firstObject; o >= 0 && o < shape->objects.count; o = shape->objects[o].nextSibling)
      parts.push_back(new TSPartInstance(source, o));
   for (S32 child = n.firstChild; child >= 0 && child < shape->nodes.count; child = shape->nodes[child].nextSibling)
      breakNode(source, nullptr, child, parts, probShatter, probBreak, probDepth);
}

void TSPartInstance::computeBounds()
{
   TSShapeInstance& source = *sourceShape;
   source.setStatics(0, 1.0f, nullptr);
   // Inverted extremes let the first box extended set both corners.
   bounds.min.set(1e31f, 1e31f, 1e31f);
   bounds.max.set(-1e31f, -1e31f, -1e31f);
   for (TSShapeInstance::MeshObjectInstance* object : meshObjects)
   {
      if (!object->meshList || object->object->meshCount < 1 || !object->meshList[0])
         continue;
      const S32 node = object->nodeIndex;
      // A mesh without a valid node, such as index -1, is measured with the identity matrix.
      const MatrixF transform =
         node >= 0 && node < S32(source.nodeTransforms.size()) ? source.nodeTransforms[node] : MatrixF(true);
      Box3F box;
      object->meshList[0]->computeBounds(transform, box, object->frame);
      bounds.extend(box.min);
      bounds.extend(box.max);
   }
   source.clearStatics();
   // The radius is half the box's diagonal: a box of 2 x 2 x 1 gives the square root of 1 + 1 +
   // 0.25, which is 1.5.
   center = (bounds.min + bounds.max) * 0.5f;
   radius = (bounds.max - center).len();
}

void TSPartInstance::render(S32 objectDetail, const Point3F* objectScale)
{
   TSShapeInstance& source = *sourceShape;
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   source.setStatics(0, currentIntraDetail, objectScale);
   source.setupTexturing(objectDetail, currentIntraDetail);
   TSMesh::initMaterials();
   source.renderMeshes(meshObjects, objectDetail);
   TSMesh::resetMaterials();
   source.renderExtraPasses(meshObjects, objectDetail);
   source.renderDecals(decalObjects, objectDetail);
   if (rs.fogMode == TSRenderState::FogPassColor || rs.fogMode == TSRenderState::FogPassMap)
      source.renderFogPass(meshObjects, objectDetail);
   source.clearStatics();
}

void TSPartInstance::selectDetailByDistance(F32 distance)
{
   // This changes the source's own detail too. The copies below let several parts of one source
   // keep different details.
   sourceShape->selectDetailByDistance(distance);
   currentObjectDetail = sourceShape->getCurrentDetail();
   currentIntraDetail = sourceShape->getCurrentIntraDetail();
}

F32 TSPartInstance::getDetailSize(S32 detail) const
{
   const TSShape* shape = sourceShape->getShape();
   if (detail < 0 || detail > shape->smallestVisibleDetail || detail >= shape->details.count)
      return 0.0f;
   return shape->details[detail].size;
}

S32 TSPartInstance::getPolyCount(S32 detail)
{
   // The empty table marks counts not yet made. Once filled it is not refreshed, so objects added
   // later are not counted.
   if (polyCounts.empty())
   {
      const S32 count = sourceShape->getShape()->smallestVisibleDetail + 1;
      for (S32 i = 0; i < count; i++)
      {
         S32 polys = 0;
         for (TSShapeInstance::MeshObjectInstance* object : meshObjects)
            if (TSMesh* mesh = object->getMesh(i))
               polys += mesh->getNumPolys();
         polyCounts.push_back(polys);
      }
   }
   return detail >= 0 && detail < S32(polyCounts.size()) ? polyCounts[detail] : 0;
}
