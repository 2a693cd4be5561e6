// Image slots of shapes: mounting with pending changes, the input flags and trigger, the state
// machine (entering states, immediate transitions, the tick update) and the image part of the
// ghost update.
//
// Image block of the ghost update (inside ShapeBase::packUpdate):
//   flag  any image bit; then for each of the 4 slots:
//     flag  the slot's bit; then:
//       flag  an image is mounted; then its datablock id - 3 (10)
//       net string  skin tag
//       flags wet, ammo, loaded, target, triggerDown
//       fire count (3)
//       in a first update only: flag the image is in its fire state
// An id that names no image datablock is a packet error. The server counts entries into the fire
// state modulo 8; a client plays the fire state once for each change of the count it sees.
#include "game/shapeBase.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mRandomGenerator.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   const S32 FireCountBits = 3;
   // The depth is tested before it is raised, so 16 calls can be nested and the next one returns
   // without doing anything.
   const U32 MaxImageStateDepth = 16;
   /// How many setImageState calls are running, one inside another.
   U32 gImageStateDepth = 0;
   const U32 FireCountMask = (1u << FireCountBits) - 1;

   /// The first immediate transition the slot's flags select, -1 for none.
   S32 immediateTransition(const ShapeBase::MountedImage& image, const ShapeBaseImageData::StateData& s)
   {
      // Each flag indexes a pair: entry 0 is the transition for a cleared flag, entry 1 for a set
      // one. The order is the priority: with both an ammo and a trigger transition selected, the
      // ammo one wins.
      const S32 choices[] = {
         s.transitionOnLoaded[image.loaded],       s.transitionOnAmmo[image.ammo],
         s.transitionOnTarget[image.target],       s.transitionOnWet[image.wet],
         s.transitionOnTrigger[image.triggerDown],
      };
      for (S32 next : choices)
         if (next != -1)
            return next;
      return -1;
   }

   bool isCyclic(TSShapeInstance* instance, TSThread* thread)
   {
      return (instance->getShape()->sequences[thread->getSequenceIndex()].flags & TSShape::Sequence::SeqCyclic) != 0;
   }

   F32 sequenceDuration(TSShapeInstance* instance, S32 sequence)
   {
      return instance->getShape()->sequences[sequence].duration;
   }
}

//--- queries ---------------------------------------------------------------------------------------

ShapeBaseImageData* ShapeBase::getPendingImage(U32 slot) const
{
   // Null means either that nothing waits or that the waiting id no longer finds an image
   // datablock. setImageState looks at pendingImage itself to tell the two apart.
   if (slot >= MaxMountedImages || mMountedImageList[slot].pendingImage == NoPendingImage)
      return nullptr;
   return dynamic_cast<ShapeBaseImageData*>(Sim::findObjectById(mMountedImageList[slot].pendingImage));
}

bool ShapeBase::isImageFiring(U32 slot) const
{
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   // Goes by the state's own fire flag, not by the datablock's fireState index that setImageState
   // counts shots with.
   return image && image->dataBlock && image->state && image->state->fire;
}

S32 ShapeBase::getMountSlot(ShapeBaseImageData* image) const
{
   // The null test inside the loop keeps a null image from matching an empty slot, so asking for
   // null gives -1.
   for (U32 i = 0; i < MaxMountedImages; i++)
      if (image && mMountedImageList[i].dataBlock == image)
         return S32(i);
   return -1;
}

NetStringHandle ShapeBase::getImageSkinTag(U32 slot) const
{
   return getMountedImage(slot) ? mMountedImageList[slot].skinTag : NetStringHandle();
}

const char* ShapeBase::getImageState(U32 slot) const
{
   return getMountedImage(slot) && mMountedImageList[slot].state ? mMountedImageList[slot].state->name : nullptr;
}

bool ShapeBase::getImageTriggerState(U32 slot) const
{
   // False on a ghost even though unpackImageUpdate stores the trigger flag there.
   return !isGhost() && getMountedImage(slot) && mMountedImageList[slot].triggerDown;
}

bool ShapeBase::getImageAmmoState(U32 slot) const
{
   return getMountedImage(slot) && mMountedImageList[slot].ammo;
}

bool ShapeBase::getImageLoadedState(U32 slot) const
{
   return getMountedImage(slot) && mMountedImageList[slot].loaded;
}

