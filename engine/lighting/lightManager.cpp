// The light manager and the lighting pack's module state.
#include "lighting/lightManager.h"

#include <algorithm>
#include <cmath>

#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "interior/interiorInstance.h"
#include "lighting/vgDetailMapping.h"
#include "lighting/vgLightingModels.h"
#include "platform/conOutput.h"
#include "platform/profiler.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sim/sceneObject.h"
#include "ts/tsMesh.h"

namespace
{
   // Both managers exist between installLightManager and removeLightManager; outside that span
   // these are null, which is why the hooks below test the pointer before using it.
   LightManager* gClientManager = nullptr;
   LightManager* gServerManager = nullptr;
   LightManagerObjectHooks gObjectHooks;

   /// Returned for an empty special slot: a black vector light.
   LightInfo gDefaultSpecialLight;
   /// The one ambient/sun record, rebuilt for every object set up.
   LightInfo gAmbientRecord;

   /// Zone restriction of the object being set up.
   bool gZoneRestrict = false;
   // A negative entry means no zone: chooseLights fills unused slots with -1 and resetLightLists
   // writes -2, and scoreLight rejects both with its > -1 test.
   S32 gRestrictZones[2] = { -1, -1 };

   // Keyed by the pair of object and light, this keeps ray-cast results from one set-up to the
   // next, so occlusionFraction casts rays again just when one of the pair has changed.
   vgDynamicLightingCache* gDTSCache = nullptr;
   vgDynamicLightingCache* gInteriorCache = nullptr;

   /// Selection's scratch: candidates with their first position, to drop repeats without
   /// disturbing the registration order.
   struct Candidate
   {
      LightInfo* light;
      U32 order;
   };
   // One scratch list serves both managers, so collectCandidates must not be re-entered or run on
   // two threads at once.
   Vector<Candidate> gCandidates;

   /// Up to this many lights, selection works in place without sorting by address.
   constexpr U32 SmallLightList = 32;

   // About 1/255. scoreLight turns any product of intensity and weight below this into 0, which
   // drops the light.
   constexpr F32 MinIntensity = 0.0039215f;
   // A corner up to 0.005 behind a spot's plane still counts as in front, so rounding does not
   // reject a box that just touches the plane.
   constexpr F32 SpotPlaneSlack = -0.005f;

   // Colour plus ambient can pass 1: a lightmap share of 0.8 and a sun ambient of 0.5 add up to
   // 1.3, which is held to 1.0 here.
   ColorF clampColour(const ColorF& c)
   {
      return ColorF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f), std::clamp(c.blue, 0.0f, 1.0f),
                    std::clamp(c.alpha, 0.0f, 1.0f));
   }

   // Gates both vgEnableTexEnvScale2 and vgDisableTexEnvScale2. The answer has to be the same for
   // both calls of a pair, since the disable returns early when this is false and then leaves the
   // scale as it was.
   bool multitextureAllowed()
   {
      return gGLState.multitexture && !gRendererPrefs.disableARBMultitexture;
   }

   //--- the seams the scene graph and terrain read lights through --------------------------------

   void hookRegisterLights(SceneGraph* graph, bool lightingScene)
   {
      if (LightManager* manager = LightManager::get(graph))
         manager->registerLights(lightingScene);
   }

   // Light owners reach the manager through this pointer; a null manager turns the call into a
   // no-op. Repeats are not checked here, as collectCandidates removes them later.
   void hookAddLight(LightManager* manager, LightInfo* light)
   {
      if (manager)
         manager->addLight(light);
   }

   void hookSetSpecialLight(LightManager* manager, U32 slot, LightInfo* light)
   {
      if (manager)
         manager->setSpecialLight(slot, light);
   }

   // Copies pointers, not lights, and returns how many were written: 12 registered lights with a
   // max of 8 give 8. The per-object entries in setupLights are not included.
   U32 hookGetRegisteredLights(LightInfo** out, U32 max)
   {
      LightManager* manager = LightManager::getClient();
      if (!manager)
         return 0;
      const Vector<LightInfo*>& lights = manager->getRegisteredLights();
      const U32 count = std::min(max, lights.size());
      for (U32 i = 0; i < count; i++)
         out[i] = lights[i];
      return count;
   }

   const LightInfo* hookGetSpecialLight(U32 slot)
   {
      LightManager* manager = LightManager::getClient();
      return manager ? manager->getRegisteredSpecialLight(slot) : nullptr;
   }
}

//------------------------------------------------------------------------------
// Module state

ColorF LightManager::smAdaptiveSelfIllumination = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
// Written by chooseLights for the object being set up and read by hookSelfIlluminationOverride
// while shapes draw, so it describes the object whose lights were chosen last.
bool LightManager::smAdaptiveSelfIlluminationOn = false;
bool LightManager::smReceiveSunLight = false;
bool LightManager::smUseAdaptiveSelfIllumination = false;
bool LightManager::smUseCustomAmbientLighting = false;
bool LightManager::smCustomAmbientSelfIllumination = false;

// Defaults for the settings that init binds to console variables. They are static, so the client
// and server managers share one set of values.
bool LightManager::smDynamicParticleSystemLighting = true;
bool LightManager::smBlendedTerrainDynamicLighting = true;
// Caps the list chooseLights leaves in bestLights. vgInstallGLLights applies its own limit,
// MaxGLLights, on top, and a value of 0 or less keeps no light at all.
S32 LightManager::smMaxBestLights = 10;
S32 LightManager::smLightingProfileQuality = 0;
bool LightManager::smLightingProfileAllowShadows = true;
bool LightManager::smUseDynamicShadows = true;
// Lower values cost more rays. 0 samples the box centre and all six face centres, 1 leaves out the
// faces turned from the light, 2 casts one ray to the centre, and 3 or more skips occlusion in
// scoreLight.
S32 LightManager::smDynamicLightingOcclusionQuality = 3;
S32 LightManager::smDynamicShadowQuality = 0;
bool LightManager::smMultipleDynamicShadows = true;
bool LightManager::smInGUIEditor = false;
bool LightManager::smDetailMaps = true;
bool LightManager::smFilterRelight = false;
bool LightManager::smFilterRelightVisible = true;
bool LightManager::smFilterRelightByDistance = true;
// Half the edge of the filter cube, not the radius of a sphere: 60 gives a cube 120 units on a
// side.
F32 LightManager::smFilterRelightByDistanceRadius = 60.0f;
Point3F LightManager::smFilterRelightByDistancePosition = Point3F(0.0f, 0.0f, 0.0f);

