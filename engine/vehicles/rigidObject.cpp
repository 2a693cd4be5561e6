// The rigid-object core: contacts, impulses, springs, rest, interpolation, warps and the rigid state
// on the wire.
//
// Rigid state on the wire (ghost update; the control state sends the position as three F32):
//   position         compressed point at scale 0.01
//   rotation         4 x F32, x y z w; not zero, finite, normalised on reading
//   linear momentum  3 x F32, finite
//   angular momentum 3 x F32, finite
//   at rest          flag
#include "vehicles/rigidObject.h"

#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "fx/particleEmitter.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "collision/concretePolyList.h"
#include "dgl/materialPropertyMap.h"
#include "game/item.h"
#include "game/shapeBase.h"
#include "game/trigger.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "ts/tsShapeInstance.h"
#include "vehicles/rigidBodyData.h"
#include "vehicles/vehicleLimits.h"

namespace
{
   /// Where the quaternion's length must be for the rotation to mean anything.
   constexpr F32 MinRotationLength = 1e-6f;

   void playAt(AudioProfile* profile, const MatrixF& transform)
   {
      if (profile)
         alxPlayProfile(profile, &transform);
   }

   /// A hull past the world's coordinates (its scale endless, or 2e18) holds every convex of the world:
   /// each of a tick's contact searches would measure them all, past what a tick can afford.
   bool beyondWorld(const Box3F& hull)
   {
      const F32 m = SceneObject::MaxWorldCoordinate;
      for (U32 i = 0; i < 3; i++)
         if (!(hull.min[i] >= -m && hull.max[i] <= m))
            return true;
      return false;
   }
}

bool RigidObject::initConvex(ShapeBase* owner)
{
   mListKeepable = false;
   mStatesKeepable = false;
   ShapeBaseData* data = owner->getShapeDataBlock();
   convex.mObject = owner;
   convex.pShapeBase = owner;
   convex.hullId = 0;
   // Unscaled: getBoundingBox applies the object's scale, as it does for every shape hull.
   convex.box = owner->getObjBox();
   convex.transform = nullptr;
   hasConvex = data && !data->collisionDetails.empty() && owner->getShapeInstance();
   if (!hasConvex)
      return false;
   convex.findNodeTransform();
   return true;
}

bool RigidObject::sKeepUnchangedWorkingList = true;

void RigidObject::refreshWorkingList(ShapeBase* owner, const Rigid& rigid, U32 mask)
{
   if (!hasConvex)
      return;
   convex.transform = nullptr;
   const Box3F hull = convex.getBoundingBox(owner->getTransform(), owner->getScale());
   if (beyondWorld(hull))
      return;
   convex.mBodyWidth = getMax(hull.max.x - hull.min.x, hull.max.y - hull.min.y);
   Box3F box = hull;
   // The farthest a tick can carry the hull: its speed plus 50 units a second, with margins.
   const F32 l = (rigid.linearVelocity.len() + 50.0f) * TickSeconds * 1.1f + 0.1f;
   box.min -= Point3F(l, l, l);
   box.max += Point3F(l, l, l);
   if (refreshAlongPath(owner, rigid, hull, box, mask))
      return;
   Container* container = owner->getContainer();
   U32 stamp = 0;
   if (sKeepUnchangedWorkingList && mListKeepable && container && mask == mListMask &&
       std::memcmp(&box, &mListBox, sizeof(Box3F)) == 0 && mListReleases == Convex::sReleases &&
       container->getCellStamp(box, &stamp) && stamp == mListStamp && !isAnyListedOff())
   {
      // Nothing in the box came, went, moved or was switched off: the refresh would keep the set.
      mKeptLists++;
      return;
   }
   const U32 offBefore = Container::getCollisionOffCount();
   owner->disableCollision();
   convex.updateWorkingList(box, mask);
   owner->enableCollision();
   // An object passed over because its collision was off would be found once it is on again,
   // which no cell tells; the owner itself is one.
   const U32 ownOff =
      (owner->getTypeMask() & mask) && (owner->isGlobalBounds() || owner->getWorldBox().isOverlapped(box)) ? 1 : 0;
   mListKeepable =
      container && Container::getCollisionOffCount() - offBefore == ownOff && container->getCellStamp(box, &mListStamp);
   mListBox = box;
   mListMask = mask;
   mListReleases = Convex::sReleases;
}