bool ShapeBase::getImageWetState(U32 slot) const
{
   return getMountedImage(slot) && mMountedImageList[slot].wet;
}

U32 ShapeBase::getImageFireState(U32 slot) const
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   // An image without a fire state gives 0, the same as one whose fire state is number 0;
   // unpackImageUpdate then enters state 0.
   return data && data->fireState >= 0 ? U32(data->fireState) : 0;
}

S32 ShapeBase::getNodeIndex(U32 slot, StringTableEntry name) const
{
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (!image || !image->dataBlock || image->dataBlock->shape.isNull() || !name || !name[0])
      return -1;
   TSShape* shape = image->dataBlock->shape;
   return shape->findNode(shape->findName(name));
}

// Searches depth first for a state marked as firing that can be reached with the slot's present
// flags, supposing the trigger is pulled and timeouts run out. A state of -1 starts from the
// current one. The depth limit ends the search in a machine that loops: a path covers at most six
// states, depth 0 to 5.
bool ShapeBase::isImageReady(U32 slot, S32 state, U32 depth) const
{
   const ShapeBaseImageData* data = getMountedImage(slot);
   if (depth > 5 || !data)
      return false;
   const MountedImage& image = mMountedImageList[slot];
   const ShapeBaseImageData::StateData& s = state == -1 && image.state ? *image.state : data->getState(U32(state));
   if (s.fire)
      return true;
   // A state that ignores loading here is followed as if the image were loaded, whatever the
   // slot's flag says.
   const S32 loaded = s.ignoreLoadedForReady ? s.transitionOnLoaded[1] : s.transitionOnLoaded[image.loaded];
   const S32 next[] = { loaded,
                        s.transitionOnAmmo[image.ammo],
                        s.transitionOnTarget[image.target],
                        s.transitionOnWet[image.wet],
                        s.transitionOnTrigger[1],
                        s.transitionOnTimeout };
   for (S32 n : next)
      if (n != -1 && isImageReady(slot, n, depth + 1))
         return true;
   return false;
}

// Looks at all slots, since the object's place in the light set is shared by them: unmountImage
// gives it up only when no remaining image has a light.
bool ShapeBase::hasImageLight() const
{
   for (const MountedImage& image : mMountedImageList)
      if (image.dataBlock && image.dataBlock->lightType != ShapeBaseImageData::NoLight)
         return true;
   return false;
}

//--- flags and trigger -----------------------------------------------------------------------------

void ShapeBase::setImageTriggerState(U32 slot, bool trigger)
{
   // The server owns the trigger; a ghost's flag changes through unpackImageUpdate.
   if (isGhost() || !getMountedImage(slot))
      return;
   MountedImage& image = mMountedImageList[slot];
   if (image.triggerDown == trigger)
      return;
   image.triggerDown = trigger;
   markDirty(ImageMaskN << slot);
   // Runs the state machine at once with no time passed, so a pull can act before the next timed
   // step. A state that waits for its timeout still holds until its delay is used up.
   updateImageState(slot, 0.0f);
}

void ShapeBase::setImageAmmoState(U32 slot, bool ammo)
{
   ShapeBaseImageData* data = getMountedImage(slot);
   // An energy image's ammo follows its carrier's energy.
   if (!data || data->usesEnergy || mMountedImageList[slot].ammo == ammo)
      return;
   markDirty(ImageMaskN << slot);
   // Unlike the trigger, this does not run the state machine: the new value is looked at when the
   // slot's state is next updated or entered.
   mMountedImageList[slot].ammo = ammo;
}

void ShapeBase::setImageLoadedState(U32 slot, bool loaded)
{
   if (!getMountedImage(slot) || mMountedImageList[slot].loaded == loaded)
      return;
   markDirty(ImageMaskN << slot);
   mMountedImageList[slot].loaded = loaded;
}

void ShapeBase::setImageWetState(U32 slot, bool wet)
{
   if (!getMountedImage(slot) || mMountedImageList[slot].wet == wet)
      return;
   markDirty(ImageMaskN << slot);
   mMountedImageList[slot].wet = wet;
}

//--- mounting --------------------------------------------------------------------------------------

