// The car: suspension, tire deformation and grip, engine and brakes each sub-step; on clients the
// springs, steering, spinning tires, brake light, loops and tire dust; the wheels on the wire.
//
// Ghost update, after the vehicle's:
//   flag       WheelMask: per wheel a flag (tire and spring set), then tire id - 3 and spring
//              id - 3 in 10 bits each, flag powered, F32 steeringScale
//   flag       controlled here (not on the first update): nothing follows
//   flag       braking
//   flag       PositionMask: per wheel F32 spinVelocity, deformLongitudinal, deformLateral
//
// Control state, after the vehicle's:
//   flag       braking
//   per wheel  F32 spinVelocity, deformLongitudinal, deformLateral, flag slipping
#include "vehicles/wheeledVehicle.h"

#include <cmath>
#include <limits>

#include "collision/abstractPolyList.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "lighting/shadow.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "terrain/terrainCollision.h"
#include "ts/tsShapeInstance.h"

// Steps a car's body and wheels, and shows, shadows and networks the result. Script setters or
// unpackUpdate fit tires and springs to the wheels, and most loops skip a wheel whose isLive() is
// false. Each sub-step, updateForces has extendWheels cast one ray per wheel, turns spring
// extension and tire deformation into force and torque, and integrates them into the rigid body's
// momenta. The wheel fields this leaves behind (extension, slipAmount, driveScale, contact) drive
// the sounds, threads and dust in advanceTime. The setters mark WheelMask so packUpdate resends
// the fittings.
IMPLEMENT_CO_NETOBJECT_V1(WheeledVehicle);

namespace
{
   // The bottom of the engine level's range: advanceTime adds up to 0.8 to it, and updateSounds
   // subtracts it again before deriving the pitch.
   constexpr F32 IdleEngineLevel = 0.2f;
   // Below this average slip the squeal is stopped rather than played quietly.
   constexpr F32 MinSquealVolume = 0.05f;
   /// The audio layer's pitch property.
   constexpr S32 AlPitch = 0x1003;
   /// Terrain tiles a wheel's ray walks at most (eight million units on squares of 8).
   constexpr U64 WheelRayTiles = 4096;

   // Reports both a tire or spring id that finds no data block and a stream that ran out while the
   // update was read.
   void badWheelPacket()
   {
      NetConnection::setLastError("Invalid packet WheeledVehicle::unpackUpdate()");
   }

   /// Whether a wheel's spin and deformations are small enough that a tick's forces from them stay
   /// finite (a spin of a billion radians a second, as fast as the body a ghost takes may move, and
   /// deformations of a hundred units, far past any tire).
   bool usableWheelState(F32 spin, F32 longitudinal, F32 lateral)
   {
      // A NaN fails these comparisons, so it counts as unusable too.
      return std::fabs(spin) <= 1.0e9f && std::fabs(longitudinal) <= 100.0f && std::fabs(lateral) <= 100.0f;
   }

   /// Moves a thread by `seconds` at its time scale, within its sequence.
   void advanceThread(TSShapeInstance* instance, TSThread* thread, F32 seconds)
   {
      // The step is handed on as a share of the sequence: 0.1 s at time scale -1 in a sequence of
      // 0.5 s moves the thread by -0.2. A sequence without duration is left alone, as it would
      // divide by zero.
      const F32 duration = thread->getSequence().duration;
      if (duration > 0.0f)
         instance->advancePos(thread, seconds * thread->getTimeScale() / duration);
   }
}

WheeledVehicle::WheeledVehicle() = default;

// Frees the tire shapes only; the emitters are let go by clearWheels, which onRemove calls.
WheeledVehicle::~WheeledVehicle()
{
   for (Wheel& wheel : mWheels)
   {
      delete wheel.shapeInstance;
      wheel.shapeInstance = nullptr;
   }
}

// Walks the whole wheel array rather than getWheelCount(), so it does not depend on which data
// block, with how many wheels, is current.
void WheeledVehicle::clearWheels()
{
   for (Wheel& wheel : mWheels)
   {
      // The emitter is not deleted at once, so particles already in the air can live out their
      // time. From here on it looks after its own end, and the pointer must be dropped.
      if (wheel.emitter)
         wheel.emitter->deleteWhenEmpty();
      wheel.emitter = nullptr;
      delete wheel.shapeInstance;
      wheel.shapeInstance = nullptr;
   }
}