bool RigidObject::refreshAlongPath(ShapeBase* owner, const Rigid& rigid, const Box3F& hull, const Box3F& reach,
                                   U32 mask)
{
   // Where the tick's sub-steps and their pieces test for contacts, on the line the body moves
   // along (a test meets only what lies within its margin around the hull there).
   const RigidBodyData* data = dynamic_cast<const RigidBodyData*>(owner->getDataBlock());
   if (!data || data->integration < 1 || !finiteForce(rigid.linearVelocity))
      return false;
   const S32 n = data->integration;
   const U32 steps = U32(getMin(n, S32(RigidBodyData::MaxIntegration)));
   const U32 tests =
      getMin(steps * travelPieces(rigid, TickSeconds / F32(n), data->collisionTol), U32(MaxPathBoxes - 1));
   // Each test's box: the hull grown by the reach of a body at rest, which covers the test's
   // margin and what forces change within the tick.
   const F32 r = 50.0f * TickSeconds * 1.1f + 0.1f;
   const Point3F e = hull.max - hull.min;
   const F64 pathArea = F64(tests + 1) * (F64(e.x) + 2.0 * r) * (F64(e.y) + 2.0 * r);
   const Point3F re = reach.max - reach.min;
   // The one box over everything the tick can reach, unless the tests' boxes hold less.
   if (!(pathArea < F64(re.x) * F64(re.y)))
      return false;
   Box3F boxes[MaxPathBoxes];
   const Point3F step = rigid.linearVelocity * (TickSeconds / F32(tests));
   for (U32 i = 0; i <= tests; i++)
   {
      const Point3F at = step * F32(i);
      boxes[i].min = hull.min + at - Point3F(r, r, r);
      boxes[i].max = hull.max + at + Point3F(r, r, r);
   }
   owner->disableCollision();
   convex.updateWorkingList(boxes, tests + 1, mask);
   owner->enableCollision();
   mListKeepable = false;
   return true;
}

bool RigidObject::isAnyListedOff()
{
   CollisionWorkingList& head = convex.getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->getObject()->getCollisionCount() != 0)
         return true;
   return false;
}

U32 RigidObject::travelPieces(const Rigid& rigid, F32 dt, F32 collisionTol)
{
   // A body that moves further than the tolerance in one sub-step goes into a surface past the
   // depth its contacts are found at, and comes to rest inside it.
   const F32 travel = rigid.linearVelocity.len() * dt;
   if (!(travel > collisionTol) || !(collisionTol > 0.0f))
      return 1;
   return U32(getMin(std::ceil(travel / collisionTol), F32(MaxTravelPieces)));
}

U32 RigidObject::cutPieces(ShapeBase* owner, const Rigid& rigid, F32 dt, F32 collisionTol)
{
   const U32 pieces = travelPieces(rigid, dt, collisionTol);
   if (pieces == 1 || !hasConvex)
      return 1;
   MatrixF at;
   rigid.getTransform(&at);
   Box3F box = convex.getBoundingBox(at, owner->getScale());
   if (beyondWorld(box))
      return 1;
   const Point3F travel = rigid.linearVelocity * dt;
   for (U32 axis = 0; axis < 3; axis++)
      (travel[axis] > 0.0f ? box.max[axis] : box.min[axis]) += travel[axis];
   box.min -= Point3F(collisionTol, collisionTol, collisionTol);
   box.max += Point3F(collisionTol, collisionTol, collisionTol);
   // Only the working list's objects can be met, and it covers the tick's farthest travel. What the
   // body touches already (it slides or drives on it) is not travelled into: the whole sub-step.
   auto touched = [this](const SceneObject* object)
   {
      for (U32 i = 0; i < collisionList.count; i++)
         if (collisionList.collision[i].object == object)
            return true;
      return false;
   };
   U32 met = 0;
   bool ahead = false;
   CollisionWorkingList& head = convex.getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->getBoundingBox().isOverlapped(box))
      {
         met++;
         ahead = ahead || !touched(node->mConvex->getObject());
      }
   if (!ahead)
      return 1;
   // Each piece's search pairs with every hull in the way: a body among hundreds (a crate scaled
   // 1000 on the ground and its like) is cut into fewer pieces, down to the one search a sub-step
   // every body has without them, so that its tick's searches stay within a server's tick.
   return getMax(1u, getMin(pieces, MaxCutPairs / met));
}

bool RigidObject::collide(ShapeBase* owner, Rigid& rigid, const RigidObjectTuning& tuning, F32 dt)
{
   collisionList.count = 0;
   if (!hasConvex)
      return false;
   rigid.getTransform(&collisionTransform);
   convex.transform = &collisionTransform;
   // The shared matrix getTransform returns is copied before anything reuses it.
   const MatrixF hull = convex.getTransform();
   if (!beyondWorld(convex.getBoundingBox(hull, owner->getScale())))
      findContacts(owner, hull, tuning.collisionTol);
   convex.transform = nullptr;

   const bool collided = resolveImpacts(owner, rigid, collisionList, tuning.collisionTol, tuning.contactTol);
   resolveContacts(rigid, collisionList, tuning.collisionTol, tuning.contactTol, dt);
   return collided;
}

