// Sky: the mission's environment object. It sets the scene's visible and fog distances, fog colour
// and fog volumes, carries the wind, runs fog and cloud storms, and draws the sky box, the clouds
// and the fog bands on the client.
#pragma once

#include "dgl/materialList.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/point.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "sky/cloudLayer.h"

/// What the sky needs of the special effects, which lie above it: the particle engine's global
/// wind. Nothing happens until the effects install their own.
struct SkyEffectsHooks
{
   void (*setGlobalWindVelocity)(const Point3F& velocity) = nullptr;
};

class Sky : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks : U32
   {
      InitMask = 0x1,
      VisibilityMask = 0x2,
      StormCloudMask = 0x4,
      StormFogMask = 0x8,
      StormRealFogMask = 0x10,
      WindMask = 0x20,
      StormCloudsOnMask = 0x40,
      StormFogOnMask = 0x80,
   };
   static constexpr U32 MaxFogVolumes = 3;
   static constexpr U32 MaxCloudLayers = 3;
   /// What a client draws at most; see the top of sky.cpp.
   static constexpr F32 MaxVisibleDistance = 2000.0f;
   /// Material-list entries: six faces, one unused, then the cloud layers.
   static constexpr U32 FirstCloudMaterial = 7;

   /// The storm state of one fog volume.
   struct FogStorm
   {
      bool enabled = false; ///< the volume's `fogStormN` flag: it takes part in storms
      S32 direction = 0;    ///< 0 idle, 1 rising, 2 falling
      F32 rate = 0.0f;      ///< percentage per 32 ms tick
      F32 target = 0.0f;
      F32 secondLimit = 1.0f; ///< the other end of a real-fog swing
   };

   Sky();
   ~Sky() override;

   DECLARE_CONOBJECT(Sky);
   static void declareFields();
   static void initPersistFields() {}
   /// "$pref::CloudsOn", "$pref::NumCloudLayers" and "$pref::SkyOn"; the sky's part of the scene
   /// graph's environment hooks.
   static void install();
   static void remove();
   static void setEffectsHooks(const SkyEffectsHooks* hooks);

   /// A sky takes whatever arguments its creation is given.
   bool takeNewArguments(S32, const char**) override { return true; }
   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   //--- script operations (server object) --------------------------------------------------------
   void stormClouds(bool show, F32 duration);
   void stormFog(F32 percent, F32 duration);
   void realFog(bool show, F32 max, F32 min, F32 speed);
   void stormCloudsShow(bool show);
   void stormFogShow(bool show);
   const Point3F& getWindVelocity() const { return windVelocity; }
   /// Stores the wind and hands it to the particle engine; the server sends it on.
   void setWindVelocity(const Point3F& velocity);

   //--- fog ---------------------------------------------------------------------------------------
   /// Hands the fog colour, distances and volumes to the object's scene graph.
   void applyFog();
   void countFogVolumes();
   /// The client's storm step of one frame at sim time `now` (ms).
   void updateFogStorm(U32 now);
   void updateRealFog();
   void startFogStorm();

   //--- clouds and sky box (client) ---------------------------------------------------------------
   bool loadMaterialList();
   void setupClouds();
   void calcSkyBox();
   /// The frame's sky inside the camera-centred modelview; `eye` is the camera position.
   void render(const Point3F& eye, U32 now);

   //--- what tests and renderers read --------------------------------------------------------------
   U32 getNumFogVolumes() const { return numFogVolumes; }
   const FogVolume& getFogVolume(U32 i) const { return fogVolumes[i]; }
   const FogStorm& getFogStorm(U32 i) const { return fogStorms[i]; }
   bool isFogStormActive() const { return stormFogActive; }
   S32 getFogStormVolume() const { return fogStormVolume; }
   F32 getFogStormStart() const { return fogStormStart; }
   F32 getFogStormTarget() const { return fogStormTarget; }
   S32 getFogStormDirection() const { return fogStormDirection; }
   F32 getVisibleDistance() const { return visibleDistance; }
   F32 getFogDistance() const { return fogDistance; }
   /// The visible and fog distances the client draws with: those held, within what it can draw.
   F32 getDrawnVisibleDistance() const;
   F32 getDrawnFogDistance() const;
   const ColorF& getFogColor() const { return fogColor; }
   F32 getSkyRadius() const { return skyRadius; }
   S32 getNumCloudLayers() const { return numCloudLayers; }
   CloudLayer& getCloudLayer(U32 i) { return cloudLayers[i]; }
   S32 getCloudStormState() const { return cloudStormState; }
   F32 getCloudStormSpeed() const { return cloudStormSpeed; }
   F32 getCloudStormFadeSpeed() const { return cloudStormFadeSpeed; }
   bool areStormCloudsOn() const { return stormCloudsOn; }
   const TextureHandle& getSkyBoxTexture(U32 i) const { return skyBoxTextures[i]; }
   /// Material-list entry 6, which the sky does not draw: the scene's environment map.
   TextureHandle getEnvironmentTexture() const
   {
      return materials.size() > 6 ? materials.getMaterial(6) : TextureHandle();
   }
   /// The band heights and alphas of the last frame (lower, upper; ring, cap).
   const F32* getBandHeights() const { return bandHeights; }
   const F32* getBandAlphas() const { return bandAlphas; }
   /// Faces drawn in the last frame, bit i for face i.
   U32 getDrawnFaces() const { return drawnFaces; }
   bool drewFogBands() const { return fogBandsDrawn; }
   F32 getHorizonTop() const { return horizonTop; }
   /// What the "fogVolumeN" and "fogStormN" fields set, for tools and tests.
   void setFogVolume(U32 i, const Point3F& distanceMinMax)
   {
      fogVolumes[i].visibleDistance = distanceMinMax.x;
      fogVolumes[i].minHeight = distanceMinMax.y;
      fogVolumes[i].maxHeight = distanceMinMax.z;
   }
   void setFogStormFlag(U32 i, bool on) { fogStorms[i].enabled = on; }
   /// Computes the fog bands for an eye height (the render's step, without drawing).
   void calcFogBands(F32 eyeZ, F32 fogDepth);
   static SkyEffectsHooks& effectsHooks();

   // Script fields, public for scripts, the editor and tests alike.
   StringTableEntry materialList = nullptr;
   StringTableEntry cloudText[MaxCloudLayers] = {};
   F32 cloudHeightPer[MaxCloudLayers] = { 0.0f, 0.0f, 0.0f };
   F32 cloudSpeed[MaxCloudLayers] = { 0.0001f, 0.0002f, 0.0003f };
   F32 visibleDistance = 250.0f;
   F32 fogDistance = 250.0f;
   ColorF fogColor = ColorF(128.0f, 128.0f, 128.0f, 1.0f);
   ColorF skySolidColor = ColorF(0.0f, 1.0f, 0.0f, 0.0f);
   bool useSkyTextures = true;
   bool renderBottomTexture = false;
   bool noRenderBans = false;
   bool windEffectPrecipitation = false;
   Point3F windVelocity = Point3F(1.0f, 0.0f, 0.0f);

   static bool smCloudsOn;
   static S32 smNumCloudLayers;
   static bool smSkyOn;

