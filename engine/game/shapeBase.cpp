// Shape-based game objects: life cycle, new datablocks, the tick and frame advance, camera and eye, scope, water.
#include "game/shapeBase.h"

#include <cmath>

#include "collision/convex.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "platform/platformString.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/physicalZone.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sky/sky.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "water/waterBlock.h"

// Runs the shared behaviour of objects built around an animated shape, on the server and on client
// ghosts alike. A datablock supplies the limits and the shape, and onNewDataBlock rebuilds the
// instance, its threads and the damage state from it. After that processTick advances energy,
// repair, images and triggers in fixed steps, while advanceTime moves animation, cloak and fade by
// frame time. Container queries gather water and zone effects into fields for the physics to read,
// and the last parts place the camera, choose what a connection sees and report events to scripts.
// Many steps ask isGhost first, because server and client share these methods but not the same
// duties.
IMPLEMENT_CO_NETOBJECT_V1(ShapeBase);

bool missionEditorActive = false;
U32 ShapeBase::currentRenderFrame = 0;
bool ShapeBase::smEnvironmentMaps = true;
bool ShapeBase::smRenderBoundingBox = false;
const char* const ShapeBase::sDamageStateName[NumDamageStates] = { "Enabled", "Disabled", "Destroyed" };

namespace
{
   // A default object that keeps gHooks from ever being null, so getHooks can dereference it
   // without a test.
   ShapeBaseHooks gNoHooks;
   const ShapeBaseHooks* gHooks = &gNoHooks;

   // Taken off once per tick, not per second: a full flash of 1.0 needs 143 ticks, about 4.6
   // seconds, to fade out.
   F32 gDamageFlashDec = 0.007f;
   F32 gWhiteOutDec = 0.007f;

   /// The last water block's values; shared by every object between container updates.
   F32 gWaterDensity = 1.0f;
   F32 gWaterViscosity = 15.0f;

   const F32 TickSec = 0.032f;
}

void ShapeBase::consoleInit()
{
   Con::addVariable("SB::DFDec", TypeF32, &gDamageFlashDec);
   Con::addVariable("SB::WODec", TypeF32, &gWhiteOutDec);
   Con::addVariable("pref::environmentMaps", TypeBool, &ShapeBase::smEnvironmentMaps);
   Con::addVariable("ShapeBase::renderBoundingBox", TypeBool, &ShapeBase::smRenderBoundingBox);
}

// Passing null brings the default hooks back. Only the pointer is kept, so the given object must
// outlive its use here.
void ShapeBase::setHooks(const ShapeBaseHooks* hooks)
{
   gHooks = hooks ? hooks : &gNoHooks;
}

const ShapeBaseHooks& ShapeBase::getHooks()
{
   return *gHooks;
}

//--- life cycle --------------------------------------------------------------------------------------

ShapeBase::ShapeBase()
{
   mTypeMask |= ShapeBaseObjectType;
   mConvexList = new Convex;
}

ShapeBase::~ShapeBase()
{
   // onRemove breaks both kinds of mount link, so an object that was taken out in the normal way
   // meets this condition.
   AssertFatal(!mMountList && !mMountObject, "ShapeBase destroyed while mounted or carrying mounts");
   delete mConvexList;
   mConvexList = nullptr;
   while (mTimeoutList)
   {
      // The link is read before the node is given back, since its contents cannot be relied on
      // afterwards.
      CollisionTimeout* next = mTimeoutList->next;
      freeTimeout(mTimeoutList);
      mTimeoutList = next;
   }
   destroyImageSlots();
   // An instance that debris still refers to is left alive, and only this object's pointer to it
   // is dropped.
   if (mShapeInstance && mShapeInstance->getDebrisRefCount() == 0)
      delete mShapeInstance;
   mShapeInstance = nullptr;
}

bool ShapeBase::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Sounds and threads that came with the first update start now.
   for (Sound& sound : mSoundThread)
      updateAudioState(sound);
   for (Thread& thread : mScriptThread)
      if (thread.thread)
         updateThread(thread);
   // Only ghosts are drawn, so the server loads no texture. The name may be null as well as empty,
   // and the null test has to come first.
   if (isGhost() && mDataBlock && mDataBlock->cloakTexName && mDataBlock->cloakTexName[0])
      mCloakTexture = TextureHandle(mDataBlock->cloakTexName, HeldMipTexture);
   if (hasImageLight())
      Sim::getLightSet()->addObject(this);
   return true;
}

