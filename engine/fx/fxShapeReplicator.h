// Scattered copies of one shape: a placed object whose settings every client (and, for
// collision, the server) turns into static shapes dropped onto the ground around it.
#pragma once

#include <vector>

#include "fx/replicatorPlacement.h"
#include "game/tsStatic.h"
#include "math/color.h"
#include "math/mRandomGenerator.h"
#include "sim/sceneObject.h"

/// One copy: a static shape of a class of its own, so that editors and scripts can tell it apart.
class fxShapeReplicatedStatic : public TSStatic
{
   typedef TSStatic Parent;

public:
   DECLARE_CONOBJECT(fxShapeReplicatedStatic);
   void setTransform(const MatrixF& mat) override;
};

class fxShapeReplicator : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      ReplicationMask = BIT(0),
      LightingMask = BIT(1),
   };
   /// What a server may ask of a client: more is refused as it arrives.
   static constexpr S32 MaxShapeCount = 10000;
   static constexpr S32 MaxRetries = ReplicatorPlacement::MaxRetries;

   struct Settings : ReplicatorPlacement::Area
   {
      bool hideReplications = false;
      StringTableEntry shapeFile = nullptr;
      S32 shapeCount = 10;
      S32 shapeRetries = 100;
      bool alignToTerrain = false;
      bool interactions = true;
      Point3F terrainAlignment = Point3F(1.0f, 1.0f, 1.0f);
      bool fixShapeAspect = false;
      Point3F shapeScaleMin = Point3F(1.0f, 1.0f, 1.0f), shapeScaleMax = Point3F(1.0f, 1.0f, 1.0f);
      Point3F shapeRotateMin = Point3F(0.0f, 0.0f, 0.0f), shapeRotateMax = Point3F(0.0f, 0.0f, 0.0f);
      S32 offsetZ = 0;
   };

   fxShapeReplicator();
   ~fxShapeReplicator() override;
   DECLARE_CONOBJECT(fxShapeReplicator);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// Destroys the copies and builds them again (a server only with Interactions).
   void rebuild();
   void createShapes();
   void destroyShapes();
   /// Starts the build on every client replicator.
   static void startClientReplication();
   /// The ground changed everywhere: every replicator that has built builds again on it.
   static void rebuildAll();
   /// The ground changed within `area` (world x and y): the copies standing there are set down
   /// on it again, where they stood.
   static void replantAll(const Box3F& area);
   void replant(const Box3F& area);
   /// A copy's Euler angles with AlignToTerrain: the ground normal scaled by TerrainAlignment.
   static Euler3F terrainAngles(const Point3F& normal, const Point3F& alignment);

   const std::vector<fxShapeReplicatedStatic*>& getCopies() const { return mCopies; }
   bool isReplicationStarted() const { return mReplicationStarted; }

   Settings mSettings;

private:
   U32 mRingPhase = 0; ///< degrees
   bool mReplicationStarted = false;
   bool mAddedToScene = false;
   std::vector<fxShapeReplicatedStatic*> mCopies;
   MRandomLCG mRandom;
};
