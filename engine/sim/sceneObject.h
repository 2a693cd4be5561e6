// The base of every object placed in the world: transforms, boxes and scale, type masks, its links
// into a container and a scene graph, and the world-object operations others override.
#pragma once

#include "math/color.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "sim/container.h"
#include "sim/netObject.h"

#include <cmath>
#include <limits>

class AbstractPolyList;
class Convex;
class DataChunker;
class SceneGraph;
class SceneState;
class SceneRenderImage;
class RectI;
struct CollisionBSPNode;

/// The object type bits: each subclass's constructor ORs its own in; queries select by them. The
/// named ones are the script's "$TypeMasks::<name>".
#define KAVREL_SCRIPT_TYPE_MASKS(X)       \
   X(StaticObjectType, 0x1)               \
   X(EnvironmentObjectType, 0x2)          \
   X(TerrainObjectType, 0x4)              \
   X(InteriorObjectType, 0x8)             \
   X(WaterObjectType, 0x10)               \
   X(TriggerObjectType, 0x20)             \
   X(MarkerObjectType, 0x40)              \
   X(InteriorMapObjectType, 0x100)        \
   X(GameBaseObjectType, 0x400)           \
   X(ShapeBaseObjectType, 0x800)          \
   X(CameraObjectType, 0x1000)            \
   X(StaticShapeObjectType, 0x2000)       \
   X(PlayerObjectType, 0x4000)            \
   X(ItemObjectType, 0x8000)              \
   X(VehicleObjectType, 0x10000)          \
   X(VehicleBlockerObjectType, 0x20000)   \
   X(ProjectileObjectType, 0x40000)       \
   X(ExplosionObjectType, 0x80000)        \
   X(CorpseObjectType, 0x100000)          \
   X(DebrisObjectType, 0x400000)          \
   X(PhysicalZoneObjectType, 0x800000)    \
   X(StaticTSObjectType, 0x1000000)       \
   X(StaticRenderedObjectType, 0x4000000) \
   X(DamagableItemObjectType, 0x8000000)

enum SimObjectTypes : U32
{
   DefaultObjectType = 0,
#define KAVREL_TYPE_MASK_ENUM(name, bit) name = bit,
   KAVREL_SCRIPT_TYPE_MASKS(KAVREL_TYPE_MASK_ENUM)
#undef KAVREL_TYPE_MASK_ENUM
   DecalManagerObjectType = 0x200,
   AIObjectType = 0x2000000,
   ShadowReceiverObjectType = 0x10000000,
};

/// Sets the "$TypeMasks::<name>" variables; the game's console start-up calls it.
void registerTypeMaskVariables();

/// What scene objects need of the scene graph, which lies above them; installed once at start-up.
/// Without them objects live in their container alone.
struct SceneGraphHooks
{
   /// The client's graph (for ghosts) or the server's.
   SceneGraph* (*getSceneGraph)(bool client) = nullptr;
   void (*addObjectToScene)(SceneGraph* graph, SceneObject* object) = nullptr;
   void (*removeObjectFromScene)(SceneGraph* graph, SceneObject* object) = nullptr;
   void (*zoneInsert)(SceneGraph* graph, SceneObject* object) = nullptr;
   void (*zoneRemove)(SceneGraph* graph, SceneObject* object) = nullptr;
   /// Puts in the connection's scope what the server's graph shows from the query's position,
   /// setting the query's visible distance.
   void (*scopeScene)(NetConnection* conn, CameraScopeQuery* query) = nullptr;
};

/// The view of an interior surface that the ambient-colour sampling reads: its strip of points in
/// interior object space, its plane normal (already flipped where the surface's plane is) and a
/// lighting colour per point.
struct AmbientSurface
{
   const Point3F* points = nullptr; ///< `count` points, in strip order
   const ColorI* colors = nullptr;  ///< one per point; null: white
   U32 count = 0;
   Point3F normal = Point3F(0.0f, 0.0f, 1.0f);
};