// Mount links are undone while the object is still registered, before the parent's removal. The
// loop over riders ends only because unmountObject takes the head off mMountList each time.
void ShapeBase::onRemove()
{
   mConvexList->nukeList();
   unmount();
   // Objects riding on this one let go before it goes: they would follow a shape out of the scene.
   while (mMountList)
      unmountObject(mMountList);
   Parent::onRemove();
   if (isGhost())
      for (U32 i = 0; i < MaxSoundThreads; i++)
         stopAudio(i);
}

// Raises the shape straight up and cancels downward speed, leaving sideways and upward speed
// alone. The negated comparison turns away zero, negative values and NaN in one test.
void ShapeBase::liftOntoGround(F32 rise)
{
   // A rider goes where its mount goes.
   if (isMounted() || !(rise > 0.0f))
      return;
   MatrixF mat = getTransform();
   mat.setPosition(mat.getPosition() + Point3F(0.0f, 0.0f, rise));
   setTransform(mat);
   // What sank through was falling: on the ground again it stands.
   Point3F velocity = getVelocity();
   if (velocity.z < 0.0f)
   {
      velocity.z = 0.0f;
      setVelocity(velocity);
   }
}

void ShapeBase::onSceneRemove()
{
   mConvexList->nukeList();
   Parent::onSceneRemove();
}

void ShapeBase::onWatchedObjectDeleted(SimObject* object)
{
   if (object == getProcessAfter())
      clearProcessAfter();
   Parent::onWatchedObjectDeleted(object);
   if (object == mMountObject)
      unmount();
}

TSShape* ShapeBase::getShape() const
{
   return mShapeInstance ? mShapeInstance->getShape() : nullptr;
}

// Takes over a datablock and rebuilds whatever was derived from the old one. A block of the wrong
// type, or one the parent refuses, returns false before any field here has changed.
bool ShapeBase::onNewDataBlock(GameBaseData* dataBlock)
{
   ShapeBaseData* data = dynamic_cast<ShapeBaseData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock))
      return false;
   mDataBlock = data;
   markDirty(DamageMask);
   // Both threads belong to the shape instance that is about to be replaced, so the pointers are
   // dropped before it is deleted.
   mDamageThread = nullptr;
   mHulkThread = nullptr;

   if (!mDataBlock->shape.isNull())
   {
      // Hulls of this shape in others' working sets point into the old instance's nodes.
      mConvexList->nukeList();
      delete mShapeInstance;
      mShapeInstance = new TSShapeInstance(mDataBlock->shape, isGhost());
      if (isGhost())
         mShapeInstance->cloneMaterialList();
      // The old box is saved because updateWorldBox overwrites it. Both the space that was left
      // and the space now taken must be reported, or neighbours near one of them would keep stale
      // working sets.
      const Box3F oldBox = mWorldBox;
      mObjBox = mDataBlock->shape->bounds;
      updateWorldBox();
      // The working sets it left must be built again.
      if (mContainer)
      {
         mContainer->noteCellChange(oldBox, mGlobalBounds);
         mContainer->noteCellChange(mWorldBox, mGlobalBounds);
      }
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         Thread& st = mScriptThread[i];
         if (st.sequence == -1)
            continue;
         // Remembers whether a thread was really playing. A sequence that arrived before there was
         // a shape has a number but no thread, and so passes false. The slot is then emptied,
         // because its old thread went with the old instance.
         const bool reset = st.thread != nullptr;
         st.thread = nullptr;
         const S32 sequence = st.sequence;
         st.sequence = -1;
         setThreadSequence(i, sequence, reset);
      }
      if (mDataBlock->damageSequence != -1)
      {
         mDamageThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mDamageThread, mDataBlock->damageSequence, 0.0f);
      }
      if (mDataBlock->hulkSequence != -1)
      {
         mHulkThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mHulkThread, mDataBlock->hulkSequence, 0.0f);
      }
   }
   // A fresh instance carries the shape's own materials, so a skin chosen earlier has to be
   // applied again.
   if (isGhost() && mShapeInstance && !mSkinNameHandle.isNull())
   {
      mShapeInstance->reSkin(mSkinNameHandle);
      mSkinHash = StringTable::hashString(mSkinNameHandle.getString());
   }

   // A new datablock also means a fresh state: damage and repair are wiped and energy starts
   // empty, to be refilled by processTick. The update calls come after these lines because they
   // work from the new values.
   mEnergy = 0.0f;
   mDamage = 0.0f;
   mDamageState = Enabled;
   mRepairReserve = 0.0f;
   updateMass();
   updateDamageLevel();
   updateDamageState();
   mDrag = mDataBlock->drag;
   mCameraFov = mDataBlock->cameraDefaultFov;
   return true;
}

