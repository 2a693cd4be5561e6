// The player's animation: the action thread chosen from the action table, the arm and head poses,
// recoil, death animations with the body's fall to the ground, and footsteps with their puffs,
// prints and sounds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "dgl/materialPropertyMap.h"
#include "fx/particleEmitter.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "player/player.h"
#include "player/playerSounds.h"
#include "sim/container.h"
#include "game/decalData.h"
#include "terrain/terrainBlock.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// The most particles one footstep puff makes.
   const S32 MaxFootPuffParticles = 1000;

   constexpr F32 ActionTransitionTime = 0.25f;
   constexpr F32 JumpTransitionTime = 0.15f;
   // The arm and head-pitch threads map -80..+80 degrees onto 0..1.
   constexpr F32 LookPitchMin = -1.3962634f;
   constexpr F32 LookPitchSpan = 2.7925270f;
   /// The spine's channels held still while an action that is not first person plays in first person.
   constexpr U32 HeldNodeMode = TSShapeInstance::NodeLockRotation | TSShapeInstance::NodeLockPosX |
                                TSShapeInstance::NodeLockPosY | TSShapeInstance::NodeLockPosZ;
   constexpr U32 FootstepMask = TerrainObjectType | InteriorObjectType | VehicleObjectType;
   constexpr U32 GroundConformMask = StaticObjectType | TerrainObjectType | InteriorObjectType | StaticShapeObjectType;

   /// Advances one thread by `seconds` at its own time scale, as the instance does for all of them.
   void advanceThread(TSShapeInstance* instance, TSThread* thread, F32 seconds)
   {
      const F32 duration = thread->isInTransition() ? thread->transitionDuration : thread->getSequence().duration;
      if (duration > 0.0f)
         instance->advancePos(thread, seconds * thread->getTimeScale() / duration);
   }

   /// Sets a thread's position by advancing it by the difference, so that triggers and transitions
   /// see the move.
   void moveThreadTo(TSShapeInstance* instance, TSThread* thread, F32 position)
   {
      // Advancing by nothing a thread outside a transition, not tracking a path, at a position
      // inside 0..1 that neither the wrap nor the clamp moves, leaves its position, keys (chosen
      // from the position whenever it is set) and the instance's dirt as they are.
      const F32 pos = thread->getPos();
      if (position - pos == 0.0f && !thread->isInTransition() && !thread->tracksPath && pos >= 0.0f && pos < 1.0f &&
          !std::signbit(pos))
         return;
      instance->advancePos(thread, position - pos);
   }

   const MaterialPropertyMap::MapEntry* materialEntry(S32 index)
   {
      if (index < 0)
         return nullptr;
      const MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
      return map ? map->getEntry(index) : nullptr;
   }
}

//--- the threads of a new shape -------------------------------------------------------------------

