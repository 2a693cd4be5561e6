// Where mounted images sit and aim: mount, image, muzzle and retraction transforms (tick and render
// forms), the first-person muzzle correction; and the client effects of image states: the image's
// own animation threads, state sounds, particle emitters, shell casings and image lights.
#include <cmath>

#include "audio/audio.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// The node's transform with its translation scaled by the object's scale; the render form scales
   /// the rotation part too.
   MatrixF scaledNode(const MatrixF& node, const Point3F& scale, bool render)
   {
      MatrixF m = node;
      Point3F p = m.getPosition();
      // Each axis is scaled on its own: a node at (1, 2, 0) under a scale of (2, 1, 1) sits at (2,
      // 2, 0). Only the position changes here, so the tick form keeps an unscaled rotation.
      p.set(p.x * scale.x, p.y * scale.y, p.z * scale.z);
      m.setPosition(p);
      if (render)
         m.scale(scale);
      return m;
   }

   /// The emitter records' maximum: the fourth state emitter replaces one.
   const U32 MaxEmitters = ShapeBase::MountedImage::MaxImageEmitters;
}

//--- mount and image transforms --------------------------------------------------------------------

void ShapeBase::getMountTransform(U32 mountPoint, MatrixF* mat)
{
   // The range check on mountPoint must come before it indexes mountPointNode. A missing
   // datablock, shape or node is no error: the caller then gets the object's own transform.
   if (mDataBlock && mShapeInstance && mountPoint < MaxMountPoints && mDataBlock->mountPointNode[mountPoint] != -1)
   {
      // The tick form has the nodes posed before it reads one; the render form below reads them as
      // they stand.
      animateNodesForQuery();
      const MatrixF& node = mShapeInstance->getNodeTransform(mDataBlock->mountPointNode[mountPoint]);
      mat->mul(getTransform(), scaledNode(node, getScale(), false));
      return;
   }
   *mat = getTransform();
}

// Follows the same fallback rule as getMountTransform, but starts from the render transform and
// scales the node's rotation part too.
void ShapeBase::getRenderMountTransform(U32 mountPoint, MatrixF* mat)
{
   if (mDataBlock && mShapeInstance && mountPoint < MaxMountPoints && mDataBlock->mountPointNode[mountPoint] != -1)
   {
      const MatrixF& node = mShapeInstance->getNodeTransform(mDataBlock->mountPointNode[mountPoint]);
      mat->mul(getRenderTransform(), scaledNode(node, getScale(), true));
      return;
   }
   *mat = getRenderTransform();
}

// The tick and render forms both come through here. It picks what carries the image, the eye or
// the mount node, then applies the matching offset from the datablock. Without an image in the
// slot the result is the object's own transform.
void ShapeBase::getImageBaseTransform(U32 slot, bool render, MatrixF* mat)
{
   ShapeBaseImageData* data = getMountedImage(slot);
   if (!data)
   {
      *mat = render ? getRenderTransform() : getTransform();
      return;
   }
   MatrixF carrier;
   if (isImageAtEye(slot))
   {
      if (render)
         getRenderEyeTransform(&carrier);
      else
         getEyeTransform(&carrier);
      // The offset is the right-hand factor, so it is measured in the eye's own axes and turns
      // with the view. The mount transform below is applied to its node in the same way.
      mat->mul(carrier, data->eyeOffset);
      return;
   }
   if (render)
      getRenderMountTransform(U32(data->mountPoint), &carrier);
   else
      getMountTransform(U32(data->mountPoint), &carrier);
   mat->mul(carrier, data->mountTransform);
}

// Both conditions are needed: an image with an eye offset still hangs on its mount node whenever
// the object is not seen in first person.
bool ShapeBase::isImageAtEye(U32 slot) const
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   return data && data->useEyeOffset && isFirstPerson();
}

// Takes the image's base transform and adds one node of the image's shape. It has two fallbacks:
// the object's transform when the slot is empty or out of range, and the image's base transform
// when the node cannot be used.
void ShapeBase::getImageNodeTransform(U32 slot, S32 node, bool render, MatrixF* mat)
{
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (!image || !image->dataBlock)
   {
      *mat = render ? getRenderTransform() : getTransform();
      return;
   }
   MatrixF base;
   if (render)
      getRenderImageTransform(slot, &base);
   else
      getImageTransform(slot, &base);
   TSShapeInstance* instance = image->shapeInstance;
   // The instance is tested before its shape's node count is read. A negative node is a normal
   // input here: the muzzle and retraction forms pass on whatever index the datablock holds.
   if (node < 0 || !instance || node >= S32(instance->getShape()->nodes.count))
   {
      *mat = base;
      return;
   }
   // The server never draws, so its image instance's nodes are posed on demand.
   if (!render && !isGhost())
      instance->animate();
   mat->mul(base, instance->getNodeTransform(node));
}

