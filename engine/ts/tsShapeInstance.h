// TSShapeInstance: one animated copy of a shared TSShape, with its threads, pose, detail level and
// collision queries; TSThread: one sequence playing on an instance.
//
// Node animation, skins and collision use class-wide scratch arrays and one class-wide render
// state, so none of it is reentrant: main thread only, one query at a time.
#pragma once

#include <algorithm>

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/matrixF.h"
#include "math/quaternionF.h"
#include "ts/tsIntegerSet.h"
#include "ts/tsShape.h"

class AbstractPolyList;
class GBitmap;
class NetStringHandle;
struct ConvexFeature;
struct RayInfo;
class TSMesh;
class TSDecalMesh;
class TSMaterialList;
class TSShapeInstance;
class TSThread;

/// What meshes read while an instance draws or collides (published by setStatics).
struct TSRenderState
{
   const Point3F* objectScale = nullptr;
   const MatrixF* nodeTransforms = nullptr; ///< null outside setStatics .. clearStatics
   S32 nodeCount = 0;
   S32 detail = -1;
   F32 intraDetail = 1.0f;
   bool fadeOn = false;
   F32 fadeValue = 1.0f;
   bool meshScaleOn = false;
   F32 meshScale = 1.0f;
   bool overrideTextureOn = false;
   TextureHandle overrideTexture;
   const MatrixF* currentNodeTransform = nullptr;

   // Texturing plan of the detail being drawn (mode numbers shared with the mesh code).
   enum : S32
   {
      NoEnvironmentMap = 0,
      EnvironmentMapSameUnit = 1,
      EnvironmentMapCombined = 2,
      EnvironmentMapPass = 3,
      NoDetailMap = 4,
      DetailMapUnit = 5,
      DetailMapFading = 6,
      DetailMapPass = 7,
      NoFog = 8,
      FogTextureUnit = 9,
      FogMapUnit = 10,
      FogPassColor = 11,
      FogPassMap = 12,
      NoLightMap = 13,
      LightMapUnit = 14,
      LightMapPass = 15,
   };
   S32 environmentMapMode = NoEnvironmentMap;
   S32 environmentMapUnit = 1;
   U32 environmentMapTexture = 0;
   F32 environmentMapAlpha = 1.0f;
   S32 detailMapMode = NoDetailMap;
   S32 detailMapUnit = 1;
   F32 detailMapAlpha = 1.0f;
   S32 fogMode = NoFog;
   S32 fogUnit = 1;
   bool fogOn = false;
   Point3F fogColor = Point3F(0.0f, 0.0f, 0.0f);
   F32 fogAmount = 0.0f;
   TextureHandle fogTexture; ///< the shared 8 x 8 "fog_texture"
   S32 lightMapMode = NoLightMap;
   S32 lightMapUnit = 1;
   S32 extraUnits = 0;
   bool skipFog = false;
   bool renderDecals = true;
   bool nonTranslucentOnly = false;
   bool translucentOnly = false;
};

class TSThread
{
public:
   S32 priority = 0;
   TSShapeInstance* owner = nullptr;
   S32 sequenceIndex = 0; ///< index into the shape's sequences (held as an index: the table may grow)
   F32 pos = 0.0f;
   F32 timeScale = 1.0f;
   S32 keyNum1 = 0, keyNum2 = 0;
   F32 keyPos = 0.0f;
   bool blendDisabled = false;
   bool inTransition = false;
   F32 transitionDuration = 0.0f;
   F32 transitionPos = 0.0f;
   F32 transitionDirection = 1.0f;
   F32 transitionTargetScale = 1.0f;
   TSIntegerSet transitionRotationNodes, transitionTranslationNodes, transitionScaleNodes;
   S32 oldSequence = 0;
   F32 oldPos = 0.0f;
   F32 posBefore = 0.0f;
   F32 posAfter = 0.0f;
   S32 loopCount = 0;
   bool tracksPath = false;