LightingStatistics LightingStatistics::current;

LightManager::LightManager()
{
   init();
}

// Runs once per constructed manager, thus twice during installLightManager. The second run binds
// the same names to the same static addresses and clears the same four flags.
void LightManager::init()
{
   smReceiveSunLight = smUseAdaptiveSelfIllumination = false;
   smUseCustomAmbientLighting = smCustomAmbientSelfIllumination = false;
   Con::addVariable("pref::LightManager::vgDynamicParticleSystemLighting", TypeBool, &smDynamicParticleSystemLighting);
   Con::addVariable("pref::LightManager::vgBlendedTerrainDynamicLighting", TypeBool, &smBlendedTerrainDynamicLighting);
   Con::addVariable("pref::LightManager::vgMaxBestLights", TypeS32, &smMaxBestLights);
   Con::addVariable("pref::LightManager::vgLightingProfileQuality", TypeS32, &smLightingProfileQuality);
   Con::addVariable("pref::LightManager::vgLightingProfileAllowShadows", TypeBool, &smLightingProfileAllowShadows);
   Con::addVariable("pref::LightManager::vgUseDynamicShadows", TypeBool, &smUseDynamicShadows);
   Con::addVariable("pref::LightManager::vgDynamicLightingOcclusionQuality", TypeS32,
                    &smDynamicLightingOcclusionQuality);
   Con::addVariable("pref::LightManager::vgDynamicShadowQuality", TypeS32, &smDynamicShadowQuality);
   Con::addVariable("pref::LightManager::vgMultipleDynamicShadows", TypeBool, &smMultipleDynamicShadows);
   Con::addVariable("LightManager::vgInGUIEditor", TypeBool, &smInGUIEditor);
   Con::addVariable("pref::Interior::vgDetailMaps", TypeBool, &smDetailMaps);
   Con::addVariable("SceneLighting::vgFilterRelight", TypeBool, &smFilterRelight);
   Con::addVariable("SceneLighting::vgFilterRelightVisible", TypeBool, &smFilterRelightVisible);
   Con::addVariable("SceneLighting::vgFilterRelightByDistance", TypeBool, &smFilterRelightByDistance);
   Con::addVariable("SceneLighting::vgFilterRelightByDistanceRadius", TypeF32, &smFilterRelightByDistanceRadius);
   Con::addVariable("SceneLighting::vgFilterRelightByDistancePosition", TypePoint3F,
                    &smFilterRelightByDistancePosition);
}

// Picks the manager by the side the graph belongs to. The result is null for a null graph and also
// before installation, so callers have to test it.
LightManager* LightManager::get(const SceneGraph* graph)
{
   if (!graph)
      return nullptr;
   return graph->isClient() ? gClientManager : gServerManager;
}

LightManager* LightManager::getClient()
{
   return gClientManager;
}

// The table is copied by value, so the caller's struct need not outlive the call. Null restores a
// default table, and users of the table test each hook before calling it.
void LightManager::setObjectHooks(const LightManagerObjectHooks* hooks)
{
   gObjectHooks = hooks ? *hooks : LightManagerObjectHooks();
}

const LightManagerObjectHooks& LightManager::getObjectHooks()
{
   return gObjectHooks;
}

// The reference stays valid until removeLightManager deletes the cache, so it should not be stored
// beyond that.
vgDynamicLightingCache& LightManager::getDTSDynamicLightingCache()
{
   AssertFatal(gDTSCache, "LightManager: the lighting is not installed");
   return *gDTSCache;
}

vgDynamicLightingCache& LightManager::getInteriorDynamicLightingCache()
{
   AssertFatal(gInteriorCache, "LightManager: the lighting is not installed");
   return *gInteriorCache;
}

//------------------------------------------------------------------------------
// Registration

void LightManager::registerLights(bool lightingScene)
{
   // The lists are rebuilt from nothing on each call, so an owner has to add its lights again
   // every time. Clearing comes before the test of the light set, so a missing set leaves no stale
   // pointers behind.
   registeredLights.clear();
   setupLights.clear();
   // Slot 0 is what buildAmbientRecord reads as the sun. Until an owner fills it again,
   // getSpecialLight(0) yields the black default light.
   specialLights[0] = nullptr;
   SimSet* lightSet = Sim::getLightSet();
   if (!lightSet)
      return;
   // An owner may leave the set while it registers; walk by index over what is left.
   for (U32 i = 0; i < lightSet->size(); i++)
      lightSet->at(i)->registerLights(this, lightingScene);
}

// Stores the bare pointer without taking ownership: the light has to stay alive while it is
// listed. Order of arrival matters, because selectBestLights uses it to break ties.
void LightManager::addLight(LightInfo* light)
{
   if (light)
      registeredLights.push_back(light);
}

void LightManager::removeLight(LightInfo* light)
{
   // The index stays put after an erase, because erase_fast moves the last entry into the gap and
   // that entry still needs checking. This also changes the registration order of the light moved.
   for (U32 i = 0; i < registeredLights.size();)
   {
      // The search covers registeredLights alone; setupLights and bestLights keep their entries
      // until they are next rebuilt.
      if (registeredLights[i] == light)
         registeredLights.erase_fast(i);
      else
         i++;
   }
}

