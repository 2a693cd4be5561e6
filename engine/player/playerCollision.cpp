// The player's collision: the working set of nearby shapes, the ground contact, the sweep of the box
// along the velocity with steps and impacts, the answers to the scene's queries and the mission area.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <utility>

#include "collision/clippedPolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/core/console.h"
#include "fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/item.h"
#include "game/missionArea.h"
#include "game/physicalZone.h"
#include "game/trigger.h"
#include "math/mathScalar.h"
#include "platform/profiler.h"
#include "player/player.h"
#include "sim/container.h"
#include "ts/tsShapeInstance.h"

namespace
{
   // The lists of the sweep and the contact query, one each for every player (main thread only).
   ClippedPolyList gContactList;
   ClippedPolyList gStepList;
   EarlyOutPolyList gEarlyOutList;
   ExtrudedPolyList gSolidList;
   ExtrudedPolyList gZoneList;
   Polyhedron gPolyhedron;
   CollisionList gSolidCollisions;
   CollisionList gZoneCollisions;
   // This contact query's pieces and planes; swapped with the player's at its end.
   Vector<Player::ContactPiece> gContactPieces;
   Vector<PlaneF> gContactPlanes;

   // The free-space test's pieces and keys.
   Vector<Convex*> gFreeConvexes;
   Vector<Player::ContactPiece> gFreePieces;
   // The sweep's pieces' type bits, beside the pieces in gFreeConvexes.
   Vector<U32> gSweepTypes;

   /// Equal to the bit: a zero's sign carries into the contact normal.
   template <class T> bool sameBits(const T& a, const T& b)
   {
      return std::memcmp(&a, &b, sizeof(T)) == 0;
   }

   bool contains(const Box3F& outer, const Box3F& inner)
   {
      return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
             outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
   }

   Box3F grown(const Box3F& box, F32 by)
   {
      return Box3F(box.min - Point3F(by, by, by), box.max + Point3F(by, by, by));
   }

   /// PlaneF(point, normal) of a unit axis normal, which normalizing leaves as it is (its squared
   /// length is 1 exactly, and so its factor).
   PlaneF axisPlane(const Point3F& point, const VectorF& normal)
   {
      return PlaneF(normal.x, normal.y, normal.z, -mDot(point, normal));
   }

   /// The six planes of an axis-aligned box, outward.
   void setBoxPlanes(Vector<PlaneF>& planes, const Box3F& box)
   {
      planes.clear();
      planes.push_back(axisPlane(box.min, VectorF(-1.0f, 0.0f, 0.0f)));
      planes.push_back(axisPlane(box.max, VectorF(0.0f, 1.0f, 0.0f)));
      planes.push_back(axisPlane(box.max, VectorF(1.0f, 0.0f, 0.0f)));
      planes.push_back(axisPlane(box.min, VectorF(0.0f, -1.0f, 0.0f)));
      planes.push_back(axisPlane(box.min, VectorF(0.0f, 0.0f, -1.0f)));
      planes.push_back(axisPlane(box.max, VectorF(0.0f, 0.0f, 1.0f)));
   }

   template <class Visit> void forEachWorking(Convex& convex, Visit visit)
   {
      CollisionWorkingList& working = convex.getWorkingList();
      for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
         visit(node->mConvex);
   }
}

//--- the working set and the contact ---------------------------------------------------------------

void Player::updateWorkingCollisionSet()
{
   const F32 l = ((mVelocity * TickSec).len() + 10.0f * TickSec) * 1.1f + 0.1f;
   const Box3F box = grown(mConvex.getBoundingBox(getTransform(), getScale()), l);
   // Ground released since the list was built (an edited terrain) is missing from it: without it
   // the player would fall through.
   if (!(mWorkingQueryBox == NoQueryBox) && contains(mWorkingQueryBox, box) && mWorkingReleases == Convex::sReleases)
      return;
   mWorkingQueryBox = grown(box, 2.0f * l);
   mWorkingReleases = Convex::sReleases;
   // A piece made in the rebuild may sit where a deleted one the caches name sat.
   mContactCached = false;
   forgetTries();
   disableCollision();
   mConvex.updateWorkingList(mWorkingQueryBox, isGhost() ? ClientContactMask : ServerContactMask);
   enableCollision();
}