   const TSShape::Sequence& getSequence() const;
   S32 getSequenceIndex() const { return sequenceIndex; }
   F32 getPos() const { return pos; }
   F32 getTimeScale() const { return timeScale; }
   void setTimeScale(F32 scale) { timeScale = scale; }
   bool isInTransition() const { return inTransition; }
   bool isBlend() const;

private:
   explicit TSThread(TSShapeInstance* inOwner) : owner(inOwner) {}
   /// The thread-level set: sequence, priority, position (cyclic ones below 1) and keys.
   void setSequenceOnly(S32 seq, F32 position);
   void selectKeys();
   void advancePos(F32 delta);
   /// Fires the triggers met moving from p0 to p1.
   void fireTriggers(F32 p0, F32 p1);

   friend class TSShapeInstance;
};

class TSShapeInstance
{
public:
   /// Per-object record: collision slots of a mesh or decal object at one object detail.
   class ObjectInstance
   {
   public:
      S32 nodeIndex = -1; ///< negative: placed by the identity

      virtual ~ObjectInstance() = default;
      virtual bool fillPolyList(S32 objectDetail, AbstractPolyList* list, U32& surfaceKey);
      virtual bool getFeatures(S32 objectDetail, const MatrixF& transform, const VectorF& direction,
                               ConvexFeature* feature, U32& surfaceKey);
      virtual void support(S32 objectDetail, const Point3F& direction, F32* bestDot, Point3F* bestPoint);
      virtual bool castRay(S32 objectDetail, const Point3F& start, const Point3F& end, RayInfo* info);
   };

   class MeshObjectInstance : public ObjectInstance
   {
   public:
      TSMesh** meshList = nullptr; ///< into the shape's mesh table, one per object detail
      const TSShape::Object* object = nullptr;
      S32 frame = 0;
      S32 matFrame = 0;
      F32 visibility = 1.0f;

      /// The mesh at an object detail when there is one and the object is visible (null otherwise).
      TSMesh* getMesh(S32 objectDetail) const;
      /// Draws the mesh at an object detail, faded by the visibility and scaled by the mesh scale.
      void render(S32 objectDetail, TSMaterialList* list);
      void renderFog(S32 objectDetail);
      /// The separate passes of the mesh at an object detail (nothing without one).
      void renderEnvironmentMap(S32 objectDetail, TSMaterialList* list);
      void renderDetailMap(S32 objectDetail, TSMaterialList* list);
      void renderLightMap(S32 objectDetail, TSMaterialList* list);
      bool fillPolyList(S32 objectDetail, AbstractPolyList* list, U32& surfaceKey) override;
      bool getFeatures(S32 objectDetail, const MatrixF& transform, const VectorF& direction, ConvexFeature* feature,
                       U32& surfaceKey) override;
      void support(S32 objectDetail, const Point3F& direction, F32* bestDot, Point3F* bestPoint) override;
      bool castRay(S32 objectDetail, const Point3F& start, const Point3F& end, RayInfo* info) override;
   };

   /// Decals draw over their target and never collide.
   class DecalObjectInstance : public ObjectInstance
   {
   public:
      MeshObjectInstance* targetObject = nullptr;
      const TSShape* shape = nullptr; ///< whose mesh table holds the decal's slots
      const TSShape::Decal* decal = nullptr;
      S32 firstDecalSlot = -1; ///< the decal's first mesh slot, -1 when it has none
      S32 frame = 0;

      /// The decal mesh at an object detail; null when the decal is off (frame < 0), or it or its
      /// target has no mesh there.
      TSDecalMesh* getDecalMesh(S32 objectDetail) const;
      void render(S32 objectDetail, TSMaterialList* list);
   };

   struct IflMaterialInstance
   {
      const TSShape::IflMaterial* iflMaterial = nullptr;
      S32 frame = -1;
   };

   enum : U32
   {
      TransformDirty = 0x01,
      VisDirty = 0x02,
      FrameDirty = 0x04,
      MatFrameDirty = 0x08,
      DecalDirty = 0x10,
      IflDirty = 0x20,
      ThreadDirty = 0x40,
      AllDirtyMask = 0x7f,
   };
   enum NodeAnimationFlags : U32
   {
      NodeLockRotation = 0x01,
      NodeLockPosX = 0x02,
      NodeLockPosY = 0x04,
      NodeLockPosZ = 0x08,
      NodeNoBlend = 0x10,
      NodeHandControlled = 0x20,
      NodeCallback = 0x40,
   };