bool ShapeBase::mountImage(ShapeBaseImageData* image, U32 slot, bool loaded, const NetStringHandle& skin)
{
   AssertFatal(slot < MaxMountedImages, "ShapeBase::mountImage - slot out of range");
   MountedImage& mounted = mMountedImageList[slot];
   // Asking again for the image and skin already in the slot cancels any change still waiting, and
   // `loaded` is not applied. Skins are compared by tag index.
   if (mounted.dataBlock && mounted.dataBlock == image && mounted.skinTag.getIndex() == skin.getIndex())
   {
      mounted.pendingImage = NoPendingImage;
      mounted.pendingSkinTag = NetStringHandle();
      return true;
   }
   setImage(slot, image, skin, loaded, false, false, false);
   // An object not yet added to the simulation is not put into the light set here.
   if (image && image->lightType != ShapeBaseImageData::NoLight && isProperlyAdded())
      Sim::getLightSet()->addObject(this);
   return true;
}

bool ShapeBase::unmountImage(U32 slot)
{
   AssertFatal(slot < MaxMountedImages, "ShapeBase::unmountImage - slot out of range");
   // Read before setImage clears the slot, so the result tells whether there was an image to
   // remove.
   const bool mounted = mMountedImageList[slot].dataBlock != nullptr;
   // Removal is not put off by a state that forbids image changes: setImage makes only a
   // replacement wait, and null is none.
   if (mounted)
      setImage(slot, nullptr, NetStringHandle(), true, false, false, false);
   if (!hasImageLight())
      Sim::getLightSet()->removeObject(this);
   return mounted;
}

// Ends in one of three ways: the same image takes at most a new skin, a replacement that must wait
// is noted as pending, or the slot is cleared and filled anew and its state machine started at
// state 0. Null clears the slot and stops there.
void ShapeBase::setImage(U32 slot, ShapeBaseImageData* image, const NetStringHandle& skin, bool loaded, bool ammo,
                         bool triggerDown, bool target)
{
   AssertFatal(slot < MaxMountedImages, "ShapeBase::setImage - slot out of range");
   MountedImage& mounted = mMountedImageList[slot];

   if (mounted.dataBlock == image && image)
   {
      // Choosing the mounted image again withdraws the change that was waiting.
      mounted.pendingImage = NoPendingImage;
      mounted.pendingSkinTag = NetStringHandle();
      if (!(mounted.skinTag.getIndex() == skin.getIndex()))
      {
         mounted.skinTag = skin;
         if (!isGhost())
            markDirty(ImageMaskN << slot);
         else if (mounted.shapeInstance && !skin.isNull())
            mounted.shapeInstance->reSkin(skin);
      }
      return;
   }

   // A replacement waits for a state that allows it.
   if (!isGhost() && mounted.dataBlock && image && mounted.state && !mounted.state->allowImageChange)
   {
      // Kept by id, not by pointer, so that a datablock deleted in the meantime is noticed on
      // lookup. Ammo, trigger and target are not kept; setImageState mounts the waiting image with
      // all three false.
      mounted.pendingImage = image->getId();
      mounted.pendingSkinTag = skin;
      mounted.pendingLoaded = loaded;
      return;
   }

   markDirty(ImageMaskN << slot);
   // Called before the reset, since imageScriptCallback finds the datablock to call through the
   // slot and does nothing once that is empty.
   if (!isGhost() && mounted.dataBlock)
      imageScriptCallback(slot, gStringTable->insert("onUnmount"));
   resetImageSlot(slot);
   if (!image)
      return;

   mounted.dataBlock = image;
   // The state is set before setImageState runs, which is why that call below is forced: unforced,
   // it would find the slot already in state 0 and take the short path for re-entering a state.
   mounted.state = &image->stateData[0];
   mounted.skinTag = skin;
   if (!image->shape.isNull())
   {
      mounted.shapeInstance = new TSShapeInstance(image->shape, isGhost());
      if (isGhost())
      {
         mounted.shapeInstance->cloneMaterialList();
         if (!skin.isNull())
            mounted.shapeInstance->reSkin(skin);
      }
   }
   mounted.loaded = loaded;
   mounted.ammo = ammo;
   mounted.triggerDown = triggerDown;
   mounted.target = target;
   // On the server these stay null, and the thread work in setImageState and updateImageState is
   // skipped by testing them.
   mounted.ambientThread = mounted.animThread = mounted.flashThread = mounted.spinThread = nullptr;
   mounted.cycleReported = false;

   if (isGhost() && mounted.shapeInstance)
   {
      TSShapeInstance* instance = mounted.shapeInstance;
      if (image->isAnimated)
      {
         mounted.animThread = instance->addThread();
         // Stands still until a state with a sequence sets its speed; the ambient thread below
         // runs from the start.
         mounted.animThread->setTimeScale(0.0f);
      }
      if (image->hasFlash)
      {
         mounted.flashThread = instance->addThread();
         mounted.flashThread->setTimeScale(0.0f);
      }
      if (image->ambientSequence != -1)
      {
         mounted.ambientThread = instance->addThread();
         instance->setSequence(mounted.ambientThread, image->ambientSequence, 0.0f);
         mounted.ambientThread->setTimeScale(1.0f);
      }
      if (image->spinSequence != -1)
      {
         mounted.spinThread = instance->addThread();
         instance->setSequence(mounted.spinThread, image->spinSequence, 0.0f);
         mounted.spinThread->setTimeScale(1.0f);
      }
   }

   setImageState(slot, 0, true);
   updateMass();
   // The scripts of the first states may already have replaced or removed the image, and then its
   // onMount is not called.
   if (!isGhost() && mounted.dataBlock == image)
      imageScriptCallback(slot, gStringTable->insert("onMount"));
}