// Adds the mounted images to the shape's own mass: a shape of 90 with images of 5 and NaN comes to
// 95. Without a datablock the mass is 1.
void ShapeBase::updateMass()
{
   mMass = mDataBlock ? mDataBlock->mass : 1.0f;
   if (mDataBlock)
      for (const MountedImage& image : mMountedImageList)
         // A mass of no number would carry NaN into every impulse; it is left out of the sum.
         if (image.dataBlock && !std::isnan(mMass + image.dataBlock->mass))
            mMass += image.dataBlock->mass;
   // Zero mass gets a zero inverse in place of an infinite one, so an impulse multiplied by it has
   // no effect.
   mOneOverMass = mMass != 0.0f ? 1.0f / mMass : 0.0f;
}

// Calls a script method on the datablock, with this object's id as the first argument. Arguments
// are counted up to the first null, so a null in the middle drops those after it: "x", null, "y"
// sends only "x". Ghosts stay silent, which keeps script events on the server.
void ShapeBase::scriptCallback(const char* name, const char* a, const char* b, const char* c, const char* d)
{
   if (isGhost() || !mDataBlock)
      return;
   const char* args[4] = { a, b, c, d };
   S32 count = 0;
   while (count < 4 && args[count])
      count++;
   const char* id = Con::getIntArg(S32(getId()));
   switch (count)
   {
      case 0:
         Con::executef(mDataBlock, name, id);
         break;
      case 1:
         Con::executef(mDataBlock, name, id, a);
         break;
      case 2:
         Con::executef(mDataBlock, name, id, a, b);
         break;
      case 3:
         Con::executef(mDataBlock, name, id, a, b, c);
         break;
      default:
         Con::executef(mDataBlock, name, id, a, b, c, d);
         break;
   }
}

//--- tick and frame ----------------------------------------------------------------------------------