bool Player::onNewDataBlock(GameBaseData* dataBlock)
{
   PlayerData* previous = mDataBlock;
   const U32 previousArm = mArmAnimation.action;
   PlayerData* data = dynamic_cast<PlayerData*>(dataBlock);
   // The base may make a new shape instance, perhaps where the old one was.
   mSpineInstance = nullptr;
   if (!data || !Parent::onNewDataBlock(dataBlock))
      return false;
   mDataBlock = data;
   // The base made a new shape instance: the old one's threads went with it.
   mArmAnimation = ArmAnimation();
   mActionAnimation.thread = nullptr;
   mHeadVThread = mHeadHThread = mRecoilThread = nullptr;

   if (mShapeInstance)
   {
      if (mDataBlock->lookAction)
      {
         mArmAnimation.thread = mShapeInstance->addThread();
         mArmAnimation.thread->setTimeScale(0.0f);
         // A pose a script set on the old datablock carries over by name.
         if (previous && previousArm != U32(previous->lookAction) && previousArm != U32(PlayerData::NullAnimation) &&
             previousArm < U32(previous->actionCount))
            setArmThread(previous->actionList[previousArm].name);
         if (mArmAnimation.action == U32(PlayerData::NullAnimation))
         {
            U32 arm = previousArm != U32(PlayerData::NullAnimation) ? previousArm : U32(mDataBlock->lookAction);
            // An old action the new table lacks would set the thread to no sequence at all (a crash).
            if (arm >= U32(mDataBlock->actionCount) || mDataBlock->actionList[arm].sequence == -1)
               arm = U32(mDataBlock->lookAction);
            mArmAnimation.action = arm;
            mShapeInstance->setSequence(mArmAnimation.thread, mDataBlock->actionList[arm].sequence, 0.0f);
         }
      }

      const TSShape* shape = mShapeInstance->getShape();
      auto poseThread = [&](S32 sequence) -> TSThread*
      {
         if (sequence == -1)
            return nullptr;
         TSThread* thread = mShapeInstance->addThread();
         mShapeInstance->setSequence(thread, sequence, 0.0f);
         thread->setTimeScale(0.0f);
         return thread;
      };
      mHeadVThread = poseThread(shape->findSequence(shape->findName("head")));
      mHeadHThread = poseThread(shape->findSequence(shape->findName("headside")));
      // Recoil shows on clients only; the last sequence found keeps its thread.
      if (isGhost())
         for (S32 sequence : mDataBlock->recoilSequence)
            if (TSThread* thread = poseThread(sequence))
               mRecoilThread = thread;

      mActionAnimation.action = PlayerData::NullAnimation;
      mActionAnimation.thread = mShapeInstance->addThread();
      updateAnimationTree(!isGhost());
   }

   // A side that is not finite would put the box, and the player in the container's bins, at no
   // place: the default side stands in for it.
   const Point3F defaultBox(1.0f, 1.0f, 2.3f);
   Point3F box = mDataBlock->boundingBox;
   for (U32 i = 0; i < 3; i++)
      if (!std::isfinite(box[i]))
         box[i] = defaultBox[i];
   mObjBox.min.set(-box.x * 0.5f, -box.y * 0.5f, 0.0f);
   mObjBox.max.set(box.x * 0.5f, box.y * 0.5f, box.z);
   mConvex.mCenter = mObjBox.getCenter();
   mConvex.mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   onScaleChanged();
   // Queries and strikes in the same script as the player's creation find it by this box.
   updateWorldBox();
   updateRenderWorldBox();
   if (mContainer)
   {
      mContainer->checkBins(this);
      mContainer->noteCellChange(mWorldBox, mGlobalBounds);
   }
   scriptOnNewDataBlock();
   return true;
}

//--- the action thread ----------------------------------------------------------------------------

bool Player::setActionThread(const char* name, bool hold, bool wait, bool fsp)
{
   if (!mDataBlock || !name)
      return false;
   for (S32 i = 1; i < mDataBlock->actionCount; i++)
   {
      const PlayerData::ActionAnimation& anim = mDataBlock->actionList[i];
      if (anim.name && !Str::compareNoCase(anim.name, name))
      {
         setActionThread(U32(i), true, hold, wait, fsp, false);
         if (!isGhost())
            markDirty(AnimationMask);
         return true;
      }
   }
   return false;
}

void Player::setActionThread(U32 action, bool forward, bool hold, bool wait, bool fsp, bool forceSet)
{
   if (!mDataBlock || !mShapeInstance || (action == mActionAnimation.action && !forceSet))
      return;
   if (action >= U32(PlayerData::NumActionAnims))
   {
      Con::errorf("Player::setActionThread(%d): Player action out of range", S32(action));
      return;
   }
   // Entries past the table's end have no sequence.
   if (action >= U32(mDataBlock->actionCount) || mDataBlock->actionList[action].sequence == -1 ||
       !mActionAnimation.thread)
      return;
   const S32 sequence = mDataBlock->actionList[action].sequence;
   mActionAnimation.action = action;
   mActionAnimation.forward = forward;
   mActionAnimation.firstPerson = fsp;
   mActionAnimation.holdAtEnd = hold;
   mActionAnimation.waitForEnd = hold || wait;
   mActionAnimation.animateOnServer = fsp;
   mActionAnimation.atEnd = false;
   mActionAnimation.delayTicks = NewActionDelayTicks;
   mActionAnimation.picked = false;

   const F32 start = forward ? 0.0f : 1.0f;
   if (isGhost())
   {
      mActionAnimation.thread->setTimeScale(forward ? 1.0f : -1.0f);
      const F32 transition = mDataBlock->isJumpAction(action) ? JumpTransitionTime : ActionTransitionTime;
      mShapeInstance->transitionToSequence(mActionAnimation.thread, sequence, start, transition, true);
   }
   else
      mShapeInstance->setSequence(mActionAnimation.thread, sequence, start);
}

