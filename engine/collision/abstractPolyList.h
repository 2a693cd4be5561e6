// AbstractPolyList: the protocol through which objects hand their polygons to a collector.
#pragma once

#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/planeTransformer.h"

class SceneObject;

/// A filler, per object: setObjectTransform, setCurrentObject, any addPoint and addPlane, then per
/// polygon begin, its vertex calls and one plane call in either order, and end. Points and planes
/// arrive in object space and are stored in the list's space (base matrix * object transform,
/// after the object's scale).
class AbstractPolyList
{
public:
   virtual ~AbstractPolyList();

   void setBaseMatrix(const MatrixF& base) { mBaseMatrix = base; }
   void setObjectTransform(const MatrixF* objectTransform, const Point3F& scale);
   void setCurrentObject(SceneObject* object) { mCurrObject = object; }
   /// The object transform and scale last set (callers that place parts save and restore them).
   const MatrixF& getTransformMatrix() const { return mTransformMatrix; }
   const Point3F& getScale() const { return mScale; }
   void setInterestNormal(const Point3F& normal);
   void clearInterestNormal() { mInterestNormalRegistered = false; }
   /// Eight corners and six outward-facing quads, surface keys 0 to 5.
   void addBox(const Box3F& box);

   virtual bool isEmpty() const = 0;
   virtual U32 addPoint(const Point3F& p) = 0;
   virtual U32 addPlane(const PlaneF& plane) = 0;
   virtual void begin(U32 material, U32 surfaceKey) = 0;
   /// The plane through three stored vertices: normal = normalised (A - B) x (C - B).
   virtual void plane(U32 v1, U32 v2, U32 v3) = 0;
   virtual void plane(const PlaneF& p) = 0;
   virtual void plane(U32 index) = 0;
   virtual void vertex(U32 vi) = 0;
   virtual void end() = 0;

   /// True when the list works in a space of its own: its transform from the filled object's space
   /// and the box it covers there.
   virtual bool getMapping(MatrixF* transform, Box3F* box);
   /// With an interest normal set, planes facing along it (dot 0 or more) are of no interest.
   virtual bool isInterestedInPlane(const PlaneF& plane);
   virtual bool isInterestedInPlane(U32 index);

protected:
   AbstractPolyList();

   virtual const PlaneF& getIndexedPlane(U32 index) = 0;

   /// Object space to list space: the scale, then the matrix.
   Point3F transformPoint(const Point3F& p) const
   {
      Point3F out;
      mMatrix.mulP(p * mScale, &out);
      return out;
   }
   PlaneF transformPlane(const PlaneF& p) const
   {
      PlaneF out;
      mPlaneTransformer.transform(p, out);
      return out;
   }

   SceneObject* mCurrObject = nullptr;
   MatrixF mBaseMatrix;
   MatrixF mTransformMatrix;
   MatrixF mMatrix;
   Point3F mScale;
   PlaneTransformer mPlaneTransformer;
   bool mInterestNormalRegistered = false;
   Point3F mInterestNormal;
};