void ShapeBase::processTick(const Move* move)
{
   Parent::processTick(move);
   if (!mDataBlock)
      return;

   // Only an enabled shape with its own supply recharges. With a maximum of 60, a level of 59.9
   // and a rate of 0.5 the result is 60, and setEnergyLevel is skipped on later ticks while
   // nothing changes.
   if (mDamageState == Enabled && !mDataBlock->inheritEnergyFromMount)
   {
      const F32 store = mEnergy;
      mEnergy = getMax(0.0f, getMin(mDataBlock->maxEnergy, mEnergy + mRechargeRate));
      if (mEnergy != store)
         setEnergyLevel(mEnergy);
   }

   if (!mDataBlock->isInvincible)
   {
      const F32 store = mDamage;
      mDamage = getMax(0.0f, getMin(mDataBlock->maxDamage, mDamage - mRepairRate));
      // The reserve is cut to the damage left, so surplus repair is not saved up for later hits.
      // With damage 10, reserve 20, repairRate 3 and no steady repair, the reserve drops to 10,
      // then both become 7, then 4, 1 and 0.
      mRepairReserve = getMin(mRepairReserve, mDamage);
      if (mRepairReserve > 0.0f)
      {
         const F32 r = getMin(mRepairReserve, mDataBlock->repairRate);
         mDamage -= r;
         mRepairReserve -= r;
      }
      if (mDamage != store)
      {
         updateDamageLevel();
         if (!isGhost())
         {
            markDirty(DamageMask);
            // The argument is the change, not the total, so a repair reports a negative number.
            scriptCallback("onDamage", Con::getFloatArg(mDamage - store));
         }
      }
   }

   if (!isGhost())
   {
      // Ghosts advance their threads in advanceTime by frame time; doing it here as well would
      // play them at double speed.
      advanceThreads(TickSec);
      updateServerAudio();
      setImageWetState(0, mWaterCoverage > 0.4f);
      if (mFading)
      {
         const F32 elapsed = mFadeElapsedTime + TickSec;
         // True on the one tick that crosses the delay, so clients are told once. With a delay of
         // 0.05, the step from 0 to 0.032 fails and the step from 0.032 to 0.064 passes.
         if (mFadeElapsedTime < mFadeDelay && mFadeDelay <= elapsed)
            markDirty(CloakMask);
         mFadeElapsedTime = elapsed;
         // Elapsed time includes the delay on this side, so the end is the sum of both. The frame
         // version in advanceTime compares with the fade time alone.
         if (elapsed > mFadeTime + mFadeDelay)
         {
            mFadeVal = mFadeOut ? 0.0f : 1.0f;
            mFading = false;
         }
      }
   }

   for (U32 i = 0; i < MaxMountedImages; i++)
      if (getMountedImage(i))
         updateImageState(i, TickSec);

   // Reports changes only, so a held key calls the script once when pressed and once when
   // released. A tick without a move leaves the stored states as they were. The new state is
   // stored before the call, so a script that looks back sees it.
   if (!isGhost() && move)
   {
      for (U32 i = 0; i < MaxTriggerKeys; i++)
      {
         if (move->trigger[i] == mTrigger[i])
            continue;
         mTrigger[i] = move->trigger[i];
         scriptCallback("onTrigger", Con::getIntArg(S32(i)), mTrigger[i] ? "1" : "0");
      }
   }

   if (mDamageFlash > 0.0f)
      mDamageFlash = getMax(0.0f, mDamageFlash - gDamageFlashDec);
   if (mWhiteOut > 0.0f)
      mWhiteOut = getMax(0.0f, mWhiteOut - gWhiteOutDec);
}

void ShapeBase::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   advanceThreads(dt);
   updateAudioPos();
   for (U32 i = 0; i < MaxMountedImages; i++)
      if (getMountedImage(i))
         updateImageAnimation(i, dt);

   // Two units a second take the level from 0 to 1 in half a second. Reversing midway continues
   // from the current level without a jump.
   if (mCloaked)
      mCloakLevel = getMin(1.0f, mCloakLevel + 2.0f * dt);
   else
      mCloakLevel = getMax(0.0f, mCloakLevel - 2.0f * dt);

   if (mFading)
   {
      mFadeElapsedTime += dt;
      if (mFadeElapsedTime > mFadeTime)
      {
         mFading = false;
         mFadeVal = mFadeOut ? 0.0f : 1.0f;
      }
      else
      {
         // A fade of no time in a frame of no time would divide zero by zero.
         const F32 t = mFadeTime > 0.0f ? mFadeElapsedTime / mFadeTime : 1.0f;
         mFadeVal = mFadeOut ? 1.0f - t : t;
      }
   }
   if (mInvincibleOn)
      updateInvincibleEffect(dt);
}

//--- water and zones ---------------------------------------------------------------------------------

namespace
{
   // Carries the results of one container query. The starting values are neutral: no coverage
   // reads as dry, 1 leaves a product unchanged and a zero vector leaves a sum unchanged.
   struct ContainerQuery
   {
      ShapeBase* object;
      F32 coverage = 0.0f;
      U32 liquidType = 0;
      F32 liquidHeight = 0.0f;
      F32 gravityMod = 1.0f;
      Point3F force = Point3F(0.0f, 0.0f, 0.0f);
   };