void Player::findContact(bool* run, bool* jump, VectorF* contactNormal)
{
   const Point3F pos = getPosition();
   const Box3F feet(pos + mScaledBox.min - Point3F(0.0f, 0.0f, 0.03f),
                    Point3F(pos.x + mScaledBox.max.x, pos.y + mScaledBox.max.y, pos.z + mScaledBox.min.z + 0.03f));
   gContactList.clear();
   gContactList.mNormal.set(0.0f, 0.0f, -1.0f);
   setBoxPlanes(gContactList.mPlaneList, feet);

   Box3F itemBox = feet;
   const F32 delta = F32(mDataBlock->pickupDelta);
   itemBox.min.x -= delta;
   itemBox.min.y -= delta;
   itemBox.max.x += delta;
   itemBox.max.y += delta;
   itemBox.max.z = pos.z + mScaledBox.max.z;

   // A ghost of a local connection whose server object no client predicts takes the server's contact.
   Player* twin = nullptr;
   if (isGhost())
   {
      twin = dynamic_cast<Player*>(getServerObject());
      if (twin && twin->getControllingClient() && !twin->getControllingClient()->isAIControlled())
         twin = nullptr;
   }

   // The planes a piece leaves in the feet box follow from the box and the piece's geometry alone.
   // Only a player whose feet stayed put since the last query keeps its pieces: one that moves
   // would never find them again.
   const bool still = mContactFeetKnown && sameBits(mContactFeet, feet);
   const bool reuse = still && mContactCached && mContactReleases == Convex::sReleases;
   gContactPieces.clear();
   gContactPlanes.clear();
   mContactFeet = feet;
   mContactFeetKnown = true;
   mContactReleases = Convex::sReleases;
   mContactCursor = 0;

   const U32 mask = isGhost() ? ClientContactMask : ServerContactMask;
   forEachWorking(mConvex,
                  [&](Convex* convex)
                  {
                     SceneObject* object = convex->getObject();
                     const U32 type = object->getTypeMask();
                     if (type & TriggerObjectType)
                        static_cast<Trigger*>(object)->tryEnterObject(this);
                     else if (type & CorpseObjectType)
                     {
                        if (getWorldBox().isOverlapped(object->getWorldBox()))
                        {
                           ShapeBase* corpse = static_cast<ShapeBase*>(object);
                           queueCollision(corpse, getVelocity() - corpse->getVelocity());
                        }
                     }
                     else if (type & ItemObjectType)
                     {
                        Item* item = static_cast<Item*>(object);
                        if (getWorldBox().isOverlapped(item->getWorldBox()) && item->getCollisionObject() != this)
                           queueCollision(item, getVelocity() - item->getVelocity());
                     }
                     else if ((type & mask) && !(type & PhysicalZoneObjectType) && !twin)
                     {
                        if (convex->getBoundingBox().isOverlapped(itemBox))
                           addContactPiece(convex, still, reuse);
                     }
                  });

   std::swap(mContactPieces, gContactPieces);
   std::swap(mContactPlanes, gContactPlanes);
   mContactCached = still;

   if (twin)
   {
      *run = twin->mLastRunSurface;
      *jump = twin->mLastJumpSurface;
      if (twin->mHasContactNormal)
         *contactNormal = twin->mLastContactNormal;
      return;
   }

   const Vector<PlaneF>& planes = mContactPlanes;
   if (planes.empty())
   {
      *run = *jump = false;
      mHasContactNormal = false;
      mLastRunSurface = mLastJumpSurface = false;
      mLastContactNormal.set(1.0f, 1.0f, 1.0f);
      return;
   }
   F32 bestZ = -1.0f;
   S32 best = 0;
   for (U32 i = 0; i < planes.size(); i++)
      if (planes[i].z > bestZ)
      {
         bestZ = planes[i].z;
         best = S32(i);
      }
   const PlaneF& plane = planes[best];
   contactNormal->set(plane.x, plane.y, plane.z);
   *run = plane.z > mDataBlock->runSurfaceCos;
   *jump = plane.z > mDataBlock->jumpSurfaceCos;
   mHasContactNormal = true;
   mLastRunSurface = *run;
   mLastJumpSurface = *jump;
   mLastContactNormal = *contactNormal;
}

bool Player::pieceKey(Convex* convex, ContactPiece& piece)
{
   // A terrain piece's points and a box's corners never change once made (an edit releases the
   // pieces): its transform and scale, and a box's centre and size, are all its polygons follow
   // from. Other pieces animate their shapes as they fill and are filled every time.
   const U32 type = convex->getType();
   if (type != TerrainConvexType && type != BoxConvexType)
      return false;
   piece.convex = convex;
   piece.transform = convex->getTransform();
   piece.scale = convex->getScale();
   piece.center.set(0.0f, 0.0f, 0.0f);
   piece.size.set(0.0f, 0.0f, 0.0f);
   if (type == BoxConvexType)
   {
      piece.center = static_cast<BoxConvex*>(convex)->mCenter;
      piece.size = static_cast<BoxConvex*>(convex)->mSize;
   }
   piece.firstPlane = piece.planeCount = 0;
   return true;
}

