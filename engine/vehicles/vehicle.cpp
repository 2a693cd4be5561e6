// The vehicle base: the physics tick on server and clients, its callbacks and sounds, mounting, and
// pushing shapes aside. The wire, the camera and the effects are in vehicleNet.cpp.
#include "vehicles/vehicle.h"

#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "collision/convex.h"
#include "console/core/consoleTypes.h"
#include "math/mathScalar.h"
#include "fx/particleEmitter.h"
#include "sim/container.h"
#include "ts/tsShapeInstance.h"

// Steps a vehicle's rigid body on the server and on predicting clients, and keeps its emitters,
// jet threads and looped sounds in line with it. processTick picks a move, updateMove turns it
// into throttle, steering and jet state, and updatePos then runs once per sub-step to apply
// forces, resolve contacts and integrate. The body lives in mRigid; the tick state is copied from
// mDelta into mCore.delta before the work and back after it. On the server, updateCollision leaves
// out a contact search whose pose and pairs have already come up empty.
IMPLEMENT_CO_NETOBJECT_V1(Vehicle);

Vehicle::Vehicle()
{
   mTypeMask |= VehicleObjectType;
   mDelta.move = NullMove;
}

Vehicle::~Vehicle() = default;

void Vehicle::declareFields()
{
   Parent::declareFields();
   addField("disableMove", TypeBool, Offset(mDisableMove, Vehicle));
}

// Fails on a datablock that is not a VehicleData. Before onAdd there is no hull to rebuild, as
// onAdd builds the first one itself.
bool Vehicle::setUpDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<VehicleData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   mDataBlock->setUpBody(mRigid, mDataBlock->mass);
   // The hull would read the nodes of the shape instance the new datablock replaced.
   if (isProperlyAdded())
      mCore.initConvex(this);
   return true;
}

bool Vehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   if (!setUpDataBlock(dataBlock))
      return false;
   // Called only after the setup has succeeded, so the script finds the body already set up from
   // the new datablock.
   scriptOnNewDataBlock();
   return true;
}

bool Vehicle::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   // The body takes the object's transform first, because the tick state below is copied from it.
   // Equal rotations and a zero posVec leave no motion to interpolate before the first tick.
   mRigid.setTransform(getTransform());
   mRigid.updateInertialTensor();
   mDelta.rot[0] = mDelta.rot[1] = mRigid.rotation;
   mDelta.pos = mRigid.position;
   mDelta.posVec.set(0.0f, 0.0f, 0.0f);
   mCore.delta = mDelta;
   if (isGhost())
      createEmitters();
   mCore.initConvex(this);
   addToScene();
   if (!isGhost())
      scriptOnAdd();
   return true;
}

// A slot stays null when its datablock is missing or its emitter fails to register, so users of
// these lists must test each entry.
void Vehicle::createEmitters()
{
   const char* name = mDataBlock->getName() ? mDataBlock->getName() : "";
   auto make = [&](ParticleEmitterData* data, const char* what) -> ParticleEmitter*
   {
      if (!data)
         return nullptr;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(data);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register %s emitter for class: %s", what, name);
         // An emitter that was not registered has no other owner, so it is deleted here.
         delete emitter;
         return nullptr;
      }
      return emitter;
   };
   mDustEmitterList[0] = make(mDataBlock->dustEmitter, "dust");
   for (U32 i = 0; i < VehicleData::VC_NUM_DAMAGE_EMITTERS; i++)
      mDamageEmitterList[i] = make(mDataBlock->damageEmitterList[i], "damage");
   for (U32 i = 0; i < VehicleData::VC_NUM_SPLASH_EMITTERS; i++)
      mSplashEmitterList[i] = make(mDataBlock->splashEmitterList[i], "splash");
}