/// The view of a terrain's light map that the ambient-colour sampling reads.
struct AmbientTerrain
{
   F32 squareSize = 8.0f;                           ///< world units per grid square
   Point3F translation = Point3F(0.0f, 0.0f, 0.0f); ///< of the terrain's transform
   /// The red, green and blue 5-bit values (0..31) of texel (x, y) of the 512 x 512 light map.
   void (*getTexel)(const SceneObject* terrain, U32 x, U32 y, U8 rgb[3]) = nullptr;
};

/// What scene objects need of interiors, terrain and the lighting subsystem, which lie above them;
/// each installs its part at start-up. Without them nothing is sampled and no object is a light.
struct SceneLightingHooks
{
   /// The surface `face` of the interior's detail level 0; false when there is none.
   bool (*getInteriorSurface)(const SceneObject* interior, U32 face, AmbientSurface& out) = nullptr;
   /// False when the object is not a terrain with a light map.
   bool (*getTerrainLightMap)(const SceneObject* terrain, AmbientTerrain& out) = nullptr;
   /// Whether the object is a light object (what `lightGroupName` names).
   bool (*isLightObject)(SimObject* object) = nullptr;
};

/// The ambient colour cached from under the object.
struct AmbientLightingInfo
{
   bool valid = false; ///< `sampled` holds a colour found under the object
   bool dirty = false; ///< the next query samples again
   ColorF sampled = ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   bool hasLast = false; ///< `last` and `lastTime` hold the previous answer
   ColorF last = ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   U32 lastTime = 0; ///< virtual milliseconds of the previous answer
};

class SceneObject : public NetObject, public Container::Link
{
   typedef NetObject Parent;
   friend class Container;

public:
   SceneObject();
   ~SceneObject() override;

   DECLARE_CONOBJECT(SceneObject);
   static void declareFields();
   /// The "Lighting" group of the lighting options, for the classes that offer them to scripts.
   static void addLightingFields();

   static void setSceneGraphHooks(const SceneGraphHooks* hooks);
   static const SceneGraphHooks& getSceneGraphHooks();
   static void setLightingHooks(const SceneLightingHooks* hooks);
   /// The installed ones, so that each subsystem can fill in its own part.
   static const SceneLightingHooks& getLightingHooks();
   /// Set while the ambient sampling casts its ray; interiors' ray tests read it.
   static bool isAmbientQuery() { return smAmbientQuery; }
   /// Where a ghost holds a coordinate or velocity component that is infinite: squares of
   /// differences of two stay finite.
   static constexpr F32 MaxWorldCoordinate = 1.0e18f;
   /// Whether every number of the transform is finite.
   static bool isFiniteTransform(const MatrixF& transform);
   /// A ghost update's place is taken as sent, an endless or no-number one too, as its server holds
   /// it: its box overlaps nothing, so queries, drawing and collision pass the object by, and a view
   /// from it keeps the last real one. A speed is held: an endless coordinate at the world's edge and
   /// no number at 0, where a step integrating it would spread NaN through every step after it.
   static void holdVelocity(Point3F& velocity);
   /// Whether a side of the scale is infinite. The world box holds such a side at the world's edge;
   /// the polygons and hulls scaled by it would be no numbers, so collision passes the object by.
   static bool isEndlessScale(const Point3F& scale)
   {
      return std::isinf(scale.x) || std::isinf(scale.y) || std::isinf(scale.z);
   }
   /// The scale with a side too small to divide by held at the smallest that is not, for the uses
   /// that unscale by dividing by each side; the field itself keeps what was set or sent.
   static Point3F invertibleScale(const Point3F& scale)
   {
      Point3F held = scale;
      // One over a side below the smallest normal number is infinite.
      for (U32 i = 0; i < 3; i++)
         if (std::fabs(held[i]) < std::numeric_limits<F32>::min())
            held[i] = std::signbit(held[i]) ? -std::numeric_limits<F32>::min() : std::numeric_limits<F32>::min();
      return held;
   }
   Point3F getInvertibleScale() const { return invertibleScale(mObjScale); }

   bool onAdd() override;
   void afterInspectorApply() override;
   /// As a connection's scope object: what the server's scene graph shows from the object's
   /// position (everything scopeable without a scene graph).
   void onScopeQuery(NetConnection* conn, CameraScopeQuery* query) override;

   //--- the world-object interface -----------------------------------------------------------------

