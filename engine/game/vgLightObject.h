// The lighting pack's placeable lights: static (baked by the scene relight) or dynamic, point or
// spot, with the pack's per-light options, attachment to a shape's mount point and colouring by a
// particle emitter; and their twin classes, which differ only in name.
#pragma once

#include "console/objects/simBase.h"
#include "game/fxBase/fxLight.h"

class vgLightObjectData : public fxLightData
{
   typedef fxLightData Parent;

public:
   vgLightObjectData();
   DECLARE_CONOBJECT(vgLightObjectData);
   static void declareFields();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   bool staticLight = false;
   bool spotLight = false;
   F32 spotAngle = 1.0f;
   bool advancedLightingModel = true;
   bool effectsDTSObjects = true;
   bool castsShadows = true;
   bool diffuseRestrictZone = false;
   bool ambientRestrictZone = false;
   F32 localAmbientAmount = 0.0f;
   bool smoothSpotLight = false;
   bool doubleSidedAmbient = false;
   StringTableEntry lightingModelName;
   bool useNormals = true;
   S32 mountPoint = 0;
   MatrixF mountTransform = MatrixF(true);
};

class vgUniversalStaticLightData : public vgLightObjectData
{
   typedef vgLightObjectData Parent;

public:
   DECLARE_CONOBJECT(vgUniversalStaticLightData);
};

/// What a light object needs of particle emitter nodes, which live with the effects: each does
/// nothing until installed.
struct LightEmitterHooks
{
   /// Whether an object is a particle emitter node.
   bool (*isEmitterNode)(SimObject* object) = nullptr;
   /// The average colour of a node's live particles (summed from (0, 0, 0, 1), divided by their
   /// count when there are any); false without an emitter.
   bool (*getAverageParticleColour)(SimObject* node, ColorF* colour) = nullptr;
};

class vgLightObject : public fxLight
{
   typedef fxLight Parent;

public:
   enum vgLightObjectMasks
   {
      EmitterMask = BIT(2),
      AttachMask = BIT(3),
   };
   static constexpr U32 GhostIndexBits = 12;

   vgLightObject();
   ~vgLightObject() override;
   DECLARE_CONOBJECT(vgLightObject);
   static void declareFields();
   static void setEmitterHooks(const LightEmitterHooks* hooks);
   static const LightEmitterHooks& getEmitterHooks();
   /// The light-group seam of the light manager: the static light of a ghost that is a light
   /// object with its static light on and enabled, or null.
   static LightInfo* getLightGroupLight(SimObject* ghost);

   bool onAdd() override;
   void afterInspectorApply() override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void updateAttachment() override;
   GameBase* getAttachedObject() override { return mAttachedObject; }

   /// Server only: follow `object`, or stop following.
   void attachToObject(GameBase* object);
   void detachFromObject();

   vgLightObjectData* getLightObjectData() const { return mLightData; }
   S32 getAttachedGhostIndex() const { return mAttachedGhostIndex; }
   S32 getEmitterGhostIndex() const { return mEmitterGhostIndex; }
   bool isAttached() const { return mAttached; }

protected:
   /// Drops the attached object and its index (a ghost whose update says none).
   void dropAttachment();

   vgLightObjectData* mLightData = nullptr;
   bool mHasEmitter = false;
   S32 mEmitterGhostIndex = -1;
   S32 mAttachedGhostIndex = -1;
   SimObjectPtr<SimObject> mEmitter;
   SimObjectPtr<GameBase> mAttachedObject;
   S32 mZone = -1;
   F32 mParticleColorAttenuation = 1.0f;
   StringTableEntry mParticleEmitterName;
};

class vgUniversalStaticLight : public vgLightObject
{
   typedef vgLightObject Parent;

public:
   DECLARE_CONOBJECT(vgUniversalStaticLight);
};
