// Items: the datablock, the bouncing physics with rest and warp smoothing, lights, the ghost update.
//
// Network form of ItemData (ItemData::packData), after ShapeBaseData's:
//   float 10     friction, elasticity, in [0, 1]
//   flag         sticky
//   flag         gravityMod is not 1; then signed float 11 in [-1, 1]
//   flag         maxVelocity is not -1; then F32
//   flag         lightType is not 0; then lightType (2 bits), lightColor (four floats of 7 bits),
//                S32 lightTime, F32 lightRadius, flag lightOnlyStatic
//
// Ghost update (Item::packUpdate), after ShapeBase's:
//   flag   first update: flags rotate, static, collidable; flag scale is not 1 1 1, then three F32
//   flag   collision timeout with a ghosted object: its ghost index (12 bits)
//   flag   rotation (non-rotating items): flag the axis points down, F32 angle about z
//   flag   position: three F32; flag atRest; when moving three F32 of velocity; flag warp allowed
#include "game/item.h"

#include <cmath>

#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "core/bitStream.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(ItemData);
IMPLEMENT_CO_NETOBJECT_V1(Item);

F32 Item::smMinWarpTicks = 0.5f;
S32 Item::smMaxWarpTicks = 3;

namespace
{
   const EnumTable::Enums gLightTypeEnums[ItemData::NumLightTypes] = {
      { ItemData::NoLight, "NoLight" },
      { ItemData::ConstantLight, "ConstantLight" },
      { ItemData::PulsingLight, "PulsingLight" },
   };
   const EnumTable gLightTypeTable(ItemData::NumLightTypes, gLightTypeEnums);

   const Box3F NoQueryBox(-1e9f, -1e9f, -1e9f, -1e9f, -1e9f, -1e9f);
   const S32 GhostIndexBits = 12;

   bool contains(const Box3F& outer, const Box3F& inner)
   {
      return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
             outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
   }

   Box3F grown(const Box3F& box, F32 by)
   {
      return Box3F(box.min - Point3F(by, by, by), box.max + Point3F(by, by, by));
   }

   MatrixF rotationAboutZ(F32 angle)
   {
      MatrixF m(true);
      AngAxisF(Point3F(0.0f, 0.0f, 1.0f), angle).setMatrix(&m);
      return m;
   }
}

//--- ItemData ----------------------------------------------------------------------------------------

ItemData::ItemData()
{
   pickUpName = gStringTable->insert("an item");
   shadowEnable = true;
   shadowCanMove = true;
   shadowCanAnimate = true;
   drag = 0.5f;
   density = 2.0f;
   shadowBlobLevel = 0.4f;
   shadowMinLevel = 0.01f;
}

void ItemData::declareFields()
{
   Parent::declareFields();
   addField("pickUpName", TypeString, Offset(pickUpName, ItemData));
   addField("friction", TypeF32, Offset(friction, ItemData));
   addField("elasticity", TypeF32, Offset(elasticity, ItemData));
   addField("sticky", TypeBool, Offset(sticky, ItemData));
   addField("gravityMod", TypeF32, Offset(gravityMod, ItemData));
   addField("maxVelocity", TypeF32, Offset(maxVelocity, ItemData));
   addField("dynamicType", TypeS32, Offset(dynamicType, ItemData));
   addField("lightType", TypeEnum, Offset(lightType, ItemData), 1, &gLightTypeTable);
   addField("lightColor", TypeColorF, Offset(lightColor, ItemData));
   addField("lightTime", TypeS32, Offset(lightTime, ItemData));
   addField("lightRadius", TypeF32, Offset(lightRadius, ItemData));
   addField("lightOnlyStatic", TypeBool, Offset(lightOnlyStatic, ItemData));
}

