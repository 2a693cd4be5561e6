// Mission paths: a Path group of Marker knots, built into the server's path manager.
#pragma once

#include "console/objects/simSet.h"
#include "sim/sceneObject.h"

/// A group of markers that makes one path; the server's path manager keeps its knots under
/// `pathId` once the path has been built.
class Path : public SimGroup
{
   typedef SimGroup Parent;

public:
   DECLARE_CONOBJECT(Path);
   static void declareFields();

   using SimGroup::addObject;
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;

   /// Rebuilds the server's entry from the markers, taking an id first when the path has none.
   void updatePath();
   /// Non-markers first, then markers by ascending seqNum.
   void sortMarkers();

   S32 getPathId() const { return mPathId; }
   bool isLooping() const { return mIsLooping; }

private:
   S32 mPathId = -1;
   bool mIsLooping = true;
};

/// One knot of a path, placed in the world editor; seen by clients only while the editor is
/// active.
class Marker : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum KnotType
   {
      KnotNormal = 0,
      KnotPositionOnly = 1,
      KnotKink = 2,
   };

   Marker();
   DECLARE_CONOBJECT(Marker);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void onGroupAdd() override;
   void afterInspectorApply() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   S32 mSeqNum = 0;
   S32 mSmoothingType = 1;
   S32 mKnotType = KnotNormal;
   S32 mMSToNext = 1000;
};
