// InteriorInstance: one ".dif" building placed in the world, ghosted to every client, a zone
// manager of the scene graph and a collision object of the container; its animated lights.
#pragma once

#include <vector>

#include "collision/convex.h"
#include "core/resManager.h"
#include "interior/interiorRes.h"
#include "math/color.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

class AudioEnvironment;
class AudioProfile;
class Interior;
class InteriorInstance;
class InteriorMaskAssigner;
class InteriorSubObject;
class MaterialList;
class SimDataBlock;
struct LightInfo;

/// The collision proxy of one hull of detail level 0.
class InteriorConvex : public Convex
{
public:
   InteriorConvex() { mType = InteriorConvexType; }

   Box3F getBoundingBox(const MatrixF& transform, const Point3F& scale) const override;
   Box3F getBoundingBox() const override;
   Point3F support(const VectorF& v) const override;
   void getFeatures(const MatrixF& transform, const VectorF& v, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   Interior* interior = nullptr;
   S32 hullId = 0; ///< a hull's index; for a vehicle hull the complement of its index
   Box3F box = Box3F(0, 0, 0, 0, 0, 0);
};

/// The image an interior queues; drawing belongs to the interior renderer.
class InteriorRenderImage : public SceneRenderImage
{
public:
   S32 detailLevel = 0;
   U32 baseZone = 0;
};

/// One animated light of one instance.
struct InteriorLight
{
   U32 curState = 0; ///< relative to the light's first state
   U32 curTime = 0;  ///< ms into the animation
   ColorI curColor = ColorI(0, 0, 0, 255);
   bool active = false;
   bool alarm = false; ///< belongs to the alarm set
};

/// One entry of the per-instance light-state table the light-map refresh reads.
struct InteriorStateDataInfo
{
   ColorI curColor = ColorI(0, 0, 0, 0);
   const U8* intensityMap = nullptr;
   bool alarm = false;
};

/// The animated-light state of one detail level.
struct InteriorLightInfo
{
   Vector<InteriorLight> lights;
   Vector<bool> surfaceInvalid; ///< the surface's light map must be rebuilt
   Vector<InteriorStateDataInfo> stateDataInfo;
};

/// Start-up and shutdown: the instance's part of the scene objects' lighting hooks (the surface
/// under an ambient-colour probe) and the light-map manager's file query.
void installInteriorInstance();
void removeInteriorInstance();

/// What the interior renderer needs of the lighting above it: the GL lights of an object, the
/// dynamic lights that reach it and the static-mesh pass. Without them those passes draw nothing.
struct InteriorRenderHooks
{
   void (*setupGLLights)(SceneObject* object) = nullptr;
   void (*resetGLLights)() = nullptr;
   /// The lights the client's light manager picks for the object's world box: up to `max` into
   /// `out`; the count.
   U32 (*chooseDynamicLights)(SceneObject* object, LightInfo** out, U32 max) = nullptr;
   /// Installs as GL lights the best lights of the object for a world box, the static ones only
   /// when `keepStatic`.
   void (*setupBoxGLLights)(SceneObject* object, const Box3F& worldBox, bool keepStatic) = nullptr;
   /// Detail textures of a detail level's materials: a record made at its first render and
   /// released with its materials; per render enable, a bind per material (which may leave any
   /// unit active), disable.
   void* (*createDetailMapping)(MaterialList* materials) = nullptr;
   void (*releaseDetailMapping)(void* record) = nullptr;
   void (*enableDetailMapping)(void* record, const void* texCoords, S32 stride) = nullptr;
   void (*setupDetailTexture)(void* record, U32 material) = nullptr;
   void (*disableDetailMapping)(void* record) = nullptr;
};

class InteriorInstance : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks : U32
   {
      InitialUpdateMask = 0x1,
      TransformMask = 0x2,
      AlarmMask = 0x4,
      FirstLightBit = 3, ///< 0x8 .. 0x400: the triggerable lights, shared round-robin
      LastLightBit = 10,
      SkinMask = 0x800,
      AudioMask = 0x1000,
   };
   /// The longest file or skin name sent to clients.
   static constexpr U32 MaxNameLength = 255;
   /// The most zones an overlap query returns (the scene graph's buffer).
   static constexpr U32 MaxOverlappingZones = 128;

   InteriorInstance();
   ~InteriorInstance() override;

