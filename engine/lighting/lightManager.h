// The light manager: the lights registered with a scene graph each frame, the best lights chosen,
// scored and occlusion-tested for each rendered object and installed as GL lights, the lighting
// preferences, the static-lighting statistics and the relight filter.
#pragma once

#include <map>
#include <utility>

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/color.h"
#include "sceneGraph/lightInfo.h"

class SceneGraph;
class SceneObject;
class SimObject;

/// What the light manager needs of the objects above it; each does nothing until installed.
struct LightManagerObjectHooks
{
   /// The static light of a light-group ghost (a light object with its static light on and
   /// enabled), or null.
   LightInfo* (*getLightGroupLight)(SimObject* ghost) = nullptr;
   /// The server connection's ghost of an index, or null.
   SimObject* (*resolveServerGhost)(S32 ghostIndex) = nullptr;
   /// The editor 3D view's last camera position; false without an editor view.
   bool (*getEditorCameraPosition)(Point3F* position) = nullptr;
};

/// A shadow-ray result kept per (object, light) pair until either changes. Keyed by both whole
/// pointers: two pairs never share an entry.
struct vgDynamicLightingCacheData
{
   bool valid = false;
   U32 objectChangeCount = 0;
   U32 lightChangeCount = 0;
   F32 occlusion = 1.0f;
};
using vgDynamicLightingCache = std::map<std::pair<const void*, const void*>, vgDynamicLightingCacheData>;

/// The counters of static lighting, printed at the end of a scene relight.
struct LightingStatistics
{
   U32 interiorLexelCount = 0;
   U32 interiorLexelIlluminationCount = 0;
   U32 interiorLexelIlluminationTime = 0;
   U32 interiorLexelDiffuseCount = 0;
   U32 interiorObjectCount = 0;
   U32 interiorObjectIncludedCount = 0;
   U32 interiorObjectIlluminationCount = 0;
   U32 interiorSurfaceIncludedCount = 0;
   U32 interiorSurfaceIlluminationCount = 0;
   U32 interiorSurfaceIlluminatedCount = 0;
   U32 interiorSurfaceSmoothedCount = 0;
   U32 interiorSurfaceSmoothedLexelCount = 0;
   U32 interiorSurfaceSetupTime = 0;
   U32 interiorSurfaceSetupCount = 0;
   U32 interiorSurfaceMergeTime = 0;
   U32 interiorSurfaceMergeCount = 0;
   U32 staticMeshSurfaceOccluderCount = 0;
   U32 staticMeshPotentialOccluderCount = 0;
   U32 staticMeshCastRayMeshCount = 0;
   U32 terrainLexelCount = 0;
   U32 terrainLexelTime = 0;

   static LightingStatistics current;
   static void reset() { current = LightingStatistics(); }
   static void print();
};

class LightManager
{
public:
   static constexpr U32 MaxGLLights = 8;
   static constexpr U32 SpecialLightCount = 1;

   LightManager();
   LightManager(const LightManager&) = delete;
   LightManager& operator=(const LightManager&) = delete;

   /// Binds the preferences and clears the object lighting flags; once per scene graph.
   static void init();

   //--- registration ----------------------------------------------------------------------------
   /// Empties the frame's lists and has every member of "LightSet" register its lights.
   void registerLights(bool lightingScene);
   void addLight(LightInfo* light);
   /// Removes every occurrence, the last entry moving into each freed place.
   void removeLight(LightInfo* light);
   void setSpecialLight(U32 slot, LightInfo* light);
   /// The slot's light, or the default special light (black, vector) for an empty slot.
   LightInfo* getSpecialLight(U32 slot);
   /// The slot's light as registered, null for an empty one.
   LightInfo* getRegisteredSpecialLight(U32 slot) const
   {
      return slot < SpecialLightCount ? specialLights[slot] : nullptr;
   }
   const Vector<LightInfo*>& getRegisteredLights() const { return registeredLights; }

