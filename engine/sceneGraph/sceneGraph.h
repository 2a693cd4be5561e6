// The scene manager of one world: zones and their managers, ghost scoping, fog and haze settings, and the frame's render.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

class NetConnection;
class SceneRoot;

/// What the scene graph needs of the subsystems above it (sky, terrain, lighting); each installs
/// its part at start-up. Without them there is no sky texture, no terrain test and no lights.
struct SceneEnvironmentHooks
{
   /// Whether an object with the environment type bit is the sky.
   bool (*isSky)(SceneObject* object) = nullptr;
   /// The sky's environment texture (its material texture 6).
   TextureHandle (*getEnvironmentTexture)(SceneObject* sky) = nullptr;
   /// The terrain height (world units) at a point of the terrain's object space; false off it.
   bool (*getTerrainHeight)(SceneObject* terrain, const Point2F& point, F32* height) = nullptr;
   /// The lowest and highest height of the terrain's root grid square, in terrain units.
   bool (*getTerrainHeightRange)(SceneObject* terrain, F32* minHeight, F32* maxHeight) = nullptr;
   /// The graph's light manager registers the frame's lights.
   void (*registerLights)(SceneGraph* graph, bool lightingScene) = nullptr;
   /// Sets the shapes' skip-fog flag: while it is set, shape instances draw no fog pass.
   void (*setShapesSkipFog)(bool skip) = nullptr;
};

class SceneGraph
{
public:
   static constexpr U32 MaxFogVolumes = 3;
   static constexpr U32 MaxObjectZones = 128;
   static constexpr U32 MaxTraversalDepth = 4;
   static constexpr U32 FogTextureSize = 64;

   struct ZoneManager
   {
      SceneObject* object;
      U32 zoneRangeStart;
      U32 numZones;
      bool sceneRoot; ///< found once, when registered: its class does not change while it is
   };

   explicit SceneGraph(bool isClient);
   ~SceneGraph();
   SceneGraph(const SceneGraph&) = delete;
   SceneGraph& operator=(const SceneGraph&) = delete;

   static void setEnvironmentHooks(const SceneEnvironmentHooks* hooks);
   static const SceneEnvironmentHooks& getEnvironmentHooks();

   //--- objects and zones -------------------------------------------------------------------------
   bool addObjectToScene(SceneObject* object);
   void removeObjectFromScene(SceneObject* object);
   void registerZones(SceneObject* manager, U32 count);
   void unregisterZones(SceneObject* manager);
   bool isZoneManager(SceneObject* object) const;
   /// The innermost zone holding the point and its manager.
   void findZone(const Point3F& p, SceneObject*& owner, U32& zone);
   void zoneInsert(SceneObject* object);
   void zoneRemove(SceneObject* object);
   void rezoneObject(SceneObject* object);
   /// The manager of a zone number, or null when its manager has gone.
   SceneObject* getZoneOwner(U32 zone) const;
   /// The head record of a zone's object list, or null.
   const SceneObjectRef* getZoneList(U32 zone) const { return zone < mZoneLists.size() ? mZoneLists[zone] : nullptr; }
   U32 getNumZones() const { return mNumZones; }
   U32 getNumActiveZones() const { return mNumActiveZones; }
   const Vector<ZoneManager>& getZoneManagers() const { return mZoneManagers; }

   //--- scoping and rendering ---------------------------------------------------------------------
   /// Puts in the connection's scope every ghostable object in the zones seen from the position
   /// within the distance.
   void scopeScene(const Point3F& scopePosition, F32 scopeDistance, NetConnection* conn);
   /// Renders the frame from the current GL camera.
   void renderScene(U32 objectMask);
   /// Draws a state's sub-states, then its own images.
   void traverseSceneTree(SceneState* state);
   /// The traversal of one state from a start zone: zone managers open their zones, visible
   /// objects queue their images, transforming portals get sub-states.
   void buildSceneTree(SceneState* state, SceneObject* startOwner, U32 startZone, U32 depth, U32 objectMask);
   /// Queues one object after the zone managers it lies in.
   void traverseObject(SceneObject* object, SceneState* state, U32 key);

