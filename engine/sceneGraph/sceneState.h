// The state of one render of the world from one camera: zone states, fog and haze, and the render images objects queue.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/rect.h"

class SceneObject;

/// A horizontal layer of fog given by the sky.
struct FogVolume
{
   F32 visibleDistance = 0.0f; ///< where this volume's fog is total
   F32 minHeight = 0.0f;
   F32 maxHeight = 0.0f;
   F32 percentage = 0.0f; ///< fog strength factor
   ColorF color = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
};

/// What an object queues to be drawn; subsystems derive their own images from it. The scene
/// state owns an image once it is inserted.
class SceneRenderImage
{
public:
   enum SortType : U32
   {
      SortSky = 0,
      SortTerrain = 1,
      SortNormal = 2,
      SortPoint = 3, ///< translucent, by the distance of poly[0]
      SortPlane = 4, ///< translucent, into the depth-sorting tree by its plane
      SortLast = 5,  ///< translucent, after the tree
      SortFirst = 6, ///< translucent, before the tree
   };

   virtual ~SceneRenderImage() = default;

   SceneObject* obj = nullptr;
   bool isTranslucent = false;
   bool tieBreaker = false;       ///< first among point images at the same distance
   bool useSmallTextures = false; ///< the owner's own flag; not read here
   U32 sortType = SortNormal;
   PlaneF plane = PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
   Point3F poly[4] = {};
   F32 polyArea = 0.0f;
   F32 pointDist = 0.0f; ///< squared distance of poly[0] from the camera, set while drawing
   U32 textureSortKey = 0;
   SceneRenderImage* nextInLeaf = nullptr;
};

/// What one zone looks like in one state.
struct ZoneState
{
   bool render = false;
   F64 frustum[4] = { 0.0, 0.0, 0.0, 0.0 }; ///< left, right, bottom, top at the near distance
   RectI viewport;
   bool clipPlanesValid = false;
   PlaneF clipPlanes[5]; ///< left, top, right, bottom, far
};

class SceneState
{
public:
   /// A node of the depth-sorting tree; a leaf has no children.
   struct SortNode
   {
      static constexpr U16 None = 0xFFFF;
      PlaneF plane;
      SceneRenderImage* leafImages = nullptr;
      U16 front = None;
      U16 back = None;
      SceneRenderImage* planeImage = nullptr;
      bool isLeaf() const { return front == None; }
   };
   /// A portal that moves the view (a mirror), seen during traversal.
   struct TransformPortal
   {
      SceneObject* owner;
      U32 portalIndex;
      U32 zone;           ///< whose zone state the portal is seen through
      Point3F startPoint; ///< on the far side: where the traversal there starts
      bool flip;
   };
   /// A slice of the fog layers along z, from the camera outward.
   struct FogBand
   {
      bool isFog;
      F32 height; ///< thickness along z
      F32 factor; ///< fog per unit of line length inside the band
      ColorF color;
   };

   SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
              const RectI& viewport, const Point3F& camera, const MatrixF& modelview, F32 fogDistance,
              F32 visibleDistance, const ColorF& fogColor, U32 numFogVolumes, const FogVolume* fogVolumes,
              const TextureHandle& envMap, F32 visFactor);
   ~SceneState();
   SceneState(const SceneState&) = delete;
   SceneState& operator=(const SceneState&) = delete;

   void setPortal(SceneObject* owner, S32 index);
   /// The state owns the image from now on.
   void insertRenderImage(SceneRenderImage* image);
   /// Queues a new image of `object` of that kind and returns it, for what else the caller sets
   /// (read only when the images are drawn).
   SceneRenderImage* insertObjectImage(SceneObject* object, bool translucent, U32 sortType);
   void insertTransformPortal(SceneObject* owner, U32 portalIndex, U32 zone, const Point3F& startPoint, bool flip);
   /// Sorts the queued images and draws them: opaque, first, the depth-sorted tree, last.
   void renderCurrentImages();
   /// The owners of the queued images in the order renderCurrentImages draws them (the sort is
   /// run; nothing is drawn).
   void getDrawOrder(Vector<SceneRenderImage*>& order);

   void setupZoneProjection(U32 zone);
   void setupBaseProjection();
   void setupObjectProjection(SceneObject* object);
   bool isObjectRendered(SceneObject* object);
   /// Whether the object's scaled, transformed box reaches the inside of all five planes.
   static bool isBoxInsidePlanes(SceneObject* object, const PlaneF* planes);
   /// The point of the object's scaled box nearest the camera, as the image's poly[0].
   void setImageRefPoint(SceneObject* object, SceneRenderImage* image) const;

   //--- haze and fog ------------------------------------------------------------------------------
   /// The fog factor 0..1 of a point at that distance and height difference (point z - camera z).
   F32 getHazeAndFog(F32 dist, F32 dz) const;
   /// Volume fog alone, not clamped.
   F32 getFog(F32 dist, F32 dz) const;
   /// One entry per fog band crossed: its colour with the amount in alpha. `out` holds at least
   /// as many entries as there are bands on that side.
   void getFogs(F32 dist, F32 dz, ColorF* out, U32& count) const;
   F32 getFogOfBand(F32 dist, F32 dz, U32 band) const;
   /// False when a box at that distance spanning those heights is wholly fogged.
   bool isBoxFogVisible(F32 dist, F32 top, F32 bottom) const;
   F32 getHaze(F32 dist) const;

   //--- what object renderers read ----------------------------------------------------------------
   const Point3F& getCameraPosition() const { return mCamera; }
   F64 getNearPlane() const { return mNear; }
   F64 getFarPlane() const { return mFar; }
   /// For a drawer reaching past the far plane: its object projection is set up with this far, which
   /// it puts back afterwards.
   void setFarPlane(F64 farPlane) { mFar = farPlane; }
   F32 getVisibleDistance() const { return mVisibleDistance; }
   F32 getFogDistance() const { return mFogDistance; }
   F32 getFogScale() const { return mFogScale; }
   const ColorF& getFogColor() const { return mFogColor; }
   ZoneState& getBaseZoneState() { return mBaseZoneState; }
   ZoneState& getZoneState(U32 zone) { return mZoneStates[zone]; }
   U32 getNumZones() const { return mZoneStates.size(); }
   bool isFlipCull() const { return mFlipCull; }
   void setFlipCull(bool flip) { mFlipCull = flip; }
   const TextureHandle& getEnvironmentMap() const { return mEnvMap; }
   SceneState* getParent() const { return mParent; }
   const MatrixF& getModelview() const { return mModelview; }
   SceneObject* getPortalOwner() const { return mPortalOwner; }
   S32 getPortalIndex() const { return mPortalIndex; }
   F32 getVisFactor() const { return mVisFactor; }
   const Vector<FogBand>& getFogBandsUp() const { return mFogBandsUp; }
   const Vector<FogBand>& getFogBandsDown() const { return mFogBandsDown; }
   Vector<SceneState*>& getSubStates() { return mSubStates; }
   const Vector<TransformPortal>& getTransformPortals() const { return mTransformPortals; }

   bool mTerrainOverride = false; ///< an interior holding the camera shows the terrain inside

private:
   void setupFog();
   /// The five clip planes of a zone state, built on first use.
   void buildClipPlanes(ZoneState& zone);
   void sortImages();
   void insertIntoTree(U16 node, SceneRenderImage* image, bool draw);
   void dropPointImage(SceneRenderImage* image);
   void collectTree(U16 node, Vector<SceneRenderImage*>& order);
   void setupProjection(const F64* frustum, const RectI& viewport);

   Vector<SortNode> mSortNodes;
   Vector<ZoneState> mZoneStates;
   Vector<SceneRenderImage*> mOpaqueImages;
   Vector<SceneRenderImage*> mPlaneImages;
   Vector<SceneRenderImage*> mPointImages;
   Vector<SceneRenderImage*> mFirstImages;
   Vector<SceneRenderImage*> mLastImages;
   Vector<SceneState*> mSubStates;
   Vector<TransformPortal> mTransformPortals;
   Vector<FogBand> mFogBandsUp;   ///< above the camera, nearest first
   Vector<FogBand> mFogBandsDown; ///< below the camera, nearest first
   ZoneState mBaseZoneState;
   Point3F mCamera;
   F64 mNear, mFar;
   F32 mVisFactor;
   SceneState* mParent;
   SceneObject* mPortalOwner = nullptr;
   S32 mPortalIndex = -1;
   ColorF mFogColor;
   F32 mFogDistance, mVisibleDistance;
   F32 mFogScale;
   U32 mNumFogVolumes;
   const FogVolume* mFogVolumes;
   TextureHandle mEnvMap;
   bool mFlipCull = false;
   MatrixF mModelview;
};