void Player::updateActionThread()
{
   PROFILE_SCOPE("UpdateActionThread");
   if (!mDataBlock || !mShapeInstance)
      return;
   ActionAnimation& anim = mActionAnimation;
   const bool playing = anim.action != U32(PlayerData::NullAnimation) && anim.thread;
   if (playing)
      anim.atEnd = anim.forward ? anim.thread->getPos() >= 1.0f : anim.thread->getPos() <= 0.0f;

   if (isGhost())
      updateFootsteps();

   if (mMountPending)
      mMountPending = isMounted() ? 0 : mMountPending - 1;

   if (!playing || ((!anim.waitForEnd || anim.atEnd) && !anim.holdAtEnd &&
                    (mMountPending ? anim.delayTicks : --anim.delayTicks) <= 0))
   {
      if (!isGhost() && playing && isScriptAction(anim.action))
         scriptCallback("animationDone");
      pickActionAnimation();
   }

   const U32 action = mActionAnimation.action;
   if (action != U32(PlayerData::LandAnim) && action != U32(PlayerData::NullAnimation) && mActionAnimation.thread &&
       action < U32(mDataBlock->actionCount))
   {
      const PlayerData::ActionAnimation& entry = mDataBlock->actionList[action];
      F32 scale = 1.0f;
      if (entry.velocityScale && entry.speed != 0.0f)
      {
         VectorF local;
         getWorldToObj().mulV(mVelocity, &local);
         scale = std::min(std::fabs(mDot(local, entry.dir) / entry.speed), mDataBlock->maxTimeScale);
      }
      // A time scale that is not finite would put the thread at no position: it keeps its scale.
      if (std::isfinite(scale))
         mActionAnimation.thread->setTimeScale(mActionAnimation.forward ? scale : -scale);
   }
}

void Player::updateFootsteps()
{
   bool leftFoot;
   if (mShapeInstance->getTriggerState(1))
      leftFoot = true;
   else if (mShapeInstance->getTriggerState(2))
      leftFoot = false;
   else
      return;

   const F32 offset = leftFoot ? -mDataBlock->decalOffset : mDataBlock->decalOffset;
   Point3F foot;
   getRenderTransform().mulP(Point3F(offset, 0.0f, 0.0f), &foot);
   // A foot at no place (an offset that is not finite) has no ray to the ground: no footstep.
   if (!std::isfinite(foot.x) || !std::isfinite(foot.y) || !std::isfinite(foot.z))
      return;
   RayInfo hit;
   if (!gClientContainer.castRay(foot + Point3F(0.0f, 0.0f, 0.01f), foot - Point3F(0.0f, 0.0f, 2.0f), FootstepMask,
                                 &hit))
      return;

   S32 soundIndex = 0;
   const MaterialPropertyMap::MapEntry* terrainEntry = nullptr;
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
   if (terrain)
   {
      terrainEntry = materialEntry(terrain->getMaterialProperty(hit.point));
      soundIndex = terrainEntry ? terrainEntry->sound : -1;
   }
   else if (hit.object && (hit.object->getTypeMask() & VehicleObjectType))
      soundIndex = 2;
   else if (hit.object && (hit.object->getTypeMask() & InteriorObjectType))
   {
      const MaterialPropertyMap::MapEntry* entry = materialEntry(0);
      soundIndex = entry ? entry->sound : 0;
   }

   if (terrainEntry && hit.t <= 0.5f && getWaterCoverage() == 0.0f)
      makeFootPuff(foot, terrainEntry->effectColors[0], terrainEntry->effectColors[1]);
   if (terrain && mDataBlock->decalData && gDecalManager)
   {
      const VectorF ahead = getRenderTransform().getColumn(1);
      gDecalManager->addDecal(hit.point, ahead, hit.normal, getScale(), mDataBlock->decalData);
   }
   playFootstepSound(leftFoot, soundIndex);
}