void ItemData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeFloat(friction, 10);
   stream->writeFloat(elasticity, 10);
   stream->writeFlag(sticky);
   if (stream->writeFlag(gravityMod != 1.0f))
      stream->writeSignedFloat(gravityMod, 11);
   if (stream->writeFlag(maxVelocity != -1.0f))
      stream->write(maxVelocity);
   if (stream->writeFlag(lightType != NoLight))
   {
      stream->writeInt(U32(lightType) & 3, 2);
      stream->writeFloat(lightColor.red, 7);
      stream->writeFloat(lightColor.green, 7);
      stream->writeFloat(lightColor.blue, 7);
      stream->writeFloat(lightColor.alpha, 7);
      stream->write(lightTime);
      stream->write(lightRadius);
      stream->writeFlag(lightOnlyStatic);
   }
}

void ItemData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   friction = stream->readFloat(10);
   elasticity = stream->readFloat(10);
   sticky = stream->readFlag();
   gravityMod = stream->readFlag() ? stream->readSignedFloat(11) : 1.0f;
   maxVelocity = -1.0f;
   if (stream->readFlag())
      stream->read(&maxVelocity);
   lightType = NoLight;
   if (stream->readFlag())
   {
      lightType = S32(stream->readInt(2));
      if (lightType >= NumLightTypes)
         lightType = NoLight;
      lightColor.red = stream->readFloat(7);
      lightColor.green = stream->readFloat(7);
      lightColor.blue = stream->readFloat(7);
      lightColor.alpha = stream->readFloat(7);
      stream->read(&lightTime);
      stream->read(&lightRadius);
      lightOnlyStatic = stream->readFlag();
   }
}

//--- Item: life cycle --------------------------------------------------------------------------------

Item::Item()
{
   mTypeMask |= ItemObjectType;
   mWorkingQueryBox = NoQueryBox;
   mConvex.mObject = this;
   mLight.type = LightInfo::Point;
}

Item::~Item() = default;

void Item::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addDeprecatedField("collideable");
   addField("collidable", TypeBool, Offset(mCollidable, Item));
   addField("static", TypeBool, Offset(mStatic, Item));
   addField("rotate", TypeBool, Offset(mRotate, Item));
   endGroup("Misc");
}

void Item::consoleInit()
{
   Con::addVariable("Item::minWarpTicks", TypeF32, &smMinWarpTicks);
   Con::addVariable("Item::maxWarpTicks", TypeS32, &smMaxWarpTicks);
}

bool Item::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   mTypeMask |= U32(mDataBlock->dynamicType) & DamagableItemObjectType;
   if (mStatic)
      mAtRest = true;
   mDelta.pos = getPosition();
   mConvex.mCenter = mObjBox.getCenter();
   mConvex.mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   mWorkingQueryBox = NoQueryBox;
   addToScene();
   // Zones and water around the starting place count from the first tick.
   updateContainer();
   if (!isGhost())
      scriptOnAdd();
   else if (mDataBlock->lightType != ItemData::NoLight)
   {
      Sim::getLightSet()->addObject(this);
      mLightStartTime = Sim::getCurrentTime();
   }
   return true;
}