// Releases what the old data block gave the wheels, then rebuilds wheels, threads and sounds from
// the new one. Returns false for a data block of another type, which leaves mWheelData null, or
// when the base set-up fails.
bool WheeledVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   clearWheels();
   mWheelData = dynamic_cast<WheeledVehicleData*>(dataBlock);
   if (!mWheelData || !setUpDataBlock(dataBlock))
      return false;

   // A mass box counts only if all three sides are positive; otherwise the inertia comes from the
   // size of the object's own box.
   const Point3F& box = mWheelData->massBox;
   if (box.x > 0.0f && box.y > 0.0f && box.z > 0.0f)
      mRigid.setObjectInertia(box);
   else
      mRigid.setObjectInertia(mObjBox.max - mObjBox.min);

   // Tires and springs are cleared here, so after each change of data block they have to be fitted
   // again, by script or by a wheel update.
   for (S32 i = 0; i < mWheelData->wheelCount; i++)
   {
      Wheel& wheel = mWheels[i];
      wheel.tire = nullptr;
      wheel.spring = nullptr;
      wheel.contact = false;
      wheel.data = &mWheelData->wheel[i];
      wheel.contactObject = nullptr;
      wheel.spinVelocity = 0.0f;
      wheel.spinPosition = 0.0f;
      // Extension runs from 0, spring fully compressed, to 1, fully extended.
      wheel.extension = 1.0f;
      wheel.slipAmount = 0.0f;
      wheel.driveScale = 0.0f;
      // Wheels ahead of the vehicle's origin steer fully by default; the others keep the scale
      // they have.
      if (wheel.data->pos.y > 0.0f)
         wheel.steeringScale = 1.0f;
      wheel.springThread = nullptr;
      if (mShapeInstance && wheel.data->springSequence >= 0)
      {
         wheel.springThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(wheel.springThread, wheel.data->springSequence, 0.0f);
      }
      // Particles live on clients only.
      if (isGhost() && mWheelData->tireEmitter)
      {
         // Until registration succeeds the emitter belongs to this code, so a failure deletes it
         // here. The wheel's emitter then stays null and updateWheelParticles passes over it.
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->onNewDataBlock(mWheelData->tireEmitter);
         if (emitter->registerObject())
            wheel.emitter = emitter;
         else
            delete emitter;
      }
   }

   // A negative sequence index means the shape lacks the animation; the thread stays null, which
   // the later code tests before using it.
   mSteeringThread = mBrakeLightThread = nullptr;
   if (mShapeInstance && mWheelData->steeringSequence >= 0)
   {
      mSteeringThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mSteeringThread, mWheelData->steeringSequence, 0.0f);
   }
   if (mShapeInstance && mWheelData->brakeLightSequence >= 0)
   {
      mBrakeLightThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mBrakeLightThread, mWheelData->brakeLightSequence, 0.0f);
   }

   // Stopped before the engine loop starts below, so its handle is not overwritten while the old
   // sound still plays.
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle, &mSquealSoundHandle })
      stopSound(*handle);
   // The engine is the one loop started here; squeal and jet start on demand in updateSounds.
   if (isGhost() && mWheelData->sound[WheeledVehicleData::EngineSound])
      mEngineSoundHandle = alxPlayProfile(mWheelData->sound[WheeledVehicleData::EngineSound], &getTransform());
   // Last, so that tires and springs a script fits here are not reset.
   scriptOnNewDataBlock();
   return true;
}

// Emitters, tire shapes and sounds go before the parent's removal runs.
void WheeledVehicle::onRemove()
{
   clearWheels();
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle, &mSquealSoundHandle })
      stopSound(*handle);
   Parent::onRemove();
}

void WheeledVehicle::updateMove(const Move* move)
{
   Parent::updateMove(move);
   // Only the direction of the brake light's thread is set here: forwards while braking, backwards
   // otherwise. advanceTime does the moving.
   mBraking = move->trigger[2];
   if (mBrakeLightThread)
      mBrakeLightThread->setTimeScale(mBraking ? 1.0f : -1.0f);
}

//--- physics ----------------------------------------------------------------------------------------------

void WheeledVehicle::extendWheels(const MatrixF& mat)
{
   // Measures how far each spring is extended by casting a ray down from its mount. The car's own
   // collision is off meanwhile so that the rays do not hit the car itself; any new way out of
   // this method must still reach enableCollision().
   Container* container = getContainer();
   disableCollision();
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.isLive())
         continue;
      // Stands when the ray hits nothing: a wheel in the air hangs at full extension.
      wheel.extension = 1.0f;
      Point3F sp, vec;
      mat.mulP(wheel.data->pos, &sp);
      mat.mulV(Point3F(0.0f, 0.0f, -wheel.spring->length), &vec);
      // The ray covers the spring and, below it, the tire's radius. With a spring of 0.5 and a
      // radius of 0.25, ts is 0.5 and the ray is 0.75 long.
      const F32 ts = wheel.tire->radius / wheel.spring->length;
      const Point3F ep = sp + vec * (1.0f + ts);
      // A spring of no length (or a length or radius of no number) leaves no end to the ray, and
      // a radius of minus the length divides by zero below: such a wheel touches nothing.
      const bool castable = std::isfinite(ep.x) && std::isfinite(ep.y) && std::isfinite(ep.z) && 1.0f + ts != 0.0f;
      RayInfo info;
      bool hit = false;
      if (castable && container)
      {
         // A spring of 2e18 casts rays across a million terrain tiles and more, every sub-step and
         // wheel, and held the server: past the tiles a tick can walk the wheel touches nothing.
         TerrainRays::TileBudget budget(WheelRayTiles);
         // Players are taken out of the mask, so a wheel does not come to rest on one.
         hit = container->castRay(sp, ep, CollisionMask & ~PlayerObjectType, &info);
      }
      if (hit)
      {
         wheel.contact = true;
         // k is the share of the ray that the radius takes up, 1/3 for a spring of 0.5 and a
         // radius of 0.25. A hit at t = 2/3 is 0.5 below the mount, so the hub is 0.25 down and
         // the extension is (2/3 - 1/3) / (2/3) = 0.5. A hit nearer than k means the spring is
         // fully compressed.
         const F32 k = ts / (1.0f + ts);
         wheel.extension = info.t < k ? 0.0f : (info.t - k) / (1.0f - k);
         wheel.contactNormal = info.normal;
         wheel.contactPoint = info.point;
         wheel.contactMaterial = info.material;
         wheel.contactObject = info.object;
      }
      else
      {
         // The contact normal, point and material keep their old values, so readers must test
         // contact first. Setting slipping makes a landing tire start on kinetic friction.
         wheel.contact = false;
         wheel.contactObject = nullptr;
         wheel.slipping = true;
      }
   }
   enableCollision();
}