   void findContainers(SceneObject* found, void* key)
   {
      ContainerQuery& q = *static_cast<ContainerQuery*>(key);
      if (found->getTypeMask() & WaterObjectType)
      {
         // Only water touches the coverage: were a zone met in the same query to clear it, a shape in
         // water under a zone would read as dry or wet by the order the container lists them.
         WaterBlock* water = dynamic_cast<WaterBlock*>(found);
         // Overlapping boxes are not enough: the object's position must itself be under water, or
         // this block is ignored.
         if (!water || !water->isPointSubmergedSimple(q.object->getPosition(), true))
            return;
         q.liquidType = U32(water->getLiquidType());
         const Box3F& box = q.object->getWorldBox();
         const F32 top = found->getWorldBox().max.z;
         const F32 height = box.max.z - box.min.z;
         // The covered share of the box's height: a box from 0 to 2 in water topping out at 1.5
         // gives 0.75. A flat box counts as fully covered, which avoids dividing by zero.
         q.coverage = top >= box.max.z || height <= 0.0f ? 1.0f : (top - box.min.z) / height;
         gWaterViscosity = water->viscosity;
         gWaterDensity = water->density;
         q.liquidHeight = water->getSurfaceHeight();
         return;
      }
      if (found->getTypeMask() & PhysicalZoneObjectType)
      {
         // Overlapping zones multiply their gravity and add their forces.
         PhysicalZone* zone = dynamic_cast<PhysicalZone*>(found);
         if (zone && zone->isActive() && zone->testObject(q.object))
         {
            q.gravityMod *= zone->getGravityMod();
            q.force += zone->getAppliedForce();
         }
      }
   }
}

// Resets drag, buoyancy, gravity and force, then sets them from the water and zones the world box
// touches. The reset must come first, or a shape that left the water would keep its drag.
void ShapeBase::updateContainer()
{
   if (!mDataBlock)
      return;
   mDrag = mDataBlock->drag;
   mBuoyancy = 0.0f;
   mGravityMod = 1.0f;
   mAppliedForce.set(0.0f, 0.0f, 0.0f);
   ContainerQuery q;
   q.object = this;
   // Seeded with the old values, so a shape that finds no water keeps the type and height of the
   // last liquid it was in.
   q.liquidType = mLiquidType;
   q.liquidHeight = mLiquidHeight;
   if (Container* container = getContainer())
      container->findObjects(getWorldBox(), WaterObjectType | PhysicalZoneObjectType, findContainers, &q);
   mWaterCoverage = getMax(0.0f, getMin(1.0f, q.coverage));
   mLiquidType = q.liquidType;
   mLiquidHeight = q.liquidHeight;
   mGravityMod = q.gravityMod;
   mAppliedForce = q.force;
   // Coverage under a tenth has no effect on motion. At half coverage, with viscosity 15 and a
   // drag of 0.2, drag becomes 1.5; with water density 1 and shape density 2, buoyancy becomes
   // 0.25.
   if (mWaterCoverage >= 0.1f)
   {
      mDrag = mDataBlock->drag * gWaterViscosity * mWaterCoverage;
      mBuoyancy = (gWaterDensity / mDataBlock->density) * mWaterCoverage;
   }
}

// The first water block that holds the point decides the answer. The surface pointer may be null,
// and its target is left untouched when the result is false.
bool ShapeBase::waterSurfaceAt(const Point3F& point, F32* surface) const
{
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph)
      return false;
   Vector<SceneObject*> list;
   graph->getWaterObjectList(list);
   for (SceneObject* object : list)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object); water && water->isPointSubmergedSimple(point, true))
      {
         if (surface)
            *surface = water->getSurfaceHeight();
         return true;
      }
   return false;
}

//--- camera and eye ----------------------------------------------------------------------------------

void ShapeBase::animateNodesForQuery()
{
   if (!isGhost() && mShapeInstance)
      mShapeInstance->animate();
}

// Reads the eye node as it was last posed, so call animateNodesForQuery first where fresh nodes
// matter. With no eye node or shape, the object's own transform stands in.
void ShapeBase::getEyeTransform(MatrixF* mat)
{
   if (!mDataBlock || mDataBlock->eyeNode == -1 || !mShapeInstance)
   {
      *mat = getTransform();
      return;
   }
   mat->mul(getTransform(), mShapeInstance->getNodeTransform(mDataBlock->eyeNode));
}

void ShapeBase::getRenderEyeTransform(MatrixF* mat)
{
   if (!mDataBlock || mDataBlock->eyeNode == -1 || !mShapeInstance)
   {
      *mat = getRenderTransform();
      return;
   }
   mat->mul(getRenderTransform(), mShapeInstance->getNodeTransform(mDataBlock->eyeNode));
}

void ShapeBase::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   *min = mDataBlock ? mDataBlock->cameraMinDist : 0.2f;
   *max = mDataBlock ? mDataBlock->cameraMaxDist : 0.0f;
   offset->set(0.0f, 0.0f, 0.0f);
   rot->identity();
}