void LightManager::setSpecialLight(U32 slot, LightInfo* light)
{
   if (slot < SpecialLightCount)
      specialLights[slot] = light;
}

// The result is never null: an empty slot or an index out of range gives the shared default, so
// callers may read fields directly. They should not write to it, since every empty slot returns
// the same record.
LightInfo* LightManager::getSpecialLight(U32 slot)
{
   LightInfo* light = slot < SpecialLightCount ? specialLights[slot] : nullptr;
   return light ? light : &gDefaultSpecialLight;
}

//------------------------------------------------------------------------------
// Per-object set-up

void LightManager::buildAmbientRecord(SceneObject* object, bool outside, ColorF& selfIllum)
{
   ColorF ground;
   // Without a ground colour no record is added, and selfIllum keeps the value the caller put in
   // it.
   if (!object->getLightingAmbientColor(&ground))
      return;
   const LightInfo* sun = getSpecialLight(0);
   gAmbientRecord = LightInfo();
   // Starts from black, so an object that matches none of the branches below contributes no light
   // through this record.
   gAmbientRecord.color = gAmbientRecord.ambient = ColorF(0.0f, 0.0f, 0.0f, 0.0f);
   gAmbientRecord.type = LightInfo::Ambient;
   gAmbientRecord.direction.set(0.0f, 0.0f, -1.0f);
   gAmbientRecord.castsShadows = sun->castsShadows;
   // The first matching branch wins: environment ambient, then custom ambient, then sunlight, then
   // lightmap light. An object with both environment and custom ambient set is therefore lit by
   // the environment.
   if (object->mUseEnvironmentAmbient)
   {
      if (outside)
      {
         // Outdoors the record becomes directional and follows the sun; indoors it stays an
         // Ambient record pointing straight down.
         gAmbientRecord.type = LightInfo::Vector;
         gAmbientRecord.direction = sun->direction;
      }
      // The ground colour is split evenly between the two terms, so their sum gives it back: 0.6
      // becomes 0.3 of colour and 0.3 of ambient, and selfIllum comes out as 0.6.
      gAmbientRecord.color = gAmbientRecord.ambient = ground * 0.5f;
   }
   else if (object->mUseCustomAmbientLighting && !object->mCustomAmbientSelfIllumination)
      gAmbientRecord.color = gAmbientRecord.ambient = object->mCustomAmbientLighting * 0.5f;
   else if (object->mReceiveSunLight)
   {
      // An indoor object here still gets a Vector light, but one that keeps the straight-down
      // direction set above.
      gAmbientRecord.type = LightInfo::Vector;
      if (outside)
         gAmbientRecord.direction = sun->direction;
      // With lightmap light, 80% of the ground colour stands in for the sun's own colour, so the
      // object follows the brightness of the place it is in. The ambient term comes from the sun
      // either way.
      gAmbientRecord.color = object->mReceiveLMLighting ? ground * 0.8f : sun->color;
      gAmbientRecord.ambient = sun->ambient;
   }
   else if (object->mReceiveLMLighting)
      gAmbientRecord.color = gAmbientRecord.ambient = ground * 0.5f;
   // With custom ambient, selfIllum stays at half the custom colour, as chooseLights set it.
   if (!object->mUseCustomAmbientLighting)
      selfIllum = clampColour(gAmbientRecord.color + gAmbientRecord.ambient);
   // Places the record far back along its direction for code that works from a position: a
   // direction of (0, 0, -1) gives (0, 0, 10000).
   gAmbientRecord.pos = gAmbientRecord.direction * -10000.0f;
   // The list holds the address of the one shared record, so this entry is good just until the
   // next object is set up, by either manager.
   setupLights.push_back(&gAmbientRecord);
}

void LightManager::addLightGroupLights(SceneObject* object)
{
   // Both hooks are needed to get from a ghost index to a light; with either one missing, group
   // lights are left out.
   if (!gObjectHooks.resolveServerGhost || !gObjectHooks.getLightGroupLight)
      return;
   for (S32 index : object->getLightGhostIndices())
   {
      // An index may fail to resolve, or may resolve to an object without a group light; both are
      // skipped and the rest still go in.
      SimObject* ghost = gObjectHooks.resolveServerGhost(index);
      LightInfo* light = ghost ? gObjectHooks.getLightGroupLight(ghost) : nullptr;
      if (!light)
         continue;
      // Lifts the light's priority in scoreLight to 6, from 4 for a static light or 1 for a
      // dynamic one. A light that is registered as well appears twice until collectCandidates
      // drops the repeat.
      light->inLightGroup = true;
      setupLights.push_back(light);
   }
}

// The reset has to come first: it switches off the GL lights of the previous object, which the
// install step would leave on, and it empties the lists that chooseLights then fills.
void LightManager::vgSetupLights(SceneObject* object)
{
   PROFILE_SCOPE("LightManager_vgSetupLights");
   resetGLLights();
   chooseLights(object);
   vgInstallGLLights();
}