void WheeledVehicle::updateForces(F32 dt)
{
   // One sub-step: sums the forces of wheels, jet, buoyancy, drag and gravity, then integrates
   // them into the momenta directly instead of leaving them in mRigid.force.
   MatrixF currMatrix;
   mRigid.getTransform(&currMatrix);
   // All wheels are measured before any force is worked out, because the anti-sway term reads the
   // extension of the opposite wheel.
   extendWheels(currMatrix);

   const S32 count = getWheelCount();
   // A car without wheels has no wheel inertia to divide by.
   const F32 aMomentum = count > 0 ? mRigid.mass / F32(count) : 1.0f;
   const Point3F bx = currMatrix.getColumn(0);
   const Point3F by = currMatrix.getColumn(1);
   const Point3F bz = currMatrix.getColumn(2);
   // The steering is squared with its sign kept, so small inputs steer more finely: 0.5 gives
   // -0.25 and 0.1 gives -0.01.
   const F32 q = -(mSteering.x * std::fabs(mSteering.x));
   const F32 sinQ = std::sin(q);
   const F32 cosQ = std::cos(q);

   F32 engineTorque, brakeStep;
   // The brake wins over the throttle, and engine braking applies only with neither. brakeStep is
   // the spin taken off in this sub-step: a torque of 6000 over an inertia of 300 for 0.03 s takes
   // 0.6 radians a second.
   if (mBraking)
   {
      engineTorque = 0.0f;
      brakeStep = (mWheelData->brakeTorque / aMomentum) * dt;
   }
   else if (mThrottle != 0.0f)
   {
      engineTorque = mWheelData->engineTorque * mThrottle;
      // The jet adds to the forward drive only.
      if (mThrottle > 0.0f && mJetting)
         engineTorque *= 2.0f;
      brakeStep = 0.0f;
   }
   else
   {
      engineTorque = 0.0f;
      brakeStep = (mWheelData->engineBrake / aMomentum) * dt;
   }
   // A brake of no number, or infinite the wrong way, would take the spins to NaN or infinity: it
   // brakes nothing. An infinite brake stops the wheels, as any brake stronger than their spin does.
   if (std::isnan(brakeStep) || brakeStep == -std::numeric_limits<F32>::infinity())
      brakeStep = 0.0f;

   // Each term of a tire, spring or engine coefficient that is not finite contributes nothing, here and
   // on every client alike.
   Point3F force(0.0f), torque(0.0f);
   for (S32 i = 0; i < count; i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.isLive())
         continue;
      // A ghost's wheel as its server sent it, past what the forces keep finite: shown, not stepped.
      if (isGhost() && !usableWheelState(wheel.spinVelocity, wheel.deformLongitudinal, wheel.deformLateral))
         continue;
      const WheeledVehicleTire* tire = wheel.tire;
      const WheeledVehicleSpring* spring = wheel.spring;
      // Stays zero for a wheel in the air, whose spin then feels only engine and brake.
      F32 Fy = 0.0f;
      if (wheel.contact)
      {
         // p is the spring's mount in the world, r its arm from the centre of mass and v the
         // body's velocity at that point.
         Point3F p;
         currMatrix.mulP(wheel.data->pos, &p);
         const Point3F r = p - mRigid.worldCenterOfMass;
         Point3F v;
         mRigid.getVelocity(r, &v);

         // Linear in the compression: nothing at extension 1, the spring's full force at 0.
         const F32 springForce = finiteTerm(spring->force * (1.0f - wheel.extension));
         // With the spring fully compressed and the mount still moving down, an extra upward push
         // is added, growing with the downward speed and the body's restitution. It goes into the
         // force alone and adds no torque.
         if (wheel.extension == 0.0f && -v.z >= 0.0f)
            force += Point3F(0.0f, 0.0f,
                             -v.z * (1.0f + mRigid.restitution) * mRigid.getZeroImpulse(r, Point3F(0.0f, 0.0f, 1.0f)));
         // Resists compression only. A mount sinking along the body's up axis at 1 unit a second
         // on a spring of 0.5 with damping 100 adds 200; when the spring extends again the term is
         // negative and is cut to zero.
         const F32 damping = getMax(finiteTerm(-(mDot(bz, v) / spring->length) * spring->damping), 0.0f);
         F32 antiSway = 0.0f;
         // The more compressed wheel of a pair gets extra load: at extension 0.3 against 0.7 it
         // gains 0.4 of antiSwayForce, while the other's negative difference is cut to zero. A
         // negative index means no partner, and a partner off the ground adds nothing.
         if (wheel.data->opposite >= 0)
         {
            const Wheel& opposite = mWheels[wheel.data->opposite];
            if (opposite.contact)
               antiSway = getMax(finiteTerm((opposite.extension - wheel.extension) * spring->antiSwayForce), 0.0f);
         }
         const F32 load = springForce + damping + antiSway;
         // The suspension pushes along the body's up axis, not along the ground's normal, and acts
         // at the mount.
         const Point3F suspension = bz * load;
         torque += mCross(r, suspension);
         force += suspension;

         // The axle's direction after steering. A steeringScale of 0 leaves it along bx and a
         // negative one turns it the other way. Its length does not matter, since the tire axes
         // built from it are normalized.
         const Point3F w = bx * cosQ + by * sinQ * wheel.steeringScale;
         // The tire's axes lie in the ground's plane: tireY is the rolling direction and tireX
         // points sideways. On flat ground with straight wheels they match the body's y and x
         // axes.
         Point3F tireY = mCross(wheel.contactNormal, w);
         tireY.normalizeSafe();
         Point3F tireX = mCross(tireY, wheel.contactNormal);
         tireX.normalizeSafe();
         Point3F vc;
         mRigid.getVelocity(wheel.contactPoint - mRigid.worldCenterOfMass, &vc);
         const F32 vx = mDot(tireX, vc);
         const F32 vy = mDot(tireY, vc);

         const F32 spin = std::fabs(wheel.spinVelocity);
         // The rate at which the tread stretches: its surface speed less the ground speed, less
         // what the relaxation gives back. A spin of 20 on a radius of 0.5 runs at 10; over ground
         // passing at 9 it stretches by 1 unit a second before relaxation.
         const F32 dLon = (wheel.spinVelocity * tire->radius - vy) -
                          finiteTerm(tire->longitudinalRelaxation * spin * wheel.deformLongitudinal);
         // Advanced before the force is taken from it, so the force answers this sub-step's slip.
         wheel.deformLongitudinal += dLon * dt;
         Fy = finiteTerm(tire->longitudinalForce * wheel.deformLongitudinal) +
              finiteTerm(tire->longitudinalDamping * dLon);

         const F32 dLat = vx - finiteTerm(tire->lateralRelaxation * spin * wheel.deformLateral);
         wheel.deformLateral += dLat * dt;
         // Negative because the tire pushes back against its sideways stretch.
         F32 Fx = -(finiteTerm(tire->lateralForce * wheel.deformLateral) + finiteTerm(tire->lateralDamping * dLat));

         // The friction circle: past it the tire slides, scaled back onto it, on kinetic friction. A
         // friction of no number (or an infinite one under no load) grips nothing; an infinite one holds.
         const F32 mu = wheel.slipping ? tire->kineticFriction : tire->staticFriction;
         F32 grip = getMax(load, 0.0f) * mu;
         if (std::isnan(grip))
            grip = 0.0f;
         const F32 Fn = grip * grip;
         const F32 Fw = Fx * Fx + Fy * Fy;
         // Squares are compared to spare a root. No force against no grip counts as holding, which
         // also keeps 0 / 0 out of the scaling below.
         if (Fw <= Fn)
         {
            wheel.slipping = false;
            wheel.slipAmount = 0.0f;
         }
         else
         {
            // With Fx 30, Fy 40 and a grip of 25, K is sqrt(625 / 2500) = 0.5: the forces become
            // 15 and 20 and slipAmount is 0.5. The deformations shrink by the same factor, or the
            // stored stretch would keep growing while the tire slides.
            const F32 K = std::sqrt(Fn / Fw);
            Fx *= K;
            Fy *= K;
            wheel.deformLongitudinal *= K;
            wheel.deformLateral *= K;
            wheel.slipAmount = 1.0f - K;
            wheel.slipping = true;
         }

         const Point3F tireForce = tireX * Fx + tireY * Fy;
         // The tire's force acts at the hub, at the spring's present extension, rather than at the
         // contact point.
         const Point3F hub = p - bz * (spring->length * wheel.extension);
         torque += mCross(hub - mRigid.worldCenterOfMass, tireForce);
         force += tireForce;
      }
      else
      {
         wheel.driveScale = 0.0f;
         // A wheel in the air neither squeals nor raises dust, although extendWheels has marked it
         // as slipping.
         wheel.slipAmount = 0.0f;
         // The relaxation takes the deformation to zero at most: past it a fast spin over a tick
         // would swing it ever wider, to infinity within a few ticks.
         // A relaxation of no number or infinite the wrong way (or an infinite one on a still wheel)
         // would take the deformation to NaN or infinity: it relaxes nothing.
         const F32 spin = std::fabs(wheel.spinVelocity);
         auto relaxed = [&](F32 relaxation)
         {
            // With relaxation 0.01, a spin of 100 and a step of 0.03 s the decay is 0.03, and 0.97
            // of the deformation remains; a relaxation of 1 gives a decay of 3 and leaves none.
            const F32 decay = relaxation * spin * dt;
            return decay > -std::numeric_limits<F32>::infinity() ? getMax(0.0f, 1.0f - decay) : 1.0f;
         };
         wheel.deformLongitudinal *= relaxed(tire->longitudinalRelaxation);
         wheel.deformLateral *= relaxed(tire->lateralRelaxation);
      }

      if (wheel.powered)
      {
         // maxWheelSpeed is a ground speed, turned into a spin by the radius: 30 on a radius of
         // 0.5 is 60. The drive fades in a straight line, to 0.75 at a spin of 15 and nothing from
         // 60 on.
         const F32 maxSpin = mWheelData->maxWheelSpeed / tire->radius;
         const F32 spin = std::fabs(wheel.spinVelocity);
         wheel.driveScale = spin <= maxSpin && maxSpin > 0.0f ? 1.0f - spin / maxSpin : 0.0f;
      }
      else
         wheel.driveScale = 0.0f;
      // The ground's push reacts on the wheel: the Fy that drives the car forwards slows the spin.
      // A wheel that is not powered has a driveScale of 0 and turns by this reaction and the
      // brakes alone.
      wheel.spinVelocity += ((finiteTerm(wheel.driveScale * engineTorque) - Fy * tire->radius) / aMomentum) * dt;

      // The brake stops a slow wheel rather than turning it round.
      if (brakeStep > std::fabs(wheel.spinVelocity))
         wheel.spinVelocity = 0.0f;
      else if (wheel.spinVelocity > 0.0f)
         wheel.spinVelocity -= brakeStep;
      else
         wheel.spinVelocity += brakeStep;
   }

   // The jet pushes along the body's forward axis whether or not any wheel touches the ground.
   if (mJetting)
      force += by * mDataBlock->jetForce;

   // Works against the gravity added further down; a buoyancy of 1 cancels it.
   force.z += -RigidGravity * mBuoyancy * mRigid.mass;
   force -= mRigid.linearVelocity * mDrag;
   torque -= mRigid.angularMomentum * mDrag;

   // Tested before gravity is added, or gravity alone would wake a resting body every sub-step.
   if (mRigid.atRest && (!force.isZero() || !torque.isZero()))
      mRigid.atRest = false;

   force.z += RigidGravity * mRigid.mass;

   // A state near the float range (a hostile server's) would overflow: such a sub-step adds nothing.
   if (!finiteForce(force) || !finiteForce(torque))
      force = torque = Point3F(0.0f);
   // The momenta change first, and updateVelocity() then brings the velocities into line with
   // them.
   mRigid.linearMomentum += force * dt;
   mRigid.angularMomentum += torque * dt;
   mRigid.updateVelocity();
   mRigid.force.set(0.0f, 0.0f, 0.0f);
   mRigid.turningMoment.set(0.0f, 0.0f, 0.0f);
   // Gravity has been integrated above even for a resting body, so it is put back to rest
   // afterwards.
   if (mRigid.atRest)
      mRigid.setAtRest();
}

