// Ground cover: a placed object whose client copies scatter camera-facing sprites over the ground
// around it from a seeded generator (the same set on every client), sort them into a culling quad
// tree and draw them with distance fades, fog, sway and pulsing brightness.
#pragma once

#include <vector>

#include "dgl/textureHandle.h"
#include "fx/replicatorPlacement.h"
#include "math/color.h"
#include "math/mRandomGenerator.h"
#include "math/planeF.h"
#include "sim/sceneObject.h"

class fxFoliageReplicator : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      FoliageReplicationMask = BIT(0),
   };
   /// Entries of the sway and light tables: half-degree steps over a full turn.
   static constexpr U32 TableSize = 720;
   /// What a server may ask of a client: more is refused as it arrives.
   static constexpr S32 MaxFoliageCount = 100000;
   /// Rays one build may cast: a server's count times retries where nothing fits would hang a client.
   static constexpr U32 MaxBuildAttempts = 100000000;

   struct Item
   {
      MatrixF transform = MatrixF(true);
      F32 width = 0.0f, height = 0.0f;
      Box3F cullBox;
      bool flipped = false;
      F32 swayPhase = 0.0f, swayRate = 0.0f; ///< table entries; entries per second
      F32 lightPhase = 0.0f, lightRate = 0.0f;
      U32 drawnFrame = 0;
      Point3F position() const { return transform.getPosition(); }
   };

   struct Node
   {
      U32 level = 0; ///< 0: a leaf
      Box3F box;
      Node* children[4] = { nullptr, nullptr, nullptr, nullptr };
      std::vector<Item*> items; ///< a leaf's, or those as wide as a quadrant
   };

   /// The view's frustum as the tree walk tests it.
   struct FrustumCuller
   {
      Point3F farCorners[4];
      Point3F camera;
      Box3F bounds;
      PlaneF planes[5];
      std::vector<Item*> renderList;
      F32 debugBoxHeight = 1.0f;
   };

   /// The replicator's settings, as script fields and on the wire.
   struct Settings : ReplicatorPlacement::Area
   {
      Settings() { outerRadiusX = outerRadiusY = 128; }
      bool useDebugInfo = false;
      F32 debugBoxHeight = 1.0f;
      bool hideFoliage = false;
      StringTableEntry foliageFile = nullptr;
      S32 foliageCount = 10;
      S32 foliageRetries = 100;
      F32 minWidth = 1.0f, maxWidth = 3.0f;
      F32 minHeight = 1.0f, maxHeight = 5.0f;
      bool fixAspectRatio = true;
      bool fixSizeToMax = false;
      F32 offsetZ = 0.0f;
      bool randomFlip = true;
      bool useCulling = true;
      U32 cullResolution = 64;
      F32 viewDistance = 50.0f, viewClosest = 1.0f;
      F32 fadeInRegion = 10.0f, fadeOutRegion = 1.0f;
      F32 alphaCutoff = 0.2f;
      F32 groundAlpha = 1.0f;
      bool swayOn = false, swaySync = false;
      F32 swayMagSide = 0.1f, swayMagFront = 0.2f;
      F32 minSwayTime = 3.0f, maxSwayTime = 10.0f;
      bool lightOn = false, lightSync = false;
      F32 minLuminance = 0.7f, maxLuminance = 1.0f;
      F32 lightTime = 5.0f;
   };

   fxFoliageReplicator();
   ~fxFoliageReplicator() override;
   DECLARE_CONOBJECT(fxFoliageReplicator);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void onEditorEnable() override {}
   void onEditorDisable() override {}
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// Scatters the sprites and builds the tree (client objects only).
   void createFoliage();
   void destroyFoliage();
   /// Marks every server replicator for a new update.
   static void restartServerReplicators();
   /// Starts the build on every client replicator.
   static void startClientReplication();
   /// The ground changed everywhere: every client replicator that has built builds again on it.
   static void rebuildAll();
   /// The ground changed within `area` (world x and y): the sprites standing there are set on it
   /// again, where they stood.
   static void replantAll(const Box3F& area);
   void replant(const Box3F& area);

   /// The fade of a sprite at distance d: 1 between ViewClosest and ViewDistance, falling to 0
   /// over the fade regions outside them.
   F32 distanceFade(F32 d) const;
   /// Fills the culler's render list with the items of visible cells.
   void cullFoliage(SceneState* state);
   /// Whether a cell's box reaches into the frustum.
   bool isCellVisible(const Box3F& box) const;
   /// Sets the frustum up from the state's camera, out to `farDistance`.
   void setupFrustum(SceneState* state, F32 farDistance);

   const std::vector<Item*>& getItems() const { return mItems; }
   const std::vector<Node*>& getNodes() const { return mNodes; }
   const FrustumCuller& getCuller() const { return mCuller; }
   U32 getLevels() const { return mLevels; }
   U32 getPotentialNodes() const { return mPotentialNodes; }
   U32 getUsedNodes() const { return mUsedNodes; }
   U32 getLeafReferences() const { return mLeafReferences; }
   U32 getDrawnCount() const { return mDrawnCount; }
   const TextureHandle& getTexture() const { return mTexture; }
   bool isReplicationStarted() const { return mReplicationStarted; }

   Settings mSettings;

private:
   void storeFadeGradients();
   void loadTexture();
   /// Drops one sprite; false when no attempt found ground that suits.
   bool placeOne(Point3F& point);
   void buildTree();
   /// The object box around every sprite's cull box (and the unit box round the origin).
   Box3F spriteBounds() const;
   void divideNode(Node* node, const std::vector<Item*>& items);
   void walkNode(Node* node);
   void renderPlacementArea(F32 dt);
   void renderDebugCell(const Box3F& box, bool visible) const;
   void renderFoliage(SceneState* state, F32 dt);

   U32 mRingPhase = 0; ///< degrees
   bool mReplicationStarted = false;
   bool mAddedToScene = false;
   U32 mFoliageCount = 0;
   std::vector<Node*> mNodes; ///< owned
   std::vector<Item*> mItems; ///< owned
   FrustumCuller mCuller;
   MRandomLCG mRandom;
   U32 mAttemptsLeft = 0;
   U32 mLastRenderTime = 0; ///< virtual milliseconds
   F32 mGlobalSwayPhase = 0.0f, mGlobalSwayRate = 0.0f;
   F32 mGlobalLightPhase = 0.0f, mGlobalLightRate = 0.0f;
   U32 mFrameTag = 0;
   U32 mLevels = 0, mPotentialNodes = 0, mUsedNodes = 0, mLeafReferences = 0;
   F32 mFadeInGradient = 0.1f, mFadeOutGradient = 1.0f;
   U32 mDrawnCount = 0; ///< sprites that passed the distance and fog tests in the last frame
   /// A sprite corner in eye space, as the batch sends it.
   struct SpriteVertex
   {
      F32 x, y, z, s, t, r, g, b, a;
   };
   std::vector<SpriteVertex> mSpriteVertices; ///< the frame's batch, kept for its room
   TextureHandle mTexture;
};