bool Player::samePiece(const ContactPiece& a, const ContactPiece& b)
{
   return a.convex == b.convex && sameBits(a.transform, b.transform) && sameBits(a.scale, b.scale) &&
          sameBits(a.center, b.center) && sameBits(a.size, b.size);
}

void Player::addContactPiece(Convex* convex, bool keep, bool reuse)
{
   ContactPiece piece;
   if (!keep || !pieceKey(convex, piece))
   {
      const U32 from = gContactList.mPolyList.size();
      convex->getPolyList(&gContactList);
      for (U32 i = from; i < gContactList.mPolyList.size(); i++)
         gContactPlanes.push_back(gContactList.mPolyList[i].plane);
      return;
   }
   piece.firstPlane = gContactPlanes.size();

   if (reuse)
   {
      // Pieces come in the list's order: the one after the last found is tried first.
      const U32 count = mContactPieces.size();
      for (U32 n = 0; n < count; n++)
      {
         const U32 k = (mContactCursor + n) % count;
         const ContactPiece& old = mContactPieces[k];
         if (old.convex != convex)
            continue;
         if (samePiece(old, piece))
         {
            for (U32 i = 0; i < old.planeCount; i++)
               gContactPlanes.push_back(mContactPlanes[old.firstPlane + i]);
            piece.planeCount = old.planeCount;
            gContactPieces.push_back(piece);
            mContactCursor = k + 1;
            return;
         }
         break;
      }
   }

   const U32 from = gContactList.mPolyList.size();
   convex->getPolyList(&gContactList);
   for (U32 i = from; i < gContactList.mPolyList.size(); i++)
      gContactPlanes.push_back(gContactList.mPolyList[i].plane);
   piece.planeCount = gContactPlanes.size() - piece.firstPlane;
   gContactPieces.push_back(piece);
}

//--- the sweep -------------------------------------------------------------------------------------