// Empties the slot and frees what it holds. fireCount is left alone, so the count the server sends
// and the one a client compares it with run on across a change of image. Any pending change is
// dropped too, so a caller that still needs it must copy it out first.
void ShapeBase::resetImageSlot(U32 slot)
{
   if (slot >= MaxMountedImages)
      return;
   MountedImage& image = mMountedImageList[slot];
   delete image.shapeInstance;
   image.shapeInstance = nullptr;
   // The threads were added by the instance just deleted, so their pointers go with it.
   image.ambientThread = image.animThread = image.flashThread = image.spinThread = nullptr;
   // Stops whatever sound the slot last started, looping or not; destroyImageSlots stops looping
   // ones only.
   if (image.stateSound != NULL_AUDIOHANDLE)
      alxStop(image.stateSound);
   image.stateSound = NULL_AUDIOHANDLE;
   image.stateSoundLooping = false;
   const ShapeBaseHooks& hooks = getHooks();
   for (MountedImage::ImageEmitter& emitter : image.emitters)
   {
      // The emitter is handed to the hook instead of being deleted here, and the slot forgets it
      // either way.
      if (emitter.emitter && hooks.deleteEmitterWhenEmpty)
         hooks.deleteEmitterWhenEmpty(emitter.emitter);
      emitter.emitter = nullptr;
      emitter.time = 0.0f;
   }
   image.dataBlock = nullptr;
   image.pendingImage = NoPendingImage;
   image.skinTag = NetStringHandle();
   image.pendingSkinTag = NetStringHandle();
   image.state = nullptr;
   image.delayTime = 0.0f;
   image.ammo = false;
   image.triggerDown = false;
   image.loaded = false;
   updateMass();
}

// Releases every slot's instance, looping sound, emitters and tags without calling scripts or
// updateMass. A sound that does not loop is left to play to its end.
void ShapeBase::destroyImageSlots()
{
   const ShapeBaseHooks& hooks = getHooks();
   for (MountedImage& image : mMountedImageList)
   {
      delete image.shapeInstance;
      image.shapeInstance = nullptr;
      if (image.stateSound != NULL_AUDIOHANDLE && image.stateSoundLooping)
         alxStop(image.stateSound);
      image.stateSound = NULL_AUDIOHANDLE;
      for (MountedImage::ImageEmitter& emitter : image.emitters)
      {
         if (emitter.emitter && hooks.deleteEmitterWhenEmpty)
            hooks.deleteEmitterWhenEmpty(emitter.emitter);
         emitter.emitter = nullptr;
      }
      image.dataBlock = nullptr;
      image.state = nullptr;
      image.skinTag = NetStringHandle();
      image.pendingSkinTag = NetStringHandle();
   }
}

// Calls the method on the image's datablock with the object's id and the slot number. The script
// can change or empty the slot, so a caller has to check the slot again before using what it read
// earlier.
void ShapeBase::imageScriptCallback(U32 slot, StringTableEntry method)
{
   ShapeBaseImageData* data = getMountedImage(slot);
   if (isGhost() || !data || !method || !method[0])
      return;
   Con::executef(data, method, Con::getIntArg(S32(getId())), Con::getIntArg(S32(slot)));
}

//--- the state machine -----------------------------------------------------------------------------