// Adds a box for each live wheel to the polygons of the body, placed at the extension the last
// extendWheels left. The result is true if the list holds anything at all, including what it held
// before the call.
bool WheeledVehicle::fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere)
{
   Parent::fillPolyList(list, box, sphere);
   const MatrixF& mat = getTransform();
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel& wheel = mWheels[i];
      if (!wheel.isLive())
         continue;
      Point3F at, down;
      mat.mulP(wheel.data->pos, &at);
      mat.mulV(Point3F(0.0f, 0.0f, -wheel.spring->length), &down);
      at += down * wheel.extension;
      MatrixF placed = mat;
      placed.setPosition(at);
      list->setObjectTransform(&placed, Point3F(1.0f, 1.0f, 1.0f));
      list->setCurrentObject(this);
      const F32 r = wheel.tire->radius;
      // The box is as wide as the radius and twice the radius long and high: a radius of 0.5 gives
      // 0.5 by 1 by 1.
      list->addBox(Box3F(Point3F(-r * 0.5f, -r, -r), Point3F(r * 0.5f, r, r)));
   }
   return !list->isEmpty();
}

//--- script operations ------------------------------------------------------------------------------------

bool WheeledVehicle::setWheelSteering(S32 index, F32 value)
{
   // An index out of range changes nothing and returns false, as in the other setters. The value
   // is held to -1..1, the range unpackUpdate also enforces; a negative scale steers the wheel the
   // opposite way.
   if (index < 0 || index >= getWheelCount())
      return false;
   mWheels[index].steeringScale = Math::clamp(value, -1.0f, 1.0f);
   markDirty(WheelMask);
   return true;
}