bool Player::updatePos(F32 travelTime)
{
   PROFILE_SCOPE("Player_UpdatePos");
   const Point3F entry = getPosition();
   mDelta.posVec = entry;

   if (isMounted())
   {
      mVelocity = mMountObject->getVelocity();
      setPosition(Point3F(0.0f, 0.0f, 0.0f), mRot);
      markDirty(PositionMask);
      return true;
   }

   Point3F start = entry;
   const Point3F initialPosition = start;
   F32 time = travelTime;
   F32 totalMotion = 0.0f;
   const F32 initialSpeed = mVelocity.len();
   F32 maxStep = mDataBlock->maxStepHeight;
   VectorF firstNormal(0.0f, 0.0f, 0.0f);
   const Point3F scale = getScale();
   const Point3F boxExtent = mObjBox.max - mObjBox.min;

   U32 count = 0;
   for (; count < MaxCollisionTries; count++)
   {
      const F32 speed = mVelocity.len();
      if (speed == 0.0f && !mDeath.haveVelocity())
         break;

      Point3F end = start + mVelocity * time;
      if (mDeath.haveVelocity())
      {
         VectorF slide = mDeath.posAdd;
         mDeath.posAdd.set(0.0f, 0.0f, 0.0f);
         getTransform().mulV(slide);
         end += slide;
      }
      const Point3F distance = end - start;

      if (std::fabs(distance.x) < boxExtent.x && std::fabs(distance.y) < boxExtent.y &&
          std::fabs(distance.z) < boxExtent.z)
      {
         // A short move in free space needs no sweep.
         Box3F at = mScaledBox;
         at.min += end;
         at.max += end;
         if (freeSpace(at, count))
         {
            totalMotion += distance.len();
            start = end;
            break;
         }
      }

      Box3F query = mScaledBox;
      query.min += start;
      query.max += start;
      const VectorF sweep = mVelocity * time;
      for (U32 i = 0; i < 3; i++)
      {
         query.min[i] = getMin(query.min[i], query.min[i] + sweep[i] - 0.1f);
         query.max[i] = getMax(query.max[i], query.max[i] + sweep[i] + 0.1f);
      }
      sweepTry(count, start, end, time, query);

      for (U32 i = 0; i < gZoneCollisions.count; i++)
         if (PhysicalZone* zone = dynamic_cast<PhysicalZone*>(gZoneCollisions.collision[i].object))
            if (zone->isActive())
               mVelocity *= zone->getVelocityMod();

      if (gSolidCollisions.count == 0 || gSolidCollisions.t >= 1.0f)
      {
         totalMotion += distance.len();
         start = end;
         break;
      }

      const F32 v = mVelocity.len();
      const F32 dt = time * gSolidCollisions.t;
      start += mVelocity * dt;
      time -= dt;
      totalMotion += v * dt;
      mFalling = false;
      if (v > 0.0f)
      {
         const F32 backOff = getMin(0.01f / v, dt);
         start -= mVelocity * backOff;
         totalMotion -= v * backOff;
      }

      // A low obstacle ahead is climbed.
      if (gSolidCollisions.maxHeight < start.z + mDataBlock->maxStepHeight * scale.z)
      {
         bool stepped = false;
         for (U32 i = 0; i < gSolidCollisions.count; i++)
            if (std::fabs(gSolidCollisions.collision[i].normal.z) < 0.173f)
            {
               stepped = step(&start, &maxStep, time);
               break;
            }
         if (stepped)
            continue;
      }

      const Collision* hit = &gSolidCollisions.collision[0];
      for (U32 i = 1; i < gSolidCollisions.count; i++)
         if (gSolidCollisions.collision[i].faceDot > hit->faceDot)
            hit = &gSolidCollisions.collision[i];
      const VectorF normal = hit->normal;
      const F32 bd = -mDot(mVelocity, normal);

      if (bd > mDataBlock->groundImpactMinSpeed && isControlObject())
      {
         const VectorF amplitude =
            mDataBlock->groundImpactShakeAmp * ((bd - mDataBlock->groundImpactMinSpeed) / mDataBlock->minImpactSpeed);
         const VectorF& frequency = mDataBlock->groundImpactShakeFreq;
         // A shake with a value that is not finite would move the camera to no place, or never end
         // and pile up with every landing: none is made.
         const F32 values[] = { amplitude.x,
                                amplitude.y,
                                amplitude.z,
                                frequency.x,
                                frequency.y,
                                frequency.z,
                                mDataBlock->groundImpactShakeDuration,
                                mDataBlock->groundImpactShakeFalloff };
         if (std::all_of(std::begin(values), std::end(values), [](F32 v) { return std::isfinite(v); }))
         {
            CameraShake* shake = new CameraShake;
            shake->setDuration(mDataBlock->groundImpactShakeDuration);
            shake->setFrequency(frequency);
            shake->setAmplitude(amplitude);
            shake->setFalloff(mDataBlock->groundImpactShakeFalloff);
            shake->init();
            gCamFXMgr.addFX(shake);
         }
      }

      if (bd > mDataBlock->minImpactSpeed && mMountPending == 0)
      {
         if (!isGhost())
            onImpactObject(hit->object, normal * bd);
         if (mDamageState == Enabled && mState != RecoverState)
         {
            const F32 value = bd - mDataBlock->minImpactSpeed;
            const F32 range = mDataBlock->minImpactSpeed * 0.9f;
            S32 recover = mDataBlock->recoverDelay;
            if (value < range)
               recover = 1 + S32(std::floor(F32(mDataBlock->recoverDelay) * value / range));
            setState(RecoverState, recover);
         }
      }
      if (!isGhost() && bd > mDataBlock->minImpactSpeed / 3.0f)
      {
         mImpactSound = 1;
         markDirty(ImpactSoundMask);
      }

      const VectorF before = mVelocity;
      mVelocity += normal * (bd + 0.01f);

      if (count == 0)
         firstNormal = normal;
      else if (count == 1)
      {
         // In a crease between two faces the player slides along the crease.
         const VectorF dv = mVelocity - before;
         if (mDot(dv, firstNormal) < 0.0f && mDot(normal, firstNormal) < 0.0f)
         {
            VectorF nv = mCross(normal, firstNormal);
            const F32 nvLen = nv.len();
            if (nvLen != 0.0f)
            {
               if (mDot(nv, mVelocity) < 0.0f)
                  nv = -nv;
               mVelocity = nv * (mVelocity.len() / nvLen);
            }
         }
      }

      if (!isGhost() && hit->object && (hit->object->getTypeMask() & ShapeBaseObjectType))
      {
         ShapeBase* other = static_cast<ShapeBase*>(hit->object);
         queueCollision(other, mVelocity - other->getVelocity());
      }
   }

   if (count == MaxCollisionTries)
   {
      start = initialPosition;
      mVelocity.set(0.0f, 0.0f, 0.0f);
   }

   if (isGhost())
   {
      mDelta.pos = start;
      mDelta.posVec = entry - start;
      mDelta.dt = 1.0f;
   }

   setPosition(start, mRot);
   markDirty(PositionMask);
   updateWaterAndZones();

   if (!isGhost())
   {
      notifyCollision();
      checkMissionArea();
   }
   return totalMotion >= 0.001f * initialSpeed;
}