void RigidObject::findContacts(ShapeBase* owner, const MatrixF& hull, F32 collisionTol)
{
   const Point3F& scale = owner->getScale();
   const CollisionState* closest = convex.findClosestState(hull, scale, collisionTol);
   if (!closest || !(closest->mDist <= collisionTol))
      return;
   convex.getCollisionInfo(hull, scale, &collisionList, collisionTol);
   // Terrain is a height field: only what faces up is its surface, and a hull below it belongs on
   // top.
   U32 kept = 0;
   for (U32 i = 0; i < collisionList.count; i++)
   {
      const Collision& c = collisionList.collision[i];
      if (c.object && (c.object->getTypeMask() & TerrainObjectType) && !(c.normal.z > 0.0f))
         continue;
      collisionList.collision[kept++] = c;
   }
   collisionList.count = kept;
}

bool RigidObject::resolveImpacts(ShapeBase* owner, Rigid& rigid, CollisionList& list, F32 collisionTol, F32 contactTol)
{
   bool collided = false;
   for (U32 pass = 0; pass < MaxImpactPasses; pass++)
   {
      bool resolved = false;
      for (U32 i = 0; i < list.count; i++)
      {
         Collision& c = list.collision[i];
         if (!(c.distance < collisionTol))
            continue;
         Point3F r, v;
         rigid.getOriginVector(c.point, &r);
         rigid.getVelocity(r, &v);
         const F32 vn = mDot(v, c.normal);
         if (!(vn < -contactTol))
            continue;
         rigid.resolveCollision(c.point, c.normal);
         resolved = collided = true;
         if (owner && !owner->isGhost() && c.object && (c.object->getTypeMask() & ShapeBaseObjectType))
         {
            ShapeBase* other = static_cast<ShapeBase*>(c.object);
            owner->queueCollision(other, v - other->getVelocity());
         }
      }
      if (!resolved)
         break;
   }
   return collided;
}

void RigidObject::resolveContacts(Rigid& rigid, const CollisionList& list, F32 collisionTol, F32 contactTol, F32 dt)
{
   Point3F p(0.0f), l(0.0f);
   for (U32 i = 0; i < list.count; i++)
   {
      const Collision& c = list.collision[i];
      if (!(c.distance < collisionTol))
         continue;
      Point3F r, v;
      rigid.getOriginVector(c.point, &r);
      rigid.getVelocity(r, &v);
      const F32 vn = mDot(v, c.normal);
      if (!(std::fabs(vn) < contactTol))
         continue;

      // A spring that pushes out by the depth inside the tolerance and damps the normal speed.
      const F32 zi = 2.0f * std::fabs(rigid.getZeroImpulse(r, c.normal));
      const F32 s = (collisionTol - c.distance) * zi - (vn / contactTol) * zi;
      Point3F f = c.normal * s;

      Point3F u = v - c.normal * vn;
      const F32 ul = u.len();
      if (s > 0.0f && ul != 0.0f)
      {
         u = -u / ul;
         F32 k = ul * rigid.getZeroImpulse(r, u);
         const F32 cap = s * rigid.friction;
         if (k > cap)
            k = cap;
         f += u * k;
      }
      p += f;
      l += mCross(r, f);
   }
   rigid.linearMomentum += p * dt;
   rigid.angularMomentum += l * dt;
   rigid.updateVelocity();
}

namespace
{
   /// Whether the contact holds the body up. Its normal points from what is touched to the body: up
   /// from what it lies on. A face steeper than about 84 degrees (a side met at a rounding's tilt)
   /// holds nothing up.
   bool holdsUp(const Collision& contact)
   {
      return contact.normal.z > 0.1f;
   }
}

void RigidObject::restTest(Rigid& rigid, F32 dt)
{
   // Contacts that hold nothing up do not count: a body whose support went but that still touches a
   // neighbour would be stopped again, in the air.
   bool heldUp = false;
   for (U32 i = 0; i < collisionList.count && !heldUp; i++)
      heldUp = holdsUp(collisionList.collision[i]);
   if (!heldUp)
   {
      restCount = 0;
      return;
   }
   // Below half the energy a tick of gravity would give, for long enough: asleep.
   const F32 g = RigidGravity * dt;
   const F32 kg = 0.5f * rigid.mass * g * g;
   if (rigid.getKineticEnergy() < 0.5f * kg)
   {
      if (++restCount > 10)
         rigid.setAtRest();
   }
}

void RigidObject::wake(Rigid& rigid, const SceneObject* cause)
{
   rigid.atRest = false;
   // Only a change of what holds it up starts the count again: with the old count it would be
   // stopped again at once, up to the contact band above where its support now is. Whatever moves
   // beside or above it leaves the count as the rest test left it.
   if (!cause || isSupport(cause))
      restCount = 0;
}