// A wheel that is not powered gets no engine torque but still brakes and grips.
bool WheeledVehicle::setWheelPowered(S32 index, bool powered)
{
   if (index < 0 || index >= getWheelCount())
      return false;
   mWheels[index].powered = powered;
   markDirty(WheelMask);
   return true;
}

// Stores the pointer only. The tire's shape is not built here but in unpackUpdate, once the wheel
// update reaches a client.
bool WheeledVehicle::setWheelTire(S32 index, WheeledVehicleTire* tire)
{
   if (index < 0 || index >= getWheelCount())
      return false;
   mWheels[index].tire = tire;
   markDirty(WheelMask);
   return true;
}

// extendWheels divides the tire's radius by this spring's length, so a new spring changes the ray
// and the extension from the next cast on.
bool WheeledVehicle::setWheelSpring(S32 index, WheeledVehicleSpring* spring)
{
   if (index < 0 || index >= getWheelCount())
      return false;
   mWheels[index].spring = spring;
   markDirty(WheelMask);
   return true;
}

//--- client frames ----------------------------------------------------------------------------------------

void WheeledVehicle::advanceTime(F32 dt)
{
   // Runs after the parent has advanced its frame, and measures the wheels again from the rigid
   // body before the effects read them.
   Parent::advanceTime(dt);
   MatrixF currMatrix;
   mRigid.getTransform(&currMatrix);
   extendWheels(currMatrix);

   F32 slipTotal = 0.0f, driveTotal = 0.0f;
   const S32 count = getWheelCount();
   for (S32 i = 0; i < count; i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.isLive())
         continue;
      // spinPosition counts turns and is kept in 0..1. From 0.9, a fifth of a turn gives 1.1 and
      // is stored as 0.1; taking off the floor also wraps backward rolling, so -0.1 becomes 0.9.
      const F32 turns = wheel.spinPosition + wheel.spinVelocity * dt / (2.0f * M_PI_F);
      // An endless or no-number spin would leave the wheel's turn NaN for good: it stands.
      if (std::isfinite(turns))
         wheel.spinPosition = turns - std::floor(turns);
      slipTotal += wheel.slipAmount;
      driveTotal += wheel.driveScale;
   }
   // Without wheels there is nothing to squeal and the engine idles.
   mSquealLevel = count > 0 ? slipTotal / F32(count) : 0.0f;
   // The less drive the wheels have left, the higher the level: an average driveScale of 0.75
   // gives 0.2 + 0.25 * 0.8 = 0.4. Unpowered wheels count as 0, so a standing car with two of four
   // wheels powered is at 0.6.
   mEngineLevel = count > 0 ? IdleEngineLevel + (1.0f - driveTotal / F32(count)) * 0.8f : IdleEngineLevel;
   updateSounds();
   updateWheelThreads();
   updateWheelParticles(dt);

   // A limit of 0 (0 / 0) or of no number would carry NaN into the thread's position.
   const F32 maxSteering = mDataBlock->maxSteeringAngle;
   if (mSteeringThread && maxSteering != 0.0f && !std::isnan(maxSteering))
   {
      const F32 t = (mSteering.x * std::fabs(mSteering.x)) / mDataBlock->maxSteeringAngle;
      // Straight steering is the middle of the sequence, 0.5; positive steering moves towards 0
      // and negative towards 1. The signed square is the curve updateForces steers by.
      mShapeInstance->setSequence(mSteeringThread, mWheelData->steeringSequence,
                                  Math::clamp(0.5f - 0.5f * t, 0.0f, 1.0f));
   }
   // Moves in the direction updateMove chose through the time scale.
   if (mBrakeLightThread)
      advanceThread(mShapeInstance, mBrakeLightThread, dt);
}

