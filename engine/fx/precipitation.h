// Rain or snow around the viewer: a population of drops falling through a box that follows the
// client's camera, drifting with the sky's wind and splashing where they meet the world.
#pragma once

#include "audio/audio.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"

class AudioProfile;

class PrecipitationData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   PrecipitationData();
   DECLARE_CONOBJECT(PrecipitationData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* soundProfile = nullptr;
   StringTableEntry dropTexture;
   StringTableEntry splashTexture;
   F32 dropSize = 0.5f;
   F32 splashSize = 0.5f;
   S32 splashMS = 250;
   bool useTrueBillboards = true;
   S32 soundProfileId = 0; ///< as received, until onAdd resolves it
};

/// One drop; splashing drops are also in the doubly linked splash list.
struct PrecipitationDrop
{
   F32 velocity = 0.0f; ///< fall per tick
   Point3F position = Point3F(0, 0, 0);
   Point3F renderPosition = Point3F(0, 0, 0);
   F32 time = 0.0f; ///< turbulence phase
   F32 mass = 1.0f;
   U32 frame = 0; ///< image of the 4 x 4 drop grid
   bool visible = false;
   bool falling = true; ///< still above its cut-off
   Point3F cutoff = Point3F(0, 0, 0);
   PrecipitationDrop* nextSplash = nullptr;
   PrecipitationDrop* prevSplash = nullptr;
   U32 splashStart = 0; ///< virtual ms
   U32 splashFrame = 0;
   PrecipitationDrop* next = nullptr;
};

class Precipitation : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      FieldsMask = BIT(5),
      PercentMask = BIT(6),
      StormChangeMask = BIT(7),
   };

   Precipitation();
   ~Precipitation() override;
   DECLARE_CONOBJECT(Precipitation);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;

   void setPercentage(F32 percentage);
   void modifyStorm(F32 percentage, S32 ms);
   /// Cuts or grows the drop list to numDrops x percentage x "$pref::precipitationDensity".
   void resizeDropList();
   /// One tick of the drops around a camera at `camera` looking along `view` (unit) with a field
   /// of view of `fovDegrees`.
   void simulate(const Point3F& camera, const Point3F& view, F32 fovDegrees);

   U32 getDropCount() const;
   PrecipitationDrop* getDrops() const { return mDropHead; }
   PrecipitationDrop* getSplashes() const { return mSplashHead; }
   F32 getPercentage() const { return mPercentage; }
   bool isStormActive() const { return mStormActive; }
   const TextureHandle& getDropTexture() const { return mDropHandle; }
   const TextureHandle& getSplashTexture() const { return mSplashHandle; }

   /// Cut-off rays cast so far (profiling: only respawned and wrapped drops cast one).
   static U32 smCutoffRays;

   // Script fields.
   F32 mMinSpeed = 1.5f;
   F32 mMaxSpeed = 2.0f;
   F32 mMinMass = 0.75f;
   F32 mMaxMass = 0.85f;
   F32 mMaxTurbulence = 0.1f;
   F32 mTurbulenceSpeed = 0.2f;
   bool mRotateWithCamVel = true;
   bool mUseTurbulence = false;
   S32 mNumDrops = 5000;
   F32 mBoxWidth = 200.0f;
   F32 mBoxHeight = 100.0f;
   bool mDoCollision = true;

private:
   Point3F getWind() const;
   void spawnDrop(PrecipitationDrop* drop);
   void spawnDropInBox(PrecipitationDrop* drop);
   void findDropCutoff(PrecipitationDrop* drop);
   void createSplash(PrecipitationDrop* drop);
   void destroySplash(PrecipitationDrop* drop);
   void deleteDrops();
   void loadTextures();
   void renderDrops(SceneState* state);
   void renderSplashes(SceneState* state);

   PrecipitationData* mPrecipData = nullptr;
   PrecipitationDrop* mDropHead = nullptr;
   PrecipitationDrop* mSplashHead = nullptr;
   AudioHandle mAudioHandle = NULL_AUDIOHANDLE;
   TextureHandle mDropHandle;
   TextureHandle mSplashHandle;
   F32 mPercentage = 1.0f;
   bool mStormActive = false;
   U32 mStormStart = 0;
   S32 mStormDuration = 0;
   F32 mStormStartPercentage = 0.0f;
   F32 mStormEndPercentage = 0.0f;
};

DefineConsoleType(TypePrecipitationDataPtr)
