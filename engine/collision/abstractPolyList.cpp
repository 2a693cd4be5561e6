// AbstractPolyList: transforms, interest tests and the box filler shared by every collector.
#include "collision/abstractPolyList.h"

#include "platform/platformAssert.h"

AbstractPolyList::AbstractPolyList()
   : mBaseMatrix(true), mTransformMatrix(true), mMatrix(true), mScale(1.0f), mInterestNormal(0.0f)
{
   PlaneTransformer::getIdentity(mPlaneTransformer);
}

AbstractPolyList::~AbstractPolyList()
{
   mInterestNormalRegistered = false;
}

void AbstractPolyList::setObjectTransform(const MatrixF* objectTransform, const Point3F& scale)
{
   AssertFatal(objectTransform, "AbstractPolyList::setObjectTransform: no transform");
   mTransformMatrix = *objectTransform;
   mMatrix.mul(mBaseMatrix, *objectTransform);
   mScale = scale;
   mPlaneTransformer.set(mMatrix, mScale);
}

void AbstractPolyList::setInterestNormal(const Point3F& normal)
{
   mInterestNormalRegistered = true;
   mInterestNormal = normal;
}

bool AbstractPolyList::getMapping(MatrixF*, Box3F*)
{
   return false;
}

bool AbstractPolyList::isInterestedInPlane(const PlaneF& plane)
{
   if (!mInterestNormalRegistered)
      return true;
   return mDot(transformPlane(plane).getNormal(), mInterestNormal) < 0.0f;
}

bool AbstractPolyList::isInterestedInPlane(U32 index)
{
   if (!mInterestNormalRegistered)
      return true;
   return mDot(getIndexedPlane(index).getNormal(), mInterestNormal) < 0.0f;
}

void AbstractPolyList::addBox(const Box3F& box)
{
   const Point3F& m = box.min;
   const Point3F& M = box.max;
   // Each index as the list gave it: a merging list may hand back an earlier point's.
   const U32 corners[8] = {
      addPoint(Point3F(m.x, m.y, m.z)), addPoint(Point3F(m.x, M.y, m.z)), addPoint(Point3F(M.x, M.y, m.z)),
      addPoint(Point3F(M.x, m.y, m.z)), addPoint(Point3F(M.x, m.y, M.z)), addPoint(Point3F(m.x, m.y, M.z)),
      addPoint(Point3F(m.x, M.y, M.z)), addPoint(Point3F(M.x, M.y, M.z)),
   };

   // Wound so that every face's plane normal points out of the box: -z, +z, -y, -x, +y, +x.
   static constexpr U32 faces[6][4] = {
      { 3, 2, 1, 0 }, { 7, 4, 5, 6 }, { 0, 5, 4, 3 }, { 6, 5, 0, 1 }, { 7, 6, 1, 2 }, { 4, 7, 2, 3 },
   };
   for (U32 f = 0; f < 6; f++)
   {
      begin(0, f);
      for (U32 corner : faces[f])
         vertex(corners[corner]);
      plane(corners[faces[f][0]], corners[faces[f][1]], corners[faces[f][2]]);
      end();
   }
}
