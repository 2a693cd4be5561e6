#include "game/shapeDetail.h"

#include "ts/tsShape.h"

void ShapeDetail::selectPotential(TSShapeInstance* shapeInstance, F32 dist, F32 invScale)
{
   instance = shapeInstance;
   if (gDetailManager)
      gDetailManager->selectPotentialDetails(this, dist, invScale, DetailManager::smStaticPolicy);
   else
      shapeInstance->selectDetailByDistance(dist * invScale);
}

bool ShapeDetail::selectCurrent(TSShapeInstance* shapeInstance)
{
   if (!gDetailManager)
      return shapeInstance->getCurrentDetail() >= 0;
   // A record made for the instance an object held before does not answer for its new one.
   if (instance != shapeInstance)
      return false;
   return gDetailManager->selectCurrentDetail(this) && shapeInstance->getCurrentDetail() >= 0;
}

S32 ShapeDetail::selectDetailByDistance(F32 adjustedDistance)
{
   return instance->selectDetailByDistance(adjustedDistance);
}

F32 ShapeDetail::getCurrentIntraDetail() const
{
   return instance->getCurrentIntraDetail();
}

void ShapeDetail::setCurrentDetail(S32 level, F32 intraDetail)
{
   instance->setCurrentDetail(level, intraDetail);
}

S32 ShapeDetail::getDetailPolyCount(S32 level) const
{
   const TSShape* shape = instance->getShape();
   return level >= 0 && level < shape->details.count ? shape->details[level].polyCount : 0;
}

F32 ShapeDetail::getDetailSize(S32 level) const
{
   const TSShape* shape = instance->getShape();
   return level >= 0 && level < shape->details.count ? shape->details[level].size : 0.0f;
}

S32 ShapeDetail::getSmallestVisibleDetail() const
{
   return instance->getShape()->smallestVisibleDetail;
}