void ShapeBase::getImageTransform(U32 slot, MatrixF* mat)
{
   getImageBaseTransform(slot, false, mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, MatrixF* mat)
{
   getImageBaseTransform(slot, true, mat);
}

void ShapeBase::getImageTransform(U32 slot, S32 node, MatrixF* mat)
{
   getImageNodeTransform(slot, node, false, mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, S32 node, MatrixF* mat)
{
   getImageNodeTransform(slot, node, true, mat);
}

// The name is looked up on every call, so a caller that needs the same node often does better with
// the index form.
void ShapeBase::getImageTransform(U32 slot, StringTableEntry nodeName, MatrixF* mat)
{
   getImageTransform(slot, getNodeIndex(slot, nodeName), mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, StringTableEntry nodeName, MatrixF* mat)
{
   getRenderImageTransform(slot, getNodeIndex(slot, nodeName), mat);
}

void ShapeBase::getMuzzleTransform(U32 slot, MatrixF* mat)
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   if (!data)
   {
      *mat = getTransform();
      return;
   }
   // With a negative muzzleNode this yields the image's base transform, through the fallback in
   // getImageNodeTransform.
   getImageTransform(slot, data->muzzleNode, mat);
}

void ShapeBase::getRenderMuzzleTransform(U32 slot, MatrixF* mat)
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   if (!data)
   {
      *mat = getRenderTransform();
      return;
   }
   getRenderImageTransform(slot, data->muzzleNode, mat);
}

// Falls back in steps: the retraction node, then the muzzle node when retractNode is -1, then the
// image's base transform when that index is negative too.
void ShapeBase::getRetractionTransform(U32 slot, MatrixF* mat)
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   if (!data)
   {
      *mat = getTransform();
      return;
   }
   getImageTransform(slot, data->retractNode != -1 ? data->retractNode : data->muzzleNode, mat);
}

void ShapeBase::getRenderRetractionTransform(U32 slot, MatrixF* mat)
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   if (!data)
   {
      *mat = getRenderTransform();
      return;
   }
   getRenderImageTransform(slot, data->retractNode != -1 ? data->retractNode : data->muzzleNode, mat);
}

// Only the position is taken from the muzzle transform, so the aim correction of getMuzzleVector
// has no part in it.
void ShapeBase::getMuzzlePoint(U32 slot, Point3F* point)
{
   MatrixF m;
   getMuzzleTransform(slot, &m);
   *point = m.getPosition();
}

void ShapeBase::getRenderMuzzlePoint(U32 slot, Point3F* point)
{
   MatrixF m;
   getRenderMuzzleTransform(slot, &m);
   *point = m.getPosition();
}

//--- aiming ----------------------------------------------------------------------------------------

namespace
{
   /// Whether the image aims where its carrier's first-person camera looks.
   bool correctsAim(const ShapeBaseImageData* data, GameConnection* client)
   {
      // The comparison with 0 is exact: a camera even partly pulled back from first person turns
      // the correction off. The data and client pointers may both be null, and AI-controlled
      // clients keep the plain muzzle axis.
      return data && data->correctMuzzleVector && client && client->getCameraPos() == 0.0f && !client->isAIControlled();
   }
}

// Gives the corrected direction where the correction applies and succeeds, else the muzzle's y
// axis, which is the forward axis of these transforms.
void ShapeBase::getMuzzleVector(U32 slot, VectorF* vec)
{
   MatrixF muzzle;
   getMuzzleTransform(slot, &muzzle);
   if (correctsAim(getMountedImage(slot), getControllingClient()) && correctMuzzleVector(muzzle, vec))
      return;
   *vec = muzzle.getColumn(1);
}

void ShapeBase::getRenderMuzzleVector(U32 slot, VectorF* vec)
{
   MatrixF muzzle;
   getRenderMuzzleTransform(slot, &muzzle);
   if (correctsAim(getMountedImage(slot), getControllingClient()) && correctMuzzleVector(muzzle, vec))
      return;
   *vec = muzzle.getColumn(1);
}