   typedef void (*NodeCallbackFunction)(TSShapeInstance* instance, MatrixF* transform, S32 node, void* data);

   Vector<MeshObjectInstance> meshObjects;
   Vector<DecalObjectInstance> decalObjects;
   Vector<IflMaterialInstance> iflMaterials;
   Vector<MatrixF> nodeTransforms;
   Vector<QuaternionS16> nodeReferenceRotations;
   Vector<Point3F> nodeReferenceTranslations;
   Vector<F32> nodeReferenceUniformScales;
   Vector<Point3F> nodeReferenceScaleFactors;
   Vector<QuaternionS16> nodeReferenceArbitraryScaleRots;
   MatrixF groundTransform = MatrixF(true);
   TSThread* groundThread = nullptr;
   bool scaleCurrentlyAnimated = false;
   S32 currentDetailLevel = 0;
   F32 currentIntraDetailLevel = 1.0f;
   Resource<TSShape> shapeResource;
   TSShape* shape = nullptr;
   TSMaterialList* materialList = nullptr;
   bool ownMaterialList = false;
   TextureHandle environmentMap;
   bool environmentMapOn = false;
   F32 environmentMapAlpha = 0.0f;
   bool allowEnvironmentMapPass = false;
   bool alphaIsReflectance = true;
   bool allowDetailMapPass = true;
   S32 maxEnvironmentMapDetail = 1;
   S32 maxDetailMapDetail = -1;
   S32 maxLightMapDetail = -1;
   bool alphaAlways = false;
   F32 alphaAlwaysValue = 1.0f;
   bool meshScaleOn = false;
   F32 meshScale = 1.0f;
   bool overrideTextureOn = false;
   TextureHandle overrideTexture;
   S32 debrisRefCount = 0;
   Vector<TSThread*> threadList;
   Vector<TSThread*> transitionThreads;
   TSIntegerSet transitionRotationNodes, transitionTranslationNodes, transitionScaleNodes;
   TSIntegerSet lockedRotationNodes, lockedPosXNodes, lockedPosYNodes, lockedPosZNodes;
   TSIntegerSet noBlendNodes, handControlledNodes, callbackNodes;
   U32 triggerStates = 0;
   NodeCallbackFunction nodeCallback = nullptr;
   void* nodeCallbackData = nullptr;
   Vector<U32> dirtyFlags;
   U32 userWord = 0;

   // Preferences ("$pref::TS::").
   static bool smFogTexture;
   static F32 smDetailAdjust;
   static S32 smSkipRenderDLs;
   static bool smSkipFirstFog;
   static F32 smScreenError;
   /// The one render state, valid between setStatics and clearStatics.
   static TSRenderState smRenderState;

   /// Registers the preferences; library start-up.
   static void init();
   /// Releases the class-wide scratch; library shut-down.
   static void destroy();

   TSShapeInstance(const Resource<TSShape>& resource, bool loadMaterials);
   TSShapeInstance(TSShape* bareShape, bool loadMaterials);
   ~TSShapeInstance();
   TSShapeInstance(const TSShapeInstance&) = delete;
   TSShapeInstance& operator=(const TSShapeInstance&) = delete;

   TSShape* getShape() const { return shape; }

   // Materials.
   void setMaterialList(TSMaterialList* list);
   TSMaterialList* getMaterialList() const { return materialList; }
   /// Makes the list private when it is not yet; whether the instance owns its list.
   bool cloneMaterialList();
   /// Textures "base.<rest>" become "<skin>.<rest>"; an empty skin means "base".
   bool reSkin(const char* skin);
   /// A null handle means "base"; a handle whose text is gone changes nothing.
   bool reSkin(const NetStringHandle& skin);
   /// "path/material" (the material alone without a path) into out, with "base" of a following
   /// "base." replaced by the skin when one is given; false when it does not fit.
   static bool buildSkinName(const char* path, const char* material, const char* skin, char* out, U32 size,
                             bool* replaced);