// Emitters are let go rather than deleted at once, and the script callback runs while the vehicle
// is still in the scene.
void Vehicle::onRemove()
{
   for (SimObjectPtr<ParticleEmitter>& emitter : mDustEmitterList)
      releaseEmitter(emitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mDamageEmitterList)
      releaseEmitter(emitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mSplashEmitterList)
      releaseEmitter(emitter);
   // The wake loop would play on with no one to stop it.
   if (mWaterWakeHandle != NULL_AUDIOHANDLE)
      alxStop(mWaterWakeHandle);
   mWaterWakeHandle = NULL_AUDIOHANDLE;
   scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

void Vehicle::setTransform(const MatrixF& mat)
{
   mCore.setTransform(this, mRigid, mat);
}

Point3F Vehicle::getVelocity() const
{
   return mRigid.linearVelocity;
}

void Vehicle::applyImpulse(const Point3F& point, const VectorF& impulse)
{
   // A push that would take the state past floats is not taken, as a sub-step that would is not.
   Rigid pushed = mRigid;
   pushed.applyImpulseAt(point, impulse);
   if (finiteRigidState(pushed))
      mRigid = pushed;
}

// Mounted objects are switched along with the vehicle. The mounts must stay the same until
// enableCollision, or an object would get one call without the other.
void Vehicle::disableCollision()
{
   Parent::disableCollision();
   for (S32 i = 0; i < getMountedObjectCount(); i++)
      getMountedObject(i)->disableCollision();
}

void Vehicle::enableCollision()
{
   Parent::enableCollision();
   for (S32 i = 0; i < getMountedObjectCount(); i++)
      getMountedObject(i)->enableCollision();
}

void Vehicle::mountObject(ShapeBase* object, U32 node)
{
   Parent::mountObject(object, node);
   // A rider never collides with its vehicle: its hulls leave the working set.
   CollisionWorkingList& working = mCore.convex.getWorkingList();
   CollisionWorkingList* node0 = working.wLink.mNext;
   while (node0 != &working)
   {
      // The next link is read before free, which takes the node out of the list. The list is
      // circular and ends at its head.
      CollisionWorkingList* next = node0->wLink.mNext;
      if (node0->mConvex->getObject() == object)
         node0->free();
      node0 = next;
   }
}

//--- the tick ------------------------------------------------------------------------------------------

void Vehicle::processTick(const Move* move)
{
   Parent::processTick(move);

   // Declared outside the block because move may point to it until the end of the tick.
   Move aiMove;
   if (!isGhost())
   {
      aiMove = NullMove;
      if (getAIMove(&aiMove))
         move = &aiMove;
   }

   mCore.delta = mDelta;
   // A tick used up by a warp step takes no move and runs no physics; only the tick state is
   // copied back.
   if (mCore.stepWarp(this))
   {
      static_cast<RigidTickState&>(mDelta) = mCore.delta;
      return;
   }

   if (!move)
   {
      // The count is tested before it drops: at 2, two ticks without a move are predicted, and the
      // third returns here.
      if (isGhost())
      {
         // Predict with the last move a while after each update, then stand still.
         if (mPredictionCount-- <= 0)
            return;
         // Pointing at the stored move itself lets updateMove see that there is nothing to copy.
         move = &mDelta.move;
      }
      else
         move = &NullMove;
   }

   // Runs before the check below, so steering, throttle and jets follow the move even when the
   // body is not stepped.
   updateMove(move);
   // A state from the server past what this client's physics can step stays as sent, unpredicted.
   if (isGhost() && !steppableRigidState(mRigid))
      return;

   mCore.beginTick(mRigid);
   // A server's count past the bound would hang this client in its sub-steps.
   const S32 n = mDataBlock->subSteps(isGhost());
   // Gathered once and shared by all the sub-steps of this tick.
   updateWorkingCollisionSet(getCollisionMask());
   for (S32 i = 0; i < n; i++)
      updatePos(TickSeconds / F32(n));

   mCore.endTick(mRigid);
   static_cast<RigidTickState&>(mDelta) = mCore.delta;
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   if (!isGhost())
   {
      // The server flags the new position for sending to clients; a ghost has nothing to send.
      markDirty(PositionMask);
      RigidObject::listAtRest(this, mRigid);
   }
   updateContainer();
}

void Vehicle::onRestDisturbed(const SceneObject* cause)
{
   mCore.wake(mRigid, cause);
}

void Vehicle::updateMove(const Move* move)
{
   if (move != &mDelta.move)
      mDelta.move = *move;

   if (getDamageState() == Enabled)
   {
      setImageTriggerState(0, move->trigger[0]);
      setImageTriggerState(1, move->trigger[1]);
   }

   // With moves disabled the throttle keeps its last value, while steering and jets still follow
   // the move.
   if (!mDisableMove)
      mThrottle = move->y;

   // Steering adds up the move's angles; only the null move (no input at all) recentres it.
   if (move == &NullMove)
      mSteering.set(0.0f, 0.0f);
   else
   {
      // The clamped sum is what is stored, so overshoot is lost. With a limit of 0.5, 0.4 plus a
      // yaw of 0.3 gives 0.5, and a following yaw of -0.1 brings it straight to 0.4.
      const F32 max = mDataBlock->maxSteeringAngle;
      mSteering.x = Math::clamp(mSteering.x + move->yaw, -max, max);
      mSteering.y = Math::clamp(mSteering.y + move->pitch, -max, max);
   }

   if (!move->trigger[3])
      mJetting = false;
   else
   {
      // Starting needs minJetEnergy, but going on does not. With a minimum of 10, a drain of 3 and
      // no recharge, a jet started at 10 leaves 7, 4 and 1, then is cut to 0 and goes out. It
      // cannot restart until the energy is back at the minimum.
      if (!mJetting && getEnergyLevel() >= mDataBlock->minJetEnergy)
         mJetting = true;
      if (mJetting)
      {
         F32 energy = getEnergyLevel() - mDataBlock->jetEnergyDrain;
         if (energy < 0.0f)
         {
            energy = 0.0f;
            mJetting = false;
         }
         setEnergyLevel(energy);
      }
   }
}

void Vehicle::updateWorkingCollisionSet(U32 mask)
{
   mCore.refreshWorkingList(this, mRigid, mask);
}

void Vehicle::updatePos(F32 dt)
{
   mSubSteps++;
   const Point3F oldVelocity = mRigid.linearVelocity;
   // Kept whole, so that undoing the step restores position, rotation and momenta together.
   const Rigid last = mRigid;
   mRigid.clearForces();
   // Forces are worked out once here and serve all the pieces of the sub-step.
   updateForces(dt);

   bool collided = false;
   // Contacts are searched anew for each piece: a dt of 0.008 cut into 4 pieces gives 4 searches
   // and integrations of 0.002.
   const U32 pieces = mCore.cutPieces(this, mRigid, dt, mDataBlock->getTuning().collisionTol);
   const F32 step = dt / F32(pieces);
   for (U32 i = 0; i < pieces; i++)
   {
      if (!mRigid.atRest)
      {
         // updateCollision must stay on the left of the ||, or an earlier hit would skip the
         // contact response of the later pieces. The rest test can put the body to rest, hence the
         // second atRest check before integrating.
         collided = updateCollision(step) || collided;
         mCore.restTest(mRigid, step);
      }
      if (!mRigid.atRest)
         mRigid.integrate(step);
   }
   // A tiny mass's forces over it overshoot, a huge one's weight overflows: a step past floats is not
   // taken, on server and client alike.
   if (!finiteRigidState(mRigid))
      mRigid = last;

   if (!isGhost())
      checkTriggers();
   RigidObject::afterSubStep(this, mDataBlock->getTuning(), collided, oldVelocity, mRigid.linearVelocity, &mInLiquid);
}

// When false, updateCollision runs the full search every time.
bool Vehicle::sSkipRepeatedSearches = true;

// Returns whether the body collided. Ghosts, and bodies without a convex hull, always take the
// full search.
bool Vehicle::updateCollision(F32 dt)
{
   const RigidObjectTuning tuning = mDataBlock->getTuning();
   if (!sSkipRepeatedSearches || isGhost() || !mCore.hasConvex)
      return mCore.collide(this, mRigid, tuning, dt);
   // Taken before collide, so that what gets noted is the pose the search started from.
   const MatrixF hull = searchedHull();
   if (isSearchRepeated(hull, tuning.collisionTol))
   {
      // The search would find no contact, as it did here among the same pairs: collide goes on with
      // an empty list, which resolves no impact and adds zero momenta.
      mSkippedSearches++;
      mCore.collisionList.count = 0;
      RigidObject::resolveContacts(mRigid, mCore.collisionList, tuning.collisionTol, tuning.contactTol, dt);
      return false;
   }
   const bool collided = mCore.collide(this, mRigid, tuning, dt);
   // Contacts set the count to zero, which makes isSearchRepeated answer no until another empty
   // search has been noted.
   if (mCore.collisionList.count == 0)
      noteEmptySearch(hull, tuning.collisionTol);
   else
      mEmptySearchCount = 0;
   return collided;
}

MatrixF Vehicle::searchedHull()
{
   MatrixF rigid;
   mRigid.getTransform(&rigid);
   // The convex borrows a local matrix just for this call; the pointer is cleared before that
   // matrix goes out of scope.
   mCore.convex.transform = &rigid;
   const MatrixF hull = mCore.convex.getTransform();
   mCore.convex.transform = nullptr;
   return hull;
}

// With keep, records the current pairs and returns true. Without it, tells whether the current
// pairs match the recorded ones in number, order and every compared value. A needless mismatch
// costs only a full search.
bool Vehicle::seePairs(Vector<RigidObject::HullSeen>& pairs, bool keep)
{
   if (keep)
      pairs.clear();
   U32 i = 0;
   Convex* own = &mCore.convex;
   CollisionStateList& head = own->getStateList();
   for (CollisionStateList* node = head.mNext; node != &head; node = node->mNext)
   {
      const CollisionState* state = node->mState;
      // The vehicle's own convex can be on either side of a pair.
      const Convex* other = state->a == own ? state->b : state->a;
      const RigidObject::HullSeen seen = { other, other->getTransform(), other->getScale(),
                                           RigidObject::hullShapeOf(other) };
      if (keep)
      {
         pairs.push_back(seen);
         continue;
      }
      // More pairs now than were recorded. Fewer are caught at the end: 2 met against 3 recorded
      // leaves i at 2, which is not the size.
      if (i >= pairs.size())
         return false;
      const RigidObject::HullSeen& was = pairs[i++];
      // Scales compared as bits: a zero's sign may reach the distance's bits.
      if (was.convex != seen.convex || was.shape != seen.shape ||
          std::memcmp(&was.scale, &seen.scale, sizeof(Point3F)) != 0 ||
          std::memcmp(was.transform.m, seen.transform.m, sizeof(seen.transform.m)) != 0)
         return false;
   }
   return keep || i == pairs.size();
}

// Goes from cheap to costly: the shared conditions, then the pose, and only for a known pose the
// refresh and the walk over the pairs. Recorded pairs hold plain pointers to convexes, so they are
// used only while Convex::sReleases is unchanged.
bool Vehicle::isSearchRepeated(const MatrixF& hull, F32 collisionTol)
{
   const Point3F& scale = getScale();
   if (mEmptySearchCount == 0 || collisionTol != mEmptySearchTol || mEmptySearchReleases != Convex::sReleases ||
       RigidObject::hullShapeOf(&mCore.convex) != mEmptySearchShape ||
       std::memcmp(&scale, &mEmptySearchScale, sizeof(Point3F)) != 0)
      return false;
   for (U32 i = 0; i < mEmptySearchCount; i++)
   {
      EmptySearch& kept = mEmptySearches[i];
      if (std::memcmp(hull.m, kept.hull.m, sizeof(hull.m)) != 0)
         continue;
      // The pose has been seen just once, so no pairs are recorded for it yet. The first empty
      // search notes the pose, the second records the pairs, and the third can be skipped.
      if (!kept.repeated)
         return false;
      // The pairs as the search's own refresh would leave them, then what each distance is made of:
      // the same pieces, in the same order, none moved, scaled or made of another shape. The
      // distance starts afresh each time (no state carries over), so the same inputs find nothing
      // again.
      mCore.refreshStates(this, mRigid);
      return seePairs(kept.pairs, false);
   }
   return false;
}

void Vehicle::noteEmptySearch(const MatrixF& hull, F32 collisionTol)
{
   const Point3F& scale = getScale();
   const TSShape* shape = RigidObject::hullShapeOf(&mCore.convex);
   // Another hull, tolerance or set of pieces starts the list again.
   if (collisionTol != mEmptySearchTol || mEmptySearchReleases != Convex::sReleases || shape != mEmptySearchShape ||
       std::memcmp(&scale, &mEmptySearchScale, sizeof(Point3F)) != 0)
   {
      mEmptySearchReleases = Convex::sReleases;
      mEmptySearchTol = collisionTol;
      mEmptySearchShape = shape;
      mEmptySearchScale = scale;
      mEmptySearchCount = 0;
      mEmptySearchNext = 0;
   }
   for (U32 i = 0; i < mEmptySearchCount; i++)
   {
      EmptySearch& kept = mEmptySearches[i];
      if (std::memcmp(hull.m, kept.hull.m, sizeof(hull.m)) == 0)
      {
         // The pairs are recorded again on each full search at this pose, so a changed neighbour
         // is compared in its new state next time.
         kept.repeated = true;
         seePairs(kept.pairs, true);
         return;
      }
   }
   EmptySearch& kept = mEmptySearches[mEmptySearchNext];
   mEmptySearchNext = (mEmptySearchNext + 1) % MaxEmptySearches;
   if (mEmptySearchCount < MaxEmptySearches)
      mEmptySearchCount++;
   // Only the pose is stored at first, which spares a body that keeps moving the walk over its
   // pairs.
   kept.hull = hull;
   kept.repeated = false;
}

void Vehicle::checkTriggers()
{
   mCore.touchOverlaps(this);
}

// Pushes a displacable shape out of the way and returns whether it moved. The vehicle's state ns
// is only read, so the push takes nothing from it here.
bool Vehicle::resolveDisplacement(Rigid& ns, CollisionState* state, F32 dt)
{
   SceneObject* object = state->b->getObject();
   if (object == this)
      object = state->a->getObject();
   ShapeBase* other = dynamic_cast<ShapeBase*>(object);
   if (!other || !object->isDisplacable())
      return false;
   const F32 otherMass = other->getMass();
   // A massless shape would be given an infinite speed, an endless one a speed of no number.
   if (!(otherMass > 0.0f) || std::isinf(otherMass))
      return false;

   const Point3F oldMomentum = other->getMomentum();
   // The other shape gets 1.1 times the vehicle's velocity: at speed 10 and a mass of 90, a
   // momentum of 990, or speed 11.
   Point3F momentum = ns.linearVelocity * otherMass * 1.1f;
   const Point3F ownCentre = getWorldBox().getCenter();
   const Point3F otherCentre = other->getWorldBox().getCenter();
   // When the vehicle is not heading towards the other's centre, or hardly moves, its velocity
   // gives no useful direction. The shape is then pushed straight away from the vehicle's centre
   // at speed 1.
   if (mDot(ownCentre - otherCentre, momentum) >= 0.0f || (momentum / otherMass).len() < 0.01f)
   {
      Point3F away = otherCentre - ownCentre;
      away.normalize();
      momentum = away * otherMass;
   }
   // Set before the displacement is tried, and it stays set when displaceObject fails.
   other->setMomentum(momentum);
   const Point3F velocity = momentum / otherMass;
   if (!other->displaceObject(velocity * 1.1f * dt))
      return false;
   // Passes the old velocity minus the new one: a shape at rest pushed to speed 11 reports 11
   // against the push.
   queueCollision(other, (oldMomentum - momentum) / otherMass);
   return true;
}

//--- jets -----------------------------------------------------------------------------------------------

void Vehicle::animateJetNozzle(TSThread*& act, TSThread*& keep, S32 actSequence, S32 keepSequence, bool& maintainOn,
                               bool on, F32 dt)
{
   // act plays forwards while the jet opens and backwards while it closes. Once fully open, keep
   // takes over and maintainOn is set until the jet goes off.
   if (actSequence < 0 || !act || !mShapeInstance)
      return;
   if (!(maintainOn && on))
   {
      if (maintainOn)
      {
         // act was parked at its start while keep ran, so it is put at its end to close from fully
         // open.
         mShapeInstance->setSequence(act, actSequence, 1.0f);
         if (keep)
            mShapeInstance->destroyThread(keep);
         keep = nullptr;
         maintainOn = false;
      }
      act->setTimeScale(on ? 1.0f : -1.0f);
      const F32 duration = act->getSequence().duration;
      // Positions are fractions of the sequence: a dt of 0.1 over a duration of 0.5 moves it by
      // 0.2, or by -0.2 when closing. The check above avoids dividing by zero.
      if (duration > 0.0f)
         mShapeInstance->advancePos(act, dt * act->getTimeScale() / duration);
   }
   if (keepSequence >= 0 && !maintainOn && act->getPos() >= 1.0f)
   {
      mShapeInstance->setSequence(act, actSequence, 0.0f);
      act->setTimeScale(0.0f);
      keep = mShapeInstance->addThread();
      mShapeInstance->setSequence(keep, keepSequence, 0.0f);
      keep->setTimeScale(1.0f);
      maintainOn = true;
   }
   if (maintainOn && keep)
   {
      const F32 duration = keep->getSequence().duration;
      if (duration > 0.0f)
         mShapeInstance->advancePos(keep, dt / duration);
   }
}

void Vehicle::updateJetEmitters(bool active, F32 seconds, ParticleEmitterData* data,
                                SimObjectPtr<ParticleEmitter>* emitters, const S32* nodes, S32 first, S32 count)
{
   // emitters and nodes share the index j, so first and count must lie within both arrays.
   for (S32 j = first; j < first + count; j++)
   {
      SimObjectPtr<ParticleEmitter>& emitter = emitters[j];
      if (!active || !data)
      {
         releaseEmitter(emitter);
         continue;
      }
      const S32 node = nodes[j];
      // A missing node emits nothing, but an emitter already made for the slot is kept.
      if (node < 0 || !mShapeInstance || node >= S32(mShapeInstance->nodeTransforms.size()))
         continue;
      if (!emitter)
      {
         ParticleEmitter* made = new ParticleEmitter;
         made->onNewDataBlock(data);
         if (!made->registerObject())
         {
            delete made;
            continue;
         }
         emitter = made;
      }
      MatrixF mat = getRenderTransform();
      mat.mul(mShapeInstance->getNodeTransform(node));
      // Particles leave along the node's y axis. The time is cut to whole milliseconds: 0.0155
      // seconds becomes 15.
      emitter->emitParticlesAtPoint(mat.getPosition(), true, mat.getColumn(1), getVelocity(), U32(seconds * 1000.0f));
   }
}

// Gives a stopped thread at the start of the sequence, or null without a sequence or shape, which
// animateJetNozzle accepts as act.
TSThread* Vehicle::holdJetThread(S32 sequence)
{
   if (sequence < 0 || !mShapeInstance)
      return nullptr;
   TSThread* thread = mShapeInstance->addThread();
   mShapeInstance->setSequence(thread, sequence, 0.0f);
   thread->setTimeScale(0.0f);
   return thread;
}

// The emitter deletes itself once its particles are gone. Clearing the reference lets
// updateJetEmitters make a new one later.
void Vehicle::releaseEmitter(SimObjectPtr<ParticleEmitter>& emitter)
{
   if (emitter)
      emitter->deleteWhenEmpty();
   emitter = nullptr;
}

// Meant to be called repeatedly: the sound starts once, then only its position is updated. While
// the handle is still null, each call with a profile tries to start it again.
void Vehicle::loopSound(AudioHandle& handle, bool on, AudioProfile* profile, const MatrixF& at)
{
   if (on)
   {
      if (handle == NULL_AUDIOHANDLE && profile)
         handle = alxPlayProfile(profile, &at);
      if (handle != NULL_AUDIOHANDLE)
         alxSourceTransform(handle, at);
   }
   else
      stopSound(handle);
}

void Vehicle::stopSound(AudioHandle& handle)
{
   if (handle != NULL_AUDIOHANDLE)
      alxStop(handle);
   // Clearing the handle makes a second stop harmless and lets loopSound start the sound afresh.
   handle = NULL_AUDIOHANDLE;
}