bool RigidObject::isSupport(const SceneObject* object) const
{
   for (U32 i = 0; i < collisionList.count; i++)
      if (collisionList.collision[i].object == object && holdsUp(collisionList.collision[i]))
         return true;
   return false;
}

void RigidObject::afterSubStep(ShapeBase* owner, const RigidObjectTuning& tuning, bool collided,
                               const Point3F& oldVelocity, const Point3F& newVelocity, bool* inLiquid,
                               bool nothingQueued)
{
   const F32 impact = (newVelocity - oldVelocity).len();
   const F32 coverage = owner->getWaterCoverage();
   ShapeBaseData* data = owner->getShapeDataBlock();
   if (!owner->isGhost())
   {
      if (!nothingQueued)
         owner->notifyCollision();
      if (collided && impact > tuning.minImpactSpeed)
         owner->onImpact(newVelocity - oldVelocity);
      if (!*inLiquid && coverage != 0.0f)
      {
         char cover[32];
         Str::format(cover, sizeof(cover), "%g", coverage);
         Con::executef(data, "onEnterLiquid", Con::getIntArg(S32(owner->getId())), cover,
                       Con::getIntArg(S32(owner->getLiquidType())));
         *inLiquid = true;
      }
      else if (*inLiquid && coverage == 0.0f)
      {
         Con::executef(data, "onLeaveLiquid", Con::getIntArg(S32(owner->getId())),
                       Con::getIntArg(S32(owner->getLiquidType())));
         *inLiquid = false;
      }
      return;
   }

   const MatrixF& at = owner->getTransform();
   if (collided)
   {
      if (impact >= tuning.hardImpactSpeed)
         playAt(tuning.hardImpactSound, at);
      else if (impact >= tuning.softImpactSpeed)
         playAt(tuning.softImpactSound, at);
   }
   const F32 speed = newVelocity.len();
   if (!*inLiquid && coverage >= 0.8f)
   {
      if (speed >= tuning.hardSplashSoundVelocity)
         playAt(tuning.impactWaterHard, at);
      else if (speed >= tuning.mediumSplashSoundVelocity)
         playAt(tuning.impactWaterMedium, at);
      else if (speed >= tuning.softSplashSoundVelocity)
         playAt(tuning.impactWaterEasy, at);
      *inLiquid = true;
   }
   else if (*inLiquid && coverage < 0.8f)
   {
      if (speed >= tuning.exitSplashSoundVelocity)
         playAt(tuning.exitingWater, at);
      *inLiquid = false;
   }
}

namespace
{
   struct OverlapQuery
   {
      ShapeBase* owner;
      U32 touched;
   };

   void touchOne(SceneObject* object, void* key)
   {
      OverlapQuery* query = static_cast<OverlapQuery*>(key);
      query->touched++;
      ShapeBase* owner = query->owner;
      if (object->getTypeMask() & TriggerObjectType)
      {
         static_cast<Trigger*>(object)->tryEnterObject(owner);
         return;
      }
      ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
      if (!shape)
         return;
      if (object->getTypeMask() & CorpseObjectType)
         owner->queueCollision(shape, owner->getVelocity() - shape->getVelocity());
      else if (Item* item = dynamic_cast<Item*>(object))
      {
         if (item->getCollisionObject() != owner)
            owner->queueCollision(item, owner->getVelocity() - item->getVelocity());
      }
   }
}

bool RigidObject::touchOverlaps(ShapeBase* owner)
{
   mTouchMetNothing = false;
   Container* container = owner->getContainer();
   if (!hasConvex || !container)
      return false;
   convex.transform = nullptr;
   const Box3F box = convex.getBoundingBox(owner->getTransform(), owner->getScale());
   OverlapQuery query = { owner, 0 };
   const U32 offBefore = Container::getCollisionOffCount();
   container->findObjects(box, TriggerObjectType | ItemObjectType | CorpseObjectType, touchOne, &query);
   mTouchBox = box;
   mTouchContainer = container;
   mTouchMetNothing = query.touched == 0 && Container::getCollisionOffCount() == offBefore;
   return mTouchMetNothing;
}

bool RigidObject::isTouchBoxAsLast(ShapeBase* owner)
{
   if (!mTouchMetNothing || !hasConvex || owner->getContainer() != mTouchContainer)
      return false;
   convex.transform = nullptr;
   const Box3F box = convex.getBoundingBox(owner->getTransform(), owner->getScale());
   return std::memcmp(&box, &mTouchBox, sizeof(Box3F)) == 0;
}

const TSShape* RigidObject::hullShapeOf(const Convex* convex)
{
   if (convex->getType() != ShapeBaseConvexType)
      return nullptr;
   const TSShapeInstance* instance = static_cast<const ShapeBaseConvex*>(convex)->pShapeBase->getShapeInstance();
   return instance ? instance->getShape() : nullptr;
}