   //--- per object -------------------------------------------------------------------------------
   /// Chooses and installs the GL lights of one object.
   void vgSetupLights(SceneObject* object);
   /// vgSetupLights without GL: the object's ambient record, light-group lights and zones, then
   /// the selection; the count kept.
   S32 chooseLights(SceneObject* object);
   /// Zone restriction off, the object's own lights and the selection emptied.
   void resetLightLists();
   /// Chooses, by range, the lights of the box centre +- radius; the count (see bestLights).
   S32 vgSetupLightsInRadius(SceneObject* object, const Point3F& centre, F32 radius, S32 maxLights);
   S32 vgSetupLightsInBox(SceneObject* object, const Box3F& box, S32 maxLights);
   void vgRemoveLightsByKind(bool keepStatic, bool keepDynamic);
   S32 vgInstallGLLights();
   void resetGLLights();
   /// Candidates, scores, sorts and keeps the best; the count kept.
   S32 selectBestLights(SceneObject* object, const Box3F& box, S32 maxLights, bool rangeScoring);
   /// Scores one light against a box's centre and half diagonal into its score.
   void scoreLight(LightInfo* light, SceneObject* object, const Box3F& box, bool rangeScoring);

   Vector<LightInfo*> bestLights;

   //--- GL ---------------------------------------------------------------------------------------
   /// The doubling texture combine on the active unit, and its undo.
   static void vgEnableTexEnvScale2();
   static void vgDisableTexEnvScale2();
   static bool vgAllowBlendedTerrainDynamicLighting();
   static bool vgAllowDetailMaps();

   //--- module state -------------------------------------------------------------------------------
   /// The managers of the client and the server graph (null before installLightManager).
   static LightManager* get(const SceneGraph* graph);
   static LightManager* getClient();

   static void setObjectHooks(const LightManagerObjectHooks* hooks);
   static const LightManagerObjectHooks& getObjectHooks();

   /// The shape renderer reads these for the object being set up.
   static ColorF smAdaptiveSelfIllumination;
   static bool smAdaptiveSelfIlluminationOn;
   /// Copies of the rendered object's lighting options.
   static bool smReceiveSunLight;
   static bool smUseAdaptiveSelfIllumination;
   static bool smUseCustomAmbientLighting;
   static bool smCustomAmbientSelfIllumination;

   static vgDynamicLightingCache& getDTSDynamicLightingCache();
   static vgDynamicLightingCache& getInteriorDynamicLightingCache();

   // Preferences ("$pref::LightManager::vg...").
   static bool smDynamicParticleSystemLighting;
   static bool smBlendedTerrainDynamicLighting;
   static S32 smMaxBestLights;
   static S32 smLightingProfileQuality;
   static bool smLightingProfileAllowShadows;
   static bool smUseDynamicShadows;
   static S32 smDynamicLightingOcclusionQuality;
   static S32 smDynamicShadowQuality;
   static bool smMultipleDynamicShadows;
   static bool smInGUIEditor;
   static bool smDetailMaps;
   static bool smFilterRelight;
   static bool smFilterRelightVisible;
   static bool smFilterRelightByDistance;
   static F32 smFilterRelightByDistanceRadius;
   static Point3F smFilterRelightByDistancePosition;

   /// Whether a box lies in the editor's relight filter (always, unless the filter is on or forced).
   static bool objectInRelightFilter(const Box3F& worldBox, bool force);
   /// The world editor's relight-filter display: every server interior with collision that the
   /// editor does not ignore and that lies in the filter (forced) gets its box drawn in magenta.
   typedef bool (*EditorIgnores)(void* editor, SceneObject* object);
   typedef void (*EditorDrawBox)(SceneObject* object, const ColorI& color);
   static U32 drawRelightFilterObjects(void* editor, EditorIgnores ignores, EditorDrawBox drawBox);

private:
   /// The per-object ambient/sun record.
   void buildAmbientRecord(SceneObject* object, bool outside, ColorF& selfIllum);
   void addLightGroupLights(SceneObject* object);
   void collectCandidates();
   F32 occlusionFraction(LightInfo* light, SceneObject* object, const Box3F& box, const Point3F& centre);

   LightInfo* specialLights[SpecialLightCount] = {};
   Vector<LightInfo*> registeredLights;
   Vector<LightInfo*> setupLights;
};

/// Installs the managers of both scene graphs and the seams the scene graph, terrain, interiors and
/// shape meshes read lights through; removeLightManager takes them away.
void installLightManager();
void removeLightManager();
