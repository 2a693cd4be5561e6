// Shape-based game objects: the shape datablock and the object with damage, energy, mounting, threads, sounds.
#pragma once

#include "audio/audio.h"
#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "game/shapeDetail.h"
#include "game/shapeImage.h"
#include "lighting/vgObjectShadows.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "sceneGraph/lightInfo.h"
#include "sim/netStringTable.h"

class AbstractPolyList;
class AudioProfile;
struct RayInfo;
class SphereF;
class Convex;
class SceneState;
class SceneRenderImage;
class LightManager;
class ShapeBase;
class TSShape;
class TSShapeInstance;
class TSThread;

/// True while the world editor is open; its enable and disable hooks reach every object.
extern bool missionEditorActive;

/// What the shape layer needs of effects that live above it; each entry may stay null, and then
/// nothing is made.
struct ShapeBaseHooks
{
   //--- what projectiles and items show (nothing until the effects are installed) --------------------
   /// Makes the explosion of `data` at `position` blown along `normal` after a hit on an object of
   /// type `collideType`; false when none was made.
   bool (*makeProjectileExplosion)(GameBaseData* data, const Point3F& position, const Point3F& normal,
                                   U32 collideType) = nullptr;
   /// Makes the splash of `data` where a trail crosses the water surface at `position`.
   void (*makeSplash)(GameBaseData* data, const MatrixF& transform, const Point3F& position) = nullptr;
   /// A particle emitter of `data` on the client, or null; it lives until deleteEmitterWhenEmpty.
   SimObject* (*makeParticleEmitter)(GameBaseData* data) = nullptr;
   /// Emits along `from` to `to` with the emission axis and the emitter's velocity, over `ms`.
   void (*emitParticles)(SimObject* emitter, const Point3F& from, const Point3F& to, const Point3F& axis,
                         const Point3F& velocity, U32 ms) = nullptr;
   void (*deleteEmitterWhenEmpty)(SimObject* emitter) = nullptr;

   /// Whether a datablock may serve as an explosion or as debris of a shape.
   bool (*isExplosionData)(SimDataBlock* dataBlock) = nullptr;
   bool (*isDebrisData)(SimDataBlock* dataBlock) = nullptr;
   /// Makes the explosion of `data` for `shape` at `transform`, centred on `center` and blown along
   /// `normal`.
   void (*makeExplosion)(ShapeBase* shape, GameBaseData* data, const MatrixF& transform, const Point3F& center,
                         const Point3F& normal) = nullptr;
   /// Breaks the shape into debris flying from `center` around `direction`.
   void (*makeDebris)(ShapeBase* shape, const Point3F& center, const Point3F& direction) = nullptr;
   //--- mounted images ------------------------------------------------------------------------------
   /// Whether a datablock may serve as an image state's particle emitter.
   bool (*isEmitterData)(SimDataBlock* dataBlock) = nullptr;
   /// Emits from the emitter's last position (or from `point` when `useLastPosition` is false) up to
   /// `point`, along `axis`, with `velocity`, over `ms` milliseconds.
   void (*emitParticlesAtPoint)(SimObject* emitter, const Point3F& point, bool useLastPosition, const Point3F& axis,
                                const Point3F& velocity, U32 ms) = nullptr;
   /// Ejects a shell casing of debris datablock `casing` at `transform`, flying with `velocity`.
   void (*ejectCasing)(GameBaseData* casing, const MatrixF& transform, const Point3F& velocity) = nullptr;
};