   virtual void disableCollision();
   virtual void enableCollision();
   virtual bool isDisplacable() const { return false; }
   virtual Point3F getMomentum() const { return Point3F(0.0f, 0.0f, 0.0f); }
   virtual void setMomentum(const Point3F&) {}
   virtual F32 getMass() const { return 1.0f; }
   virtual bool displaceObject(const Point3F& displacement) { return false; }
   virtual void setTransform(const MatrixF& mat);
   virtual void setScale(const Point3F& scale);
   virtual void setRenderTransform(const MatrixF& mat);
   /// Adds the object's convex proxies within the box to the working list.
   virtual void buildConvex(const Box3F& box, Convex* convex) {}
   /// Adds the object's polygons within the box; true when it added any.
   virtual bool fillPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) { return false; }
   virtual CollisionBSPNode* buildCollisionBSP(DataChunker* chunker, const Box3F& box, const SphereF& sphere)
   {
      return nullptr;
   }
   /// start and end in object space, unscaled.
   virtual bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) { return false; }
   /// Against what is drawn: here the object box.
   virtual bool castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info);
   virtual Point3F getVelocity() const { return Point3F(0.0f, 0.0f, 0.0f); }
   virtual void setVelocity(const Point3F&) {}

   // Zone managers (interiors, the outside zone) answer these; any other object reports the misuse.
   virtual bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones);
   virtual U32 getPointZone(const Point3F& p);
   virtual bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) { return false; }
   virtual void renderObject(SceneState* state, SceneRenderImage* image) {}
   virtual bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) { return false; }
   virtual bool onSceneAdd(SceneGraph* graph);
   virtual void onSceneRemove();
   virtual void onScaleChanged() {}
   virtual void transformModelview(U32 portalIndex, const MatrixF& oldMV, MatrixF* newMV);
   virtual void transformPosition(U32 portalIndex, Point3F& point);
   virtual bool computeNewFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                                  const RectI& oldViewport, F64* newFrustum, RectI& newViewport, bool flippedMatrix);
   virtual void openPortal(U32 portalIndex, SceneState* state, SceneState* parentState);
   virtual void closePortal(U32 portalIndex, SceneState* state, SceneState* parentState);
   virtual void getPortalPlane(U32 portalIndex, PlaneF* plane);
   virtual bool getLightingAmbientColor(ColorF* color);
   /// Listed as resting in its container (Container::addResting), it was taken off the list because
   /// `cause` (null when not known) moved, changed or left near it: what held it may be gone.
   virtual void onRestDisturbed(const SceneObject* cause) {}
   /// An edit of the ground left it `rise` under the new surface: what moves on the ground (players,
   /// vehicles, items) is set that much higher, onto it; the rest (the default) stays.
   virtual void liftOntoGround(F32 rise) {}

   //--- placement ----------------------------------------------------------------------------------

   /// Into the client's container and graph for a ghost, else the server's.
   bool addToScene();
   void removeFromScene();

   void updateWorldBox();
   void updateRenderWorldBox();
   Point3F getPosition() const { return mObjToWorld.getPosition(); }
   Point3F getRenderPosition() const { return mRenderObjToWorld.getPosition(); }
   void setPosition(const Point3F& pos);
   const MatrixF& getTransform() const { return mObjToWorld; }
   const MatrixF& getWorldToObj() const { return mWorldToObj; }
   const Point3F& getScale() const { return mObjScale; }
   const Box3F& getObjBox() const { return mObjBox; }
   const Box3F& getWorldBox() const { return mWorldBox; }
   const SphereF& getWorldSphere() const { return mWorldSphere; }
   const MatrixF& getRenderTransform() const { return mRenderObjToWorld; }
   const MatrixF& getRenderWorldToObj() const { return mRenderWorldToObj; }
   const Box3F& getRenderWorldBox() const { return mRenderWorldBox; }
   const SphereF& getRenderWorldSphere() const { return mRenderWorldSphere; }
   Container* getContainer() const { return mContainer; }
   SceneGraph* getSceneManager() const { return mSceneManager; }
   U32 getTypeMask() const { return mTypeMask; }
   bool isGlobalBounds() const { return mGlobalBounds; }
   U32 getCollisionCount() const { return mCollisionCount; }
   U32 getGhostTransformCount() const { return mGhostTransformCount; }
   const AmbientLightingInfo& getAmbientLighting() const { return mAmbientLighting; }

   /// The ghost indices on the connection of the lights that `lightGroupName` names.
   void collectLightGhostIndices(NetConnection* connection);
   const Vector<S32>& getLightGhostIndices() const { return mLightGhostIndices; }

   // Scene-graph bookkeeping.
   SceneObjectRef* mZoneRefHead = nullptr;
   U32 mZoneRangeStart = 0xFFFFFFFF;
   U32 mNumCurrZones = 0;
   U32 mTraversalState = 0;
   SceneState* mLastState = nullptr;
   U32 mLastStateKey = 0;
   /// True the first time a traversal (its state and key) reaches the object, which it remembers:
   /// a traversal asks again from every zone the object lies in, and the object queues once.
   bool takeRenderPass(SceneState* state, U32 stateKey)
   {
      if (mLastState == state && mLastStateKey == stateKey)
         return false;
      mLastState = state;
      mLastStateKey = stateKey;
      return true;
   }

   // Lighting options handed to the lighting subsystem.
   bool mSunLightEnabled = true;
   bool mReceiveLMLighting = true;
   bool mReceiveSunLight = true;
   bool mUseAdaptiveSelfIllumination = false;
   bool mUseCustomAmbientLighting = false;
   bool mCustomAmbientSelfIllumination = false;
   ColorF mCustomAmbientLighting = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   StringTableEntry mLightGroupName = nullptr;
   bool mUseLightingOcclusion = true;
   /// The ambient record takes the ground under the object; static shapes clear it.
   bool mUseEnvironmentAmbient = true;