// Places the camera at the eye for a position of 0 and further behind it as the value grows. With
// distances 2 and 10 and a position of 0.5, the offset is 4 units back along the eye's axis.
void ShapeBase::getCameraTransform(F32* pos, MatrixF* mat)
{
   animateNodesForQuery();
   if (*pos == 0.0f)
   {
      getRenderEyeTransform(mat);
      return;
   }
   F32 min, max;
   Point3F offset;
   MatrixF rot;
   getCameraParameters(&min, &max, &offset, &rot);

   MatrixF eye;
   getRenderEyeTransform(&eye);
   mat->mul(eye, rot);
   VectorF vec(0.0f, -(max - min) * *pos, 0.0f);
   eye.mulV(vec);

   Point3F sp;
   if (mDataBlock && mDataBlock->cameraNode != -1 && mShapeInstance)
   {
      Point3F local = mShapeInstance->getNodeTransform(mDataBlock->cameraNode).getPosition();
      const Point3F& scale = getScale();
      local.set(local.x * scale.x, local.y * scale.y, local.z * scale.z);
      getRenderTransform().mulP(local, &sp);
   }
   else
      sp = getRenderTransform().getPosition();
   Point3F ep = sp + vec + offset;

   // The ray starts at this shape and would hit it, or its mount, at once. Both must be switched
   // on again below, so no return may be added between the two places.
   disableCollision();
   if (mMountObject)
      mMountObject->disableCollision();
   RayInfo info;
   Container* container = getContainer() ? getContainer() : (isGhost() ? &gClientContainer : &gServerContainer);
   const F32 length = vec.len();
   if (container->castRay(sp, ep, ~(WaterObjectType | GameBaseObjectType), &info) && length > 0.0f)
   {
      // Pulls the camera off the surface by up to a tenth of the ray, less at a slant. A head-on
      // hit at 0.6 gives 0.5. If nothing is left, the camera falls back to the eye.
      const F32 t = info.t + 0.1f * mDot(vec, info.normal) / length;
      if (t <= 0.0f)
         ep = eye.getPosition();
      else
         ep = sp + offset + vec * t;
   }
   mat->setColumn(3, ep);
   if (mMountObject)
      mMountObject->enableCollision();
   enableCollision();
}

F32 ShapeBase::getDefaultCameraFov() const
{
   return mDataBlock ? mDataBlock->cameraDefaultFov : 90.0f;
}

// Clamps to the datablock's limits. With no datablock the value is stored unchecked, and
// onNewDataBlock later replaces it with the default.
void ShapeBase::setCameraFov(F32 fov)
{
   if (!mDataBlock)
   {
      mCameraFov = fov;
      return;
   }
   mCameraFov = getMax(mDataBlock->cameraMinFov, getMin(mDataBlock->cameraMaxFov, fov));
}

bool ShapeBase::isValidCameraFov(F32 fov) const
{
   if (!mDataBlock)
      return fov >= 1.0f && fov <= 179.0f;
   return fov >= mDataBlock->cameraMinFov && fov <= mDataBlock->cameraMaxFov;
}

// The server always answers true. A ghost is in first person only when its controlling client
// steers this very object with the camera position at exactly 0.
bool ShapeBase::isFirstPerson() const
{
   if (!isGhost())
      return true;
   GameConnection* client = getControllingClient();
   return client && client->getControlObject() == this && client->getCameraPos() == 0.0f;
}

//--- scope and priority ------------------------------------------------------------------------------

namespace
{
   struct ScopeWalk
   {
      NetConnection* conn;
   };

   void scopeFound(SceneObject* object, void* key)
   {
      NetConnection* conn = static_cast<ScopeWalk*>(key)->conn;
      const U32 flags = object->getNetFlags();
      // Objects that are always in scope are skipped, since they need no query to get there.
      if (object->getTypeMask() != 0 && (flags & NetObject::Ghostable) && !(flags & NetObject::ScopeAlways))
         conn->objectInScope(object);
   }
}