/// The datablock of every shape-based game object: its shape and the nodes, details and sequences
/// found in it, physics, damage, energy and camera limits.
class ShapeBaseData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      MaxMountPoints = 32,
      NumHudRenderImages = 8,
      /// The mount point that holds the "AIRepairNode".
      AIRepairNode = 31,
   };

   ShapeBaseData();
   ~ShapeBaseData() override;
   DECLARE_CONOBJECT(ShapeBaseData);
   static void declareFields();

   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// The shape's bounds free of interiors and static shapes when placed at `transform`.
   bool checkDeployPos(const MatrixF& transform) const;
   /// A transform standing at `position` on a surface with `normal`.
   static MatrixF getDeployTransform(const Point3F& position, const Point3F& normal);

   bool shadowEnable = false;
   bool shadowCanMove = false;
   bool shadowCanAnimate = false;
   StringTableEntry shapeName;
   StringTableEntry cloakTexName;
   GameBaseData* debris = nullptr;
   S32 debrisID = 0;
   StringTableEntry debrisShapeName;
   Resource<TSShape> debrisShape;
   GameBaseData* explosion = nullptr;
   S32 explosionID = 0;
   GameBaseData* underwaterExplosion = nullptr;
   S32 underwaterExplosionID = 0;
   F32 mass = 1.0f;
   F32 drag = 0.0f;
   F32 density = 1.0f;
   F32 maxEnergy = 0.0f;
   F32 maxDamage = 1.0f;
   F32 repairRate = 0.0033f; ///< damage repaired per tick from the repair reserve
   F32 disabledLevel = 1.0f;
   F32 destroyedLevel = 1.0f;
   F32 cameraMaxDist = 0.0f;
   F32 cameraMinDist = 0.2f;
   F32 cameraDefaultFov = 90.0f; ///< degrees
   F32 cameraMinFov = 5.0f;
   F32 cameraMaxFov = 120.0f;
   Resource<TSShape> shape;
   U32 crc = 0;
   bool computeCRC = false;
   S32 eyeNode = -1;
   S32 cameraNode = -1;
   S32 shadowNode = -1;
   S32 mountPointNode[MaxMountPoints];
   S32 debrisDetail = -1;
   S32 damageSequence = -1;
   S32 hulkSequence = -1;
   bool observeThroughObject = false;
   StringTableEntry hudImageNameFriendly[NumHudRenderImages];
   StringTableEntry hudImageNameEnemy[NumHudRenderImages];
   TextureHandle hudImageFriendly[NumHudRenderImages];
   TextureHandle hudImageEnemy[NumHudRenderImages];
   bool hudRenderCenter[NumHudRenderImages];
   bool hudRenderModulated[NumHudRenderImages];
   bool hudRenderAlways[NumHudRenderImages];
   bool hudRenderDistance[NumHudRenderImages];
   bool hudRenderName[NumHudRenderImages];
   Vector<S32> collisionDetails;
   Vector<Box3F> collisionBounds;
   Vector<S32> LOSDetails;
   F32 shadowBlobLevel = 2.0f;
   F32 shadowMinLevel = 2.0f;
   bool emap = false;
   bool firstPersonOnly = false;
   bool useEyePoint = false;
   bool aiAvoidThis = false;
   bool isInvincible = false;
   bool renderWhenDestroyed = true;
   bool inheritEnergyFromMount = false;

private:
   bool loadShape(Resource<TSShape>& into, const char* name, bool server, const char* message, char errorBuffer[256]);
   void findDetailsAndNodes(const char* name);

public:
   /// Whether the shape's textures are all there; asked only while a client's connection requires
   /// missing files, true otherwise. Every client loader of a shape fails on false, so that the
   /// textures are asked for from the server.
   static bool hasMaterials(Resource<TSShape>& loaded);
};

/// The base of every shape-based game object: an instance of its datablock's shape, damage and energy,
/// objects mounted on its mount points, four image slots, four script threads and four sound slots.
class ShapeBase : public GameBase
{
   typedef GameBase Parent;
   friend class ShapeBaseData;

public:
   enum PublicConstants
   {
      MaxMountedImages = 4,
      MaxScriptThreads = 4,
      MaxSoundThreads = 4,
      MaxMountPoints = ShapeBaseData::MaxMountPoints,
      MaxTriggerKeys = 6,
      /// Sequence numbers travel in 6 bits; 63 is refused.
      MaxThreadSequence = 62,
      /// Immediate image state transitions one call may take: a machine without a cycle passes
      /// each state at most once for each value of the loaded flag.
      MaxImmediateTransitions = 2 * ShapeBaseImageData::MaxStates,
   };