// Starts, moves and tunes the loops from the levels advanceTime has just computed, so it must run
// after them.
void WheeledVehicle::updateSounds()
{
   const MatrixF& mat = getTransform();
   AudioProfile* squeal = mWheelData->sound[WheeledVehicleData::SquealSound];
   if (squeal)
   {
      if (mSquealLevel < MinSquealVolume)
         stopSound(mSquealSoundHandle);
      else
      {
         // Started once and then only moved and given a new gain, so the loop is not restarted
         // every frame.
         if (mSquealSoundHandle == NULL_AUDIOHANDLE)
            mSquealSoundHandle = alxPlayProfile(squeal, &mat);
         alxSourceTransform(mSquealSoundHandle, mat);
         alxSourcef(mSquealSoundHandle, AL_GAIN_LINEAR, mSquealLevel);
      }
   }
   if (mEngineSoundHandle != NULL_AUDIOHANDLE)
   {
      alxSourceTransform(mEngineSoundHandle, mat);
      alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, mEngineLevel);
      // The pitch climbs with the level but not below 0.4: level 0.2 gives 0.4, 0.6 gives 0.52 and
      // 1.0 gives 1.04.
      alxSourcef(mEngineSoundHandle, AlPitch, getMax((mEngineLevel - IdleEngineLevel) * 1.3f, 0.4f));
   }
   if (AudioProfile* jet = mWheelData->sound[WheeledVehicleData::JetSound])
      loopSound(mJetSoundHandle, mJetting, jet, mat);
}

void WheeledVehicle::updateWheelThreads()
{
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.isLive() || !wheel.springThread)
         continue;
      const F32 drop = wheel.extension * wheel.spring->length;
      // The sequence covers a travel of springLength: a hub 0.3 down with a springLength of 0.4
      // shows position 0.75. A spring fitted longer than that stops at the end of the sequence.
      const F32 pos = drop > wheel.data->springLength ? 1.0f : drop / wheel.data->springLength;
      mShapeInstance->setSequence(wheel.springThread, wheel.data->springSequence, pos);
   }
}

void WheeledVehicle::updateWheelParticles(F32 dt)
{
   // Cast again from where the car is drawn, so the dust rises under the tires on screen. The
   // wheels keep these contacts until the next cast.
   extendWheels(getRenderTransform());
   const Point3F v = getVelocity();
   const F32 speed = v.len();
   // Written as negated comparisons so that a NaN speed also returns. The speed limit also keeps
   // the division by speed below sound, and maxWheelSpeed is a divisor further on.
   if (!(speed > 1.0f) || !(mWheelData->maxWheelSpeed > 0.0f))
      return;
   Point3F axis = v / speed;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.isLive() || !wheel.emitter || !wheel.contact || !wheel.contactObject ||
          !(wheel.contactObject->getTypeMask() & TerrainObjectType))
         continue;
      RigidObject::takeGroundColours(wheel.emitter, wheel.contactObject);
      // The emitter is given only part of the frame's time, by speed and slip: a frame of 0.032 s
      // at half of maxWheelSpeed with a slip of 0.5 emits for 8 ms. A tire that holds emits
      // nothing.
      const U32 ms = U32(dt * (speed / mWheelData->maxWheelSpeed) * wheel.slipAmount * 1000.0f);
      wheel.emitter->emitParticlesAtPoint(wheel.contactPoint, true, axis, v, ms);
   }
}

//--- drawing ----------------------------------------------------------------------------------------------

MatrixF WheeledVehicle::getTireTransform(const Wheel& wheel) const
{
   // Builds the tire's place in the vehicle's own space. The product applies from the right: the
   // shape is turned to face outward, spun about its axle, then steered and lowered along the
   // spring. A wheel without a spring sits at its mount.
   const Point3F& pos = wheel.data->pos;
   const F32 length = wheel.spring ? wheel.spring->length : 0.0f;
   MatrixF hub(Euler3F(0.0f, 0.0f, mSteering.x * wheel.steeringScale),
               Point3F(pos.x, pos.y, pos.z - length * wheel.extension));
   MatrixF spin(Euler3F(wheel.spinPosition * (2.0f * M_PI_F), 0.0f, 0.0f));
   // One tire shape serves both sides: it is turned a quarter one way for wheels on positive x and
   // the other way for the rest.
   MatrixF outward(Euler3F(0.0f, 0.0f, pos.x > 0.0f ? M_PI_F / 2.0f : -M_PI_F / 2.0f));
   hub.mul(spin);
   hub.mul(outward);
   return hub;
}

bool WheeledVehicle::queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone)
{
   // The tires take their details at the body's distance and scale, through the detail manager,
   // once per traversal as the body does.
   const bool firstPass = mLastState != state || mLastStateKey != stateKey;
   if (firstPass && !mHidden && state->isObjectRendered(this))
   {
      // Kept above zero for a camera right at the vehicle's centre.
      const F32 distance = getMax((getRenderPosition() - state->getCameraPosition()).len(), 0.01f);
      const Point3F& scale = getScale();
      // The largest of the three scale factors counts: a scale of 1, 1, 2 gives 0.5.
      const F32 invScale = 1.0f / getMax(scale.x, getMax(scale.y, scale.z));
      for (S32 i = 0; i < getWheelCount(); i++)
         if (mWheels[i].shapeInstance)
            mWheels[i].detail.selectPotential(mWheels[i].shapeInstance, distance, invScale);
   }
   return Parent::queueRenderImages(state, stateKey, startZone, modifyBaseZone);
}

