// Convex hulls of a shape's collision details: the support point and contact features read from the
// shape's hull accelerator, shared by the game shapes and the static shape instances.
#pragma once

#include "collision/convex.h"
#include "ts/tsShape.h"

class ShapeBase;
class TSShapeInstance;

namespace ShapeHull
{
   /// The hull vertex farthest along `direction` (the first of equals); its index, -1 for none.
   S32 supportIndex(const TSShape::ConvexHullAccelerator* hull, const VectorF& direction);
   /// The vertices, edges and faces the accelerator lists around the support vertex, into an
   /// empty feature; vertices and normals brought through `matrix`.
   void getFeatures(const TSShape::ConvexHullAccelerator* hull, const MatrixF& matrix, const VectorF& direction,
                    SceneObject* owner, ConvexFeature* feature);
   /// shape->getAccelerator(detail), with its lookup of a hull already built done inline: asked
   /// for at every support point.
   inline const TSShape::ConvexHullAccelerator* accelerator(TSShape* shape, S32 detail)
   {
      // The same tests getAccelerator makes before handing out a built hull.
      if (detail >= 0 && detail < shape->details.count && shape->hullAccelerators.size() >= U32(shape->details.count))
         if (const TSShape::ConvexHullAccelerator* hull = shape->hullAccelerators[detail])
            return hull;
      return shape->getAccelerator(detail);
   }
   /// The resource's shape, cast again only when its instance changes: the cast ran for every
   /// support point, and its result depends only on the instance, which the resource keeps alive.
   inline TSShape* shapeOf(const Resource<TSShape>& resource, ResourceInstance*& castFrom, TSShape*& shape)
   {
      ResourceInstance* instance = resource.getResourceObject() ? resource.getResourceObject()->mInstance : nullptr;
      if (instance != castFrom || !instance)
      {
         castFrom = instance;
         shape = resource.getObject();
      }
      return shape;
   }
   /// The current transform of the node that carries the detail's first mesh, null for none.
   const MatrixF* findNodeTransform(TSShapeInstance* instance, S32 detail);
   /// Whether the working list holds a convex of that type, object and hull index already.
   template <class T> bool isListed(Convex* convex, U32 type, SceneObject* owner, S32 hullId)
   {
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      {
         const Convex* other = node->mConvex;
         if (other->getType() == type && other->getObject() == owner && static_cast<const T*>(other)->hullId == hullId)
            return true;
      }
      return false;
   }
}

/// One collision detail of a game shape as a convex hull.
class ShapeBaseConvex : public Convex
{
public:
   ShapeBaseConvex() { mType = ShapeBaseConvexType; }

   const MatrixF& getTransform() const override;
   Box3F getBoundingBox(const MatrixF& transform, const Point3F& scale) const override;
   Box3F getBoundingBox() const override;
   Point3F support(const VectorF& direction) const override;
   void holdSupport() override { mHeldHull = getHull(); }
   void releaseSupport() override { mHeldHull = nullptr; }
   void getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;
   /// The hull read: built once and left as it is until its shape frees it.
   const void* getGeometryKey() const override { return getHull(); }
   void findNodeTransform();

   ShapeBase* pShapeBase = nullptr;
   const MatrixF* nodeTransform = nullptr;
   const MatrixF* transform = nullptr; ///< null: the owner's object transform
   S32 hullId = 0;                     ///< index into the datablock's collision details
   Box3F box;

private:
   const TSShape::ConvexHullAccelerator* getHull() const;

   mutable ResourceInstance* mCastFrom = nullptr; ///< the instance mShape was cast from
   mutable TSShape* mShape = nullptr;
   /// The hull getHull gave as the running query began; null outside one (or for no hull).
   const TSShape::ConvexHullAccelerator* mHeldHull = nullptr;
   /// The last transform worked out and what it came from.
   mutable bool mProductCached = false;
   mutable MatrixF mProductObject = MatrixF(true);
   mutable MatrixF mProductNode = MatrixF(true);
   mutable MatrixF mProduct = MatrixF(true);
   /// The last box worked out and what it came from.
   mutable bool mBoxCached = false;
   mutable MatrixF mBoxMatrix = MatrixF(true);
   mutable Point3F mBoxScale = Point3F(0.0f);
   mutable Box3F mBoxLocal;
   mutable Box3F mBoxWorld;
};