void ShapeBase::setImageState(U32 slot, U32 newState, bool force)
{
   // Enters newState and keeps following transitions until a state holds. An unforced call to the
   // state already current only restarts it; `force` runs the full entry even then, and lets a
   // client into the fire state.
   if (slot >= MaxMountedImages)
      return;
   MountedImage& image = mMountedImageList[slot];
   if (!image.dataBlock)
      return;
   // State scripts may pull triggers and change images, which enters states again from inside this
   // call; scripts that keep doing so are stopped before the stack runs out.
   if (gImageStateDepth >= MaxImageStateDepth)
      return;
   // Lowers the count on each of the many ways out of this function. The count is shared by all
   // objects, so scripts that pass control from one object to another are limited as well.
   struct DepthGuard
   {
      DepthGuard() { gImageStateDepth++; }
      ~DepthGuard() { gImageStateDepth--; }
   } depthGuard;

   // Every pass of this loop is one transition; a machine that cycles through immediate
   // transitions would loop for ever: it is cut here, in the last state it entered, and says so
   // once per mount.
   for (U32 passes = 0; image.dataBlock; passes++)
   {
      // Read again on each pass and compared after the state's script, which may have put another
      // image into the slot.
      ShapeBaseImageData* data = image.dataBlock;
      if (passes > MaxImmediateTransitions)
      {
         if (!image.cycleReported)
         {
            image.cycleReported = true;
            Con::errorf("ShapeBase::setImageState - image \"%s\" in slot %u of object %u cycles through immediate "
                        "transitions; stopped after %d in state \"%s\"",
                        data->getName() ? data->getName() : "", slot, getId(), S32(MaxImmediateTransitions),
                        image.state && image.state->name ? image.state->name : "");
         }
         return;
      }
      // Also catches a negative index: -1 becomes 4294967295 as a U32 and lands in state 0.
      if (newState >= U32(ShapeBaseImageData::MaxStates))
         newState = 0;
      const ShapeBaseImageData::StateData& stateData = data->stateData[newState];

      // A client enters the fire state only when the server's count of shots says so.
      if (isGhost() && !force && S32(newState) == data->fireState && image.state != &stateData)
         return;
      // Comes before the test for re-entry, so a state that times out into itself ejects a shell
      // each time round.
      if (isGhost() && stateData.ejectShell)
         ejectShellCasing(slot);
      // Done ahead of the fire state's script, so that script meets the shape already animated.
      if (!isGhost() && S32(newState) == data->fireState && mShapeInstance)
         mShapeInstance->animate();

      // A state that leads to itself restarts its timeout, flash and script, but plays no new
      // sound, gives no recoil and does not raise fireCount. A client may repeat its fire state
      // this way without a new count from the server, since the test above refuses only entry from
      // another state.
      if (!force && image.state == &stateData)
      {
         image.delayTime = stateData.timeoutValue;
         // Threads live on clients and scripts run on the server, so their order does not matter;
         // the threads go first, before a script can change the image.
         if (image.animThread && image.shapeInstance && stateData.sequence != -1 && stateData.flashSequence)
         {
            // Client threads only: the effects' generator, so drawing them cannot shift the simulation's numbers.
            image.shapeInstance->setSequence(image.animThread, stateData.sequence, gEffectRandGen.randF());
            // Speed 0 holds the random frame just picked, until the next entry picks another.
            image.animThread->setTimeScale(0.0f);
            if (image.flashThread)
               image.shapeInstance->setSequence(image.flashThread, image.flashThread->getSequenceIndex(), 0.0f);
         }
         if (!isGhost() && stateData.script)
            imageScriptCallback(slot, stateData.script);
         return;
      }

      // Saved before being overwritten: the spin ramp below needs the state being left and how
      // much of its time remained.
      const ShapeBaseImageData::StateData* lastState = image.state;
      const F32 lastDelay = image.delayTime;
      // Set before anything that can call back, so that setImage and scripts see the new state.
      image.state = &stateData;

      // Only a looping sound is cut with its state; any other plays on after the state is left.
      if (image.stateSound != NULL_AUDIOHANDLE && image.stateSoundLooping)
      {
         alxStop(image.stateSound);
         image.stateSound = NULL_AUDIOHANDLE;
      }

      // The state now current allows the change, so setImage will not put it off a second time.
      // The state's own sound, recoil and script are not run when the image is replaced here.
      if (image.pendingImage != NoPendingImage && stateData.allowImageChange)
      {
         ShapeBaseImageData* next = getPendingImage(slot);
         // Copied because setImage takes the skin by reference and resetImageSlot clears
         // pendingSkinTag before the new image's tag is stored.
         const NetStringHandle skin = image.pendingSkinTag;
         const bool loaded = image.pendingLoaded;
         // An id of 0 with no datablock empties the slot; any other id that finds nothing is
         // dropped below and the entry goes on.
         if (next || image.pendingImage == 0)
         {
            setImage(slot, next, skin, loaded, false, false, false);
            return;
         }
         // The waiting datablock is gone: nothing to change to.
         image.pendingImage = NoPendingImage;
         image.pendingSkinTag = NetStringHandle();
      }

      TSShapeInstance* instance = image.shapeInstance;
      // A cyclic sequence would run on through a state that has none of its own, so it is rewound
      // and stopped; one that does not cycle is left as it is.
      if (image.animThread && instance && isCyclic(instance, image.animThread))
      {
         instance->setSequence(image.animThread, image.animThread->getSequenceIndex(), 0.0f);
         image.animThread->setTimeScale(0.0f);
      }
      if (image.flashThread && instance)
      {
         instance->setSequence(image.flashThread, image.flashThread->getSequenceIndex(), 0.0f);
         image.flashThread->setTimeScale(0.0f);
      }

      // Flags are tried before the state does its work: a state passed through here sets no
      // timeout, plays no sound, counts no shot and runs no script. This holds for a state with
      // waitForTimeout too, which makes only updateImageState wait.
      if (const S32 next = immediateTransition(image, stateData); next != -1)
      {
         newState = U32(next);
         // Force covers only the state that was asked for; on a client the states that follow obey
         // the fire state rule again.
         force = false;
         continue;
      }

      image.delayTime = stateData.timeoutValue;
      // Comes after the flag transitions were tried, so a state that changes `loaded` does not
      // react to its own change until a later look at the flags.
      if (stateData.loaded != ShapeBaseImageData::IgnoreLoaded)
         image.loaded = stateData.loaded == ShapeBaseImageData::Loaded;
      if (!isGhost() && S32(newState) == data->fireState)
      {
         markDirty(ImageMaskN << slot);
         // Wraps from 7 to 0. A client tests only whether the count differs, so the wrap is seen
         // as a shot like any other.
         image.fireCount = (image.fireCount + 1) & FireCountMask;
      }
      if (stateData.recoil != ShapeBaseImageData::NoRecoil)
         onImageRecoil(slot, stateData.recoil);
      if (isGhost() && stateData.sound)
      {
         const MatrixF& at = getRenderTransform();
         image.stateSound = alxPlayProfile(stateData.sound, &at);
         S32 looping = 0;
         // Asked of the source and remembered, because the slot needs it later to decide whether
         // leaving the state stops the sound.
         if (image.stateSound != NULL_AUDIOHANDLE)
            alxGetSourcei(image.stateSound, AL_LOOPING, &looping);
         image.stateSoundLooping = looping == 1;
      }

      if (image.animThread && instance && stateData.sequence != -1)
      {
         // Forward play starts at position 0, reverse play at 1 with a negative speed.
         instance->setSequence(image.animThread, stateData.sequence, stateData.direction ? 0.0f : 1.0f);
         const F32 duration = sequenceDuration(instance, stateData.sequence);
         // Fits the sequence to the state's time: a 0.5 second sequence in a 0.25 second state
         // plays at speed 2, or -2 in reverse, and ends as the state does. Without scaling, or
         // with a timeout of 0 that would divide by zero, the speed is 1.
         const F32 scale =
            stateData.scaleAnimation && stateData.timeoutValue != 0.0f ? duration / stateData.timeoutValue : 1.0f;
         if (!stateData.flashSequence)
            image.animThread->setTimeScale(stateData.direction ? scale : -scale);
         else
         {
            // A flash shows one frame instead of playing: the start set above is replaced by a
            // random position and held there, while the flash thread plays the visibility
            // sequence.
            instance->setSequence(image.animThread, stateData.sequence, gEffectRandGen.randF());
            image.animThread->setTimeScale(0.0f);
            if (image.flashThread && stateData.sequenceVis != -1)
            {
               instance->setSequence(image.flashThread, stateData.sequenceVis, 0.0f);
               image.flashThread->setTimeScale(scale);
            }
         }
      }

      if (isGhost() && stateData.emitter)
         startImageEmitter(image, stateData);

      if (image.spinThread)
      {
         const S32 lastSpin = lastState ? lastState->spin : S32(ShapeBaseImageData::IgnoreSpin);
         switch (stateData.spin)
         {
            case ShapeBaseImageData::StopSpin:
               image.spinThread->setTimeScale(0.0f);
               break;
            case ShapeBaseImageData::SpinUp:
            case ShapeBaseImageData::SpinDown:
            {
               // With both ramps 1 second long, a spin up left with 0.75 to go has reached speed
               // 0.25. The spin down then gets a delay of 1 * (1 - 0.75) = 0.25, and
               // updateImageState works out 0.25 / 1, the same speed.
               const S32 opposite = stateData.spin == ShapeBaseImageData::SpinUp ? ShapeBaseImageData::SpinDown
                                                                                 : ShapeBaseImageData::SpinUp;
               // Turning round part way keeps the wheel's speed: only the rest of the ramp is left (a ramp
               // of no time would divide by zero).
               if (lastSpin == opposite && stateData.timeoutValue != 0.0f)
                  image.delayTime *= 1.0f - lastDelay / stateData.timeoutValue;
               break;
            }
            case ShapeBaseImageData::FullSpin:
               image.spinThread->setTimeScale(1.0f);
               break;
            // Any other spin value leaves the wheel at the speed it has.
            default:
               break;
         }
      }

      if (!isGhost() && stateData.script)
      {
         imageScriptCallback(slot, stateData.script);
         // The script may have changed or removed the image: its own setImage ran the machine.
         if (image.dataBlock != data || image.state != &stateData)
            return;
      }

      // A state of no duration moves on within the same call, but only after its sound, recoil and
      // script have run, unlike the flag transitions above.
      if (image.delayTime == 0.0f && stateData.transitionOnTimeout != -1)
      {
         newState = U32(stateData.transitionOnTimeout);
         force = false;
         continue;
      }
      return;
   }
}