void Player::makeFootPuff(const Point3F& foot, const ColorF& first, const ColorF& second)
{
   // A radius that is not finite would place the puff's particles nowhere: no puff.
   if (!std::isfinite(mDataBlock->footPuffRadius))
      return;
   ParticleEmitter* emitter = new ParticleEmitter;
   ColorF colours[ParticleData::PDC_NUM_KEYS];
   for (ColorF& colour : colours)
      colour.set(1.0f, 1.0f, 1.0f, 0.0f);
   colours[0] = first;
   colours[1] = second;
   emitter->setColors(colours);
   if (!mDataBlock->footPuffEmitter || !emitter->onNewDataBlock(mDataBlock->footPuffEmitter) ||
       !emitter->registerObject())
   {
      Con::warnf("Could not register emitter for particle of class: %s",
                 mDataBlock->getName() ? mDataBlock->getName() : "");
      delete emitter;
      return;
   }
   // The emitter makes every particle of a puff at once: millions would stall the frame.
   const S32 count = std::clamp(mDataBlock->footPuffNumParts, 0, MaxFootPuffParticles);
   emitter->emitParticlesInRadius(foot, Point3F(0.0f, 0.0f, 1.0f), mDataBlock->footPuffRadius,
                                  Point3F(0.0f, 0.0f, 0.0f), U32(count));
   emitter->deleteWhenEmpty();
}

bool Player::isScriptAction(U32 action) const
{
   return action >= U32(PlayerData::NumTableActionAnims) && action != U32(PlayerData::NullAnimation) &&
          !isPickedSwim(action);
}

bool Player::isPickedSwim(U32 action) const
{
   return mDataBlock && mDataBlock->swimAction && S32(action) == mDataBlock->swimAction &&
          action == mActionAnimation.action && mActionAnimation.picked;
}

void Player::pickAction(U32 action, bool forward)
{
   // A script's action that ends where the game would go on (a script's swim in the water) starts
   // again as the game's own.
   const bool restart = action == mActionAnimation.action && isScriptAction(action);
   setActionThread(action, forward, false, false, false, restart);
   if (mActionAnimation.action == action)
      mActionAnimation.picked = true;
}

void Player::pickActionAnimation()
{
   if (!mDataBlock || mState != MoveState || getDamageState() != Enabled)
      return;
   if (isMounted())
   {
      const U32 action = mActionAnimation.action;
      if (action != U32(PlayerData::RootAnim) &&
          (action < U32(PlayerData::NumTableActionAnims) || isPickedSwim(action)))
         pickAction(PlayerData::RootAnim, true);
      return;
   }
   U32 action = PlayerData::RootAnim;
   bool forward = true;
   if (mDataBlock->swimAction && (mWaterCoverage >= SwimCoverage || isSwimming()))
      action = U32(mDataBlock->swimAction);
   else if (mFalling)
      action = PlayerData::FallAnim;
   else if (mContactTimer < 30)
   {
      F32 curMax = 0.1f;
      VectorF local;
      getWorldToObj().mulV(mVelocity, &local);
      for (U32 i = PlayerData::RunForwardAnim; i <= U32(PlayerData::SideLeftAnim); i++)
      {
         const PlayerData::ActionAnimation& anim = mDataBlock->actionList[i];
         if (anim.sequence == -1 || anim.speed == 0.0f)
            continue;
         const F32 d = mDot(local, anim.dir);
         if (d > curMax)
         {
            action = i;
            forward = true;
            curMax = d;
         }
         // Only the side action plays backwards: "run" backwards would cross its legs.
         else if (i == U32(PlayerData::SideLeftAnim) && -d > curMax)
         {
            action = i;
            forward = false;
            curMax = -d;
         }
      }
   }
   pickAction(action, forward);
}

//--- arm, head, recoil ------------------------------------------------------------------------------

bool Player::setArmThread(const char* name)
{
   if (!mDataBlock || !name)
      return false;
   for (S32 i = 1; i < mDataBlock->actionCount; i++)
   {
      const PlayerData::ActionAnimation& anim = mDataBlock->actionList[i];
      if (anim.name && !Str::compareNoCase(anim.name, name))
         return setArmThread(U32(i));
   }
   return false;
}

