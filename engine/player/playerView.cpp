// What the rest of the game sees of a player besides its motion: eye and camera, muzzle, drawing of
// the body and its images, mounting, damage and hit locations, and the script methods.
// (Stubs: the base class answers until these are built.)
#include "game/gameConnection.h"
#include "player/player.h"

void Player::getEyeTransform(MatrixF* mat)
{
   Parent::getEyeTransform(mat);
}

void Player::getRenderEyeTransform(MatrixF* mat)
{
   Parent::getRenderEyeTransform(mat);
}

void Player::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   Parent::getCameraParameters(min, max, offset, rot);
}

void Player::getMuzzleTransform(U32 slot, MatrixF* mat)
{
   Parent::getMuzzleTransform(slot, mat);
}

void Player::getRenderMuzzleTransform(U32 slot, MatrixF* mat)
{
   Parent::getRenderMuzzleTransform(slot, mat);
}

void Player::prepClassRenderData()
{
}

void Player::renderImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderImage(state, image);
}

void Player::renderMountedImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderMountedImage(state, image);
}

void Player::onUnmount(ShapeBase* mountObject, S32 node)
{
   Parent::onUnmount(mountObject, node);
}

void Player::updateDamageLevel()
{
   Parent::updateDamageLevel();
}

void Player::updateDamageState()
{
   Parent::updateDamageState();
}

void Player::getDamageLocation(const Point3F&, const char*& region, const char*& quadrant)
{
   region = "torso";
   quadrant = "front_left";
}

bool Player::checkDismountPosition(const MatrixF&, const MatrixF&)
{
   return true;
}

const char* Player::getStateName()
{
   if (mDamageState != Enabled)
      return "Dead";
   if (isMounted())
      return "Mounted";
   if (mState == RecoverState)
      return "Recover";
   return "Move";
}

bool Player::isControlObject()
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   return connection && connection->getControlObject() == this;
}
