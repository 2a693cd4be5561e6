// WaterBlock: a placed body of water, lava or quicksand. Its box's top face is the liquid surface,
// drawn by the Fluid it owns over the terrain found under it; game code asks it whether points are
// submerged, and the screen overlay reads what it sets while the camera is under its surface.
#pragma once

#include "dgl/textureHandle.h"
#include "math/color.h"
#include "console/objects/simBase.h"
#include "math/planeF.h"
#include "sim/sceneObject.h"
#include "terrain/terrainBlock.h"
#include "water/fluid.h"

class AudioEnvironment;
class GBitmap;

class WaterBlock : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum LiquidType : S32
   {
      Water = 0,
      OceanWater = 1,
      RiverWater = 2,
      StagnantWater = 3,
      Lava = 4,
      HotLava = 5,
      CrustyLava = 6,
      Quicksand = 7,
   };
   static constexpr U32 DepthMapSize = 512;

   WaterBlock();
   ~WaterBlock() override;

   DECLARE_CONOBJECT(WaterBlock);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void setScale(const Point3F& scale) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onSceneAdd(SceneGraph* graph) override;

   bool isPointSubmerged(const Point3F& point, bool worldSpace = true) const
   {
      return isPointSubmergedSimple(point, worldSpace);
   }
   bool isPointSubmergedSimple(const Point3F& point, bool worldSpace = true) const;
   static bool isWater(S32 type) { return type >= Water && type <= StagnantWater; }
   static bool isLava(S32 type) { return type >= Lava && type <= CrustyLava; }
   static bool isQuicksand(S32 type) { return type == Quicksand; }

   /// Applies every field to the fluid and snaps the block to the terrain's square grid.
   void updateFluid();
   void buildDepthMaps();
   /// The alpha of a depth-map texel over terrain that lies `depth` below the surface.
   F32 depthAlpha(F32 depth, bool shore) const;
   void toggleWireFrame();

   F32 getSurfaceHeight() const { return surfaceHeight; }
   S32 getLiquidType() const { return liquidType; }
   TerrainBlock* getTerrain() const { return terrain.get(); }
   Fluid& getFluid() { return fluid; }
   const TextureHandle& getSurfaceTexture() const { return surfaceHandle; }
   GBitmap* getDepthBitmap() const { return depthBitmap; }
   GBitmap* getShoreDepthBitmap() const { return shoreDepthBitmap; }
   AudioEnvironment* getAudioEnvironment() const { return audioEnvironment; }
   bool areDepthMapsDirty() const { return depthMapsDirty; }

   /// Set while the camera is under a block's surface in a frame; the overlay reads and resets them.
   static bool cameraSubmerged;
   static S32 submergedLiquidType;
   static TextureHandle submergeTextures[2];

   // Script fields.
   bool tile = true;
   S32 liquidType = OceanWater;
   F32 density = 1.0f;
   F32 viscosity = 15.0f;
   F32 waveMagnitude = 1.0f;
   StringTableEntry surfaceTexture = nullptr;
   StringTableEntry specularMaskTex = nullptr;
   F32 surfaceOpacity = 0.75f;
   StringTableEntry envMapOverTexture = nullptr;
   StringTableEntry envMapUnderTexture = nullptr;
   F32 envMapIntensity = 0.4f;
   StringTableEntry shoreTexture = nullptr;
   StringTableEntry submergeTexture[2] = { nullptr, nullptr };
   bool removeWetEdges = false;
   AudioEnvironment* audioEnvironment = nullptr;
   bool useDepthMask = true;
   F32 shoreDepth = 20.0f;
   F32 minAlpha = 0.03f;
   F32 maxAlpha = 1.0f;
   F32 depthGradient = 1.0f;
   F32 tessSurface = 50.0f;
   F32 tessShore = 60.0f;
   F32 surfaceParallax = 0.5f;
   F32 flowAngle = 0.0f;
   F32 flowRate = 0.0f;
   F32 distortGridScale = 0.1f;
   F32 distortMag = 0.05f;
   F32 distortTime = 0.5f;
   ColorF specularColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 specularPower = 6.0f;

private:
   void findTerrain();
   void loadTextures();
   void fillDepthMap(GBitmap* bitmap, bool shore);
   static F32 fogCallback(F32 distance, F32 heightDifference);

   Fluid fluid;
   TextureHandle surfaceHandle;
   TextureHandle specularMaskHandle;
   TextureHandle envMapOverHandle;
   TextureHandle envMapUnderHandle;
   TextureHandle shoreHandle;
   PlaneF clipPlanes[6];
   /// Cleared when the terrain goes; the fluid then forgets its heights.
   SimObjectPtr<TerrainBlock> terrain;
   F32 surfaceHeight = 0.0f;
   bool depthMapsDirty = false;
   GBitmap* depthBitmap = nullptr; ///< owned by depthHandle's texture
   TextureHandle depthHandle;
   GBitmap* shoreDepthBitmap = nullptr; ///< owned by shoreDepthHandle's texture
   TextureHandle shoreDepthHandle;
   S32 terrainHalfSize = 1024;
   S32 terrainSquareSize = 8;
   bool fluidInitialized = false;
   TextureHandle submergeHandles[2];

   static SceneState* renderState;
};
