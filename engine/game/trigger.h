// Triggers: convex volumes that tell script when moving objects enter, stay in and leave them.
#pragma once

#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "game/gameBase.h"

class Convex;

/// The trigger's datablock: how often, in milliseconds, the trigger checks who is still inside.
class TriggerData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   TriggerData();
   DECLARE_CONOBJECT(TriggerData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 tickPeriodMS = 100;
};

/// The console type of a trigger's volume: a corner and three edge vectors, twelve numbers; the
/// edges must be left-handed for the planes to face out.
DefineConsoleType(TypeTriggerPolyhedron)

   /// Fills a box polyhedron from a corner and three edge vectors.
   void buildTriggerPolyhedron(Polyhedron* out, const Point3F& corner, const Point3F& a, const Point3F& b,
                               const Point3F& c);

/// A convex volume that objects report themselves to as they move; it keeps the list of those
/// inside and calls its datablock's "onEnterTrigger", "onTickTrigger" and "onLeaveTrigger". It
/// works on the server; clients see it only while the editor is open, and their copy calls nothing.
class Trigger : public GameBase
{
   typedef GameBase Parent;

public:
   /// What a volume may hold: a convex volume of at most 32 faces (the clip masks' width) has at
   /// most 60 corners and 90 edges.
   static constexpr U32 MaxPlanes = 32;
   static constexpr U32 MaxPoints = 60;
   static constexpr U32 MaxEdges = 90;

   Trigger();
   ~Trigger() override;
   DECLARE_CONOBJECT(Trigger);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void setTransform(const MatrixF& mat) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// Called by a moving object that touched the trigger: enters it when it reaches inside.
   void tryEnterObject(GameBase* object);
   /// Whether some polygon of the object reaches inside the volume.
   bool testObject(GameBase* object);
   void setTriggerPolyhedron(const Polyhedron& polyhedron);
   const Polyhedron& getTriggerPolyhedron() const { return mTriggerPolyhedron; }

   U32 getNumTriggeringObjects() const { return mObjects.size(); }
   GameBase* getObject(U32 index) const { return mObjects[index]; }

private:
   void updateClipTransform();
   void callDataBlock(const char* method, GameBase* object);

   Polyhedron mTriggerPolyhedron;
   EarlyOutPolyList mClippedList;
   Vector<GameBase*> mObjects;
   TriggerData* mDataBlock = nullptr;
   U32 mLastThink = 0; ///< milliseconds since the last check
   Convex* mConvexList = nullptr;
};