RigidObject::HullSeen RigidObject::seeHull(const Convex* hull)
{
   return { hull, hull->getTransform(), hull->getObject()->getScale(), hullShapeOf(hull) };
}

bool RigidObject::HullSeen::operator==(const HullSeen& o) const
{
   return convex == o.convex && shape == o.shape && scale == o.scale &&
          std::memcmp(transform.m, o.transform.m, sizeof(transform.m)) == 0;
}

Box3F RigidObject::reachOf(ShapeBase* owner, const Rigid& rigid, F32 reach)
{
   rigid.getTransform(&collisionTransform);
   Box3F box = convex.getBoundingBox(collisionTransform, owner->getScale());
   box.min -= Point3F(reach, reach, reach);
   box.max += Point3F(reach, reach, reach);
   return box;
}

void RigidObject::noteWorkingSet(ShapeBase* owner, const Rigid& rigid, F32 reach)
{
   mWorkingSetSeen.clear();
   convex.transform = nullptr;
   mWorkingSetSeen.push_back(seeHull(&convex));
   const Box3F near = reachOf(owner, rigid, reach);
   CollisionWorkingList& head = convex.getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (near.isOverlapped(node->mConvex->getBoundingBox()))
         mWorkingSetSeen.push_back(seeHull(node->mConvex));
}

bool RigidObject::isWorkingSetAsNoted(ShapeBase* owner, const Rigid& rigid, F32 reach)
{
   if (mWorkingSetSeen.empty())
      return false;
   convex.transform = nullptr;
   if (!(seeHull(&convex) == mWorkingSetSeen[0]))
      return false;
   const Box3F near = reachOf(owner, rigid, reach);
   U32 i = 1;
   CollisionWorkingList& head = convex.getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
   {
      if (!near.isOverlapped(node->mConvex->getBoundingBox()))
         continue;
      if (i >= mWorkingSetSeen.size() || !(seeHull(node->mConvex) == mWorkingSetSeen[i]))
         return false;
      i++;
   }
   return i == mWorkingSetSeen.size();
}

void RigidObject::refreshStates(ShapeBase* owner, const Rigid& rigid)
{
   if (!hasConvex)
      return;
   rigid.getTransform(&collisionTransform);
   convex.transform = &collisionTransform;
   const MatrixF hull = convex.getTransform();
   const Point3F scale = owner->getScale();
   // The pairs' box (the hull's grown by a unit) spans the cells that tell whether another hull moved.
   Box3F near = convex.getBoundingBox(hull, scale);
   near.min -= Point3F(1.0f, 1.0f, 1.0f);
   near.max += Point3F(1.0f, 1.0f, 1.0f);
   Container* container = owner->getContainer();
   U32 stamp = 0;
   if (sKeepUnchangedWorkingList && mStatesKeepable && container && Convex::sListChanges == mStatesChanges &&
       Convex::sReleases == mStatesReleases && std::memcmp(&hull, &mStatesHull, sizeof(MatrixF)) == 0 &&
       std::memcmp(&scale, &mStatesScale, sizeof(Point3F)) == 0 && container->getCellStamp(near, &stamp) &&
       stamp == mStatesStamp)
   {
      // No pair or working set changed anywhere and nothing near moved: the refresh would keep them.
      mKeptStates++;
      convex.transform = nullptr;
      return;
   }
   convex.refreshStateList(hull, scale, nullptr);
   convex.transform = nullptr;
   mStatesKeepable = container && container->getCellStamp(near, &mStatesStamp);
   mStatesChanges = Convex::sListChanges;
   mStatesReleases = Convex::sReleases;
   mStatesHull = hull;
   mStatesScale = scale;
}

bool RigidObject::keepStatesAsLast()
{
   // The same pairs, hull, scale, cells and counts: refreshStates would take its kept way.
   if (!hasConvex || !sKeepUnchangedWorkingList || !mStatesKeepable)
      return false;
   mKeptStates++;
   return true;
}

//--- ticks and interpolation --------------------------------------------------------------------------

void RigidObject::beginTick(const Rigid& rigid)
{
   delta.posVec = rigid.position;
   delta.rot[0] = rigid.rotation;
}

void RigidObject::endTick(const Rigid& rigid)
{
   delta.pos = rigid.position;
   delta.posVec -= rigid.position;
   delta.rot[1] = rigid.rotation;
}