   enum ShapeBaseMasks
   {
      NameMask = Parent::NextFreeMask,        // 0x20
      DamageMask = Parent::NextFreeMask << 1, // 0x40
      NoWarpMask = Parent::NextFreeMask << 2, // 0x80, not used here
      MountedMask = Parent::NextFreeMask << 3,
      CloakMask = Parent::NextFreeMask << 4,
      ShieldMask = Parent::NextFreeMask << 5,
      InvincibleMask = Parent::NextFreeMask << 6,
      SkinMask = Parent::NextFreeMask << 7,
      SoundMaskN = Parent::NextFreeMask << 8,        // 0x2000 << slot
      ThreadMaskN = SoundMaskN << MaxSoundThreads,   // 0x20000 << slot
      ImageMaskN = ThreadMaskN << MaxScriptThreads,  // 0x200000 << slot
      NextFreeMask = ImageMaskN << MaxMountedImages, // 0x2000000
      SoundMask = SoundMaskN * ((1 << MaxSoundThreads) - 1),
      ThreadMask = ThreadMaskN * ((1 << MaxScriptThreads) - 1),
      ImageMask = ImageMaskN * ((1 << MaxMountedImages) - 1),
   };

   enum DamageState
   {
      Enabled,
      Disabled,
      Destroyed,
      NumDamageStates,
   };

   /// One script animation thread.
   struct Thread
   {
      enum State
      {
         Play,
         Stop,
         Pause,
      };
      TSThread* thread = nullptr;
      U32 state = Stop;
      S32 sequence = -1;
      U32 sound = 0; ///< thread sounds are not made
      bool atEnd = false;
      bool forward = true;
   };

   /// One sound slot.
   struct Sound
   {
      bool play = false;
      U32 timeout = 0; ///< server: sim time after which a non-looping sound is over; 0 looping
      AudioProfile* profile = nullptr;
      SimObjectId profileId = 0; ///< client: the id received, resolved by updateAudioState
      AudioHandle sound = NULL_AUDIOHANDLE;
   };

   /// One image slot: the mounted image datablock and the run-time state of its state machine.
   struct MountedImage
   {
      /// A particle emitter started by a state, with the node it sits on and its time left.
      struct ImageEmitter
      {
         S32 node = -1;
         F32 time = 0.0f; ///< seconds
         SimObjectPtr<SimObject> emitter;
      };
      enum
      {
         MaxImageEmitters = 3,
      };

      ShapeBaseImageData* dataBlock = nullptr;
      const ShapeBaseImageData::StateData* state = nullptr;
      /// The image a change waits to mount (0 to unmount), or NoPendingImage.
      SimObjectId pendingImage = NoPendingImage;
      NetStringHandle skinTag;
      NetStringHandle pendingSkinTag;
      bool loaded = false;
      bool pendingLoaded = false;
      F32 delayTime = 0.0f; ///< seconds left before the state times out
      U32 fireCount = 0;    ///< shots counted by the server, modulo 8
      bool triggerDown = false;
      bool ammo = false;
      bool target = false;
      bool wet = false;
      TSShapeInstance* shapeInstance = nullptr;
      ShapeDetail detail; ///< the detail manager's view of shapeInstance
      // Threads of the image's own instance, on clients only.
      TSThread* ambientThread = nullptr;
      TSThread* animThread = nullptr;
      TSThread* flashThread = nullptr;
      TSThread* spinThread = nullptr;
      LightInfo light; ///< filled each frame while the image casts a light
      bool stateSoundLooping = false;
      AudioHandle stateSound = NULL_AUDIOHANDLE;
      ImageEmitter emitters[MaxImageEmitters];
      bool cycleReported = false; ///< a transition cycle of this mount was logged