bool Player::setArmThread(U32 action)
{
   if (!mDataBlock || !mShapeInstance || !mArmAnimation.thread || action >= U32(mDataBlock->actionCount))
      return false;
   const S32 sequence = mDataBlock->actionList[action].sequence;
   if (sequence == -1 || sequence == mArmAnimation.thread->getSequenceIndex())
      return false;
   mShapeInstance->setSequence(mArmAnimation.thread, sequence, 0.0f);
   mArmAnimation.action = action;
   if (!isGhost())
      markDirty(AnimationMask);
   return true;
}

void Player::updateLookAnimation()
{
   if (!mDataBlock || !mShapeInstance)
      return;
   const F32 pitch = std::clamp((mHead.x - LookPitchMin) / LookPitchSpan, 0.0f, 1.0f);
   if (mArmAnimation.thread)
      moveThreadTo(mShapeInstance, mArmAnimation.thread, mControlObject ? 0.5f : pitch);
   if (mHeadVThread)
      moveThreadTo(mShapeInstance, mHeadVThread, pitch);
   if (mHeadHThread)
   {
      const F32 range = mDataBlock->maxFreelookAngle;
      F32 yaw = std::clamp((mHead.z + range) / (2.0f * range), 0.0f, 1.0f);
      // A range of 0 with the head ahead, or an endless range, is 0 / 0 or inf / inf: no number would
      // reach the thread, so the head looks straight ahead.
      if (std::isnan(yaw))
         yaw = 0.5f;
      moveThreadTo(mShapeInstance, mHeadHThread, yaw);
   }
}

void Player::updateAnimation(F32 dt)
{
   if (!mShapeInstance)
      return;
   if ((isGhost() || mActionAnimation.animateOnServer) && mActionAnimation.thread)
      advanceThread(mShapeInstance, mActionAnimation.thread, dt);
   if (mRecoilThread)
      advanceThread(mShapeInstance, mRecoilThread, dt);
   if (!isGhost())
      return;
   if (getControllingClient())
   {
      updateAnimationTree(isFirstPerson());
      mShapeInstance->animate();
   }
   else
      updateAnimationTree(false);
}

void Player::updateAnimationTree(bool firstPerson)
{
   if (!mDataBlock || !mShapeInstance)
      return;
   const U32 mode = firstPerson && !mActionAnimation.firstPerson ? HeldNodeMode : 0;
   // Each node already holds the mode, which setNodeAnimationState would find and leave.
   if (mSpineInstance == mShapeInstance && mSpineMode == mode &&
       std::memcmp(mSpineNodes, mDataBlock->spineNode, sizeof(mSpineNodes)) == 0)
      return;
   for (S32 node : mDataBlock->spineNode)
      if (node != -1)
         mShapeInstance->setNodeAnimationState(node, mode);
   mSpineInstance = mShapeInstance;
   mSpineMode = mode;
   std::memcpy(mSpineNodes, mDataBlock->spineNode, sizeof(mSpineNodes));
}

void Player::onImageRecoil(U32, S32)
{
   if (!mRecoilThread || !mShapeInstance)
      return;
   mShapeInstance->setSequence(mRecoilThread, mRecoilThread->getSequenceIndex(), 0.0f);
   mRecoilThread->setTimeScale(1.0f);
}

//--- death ------------------------------------------------------------------------------------------

bool Player::inDeathAnim()
{
   const U32 action = mActionAnimation.action;
   return mDataBlock && mActionAnimation.thread && action < U32(mDataBlock->actionCount) &&
          mDataBlock->actionList[action].death;
}

void Player::updateDeathOffsets()
{
   if (!inDeathAnim())
   {
      mDeath.clear();
      return;
   }
   const F32 pos = mActionAnimation.thread->getPos();
   MatrixF delta;
   mShapeInstance->deltaGround(mActionAnimation.thread, mDeath.lastPos, pos, delta);
   mDeath.posAdd = delta.getPosition();
   mDeath.lastPos = pos;
}

