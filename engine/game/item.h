// Items: shapes lying in the world to be picked up, with a simple bouncing physics of their own, a rest
// state that costs nothing, and clients that smooth the server's corrections over a few ticks.
#pragma once

#include "collision/convex.h"
#include "game/shapeBase.h"
#include "sceneGraph/lightInfo.h"

class ItemData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum LightType
   {
      NoLight,
      ConstantLight,
      PulsingLight,
      NumLightTypes,
   };

   ItemData();
   DECLARE_CONOBJECT(ItemData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   StringTableEntry pickUpName;
   F32 friction = 0.0f;
   F32 elasticity = 0.0f;
   bool sticky = false;
   F32 gravityMod = 1.0f;
   F32 maxVelocity = -1.0f; ///< not above 0: no limit
   S32 dynamicType = 0;
   S32 lightType = NoLight;
   ColorF lightColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   S32 lightTime = 1000; ///< pulse period, ms
   F32 lightRadius = 10.0f;
   bool lightOnlyStatic = false;
};

class Item : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum ItemMasks
   {
      NoWarpMask = Parent::NoWarpMask, // 0x80
      CollisionTimeoutMask = Parent::NextFreeMask << 1,
      PositionMask = Parent::NextFreeMask << 2,
      RotationMask = Parent::NextFreeMask << 3,
      NextFreeMask = Parent::NextFreeMask << 4,
   };
   /// Ticks a collision timeout lasts.
   static constexpr S32 CollisionTimeoutTicks = 15;
   /// Ticks at rest after which a server item that is neither static nor sticky is simulated again.
   static constexpr S32 RestRecheckTicks = 64;
   /// Below this speed after a bounce an item comes to rest.
   static constexpr F32 RestSpeed = 0.15f;
   /// Where a ray contact leaves the item, off the surface.
   static constexpr F32 ContactGap = 0.001f;
   static constexpr F32 Gravity = -20.0f;
   /// The objects items collide with.
   static constexpr U32 CollisionMask = TerrainObjectType | InteriorObjectType | StaticShapeObjectType |
                                        PlayerObjectType | VehicleObjectType | StaticTSObjectType;

   /// "Item::minWarpTicks" and "Item::maxWarpTicks".
   static F32 smMinWarpTicks;
   static S32 smMaxWarpTicks;

   Item();
   ~Item() override;
   DECLARE_CONOBJECT(Item);
   static void declareFields();
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& velocity) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;
   void applyImpulse(const Point3F& position, const VectorF& impulse) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   void setCollisionTimeout(ShapeBase* object);
   ShapeBase* getCollisionObject() const { return mCollisionObject; }
   bool isStatic() const { return mStatic; }
   bool isRotating() const { return mRotate; }
   bool isAtRest() const { return mAtRest; }
   S32 getWarpTicks() const { return mDelta.warpTicks; }
   const Point3F& getLastStickyPos() const { return mStickyCollisionPos; }
   const Point3F& getLastStickyNormal() const { return mStickyCollisionNormal; }
   ItemData* getItemData() const { return mDataBlock; }

protected:
   void updateVelocity(F32 dt);
   void updateWorkingCollisionSet(U32 mask, F32 dt);
   void updatePos(U32 mask, F32 dt);

   /// The interpolation record: where the last tick ended, and the way back to where it began.
   struct StateDelta
   {
      Point3F pos = Point3F(0.0f, 0.0f, 0.0f);
      Point3F posVec = Point3F(0.0f, 0.0f, 0.0f);
      S32 warpTicks = 0;
      Point3F warpOffset = Point3F(0.0f, 0.0f, 0.0f); ///< correction per tick
      F32 dt = 1.0f;                                  ///< the last interpolation fraction
   };
   StateDelta mDelta;
   ItemData* mDataBlock = nullptr;
   bool mCollidable = false;
   bool mStatic = false;
   bool mRotate = false;
   Point3F mVelocity = Point3F(0.0f, 0.0f, 0.0f);
   bool mAtRest = true;
   S32 mAtRestCounter = 0;
   bool mInLiquid = false;
   ShapeBase* mCollisionObject = nullptr;
   S32 mCollisionTimeout = 0;
   U32 mLightStartTime = 0;
   LightInfo mLight;
   Point3F mStickyCollisionPos = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mStickyCollisionNormal = Point3F(0.0f, 0.0f, 0.0f);
   OrthoBoxConvex mConvex;
   Box3F mWorkingQueryBox;
   U32 mWorkingReleases = 0; ///< Convex::sReleases when the working list was built
};