void Item::onRemove()
{
   mWorkingQueryBox = NoQueryBox;
   scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

bool Item::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<ItemData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

void Item::onWatchedObjectDeleted(SimObject* object)
{
   if (object == mCollisionObject)
   {
      mCollisionObject = nullptr;
      mCollisionTimeout = 0;
   }
   Parent::onWatchedObjectDeleted(object);
}

//--- placing and pushing -----------------------------------------------------------------------------

void Item::setTransform(const MatrixF& mat)
{
   MatrixF placed(true);
   if (!mRotate)
   {
      // Only the heading survives.
      const F32 heading = -std::atan2(-mat(0, 1), mat(1, 1));
      placed = rotationAboutZ(heading);
   }
   placed.setPosition(mat.getPosition());
   Parent::setTransform(placed);
   if (!mStatic)
   {
      mAtRest = false;
      mAtRestCounter = 0;
   }
   markDirty(RotationMask | PositionMask | NoWarpMask);
}

void Item::setVelocity(const Point3F& velocity)
{
   mVelocity = velocity;
   markDirty(PositionMask);
   mAtRest = false;
   mAtRestCounter = 0;
}

void Item::applyImpulse(const Point3F&, const VectorF& impulse)
{
   const F32 mass = mDataBlock && mDataBlock->mass > 0.0f ? mDataBlock->mass : 1.0f;
   setVelocity(impulse / mass);
}

void Item::setCollisionTimeout(ShapeBase* object)
{
   if (mCollisionObject)
      clearNotify(mCollisionObject);
   mCollisionObject = object;
   mCollisionTimeout = CollisionTimeoutTicks;
   if (object)
      deleteNotify(object);
   markDirty(CollisionTimeoutMask);
}

//--- the tick ----------------------------------------------------------------------------------------

void Item::processTick(const Move* move)
{
   Parent::processTick(move);

   if (mCollisionObject && --mCollisionTimeout <= 0)
   {
      clearNotify(mCollisionObject);
      mCollisionObject = nullptr;
      mCollisionTimeout = 0;
   }

   if (mDelta.warpTicks > 0)
   {
      mDelta.warpTicks--;
      mDelta.pos = getPosition() + mDelta.warpOffset;
      MatrixF mat = getTransform();
      mat.setPosition(mDelta.pos);
      SceneObject::setTransform(mat);
      mDelta.posVec = -mDelta.warpOffset;
      return;
   }

   if (!isGhost() && mAtRest)
   {
      if (mStatic)
      {
         mDelta.posVec.set(0.0f, 0.0f, 0.0f);
         return;
      }
      if (mDataBlock && !mDataBlock->sticky && ++mAtRestCounter > RestRecheckTicks)
      {
         mAtRestCounter = 0;
         markDirty(PositionMask);
         mAtRest = false;
      }
   }

   if (mStatic || mAtRest || isHidden() || !mDataBlock)
   {
      mDelta.posVec.set(0.0f, 0.0f, 0.0f);
      return;
   }

   const F32 dt = F32(ProcessList::TickMs) / 1000.0f;
   updateVelocity(dt);
   updateWorkingCollisionSet(CollisionMask, dt);
   updatePos(CollisionMask, dt);
}

void Item::updateVelocity(F32 dt)
{
   // A zone's gravity factor weighs only the lift of the water the item is in; its applied force is
   // for shapes that move themselves (players, vehicles). Out of water items fall the same everywhere.
   mVelocity.z += Gravity * mDataBlock->gravityMod * dt;

   if (mDataBlock->maxVelocity > 0.0f)
   {
      const F32 speed = mVelocity.len();
      if (speed > 1.05f * mDataBlock->maxVelocity)
         mVelocity -= mVelocity * (0.1f * (1.0f - mDataBlock->maxVelocity / speed));
   }

   mVelocity.z -= dt * (mGravityMod * mDataBlock->gravityMod * Gravity * mBuoyancy);
   mVelocity -= mVelocity * (dt * mDrag);
}

void Item::updateWorkingCollisionSet(U32 mask, F32 dt)
{
   Box3F box = mConvex.getBoundingBox(getTransform(), getScale());
   const F32 l = ((mVelocity * dt).len() + 10.0f * dt) * 1.1f + 0.1f;
   box = grown(box, l);
   // Ground released since the list was built (an edited terrain) is missing from it.
   if (!(mWorkingQueryBox == NoQueryBox) && contains(mWorkingQueryBox, box) && mWorkingReleases == Convex::sReleases)
      return;
   mWorkingQueryBox = grown(box, 3.0f * l);
   mWorkingReleases = Convex::sReleases;

   disableCollision();
   if (mCollisionObject)
      mCollisionObject->disableCollision();
   mConvex.updateWorkingList(mWorkingQueryBox, mask);
   if (mCollisionObject)
      mCollisionObject->enableCollision();
   enableCollision();
}

void Item::updatePos(U32 mask, F32 dt)
{
   const Point3F p0 = getPosition();
   Point3F pos = p0;
   bool contact = false;
   bool stickyNotify = false;
   bool touchingMovingObject = false;
   const Box3F objBox(mObjBox.min * mObjScale, mObjBox.max * mObjScale);

   auto approach = [this](const VectorF& n) { return -mDot(n, mVelocity); };
   auto sticks = [this](SceneObject* hit)
   { return mDataBlock->sticky && hit && (hit->getTypeMask() & (TerrainObjectType | InteriorObjectType)); };
   auto stick = [&](const Point3F& point, const VectorF& normal)
   {
      mVelocity.set(0.0f, 0.0f, 0.0f);
      mStickyCollisionPos = point;
      mStickyCollisionNormal = normal;
      mAtRest = true;
      mAtRestCounter = 0;
      stickyNotify = true;
   };
   auto bounce = [&](const VectorF& n, F32 b, SceneObject* hit)
   {
      const VectorF tangential = mVelocity + n * b;
      const F32 tangentialSpeed = tangential.len();
      VectorF friction(0.0f, 0.0f, 0.0f);
      if (tangentialSpeed > 0.0f)
         friction = tangential * getMin(1.0f, b * mDataBlock->friction / tangentialSpeed);
      mVelocity += n * ((mDataBlock->elasticity + 1.0f) * b + 0.002f);
      mVelocity -= friction;
      contact = true;
      if (hit && !(hit->getTypeMask() & StaticObjectType))
         touchingMovingObject = true;
      if (!isGhost())
         if (ShapeBase* shape = dynamic_cast<ShapeBase*>(hit))
            queueCollision(shape, mVelocity - shape->getVelocity());
   };

   // A ray through the item's middle first, so that nothing thinner than a tick's travel is passed.
   if (Container* container = getContainer())
   {
      if (mCollisionObject)
         mCollisionObject->disableCollision();
      const Point3F centre = objBox.getCenter();
      const Point3F start = p0 + Point3F(centre.x, centre.y, objBox.max.z);
      const Point3F end = p0 + mVelocity * dt + Point3F(centre.x, centre.y, objBox.min.z);
      RayInfo info;
      const bool hit = container->castRay(start, end, mask, &info);
      if (mCollisionObject)
         mCollisionObject->enableCollision();
      if (hit)
      {
         const F32 b = approach(info.normal);
         if (b >= 0.0f)
         {
            // The item meets the surface before it turns: it would otherwise turn up to a tick's
            // travel short of it, and rest hovering there.
            const Point3F nearest = p0 + Point3F(info.normal.x > 0.0f ? objBox.min.x : objBox.max.x,
                                                 info.normal.y > 0.0f ? objBox.min.y : objBox.max.y,
                                                 info.normal.z > 0.0f ? objBox.min.z : objBox.max.z);
            const F32 gap = mDot(info.normal, nearest - info.point);
            if (gap > ContactGap)
               pos -= info.normal * (gap - ContactGap);
            // It turns with the speed it had when it met the surface, not with the gravity of the
            // rest of the tick: that gravity, bounced back up every tick, would keep it hopping.
            const F32 share = b * dt > 0.0f ? getMax(0.0f, getMin(1.0f, gap / (b * dt))) : 0.0f;
            mVelocity.z -= Gravity * mDataBlock->gravityMod * dt * (1.0f - share);
            const F32 atContact = approach(info.normal);
            if (sticks(info.object))
               stick(info.point, info.normal);
            else if (atContact >= 0.0f)
               bounce(info.normal, atContact, info.object);
         }
      }
   }

   if (!stickyNotify)
   {
      F32 time = dt;
      U32 step = 0;
      for (; step < 3; step++)
      {
         const Point3F end = pos + mVelocity * time;
         Box3F swept(pos + objBox.min, pos + objBox.max);
         swept.extend(end + objBox.min);
         swept.extend(end + objBox.max);

         EarlyOutPolyList early;
         early.mPlaneList.push_back(PlaneF(swept.min, VectorF(-1.0f, 0.0f, 0.0f)));
         early.mPlaneList.push_back(PlaneF(swept.max, VectorF(0.0f, 1.0f, 0.0f)));
         early.mPlaneList.push_back(PlaneF(swept.max, VectorF(1.0f, 0.0f, 0.0f)));
         early.mPlaneList.push_back(PlaneF(swept.min, VectorF(0.0f, -1.0f, 0.0f)));
         early.mPlaneList.push_back(PlaneF(swept.min, VectorF(0.0f, 0.0f, -1.0f)));
         early.mPlaneList.push_back(PlaneF(swept.max, VectorF(0.0f, 0.0f, 1.0f)));
         CollisionWorkingList& working = mConvex.getWorkingList();
         for (CollisionWorkingList* node = working.wLink.mNext; node != &working && early.isEmpty();
              node = node->wLink.mNext)
         {
            Convex* other = node->mConvex;
            if ((other->getObject()->getTypeMask() & mask) && swept.isOverlapped(other->getBoundingBox()))
               other->getPolyList(&early);
         }
         if (early.isEmpty())
         {
            pos = end;
            break;
         }

         Polyhedron volume;
         MatrixF at(true);
         at.setPosition(pos);
         volume.buildBox(at, objBox);
         ExtrudedPolyList extruded;
         const VectorF displacement = mVelocity * time;
         extruded.extrude(volume, displacement);
         extruded.setVelocity(mVelocity);
         CollisionList collisions;
         extruded.setCollisionList(&collisions);
         for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
         {
            Convex* other = node->mConvex;
            if ((other->getObject()->getTypeMask() & mask) && swept.isOverlapped(other->getBoundingBox()))
               other->getPolyList(&extruded);
         }
         extruded.clampCollisionTime();
         if (collisions.count == 0 || collisions.t >= 1.0f)
         {
            pos = end;
            break;
         }

         const F32 t = collisions.t;
         pos += mVelocity * (time * t);
         time -= time * t;
         const Collision* best = nullptr;
         F32 bestSpeed = 0.0f;
         for (U32 i = 0; i < collisions.count; i++)
         {
            const F32 b = approach(collisions.collision[i].normal);
            if (b > bestSpeed)
            {
               bestSpeed = b;
               best = &collisions.collision[i];
            }
         }
         if (best)
         {
            if (sticks(best->object))
            {
               stick(best->point, best->normal);
               break;
            }
            bounce(best->normal, bestSpeed, best->object);
         }
      }
      // Caught between surfaces for every step: the item stops dead.
      if (step == 3)
         mVelocity.set(0.0f, 0.0f, 0.0f);
   }

   if (isGhost())
   {
      mDelta.pos = pos;
      mDelta.posVec = p0 - pos;
      mDelta.dt = 1.0f;
   }
   MatrixF mat = getTransform();
   mat.setPosition(pos);
   SceneObject::setTransform(mat);
   updateContainer();

   if (contact)
   {
      if (touchingMovingObject)
         markDirty(PositionMask);
      else if (mVelocity.len() < RestSpeed)
      {
         mVelocity.set(0.0f, 0.0f, 0.0f);
         mAtRest = true;
         mAtRestCounter = 0;
         markDirty(PositionMask);
      }
   }
   else if (stickyNotify)
      markDirty(PositionMask);

   if (isGhost())
      return;
   // Script callbacks may delete the item: nothing touches it once that happened.
   SimObjectPtr<Item> self(this);
   notifyCollision();
   if (self && stickyNotify)
      scriptCallback("onStickyCollision");
   if (!self)
      return;
   if (!mInLiquid && mWaterCoverage != 0.0f)
   {
      char coverage[32];
      Str::format(coverage, sizeof(coverage), "%g", F64(mWaterCoverage));
      mInLiquid = true;
      scriptCallback("onEnterLiquid", coverage, Con::getIntArg(S32(mLiquidType)));
   }
   else if (mInLiquid && mWaterCoverage == 0.0f)
   {
      mInLiquid = false;
      scriptCallback("onLeaveLiquid", Con::getIntArg(S32(mLiquidType)));
   }
}

void Item::interpolateBetweenTicks(F32 delta)
{
   Parent::interpolateBetweenTicks(delta);
   MatrixF mat = getTransform();
   mat.setPosition(mDelta.pos + mDelta.posVec * delta);
   setRenderTransform(mat);
   mDelta.dt = delta;
}

//--- collision for others ----------------------------------------------------------------------------

void Item::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance || !box.isOverlapped(getWorldBox()))
      return;
   CollisionWorkingList& working = convex->getWorkingList();
   for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
      if (node->mConvex->getType() == BoxConvexType && node->mConvex->getObject() == this)
         return;
   OrthoBoxConvex* made = new OrthoBoxConvex;
   made->mObject = this;
   made->mCenter = mObjBox.getCenter();
   made->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   mConvexList->registerObject(made);
   convex->addToWorkingList(made);
}

