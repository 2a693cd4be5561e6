// Static shape instances: a shape file standing in the world as scenery, drawn lit and fogged and
// offering its collision and line-of-sight details.
#pragma once

#include "collision/convex.h"
#include "core/resManager.h"
#include "game/shapeDetail.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"

class TSShapeInstance;

class TSStatic : public SceneObject
{
   typedef SceneObject Parent;
   friend class TSStaticConvex;

public:
   /// Every update carries the whole placement; the first also the lighting fields.
   enum TSStaticMasks
   {
      InitialUpdateMask = 0x1,
   };
   static constexpr U32 MaxLightGhosts = 7;
   static constexpr U32 MaxNameLength = 255;

   TSStatic();
   ~TSStatic() override;
   DECLARE_CONOBJECT(TSStatic);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;

   void setShapeName(const char* name);
   const char* getShapeName() const { return mShapeName ? mShapeName : ""; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   const Vector<S32>& getCollisionDetails() const { return mCollisionDetails; }
   const Vector<S32>& getLOSDetails() const { return mLOSDetails; }

private:
   Convex* mConvexList = nullptr;
   StringTableEntry mShapeName = nullptr;
   U32 mShapeHash = 0;
   Resource<TSShape> mShape;
   TSShapeInstance* mShapeInstance = nullptr;
   ShapeDetail mShapeDetail; ///< the detail manager's view of mShapeInstance
   Vector<S32> mCollisionDetails;
   Vector<S32> mLOSDetails;
};

/// One collision detail of a static shape instance as a convex hull.
class TSStaticConvex : public Convex
{
public:
   TSStaticConvex() { mType = TSStaticConvexType; }

   const MatrixF& getTransform() const override;
   Box3F getBoundingBox(const MatrixF& transform, const Point3F& scale) const override;
   Box3F getBoundingBox() const override;
   Point3F support(const VectorF& direction) const override;
   void holdSupport() override { mHeldHull = getHull(); }
   void releaseSupport() override { mHeldHull = nullptr; }
   void getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   TSStatic* pStatic = nullptr;
   const MatrixF* nodeTransform = nullptr;
   S32 hullId = 0; ///< index into the owner's collision details
   Box3F box;

private:
   const TSShape::ConvexHullAccelerator* getHull() const;

   mutable ResourceInstance* mCastFrom = nullptr; ///< the instance mShape was cast from
   mutable TSShape* mShape = nullptr;
   /// The hull getHull gave as the running query began; null outside one (or for no hull).
   const TSShape::ConvexHullAccelerator* mHeldHull = nullptr;
};