// Advances one slot by dt: time first, then energy and the ammo flag that follows from it, then at
// most one call into setImageState, and the spin ramp only if the state stays. A dt of 0 just
// looks at the flags again.
void ShapeBase::updateImageState(U32 slot, F32 dt)
{
   if (slot >= MaxMountedImages)
      return;
   MountedImage& image = mMountedImageList[slot];
   ShapeBaseImageData* data = image.dataBlock;
   if (!data || !image.state)
      return;
   const ShapeBaseImageData::StateData& stateData = *image.state;
   // The timeout fires on the step that brings the delay to zero or below: 0.1 in steps of 0.032
   // goes 0.068, 0.036, 0.004, -0.028, so on the fourth. The overshoot is not carried into the
   // next state, which starts with its full timeout.
   image.delayTime -= dt;

   if (data->usesEnergy)
   {
      // A drain of no number would leave the energy no number; the level stands.
      const F32 drained = getEnergyLevel() - stateData.energyDrain * dt;
      const F32 energy = std::isnan(drained) ? getEnergyLevel() : getMax(0.0f, drained);
      setEnergyLevel(energy);
      if (!isGhost())
      {
         // Energy must be above the minimum: with minEnergy 5, a level of exactly 5 counts as no
         // ammo. A ghost skips this and takes the flag from the server's update.
         const bool ammo = energy > data->minEnergy;
         if (ammo != image.ammo)
         {
            markDirty(ImageMaskN << slot);
            image.ammo = ammo;
         }
      }
   }

   // A state with waitForTimeout ignores its flags until its delay is used up; others answer to
   // them on any step.
   if (image.delayTime <= 0.0f || !stateData.waitForTimeout)
   {
      // A transition selected by a flag goes before the timeout's, even when both are due.
      S32 next = immediateTransition(image, stateData);
      if (next == -1 && image.delayTime <= 0.0f)
         next = stateData.transitionOnTimeout;
      if (next != -1)
      {
         setImageState(slot, U32(next), false);
         // setImageState may have moved the slot to another state or image, so the ramp below must
         // not go on with the old stateData.
         return;
      }
   }

   // A ramp of no time would divide by zero.
   if (image.spinThread && stateData.timeoutValue != 0.0f)
   {
      // With a timeout of 0.5 and 0.125 left, a spin up has reached speed 0.75 and a spin down has
      // dropped to 0.25.
      if (stateData.spin == ShapeBaseImageData::SpinUp)
         image.spinThread->setTimeScale(1.0f - image.delayTime / stateData.timeoutValue);
      else if (stateData.spin == ShapeBaseImageData::SpinDown)
         image.spinThread->setTimeScale(image.delayTime / stateData.timeoutValue);
   }
}