bool Item::fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&)
{
   MatrixF at(true);
   at.setPosition(getPosition());
   list->setObjectTransform(&at, mObjScale);
   list->setCurrentObject(this);
   list->addBox(mObjBox);
   return true;
}

//--- drawing and lights ------------------------------------------------------------------------------

bool Item::queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone)
{
   if (mDamageState == Destroyed)
      return false;
   return Parent::queueRenderImages(state, stateKey, startZone, modifyBaseZone);
}

void Item::renderImage(SceneState* state, SceneRenderImage* image)
{
   if (mRotate)
   {
      // One turn every three seconds, in step for every item.
      const F32 turns = F32(Sim::getCurrentTime()) * 0.001f / 3.0f;
      MatrixF mat = rotationAboutZ(turns * 2.0f * F32(M_PI));
      mat.setPosition(getRenderPosition());
      setRenderTransform(mat);
   }
   Parent::renderImage(state, image);
}

void Item::registerLights(LightManager* manager, bool lightingScene)
{
   if (lightingScene || !mDataBlock || (mDataBlock->lightOnlyStatic && !mStatic))
      return;
   F32 k = 0.0f;
   if (mDataBlock->lightType == ItemData::ConstantLight)
      k = mFadeVal;
   else if (mDataBlock->lightType == ItemData::PulsingLight)
   {
      const F32 elapsed = F32(Sim::getCurrentTime() - mLightStartTime);
      // A light time of 0 would divide by zero.
      const F32 wave = std::sin(F32(M_PI) * elapsed / F32(mDataBlock->lightTime ? mDataBlock->lightTime : 1));
      k = (0.15f + 0.85f * 0.5f * (1.0f + wave)) * mFadeVal;
   }
   else
      return;
   mLight.type = LightInfo::Point;
   mLight.color = mDataBlock->lightColor * k;
   mLight.color.clamp();
   mLight.radius = mDataBlock->lightRadius;
   mLight.pos = getWorldBox().getCenter();
   const LightManagerHooks& hooks = getLightManagerHooks();
   if (hooks.addLight)
      hooks.addLight(manager, &mLight);
}