private:
   void handFogVolumes();
   void startCloudStorm();
   void renderSkyBox(F32 bandHeight, F32 capAlpha);
   void calcFogBandPoints();
   void renderFogBands();
   void setStormRates(U32 first, U32 last, F32 target);

   S32 cloudStormState = 0;
   F32 cloudStormSpeed = 0.0f;
   F32 cloudStormDuration = 0.0f;
   F32 cloudStormFadeSpeed = 0.0f;
   S32 fogStormDirection = 0;
   U32 fogStormSendTime = 0;
   F32 fogStormTarget = -1.0f;
   F32 fogStormDuration = 0.0f;
   S32 fogStormVolume = 0;
   U32 fogStormLastTime = 0;
   FogStorm fogStorms[MaxFogVolumes];
   TextureHandle skyBoxTextures[6];
   CloudLayer cloudLayers[MaxCloudLayers];
   F32 skyRadius = 0.0f;

   // Sky-box geometry, rebuilt by calcSkyBox.
   Point3F topRing[5];
   Point3F bottomRing[5];
   Point3F boxCorner;
   Point3F boxTop;
   F32 horizonTop = 0.0f; ///< h45
   F32 halfSize = 0.0f;   ///< c, the cube's half size
   Point2F faceTexCoords[4];

   // The frame's fog bands.
   F32 bandHeights[2] = { 0.0f, 60.0f };
   F32 bandAlphas[2] = { 0.0f, 0.0f };
   Point3F bandRings[2][17];
   Point3F cornerCap[8];
   U32 drawnFaces = 0;
   bool fogBandsDrawn = false;

   U8 fogColorBytes[4] = { 0, 0, 0, 255 };
   U8 skyColorBytes[3] = { 0, 0, 0 };
   MaterialList materials;
   U32 numFogVolumes = 0;
   FogVolume fogVolumes[MaxFogVolumes];
   F32 maxFogVolumeHeight = 0.0f;
   F32 fogStormStart = 0.0f;
   S32 fogStormVolumeIndex = -1;
   S32 realFogShow = 0;
   F32 realFogMax = 0.0f;
   F32 realFogMin = 0.0f;
   F32 realFogSpeed = 0.0f;
   bool forced16Bit = false;
   bool forcedPaletted = false;
   S32 numCloudLayers = 0;
   F32 lastVisibleDistance = -1.0f;
   bool stormCloudsOn = true;
   bool stormFogActive = false;
   bool fogVolumesDirty = true;
   Point2F windDirection = Point2F(0.0f, 0.0f);
};