// Looks 500 units ahead from the eye, takes the first hit or the far end as the aim point, and
// returns the unit vector from the muzzle to it. On false the result is left unwritten, so the
// caller must supply its own direction.
bool ShapeBase::correctMuzzleVector(const MatrixF& muzzle, VectorF* result)
{
   MatrixF eyeTransform;
   getEyeTransform(&eyeTransform);
   const Point3F eye = eyeTransform.getPosition();
   VectorF reach;
   // mulV only rotates, so reach is a world direction without the eye's position; that is added on
   // the next line.
   eyeTransform.mulV(VectorF(0.0f, 500.0f, 0.0f), &reach);
   const Point3F far = eye + reach;

   Point3F aim = far;
   if (Container* container = getContainer())
   {
      // The ray starts inside or close to this object, which would otherwise be the first thing
      // hit. The two collision calls must stay paired, so no return may be put between them.
      disableCollision();
      RayInfo info;
      if (container->castRay(eye, far, 0xFFFFFFFF, &info))
         aim = info.point;
      enableCollision();
   }
   // An aim point close to the eye is pushed out, so that the muzzle does not turn sideways at a
   // wall in front of it; a hit touching the eye is taken as it is.
   VectorF toAim = aim - eye;
   const F32 lengthSquared = toAim.lenSquared();
   // The limits are squares: 0.2 and 6 units. A hit 2 units away has a squared length of 4 and is
   // scaled by 6 / 2 = 3, which puts the aim point 6 units out on the same line of sight.
   if (lengthSquared > 0.04f && lengthSquared < 36.0f)
   {
      toAim *= 6.0f / std::sqrt(lengthSquared);
      aim = eye + toAim;
   }
   VectorF fromMuzzle = aim - muzzle.getPosition();
   // With the aim point within 0.2 units of the muzzle the direction would be erratic, or of zero
   // length and impossible to normalize.
   if (fromMuzzle.lenSquared() <= 0.04f)
      return false;
   fromMuzzle.normalize();
   *result = fromMuzzle;
   return true;
}

//--- client effects --------------------------------------------------------------------------------

void ShapeBase::updateImageAnimation(U32 slot, F32 dt)
{
   if (slot >= MaxMountedImages)
      return;
   MountedImage& image = mMountedImageList[slot];
   if (!image.dataBlock)
      return;
   if (TSShapeInstance* instance = image.shapeInstance)
      for (TSThread* thread : { image.ambientThread, image.animThread, image.spinThread, image.flashThread })
      {
         if (!thread)
            continue;
         // Thread positions are fractions of a run, so the step is time over duration. With dt
         // 0.032, a time scale of 2 and a duration of 0.64 seconds the thread moves on by 0.1.
         // During a transition the transition's own length is the measure.
         const F32 duration = thread->isInTransition() ? thread->transitionDuration : thread->getSequence().duration;
         // A sequence of no length would divide by zero.
         if (duration > 0.0f)
            instance->advancePos(thread, dt * thread->getTimeScale() / duration);
      }

   // The sound follows the object's render transform rather than the image's muzzle.
   if (image.stateSound != NULL_AUDIOHANDLE)
      alxSourceTransform(image.stateSound, getRenderTransform());

   const ShapeBaseHooks& hooks = getHooks();
   for (MountedImage::ImageEmitter& emitter : image.emitters)
   {
      if (!emitter.emitter)
         continue;
      // The time is tested before it is reduced, so an emitter with 0.01 seconds left still emits
      // for a whole step of 0.032 and is let go on the next call.
      if (emitter.time > 0.0f)
      {
         emitter.time -= dt;
         MatrixF at;
         getRenderImageTransform(slot, emitter.node, &at);
         // The step is passed in whole milliseconds with the fraction dropped: 0.0165 seconds
         // becomes 16.
         if (hooks.emitParticlesAtPoint)
            hooks.emitParticlesAtPoint(emitter.emitter, at.getPosition(), true, at.getColumn(1), getVelocity(),
                                U32(dt * 1000.0f));
      }
      else
      {
         if (hooks.deleteEmitterWhenEmpty)
            hooks.deleteEmitterWhenEmpty(emitter.emitter);
         // An empty record is skipped by this loop and is open for startImageEmitter to fill.
         emitter.emitter = nullptr;
      }
   }
}

// Tries three things in order: prolong the same emitter if it is already running, take an empty
// record, and last replace a running one.
void ShapeBase::startImageEmitter(MountedImage& image, const ShapeBaseImageData::StateData& state)
{
   if (!state.emitter)
      return;
   for (MountedImage::ImageEmitter& emitter : image.emitters)
   {
      SimObject* running = emitter.emitter;
      GameBase* object = dynamic_cast<GameBase*>(running);
      if (object && object->getDataBlock() == state.emitter && emitter.node == state.emitterNode)
      {
         // The time is only ever raised: with 0.5 seconds left, a state that asks for 0.2 leaves
         // it at 0.5. Re-entering a state therefore neither doubles the particles nor cuts them
         // short.
         emitter.time = getMax(emitter.time, state.emitterTime);
         return;
      }
   }
   // The last empty record, else the running one with the least time left (the first of equals).
   MountedImage::ImageEmitter* chosen = nullptr;
   for (MountedImage::ImageEmitter& emitter : image.emitters)
      if (!emitter.emitter)
         chosen = &emitter;
   if (!chosen)
   {
      chosen = &image.emitters[0];
      for (U32 i = 1; i < MaxEmitters; i++)
         if (image.emitters[i].time < chosen->time)
            chosen = &image.emitters[i];
   }
   chosen->time = state.emitterTime;
   chosen->node = state.emitterNode;
   const ShapeBaseHooks& hooks = getHooks();
   // Without the hook the record stays empty, whatever time and node were written to it, and
   // updateImageAnimation passes over it.
   chosen->emitter = hooks.makeParticleEmitter ? hooks.makeParticleEmitter(state.emitter) : nullptr;
}