//--- the ghost update --------------------------------------------------------------------------------

U32 Item::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->writeFlag(mRotate);
      stream->writeFlag(mStatic);
      stream->writeFlag(mCollidable);
      if (stream->writeFlag(mObjScale != Point3F(1.0f, 1.0f, 1.0f)))
      {
         stream->write(mObjScale.x);
         stream->write(mObjScale.y);
         stream->write(mObjScale.z);
      }
   }
   const S32 ghostIndex =
      (mask & CollisionTimeoutMask) && mCollisionObject ? conn->getGhostIndex(mCollisionObject) : -1;
   if (stream->writeFlag(ghostIndex != -1))
      stream->writeInt(U32(ghostIndex), GhostIndexBits);
   if (stream->writeFlag((mask & RotationMask) && !mRotate))
   {
      const AngAxisF aa(getTransform());
      stream->writeFlag(aa.axis.z < 0.0f);
      stream->write(aa.angle);
   }
   if (stream->writeFlag(mask & PositionMask))
   {
      const Point3F pos = getPosition();
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      if (!stream->writeFlag(mAtRest))
      {
         stream->write(mVelocity.x);
         stream->write(mVelocity.y);
         stream->write(mVelocity.z);
      }
      stream->writeFlag(!(mask & NoWarpMask));
   }
   return retMask;
}