void ShapeBase::onScopeQuery(NetConnection* conn, CameraScopeQuery* query)
{
   query->camera = this;
   F32 fov;
   if (GameConnection* game = dynamic_cast<GameConnection*>(conn); game && game->getControlCameraFov(&fov))
   {
      // Dividing by 360 instead of 180 halves the angle while converting it to radians: 90 degrees
      // becomes about 0.785, which is 45 degrees to each side.
      query->fov = fov * M_PI_F / 360.0f;
      query->sinFov = std::sin(query->fov);
      query->cosFov = std::cos(query->fov);
   }
   MatrixF eye;
   getEyeTransform(&eye);
   const Point3F pos = eye.getPosition();
   const Point3F dir = eye.getColumn(1);
   for (U32 i = 0; i < 3; i++)
   {
      query->pos[i] = pos[i];
      query->orientation[i] = dir[i];
   }
   query->visibleDistance = 1000.0f;
   if (gServerSceneGraph)
      if (Sky* sky = dynamic_cast<Sky*>(gServerSceneGraph->getCurrentSky()))
         query->visibleDistance = sky->getVisibleDistance();

   // The camera object and its mount are put in scope first, whatever the scene walk below finds.
   conn->objectInScope(this);
   if (mMountObject)
      conn->objectInScope(mMountObject);

   // With a scene graph, visibility limits what is scoped. With only a container, a huge box takes
   // in whatever passes scopeFound, and with neither the base method decides.
   if (getSceneManager() && gServerSceneGraph)
   {
      gServerSceneGraph->scopeScene(pos, query->visibleDistance, conn);
      conn->onSceneScoped();
   }
   else if (getContainer())
   {
      ScopeWalk walk{ conn };
      const F32 big = 1.0e9f;
      // Scoping an object moves nothing in the bins.
      getContainer()->findObjectsStill(Box3F(-big, -big, -big, big, big, big), 0xFFFFFFFF, scopeFound, &walk);
   }
   else
      NetObject::onScopeQuery(conn, query);
}

F32 ShapeBase::computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips)
{
   if (query->camera == this)
      return 10.0f;
   // A camera mounted here is in this shape's mount list; most shapes carry nothing, and the cast
   // would run for every ghost of every packet.
   if (mMountList)
      if (ShapeBase* camera = dynamic_cast<ShapeBase*>(query->camera); camera && camera->mMountObject == this)
         return 10.0f;
   return Parent::computeGhostPriority(query, updateMask, updateSkips);
}

//--- control -----------------------------------------------------------------------------------------

void ShapeBase::setControllingObject(ShapeBase* object)
{
   if (object)
   {
      // A controlled shape stops ticking by itself and is ordered after its controller.
      setTickEnabled(false);
      processAfter(object);
   }
   else
   {
      setTickEnabled(true);
      clearProcessAfter();
      // On release, a former controller that rides on this shape is ordered after it, so the mount
      // moves before its rider. This needs the old reference, which is why mControllingObject is
      // overwritten last.
      if (ShapeBase* old = mControllingObject.get(); old && old->mMountObject == this)
         old->processAfter(this);
   }
   mControllingObject = object;
}

//--- collision reports -------------------------------------------------------------------------------

void ShapeBase::onCollision(ShapeBase* other, const VectorF& velocity)
{
   if (isGhost())
      return;
   // Three numbers in this format take at most 13 characters each, so with spaces and the
   // terminator they fit easily.
   char vel[100], speed[32];
   Str::format(vel, sizeof(vel), "%g %g %g", velocity.x, velocity.y, velocity.z);
   Str::format(speed, sizeof(speed), "%g", velocity.len());
   scriptCallback("onCollision", Con::getIntArg(other ? S32(other->getId()) : 0), vel, speed);
}

void ShapeBase::onImpact(const VectorF& velocity)
{
   onImpactObject(nullptr, velocity);
}

// Sends the script an id of 0 when nothing particular was hit, which is how onImpact uses it.
void ShapeBase::onImpactObject(SceneObject* other, const VectorF& velocity)
{
   if (isGhost())
      return;
   char vel[100], speed[32];
   Str::format(vel, sizeof(vel), "%g %g %g", velocity.x, velocity.y, velocity.z);
   Str::format(speed, sizeof(speed), "%g", velocity.len());
   scriptCallback("onImpact", other ? Con::getIntArg(S32(other->getId())) : "0", vel, speed);
}