   // Debris.
   void incDebrisRefCount() { debrisRefCount++; }
   S32 decDebrisRefCount()
   {
      if (debrisRefCount > 0)
         debrisRefCount--;
      return debrisRefCount;
   }
   S32 getDebrisRefCount() const { return debrisRefCount; }

   bool hasTranslucency() const;
   bool hasSolid() const;

   // Settings of the game layer.
   void setAlphaAlways(bool on, F32 value = 1.0f)
   {
      alphaAlways = on;
      alphaAlwaysValue = value;
   }
   void setMeshScale(bool on, F32 scale = 1.0f)
   {
      meshScaleOn = on;
      meshScale = scale;
   }
   void setOverrideTexture(const TextureHandle& texture)
   {
      overrideTexture = texture;
      overrideTextureOn = true;
   }
   void clearOverrideTexture()
   {
      overrideTexture = TextureHandle();
      overrideTextureOn = false;
   }
   void setEnvironmentMap(const TextureHandle& texture, bool on, F32 alpha)
   {
      environmentMap = texture;
      environmentMapOn = on;
      environmentMapAlpha = alpha;
   }
   void setNodeCallback(NodeCallbackFunction callback, void* data)
   {
      nodeCallback = callback;
      nodeCallbackData = data;
   }

   // Threads.
   TSThread* addThread();
   void destroyThread(TSThread* thread);
   void setSequence(TSThread* thread, S32 seq, F32 pos);
   void transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration, bool continuePlay);
   void clearTransition(TSThread* thread);
   void advanceTime(F32 seconds);
   void advancePos(TSThread* thread, F32 delta) { thread->advancePos(delta); }
   bool getTriggerState(U32 n, bool clear = true);
   void setTriggerStateBits(U32 bits, bool on)
   {
      if (on)
         triggerStates |= bits;
      else
         triggerStates &= ~bits;
   }

   // Animation.
   void setDirty(U32 bits);
   void clearDirty(U32 bits);
   void animate() { animate(currentDetailLevel); }
   void animate(S32 detail);
   void animateSubtrees(bool forceDirty = true);
   void animateAllDetails(bool forceDirty = true);
   void setNodeAnimationState(S32 node, U32 flags);
   U32 getNodeAnimationState(S32 node) const;
   const MatrixF& getNodeTransform(S32 node) const { return nodeTransforms[node]; }
   /// Hand-controlled nodes are written by the game layer (shape space).
   void setNodeTransform(S32 node, const MatrixF& transform) { nodeTransforms[node] = transform; }

   // Ground motion.
   void animateGround();
   void getGround(TSThread* thread, F32 pos, MatrixF& out) const;
   void applyGroundDelta(TSThread* thread, F32 pos0, F32 pos1, MatrixF* m);
   void deltaGround(TSThread* thread, F32 pos0, F32 pos1, MatrixF& out);
   TSThread* findGroundThread();
   const MatrixF& getGroundTransform() const { return groundTransform; }

   // Detail selection.
   void setCurrentDetail(S32 detail, F32 intra = 1.0f);
   S32 selectDetailFromModelview(bool ignoreScale = false);
   S32 selectDetailByDistance(F32 distance);
   S32 selectDetailBySize(F32 pixelSize);
   S32 selectDetailByError(F32 errorTolerance);
   S32 getCurrentDetail() const { return currentDetailLevel; }
   F32 getCurrentIntraDetail() const { return currentIntraDetailLevel; }

   // Collision over a detail's subshape, in shape space.
   bool fillPolyList(AbstractPolyList* list, S32 detail);
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info, S32 detail);
   /// The nearest hit over several details, each animated first; false when none is hit.
   bool castRayNearest(const Point3F& start, const Point3F& end, RayInfo* info, const Vector<S32>& details);

   // Drawing (the caller set the modelview to the object's transform and selected the detail).
   /// The current detail with its cross-fade into the next coarser one.
   void render(const Point3F* objectScale = nullptr);
   /// One detail level; nothing for -1.
   void render(S32 detail, F32 intra, const Point3F* objectScale = nullptr);
   /// Fog for the renders that follow; off for amounts up to 1/64.
   static void setupFog(F32 amount, const Point3F& color);
   /// A picture of a detail seen through a camera rotation (its translation is set here to ten
   /// radii back from the center), RGBA with the coverage as alpha; drawn in the middle of the
   /// window (twice the size when it fits and hiQuality). Null when the window has no size.
   GBitmap* snapshot(U32 width, U32 height, bool mip, MatrixF& cameraRotation, S32 detail, F32 intra,
                     bool hiQuality);
   /// Rasterises a detail into a dim x dim 1-bit mask (the shadow code's), through `projection`
   /// times each object's node transform.
   void renderShadow(S32 detail, const MatrixF& projection, S32 dim, U32* bits);

   /// Publish and retract the render state for a detail (collapse vertices blended by intra).
   void setStatics(S32 detail, F32 intra, const Point3F* objectScale);
   void clearStatics();

   /// The quaternion blend every rotation interpolation uses (a polynomial stands in for 1/sqrt).
   static QuaternionF blendRotation(const QuaternionF& q1, const QuaternionF& q2, F32 t);
   static QuaternionF toQuaternion(const QuaternionS16& q)
   {
      return QuaternionF(F32(q.x) / 32767.0f, F32(q.y) / 32767.0f, F32(q.z) / 32767.0f, F32(q.w) / 32767.0f);
   }
   static QuaternionS16 toQuaternionS16(const QuaternionF& q)
   {
      // A blend can leave a component a hair over 1: unclamped, 32768 wrapped to -32768 and flipped
      // the rotation.
      const auto pack = [](F32 v) { return S16(std::clamp(v * 32767.0f, -32767.0f, 32767.0f)); };
      QuaternionS16 out;
      out.x = pack(q.x);
      out.y = pack(q.y);
      out.z = pack(q.z);
      out.w = pack(q.w);
      return out;
   }

