/*
 * Lets the detail manager choose a level for a shape instance or part instance that it reaches
 * through the DetailInstance interface. Drawing takes two steps in order: selectPotential notes
 * the instance and hands this record to gDetailManager, then selectCurrent asks for the outcome
 * and tells the caller whether there is a level to draw. The other methods forward to the noted
 * instance without a null test, so selectPotential has to come before them.
 */
#include "game/shapeDetail.h"

#include "ts/tsShape.h"

void ShapeDetail::selectPotential(TSShapeInstance* shapeInstance, F32 dist, F32 invScale)
{
   instance = shapeInstance;
   // The manager gets distance and scale apart; without one they are multiplied here, so dist 100
   // with invScale 0.5 picks the level for 50.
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
   // Even when the manager agrees, a negative level on the instance means there is nothing to
   // draw.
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
   // A level outside the shape's list counts as 0 polygons instead of reading past the array.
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

//--- parts ---------------------------------------------------------------------------------------

void PartDetail::selectPotential(TSPartInstance* partInstance, F32 dist, F32 invScale)
{
   part = partInstance;
   if (gDetailManager)
      gDetailManager->selectPotentialDetails(this, dist, invScale, DetailManager::smStaticPolicy);
   else
      partInstance->selectDetailByDistance(dist * invScale);
}

bool PartDetail::selectCurrent(TSPartInstance* partInstance)
{
   if (!gDetailManager)
      return partInstance->currentObjectDetail >= 0;
   if (part != partInstance)
      return false;
   return gDetailManager->selectCurrentDetail(this) && partInstance->currentObjectDetail >= 0;
}

S32 PartDetail::selectDetailByDistance(F32 adjustedDistance)
{
   part->selectDetailByDistance(adjustedDistance);
   // The chosen level is read back from the part, where its own selection leaves it.
   return part->currentObjectDetail;
}

F32 PartDetail::getCurrentIntraDetail() const
{
   return part->currentIntraDetail;
}

void PartDetail::setCurrentDetail(S32 level, F32 intraDetail)
{
   part->currentObjectDetail = level;
   part->currentIntraDetail = intraDetail;
}

S32 PartDetail::getDetailPolyCount(S32 level) const
{
   return part->getPolyCount(level);
}

F32 PartDetail::getDetailSize(S32 level) const
{
   return part->getDetailSize(level);
}

S32 PartDetail::getSmallestVisibleDetail() const
{
   return part->sourceShape->getShape()->smallestVisibleDetail;
}