bool RigidObject::stepWarp(SceneObject* owner)
{
   if (delta.warpCount >= delta.warpTicks)
      return false;
   delta.warpCount++;
   delta.pos = owner->getPosition() + delta.warpOffset;
   delta.rot[0] = delta.rot[1];
   delta.rot[1].slerp(delta.warpRot[0], delta.warpRot[1], F32(delta.warpCount) / F32(delta.warpTicks));
   place(owner, delta.pos, delta.rot[1]);
   delta.posVec = -delta.warpOffset;
   return true;
}

void RigidObject::interpolate(F32 dt, MatrixF* mat)
{
   if (dt == 0.0f)
   {
      delta.rot[1].setMatrix(mat);
      mat->setColumn(3, delta.pos);
   }
   else
   {
      QuaternionF q;
      q.slerp(delta.rot[1], delta.rot[0], dt);
      q.setMatrix(mat);
      mat->setColumn(3, delta.pos + delta.posVec * dt);
   }
   delta.dt = dt;
}

void RigidObject::receiveState(SceneObject* owner, const Rigid& rigid, F32 oldSpeed, bool added)
{
   // Where the ghost is shown now; a jump from there beyond floats is no warp but a placing.
   const Point3F cp = delta.pos + delta.posVec * delta.dt;
   if (!added || !std::isfinite((rigid.position - cp).len()))
   {
      delta.dt = 0.0f;
      delta.pos = rigid.position;
      delta.posVec.set(0.0f, 0.0f, 0.0f);
      delta.rot[0] = delta.rot[1] = rigid.rotation;
      delta.warpTicks = delta.warpCount = 0;
      place(owner, rigid.position, rigid.rotation);
      return;
   }

   // The jump to the server's body.
   delta.warpOffset = rigid.position - cp;
   // The distance covered in one tick at the mean of the old and new speeds.
   const F32 a = (oldSpeed + rigid.linearVelocity.len()) * (TickSeconds * 0.5f);
   const F32 d = a != 0.0f ? delta.warpOffset.len() / a : 0.0f;
   F32 t;
   // A distance or speed beyond floats (d no number) takes the longest warp, as a far one does.
   if (a == 0.0f || !(d <= F32(MaxWarpTicks)))
      t = delta.dt + F32(MaxWarpTicks);
   else if (d <= delta.dt)
      t = delta.dt;
   else
      t = std::ceil(d - delta.dt) + delta.dt;

   if (delta.dt != 0.0f)
   {
      delta.pos = cp + delta.warpOffset * (delta.dt / t);
      delta.posVec = (cp - delta.pos) / delta.dt;
      QuaternionF cr;
      cr.slerp(delta.rot[1], delta.rot[0], delta.dt);
      delta.rot[1].slerp(cr, rigid.rotation, delta.dt / t);
      delta.rot[0].interpolate(delta.rot[1], cr, delta.dt);
   }
   delta.warpCount = 0;
   delta.warpTicks = Math::clampToInt(std::floor(t), 0, MaxWarpTicks + 1);
   if (delta.warpTicks != 0)
   {
      delta.warpOffset = (rigid.position - delta.pos) / F32(delta.warpTicks);
      delta.warpRot[0] = delta.rot[1];
      delta.warpRot[1] = rigid.rotation;
   }
}

void RigidObject::place(SceneObject* owner, const Point3F& position, const QuaternionF& rotation)
{
   MatrixF mat;
   rotation.setMatrix(&mat);
   mat.setColumn(3, position);
   owner->SceneObject::setTransform(mat);
}

void RigidObject::listAtRest(SceneObject* owner, const Rigid& rigid)
{
   // So that an edit of the ground under it or a support that goes has its rest tested anew
   // (Container::wakeResting): else it would hang where the ground was, and crates side by side
   // would hold each other up.
   Container* container = owner->getContainer();
   if (!container)
      return;
   if (rigid.atRest)
      container->addResting(owner);
   else
      container->removeResting(owner);
}

void RigidObject::setTransform(ShapeBase* owner, Rigid& rigid, const MatrixF& mat)
{
   rigid.setTransform(mat);
   owner->ShapeBase::setTransform(mat);
   rigid.atRest = false;
   contacts.count = 0;
}

void RigidObject::cameraParameters(const ShapeBaseData& data, F32 height, F32* min, F32* max, Point3F* offset,
                                   MatrixF* rot)
{
   *min = data.cameraMinDist;
   *max = data.cameraMaxDist;
   offset->set(0.0f, 0.0f, height);
   rot->identity();
}

