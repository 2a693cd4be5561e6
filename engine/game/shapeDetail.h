// A shape or part instance as the detail manager records it: the level chosen while the scene is queued, handed back when it draws.
#pragma once

#include "sceneGraph/detailManager.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"

/// Lives as long as the object that draws the instance, so that the manager's record of it stays
/// attached from frame to frame; `instance` is the one drawn now.
class ShapeDetail : public DetailInstance
{
public:
   ShapeDetail() = default;
   // A copy starts without a record: the manager's record names the original.
   ShapeDetail(const ShapeDetail&) : DetailInstance() {}
   ShapeDetail& operator=(const ShapeDetail&) { return *this; }

   /// Records the level for this frame while the scene is queued; without a detail manager the
   /// level is chosen at once.
   void selectPotential(TSShapeInstance* shapeInstance, F32 dist, F32 invScale);
   /// Gives the instance the level recorded this frame; false when none was (not queued, or too
   /// far to draw). Without a detail manager, whether the instance has a level.
   bool selectCurrent(TSShapeInstance* shapeInstance);

   S32 selectDetailByDistance(F32 adjustedDistance) override;
   F32 getCurrentIntraDetail() const override;
   void setCurrentDetail(S32 level, F32 intraDetail) override;
   S32 getDetailPolyCount(S32 level) const override;
   F32 getDetailSize(S32 level) const override;
   S32 getSmallestVisibleDetail() const override;

private:
   TSShapeInstance* instance = nullptr;
};

/// The same for a part of a broken shape (debris): its levels are its source shape's up to the
/// smallest visible one, its polygons its own meshes'.
class PartDetail : public DetailInstance
{
public:
   PartDetail() = default;
   PartDetail(const PartDetail&) : DetailInstance() {}
   PartDetail& operator=(const PartDetail&) { return *this; }

   void selectPotential(TSPartInstance* partInstance, F32 dist, F32 invScale);
   bool selectCurrent(TSPartInstance* partInstance);

   S32 selectDetailByDistance(F32 adjustedDistance) override;
   F32 getCurrentIntraDetail() const override;
   void setCurrentDetail(S32 level, F32 intraDetail) override;
   S32 getDetailPolyCount(S32 level) const override;
   F32 getDetailSize(S32 level) const override;
   S32 getSmallestVisibleDetail() const override;

private:
   TSPartInstance* part = nullptr;
};