   //--- fog -------------------------------------------------------------------------------------
   void setFogColor(const ColorF& color) { mFogColor = color; }
   void setFogDistance(F32 distance);
   void setVisibleDistance(F32 distance);
   void setFogVolumes(U32 count, const FogVolume* volumes);
   F32 getFogDistance() const { return mFogDistance; }
   F32 getVisibleDistance() const { return mVisibleDistance; }
   F32 getFogDistanceMod() const;
   F32 getVisibleDistanceMod() const;
   const ColorF& getFogColor() const { return mFogColor; }
   U32 getNumFogVolumes() const { return mNumFogVolumes; }
   const FogVolume* getFogVolumes() const { return mFogVolumes; }
   void buildFogTexture(SceneState* state);
   void buildFogTextureSpecial(SceneState* state);
   /// Writes the texture's bitmap to the debug file once.
   static void dumpFogTexture(const TextureHandle& texture);
   const TextureHandle& getFogTexture() const { return mFogTexture; }
   F32 getInvVisibleDistance() const { return mInvVisibleDistance; }
   F32 getHeightRangeBase() const { return mHeightRangeBase; }
   F32 getInvHeightRange() const { return mInvHeightRange; }

   //--- what renderers read ---------------------------------------------------------------------
   bool isClient() const { return mIsClient; }
   const Point3F& getCameraPosition() const { return mCameraPosition; }
   SceneObject* getCurrentSky() const { return mCurrentSky; }
   SceneObject* getCurrentTerrain() const { return mCurrentTerrain; }
   SceneObject* getCurrentDecalManager() const { return mCurrentDecalManager; }
   void getWaterObjectList(Vector<SceneObject*>& out) const { out = mWaterObjects; }
   Container& getContainer() const;

   /// The key of the current scoping or traversal, one for both graphs.
   static U32 getStateKey() { return smStateKey; }

   //--- preferences -------------------------------------------------------------------------------
   /// "$pref::visibleDistanceMod", clamped to 0.5..1 at every frame.
   static F32 smVisibleDistanceMod;
   /// The first frames' fog skip: the first frame latches "$pref::TS::skipFirstFog"; while it is
   /// latched each frame toggles the shapes' skip-fog flag, set in the first frame and cleared,
   /// with the latch, in the second.
   struct FirstFrameFog
   {
      bool started = false;
      bool latched = false; ///< skipping in the first frame: turned off in the second
   };
   static FirstFrameFog smFirstFrameFog;
   /// "specialFog": the coloured fog texture.
   static bool smSpecialFog;
   /// The program writes the first coloured fog texture to "fogTextureTest.png" while set.
   static bool smDumpFogTexture;

private:
   /// Unlinks every zone reference of the object and frees it.
   void releaseZoneRefs(SceneObject* object);
   /// Rezones every object of the container overlapping the manager's box, but the manager.
   void rezoneOverlapping(SceneObject* manager);
   /// The fog texture's bitmap, made on first use.
   GBitmap* prepareFogTexture();
   /// The height range of the current terrain into the fog fields (without a terrain, the
   /// visible distance below and above the camera).
   bool setupFogHeights(bool raiseFlatRange, F32 cameraZ, F32& heightStep);
   void buildHazeTables(SceneState* state);

   TextureHandle mFogTexture;
   TextureHandle mFogTexture2;
   bool mIsClient;
   bool mFogDirty = true;
   F32 mInvVisibleDistance = 0.0f;
   F32 mHeightRangeBase = 0.0f;
   F32 mInvHeightRange = 0.0f;
   U32 mNumZones = 0;
   U32 mNumActiveZones = 0;
   Point3F mCameraPosition = Point3F(0.0f, 0.0f, 0.0f);
   U32 mNumFogVolumes = 0;
   FogVolume mFogVolumes[MaxFogVolumes];
   F32 mFogDistance = 250.0f;
   F32 mVisibleDistance = 500.0f;
   ColorF mFogColor = ColorF(128.0f, 128.0f, 128.0f, 1.0f);
   SceneObject* mCurrentSky = nullptr;
   SceneObject* mCurrentTerrain = nullptr;
   SceneObject* mCurrentDecalManager = nullptr;
   Vector<SceneObject*> mWaterObjects;
   SceneObjectRefPool mRefs;
   Vector<ZoneManager> mZoneManagers;
   Vector<SceneObjectRef*> mZoneLists;

   static U32 smStateKey;
};

/// The zone manager of the outside zone, zone 0.
class SceneRoot : public SceneObject
{
   typedef SceneObject Parent;

public:
   SceneRoot();
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override;
   U32 getPointZone(const Point3F& p) override { return 0; }
   bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onSceneAdd(SceneGraph* graph) override;
   void onSceneRemove() override;
};

extern SceneGraph* gClientSceneGraph;
extern SceneGraph* gServerSceneGraph;
extern SceneRoot* gClientSceneRoot;
extern SceneRoot* gServerSceneRoot;

/// Start-up and shutdown: the hooks scene objects reach the graphs through and the preferences.
void installSceneGraph();
void removeSceneGraph();
/// The game's two graphs with their roots, and the detail manager; destroyed after every object.
void createSceneGraphs();
void destroySceneGraphs();