bool Player::inMountPose()
{
   const U32 action = mActionAnimation.action;
   if (!mDataBlock || !mActionAnimation.thread || action >= U32(mDataBlock->actionCount))
      return false;
   const char* name = mDataBlock->actionList[action].name;
   return name && (!Str::compareNoCase(name, "Sitting") || !Str::compareNoCase(name, "Scoutroot"));
}

const MatrixF* Player::conformToGround(F32 dt, const Point3F& loc, F32 yaw, F32 r)
{
   PROFILE_SCOPE("ConformToGround");
   // Shared by every player: the caller uses it before asking again.
   static MatrixF result(true);

   RayInfo hit;
   if (!gClientContainer.castRay(loc + Point3F(0.0f, 0.0f, 0.1f), loc - Point3F(0.0f, 0.0f, 4.0f), GroundConformMask,
                                 &hit))
      return nullptr;
   const F32 height = loc.z - hit.point.z;
   Point3F desired = hit.normal;
   Point3F normal = mDeath.curNormal;
   F32 sink = mDeath.curSink;
   const F32 adjust = dt < 0.0f ? 0.032f : dt * 0.032f;

   // On flat ground or steps the three corners of the box tell the slope better than one ray.
   bool stairs = false;
   // Corners of a box of no finite width lie at no place: the one ray's normal stands.
   if (desired.z > 0.995f && std::isfinite(r))
   {
      const Point2F corners[3] = { { loc.x - r, loc.y - r }, { loc.x + r, loc.y - r }, { loc.x - r, loc.y + r } };
      Point3F points[3];
      bool all = true;
      for (U32 i = 0; i < 3 && all; i++)
      {
         RayInfo corner;
         all = gClientContainer.castRay(Point3F(corners[i].x, corners[i].y, loc.z + 1.0f),
                                        Point3F(corners[i].x, corners[i].y, loc.z - 4.0f), GroundConformMask, &corner);
         points[i] = corner.point;
      }
      if (all)
      {
         Point3F plane;
         mCross(points[1] - points[0], points[2] - points[0], &plane);
         // A box of no width gives three points in a line and no plane to normalise.
         if (plane.len() > 0.0f)
         {
            plane.normalize();
            if (plane.z < 0.0f)
               plane = -plane;
            desired = plane;
            stairs = true;
         }
      }
   }

   const F32 tilt = adjust * 0.25f;
   for (U32 i = 0; i < 3; i++)
      normal[i] += std::clamp(desired[i] - normal[i], -tilt, tilt);

   const bool hasNormal =
      normal.x * normal.x > 0.0001f || normal.y * normal.y > 0.0001f || normal.z * normal.z > 0.0001f;
   if (std::fabs(height) >= 2.2f || !hasNormal || desired.z <= 0.01f)
      return nullptr;

   MatrixF turn(Euler3F(0.0f, 0.0f, yaw));
   VectorF ahead = turn.getColumn(1);
   VectorF side;
   mCross(ahead, normal, &side);
   side.normalize();
   mCross(normal, side, &ahead);
   result.identity();
   result.setColumn(0, side);
   result.setColumn(1, ahead);
   result.setColumn(2, normal);

   F32 desiredSink = r * std::sqrt(desired.x * desired.x + desired.y * desired.y) / desired.z;
   if (stairs)
      desiredSink *= 0.5f;
   const F32 sinkStep = adjust * 0.15f;
   sink += std::clamp(desiredSink - sink, -sinkStep, sinkStep);
   result.setPosition(Point3F(loc.x, loc.y, loc.z + 0.1f - sink));
   if (dt < 0.0f)
   {
      mDeath.curNormal = normal;
      mDeath.curSink = sink;
   }
   return &result;
}

//--- footstep sounds --------------------------------------------------------------------------------

void Player::playFootstepSound(bool leftFoot, S32 soundIndex)
{
   if (!mDataBlock)
      return;
   S32 sounds[2];
   const U32 count =
      PlayerSounds::footstep(soundIndex, getWaterCoverage(), mDataBlock->footstepSplashHeight, leftFoot, sounds);
   for (U32 i = 0; i < count; i++)
      if (AudioProfile* profile = mDataBlock->sound[sounds[i]])
         alxPlayProfile(profile, &getTransform());
}