void WheeledVehicle::renderImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderImage(state, image);
   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheels[i];
      // A tire without a detail to show at present is skipped, before any matrix is pushed.
      if (!wheel.shapeInstance || !wheel.detail.selectCurrent(wheel.shapeInstance))
         continue;
      glPushMatrix();
      // Multiplied onto the vehicle's render transform, so the tire follows the body; the inner
      // push and pop keep one tire's transform from reaching the next.
      dgl::multMatrix(getTireTransform(wheel));
      wheel.shapeInstance->animate();
      wheel.shapeInstance->render();
      glPopMatrix();
   }
   glPopMatrix();
}

void WheeledVehicle::drawTiresIntoShadow(Shadow* shadow, F32 distance, const Point3F& centre)
{
   // The tires at the vehicle's scale, as its body is.
   const Point3F& scale = getScale();
   const F32 largest = getMax(scale.x, getMax(scale.y, scale.z));
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheels[i];
      if (!wheel.shapeInstance)
         continue;
      MatrixF mat = getRenderTransform();
      // The shadow wants the tire in world space, so the vehicle's transform is multiplied in here
      // instead of coming from the matrix stack as in renderImage.
      mat.mul(getTireTransform(wheel));
      Shadow::pickShapeDetail(wheel.shapeInstance, distance, largest, -1);
      shadow->drawShapeIntoMask(wheel.shapeInstance, mat, centre, scale);
   }
}

//--- shadows ---------------------------------------------------------------------------------------------

namespace
{
   /// What the game library installed for carried parts; the tires are drawn after it.
   void (*gGameCarriedParts)(SceneObject*, Shadow*, F32, const Point3F&) = nullptr;

   // Runs the hook found at installation first and then adds the tires; other objects get the
   // earlier hook alone.
   void drawCarriedPartsAndTires(SceneObject* object, Shadow* shadow, F32 distance, const Point3F& centre)
   {
      if (gGameCarriedParts)
         gGameCarriedParts(object, shadow, distance, centre);
      if (WheeledVehicle* car = dynamic_cast<WheeledVehicle*>(object))
         car->drawTiresIntoShadow(shadow, distance, centre);
   }

   bool isWheeledVehicle(SceneObject* object)
   {
      return dynamic_cast<WheeledVehicle*>(object) != nullptr;
   }
}

void installVehicleShadows()
{
   ObjectShadowHooks hooks = vgObjectShadows::getHooks();
   // Guards against installing twice: saving this hook as the earlier one would make it call
   // itself without end.
   if (hooks.drawCarriedParts != drawCarriedPartsAndTires)
      gGameCarriedParts = hooks.drawCarriedParts;
   hooks.drawCarriedParts = drawCarriedPartsAndTires;
   hooks.isWheeledVehicle = isWheeledVehicle;
   vgObjectShadows::setHooks(&hooks);
}

void removeVehicleShadows()
{
   ObjectShadowHooks hooks = vgObjectShadows::getHooks();
   // Puts the earlier hook back only while this one is still in place, so a hook set later by
   // someone else is not thrown out.
   if (hooks.drawCarriedParts == drawCarriedPartsAndTires)
      hooks.drawCarriedParts = gGameCarriedParts;
   hooks.isWheeledVehicle = nullptr;
   vgObjectShadows::setHooks(&hooks);
   gGameCarriedParts = nullptr;
}

//--- the wire ---------------------------------------------------------------------------------------------

U32 WheeledVehicle::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // The order of writes from here on must match the reads in unpackUpdate bit for bit.
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   const S32 count = getWheelCount();
   if (stream->writeFlag(mask & WheelMask))
      for (S32 i = 0; i < count; i++)
      {
         const Wheel& wheel = mWheels[i];
         // A wheel that is not live sends just this flag, as it may have no tire or spring to take
         // an id from.
         if (stream->writeFlag(wheel.isLive()))
         {
            // Ids go out as offsets from DataBlockObjectIdFirst, so that they fit the bit size;
            // unpackUpdate adds it back.
            stream->writeInt(U32(wheel.tire->getId() - DataBlockObjectIdFirst), DataBlockObjectIdBitSize);
            stream->writeInt(U32(wheel.spring->getId() - DataBlockObjectIdFirst), DataBlockObjectIdBitSize);
            stream->writeFlag(wheel.powered);
            stream->write(wheel.steeringScale);
         }
      }
   // The controlling client gets its brake and spins through writeControlState instead, and
   // sending them here too would write over its own prediction. The first update carries them
   // regardless.
   if (stream->writeFlag(static_cast<NetConnection*>(getControllingClient()) == conn && !(mask & InitialUpdateMask)))
      return retMask;
   stream->writeFlag(mBraking);
   if (stream->writeFlag(mask & PositionMask))
      for (S32 i = 0; i < count; i++)
      {
         stream->write(mWheels[i].spinVelocity);
         stream->write(mWheels[i].deformLongitudinal);
         stream->write(mWheels[i].deformLateral);
      }
   return retMask;
}