void ShapeBase::ejectShellCasing(U32 slot)
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   const ShapeBaseHooks& hooks = getHooks();
   if (!data || !data->casing)
      return;
   MatrixF at;
   getImageTransform(slot, data->ejectNode, &at);

   // A copy in the object's own axes; the object's transform turns the final direction into the
   // world further down.
   Point3F direction = data->shellExitDir;
   // A zero direction would divide by zero.
   if (direction.lenSquared() > 0.0f)
      direction.normalize();
   const F32 a = data->shellExitVariance * M_PI_F / 180.0f;
   MatrixF orient;
   MathUtils::createOrientFromDirection(orient, direction);
   // A casing is a client effect: the effects' generator, so it cannot shift the simulation's numbers.
   const F32 u1 = gEffectRandGen.randF();
   const F32 u2 = gEffectRandGen.randF();
   // Each draw maps 0..1 onto angles from -a to a. With a variance of 30 degrees, a draw of 0.5
   // gives a side part of 0 and a draw of 1 gives 0.5, against a forward part of 1.
   Point3F r(std::sin(-a + 2.0f * a * u1), 1.0f, std::sin(-a + 2.0f * a * u2));
   if (r.len() > 0.0001f)
      r.normalize();
   Point3F local;
   orient.mulV(r, &local);
   Point3F velocity;
   getTransform().mulV(local, &velocity);
   velocity *= data->shellVelocity;
   // A casing thrown past the world's coordinates in a second is nowhere after its first step.
   const F32 m = SceneObject::MaxWorldCoordinate;
   // Written as "not all within the limit" on purpose: a NaN fails every comparison, so it is
   // turned away here as well. Testing for values above the limit would let it through.
   if (!(std::fabs(velocity.x) <= m && std::fabs(velocity.y) <= m && std::fabs(velocity.z) <= m))
      return;
   if (hooks.ejectCasing)
      hooks.ejectCasing(data->casing, at, velocity);
}

//--- image lights ----------------------------------------------------------------------------------

void ShapeBase::registerLights(LightManager* manager, bool lightingScene)
{
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      MountedImage& image = mMountedImageList[i];
      if (!image.dataBlock || image.dataBlock->lightType == ShapeBaseImageData::NoLight)
         continue;
      MatrixF mount;
      // The render form is used so that the light keeps to the image as it is drawn. The fire
      // start time passed below is one value shared by all slots.
      getRenderMountTransform(U32(image.dataBlock->mountPoint), &mount);
      image.updateLight(manager, lightingScene, mount.getPosition(), mFireLightStartTime);
   }
}

// Works out a brightness k from the light's type and age, scales the colour by it and hands the
// light to the manager. Nothing is added during scene lighting, for an expired fire light or for
// an unknown type.
void ShapeBase::MountedImage::updateLight(LightManager* manager, bool lightingScene, const Point3F& position,
                                          U32 startTime)
{
   if (lightingScene || !dataBlock)
      return;
   const F32 t = F32(Sim::getCurrentTime() - startTime);
   // A light time of 0 or less would divide by zero.
   const F32 period = F32(getMax(dataBlock->lightTime, 1));
   F32 k = 0.0f;
   switch (dataBlock->lightType)
   {
      case ShapeBaseImageData::ConstantLight:
         k = 1.0f;
         break;
      case ShapeBaseImageData::PulsingLight:
         // Swings between 0.15 and 1 and starts at 0.575. A full cycle takes two periods: a light
         // time of 1000 ms repeats every 2000 ms.
         k = 0.15f + 0.85f * 0.5f * (1.0f + std::sin(M_PI_F * t / period));
         break;
      case ShapeBaseImageData::WeaponFireLight:
         if (t > period)
            return;
         // Fades in a straight line: 50 ms into a light time of 200 ms, k is 0.75. The test above
         // keeps it from going negative.
         k = 1.0f - t / period;
         break;
      default:
         return;
   }
   // Keeps each channel within 0..1, since the datablock's colour may lie outside that range.
   auto unit = [](F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
   const ColorF& c = dataBlock->lightColor;
   light.type = LightInfo::Point;
   light.color = ColorF(unit(c.red * k), unit(c.green * k), unit(c.blue * k), unit(c.alpha * k));
   light.radius = dataBlock->lightRadius;
   light.pos = position + dataBlock->mountTransform.getPosition();
   if (manager)
      manager->addLight(&light);
}