//--- network ---------------------------------------------------------------------------------------

void ShapeBase::packImageUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // unpackImageUpdate reads these fields in the same order and widths; a change to one side needs
   // the same change to the other, or everything after it in the stream is misread.
   if (!stream->writeFlag(mask & ImageMask))
      return;
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      if (!stream->writeFlag(mask & (ImageMaskN << i)))
         continue;
      const MountedImage& image = mMountedImageList[i];
      writeDataBlockId(stream, image.dataBlock);
      conn->packNetStringHandle(stream, image.skinTag);
      stream->writeFlag(image.wet);
      stream->writeFlag(image.ammo);
      stream->writeFlag(image.loaded);
      stream->writeFlag(image.target);
      stream->writeFlag(image.triggerDown);
      stream->writeInt(image.fireCount & FireCountMask, FireCountBits);
      // The reader has no mask and decides by whether its object has been added yet. Both tests
      // must agree, or the bits after this one are read out of step.
      if (mask & InitialUpdateMask)
         stream->writeFlag(isImageFiring(i));
   }
}

// Returns false with the connection's error set when the update cannot be read. The slot's flags
// are stored as they arrive, but no image is mounted and no state entered until the whole slot has
// been read and the stream found valid.
bool ShapeBase::unpackImageUpdate(NetConnection* conn, BitStream* stream)
{
   if (!stream->readFlag())
      return true;
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      if (!stream->readFlag())
         continue;
      SimObjectId id = 0;
      ShapeBaseImageData* data = nullptr;
      // An id of 0 is an empty slot and skips the lookup, leaving data null.
      if (!readDataBlockId(stream, &id) ||
          (id != 0 && !(data = dynamic_cast<ShapeBaseImageData*>(Sim::findObjectById(id)))))
      {
         NetConnection::setLastError("Invalid packet (mounted images).");
         return false;
      }
      const NetStringHandle skin = conn->unpackNetStringHandle(stream);
      MountedImage& image = mMountedImageList[i];
      image.wet = stream->readFlag();
      image.ammo = stream->readFlag();
      image.loaded = stream->readFlag();
      image.target = stream->readFlag();
      image.triggerDown = stream->readFlag();
      const U32 count = stream->readInt(FireCountBits);
      // Taken once and used for both reading and acting, so the extra flag and the handling below
      // cannot disagree.
      const bool firstUpdate = !isProperlyAdded();
      const bool firing = firstUpdate ? stream->readFlag() : false;
      if (!stream->isValid())
      {
         NetConnection::setLastError("Invalid packet (mounted images).");
         return false;
      }

      if (data != image.dataBlock || skin.getIndex() != image.skinTag.getIndex())
      {
         // The flags go in by value, which is why they outlast the reset that clears them in the
         // slot. If only the skin differs, setImage just applies the new skin and the state is
         // kept.
         setImage(i, data, skin, image.loaded, image.ammo, image.triggerDown, false);
         image.target = false;
      }
      if (!firstUpdate)
      {
         // Any difference plays one shot, however many the server counted in between; exactly
         // eight would look like none.
         if (count != image.fireCount)
         {
            image.fireCount = count;
            // Forced, because an unforced call on a client refuses the fire state, and because a
            // shot that arrives while the state is still current must restart it in full.
            setImageState(i, getImageFireState(i), true);
            if (data && data->lightType == ShapeBaseImageData::WeaponFireLight)
               mFireLightStartTime = Sim::getCurrentTime();
         }
         // Lets the machine answer to the flags just received without letting time pass.
         updateImageState(i, 0.0f);
      }
      else if (image.dataBlock)
      {
         // On the first update the count is only taken over, so shots fired before the object
         // reached this client are not played. The extra flag alone decides whether it starts in
         // the fire state, or in state 0 if the image has none.
         image.fireCount = count;
         if (firing)
            setImageState(i, U32(image.dataBlock->fireState < 0 ? 0 : image.dataBlock->fireState), true);
      }
   }
   return true;
}