   DECLARE_CONOBJECT(InteriorInstance);
   static void declareFields();
   static void registerClassGlobals();
   static void setRenderHooks(const InteriorRenderHooks* hooks);
   static const InteriorRenderHooks& getRenderHooks();

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName) override;
   void beforeInspectorApply() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;

   //--- spatial services (interiorZones, interiorCollision) ---------------------------------------
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return castRay(start, end, info);
   }
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override;
   U32 getPointZone(const Point3F& p) override;
   bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
   bool onSceneAdd(SceneGraph* graph) override;
   void onSceneRemove() override;
   bool getLightingAmbientColor(ColorF* color) override;
   /// The scene zone of a surface of a detail level.
   S32 getSurfaceZone(S32 surface, const Interior* detail) const;
   /// How deep inside the building a world point is: 0 outside, 1 deep inside; false without
   /// detail levels.
   bool getPointInsideScale(const Point3F& p, F32* scale) const;

   //--- render seam ------------------------------------------------------------------------------
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   /// The detail level to draw from a camera position; clamps detailAdjust.
   S32 chooseDetailLevel(SceneState* state, const Point3F& cameraPosition);
   /// Rebuilds the light maps of this frame's visible surfaces whose animated lights changed.
   void downloadLightMaps(SceneState* state, Interior* detail, InteriorLightInfo& info);
   void updateLightMap(Interior* detail, InteriorLightInfo& info, U32 surface);
   /// Each point light the light manager picks for this instance over the surfaces it reaches,
   /// the surface lists kept per (instance, light) until the light or the detail level changes.
   void renderDynamicLights(Interior* detail);
   /// The surfaces of a detail level one point light reaches (interior-space box of its
   /// radius, restricted to its zones when it says so); rebuilt only when needed.
   const Vector<U32>& dynamicLightSurfaces(Interior* detail, const LightInfo* light, const Box3F& lightBox);
   /// Drops this instance's lists.
   void forgetDynamicLights();
   /// A hash of the light's fields that choose its surfaces.
   static U32 dynamicLightHash(const LightInfo* light);
   /// The light-map manager's handle of this instance (shared by its detail levels).
   S32 getLightMapHandle() const { return lightMapHandle; }

   //--- the instance -----------------------------------------------------------------------------
   InteriorResource* getResource() const { return interiorRes.getObject(); }
   U32 getNumDetailLevels() const { return getResource() ? getResource()->getNumDetailLevels() : 0; }
   Interior* getDetailLevel(U32 i) const { return getResource()->getDetailLevel(i); }
   void setInteriorFile(const char* file);
   StringTableEntry getInteriorFile() const { return interiorFile; }
   U32 getCRC() const { return crc; }
   StringTableEntry getSkinBase() const { return skinBase; }
   bool getAlarmState() const { return alarmState; }
   bool getShowTerrainInside() const { return showTerrainInside; }
   bool getUseGLLighting() const { return useGLLighting; }
   bool getRenderGLLighting() const { return renderGLLighting; }
   /// The scene relight renders with the instance's "useGLLighting" choice.
   void setRenderGLLighting(bool on) { renderGLLighting = on; }
   S32 getForcedDetailLevel() const { return forcedDetailLevel; }
   void setForcedDetailLevel(S32 level) { forcedDetailLevel = level; }
   AudioProfile* getAudioProfile() const { return audioProfile; }
   AudioEnvironment* getAudioEnvironment() const { return audioEnvironment; }
   Convex* getConvexList() const { return convexList; }
   const Vector<InteriorLightInfo>& getLightInfo() const { return lightInfo; }
   const Vector<MaterialList*>& getMaterialMaps() const { return materialMaps; }
   const std::vector<InteriorSubObject*>* getSubObjects(U32 detail) const
   {
      return detail < U32(subObjectCopies.size()) ? &subObjectCopies[detail] : nullptr;
   }

   void setAlarmMode(bool on);
   void setSkinBase(const char* name);
   /// Every ".blnd" material of the material copies takes its texture of the current skin.
   void reSkin();
   /// The per-vertex colours of every detail level, sampled again from the light maps.
   void rebuildVertexColors();
   const Vector<ColorI>* getVertexColors(U32 detail, bool alarm) const
   {
      return detail < vertexColorsNormal.size() ? (alarm ? vertexColorsAlarm : vertexColorsNormal)[detail] : nullptr;
   }
   /// Replaces a detail level's vertex colours (and its alarm colours; none when null): the scene
   /// relight's cache brings them.
   void setVertexColors(U32 detail, const ColorI* normal, const ColorI* alarm, U32 count);
   /// The texture a ".blnd" material shows under a skin ("base": the ".blnd" one itself); null
   /// for another material. Into a buffer of at least 256 characters.
   static const char* skinTextureName(const char* material, const char* skin, char* buffer, U32 size);

   //--- light animation (interiorLightAnim.cpp) ---------------------------------------------------
   void activateLight(U32 detail, U32 light);
   void deactivateLight(U32 detail, U32 light);
   void activateLight(const char* name);
   void deactivateLight(const char* name);
   void updateAllLights(U32 elapsedMs);
   void updateLight(U32 detail, U32 light, U32 elapsedMs);
   void installLight(U32 detail, U32 light);
   void echoTriggerableLights();
   /// The name printed for a light kind (flags & 7).
   static const char* lightKindName(U32 kind);

   static S32 smLightUpdatePeriod;
   static bool smShowEnvironmentMaps;
   static bool smDynamicLights;
   static bool smVertexLighting;
   static bool smTexturedFog;
   static bool smLockArrays;
   static F32 smDetailAdjust;

