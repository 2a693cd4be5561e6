// The player's animation: the action thread chosen from the velocity or set by script, the arm and
// head threads, recoil, death animations and the fall of the body to the ground, and footsteps.
// (Stubs: the threads and the collision box are set up; the rest follows.)
#include "player/player.h"
#include "ts/tsShapeInstance.h"

bool Player::onNewDataBlock(GameBaseData* dataBlock)
{
   PlayerData* data = dynamic_cast<PlayerData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock))
      return false;
   mDataBlock = data;
   mActionAnimation.action = PlayerData::NullAnimation;
   mActionAnimation.thread = mShapeInstance ? mShapeInstance->addThread() : nullptr;

   const Point3F& box = mDataBlock->boundingBox;
   mObjBox.min.set(-box.x * 0.5f, -box.y * 0.5f, 0.0f);
   mObjBox.max.set(box.x * 0.5f, box.y * 0.5f, box.z);
   mConvex.mCenter = mObjBox.getCenter();
   mConvex.mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   onScaleChanged();
   scriptOnNewDataBlock();
   return true;
}

bool Player::setArmThread(U32)
{
   return false;
}

bool Player::setArmThread(const char*)
{
   return false;
}

void Player::setActionThread(U32 action, bool forward, bool hold, bool wait, bool fsp, bool forceSet)
{
   if (!mDataBlock || (action == mActionAnimation.action && !forceSet))
      return;
   if (action >= U32(PlayerData::NumActionAnims))
      return;
   mActionAnimation.action = action;
   mActionAnimation.forward = forward;
   mActionAnimation.firstPerson = fsp;
   mActionAnimation.holdAtEnd = hold;
   mActionAnimation.waitForEnd = hold || wait;
   mActionAnimation.animateOnServer = fsp;
   mActionAnimation.atEnd = false;
   mActionAnimation.delayTicks = NewActionDelayTicks;
}

bool Player::setActionThread(const char*, bool, bool, bool)
{
   return false;
}

void Player::updateActionThread()
{
}

void Player::pickActionAnimation()
{
}

void Player::updateLookAnimation()
{
}

void Player::updateAnimation(F32)
{
}

void Player::updateAnimationTree(bool)
{
}

void Player::onImageRecoil(U32, S32)
{
}

bool Player::inDeathAnim()
{
   return false;
}

void Player::updateDeathOffsets()
{
   if (!inDeathAnim())
      mDeath.clear();
}

bool Player::inMountPose()
{
   return false;
}

const MatrixF* Player::conformToGround(F32, const Point3F&, F32, F32)
{
   return nullptr;
}

void Player::playFootstepSound(bool, S32)
{
}