// Makes the selection without touching GL state, leaving the result in bestLights and returning
// its size.
S32 LightManager::chooseLights(SceneObject* object)
{
   resetLightLists();

   // Zone 0 counts as outdoors, and a single reference to it is enough: an object in zones 0 and 3
   // is treated as outside.
   bool outside = false;
   for (const SceneObjectRef* ref = object->mZoneRefHead; ref; ref = ref->nextInObj)
      outside |= ref->zone == 0;

   smReceiveSunLight = object->mReceiveSunLight;
   smUseAdaptiveSelfIllumination = object->mUseAdaptiveSelfIllumination;
   smUseCustomAmbientLighting = object->mUseCustomAmbientLighting;
   smCustomAmbientSelfIllumination = object->mCustomAmbientSelfIllumination;

   // The fallback self-illumination. It survives buildAmbientRecord when the object gives no
   // ground colour or uses custom ambient; otherwise it is overwritten.
   ColorF selfIllum = object->mCustomAmbientLighting * 0.5f;
   buildAmbientRecord(object, outside, selfIllum);
   addLightGroupLights(object);

   smAdaptiveSelfIlluminationOn = smUseAdaptiveSelfIllumination;
   if (smAdaptiveSelfIlluminationOn)
      smAdaptiveSelfIllumination = selfIllum;

   // Interior instances are zone managers themselves: only other objects are held to their
   // lights' zones.
   if (!dynamic_cast<InteriorInstance*>(object))
   {
      gZoneRestrict = true;
      // Just the first two zone references are used, and -1 marks a slot left empty. An object in
      // zones 4, 7 and 9 is tested against 4 and 7.
      gRestrictZones[0] = gRestrictZones[1] = -1;
      U32 n = 0;
      for (const SceneObjectRef* ref = object->mZoneRefHead; ref && n < 2; ref = ref->nextInObj)
         gRestrictZones[n++] = S32(ref->zone);
   }

   return selectBestLights(object, object->getWorldBox(), smMaxBestLights, false);
}

// Selects for a cube of half-edge radius around the centre, scored by range. Whatever setupLights
// and zone restriction are in force still apply, so call resetLightLists first to work from the
// registered lights alone.
S32 LightManager::vgSetupLightsInRadius(SceneObject* object, const Point3F& centre, F32 radius, S32 maxLights)
{
   const Box3F box(centre - Point3F(radius, radius, radius), centre + Point3F(radius, radius, radius));
   return selectBestLights(object, box, maxLights, true);
}

S32 LightManager::vgSetupLightsInBox(SceneObject* object, const Box3F& box, S32 maxLights)
{
   return selectBestLights(object, box, maxLights, true);
}

// The flags say what to keep, so (false, true) leaves the dynamic lights. Because erase_fast fills
// gaps from the end, the list is no longer ordered by score once something has been removed.
void LightManager::vgRemoveLightsByKind(bool keepStatic, bool keepDynamic)
{
   for (U32 i = 0; i < bestLights.size();)
   {
      const bool keep = bestLights[i]->isStatic() ? keepStatic : keepDynamic;
      if (keep)
         i++;
      else
         bestLights.erase_fast(i);
   }
}

//------------------------------------------------------------------------------
// Selection

