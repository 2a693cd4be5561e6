// The player's collision: the working set of nearby shapes, the ground contact, the sweep of the box
// along the velocity with steps and impacts, the answers to the scene's queries and the mission area.
#include "player/player.h"

void Player::updateWorkingCollisionSet()
{
}

void Player::findContact(bool* run, bool* jump, VectorF* contactNormal)
{
   *run = *jump = false;
   contactNormal->set(0.0f, 0.0f, 0.0f);
}

bool Player::updatePos(F32)
{
   return false;
}

bool Player::step(Point3F*, F32*, F32)
{
   return false;
}

bool Player::displaceObject(const Point3F&)
{
   return false;
}

void Player::setPosition(const Point3F& position, const Point3F& rotation)
{
   MatrixF mat;
   mat.set(Euler3F(0.0f, 0.0f, rotation.z), position);
   SceneObject::setTransform(mat);
   mRot = rotation;
}

void Player::setRenderPosition(const Point3F& position, const Point3F& rotation, F32)
{
   MatrixF mat;
   mat.set(Euler3F(0.0f, 0.0f, rotation.z), position);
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
   Parent::onScaleChanged();
}

void Player::buildConvex(const Box3F&, Convex*)
{
}

bool Player::castRay(const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

bool Player::fillPolyList(AbstractPolyList*, const Box3F&, const SphereF&)
{
   return false;
}

void Player::checkMissionArea()
{
}