      /// The image's point light at `position` for this frame, added to `manager`.
      void updateLight(LightManager* manager, bool lightingScene, const Point3F& position, U32 startTime);
   };
   /// No datablock has this id: a slot holding it has no image change pending.
   static constexpr SimObjectId NoPendingImage = 0xFFFFFFFF;

   ShapeBase();
   ~ShapeBase() override;
   DECLARE_CONOBJECT(ShapeBase);
   static void consoleInit();
   static void setHooks(const ShapeBaseHooks* hooks);
   static const ShapeBaseHooks& getHooks();

   //--- inherited operations -----------------------------------------------------------------------
   bool onAdd() override;
   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   F32 computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void onScopeQuery(NetConnection* conn, CameraScopeQuery* query) override;
   void setVelocity(const Point3F&) override {}
   void liftOntoGround(F32 rise) override;
   void onSceneRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   void writeControlState(GameConnection* conn, BitStream* stream) override;
   void readControlState(GameConnection* conn, BitStream* stream) override;
   U32 getPacketDataChecksum(GameConnection* conn) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   void buildConvex(const Box3F& box, Convex* convex) override;

   //--- virtual operations of shapes, in this order ------------------------------------------------
   virtual void onCollision(ShapeBase* other, const VectorF& velocity);
   /// Mounts, replaces or (image null) removes the image of a slot.
   virtual void setImage(U32 slot, ShapeBaseImageData* image, const NetStringHandle& skin, bool loaded, bool ammo,
                         bool triggerDown, bool target);
   virtual void onImageRecoil(U32 slot, S32 recoil) {}
   virtual void ejectShellCasing(U32 slot);
   virtual void updateDamageLevel();
   virtual void updateDamageState();
   virtual void explode();
   virtual void onMount(ShapeBase* mountObject, S32 node);
   virtual void onUnmount(ShapeBase* mountObject, S32 node);
   virtual void onImpact(const VectorF& velocity);
   virtual void onImpactObject(SceneObject* other, const VectorF& velocity);
   virtual void setEnergyLevel(F32 energy);
   virtual void mountObject(ShapeBase* object, U32 node);
   virtual bool mountImage(ShapeBaseImageData* image, U32 slot, bool loaded, const NetStringHandle& skin);
   virtual bool unmountImage(U32 slot);
   virtual void getMuzzleVector(U32 slot, VectorF* vec);
   virtual void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot);
   /// The camera at distance fraction `pos` (0 at the eye, 1 at the full third-person distance).
   virtual void getCameraTransform(F32* pos, MatrixF* mat);
   virtual void getEyeTransform(MatrixF* mat);
   /// The image's retraction node, or its muzzle node when it has none.
   virtual void getRetractionTransform(U32 slot, MatrixF* mat);
   /// Mount point `mountPoint` in world space (the object transform when the shape lacks the node).
   virtual void getMountTransform(U32 mountPoint, MatrixF* mat);
   /// The image's muzzle node in world space; the object transform for an empty slot.
   virtual void getMuzzleTransform(U32 slot, MatrixF* mat);
   virtual void getImageTransform(U32 slot, StringTableEntry nodeName, MatrixF* mat);
   /// Node `node` of the image shape in world space; node -1 is the image's own transform.
   virtual void getImageTransform(U32 slot, S32 node, MatrixF* mat);
   virtual void getImageTransform(U32 slot, MatrixF* mat);
   virtual void getRenderRetractionTransform(U32 slot, MatrixF* mat);
   virtual void getRenderMountTransform(U32 mountPoint, MatrixF* mat);
   virtual void getRenderMuzzleTransform(U32 slot, MatrixF* mat);
   virtual void getRenderImageTransform(U32 slot, StringTableEntry nodeName, MatrixF* mat);
   virtual void getRenderImageTransform(U32 slot, S32 node, MatrixF* mat);
   virtual void getRenderImageTransform(U32 slot, MatrixF* mat);
   virtual void getRenderMuzzleVector(U32 slot, VectorF* vec);
   virtual void getRenderMuzzlePoint(U32 slot, Point3F* point);
   /// The eye at the render transform (between ticks on a client).
   virtual void getRenderEyeTransform(MatrixF* mat);
   virtual F32 getDamageFlash() const { return mDamageFlash; }
   virtual void setDamageFlash(F32 amount);
   virtual F32 getWhiteOut() const { return mWhiteOut; }
   virtual void setWhiteOut(F32 amount);
   virtual F32 getInvincibleEffect() const { return mInvincibleEffect; }
   virtual void setInvincibleMode(F32 time, F32 speed);
   virtual void updateInvincibleEffect(F32 dt);
   virtual void applyImpulse(const Point3F& position, const VectorF& impulse) {}
   virtual void setControllingObject(ShapeBase* object);
   /// The object this one drives (a vehicle under a player), or null.
   virtual ShapeBase* getControlObject() const { return nullptr; }
   virtual void setControlObject(ShapeBase* object) {}
   virtual F32 getCameraFov() const { return mCameraFov; }
   virtual F32 getDefaultCameraFov() const;
   /// Sets the FOV within the datablock's limits.
   virtual void setCameraFov(F32 fov);
   virtual bool isValidCameraFov(F32 fov) const;
   /// Draws one mounted image at its render transform.
   virtual void renderMountedImage(SceneState* state, SceneRenderImage* image);
   /// The image slot a render image of a mounted image draws; -1 for the shape's own images.
   static S32 getRenderImageSlot(const SceneRenderImage* image);
   virtual void renderImage(SceneState* state, SceneRenderImage* image);
   virtual void renderShadow(F32 distance, F32 fogAmount);
   virtual void prepClassRenderData() {}
   virtual void setHidden(bool hidden);

   //--- life, camera and control -------------------------------------------------------------------
   ShapeBaseData* getShapeDataBlock() const { return mDataBlock; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   TSShape* getShape() const;
   /// The object that drives this one, or null.
   ShapeBase* getControllingObject() const { return mControllingObject.get(); }
   /// On a client: whether this is the control object seen from its eye.
   bool isFirstPerson() const;
   /// Whether the camera of a chain of driven objects sits at this object's eye.
   virtual bool usesEyePoint() const { return mDataBlock && mDataBlock->useEyePoint; }
   virtual bool isFirstPersonOnly() const { return mDataBlock && mDataBlock->firstPersonOnly; }
   /// The water and physical zones the object's world box is in: drag, buoyancy, gravity, force.
   void updateContainer();
   bool pointInWater(const Point3F& point) const { return waterSurfaceAt(point, nullptr); }
   /// Whether `point` is in a water block, and that water's surface height (when `surface` is given).
   bool waterSurfaceAt(const Point3F& point, F32* surface) const;
   F32 getWaterCoverage() const { return mWaterCoverage; }
   U32 getLiquidType() const { return mLiquidType; }
   F32 getLiquidHeight() const { return mLiquidHeight; }
   F32 getDrag() const { return mDrag; }
   F32 getBuoyancy() const { return mBuoyancy; }
   F32 getGravityMod() const { return mGravityMod; }
   const Point3F& getAppliedForce() const { return mAppliedForce; }
   F32 getMass() const override { return mMass; }
   void updateMass();
   bool getTriggerState(U32 trigger) const { return trigger < MaxTriggerKeys && mTrigger[trigger]; }

   //--- damage and energy --------------------------------------------------------------------------
   void setDamageLevel(F32 damage);
   void applyDamage(F32 amount);
   void applyRepair(F32 amount);
   F32 getDamageLevel() const { return mDamage; }
   /// Damage as a fraction of the datablock's maximum, 0..1.
   F32 getDamageValue() const;
   bool isInvincible() const { return mDataBlock && mDataBlock->isInvincible; }
   void setDamageState(DamageState state);
   bool setDamageStateByName(const char* name);
   DamageState getDamageState() const { return mDamageState; }
   const char* getDamageStateName() const;
   bool isDestroyed() const { return mDamageState == Destroyed; }
   bool isEnabled() const { return mDamageState == Enabled; }
   const Point3F& getDamageDirection() const { return mDamageDir; }
   void setDamageDirection(const Point3F& direction);
   F32 getEnergyLevel() const;
   /// Energy as a fraction of the datablock's maximum, 0..1.
   F32 getEnergyValue() const;
   F32 getRechargeRate() const { return mRechargeRate; }
   void setRechargeRate(F32 rate) { mRechargeRate = rate; }
   F32 getRepairRate() const { return mRepairRate; }
   void setRepairRate(F32 rate) { mRepairRate = getMax(rate, 0.0f); }
   F32 getRepairReserve() const { return mRepairReserve; }

   //--- cloak, fade, hide --------------------------------------------------------------------------
   void setCloakedState(bool cloaked);
   bool isCloaked() const { return mCloaked; }
   /// 0 visible .. 1 fully cloaked.
   F32 getCloakLevel() const { return mCloakLevel; }
   void forceUncloak(const char* reason);
   void startFade(F32 time, F32 delay, bool fadeOut);
   /// 1 opaque .. 0 invisible.
   F32 getFadeVal() const { return mFadeVal; }
   bool isFading() const { return mFading; }
   bool isHidden() const { return mHidden; }
   bool isControlled() const { return mIsControlled; }

   //--- mounting -----------------------------------------------------------------------------------
   void unmountObject(ShapeBase* object);
   void unmount();
   bool isMounted() const { return mMountObject != nullptr; }
   ShapeBase* getObjectMount() const { return mMountObject; }
   U32 getMountNode() const { return mMountNode; }
   S32 getMountedObjectCount() const;
   ShapeBase* getMountedObject(S32 index) const;
   S32 getMountedObjectNode(S32 index) const;
   ShapeBase* getMountNodeObject(S32 node) const;
   Point3F getAIRepairPoint();

   //--- threads, sounds, names ---------------------------------------------------------------------
   bool setThreadSequence(U32 slot, S32 sequence, bool reset = true);
   void updateThread(Thread& thread);
   bool playThread(U32 slot);
   bool stopThread(U32 slot);
   bool pauseThread(U32 slot);
   bool setThreadDir(U32 slot, bool forward);
   void advanceThreads(F32 dt);
   const Thread& getScriptThread(U32 slot) const { return mScriptThread[slot]; }
   void playAudio(U32 slot, AudioProfile* profile);
   void stopAudio(U32 slot);
   void updateAudioState(Sound& sound);
   void updateServerAudio();
   void updateAudioPos();
   const Sound& getSoundThread(U32 slot) const { return mSoundThread[slot]; }
   void setShapeName(const char* name);
   void setSkinName(const char* name);
   /// The shape name that HUDs show, the skin name (null without one).
   const char* getShapeName() const;
   const char* getSkinName() const;
   U32 getSkinHash() const { return mSkinHash; }

   //--- image slots ---------------------------------------------------------------------------------
   ShapeBaseImageData* getMountedImage(U32 slot) const
   {
      return slot < MaxMountedImages ? mMountedImageList[slot].dataBlock : nullptr;
   }
   /// The slot record, for subclasses (slot below MaxMountedImages).
   MountedImage* getImageStruct(U32 slot) { return &mMountedImageList[slot]; }
   const MountedImage* getImageStruct(U32 slot) const { return &mMountedImageList[slot]; }
   /// The image a change waits to mount; null when none waits (or the change unmounts).
   ShapeBaseImageData* getPendingImage(U32 slot) const;
   bool isImageFiring(U32 slot) const;
   bool isImageMounted(ShapeBaseImageData* image) const { return getMountSlot(image) != -1; }
   S32 getMountSlot(ShapeBaseImageData* image) const;
   NetStringHandle getImageSkinTag(U32 slot) const;
   /// The current state's name; null for an empty slot.
   const char* getImageState(U32 slot) const;
   bool getImageTriggerState(U32 slot) const;
   void setImageTriggerState(U32 slot, bool trigger);
   bool getImageAmmoState(U32 slot) const;
   void setImageAmmoState(U32 slot, bool ammo);
   bool getImageLoadedState(U32 slot) const;
   void setImageLoadedState(U32 slot, bool loaded);
   bool getImageWetState(U32 slot) const;
   void setImageWetState(U32 slot, bool wet);
   /// The datablock's fire state, 0 when it has none or the slot is empty.
   U32 getImageFireState(U32 slot) const;
   /// Whether pressing the trigger can lead, through transitions, to a state that fires.
   bool isImageReady(U32 slot, S32 state = -1, U32 depth = 0) const;
   /// Node `name` of the slot's image shape, -1 when none.
   S32 getNodeIndex(U32 slot, StringTableEntry name) const;
   /// Enters `newState` and follows its immediate transitions; see shapeImage.cpp.
   void setImageState(U32 slot, U32 newState, bool force = false);
   /// The tick update of a slot's machine: timeouts, energy drain and flag transitions.
   void updateImageState(U32 slot, F32 dt);
   void resetImageSlot(U32 slot);
   void updateImageAnimation(U32 slot, F32 dt);
   void startImageEmitter(MountedImage& image, const ShapeBaseImageData::StateData& state);
   void getMuzzlePoint(U32 slot, Point3F* point);
   /// The aim from the muzzle at what the eye looks at; false when no correction is possible.
   bool correctMuzzleVector(const MatrixF& muzzle, VectorF* result);
   U32 getFireLightStartTime() const { return mFireLightStartTime; }

   //--- collision callbacks --------------------------------------------------------------------------
   /// A contact with `other`, reported by notifyCollision unless the pair met within the timeout.
   void queueCollision(ShapeBase* other, const VectorF& velocity);
   /// onCollision on both sides for every contact queued in this tick.
   void notifyCollision();
   static constexpr U32 CollisionTimeoutMs = 250;

   /// Raised once per rendered frame; shapes remember it when queued for rendering.
   static U32 currentRenderFrame;
   /// "pref::environmentMaps": shapes with an environment map draw it.
   static bool smEnvironmentMaps;
   /// "ShapeBase::renderBoundingBox": objects draw their collision boxes as wire boxes.
   static bool smRenderBoundingBox;
   U32 getLastRenderFrame() const { return mLastRenderFrame; }
   static const char* const sDamageStateName[NumDamageStates];

protected:
   /// The script callback `name` on the datablock with the object's id first (server objects only).
   void scriptCallback(const char* name, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr,
                       const char* d = nullptr);
   /// The instance's node transforms brought up to date for transform queries on the server.
   void animateNodesForQuery();
   /// The slot datablock's script method `method` with the object's id and the slot (server only).
   void imageScriptCallback(U32 slot, StringTableEntry method);
   /// The image part of the ghost update (shapeImage.cpp).
   void packImageUpdate(NetConnection* conn, U32 mask, BitStream* stream);
   /// False on a packet error, after setting the connection's error.
   bool unpackImageUpdate(NetConnection* conn, BitStream* stream);
   /// The image's transform from its mount or, in first person, its eye offset; tick or render form.
   void getImageBaseTransform(U32 slot, bool render, MatrixF* mat);
   /// Whether the slot's image is held at the eye offset (its datablock has one, seen in first person).
   bool isImageAtEye(U32 slot) const;
   /// Node `node` of the image shape on the image transform (the virtual one of the same form).
   void getImageNodeTransform(U32 slot, S32 node, bool render, MatrixF* mat);
   /// Whether any mounted image casts a light.
   bool hasImageLight() const;
   /// Empties every slot without script calls or updates, as the object goes.
   void destroyImageSlots();
   void onRemoveCommon();

   ShapeBaseData* mDataBlock = nullptr;
   SimObjectPtr<ShapeBase> mControllingObject;
   bool mTrigger[MaxTriggerKeys] = {};
   Sound mSoundThread[MaxSoundThreads];
   Thread mScriptThread[MaxScriptThreads];
   F32 mInvincibleCount = 0.0f;
   F32 mInvincibleTime = 0.0f;
   F32 mInvincibleSpeed = 0.0f;
   F32 mInvincibleDelta = 0.0f;
   F32 mInvincibleEffect = 0.0f;
   F32 mInvincibleFade = 0.1f;
   bool mInvincibleOn = false;
   TSShapeInstance* mShapeInstance = nullptr;
   ShapeDetail mShapeDetail; ///< the detail manager's view of mShapeInstance
   MountedImage mMountedImageList[MaxMountedImages];
   vgObjectShadows mObjectShadows;
   Convex* mConvexList = nullptr;
   NetStringHandle mSkinNameHandle;
   NetStringHandle mShapeNameHandle;
   F32 mEnergy = 0.0f;
   F32 mRechargeRate = 0.0f;
   F32 mMass = 1.0f;
   F32 mOneOverMass = 1.0f;
   F32 mDrag = 0.0f;
   F32 mBuoyancy = 0.0f;
   U32 mLiquidType = 0;
   F32 mLiquidHeight = 0.0f;
   F32 mWaterCoverage = 0.0f;
   Point3F mAppliedForce = Point3F(0.0f, 0.0f, 0.0f);
   F32 mGravityMod = 1.0f;
   F32 mDamageFlash = 0.0f;
   F32 mWhiteOut = 0.0f;
   U32 mFireLightStartTime = 0;
   Point3F mShieldNormal = Point3F(0.0f, 0.0f, 1.0f);
   ShapeBase* mMountList = nullptr;
   ShapeBase* mMountObject = nullptr;
   ShapeBase* mMountLink = nullptr;
   U32 mMountNode = 0;
   F32 mDamage = 0.0f;
   F32 mRepairRate = 0.0f;
   F32 mRepairReserve = 0.0f;
   DamageState mDamageState = Enabled;
   TSThread* mDamageThread = nullptr;
   TSThread* mHulkThread = nullptr;
   Point3F mDamageDir = Point3F(0.0f, 0.0f, 1.0f);
   bool mCloaked = false;
   F32 mCloakLevel = 0.0f;
   TextureHandle mCloakTexture;
   bool mHidden = false;
   bool mFadeOut = true;
   bool mFading = false;
   F32 mFadeVal = 1.0f;
   F32 mFadeElapsedTime = 0.0f;
   F32 mFadeTime = 1.0f;
   F32 mFadeDelay = 0.0f;
   F32 mCameraFov = 90.0f;
   bool mIsControlled = false;
   U32 mLastRenderFrame = 0;
   U32 mSkinHash = 0;

   /// A pair met lately; records come from a pool shared by every shape.
   struct CollisionTimeout
   {
      CollisionTimeout* next = nullptr;
      ShapeBase* object = nullptr; ///< cleared once notified
      SimObjectId objectId = 0;
      U32 expireTime = 0; ///< sim milliseconds
      VectorF velocity = VectorF(0.0f, 0.0f, 0.0f);
   };
   CollisionTimeout* mTimeoutList = nullptr;
   static CollisionTimeout* allocTimeout();
   static void freeTimeout(CollisionTimeout* timeout);

private:
   /// Each collision detail's bounds, scaled and brought into the world, as buildConvex tests
   /// them; kept while the transform, the scale and the datablock's bounds keep their bits.
   const Vector<Box3F>& getWorldCollisionBounds();
   bool mWorldBoundsCached = false;
   MatrixF mWorldBoundsTransform = MatrixF(true);
   Point3F mWorldBoundsScale = Point3F(0.0f);
   Vector<Box3F> mWorldBoundsLocal;
   Vector<Box3F> mWorldBounds;
};

/// Draws an axis-aligned wire box as one line loop per face (debug drawing).
void renderWireBox(const Point3F& halfSize, const Point3F& centre);

/// The console type of a ShapeBaseData pointer field.
DefineConsoleType(TypeShapeBaseDataPtr)