bool Player::freeSpace(const Box3F& at, U32 attempt)
{
   // Only a try whose box is the one of the same try in the last update keeps its pieces: a player
   // that moves would never find them again.
   FreeTry& memo = mFreeTries[attempt];
   const bool still = smKeepTries && memo.known && sameBits(memo.at, at);
   memo.at = at;
   memo.known = true;
   memo.cached = memo.cached && still;
   gEarlyOutList.clear();
   gEarlyOutList.mNormal.set(0.0f, 0.0f, 0.0f);
   setBoxPlanes(gEarlyOutList.mPlaneList, at);
   if (!still)
   {
      forEachWorking(mConvex,
                     [&](Convex* convex)
                     {
                        if ((convex->getObject()->getTypeMask() & MoveMask) &&
                            convex->getBoundingBox().isOverlapped(at))
                           convex->getPolyList(&gEarlyOutList);
                     });
      return gEarlyOutList.isEmpty();
   }

   // Filling changes no piece's box or type: the pieces are picked first, then filled in order.
   gFreeConvexes.clear();
   forEachWorking(mConvex,
                  [&](Convex* convex)
                  {
                     if ((convex->getObject()->getTypeMask() & MoveMask) && convex->getBoundingBox().isOverlapped(at))
                        gFreeConvexes.push_back(convex);
                  });
   gFreePieces.clear();
   bool keyed = true;
   for (Convex* convex : gFreeConvexes)
   {
      ContactPiece& piece = gFreePieces.emplace_back();
      if (!pieceKey(convex, piece))
      {
         keyed = false;
         break;
      }
   }
   if (keyed && memo.cached && memo.releases == Convex::sReleases && memo.pieces.size() == gFreePieces.size())
   {
      bool same = true;
      for (U32 i = 0; i < gFreePieces.size() && same; i++)
         same = samePiece(memo.pieces[i], gFreePieces[i]);
      // The same box against the same polygons: the same polygons reach inside it, or none.
      if (same)
         return memo.empty;
   }

   for (Convex* convex : gFreeConvexes)
      convex->getPolyList(&gEarlyOutList);
   const bool empty = gEarlyOutList.isEmpty();
   memo.cached = keyed;
   if (keyed)
   {
      std::swap(memo.pieces, gFreePieces);
      memo.releases = Convex::sReleases;
      memo.empty = empty;
   }
   return empty;
}