void RigidObject::cameraTransform(ShapeBase* owner, const MatrixF& eye, const MatrixF& rot, const Point3F& offset,
                                  const Point3F& lagOffset, F32 range, F32 fraction, bool roll, MatrixF* mat)
{
   if (roll)
      mat->mul(eye, rot);
   else
   {
      // Upright: the eye's forward axis with the world's up.
      const Point3F y = eye.getColumn(1);
      Point3F x = mCross(y, Point3F(0.0f, 0.0f, 1.0f));
      x.normalizeSafe();
      Point3F z = mCross(x, y);
      z.normalizeSafe();
      MatrixF upright(true);
      upright.setColumn(0, x);
      upright.setColumn(1, y);
      upright.setColumn(2, z);
      mat->mul(upright, rot);
   }

   Point3F vec;
   eye.mulV(Point3F(0.0f, -range * fraction, 0.0f), &vec);
   Point3F sp = eye.getPosition();
   const ShapeBaseData* data = owner->getShapeDataBlock();
   if (data && data->cameraNode != -1 && owner->getShapeInstance())
      owner->getRenderTransform().mulP(owner->getShapeInstance()->getNodeTransform(data->cameraNode).getPosition(),
                                       &sp);

   ShapeBase* mount = owner->getObjectMount();
   owner->disableCollision();
   if (mount)
      mount->disableCollision();
   Point3F ep = sp + vec + offset + lagOffset;
   RayInfo info;
   Container* container = owner->getContainer();
   if (container && container->castRay(sp, ep, ~(WaterObjectType | GameBaseObjectType), &info))
   {
      // Pulled back towards the start by a tenth of the cosine between the hit normal and the view.
      // With no distance behind the eye (vec of length 0) t is no number and the camera goes to the
      // eye, as it does for a hit at the start.
      const F32 t = info.t + 0.1f * mDot(info.normal, vec) / vec.len();
      ep = t > 0.0f ? sp + offset + lagOffset + vec * t : eye.getPosition();
   }
   mat->setColumn(3, ep);
   if (mount)
      mount->enableCollision();
   owner->enableCollision();
}

//--- wire -----------------------------------------------------------------------------------------------

namespace
{
   void writeRest(BitStream* stream, const Rigid& rigid)
   {
      stream->write(rigid.rotation.x);
      stream->write(rigid.rotation.y);
      stream->write(rigid.rotation.z);
      stream->write(rigid.rotation.w);
      stream->write(rigid.linearMomentum.x);
      stream->write(rigid.linearMomentum.y);
      stream->write(rigid.linearMomentum.z);
      stream->write(rigid.angularMomentum.x);
      stream->write(rigid.angularMomentum.y);
      stream->write(rigid.angularMomentum.z);
      stream->writeFlag(rigid.atRest);
   }

   bool readRest(BitStream* stream, const Point3F& position, Rigid* rigid)
   {
      F32 v[13];
      v[0] = position.x;
      v[1] = position.y;
      v[2] = position.z;
      for (U32 i = 3; i < 13; i++)
         stream->read(&v[i]);
      const bool atRest = stream->readFlag();
      if (!stream->isValid())
         return false;
      // Any state the server's body holds is taken; a ghost past what its physics keeps finite is
      // shown as sent and not stepped. A rotation too short to scale is taken as sent.
      QuaternionF q(v[3], v[4], v[5], v[6]);
      const F32 length = q.len();
      if (std::isfinite(length) && length >= MinRotationLength)
         q.normalize();
      rigid->position = position;
      rigid->rotation = q;
      rigid->linearMomentum.set(v[7], v[8], v[9]);
      rigid->angularMomentum.set(v[10], v[11], v[12]);
      rigid->atRest = atRest;
      return true;
   }
}

void RigidObject::writeState(BitStream* stream, const Rigid& rigid)
{
   stream->writeCompressedPoint(rigid.position, 0.01f);
   writeRest(stream, rigid);
}

bool RigidObject::readState(BitStream* stream, Rigid* rigid)
{
   Point3F position;
   stream->readCompressedPoint(&position, 0.01f);
   return readRest(stream, position, rigid);
}

void RigidObject::writeFullState(BitStream* stream, const Rigid& rigid)
{
   stream->write(rigid.position.x);
   stream->write(rigid.position.y);
   stream->write(rigid.position.z);
   writeRest(stream, rigid);
}

bool RigidObject::readFullState(BitStream* stream, Rigid* rigid)
{
   Point3F position;
   stream->read(&position.x);
   stream->read(&position.y);
   stream->read(&position.z);
   return readRest(stream, position, rigid);
}

void RigidDataWire::writeRef(BitStream* stream, SimObject* object, S32 storedId)
{
   const S32 id = object ? S32(object->getId()) : storedId;
   if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast)))
      stream->writeInt(U32(id - S32(DataBlockObjectIdFirst)), DataBlockObjectIdBitSize);
}

S32 RigidDataWire::readRef(BitStream* stream)
{
   return stream->readFlag() ? S32(stream->readInt(DataBlockObjectIdBitSize)) + S32(DataBlockObjectIdFirst) : 0;
}

void RigidDataWire::writePoint(BitStream* stream, const Point3F& p)
{
   stream->write(p.x);
   stream->write(p.y);
   stream->write(p.z);
}