protected:
   Vector<S32> mLightGhostIndices;
   U32 mGhostTransformCount = 0;
   AmbientLightingInfo mAmbientLighting;
   Container* mContainer = nullptr;
   MatrixF mObjToWorld = MatrixF(true);
   MatrixF mWorldToObj = MatrixF(true);
   Point3F mObjScale = Point3F(1.0f, 1.0f, 1.0f);
   Box3F mObjBox = Box3F(0, 0, 0, 0, 0, 0);
   Box3F mWorldBox = Box3F(0, 0, 0, 0, 0, 0);
   SphereF mWorldSphere = SphereF(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   MatrixF mRenderObjToWorld = MatrixF(true);
   MatrixF mRenderWorldToObj = MatrixF(true);
   Box3F mRenderWorldBox = Box3F(0, 0, 0, 0, 0, 0);
   SphereF mRenderWorldSphere = SphereF(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   SceneObjectRef* mBinRefHead = nullptr;
   U32 mBinMinX = 0xFFFFFFFF;
   U32 mBinMaxX = 0xFFFFFFFF;
   U32 mBinMinY = 0xFFFFFFFF;
   U32 mBinMaxY = 0xFFFFFFFF;
   U32 mContainerSeqKey = 0;
   U32 mCollisionCount = 0;
   S32 mRestingIndex = -1; ///< in the container's resting list, -1 when not listed
   bool mGlobalBounds = false;
   SceneGraph* mSceneManager = nullptr;

private:
   /// Samples the ambient colour under the object into mAmbientLighting.
   void sampleAmbientColor();
   /// `out` = the full inverse of `mat`, taken from the last one worked out when `mat` has its bits.
   void fullInverseOf(const MatrixF& mat, MatrixF& out);
   /// The box and sphere of the object box under `transform`, kept in the same way.
   void worldBoxOf(const MatrixF& transform, Box3F& box, SphereF& sphere);

   // Objects are set to the same bits again and again (settled crates, standing players), and the
   // render transform repeats the transform's work: the last inverse and the last box, each with
   // every input bit it came from, so that a pure function of those bits is not worked out twice.
   struct InverseMemo
   {
      F32 of[16];
      F32 inverse[16];
      bool valid = false;
   };
   struct BoxMemo
   {
      F32 transform[16];
      Box3F objBox;
      Point3F scale;
      Box3F box;
      SphereF sphere;
      bool valid = false;
   };
   InverseMemo mInverseMemo;
   BoxMemo mBoxMemo;

   static bool smAmbientQuery;
};