void Player::sweepTry(U32 attempt, const Point3F& start, const Point3F& end, F32 time, const Box3F& query)
{
   const Point3F distance = end - start;
   if (smKeepTries && distance.x == 0.0f && distance.y == 0.0f && distance.z == 0.0f)
   {
      // A box that does not move sweeps no face (none faces the motion), so no polygon gives a
      // contact; terrain and box pieces give their polygons touching nothing else, so with only
      // those there is nothing to do. (A creeping player whose motion rounds away comes here.)
      bool plain = true, zoned = false;
      forEachWorking(mConvex,
                     [&](Convex* convex)
                     {
                        const U32 type = convex->getObject()->getTypeMask();
                        if (!plain || !(type & MoveMask) || !convex->getBoundingBox().isOverlapped(query))
                           return;
                        const U32 kind = convex->getType();
                        plain = kind == TerrainConvexType || kind == BoxConvexType;
                        zoned = zoned || (type & PhysicalZoneObjectType);
                     });
      if (plain)
      {
         gSolidCollisions.count = 0;
         gSolidCollisions.t = 2.0f;
         gZoneCollisions.count = 0;
         if (zoned)
            gZoneCollisions.t = 2.0f;
         return;
      }
   }
   // The box, the motion and the pieces are all the sweep's contacts follow from; only a try that
   // starts as the same try of the last update did keeps them (one that moves would never find
   // them again).
   SweepTry& memo = mSweepTries[attempt];
   const bool still = smKeepTries && memo.known && sameBits(memo.start, start) && sameBits(memo.end, end) &&
                      sameBits(memo.velocity, mVelocity) && sameBits(memo.time, time) && sameBits(memo.box, mScaledBox);
   memo.start = start;
   memo.end = end;
   memo.velocity = mVelocity;
   memo.time = time;
   memo.box = mScaledBox;
   memo.known = true;
   memo.cached = memo.cached && still;

   bool keyed = false;
   if (still)
   {
      gFreeConvexes.clear();
      gSweepTypes.clear();
      forEachWorking(mConvex,
                     [&](Convex* convex)
                     {
                        const U32 type = convex->getObject()->getTypeMask();
                        if ((type & MoveMask) && convex->getBoundingBox().isOverlapped(query))
                        {
                           gFreeConvexes.push_back(convex);
                           gSweepTypes.push_back(type & MoveMask);
                        }
                     });
      gFreePieces.clear();
      keyed = true;
      for (Convex* convex : gFreeConvexes)
      {
         ContactPiece& piece = gFreePieces.emplace_back();
         if (!pieceKey(convex, piece))
         {
            keyed = false;
            break;
         }
      }
      if (keyed && memo.cached && memo.releases == Convex::sReleases && memo.pieces.size() == gFreePieces.size() &&
          memo.types.size() == gSweepTypes.size())
      {
         bool same = true;
         for (U32 i = 0; i < gFreePieces.size() && same; i++)
            same = memo.types[i] == gSweepTypes[i] && samePiece(memo.pieces[i], gFreePieces[i]);
         // The same swept box against the same polygons: the same contacts, in the same order.
         if (same)
         {
            memo.solid.restoreTo(gSolidCollisions);
            gZoneCollisions.count = memo.zone.count;
            if (memo.zoneSwept)
               memo.zone.restoreTo(gZoneCollisions);
            return;
         }
      }
   }

   MatrixF collisionMatrix(true);
   collisionMatrix.setPosition(start);
   gPolyhedron.buildBox(collisionMatrix, mScaledBox);
   gSolidCollisions.count = 0;
   gZoneCollisions.count = 0;
   gSolidList.extrude(gPolyhedron, distance);
   gSolidList.setVelocity(mVelocity);
   gSolidList.setCollisionList(&gSolidCollisions);
   // The zone list is swept only when a zone's piece comes: with none its collisions stay empty.
   bool zoneSwept = false;
   auto fill = [&](Convex* convex, U32 type)
   {
      if (!(type & PhysicalZoneObjectType))
      {
         convex->getPolyList(&gSolidList);
         return;
      }
      if (!zoneSwept)
      {
         gZoneList.extrude(gPolyhedron, distance);
         gZoneList.setVelocity(mVelocity);
         gZoneList.setCollisionList(&gZoneCollisions);
         zoneSwept = true;
      }
      convex->getPolyList(&gZoneList);
   };
   if (still)
   {
      // Filling changes no piece's box or type: the pieces picked above are filled in order.
      for (U32 i = 0; i < gFreeConvexes.size(); i++)
         fill(gFreeConvexes[i], gSweepTypes[i]);
   }
   else
      forEachWorking(mConvex,
                     [&](Convex* convex)
                     {
                        const U32 type = convex->getObject()->getTypeMask();
                        if ((type & MoveMask) && convex->getBoundingBox().isOverlapped(query))
                           fill(convex, type);
                     });
   gSolidList.clampCollisionTime();
   if (zoneSwept)
      gZoneList.clampCollisionTime();

   memo.cached = keyed;
   if (!keyed)
      return;
   std::swap(memo.pieces, gFreePieces);
   std::swap(memo.types, gSweepTypes);
   memo.releases = Convex::sReleases;
   memo.zoneSwept = zoneSwept;
   memo.solid.keep(gSolidCollisions);
   memo.zone.keep(gZoneCollisions);
}

void Player::KeptContacts::keep(const CollisionList& list)
{
   count = list.count;
   t = list.t;
   maxHeight = list.maxHeight;
   collisions.setSize(list.count);
   for (U32 i = 0; i < list.count; i++)
      collisions[i] = list.collision[i];
}

void Player::KeptContacts::restoreTo(CollisionList& list) const
{
   list.count = count;
   list.t = t;
   list.maxHeight = maxHeight;
   for (U32 i = 0; i < count; i++)
      list.collision[i] = collisions[i];
}