void Item::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   if (stream->readFlag())
   {
      mRotate = stream->readFlag();
      mStatic = stream->readFlag();
      mCollidable = stream->readFlag();
      Point3F scale(1.0f, 1.0f, 1.0f);
      if (stream->readFlag())
      {
         stream->read(&scale.x);
         stream->read(&scale.y);
         stream->read(&scale.z);
      }
      setScale(scale);
   }
   if (stream->readFlag())
   {
      const S32 index = S32(stream->readInt(GhostIndexBits));
      if (ShapeBase* object = dynamic_cast<ShapeBase*>(conn->resolveGhost(index)))
         setCollisionTimeout(object);
   }
   MatrixF mat = getTransform();
   if (stream->readFlag())
   {
      const bool down = stream->readFlag();
      F32 angle = 0.0f;
      stream->read(&angle);
      MatrixF rot(true);
      AngAxisF(Point3F(0.0f, 0.0f, down ? -1.0f : 1.0f), angle).setMatrix(&rot);
      rot.setPosition(mat.getPosition());
      mat = rot;
   }
   if (stream->readFlag())
   {
      Point3F pos;
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      const F32 oldSpeed = mVelocity.len();
      mAtRest = stream->readFlag();
      Point3F velocity(0.0f, 0.0f, 0.0f);
      if (!mAtRest)
      {
         stream->read(&velocity.x);
         stream->read(&velocity.y);
         stream->read(&velocity.z);
      }
      const bool warp = stream->readFlag();
      mVelocity = velocity;
      if (warp && isProperlyAdded())
      {
         mDelta.warpOffset = pos - mDelta.pos;
         const F32 d = (mVelocity.len() + oldSpeed) * 0.016f;
         const F32 r = d > 0.00001f ? mDelta.warpOffset.len() / d : F32(smMaxWarpTicks);
         if (r > smMinWarpTicks)
         {
            // Clamped as a float: a tiny speed over a long way is beyond any integer.
            const S32 ticks = getMin(Math::clampToInt(std::floor(r + 0.5f), 1, S32_MAX), smMaxWarpTicks);
            mDelta.warpTicks = ticks;
            // A maxWarpTicks of 0 would divide by zero; no tick then takes the offset.
            if (ticks != 0)
               mDelta.warpOffset /= F32(ticks);
            SceneObject::setTransform(mat);
            return;
         }
         const Point3F current = mDelta.pos + mDelta.posVec * mDelta.dt;
         const F32 away = (mDelta.pos - current).len();
         if (away > 0.0f)
            mDelta.posVec = (current - pos) * (mDelta.posVec.len() / away);
         mDelta.pos = pos;
      }
      else
      {
         mDelta.warpTicks = 0;
         mDelta.posVec.set(0.0f, 0.0f, 0.0f);
         mDelta.pos = pos;
         mDelta.dt = 0.0f;
      }
      mat.setPosition(pos);
   }
   SceneObject::setTransform(mat);
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(Item, isStatic, bool, 2, 2, "()Is the object static (ie, non-movable)?")
{
   return object->isStatic();
}

ConsoleMethod(Item, isRotating, bool, 2, 2, "()Is the object still rotating?")
{
   return object->isRotating();
}

ConsoleMethod(Item, setCollisionTimeout, bool, 3, 3, "(ShapeBase obj)Temporarily disable collisions against obj.")
{
   ShapeBase* other = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!other)
      return false;
   object->setCollisionTimeout(other);
   return true;
}

namespace
{
   const char* pointText(const Point3F& p)
   {
      return Con::formatVectorReturn(p.x, p.y, p.z);
   }
}

ConsoleMethod(Item, getLastStickyPos, const char*, 2, 2,
              "()Get the position on the surface on which the object is stuck.")
{
   return object->isGhost() ? "0 0 0" : pointText(object->getLastStickyPos());
}

ConsoleMethod(Item, getLastStickyNormal, const char*, 2, 2,
              "()Get the normal of the surface on which the object is stuck.")
{
   return object->isGhost() ? "0 0 0" : pointText(object->getLastStickyNormal());
}
