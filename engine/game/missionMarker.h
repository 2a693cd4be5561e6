// Mission markers: invisible shapes that mark places for scripts, waypoints shown on HUDs, spawn spheres.
#pragma once

#include "game/shapeBase.h"

/// The datablock of every marker: the shape datablock's fields.
class MissionMarkerData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DECLARE_CONOBJECT(MissionMarkerData);
};

/// A place for scripts, ghosted to every client and in the scene only while the editor is open.
class MissionMarker : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum MissionMarkerMasks
   {
      PositionMask = Parent::NextFreeMask,
      NextFreeMask = Parent::NextFreeMask << 1,
   };

   MissionMarker();
   DECLARE_CONOBJECT(MissionMarker);

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;

   bool isAddedToScene() const { return mAddedToScene; }

protected:
   MissionMarkerData* mDataBlock = nullptr;
   bool mAddedToScene = false;
};

class WayPoint;

/// A waypoint's team: the id, and the waypoint that is told when script changes it.
struct WayPointTeam
{
   S32 mTeamId = 0;
   WayPoint* mWayPoint = nullptr;
};

/// The console type of a waypoint's team field: its team id as an integer.
DefineConsoleType(TypeWayPointTeam)

   /// A named, team-owned point that clients show on their HUDs: its ghosts join "WayPointSet".
   class WayPoint : public MissionMarker
{
   typedef MissionMarker Parent;

public:
   enum WayPointMasks
   {
      UpdateNameMask = Parent::NextFreeMask,
      UpdateTeamMask = Parent::NextFreeMask << 1,
      UpdateHiddenMask = Parent::NextFreeMask << 2,
      NextFreeMask = Parent::NextFreeMask << 3,
   };

   WayPoint();
   DECLARE_CONOBJECT(WayPoint);
   static void declareFields();

   bool onAdd() override;
   void afterInspectorApply() override;
   void setHidden(bool hidden) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   StringTableEntry getWayPointName() const { return mName; }
   S32 getTeam() const { return mTeam.mTeamId; }

private:
   StringTableEntry mName;
   WayPointTeam mTeam;
};

/// A spawn area: a radius and the weights scripts choose spawn points by.
class SpawnSphere : public MissionMarker
{
   typedef MissionMarker Parent;

public:
   enum SpawnSphereMasks
   {
      UpdateSphereMask = Parent::NextFreeMask,
      NextFreeMask = Parent::NextFreeMask << 1,
   };

   SpawnSphere();
   DECLARE_CONOBJECT(SpawnSphere);
   static void declareFields();

   bool onAdd() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   F32 mRadius = 100.0f;
   F32 mSphereWeight = 100.0f;
   F32 mIndoorWeight = 100.0f;
   F32 mOutdoorWeight = 100.0f;
};
