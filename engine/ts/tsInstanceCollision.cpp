// Collision against the posed shape: a collision detail's meshes placed by their node transforms.
#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "sim/collision.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

// The base answers: no geometry and no hit, with the arguments left untouched. MeshObjectInstance
// overrides them with calls on its mesh.
bool TSShapeInstance::ObjectInstance::fillPolyList(S32, AbstractPolyList*, U32&)
{
   return false;
}

bool TSShapeInstance::ObjectInstance::getFeatures(S32, const MatrixF&, const VectorF&, ConvexFeature*, U32&)
{
   return false;
}

// Leaves bestDot and bestPoint as the caller set them, so an object without a mesh cannot win the
// search.
void TSShapeInstance::ObjectInstance::support(S32, const Point3F&, F32*, Point3F*)
{
}

bool TSShapeInstance::ObjectInstance::castRay(S32, const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

// The one gate for the mesh methods below: null for an object without meshes, a detail outside its
// own mesh count, or a visibility of 0.01 or less. A hidden object therefore neither collides nor
// draws. The entry itself may also be null, so callers must test the result.
TSMesh* TSShapeInstance::MeshObjectInstance::getMesh(S32 objectDetail) const
{
   if (!meshList || objectDetail < 0 || objectDetail >= object->meshCount || visibility <= 0.01f)
      return nullptr;
   return meshList[objectDetail];
}

bool TSShapeInstance::MeshObjectInstance::fillPolyList(S32 objectDetail, AbstractPolyList* list, U32& surfaceKey)
{
   TSMesh* mesh = getMesh(objectDetail);
   return mesh ? mesh->fillPolyList(frame, list, surfaceKey) : false;
}

bool TSShapeInstance::MeshObjectInstance::getFeatures(S32 objectDetail, const MatrixF& transform,
                                                      const VectorF& direction, ConvexFeature* feature, U32&)
{
   TSMesh* mesh = getMesh(objectDetail);
   if (!mesh)
      return false;
   mesh->getFeatures(frame, transform, direction, feature);
   // True means that a mesh was asked, not that it added any feature.
   return true;
}

void TSShapeInstance::MeshObjectInstance::support(S32 objectDetail, const Point3F& direction, F32* bestDot,
                                                  Point3F* bestPoint)
{
   if (TSMesh* mesh = getMesh(objectDetail))
      mesh->support(frame, direction, bestDot, bestPoint);
}

bool TSShapeInstance::MeshObjectInstance::castRay(S32 objectDetail, const Point3F& start, const Point3F& end,
                                                  RayInfo* info)
{
   TSMesh* mesh = getMesh(objectDetail);
   return mesh ? mesh->castRay(frame, start, end, info) : false;
}

//------------------------------------------------------------------------------

bool TSShapeInstance::fillPolyList(AbstractPolyList* list, S32 detail)
{
   if (detail < 0 || detail >= shape->details.count)
      return false;
   const S32 ss = shape->details[detail].subshape;
   const S32 od = shape->details[detail].objectDetail;
   // A negative subshape marks a billboard detail, which has no meshes to collide with.
   if (ss < 0)
      return false;
   setStatics(detail, 0.0f, nullptr);
   // Copies, because the loop overwrites the list's transform and the caller's has to be put back
   // at the end.
   const MatrixF savedTransform = list->getTransformMatrix();
   const Point3F savedScale = list->getScale();
   MatrixF scaled = savedTransform;
   // The scale goes into the matrix, so each mesh is handed over with a unit scale and its node's
   // transform multiplied on the right.
   scaled.scale(savedScale);
   const Point3F unit(1.0f, 1.0f, 1.0f);
   U32 surfaceKey = 0;
   bool added = false;
   // A start value that stands for no node, so the first mesh sets the list's transform even when
   // its object has no node.
   S32 previousNode = -2;
   const S32 first = shape->subshapeFirstObject[ss];
   for (S32 o = first; o < first + shape->subshapeObjectCount[ss]; o++)
   {
      MeshObjectInstance& obj = meshObjects[o];
      if (od >= obj.object->meshCount || !obj.meshList || !obj.meshList[od])
         continue;
      if (obj.nodeIndex != previousNode)
      {
         const MatrixF placed = obj.nodeIndex >= 0 ? scaled * nodeTransforms[obj.nodeIndex] : scaled;
         list->setObjectTransform(&placed, unit);
         previousNode = obj.nodeIndex;
      }
      // The |= does not short-circuit: later meshes are still added once one has reported true.
      // They share one running surfaceKey.
      added |= obj.fillPolyList(od, list, surfaceKey);
   }
   list->setObjectTransform(&savedTransform, savedScale);
   clearStatics();
   return added;
}

bool TSShapeInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info, S32 detail)
{
   if (detail < 0 || detail >= shape->details.count)
      return false;
   const S32 ss = shape->details[detail].subshape;
   const S32 od = shape->details[detail].objectDetail;
   if (ss < 0)
      return false;
   setStatics(detail, 0.0f, nullptr);
   // With the <= below, a hit exactly at the end of the ray (t = 1) still counts, and of two equal
   // hits the later object wins.
   F32 best = 1.0f;
   bool hit = false;
   RayInfo kept;
   MatrixF keptTransform(true);
   Point3F localStart = start, localEnd = end;
   S32 previousNode = -2;
   const MatrixF identity(true);
   const S32 first = shape->subshapeFirstObject[ss];
   for (S32 o = first; o < first + shape->subshapeObjectCount[ss]; o++)
   {
      MeshObjectInstance& obj = meshObjects[o];
      if (od >= obj.object->meshCount || !obj.meshList || !obj.meshList[od])
         continue;
      const MatrixF& nodeTransform = obj.nodeIndex >= 0 ? nodeTransforms[obj.nodeIndex] : identity;
      if (obj.nodeIndex != previousNode)
      {
         MatrixF inverse = nodeTransform;
         inverse.affineInverse();
         // Both ends move into the node's space. An affine map keeps the fraction along the
         // segment, so t can be compared between nodes.
         inverse.mulP(start, &localStart);
         inverse.mulP(end, &localEnd);
         previousNode = obj.nodeIndex;
      }
      if (!obj.castRay(od, localStart, localEnd, info))
         continue;
      // Without an info the caller only wants yes or no, so the first hit ends the search; the
      // statics must be cleared on this way out too.
      if (!info)
      {
         clearStatics();
         return true;
      }
      // Each hit overwrites *info, so the nearest is kept apart. With hits at t = 0.3 and then
      // 0.6, *info holds 0.6 but kept stays at 0.3 and is written back after the loop.
      if (info->t <= best)
      {
         kept = *info;
         best = info->t;
         keptTransform = nodeTransform;
         hit = true;
      }
   }
   if (hit)
   {
      *info = kept;
      // The normal is still in the node's space and is turned into the shape's; the point is
      // recomputed from the original ends.
      keptTransform.mulV(kept.normal, &info->normal);
      info->point = start + (end - start) * info->t;
   }
   clearStatics();
   return hit;
}

bool TSShapeInstance::castRayNearest(const Point3F& start, const Point3F& end, RayInfo* info,
                                     const Vector<S32>& details)
{
   RayInfo best;
   best.t = 1e8f;
   bool hit = false;
   for (S32 detail : details)
   {
      RayInfo local;
      // The nodes must be posed for this detail before castRay reads their transforms. Afterwards
      // the instance stays posed for the last detail in the list.
      animate(detail);
      if (castRay(start, end, &local, detail) && local.t < best.t)
      {
         best = local;
         hit = true;
      }
   }
   // On a miss *info is left alone; on a hit it must point to storage. The strict comparison above
   // lets the earlier detail win a tie.
   if (hit)
      *info = best;
   return hit;
}