private:
   void construct(bool loadMaterials);
   void checkCollisionNames() const;
   void sortThreads();
   void updateTransitions();
   void recomputeScaleAnimated(const TSShape::Sequence& newSequence, bool wasAnimated);

   /// Chooses how environment, detail, fog and light maps are drawn for a detail.
   void setupTexturing(S32 detail, F32 intra);
   /// Pushes an object's node matrix unless it is the one pushed already.
   void selectNodeTransform(S32 node);
   void popNodeTransform();
   /// The main pass, the separate passes the plan asks for, the decals and the fog pass over
   /// lists of objects (a detail's ranges, or a part's objects).
   void renderMeshes(const Vector<MeshObjectInstance*>& objects, S32 objectDetail);
   void renderExtraPasses(const Vector<MeshObjectInstance*>& objects, S32 objectDetail);
   void renderDecals(const Vector<DecalObjectInstance*>& decals, S32 objectDetail);
   void renderFogPass(const Vector<MeshObjectInstance*>& objects, S32 objectDetail);
   /// Forgets the fog texture's bitmap (the texture manager owns it); shut-down.
   static void releaseFog();

   void animateNodes(S32 ss);
   void animateVisibility(S32 ss);
   void animateFrames(S32 ss);
   void animateMatFrames(S32 ss);
   void animateDecals(S32 ss);
   void animateIfls();
   void handleDefaultScale(S32 start, S32 end, TSIntegerSet& scaleDone);
   void handleAnimatedScale(TSThread* thread, S32 start, S32 end, TSIntegerSet& scaleDone);
   void handleTransitionNodes(S32 start, S32 end);
   void handleNodeScale(S32 start, S32 end);
   void handleBlendSequence(TSThread* thread, S32 start, S32 end);
   /// The skip limit of detail selection.
   void applySkipLimit();
   /// Calls action(mesh) for every mesh of a detail's subshape at its object detail.
   template <class Action> void forEachDetailMesh(S32 detail, Action action);

   friend class TSThread;
   friend class TSPartInstance;
};