protected:
   /// True while the world editor is awake (the world objects' hook; false without it).
   static bool isMissionEditorActive();
   /// Sizes the light state of every detail level, each light at its first state.
   void initLightInfo();
   /// Copies every valid sub-object of every detail level for this instance.
   void copySubObjects();
   void deleteSubObjects();
   /// Queues the sub-objects' images (mirrors) of level 0's detail-free ones and the chosen level's.
   void queueSubObjectImages(SceneState* state, S32 detailLevel, bool modifyBaseZone);
   void updateRampLight(U32 detail, U32 light, U32 elapsedMs);
   void updateLoopingLight(U32 detail, U32 light, U32 elapsedMs);
   void updateFlickerLight(U32 detail, U32 light, U32 elapsedMs);
   /// Points the light at its first state without publishing it.
   void resetLight(U32 detail, U32 light);
   /// A triggerable light's network bit, on the server.
   void markLightDirty(U32 detail, U32 light);
   void packAudio(BitStream* stream);
   void unpackAudio(BitStream* stream);

   Convex* convexList = nullptr;
   U32 lastLightUpdateTime = 0;
   bool useGLLighting = false;
   bool renderGLLighting = false;
   StringTableEntry interiorFile = nullptr;
   U32 fileNameHash = 0;
   Resource<InteriorResource> interiorRes;
   Vector<MaterialList*> materialMaps;
   StringTableEntry skinBase = nullptr;
   bool showTerrainInside = false;
   S32 lightMapHandle = -1;
   AudioProfile* audioProfile = nullptr;
   AudioEnvironment* audioEnvironment = nullptr;
   S32 forcedDetailLevel = -1;
   U32 crc = 0;
   Vector<Vector<ColorI>*> vertexColorsNormal;
   Vector<Vector<ColorI>*> vertexColorsAlarm;
   bool alarmState = false;
   Vector<InteriorLightInfo> lightInfo;
   InteriorMaskAssigner* lightMaskTable = nullptr;
   /// Per detail level, this instance's copies of its sub-objects.
   std::vector<std::vector<InteriorSubObject*>> subObjectCopies;
   AudioProfile* oldAudioProfile = nullptr;
   AudioEnvironment* oldAudioEnvironment = nullptr;

   /// A flood of the zones seen from a point: what scopeObject marks, kept for the next query from
   /// the same place (a client standing still asks again every packet).
   struct ScopeMemo
   {
      const Interior* level = nullptr;
      S32 zone = 0;
      Point3F point;
      bool outside = false;
      std::vector<U32> visible; ///< the level's zones past the outside that the flood reached
   };
   std::vector<ScopeMemo> scopeMemos;
   U32 scopeMemoNext = 0;
   /// Marks a memo's zones in the scene's scope flags; whether the flood reached the outside.
   bool scopeFromMemo(const ScopeMemo& memo, bool* zoneScopeState) const;
   /// getPointZone in a detail level already looked up (null: none).
   U32 pointZoneIn(const Interior* level, const Point3F& p) const;
};
