// Convex hulls of shape collision details, and the game shape's hull convex.
#include "game/shapeHull.h"

#include "collision/abstractPolyList.h"
#include "game/shapeBase.h"
#include "ts/tsShapeInstance.h"

#include <cstring>

S32 ShapeHull::supportIndex(const TSShape::ConvexHullAccelerator* hull, const VectorF& direction)
{
   if (!hull || hull->vertexCount <= 0)
      return -1;
   // Along no direction every dot is a zero (or a NaN), none greater than the first: vertex 0, as
   // the loop would find. The distance query starts each pair with this.
   if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
      return 0;
   // In doubles: a direction taken into a stretched hull's space (a board 2000 wide and 0.3 thick)
   // has its long axes' parts a ten-thousandth of the short one's, below a float sum's rounding,
   // and the farthest vertex then lost the lean that a distance a thousand units away turns on.
   const auto along = [&direction](const Point3F& p)
   { return F64(p.x) * direction.x + F64(p.y) * direction.y + F64(p.z) * direction.z; };
   S32 best = 0;
   F64 bestDot = along(hull->vertexList[0]);
   for (S32 i = 1; i < hull->vertexCount; i++)
   {
      const F64 dot = along(hull->vertexList[i]);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   return best;
}

void ShapeHull::getFeatures(const TSShape::ConvexHullAccelerator* hull, const MatrixF& matrix, const VectorF& direction,
                            SceneObject* owner, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = owner;
   const S32 vertex = supportIndex(hull, direction);
   if (vertex < 0)
      return;
   // The emit string addresses its own vertex list from 0: the feature is filled from empty.
   feature->mVertexList.clear();
   feature->mEdgeList.clear();
   feature->mFaceList.clear();
   const U16* emit = reinterpret_cast<const U16*>(hull->emitStrings[vertex]);
   const U32 vertexCount = *emit++;
   for (U32 i = 0; i < vertexCount; i++)
   {
      Point3F p;
      matrix.mulP(hull->vertexList[*emit++], &p);
      feature->mVertexList.push_back(p);
   }
   const U32 edgeCount = *emit++;
   for (U32 i = 0; i < edgeCount; i++)
   {
      ConvexFeature::Edge edge;
      edge.vertex[0] = *emit++;
      edge.vertex[1] = *emit++;
      feature->mEdgeList.push_back(edge);
   }
   // Normals go through the inverse transpose: a scaled hull (a stretched block) keeps its faces'
   // directions, and they stay of unit length for the distances measured along them.
   MatrixF toHull = matrix;
   toHull.inverse();
   const U32 faceCount = *emit++;
   for (U32 i = 0; i < faceCount; i++)
   {
      ConvexFeature::Face face;
      const Point3F& n = hull->normalList[*emit++];
      face.normal.set(toHull(0, 0) * n.x + toHull(1, 0) * n.y + toHull(2, 0) * n.z,
                      toHull(0, 1) * n.x + toHull(1, 1) * n.y + toHull(2, 1) * n.z,
                      toHull(0, 2) * n.x + toHull(1, 2) * n.y + toHull(2, 2) * n.z);
      face.normal.normalizeSafe();
      for (U32 j = 0; j < 3; j++)
         face.vertex[j] = *emit++;
      feature->mFaceList.push_back(face);
   }
}

const MatrixF* ShapeHull::findNodeTransform(TSShapeInstance* instance, S32 detail)
{
   const TSShape* shape = instance->getShape();
   if (detail < 0 || detail >= S32(shape->details.size()))
      return nullptr;
   const TSShape::Detail& d = shape->details[detail];
   if (d.subshape < 0 || d.subshape >= S32(shape->subshapeFirstObject.size()))
      return nullptr;
   const S32 start = shape->subshapeFirstObject[d.subshape];
   const S32 end = start + shape->subshapeObjectCount[d.subshape];
   for (S32 i = start; i < end; i++)
   {
      const TSShape::Object& object = shape->objects[i];
      if (object.meshCount > d.objectDetail)
         return object.nodeIndex >= 0 ? &instance->getNodeTransform(object.nodeIndex) : nullptr;
   }
   return nullptr;
}

//--- ShapeBaseConvex -----------------------------------------------------------------------------

namespace
{
   /// Shared by every hull: getTransform hands out a reference to it.
   MatrixF gHullTransform;
}

const TSShape::ConvexHullAccelerator* ShapeBaseConvex::getHull() const
{
   ShapeBaseData* data = pShapeBase->getShapeDataBlock();
   return ShapeHull::accelerator(ShapeHull::shapeOf(data->shape, mCastFrom, mShape), data->collisionDetails[hullId]);
}

const MatrixF& ShapeBaseConvex::getTransform() const
{
   const MatrixF& object = transform ? *transform : pShapeBase->getTransform();
   if (!nodeTransform)
      return object;
   // The product of the same bits is the same: kept per hull, handed out through the shared
   // matrix as before.
   if (!mProductCached || std::memcmp(&object, &mProductObject, sizeof(MatrixF)) != 0 ||
       std::memcmp(nodeTransform, &mProductNode, sizeof(MatrixF)) != 0)
   {
      mProductObject = object;
      mProductNode = *nodeTransform;
      mProduct.mul(mProductObject, mProductNode);
      mProductCached = true;
   }
   gHullTransform = mProduct;
   return gHullTransform;
}

Box3F ShapeBaseConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const
{
   // Asked for again and again in a tick by the working and state lists of every body near it,
   // mostly with the same inputs: the same bits in give the same box out.
   if (mBoxCached && std::memcmp(&mat, &mBoxMatrix, sizeof(MatrixF)) == 0 &&
       std::memcmp(&scale, &mBoxScale, sizeof(Point3F)) == 0 && std::memcmp(&box, &mBoxLocal, sizeof(Box3F)) == 0)
      return mBoxWorld;
   Box3F scaled(box.min * scale, box.max * scale);
   mat.mul(scaled);
   mBoxMatrix = mat;
   mBoxScale = scale;
   mBoxLocal = box;
   mBoxWorld = scaled;
   mBoxCached = true;
   return scaled;
}

Box3F ShapeBaseConvex::getBoundingBox() const
{
   return getBoundingBox(transform ? *transform : pShapeBase->getTransform(), pShapeBase->getScale());
}

Point3F ShapeBaseConvex::support(const VectorF& direction) const
{
   // Held: what getHull would give again, the query changing nothing it reads.
   const TSShape::ConvexHullAccelerator* hull = mHeldHull ? mHeldHull : getHull();
   const S32 index = ShapeHull::supportIndex(hull, direction);
   return index < 0 ? Point3F(0.0f, 0.0f, 0.0f) : hull->vertexList[index];
}

void ShapeBaseConvex::getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature)
{
   ShapeHull::getFeatures(getHull(), toWorld, direction, pShapeBase, feature);
}

void ShapeBaseConvex::getPolyList(AbstractPolyList* list)
{
   list->setObjectTransform(&pShapeBase->getTransform(), pShapeBase->getScale());
   list->setCurrentObject(pShapeBase);
   TSShapeInstance* instance = pShapeBase->getShapeInstance();
   const S32 detail = pShapeBase->getShapeDataBlock()->collisionDetails[hullId];
   instance->animate(detail);
   instance->fillPolyList(list, detail);
}

void ShapeBaseConvex::findNodeTransform()
{
   const S32 detail = pShapeBase->getShapeDataBlock()->collisionDetails[hullId];
   nodeTransform = ShapeHull::findNodeTransform(pShapeBase->getShapeInstance(), detail);
}