void WheeledVehicle::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   // If the parent's part was refused, the rest of the stream is not read.
   Parent::unpackUpdate(conn, stream);
   if (!baseStateAccepted("WheeledVehicle::unpackUpdate()"))
      return;
   const S32 count = getWheelCount();
   if (stream->readFlag())
      for (S32 i = 0; i < count; i++)
      {
         Wheel& wheel = mWheels[i];
         // The wheel keeps the tire, spring and shape it has.
         if (!stream->readFlag())
            continue;
         const S32 tireId = S32(stream->readInt(DataBlockObjectIdBitSize)) + S32(DataBlockObjectIdFirst);
         const S32 springId = S32(stream->readInt(DataBlockObjectIdBitSize)) + S32(DataBlockObjectIdFirst);
         // Both must be found before the wheel is changed; if either is missing the update is
         // refused and the remaining bits are left unread.
         WheeledVehicleTire* tire = RigidDataWire::find<WheeledVehicleTire>(tireId);
         WheeledVehicleSpring* spring = RigidDataWire::find<WheeledVehicleSpring>(springId);
         if (!tire || !spring)
         {
            badWheelPacket();
            return;
         }
         wheel.powered = stream->readFlag();
         F32 steering = 0.0f;
         stream->read(&steering);
         wheel.steeringScale = std::isfinite(steering) ? Math::clamp(steering, -1.0f, 1.0f) : 0.0f;
         wheel.tire = tire;
         wheel.spring = spring;
         // The shape is rebuilt on each wheel update, even for the same tire. A tire without a
         // shape file still rolls and grips but draws nothing.
         delete wheel.shapeInstance;
         wheel.shapeInstance = tire->shape.isNull() ? nullptr : new TSShapeInstance(tire->shape, true);
      }
   if (stream->readFlag())
      return;
   mBraking = stream->readFlag();
   if (stream->readFlag())
      for (S32 i = 0; i < count; i++)
      {
         F32 values[3];
         for (F32& value : values)
            stream->read(&value);
         // Stored as they arrive: updateForces passes over a ghost's wheel whose values are beyond
         // usableWheelState.
         mWheels[i].spinVelocity = values[0];
         mWheels[i].deformLongitudinal = values[1];
         mWheels[i].deformLateral = values[2];
      }
   if (!stream->isValid())
      badWheelPacket();
}

// Carries what the client needs to go on stepping the wheels from the server's state. slipping is
// part of it because it picks static or kinetic friction for the next sub-step.
void WheeledVehicle::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   stream->writeFlag(mBraking);
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel& wheel = mWheels[i];
      stream->write(wheel.spinVelocity);
      stream->write(wheel.deformLongitudinal);
      stream->write(wheel.deformLateral);
      stream->writeFlag(wheel.slipping);
   }
}

void WheeledVehicle::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (!baseStateAccepted("WheeledVehicle::readControlState()"))
      return;
   const bool braking = stream->readFlag();
   // Everything is read into locals first and applied only if the stream proves valid, so a
   // cut-off packet leaves brake and wheels as they were.
   struct WheelState
   {
      F32 spin, lon, lat;
      bool slipping;
   } states[WheeledVehicleData::MaxWheels];
   const S32 count = getWheelCount();
   for (S32 i = 0; i < count; i++)
   {
      stream->read(&states[i].spin);
      stream->read(&states[i].lon);
      stream->read(&states[i].lat);
      states[i].slipping = stream->readFlag();
   }
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet WheeledVehicle::readControlState()");
      return;
   }
   mBraking = braking;
   for (S32 i = 0; i < count; i++)
   {
      mWheels[i].spinVelocity = states[i].spin;
      mWheels[i].deformLongitudinal = states[i].lon;
      mWheels[i].deformLateral = states[i].lat;
      mWheels[i].slipping = states[i].slipping;
   }
   // The object and the target of its interpolation are moved along with the body the parent has
   // read, so all three agree.
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   mDelta.pos = mRigid.position;
   mDelta.rot[1] = mRigid.rotation;
}

//--- script -----------------------------------------------------------------------------------------------

namespace
{
   // The setters refuse a bad index silently; this check comes first so that a script gets a
   // warning naming the method and the number of hubs.
   bool wheelIndexOk(WheeledVehicle* object, const char* method, S32 index)
   {
      if (index >= 0 && index < object->getWheelCount())
         return true;
      Con::warnf("%s: wheel index out of bounds, vehicle has %d hubs", method, object->getWheelCount());
      return false;
   }
}

ConsoleMethod(WheeledVehicle, setWheelSteering, bool, 4, 4, "obj.setWheelSteering(wheel#,float)")
{
   const S32 index = Str::toInt(argv[2]);
   return wheelIndexOk(object, "setWheelSteering", index) &&
          object->setWheelSteering(index, F32(Str::toFloat(argv[3])));
}

ConsoleMethod(WheeledVehicle, setWheelPowered, bool, 4, 4, "obj.setWheelPowered(wheel#,bool)")
{
   const S32 index = Str::toInt(argv[2]);
   return wheelIndexOk(object, "setWheelPowered", index) && object->setWheelPowered(index, Str::toBool(argv[3]));
}

ConsoleMethod(WheeledVehicle, setWheelTire, bool, 4, 4, "obj.setWheelTire(wheel#,tire)")
{
   const S32 index = Str::toInt(argv[2]);
   if (!wheelIndexOk(object, "setWheelTire", index))
      return false;
   // An unknown name and an object of another type both end as null here and share one warning. No
   // null tire reaches setWheelTire from script.
   WheeledVehicleTire* tire = dynamic_cast<WheeledVehicleTire*>(Sim::findObject(argv[3]));
   if (!tire)
   {
      Con::warnf("setWheelTire: %s datablock does not exist (or is not a tire)", argv[3]);
      return false;
   }
   return object->setWheelTire(index, tire);
}

ConsoleMethod(WheeledVehicle, setWheelSpring, bool, 4, 4, "obj.setWheelSpring(wheel#,spring)")
{
   const S32 index = Str::toInt(argv[2]);
   if (!wheelIndexOk(object, "setWheelSpring", index))
      return false;
   // As for the tire: a spring that is not found, or is something else, leaves the wheel's present
   // one in place.
   WheeledVehicleSpring* spring = dynamic_cast<WheeledVehicleSpring*>(Sim::findObject(argv[3]));
   if (!spring)
   {
      Con::warnf("setWheelSpring: %s datablock does not exist (or is not a spring)", argv[3]);
      return false;
   }
   return object->setWheelSpring(index, spring);
}

ConsoleMethod(WheeledVehicle, getWheelCount, S32, 2, 2, "obj.getWheelCount()")
{
   return object->getWheelCount();
}