void Player::updateWaterAndZones()
{
   Container* container = getContainer();
   if (!container || !mDataBlock || !smKeepTries)
   {
      mContainerOf = nullptr;
      updateContainer();
      return;
   }
   // Counts every water and zone that entered, moved in or left the container, or was switched.
   const U32 mask = WaterObjectType | PhysicalZoneObjectType;
   const U32 stamp = container->getChangeStamp(mask);
   const Box3F& box = getWorldBox();
   if (mContainerOf != container || stamp != mContainerStamp || !sameBits(mContainerBox, box))
   {
      mContainerOf = container;
      mContainerStamp = stamp;
      mContainerBox = box;
      mContainerFind = ContainerUnknown;
      updateContainer();
      return;
   }
   if (mContainerFind == ContainerUnknown)
   {
      // What the update's query would meet: none (and none passed over with its collision off)
      // means nothing it could find.
      U32 found = 0;
      const U32 off = Container::getCollisionOffCount();
      container->findObjects(
         box, mask, [](SceneObject*, void* key) { ++*static_cast<U32*>(key); }, &found);
      mContainerFind = found == 0 && Container::getCollisionOffCount() == off ? ContainerEmpty : ContainerFull;
   }
   if (mContainerFind == ContainerFull)
   {
      updateContainer();
      return;
   }
   // The same box among the same water and zones, none of them over it: the update would find
   // nothing, and leave these as with nothing found (the liquid's type and height as they are).
   mDrag = mDataBlock->drag;
   mBuoyancy = 0.0f;
   mGravityMod = 1.0f;
   mAppliedForce.set(0.0f, 0.0f, 0.0f);
   mWaterCoverage = 0.0f;
}

void Player::forgetTries()
{
   for (FreeTry& memo : mFreeTries)
      memo.cached = false;
   for (SweepTry& memo : mSweepTries)
      memo.cached = false;
}

bool Player::step(Point3F* position, F32* maxStep, F32 time)
{
   const F32 rise = mDataBlock->maxStepHeight * getScale().z + 0.01f;
   // A step of no finite height would build its box to no height: nothing is climbed.
   if (!std::isfinite(rise))
      return false;
   Box3F box = mObjBox;
   const Point3F offset = mVelocity * time + *position;
   box.min += offset;
   box.max += offset;
   box.max.z += rise;

   gStepList.clear();
   gStepList.mNormal.set(0.0f, 0.0f, 0.0f);
   setBoxPlanes(gStepList.mPlaneList, box);
   forEachWorking(mConvex,
                  [&](Convex* convex)
                  {
                     if ((convex->getObject()->getTypeMask() & StaticObjectType) &&
                         convex->getBoundingBox().isOverlapped(box))
                        convex->getPolyList(&gStepList);
                  });

   F32 stepHeight = position->z - 0.01f;
   for (U32 index : gStepList.mIndexList)
      stepHeight = getMax(stepHeight, gStepList.mVertexList[index].point.z + 0.01f);

   const F32 s = stepHeight - position->z;
   if (stepHeight > position->z && s < *maxStep)
   {
      position->z = stepHeight;
      *maxStep -= s;
      return true;
   }
   return false;
}

bool Player::displaceObject(const Point3F& displacement)
{
   const F32 speed = mVelocity.len();
   if (speed < 0.001f || smDisplacementDepth >= MaxDisplacementDepth)
   {
      mVelocity.set(0.0f, 0.0f, 0.0f);
      return false;
   }
   smDisplacementDepth++;
   const bool result = updatePos(displacement.len() / speed);
   smDisplacementDepth--;
   mDelta.pos = getPosition();
   mDelta.posVec.set(0.0f, 0.0f, 0.0f);
   return result;
}

//--- placement ---------------------------------------------------------------------------------------

void Player::setPosition(const Point3F& position, const Point3F& rotation)
{
   MatrixF mat;
   if (isMounted())
   {
      mMountObject->getMountTransform(mMountNode, &mat);
      const MatrixF turn(Euler3F(0.0f, 0.0f, rotation.z));
      mat.mul(turn);
   }
   else
      mat.set(Euler3F(0.0f, 0.0f, rotation.z), position);
   SceneObject::setTransform(mat);
   mRot = rotation;
}

void Player::setRenderPosition(const Point3F& position, const Point3F& rotation, F32 dt)
{
   MatrixF mat;
   if (isMounted())
   {
      mMountObject->getRenderMountTransform(mMountNode, &mat);
      const MatrixF turn(Euler3F(0.0f, 0.0f, rotation.z));
      mat.mul(turn);
   }
   else
   {
      mat.set(Euler3F(0.0f, 0.0f, rotation.z), position);
      if (inDeathAnim())
      {
         if (const MatrixF* lying = conformToGround(dt, position, rotation.z, mDataBlock->boundingBox.x * 0.5f))
            mat = *lying;
      }
      else
      {
         mDeath.curNormal.set(0.0f, 0.0f, 1.0f);
         mDeath.curSink = 0.0f;
      }
   }
   setRenderTransform(mat);
}