void LightManager::collectCandidates()
{
   // bestLights doubles as the working list: it leaves here holding each light once, registered
   // lights first and per-object ones after, unscored and unsorted.
   bestLights.clear();
   const U32 count = registeredLights.size() + setupLights.size();
   if (count <= SmallLightList)
   {
      // Few lights: a repeat is found by looking back, without sorting or scratch lists.
      for (U32 i = 0; i < count; i++)
      {
         // One index runs over both lists: with 3 registered lights, i = 4 reads setupLights[1].
         LightInfo* light =
            i < registeredLights.size() ? registeredLights[i] : setupLights[i - registeredLights.size()];
         if (std::find(bestLights.begin(), bestLights.end(), light) == bestLights.end())
            bestLights.push_back(light);
      }
      return;
   }

   gCandidates.clear();
   for (LightInfo* light : registeredLights)
      gCandidates.push_back({ light, gCandidates.size() });
   // Order numbers carry on from the registered lights, so a light in both lists keeps its
   // earlier, registered position.
   for (LightInfo* light : setupLights)
      gCandidates.push_back({ light, gCandidates.size() });
   // Repeats sit side by side once sorted by light; the first registration of each stays.
   std::sort(gCandidates.begin(), gCandidates.end(),
             [](const Candidate& a, const Candidate& b)
             { return a.light != b.light ? std::less<const LightInfo*>()(a.light, b.light) : a.order < b.order; });
   // Compacts in place. Sorted entries A0, A5, B2 become A0, B2; kept never passes i, so no entry
   // is overwritten before it has been read.
   U32 kept = 0;
   for (U32 i = 0; i < gCandidates.size(); i++)
      if (kept == 0 || gCandidates[kept - 1].light != gCandidates[i].light)
         gCandidates[kept++] = gCandidates[i];
   gCandidates.setSize(kept);
   // The first sort ordered by address, which varies from run to run. Going back to first-seen
   // order keeps ties in selectBestLights predictable.
   std::sort(gCandidates.begin(), gCandidates.end(),
             [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
   for (const Candidate& c : gCandidates)
      bestLights.push_back(c.light);
}

// Returns the share of samples the light reaches, not the share blocked: 1 is fully lit and 0
// fully hidden. scoreLight multiplies intensity by it.
F32 LightManager::occlusionFraction(LightInfo* light, SceneObject* object, const Box3F& box, const Point3F& centre)
{
   // Indexing creates the entry on first use. A stored result holds as long as neither the
   // object's transform count nor the light's change count has moved.
   vgDynamicLightingCacheData& node = getDTSDynamicLightingCache()[{ object, light }];
   if (node.valid && node.objectChangeCount == object->getGhostTransformCount() &&
       node.lightChangeCount == light->changeCount)
      return node.occlusion;

   node.valid = true;
   node.objectChangeCount = object->getGhostTransformCount();
   node.lightChangeCount = light->changeCount;

   const S32 quality = smDynamicLightingOcclusionQuality;
   const U32 samples = quality == 0 || quality == 1 ? 7 : 1;
   // An object that is in no container is tested against the client's.
   Container* container = object->getContainer() ? object->getContainer() : &gClientContainer;
   U32 counted = 0, blocked = 0;
   // Keeps the rays from hitting the object being lit. The matching enableCollision below has to
   // be reached, so nothing may return from inside the loop.
   object->disableCollision();
   for (U32 k = 0; k < samples; k++)
   {
      // Sample 0 stays at the centre; 1 to 6 each replace one coordinate to reach the middle of a
      // face.
      Point3F point = centre;
      switch (k)
      {
         case 1:
            point.x = box.max.x;
            break;
         case 2:
            point.x = box.min.x;
            break;
         case 3:
            point.y = box.max.y;
            break;
         case 4:
            point.y = box.min.y;
            break;
         case 5:
            point.z = box.max.z;
            break;
         case 6:
            point.z = box.min.z;
            break;
         default:
            break;
      }
      // Faces turned from the light tell nothing about what reaches the lit side.
      if (quality > 0 && mDot(point - centre, centre - light->pos) > 0.0f)
         continue;
      // The centre sample has a zero offset, so its dot product is 0 and it is not skipped. At
      // least one sample is therefore counted, and the division below cannot be by zero.
      counted++;
      RayInfo info;
      if (container->castRay(light->pos, point, ShadowReceiverObjectType, &info))
         blocked++;
   }
   object->enableCollision();
   // With the light level on the +x side at quality 1, the min.x face is skipped and six samples
   // count; two of them blocked gives 1 - 2/6, about 0.67.
   node.occlusion = 1.0f - F32(blocked) / F32(counted);
   return node.occlusion;
}

// Leaves its result in light->score, where 0 means drop. Lights are shared between objects, so the
// score and occlusion hold just for the object scored last.
void LightManager::scoreLight(LightInfo* light, SceneObject* object, const Box3F& box, bool rangeScoring)
{
   const Point3F centre = box.getCenter();
   // Half the box diagonal, the radius of the sphere through its corners: a 2 x 2 x 1 box has a
   // diagonal of 3 and a radius of 1.5.
   const F32 radius = (box.max - box.min).len() * 0.5f;

   // Applies when both the object and the light are zone-bound. If the object has no zone at all,
   // both slots are -1 and such a light is rejected.
   if (gZoneRestrict && light->diffuseRestrictZone)
   {
      const bool first = gRestrictZones[0] > -1 && light->canLightZone(gRestrictZones[0]);
      const bool second = gRestrictZones[0] > -1 && gRestrictZones[1] > -1 && light->canLightZone(gRestrictZones[1]);
      if (!first && !second)
      {
         light->score = 0;
         return;
      }
   }

   F32 weight = 1.0f;
   F32 priority = 1.0f;
   F32 intensity = 0.0f;
   light->occlusion = 1.0f;
   vgLightingModel* model = vgLightingModel::findModel(light);

   if (rangeScoring)
   {
      // The model works on the light it has been set to, so setLight has to come before the range
      // is read and clearLight after it.
      model->setLight(light);
      const F32 range = model->effectiveRange(true, false);
      model->clearLight();
      // The range is widened by the box radius so that a light just touching the box still counts.
      // With range 10 and radius 2, a distance of 3 gives 1 - 3/12 = 0.75, and 12 or more gives 0.
      // Weight and priority stay 1, so brightness does not enter this mode.
      const F32 reach = range + radius;
      const F32 d = (centre - light->pos).len();
      intensity = reach > 0.0f ? std::clamp(1.0f - d / reach, 0.0f, 1.0f) : 0.0f;
   }
   else
   {
      if (light->isSpot())
      {
         bool anyInFront = false;
         for (U32 i = 0; i < 8 && !anyInFront; i++)
         {
            // The bits of i pick min or max per axis, so 0 to 7 visit every corner: 5 is max x,
            // min y, max z. The loop ends at the first corner in front of the plane.
            const Point3F corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                 (i & 4) ? box.max.z : box.min.z);
            anyInFront = light->spotPlane.distToPlane(corner) > SpotPlaneSlack;
         }
         if (!anyInFront)
         {
            light->score = 0;
            return;
         }
      }
      if (light->isSunLike())
      {
         priority = 6.0f;
         // A brightness-weighted sum of colour and ambient. Pure white colour without ambient
         // weighs 1.004, which at priority 6 scores about 6168.
         weight = 0.346f * (light->color.red + light->ambient.red) +
                  0.588f * (light->color.green + light->ambient.green) +
                  0.07f * (light->color.blue + light->ambient.blue);
         intensity = 1.0f;
      }
      else
      {
         // Particle lights weigh a flat 0.5 whatever their colour; others weigh the average of
         // their three channels.
         weight = light->particleLight ? 0.5f : 0.3333f * (light->color.red + light->color.green + light->color.blue);
         model->setLight(light);
         intensity = model->attenuationAtPoint(light, centre);
         model->clearLight();
         // Priority can outweigh strength: a static light whose intensity times weight is 0.3
         // reaches 1.2 and beats a dynamic one at 1.0.
         priority = light->inLightGroup ? 6.0f : light->isStatic() ? 4.0f : 1.0f;
         // Rays are costly, so the cheap tests run first and lights with no intensity left cast
         // none. A null object is accepted and skips occlusion.
         if (light->isStatic() && light->castsShadows && intensity > 0.0f && smDynamicLightingOcclusionQuality < 3 &&
             object && object->mUseLightingOcclusion)
         {
            light->occlusion = occlusionFraction(light, object, box, centre);
            intensity *= light->occlusion;
         }
      }
   }

   // The cut-off comes before priority, so a static light at 0.003 is dropped even though four
   // times that would pass. The smallest survivor at priority 1 scores about 4, so the conversion
   // to an integer does not bring it down to 0.
   const F32 v = intensity * weight >= MinIntensity ? intensity * weight : 0.0f;
   // An ambient of 3.5e5 set on the sun scores past the integer's range: held to it.
   light->score = Math::clampToInt(priority * v * 1024.0f, S32_MIN, S32_MAX);
}

// Gathers, scores, drops, sorts and then cuts. Cutting last matters: the limit has to fall on a
// list already ordered best first.
S32 LightManager::selectBestLights(SceneObject* object, const Box3F& box, S32 maxLights, bool rangeScoring)
{
   collectCandidates();
   // Lights that score nothing are never kept: drop them first, keeping the order of the rest.
   U32 lit = 0;
   for (LightInfo* light : bestLights)
   {
      // Survivors are moved forward within the list being walked; lit never passes the read
      // position, and the size is changed after the loop ends.
      scoreLight(light, object, box, rangeScoring);
      if (light->score > 0)
         bestLights[lit++] = light;
   }
   bestLights.setSize(lit);
   // Best first, equal scores in registration order. The list is short for most objects: an
   // insertion sort needs no scratch memory, where the library's stable sort allocates per call.
   if (lit <= SmallLightList)
      for (U32 i = 1; i < lit; i++)
      {
         LightInfo* light = bestLights[i];
         U32 j = i;
         // The strict comparison stops at an equal score, which keeps ties in registration order:
         // scores 4, 9, 4 become 9, 4, 4 with the two fours as they were.
         for (; j > 0 && bestLights[j - 1]->score < light->score; j--)
            bestLights[j] = bestLights[j - 1];
         bestLights[j] = light;
      }
   else
      std::stable_sort(bestLights.begin(), bestLights.end(),
                       [](const LightInfo* a, const LightInfo* b) { return a->score > b->score; });
   // Zero or negative limits keep nothing. Testing the sign first matters, since -1 cast to U32
   // would be a huge limit.
   const U32 kept = maxLights > 0 ? std::min(lit, U32(maxLights)) : 0;
   bestLights.setSize(kept);
   return S32(kept);
}

//------------------------------------------------------------------------------
// GL

S32 LightManager::vgInstallGLLights()
{
   // Takes the front of bestLights, so with more lights than GL slots the later entries are left
   // out. Slots past count are not switched off here, hence the earlier call to resetGLLights.
   const U32 count = std::min(bestLights.size(), MaxGLLights);
   glEnable(GL_LIGHTING);
   const F32 zero[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
   // GL starts with a global ambient of 0.2. It is set to zero because ambient light reaches the
   // object through the chosen lights, and it would otherwise be added on top.
   glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
   for (U32 i = 0; i < count; i++)
   {
      LightInfo* light = bestLights[i];
      vgLightingModel* model = vgLightingModel::findModel(light);
      model->setLight(light);
      glEnable(GL_LIGHT0 + i);
      model->installGLLight(GL_LIGHT0 + i);
      model->clearLight();
   }
   return S32(count);
}

// Clears the per-object state. registeredLights stays, because it serves every object until the
// next registerLights.
void LightManager::resetLightLists()
{
   gZoneRestrict = false;
   gRestrictZones[0] = gRestrictZones[1] = -2;
   setupLights.clear();
   bestLights.clear();
}

// Empties the light lists as well as the GL state, so calling it between choosing and installing
// would leave nothing to install.
void LightManager::resetGLLights()
{
   resetLightLists();
   const F32 black[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
   const F32 white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
   glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
   // The counter has to be signed: counting down to 0 with an unsigned one, i >= 0 would hold
   // forever.
   for (S32 i = MaxGLLights - 1; i >= 0; i--)
      glDisable(GL_LIGHT0 + i);
   glDisable(GL_LIGHTING);
}

// Makes the texture stage output texture times incoming colour times 2. A half-lit 0.5 against a
// texel of 0.8 gives 0.8, so lighting can brighten past the texture's own colour.
void LightManager::vgEnableTexEnvScale2()
{
   if (!multitextureAllowed())
      return;
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   // Scales RGB alone. The alpha product below it keeps its own scale, so transparency is not
   // doubled.
   glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void LightManager::vgDisableTexEnvScale2()
{
   if (!multitextureAllowed())
      return;
   // The scale is stored apart from the mode, so it has to go back to 1 or the next use of
   // GL_COMBINE on this unit would double its colours too. The mode ends as GL_REPLACE, whatever
   // it was before the enable.
   glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

bool LightManager::vgAllowBlendedTerrainDynamicLighting()
{
   // Needs at least three texture units; vgAllowDetailMaps below needs at least four.
   return smBlendedTerrainDynamicLighting && multitextureAllowed() && gGLState.maxTextureUnits > 2;
}

bool LightManager::vgAllowDetailMaps()
{
   return smDetailMaps && multitextureAllowed() && gGLState.maxTextureUnits > 3;
}

//------------------------------------------------------------------------------
// Relight filter and statistics

bool LightManager::objectInRelightFilter(const Box3F& worldBox, bool force)
{
   // Unless both switches are on, everything passes. force skips the switches and goes straight to
   // the tests below.
   if (!force && !(smFilterRelight && smFilterRelightByDistance))
      return true;
   // Turns away every object that gets this far, forced calls included.
   if (!smFilterRelightVisible)
      return false;
   // With no editor camera hook, the filter cube sits around the world origin.
   Point3F centre(0.0f, 0.0f, 0.0f);
   if (gObjectHooks.getEditorCameraPosition)
      gObjectHooks.getEditorCameraPosition(&centre);
   const F32 r = smFilterRelightByDistanceRadius;
   Box3F cube;
   for (U32 axis = 0; axis < 3; axis++)
   {
      // Taking min and max of both ends keeps the cube well formed for a negative radius: r = -5
      // around 0 still spans -5 to 5.
      cube.min[axis] = std::min(centre[axis] - r, centre[axis] + r);
      cube.max[axis] = std::max(centre[axis] - r, centre[axis] + r);
   }
   // The test is against the cube, so its corners count: with r = 60 around the origin, an object
   // at (50, 50, 50) passes though it is about 87 units away.
   return cube.isOverlapped(worldBox);
}

namespace
{
   // The container hands back the key given to findObjects, which has to be a Vector of
   // SceneObject pointers for this cast to hold.
   void collectInterior(SceneObject* object, void* key)
   {
      static_cast<Vector<SceneObject*>*>(key)->push_back(object);
   }
}

U32 LightManager::drawRelightFilterObjects(void* editor, EditorIgnores ignores, EditorDrawBox drawBox)
{
   Vector<SceneObject*> interiors;
   const F32 far = 1e9f;
   // The search box spans 1e9 units each way to take in the whole world. Objects are gathered
   // first, so the editor's callbacks run after the search has ended.
   gServerContainer.findObjects(Box3F(Point3F(-far, -far, -far), Point3F(far, far, far)), InteriorObjectType,
                                collectInterior, &interiors);
   U32 drawn = 0;
   for (SceneObject* object : interiors)
   {
      // An object with a nonzero collision count, or one the editor ignores, is neither drawn nor
      // counted.
      if (object->getCollisionCount() || (ignores && ignores(editor, object)))
         continue;
      // Passing true shows what the distance filter would take even while it is switched off.
      if (!objectInRelightFilter(object->getWorldBox(), true))
         continue;
      if (drawBox)
         drawBox(object, ColorI(255, 0, 255, 255));
      // Objects are counted even when drawBox is null, so the call can serve as a plain count.
      drawn++;
   }
   return drawn;
}

void LightingStatistics::print()
{
   const LightingStatistics& s = current;
   Con::printf("%s", "");
   Con::printf("  Rivudide Vodi lighting system stats:");
   Con::printf("    Interior Lexel Count:                        %d", s.interiorLexelCount);
   Con::printf("    Interior Lexel Illumination Count:           %d", s.interiorLexelIlluminationCount);
   // The average per illumination: 250 ms over 1000 gives 0.25. The divisor is at least 1, so a
   // run without lexels does not divide by zero; the terrain average below is guarded the same
   // way.
   Con::printf("    Interior Lexel Illumination Time (ms):       %f",
               F32(s.interiorLexelIlluminationTime) / F32(std::max(s.interiorLexelIlluminationCount, 1u)));
   Con::printf("    Interior Lexel Illumination Time Total (ms): %d", s.interiorLexelIlluminationTime);
   Con::printf("    Interior Lexel Diffuse Count:                %d", s.interiorLexelDiffuseCount);
   Con::printf("    Interior Object Count:                       %d", s.interiorObjectCount);
   Con::printf("    Interior Object Included Count:              %d", s.interiorObjectIncludedCount);
   Con::printf("    Interior Object Illumination Count:          %d", s.interiorObjectIlluminationCount);
   Con::printf("    Interior Surface Included Count:             %d", s.interiorSurfaceIncludedCount);
   Con::printf("    Interior Surface Illumination Count:         %d", s.interiorSurfaceIlluminationCount);
   Con::printf("    Interior Surface Illuminated Count:          %d", s.interiorSurfaceIlluminatedCount);
   Con::printf("    Interior Surface Smoothed Count:             %d", s.interiorSurfaceSmoothedCount);
   Con::printf("    Interior Surface Smoothed Lexel Count:       %d", s.interiorSurfaceSmoothedLexelCount);
   Con::printf("    Interior Surface Setup Count:                %d", s.interiorSurfaceSetupCount);
   Con::printf("    Interior Surface Setup Time Total (ms):      %d", s.interiorSurfaceSetupTime);
   Con::printf("    Interior Surface Merge Count:                %d", s.interiorSurfaceMergeCount);
   Con::printf("    Interior Surface Merge Time Total (ms):      %d", s.interiorSurfaceMergeTime);
   Con::printf("    Static Mesh BVPT Potential Occluder Count:   %d", s.staticMeshPotentialOccluderCount);
   Con::printf("    Static Mesh Cast Ray Mesh Count:             %d", s.staticMeshCastRayMeshCount);
   Con::printf("    Static Mesh Surface Occluder Count:          %d", s.staticMeshSurfaceOccluderCount);
   Con::printf("    Terrain Lexel Count:                         %d", s.terrainLexelCount);
   Con::printf("    Terrain Lexel Time (ms):                     %f",
               F32(s.terrainLexelTime) / F32(std::max(s.terrainLexelCount, 1u)));
   Con::printf("    Terrain Lexel Time Total (ms):               %d", s.terrainLexelTime);
}

//------------------------------------------------------------------------------
// Installation

namespace
{
   // What interiors ask of the client's manager.
   void hookSetupInteriorGLLights(SceneObject* object)
   {
      if (gClientManager)
         gClientManager->vgSetupLights(object);
   }
   // The caller gets an opaque record and owns it until it is passed to hookReleaseDetailMapping.
   void* hookCreateDetailMapping(MaterialList* materials)
   {
      vgDetailMapping* detail = new vgDetailMapping;
      detail->initializeDetailMapping(materials);
      return detail;
   }
   void hookReleaseDetailMapping(void* record)
   {
      // The cast gives back the real type so that its destructor runs. The pointer has to be one
      // that hookCreateDetailMapping returned.
      delete static_cast<vgDetailMapping*>(record);
   }
   void hookEnableDetailMapping(void* record, const void* texCoords, S32 stride)
   {
      // This hook and the two that follow use the record directly, so it has to be non-null and
      // not yet released.
      static_cast<vgDetailMapping*>(record)->enableDetailMappingState(texCoords, stride);
   }
   void hookSetupDetailTexture(void* record, U32 material)
   {
      static_cast<vgDetailMapping*>(record)->setupDetailTexture(material);
   }
   void hookDisableDetailMapping(void* record)
   {
      static_cast<vgDetailMapping*>(record)->disableDetailMappingState();
   }

   void hookResetInteriorGLLights()
   {
      if (gClientManager)
         gClientManager->resetGLLights();
   }
   // Lights an interior by box and range rather than by the object's own settings: the reset
   // empties setupLights, so just the registered lights compete.
   void hookSetupInteriorBoxLights(SceneObject* object, const Box3F& box, bool keepStatic)
   {
      if (!gClientManager)
         return;
      gClientManager->resetGLLights();
      gClientManager->vgSetupLightsInBox(object, box, LightManager::smMaxBestLights);
      // Static lights go after the cut to smMaxBestLights, so fewer may remain: ten chosen with
      // six static leaves four.
      if (!keepStatic)
         gClientManager->vgRemoveLightsByKind(false, true);
      gClientManager->vgInstallGLLights();
   }
   // Selects without installing anything in GL; the lights stay in the client manager's
   // bestLights. It does not reset, so group lights and zone limits of the last object set up
   // still apply.
   S32 hookSetupLightsInRadius(SceneObject* object, const Point3F& centre, F32 radius, S32 maxLights)
   {
      return gClientManager ? gClientManager->vgSetupLightsInRadius(object, centre, radius, maxLights) : 0;
   }
   void hookResetGLLights()
   {
      if (gClientManager)
         gClientManager->resetGLLights();
   }
   /// Self-illuminating shape materials take the adaptive colour of the object being drawn.
   bool hookSelfIlluminationOverride(ColorF* colour, bool* hasColour)
   {
      // Returning false leaves both outputs untouched. The colour belongs to the last object
      // passed to chooseLights, so an object has to be set up before its shape is drawn.
      if (!LightManager::smAdaptiveSelfIlluminationOn)
         return false;
      *colour = LightManager::smAdaptiveSelfIllumination;
      *hasColour = true;
      return true;
   }
   U32 hookChooseInteriorLights(SceneObject* object, LightInfo** out, U32 max)
   {
      if (!gClientManager)
         return 0;
      // Drops the per-object lights and zone limits of the last object, so the choice rests on the
      // registered lights and the box alone. GL state is not touched.
      gClientManager->resetLightLists();
      const U32 count = U32(gClientManager->vgSetupLightsInBox(object, object->getRenderWorldBox(), S32(max)));
      for (U32 i = 0; i < count && i < max; i++)
         out[i] = gClientManager->bestLights[i];
      return std::min(count, max);
   }
}

// The caches and managers are built before any hook goes in, so a hook that runs straight away
// finds them ready.
void installLightManager()
{
   gDTSCache = new vgDynamicLightingCache;
   gInteriorCache = new vgDynamicLightingCache;
   gClientManager = new LightManager;
   gServerManager = new LightManager;

   // Reads the current table, changes one entry and writes it back, so entries set elsewhere
   // survive. The light manager table below is handled the same way.
   SceneEnvironmentHooks environment = SceneGraph::getEnvironmentHooks();
   environment.registerLights = hookRegisterLights;
   SceneGraph::setEnvironmentHooks(&environment);

   LightManagerHooks hooks = getLightManagerHooks();
   hooks.addLight = hookAddLight;
   hooks.setSpecialLight = hookSetSpecialLight;
   hooks.getRegisteredLights = hookGetRegisteredLights;
   hooks.getSpecialLight = hookGetSpecialLight;
   hooks.allowBlendedTerrainDynamicLighting = LightManager::vgAllowBlendedTerrainDynamicLighting;
   hooks.setupLightsInRadius = hookSetupLightsInRadius;
   hooks.resetGLLights = hookResetGLLights;
   setLightManagerHooks(&hooks);

   // Unlike the two tables above, this one starts from a default, so entries not named here keep
   // their default values.
   InteriorRenderHooks interior;
   interior.setupGLLights = hookSetupInteriorGLLights;
   interior.resetGLLights = hookResetInteriorGLLights;
   interior.chooseDynamicLights = hookChooseInteriorLights;
   interior.setupBoxGLLights = hookSetupInteriorBoxLights;
   interior.createDetailMapping = hookCreateDetailMapping;
   interior.releaseDetailMapping = hookReleaseDetailMapping;
   interior.enableDetailMapping = hookEnableDetailMapping;
   interior.setupDetailTexture = hookSetupDetailTexture;
   interior.disableDetailMapping = hookDisableDetailMapping;
   InteriorInstance::setRenderHooks(&interior);

   TSLightingHooks shapes;
   shapes.enableTexEnvScale2 = LightManager::vgEnableTexEnvScale2;
   shapes.disableTexEnvScale2 = LightManager::vgDisableTexEnvScale2;
   shapes.selfIlluminationOverride = hookSelfIlluminationOverride;
   TSMesh::setLightingHooks(&shapes);
}

// Undoes installLightManager in reverse: the hooks come out first, so that nothing can call into
// managers or caches that are already deleted.
void removeLightManager()
{
   TSMesh::setLightingHooks(nullptr);
   InteriorInstance::setRenderHooks(nullptr);

   LightManagerHooks hooks = getLightManagerHooks();
   // Clears just the entries that installation filled and leaves the rest of the shared table as
   // it is.
   hooks.addLight = nullptr;
   hooks.setSpecialLight = nullptr;
   hooks.getRegisteredLights = nullptr;
   hooks.getSpecialLight = nullptr;
   hooks.allowBlendedTerrainDynamicLighting = nullptr;
   hooks.setupLightsInRadius = nullptr;
   hooks.resetGLLights = nullptr;
   setLightManagerHooks(&hooks);

   SceneEnvironmentHooks environment = SceneGraph::getEnvironmentHooks();
   environment.registerLights = nullptr;
   SceneGraph::setEnvironmentHooks(&environment);

   delete gClientManager;
   delete gServerManager;
   // Null again, so get and getClient report no manager. A repeated call would then delete null
   // pointers, which does nothing.
   gClientManager = gServerManager = nullptr;
   delete gDTSCache;
   delete gInteriorCache;
   gDTSCache = gInteriorCache = nullptr;
   gCandidates.clear();
   // The scratch list is a global that outlives the module's other state, so its memory is given
   // back here rather than at program exit.
   gCandidates.compact();
}