void RigidDataWire::readPoint(BitStream* stream, Point3F* p)
{
   stream->read(&p->x);
   stream->read(&p->y);
   stream->read(&p->z);
}

bool RigidDataWire::keepPositive(F32& value, F32 fallback)
{
   if (std::isfinite(value) && value > 0.0f)
      return true;
   value = fallback;
   return false;
}

bool RigidObject::settleState(Rigid& state)
{
   state.updateInertialTensor();
   state.updateVelocity();
   return saneRigidState(state);
}

bool RigidObject::readGhostState(BitStream* stream, Rigid& rigid)
{
   Rigid state = rigid;
   // Finite momenta over a small mass or inertia can still give speeds beyond floats.
   if (!readState(stream, &state) || !settleState(state))
      return false;
   rigid = state;
   return true;
}

void RigidObject::writeControlState(BitStream* stream, const Rigid& rigid, bool flag) const
{
   writeFullState(stream, rigid);
   stream->writeFlag(contacts.count == 0);
   stream->writeFlag(flag);
   stream->setCompressionPoint(rigid.position);
}

bool RigidObject::readControlState(BitStream* stream, Rigid* state, bool* contactsEmpty, bool* flag)
{
   const bool stateOk = readFullState(stream, state) && settleState(*state);
   *contactsEmpty = stream->readFlag();
   *flag = stream->readFlag();
   return stateOk && stream->isValid();
}

void RigidObject::acceptControlState(BitStream* stream, Rigid& rigid, const Rigid& state, bool contactsEmpty)
{
   rigid = state;
   if (contactsEmpty)
      contacts.count = 0;
   rigid.updateInertialTensor();
   rigid.updateVelocity();
   rigid.updateCenterOfMass();
   stream->setCompressionPoint(rigid.position);
}

//--- client effects -------------------------------------------------------------------------------------

void RigidObject::updateWake(ShapeBase* owner, const RigidBodyData& data,
                             const SimObjectPtr<ParticleEmitter>* splashEmitters, U32 emitterCount, U32& wake, F32 dt)
{
   Container* container = owner->getContainer();
   if (!container)
      return;
   const Point3F velocity = owner->getVelocity();
   const Point3F position = owner->getPosition();
   const F32 height = std::fabs(owner->getObjBox().max.z - owner->getObjBox().min.z);
   RayInfo info;
   if (!container->castRay(position + Point3F(0.0f, 0.0f, height), position, WaterObjectType, &info))
   {
      if (wake != NULL_AUDIOHANDLE)
         alxStop(wake);
      wake = NULL_AUDIOHANDLE;
      return;
   }
   F32 speed = velocity.len();
   if (speed < data.splashVelEpsilon)
      speed = 0.0f;
   const U32 ms = Math::truncatedU32(dt * data.splashFreqMod * speed);
   if (wake == NULL_AUDIOHANDLE && data.waterSound[RigidBodyData::Wake])
      wake = alxPlayProfile(data.waterSound[RigidBodyData::Wake], &owner->getTransform());
   if (wake != NULL_AUDIOHANDLE)
      alxSourceTransform(wake, owner->getTransform());
   for (U32 i = 0; i < emitterCount; i++)
      if (splashEmitters[i])
         splashEmitters[i]->emitParticles(info.point, info.point, Point3F(0.0f, 0.0f, 1.0f), velocity, ms);
}

bool RigidObject::takeGroundColours(ParticleEmitter* emitter, SceneObject* ground)
{
   const TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(ground);
   const S32 index = terrain ? terrain->getMaterialPropertyIndex(0) : -1;
   const MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   const MaterialPropertyMap::MapEntry* entry = index != -1 && map ? map->getEntry(index) : nullptr;
   if (!entry)
      return false;
   ColorF colors[ParticleData::PDC_NUM_KEYS];
   colors[0] = entry->effectColors[0];
   colors[1] = entry->effectColors[1];
   for (U32 i = 2; i < ParticleData::PDC_NUM_KEYS; i++)
      colors[i].set(1.0f, 1.0f, 1.0f, 0.0f);
   emitter->setColors(colors);
   return true;
}

void RigidObject::thirdPersonCamera(ShapeBase* owner, F32 fraction, const Point3F& lagOffset, bool roll, MatrixF* mat)
{
   if (fraction == 0.0f)
   {
      owner->getRenderEyeTransform(mat);
      return;
   }
   F32 min, max;
   Point3F offset;
   MatrixF rot;
   owner->getCameraParameters(&min, &max, &offset, &rot);
   MatrixF eye;
   owner->getRenderEyeTransform(&eye);
   cameraTransform(owner, eye, rot, offset, lagOffset, max - min, fraction, roll, mat);
}