void Player::setTransform(const MatrixF& mat)
{
   const Point3F y = mat.getColumn(1);
   setPosition(mat.getPosition(), Point3F(0.0f, 0.0f, -std::atan2(-y.x, y.y)));
   markDirty(PositionMask | TeleportMask);
}

void Player::onScaleChanged()
{
   const Point3F& scale = getScale();
   mScaledBox = Box3F(Point3F(mObjBox.min.x * scale.x, mObjBox.min.y * scale.y, mObjBox.min.z * scale.z),
                      Point3F(mObjBox.max.x * scale.x, mObjBox.max.y * scale.y, mObjBox.max.z * scale.z));
}

//--- the scene's queries -------------------------------------------------------------------------------

void Player::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance)
      return;
   mConvexList->collectGarbage();
   Box3F local = box;
   MatrixF toObject = getWorldToObj();
   Box3F objectBox;
   {
      // The query box in object space, unscaled.
      Point3F corners[8];
      for (U32 k = 0; k < 8; k++)
      {
         Point3F corner((k & 1) ? local.max.x : local.min.x, (k & 2) ? local.max.y : local.min.y,
                        (k & 4) ? local.max.z : local.min.z);
         toObject.mulP(corner);
         const Point3F& scale = getScale();
         corner.set(corner.x / scale.x, corner.y / scale.y, corner.z / scale.z);
         corners[k] = corner;
      }
      objectBox = Box3F(corners[0], corners[0]);
      for (const Point3F& corner : corners)
         for (U32 i = 0; i < 3; i++)
         {
            objectBox.min[i] = getMin(objectBox.min[i], corner[i]);
            objectBox.max[i] = getMax(objectBox.max[i], corner[i]);
         }
   }
   if (!objectBox.isOverlapped(mObjBox))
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

bool Player::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (mDamageState != Enabled)
      return false;
   // Slabs of the box on each axis; the normal is the reversed ray's, whichever face is entered.
   F32 enter = 0.0f, leave = 1.0f;
   for (U32 i = 0; i < 3; i++)
   {
      const F32 s = start[i], e = end[i];
      const F32 lo = mObjBox.min[i], hi = mObjBox.max[i];
      if ((s < lo && e < lo) || (s > hi && e > hi))
         return false;
      const F32 d = e - s;
      if (d == 0.0f)
         continue;
      F32 t0 = (lo - s) / d, t1 = (hi - s) / d;
      if (t0 > t1)
         std::swap(t0, t1);
      enter = getMax(enter, t0);
      leave = getMin(leave, t1);
      if (enter > leave)
         return false;
   }
   info->t = enter;
   VectorF normal = start - end;
   const F32 len = normal.len();
   if (len > 0.0001f)
      normal *= 1.0f / len;
   getTransform().mulV(normal, &info->normal);
   info->object = this;
   info->point = start + (end - start) * enter;
   info->material = 0;
   return true;
}

bool Player::fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&)
{
   MatrixF at(true);
   at.setPosition(getPosition());
   list->setObjectTransform(&at, Point3F(1.0f, 1.0f, 1.0f));
   list->setCurrentObject(this);
   list->addBox(mObjBox);
   return true;
}

void Player::checkMissionArea()
{
   // The class's name is in the string table from start-up, so the entry is the one
   // Sim::findObject("MissionArea") looks up, and inserting it adds nothing.
   static thread_local StringTable::Name name("MissionArea");
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObjectByName(name.get()));
   if (!area)
      return;
   const RectI& rect = area->getArea();
   const Point3F pos = getPosition();
   // The far edges summed past S32: a mission's area near S32's ends would overflow an S32 sum.
   const bool outside = pos.x < F32(rect.point.x) || pos.x > F32(S64(rect.point.x) + rect.extent.x) ||
                        pos.y < F32(rect.point.y) || pos.y > F32(S64(rect.point.y) + rect.extent.y);
   if (outside && mInMissionArea)
   {
      mInMissionArea = false;
      scriptCallback("onLeaveMissionArea");
   }
   else if (!outside && !mInMissionArea)
   {
      mInMissionArea = true;
      scriptCallback("onEnterMissionArea");
   }
}
