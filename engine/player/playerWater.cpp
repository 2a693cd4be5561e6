// The player's water effects and landing sounds on clients: splashes, froth, bubbles, the looping
// underwater sounds and the hard-landing sound by ground material. (Stubs until built.)
#include "player/player.h"

void Player::updateSplash()
{
}

void Player::createSplash(const Point3F&, F32)
{
}

void Player::updateFroth(F32)
{
}

void Player::updateWaterSounds(F32)
{
}

void Player::playImpactSound()
{
   mImpactSound = 0;
}

bool Player::pointInWater(const Point3F& point)
{
   return ShapeBase::pointInWater(point);
}

bool Player::collidingWithWater(Point3F*)
{
   return false;
}
